// The one exception of the workbook reader (platform/workbook/workbook.h) and the
// compound-file reader under it.
//
// Its message names what is wrong in English ("The workbook is encrypted",
// "The workbook file is damaged: ..."); the application shows its own text
// in its place, chosen by the error's kind, so these messages reach logs and
// tools, not users. Every failure of the readers on a file's contents,
// running out of memory over a size the file gives included, is an
// EWorkbookError: nothing else leaves them.
#ifndef MIROL_PLATFORM_WORKBOOK_ERROR_H
#define MIROL_PLATFORM_WORKBOOK_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/text/error_family.h"

enum class TWorkbookErrorKind : std::uint8_t {
  kCannotRead,          // the file cannot be read at all (missing, no access)
  kNotAWorkbook,        // neither format, or a compound file without a workbook
  kPasswordProtected,   // encrypted with a password
  kTruncated,           // ends before what its own structures declare
  kDamaged,             // any other inconsistency of the bytes
  kUnsupportedVersion,  // a spreadsheet version this reader does not read
  kBadAddress,          // a cell address that names no cell of the sheet
};

// A workbook that cannot be read, or a cell address that names no cell.
class EWorkbookError : public std::runtime_error, public EFamilyError {
 public:
  EWorkbookError(TWorkbookErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  TErrorFamily Family() const noexcept override { return TErrorFamily::kWorkbook; }
  TWorkbookErrorKind Kind() const noexcept { return kind_; }

 private:
  TWorkbookErrorKind kind_;
};

#endif  // MIROL_PLATFORM_WORKBOOK_ERROR_H
