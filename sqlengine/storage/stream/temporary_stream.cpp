// The spilling temporary stream; its two states are described in the header.
#include "sqlengine/storage/stream/temporary_stream.h"


#include "sqlengine/storage/base/stream_io.h"

// Forwards stream calls to whichever stream holds the data now: the memory stream at first, the
// spill file once a write has moved the data there. Callers see one stream throughout, as the
// switch keeps content and position.
TTesselTemporaryStream::TTesselTemporaryStream(std::int64_t memory_limit)
    : memory_limit_(memory_limit), memory_(std::make_unique<TTesselMemoryStream>()) {
  ThreadSync().SetOwner(this, "TTesselTemporaryStream");
}

TTesselTemporaryStream::~TTesselTemporaryStream() {
  memory_.reset();
  file_.reset();
}

TTesselStream& TTesselTemporaryStream::Current() {
  if (in_memory_) return *memory_;
  return *file_;
}

std::int64_t TTesselTemporaryStream::Read(void* buffer, std::int64_t count) {
  return Current().Read(buffer, count);
}

std::int64_t TTesselTemporaryStream::Write(const void* buffer, std::int64_t count) {
  // With a limit of 100 and 90 bytes held, a write of 10 stays in memory and one of 11 spills
  // first.
  if (in_memory_ && memory_->Size() + count > memory_limit_) Spill();
  return Current().Write(buffer, count);
}

std::int64_t TTesselTemporaryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return Current().Seek(offset, origin);
}

void TTesselTemporaryStream::SetSize(std::int64_t size) { Current().SetSize(size); }

std::int64_t TTesselTemporaryStream::Size() { return Current().Size(); }

void TTesselTemporaryStream::Spill() {
  // A failed copy destroys the spill file, and with it the file.
  auto file = std::make_unique<TTesselSpillFile>();
  file->LoadFromStream(*memory_);
  // LoadFromStream leaves the file at its own earlier position, so the memory stream's is carried
  // over here.
  file->SetPosition(memory_->Position());
  // The members change only from here on; a throw above keeps the memory stream in use.
  file_ = std::move(file);
  memory_.reset();
  in_memory_ = false;
}
