// Language drivers: the byte (header byte 29) or name (dBase 7, header bytes
// 32-63) by which a table names the code page of its text, the table of the
// drivers this reader knows, and the translation modes of an open table.
//
// The driver table has 256 rows indexed by driver id, each with a code page,
// a locale id and a name part; rows without a code page are empty. Driver
// families by id: dBase 0x00-0x5D, 0x63-0x9A, 0x9D-0xFF; FoxPro 0x5E-0x62,
// 0x9B-0x9C. Searches run through a family's ranges in that order and take
// the first row that matches.
//
// Driver names: FoxPro rows give "FOX" + name part + ("WIN" for 1252, else
// the code page's number); dBase rows give "DB" + ("WIN" or the number) +
// name part, except row 0x8E, "BGDB868".
//
// Thread safety: the table is constant; every function may be called from
// any thread.
#ifndef MIROL_DBF_DBF_LANG_H
#define MIROL_DBF_DBF_LANG_H

#include <cstdint>
#include <string>
#include <string_view>

//! How an open table's text reaches the data set.
enum class TDbfTranslationMode : uint8_t {
  tmNone,      // passed through unchanged; the data set cannot be modified
  tmAnsi,      // already in the ANSI code page
  tmOem,       // in the OEM code page: the OEM/ANSI conversion
  tmCodePage,  // in another supported page: converted through Unicode
};

//! The answer of OnLanguageWarning for a code page that cannot be translated.
enum class TDbfLanguageAction : uint8_t { laEditOnly, laForceOEM, laForceANSI };

inline constexpr int kDbfDefaultLocale = 0x0809;  // 2057
inline constexpr uint8_t kBulgarianDriverId = 0x8E;  // "BGDB868"

//! The code page of driver id's row, 0 for an empty row.
int DriverCodePage(uint8_t driver_id);
//! The locale of driver id's row; -1 for an empty row.
int DriverLocale(uint8_t driver_id);
//! The name of the first driver of the family with that code page and
//! locale; "" when none matches.
std::string DriverName(int code_page, int locale, bool fox_pro);
//! The id of that driver, 0 when none matches.
uint8_t DriverIdFor(int code_page, int locale, bool fox_pro);
//! The id a driver name stands for, 0 when none matches. Its code-page part
//! ("WIN" 1252, "REW" 1255, else a number) that is not a number raises
//! EConvertError.
uint8_t DriverIdForName(std::string_view name);
//! The code page a dBase 7 driver name gives, 0 when it names none.
int CodePageOfDriverName(std::string_view name);

#endif  // MIROL_DBF_DBF_LANG_H
