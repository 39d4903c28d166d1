// The registry of BLOB blocks and the BLOB reference of a record.
#include "sqlengine/storage/stream/blob_registry.h"

#include <cstring>
#include <limits>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

std::uint32_t TTesselBlobRegistry::Register(TTesselMemoryPtr block) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::uint32_t handle = 0;
  if (!free_handles_.empty()) {
    handle = free_handles_.front();
    free_handles_.pop_front();
    // Free left this slot null, so the move releases no other block.
    blocks_[handle - 1] = std::move(block);
  } else {
    // The new handle is the vector's size after the push, so the check keeps it within 32 bits.
    // With three slots and none free, the block goes to blocks_[3] under handle 4.
    if (blocks_.size() >= std::numeric_limits<std::uint32_t>::max()) {
      throw ETesselException(kNilPointer10112);
    }
    blocks_.push_back(std::move(block));
    handle = static_cast<std::uint32_t>(blocks_.size());
  }
  ++count_;
  return handle;
}

// The registry keeps ownership of the returned block. The lock covers only the lookup, so the
// caller must make sure that the handle is not freed while it uses the pointer.
std::uint8_t* TTesselBlobRegistry::Find(std::uint32_t handle) const {
  if (handle == 0) return nullptr;
  std::lock_guard<std::mutex> guard(mutex_);
  if (handle > blocks_.size()) return nullptr;
  return blocks_[handle - 1].get();
}

bool TTesselBlobRegistry::Free(std::uint32_t handle) {
  void* raw = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Testing for 0 first keeps handle - 1 from wrapping. A second Free of the same handle finds a
    // null slot and returns false, so a handle is queued once.
    if (handle == 0 || handle > blocks_.size() || blocks_[handle - 1] == nullptr) return false;
    raw = blocks_[handle - 1].release();
    free_handles_.push_back(handle);
    --count_;
  }
  // Outside the registry's lock: an overrun raises from here.
  TesselMemoryManager().FreeAndNillMem(raw);
  return true;
}

std::int64_t TTesselBlobRegistry::Count() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return count_;
}

TTesselBlobRegistry& TesselBlobRegistry() {
  static TTesselBlobRegistry registry;
  return registry;
}

std::uint32_t ReadBlobHandle(const std::uint8_t* reference) {
  std::uint32_t handle = 0;
  std::memcpy(&handle, reference, sizeof(handle));
  return handle;
}

// Clears the unused bytes but leaves the ownership mark at offset 6 alone; that is set by
// WriteBlobMark.
void WriteBlobHandle(std::uint8_t* reference, std::uint32_t handle) {
  std::memcpy(reference, &handle, sizeof(handle));
  reference[4] = 0;
  reference[5] = 0;
}

std::uint16_t ReadBlobMark(const std::uint8_t* reference) {
  std::uint16_t mark = 0;
  std::memcpy(&mark, reference + 6, sizeof(mark));
  return mark;
}

void WriteBlobMark(std::uint8_t* reference, std::uint16_t mark) {
  std::memcpy(reference + 6, &mark, sizeof(mark));
}

TTesselMemoryPtr NewBlobBlock(std::int32_t block_count, std::int64_t size, std::int64_t data_length) {
  TTesselMemoryPtr block = TesselGetMem(kBlobBlockHeaderBytes + data_length);
  std::memcpy(block.get(), &block_count, sizeof(block_count));
  // Offset 4 is not aligned for a 64-bit value, hence the byte copy here and in BlobBlockSize.
  std::memcpy(block.get() + 4, &size, sizeof(size));
  return block;
}

std::int32_t BlobBlockCount(const std::uint8_t* block) {
  std::int32_t count = 0;
  std::memcpy(&count, block, sizeof(count));
  return count;
}

std::int64_t BlobBlockSize(const std::uint8_t* block) {
  std::int64_t size = 0;
  std::memcpy(&size, block + 4, sizeof(size));
  return size;
}

std::int64_t BlobBlockDataLength(const std::uint8_t* block) {
  // A block made for 100 data bytes is 112 bytes long and gives 100 again.
  return TesselMemoryManager().GetMemoryBlockSize(block) - kBlobBlockHeaderBytes;
}
