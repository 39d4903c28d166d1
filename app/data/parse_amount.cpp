// Amount texts; see parse_amount.h.
#include "app/data/parse_amount.h"

#include <charconv>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the syntax check learned about a number text.
struct TNumberShape {
  std::size_t begin = 0;      // first character after the leading blanks
  long decimal_exponent = 0;  // roughly, the power of ten of the first significant digit
};

// Checks the syntax of parse_amount.h, with `point` as the decimal point.
bool ScanNumber(std::string_view text, char point, TNumberShape& shape) {
  constexpr long kExponentLimit = 100000;  // far beyond any double
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  shape.begin = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;

  const std::size_t int_begin = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  if (pos == int_begin) return false;
  std::size_t first_significant = int_begin;
  while (first_significant < pos && text[first_significant] == '0') ++first_significant;
  long magnitude = static_cast<long>(pos - first_significant);

  if (pos < text.size() && text[pos] == point) {
    ++pos;
    const std::size_t fraction_begin = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (magnitude == 0) {
      std::size_t zeros = fraction_begin;
      while (zeros < pos && text[zeros] == '0') ++zeros;
      magnitude = -static_cast<long>(zeros - fraction_begin);
    }
  }

  long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      negative = text[pos] == '-';
      ++pos;
    }
    const std::size_t exponent_begin = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == exponent_begin) return false;
    if (negative) exponent = -exponent;
  }
  shape.decimal_exponent = magnitude + exponent;
  return pos == text.size();
}

}  // namespace

bool IsNumberText(std::string_view text) {
  TNumberShape shape;
  return ScanNumber(text, '.', shape);
}

bool TryParseAmount(std::string_view text, double& value) {
  // Comma replacement, and the "+" that std::from_chars does not take.
  std::string number(text);
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  TNumberShape shape;
  if (!ScanNumber(number, '.', shape)) return false;
  std::size_t begin = shape.begin;
  if (number[begin] == '+') ++begin;

  double parsed = 0;
  const char* first = number.data() + begin;
  const char* last = number.data() + number.size();
  const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    if (shape.decimal_exponent > 0) return false;  // beyond the largest double
    value = 0;
    return true;
  }
  if (error != std::errc() || end != last) return false;
  value = parsed;
  return true;
}

double ParseAmount(std::string_view text) {
  double value = 0;
  return TryParseAmount(text, value) ? value : 0;
}

std::size_t GroupSeparatorAt(std::string_view text, std::size_t pos, char separator) {
  if (pos >= text.size()) return 0;
  if (text[pos] == separator) return 1;
  if (separator != ' ') return 0;
  if (text.substr(pos, 2) == "\xC2\xA0") return 2;      // U+00A0
  if (text.substr(pos, 3) == "\xE2\x80\xAF") return 3;  // U+202F
  return 0;
}

bool DropGroupSeparators(std::string_view text, char separator, std::string& plain) {
  plain.clear();
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) plain += text[pos++];
  std::size_t group = 0;  // digits of the current group
  bool grouped = false;
  for (; pos < text.size(); ++pos) {
    if (IsDigit(text[pos])) {
      plain += text[pos];
      ++group;
      continue;
    }
    const std::size_t length = GroupSeparatorAt(text, pos, separator);
    if (length == 0) break;
    // A separator closes a group: the first of one to three digits, the
    // others of three.
    if (group == 0 || group > 3 || (grouped && group != 3)) return false;
    grouped = true;
    group = 0;
    pos += length - 1;
  }
  if (grouped && group != 3) return false;
  // The rest (the decimal part, an exponent) holds no separator, and a
  // grouped number no exponent.
  for (std::size_t rest = pos; rest < text.size(); ++rest) {
    if (GroupSeparatorAt(text, rest, separator) != 0) return false;
    if (grouped && (text[rest] == 'e' || text[rest] == 'E')) return false;
  }
  plain.append(text.substr(pos));
  return true;
}

namespace {

// The length of the blank at `pos` of `text`: a space, a tab, or the
// no-break spaces U+00A0 and U+202F in UTF-8; 0 for none. Between digit
// groups only a space or a no-break space stands (GroupSeparatorAt).
std::size_t BlankAt(std::string_view text, std::size_t pos) {
  if (pos < text.size() && text[pos] == '\t') return 1;
  return GroupSeparatorAt(text, pos, ' ');
}

// The length of the blank that ends at `end` (exclusive), 0 for none.
std::size_t BlankBefore(std::string_view text, std::size_t end) {
  if (end >= 1 && (text[end - 1] == ' ' || text[end - 1] == '\t')) return 1;
  if (end >= 2 && text.substr(end - 2, 2) == "\xC2\xA0") return 2;
  if (end >= 3 && text.substr(end - 3, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

}  // namespace

std::string_view TrimAmountBlanks(std::string_view text) {
  std::size_t begin = 0;
  while (std::size_t length = BlankAt(text, begin)) begin += length;
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = BlankBefore(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

TAmountText AmountFromPlainText(std::string_view plain, TCurrency& value) {
  value = TCurrency();
  // A leading point is read as people write ",5": the same number as "0,5".
  std::string number;
  std::size_t sign = plain.starts_with('+') || plain.starts_with('-') ? 1 : 0;
  if (plain.size() > sign + 1 && plain[sign] == '.' && IsDigit(plain[sign + 1])) {
    number.assign(plain.substr(0, sign)).append("0").append(plain.substr(sign));
    plain = number;
  }
  if (plain.empty() || plain.front() == ' ' || !IsNumberText(plain)) return TAmountText::kNotAnAmount;
  TCurrency parsed;
  if (!TCurrency::TryParse(plain, parsed, '.') || !InAmountRange(parsed)) return TAmountText::kOutOfRange;
  value = parsed;
  return TAmountText::kAmount;
}

TAmountText AmountFromText(std::string_view text, TCurrency& value) {
  value = TCurrency();
  const std::string_view trimmed = TrimAmountBlanks(text);
  if (trimmed.empty()) return TAmountText::kAmount;
  std::string plain;
  if (!DropGroupSeparators(trimmed, ' ', plain)) return TAmountText::kNotAnAmount;
  for (char& c : plain) {
    if (c == ',') c = '.';
  }
  return AmountFromPlainText(plain, value);
}

namespace {

// Whether the code point is shown by its number.
bool HiddenCodePoint(std::uint32_t code) {
  return code < 0x20 || code == 0x7F || code == 0x00A0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200F) ||
         code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000 || code == 0xFEFF;
}

}  // namespace

std::string ShownValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    std::uint32_t code = lead;
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      code = lead & 0x07;
    }
    bool valid = lead < 0x80 || (length > 1 && pos + length <= text.size());
    for (std::size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[pos + i]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      shown += text[pos++];  // not UTF-8: as it stands
      continue;
    }
    if (HiddenCodePoint(code)) {
      shown += "[U+";
      for (int shift = 12; shift >= 0; shift -= 4) shown += kHex[(code >> shift) & 0xF];
      shown += ']';
    } else {
      shown.append(text.substr(pos, length));
    }
    pos += length;
  }
  return shown;
}

std::string GroupedFigure(std::string_view text) {
  std::size_t sign = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
  std::size_t end = sign;
  while (end < text.size() && IsDigit(text[end])) ++end;
  const std::size_t digits = end - sign;
  if (digits == 0) return std::string(text);
  // The rest may only be a decimal part.
  if (end < text.size()) {
    if (text[end] != ',' && text[end] != '.') return std::string(text);
    for (std::size_t i = end + 1; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return std::string(text);
    }
  }
  std::string grouped(text.substr(0, sign));
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) grouped += ' ';
    grouped += text[sign + i];
  }
  grouped.append(text.substr(end));
  return grouped;
}
