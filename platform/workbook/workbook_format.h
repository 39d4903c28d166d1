// The file formats a workbook is read from, told by the file's first bytes.
// Its own header so that the readers of the formats need not see the
// workbook that owns them.
#ifndef MIROL_PLATFORM_WORKBOOK_FORMAT_H
#define MIROL_PLATFORM_WORKBOOK_FORMAT_H

#include <cstdint>

enum class TWorkbookFormat : std::uint8_t {
  kBiff5,  // ".xls" of the 1993-1995 versions (text in the workbook's code page)
  kBiff8,  // ".xls" of the 1997-2003 versions
  kXlsx,   // Office Open XML workbook
};

#endif  // MIROL_PLATFORM_WORKBOOK_FORMAT_H
