/*
 * Exercises a value holder that keeps one field at a time as null, integer, scaled integer,
 * currency, text, binary or date and time, and converts it on reading. Each test stores content
 * through a setter and reads it back through several As... methods, so a conversion is checked
 * against the same stored content. Null reads as zero or empty, while text that is no number
 * raises EFbError. Scaled amounts stay exact integers, and rounding depends on the reader: AsInt64
 * rounds halves away from zero, AsCurrency rounds them to even.
 */
#include "platform/firebird/fb_value.h"

#include <gtest/gtest.h>

#include "platform/firebird/fb_error.h"
#include "platform/text/format_settings.h"

namespace {

struct ScaledCase {
  int64_t unscaled;
  int scale;
  const char* text;     // with the default decimal separator ","
  int64_t rounded;      // AsInt64: half away from zero
};

class FbValueScaledTest : public ::testing::TestWithParam<ScaledCase> {};

// The text drops trailing zeros but keeps the sign when the whole part is zero: -5 at scale 2
// gives "-0,05" and rounds to 0. INT64_MIN is among the cases because its magnitude does not fit
// in an int64_t.
TEST_P(FbValueScaledTest, ShowsDigitsExactlyAndRoundsHalfAway) {
  const ScaledCase& c = GetParam();
  TFbValue value;
  value.SetScaled(c.unscaled, c.scale);
  EXPECT_EQ(value.AsString(), c.text);
  EXPECT_EQ(value.AsInt64(), c.rounded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FbValueScaledTest,
    ::testing::Values(ScaledCase{1234567890123456, 2, "12345678901234,56", 12345678901235},
                      ScaledCase{-5, 2, "-0,05", 0}, ScaledCase{150, 2, "1,5", 2},
                      ScaledCase{-150, 2, "-1,5", -2}, ScaledCase{-149, 2, "-1,49", -1},
                      ScaledCase{10000, 2, "100", 100}, ScaledCase{0, 4, "0", 0},
                      ScaledCase{42, 0, "42", 42},
                      ScaledCase{INT64_MIN, 2, "-92233720368547758,08", -92233720368547758},
                      ScaledCase{INT64_MAX, 18, "9,223372036854775807", 9}));

TEST(FbValueTest, NullReadsAsZeroAndEmpty) {
  TFbValue value;
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.AsInt64(), 0);
  EXPECT_EQ(value.AsDouble(), 0.0);
  EXPECT_EQ(value.AsString(), "");
  EXPECT_FALSE(value.AsBoolean());
  // Stored first so that Clear has something to remove; a fresh value is null already.
  value.SetInteger(3);
  value.Clear();
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value, TFbValue());
}

TEST(FbValueTest, TextConvertsToNumbersOrRaises) {
  TFbValue value;
  value.SetString(" 42 ");
  EXPECT_EQ(value.AsInteger(), 42);
  value.SetString("2,5");  // the settings' separator
  EXPECT_EQ(value.AsDouble(), 2.5);
  EXPECT_EQ(value.AsInt64(), 3);
  value.SetString("2.5");
  EXPECT_EQ(value.AsDouble(), 2.5);
  // Empty text is not null: it raises here, where a null value reads as 0.
  for (const char* bad : {"", "abc", "1x", "--1"}) {
    value.SetString(bad);
    EXPECT_THROW(value.AsDouble(), EFbError) << bad;
    EXPECT_THROW(value.AsInt64(), EFbError) << bad;
  }
  value.SetString("5000000000");
  EXPECT_EQ(value.AsInt64(), 5000000000);
  EXPECT_THROW(value.AsInteger(), EFbError);
  EXPECT_THROW(value.AsDateTime(), EFbError);
}

TEST(FbValueTest, CurrencyKeepsFourDecimalsExactly) {
  TFbValue value;
  value.SetCurrency(TCurrency::FromRaw(123456781235));
  EXPECT_EQ(value.Scale(), 4);
  EXPECT_EQ(value.Unscaled(), 123456781235);
  EXPECT_EQ(value.AsCurrency().Raw(), 123456781235);
  value.SetScaled(1234567890123456, 2);  // 12345678901234.56 exactly
  EXPECT_EQ(value.AsCurrency().Raw(), INT64_C(123456789012345600));
  // More decimals are rounded exactly, half to even.
  for (const auto& [unscaled, raw] : {std::pair<int64_t, int64_t>{1234550, 12346}, {1234450, 12344},
                                      {1234451, 12345}, {-1234550, -12346}, {-1234450, -12344},
                                      {INT64_MAX, 92233720368547758}}) {
    // Currency holds ten-thousandths, so scale 6 loses two digits. 1234550 is 12345.5 units and
    // goes up to the even 12346, while 1234450 is 12344.5 and goes down to 12344; one digit more,
    // 1234451, is past the half and gives 12345.
    value.SetScaled(unscaled, 6);
    EXPECT_EQ(value.AsCurrency().Raw(), raw) << unscaled;
  }
  // Going from 2 to 4 decimals multiplies by 100, and 10^20 does not fit in 64 bits.
  value.SetScaled(INT64_C(1000000000000000000), 2);  // past the currency range
  EXPECT_THROW(value.AsCurrency(), ECurrencyError);
  EXPECT_THROW(value.SetScaled(1, 19), EFbError);
}

TEST(FbValueTest, DatesAndTimesAsText) {
  TFbValue value;
  // Day 0 is 30.12.1899 and the fraction is the part of the day, so .75 is 18:00 and day -1 is
  // 29.12.1899.
  value.SetDate(45351.75);  // the time part is dropped
  EXPECT_EQ(value.AsDateTime(), 45351);
  EXPECT_EQ(value.AsString(), "29.02.2024");
  value.SetTime(45351.75);  // the date part is dropped
  EXPECT_EQ(value.AsDateTime(), 0.75);
  EXPECT_EQ(value.AsString(), "18:00:00");
  value.SetDateTime(2.5);
  EXPECT_EQ(value.AsString(), "01.01.1900 12:00:00");
  value.SetDate(-1);
  EXPECT_EQ(value.AsString(), "29.12.1899");
}

TEST(FbValueTest, EqualityComparesKindAndContent) {
  TFbValue a;
  TFbValue b;
  a.SetScaled(150, 2);
  b.SetScaled(15, 1);
  EXPECT_FALSE(a == b);  // the same amount, another scale: not the same value
  b.SetScaled(150, 2);
  EXPECT_TRUE(a == b);
  a.SetString("x");
  b.SetBinary("x");
  EXPECT_FALSE(a == b);
}

}  // namespace
