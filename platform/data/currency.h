// TCurrency: the class library's fixed-point currency type, a signed 64-bit
// count of ten-thousandths (four decimal places), range
// -922337203685477.5808 .. 922337203685477.5807.
//
// Arithmetic is exact; a result outside the range raises ECurrencyError
// ("Floating point overflow"), a division by zero ECurrencyError ("Floating
// point division by zero"). Products and quotients are rounded to four
// decimals half to even, as the class library's floating-point unit did.
//
// Doubles become currency through FromDouble with an explicit rounding:
// kHalfEven (the class library's implicit conversion, the default) or
// kHalfAwayFromZero (commercial rounding). The double is scaled by 10000 in
// extended precision before rounding, as the class library did, so 0.00035
// (stored as 0.000349999...) rounds down with either mode, while 0.03125 (an
// exact tie) gives 0.0312 half to even and 0.0313 away from zero.
//
// Text: ToString writes the shortest form (no trailing zeros, at most four
// decimals) with the format settings' decimal separator; Parse reads an
// optional sign, digits, the separator and digits, with surrounding blanks;
// digits beyond the fourth decimal are rounded half to even. A text that is
// not a number raises EConvertError "'%s' is not a valid floating point
// value".
//
// Thread safety: a value type; the text forms read the process-wide format
// settings.
#ifndef MIROL_PLATFORM_CURRENCY_H
#define MIROL_PLATFORM_CURRENCY_H

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text/error_family.h"

class ECurrencyError : public std::runtime_error, public EFamilyError {
 public:
  using std::runtime_error::runtime_error;

  TErrorFamily Family() const noexcept override { return TErrorFamily::kCurrency; }
};

enum class TRoundingMode : uint8_t {
  kHalfEven,          // 0.00005 -> 0.0000, 0.00015 -> 0.0002
  kHalfAwayFromZero,  // 0.00005 -> 0.0001, -0.00005 -> -0.0001
};

class TCurrency {
 public:
  static constexpr int64_t kScale = 10000;  // raw units per whole unit

  constexpr TCurrency() = default;
  //! Intentionally implicit from whole numbers: TCurrency c = 5;
  TCurrency(int value) : raw_(static_cast<int64_t>(value) * kScale) {}

  static constexpr TCurrency FromRaw(int64_t raw) {
    TCurrency result;
    result.raw_ = raw;
    return result;
  }
  //! Raises ECurrencyError when value * 10000 does not fit.
  static TCurrency FromInt64(int64_t value);
  //! Raises ECurrencyError for NaN, infinities and values out of range.
  static TCurrency FromDouble(double value, TRoundingMode mode = TRoundingMode::kHalfEven);
  static bool TryFromDouble(double value, TCurrency& result,
                            TRoundingMode mode = TRoundingMode::kHalfEven);

  //! With the settings' decimal separator, or the one given.
  static TCurrency Parse(std::string_view text);
  static TCurrency Parse(std::string_view text, char decimal_separator);
  static bool TryParse(std::string_view text, TCurrency& result);
  static bool TryParse(std::string_view text, TCurrency& result, char decimal_separator);

  constexpr int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / kScale; }
  //! The whole part, rounded by mode (truncation toward zero with Trunc).
  int64_t Round(TRoundingMode mode = TRoundingMode::kHalfEven) const;
  int64_t Trunc() const { return raw_ / kScale; }
  //! The value rounded to `decimals` (0..4) places.
  TCurrency RoundTo(int decimals, TRoundingMode mode = TRoundingMode::kHalfEven) const;

  std::string ToString() const;
  std::string ToString(char decimal_separator) const;

  TCurrency operator-() const;
  TCurrency& operator+=(TCurrency other);
  TCurrency& operator-=(TCurrency other);
  TCurrency& operator*=(TCurrency other);
  TCurrency& operator/=(TCurrency other);

  friend TCurrency operator+(TCurrency a, TCurrency b) { return a += b; }
  friend TCurrency operator-(TCurrency a, TCurrency b) { return a -= b; }
  friend TCurrency operator*(TCurrency a, TCurrency b) { return a *= b; }
  friend TCurrency operator/(TCurrency a, TCurrency b) { return a /= b; }
  friend constexpr bool operator==(TCurrency a, TCurrency b) = default;
  friend constexpr std::strong_ordering operator<=>(TCurrency a, TCurrency b) = default;

 private:
  int64_t raw_ = 0;  // the amount times 10000
};

#endif  // MIROL_PLATFORM_CURRENCY_H
