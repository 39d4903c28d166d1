// Which cells the spreadsheet application hands out as dates: those whose
// number format shows a date or a time. Shared by the ".xls" and ".xlsx"
// readers.
//
// Thread safety: pure functions.
#ifndef MIROL_PLATFORM_WORKBOOK_NUMBER_FORMAT_H
#define MIROL_PLATFORM_WORKBOOK_NUMBER_FORMAT_H

#include <string_view>

// The built-in formats that show dates and times: 14 to 22 (d/m/y, d-mmm-yy,
// ..., h:mm, m/d/yy h:mm) and 45 to 47 (mm:ss, [h]:mm:ss, mm:ss.0).
bool IsBuiltInDateFormat(int format_id);

// A format code that shows a date or a time: it has a day, month, year,
// hour or second letter (d m y h s, either case) outside quoted text,
// bracketed parts ("[Red]", "[$-402]"), characters escaped with "\" and the
// characters after "_" and "*".
bool IsDateFormatCode(std::string_view code);

// A date serial of the workbook (days from 1900-01-00, with the fictitious
// 29 February 1900 as day 60, or from 1904-01-01 in the 1904 system) as a
// TDateTime (days from 1899-12-30). False for a serial that is no date the
// application shows: negative or beyond 31 December 9999.
bool SerialToDateTime(double serial, bool date1904, double& date_time);

#endif  // MIROL_PLATFORM_WORKBOOK_NUMBER_FORMAT_H
