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
