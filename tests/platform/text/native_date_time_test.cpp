// The native date and time forms of field buffers and their conversions
// from and to TDateTime.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/native_date_time.h"

namespace {

TEST(NativeDateTimeTest, DayNumbersCountFromTheFirstOfJanuaryOfYearOne) {
  // The native number is the TDateTime day plus kDateDelta. 0001-01-01 is -693593 as a TDateTime,
  // and -693593 + 693594 = 1.
  EXPECT_EQ(DateTimeToNativeDate(EncodeDate(1, 1, 1)), 1);
  EXPECT_EQ(DateTimeToNativeDate(0), kDateDelta);  // 1899-12-30
  EXPECT_EQ(DateTimeToNativeDate(EncodeDate(2024, 2, 29)), 45351 + kDateDelta);
  EXPECT_EQ(NativeDateToDateTime(1), EncodeDate(1, 1, 1));
  // Far below the calendar (damaged data): the subtraction overflowed 32 bits.
  EXPECT_EQ(NativeDateToDateTime(-2147483647), -2147483647.0 - kDateDelta);
  // The time comes first in TTimeStamp and the day number second, so this stamp is midnight of a
  // far negative day.
  EXPECT_EQ(TimeStampToDateTime(TTimeStamp{0, -2147483647}), -2147483647.0 - kDateDelta);
}

TEST(NativeDateTimeTest, TimesAreMillisecondsRoundedHalfToEven) {
  EXPECT_EQ(DateTimeToNativeTime(0.5), 43200000);
  EXPECT_EQ(DateTimeToNativeTime(EncodeTime(23, 59, 59, 999)), 86399999);
  // 0.5 ms and 1.5 ms past midnight: ties round to the even millisecond.
  EXPECT_EQ(DateTimeToNativeTime(0.5 / kMSecsPerDay), 0);
  // The pair of checks pins the rule: 0.5 going to 0 excludes rounding halves up, and 1.5 going to
  // 2 excludes cutting off.
  EXPECT_EQ(DateTimeToNativeTime(1.5 / kMSecsPerDay), 2);
  EXPECT_EQ(NativeTimeToDateTime(43200000), 0.5);
}

TEST(NativeDateTimeTest, NegativeDateTimesCountTheirTimeForwardFromMidnight) {
  // The whole part -1 names the day and the size of the fraction, 0.25, is the time after its
  // midnight. Taking the floor would give day -2 at 18:00 instead.
  TTimeStamp stamp = DateTimeToTimeStamp(-1.25);  // 1899-12-29 06:00
  EXPECT_EQ(stamp.date, kDateDelta - 1);
  EXPECT_EQ(stamp.time, kMSecsPerDay / 4);
  EXPECT_EQ(TimeStampToDateTime(stamp), -1.25);
  EXPECT_EQ(MSecsToDateTime(DateTimeToMSecs(-1.25)), -1.25);
}

TEST(NativeDateTimeTest, ATimeThatRoundsToMidnightBelongsToTheNextDay) {
  // The value lies about 0.009 ms before midnight and rounds to 86400000 ms, a full day. That must
  // carry into the date, since a time stays below kMSecsPerDay.
  TTimeStamp stamp = DateTimeToTimeStamp(45351.9999999999);
  EXPECT_EQ(stamp.date, 45352 + kDateDelta);
  EXPECT_EQ(stamp.time, 0);
}

TEST(NativeDateTimeTest, MillisecondsSinceYearOneRoundTrip) {
  TDateTime value = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);
  double msecs = DateTimeToMSecs(value);
  // The time part is 13 h = 46800000, 45 min = 2700000 and 30.25 s = 30250, together 49530250. The
  // literal 45351.0 makes the product a double, as it is far beyond 32 bits.
  EXPECT_EQ(msecs, (45351.0 + kDateDelta) * kMSecsPerDay + 49530250);
  EXPECT_NEAR(MSecsToDateTime(msecs), value, 1e-9);
  // The value in days is only near the original, but rounding to whole milliseconds recovers the
  // same count.
  EXPECT_EQ(DateTimeToMSecs(MSecsToDateTime(msecs)), msecs);
}

TEST(NativeDateTimeTest, SQLTimeStampsRoundTripAndRefuseImpossibleDates) {
  TSQLTimeStamp stamp = DateTimeToSQLTimeStamp(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 7));
  EXPECT_EQ(stamp.year, 1999);
  EXPECT_EQ(stamp.month, 12);
  EXPECT_EQ(stamp.day, 31);
  EXPECT_EQ(stamp.hour, 23);
  EXPECT_EQ(stamp.minute, 59);
  EXPECT_EQ(stamp.second, 58);
  EXPECT_EQ(stamp.fractions, 7u);
  EXPECT_EQ(DateTimeToSQLTimeStamp(SQLTimeStampToDateTime(stamp)).fractions, 7u);
  TSQLTimeStamp bad = stamp;
  bad.month = 13;
  EXPECT_THROW(SQLTimeStampToDateTime(bad), EConvertError);
  // Starting again from the good stamp leaves the hour as the only wrong field.
  bad = stamp;
  bad.hour = 24;
  EXPECT_THROW(SQLTimeStampToDateTime(bad), EConvertError);
}

// Damaged data can carry any double; none of these may wrap into a date.
TEST(NativeDateTimeTest, ValuesBeyondThirtyTwoBitDayNumbersAreRefused) {
  // The last entry gives day number -2147483649, one below the 32-bit range.
  const double beyond[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 2147483647.0, -2147483648.0 - kDateDelta - 1};
  for (double value : beyond) {
    SCOPED_TRACE(value);
    EXPECT_THROW(DateTimeToTimeStamp(value), EConvertError);
    EXPECT_THROW(DateTimeToMSecs(value), EConvertError);
    // Milliseconds count from year one, so here 2147483647 is itself the day number, one above the
    // highest day accepted below.
    EXPECT_THROW(MSecsToDateTime(value * kMSecsPerDay), EConvertError);
  }
  // The last representable days still convert.
  EXPECT_EQ(DateTimeToNativeDate(2147483646.0 - kDateDelta), 2147483646);
  EXPECT_EQ(DateTimeToNativeDate(-2147483648.0 - kDateDelta), INT32_MIN);
}

}  // namespace
