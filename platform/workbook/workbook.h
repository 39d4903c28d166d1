// Workbooks read straight from their files: the stand-in for the spreadsheet
// application that the program drove to read its input workbooks. It offers
// what the program asked of that application: open a workbook, find a
// worksheet by name without regard to case, and read a cell's value by its
// A1 address (platform/workbook/workbook_sheet.h says what text a cell gives).
//
// Formats: ".xls" (the compound file with a "Workbook" or "Book" stream of
// BIFF5 or BIFF8 records) and ".xlsx" (a zip of XML parts). The format is
// told by the file's first bytes, never by its name. Formulas are not
// evaluated: a formula cell gives the result the spreadsheet stored with it.
//
// Texts in and out are UTF-8 (sheet names, cell texts); the application
// converts them to and from its 8-bit code page at its edge. BIFF5 text is
// converted from the workbook's code page, or from the ANSI code page of the
// format settings when the workbook names none this system knows.
//
// Failures raise EWorkbookError (platform/workbook/workbook_error.h): a file that
// cannot be read, is no workbook, is encrypted, damaged or truncated, or
// is of a BIFF version before BIFF5. The file is only read, never changed,
// and every size, offset, count and chain in it is checked before use, so a
// damaged file ends in that error, never in a crash or a read out of bounds.
//
// Sheets are parsed once, on first use, into a compact cell map; looking up
// cells afterwards parses nothing again.
//
// Thread safety: a TWorkbook belongs to one thread at a time (Sheet parses
// on first use). A TWorksheet it returned may be read from several threads.
#ifndef MIROL_PLATFORM_WORKBOOK_H
#define MIROL_PLATFORM_WORKBOOK_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/workbook_error.h"
#include "platform/workbook/workbook_format.h"
#include "platform/workbook/workbook_sheet.h"

class TWorkbookReader;

class TWorkbook {
 public:
  // Reads the file at `path` (UTF-8) and its list of worksheets.
  static std::unique_ptr<TWorkbook> Open(const std::string& path);
  // The same from a file's bytes.
  static std::unique_ptr<TWorkbook> OpenBytes(std::vector<std::uint8_t> bytes);

  explicit TWorkbook(std::unique_ptr<TWorkbookReader> reader);
  ~TWorkbook();

  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  TWorkbookFormat Format() const;
  // Worksheets only, in the workbook's order; chart and macro sheets are
  // left out as the application's worksheet list leaves them out.
  int SheetCount() const;
  // REQUIRES: 0 <= index < SheetCount().
  const std::string& SheetName(int index) const;
  // The index of the worksheet named `name`, compared without regard to
  // case (Unicode simple case folding, so Cyrillic names too); -1 when
  // there is none.
  int FindSheet(std::string_view name) const;

  // Worksheet `index`, parsed on the first call. Raises EWorkbookError when
  // its data is damaged (and again on every later call).
  // REQUIRES: 0 <= index < SheetCount(). The reference lives as long as the
  // workbook.
  const TWorksheet& Sheet(int index);
  // The worksheet named `name` as FindSheet finds it, or nullptr.
  const TWorksheet* FindSheetByName(std::string_view name);

 private:
  std::unique_ptr<TWorkbookReader> reader_;
  std::vector<std::unique_ptr<TWorksheet>> sheets_;  // parsed sheets, by index
  std::vector<std::u16string> folded_names_;         // upper-cased names for FindSheet
};

#endif  // MIROL_PLATFORM_WORKBOOK_H
