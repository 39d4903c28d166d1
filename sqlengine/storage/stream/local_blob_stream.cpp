// The BLOB field stream of a cursor (see the header).
#include "sqlengine/storage/stream/local_blob_stream.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Passes reads, writes, seeks and size changes on one BLOB value to a compressed stream built over
// the data stream it owns. Calls that change the value are first checked against the mode, and one
// that succeeds marks the value as modified.
constexpr std::uint8_t kModeRead = 1;

}  // namespace

TTesselLocalBLOBStream::TTesselLocalBLOBStream(std::unique_ptr<TStream> data,
                                               const TTesselCompressedStreamInfo& info, bool is_new,
                                               std::int32_t field_no, std::uint8_t mode, TTesselCursor* cursor)
    : data_(std::move(data)), info_(info), field_no_(field_no), mode_(mode), cursor_(cursor) {
  // Uses the members, not the parameters, because `data` has been moved from by now. blob_ is
  // declared after data_, so it is destroyed before the stream under it.
  blob_ = std::make_unique<TTesselCompressedBLOBStream>(*data_, info_, is_new);
}

TTesselLocalBLOBStream::~TTesselLocalBLOBStream() = default;

std::int64_t TTesselLocalBLOBStream::Read(void* buffer, std::int64_t count) { return blob_->Read(buffer, count); }

std::int64_t TTesselLocalBLOBStream::Write(const void* buffer, std::int64_t count) {
  if (mode_ == kModeRead) throw ETesselException(kReadOnlyWrite10115);
  const std::int64_t written = blob_->Write(buffer, count);
  // A write that takes 0 bytes leaves the flag as it was.
  if (written > 0) modified_ = true;
  return written;
}

std::int64_t TTesselLocalBLOBStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return blob_->Seek(offset, origin);
}

void TTesselLocalBLOBStream::SetSize(std::int64_t size) {
  if (mode_ == kModeRead) throw ETesselException(kReadOnlySetSize10116);
  blob_->SetSize(size);
  modified_ = true;
}

std::int64_t TTesselLocalBLOBStream::Size() { return blob_->Size(); }
