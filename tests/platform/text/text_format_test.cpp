// Number and date texts under the default settings (decimal ',', thousands
// ' ', dates "dd.mm.yyyy") and under changed ones.
#include "platform/text/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text/format_settings.h"

namespace {

// Restores the process-wide settings that a test changes.
class TextFormatTest : public ::testing::Test {
 protected:
  // Runs after the test body even when an ASSERT has left it early, so no changed setting reaches
  // the next test.
  ~TextFormatTest() override { FormatSettings() = saved_; }

  // Copied while the fixture is constructed, before the test body runs. GoogleTest builds a new
  // fixture for each test.
  TFormatSettings saved_ = FormatSettings();
};

struct TFloatCase {
  double value;
  const char* text;
};

TEST_F(TextFormatTest, FloatToStrWritesShortestTextOfFifteenDigits) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows show three rules. Rounding to fifteen digits hides binary noise: 0.1 + 0.2 is
  // 0.30000000000000004 and becomes "0,3". A number with more than fifteen digits before the
  // separator takes an exponent, so 999999999999999 is written out and 1e15 is not. At the small
  // end 0.0001 is still written out, while 0.00001 becomes "1E-5". Negative zero loses its sign.
  const TFloatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.5, "1,5"},
      {-1.5, "-1,5"},
      {100, "100"},
      {0.1 + 0.2, "0,3"},
      {1234567.891, "1234567,891"},
      {2.0 / 3.0, "0,666666666666667"},
      {-2.0 / 3.0, "-0,666666666666667"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {123456789012345678.0, "1,23456789012346E17"},
      {0.0001, "0,0001"},
      {0.00012, "0,00012"},
      {0.00001, "1E-5"},
      {-1.5e-7, "-1,5E-7"},
      {1.7976931348623157e308, "1,79769313486232E308"},
      {std::nan(""), "NAN"},
      {inf, "INF"},
      {-inf, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

TEST_F(TextFormatTest, FloatToStrTakesTheSeparatorGivenOrTheSettings) {
  // An explicit separator wins over the settings, which still hold ',' at this point.
  EXPECT_EQ(FloatToStr(12.25, '.'), "12.25");
  FormatSettings().decimal_separator = '.';
  EXPECT_EQ(FloatToStr(12.25), "12.25");
  EXPECT_EQ(FloatToStr(1.5e20), "1.5E20");
}

struct TFormatCase {
  const char* format;
  double value;
  const char* text;
};

TEST_F(TextFormatTest, FormatFloatFollowsTheDisplayFormat) {
  // In "### ### ##0.00" the blanks are literal text: they vanish beside unused places, and surplus
  // digits pile up in front, as in "1234 567 890,10". The ',' in "#,##0" groups by thousands at
  // any length. Ties go away from zero, but on the stored value: 0.125 is exact and gives "0,13",
  // 2.675 is stored slightly lower and gives "2,67". Sections are chosen after rounding, so 0.001
  // under "0.00" takes the zero section. An empty negative section falls back to the first with a
  // minus, while a filled one writes no minus itself.
  const TFormatCase cases[] = {
      {"### ### ##0.00", 1234567.89, "1 234 567,89"},
      {"### ### ##0.00", 1234.5, "1 234,50"},
      {"### ### ##0.00", -1234.5, "-1 234,50"},
      {"### ### ##0.00", 0, "0,00"},
      {"### ### ##0.00", 0.5, "0,50"},
      {"### ### ##0.00", 1234567890.1, "1234 567 890,10"},
      {"#,##0.00", 1234567.891, "1 234 567,89"},
      {"#,##0.00", -1234567.891, "-1 234 567,89"},
      {"#,##0.00", 0.5, "0,50"},
      {"#,##0", 999.5, "1 000"},
      {"#,##0", 123, "123"},
      {"0.00", 0.125, "0,13"},   // exact tie: away from zero
      {"0.00", -0.125, "-0,13"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.4, "0"},
      {"0.00", 2.675, "2,67"},   // the double lies below the tie
      {"0.00", -0.001, "0,00"},  // no minus on a zero result
      {"0.00", 1e-10, "0,00"},
      {"#.##", 0.5, ",5"},
      {"#", 0, ""},
      {"0.##", 1.0, "1"},
      {"0.0#", 1.25, "1,25"},
      {"0.0#", 1.2, "1,2"},
      {"0.0#", 1.0, "1,0"},
      {"00000", 42, "00042"},
      {"0", 1e17, "100000000000000000"},
      {"0", 1e20, "1E20"},  // beyond 18 digits: the general form
      {"0", 1234567890123.0, "1234567890123"},
      {"0.00;(0.00)", -5, "(5,00)"},
      {"0.00;(0.00)", 5, "5,00"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;(0.00);'zero'", 0.001, "zero"},
      {"0.00;;'zero'", -2, "-2,00"},
      {"'Sum: '0.00", 3, "Sum: 3,00"},
      {"0.00\" pcs\"", 3, "3,00 pcs"},
      {"0.00E+00", 12345, "1,23E+04"},
      {"0.00E+00", 0.00012345, "1,23E-04"},
      {"0.00E-00", 12345, "1,23E04"},
      {"0.00E+00", 0, "0,00E+00"},
      {"", 1.5, "1,5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
  }
}

// The exact form takes a count of units: 99 999 999 999 999,99 as a double
// is ...,984375 and showed as ...,98.
TEST_F(TextFormatTest, FormatFloatOfAnExactNumberShowsEveryDigit) {
  // The number meant is units divided by ten to the power of decimals: 12345 with 2 decimals is
  // 123,45.
  struct Case {
    const char* format;
    std::int64_t units;
    int decimals;
    const char* text;
  };
  // 26750 with 4 decimals is exactly 2.675, so the tie is real and gives "2,68", where the double
  // 2.675 above gives "2,67". The smallest 64-bit value is included because its magnitude does not
  // fit a signed 64-bit integer, so it cannot simply be negated.
  const Case cases[] = {
      {"#,##0.00", 999999999999999900, 4, "99 999 999 999 999,99"},
      {"### ### ##0.00", 703687441776640100, 4, "70368744 177 664,01"},
      {"#,##0.00", std::numeric_limits<std::int64_t>::min(), 4, "-922 337 203 685 477,58"},
      {"#,##0.00", std::numeric_limits<std::int64_t>::max(), 4, "922 337 203 685 477,58"},
      {"0.00", 26750, 4, "2,68"},    // an exact tie: away from zero
      {"0.00", -26750, 4, "-2,68"},
      {"0.00", -10, 4, "0,00"},      // no minus on a zero result
      {"0.00", 12345, 2, "123,45"},
      {"#,##0", 9995000, 4, "1 000"},
      {"0.0#", 12000, 4, "1,2"},
      {"0.00;(0.00);'zero'", 0, 4, "zero"},
      {"0.00;(0.00)", -50000, 4, "(5,00)"},
      {"0.00E+00", 123450000, 4, "1,23E+04"},
      {"", 12345000, 4, "1234,5"},   // no format: every digit
      {"", -50, 4, "-0,005"},
      {"", 0, 4, "0"},
  };
  for (const Case& c : cases) {
    // The third argument selects the exact overload; the units stay an integer and do not pass
    // through a double on the call.
    EXPECT_EQ(FormatFloat(c.format, c.units, c.decimals), c.text) << c.format << " " << c.units;
  }
}

TEST_F(TextFormatTest, FormatFloatWritesTheSettingsSeparators) {
  FormatSettings().decimal_separator = '.';
  FormatSettings().thousand_separator = ',';
  // In the format ',' and '.' are fixed marks for grouping and the decimal place. The characters
  // written come from the settings.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891), "1,234,567.89");
}

// The precision is the number of significant digits. The digits field depends on the format:
// decimals for fixed and number, the least count of exponent digits for exponent and general.
struct TFloatFCase {
  double value;
  TFloatFormat format;
  int precision;
  int digits;
  const char* text;
};

TEST_F(TextFormatTest, FloatToStrFWritesEachFormat) {
  // 1e20 does not fit fifteen digits, so the fixed format changes to an exponent with all fifteen
  // written. The general format does the same when the whole part is too long: 12345.678 with
  // precision 4 becomes "1,235E04", without the plus sign that the exponent format writes.
  const TFloatFCase cases[] = {
      {1234.5678, TFloatFormat::kFixed, 15, 2, "1234,57"},
      {1234.5678, TFloatFormat::kNumber, 15, 2, "1 234,57"},
      {-1234.5678, TFloatFormat::kNumber, 15, 0, "-1 235"},
      {0.5, TFloatFormat::kFixed, 15, 0, "1"},
      {-0.001, TFloatFormat::kFixed, 15, 2, "0,00"},
      {1e20, TFloatFormat::kFixed, 15, 2, "1,00000000000000E+20"},
      {1234.5678, TFloatFormat::kExponent, 4, 2, "1,235E+03"},
      {-0.00012, TFloatFormat::kExponent, 3, 0, "-1,20E-4"},
      {1234.5678, TFloatFormat::kGeneral, 4, 0, "1235"},
      {12345.678, TFloatFormat::kGeneral, 4, 2, "1,235E04"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.text) << c.value;
  }
}

TEST_F(TextFormatTest, CurrToStrKeepsFourDecimalsWithoutTrailingZeros) {
  // Rounding to four decimals comes before the trailing zeros are dropped: 1.23456 becomes 1,2346,
  // and 0.00004 becomes 0,0000 and then "0".
  const TFloatCase cases[] = {
      {0, "0"},
      {12.5, "12,5"},
      {100, "100"},
      {-7.1, "-7,1"},
      {1.23456, "1,2346"},
      {0.00004, "0"},
      {1234567.1234, "1234567,1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrToStr(c.value), c.text) << c.value;
}

TEST_F(TextFormatTest, StrToCurrRoundsToFourDecimals) {
  EXPECT_DOUBLE_EQ(StrToCurr("12,5"), 12.5);
  EXPECT_DOUBLE_EQ(StrToCurr("1,234567"), 1.2346);
  // With ',' as the decimal separator a point is an error, not a second accepted spelling.
  EXPECT_THROW(StrToCurr("12.5"), EConvertError);
}

// The value is read only where valid is true; in the other rows it is a filler.
struct TParseCase {
  const char* text;
  bool valid;
  double value;
};

TEST_F(TextFormatTest, StrToFloatReadsTheSettingsSeparator) {
  // Digits may be missing on one side of the separator but not on both. Underflow is accepted as
  // 0, whether it comes from an exponent ("1E-999") or from a long run of zeros, while overflow
  // ("1E999") is refused. Thousands separators, hexadecimal, "inf" and "nan" are refused, although
  // the C library's strtod would read the last three.
  const TParseCase cases[] = {
      {"1,5", true, 1.5},
      {" 1,5 ", true, 1.5},
      {"-1,5e3", true, -1500},
      {"+2", true, 2},
      {",5", true, 0.5},
      {"5,", true, 5},
      {"1E-999", true, 0},
      {"0,0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       true, 0},
      {"1.5", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {",", false, 0},
      {"-", false, 0},
      {"1,5,6", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1E999", false, 0},
      {"1 000", false, 0},
      {"--1", false, 0},
      {"0x10", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -42, so finding it afterwards proves that a failed conversion left the output
    // alone.
    double value = -42;
    EXPECT_EQ(TryStrToFloat(c.text, value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    } else {
      EXPECT_EQ(value, -42) << "output touched for " << c.text;
    }
  }
}

TEST_F(TextFormatTest, StrToFloatWithAnExplicitSeparatorIgnoresTheSettings) {
  EXPECT_DOUBLE_EQ(StrToFloat("12.5", '.'), 12.5);
  // The separator passed in replaces the one in the settings, so ',' is now the refused character.
  EXPECT_THROW(StrToFloat("12,5", '.'), EConvertError);
  double value = 0;
  EXPECT_TRUE(TryStrToFloat("-0.25E2", value, '.'));
  EXPECT_DOUBLE_EQ(value, -25);
}

TEST_F(TextFormatTest, StrToFloatNamesTheTextInItsError) {
  try {
    StrToFloat("abc");
    // Reached only if nothing was thrown. Without it a missing error would let the test pass
    // unnoticed.
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
}

TEST_F(TextFormatTest, FloatTextRoundTrips) {
  // Each value has at most fifteen significant digits, which is what makes the round trip
  // possible; 2.0 / 3.0 would lose its last digits. The small and large ones pass through the
  // exponent form.
  const double values[] = {0.1, -123.456, 1e-3, 98765.4321, 123456789012345.0, 3.0e-9, 7e30};
  for (double value : values) {
    EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(value)), value) << value;
  }
}

// The value is a long long so that the same rows can serve the 32-bit and the 64-bit test.
struct TIntCase {
  const char* text;
  bool valid;
  long long value;
};

TEST_F(TextFormatTest, StrToIntReadsDecimalAndHexadecimal) {
  // Hexadecimal text describes the bits, so "$FFFFFFFF" fills all 32 and reads as -1, while
  // "$100000000" needs a 33rd and is refused. Decimal text must lie in the signed range. The sign
  // goes before the prefix, not after it. Leading blanks are skipped, but a trailing one is an
  // error.
  const TIntCase cases[] = {
      {"12", true, 12},
      {"  -12", true, -12},
      {"+7", true, 7},
      {"007", true, 7},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"0x10", true, 16},
      {"0X10", true, 16},
      {"x1F", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$100000000", false, 0},
      {"12 ", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"abc", false, 0},
      {"1.0", false, 0},
      {"--1", false, 0},
      {"+-1", false, 0},
      {"$-1", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    int value = -42;
    EXPECT_EQ(TryStrToInt(c.text, value), c.valid) << c.text;
    EXPECT_EQ(value, c.valid ? c.value : -42) << c.text;
  }
}

TEST_F(TextFormatTest, StrToInt64TakesTheWholeRange) {
  // The magnitude of the smallest value is one more than the largest, so it cannot be read as a
  // positive number and then negated. 4294967296 is 2^32, which would turn to 0 if cut to 32 bits.
  const TIntCase cases[] = {
      {"9223372036854775807", true, std::numeric_limits<long long>::max()},
      {"-9223372036854775808", true, std::numeric_limits<long long>::min()},
      {"9223372036854775808", false, 0},
      {"$FFFFFFFFFFFFFFFF", true, -1},
      {"4294967296", true, 4294967296LL},
  };
  for (const auto& c : cases) {
    std::int64_t value = -42;
    EXPECT_EQ(TryStrToInt64(c.text, value), c.valid) << c.text;
    EXPECT_EQ(value, c.valid ? c.value : -42) << c.text;
  }
}

TEST_F(TextFormatTest, StrToIntNamesTheTextInItsError) {
  try {
    StrToInt("12a");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64("x"), EConvertError);
}

TEST_F(TextFormatTest, IntToStrWritesTheSign) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-15), "-15");
  // This value has no positive counterpart in 64 bits, so dropping the sign by plain negation
  // would overflow.
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

struct TDateCase {
  int year, month, day;
  double value;
};

TEST_F(TextFormatTest, EncodeDateCountsDaysFrom1899December30) {
  // Day 0 is 1899-12-30, hence 1900-01-01 is 2. The last two rows are the first and last days of
  // the calendar.
  const TDateCase cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 29, -1},     {1900, 1, 1, 2},
      {2024, 3, 5, 45356}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year << "-" << c.month << "-" << c.day;
    int y = 0, m = 0, d = 0;
    DecodeDate(c.value, y, m, d);
    // Packing the parts into one number, such as 20240305, checks all three at once.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
  }
}

TEST_F(TextFormatTest, EncodeDateRefusesDatesThatDoNotExist) {
  // 1900 is divisible by 100 but not by 400 and so has no 29 February, while 2000, accepted below,
  // has one. The years run from 1 to 9999.
  const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1},
                        {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const auto& b : bad) {
    TDateTime value = -42;
    EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], value)) << b[0] << "-" << b[1] << "-" << b[2];
    EXPECT_EQ(value, -42);
    EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError);
  }
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, value));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, value));
  try {
    EncodeDate(2023, 2, 29);
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
}

TEST_F(TextFormatTest, ConsecutiveDaysDecodeToConsecutiveCalendarDates) {
  // The day just before the loop starts, so that the first step is checked like the others.
  int prev_y = 1599, prev_m = 12, prev_d = 31;
  // The span takes in two full 400-year cycles of the calendar, with century years of both kinds.
  // Whole days are exact in a double, so adding 1 repeatedly does not drift.
  for (TDateTime value = EncodeDate(1600, 1, 1); value <= EncodeDate(2400, 12, 31); value += 1) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    const bool next_day = y == prev_y && m == prev_m && d == prev_d + 1;
    const bool next_month = y == prev_y && m == prev_m + 1 && d == 1;
    const bool next_year = y == prev_y + 1 && m == 1 && d == 1 && prev_m == 12 && prev_d == 31;
    ASSERT_TRUE(next_day || next_month || next_year) << y << "-" << m << "-" << d;
    // Closes a gap in the step check. Going from 28 February to 1 March in a leap year would pass
    // as next_month, but encoding 1 March would then give a value one day higher.
    ASSERT_EQ(EncodeDate(y, m, d), value);
    prev_y = y, prev_m = m, prev_d = d;
  }
}

TEST_F(TextFormatTest, DecodeDateGivesZerosOutsideTheCalendar) {
  // The first two values lie one day outside each end: the calendar runs from -693593 to 2958465.
  const double values[] = {-693594, 2958466, 1e300, std::nan("")};
  for (double value : values) {
    // Starting from -1 shows that the zeros were written; untouched variables would add up to -3.
    int y = -1, m = -1, d = -1;
    DecodeDate(value, y, m, d);
    EXPECT_EQ(y + m + d, 0) << value;
  }
}

TEST_F(TextFormatTest, TimeIsTheFractionOfTheDay) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  int h = 0, n = 0, s = 0, z = 0;
  DecodeTime(EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 7), h, n, s, z);
  // Packed as hours, minutes, seconds and milliseconds, here 130405007. The largest, 235959999,
  // still fits an int.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 13 * 10000000 + 4 * 100000 + 5 * 1000 + 7);
  // The last millisecond of the day must not be rounded up to 24:00.
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 23 * 10000000 + 59 * 100000 + 59 * 1000 + 999);
  const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& b : bad) EXPECT_THROW(EncodeTime(b[0], b[1], b[2], b[3]), EConvertError);
}

TEST_F(TextFormatTest, NegativeValuesCountTheirTimeForwardFromMidnight) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
  // The whole part gives 1899-12-29 and the fraction 0.25 gives 06:00 on that day, not six hours
  // before it.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
}

TEST_F(TextFormatTest, DayOfWeekStartsOnSunday) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);  // Tuesday
  // The time of day must not count: late on Saturday is still 7.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 9) + 0.99), 7);
  // This date is -693593, and -693593 % 7 is -5 in C++. Days before the start need the remainder
  // brought back into the range 1 to 7.
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);     // Monday
}

TEST_F(TextFormatTest, FormatDateTimeWritesEachLetter) {
  // Fixes the language of the month and day names, which otherwise come from the settings in use.
  FormatSettings().local_names = EnglishCalendarNames();
  const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 7);
  const TDateTime early = EncodeDate(2009, 11, 9) + EncodeTime(0, 4, 0, 0);
  // "mm" is the month on its own but the minutes after an hour, so "hh:mm" gives 13:04 and "mm"
  // gives 03; "nn" is the minutes in these rows regardless. An am/pm mark switches the hour to the
  // 12-hour clock: 13 becomes 1 and 0 becomes 12. "c" leaves the time out at midnight. Quoted text
  // and characters without a meaning are copied, and a day beyond the calendar gives the year
  // "0000".
  const struct {
    const char* format;
    TDateTime value;
    const char* text;
  } cases[] = {
      {"dd.mm.yyyy", value, "05.03.2024"},
      {"d/m/yy", value, "5.3.24"},
      {"yyyy-mm-dd hh:nn:ss.zzz", value, "2024-03-05 13:04:05.007"},
      {"YYYY-MM-DD HH:NN:SS", value, "2024-03-05 13:04:05"},
      {"h:n:s z", value, "13:4:5 7"},
      {"hh:mm", value, "13:04"},
      {"hh:mm:ss", early, "00:04:00"},
      {"mm", value, "03"},
      {"h:nn am/pm", value, "1:04 pm"},
      {"h:nn AM/PM", early, "12:04 AM"},
      {"h a/p", value, "1 p"},
      {"hh ampm", value, "01 PM"},
      {"mmm mmmm", value, "Mar March"},
      {"ddd dddd", value, "Tue Tuesday"},
      {"'Year' yyyy", value, "Year 2024"},
      {"\"dd\" dd", value, "dd 05"},
      {"c", value, "05.03.2024 13:04:05"},
      {"c", EncodeDate(2024, 3, 5), "05.03.2024"},
      {"ddddd", value, "05.03.2024"},
      {"t", value, "13:04"},
      {"tt", value, "13:04:05"},
      {"yyyy", 1e9, "0000"},
      {"x_#", value, "x_#"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.text) << c.format;
}

TEST_F(TextFormatTest, MonthNamesComeFromTheUsersLanguage) {
  const TDateTime value = EncodeDate(2024, 3, 5);
  // Unlike the test above, this one leaves local_names as it is, so the default names are what it
  // checks.
  EXPECT_EQ(FormatDateTime("mmmm", value), "\xEC\xE0\xF0\xF2");  // "март" in 1251
  EXPECT_EQ(FormatDateTime("dddd", value), "\xE2\xF2\xEE\xF0\xED\xE8\xEA");  // "вторник"
}

TEST_F(TextFormatTest, DateAndTimeTextsFollowTheSettings) {
  const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0);
  EXPECT_EQ(DateToStr(value), "05.03.2024");
  EXPECT_EQ(TimeToStr(value), "13:04:05");
  EXPECT_EQ(DateTimeToStr(value), "05.03.2024 13:04:05");
  // At midnight the time is left out, so the text is the same as that of DateToStr.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05.03.2024");
  FormatSettings().short_date_format = "yyyy/mm/dd";
  // The '/' in the format is a placeholder for this character, so "yyyy/mm/dd" writes
  // "2024-03-05". Reading takes both the order and the separator from the same settings.
  FormatSettings().date_separator = '-';
  EXPECT_EQ(DateToStr(value), "2024-03-05");
  TDateTime parsed = 0;
  EXPECT_TRUE(TryStrToDate("2024-03-05", parsed));
  EXPECT_EQ(parsed, EncodeDate(2024, 3, 5));
}

TEST_F(TextFormatTest, StrToDateReadsTheShortDateOrder) {
  int this_year = 0, m = 0, d = 0;
  // A date without a year means the current one, so the expected value for "5.3" has to be
  // computed when the test runs.
  DecodeDate(Date(), this_year, m, d);
  const struct {
    const char* text;
    bool valid;
    TDateTime value;
  } cases[] = {
      {"05.03.2024", true, EncodeDate(2024, 3, 5)},
      {"5.3.2024", true, EncodeDate(2024, 3, 5)},
      {" 5 . 3 . 2024 ", true, EncodeDate(2024, 3, 5)},
      {"5.3", true, EncodeDate(this_year, 3, 5)},
      {"5.3.24", true, EncodeDate(2024, 3, 5)},
      {"29.02.2024", true, EncodeDate(2024, 2, 29)},
      {"31.02.2024", false, 0},
      {"29.02.2023", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"5", false, 0},
      {"5.3.2024x", false, 0},
      {"5..2024", false, 0},
      {"05/03/2024", false, 0},
      {"5.3.2024 13:00", false, 0},
      {"5.3.12345", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime value = -42;
    EXPECT_EQ(TryStrToDate(c.text, value), c.valid) << c.text;
    // A refused text must leave the -42 in place, even when its parts were numbers, as in
    // "31.02.2024".
    EXPECT_EQ(value, c.valid ? c.value : -42) << c.text;
  }
  try {
    StrToDate("abc");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid date");
  }
}

TEST_F(TextFormatTest, StrToTimeReadsHoursMinutesAndOptionalParts) {
  const struct {
    const char* text;
    bool valid;
    TDateTime value;
  } cases[] = {
      {"13:04:05", true, EncodeTime(13, 4, 5, 0)},
      {"13:04", true, EncodeTime(13, 4, 0, 0)},
      {"13:04:05,123", true, EncodeTime(13, 4, 5, 123)},
      {"1:04 PM", true, EncodeTime(13, 4, 0, 0)},
      {"12:00 am", true, 0},
      {"12:30 PM", true, EncodeTime(12, 30, 0, 0)},
      {"5 PM", true, EncodeTime(17, 0, 0, 0)},
      {"25:00", false, 0},
      {"13:60", false, 0},
      {"13", false, 0},
      {"13:04 PM", false, 0},
      {"13:", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime value = -42;
    EXPECT_EQ(TryStrToTime(c.text, value), c.valid) << c.text;
    EXPECT_EQ(value, c.valid ? c.value : -42) << c.text;
  }
  EXPECT_THROW(StrToTime("x"), EConvertError);
}

TEST_F(TextFormatTest, StrToDateTimeReadsWhatDateTimeToStrWrites) {
  // The 1850 date is negative, so its time is subtracted: the whole part still names 2 January and
  // the 0.75 counts forward to 18:00. All times are whole seconds, because the text carries no
  // milliseconds and the comparison is exact.
  const TDateTime values[] = {
      EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0),
      EncodeDate(2024, 3, 5),
      EncodeDate(1850, 1, 2) - EncodeTime(18, 0, 0, 0),  // 1850-01-02 18:00
      EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0),
  };
  for (TDateTime value : values) {
    const std::string text = DateTimeToStr(value);
    EXPECT_EQ(StrToDateTime(text), value) << text;
  }
  // A time alone belongs to day 0, so the result is just the fraction.
  EXPECT_EQ(StrToDateTime("12:30"), EncodeTime(12, 30, 0, 0));
  EXPECT_THROW(StrToDateTime("05.03.2024 x"), EConvertError);
  try {
    StrToDateTime("now");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'now' is not a valid date and time");
  }
}

TEST_F(TextFormatTest, NowLiesWithinToday) {
  const TDateTime today = Date();
  const TDateTime now = Now();
  // Date() must be a whole number of days, with no time left in it.
  EXPECT_EQ(today, std::floor(today));
  // Midnight may pass between the two calls.
  EXPECT_GE(now, today);
  // If the day changes after the first call, Now() is already past today + 1, so the limit allows
  // one more day.
  EXPECT_LT(now, today + 2);
}

}  // namespace
