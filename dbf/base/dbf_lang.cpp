// The language-driver table and the look-ups over it.
#include "dbf/base/dbf_lang.h"

#include <array>

#include "platform/text/text_format.h"

namespace {

// Maps language-driver ids and names to code pages and locales, and back. A sparse list of known
// drivers is spread at compile time over a table with a row for each possible id byte, so a
// look-up by id is a plain index. Look-ups by code page, locale or name scan the id ranges of one
// driver family and take the first match. Code page 0 marks an empty row, and id 0 is the answer
// for no match.
struct TDriverRow {
  uint8_t id;
  uint16_t code_page;
  uint16_t locale;
  const char* name_part;
};

// Searches go by id, not by the order here. If an id were listed twice, the later row would win.
constexpr TDriverRow kDriverRows[] = {
    {0x08, 865, 0x0406, "DA0"},  {0x09, 437, 0x0413, "NL0"},  {0x0A, 850, 0x0413, "NL0"},
    {0x0B, 437, 0x040B, "FI0"},  {0x0C, 850, 0x040B, "FI0"},  {0x0D, 437, 0x040C, "FR0"},
    {0x0E, 850, 0x040C, "FR0"},  {0x0F, 437, 0x0407, "DE0"},  {0x10, 850, 0x0407, "DE0"},
    {0x11, 437, 0x0410, "IT0"},  {0x12, 850, 0x0410, "IT1"},  {0x13, 932, 0x0411, "JP0"},
    {0x14, 850, 0x040A, "ES0"},  {0x15, 437, 0x041D, "SV0"},  {0x16, 850, 0x041D, "SV1"},
    {0x17, 865, 0x0414, "NO0"},  {0x18, 437, 0x040A, "ES1"},  {0x19, 437, 0x0809, "UK0"},
    {0x1A, 850, 0x0809, "UK0"},  {0x1B, 437, 0x0409, "US0"},  {0x1C, 863, 0x0C0C, "CF1"},
    {0x1D, 850, 0x0C0C, "CF1"},  {0x1F, 852, 0x0405, "CZ0"},  {0x20, 867, 0x0405, "CZ0"},
    {0x22, 852, 0x040E, "HDC"},  {0x23, 852, 0x0415, "PO0"},  {0x24, 860, 0x0416, "PT0"},
    {0x25, 850, 0x0416, "PT0"},  {0x26, 866, 0x0419, "RU0"},  {0x37, 850, 0x0409, "US0"},
    {0x4D, 936, 0x0804, "CN0"},  {0x4E, 949, 0x0412, "KO0"},  {0x4F, 950, 0x0404, "TW0"},
    {0x50, 874, 0x041E, "TH0"},  {0x56, 932, 0x0411, "JP1"},  {0x57, 1252, 0x0000, "US0"},
    {0x58, 1252, 0x0809, "WE0"}, {0x59, 1252, 0x040A, "ES0"}, {0x5E, 437, 0x0407, "DE"},
    {0x5F, 437, 0x0414, "NO"},   {0x60, 850, 0x0414, "NO"},   {0x61, 1252, 0x0407, "DE"},
    {0x62, 1252, 0x0414, "NO"},  {0x69, 620, 0x0415, "PO1"},  {0x85, 862, 0x040D, "REW"},
    {0x86, 437, 0x0408, "GR0"},  {0x87, 852, 0x041B, "SL0"},  {0x88, 857, 0x041F, "TR0"},
    {0x8E, 868, 0x0402, ""},     {0x9B, 1250, 0x0405, ""},    {0x9C, 850, 0x0405, ""},
    // The Windows pages as dBase and FoxPro writers name them: without these
    // rows a table written by a Windows program (0xC9: Windows-1251) was read
    // as if it were in the OEM page.
    {0x7C, 874, 0x041E, ""},     {0x7D, 1255, 0x040D, ""},    {0x7E, 1256, 0x0401, ""},
    {0xC8, 1250, 0x0405, ""},    {0xC9, 1251, 0x0419, ""},    {0xCA, 1254, 0x041F, ""},
    {0xCB, 1253, 0x0408, ""},    {0xCC, 1257, 0x0426, ""},
};

struct TDriverTable {
  std::array<TDriverRow, 256> rows{};

  constexpr TDriverTable() {
    // Filling all rows first gives the empty ones their own id and an empty name part instead of a
    // null pointer.
    for (int id = 0; id < 256; ++id) rows[id] = {static_cast<uint8_t>(id), 0, 0, ""};
    for (const TDriverRow& row : kDriverRows) rows[row.id] = row;
  }
};

// Built by the compiler, so look-ups work even while other static objects are being constructed.
constexpr TDriverTable kDrivers;

struct TIdRange {
  int first;
  int last;
};
// The two families share no id, so the same pair can give two answers: code page 1250 with locale
// 0x0405 is 0xC8 here and 0x9B among the FoxPro ranges.
constexpr TIdRange kDBaseRanges[] = {{0x00, 0x5D}, {0x63, 0x9A}, {0x9D, 0xFF}};
constexpr TIdRange kFoxProRanges[] = {{0x5E, 0x62}, {0x9B, 0x9C}};

// The first filled row of the family for which matches(row) holds; 0 when none.
template <typename Match>
uint8_t FindDriver(bool fox_pro, Match matches) {
  // Generic because the two range arrays differ in length and so in type.
  auto search = [&](const auto& ranges) -> uint8_t {
    for (const TIdRange& range : ranges) {
      for (int id = range.first; id <= range.last; ++id) {
        const TDriverRow& row = kDrivers.rows[id];
        if (row.code_page != 0 && matches(row)) return static_cast<uint8_t>(id);
      }
    }
    return 0;
  };
  return fox_pro ? search(kFoxProRanges) : search(kDBaseRanges);
}

std::string CodePageText(int code_page) {
  // "WIN" keeps the page part of 1252 at the three characters that the name look-ups cut out.
  return code_page == 1252 ? "WIN" : std::to_string(code_page);
}

std::string NameOfRow(const TDriverRow& row, bool fox_pro) {
  if (row.code_page == 0) return "";
  if (fox_pro) return "FOX" + std::string(row.name_part) + CodePageText(row.code_page);
  if (row.id == kBulgarianDriverId) return "BGDB868";
  // Row 0x1B becomes "DB437US0" and row 0x57 "DBWINUS0"; the FoxPro row 0x61 above becomes
  // "FOXDEWIN".
  return "DB" + CodePageText(row.code_page) + row.name_part;
}

// Characters first..first+count-1 (1-based) of text, as far as it reaches.
std::string_view Chars(std::string_view text, size_t first, size_t count) {
  // substr throws when it starts past the end, so a name that is too short is answered with an
  // empty view first. Positions start at 1.
  if (first - 1 >= text.size()) return {};
  return text.substr(first - 1, count);
}

}  // namespace

int DriverCodePage(uint8_t driver_id) { return kDrivers.rows[driver_id].code_page; }

int DriverLocale(uint8_t driver_id) {
  const TDriverRow& row = kDrivers.rows[driver_id];
  // Locale 0 cannot mark an empty row, because the filled row 0x57 has it.
  return row.code_page == 0 ? -1 : row.locale;
}

uint8_t DriverIdFor(int code_page, int locale, bool fox_pro) {
  return FindDriver(fox_pro, [&](const TDriverRow& row) {
    return row.code_page == code_page && row.locale == locale;
  });
}

std::string DriverName(int code_page, int locale, bool fox_pro) {
  const uint8_t id = DriverIdFor(code_page, locale, fox_pro);
  if (id == 0) return "";
  return NameOfRow(kDrivers.rows[id], fox_pro);
}

uint8_t DriverIdForName(std::string_view name) {
  const bool fox_pro = name.substr(0, 3) == "FOX";
  // The parts stand in opposite order: "FOXDEWIN" has its name part at 4-5 and its page at 6-8,
  // "DB437US0" its page at 3-5 and its name part at 6-8.
  const std::string_view code_page_text = fox_pro ? Chars(name, 6, 3) : Chars(name, 3, 3);
  const std::string_view name_part = fox_pro ? Chars(name, 4, 2) : Chars(name, 6, 3);
  int code_page = 0;
  if (code_page_text == "WIN") {
    code_page = 1252;
  } else if (code_page_text == "REW") {
    code_page = 1255;
  } else {
    code_page = StrToInt(code_page_text);
  }
  return FindDriver(fox_pro, [&](const TDriverRow& row) {
    return row.code_page == code_page && name_part == row.name_part;
  });
}

// Unlike DriverIdForName, this does not raise on a page part that is no number, and it returns the
// number as it stands, without looking for a row that has it.
int CodePageOfDriverName(std::string_view name) {
  int code_page = 0;
  if (name.substr(0, 2) == "DB") {
    if (Chars(name, 3, 3) == "WIN") return 1252;
    // Tested before the number is read, since "HEB" alone would give 0.
    if (Chars(name, 3, 6) == "HEBREW") return 1255;
    return TryStrToInt(Chars(name, 3, 3), code_page) ? code_page : 0;
  }
  if (name.substr(0, 3) == "FOX") {
    if (Chars(name, 6, 3) == "WIN") return 1252;
    return TryStrToInt(Chars(name, 6, 3), code_page) ? code_page : 0;
  }
  return 0;
}
