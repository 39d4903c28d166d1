// Fills the engine's message formats; the language is described in the header.
#include "sqlengine/storage/base/format.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace {

// Turns a message format and its typed arguments into text, one placeholder at a time.
// TryTesselFormat builds a formatter for a single pass; Run copies plain characters and hands each
// placeholder to ParseSpec and then to WriteArg. Both move the same two cursors, one over the
// format and one over the arguments, so a "*" must be read before the value it belongs to. A
// misfit at any step ends the pass with false and leaves the text so far in the output. Arguments
// left over at the end are not an error.
constexpr int kDefaultFixedDecimals = 2;
constexpr int kDefaultSignificantDigits = 15;
constexpr int kMinExponentDigits = 3;
// Widths and precisions beyond this are treated as a broken format rather
// than as a request for a gigantic text.
constexpr int kMaxWidth = 4096;

// One parsed placeholder. An absent width counts as 0, but an absent precision differs from 0:
// "%s" takes the whole text, "%.0s" none of it.
struct TSpec {
  bool left_aligned = false;        // "-": pad on the right
  std::optional<int> width;         // least characters written
  std::optional<int> precision;     // meaning depends on the type letter
  char type = 0;                    // lower-case type letter
};

// Cursor over the format text and the argument list.
class TFormatter {
 public:
  TFormatter(std::string_view format, std::span<const TTesselFormatArg> args,
             char decimal_separator)
      : format_(format), args_(args), decimal_separator_(decimal_separator) {}

  // Good for one pass per object, since neither cursor is set back to the start.
  bool Run(std::string& out);

 private:
  bool ParseSpec(TSpec& specifier);
  // Reads digits or "*" (an integer argument). Empty result when neither.
  bool ParseNumber(std::optional<int>& number);
  const TTesselFormatArg* NextArg();
  bool WriteArg(const TSpec& specifier, std::string& out);

  // Views only: the format text and the arguments must outlive the formatter.
  std::string_view format_;
  std::span<const TTesselFormatArg> args_;
  char decimal_separator_;
  std::size_t pos_ = 0;             // next character of the format
  std::size_t next_arg_ = 0;        // next argument to consume
};

bool TFormatter::Run(std::string& out) {
  out.clear();
  while (pos_ < format_.size()) {
    const char c = format_[pos_];
    if (c != '%') {
      out.push_back(c);
      ++pos_;
      continue;
    }
    ++pos_;
    if (pos_ < format_.size() && format_[pos_] == '%') {
      out.push_back('%');
      ++pos_;
      continue;
    }
    TSpec specifier;
    if (!ParseSpec(specifier) || !WriteArg(specifier, out)) return false;
  }
  return true;
}

// False means a broken number: a "*" without an integer argument, or a value above kMaxWidth. A
// missing number is no failure; it returns true with `number` empty, and the caller decides what
// that means.
bool TFormatter::ParseNumber(std::optional<int>& number) {
  number.reset();
  if (pos_ < format_.size() && format_[pos_] == '*') {
    ++pos_;
    const TTesselFormatArg* arg = NextArg();
    if (arg == nullptr || !arg->IsInteger()) return false;
    const std::int64_t value = arg->AsInteger();
    if (value > kMaxWidth) return false;
    // A negative "*" value counts as 0; it does not switch to left alignment.
    number = value < 0 ? 0 : static_cast<int>(value);
    return true;
  }
  int value = 0;
  bool any = false;
  while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
    value = value * 10 + (format_[pos_] - '0');
    // Checked after each digit, so `value` is at most 4096 before the next multiplication and a
    // long run of digits cannot overflow the int.
    if (value > kMaxWidth) return false;
    any = true;
    ++pos_;
  }
  if (any) number = value;
  return true;
}

// A leading number may be an index or a width, and only the ":" after it tells which. In "%1:5d"
// the 1 selects the argument and the 5 is the width; in "%5d" the 5 is already the width.
bool TFormatter::ParseSpec(TSpec& specifier) {
  std::optional<int> number;
  if (!ParseNumber(number)) return false;
  if (number && pos_ < format_.size() && format_[pos_] == ':') {
    // Later placeholders go on from here: after "%0:s" a plain "%s" takes argument 1. An index
    // past the end is noticed only when NextArg finds nothing there.
    next_arg_ = static_cast<std::size_t>(*number);
    ++pos_;
    number.reset();
  }
  if (!number) {
    if (pos_ < format_.size() && format_[pos_] == '-') {
      specifier.left_aligned = true;
      ++pos_;
    }
    if (!ParseNumber(number)) return false;
  }
  specifier.width = number;
  if (pos_ < format_.size() && format_[pos_] == '.') {
    ++pos_;
    if (!ParseNumber(specifier.precision)) return false;
    // A bare "." means precision 0, so "%.f" writes no decimals instead of the default two.
    if (!specifier.precision) specifier.precision = 0;
  }
  // The format ended before a type letter, as in "100%".
  if (pos_ >= format_.size()) return false;
  char type = format_[pos_++];
  if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
  specifier.type = type;
  return true;
}

const TTesselFormatArg* TFormatter::NextArg() {
  if (next_arg_ >= args_.size()) return nullptr;
  return &args_[next_arg_++];
}

std::string IntegerText(const TTesselFormatArg& arg, const TSpec& specifier) {
  const std::int64_t value = arg.AsInteger();
  const bool negative = specifier.type == 'd' && value < 0;
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  // Negating in unsigned arithmetic also works for the smallest 64-bit integer, whose magnitude
  // has no signed counterpart. With u and x a negative value keeps its 64-bit pattern: -1 as "%x"
  // gives sixteen F digits.
  if (negative) magnitude = 0 - magnitude;
  char buffer[32];
  const int base = specifier.type == 'x' ? 16 : 10;
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
  std::string digits(buffer, result.ptr);
  if (base == 16) {
    for (char& c : digits) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (specifier.precision && static_cast<int>(digits.size()) < *specifier.precision) {
    digits.insert(0, static_cast<std::size_t>(*specifier.precision) - digits.size(), '0');
  }
  // The sign goes in after the zero padding and is not counted by the precision: -301 as "%.5d"
  // gives "-00301".
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

std::string FloatText(double value, const TSpec& specifier, char decimal_separator) {
  char buffer[512];
  std::to_chars_result result{};
  std::string text;
  if (specifier.type == 'f') {
    const int decimals = specifier.precision.value_or(kDefaultFixedDecimals);
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                           decimals);
  } else if (specifier.type == 'e') {
    // For e the precision counts all mantissa digits, while to_chars counts those after the point,
    // hence the minus one. 1234.5 as "%.3e" becomes "1.23E+003".
    const int digits = std::max(1, specifier.precision.value_or(kDefaultSignificantDigits));
    result = std::to_chars(buffer, buffer + sizeof buffer, value,
                           std::chars_format::scientific, digits - 1);
  } else {
    const int digits = std::max(1, specifier.precision.value_or(kDefaultSignificantDigits));
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                           digits);
  }
  // A text longer than the buffer, possible with a large precision, becomes "?" and the format
  // still counts as filled.
  if (result.ec != std::errc()) return "?";
  text.assign(buffer, result.ptr);
  // The class library writes an upper-case "E" with a sign and, for "%e",
  // at least three exponent digits.
  const std::size_t e_pos = text.find('e');
  if (e_pos != std::string::npos) {
    std::string mantissa = text.substr(0, e_pos);
    std::string exponent = text.substr(e_pos + 1);
    char sign = '+';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      sign = exponent[0];
      exponent.erase(0, 1);
    }
    // to_chars writes at least two exponent digits. For e they are filled up to three ("e+03" to
    // "E+003"); for g leading zeros are dropped ("1e-05" to "1E-5").
    const std::size_t min_digits = specifier.type == 'e' ? kMinExponentDigits : 1;
    while (exponent.size() > min_digits && exponent[0] == '0') exponent.erase(0, 1);
    if (exponent.size() < min_digits) exponent.insert(0, min_digits - exponent.size(), '0');
    text = mantissa + 'E' + sign + exponent;
  }
  for (char& c : text) {
    if (c == '.') c = decimal_separator;
  }
  return text;
}

bool TFormatter::WriteArg(const TSpec& specifier, std::string& out) {
  const TTesselFormatArg* arg = NextArg();
  if (arg == nullptr) return false;
  std::string text;
  switch (specifier.type) {
    case 'd':
    case 'u':
    case 'x':
      if (!arg->IsInteger()) return false;
      text = IntegerText(*arg, specifier);
      break;
    case 'f':
    case 'e':
    case 'g':
      if (!arg->IsFloat()) return false;
      text = FloatText(arg->AsFloat(), specifier, decimal_separator_);
      break;
    case 's':
      if (!arg->IsText()) return false;
      text = arg->AsText();
      if (specifier.precision && static_cast<int>(text.size()) > *specifier.precision) {
        text.resize(static_cast<std::size_t>(*specifier.precision));
      }
      break;
    default:
      return false;
  }
  const std::size_t width = static_cast<std::size_t>(specifier.width.value_or(0));
  if (text.size() < width) {
    const std::size_t pad = width - text.size();
    if (specifier.left_aligned) {
      text.append(pad, ' ');
    } else {
      text.insert(0, pad, ' ');
    }
  }
  out += text;
  return true;
}

}  // namespace

bool TryTesselFormat(std::string_view format, std::span<const TTesselFormatArg> args,
                     std::string& out, char decimal_separator) {
  TFormatter formatter(format, args, decimal_separator);
  return formatter.Run(out);
}
