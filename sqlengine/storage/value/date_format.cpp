// Date patterns: cutting into tokens, formatting and reading back. The token
// table is in the header.
#include "sqlengine/storage/value/date_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

constexpr std::array<std::string_view, 28> kWords = {
    "YYYY", "YY",   "YEAR", "Q",    "MONTH", "MON", "MM",  "M",  "RM",  "DDD",
    "DD",   "DAY",  "DY",   "DW",   "D",     "HH12", "HH24", "HH", "H12", "H24",
    "H",    "NN",   "N",    "SS",   "S",     "ZZZ", "Z",   "AMPM"};

// Maximum lengths by kind; the name kinds are raised to the longest name of
// the settings when that is longer.
constexpr std::array<int, 28> kMaxLengths = {
    4, 2, 4, 1, 9, 3, 2, 2, 4, 3, 2, 12, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 2};

constexpr int kLongestWord = 5;
constexpr int kMaxRomanCharacters = 4;

constexpr std::array<std::string_view, 12> kRomanMonths = {
    "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != word[i]) return false;
  }
  return true;
}

// The kind of the word at the start of `rest`, longest first; its length in
// `length`. kLiteral when no word starts there.
TDateFormatKind MatchWord(std::string_view rest, std::size_t& length) {
  for (std::size_t size = std::min<std::size_t>(kLongestWord, rest.size()); size > 0; --size) {
    const std::string_view candidate = rest.substr(0, size);
    for (std::size_t kind = 0; kind < kWords.size(); ++kind) {
      if (EqualsIgnoringCase(candidate, kWords[kind])) {
        length = size;
        return static_cast<TDateFormatKind>(kind);
      }
    }
  }
  return TDateFormatKind::kLiteral;
}

std::string Padded(int value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
  return buffer;
}

std::size_t LongestName(const auto& names) {
  std::size_t longest = 0;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  return longest;
}

// Broken-down parts of a date-time value.
struct TParts {
  int year, month, day, hour, minute, second, millisecond;
};

TParts Split(double value) {
  TParts parts{};
  DecodeDate(value, parts.year, parts.month, parts.day);
  DecodeTime(value, parts.hour, parts.minute, parts.second, parts.millisecond);
  return parts;
}

std::string FormatToken(const TDateFormatToken& token, double value, const TParts& parts) {
  const TCalendarNames& names = FormatSettings().local_names;
  const int hour12 = parts.hour % 12;
  switch (token.kind) {
    case TDateFormatKind::kYYYY:
    case TDateFormatKind::kYEAR: return Padded(parts.year, 4);
    case TDateFormatKind::kYY: return Padded(parts.year % 100, 2);
    case TDateFormatKind::kQ: return std::to_string((parts.month - 1) / 3 + 1);
    case TDateFormatKind::kMONTH: return names.long_month_names[parts.month - 1];
    case TDateFormatKind::kMON: return names.short_month_names[parts.month - 1];
    case TDateFormatKind::kMM: return Padded(parts.month, 2);
    case TDateFormatKind::kM: return std::to_string(parts.month);
    case TDateFormatKind::kRM: return std::string(kRomanMonths[parts.month - 1]);
    case TDateFormatKind::kDDD: return std::to_string(DayNumberInYear(value));
    case TDateFormatKind::kDD: return Padded(parts.day, 2);
    case TDateFormatKind::kDAY: return names.long_day_names[DayOfWeekSundayFirst(value) - 1];
    case TDateFormatKind::kDY: return names.short_day_names[DayOfWeekSundayFirst(value) - 1];
    case TDateFormatKind::kDW: return std::to_string(DayOfWeekMondayFirst(value));
    case TDateFormatKind::kD: return std::to_string(parts.day);
    case TDateFormatKind::kHH12:
    case TDateFormatKind::kHH: return Padded(hour12, 2);
    case TDateFormatKind::kHH24: return Padded(parts.hour, 2);
    case TDateFormatKind::kH12:
    case TDateFormatKind::kH: return std::to_string(hour12);
    case TDateFormatKind::kH24: return std::to_string(parts.hour);
    case TDateFormatKind::kNN: return Padded(parts.minute, 2);
    case TDateFormatKind::kN: return std::to_string(parts.minute);
    case TDateFormatKind::kSS: return Padded(parts.second, 2);
    case TDateFormatKind::kS: return std::to_string(parts.second);
    case TDateFormatKind::kZZZ: return Padded(parts.millisecond, 3);
    case TDateFormatKind::kZ: return std::to_string(parts.millisecond);
    case TDateFormatKind::kAMPM: return parts.hour < 12 ? "AM" : "PM";
    case TDateFormatKind::kLiteral: return token.text;
  }
  throw std::logic_error("Unknown DateFormatType");
}

// Reads the fields of a text one token at a time.
class TTextReader {
 public:
  explicit TTextReader(std::string_view text) : text_(text) {}

  // Exactly `count` characters (fewer at the end of the text) as a number.
  int ReadFixed(std::size_t count) {
    const std::string_view field = Take(count);
    return StrToInt(field);
  }

  // The character at the position whatever it is, then digits, up to
  // `count` characters in all, as a number.
  int ReadDigits(std::size_t count) {
    std::size_t end = std::min(pos_ + 1, text_.size());
    while (end < text_.size() && end - pos_ < count && text_[end] >= '0' && text_[end] <= '9') {
      ++end;
    }
    return StrToInt(Take(end - pos_));
  }

  // A month in Roman numerals: the character at the position, then I, V and
  // X characters, at most four in all.
  int ReadRomanMonth() {
    std::size_t end = std::min(pos_ + 1, text_.size());
    while (end < text_.size() && end - pos_ < kMaxRomanCharacters) {
      const char c = UpperAscii(text_[end]);
      if (c != 'I' && c != 'V' && c != 'X') break;
      ++end;
    }
    const std::string_view field = Take(end - pos_);
    std::string upper;
    for (char c : field) upper.push_back(UpperAscii(c));
    for (std::size_t month = 0; month < kRomanMonths.size(); ++month) {
      if (upper == kRomanMonths[month]) return static_cast<int>(month) + 1;
    }
    // A single character other than I or V stands for X.
    if (upper.size() == 1) return 10;
    throw EConvertError("'" + std::string(field) + "' is not a valid Roman month");
  }

  // True when only blanks are left to read: characters past what the
  // pattern reads (a fifth digit of a year) are no part of any field.
  bool AtEnd() const {
    for (std::size_t i = pos_; i < text_.size(); ++i) {
      if (text_[i] != ' ') return false;
    }
    return true;
  }

  std::string_view Take(std::size_t count) {
    const std::string_view field = text_.substr(std::min(pos_, text_.size()), count);
    pos_ += count;
    return field;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;  // may run past the end; Take then gives empty fields
};

}  // namespace

const std::array<std::string_view, 7> kEnglishDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const std::array<std::string_view, 12> kEnglishMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

TDateFormater::TDateFormater(std::string_view pattern) {
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) tokens_.push_back({pending, TDateFormatKind::kLiteral});
    pending.clear();
  };
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '\'' || c == '"') {
      flush();
      const std::size_t close = pattern.find(c, pos + 1);
      // An unclosed quote takes the rest of the pattern as its text.
      const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
      tokens_.push_back({std::string(pattern.substr(pos + 1, end - pos - 1)),
                         TDateFormatKind::kLiteral});
      pos = end + 1;
      continue;
    }
    std::size_t length = 0;
    const TDateFormatKind kind = MatchWord(pattern.substr(pos), length);
    if (kind == TDateFormatKind::kLiteral) {
      pending.push_back(c);
      ++pos;
      continue;
    }
    flush();
    tokens_.push_back({std::string(pattern.substr(pos, length)), kind});
    pos += length;
  }
  flush();
}

std::string TDateFormater::FormatDateTime(double value) const {
  const TParts parts = Split(value);
  std::string text;
  for (const TDateFormatToken& token : tokens_) text += FormatToken(token, value, parts);
  return text;
}

int TDateFormater::GetMaxTextLength() const {
  const TCalendarNames& names = FormatSettings().local_names;
  int total = 0;
  for (const TDateFormatToken& token : tokens_) {
    const auto kind = static_cast<std::size_t>(token.kind);
    if (token.kind == TDateFormatKind::kLiteral) {
      total += static_cast<int>(token.text.size());
      continue;
    }
    std::size_t longest = static_cast<std::size_t>(kMaxLengths.at(kind));
    switch (token.kind) {
      case TDateFormatKind::kMONTH:
        longest = std::max(longest, LongestName(names.long_month_names));
        break;
      case TDateFormatKind::kMON:
        longest = std::max(longest, LongestName(names.short_month_names));
        break;
      case TDateFormatKind::kDAY:
        longest = std::max(longest, LongestName(names.long_day_names));
        break;
      case TDateFormatKind::kDY:
        longest = std::max(longest, LongestName(names.short_day_names));
        break;
      default: break;
    }
    total += static_cast<int>(longest);
  }
  return total;
}

double TDateFormater::ParseDateTime(std::string_view text) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  bool reads_date = false;
  TTextReader reader(text);
  for (const TDateFormatToken& token : tokens_) {
    switch (token.kind) {
      case TDateFormatKind::kYYYY: case TDateFormatKind::kYEAR: case TDateFormatKind::kYY:
      case TDateFormatKind::kQ: case TDateFormatKind::kMM: case TDateFormatKind::kM:
      case TDateFormatKind::kRM: case TDateFormatKind::kDD: case TDateFormatKind::kD:
        reads_date = true;
        break;
      default: break;
    }
    switch (token.kind) {
      case TDateFormatKind::kYYYY:
      case TDateFormatKind::kYEAR: year = reader.ReadFixed(4); break;
      case TDateFormatKind::kYY: {
        const int short_year = reader.ReadFixed(2);
        year = short_year < 30 ? 2000 + short_year : 1900 + short_year;
        break;
      }
      // A quarter reads as its first month.
      case TDateFormatKind::kQ: month = 3 * reader.ReadFixed(1) - 2; break;
      case TDateFormatKind::kMM:
      case TDateFormatKind::kM: month = reader.ReadDigits(2); break;
      case TDateFormatKind::kRM: month = reader.ReadRomanMonth(); break;
      case TDateFormatKind::kDD:
      case TDateFormatKind::kD: day = reader.ReadDigits(2); break;
      case TDateFormatKind::kHH12:
      case TDateFormatKind::kHH24:
      case TDateFormatKind::kHH:
      case TDateFormatKind::kH12:
      case TDateFormatKind::kH24:
      case TDateFormatKind::kH: hour = reader.ReadDigits(2); break;
      case TDateFormatKind::kNN:
      case TDateFormatKind::kN: minute = reader.ReadDigits(2); break;
      case TDateFormatKind::kSS:
      case TDateFormatKind::kS: second = reader.ReadDigits(2); break;
      case TDateFormatKind::kZZZ:
      case TDateFormatKind::kZ: millisecond = reader.ReadDigits(3); break;
      case TDateFormatKind::kAMPM: {
        const std::string_view word = reader.Take(2);
        std::string upper;
        for (char c : word) upper.push_back(UpperAscii(c));
        if (upper == "PM") {
          if (hour < 12) hour += 12;
        } else if (upper == "AM") {
          if (hour == 12) hour = 0;
        } else {
          throw ETesselException(kAmPmExpected30129, {std::string(word)});
        }
        break;
      }
      default: reader.Take(token.text.size()); break;
    }
  }
  if (!reader.AtEnd()) throw EConvertError("'" + std::string(text) + "' is longer than its format");
  // A pattern without a date part reads a time of no day (30.12.1899); one
  // with a date part reads a date of the calendar, so a day or month 00, or
  // one the pattern leaves out, is no date rather than 30.12.1899.
  double date = 0.0;
  if (reads_date && !TryEncodeDate(year, month, day, date)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date");
  }
  const double time = EncodeTime(hour, minute, second, millisecond);
  // Before 1899 the fraction still counts forward from midnight.
  return date >= 0 ? date + time : date - time;
}

int YearOfDate(double value) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  return year;
}

double FirstDayOfYear(double value) { return EncodeDate(YearOfDate(value), 1, 1); }

int DayNumberInYear(double value) {
  return static_cast<int>(std::trunc(value) - FirstDayOfYear(value)) + 1;
}

int MonthOfDate(double value) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  return month;
}

int DayOfWeekMondayFirst(double value) {
  return (DateTimeToTesselDate(value) - 1) % 7 + 1;
}

int DayOfWeekSundayFirst(double value) { return DateTimeToTesselDate(value) % 7 + 1; }

int HourOfTime(double value) {
  int hour, minute, second, millisecond;
  DecodeTime(value, hour, minute, second, millisecond);
  return hour;
}
