// The transliteration table, indexed by (byte - 0xC0).
#include "app/util/transliteration.h"

namespace {

constexpr unsigned char kFirstLetter = 0xC0;  // А in Windows-1251
constexpr unsigned char kFirstSmall = 0xE0;   // а
constexpr unsigned char kSmallI = 0xE8;       // и
constexpr unsigned char kSmallYa = 0xFF;      // я

// The Bulgarian streamlined system, small letters а..я in code-page order;
// Ы and Э, which Bulgarian does not write, as Russian names have them.
constexpr const char* kLatin[32] = {
    "a", "b", "v", "g", "d", "e", "zh", "z",  "i",  "y",   "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sht", "a", "y", "y", "e", "yu", "ya",
};

bool IsLetter(unsigned char byte) { return byte >= kFirstLetter; }
bool IsCapital(unsigned char byte) { return byte >= kFirstLetter && byte < kFirstSmall; }
unsigned char Small(unsigned char byte) {
  return IsCapital(byte) ? static_cast<unsigned char>(byte + (kFirstSmall - kFirstLetter)) : byte;
}

}  // namespace

std::string TransliterateCyrillic(std::string_view text) {
  std::string result;
  result.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (!IsLetter(byte)) {
      result += text[pos];
      continue;
    }
    const auto next = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : 0;
    const auto previous = pos > 0 ? static_cast<unsigned char>(text[pos - 1]) : 0;
    std::string latin = kLatin[Small(byte) - kFirstSmall];
    // "ия" that ends a word is written "ia" (София: Sofia).
    if (Small(byte) == kSmallYa && Small(previous) == kSmallI && !IsLetter(next)) latin = "a";
    if (IsCapital(byte)) {
      // A capital's letters are all capitals inside a word in capitals
      // (ЩИТ: SHTIT), else only the first (Щит: Shtit).
      const bool word_in_capitals = IsCapital(next) || (!IsLetter(next) && IsCapital(previous));
      for (std::size_t i = 0; i < latin.size(); ++i) {
        if (i == 0 || word_in_capitals) latin[i] = static_cast<char>(latin[i] - 'a' + 'A');
      }
    }
    result += latin;
  }
  return result;
}
