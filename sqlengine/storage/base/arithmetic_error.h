// The run-time arithmetic failures of engine values: a result outside its
// type's range, an integer overflow, a division by zero, an invalid or
// overflowing floating-point operation.
//
// They are not engine errors (no native code): the value operators raise
// them as the run time of the original did, and only where an operation says
// so are they turned into an ETesselException (Divide makes them 30128
// "Division error: <message>"). The messages are the run time's texts.
//
// One that escapes the engine (a page count or a key past its limit while
// the read data are stored) is a family of its own: its kind is all it
// carries.
#ifndef MIROL_SQLENGINE_STORAGE_ARITHMETIC_ERROR_H
#define MIROL_SQLENGINE_STORAGE_ARITHMETIC_ERROR_H

#include <cstdint>
#include <stdexcept>

#include "platform/text/error_family.h"

enum class TArithmeticErrorKind : std::uint8_t {
  kRangeError,     // "Range check error"
  kIntOverflow,    // "Integer overflow"
  kDivByZero,      // "Division by zero" (integers)
  kZeroDivide,     // "Floating point division by zero"
  kOverflow,       // "Floating point overflow"
  kInvalidOp,      // "Invalid floating point operation"
};

class EArithmeticError : public std::runtime_error, public EFamilyError {
 public:
  explicit EArithmeticError(TArithmeticErrorKind kind);

  TErrorFamily Family() const noexcept override { return TErrorFamily::kArithmetic; }
  TArithmeticErrorKind Kind() const noexcept { return kind_; }

 private:
  TArithmeticErrorKind kind_;
};

#endif  // MIROL_SQLENGINE_STORAGE_ARITHMETIC_ERROR_H
