// The in-memory page store; the stream form and its checks are drawn in the
// header.
#include "sqlengine/storage/page/memory_page_manager.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/stream_io.h"

namespace {

// Stores pages in memory blocks indexed by page number, with a bit map telling which numbers are
// taken. Allocation finds a number, makes sure a block exists, marks the bit and points the page
// into the block, so later changes through the page need no copying. Reads set that pointer again,
// and writes copy only from pages that hold a buffer of their own. Saving and loading carry the
// whole store, free slots included. The constant bounds the growth step a loaded stream may set.
constexpr std::int32_t kMaxGrowthStep = 1000000;

}  // namespace

TTesselMemoryPageManager::TTesselMemoryPageManager() : TTesselPageManager(kTesselPageSize) {}

TTesselMemoryPageManager::~TTesselMemoryPageManager() = default;

void TTesselMemoryPageManager::CheckClose() {
  if (allocated_pages_ > 0) {
    throw ETesselException(kIndexPagesNotReleased20023);
  }
}

std::int32_t TTesselMemoryPageManager::FindFreeNumber() {
  const std::uint8_t* bits = allocation_map_.Bits();
  const std::int32_t byte_count = (capacity_ + 7) / 8;
  for (std::int32_t i = free_hint_ / 8; i < byte_count; ++i) {
    if (bits[i] == 0xFF) continue;
    // Inverting the byte turns the lowest clear bit into the lowest set one, which the trailing
    // zero count locates. With i = 1 and bits 00000111, the inverse is 11111000, the count is 3
    // and the number is 11.
    const std::int32_t page_no =
        i * 8 + std::countr_zero(static_cast<unsigned>(static_cast<std::uint8_t>(~bits[i])));
    // The last byte can reach past the capacity: 50 slots take 7 bytes, or 56 bits, so a clear bit
    // 50 is not a slot and the search ends with -1.
    if (page_no < capacity_) return page_no;
  }
  return -1;
}

void TTesselMemoryPageManager::GrowBlocks(std::int32_t page_no) {
  const std::size_t old_length = blocks_.size();
  // Grows by a full step, or further if the page number lies beyond it: from 50 blocks with step
  // 50, page 50 gives max(51, 100) = 100. Enlarging the vector moves only the pointers, so pages
  // keep valid buffers.
  const std::size_t new_length =
      std::max(static_cast<std::size_t>(page_no) + 1, old_length + static_cast<std::size_t>(growth_step_));
  blocks_.reserve(new_length);
  while (blocks_.size() < new_length) blocks_.push_back(TesselAllocMem(page_size_));
}

void TTesselMemoryPageManager::AllocatePageNo(TTesselPage& page) {
  std::int32_t page_no = FindFreeNumber();
  if (page_no < 0) {
    // An empty store also has highest number 0, so adding 1 there would skip slot 0.
    page_no = capacity_ == 0 ? 0 : highest_page_no_ + 1;
    if (page_no >= capacity_) {
      // Tested by subtraction, because the sum itself could overflow.
      if (capacity_ > INT32_MAX - growth_step_) {
        throw EArithmeticError(TArithmeticErrorKind::kRangeError);
      }
      allocation_map_.SetBitCount(capacity_ + growth_step_);
      capacity_ += growth_step_;
    }
  }
  // A set bit here means the map and the highest number disagree; handing
  // the number out again would give one page to two owners.
  if (allocation_map_.GetBit(page_no)) {
    throw ETesselException(kNotReleasedPage20037);
  }
  // Blocks can lag behind the capacity if an earlier allocation failed after the map had grown.
  // Growing them before the bit is set leaves the number free when memory runs out.
  if (static_cast<std::size_t>(page_no) >= blocks_.size()) GrowBlocks(page_no);
  MarkAllocated(page_no);
  if (page_no > highest_page_no_) highest_page_no_ = page_no;
  // The number taken was the lowest free one, so everything up to it is now in use.
  free_hint_ = page_no + 1;
  page.SetPageNo(page_no);
  page.AssignStoreBuffer(Block(page_no));
}

void TTesselMemoryPageManager::ReleasePageNo(std::int32_t page_no) {
  if (!allocation_map_.GetBit(page_no)) return;  // already free: keep the count right
  MarkReleased(page_no);
  // Only a lower number moves the hint; otherwise the search would start past this free slot.
  if (page_no < free_hint_) free_hint_ = page_no;
}

void TTesselMemoryPageManager::ReadPage(TTesselPage& page) {
  const std::int32_t page_no = page.PageNo();
  if (!IsAllocated(page_no) || static_cast<std::size_t>(page_no) >= blocks_.size()) {
    throw ETesselException(kNotReleasedPage10392);
  }
  page.AssignStoreBuffer(Block(page_no));
}

void TTesselMemoryPageManager::WritePage(TTesselPage& page) {
  const std::int32_t page_no = page.PageNo();
  if (!IsAllocated(page_no) || static_cast<std::size_t>(page_no) >= blocks_.size()) {
    throw ETesselException(kNotReleasedPage10393);
  }
  // A page pointing into the store has already changed the block in place. An own buffer may be
  // larger after Resize, and only its first page-size bytes go back.
  if (page.OwnsBuffer() && page.Buffer() != nullptr) {
    std::memcpy(Block(page_no), page.Buffer(), page_size_);
  }
}

void TTesselMemoryPageManager::SaveToStream(TStream& stream) {
  SaveInt32(stream, capacity_, kWriteCapacity10362);
  SaveInt32(stream, highest_page_no_, kWriteHighest10363);
  SaveInt32(stream, growth_step_, kWriteGrowth10364);
  SaveUInt16(stream, page_size_, kWritePageSize10365);
  SaveUInt16(stream, reserved_, kWriteReserved10366);
  SaveInt32(stream, allocated_pages_, kWriteAllocated10367);
  allocation_map_.SaveToStream(stream);
  const TTesselMemoryPtr zeros = TesselAllocMem(page_size_);
  for (std::int32_t i = 0; i < capacity_; ++i) {
    // A slot counted in the capacity but still without a block is written as zeros, keeping the
    // stream at one page per slot.
    const std::uint8_t* block = static_cast<std::size_t>(i) < blocks_.size() ? Block(i) : zeros.get();
    SaveDataToStream(block, page_size_, stream, kWritePage10368);
  }
}

void TTesselMemoryPageManager::LoadFromStream(TStream& stream) {
  if (HasPagesInUse()) {
    throw ETesselException(kLoadInUse10379, {ClassName()});
  }
  const std::int32_t capacity = LoadInt32(stream, kReadCapacity10369);
  const std::int32_t highest = LoadInt32(stream, kReadHighest10370);
  const std::int32_t growth = LoadInt32(stream, kReadGrowth10371);
  const std::uint16_t page_size = LoadUInt16(stream, kReadPageSize10372);
  const std::uint16_t reserved = LoadUInt16(stream, kReadReserved10373);
  const std::int32_t allocated = LoadInt32(stream, kReadAllocated10374);

  if (page_size != kTesselPageSize) {
    throw ETesselException(kReadPageSize10372, {page_size, kTesselPageSize});
  }
  const std::int64_t remaining = stream.Size() - stream.Position();
  // Bounds the capacity by the whole pages the rest of the stream could hold: 204,900 bytes at
  // 4096 each allow 50.
  const std::int64_t slot_limit = remaining > 0 ? remaining / page_size : 0;
  if (capacity < 0 || capacity > slot_limit) {
    throw ETesselException(kReadCapacity10369, {capacity, slot_limit});
  }
  if (capacity == 0 ? (highest < -1 || highest > 0) : (highest < 0 || highest >= capacity)) {
    throw ETesselException(kReadHighest10370, {highest, capacity});
  }
  if (growth < 1 || growth > kMaxGrowthStep) {
    throw ETesselException(kReadGrowth10371, {growth});
  }
  TTesselBitsArray map;
  map.LoadFromStream(stream);
  if (map.BitCount() != capacity) {
    throw ETesselException(kBitsReadCount10401, {map.BitCount(), capacity});
  }
  if (allocated != map.OneCount()) {
    throw ETesselException(kReadAllocated10374, {allocated, map.OneCount()});
  }
  // Pages are read into a local vector, so a short stream throws while the current store is still
  // untouched.
  std::vector<TTesselMemoryPtr> blocks;
  blocks.reserve(static_cast<std::size_t>(capacity));
  for (std::int32_t i = 0; i < capacity; ++i) {
    blocks.push_back(TesselAllocMem(page_size));
    LoadDataFromStream(blocks.back().get(), page_size, stream, kReadPage10375);
  }

  // Clean pages may still point into the old blocks, so they must go before the assignment below
  // frees those blocks.
  DropCleanPages();
  blocks_ = std::move(blocks);
  TakeAllocationMap(map, capacity);
  capacity_ = capacity;
  highest_page_no_ = highest;
  growth_step_ = growth;
  page_size_ = page_size;
  reserved_ = reserved;
  allocated_pages_ = allocated;
  free_hint_ = 0;
}
