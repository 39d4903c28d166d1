// Messages of the run-time arithmetic failures.
#include "sqlengine/storage/base/arithmetic_error.h"

namespace {

// Turns the kind of an arithmetic failure into its fixed text, which the constructor below hands
// to the standard exception while it keeps the kind beside it, so what() and Kind() describe the
// same failure.
const char* ArithmeticMessage(TArithmeticErrorKind kind) {
  switch (kind) {
    case TArithmeticErrorKind::kRangeError:
      return "Range check error";
    case TArithmeticErrorKind::kIntOverflow:
      return "Integer overflow";
    case TArithmeticErrorKind::kDivByZero:
      return "Division by zero";
    case TArithmeticErrorKind::kZeroDivide:
      return "Floating point division by zero";
    case TArithmeticErrorKind::kOverflow:
      return "Floating point overflow";
    case TArithmeticErrorKind::kInvalidOp:
      return "Invalid floating point operation";
  }
  // Reached only by a value that is none of the enumerators, such as 6 cast to the type; it keeps
  // the result from being undefined or null.
  return "Invalid floating point operation";
}

}  // namespace

// The text is chosen from the parameter, not from kind_, because the base class is initialised
// before the member has its value.
EArithmeticError::EArithmeticError(TArithmeticErrorKind kind)
    : std::runtime_error(ArithmeticMessage(kind)), kind_(kind) {}
