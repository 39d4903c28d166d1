// Date and time texts: the days since 1899-12-30 of TDateTime split into
// the calendar's parts and written or read by the class library's format
// letters and the format settings' short date and long time formats.
#include "platform/text/text_format.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <string>

#include "platform/text/format_settings.h"
#include "platform/text/text_format_internal.h"

namespace {

// Converts between TDateTime numbers, calendar parts and text. A TDateTime counts days from
// 1899-12-30, and the size of its fraction is the time of day even below zero: -1.25 is 06:00 on
// 1899-12-29. On the way out, ToTimeStamp splits the number, DayNumberToDate finds the calendar
// date and TDateWriter walks the format letters. On the way in, ScanDate and ScanTime pull numbers
// from a TDateScanner, and TryEncodeDate and TryEncodeTime check ranges and build the value. The
// Try functions leave their output alone on failure.
constexpr std::int64_t kMsecsPerDay = 86400000;
constexpr int kDateDelta = 693594;         // days from 0001-01-01 to 1899-12-30, + 1
constexpr int kMaxDayNumber = 3652059;     // 9999-12-31
constexpr double kMaxDateValue = 2958466;  // the day after 9999-12-31
constexpr double kMinDateValue = -693594;  // the day before 0001-01-01

// ---- Dates -----------------------------------------------------------------

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// The date-time split into whole days from 0001-01-01 (1 = that day) and
// milliseconds of the day; days == 0 when the value lies outside the years
// 1..9999 (or is no number).
struct TTimeStamp {
  int days = 0;
  int msecs = 0;
};

// Rounds to whole milliseconds before splitting, so a value a hair below midnight carries into the
// next day instead of showing 23:59:59.999 with the old date.
TTimeStamp ToTimeStamp(TDateTime value) {
  TTimeStamp ts;
  // The range test also keeps the product below small enough for 64 bits. Both bounds pass here,
  // and the check on the day number then turns them into days == 0.
  if (!std::isfinite(value) || value < kMinDateValue || value > kMaxDateValue) return ts;
  const auto total = static_cast<std::int64_t>(std::llround(value * kMsecsPerDay));
  // Division truncates toward zero and the remainder is taken of the absolute value: -1.25 gives
  // day -1 and 21600000 ms, which is 06:00.
  const std::int64_t days = total / kMsecsPerDay + kDateDelta;
  ts.msecs = static_cast<int>((total < 0 ? -total : total) % kMsecsPerDay);
  if (days >= 1 && days <= kMaxDayNumber) ts.days = static_cast<int>(days);
  return ts;
}

// Peels off cycles of 400, 100, 4 and 1 years from a zero-based day count. Day number 0, the mark
// of a value out of range, becomes year, month and day 0, which the writer tests for.
void DayNumberToDate(int day_number, int& year, int& month, int& day) {
  if (day_number <= 0) {
    year = month = day = 0;
    return;
  }
  constexpr int kD1 = 365;
  constexpr int kD4 = kD1 * 4 + 1;
  constexpr int kD100 = kD4 * 25 - 1;
  constexpr int kD400 = kD100 * 4 + 1;
  int t = day_number - 1;
  int y = 1;
  y += (t / kD400) * 400;
  t %= kD400;
  int i = t / kD100;
  int d = t % kD100;
  // The last day of a 400-year cycle falls past four full centuries, because the fourth century is
  // one day longer. Day 146097 gives i = 4 and d = 0; stepping back to i = 3 and d = 36524 keeps
  // it in year 400, as 31 December.
  if (i == 4) {
    --i;
    d += kD100;
  }
  y += i * 100;
  y += (d / kD4) * 4;
  d %= kD4;
  i = d / kD1;
  d %= kD1;
  // The same correction for the leap day that ends a 4-year group: remainder 1460 gives i = 4, and
  // becomes the fourth year with d = 365.
  if (i == 4) {
    --i;
    d += kD1;
  }
  y += i;
  int m = 1;
  // Here d is the zero-based day of the year and less than the year's length, so m cannot pass 12.
  while (d >= DaysInMonth(y, m)) {
    d -= DaysInMonth(y, m);
    ++m;
  }
  year = y;
  month = m;
  day = d + 1;
}

// Today in the local time zone. The tm structure counts years from 1900 and months from 0.
void CurrentYmd(int& year, int& month, int& day) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

// The class library's date and time format letters (see FormatDateTime).
class TDateWriter {
 public:
  explicit TDateWriter(TDateTime value) : settings_(FormatSettings()) {
    const TTimeStamp ts = ToTimeStamp(value);
    DayNumberToDate(ts.days, year_, month_, day_);
    // Day 1, 0001-01-01, was a Monday, so the remainder by 7 is already the weekday counted from
    // Sunday.
    day_of_week_ = ts.days == 0 ? 0 : ts.days % 7;  // 0 = Sunday
    hour_ = ts.msecs / 3600000;
    minute_ = ts.msecs / 60000 % 60;
    second_ = ts.msecs / 1000 % 60;
    msec_ = ts.msecs % 1000;
  }

  // Moves the collected text out, so a writer serves a single call.
  std::string Format(std::string_view format) {
    Append(format, 0);
    return std::move(out_);
  }

 private:
  static constexpr int kMaxNesting = 2;  // "c" inside a short date format

  void Append(std::string_view format, int nesting) {
    // A format from the settings may itself contain "c", "t" or "ddddd". Beyond the second nested
    // level nothing is written, which ends what would otherwise be endless recursion.
    if (nesting > kMaxNesting) return;
    // Lets "m" mean minutes after an hour. Separators, quoted text and am/pm markers leave it
    // unchanged, so in "hh:mm" the "mm" still sees the H; another letter token in between makes it
    // the month again.
    char last_letter = 0;  // upper case letter of the previous token
    size_t pos = 0;
    while (pos < format.size()) {
      const char ch = format[pos];
      const char upper = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
      size_t count = 1;
      while (pos + count < format.size() && Upper(format[pos + count]) == upper && IsLetter(ch)) ++count;
      if (ch == '"' || ch == '\'') {
        out_.append(QuotedText(format, pos));
        pos += QuotedLength(format, pos);
        continue;
      }
      // Tested before the switch because a marker mixes several letters. AmPm moves pos itself; an
      // "a" that starts no marker falls through and is copied as it stands.
      if (upper == 'A' && AmPm(format, pos)) continue;
      switch (upper) {
        case 'Y': AppendYear(count); break;
        case 'M': AppendMonth(count, last_letter == 'H'); break;
        case 'D': AppendDay(count, nesting); break;
        // The search for a marker starts after this run of letters and stays within the current
        // format, so a marker outside a nested time format does not affect the hour inside it.
        case 'H': AppendNumber(Hour12Adjusted(format, pos + count), count >= 2 ? 2 : 0); break;
        case 'N': AppendNumber(minute_, count >= 2 ? 2 : 0); break;
        case 'S': AppendNumber(second_, count >= 2 ? 2 : 0); break;
        case 'Z': AppendNumber(msec_, count >= 3 ? 3 : 0); break;
        case 'T': Append(count >= 2 ? settings_.long_time_format : settings_.short_time_format, nesting + 1); break;
        case 'C': AppendC(nesting); break;
        case '/': out_ += settings_.date_separator; count = 1; break;
        case ':': out_ += settings_.time_separator; count = 1; break;
        default: out_.append(format.substr(pos, count)); break;
      }
      if (IsLetter(ch)) last_letter = upper;
      pos += count;
    }
  }

  static char Upper(char ch) { return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch); }
  static bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

  static bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
    // Unsigned subtraction: pos must not exceed the text's size.
    if (text.size() - pos < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (Upper(text[pos + i]) != Upper(word[i])) return false;
    }
    return true;
  }

  // "am/pm", "a/p" and "ampm" at pos: writes the marker and moves on.
  bool AmPm(std::string_view format, size_t& pos) {
    const bool pm = hour_ >= 12;
    if (StartsWithNoCase(format, pos, "am/pm")) {
      // The marker is copied from the format, which keeps its letter case: "AM/PM" writes "PM" and
      // "am/pm" writes "pm". Only "ampm" takes the strings of the settings.
      const std::string_view word = format.substr(pos + (pm ? 3 : 0), 2);
      out_.append(word);
      pos += 5;
      return true;
    }
    if (StartsWithNoCase(format, pos, "a/p")) {
      out_ += format[pos + (pm ? 2 : 0)];
      pos += 3;
      return true;
    }
    if (StartsWithNoCase(format, pos, "ampm")) {
      out_ += pm ? settings_.time_pm_string : settings_.time_am_string;
      pos += 4;
      return true;
    }
    return false;
  }

  // The hour, on a 12-hour clock when an am/pm marker follows in the format.
  int Hour12Adjusted(std::string_view format, size_t from) const {
    for (size_t pos = from; pos < format.size(); ++pos) {
      const char ch = format[pos];
      if (ch == '"' || ch == '\'') {
        // One less than the quoted length, since the loop adds one more. Skipping quotes keeps a
        // literal such as "a/p" in quotes from switching the clock to 12 hours.
        pos += QuotedLength(format, pos) - 1;
        continue;
      }
      if (StartsWithNoCase(format, pos, "am/pm") || StartsWithNoCase(format, pos, "a/p") ||
          StartsWithNoCase(format, pos, "ampm")) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int h = hour_ % 12;
        return h == 0 ? 12 : h;
      }
    }
    return hour_;
  }

  // Width is a minimum filled with zeros: 7 at width 2 gives "07", and width 0 adds nothing.
  // Values are expected not to be negative.
  void AppendNumber(int value, int width) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const int len = static_cast<int>(res.ptr - buf);
    if (len < width) out_.append(width - len, '0');
    out_.append(buf, res.ptr);
  }

  // One or two letters give the last two digits (2005 as "05"), more give at least four (33 as
  // "0033").
  void AppendYear(size_t count) {
    if (count <= 2) {
      AppendNumber(year_ % 100, 2);
    } else {
      AppendNumber(year_, 4);
    }
  }

  void AppendMonth(size_t count, bool minutes) {
    // Three or more letters name the month even straight after an hour.
    if (minutes && count <= 2) {
      AppendNumber(minute_, count == 2 ? 2 : 0);
      return;
    }
    if (count <= 2) {
      AppendNumber(month_, count == 2 ? 2 : 0);
    } else if (month_ >= 1) {
      // Month 0, from a value out of range, does not get here; it would index before the first
      // name.
      const TCalendarNames& names = settings_.local_names;
      out_ += count == 3 ? names.short_month_names[month_ - 1] : names.long_month_names[month_ - 1];
    }
  }

  void AppendDay(size_t count, int nesting) {
    const TCalendarNames& names = settings_.local_names;
    switch (count) {
      case 1: AppendNumber(day_, 0); break;
      case 2: AppendNumber(day_, 2); break;
      // Year 0 marks a value out of range, which has no weekday to name.
      case 3: if (year_ != 0) out_ += names.short_day_names[day_of_week_]; break;
      case 4: if (year_ != 0) out_ += names.long_day_names[day_of_week_]; break;
      case 5: Append(settings_.short_date_format, nesting + 1); break;
      default: Append(settings_.long_date_format, nesting + 1); break;
    }
  }

  void AppendC(int nesting) {
    Append(settings_.short_date_format, nesting + 1);
    // The time is left out at midnight. Milliseconds do not count: 00:00:00.500 still writes the
    // date alone.
    if (hour_ != 0 || minute_ != 0 || second_ != 0) {
      out_ += ' ';
      Append(settings_.long_time_format, nesting + 1);
    }
  }

  const TFormatSettings& settings_;
  int year_ = 0, month_ = 0, day_ = 0, day_of_week_ = 0;
  int hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
  std::string out_;
};

// Reads text of dates and times: numbers, separators and blanks.
class TDateScanner {
 public:
  explicit TDateScanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // Up to 4 digits after blanks; digits tells how many were read.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    // Stopping at four digits rules out overflow. A fifth digit makes the call fail rather than
    // split the number, so "20240" is refused.
    while (pos_ < text_.size() && IsDigit(text_[pos_]) && digits < 4) {
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    return digits > 0 && !(pos_ < text_.size() && IsDigit(text_[pos_]));
  }
  // Leading blanks stay consumed even when the character does not match.
  bool Char(char ch) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    SkipBlanks();
    // An empty word must not match, or an empty am string in the settings would mark every time as
    // morning.
    if (word.empty() || text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      const char a = text_[pos_ + i];
      const char b = word[i];
      // ASCII letters match in either case; other bytes must be equal.
      if (a != b && !(IsAsciiLetter(a) && (a | 0x20) == (b | 0x20))) return false;
    }
    pos_ += word.size();
    return true;
  }
  size_t Position() const { return pos_; }
  void Rewind(size_t pos) { pos_ = pos; }

 private:
  static bool IsAsciiLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

  std::string_view text_;
  size_t pos_ = 0;
};

enum class TDateOrder { kDmy, kMdy, kYmd };

// The first d, m or y in either case decides: "dd.mm.yyyy" is day first. A format with none of
// them counts as day first too.
TDateOrder DateOrder(std::string_view format) {
  for (char ch : format) {
    switch (ch | 0x20) {
      case 'd': return TDateOrder::kDmy;
      case 'm': return TDateOrder::kMdy;
      case 'y': return TDateOrder::kYmd;
      default: break;
    }
  }
  return TDateOrder::kDmy;
}

bool ScanDate(TDateScanner& scan, TDateTime& value) {
  const TFormatSettings& settings = FormatSettings();
  const char sep = settings.date_separator;
  int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
  if (!scan.Number(n1, l1) || !scan.Char(sep) || !scan.Number(n2, l2)) return false;
  const size_t after_two = scan.Position();
  const bool three = scan.Char(sep) && scan.Number(n3, l3);
  // Gives back a separator that no valid number followed, so that the caller sees the text right
  // after the second number.
  if (!three) scan.Rewind(after_two);
  int cur_year = 0, cur_month = 0, cur_day = 0;
  CurrentYmd(cur_year, cur_month, cur_day);
  int year = cur_year, month = 0, day = 0, year_digits = 4;
  const TDateOrder order = DateOrder(settings.short_date_format);
  // Year-first order applies only to three numbers. With two, such a format reads month and then
  // day, in the current year.
  if (order == TDateOrder::kYmd && three) {
    year = n1;
    year_digits = l1;
    month = n2;
    day = n3;
  } else {
    // Without a year the two numbers are day and month in the format's order.
    day = order == TDateOrder::kDmy ? n1 : n2;
    month = order == TDateOrder::kDmy ? n2 : n1;
    if (three) {
      year = n3;
      year_digits = l3;
    }
  }
  if (year_digits <= 2) {
    // Within fifty years of the current one.
    const int window_start = cur_year - 50;
    // In 2024 the window starts at 1974: 74 becomes 1974, while 73 becomes 1973 and then 2073.
    // Only years typed with one or two digits get here, so "0024" stays the year 24.
    year += window_start / 100 * 100;
    if (year < window_start) year += 100;
  }
  return TryEncodeDate(year, month, day, value);
}

bool ScanTime(TDateScanner& scan, TDateTime& value) {
  const TFormatSettings& settings = FormatSettings();
  int hour = 0, min = 0, sec = 0, msec = 0, digits = 0;
  if (!scan.Number(hour, digits)) return false;
  bool have_minutes = false;
  if (scan.Char(settings.time_separator)) {
    if (!scan.Number(min, digits)) return false;
    have_minutes = true;
    if (scan.Char(settings.time_separator)) {
      if (!scan.Number(sec, digits)) return false;
      if (scan.Char(settings.decimal_separator) || scan.Char('.')) {
        // Read as a whole number of milliseconds, so "250" is 250 ms; 1000 or more is refused by
        // TryEncodeTime.
        if (!scan.Number(msec, digits)) return false;
      }
    }
  }
  int am_pm = 0;  // 1 am, 2 pm
  if (scan.Word(settings.time_am_string) || scan.Word("AM")) {
    am_pm = 1;
  } else if (scan.Word(settings.time_pm_string) || scan.Word("PM")) {
    am_pm = 2;
  }
  // A lone number is not a time: "14" fails, while "2 pm" passes.
  if (!have_minutes && am_pm == 0) return false;
  if (am_pm != 0) {
    // With a marker the hour must be 1 to 12. 12 am becomes 0, 12 pm stays 12 and 3 pm becomes 15.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (am_pm == 2) hour += 12;
  }
  return TryEncodeTime(hour, min, sec, msec, value);
}

}  // namespace

// ---- Dates and times -----------------------------------------------------------

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // The day is tested last because DaysInMonth indexes its table by month and needs 1 to 12.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  // Turns day into the day of the year. For 2024-03-01 it becomes 61; the 2023 years before hold
  // 738885 days, and 738946 - 693594 gives 45352.
  for (int m = 1; m < month; ++m) day += DaysInMonth(year, m);
  const int y = year - 1;
  value = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + day - kDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value)) throw EConvertError("Invalid argument to date encode");
  return value;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  DayNumberToDate(ToTimeStamp(value).days, year, month, day);
}

// Gives a fraction from 0 up to but not including 1, such as 0.25 for 06:00. Neither 24:00 nor a
// 60th second is accepted.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000) {
    return false;
  }
  const std::int64_t total = ((hour * 60LL + min) * 60 + sec) * 1000 + msec;
  value = static_cast<double>(total) / kMsecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime value = 0;
  if (!TryEncodeTime(hour, min, sec, msec, value)) throw EConvertError("Invalid argument to time encode");
  return value;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
  const int msecs = ToTimeStamp(value).msecs;
  hour = msecs / 3600000;
  min = msecs / 60000 % 60;
  sec = msecs / 1000 % 60;
  msec = msecs % 1000;
}

// Counts from 1 for Sunday to 7 for Saturday; value 0, 1899-12-30, gives 7.
int DayOfWeek(TDateTime value) { return ToTimeStamp(value).days % 7 + 1; }

std::string FormatDateTime(std::string_view format, TDateTime value) {
  return TDateWriter(value).Format(format);
}

std::string DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }

std::string TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

bool TryStrToDate(std::string_view text, TDateTime& value) {
  TDateScanner scan(text);
  TDateTime parsed = 0;
  // Blanks may follow the date, but nothing else. The local result keeps the caller's value
  // untouched when trailing text fails the call.
  if (!ScanDate(scan, parsed) || !scan.AtEnd()) return false;
  value = parsed;
  return true;
}

TDateTime StrToDate(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value)) ThrowConvert(TConvertErrorKind::kInvalidDate, text);
  return value;
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  TDateScanner scan(text);
  TDateTime parsed = 0;
  if (!ScanTime(scan, parsed) || !scan.AtEnd()) return false;
  value = parsed;
  return true;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToTime(text, value)) ThrowConvert(TConvertErrorKind::kInvalidTime, text);
  return value;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  TDateScanner scan(text);
  TDateTime date = 0;
  TDateTime time = 0;
  // A date may stand alone or be followed by a time. If no date can be read, the scan starts again
  // from the beginning and the text must be a time, whose value then has day 0.
  if (ScanDate(scan, date)) {
    if (!scan.AtEnd() && !ScanTime(scan, time)) return false;
  } else {
    scan.Rewind(0);
    if (!ScanTime(scan, time)) return false;
  }
  if (!scan.AtEnd()) return false;
  // Before 1899-12-30 the fraction counts forward from midnight too.
  value = date < 0 ? date - time : date + time;
  return true;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value)) ThrowConvert(TConvertErrorKind::kInvalidDateTime, text);
  return value;
}

TDateTime Date() {
  int year = 0, month = 0, day = 0;
  CurrentYmd(year, month, day);
  return EncodeDate(year, month, day);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto msec = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Seconds and milliseconds come from one clock reading, so they belong together. A leap second,
  // reported as 60, is held at 59 because EncodeTime would throw. Adding the fraction is right
  // here since the current date lies after 1899-12-30.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(msec));
}
