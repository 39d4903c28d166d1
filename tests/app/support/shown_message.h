// The message a failing action leaves the person, for the tests of what
// failures say.
#ifndef MIROL_TESTS_APP_SUPPORT_SHOWN_MESSAGE_H
#define MIROL_TESTS_APP_SUPPORT_SHOWN_MESSAGE_H

#include <gtest/gtest.h>

#include <exception>

#include "app/data/error_text.h"

// The message the action raises, as the person reads it; a test failure
// when the action runs through.
template <typename Action>
TErrorMessage ShownFor(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    return ExceptionMessage(error);
  }
  ADD_FAILURE() << "no failure";
  return {};
}

#endif  // MIROL_TESTS_APP_SUPPORT_SHOWN_MESSAGE_H
