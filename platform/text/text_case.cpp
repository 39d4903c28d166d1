// Case tables: one of 65536 UTF-16 units per direction, and 256 bytes per
// direction for each single-byte page, all built on first use from the
// generated case pairs.
#include "platform/text/text_case.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "platform/text/codepage.h"
#include "platform/text/codepage_tables.h"
#include "platform/text/format_settings.h"

namespace {

constexpr int kUnicodeUnits = 0x10000;

// Both arrays hold one entry for each of the 65536 values a char16_t can take, so a unit can index
// them directly without a range check.
struct TWideCaseTables {
  std::unique_ptr<char16_t[]> upper;
  std::unique_ptr<char16_t[]> lower;
};

// The table starts as the identity, so a unit named in no pair maps to itself. The pairs are then
// written over it, and for a repeated `from` the later pair would win.
std::unique_ptr<char16_t[]> BuildWideTable(const TCharPair* pairs, std::size_t count) {
  auto table = std::make_unique<char16_t[]>(kUnicodeUnits);
  for (int unit = 0; unit < kUnicodeUnits; ++unit) table[unit] = static_cast<char16_t>(unit);
  for (std::size_t i = 0; i < count; ++i) table[pairs[i].from] = pairs[i].to;
  return table;
}

// The function-local static makes the first call build both tables while other threads wait, so
// callers need no lock of their own.
const TWideCaseTables& WideTables() {
  static const TWideCaseTables tables{BuildWideTable(kUpperCasePairs, kUpperCasePairsCount),
                                      BuildWideTable(kLowerCasePairs, kLowerCasePairsCount)};
  return tables;
}

// The case tables of one single-byte page: a byte maps to the byte of its
// other case only when the page has that exact character.
struct TPageCaseTables {
  // Each page carries its own flag, so it is filled on its first use, independently of the others.
  // The flag also makes the struct impossible to copy or move.
  std::once_flag once;
  std::array<std::uint8_t, 256> upper;
  std::array<std::uint8_t, 256> lower;
};

// Goes from byte to UTF-16 unit, through the wide case table, and back to a byte. In page 1251,
// byte 0xE0 is U+0430, whose upper case U+0410 is byte 0xC0, so upper[0xE0] becomes 0xC0.
void BuildPageTables(int page_index, TPageCaseTables& tables) {
  const char16_t* to_unicode = kSingleByteCodePages[page_index].to_unicode;
  const TWideCaseTables& wide = WideTables();
  // Searches the page backwards, and the lowest byte wins if two stand for the same unit. When the
  // page lacks the unit, the fallback, which is the byte being mapped, keeps the character
  // unchanged. The linear search is affordable because it runs once per page.
  auto byte_of = [to_unicode](char16_t unit, int fallback) {
    for (int byte = 0; byte < 256; ++byte) {
      if (to_unicode[byte] == unit) return static_cast<std::uint8_t>(byte);
    }
    return static_cast<std::uint8_t>(fallback);
  };
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t unit = to_unicode[byte];
    tables.upper[byte] = byte_of(wide.upper[unit], byte);
    tables.lower[byte] = byte_of(wide.lower[unit], byte);
  }
}

const TPageCaseTables* PageTables(int code_page) {
  // Names are compared through these tables on every look-up, nearly
  // always in the one ANSI page: remember the last page asked for. The
  // tables live as long as the process, so a remembered pointer stays good.
  thread_local int last_page = 0;
  // The null test must stay beside the page comparison: before the first successful look-up
  // last_page is 0, and code page 0 would otherwise match and yield a null pointer as if it were
  // remembered.
  thread_local const TPageCaseTables* last_tables = nullptr;
  if (last_tables != nullptr && code_page == last_page) return last_tables;
  const int index = SingleBytePageIndex(code_page);
  if (index < 0) return nullptr;
  static const std::unique_ptr<TPageCaseTables[]> tables =
      std::make_unique<TPageCaseTables[]>(kSingleByteCodePageCount);
  TPageCaseTables& page = tables[index];
  // Threads asking for the same page wait here until it is filled. std::ref makes the builder fill
  // this very element. The page is remembered only afterwards, so an exception during the build
  // leaves nothing half-filled behind the shortcut, and the next call tries again.
  std::call_once(page.once, BuildPageTables, index, std::ref(page));
  last_page = code_page;
  last_tables = &page;
  return &page;
}

std::string MapBytes(const std::uint8_t* table, std::string_view text) {
  std::string out(text.size(), '\0');
  // Where char is signed, a byte such as 0xE0 is negative; without the cast it would index before
  // the table.
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(table[static_cast<std::uint8_t>(text[i])]);
  return out;
}

std::u16string MapUnits(const char16_t* table, std::u16string_view text) {
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = table[text[i]];
  return out;
}

char AsciiUpper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }
char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

}  // namespace

char16_t WideUpperChar(char16_t ch) { return WideTables().upper[ch]; }

char16_t WideLowerChar(char16_t ch) { return WideTables().lower[ch]; }

std::u16string WideUpperCase(std::u16string_view text) { return MapUnits(WideTables().upper.get(), text); }

std::u16string WideLowerCase(std::u16string_view text) { return MapUnits(WideTables().lower.get(), text); }

const std::uint8_t* CodePageUpperTable(int code_page) {
  const TPageCaseTables* tables = PageTables(code_page);
  return tables != nullptr ? tables->upper.data() : nullptr;
}

const std::uint8_t* CodePageLowerTable(int code_page) {
  const TPageCaseTables* tables = PageTables(code_page);
  return tables != nullptr ? tables->lower.data() : nullptr;
}

std::string CodePageUpperCase(int code_page, std::string_view text) {
  if (const std::uint8_t* table = CodePageUpperTable(code_page)) return MapBytes(table, text);
  // Reached when the page has no byte table. Case is changed on whole UTF-16 units, because a
  // single byte of a multi-byte character has no case of its own.
  return Utf16ToCodePage(code_page, WideUpperCase(CodePageToUtf16(code_page, text)));
}

std::string CodePageLowerCase(int code_page, std::string_view text) {
  if (const std::uint8_t* table = CodePageLowerTable(code_page)) return MapBytes(table, text);
  return Utf16ToCodePage(code_page, WideLowerCase(CodePageToUtf16(code_page, text)));
}

char AnsiUpperChar(char ch) {
  const std::uint8_t* table = CodePageUpperTable(FormatSettings().ansi_code_page);
  // Without a byte table one char may be only part of a character, so just the ASCII letters
  // change.
  return table != nullptr ? static_cast<char>(table[static_cast<std::uint8_t>(ch)]) : AsciiUpper(ch);
}

char AnsiLowerChar(char ch) {
  const std::uint8_t* table = CodePageLowerTable(FormatSettings().ansi_code_page);
  return table != nullptr ? static_cast<char>(table[static_cast<std::uint8_t>(ch)]) : AsciiLower(ch);
}

std::string AnsiUpperCase(std::string_view text) { return CodePageUpperCase(FormatSettings().ansi_code_page, text); }

std::string AnsiLowerCase(std::string_view text) { return CodePageLowerCase(FormatSettings().ansi_code_page, text); }

bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Equal bytes are equal in any case; only from the first difference on
  // is the case table needed.
  std::size_t first_difference = 0;
  while (first_difference < a.size() && a[first_difference] == b[first_difference]) ++first_difference;
  // Identical texts return before the code page is consulted, so they compare equal whatever page
  // is set.
  if (first_difference == a.size()) return true;
  const std::uint8_t* table = CodePageUpperTable(FormatSettings().ansi_code_page);
  // Both texts are converted whole rather than from first_difference, which may lie in the middle
  // of a multi-byte character.
  if (table == nullptr) return AnsiUpperCase(a) == AnsiUpperCase(b);
  for (std::size_t i = first_difference; i < a.size(); ++i) {
    if (table[static_cast<std::uint8_t>(a[i])] != table[static_cast<std::uint8_t>(b[i])]) return false;
  }
  return true;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// Letters are folded to upper case, which fixes where the characters between 'Z' and 'a' sort: '_'
// (95) comes after 'B' (66), so "a_" against "ab" gives 29.
int CompareText(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // The unsigned cast places bytes from 0x80 up after all ASCII, whether or not char is signed.
    const int ca = static_cast<std::uint8_t>(AsciiUpper(a[i]));
    const int cb = static_cast<std::uint8_t>(AsciiUpper(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
