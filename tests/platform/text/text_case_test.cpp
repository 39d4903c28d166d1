// Case mapping of 1251, other single-byte pages, UTF-16 and plain ASCII.
#include "platform/text/text_case.h"

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace {

// The bytes are held as int so that std::hex prints them as numbers; a byte type would be printed
// as a character.
struct TBytePair {
  int lower;
  int upper;
};

// Checks each pair in both directions, so it suits only letters whose mapping is one to one. A
// failed ASSERT leaves just this helper, before a null table could be indexed, and the calling
// test goes on.
void ExpectPairs(int code_page, std::initializer_list<TBytePair> pairs) {
  const std::uint8_t* upper = CodePageUpperTable(code_page);
  const std::uint8_t* lower = CodePageLowerTable(code_page);
  ASSERT_NE(upper, nullptr) << code_page;
  ASSERT_NE(lower, nullptr) << code_page;
  for (const TBytePair& pair : pairs) {
    EXPECT_EQ(upper[pair.lower], pair.upper) << code_page << " upper of " << std::hex << pair.lower;
    EXPECT_EQ(lower[pair.upper], pair.lower) << code_page << " lower of " << std::hex << pair.upper;
  }
}

TEST(TextCaseTest, AnsiCyrillicLettersChangeCase) {
  std::initializer_list<TBytePair> pairs = {
      {0xE0, 0xC0},  // а А
      {0xF0, 0xD0},  // р Р
      {0xFF, 0xDF},  // я Я
      {0xB8, 0xA8},  // ё Ё
      {0x90, 0x80},  // ђ Ђ
      {0x83, 0x81},  // ѓ Ѓ
      {0x9A, 0x8A},  // љ Љ
      {0x9F, 0x8F},  // џ Џ
      {0xA2, 0xA1},  // ў Ў
      {0xBC, 0xA3},  // ј Ј
      {0xB4, 0xA5},  // ґ Ґ
      {0xBA, 0xAA},  // є Є
      {0xBF, 0xAF},  // ї Ї
      {0xB3, 0xB2},  // і І
      {0xBE, 0xBD},  // ѕ Ѕ
      {'z', 'Z'},
  };
  ExpectPairs(1251, pairs);
  // In this block the cases lie 0x20 apart: 0xFF - 0x20 = 0xDF. The pairs above do not share one
  // distance (0xB8 to 0xA8 is 0x10, 0xBC to 0xA3 is 0x19), so one offset cannot serve the whole
  // page.
  for (int byte = 0xE0; byte <= 0xFF; ++byte) {
    EXPECT_EQ(AnsiUpperChar(static_cast<char>(byte)), static_cast<char>(byte - 0x20));
    EXPECT_EQ(AnsiLowerChar(static_cast<char>(byte - 0x20)), static_cast<char>(byte));
  }
}

TEST(TextCaseTest, BytesWithoutAnotherCaseStay) {
  const std::uint8_t* upper = CodePageUpperTable(1251);
  const std::uint8_t* lower = CodePageLowerTable(1251);
  // Each byte must be unchanged in both tables. The list mixes digits, signs and the zero byte
  // with 0xB5, which looks like a letter but has no capital in this page.
  for (int byte : {0x30, 0x39, 0x20, 0x5F, 0xB5 /* µ */, 0xB9 /* № */, 0xAB /* « */, 0x88 /* € */, 0x98, 0x00}) {
    EXPECT_EQ(upper[byte], byte) << std::hex << byte;
    EXPECT_EQ(lower[byte], byte) << std::hex << byte;
  }
  ExpectPairs(1252, {{0xE9, 0xC9}, {0xFF, 0x9F}, {0x9A, 0x8A}, {0x9C, 0x8C}});
  // The usual capital of ß is two letters, which a table of single bytes cannot hold, so it maps
  // to itself.
  EXPECT_EQ(CodePageUpperTable(1252)[0xDF], 0xDF);  // ß
  EXPECT_EQ(CodePageUpperTable(1252)[0xB5], 0xB5);  // µ: capital mu is not in 1252
}

TEST(TextCaseTest, OtherSingleBytePagesChangeCase) {
  // The lower-case letters of 866 are split: 0xA0 to 0x80 is a distance of 0x20, but 0xE0 to 0x90
  // is 0x50.
  ExpectPairs(866, {{0xA0, 0x80}, {0xE0, 0x90}, {0xEF, 0x9F}, {0xF1, 0xF0}});
  ExpectPairs(1250, {{0xB3, 0xA3}, {0x9A, 0x8A}, {0xE8, 0xC8}});  // ł Ł, š Š, č Č
  ExpectPairs(437, {{0x87, 0x80}, {0x82, 0x90}});                   // ç Ç, é É
  ExpectPairs(1253, {{0xE1, 0xC1}, {0xF3, 0xD3}});                  // α Α, σ Σ
  // A multi-byte page has no table of 256 entries. Callers must expect null and go through
  // Unicode.
  EXPECT_EQ(CodePageUpperTable(932), nullptr);
}

TEST(TextCaseTest, PageTablesAgreeWithWideCaseForEveryByte) {
  for (int page : SupportedCodePages()) {
    const char16_t* to_unicode = SingleByteToUnicode(page);
    // Pages without a single-byte mapping to Unicode are skipped; for the others both case tables
    // are indexed unchecked.
    if (to_unicode == nullptr) continue;
    const std::uint8_t* upper = CodePageUpperTable(page);
    const std::uint8_t* lower = CodePageLowerTable(page);
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t unit = to_unicode[byte];
      // Only bytes that the table changes are compared with the wide mapping. An unchanged byte
      // proves nothing, because its partner may be absent from the page, as the capital of µ is
      // from 1252.
      if (upper[byte] != byte) {
        EXPECT_EQ(to_unicode[upper[byte]], WideUpperChar(unit)) << page << " " << byte;
      }
      if (lower[byte] != byte) {
        EXPECT_EQ(to_unicode[lower[byte]], WideLowerChar(unit)) << page << " " << byte;
      }
      // A mapped byte must map to itself, so applying the table twice changes nothing more.
      EXPECT_EQ(upper[upper[byte]], upper[byte]) << page << " " << byte;
      EXPECT_EQ(lower[lower[byte]], lower[byte]) << page << " " << byte;
    }
  }
}

TEST(TextCaseTest, AnsiTextChangesCaseWholeAndKeepsItsLength) {
  const std::string lower = "\xEF\xF0\xE8\xF5\xEE\xE4 \xB9 12, abc";  // приход № 12, abc
  const std::string upper = "\xCF\xD0\xC8\xD5\xCE\xC4 \xB9 12, ABC";
  EXPECT_EQ(AnsiUpperCase(lower), upper);
  EXPECT_EQ(AnsiLowerCase(upper), lower);
  EXPECT_EQ(AnsiUpperCase(""), "");
  // The length is given explicitly, so the zero byte counts as text and the letter after it is
  // converted as well.
  EXPECT_EQ(AnsiUpperCase(std::string_view("a\0b", 3)), std::string("A\0B", 3));
  EXPECT_TRUE(AnsiSameText(lower, upper));
  EXPECT_FALSE(AnsiSameText(lower, upper + " "));
  EXPECT_FALSE(AnsiSameText("\xE0", "\xE1"));
}

TEST(TextCaseTest, AnsiFunctionsFollowTheSettingsPage) {
  const TFormatSettings saved = FormatSettings();
  FormatSettings().ansi_code_page = 1252;
  EXPECT_EQ(AnsiUpperCase("caf\xE9"), "CAF\xC9");
  EXPECT_EQ(AnsiUpperChar('\xFF'), '\x9F');
  FormatSettings().ansi_code_page = 932;
  // In 932 the bytes 0x93 0xFA form one character, which has no case and must pass through as a
  // pair.
  EXPECT_EQ(AnsiUpperCase("ab\x93\xFA"), "AB\x93\xFA");
  EXPECT_EQ(AnsiUpperChar('q'), 'Q');
  EXPECT_TRUE(AnsiSameText("ab\x93\xFA", "AB\x93\xFA"));
  // 0xB8 and 0xA8 are ё and Ё in 1251 but two accents in 1252: the case
  // table must follow each change of the page.
  for (const int page : {1251, 1252, 1251}) {
    FormatSettings().ansi_code_page = page;
    EXPECT_EQ(AnsiSameText("x\xB8", "X\xA8"), page == 1251) << page;
  }
  // The settings are process-wide; without this the tests that follow would run with the page set
  // last in the loop.
  FormatSettings() = saved;
}

TEST(TextCaseTest, MultiBytePagesChangeCaseThroughUnicode) {
  EXPECT_EQ(CodePageUpperCase(932, "abc\x93\xFA"), "ABC\x93\xFA");
  // The second byte, 0x47, is also the code of 'G'. Lowering byte by byte would give 0x67, a
  // different character, so the pair has to be converted as a whole.
  EXPECT_EQ(CodePageLowerCase(932, "\x84\x47"), "\x84\x77");  // Ж ж
  EXPECT_THROW(CodePageUpperCase(868, "a"), ECodePageError);
}

TEST(TextCaseTest, WideTextChangesCasePerUnit) {
  const struct {
    const char16_t* lower;
    const char16_t* upper;
  } cases[] = {
      {u"\u0430\u0431\u0432\u0451\u0439\u044F", u"\u0410\u0411\u0412\u0401\u0419\u042F"},  // абвёйя
      {u"\u0452\u045F\u0491\u0457", u"\u0402\u040F\u0490\u0407"},                          // ђџґї
      {u"abc 123 _-!", u"ABC 123 _-!"},
      {u"\u00E9\u00FF", u"\u00C9\u0178"},  // é ÿ
      {u"\u03B1\u03C9", u"\u0391\u03A9"},  // α ω
      {u"", u""},
  };
  // Both directions are checked, so a row must be a one-to-one pair. Final sigma is tested
  // separately below for that reason: it goes up to Σ, but Σ goes down to the ordinary σ.
  for (const auto& c : cases) {
    EXPECT_EQ(WideUpperCase(c.lower), c.upper);
    EXPECT_EQ(WideLowerCase(c.upper), c.lower);
  }
  // No length change: ß and a surrogate pair stay as they are.
  EXPECT_EQ(WideUpperCase(u"\u00DF\U0001F600"), u"\u00DF\U0001F600");
  EXPECT_EQ(WideUpperChar(u'\u03C2'), u'\u03A3');  // final sigma
  EXPECT_EQ(WideLowerChar(u'\u03A3'), u'\u03C3');
}

TEST(TextCaseTest, WideCaseMappingIsStableWhenRepeated) {
  // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would not
  // end.
  for (int unit = 0; unit < 0x10000; ++unit) {
    const auto ch = static_cast<char16_t>(unit);
    ASSERT_EQ(WideUpperChar(WideUpperChar(ch)), WideUpperChar(ch)) << std::hex << unit;
    ASSERT_EQ(WideLowerChar(WideLowerChar(ch)), WideLowerChar(ch)) << std::hex << unit;
  }
}

TEST(TextCaseTest, AsciiFunctionsLeaveOtherBytesAlone) {
  EXPECT_EQ(UpperCase("abz\xE0\xFF"), "ABZ\xE0\xFF");
  EXPECT_EQ(LowerCase("ABZ\xC0"), "abz\xC0");
  EXPECT_TRUE(SameText("Table_1", "TABLE_1"));
  // These two bytes are а and А in 1251, which AnsiSameText treats as equal; the plain functions
  // know only the ASCII letters.
  EXPECT_FALSE(SameText("\xE0", "\xC0"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  // Two rows fix details of the order. "_" (0x5F) is greater than "a" because letters are compared
  // in upper case, 'A' being 0x41; in lower case it would be less. "\xE0" is greater because bytes
  // count as unsigned, 224 and not -32.
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0}, {"abc", "ABD", -1}, {"b", "A", 1},   {"ab", "abc", -1},
      {"abc", "ab", 1},  {"_", "a", 1},      {"", "", 0},     {"\xE0", "a", 1},
  };
  for (const auto& c : cases) {
    const int result = CompareText(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
  }
}

}  // namespace
