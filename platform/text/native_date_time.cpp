#include "platform/text/native_date_time.h"

#include <cmath>

namespace {

// A day number outside 32 bits would wrap into some other date; such a value
// comes only from damaged data, so it is refused as the class library
// refuses a date it cannot encode.
void RequireDayInRange(double days) {
  constexpr double kLowest = static_cast<double>(INT32_MIN);
  constexpr double kHighest = static_cast<double>(INT32_MAX) - 1;
  if (!(days >= kLowest && days <= kHighest)) throw EConvertError("Invalid argument to date encode");
}

}  // namespace

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  double whole = std::trunc(value);
  RequireDayInRange(whole + kDateDelta);
  // Milliseconds rounded half to even; a fraction that rounds up to a whole
  // day belongs to the next day.
  auto msecs = static_cast<int64_t>(std::nearbyint(std::fabs(value - whole) * kMSecsPerDay));
  TTimeStamp result;
  result.date = static_cast<int32_t>(whole + kDateDelta);
  if (msecs >= kMSecsPerDay) {
    msecs -= kMSecsPerDay;
    ++result.date;
  }
  result.time = static_cast<int32_t>(msecs);
  return result;
}

TDateTime TimeStampToDateTime(TTimeStamp value) {
  double days = static_cast<double>(value.date) - kDateDelta;
  double fraction = static_cast<double>(value.time) / kMSecsPerDay;
  return days < 0 ? days - fraction : days + fraction;
}

double DateTimeToMSecs(TDateTime value) {
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  return static_cast<double>(stamp.date) * kMSecsPerDay + stamp.time;
}

TDateTime MSecsToDateTime(double msecs) {
  TTimeStamp stamp;
  double days = std::floor(msecs / kMSecsPerDay);
  RequireDayInRange(days);
  stamp.date = static_cast<int32_t>(days);
  stamp.time = static_cast<int32_t>(std::nearbyint(msecs - days * kMSecsPerDay));
  if (stamp.time >= kMSecsPerDay) {
    stamp.time -= kMSecsPerDay;
    ++stamp.date;
  }
  return TimeStampToDateTime(stamp);
}

int32_t DateTimeToNativeDate(TDateTime value) { return DateTimeToTimeStamp(value).date; }

// Subtracted in double: near the least 32-bit day number the difference
// leaves 32 bits.
TDateTime NativeDateToDateTime(int32_t days) { return static_cast<double>(days) - kDateDelta; }

int32_t DateTimeToNativeTime(TDateTime value) { return DateTimeToTimeStamp(value).time; }

TDateTime NativeTimeToDateTime(int32_t msecs) { return static_cast<double>(msecs) / kMSecsPerDay; }

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(static_cast<double>(stamp.date) - kDateDelta, year, month, day);
  TSQLTimeStamp result;
  result.year = static_cast<int16_t>(year);
  result.month = static_cast<uint16_t>(month);
  result.day = static_cast<uint16_t>(day);
  int32_t msecs = stamp.time;
  result.hour = static_cast<uint16_t>(msecs / 3600000);
  result.minute = static_cast<uint16_t>(msecs / 60000 % 60);
  result.second = static_cast<uint16_t>(msecs / 1000 % 60);
  result.fractions = static_cast<uint32_t>(msecs % 1000);
  return result;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& value) {
  TDateTime date = EncodeDate(value.year, value.month, value.day);
  TDateTime time = EncodeTime(value.hour, value.minute, value.second,
                              static_cast<int>(value.fractions));
  return date < 0 ? date - time : date + time;
}
