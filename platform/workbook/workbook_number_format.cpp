// Date detection of number formats and the workbook date systems.
#include "platform/workbook/workbook_number_format.h"

namespace {

constexpr double kDays1904Offset = 1462;         // 1904-01-01 as a TDateTime
constexpr double kLastDateTime = 2958466;        // 10000-01-01 as a TDateTime
constexpr double kFictitiousLeapDay = 60;        // 1900-02-29 in the 1900 system

}  // namespace

bool IsBuiltInDateFormat(int format_id) {
  return (format_id >= 14 && format_id <= 22) || (format_id >= 45 && format_id <= 47);
}

bool IsDateFormatCode(std::string_view code) {
  for (std::size_t pos = 0; pos < code.size(); ++pos) {
    switch (code[pos]) {
      case '"': {
        const std::size_t end = code.find('"', pos + 1);
        if (end == std::string_view::npos) return false;
        pos = end;
        break;
      }
      case '[': {
        const std::size_t end = code.find(']', pos + 1);
        if (end == std::string_view::npos) return false;
        pos = end;
        break;
      }
      case '\\':
      case '_':
      case '*': ++pos; break;
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
      case 'h': case 'H': case 's': case 'S': return true;
      default: break;
    }
  }
  return false;
}

bool SerialToDateTime(double serial, bool date1904, double& date_time) {
  if (!(serial >= 0)) return false;
  double value = serial;
  if (date1904) {
    value += kDays1904Offset;
  } else if (serial >= 1 && serial < kFictitiousLeapDay) {
    // The 1900 system counts a 29 February 1900 that never was: below it
    // its serials run one day behind.
    value += 1;
  }
  if (value >= kLastDateTime) return false;
  date_time = value;
  return true;
}
