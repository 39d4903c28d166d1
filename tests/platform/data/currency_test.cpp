// TCurrency: exact fixed-point arithmetic, rounding of doubles, text forms
// and the limits of its range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/data/currency.h"
#include "platform/text/text_format.h"

namespace {

// The raw value counts ten-thousandths in an int64_t, so raw 10000 is the amount 1 and these two
// are the ends of the range.
const TCurrency kMax = TCurrency::FromRaw(std::numeric_limits<int64_t>::max());
const TCurrency kMin = TCurrency::FromRaw(std::numeric_limits<int64_t>::min());

TEST(CurrencyTest, SumsOfDecimalAmountsAreExact) {
  TCurrency sum;
  // Each step adds raw 1000, and ten of them make exactly 10000. The same loop in double would end
  // just below 1.
  for (int i = 0; i < 10; ++i) sum += TCurrency::Parse("0,1");
  EXPECT_EQ(sum, TCurrency(1));
  EXPECT_EQ(TCurrency::Parse("0,3") - TCurrency::Parse("0,1"), TCurrency::Parse("0,2"));
}

TEST(CurrencyTest, DoublesRoundToFourDecimalsByTheChosenRule) {
  struct Case {
    double value;
    int64_t half_even;
    int64_t half_away;
  };
  // The value is scaled by 10000 and then rounded. 0.03125 becomes 312.5, which goes to the even
  // 312 or away from zero to 313; 0.09375 becomes 937.5, where both rules give 938.
  const Case cases[] = {
      {0.03125, 312, 313},      // an exact tie
      {0.09375, 938, 938},      // a tie whose even neighbour is above
      {-0.03125, -312, -313},
      {0.00035, 3, 3},          // stored just below the tie: scaled in extended precision
      {0.00005, 1, 1},          // stored just above the tie
      {12.3456, 123456, 123456},
      {-1.99999, -20000, -20000},
      {0.0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCurrency::FromDouble(c.value).Raw(), c.half_even) << c.value;
    EXPECT_EQ(TCurrency::FromDouble(c.value, TRoundingMode::kHalfAwayFromZero).Raw(), c.half_away)
        << c.value;
  }
}

TEST(CurrencyTest, DoublesOutsideTheRangeOrNotNumbersRaise) {
  TCurrency result;
  // The largest amount is a little over 9.22e14, so 1e15 is out of range while 9e14 below still
  // fits. The Try form reports this with false, and FromDouble raises.
  EXPECT_FALSE(TCurrency::TryFromDouble(1e15, result));
  EXPECT_FALSE(TCurrency::TryFromDouble(-1e15, result));
  EXPECT_FALSE(TCurrency::TryFromDouble(std::nan(""), result));
  EXPECT_FALSE(TCurrency::TryFromDouble(INFINITY, result));
  EXPECT_TRUE(TCurrency::TryFromDouble(9e14, result));
  EXPECT_EQ(result, TCurrency::FromInt64(900000000000000));
  try {
    TCurrency::FromDouble(1e300);
    FAIL();
  } catch (const ECurrencyError& error) {
    EXPECT_STREQ(error.what(), "Floating point overflow");
  }
}

TEST(CurrencyTest, ArithmeticOverflowRaisesOnBothSidesOfTheLimit) {
  TCurrency one_unit = TCurrency::FromRaw(1);
  // Evaluated from left to right, this steps back from the limit and returns to it without passing
  // it.
  EXPECT_NO_THROW(kMax - one_unit + one_unit);
  EXPECT_THROW(kMax + one_unit, ECurrencyError);
  EXPECT_NO_THROW(kMin + one_unit - one_unit);
  EXPECT_THROW(kMin - one_unit, ECurrencyError);
  // The range reaches one unit further below zero than above it, so kMin has no positive
  // counterpart, while -kMax is still one unit above kMin.
  EXPECT_THROW(-kMin, ECurrencyError);
  EXPECT_EQ(-kMax, kMin + one_unit);
  EXPECT_THROW(kMax * TCurrency(2), ECurrencyError);
  // Times 10000 this is 9223372036854780000, just above the int64_t maximum of
  // 9223372036854775807. One less, as in the next check, gives 9223372036854770000 and fits.
  EXPECT_THROW(TCurrency::FromInt64(922337203685478), ECurrencyError);
  EXPECT_EQ(TCurrency::FromInt64(922337203685477).Raw(), 9223372036854770000);
}

TEST(CurrencyTest, ProductsAndQuotientsRoundHalfToEven) {
  EXPECT_EQ(TCurrency::Parse("1,5") * TCurrency::Parse("1,5"), TCurrency::Parse("2,25"));
  // 0.0001 * 0.5 = 0.00005: a tie, rounds to the even 0.0000
  EXPECT_EQ((TCurrency::FromRaw(1) * TCurrency::Parse("0,5")).Raw(), 0);
  // 0.0003 * 0.5 = 0.00015: a tie, rounds to the even 0.0002
  EXPECT_EQ((TCurrency::FromRaw(3) * TCurrency::Parse("0,5")).Raw(), 2);
  // 10 / 3 is 33333.33 in raw units and rounds down to 33333; -20 / 3 is -66666.67 and rounds to
  // -66667.
  EXPECT_EQ(TCurrency(10) / TCurrency(3), TCurrency::Parse("3,3333"));
  EXPECT_EQ(TCurrency(-20) / TCurrency(3), TCurrency::Parse("-6,6667"));
  try {
    TCurrency(1) / TCurrency();
    FAIL();
  } catch (const ECurrencyError& error) {
    EXPECT_STREQ(error.what(), "Floating point division by zero");
  }
}

TEST(CurrencyTest, WholeAndDecimalRounding) {
  EXPECT_EQ(TCurrency::Parse("2,5").Round(), 2);
  EXPECT_EQ(TCurrency::Parse("3,5").Round(), 4);
  EXPECT_EQ(TCurrency::Parse("2,5").Round(TRoundingMode::kHalfAwayFromZero), 3);
  EXPECT_EQ(TCurrency::Parse("-2,5").Round(TRoundingMode::kHalfAwayFromZero), -3);
  EXPECT_EQ(TCurrency::Parse("-2,7").Trunc(), -2);
  // 1.125 lies midway between 1.12 and 1.13 and goes to the even last digit 2; 1.135 goes to 1.14
  // for the same reason.
  EXPECT_EQ(TCurrency::Parse("1,125").RoundTo(2), TCurrency::Parse("1,12"));
  EXPECT_EQ(TCurrency::Parse("1,135").RoundTo(2), TCurrency::Parse("1,14"));
  EXPECT_EQ(TCurrency::Parse("1,125").RoundTo(2, TRoundingMode::kHalfAwayFromZero),
            TCurrency::Parse("1,13"));
  EXPECT_EQ(TCurrency::Parse("-1,125").RoundTo(2, TRoundingMode::kHalfAwayFromZero),
            TCurrency::Parse("-1,13"));
  // Rounding happens in one step. Going through 7.5 first would wrongly end at 8.
  EXPECT_EQ(TCurrency::Parse("7,4999").RoundTo(0), TCurrency(7));
}

TEST(CurrencyTest, TextIsTheShortestFormWithTheSettingsSeparator) {
  struct Case {
    int64_t raw;
    const char* text;
  };
  // Trailing zeros are dropped, and raw -5 keeps its sign although its whole part is 0. The
  // minimum is listed because its magnitude does not fit in a positive int64_t.
  const Case cases[] = {
      {0, "0"}, {10000, "1"}, {12300, "1,23"}, {-5, "-0,0005"}, {123456, "12,3456"},
      {std::numeric_limits<int64_t>::max(), "922337203685477,5807"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477,5808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCurrency::FromRaw(c.raw).ToString(), c.text);
    EXPECT_EQ(TCurrency::Parse(c.text).Raw(), c.raw) << c.text;
  }
  EXPECT_EQ(TCurrency::FromRaw(12300).ToString('.'), "1.23");
}

TEST(CurrencyTest, ParsingAcceptsSignsBlanksExponentsAndRoundsExtraDecimals) {
  struct Case {
    const char* text;
    int64_t raw;
  };
  // Extra decimals round half to even: -0.00005 is raw -0.5 and becomes 0, and 0.00015 is raw 1.5
  // and becomes 2. The long decimal is raw 2.5 plus a tiny rest, so its last digit must still push
  // it up to 3. The long run of leading zeros must not count as overflow.
  const Case cases[] = {
      {"  12,5 ", 125000}, {"+3", 30000}, {"-0,00005", 0}, {"0,00015", 2},
      {"0,000151", 2}, {"0,000250000000000000000000000000000000000001", 3},
      {"1,5E2", 1500000}, {"15e-1", 15000}, {",5", 5000}, {"5,", 50000},
      {"000000000000000000000000000000000000000001", 10000},
  };
  for (const Case& c : cases) {
    TCurrency value;
    ASSERT_TRUE(TCurrency::TryParse(c.text, value)) << c.text;
    EXPECT_EQ(value.Raw(), c.raw) << c.text;
  }
  TCurrency dot;
  ASSERT_TRUE(TCurrency::TryParse("2.5", dot, '.'));
  EXPECT_EQ(dot.Raw(), 25000);
}

TEST(CurrencyTest, TextsThatAreNoAmountAreRefused) {
  // The two long amounts lie one unit outside each end of the range.
  for (const char* text : {"", " ", "abc", "1,2,3", "1e", "--1", "1 2", "922337203685477,5808",
                           "-922337203685477,5809", "1e20"}) {
    // The preset 7 shows that a refused text leaves the result as it was.
    TCurrency value = TCurrency(7);
    EXPECT_FALSE(TCurrency::TryParse(text, value)) << text;
    EXPECT_EQ(value, TCurrency(7)) << text;
  }
  try {
    TCurrency::Parse("x1");
    FAIL();
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'x1' is not a valid floating point value");
  }
}

TEST(CurrencyTest, ComparisonsOrderByValue) {
  EXPECT_LT(TCurrency::Parse("-0,0001"), TCurrency());
  EXPECT_GT(TCurrency::Parse("1,0001"), TCurrency(1));
  // 0.5 is exact in binary and is raw 5000, so the way there and back loses nothing.
  EXPECT_EQ(TCurrency::FromDouble(0.5).ToDouble(), 0.5);
}

}  // namespace
