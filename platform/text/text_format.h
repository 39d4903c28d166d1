// Number and date texts as the class library wrote and read them, shaped by
// the process-wide format settings (platform/text/format_settings.h).
//
// Nothing here touches the C locale: numbers go through std::to_chars and
// std::from_chars, so a parse or a print on one thread never changes how
// another thread reads or writes numbers.
//
// Dates are TDateTime values: days since 30 December 1899 as a double, the
// fraction being the time of day (0.5 is noon). Negative values are dates
// before 1899; their fraction still counts forward from midnight (-1.25 is
// 29 December 1899, 06:00), as the class library had it.
//
// Failures raise EConvertError with the class library's English texts, such
// as "'abc' is not a valid integer value". The Try* forms return false instead
// and leave their output untouched.
//
// Thread safety: every function may be called from any thread, as long as the
// format settings are not changed at the same time.
#ifndef MIROL_PLATFORM_TEXT_FORMAT_H
#define MIROL_PLATFORM_TEXT_FORMAT_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text/error_family.h"

// What a conversion error is about.
enum class TConvertErrorKind : std::uint8_t {
  kOther,            // a date that does not exist, a field that cannot be filtered, ...
  kInvalidInteger,   // the text is not a whole number
  kInvalidFloat,     // the text is not a number
  kInvalidDate,      // the text is not a date
  kInvalidTime,      // the text is not a time of day
  kInvalidDateTime,  // the text is not a date and time
};
inline constexpr int kConvertErrorKindCount = static_cast<int>(TConvertErrorKind::kInvalidDateTime) + 1;

// A text that is not a number or a date, or a date that does not exist. The
// kinds other than kOther carry the text that failed, so that a person is
// told about it in their own words.
class EConvertError : public std::runtime_error, public EFamilyError {
 public:
  using std::runtime_error::runtime_error;
  EConvertError(TConvertErrorKind kind, std::string text);

  TErrorFamily Family() const noexcept override { return TErrorFamily::kConversion; }
  TConvertErrorKind Kind() const noexcept { return kind_; }
  const std::string& Text() const noexcept { return text_; }

 private:
  TConvertErrorKind kind_ = TConvertErrorKind::kOther;
  std::string text_;  // the text that failed; empty for kOther
};

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// The class library's float formats for FloatToStrF.
enum class TFloatFormat {
  kGeneral,   // shortest text of `precision` significant digits
  kExponent,  // d.ddddE+xxxx with `digits` exponent digits at least
  kFixed,     // `digits` decimals, no thousand separators
  kNumber,    // `digits` decimals, thousand separators
};

// ---- Integers ------------------------------------------------------------
std::string IntToStr(std::int64_t value);
// Leading blanks, an optional sign, then decimal digits, or hexadecimal ones
// after "$", "x" or "0x" (a hexadecimal value may fill all 32 or 64 bits and
// then reads as negative); nothing may follow. Raises
// "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);

// ---- Floating point ------------------------------------------------------
// 15 significant digits, the shortest text (no trailing zeros), the settings'
// decimal separator; exponent form ("1,5E20", "1E-5") only when the value
// has more than 15 integer digits or is below 0.0001. Not-a-number and the
// infinities are "NAN", "INF" and "-INF".
std::string FloatToStr(double value);
std::string FloatToStr(double value, char decimal_separator);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// A display format: '0' digit, '#' optional digit, '.' the decimal point, ','
// thousand groups, "E+"/"E-" exponent, quoted text, up to three sections
// (positive;negative;zero) separated by ';'. Separators written come from the
// settings. Rounds half away from zero.
std::string FormatFloat(std::string_view format, double value);
// The same for the exact number units / 10^decimals (0 <= decimals <= 18),
// such as a currency amount's ten-thousandths with 4: no double stands
// between, so the largest amounts show every cent. With no format, every
// digit without trailing zeros.
std::string FormatFloat(std::string_view format, std::int64_t units, int decimals);
// A currency amount: rounded to 4 decimals (ties to even), no trailing
// zeros, the settings' decimal separator.
std::string CurrToStr(double value);
// A number with the settings' decimal separator, rounded to 4 decimals
// (ties to even). Raises "'<text>' is not a valid floating point value".
double StrToCurr(std::string_view text);
bool TryStrToCurr(std::string_view text, double& value);
// Blanks around the number are allowed; so are a sign, an exponent ("E"),
// and the decimal separator given (or the settings'), no thousand
// separators. A value too large for a double fails; one too small is 0. Raises
// "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, char decimal_separator);
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, double& value, char decimal_separator);

// ---- Dates and times -----------------------------------------------------
// Years 1..9999. Raises "Invalid argument to date encode" for a date that
// does not exist.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// Raises "Invalid argument to time encode" unless hour < 24, min < 60,
// sec < 60, msec < 1000.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// By the short date format, the long time format, and both.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);
// Reads a date by the order of day, month and year in the short date format
// and the settings' date separator; a missing year is the current one, a two
// digit year lies within 50 years of now. Raises "'<text>' is not a valid date".
TDateTime StrToDate(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
// Hours, minutes, optional seconds and milliseconds, optional AM/PM.
// Raises "'<text>' is not a valid time".
TDateTime StrToTime(std::string_view text);
bool TryStrToTime(std::string_view text, TDateTime& value);
// A date, optionally followed by a blank and a time.
// Raises "'<text>' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDateTime(std::string_view text, TDateTime& value);

// The class library's format letters: c d dd ddd dddd ddddd dddddd m mm mmm
// mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm, '/' and ':' (the
// settings' separators), text in single or double quotes; other characters
// are copied. "m" right after an hour means minutes. Letters are matched
// without regard to case. A value outside years 1..9999 writes its date
// parts as 0.
std::string FormatDateTime(std::string_view format, TDateTime value);

// The clock of this machine, local time.
TDateTime Date();
TDateTime Now();

#endif  // MIROL_PLATFORM_TEXT_FORMAT_H
