// The number syntax and the amount of a text, pinned by tables.
#include "app/data/parse_amount.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/support/amount_texts.h"

namespace {

TEST(ParseAmountTest, AmountsOfTexts) {
  struct Case {
    const char* text;
    bool number;  // TryParseAmount's answer
    double value; // ParseAmount's
  };
  const Case cases[] = {
      {"12", true, 12},
      {"12,", true, 12},          // a point with no digit after it
      {"12.", true, 12},
      {"12,5", true, 12.5},
      {"12.5", true, 12.5},
      {"-1234,5", true, -1234.5},
      {"+7", true, 7},
      {" 12,5", true, 12.5},      // leading blanks are allowed
      {"   -0,25", true, -0.25},
      {"12,5 ", false, 0},        // nothing may follow, not even a blank
      {"1,2,3", false, 0},
      {"1.2,3", false, 0},
      {".5", false, 0},           // a digit must come first
      {",5", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"1 234,56", false, 0},     // a blank between digits
      {"1e3", true, 1000},
      {"1E3", true, 1000},
      {"2,5e+2", true, 250},
      {"25e-1", true, 2.5},
      {"1,e2", true, 100},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"e3", false, 0},
      {"1e3.5", false, 0},
      {"1e999", false, 0},        // beyond the largest double
      {"-1e999", false, 0},
      {"1e99999999999999999999", false, 0},
      {"0,0001e-999", true, 0},   // too small to tell from zero
      {"1e-99999999999999999999", true, 0},
      {"0000000000000000000000000012", true, 12},
      {"abc", false, 0},
      {"12abc", false, 0},
      {"\t12", false, 0},         // only blanks may lead
      {"--1", false, 0},
      {"1-", false, 0},
      {"0x10", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    double value = -99;
    EXPECT_EQ(TryParseAmount(c.text, value), c.number);
    if (c.number) EXPECT_EQ(value, c.value);
    EXPECT_EQ(ParseAmount(c.text), c.value);
  }
}

TEST(ParseAmountTest, TheNumberSyntaxReplacesNoComma) {
  struct Case {
    const char* text;
    bool number;
  };
  const Case cases[] = {
      {"6010", true},   {"  6010", true}, {"6010 ", false}, {"6010,5", false},
      {"6010.5", true}, {"-6010", true},  {"6e1", true},    {"", false},
      {"Сметка", false}, {"60 10", false}, {"1e999", true},  {".5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(IsNumberText(c.text), c.number);
  }
}

TEST(ParseAmountTest, NegativeZeroAndLongTextsAreNumbers) {
  EXPECT_EQ(ParseAmount("-0"), 0);
  EXPECT_TRUE(std::signbit(ParseAmount("-0")));
  const std::string long_digits = std::string(400, '1');  // about 1.1e399
  EXPECT_FALSE(IsNumberText(long_digits + " "));
  EXPECT_TRUE(IsNumberText(long_digits));
  EXPECT_EQ(ParseAmount(long_digits), 0);                 // too large
  EXPECT_DOUBLE_EQ(ParseAmount("0," + long_digits), 0.1111111111111111);
}

// Regression: ",5" was 0,50 in an import and no amount in a workbook cell,
// and -922 337 203 685 477,5808 was taken though the stated range ends at
// ,58. The function the editors and readers call gives the whole table.
TEST(ParseAmountTest, AnAmountWrittenAsTextHasOneGrammar) {
  for (const TAmountTextCase& c : kAmountTexts) {
    SCOPED_TRACE(c.text);
    TCurrency value = 1;
    const TAmountText read = AmountFromText(c.text, value);
    switch (c.expected) {
      case TExpectedAmount::kAmount:
        EXPECT_EQ(read, TAmountText::kAmount);
        break;
      case TExpectedAmount::kNotAnAmount:
        EXPECT_EQ(read, TAmountText::kNotAnAmount);
        break;
      case TExpectedAmount::kOutOfRange:
        EXPECT_EQ(read, TAmountText::kOutOfRange);
        break;
    }
    EXPECT_EQ(value.Raw(), c.raw);
  }
  // A text of blanks is no value, 0.
  TCurrency blank = 1;
  EXPECT_EQ(AmountFromText(" \u00a0\t", blank), TAmountText::kAmount);
  EXPECT_EQ(blank.Raw(), 0);
}

TEST(ParseAmountTest, TheRangeIsTheSameOnBothSides) {
  EXPECT_TRUE(InAmountRange(TCurrency::FromRaw(kAmountLimitRaw)));
  EXPECT_TRUE(InAmountRange(TCurrency::FromRaw(-kAmountLimitRaw)));
  EXPECT_FALSE(InAmountRange(TCurrency::FromRaw(kAmountLimitRaw + 1)));
  EXPECT_FALSE(InAmountRange(TCurrency::FromRaw(-kAmountLimitRaw - 1)));
  // Sums taken exactly may pass the limit and come back.
  const __int128 there_and_back = static_cast<__int128>(kAmountLimitRaw) + 100 - 100;
  EXPECT_TRUE(InAmountRange(there_and_back));
  EXPECT_FALSE(InAmountRange(static_cast<__int128>(kAmountLimitRaw) + 100));
}

// Regression: a refused text that held a no-break or thin space showed it as
// a plain space, so "12 166,18" looked like a right amount. Such characters
// are shown by their number, one way in every message.
TEST(ParseAmountTest, ARefusedValueShowsItsHiddenBlanks) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"12 166,18", "12 166,18"},
      {"12\u00a0166,18", "12[U+00A0]166,18"},
      {"12\u2009166,18", "12[U+2009]166,18"},
      {"8\u202f765,43\u00a0", "8[U+202F]765,43[U+00A0]"},
      {"1\t234", "1[U+0009]234"},
      {"\ufeff5", "[U+FEFF]5"},
      {"Сума №1", "Сума №1"},
      {"", ""},
      {"\xff" "12", "\xff" "12"},  // not UTF-8: as it stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShownValue(c.text), c.shown);
  }
}

// Regression: a message grouped the limit ("922 337 203 685 477,58") but not
// the figure beside it. A figure of digits is grouped as the limit is;
// anything else stays as it stands.
TEST(ParseAmountTest, AFigureIsGroupedAsTheLimitIs) {
  struct Case {
    const char* text;
    const char* grouped;
  };
  const Case cases[] = {
      {"1000000000000000", "1 000 000 000 000 000"},
      {"-922337203685477.5808", "-922 337 203 685 477.5808"},
      {"1800000000000000", "1 800 000 000 000 000"},
      {"123", "123"},
      {"1234,5", "1 234,5"},
      {"+1000", "+1 000"},
      {"1e400", "1e400"},
      {"12 345", "12 345"},
      {"N/A", "N/A"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GroupedFigure(c.text), c.grouped);
  }
}

}  // namespace
