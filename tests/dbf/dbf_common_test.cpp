// Common helpers: folder resolution, number texts and time stamps.
#include "dbf/base/dbf_common.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/text/text_format.h"

namespace {

// The result ends with a slash whether or not the inputs do, "." and ".." are resolved, and an
// absolute path replaces the base. Going up from the root stays at the root.
TEST(DbfCommonTest, CompletePathResolvesRelativeFoldersBelowTheBase) {
  struct Case {
    const char* base;
    const char* path;
    const char* result;
  };
  const Case cases[] = {
      {"/opt/mirol/", "", "/opt/mirol/"},
      {"/opt/mirol/", "data", "/opt/mirol/data/"},
      {"/opt/mirol", "data/", "/opt/mirol/data/"},
      {"/opt/mirol/", "../x/./y", "/opt/x/y/"},
      {"/opt/mirol/", "/srv/exports", "/srv/exports/"},
      {"/opt/mirol/", "/srv/exports/", "/srv/exports/"},
      {"/", "../..", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompletePath(c.base, c.path), c.result) << c.base << " + " << c.path;
}

TEST(DbfCommonTest, CompleteFileNameKeepsTheName) {
  EXPECT_EQ(CompleteFileName("/opt/mirol/", "OBRTMF.DBF"), "/opt/mirol/OBRTMF.DBF");
  EXPECT_EQ(CompleteFileName("/opt/mirol/", "sub/../d/OBRTMF.DBF"), "/opt/mirol/d/OBRTMF.DBF");
  EXPECT_EQ(CompleteFileName("/opt/mirol/", "/x/y.dbf"), "/x/y.dbf");
}

TEST(DbfCommonTest, IntToFixedTextPadsWithZerosAfterTheSign) {
  struct Case {
    int64_t value;
    int width;
    const char* text;  // nullptr: does not fit
  };
  // The width includes the sign: -42 in 5 places leaves four for digits and gives "-0042", while
  // -12345 needs six and is refused. INT64_MIN has 19 digits plus the sign, so it fits 20 and not
  // 19; its magnitude does not fit an int64_t.
  const Case cases[] = {
      {42, 5, "00042"},     {-42, 5, "-0042"},    {0, 3, "000"},
      {12345, 5, "12345"},  {123456, 5, nullptr}, {-1234, 5, "-1234"},
      {-12345, 5, nullptr}, {INT64_MIN, 20, "-9223372036854775808"},
      {INT64_MIN, 19, nullptr},
  };
  for (const Case& c : cases) {
    char text[32] = {};
    const bool fits = IntToFixedText(c.value, c.width, text);
    EXPECT_EQ(fits, c.text != nullptr) << c.value;
    // The text is compared by width, so no terminating zero is expected from the function.
    if (c.text != nullptr) EXPECT_EQ(std::string(text, static_cast<size_t>(c.width)), c.text);
  }
}

TEST(DbfCommonTest, IntToDigitsWritesTheMagnitude) {
  char text[24];
  // The return value is the number of digits; the sign is dropped, so -907 gives 3.
  EXPECT_EQ(IntToDigits(-907, text), 3);
  EXPECT_EQ(std::string(text, 3), "907");
  EXPECT_EQ(IntToDigits(0, text), 1);
  EXPECT_EQ(text[0], '0');
  EXPECT_EQ(IntToDigits(INT64_MAX, text), 19);
}

TEST(DbfCommonTest, MillisecondsCountFromTheFirstDayOfYearOne) {
  // Date-time 0.0 is 1899-12-30, which is day 693594 when 0001-01-01 is day 1. The value 1.5 is
  // thus day 693595 plus half a day, 43200000 ms.
  EXPECT_DOUBLE_EQ(Milliseconds(0.0), 693594.0 * 86400000.0);
  EXPECT_DOUBLE_EQ(Milliseconds(EncodeDate(1, 1, 1)), 86400000.0);
  EXPECT_DOUBLE_EQ(Milliseconds(1.5), 693595.0 * 86400000.0 + 43200000.0);
  // A negative date-time keeps its fraction as the time of day.
  EXPECT_DOUBLE_EQ(Milliseconds(-1.25), 693593.0 * 86400000.0 + 21600000.0);
  // The values go there and back, with negative ones included because their fraction counts
  // forward within the day. The tolerance of 1e-8 days is about 0.86 ms.
  for (double value : {0.0, 1.5, -1.25, 45306.123456, -700.75}) {
    EXPECT_NEAR(DateTimeFromMilliseconds(Milliseconds(value)), value, 1e-8) << value;
  }
}

}  // namespace
