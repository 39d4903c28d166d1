// What the tests of failure messages share: the message a failing action
// leaves the person, and a first check of its language.
#ifndef MIROL_TESTS_APP_SUPPORT_SHOWN_MESSAGE_H
#define MIROL_TESTS_APP_SUPPORT_SHOWN_MESSAGE_H

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "app/errors/error_text.h"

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

// Whether the UTF-8 text holds a Cyrillic letter (lead byte D0 or D1).
inline bool HasCyrillic(const std::string& text) {
  return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

#endif  // MIROL_TESTS_APP_SUPPORT_SHOWN_MESSAGE_H
