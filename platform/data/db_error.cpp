/*
 * Builds the text of a framework error and throws it. For an error with a kind,
 * DatabaseErrorPattern picks the pattern, FormatMessage fills it, and Prefixed puts the component
 * name in front. The exception also keeps the kind and the unformatted arguments.
 */
#include "platform/data/db_error.h"

void Abort() { throw EAbort(); }

namespace {

std::string Prefixed(std::string_view message, std::string_view component_name) {
  if (component_name.empty()) return std::string(message);
  std::string text(component_name);
  text += ": ";
  text += message;
  return text;
}

}  // namespace

void DatabaseError(std::string_view message, std::string_view component_name) {
  throw EDatabaseError(Prefixed(message, component_name));
}

void DatabaseError(TDatabaseErrorKind kind, std::initializer_list<std::string_view> args,
                   std::string_view component_name) {
  // The views in args may point to temporaries of the caller that die while the stack unwinds, so
  // the exception gets its own copies. The message is formatted from args, not from texts, which
  // makes moving texts in the same call harmless.
  std::vector<std::string> texts(args.begin(), args.end());
  throw EDatabaseError(kind, std::move(texts),
                       Prefixed(FormatMessage(DatabaseErrorPattern(kind), args), component_name));
}

std::string_view DatabaseErrorPattern(TDatabaseErrorKind kind) {
  switch (kind) {
    case TDatabaseErrorKind::kInvalidIntegerValue:
      return kMsgInvalidIntegerValue;
    case TDatabaseErrorKind::kInvalidFloatValue:
      return kMsgInvalidFloatValue;
    case TDatabaseErrorKind::kInvalidBoolValue:
      return kMsgInvalidBoolValue;
    case TDatabaseErrorKind::kFieldRangeError:
      return kMsgFieldRangeError;
    case TDatabaseErrorKind::kCurrencyRange:
      return kMsgCurrencyRange;
    case TDatabaseErrorKind::kFieldRequired:
      return kMsgFieldRequired;
    case TDatabaseErrorKind::kFieldReadOnly:
      return kMsgFieldReadOnly;
    case TDatabaseErrorKind::kNotEditing:
      return kMsgNotEditing;
    case TDatabaseErrorKind::kDataSetReadOnly:
      return kMsgDataSetReadOnly;
    case TDatabaseErrorKind::kDataSetEmpty:
      return kMsgDataSetEmpty;
    case TDatabaseErrorKind::kDataSetClosed:
      return kMsgDataSetClosed;
    case TDatabaseErrorKind::kOther:
      break;
  }
  // Reached for kOther and for codes outside the enumeration; the first argument then becomes the
  // whole message.
  return "%s";
}

// Makes one pass over the pattern and doesn't scan inserted text again, so a percent sign inside
// an argument stays as it is. "50%% of %s" with "x" gives "50% of x". Surplus arguments are
// ignored.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string result;
  result.reserve(pattern.size() + 32);
  auto next_arg = args.begin();
  for (size_t pos = 0; pos < pattern.size(); ++pos) {
    char c = pattern[pos];
    // A percent sign at the very end has no specifier to look at and is copied.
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
      // Only the percent sign is copied here; the next round copies the character after it, so
      // "%d" comes out unchanged.
      result += c;
    }
  }
  return result;
}
