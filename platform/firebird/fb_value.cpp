// Conversions between the kinds of a TFbValue.
#include "platform/firebird/fb_value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/firebird/fb_error.h"
#include "platform/text/format_settings.h"
#include "platform/text/trim.h"

namespace {

// Holds one database value as a kind plus the member that kind uses, and converts it when it is
// read as another type. The setters go through Clear, so nothing of the previous value remains.
// The reading methods switch on the kind: scaled integers are worked out with a table of powers of
// ten, dates and times share the double, and text is parsed on each numeric read. Text output
// takes its separators from FormatSettings() at the time of the call, so the same value can print
// differently after the settings change.
constexpr int kMaxScale = 18;
constexpr int kCurrencyScale = 4;
constexpr double kMsPerDay = 86400000.0;

// Entry i is 10^i. The table stops at 10^18, the largest power of ten that fits in 64 signed bits.
constexpr std::array<std::int64_t, kMaxScale + 1> kPowersOfTen = [] {
  std::array<std::int64_t, kMaxScale + 1> powers{};
  std::int64_t power = 1;
  for (int i = 0; i <= kMaxScale; ++i) {
    powers[i] = power;
    // A further multiplication after the last entry would overflow, which a constant expression
    // does not allow.
    if (i < kMaxScale) power *= 10;
  }
  return powers;
}();

// `unscaled` / 10^scale rounded half away from zero.
std::int64_t RoundScaled(std::int64_t unscaled, int scale) {
  if (scale == 0) return unscaled;
  const std::int64_t divisor = kPowersOfTen[scale];
  std::int64_t quotient = unscaled / divisor;
  const std::int64_t remainder = unscaled % divisor;
  // Compare twice the remainder with the divisor without overflow.
  const std::int64_t magnitude = remainder < 0 ? -remainder : remainder;
  // With scale 2, 1250 gives quotient 12 and remainder 50; 50 >= 100 - 50, so the result is 13.
  // 1249 stays 12, and -1250 becomes -13.
  if (magnitude >= divisor - magnitude) quotient += unscaled < 0 ? -1 : 1;
  return quotient;
}

EFbError NotANumber(std::string_view text) {
  return EFbError("'" + std::string(text) + "' is not a valid number");
}

// A number written with "." or the settings' decimal separator.
double ParseDouble(std::string_view text) {
  std::string copy(TrimBlanks(text));
  const char separator = FormatSettings().decimal_separator;
  for (char& c : copy) {
    // std::from_chars accepts only "." whatever the locale, so with a comma as separator both
    // "12,5" and "12.5" read as 12.5.
    if (c == separator) c = '.';
  }
  const char* first = copy.data();
  // std::from_chars takes a leading minus but not a plus.
  if (!copy.empty() && copy.front() == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, copy.data() + copy.size(), value);
  // The parse must reach the end of the text, so "12abc" is refused. The error quotes the text as
  // given, before trimming.
  if (copy.empty() || error != std::errc() || end != copy.data() + copy.size()) {
    throw NotANumber(text);
  }
  return value;
}

std::int64_t ToInt64Checked(double value) {
  // 2^63 is exactly representable; anything at or past it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  // Rounds halves away from zero like RoundScaled: 2.5 gives 3 and -2.5 gives -3.
  const double rounded = std::round(value);
  // Written as a negated test so that NaN, which fails both comparisons, is refused too; casting
  // it would be undefined.
  if (!(rounded > -kLimit && rounded < kLimit)) {
    throw EFbError("Value " + std::to_string(value) + " is out of the integer range");
  }
  return static_cast<std::int64_t>(rounded);
}

std::string TwoDigits(int value) {
  char text[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), 0};
  return text;
}

// Civil date of a day number counted from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  // Moves day 0 to 0000-03-01. Years then start in March and the leap day comes last, so it does
  // not shift the other months.
  days += 719468;
  // An era is 400 years, or 146097 days. The adjustment makes the division round down for negative
  // days, keeping doe in 0..146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and each run of five has 153 days. For 1970-01-01, doy is 306
  // and mp is 10, which gives day 1 and month 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the year that began the March before, so they add one: yoe 369
  // in era 4 gives 1969, then 1970.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::string DateText(TDateTime value) {
  // 1899-12-30 is day -25569 from 1970-01-01.
  constexpr std::int64_t kDelphiEpochFromUnix = -25569;
  int year = 0;
  int month = 0;
  int day = 0;
  // floor, not truncation, matches TimeText, so the time part also counts forward from midnight
  // for negative values. The value 25569 becomes day 0, 1970-01-01.
  CivilFromDays(static_cast<std::int64_t>(std::floor(value)) + kDelphiEpochFromUnix, year, month, day);
  const char separator = FormatSettings().date_separator;
  char year_text[8];
  std::snprintf(year_text, sizeof year_text, "%04d", year);
  return TwoDigits(day) + separator + TwoDigits(month) + separator + year_text;
}

std::string TimeText(TDateTime value) {
  const double fraction = value - std::floor(value);
  std::int64_t ms = std::llround(fraction * kMsPerDay);
  // A fraction just below 1 can round up to a full day, which would print as 24:00:00; it is held
  // at 23:59:59 instead.
  if (ms >= static_cast<std::int64_t>(kMsPerDay)) ms = static_cast<std::int64_t>(kMsPerDay) - 1;
  const int seconds = static_cast<int>(ms / 1000);
  const char separator = FormatSettings().time_separator;
  return TwoDigits(seconds / 3600) + separator + TwoDigits(seconds / 60 % 60) + separator +
         TwoDigits(seconds % 60);
}

std::string ScaledText(std::int64_t unscaled, int scale) {
  std::string digits = std::to_string(unscaled);
  if (scale == 0) return digits;
  const bool negative = unscaled < 0;
  // Drops the sign from the text rather than negating the number, because the smallest 64-bit
  // integer has no positive counterpart.
  if (negative) digits.erase(0, 1);
  // Pads so that at least one digit stands before the separator: 5 with scale 2 becomes "005",
  // split into "0" and "05".
  if (digits.size() <= static_cast<size_t>(scale)) {
    digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
  }
  std::string integer_part = digits.substr(0, digits.size() - scale);
  std::string fraction = digits.substr(digits.size() - scale);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = negative ? "-" + integer_part : integer_part;
  if (!fraction.empty()) text += FormatSettings().decimal_separator + fraction;
  return text;
}

std::string DoubleText(double value) {
  char buffer[64];
  // Without a format argument, to_chars writes the shortest text that reads back as the same
  // double, which may use an exponent.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  const char separator = FormatSettings().decimal_separator;
  for (char& c : text) {
    if (c == '.') c = separator;
  }
  return text;
}

}  // namespace

void TFbValue::Clear() {
  kind_ = TFbValueKind::kNull;
  scale_ = 0;
  int_ = 0;
  double_ = 0;
  text_.clear();
}

void TFbValue::SetScaled(std::int64_t unscaled, int scale) {
  // Checked before Clear, so a refused scale leaves the old value intact. Later lookups in
  // kPowersOfTen rely on this range.
  if (scale < 0 || scale > kMaxScale) throw EFbError("Invalid scale " + std::to_string(scale));
  Clear();
  kind_ = TFbValueKind::kInteger;
  int_ = unscaled;
  scale_ = scale;
}

void TFbValue::SetDouble(double value) {
  Clear();
  kind_ = TFbValueKind::kDouble;
  double_ = value;
}

void TFbValue::SetDate(TDateTime value) {
  Clear();
  kind_ = TFbValueKind::kDate;
  double_ = std::floor(value);
}

void TFbValue::SetTime(TDateTime value) {
  Clear();
  kind_ = TFbValueKind::kTime;
  // Keeps only the part after midnight, in 0..1 for negative values as well: -0.25 becomes 0.75.
  double_ = value - std::floor(value);
}

void TFbValue::SetDateTime(TDateTime value) {
  Clear();
  kind_ = TFbValueKind::kDateTime;
  double_ = value;
}

void TFbValue::SetString(std::string_view value) {
  // Empties text_ before the copy, so the argument must not be a view of this object's own text.
  Clear();
  kind_ = TFbValueKind::kText;
  text_.assign(value);
}

void TFbValue::SetBinary(std::string_view value) {
  Clear();
  kind_ = TFbValueKind::kBinary;
  text_.assign(value);
}

std::int64_t TFbValue::AsInt64() const {
  switch (kind_) {
    case TFbValueKind::kNull:
      return 0;
    case TFbValueKind::kInteger:
      return RoundScaled(int_, scale_);
    case TFbValueKind::kDouble:
    case TFbValueKind::kDate:
    case TFbValueKind::kTime:
    case TFbValueKind::kDateTime:
      // Dates round like other doubles: day 10.75 reads as 11.
      return ToInt64Checked(double_);
    case TFbValueKind::kText:
    case TFbValueKind::kBinary: {
      // Whole numbers are parsed directly, since a double cannot hold every integer beyond 2^53:
      // "9007199254740993" keeps its last digit.
      const std::string_view text = TrimBlanks(text_);
      std::int64_t value = 0;
      const char* first = text.data();
      if (!text.empty() && text.front() == '+') ++first;
      const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
      if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return value;
      // Takes texts with a fraction or exponent, and integers too long for 64 bits, which then
      // fail the range check.
      return ToInt64Checked(ParseDouble(text_));
    }
  }
  return 0;
}

int TFbValue::AsInteger() const {
  const std::int64_t value = AsInt64();
  if (value < INT32_MIN || value > INT32_MAX) {
    throw EFbError("Value " + std::to_string(value) + " is out of the integer range");
  }
  return static_cast<int>(value);
}

double TFbValue::AsDouble() const {
  switch (kind_) {
    case TFbValueKind::kNull:
      return 0;
    case TFbValueKind::kInteger:
      if (scale_ == 0) return static_cast<double>(int_);
      // One division of two exact-as-possible operands rounds once.
      return static_cast<double>(int_) / static_cast<double>(kPowersOfTen[scale_]);
    case TFbValueKind::kDouble:
    case TFbValueKind::kDate:
    case TFbValueKind::kTime:
    case TFbValueKind::kDateTime:
      return double_;
    case TFbValueKind::kText:
    case TFbValueKind::kBinary:
      return ParseDouble(text_);
  }
  return 0;
}

TCurrency TFbValue::AsCurrency() const {
  if (kind_ == TFbValueKind::kInteger && scale_ <= kCurrencyScale) {
    std::int64_t raw = 0;
    // Brings the value to four decimals: 1234 with scale 2 is multiplied by 100 to give raw
    // 123400.
    if (__builtin_mul_overflow(int_, kPowersOfTen[kCurrencyScale - scale_], &raw)) {
      throw ECurrencyError("Floating point overflow");
    }
    return TCurrency::FromRaw(raw);
  }
  if (kind_ == TFbValueKind::kInteger) {
    // Exact integer rounding, half to even, instead of a trip through double.
    const std::int64_t divisor = kPowersOfTen[scale_ - kCurrencyScale];
    std::int64_t raw = int_ / divisor;
    const std::int64_t twice_remainder = (int_ % divisor) * 2;  // |.| < 2 * 10^14: no overflow
    const std::int64_t magnitude = twice_remainder < 0 ? -twice_remainder : twice_remainder;
    // With scale 6 the divisor is 100: 1234550 is a tie on odd 12345 and becomes 12346, while
    // 1234450 stays at even 12344. The sign comes from int_ because raw may be 0.
    if (magnitude > divisor || (magnitude == divisor && raw % 2 != 0)) raw += int_ < 0 ? -1 : 1;
    return TCurrency::FromRaw(raw);
  }
  return TCurrency::FromDouble(AsDouble());
}

TDateTime TFbValue::AsDateTime() const {
  switch (kind_) {
    case TFbValueKind::kText:
    case TFbValueKind::kBinary:
      // Text is refused even when it holds a number that AsDouble would accept; NULL and numeric
      // kinds pass through as day counts.
      throw EFbError("'" + text_ + "' is not a valid date");
    default:
      return AsDouble();
  }
}

std::string TFbValue::AsString() const {
  switch (kind_) {
    case TFbValueKind::kNull:
      return std::string();
    case TFbValueKind::kInteger:
      return ScaledText(int_, scale_);
    case TFbValueKind::kDouble:
      return DoubleText(double_);
    case TFbValueKind::kDate:
      return DateText(double_);
    case TFbValueKind::kTime:
      return TimeText(double_);
    case TFbValueKind::kDateTime:
      // DateText rounds down and TimeText stops at 23:59:59, so a moment just before midnight
      // keeps its own day in both halves.
      return DateText(double_) + ' ' + TimeText(double_);
    case TFbValueKind::kText:
    case TFbValueKind::kBinary:
      return text_;
  }
  return std::string();
}

bool TFbValue::operator==(const TFbValue& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case TFbValueKind::kNull:
      return true;
    case TFbValueKind::kInteger:
      // Compares the representation, not the amount: 10 with scale 1 and 100 with scale 2 are both
      // 1.0 but unequal.
      return int_ == other.int_ && scale_ == other.scale_;
    case TFbValueKind::kText:
    case TFbValueKind::kBinary:
      return text_ == other.text_;
    default:
      return double_ == other.double_;
  }
}
