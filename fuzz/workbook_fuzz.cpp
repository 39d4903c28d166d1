// Fuzzes a workbook reader: the input is a file's bytes. Built twice, as
// xls_fuzz and xlsx_fuzz, each turning away at once the bytes the other
// format starts with, so that each spends its runs on its own reader.
//
// Each run opens the workbook, parses every worksheet and reads the cells
// in its used range (a few hundred at most) and a few addresses by name.
// Failures must be the reader's own EWorkbookError.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/workbook/workbook.h"

namespace {

constexpr std::string_view kZipStart = "PK";

#if MIROL_FUZZ_XLSX
bool OwnFormat(std::string_view bytes) { return bytes.substr(0, 2) == kZipStart; }
#else
bool OwnFormat(std::string_view bytes) { return bytes.substr(0, 2) != kZipStart; }
#endif

void ReadSheet(const TWorksheet& sheet) {
  const int last_row = std::min(sheet.LastRow(), 64);
  const int last_column = std::min(sheet.LastColumn(), 16);
  for (int row = 1; row <= last_row; ++row) {
    for (int column = 1; column <= last_column; ++column) (void)sheet.CellText(row, column);
  }
  for (std::string_view address : {"A1", "B2", "IV65536", "XFD1048576", "AA10"}) (void)sheet.CellText(address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!OwnFormat(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  try {
    std::unique_ptr<TWorkbook> workbook = TWorkbook::OpenBytes(std::vector<std::uint8_t>(data, data + size));
    for (int index = 0; index < workbook->SheetCount(); ++index) {
      try {
        const TWorksheet& sheet = workbook->Sheet(index);
        (void)workbook->FindSheet(workbook->SheetName(index));
        ReadSheet(sheet);
      } catch (const EWorkbookError&) {
      }
    }
  } catch (const EWorkbookError&) {
  }
  return 0;
}
