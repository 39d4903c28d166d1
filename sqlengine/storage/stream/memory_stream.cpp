// The engine's memory stream; growth and gap rules are in the header.
#include "sqlengine/storage/stream/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "sqlengine/storage/base/memory.h"

namespace {

// Smallest block a growing stream takes, so tiny appends do not reallocate
// on every write.
constexpr std::int64_t kMinCapacity = 256;

}  // namespace

TTesselMemoryStream::TTesselMemoryStream() { ThreadSync().SetOwner(this, "TTesselMemoryStream"); }

TTesselMemoryStream::TTesselMemoryStream(void* data, std::int64_t size)
    : TTesselMemoryStream() {
  if (data == nullptr) return;
  data_ = static_cast<std::uint8_t*>(data);
  capacity_ = TesselMemoryManager().GetMemoryBlockSize(data);
  size_ = size < 0 ? capacity_ : std::min(size, capacity_);
}

TTesselMemoryStream::~TTesselMemoryStream() {
  try {
    TesselMemoryManager().FreeAndNillMem(data_);
  } catch (...) {
    // A destructor must not throw; an overrun of the block was the stream's
    // own bug and has no caller to go to.
  }
}

std::int64_t TTesselMemoryStream::Read(void* buffer, std::int64_t count) {
  if (count < 1 || position_ >= size_) return 0;
  const std::int64_t available = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(available));
  position_ += available;
  return available;
}

std::int64_t TTesselMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count < 1) return 0;
  const std::int64_t end = position_ + count;
  if (end > size_) {
    Reserve(end);
    if (position_ > size_) {
      std::memset(data_ + size_, 0, static_cast<std::size_t>(position_ - size_));
    }
    size_ = end;
  }
  std::memcpy(data_ + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int64_t TTesselMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, size_);
  return position_;
}

void TTesselMemoryStream::SetSize(std::int64_t size) {
  if (size <= 0) {
    TesselMemoryManager().FreeAndNillMem(data_);
    capacity_ = 0;
    size_ = 0;
    position_ = std::min<std::int64_t>(position_, 0);
    return;
  }
  if (size > capacity_) {
    Reallocate(size);  // an explicit size is taken exactly
  } else if (size < capacity_ / 2) {
    Reallocate(size);  // give most of a shrunk block back
  }
  if (size > size_) std::memset(data_ + size_, 0, static_cast<std::size_t>(size - size_));
  size_ = size;
  position_ = std::min(position_, size_);
}

void TTesselMemoryStream::Reserve(std::int64_t needed) {
  if (needed <= capacity_) return;
  Reallocate(std::max({needed, capacity_ + capacity_ / 2, kMinCapacity}));
}

void TTesselMemoryStream::Reallocate(std::int64_t capacity) {
  void* block = data_;
  TesselMemoryManager().ReallocMem(block, capacity);
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = capacity;
}
