// The paged file: opening in the six access modes, page geometry, the
// in-memory header and record locks (layout and rules in paged_file.h).
#include "dbf/base/paged_file.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>

#include "dbf/base/dbf_error.h"
#include "platform/io/file_access.h"
#include "platform/io/file_stream.h"
#include "platform/io/memory_stream.h"
#include "platform/io/scope_guard.h"

namespace {

// Maps numbered pages and a header kept in memory onto one stream, a disk file or a memory stream.
// OpenFile settles the mode, then the shared flag and the length; the page count is derived from
// that length and recomputed when need_recount_ is set. Page and header transfers pass through
// ReadAt and WriteAt, which do nothing while closed. WriteHeader marks the buffer changed, and
// FlushHeader writes it before the header is closed, moved, resized or reread, or at once in a
// shared mode.
constexpr auto kLockRetryDelay = std::chrono::milliseconds(10);

bool CreatesFile(TFileAccessMode mode) {
  return mode == TFileAccessMode::amCreateExclusive || mode == TFileAccessMode::amCreateShared;
}

uint16_t OpenFlags(TFileAccessMode mode) {
  switch (mode) {
    case TFileAccessMode::amCreateExclusive: return fmCreate | fmShareDenyWrite;
    case TFileAccessMode::amOpenExclusive: return fmOpenReadWrite | fmShareDenyWrite;
    case TFileAccessMode::amCreateShared: return fmCreate | fmShareDenyNone;
    case TFileAccessMode::amOpenShared: return fmOpenReadWrite | fmShareDenyNone;
    case TFileAccessMode::amReadOnly:
    case TFileAccessMode::amMemory: break;
  }
  return fmOpenRead | fmShareDenyNone;
}

}  // namespace

TPagedFile::TPagedFile(std::string file_name) : file_name_(std::move(file_name)) {}

TPagedFile::~TPagedFile() {
  try {
    CloseFile();
  } catch (...) {
    // A header that cannot be written at destruction is lost; an explicit
    // CloseFile reports it.
  }
}

void TPagedFile::OpenFile() {
  if (stream_) return;
  if (mode_ == TFileAccessMode::amMemory) {
    stream_ = std::make_unique<TMemoryStream>();
    file_stream_ = nullptr;
  } else {
    if (!FileExists(file_name_)) {
      if (auto_create_) {
        if (mode_ == TFileAccessMode::amOpenExclusive) mode_ = TFileAccessMode::amCreateExclusive;
        // A read-only open that creates its file also changes mode_, so IsWritable is true from
        // then on.
        if (mode_ == TFileAccessMode::amOpenShared || mode_ == TFileAccessMode::amReadOnly) {
          mode_ = TFileAccessMode::amCreateShared;
        }
      }
      if (!CreatesFile(mode_)) DbfError(kMsgFileNotFound, {file_name_});
    }
    auto file = std::make_unique<TFileStream>(file_name_, OpenFlags(mode_));
    // stream_ takes ownership below; this bare pointer keeps the file type that locking needs and
    // must be cleared together with stream_.
    file_stream_ = file.get();
    stream_ = std::move(file);
  }
  shared_ = mode_ == TFileAccessMode::amCreateShared || mode_ == TFileAccessMode::amOpenShared ||
            mode_ == TFileAccessMode::amReadOnly;
  file_length_ = stream_->Size();
  need_recount_ = true;
}

void TPagedFile::CloseFile() {
  if (!stream_) return;
  // The stream is released even when the header cannot be written.
  TScopeGuard release([this] {
    stream_.reset();
    file_stream_ = nullptr;
    shared_ = false;
  });
  FlushHeader();
}

void TPagedFile::DeleteFile() {
  if (stream_ || mode_ == TFileAccessMode::amMemory) return;
  std::remove(file_name_.c_str());
}

void TPagedFile::SetHeaderOffset(int64_t offset) {
  if (offset == header_offset_) return;
  // A pending change belongs at the old offset, so it is written before the offset moves.
  FlushHeader();
  header_offset_ = offset;
  need_recount_ = true;
}

void TPagedFile::SetHeaderSize(int size) {
  if (size == header_size_) return;
  FlushHeader();
  header_size_ = std::max(size, 0);
  header_.assign(static_cast<size_t>(header_size_), 0);
  need_recount_ = true;
  ReadHeader();
}

void TPagedFile::SetPageSize(int size) {
  // Both sizes are compared because SetRecordSize may have set the stride apart; setting the same
  // page size then joins them again.
  if (size == page_size_ && size == record_size_) return;
  page_size_ = size;
  record_size_ = size;
  need_recount_ = true;
  records_per_page_ = record_size_ > 0 ? page_size_ / record_size_ : 0;
}

void TPagedFile::SetRecordSize(int size) {
  if (size == record_size_) return;
  record_size_ = size;
  need_recount_ = true;
  // With 1024-byte pages and 100-byte records this gives 10; a record larger than the page gives
  // 0.
  records_per_page_ = record_size_ > 0 ? page_size_ / record_size_ : 0;
}

void TPagedFile::SetPagesAfterHeader(bool on) {
  if (on == pages_after_header_) return;
  pages_after_header_ = on;
  need_recount_ = true;
}

int64_t TPagedFile::PageOffset(int64_t page_no) const {
  if (!pages_after_header_) return page_no * record_size_;
  if (page_no == 0) return 0;
  // With a 97-byte header at offset 0 and a stride of 20, page 1 starts at 97 and page 3 at 137.
  return header_offset_ + header_size_ + (page_no - 1) * record_size_;
}

void TPagedFile::ReadHeader() {
  FlushHeader();
  if (header_.empty()) return;
  int64_t got = 0;
  if (stream_) got = ReadAt(header_offset_, header_.data(), header_size_);
  // got is 0 while closed and short when the file ends inside the header, so stale bytes do not
  // survive.
  std::fill(header_.begin() + got, header_.end(), 0);
}

void TPagedFile::WriteHeader() {
  header_changed_ = true;
  if (shared_) FlushHeader();
}

void TPagedFile::FlushHeader() {
  if (!header_changed_) return;
  header_changed_ = false;
  if (!stream_ || header_.empty() || !IsWritable()) return;
  WriteAt(header_offset_, header_.data(), header_size_);
}

int64_t TPagedFile::RefreshFileLength() {
  if (!stream_) return 0;
  const int64_t length = stream_->Size();
  if (length != file_length_) {
    file_length_ = length;
    need_recount_ = true;
  }
  return file_length_;
}

void TPagedFile::Recount() {
  need_recount_ = false;
  if (!stream_ || record_size_ <= 0) {
    page_count_ = 0;
    return;
  }
  const int64_t data = pages_after_header_ ? file_length_ - header_size_ - header_offset_ : file_length_;
  // Division drops an incomplete last page: 165 bytes with a 97-byte header and a stride of 20
  // give 68 / 20 = 3. A file shorter than its header gives a value below zero, raised to 0 here.
  page_count_ = std::max<int64_t>(data / record_size_, 0);
}

int64_t TPagedFile::PageCount() {
  if (shared_) RefreshFileLength();
  return CachedPageCount();
}

void TPagedFile::SetPageCount(int64_t count) {
  if (!stream_ || count == PageCount()) return;
  const int64_t length =
      pages_after_header_ ? header_size_ + header_offset_ + count * record_size_ : count * record_size_;
  stream_->SetSize(length);
  file_length_ = length;
  page_count_ = count;
  need_recount_ = false;
}

int TPagedFile::ReadPage(int64_t page_no, void* buffer) {
  return static_cast<int>(ReadAt(PageOffset(page_no), buffer, page_size_));
}

void TPagedFile::WritePage(int64_t page_no, const void* buffer) {
  WriteAt(PageOffset(page_no), buffer, page_size_);
}

int64_t TPagedFile::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (!stream_ || count <= 0) return 0;
  stream_->SetPosition(offset);
  return stream_->Read(buffer, count);
}

void TPagedFile::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  if (!stream_ || count <= 0) return;
  stream_->SetPosition(offset);
  stream_->WriteBuffer(buffer, count);
  if (offset + count > file_length_) {
    file_length_ = offset + count;
    need_recount_ = true;
  }
}

void TPagedFile::LockRange(int64_t page_no, int64_t& offset, int64_t& length) const {
  if (virtual_locks_) {
    // Unsigned 32-bit subtraction before widening keeps the offset from going negative: page 0
    // locks byte 0xEFFFFFFE, page 5 byte 0xEFFFFFF9.
    offset = static_cast<uint32_t>(kVirtualLockBase - static_cast<uint32_t>(page_no));
    length = 1;
  } else {
    offset = PageOffset(page_no);
    length = std::max(page_size_, 1);
  }
}

bool TPagedFile::LockPage(int64_t page_no, bool wait) {
  if (!shared_ || !file_stream_) return true;
  int64_t offset = 0;
  int64_t length = 0;
  LockRange(page_no, offset, length);
  // With wait on there is no time limit: the loop runs until the region is granted.
  while (!file_stream_->Handle().LockRegion(offset, length)) {
    if (!wait) return false;
    std::this_thread::sleep_for(kLockRetryDelay);
  }
  return true;
}

void TPagedFile::UnlockPage(int64_t page_no) {
  if (!shared_ || !file_stream_) return;
  int64_t offset = 0;
  int64_t length = 0;
  // The range is computed anew, so for locks on page bytes the geometry must be the same as at
  // LockPage.
  LockRange(page_no, offset, length);
  file_stream_->Handle().UnlockRegion(offset, length);
}

void TPagedFile::RequireExclusive() const {
  if (shared_) DbfError(kMsgExclusiveRequired);
}

void TPagedFile::EnterExclusive() {
  if (!shared_ || has_return_mode_) return;
  // Going back in amCreateShared would truncate the file, so the return mode is the one that opens
  // it as it is.
  return_mode_ = mode_ == TFileAccessMode::amCreateShared ? TFileAccessMode::amOpenShared : mode_;
  has_return_mode_ = true;
  CloseFile();
  mode_ = TFileAccessMode::amOpenExclusive;
  try {
    OpenFile();
  } catch (const EFileStreamError& error) {
    if (!error.IsSharingViolation()) throw;
    // The failed open left no stream, so this just restores the return mode and opens the file
    // shared again; InExclusive then answers false.
    LeaveExclusive();
  }
}

void TPagedFile::LeaveExclusive() {
  if (!has_return_mode_) return;
  CloseFile();
  mode_ = return_mode_;
  has_return_mode_ = false;
  OpenFile();
}
