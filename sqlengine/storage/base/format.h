// Fills the engine's message formats with their arguments.
//
// The engine's messages are written in the class library's format language:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with the types d (signed integer; the precision is the least number of
// digits, zero-padded), u (unsigned), x (upper-case hexadecimal), s (text;
// the precision is the most characters taken), f (fixed, 2 decimals unless
// a precision is given), e (scientific), g (general), n (fixed with thousand
// groups) and m (as n). A "*" takes the width or precision from the next
// argument; "%%" writes one "%". Width pads with blanks on the left, or on
// the right after "-".
//
// Arguments are typed: an integer goes only to d, u, x; a floating-point
// value only to f, e, g, n, m; a text only to s. A type mismatch, a missing
// argument or an unknown type letter makes the whole format not fit; callers
// decide what to write then (the engine exception writes the unfilled format).
//
// Thread safety: pure functions.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_FORMAT_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_FORMAT_H

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// One argument of a message format. Intentionally copyable.
class TTesselFormatArg {
 public:
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  TTesselFormatArg(T value) : value_(static_cast<std::int64_t>(value)) {}
  TTesselFormatArg(bool value) : value_(static_cast<std::int64_t>(value)) {}
  TTesselFormatArg(double value) : value_(value) {}
  TTesselFormatArg(char value) : value_(std::string(1, value)) {}
  TTesselFormatArg(const char* value) : value_(std::string(value != nullptr ? value : "")) {}
  TTesselFormatArg(std::string_view value) : value_(std::string(value)) {}
  TTesselFormatArg(const std::string& value) : value_(value) {}

  bool IsInteger() const { return std::holds_alternative<std::int64_t>(value_); }
  bool IsFloat() const { return std::holds_alternative<double>(value_); }
  bool IsText() const { return std::holds_alternative<std::string>(value_); }
  std::int64_t AsInteger() const { return std::get<std::int64_t>(value_); }
  double AsFloat() const { return std::get<double>(value_); }
  const std::string& AsText() const { return std::get<std::string>(value_); }

 private:
  std::variant<std::int64_t, double, std::string> value_;
};

// Fills `format` with `args` into `out`. Returns false, with `out`
// unspecified, when the arguments do not fit the format. Floating-point
// values are written with `decimal_separator`.
bool TryTesselFormat(std::string_view format, std::span<const TTesselFormatArg> args,
                     std::string& out, char decimal_separator = '.');

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_FORMAT_H
