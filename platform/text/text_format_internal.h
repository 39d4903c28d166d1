// What the number texts (text_format.cpp) and the date and time texts
// (date_format.cpp) share: the blanks and digits their readers skip and
// take, the quoted text of a format, and the one way a failed conversion is
// raised. Only those two files include it.
#ifndef MIROL_PLATFORM_TEXT_FORMAT_INTERNAL_H
#define MIROL_PLATFORM_TEXT_FORMAT_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class TConvertErrorKind : std::uint8_t;  // platform/text/text_format.h

inline bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Length of the quoted text starting at format[pos] (a quote), both quotes
// included; an unclosed quote runs to the end.
inline size_t QuotedLength(std::string_view format, size_t pos) {
  const size_t close = format.find(format[pos], pos + 1);
  return close == std::string_view::npos ? format.size() - pos : close - pos + 1;
}

// The text between the quote at format[pos] and its closing quote (or the end).
inline std::string_view QuotedText(std::string_view format, size_t pos) {
  const size_t close = format.find(format[pos], pos + 1);
  const size_t end = close == std::string_view::npos ? format.size() : close;
  return format.substr(pos + 1, end - pos - 1);
}

// Raises EConvertError of `kind` for `text` (defined in text_format.cpp).
[[noreturn]] void ThrowConvert(TConvertErrorKind kind, std::string_view text);

#endif  // MIROL_PLATFORM_TEXT_FORMAT_INTERNAL_H
