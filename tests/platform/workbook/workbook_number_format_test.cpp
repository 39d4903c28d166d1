// Which number formats make a cell a date, and the two date systems.
#include "platform/workbook/workbook_number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text/text_format.h"

namespace {

// Checks the functions that turn a spreadsheet number into a date: two that decide from a format
// id or a format code whether a cell is a date, and SerialToDateTime, which converts the serial.
// That function takes the serial, a flag for the 1904 system and an output value, and reports
// refusal by returning false. Each test is a table or a short list of calls and shares no state
// with the others.
TEST(WorkbookNumberFormat, BuiltInDateFormatsAreFourteenToTwentyTwoAndTheTimes) {
  for (int id = 0; id < 200; ++id) {
    const bool expected = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
    EXPECT_EQ(IsBuiltInDateFormat(id), expected) << id;
  }
}

// A letter after a backslash, '_' or '*' belongs to that sign, so "0_m" is no date. "[h]" alone is
// none either, while "[h]:mm:ss" is one through the letters after the bracket.
TEST(WorkbookNumberFormat, DateLettersCountOnlyOutsideQuotesBracketsAndEscapes) {
  const struct {
    const char* code;
    bool is_date;
  } cases[] = {
      {"dd.mm.yyyy", true},
      {"DD/MM/YY", true},
      {"d-mmm", true},
      {"mmm yyyy", true},
      {"yyyy", true},
      {"h:mm", true},
      {"[h]:mm:ss", true},
      {"ss.0", true},
      {"[$-402]d mmmm yyyy \"г.\"", true},
      {"dd\\.mm\\.yyyy", true},
      {"General", false},
      {"0.00", false},
      {"#,##0.00", false},
      {"0.00E+00", false},
      {"@", false},
      {"#,##0.00\" лв.\"", false},
      {"[Red]0.00;[Blue]-0.00", false},
      {"0.00 \"dd\"", false},
      {"0\\d", false},
      {"0_m", false},
      {"*m0", false},
      {"[h]", false},
      {"\"unterminated d", false},
      {"[unterminated d", false},
      {"", false},
      {"0;-0;\"zero\";@", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDateFormatCode(c.code), c.is_date) << c.code;
}

// Serial 60 is left out of the table: 59 is 28 February 1900 and 61 is 1 March, so no real day
// lies between them.
TEST(WorkbookNumberFormat, SerialsOfThe1900SystemSkipTheLeapDayThatNeverWas) {
  const struct {
    double serial;
    int year, month, day;
  } cases[] = {
      {1, 1900, 1, 1},   {59, 1900, 2, 28}, {61, 1900, 3, 1},
      {45292, 2024, 1, 1}, {2958465, 9999, 12, 31},
  };
  for (const auto& c : cases) {
    double value = -1;
    ASSERT_TRUE(SerialToDateTime(c.serial, false, value)) << c.serial;
    EXPECT_EQ(value, EncodeDate(c.year, c.month, c.day)) << c.serial;
  }
  double value = -1;
  ASSERT_TRUE(SerialToDateTime(45292.75, false, value));
  EXPECT_DOUBLE_EQ(value, EncodeDate(2024, 1, 1) + 0.75);
  ASSERT_TRUE(SerialToDateTime(0.5, false, value));
  EXPECT_EQ(value, 0.5);  // a time of day alone
}

TEST(WorkbookNumberFormat, SerialsOfThe1904SystemCountFromItsFirstDay) {
  double value = -1;
  ASSERT_TRUE(SerialToDateTime(0, true, value));
  EXPECT_EQ(value, EncodeDate(1904, 1, 1));
  ASSERT_TRUE(SerialToDateTime(43830, true, value));
  EXPECT_EQ(value, EncodeDate(2024, 1, 1));
  ASSERT_TRUE(SerialToDateTime(2957003, true, value));
  EXPECT_EQ(value, EncodeDate(9999, 12, 31));
  // The systems lie 1462 days apart (45292 - 43830), so the last serial here is 2958465 - 1462 =
  // 2957003 and the next one is refused.
  EXPECT_FALSE(SerialToDateTime(2957004, true, value));
}

TEST(WorkbookNumberFormat, SerialsNoDateCanShowAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double serial : {-1.0, -0.001, 2958466.0, 1e300, inf, -inf, std::nan("")}) {
    // A refused serial must leave the caller's value as it was, hence the 42 that is looked for
    // afterwards.
    double value = 42;
    EXPECT_FALSE(SerialToDateTime(serial, false, value)) << serial;
    EXPECT_EQ(value, 42) << serial;
  }
}

}  // namespace
