// Collation: sample orders, case and accents, prefixes and trailing blanks,
// and the rule that only equal (or, ignoring case, equally upper-cased)
// texts compare as equal, checked over every pair of bytes and random texts.
#include "platform/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"

namespace {

// Reduces a result to -1, 0 or 1, so the checks depend on its sign and not its size. For 5 it
// gives 1 - 0 = 1, for -3 it gives 0 - 1 = -1.
int SignOf(int value) { return (value > 0) - (value < 0); }

// The count constructor keeps a zero byte: Byte(0) is a text of length one, not an empty one.
std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// Each entry sorts strictly before the next one, case counting.
TEST(CollationTest, AnsiSamplesSortInStringSortOrder) {
  // The position in this list is the expected order, so a new sample must go in at its exact
  // place. Case decides only between texts that are otherwise equal: "AB" still precedes "ab " and
  // "abc". Among "ab", "aB", "Ab", "AB" the first position that differs in case decides, lower
  // case first.
  const std::vector<std::string> ordered = {
      "",
      "\x01",
      " ",
      "  ",
      "'",
      "-",
      "!",
      "#",
      ",",
      ".",
      "_",
      "+",
      "=",
      "0",
      "1",
      "10",
      "2",
      "a",
      "A",
      "ab",
      "aB",
      "Ab",
      "AB",
      "ab ",
      "abc",
      "b",
      "z",
      "Z",
      "\xE0",  // а
      "\xC0",  // А
      "\xE1",  // б
      "\xE5",  // е
      "\xB8",  // ё
      "\xA8",  // Ё
      "\xE6",  // ж
      "\xE8",  // и
      "\xE9",  // й
      "\xEA",  // к
      "\xFF",  // я
      "\xDF",  // Я
  };
  // Both loops run over the whole list, so each pair is compared in both directions and each text
  // with itself, where the expected sign is 0.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      // The indexes are made signed before subtracting: i = 2 and j = 5 give -3, hence -1.
      const int expected = SignOf(static_cast<int>(i) - static_cast<int>(j));
      ASSERT_EQ(SignOf(CompareAnsiText(ordered[i], ordered[j], false)), expected)
          << "'" << ordered[i] << "' vs '" << ordered[j] << "'";
    }
  }
}

// The sign column is for a against b. The reverse direction is derived from it in the loop, so a
// pair needs only one row.
TEST(CollationTest, IgnoringCaseOnlyCaseStopsMattering) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},
      {"abc", "ABD", -1},
      {"B", "a", 1},
      {"\xEF\xF0\xE8\xF5\xEE\xE4", "\xCF\xD0\xC8\xD5\xCE\xC4", 0},  // приход ПРИХОД
      {"\xB8", "\xA8", 0},                                          // ё Ё
      {"\xE5", "\xA8", -1},                                         // е Ё: the accent still counts
      {"\xC1", "\xE0", 1},                                          // Б а
      {"ab", "AB ", -1},                                            // trailing blank counts
      {"Z", "\xE0", -1},                                            // Latin before Cyrillic
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SignOf(CompareAnsiText(c.a, c.b, true)), c.sign) << c.a << " " << c.b;
    EXPECT_EQ(SignOf(CompareAnsiText(c.b, c.a, true)), -c.sign) << c.b << " " << c.a;
  }
  // The same pairs with case counting differ unless the bytes are the same.
  EXPECT_LT(CompareAnsiText("abc", "ABC", false), 0);
  // Lower case ё sorts before Ё as soon as case counts, although its byte 0xB8 is the larger one.
  EXPECT_LT(CompareAnsiText("\xB8", "\xA8", false), 0);
}

TEST(CollationTest, PrefixesAndTrailingBlanksSortFirst) {
  const char* texts[] = {"a", "ab", "\xE0\xE1", "x y", "1"};
  for (const char* text : texts) {
    // These rules hold in both modes, because none of the pairs differs by case alone.
    for (bool ignore_case : {false, true}) {
      // A std::string is needed here, since the checks below append to it with +, which a plain
      // character pointer does not allow.
      const std::string t = text;
      EXPECT_LT(CompareAnsiText("", t, ignore_case), 0);
      EXPECT_LT(CompareAnsiText(t, t + " ", ignore_case), 0) << t;
      // A control character counts too: it makes the text longer and therefore later, and is not
      // skipped as if it were absent.
      EXPECT_LT(CompareAnsiText(t, t + "\x01", ignore_case), 0) << t;
      EXPECT_GT(CompareAnsiText(t + "a", t, ignore_case), 0) << t;
      EXPECT_EQ(CompareAnsiText(t, t, ignore_case), 0) << t;
    }
  }
}

TEST(CollationTest, EverySingleBytePagesPairsAreEqualOnlyWhenTheBytesAre) {
  for (int page : SupportedCodePages()) {
    const TByteCollation* collation = TByteCollation::ForCodePage(page);
    // Pages that have no byte collation are skipped; 932 is one of them, as a later test shows.
    if (collation == nullptr) continue;
    // The case table serves as the independent reference for the mode that ignores case. It is
    // indexed without a null check, so each page with a byte collation must also have an
    // upper-case table.
    const std::uint8_t* upper = CodePageUpperTable(page);
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const std::string sa = Byte(a);
        const std::string sb = Byte(b);
        // Calling the collation object directly keeps the result apart from the page chosen in the
        // format settings.
        const int sensitive = collation->Compare(sa, sb, false);
        const int insensitive = collation->Compare(sa, sb, true);
        ASSERT_EQ(sensitive == 0, a == b) << page << ": " << a << " " << b;
        ASSERT_EQ(insensitive == 0, upper[a] == upper[b]) << page << ": " << a << " " << b;
        // Swapping the arguments must flip the sign. A sort that uses the comparison relies on
        // this.
        ASSERT_EQ(SignOf(sensitive), -SignOf(collation->Compare(sb, sa, false))) << page << ": " << a << " " << b;
        ASSERT_EQ(SignOf(insensitive), -SignOf(collation->Compare(sb, sa, true))) << page << ": " << a << " " << b;
      }
    }
  }
}

TEST(CollationTest, SingleBytesOfAnsiFormATotalOrder) {
  // Sorting all bytes and checking every pair against the sorted positions
  // catches any intransitive triple.
  for (bool ignore_case : {false, true}) {
    std::vector<std::string> bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(Byte(b));
    // The predicate must be strictly less than zero. With <= 0 equal elements would each precede
    // the other, which std::sort does not allow.
    std::sort(bytes.begin(), bytes.end(), [&](const std::string& x, const std::string& y) {
      return CompareAnsiText(x, y, ignore_case) < 0;
    });
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      for (std::size_t j = i + 1; j < bytes.size(); ++j) {
        // Zero is permitted because ignoring case leaves ties, such as 'a' and 'A', next to each
        // other.
        ASSERT_LE(CompareAnsiText(bytes[i], bytes[j], ignore_case), 0) << i << " " << j;
      }
    }
  }
}

// Texts over an alphabet rich in near-equal characters: case pairs, accents,
// blanks, digits and punctuation.
std::vector<std::string> RandomAnsiTexts(std::size_t count, unsigned seed) {
  // The last two bytes are there for their odd position: 0xA0 is the no-break space and 0x98 has
  // no other case in 1251.
  const std::string alphabet = std::string("aAbB eE1-'_.") + "\xE0\xC0\xE5\xC5\xB8\xA8\xE9\xC9\xE8\xA0\x98";
  // A fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced. Another library may draw other texts, because the distributions are not
  // specified to the bit.
  std::mt19937 random(seed);
  // Both bounds are included: about one text in seven is empty and none is longer than six bytes.
  // Short texts make prefixes, duplicates and case variants likely.
  std::uniform_int_distribution<std::size_t> length(0, 6);
  // The upper bound is included as well, hence size() - 1.
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    // The length is drawn once, when the loop starts; n then counts down to zero.
    for (std::size_t n = length(random); n > 0; --n) text += alphabet[letter(random)];
    texts.push_back(text);
  }
  return texts;
}

TEST(CollationTest, RandomAnsiTextsFollowTheEqualityRuleAndSortConsistently) {
  const std::vector<std::string> texts = RandomAnsiTexts(400, 20240305);
  for (bool ignore_case : {false, true}) {
    for (const std::string& a : texts) {
      for (const std::string& b : texts) {
        const int result = CompareAnsiText(a, b, ignore_case);
        // This is the rule under test: a zero result must mean identical bytes, or identical
        // upper-cased texts when case is ignored. Testing only for "not less" would miss different
        // texts that tie.
        const bool equal = ignore_case ? AnsiUpperCase(a) == AnsiUpperCase(b) : a == b;
        ASSERT_EQ(result == 0, equal) << a << " | " << b;
        ASSERT_EQ(SignOf(result), -SignOf(CompareAnsiText(b, a, ignore_case))) << a << " | " << b;
      }
    }
    // A copy is sorted, so both modes start from the same unsorted list.
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end(),
              [&](const std::string& x, const std::string& y) { return CompareAnsiText(x, y, ignore_case) < 0; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      for (std::size_t j = i + 1; j < sorted.size(); ++j) {
        // Checking all later elements and not just the neighbour exposes an intransitive order.
        // Duplicates in the random list make zero a valid result.
        ASSERT_LE(CompareAnsiText(sorted[i], sorted[j], ignore_case), 0) << sorted[i] << " | " << sorted[j];
      }
    }
  }
}

// The ANSI order is the reference. If the conversion to UTF-16 merged two bytes into one unit, the
// wide result would be 0 where the ANSI result is not, and the check would fail.
TEST(CollationTest, WideTextSortsLikeItsAnsiForm) {
  const std::vector<std::string> texts = RandomAnsiTexts(300, 7);
  for (bool ignore_case : {false, true}) {
    for (const std::string& a : texts) {
      for (const std::string& b : texts) {
        ASSERT_EQ(SignOf(CompareWideText(AnsiToUtf16(a), AnsiToUtf16(b), ignore_case)),
                  SignOf(CompareAnsiText(a, b, ignore_case)))
            << a << " | " << b;
      }
    }
  }
}

TEST(CollationTest, WideSamplesSortAcrossScripts) {
  // The order is not that of the code units: 'a' (0x61) comes before 'A' (0x41), and ґ (U+0491)
  // stands between г and д although its number is above that of я (U+044F).
  const std::vector<std::u16string> ordered = {
      u"",     u" ",      u"-",      u"!",      u"0",      u"9",      u"a",      u"A",
      u"\u00E1" /* á */,  u"\u00C1" /* Á */,    u"b",      u"z",      u"\u03B1" /* α */,
      u"\u0391" /* Α */,  u"\u03C9" /* ω */,    u"\u0430" /* а */,    u"\u0410" /* А */,
      u"\u0433" /* г */,  u"\u0491" /* ґ */,    u"\u0434" /* д */,    u"\u044F" /* я */,
      u"\u05D0" /* א */,  u"\u4E2D" /* 中 */,
  };
  // Only neighbours are compared, in both directions. The bound i + 1 < size() keeps ordered[i +
  // 1] inside the list.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_LT(CompareWideText(ordered[i], ordered[i + 1], false), 0) << i;
    EXPECT_GT(CompareWideText(ordered[i + 1], ordered[i], false), 0) << i;
  }
  EXPECT_EQ(CompareWideText(u"\u0416\u0438\u0432\u043E", u"\u0436\u0418\u0412\u041E", true), 0);  // Живо
  EXPECT_NE(CompareWideText(u"\u0416", u"\u0436", false), 0);
}

TEST(CollationTest, WideUnitsEqualIgnoringCaseOnlyWithTheirUpperCase) {
  std::mt19937 random(11);
  // The range covers each 16-bit value, surrogates and unassigned units included. The distribution
  // uses int because the standard does not admit char16_t there.
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  for (int i = 0; i < 200000; ++i) {
    const auto a = static_cast<char16_t>(unit(random));
    // Two random units are rarely case partners, so every third b is the lower case of a. Where a
    // has no other lower case, b equals a and the equal branch is tested.
    const auto b = static_cast<char16_t>(i % 3 == 0 ? WideLowerChar(a) : unit(random));
    const std::u16string sa(1, a);
    const std::u16string sb(1, b);
    // The unary plus promotes the unit to int, so a failure prints its number.
    ASSERT_EQ(CompareWideText(sa, sb, true) == 0, WideUpperChar(a) == WideUpperChar(b)) << +a << " " << +b;
    ASSERT_EQ(CompareWideText(sa, sb, false) == 0, a == b) << +a << " " << +b;
    ASSERT_EQ(SignOf(CompareWideText(sa, sb, false)), -SignOf(CompareWideText(sb, sa, false)));
  }
}

TEST(CollationTest, AnyCodePageComparesItsOwnText) {
  // 866: б (0xA1) before Ё (0xF0) before ж (0xA6), whatever the byte values.
  EXPECT_LT(CompareCodePageText(866, "\xA1", "\xF0", false), 0);
  EXPECT_LT(CompareCodePageText(866, "\xF0", "\xA6", false), 0);
  EXPECT_EQ(CompareCodePageText(866, "\xF1", "\xF0", true), 0);
  // 932 goes through Unicode: Latin before kana before kanji.
  EXPECT_LT(CompareCodePageText(932, "z", "\x82\xA0", false), 0);
  EXPECT_EQ(CompareCodePageText(932, "abc", "ABC", true), 0);
  EXPECT_NE(CompareCodePageText(932, "\x81", "\x82", false), 0);  // cut-short bytes still differ
  // Ignoring case, equal exactly when the upper-cased texts are.
  EXPECT_EQ(CompareCodePageText(932, "\x81", "\x82", true) == 0,
            CodePageUpperCase(932, "\x81") == CodePageUpperCase(932, "\x82"));
  // An unsupported page raises an error; there is no fallback to some other order.
  EXPECT_THROW(CompareCodePageText(868, "a", "b", false), ECodePageError);
}

TEST(CollationTest, SpacingAccentsSortAsSymbolsNotAsBlanks) {
  // 1252: ¨ (0xA8) and ´ (0xB4) come after the ASCII punctuation.
  for (const char* accent : {"\xA8", "\xB4"}) {
    // The two checks bracket the accent: after '>' and before '0' leaves it among the symbols.
    EXPECT_GT(CompareCodePageText(1252, accent, ">", false), 0) << accent;
    EXPECT_LT(CompareCodePageText(1252, accent, "0", false), 0) << accent;
  }
  EXPECT_LT(CompareCodePageText(1252, " ", "\xA0", false), 0);  // no-break space right after space
  // Together with the check above, this places the no-break space between the blank and the
  // apostrophe.
  EXPECT_LT(CompareCodePageText(1252, "\xA0", "'", false), 0);
}

TEST(CollationTest, AnsiComparisonFollowsTheSettingsPage) {
  // The settings are shared by the whole process, so they are copied before the change. The checks
  // in between are EXPECTs, which do not leave the test, so a failing one still reaches the
  // restore.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().ansi_code_page = 1252;
  EXPECT_LT(CompareAnsiText("e", "\xE9", false), 0);  // é after e
  EXPECT_LT(CompareAnsiText("\xE9", "f", false), 0);  // and before f
  EXPECT_EQ(CompareAnsiText("\xE9", "\xC9", true), 0);
  FormatSettings() = saved;
  // The same byte changes sides once the page is back: й sorts after all Latin letters, while é
  // sorted before f.
  EXPECT_GT(CompareAnsiText("\xE9", "f", false), 0);  // in 1251 0xE9 is й
}

TEST(CollationTest, ByteCollationExposesItsWeights) {
  const TByteCollation* collation = TByteCollation::ForCodePage(1251);
  ASSERT_NE(collation, nullptr);
  // Asking again for the same page returns the same object, so the pointers themselves can be
  // compared.
  EXPECT_EQ(TByteCollation::ForCodePage(1251), collation);
  EXPECT_EQ(TByteCollation::ForCodePage(932), nullptr);
  // The bits from 16 up separate different letters. 'a' and 'A' agree in everything above the low
  // eight bits, so case is held only there.
  EXPECT_LT(collation->Weight('a') >> 16, collation->Weight('b') >> 16);
  EXPECT_EQ(collation->Weight('a') >> 8, collation->Weight('A') >> 8);
  EXPECT_LT(collation->Weight('z') >> 16, collation->Weight(0xE0) >> 16);
  // Folding goes to upper case, а (0xE0) to А (0xC0), and leaves a byte without case as it is.
  EXPECT_EQ(collation->Fold(0xE0), 0xC0);
  EXPECT_EQ(collation->Fold('1'), '1');
}

TEST(CollationTest, LocalesOfTheLanguageDriversAreSupported) {
  for (int locale : {0x0402, 0x0419, 0x0409, 0x0809, 0x0407, 0x0405, 0x0411}) {
    EXPECT_TRUE(IsLocaleSupported(locale)) << std::hex << locale;
  }
  for (int locale : {0, 0x0400, 0x0A03, -1}) EXPECT_FALSE(IsLocaleSupported(locale)) << std::hex << locale;
  // The two calls must refer to one and the same container, as iterators of two separate copies
  // could not form a range.
  EXPECT_TRUE(std::is_sorted(SupportedLocaleIds().begin(), SupportedLocaleIds().end()));
}

}  // namespace
