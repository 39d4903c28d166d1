// Runs a statement that must raise the engine's exception and checks its
// native code and message (without the code's suffix).
#ifndef MIROL_TESTS_SQLENGINE_SQL_SUPPORT_TESSEL_ERROR_H
#define MIROL_TESTS_SQLENGINE_SQL_SUPPORT_TESSEL_ERROR_H

#include <gtest/gtest.h>

#include <string>

#include "sqlengine/storage/base/exception.h"

// The message without " - Native error: nnnnn".
inline std::string MessageText(const ETesselException& error) {
  const std::string message = error.what();
  const std::size_t suffix = message.rfind(" - Native error: ");
  return suffix == std::string::npos ? message : message.substr(0, suffix);
}

#define EXPECT_TESSEL_ERROR(statement, code, message)            \
  do {                                                           \
    try {                                                        \
      statement;                                                 \
      ADD_FAILURE() << "no error raised, expected " << (code);   \
    } catch (const ETesselException& error) {                    \
      EXPECT_EQ(error.NativeError(), (code));                    \
      EXPECT_EQ(MessageText(error), (message));                  \
    }                                                            \
  } while (false)

#endif  // MIROL_TESTS_SQLENGINE_SQL_SUPPORT_TESSEL_ERROR_H
