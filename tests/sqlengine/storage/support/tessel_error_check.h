// Test helper: runs an action and checks that it raised the engine's
// exception with a given native code and message text.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TESSEL_ERROR_CHECK_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TESSEL_ERROR_CHECK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "sqlengine/storage/base/exception.h"

// Success when `action` raises ETesselException with `code` and a message
// that begins with `text` (the message goes on with the native code).
template <typename TAction>
::testing::AssertionResult RaisesTessel(TAction&& action, std::int32_t code,
                                        std::string_view text) {
  try {
    action();
  } catch (const ETesselException& error) {
    const std::string message = error.what();
    if (error.NativeError() != code) {
      return ::testing::AssertionFailure()
             << "raised " << error.NativeError() << " (" << message << "), expected " << code;
    }
    if (message.compare(0, text.size(), text) != 0) {
      return ::testing::AssertionFailure() << "message \"" << message << "\" does not begin with \""
                                           << text << "\"";
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "nothing was raised, expected " << code;
}

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TESSEL_ERROR_CHECK_H
