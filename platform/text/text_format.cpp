// Number texts (the date and time texts are in date_format.cpp). Every number goes through a decimal digit string
// (TDecimal) made by std::to_chars with 18 significant digits; rounding to
// fewer digits is then done on that string, half away from zero, which is how
// the class library rounded its display texts (0.125 with two decimals gives
// 0.13, 2.5 with none gives 3).
#include "platform/text/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/text/format_settings.h"
#include "platform/text/text_format_internal.h"
#include "platform/text/trim.h"

namespace {

constexpr int kMaxDigits = 18;             // significant digits kept
constexpr int kGeneralPrecision = 15;      // FloatToStr
constexpr int kCurrencyDecimals = 4;
constexpr double kCurrencyScale = 10000.0;

// A finite number as 0.d1d2...dn x 10^exponent; n == 0 means zero.
struct TDecimal {
  bool negative = false;
  int exponent = 0;
  int count = 0;
  char digits[kMaxDigits + 2] = {};
};

void StripTrailingZeros(TDecimal& dec) {
  while (dec.count > 0 && dec.digits[dec.count - 1] == '0') --dec.count;
  if (dec.count == 0) {
    dec.exponent = 0;
    dec.negative = false;
  }
}

// Keeps `keep` digits, rounding half away from zero; keep <= 0 may still
// round up to one digit of the next power of ten.
void RoundDecimal(TDecimal& dec, int keep) {
  if (keep >= dec.count) return;
  if (keep < 0) {
    dec.count = 0;
    StripTrailingZeros(dec);
    return;
  }
  const bool round_up = dec.digits[keep] >= '5';
  dec.count = keep;
  if (round_up) {
    int pos = keep - 1;
    while (pos >= 0 && dec.digits[pos] == '9') dec.digits[pos--] = '0';
    if (pos >= 0) {
      ++dec.digits[pos];
    } else {
      dec.digits[0] = '1';
      dec.count = 1;
      ++dec.exponent;
    }
  }
  StripTrailingZeros(dec);
}

// `precision` significant digits at most and, when decimals >= 0, no digit
// below 10^-decimals.
TDecimal ToDecimal(double value, int precision, int decimals) {
  TDecimal dec;
  dec.negative = std::signbit(value);
  if (value == 0) {
    dec.negative = false;
    return dec;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                 std::chars_format::scientific, kMaxDigits - 1);
  const char* p = buf;
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p != '.') dec.digits[dec.count++] = *p;
  }
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
  dec.exponent = exp10 + 1;
  int keep = std::clamp(precision, 1, kMaxDigits);
  if (decimals >= 0) keep = std::min(keep, dec.exponent + decimals);
  RoundDecimal(dec, keep);
  StripTrailingZeros(dec);
  return dec;
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

char DigitAt(const TDecimal& dec, int index) {
  return index >= 0 && index < dec.count ? dec.digits[index] : '0';
}

// "d.dddE-x": mantissa digits trimmed, exponent with at least min_exp_digits
// digits and a '+' only when plus_sign is set.
std::string ExponentText(const TDecimal& dec, int mantissa_digits, bool trim, bool plus_sign,
                         int min_exp_digits, char separator) {
  std::string out;
  if (dec.negative) out += '-';
  out += DigitAt(dec, 0);
  int last = mantissa_digits;
  if (trim) last = std::max(dec.count, 1);
  if (last > 1) {
    out += separator;
    for (int i = 1; i < last; ++i) out += DigitAt(dec, i);
  }
  const int exp = dec.count == 0 ? 0 : dec.exponent - 1;
  out += 'E';
  if (exp < 0) {
    out += '-';
  } else if (plus_sign) {
    out += '+';
  }
  std::string exp_digits = std::to_string(std::abs(exp));
  if (static_cast<int>(exp_digits.size()) < min_exp_digits) {
    out.append(min_exp_digits - exp_digits.size(), '0');
  }
  out += exp_digits;
  return out;
}

// Integer digits of a decimal (at least "0"), grouped when thousands != 0.
void AppendIntegerPart(std::string& out, const TDecimal& dec, char thousands) {
  const int int_digits = std::max(dec.exponent, 0);
  if (int_digits == 0) {
    out += '0';
    return;
  }
  for (int i = 0; i < int_digits; ++i) {
    out += DigitAt(dec, i);
    const int left = int_digits - 1 - i;
    if (thousands != 0 && left > 0 && left % 3 == 0) out += thousands;
  }
}

// Fixed notation with exactly `decimals` digits after the separator, or as
// many as there are when decimals < 0.
std::string FixedText(const TDecimal& dec, int decimals, char separator, char thousands) {
  std::string out;
  if (dec.negative) out += '-';
  AppendIntegerPart(out, dec, thousands);
  const int shown = decimals >= 0 ? decimals : std::max(dec.count - dec.exponent, 0);
  if (shown > 0) {
    out += separator;
    for (int i = 0; i < shown; ++i) out += DigitAt(dec, dec.exponent + i);
  }
  return out;
}

std::string GeneralText(double value, int precision, int exp_digits, char separator) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  precision = std::clamp(precision, 1, kMaxDigits);
  const TDecimal dec = ToDecimal(value, precision, -1);
  if (dec.count == 0) return "0";
  if (dec.exponent > precision || dec.exponent < -3) {
    return ExponentText(dec, dec.count, true, false, exp_digits, separator);
  }
  return FixedText(dec, -1, separator, 0);
}

// ---- Display formats -------------------------------------------------------

// The placeholders of one section of a display format.
struct TNumberLayout {
  int int_places = 0;       // '0' and '#' before the point
  int int_min = 0;          // integer digits always written
  int min_decimals = 0;     // up to the last '0' after the point
  int max_decimals = 0;     // every placeholder after the point
  bool thousands = false;   // a ',' among the placeholders
  bool scientific = false;  // "E+" or "E-" seen
  bool exp_plus = false;    // "E+": the sign is always written
  int exp_digits = 0;       // '0's after "E+"/"E-"
};

TNumberLayout ScanLayout(std::string_view section) {
  TNumberLayout layout;
  bool after_point = false;
  bool zero_seen = false;
  for (size_t pos = 0; pos < section.size(); ++pos) {
    const char ch = section[pos];
    if (ch == '"' || ch == '\'') {
      pos += QuotedLength(section, pos) - 1;
    } else if (ch == '0' || ch == '#') {
      if (!after_point) {
        ++layout.int_places;
        if (ch == '0') zero_seen = true;
        if (zero_seen) ++layout.int_min;
      } else {
        ++layout.max_decimals;
        if (ch == '0') layout.min_decimals = layout.max_decimals;
      }
    } else if (ch == '.') {
      after_point = true;
    } else if (ch == ',') {
      layout.thousands = true;
    } else if ((ch == 'E' || ch == 'e') && pos + 1 < section.size() &&
               (section[pos + 1] == '+' || section[pos + 1] == '-')) {
      layout.scientific = true;
      layout.exp_plus = section[pos + 1] == '+';
      pos += 2;
      while (pos < section.size() && section[pos] == '0') {
        ++layout.exp_digits;
        ++pos;
      }
      --pos;
    }
  }
  return layout;
}

// Splits a format into its sections at ';' outside quotes (at most three).
int SplitSections(std::string_view format, std::string_view sections[3]) {
  int count = 0;
  size_t start = 0;
  for (size_t pos = 0; pos <= format.size(); ++pos) {
    if (pos < format.size() && (format[pos] == '"' || format[pos] == '\'')) {
      pos += QuotedLength(format, pos) - 1;
      continue;
    }
    if (pos == format.size() || format[pos] == ';') {
      sections[count++] = format.substr(start, pos - start);
      start = pos + 1;
      if (count == 3) break;
    }
  }
  return count;
}

TDecimal RoundForLayout(double magnitude, const TNumberLayout& layout) {
  if (layout.scientific) {
    return ToDecimal(magnitude, std::max(layout.int_places, 1) + layout.max_decimals, -1);
  }
  return ToDecimal(magnitude, kMaxDigits, layout.max_decimals);
}

// Writes one section for a magnitude already rounded into `dec` (dec is not
// negative; the caller adds the sign).
class TSectionWriter {
 public:
  TSectionWriter(std::string_view section, const TNumberLayout& layout, const TDecimal& dec)
      : section_(section), layout_(layout) {
    const TFormatSettings& settings = FormatSettings();
    separator_ = settings.decimal_separator;
    thousand_ = settings.thousand_separator;
    int point = dec.exponent;  // digits of dec before the point
    if (layout.scientific) {
      point = std::max(layout.int_places, 1);
      exponent_ = dec.count == 0 ? 0 : dec.exponent - point;
    }
    for (int i = 0; i < point; ++i) int_digits_ += DigitAt(dec, i);
    const size_t first = int_digits_.find_first_not_of('0');
    int_digits_.erase(0, std::min(first, int_digits_.size()));
    if (static_cast<int>(int_digits_.size()) < layout.int_min) {
      int_digits_.insert(0, layout.int_min - int_digits_.size(), '0');
    }
    for (int i = 0; i < layout.max_decimals; ++i) decimals_ += DigitAt(dec, point + i);
    while (static_cast<int>(decimals_.size()) > layout.min_decimals && decimals_.back() == '0') {
      decimals_.pop_back();
    }
  }

  std::string Write() {
    for (size_t pos = 0; pos < section_.size(); ++pos) {
      const char ch = section_[pos];
      if (ch == '"' || ch == '\'') {
        Literal(QuotedText(section_, pos));
        pos += QuotedLength(section_, pos) - 1;
      } else if (ch == '0' || ch == '#') {
        Placeholder();
      } else if (ch == '.') {
        if (!point_written_ && !decimals_.empty()) out_ += separator_;
        point_written_ = true;
      } else if (ch == ',') {
        // The flag was taken when the layout was scanned.
      } else if (layout_.scientific && (ch == 'E' || ch == 'e') && pos + 1 < section_.size() &&
                 (section_[pos + 1] == '+' || section_[pos + 1] == '-')) {
        pos = WriteExponent(pos);
      } else {
        Literal(std::string_view(&section_[pos], 1));
      }
    }
    return std::move(out_);
  }

 private:
  // Text between the placeholders of the integer part is left out until the
  // first digit is written, so "### ##0" gives "12", not " 12".
  void Literal(std::string_view text) {
    const bool inside_integer = int_seen_ > 0 && int_seen_ < layout_.int_places && !point_written_;
    if (inside_integer && !digit_written_) return;
    out_.append(text);
  }

  void Placeholder() {
    if (point_written_) {
      if (decimal_seen_ < static_cast<int>(decimals_.size())) out_ += decimals_[decimal_seen_];
      ++decimal_seen_;
      return;
    }
    const int len = static_cast<int>(int_digits_.size());
    // Placeholder k (from the left) stands for digit len - (int_places - k);
    // the first one also takes every digit that has no placeholder.
    const int index = len - (layout_.int_places - int_seen_);
    const int from = int_seen_ == 0 ? 0 : index;
    for (int i = std::max(from, 0); i <= index; ++i) IntegerDigit(i, len);
    ++int_seen_;
  }

  void IntegerDigit(int index, int len) {
    out_ += int_digits_[index];
    digit_written_ = true;
    const int left = len - 1 - index;
    if (layout_.thousands && left > 0 && left % 3 == 0) out_ += thousand_;
  }

  size_t WriteExponent(size_t pos) {
    out_ += section_[pos];
    if (exponent_ < 0) {
      out_ += '-';
    } else if (layout_.exp_plus) {
      out_ += '+';
    }
    pos += 2;
    while (pos < section_.size() && section_[pos] == '0') ++pos;
    std::string digits = std::to_string(std::abs(exponent_));
    if (static_cast<int>(digits.size()) < layout_.exp_digits) {
      out_.append(layout_.exp_digits - digits.size(), '0');
    }
    out_ += digits;
    return pos - 1;
  }

  std::string_view section_;
  const TNumberLayout& layout_;
  char separator_ = ',';
  char thousand_ = ' ';
  std::string int_digits_;    // integer digits, padded to int_min
  std::string decimals_;      // decimals written, trimmed to min_decimals
  int exponent_ = 0;          // scientific only
  int int_seen_ = 0;          // integer placeholders passed
  int decimal_seen_ = 0;      // decimal placeholders passed
  bool point_written_ = false;
  bool digit_written_ = false;
  std::string out_;
};

// ---- Parsing numbers -------------------------------------------------------

// Checks the float syntax and copies it with '.' as the separator.
bool NormalizeFloatText(std::string_view text, char separator, std::string& out) {
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') out += '-';
    ++pos;
  }
  int mantissa_digits = 0;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    const char ch = text[pos];
    if (IsDigit(ch)) {
      out += ch;
      ++mantissa_digits;
    } else if (ch == separator && !point) {
      out += '.';
      point = true;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    out += 'e';
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) out += text[pos++];
    const size_t first = pos;
    while (pos < text.size() && IsDigit(text[pos])) out += text[pos++];
    if (pos == first) return false;
  }
  return pos == text.size();
}

// Whether a syntactically valid number out of the double range is below
// it (an underflow, read as 0) rather than above it: the power of ten of
// its first significant digit, plus the exponent, is negative.
bool IsUnderflow(std::string_view normalized) {
  const size_t e = normalized.find('e');
  std::string_view mantissa = normalized.substr(0, e);
  if (!mantissa.empty() && mantissa.front() == '-') mantissa.remove_prefix(1);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;
  long magnitude = first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point);
  if (e != std::string_view::npos) {
    long exp = 0;
    std::string_view digits = normalized.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (char ch : digits) exp = std::min(exp * 10 + (ch - '0'), 1000000L);
    magnitude += negative ? -exp : exp;
  }
  return magnitude < 0;
}

bool ParseFloat(std::string_view text, char separator, double& value) {
  text = TrimBlanks(text);
  std::string normalized;
  normalized.reserve(text.size() + 1);
  if (!NormalizeFloatText(text, separator, normalized)) return false;
  double parsed = 0;
  const auto res = std::from_chars(normalized.data(), normalized.data() + normalized.size(), parsed);
  if (res.ec == std::errc::result_out_of_range) {
    if (!IsUnderflow(normalized)) return false;
    parsed = normalized.front() == '-' ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || res.ptr != normalized.data() + normalized.size()) {
    return false;
  }
  value = parsed;
  return true;
}

// Integer syntax of the class library: blanks, sign, decimal or hex digits.
// A hexadecimal value may use every bit of the type (so reads as negative).
template <typename T>
bool ParseInteger(std::string_view text, T& value) {
  using TUnsigned = std::make_unsigned_t<T>;
  size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    base = 16;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos == text.size()) return false;
  TUnsigned magnitude = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  const auto res = std::from_chars(first, last, magnitude, base);
  if (res.ec != std::errc() || res.ptr != last) return false;
  // from_chars takes no sign of its own; a second sign would slip through.
  if (*first == '+' || *first == '-') return false;
  const TUnsigned limit = static_cast<TUnsigned>(std::numeric_limits<T>::max());
  if (base == 10 && magnitude > limit + (negative ? 1u : 0u)) return false;
  value = static_cast<T>(negative ? TUnsigned(0) - magnitude : magnitude);
  return true;
}

}  // namespace

EConvertError::EConvertError(TConvertErrorKind kind, std::string text)
    : std::runtime_error([&] {
        const char* tail = "";
        switch (kind) {
          case TConvertErrorKind::kInvalidInteger:
            tail = "' is not a valid integer value";
            break;
          case TConvertErrorKind::kInvalidFloat:
            tail = "' is not a valid floating point value";
            break;
          case TConvertErrorKind::kInvalidDate:
            tail = "' is not a valid date";
            break;
          case TConvertErrorKind::kInvalidTime:
            tail = "' is not a valid time";
            break;
          case TConvertErrorKind::kInvalidDateTime:
            tail = "' is not a valid date and time";
            break;
          case TConvertErrorKind::kOther:
            return text;
        }
        return "'" + text + tail;
      }()),
      kind_(kind),
      text_(std::move(text)) {}

[[noreturn]] void ThrowConvert(TConvertErrorKind kind, std::string_view text) {
  throw EConvertError(kind, std::string(text));
}

// ---- Integers ----------------------------------------------------------------

std::string IntToStr(std::int64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

bool TryStrToInt(std::string_view text, int& value) { return ParseInteger(text, value); }

bool TryStrToInt64(std::string_view text, std::int64_t& value) { return ParseInteger(text, value); }

int StrToInt(std::string_view text) {
  int value = 0;
  if (!TryStrToInt(text, value)) ThrowConvert(TConvertErrorKind::kInvalidInteger, text);
  return value;
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t value = 0;
  if (!TryStrToInt64(text, value)) ThrowConvert(TConvertErrorKind::kInvalidInteger, text);
  return value;
}

// ---- Floating point ----------------------------------------------------------

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings().decimal_separator); }

std::string FloatToStr(double value, char decimal_separator) {
  return GeneralText(value, kGeneralPrecision, 0, decimal_separator);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  const TFormatSettings& settings = FormatSettings();
  const char separator = settings.decimal_separator;
  if (!std::isfinite(value)) return NonFiniteText(value);
  precision = std::clamp(precision, 1, kMaxDigits);
  switch (format) {
    case TFloatFormat::kGeneral:
      return GeneralText(value, precision, std::clamp(digits, 0, 4), separator);
    case TFloatFormat::kExponent: {
      const TDecimal dec = ToDecimal(value, precision, -1);
      return ExponentText(dec, precision, false, true, std::clamp(digits, 0, 4), separator);
    }
    case TFloatFormat::kFixed:
    case TFloatFormat::kNumber: {
      digits = std::clamp(digits, 0, kMaxDigits);
      const TDecimal whole = ToDecimal(value, precision, -1);
      if (whole.exponent > precision) {
        return ExponentText(whole, precision, false, true, 0, separator);
      }
      const TDecimal dec = ToDecimal(value, precision, digits);
      const char thousands = format == TFloatFormat::kNumber ? settings.thousand_separator : 0;
      return FixedText(dec, digits, separator, thousands);
    }
  }
  return GeneralText(value, kGeneralPrecision, 0, separator);
}

namespace {

// |units| / 10^decimals, exactly (a 64-bit count has at most 20 digits).
TDecimal ScaledDecimal(std::int64_t units, int decimals) {
  TDecimal dec;
  const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  if (magnitude == 0) return dec;
  const auto res = std::to_chars(dec.digits, dec.digits + sizeof dec.digits, magnitude);
  dec.count = static_cast<int>(res.ptr - dec.digits);
  dec.exponent = dec.count - decimals;
  StripTrailingZeros(dec);
  return dec;
}

// The same rounding RoundForLayout gives a double.
TDecimal RoundScaledForLayout(TDecimal dec, const TNumberLayout& layout) {
  if (layout.scientific) {
    RoundDecimal(dec, std::clamp(std::max(layout.int_places, 1) + layout.max_decimals, 1, kMaxDigits));
  } else {
    RoundDecimal(dec, std::min(kMaxDigits, dec.exponent + layout.max_decimals));
  }
  return dec;
}

// A magnitude written by the format's sections: `round` gives it rounded for
// a section's layout, `plain` the text when no section can write it.
template <typename TRound, typename TPlain>
std::string FormatBySections(std::string_view format, bool negative, const TRound& round, const TPlain& plain) {
  std::string_view sections[3];
  const int count = format.empty() ? 0 : SplitSections(format, sections);
  if (count == 0) return plain();
  std::string_view section = sections[0];
  bool add_minus = negative;
  if (negative && count >= 2 && !sections[1].empty()) {
    section = sections[1];
    add_minus = false;
  }
  TNumberLayout layout = ScanLayout(section);
  TDecimal dec = round(layout);
  if (!layout.scientific && dec.exponent > kMaxDigits) return plain();
  if (dec.count == 0) {
    add_minus = false;
    if (count >= 3 && !sections[2].empty()) {
      section = sections[2];
      layout = ScanLayout(section);
    } else if (section != sections[0]) {
      section = sections[0];
      layout = ScanLayout(section);
    }
  }
  std::string out = TSectionWriter(section, layout, dec).Write();
  if (add_minus) out.insert(out.begin(), '-');
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view format, double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return FormatBySections(
      format, value < 0, [&](const TNumberLayout& layout) { return RoundForLayout(std::fabs(value), layout); },
      [&] { return FloatToStr(value); });
}

std::string FormatFloat(std::string_view format, std::int64_t units, int decimals) {
  const TDecimal exact = ScaledDecimal(units, decimals);
  return FormatBySections(
      format, units < 0, [&](const TNumberLayout& layout) { return RoundScaledForLayout(exact, layout); },
      [&] {
        // Every digit, with the settings' separator and no trailing zeros.
        const std::uint64_t magnitude =
            units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
        std::string digits = std::to_string(magnitude);
        const auto places = static_cast<std::size_t>(decimals);
        if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
        std::string text = (units < 0 ? "-" : "") + digits.substr(0, digits.size() - places);
        std::string fraction = digits.substr(digits.size() - places);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) text += FormatSettings().decimal_separator + fraction;
        return text;
      });
}

std::string CurrToStr(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  const double scaled = std::nearbyint(value * kCurrencyScale);
  const TDecimal dec = ToDecimal(scaled / kCurrencyScale, kMaxDigits, kCurrencyDecimals);
  if (dec.count == 0) return "0";
  if (dec.exponent > kMaxDigits) return FloatToStr(value);
  return FixedText(dec, -1, FormatSettings().decimal_separator, 0);
}

bool TryStrToCurr(std::string_view text, double& value) {
  double parsed = 0;
  if (!ParseFloat(text, FormatSettings().decimal_separator, parsed)) return false;
  value = std::nearbyint(parsed * kCurrencyScale) / kCurrencyScale;
  return true;
}

double StrToCurr(std::string_view text) {
  double value = 0;
  if (!TryStrToCurr(text, value)) ThrowConvert(TConvertErrorKind::kInvalidFloat, text);
  return value;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return ParseFloat(text, FormatSettings().decimal_separator, value);
}

bool TryStrToFloat(std::string_view text, double& value, char decimal_separator) {
  return ParseFloat(text, decimal_separator, value);
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings().decimal_separator); }

double StrToFloat(std::string_view text, char decimal_separator) {
  double value = 0;
  if (!ParseFloat(text, decimal_separator, value)) {
    ThrowConvert(TConvertErrorKind::kInvalidFloat, text);
  }
  return value;
}
