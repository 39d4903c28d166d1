// Memory streams.
#include "platform/io/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/io/file_access.h"
#include "platform/io/file_stream.h"

namespace {

// Growing by half gets nowhere from tiny capacities (1 + 1 / 2 is still 1), so the first
// allocation starts here.
constexpr int64_t kMinCapacity = 256;

// Bytes left from position to size (0 when the position lies beyond).
int64_t Available(int64_t size, int64_t position) { return position < size ? size - position : 0; }

}  // namespace

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t n = std::min(count, Available(size_, position_));
  if (n == 0) return 0;
  std::memcpy(buffer, data_.get() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = 0;
  // The end is checked and the room made before any byte or the position changes, so a throw
  // leaves the stream as it was.
  if (__builtin_add_overflow(position_, count, &end)) throw EWriteError();
  // SetSize also zeroes the gap after a seek past the end: with size 10, position 15 and count 5
  // it clears bytes 10 to 19, then the copy fills 15 to 19.
  if (end > size_) SetSize(end);
  std::memcpy(data_.get() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, size_);
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EWriteError();
  if (size > capacity_) {
    // Geometric growth: a run of small writes reallocates O(log n) times.
    Reserve(std::max({size, capacity_ + capacity_ / 2, kMinCapacity}));
  }
  // Needed even without a reallocation, because shrinking leaves old bytes in the buffer that
  // would reappear on growing again.
  if (size > size_) std::memset(data_.get() + size_, 0, static_cast<size_t>(size - size_));
  size_ = size;
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
  data_.reset();
  capacity_ = 0;
  size_ = 0;
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t count = source.Size();
  // Filling a separate stream first keeps the present content when the source fails midway; the
  // takeover below cannot throw. The source's own position has moved by then.
  TMemoryStream loaded;
  loaded.SetSize(count);
  source.ReadBuffer(loaded.Memory(), count);
  data_ = std::move(loaded.data_);
  capacity_ = loaded.capacity_;
  size_ = loaded.size_;
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const { dest.WriteBuffer(data_.get(), size_); }

void TMemoryStream::LoadFromFile(const std::string& file_name) {
  // Other opens that keep the share protocol cannot write between the size query and the read.
  TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& file_name) const {
  TAtomicFileWriter writer(file_name);
  SaveToStream(writer);
  // If SaveToStream throws, this is skipped and the writer's destructor removes the temporary
  // file.
  writer.Commit();
}

void TMemoryStream::Reserve(int64_t capacity) {
  if (static_cast<uint64_t>(capacity) > SIZE_MAX) throw std::bad_alloc();
  // On failure realloc leaves the old block alive and data_ still owns it. On success the old
  // pointer is dead, so data_ must release it, not free it, before taking the new one.
  void* grown = std::realloc(data_.get(), static_cast<size_t>(capacity));
  if (grown == nullptr) throw std::bad_alloc();
  (void)data_.release();
  data_.reset(static_cast<char*>(grown));
  capacity_ = capacity;
}

TPointerStream::TPointerStream(const void* memory, int64_t size)
    : memory_(static_cast<const char*>(memory)),
      size_(memory == nullptr ? 0 : std::max<int64_t>(size, 0)) {}

int64_t TPointerStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t n = std::min(count, Available(size_, position_));
  if (n == 0) return 0;
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// Reports 0 bytes written instead of raising, unlike SetSize.
int64_t TPointerStream::Write(const void*, int64_t) { return 0; }

int64_t TPointerStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, size_);
  return position_;
}

void TPointerStream::SetSize(int64_t) { throw EWriteError(); }
