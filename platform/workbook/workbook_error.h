// The one exception of the workbook reader (platform/workbook/workbook.h) and the
// compound-file reader under it.
//
// Its message names what is wrong in English ("The workbook is encrypted",
// "The workbook file is damaged: ..."); the application shows its own text
// in its place, so these messages reach logs and tools, not users.
#ifndef MIROL_PLATFORM_WORKBOOK_ERROR_H
#define MIROL_PLATFORM_WORKBOOK_ERROR_H

#include <stdexcept>

// A workbook that cannot be read: no such file, not a workbook, encrypted,
// damaged or truncated, a version this reader does not know, or a cell
// address that names no cell.
class EWorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

#endif  // MIROL_PLATFORM_WORKBOOK_ERROR_H
