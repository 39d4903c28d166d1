// Plain text of rich text; see rtf_text.h.
#include "app/util/rtf_text.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text/codepage.h"

namespace {

// Turns rich text into plain text in one pass over the bytes. Read splits the input into braces,
// backslash controls and ordinary characters; ControlWord and ControlSymbol parse the controls,
// and Apply acts on the words it knows and ignores the rest. Text of every kind goes through Emit,
// which drops it while substitutes are pending or the current group is skipped. Group state lives
// on a stack, so a closing brace restores what held before its group.
constexpr std::string_view kRtfStart = "{\\rtf";
constexpr std::size_t kMaxWordLength = 32;  // longer control words are broken text
constexpr int kMaxCodePoint = 0x10FFFF;

// Destinations whose group holds no text of the document.
constexpr std::array<std::string_view, 8> kSkippedDestinations = {"fonttbl", "colortbl", "stylesheet", "info",
                                                                  "pict",    "header",   "footer",     "listtable"};

struct TGroupState {
  bool skip = false;     // the group's text is not the document's
  int unicode_skip = 1;  // \ucN: substitute characters after a \uN
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string CodePointToAnsi(long code_point) {
  // For example, -4064 becomes 61472. A value still not positive after this, or one above the
  // Unicode range, gives "?".
  if (code_point < 0) code_point += 65536;  // RTF writes 16-bit values signed
  if (code_point <= 0 || code_point > kMaxCodePoint) return "?";
  std::string utf8;
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    utf8 += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Two-byte form: 1041 (0x411) gives 0xD0 0x91.
    utf8 += static_cast<char>(0xC0 | (cp >> 6));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (cp >> 12));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (cp >> 18));
    utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  }
  // Plain characters and \'xx bytes are emitted as they stand, so code points are converted to the
  // ANSI code page to match them.
  return Utf8ToAnsi(utf8);
}

class TRtfReader {
 public:
  explicit TRtfReader(std::string_view text) : text_(text) {}

  std::string Read() {
    groups_.push_back({});
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '{') {
        // A nested group starts with its parent's state, so everything inside a skipped
        // destination is skipped too.
        groups_.push_back(groups_.back());
      } else if (c == '}') {
        // The bottom state is never popped, so groups_.back() stays valid even when the text has
        // too many closing braces.
        if (groups_.size() > 1) groups_.pop_back();
      } else if (c == '\\') {
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        // Line breaks of the file are not text.
      } else {
        Emit(std::string(1, c));
      }
    }
    return out_;
  }

 private:
  void Emit(const std::string& text) {
    // Counts calls, not bytes: a \'xx escape is one substitute, just like a plain character.
    if (pending_skip_ > 0) {
      --pending_skip_;
      return;
    }
    if (!groups_.back().skip) out_ += text;
  }

  void ControlWord() {
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsLetter(text_[pos_])) ++pos_;
    // A word longer than any RTF has is nobody's: it is read and ignored.
    const std::string_view word =
        pos_ - start <= kMaxWordLength ? text_.substr(start, pos_ - start) : std::string_view();
    bool has_value = false;
    bool negative = false;
    long value = 0;
    if (pos_ < text_.size() && text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      has_value = true;
      // Stops growing once seven digits are reached, so value is at most 9999999 and cannot
      // overflow; further digits are still consumed and do not turn into text.
      if (value < 1000000) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (negative) value = -value;
    // Only one space belongs to the control word; a second one is text.
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;  // the delimiter
    Apply(word, has_value, value);
  }

  void ControlSymbol(char c) {
    if (c == '\\' || c == '{' || c == '}') {
      Emit(std::string(1, c));
    } else if (c == '*') {
      // Marks a destination that readers may ignore when they do not know it; here the rest of its
      // group is skipped whatever word follows.
      groups_.back().skip = true;
    } else if (c == '\'') {
      if (pos_ + 2 > text_.size()) {
        pos_ = text_.size();  // cut off: nothing of it is text
        return;
      }
      const int high = HexValue(text_[pos_]);
      const int low = HexValue(text_[pos_ + 1]);
      pos_ += 2;
      // \'c1 gives 12 * 16 + 1 = 193, one byte. With a bad digit both characters are consumed and
      // nothing is emitted.
      if (high >= 0 && low >= 0) Emit(std::string(1, static_cast<char>(high * 16 + low)));
    } else if (c == '~') {
      Emit(" ");
    } else if (c == '\r' || c == '\n') {
      // A backslash before a line end counts as a paragraph mark. In a CR LF pair the LF is left
      // for Read, which discards it, so one break results.
      Emit("\r\n");
    }
  }

  void Apply(std::string_view word, bool has_value, long value) {
    for (std::string_view skipped : kSkippedDestinations) {
      if (word == skipped) {
        groups_.back().skip = true;
        return;
      }
    }
    if (word == "par" || word == "line") {
      Emit("\r\n");
    } else if (word == "tab") {
      Emit("\t");
    } else if (word == "uc" && has_value) {
      // Stored in the group, so the former count returns when the group closes; a negative count
      // is taken as 0.
      groups_.back().unicode_skip = value < 0 ? 0 : static_cast<int>(value);
    } else if (word == "u" && has_value) {
      Emit(CodePointToAnsi(value));
      // Set after the Emit above, which would otherwise count the character itself as a
      // substitute.
      pending_skip_ = groups_.back().unicode_skip;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<TGroupState> groups_;
  int pending_skip_ = 0;  // substitute characters still to drop after \uN
  std::string out_;
};

}  // namespace

// substr clamps to the text's length, so a shorter or empty text simply compares unequal.
bool IsRichText(std::string_view text) { return text.substr(0, kRtfStart.size()) == kRtfStart; }

std::string RichTextToPlain(std::string_view text) {
  // Text without the RTF opening is returned unchanged, its trailing line breaks included.
  if (!IsRichText(text)) return std::string(text);
  std::string plain = TRtfReader(text).Read();
  // Rich-text editors end the document with a paragraph mark.
  while (plain.size() >= 2 && plain.compare(plain.size() - 2, 2, "\r\n") == 0) plain.resize(plain.size() - 2);
  return plain;
}
