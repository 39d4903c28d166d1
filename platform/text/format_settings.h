// The process-wide number and date formatting settings: the stand-in for the
// user's regional settings that the class library read from the system.
//
// Text below the application (DBF values, engine values) is 8-bit "ANSI" text
// in the ANSI code page held here (1251); the OEM code page (866) is what DOS
// programs wrote. The month and day names are ANSI text as well.
//
// Thread safety: one object for the whole process. The application fills it
// in once at start, before any other thread runs; afterwards it is only read,
// so readers need no lock. Code that changes it later (tests) must make sure
// no other thread formats or parses at the same time.
#ifndef MIROL_PLATFORM_FORMAT_SETTINGS_H
#define MIROL_PLATFORM_FORMAT_SETTINGS_H

#include <array>
#include <string>

// Month and day names of one language. Days run Sunday first, as the class
// library numbers them (1 = Sunday).
struct TCalendarNames {
  std::array<std::string, 12> long_month_names;   // "January" .. "December"
  std::array<std::string, 12> short_month_names;  // "Jan" .. "Dec"
  std::array<std::string, 7> long_day_names;      // "Sunday" .. "Saturday"
  std::array<std::string, 7> short_day_names;     // "Sun" .. "Sat"
};

// English names, fixed whatever the settings say.
const TCalendarNames& EnglishCalendarNames();
// Bulgarian names, in code page 1251.
const TCalendarNames& BulgarianCalendarNames();

struct TFormatSettings {
  int ansi_code_page = 1251;                // code page of 8-bit text
  int oem_code_page = 866;                  // code page of DOS (OEM) text
  char decimal_separator = ',';             // between integer and fraction
  char thousand_separator = ' ';            // between digit groups
  char date_separator = '.';                // replaces '/' in date formats
  char time_separator = ':';                // replaces ':' in time formats
  std::string short_date_format = "dd.mm.yyyy";
  std::string long_date_format = "d mmmm yyyy";
  std::string short_time_format = "hh:nn";
  std::string long_time_format = "hh:nn:ss";
  std::string time_am_string = "AM";        // "ampm" before noon
  std::string time_pm_string = "PM";        // "ampm" from noon on
  // Names that "mmm", "mmmm", "ddd" and "dddd" write: the user's language.
  TCalendarNames local_names = BulgarianCalendarNames();
  // Names that stay English whatever the user's language.
  TCalendarNames english_names = EnglishCalendarNames();
};

// The one settings object of the process (created on first use).
TFormatSettings& FormatSettings();

#endif  // MIROL_PLATFORM_FORMAT_SETTINGS_H
