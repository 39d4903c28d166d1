/*
 * Passes stream calls on to the engine stream that the data set opened, and tracks changes so that
 * destruction can announce them. The constructor checks the field's data set before it opens
 * anything. Write and SetSize then raise the change flag, on the local stream too when there is
 * one. The destructor reads that flag, closes the BLOB and only then notifies.
 */
#include "sqlengine/sql/dataset/blob_stream.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/data_set.h"
#include "sqlengine/storage/base/exception.h"

namespace {

TTesselDataSet& TesselDataSetOf(TField& field, TBlobStreamMode mode) {
  auto* data_set = dynamic_cast<TTesselDataSet*>(field.DataSet());
  if (mode != TBlobStreamMode::bmRead && data_set != nullptr && data_set->ReadOnly()) {
    throw ETesselException(kReadOnly10106);
  }
  if (data_set == nullptr) throw ETesselException(kNotTesselDataSet11633);
  return *data_set;
}

}  // namespace

TTesselBlobStream::TTesselBlobStream(TField& field, TBlobStreamMode mode)
    : field_(field), data_set_(TesselDataSetOf(field, mode)) {
  engine_stream_ = data_set_.OpenBlob(field, mode);
  local_stream_ = dynamic_cast<TTesselLocalBLOBStream*>(engine_stream_);
  if (auto* tessel = dynamic_cast<TTesselStream*>(engine_stream_)) SetBlockSize(tessel->BlockSize());
  if (local_stream_ != nullptr) {
    local_stream_->SetHolder(this);
    // Must come before the truncation below, whose mark it would otherwise erase.
    local_stream_->SetModified(false);
  }
  if (mode == TBlobStreamMode::bmWrite) Truncate();
}

TTesselBlobStream::~TTesselBlobStream() {
  bool modified = modified_;
  if (local_stream_ != nullptr) {
    // The local stream's own flag overrides modified_, and is read before CloseBlob ends that
    // stream's use.
    modified = local_stream_->Modified();
    local_stream_->SetHolder(nullptr);
  }
  try {
    data_set_.CloseBlob(field_);
  } catch (const std::exception& error) {
    data_set_.HandleException(error);
  }
  if (!modified) return;
  try {
    data_set_.SetValuesModified();
    data_set_.DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field_));
  } catch (const std::exception& error) {
    data_set_.HandleException(error);
  } catch (...) {
    // A notification that fails must not keep the stream alive.
  }
}

std::int64_t TTesselBlobStream::Read(void* buffer, std::int64_t count) { return engine_stream_->Read(buffer, count); }

std::int64_t TTesselBlobStream::Write(const void* buffer, std::int64_t count) {
  const std::int64_t written = engine_stream_->Write(buffer, count);
  if (written > 0) {
    modified_ = true;
    if (local_stream_ != nullptr) local_stream_->SetModified(true);
  }
  return written;
}

std::int64_t TTesselBlobStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return engine_stream_->Seek(offset, origin);
}

void TTesselBlobStream::SetSize(std::int64_t size) {
  engine_stream_->SetSize(size);
  // Only a size the engine stream really took counts; setting the current size again, even 0 to 0,
  // still marks a change.
  if (engine_stream_->Size() == size) {
    modified_ = true;
    if (local_stream_ != nullptr) local_stream_->SetModified(true);
  }
}

std::int64_t TTesselBlobStream::Size() { return engine_stream_->Size(); }

// Cuts at the current position: at position 40 of 100 bytes, the first 40 stay.
void TTesselBlobStream::Truncate() { SetSize(engine_stream_->Seek(0, TSeekOrigin::soCurrent)); }
