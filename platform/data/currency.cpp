/*
 * Does exact decimal arithmetic on a 64-bit count of ten-thousandths. Integer operations whose
 * intermediate results may outgrow 64 bits widen to 128 bits, round through RoundDiv and are
 * range-checked before they are narrowed back. Text goes through ParseRaw, which gathers a decimal
 * mantissa and exponent and never passes through a double. The Try forms report failure by
 * returning false, and the throwing forms are built on them.
 */
#include "platform/data/currency.h"

#include <cmath>
#include <limits>

#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"

namespace {

using Int128 = __int128;

constexpr char kOverflowText[] = "Floating point overflow";
constexpr char kZeroDivideText[] = "Floating point division by zero";
constexpr int kMaxSignificantDigits = 36;  // stays well inside 128 bits

[[noreturn]] void Overflow() { throw ECurrencyError(kOverflowText); }

bool FitsInt64(Int128 value) {
  return value >= std::numeric_limits<int64_t>::min() &&
         value <= std::numeric_limits<int64_t>::max();
}

// numerator / divisor rounded by mode; `sticky` says that digits dropped
// before the division were not all zero (they make a tie round up).
Int128 RoundDiv(Int128 numerator, Int128 divisor, TRoundingMode mode, bool sticky = false) {
  bool negative = (numerator < 0) != (divisor < 0);
  Int128 n = numerator < 0 ? -numerator : numerator;
  Int128 d = divisor < 0 ? -divisor : divisor;
  Int128 quotient = n / d;
  Int128 twice_rest = (n % d) * 2;
  bool round_up = false;
  if (twice_rest > d || (twice_rest == d && sticky)) {
    round_up = true;
  } else if (twice_rest == d) {
    round_up = mode == TRoundingMode::kHalfAwayFromZero || (quotient % 2) != 0;
  }
  if (round_up) ++quotient;
  return negative ? -quotient : quotient;
}

Int128 Pow10(int exponent) {
  Int128 result = 1;
  for (int i = 0; i < exponent; ++i) result *= 10;
  return result;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads [sign] digits [separator digits] [e [sign] digits] exactly into raw
// ten-thousandths, rounding half to even beyond the fourth decimal.
bool ParseRaw(std::string_view text, char separator, int64_t& raw) {
  size_t pos = 0;
  size_t end = text.size();
  while (pos < end && IsBlank(text[pos])) ++pos;
  while (end > pos && IsBlank(text[end - 1])) --end;
  bool negative = false;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  Int128 mantissa = 0;
  int significant = 0;
  int exponent = 0;  // power of ten applied to mantissa
  bool any_digit = false;
  bool sticky = false;
  bool after_separator = false;
  for (; pos < end; ++pos) {
    char c = text[pos];
    if (c >= '0' && c <= '9') {
      any_digit = true;
      if (significant < kMaxSignificantDigits) {
        // Leading zeros do not use up the digit limit, yet after the separator they still lower
        // the exponent: "0.05" ends as mantissa 5 and exponent -2.
        if (mantissa != 0 || c != '0') ++significant;
        mantissa = mantissa * 10 + (c - '0');
        if (after_separator) --exponent;
      } else if (!after_separator) {
        // A whole-part digit past the limit is left out of the mantissa, so the exponent makes up
        // for its place. A dropped decimal needs no such correction.
        ++exponent;
        sticky = sticky || c != '0';
      } else {
        sticky = sticky || c != '0';
      }
    } else if (c == separator && !after_separator) {
      after_separator = true;
    } else {
      break;
    }
  }
  if (!any_digit) return false;
  if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exp_negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) exp_negative = text[pos++] == '-';
    if (pos >= end) return false;
    int exp_value = 0;
    for (; pos < end && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      // Stops growing at five digits so that the int cannot overflow, while the loop still
      // consumes the remaining digits.
      if (exp_value < 10000) exp_value = exp_value * 10 + (text[pos] - '0');
    }
    exponent += exp_negative ? -exp_value : exp_value;
  }
  if (pos != end) return false;
  int shift = exponent + 4;  // to ten-thousandths
  Int128 value;
  // Zero is settled first because the digit count below would refuse a text such as "0e99".
  if (mantissa == 0) {
    value = 0;
  } else if (shift >= 0) {
    // The product has exactly shift + significant digits, so this bound also keeps it inside 128
    // bits. Products of 19 or 20 digits may still be too large and are left to FitsInt64.
    if (shift + significant > 20) return false;  // beyond 64 bits
    value = mantissa * Pow10(shift);
  } else if (-shift > kMaxSignificantDigits) {
    // The mantissa is below 10^36 and the divisor would be at least 10^37.
    value = 0;  // below half a ten-thousandth
  } else {
    // "1.00005" arrives as 100005 with shift -1, a tie between 10000 and 10001, and becomes 10000,
    // that is 1.
    value = RoundDiv(mantissa, Pow10(-shift), TRoundingMode::kHalfEven, sticky);
  }
  if (negative) value = -value;
  if (!FitsInt64(value)) return false;
  raw = static_cast<int64_t>(value);
  return true;
}

}  // namespace

TCurrency TCurrency::FromInt64(int64_t value) {
  Int128 raw = static_cast<Int128>(value) * kScale;
  if (!FitsInt64(raw)) Overflow();
  return FromRaw(static_cast<int64_t>(raw));
}

bool TCurrency::TryFromDouble(double value, TCurrency& result, TRoundingMode mode) {
  if (!std::isfinite(value)) return false;
  // Extended precision, as the class library's floating-point unit scaled.
  long double scaled = static_cast<long double>(value) * 10000.0L;
  // nearbyint follows the current floating-point rounding mode, which is to nearest even unless
  // the program changes it.
  long double rounded =
      mode == TRoundingMode::kHalfEven ? std::nearbyint(scaled) : std::round(scaled);
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  // The test is lopsided because -2^63 fits in an int64_t and 2^63 does not; casting a value
  // outside that range would be undefined.
  if (rounded < -kLimit || rounded >= kLimit) return false;
  result = FromRaw(static_cast<int64_t>(rounded));
  return true;
}

TCurrency TCurrency::FromDouble(double value, TRoundingMode mode) {
  TCurrency result;
  if (!TryFromDouble(value, result, mode)) Overflow();
  return result;
}

bool TCurrency::TryParse(std::string_view text, TCurrency& result, char decimal_separator) {
  int64_t raw = 0;
  // Parsing into a local leaves result untouched on failure.
  if (!ParseRaw(text, decimal_separator, raw)) return false;
  result = FromRaw(raw);
  return true;
}

bool TCurrency::TryParse(std::string_view text, TCurrency& result) {
  return TryParse(text, result, FormatSettings().decimal_separator);
}

TCurrency TCurrency::Parse(std::string_view text, char decimal_separator) {
  TCurrency result;
  if (!TryParse(text, result, decimal_separator)) {
    // A well-formed number that is out of range also ends here, not in ECurrencyError.
    throw EConvertError(TConvertErrorKind::kInvalidFloat, std::string(text));
  }
  return result;
}

TCurrency TCurrency::Parse(std::string_view text) {
  return Parse(text, FormatSettings().decimal_separator);
}

int64_t TCurrency::Round(TRoundingMode mode) const {
  return static_cast<int64_t>(RoundDiv(raw_, kScale, mode));
}

TCurrency TCurrency::RoundTo(int decimals, TRoundingMode mode) const {
  if (decimals >= 4) return *this;
  if (decimals < 0) decimals = 0;
  Int128 unit = Pow10(4 - decimals);
  // Rounds to a count of units and scales back: 1.235 to two places is 12350 / 100, a tie that
  // goes to 124 half to even, then 12400. Rounding up near the limit can leave the range, hence
  // the check.
  Int128 value = RoundDiv(raw_, unit, mode) * unit;
  if (!FitsInt64(value)) Overflow();
  return FromRaw(static_cast<int64_t>(value));
}

std::string TCurrency::ToString(char decimal_separator) const {
  bool negative = raw_ < 0;
  // Negating in unsigned arithmetic also works for the lowest raw value, whose magnitude does not
  // fit in int64_t.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(raw_) : static_cast<uint64_t>(raw_);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / kScale);
  uint64_t fraction = magnitude % kScale;
  if (fraction != 0) {
    char digits[4];
    // Filled from the right so that inner zeros survive: a fraction of 500 gives "0500", trimmed
    // to "05".
    for (int i = 3; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    int length = 4;
    while (digits[length - 1] == '0') --length;
    text += decimal_separator;
    text.append(digits, static_cast<size_t>(length));
  }
  return text;
}

std::string TCurrency::ToString() const { return ToString(FormatSettings().decimal_separator); }

TCurrency TCurrency::operator-() const {
  // The lowest raw value has no positive counterpart in 64 bits.
  if (raw_ == std::numeric_limits<int64_t>::min()) Overflow();
  return FromRaw(-raw_);
}

TCurrency& TCurrency::operator+=(TCurrency other) {
  if (__builtin_add_overflow(raw_, other.raw_, &raw_)) Overflow();
  return *this;
}

TCurrency& TCurrency::operator-=(TCurrency other) {
  if (__builtin_sub_overflow(raw_, other.raw_, &raw_)) Overflow();
  return *this;
}

TCurrency& TCurrency::operator*=(TCurrency other) {
  // Multiplying two raw values applies the scale twice, so one factor is divided out: 1.5 * 0.5 is
  // 15000 * 5000 / 10000 = 7500, or 0.75.
  Int128 product = RoundDiv(static_cast<Int128>(raw_) * other.raw_, kScale, TRoundingMode::kHalfEven);
  if (!FitsInt64(product)) Overflow();
  raw_ = static_cast<int64_t>(product);
  return *this;
}

TCurrency& TCurrency::operator/=(TCurrency other) {
  if (other.raw_ == 0) throw ECurrencyError(kZeroDivideText);
  Int128 quotient =
      RoundDiv(static_cast<Int128>(raw_) * kScale, other.raw_, TRoundingMode::kHalfEven);
  if (!FitsInt64(quotient)) Overflow();
  raw_ = static_cast<int64_t>(quotient);
  return *this;
}
