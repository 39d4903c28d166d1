/*
 * Checks LIKE matching in ANSI and wide form, the table name hash, and the hex and Base64
 * conversions to and from memory blocks. One table of cases drives both matchers, and an
 * independent reference, LikeByTable, is compared with them over a full set of short texts and
 * patterns. Long inputs guard against matching time that explodes with the number of "%" signs.
 * The conversion tests read results back through BlockBytes, which asks the memory manager for the
 * block's size.
 */
#include "sqlengine/storage/base/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/string_format.h"

namespace {

struct TLikeCase {
  const char* text;
  const char* pattern;
  bool ignore_case;
  bool matches;
};

// A "%" that is not the last pattern character needs at least one text character left, though it
// need not consume it. Hence "" does not match "%%" while "a" does, and "ab" does not match "ab%%"
// while it would match "ab%". Trailing blanks count on both sides.
const TLikeCase kLikeCases[] = {
    {"", "%", false, true},
    {"abc", "%", false, true},
    {"", "%%", false, false},
    {"a", "%%", false, true},
    {"", "", false, true},
    {"a", "", false, false},
    {"a", "a%", false, true},
    {"abc", "a%", false, true},
    {"", "%a", false, false},
    {"x", "_", false, true},
    {"", "_", false, false},
    {"xy", "_", false, false},
    {"abc", "%b%", false, true},
    {"abc", "%d%", false, false},
    {"abc", "A%", true, true},
    {"abc", "A%", false, false},
    {"abc", "a_c", false, true},
    {"abc", "a_", false, false},
    {"abcabc", "%bc", false, true},
    {"a%b", "a%b", false, true},
    {"ab ", "ab", false, false},
    {"ab", "ab ", false, false},
    {"abc", "abc%", false, true},
    {"ab", "ab%%", false, false},
    {"a_c", "a_c", false, true},
    // What follows the last "%" is held against the end of the text.
    {"abC", "%c", true, true},
    {"abC", "%c", false, false},
    {"ab", "%abc", false, false},
    {"xyz", "%_z", false, true},
    {"xyz", "%y%_y", false, false},
    {"aaab", "%a%a%b", false, true},
};

TEST(TextUtilsTest, LikePatternsMatchAnsiText) {
  for (const TLikeCase& c : kLikeCases) {
    EXPECT_EQ(MatchLikePattern(c.text, c.pattern, c.ignore_case), c.matches)
        << "'" << c.text << "' LIKE '" << c.pattern << "' ignore case " << c.ignore_case;
  }
}

TEST(TextUtilsTest, LikePatternsMatchWideText) {
  for (const TLikeCase& c : kLikeCases) {
    EXPECT_EQ(MatchLikePatternWide(AnsiToUtf16(c.text), AnsiToUtf16(c.pattern), c.ignore_case),
              c.matches)
        << "'" << c.text << "' LIKE '" << c.pattern << "' ignore case " << c.ignore_case;
  }
}

TEST(TextUtilsTest, LikeIgnoresTheCaseOfCyrillicLetters) {
  // The narrow matcher works on ANSI text, so the UTF-8 literals are converted first. Case folding
  // therefore has to know the Cyrillic letters of the code page, not just a to z.
  const std::string text = Utf8ToAnsi("Иванов");
  EXPECT_TRUE(MatchLikePattern(text, Utf8ToAnsi("ИВАН%"), true));
  EXPECT_FALSE(MatchLikePattern(text, Utf8ToAnsi("ИВАН%"), false));
  EXPECT_TRUE(MatchLikePatternWide(u"Иванов", u"иван_в", true));
  EXPECT_FALSE(MatchLikePatternWide(u"Иванов", u"иван_в", false));
}

// The rule of the header spelled out as a table over (text position,
// pattern position): a "%" before the pattern's end takes any run of the
// text that leaves at least one character; a lone "%" at the end takes
// whatever is left.
bool LikeByTable(const std::string& text, const std::string& pattern) {
  constexpr std::size_t kLongest = 8;
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  if (n > kLongest || m > kLongest) ADD_FAILURE() << "the table holds texts and patterns up to " << kLongest;
  // matches[t][p] tells whether the text from t on matches the pattern from p on. The extra row
  // and column stand for the ends of both, where nothing is left.
  char matches[kLongest + 1][kLongest + 1] = {};
  // Both loops run from the end down to 0, because a cell depends on cells with a larger pattern
  // position in the same or a later row.
  for (std::size_t t = n + 1; t-- > 0;) {
    for (std::size_t p = m + 1; p-- > 0;) {
      bool result = false;
      // Must come before the end-of-text test, otherwise a final "%" would fail to match an empty
      // rest.
      if (m - p == 1 && pattern[p] == '%') {
        result = true;
      } else if (t == n) {
        result = p == m;
      } else if (p == m) {
        result = false;
      } else if (pattern[p] == '%') {
        // k is the text position where the rest of the pattern resumes. It stops short of n, which
        // is what makes the "%" leave at least one character. For "ab" and "ab%%" the first "%" is
        // reached with no text left, so the branch above already refuses it.
        for (std::size_t k = t; k < n && !result; ++k) result = matches[k][p + 1] != 0;
      } else {
        result = (pattern[p] == '_' || pattern[p] == text[t]) && matches[t + 1][p + 1] != 0;
      }
      matches[t][p] = result ? 1 : 0;
    }
  }
  return matches[0][0] != 0;
}

TEST(TextUtilsTest, LikeAgreesWithTheRuleOnEveryShortTextAndPattern) {
  // Every text of up to five letters of "ab" against every pattern of up to
  // five of "ab%_": runs of "%" inside and at the end, "_" beside them.
  const auto each = [](const std::string& letters, std::size_t longest) {
    // The list is its own work queue: each entry shorter than the limit appends its one-letter
    // extensions, so shorter strings come first. Access goes by index because push_back may move
    // the elements.
    std::vector<std::string> all = {""};
    for (std::size_t from = 0; from < all.size(); ++from) {
      if (all[from].size() == longest) continue;
      for (const char letter : letters) all.push_back(all[from] + letter);
    }
    return all;
  };
  const std::vector<std::string> texts = each("ab", 5);
  // 63 texts (1 + 2 + 4 + 8 + 16 + 32) meet 1365 patterns, 85995 pairs in all.
  const std::vector<std::string> patterns = each("ab%_", 5);
  // Shared by the narrow and wide checks; printing stops after ten differences so that a broken
  // matcher does not flood the log.
  int differences = 0;
  for (const std::string& pattern : patterns) {
    for (const std::string& text : texts) {
      const bool expected = LikeByTable(text, pattern);
      if (MatchLikePattern(text, pattern, false) != expected && ++differences <= 10) {
        ADD_FAILURE() << "'" << text << "' LIKE '" << pattern << "' should be " << expected;
      }
      std::u16string wide_text(text.begin(), text.end());
      std::u16string wide_pattern(pattern.begin(), pattern.end());
      if (MatchLikePatternWide(wide_text, wide_pattern, false) != expected && ++differences <= 10) {
        ADD_FAILURE() << "wide '" << text << "' LIKE '" << pattern << "' should be " << expected;
      }
    }
  }
}

// LIKE once remembered a bit per text position and "%" of the pattern, and
// a pattern of many "%" tried the rest of the text at each of them: a long
// text took time and memory the product of the two.
TEST(TextUtilsTest, LongTextsAndPatternsOfManyPercentSignsMatchInLinearTime) {
  const std::string text(200000, 'a');
  std::string many_wildcards;
  for (int i = 0; i < 3000; ++i) many_wildcards += "%a";
  // The text has no "b", so the answer is known only after the last "%" fails. A matcher that
  // retries earlier "%" signs at that point would go through a huge number of placements.
  EXPECT_FALSE(MatchLikePattern(text, many_wildcards + "%b", false));
  EXPECT_TRUE(MatchLikePattern(text + "b", many_wildcards + "%b", false));
  EXPECT_TRUE(MatchLikePattern(text, many_wildcards + "%", false));
  EXPECT_FALSE(MatchLikePattern(text, "%a%a%b", false));
  // No "%" has to consume anything, so any text with at least one character matches. The empty
  // text in the next check fails, since just a single final "%" accepts it.
  EXPECT_TRUE(MatchLikePattern(text, std::string(40000, '%'), false));
  EXPECT_FALSE(MatchLikePattern(std::string(), std::string(40000, '%'), false));
  // The underscores need 3000 characters in a row, wherever the first "%" lets them begin.
  EXPECT_TRUE(MatchLikePattern(text, "%" + std::string(3000, '_') + "%", false));
  EXPECT_FALSE(MatchLikePatternWide(std::u16string(200000, u'a'), u"%a%a%b", false));
}

TEST(TextUtilsTest, ManyPercentSignsOnALongTextFinishQuickly) {
  // Without remembering failed states this pattern tries on the order of
  // length^6 positions.
  const std::string text(2000, 'a');
  // The missing "b" forces a full search, while the next check appends it and must succeed.
  EXPECT_FALSE(MatchLikePattern(text, "%a%a%a%a%a%b", false));
  EXPECT_TRUE(MatchLikePattern(text + "b", "%a%a%a%a%a%b", false));
  EXPECT_FALSE(MatchLikePatternWide(std::u16string(2000, u'a'), u"%a%a%a%a%a%b", false));
}

TEST(TextUtilsTest, TableNameHashIsTheCrcOfTheUpperCasedName) {
  // This is the value of Crc32(0, "ABC", 3): start value 0 and no inversion, which is also why the
  // empty name hashes to 0. Names differing only in case share a hash, Cyrillic ones included.
  EXPECT_EQ(TableNameHash("abc"), 0x5CC2DA5Au);
  EXPECT_EQ(TableNameHash("ABC"), 0x5CC2DA5Au);
  EXPECT_EQ(TableNameHash("aBc"), 0x5CC2DA5Au);
  EXPECT_EQ(TableNameHash(""), 0u);
  EXPECT_NE(TableNameHash("abd"), TableNameHash("abc"));
  EXPECT_EQ(TableNameHash(Utf8ToAnsi("таблица")), TableNameHash(Utf8ToAnsi("ТАБЛИЦА")));
}

// Copies the whole block by the size the memory manager reports. A block larger than the decoded
// data would therefore fail the comparison.
std::string BlockBytes(const TTesselMemoryPtr& block) {
  const std::int64_t size = TesselMemoryManager().GetMemoryBlockSize(block.get());
  return std::string(reinterpret_cast<const char*>(block.get()), static_cast<std::size_t>(size));
}

TEST(TextUtilsTest, HexTextDecodesIntoABlockOfItsBytes) {
  const TTesselMemoryPtr block = HexToBinary("0A1B");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(BlockBytes(block), std::string("\x0A\x1B", 2));
}

TEST(TextUtilsTest, Mime64TextRoundTrips) {
  // The explicit length is needed because the first byte is zero, and a string built from the bare
  // literal would be empty.
  const std::string bytes("\x00\x01\xFEhello", 8);
  const std::string text = BinaryToMime64(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(text, FormatEncode(bytes, 4196));
  const TTesselMemoryPtr block = Mime64ToBinary(text);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(BlockBytes(block), bytes);
}

TEST(TextUtilsTest, BinaryToMime64OfNothingIsEmpty) {
  EXPECT_EQ(BinaryToMime64(nullptr, 5), "");
  EXPECT_EQ(BinaryToMime64("abc", 0), "");
  // A negative length reads up to the first zero byte, so "def" is left out.
  EXPECT_EQ(BinaryToMime64("abc\0def", -1), BinaryToMime64("abc", 3));
}

// Unlike FormatDecode, which turns empty text into an empty result, these functions raise the
// format's error for it.
TEST(TextUtilsTest, UndecodableOrEmptyTextIsRefused) {
  struct TCase {
    TTesselMemoryPtr (*decode)(std::string_view);
    const char* text;
    const char* message;
  };
  const TCase cases[] = {
      {HexToBinary, "", "Input is not an valid Hexadecimal Format."},
      {HexToBinary, "0G", "Input is not an valid Hexadecimal Format."},
      {Mime64ToBinary, "", "Input is not an valid MIME Base 64 Format."},
      {Mime64ToBinary, "ab#c", "Input is not an valid MIME Base 64 Format."},
  };
  for (const TCase& c : cases) {
    try {
      c.decode(c.text);
      ADD_FAILURE() << "'" << c.text << "' decoded";
    } catch (const EStringFormat& error) {
      EXPECT_STREQ(error.what(), c.message) << "'" << c.text << "'";
    }
  }
}

}  // namespace
