// The memo stream of a DBF table.
#include "dbf/table/dbf_blob_stream.h"

#include <algorithm>
#include <utility>

TDbfBlobStream::TDbfBlobStream(TBlobStreamMode mode, const std::string& value, TKeeper keep)
    : keep_(std::move(keep)), mode_(mode) {
  if (mode == TBlobStreamMode::bmWrite) {
    modified_ = true;  // opening for writing empties the value
    return;
  }
  if (!value.empty()) {
    TMemoryStream::Write(value.data(), static_cast<int64_t>(value.size()));
    Seek(0, TSeekOrigin::soBeginning);
  }
}

TDbfBlobStream::~TDbfBlobStream() {
  if (mode_ == TBlobStreamMode::bmRead || !modified_) return;
  try {
    // The value ends where writing stopped.
    const int64_t length = std::min(Position(), Size());
    keep_(std::string(Memory() ? Memory() : "", static_cast<size_t>(length)));
  } catch (...) {
    // A destructor must not throw; the value stays as it was and a change
    // handler that failed loses only its own notification.
  }
}

int64_t TDbfBlobStream::Write(const void* buffer, int64_t count) {
  if (mode_ == TBlobStreamMode::bmRead) return 0;
  const int64_t written = TMemoryStream::Write(buffer, count);
  if (written > 0) modified_ = true;
  return written;
}

void TDbfBlobStream::SetSize(int64_t size) {
  TMemoryStream::SetSize(size);
  if (mode_ != TBlobStreamMode::bmRead) modified_ = true;
}
