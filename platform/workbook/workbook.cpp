// Opening a workbook: reading the file, telling its format by its first
// bytes, and the sheets by name.
#include "platform/workbook/workbook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/text/codepage.h"
#include "platform/workbook/compound_file.h"
#include "platform/text/text_case.h"
#include "platform/workbook/workbook_reader.h"

namespace {

constexpr std::uint8_t kZipSignature[4] = {'P', 'K', 0x03, 0x04};
constexpr std::size_t kReadChunk = 1 << 16;

[[noreturn]] void CannotRead(const std::string& path, int error) {
  throw EWorkbookError("Cannot read the workbook \"" + path + "\": " + std::strerror(error));
}

// Closes a descriptor when the reading ends, also by an exception.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  const int fd_;
};

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) CannotRead(path, errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) CannotRead(path, errno);
  if (!S_ISREG(info.st_mode)) CannotRead(path, EISDIR);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[kReadChunk];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) CannotRead(path, errno);
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, const std::uint8_t* prefix, std::size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), prefix, size) == 0;
}

std::u16string FoldName(std::string_view name) { return WideUpperCase(Utf8ToUtf16(name)); }

}  // namespace

std::unique_ptr<TWorkbook> TWorkbook::Open(const std::string& path) { return OpenBytes(ReadWholeFile(path)); }

std::unique_ptr<TWorkbook> TWorkbook::OpenBytes(std::vector<std::uint8_t> bytes) {
  if (TCompoundFile::HasSignature(bytes)) return std::make_unique<TWorkbook>(OpenXlsWorkbook(std::move(bytes)));
  if (StartsWith(bytes, kZipSignature, sizeof kZipSignature)) {
    return std::make_unique<TWorkbook>(OpenXlsxWorkbook(std::move(bytes)));
  }
  throw EWorkbookError("The file is not a workbook");
}

TWorkbook::TWorkbook(std::unique_ptr<TWorkbookReader> reader) : reader_(std::move(reader)) {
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
    if (folded_names_[index] == folded) return static_cast<int>(index);
  }
  return -1;
}

const TWorksheet& TWorkbook::Sheet(int index) {
  std::unique_ptr<TWorksheet>& sheet = sheets_.at(index);
  if (sheet) return *sheet;
  TWorksheetBuilder cells;
  reader_->ReadSheet(static_cast<std::size_t>(index), cells);
  sheet = std::make_unique<TWorksheet>(SheetName(index), std::move(cells), reader_->MaxRows(),
                                       reader_->MaxColumns());
  return *sheet;
}

const TWorksheet* TWorkbook::FindSheetByName(std::string_view name) {
  const int index = FindSheet(name);
  return index < 0 ? nullptr : &Sheet(index);
}
