// The failure of a read-data action that a test expects to fail.
#ifndef MIROL_TESTS_APP_SUPPORT_READ_DATA_FAILURE_H
#define MIROL_TESTS_APP_SUPPORT_READ_DATA_FAILURE_H

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "app/module/main_module.h"
#include "app/inputs/read_data.h"
#include "tests/app/support/started_module.h"

// What the read-data action on `m` raised; empty, and a failure of the
// test, when it raised nothing.
inline std::string ReadDataFailure(TStartedModule& m) {
  try {
    ReadData(m.Module(), m.Ui());
  } catch (const std::exception& error) {
    return error.what();
  }
  ADD_FAILURE() << "no failure";
  return {};
}

#endif  // MIROL_TESTS_APP_SUPPORT_READ_DATA_FAILURE_H
