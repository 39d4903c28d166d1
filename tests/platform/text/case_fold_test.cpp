// The shared ICU fold and the user-settings file's narrower fold, side by
// side on the letters where they differ.
#include "platform/text/case_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TFoldCase {
  const char* name;
  std::string text;
  std::string icu_fold;    // FoldCaseUtf8
  std::string basic_fold;  // UpperCaseBasicCyrillicUtf8
};

const TFoldCase kCases[] = {
    {"ASCII", "Database", "database", "DATABASE"},
    {"digits and signs stay", "a-1_b.2", "a-1_b.2", "A-1_B.2"},
    {"basic Cyrillic", "База данни", "база данни", "БАЗА ДАННИ"},
    {"the last letters of the block", "ѐџ яЯ", "ѐџ яя", "ЀЏ ЯЯ"},
    {"Latin-1 letters only in the ICU fold", "ÖÄö", "öäö", "ÖÄö"},
    {"Greek only in the ICU fold", "ΣΑ", "σα", "ΣΑ"},
    {"Kelvin sign folds to k", "\xE2\x84\xAA", "k", "\xE2\x84\xAA"},
    {"an invalid byte stays", "A\x80" "b\xC3", "a\x80" "b\xC3", "A\x80" "B\xC3"},
    {"empty", "", "", ""},
};

TEST(CaseFoldTest, TheIcuFoldAndTheBasicFoldEachFoldTheirLetters) {
  for (const TFoldCase& test_case : kCases) {
    EXPECT_EQ(FoldCaseUtf8(test_case.text), test_case.icu_fold) << test_case.name;
    EXPECT_EQ(UpperCaseBasicCyrillicUtf8(test_case.text), test_case.basic_fold) << test_case.name;
  }
}

TEST(CaseFoldTest, CodePointsMatchTheUtf8FoldAndKeepInvalidBytesApart) {
  EXPECT_EQ(FoldedCodePoints("БазА"), U"база");
  EXPECT_EQ(FoldedCodePoints("\xE2\x84\xAA"), U"k");
  // An invalid byte is a symbol above Unicode, never a letter it resembles.
  EXPECT_EQ(FoldedCodePoints("\xC3" "A"), (std::u32string{kInvalidUtf8ByteBase + 0xC3, U'a'}));
  EXPECT_NE(FoldedCodePoints("\xC9"), FoldedCodePoints("\xC3\x89"));  // not 'É'
}

}  // namespace
