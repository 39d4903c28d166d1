// The native field-buffer forms of dates and times, shared by every data set
// (the DBF reader, the engine, the Firebird data sets) and by the fields
// that read them:
//
//   ftDate       int32   days, 0001-01-01 is day 1 (TDateTime 0 is day 693594)
//   ftTime       int32   milliseconds since midnight
//   ftDateTime   double  milliseconds since 0001-01-01 00:00 (day 1 at 0 ms is
//                        86400000)
//   ftTimeStamp  TSQLTimeStamp (16 bytes)
//
// A TDateTime is split as the class library split it: the date part is the
// whole part truncated toward zero, the time part the fraction's absolute
// value (so -1.25 is 29 December 1899 at 06:00). Milliseconds are rounded to
// the nearest, halves to even.
#ifndef MIROL_PLATFORM_NATIVE_DATE_TIME_H
#define MIROL_PLATFORM_NATIVE_DATE_TIME_H

#include <cstdint>

#include "platform/text/text_format.h"

inline constexpr int32_t kDateDelta = 693594;        // day number of 1899-12-30
inline constexpr int32_t kMSecsPerDay = 86400000;

//! The class library's TTimeStamp: a day number and milliseconds.
struct TTimeStamp {
  int32_t time = 0;  // milliseconds since midnight, 0 .. 86399999
  int32_t date = 0;  // days, 0001-01-01 is day 1
};

//! The class library's SQL time stamp record, the native form of ftTimeStamp.
struct TSQLTimeStamp {
  int16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint32_t fractions = 0;  // milliseconds
};
static_assert(sizeof(TSQLTimeStamp) == 16);

TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(TTimeStamp value);
//! Milliseconds since 0001-01-01, the native form of ftDateTime.
double DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(double msecs);
int32_t DateTimeToNativeDate(TDateTime value);
TDateTime NativeDateToDateTime(int32_t days);
int32_t DateTimeToNativeTime(TDateTime value);
TDateTime NativeTimeToDateTime(int32_t msecs);
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value);
//! Raises EConvertError "Invalid argument to date encode" for a record that
//! names no existing date or time.
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& value);

#endif  // MIROL_PLATFORM_NATIVE_DATE_TIME_H
