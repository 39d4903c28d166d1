// The interface between TWorkbook (platform/workbook/workbook.h) and the readers of
// the two file formats (workbook_xls.cpp, workbook_xlsx.cpp): a reader knows
// its sheets' names from opening the file and parses one sheet when asked.
//
// Thread safety: none; a reader belongs to one TWorkbook.
#ifndef MIROL_PLATFORM_WORKBOOK_READER_H
#define MIROL_PLATFORM_WORKBOOK_READER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/workbook/workbook_error.h"
#include "platform/workbook/workbook_format.h"
#include "platform/workbook/workbook_sheet.h"

class TWorkbookReader {
 public:
  virtual ~TWorkbookReader() = default;

  virtual TWorkbookFormat Format() const = 0;
  // The worksheets in the workbook's order (chart and macro sheets left
  // out), names in UTF-8.
  virtual const std::vector<std::string>& SheetNames() const = 0;
  // Parses worksheet `index` (< SheetNames().size()) into `cells`; raises
  // EWorkbookError when its data is damaged.
  virtual void ReadSheet(std::size_t index, TWorksheetBuilder& cells) = 0;
  // The grid of the format: rows and columns an address may name.
  virtual int MaxRows() const = 0;
  virtual int MaxColumns() const = 0;
};

// Open the two formats from the whole file's bytes; each raises
// EWorkbookError for a file it cannot read.
std::unique_ptr<TWorkbookReader> OpenXlsWorkbook(std::vector<std::uint8_t> bytes);
std::unique_ptr<TWorkbookReader> OpenXlsxWorkbook(std::vector<std::uint8_t> bytes);

#endif  // MIROL_PLATFORM_WORKBOOK_READER_H
