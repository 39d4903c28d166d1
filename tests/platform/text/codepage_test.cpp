// Code page conversions: known byte pairs, best fit, round trips of every
// byte, UTF-8 and UTF-16 edges, multi-byte pages and unsupported pages.
#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/text/format_settings.h"

namespace {

// The count of 1 makes a string of exactly one byte, even for 0, where a C string would come out
// empty.
std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// Each byte stands at the index equal to its value, so after a single-byte conversion wide[i] is
// the reading of byte i. Byte 0 is included, which is why the length is given explicitly.
std::string AllBytes() {
  std::string bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

TEST(CodepageTest, OemCyrillicReadsAsAnsiCyrillic) {
  // 866 and 1251 order the Cyrillic alphabet differently.
  const struct {
    int oem;
    int ansi;
  } cases[] = {
      {0x80, 0xC0},  // А
      {0x9F, 0xDF},  // Я
      {0xA0, 0xE0},  // а
      {0xAF, 0xEF},  // п
      {0xE0, 0xF0},  // р
      {0xEF, 0xFF},  // я
      {0xF0, 0xA8},  // Ё
      {0xF1, 0xB8},  // ё
      {0xF2, 0xAA},  // Є
      {0xF3, 0xBA},  // є
      {0xFC, 0xB9},  // №
      {0xFF, 0xA0},  // no-break space
      {0x41, 0x41},
  };
  // The letter rows mark the ends of two runs: 0x80 to 0xAF move up by 0x40 (0xAF becomes 0xEF),
  // and 0xE0 to 0xEF by 0x10 (0xE0 becomes 0xF0).
  for (const auto& c : cases) {
    EXPECT_EQ(OemToAnsi(Byte(c.oem)), Byte(c.ansi)) << std::hex << c.oem;
    EXPECT_EQ(AnsiToOem(Byte(c.ansi)), Byte(c.oem)) << std::hex << c.ansi;
    // Here the pages are named, while the two calls above take them from the settings, so the test
    // also expects the settings to hold 866 and 1251.
    EXPECT_EQ(ConvertCodePage(866, 1251, Byte(c.oem)), Byte(c.ansi));
  }
}

TEST(CodepageTest, OemToAnsiUsesTheSettingsPages) {
  // The settings are shared by the whole process, so a copy is kept and put back. The checks use
  // EXPECT because a failed ASSERT would return before the restore.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().oem_code_page = 437;
  FormatSettings().ansi_code_page = 1252;
  EXPECT_EQ(OemToAnsi("\x82"), "\xE9");  // é
  EXPECT_EQ(AnsiToOem("\xE9"), "\x82");
  FormatSettings() = saved;
}

TEST(CodepageTest, BoxDrawingAndShadesBestFitIntoAnsi) {
  // Single and double lines fall on the same ANSI character, so this conversion cannot be undone.
  // Shades and blocks have no likeness and become '?'.
  const struct {
    int oem;
    char ansi;
  } cases[] = {
      {0xC4, '-'},  // ─
      {0xCD, '-'},  // ═
      {0xB3, '|'},  // │
      {0xBA, '|'},  // ║
      {0xDA, '+'},  // ┌
      {0xC5, '+'},  // ┼
      {0xB0, '?'},  // ░
      {0xDB, '?'},  // █
  };
  for (const auto& c : cases) EXPECT_EQ(OemToAnsi(Byte(c.oem)), std::string(1, c.ansi)) << std::hex << c.oem;
}

TEST(CodepageTest, UnmappableCharactersTakeTheBestFit) {
  // An exact match goes before a likeness, as the euro sign in 1251 shows. The result has one byte
  // per character, not per UTF-8 byte: the seven bytes of "Łódź" give the four of "Lodz".
  const struct {
    int code_page;
    const char* utf8;
    const char* expected;
  } cases[] = {
      {1251, "\xC3\xA9", "e"},                        // é
      {1251, "\xC3\x89t\xC3\xA9", "Ete"},             // Été
      {1251, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "Lodz"},  // Łódź
      {1251, "\xC3\x98", "O"},                        // Ø
      {1251, "\xEF\xBC\xA1", "A"},                    // fullwidth A
      {1251, "\xC2\xB2", "2"},                        // superscript two
      {1251, "\xE2\x94\x80\xE2\x94\x82\xE2\x94\xBC", "-|+"},
      {1251, "\xE2\x82\xAC", "\x88"},                 // € is in 1251
      {1251, "\xC3\x9F", "?"},                        // ß has no base letter
      {1251, "\xE6\x97\xA5", "?"},                    // a CJK ideograph
      {1251, "\xF0\x9F\x98\x80", "?"},                // beyond the BMP: one '?'
      {866, "\xE2\x80\x9Cq\xE2\x80\x9D", "\"q\""},    // “q”
      {866, "\xE2\x80\x94", "-"},                     // em dash
      {866, "\xC2\xAB", "<"},                         // «
      {866, "\xE2\x82\xAC", "?"},                     // €
      {866, "\xC2\xB4", "?"},                         // ´ is no blank
      {866, "\xC2\xA0", "\xFF"},                      // no-break space is in 866
      {437, "\xC2\xA0", "\xFF"},
      {1252, "\xD0\x96", "?"},                        // Ж
      {1252, "\xD1\x91", "?"},                        // ё: its base letter is not in 1252 either
      {1250, "\xC3\xA6", "?"},                        // æ
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCodePage(c.code_page, c.utf8), c.expected) << c.utf8;
}

TEST(CodepageTest, AnsiCyrillicRoundTripsThroughUtf8) {
  // "Приход и разход, № 5" in 1251 and in UTF-8.
  const std::string ansi = "\xCF\xF0\xE8\xF5\xEE\xE4 \xE8 \xF0\xE0\xE7\xF5\xEE\xE4, \xB9 5";
  const std::string utf8 =
      "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x85\xD0\xBE\xD0\xB4 \xD0\xB8 \xD1\x80\xD0\xB0\xD0\xB7\xD1\x85\xD0\xBE\xD0\xB4, "
      "\xE2\x84\x96 5";
  EXPECT_EQ(AnsiToUtf8(ansi), utf8);
  EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(ansi)), ansi);
  // The 64 letters from 0xC0 to 0xFF lie in Unicode order from U+0410, so 0xFF is 0x410 + 0x3F =
  // U+044F.
  EXPECT_EQ(AnsiToUtf16("\xC0\xFF"), u"\u0410\u044F");
}

TEST(CodepageTest, EverySingleBytePageRoundTripsAllBytes) {
  const std::string bytes = AllBytes();
  for (int page : SupportedCodePages()) {
    // In a multi-byte page a byte may be half of a character, so the byte-by-byte checks below do
    // not apply.
    if (!IsSingleByteCodePage(page)) continue;
    const std::u16string wide = CodePageToUtf16(page, bytes);
    ASSERT_EQ(wide.size(), 256u) << page;
    // If two bytes read as the same character, only one of them could come back, and the round
    // trips below would fail.
    EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u) << page << ": two bytes read alike";
    EXPECT_EQ(Utf16ToCodePage(page, wide), bytes) << page;
    EXPECT_EQ(Utf8ToCodePage(page, CodePageToUtf8(page, bytes)), bytes) << page;
    EXPECT_EQ(ConvertCodePage(page, page, bytes), bytes) << page;
    // The lower half must equal ASCII in each of these pages.
    for (int i = 0; i < 128; ++i) {
      EXPECT_EQ(wide[i], static_cast<char16_t>(i)) << page << " byte " << i;
    }
  }
}

TEST(CodepageTest, AnsiAndOemCyrillicLettersMapOneToOne) {
  // Every Cyrillic letter of 1251 that 866 has comes back unchanged.
  const std::uint8_t* to_oem = ByteTranslationTable(1251, 866);
  const std::uint8_t* to_ansi = ByteTranslationTable(866, 1251);
  // Both tables are indexed below, so a null pointer has to end the test here.
  ASSERT_NE(to_oem, nullptr);
  ASSERT_NE(to_ansi, nullptr);
  for (int byte = 0xC0; byte <= 0xFF; ++byte) {
    // The byte goes through both tables: 0xC0 becomes 0x80 in 866 and must return as 0xC0.
    EXPECT_EQ(to_ansi[to_oem[byte]], byte) << std::hex << byte;
  }
  // A table holds one byte for each byte, so there is none when either page is multi-byte (932) or
  // unsupported (868).
  EXPECT_EQ(ByteTranslationTable(1251, 932), nullptr);
  EXPECT_EQ(ByteTranslationTable(868, 1251), nullptr);
}

TEST(CodepageTest, PageToPageKeepsTheLength) {
  const std::string bytes = AllBytes();
  for (int from : {437, 850, 866, 1250, 1251, 1252}) {
    for (int to : {437, 866, 1251, 1252, 1257}) {
      // A character the target page lacks still takes one byte, its best fit or '?', so 256 bytes
      // in give 256 bytes out.
      EXPECT_EQ(ConvertCodePage(from, to, bytes).size(), 256u) << from << "->" << to;
    }
  }
  EXPECT_EQ(ConvertCodePage(1252, 1251, "caf\xE9"), "cafe");
  // These two bytes are Cyrillic letters in 1251; unlike the accented letter above, they have no
  // base letter in 1252.
  EXPECT_EQ(ConvertCodePage(1251, 1252, "\xE4\xE0"), "??");
}

TEST(CodepageTest, InvalidUtf8ReadsAsReplacementCharacters) {
  // In these rows each byte of a bad sequence gives its own U+FFFD: the three bytes of the encoded
  // surrogate give three, the four beyond U+10FFFF give four.
  const struct {
    const char* utf8;
    const char16_t* wide;
  } cases[] = {
      {"a\xC3", u"a\uFFFD"},                    // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\x80x", u"\uFFFDx"},                    // a lone continuation byte
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide) << c.utf8;
  // The replacement character is not in the ANSI page, so it ends up as '?', again one for each
  // bad byte.
  EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "??");
}

TEST(CodepageTest, Utf16AndUtf8ConvertBothWays) {
  // The last character takes two UTF-16 units and four UTF-8 bytes, so 6 units here match 1 + 2 +
  // 2 + 3 + 4 = 12 bytes below.
  const std::u16string wide = u"a\u00E9\u0416\u20AC\U0001F600";
  const std::string utf8 = "a\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(wide), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8), wide);
  const std::u16string lone = {u'x', static_cast<char16_t>(0xD800), u'y', static_cast<char16_t>(0xDC00)};
  EXPECT_EQ(Utf16ToUtf8(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  // Each unpaired surrogate counts as a character of its own and gives one '?', while the proper
  // pair in the next check gives a single '?' for both units.
  EXPECT_EQ(Utf16ToCodePage(1251, lone), "x?y?");
  EXPECT_EQ(Utf16ToCodePage(1251, u"\U0001F600"), "?");
}

TEST(CodepageTest, MultiBytePagesConvertThroughUnicode) {
  const struct {
    int code_page;
    const char* bytes;
    const char16_t* wide;
  } cases[] = {
      {932, "\x93\xFA\x96\x7B abc", u"\u65E5\u672C abc"},  // 日本
      {936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},          // 中文
      {949, "\xC7\xD1\xB1\xB9", u"\uD55C\uAD6D"},          // 한국
      {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},          // 中文
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(IsCodePageSupported(c.code_page)) << c.code_page;
    EXPECT_FALSE(IsSingleByteCodePage(c.code_page));
    EXPECT_EQ(CodePageToUtf16(c.code_page, c.bytes), c.wide) << c.code_page;
    EXPECT_EQ(Utf16ToCodePage(c.code_page, c.wide), c.bytes) << c.code_page;
    EXPECT_EQ(Utf8ToCodePage(c.code_page, CodePageToUtf8(c.code_page, c.bytes)), c.bytes);
  }
  // The two bytes of one 932 character become a single '?', so here the length shrinks from 3 to
  // 2. The literal is split because "a" is a hexadecimal digit and would join the escape before
  // it.
  EXPECT_EQ(ConvertCodePage(932, 1251, "\x93\xFA" "a"), "?a");
  EXPECT_EQ(Utf16ToCodePage(932, u"\u0416x"), "\x84\x47x");  // Ж is in 932
  EXPECT_EQ(Utf16ToCodePage(936, u"\U0001F600"), "?");
}

TEST(CodepageTest, SupportedPagesIncludeEveryDriverPageTheSystemHad) {
  const std::vector<int> pages = SupportedCodePages();
  EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
  for (int page : {437, 737, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, 874, 932, 936, 949, 950, 1250,
                   1251, 1252, 1253, 1254, 1255, 1257}) {
    EXPECT_TRUE(IsCodePageSupported(page)) << page;
    // The list and the predicate must agree, so each page is looked up in both.
    EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
  }
  // 65001 and 1200 are the Windows numbers of UTF-8 and UTF-16, which have conversion functions of
  // their own here and do not count as code pages.
  for (int page : {0, -1, 620, 867, 868, 65001, 1200}) EXPECT_FALSE(IsCodePageSupported(page)) << page;
}

TEST(CodepageTest, UnsupportedPagesRaiseAnError) {
  // The plus sign turns each lambda into a plain function pointer; the lambdas would otherwise
  // have different types and could not share one list. The calls with empty text show that the
  // page is checked even when there is nothing to convert.
  const auto calls = {
      +[] { CodePageToUtf16(868, "abc"); }, +[] { Utf16ToCodePage(868, u""); },
      +[] { ConvertCodePage(1251, 867, "a"); }, +[] { CodePageToUtf8(620, ""); },
      +[] { Utf8ToCodePage(0, "a"); },
  };
  for (const auto& call : calls) EXPECT_THROW(call(), ECodePageError);
  try {
    CodePageToUtf16(868, "abc");
  } catch (const ECodePageError& e) {
    EXPECT_STREQ(e.what(), "Code page 868 is not supported");
  }
}

TEST(CodepageTest, EmptyTextStaysEmpty) {
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(Utf8ToAnsi(""), "");
  EXPECT_EQ(OemToAnsi(""), "");
  // A supported multi-byte page also accepts empty text, whereas an unsupported page raises an
  // error for it.
  EXPECT_EQ(CodePageToUtf16(932, ""), u"");
  EXPECT_EQ(Utf16ToUtf8(u""), "");
}

TEST(CodepageTest, SingleByteTableIsOnlyForSingleBytePages) {
  ASSERT_NE(SingleByteToUnicode(1251), nullptr);
  EXPECT_EQ(SingleByteToUnicode(1251)[0xC0], u'\u0410');
  // A byte without a character reads as the control character of the same number, which keeps all
  // 256 readings distinct and lets the byte survive a round trip.
  EXPECT_EQ(SingleByteToUnicode(1251)[0x98], u'\u0098');  // undefined in 1251
  // Null is the answer both for a multi-byte page and for an unsupported one; IsCodePageSupported
  // tells them apart.
  EXPECT_EQ(SingleByteToUnicode(932), nullptr);
  EXPECT_EQ(SingleByteToUnicode(868), nullptr);
}

}  // namespace
