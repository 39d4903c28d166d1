// Date patterns as a user writes them in the SQL layer's conversion
// functions ("dd.mm.yyyy", "HH24:NN", "'Q'Q YYYY"): a pattern is cut into
// tokens once, then formats date-time values or reads them back from text.
//
// Token words, matched without regard to case, longest first (so "MONTHS" is
// MONTH followed by S); anything else is literal text, and text in single or
// double quotes is always literal:
//
//   WORD  WRITES                           READS                     MAX
//   YYYY  four-digit year                  4 characters              4
//   YY    two-digit year                   2 characters, <30: 20xx   2
//   YEAR  four-digit year                  4 characters              4
//   Q     quarter 1-4                      1 character: its first    1
//                                          month
//   MONTH long month name (settings)       skipped                   9*
//   MON   short month name (settings)      skipped                   3*
//   MM    month, two digits                up to 2 digits            2
//   M     month                            up to 2 digits            2
//   RM    month in Roman numerals          I .. XII                  4
//   DDD   day of the year                  skipped                   3
//   DD    day, two digits                  up to 2 digits            2
//   DAY   long day name (settings)         skipped                   12*
//   DY    short day name (settings)        skipped                   3*
//   DW    day of week, 1 Monday..7 Sunday  skipped                   2
//   D     day                              up to 2 digits            2
//   HH12, HH  hour mod 12, two digits      up to 2 digits            2
//   HH24  hour, two digits                 up to 2 digits            2
//   H12, H    hour mod 12                  up to 2 digits            2
//   H24   hour                             up to 2 digits            2
//   NN, N minutes (two digits / plain)     up to 2 digits            2
//   SS, S seconds (two digits / plain)     up to 2 digits            2
//   ZZZ, Z milliseconds (three / plain)    up to 3 digits            3
//   AMPM  "AM" before noon, else "PM"      "AM" or "PM", any case    2
//
// "Skipped" passes over as many characters as the token has in the pattern.
// Hour mod 12 writes 00 for noon and midnight. * The name tokens count at
// least as shown, more when a name of the settings is longer.
//
// Dates are TDateTime values (days since 30 December 1899). Reading a text
// takes it whole (only blanks may follow what the pattern reads); a pattern
// with a year, quarter, month or day token reads a date of the calendar
// (a day or month 00, or one the pattern leaves out, is refused), one
// without reads a time of no day. Reading failures raise the platform's
// EConvertError, except a wrong AM/PM word (ETesselException 30129).
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_DATE_FORMAT_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_DATE_FORMAT_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Token kinds; the order is the order of the words above.
enum class TDateFormatKind : std::uint8_t {
  kYYYY, kYY, kYEAR, kQ, kMONTH, kMON, kMM, kM, kRM, kDDD, kDD, kDAY, kDY, kDW, kD,
  kHH12, kHH24, kHH, kH12, kH24, kH, kNN, kN, kSS, kS, kZZZ, kZ, kAMPM,
  kLiteral,
};

struct TDateFormatToken {
  std::string text;      // as written in the pattern (quotes removed)
  TDateFormatKind kind;  // word kind, or kLiteral
};

// One pattern, cut into tokens. Intentionally copyable.
class TDateFormater {
 public:
  explicit TDateFormater(std::string_view pattern);

  std::string FormatDateTime(double value) const;
  double ParseDateTime(std::string_view text) const;
  // The longest text FormatDateTime can produce, in bytes.
  int GetMaxTextLength() const;

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

 private:
  std::vector<TDateFormatToken> tokens_;
};

// The English names that the SQL functions DAYNAME and MONTHNAME return,
// Sunday first and January first.
extern const std::array<std::string_view, 7> kEnglishDayNames;
extern const std::array<std::string_view, 12> kEnglishMonthNames;

// Calendar helpers over date-time values.
int YearOfDate(double value);
double FirstDayOfYear(double value);
int DayNumberInYear(double value);     // 1 for 1 January
int MonthOfDate(double value);
int DayOfWeekMondayFirst(double value);  // 1 Monday .. 7 Sunday
int DayOfWeekSundayFirst(double value);  // 1 Sunday .. 7 Saturday
int HourOfTime(double value);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_DATE_FORMAT_H
