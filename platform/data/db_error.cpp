#include "platform/data/db_error.h"

void Abort() { throw EAbort(); }

void DatabaseError(std::string_view message, std::string_view component_name) {
  if (component_name.empty()) throw EDatabaseError(std::string(message));
  std::string text(component_name);
  text += ": ";
  text += message;
  throw EDatabaseError(text);
}

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string result;
  result.reserve(pattern.size() + 32);
  auto next_arg = args.begin();
  for (size_t pos = 0; pos < pattern.size(); ++pos) {
    char c = pattern[pos];
    if (c != '%' || pos + 1 >= pattern.size()) {
      result += c;
      continue;
    }
    char specifier = pattern[pos + 1];
    if (specifier == '%') {
      result += '%';
      ++pos;
    } else if (specifier == 's' && next_arg != args.end()) {
      result += *next_arg++;
      ++pos;
    } else {
      result += c;
    }
  }
  return result;
}
