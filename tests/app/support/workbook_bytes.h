// Input workbooks for the readers' tests, written from one list of cells in
// both formats the program reads, independently of its reader: ".xlsx" (the
// package's parts written as text and zipped with libzip) and BIFF8 ".xls"
// (the records and the compound file around them written byte by byte), so a
// test can put the same cells through both and expect the same reading.
//
// Cell formats: General; a date (built-in format 14) and a time (built-in
// format 21), which is how a spreadsheet marks a number as a date or time.
#ifndef MIROL_TESTS_APP_SUPPORT_WORKBOOK_BYTES_H
#define MIROL_TESTS_APP_SUPPORT_WORKBOOK_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

enum class TFixtureCellKind : std::uint8_t {
  kNumber,         // number
  kDate,           // number shown by a date format (a serial day: 45292 is 01.01.2024)
  kTime,           // number shown by a time format (0.5 is 12:00:00)
  kSharedText,     // text from the shared strings (".xls": LABELSST)
  kInlineText,     // text in the cell itself (".xlsx": inlineStr; ".xls": LABEL)
  kBoolean,        // number 1 or 0
  kError,          // text "#N/A" (".xls": code 0x2A)
  kFormulaNumber,  // a formula with its cached number
  kFormulaText,    // a formula with its cached text
  kFormulaError,   // a formula with its cached error #N/A
  kBlank,          // a formatted cell without a value (".xls": BLANK)
};

struct TFixtureCell {
  std::string address;  // A1
  TFixtureCellKind kind;
  double number = 0;
  std::string text;  // UTF-8
};

struct TFixtureSheet {
  std::string name;  // UTF-8
  std::vector<TFixtureCell> cells;
  std::vector<std::string> merges;  // "F19:F20"
};

void WriteXlsx(const std::string& path, const std::vector<TFixtureSheet>& sheets);
void WriteXls(const std::string& path, const std::vector<TFixtureSheet>& sheets);

#endif  // MIROL_TESTS_APP_SUPPORT_WORKBOOK_BYTES_H
