// Opening a workbook: reading the file, telling its format by its first
// bytes, and the sheets by name.
#include "platform/workbook/workbook.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/io/whole_file.h"
#include "platform/text/codepage.h"
#include "platform/workbook/compound_file.h"
#include "platform/text/text_case.h"
#include "platform/workbook/workbook_reader.h"

namespace {

// Turns a file into a workbook in two steps, first its bytes and then a reader picked by the
// leading bytes, and afterwards hands out sheets through that reader. Opening and the later
// parsing of a sheet run inside AtTheEdge, so running out of memory there surfaces as
// EWorkbookError. The constructor fixes the number of sheets. The sheet slots, the folded names
// and the reader's own names share one index, and a slot stays empty until Sheet fills it.
constexpr std::uint8_t kZipSignature[4] = {'P', 'K', 0x03, 0x04};

[[noreturn]] void CannotRead(const std::string& path, int error) {
  throw EWorkbookError(TWorkbookErrorKind::kCannotRead,
                       "Cannot read the workbook \"" + path + "\": " + std::strerror(error));
}

// The readers check every size and count a file gives before they use it;
// should one still ask for more memory than there is, the file is damaged
// and says so like any other, rather than as the library's own words.
template <typename TRead>
auto AtTheEdge(TRead read) -> decltype(read()) {
  // An EWorkbookError raised by the call passes through with its own kind, since only the two
  // library exceptions are caught.
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw EWorkbookError(TWorkbookErrorKind::kDamaged,
                         "The workbook file is damaged: it asks for more memory than there is");
  } catch (const std::length_error&) {
    throw EWorkbookError(TWorkbookErrorKind::kDamaged, "The workbook file is damaged: a size in it is out of range");
  }
}

std::vector<std::uint8_t> ReadWorkbookFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (const int error = ReadWholeFile(path, kNoFileSizeLimit, bytes); error != 0) CannotRead(path, error);
  return bytes;
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, const std::uint8_t* prefix, std::size_t size) {
  // The size is tested first, so a file shorter than the prefix gives false and memcmp never reads
  // past its end.
  return bytes.size() >= size && std::memcmp(bytes.data(), prefix, size) == 0;
}

std::u16string FoldName(std::string_view name) { return WideUpperCase(Utf8ToUtf16(name)); }

}  // namespace

std::unique_ptr<TWorkbook> TWorkbook::Open(const std::string& path) {
  return OpenBytes(AtTheEdge([&] { return ReadWorkbookFile(path); }));
}

std::unique_ptr<TWorkbook> TWorkbook::OpenBytes(std::vector<std::uint8_t> bytes) {
  return AtTheEdge([&]() -> std::unique_ptr<TWorkbook> {
    // The signature tests must run before the bytes are moved into a reader; both branches return,
    // so they are moved once at most.
    if (TCompoundFile::HasSignature(bytes)) return std::make_unique<TWorkbook>(OpenXlsWorkbook(std::move(bytes)));
    if (StartsWith(bytes, kZipSignature, sizeof kZipSignature)) {
      return std::make_unique<TWorkbook>(OpenXlsxWorkbook(std::move(bytes)));
    }
    throw EWorkbookError(TWorkbookErrorKind::kNotAWorkbook, "The file is not a workbook");
  });
}

TWorkbook::TWorkbook(std::unique_ptr<TWorkbookReader> reader) : reader_(std::move(reader)) {
  // Taken from the member, because the parameter is null after the move.
  const std::vector<std::string>& names = reader_->SheetNames();
  sheets_.resize(names.size());
  folded_names_.reserve(names.size());
  for (const std::string& name : names) folded_names_.push_back(FoldName(name));
}

TWorkbook::~TWorkbook() = default;

TWorkbookFormat TWorkbook::Format() const { return reader_->Format(); }

int TWorkbook::SheetCount() const { return static_cast<int>(sheets_.size()); }

const std::string& TWorkbook::SheetName(int index) const { return reader_->SheetNames().at(index); }

int TWorkbook::FindSheet(std::string_view name) const {
  const std::u16string folded = FoldName(name);
  for (std::size_t index = 0; index < folded_names_.size(); ++index) {
    // When two names fold to the same text, the lower index wins.
    if (folded_names_[index] == folded) return static_cast<int>(index);
  }
  return -1;
}

const TWorksheet& TWorkbook::Sheet(int index) {
  // The vector is never resized after construction, so this slot stays put while the parse below
  // fills it.
  std::unique_ptr<TWorksheet>& sheet = sheets_.at(index);
  if (sheet) return *sheet;
  AtTheEdge([&] {
    TWorksheetBuilder cells;
    reader_->ReadSheet(static_cast<std::size_t>(index), cells);
    // The slot is assigned last: if reading or building throws, it stays empty and the next call
    // parses again.
    sheet = std::make_unique<TWorksheet>(SheetName(index), std::move(cells), reader_->MaxRows(),
                                         reader_->MaxColumns());
  });
  return *sheet;
}

const TWorksheet* TWorkbook::FindSheetByName(std::string_view name) {
  const int index = FindSheet(name);
  // Only an unknown name gives nullptr; a damaged sheet still raises from Sheet.
  return index < 0 ? nullptr : &Sheet(index);
}
