// The trims of trim.h, one blank test each.
#include "platform/text/trim.h"

namespace {

// Narrows a view from its ends and copies nothing: the left trim runs first, the right one works
// on what it leaves, and the public functions supply only the blank test. Text made up wholly of
// blanks ends as an empty view.
template <typename TIsBlank>
std::string_view TrimLeftBy(std::string_view text, TIsBlank is_blank) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

template <typename TIsBlank>
std::string_view TrimBy(std::string_view text, TIsBlank is_blank) {
  text = TrimLeftBy(text, is_blank);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsSpace(char ch) { return ch == ' '; }
bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }
bool IsWhiteSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }
// Where char is signed, a byte such as 0xE9 is negative and would compare below ' ', so without
// the cast letters beyond ASCII would be trimmed away.
bool IsControlOrSpace(char ch) { return static_cast<unsigned char>(ch) <= ' '; }

}  // namespace

std::string_view TrimSpaces(std::string_view text) { return TrimBy(text, IsSpace); }

std::string_view TrimBlanks(std::string_view text) { return TrimBy(text, IsBlank); }

std::string_view TrimWhiteSpace(std::string_view text) { return TrimBy(text, IsWhiteSpace); }

std::string_view TrimControls(std::string_view text) { return TrimBy(text, IsControlOrSpace); }

std::string_view TrimControlsLeft(std::string_view text) { return TrimLeftBy(text, IsControlOrSpace); }
