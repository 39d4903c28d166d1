#include "sqlengine/storage/compress/ppm_sub_allocator.h"

#include <cassert>
#include <cstring>

namespace {

constexpr int kIndexCount = TPpmSubAllocator::kIndexCount;
constexpr std::uint32_t kUnitSize = TPpmSubAllocator::kUnitSize;

// Class sizes grow by 1 for the first four classes, then by 2, 3 and 4: small
// blocks (a context's symbol list grows two symbols per unit) waste little,
// large ones are few.
constexpr std::array<std::uint8_t, kIndexCount> MakeIndexToUnits() {
  std::array<std::uint8_t, kIndexCount> units{};
  int index = 0;
  int size = 1;
  for (; index < 4; ++index, size += 1) units[index] = static_cast<std::uint8_t>(size);
  for (++size; index < 8; ++index, size += 2) units[index] = static_cast<std::uint8_t>(size);
  for (++size; index < 12; ++index, size += 3) units[index] = static_cast<std::uint8_t>(size);
  for (++size; index < kIndexCount; ++index, size += 4) units[index] = static_cast<std::uint8_t>(size);
  return units;
}

constexpr std::array<std::uint8_t, kIndexCount> kIndexToUnits = MakeIndexToUnits();

constexpr std::array<std::uint8_t, 128> MakeUnitsToIndex() {
  std::array<std::uint8_t, 128> index_of{};
  int index = 0;
  for (int units = 1; units <= 128; ++units) {
    if (kIndexToUnits[index] < units) ++index;
    index_of[units - 1] = static_cast<std::uint8_t>(index);
  }
  return index_of;
}

constexpr std::array<std::uint8_t, 128> kUnitsToIndex = MakeUnitsToIndex();

static_assert(kIndexToUnits[0] == 1 && kIndexToUnits[3] == 4);
static_assert(kIndexToUnits[4] == 6 && kIndexToUnits[7] == 12);
static_assert(kIndexToUnits[8] == 15 && kIndexToUnits[11] == 24);
static_assert(kIndexToUnits[12] == 28 && kIndexToUnits[kIndexCount - 1] == 128);
static_assert(kUnitsToIndex[4] == 4 && kUnitsToIndex[127] == kIndexCount - 1);

}  // namespace

bool TPpmSubAllocator::Start(std::uint32_t memory_mib) {
  const std::uint64_t bytes = std::uint64_t{memory_mib} << 20;
  if (bytes == memory_bytes_ && heap_) return true;
  heap_.reset();
  memory_bytes_ = 0;
  if (bytes < UnitsToBytes(kReserveUnits) + UnitsToBytes(kMaxBlockUnits) ||
      bytes > 0xFFFFFFFFull - 2 * kUnitSize) {
    return false;
  }
  heap_.reset(static_cast<std::uint8_t*>(std::calloc(kHeapStart + bytes, 1)));
  if (!heap_) return false;
  memory_bytes_ = static_cast<std::uint32_t>(bytes);
  Init();
  return true;
}

void TPpmSubAllocator::Init() {
  assert(heap_);
  free_list_.fill(0);
  reserve_end_ = low_unit_ = kHeapStart + UnitsToBytes(kReserveUnits);
  high_unit_ = kHeapStart + UnitsToBytes(memory_bytes_ / kUnitSize);
}

void TPpmSubAllocator::InsertNode(std::uint32_t block, int index) {
  std::memcpy(heap_.get() + block, &free_list_[index], sizeof(std::uint32_t));
  free_list_[index] = block;
}

std::uint32_t TPpmSubAllocator::RemoveNode(int index) {
  const std::uint32_t block = free_list_[index];
  std::memcpy(&free_list_[index], heap_.get() + block, sizeof(std::uint32_t));
  return block;
}

void TPpmSubAllocator::SplitBlock(std::uint32_t block, int old_index, int new_index) {
  std::uint32_t rest = kIndexToUnits[old_index] - kIndexToUnits[new_index];
  std::uint32_t piece = block + UnitsToBytes(kIndexToUnits[new_index]);
  int index = kUnitsToIndex[rest - 1];
  if (kIndexToUnits[index] != rest) {
    // No class of that size: give back the next smaller class and the small
    // remainder (at most 3 units, always a class of its own).
    --index;
    InsertNode(piece, index);
    piece += UnitsToBytes(kIndexToUnits[index]);
    rest -= kIndexToUnits[index];
  }
  InsertNode(piece, kUnitsToIndex[rest - 1]);
}

// Once the two ends have met, and the request's own class has no free
// block: the reserve joins the largest class the first time, then a free
// block of a larger class is split. The request's own class is not looked
// at again, so the request of the largest class that releases the reserve
// fails, as the published coder's does; where the model makes one, that is
// a restart, and so part of the format.
std::uint32_t TPpmSubAllocator::AllocUnitsRare(int index) {
  if (reserve_end_ != kHeapStart) {
    const std::uint32_t block_bytes = UnitsToBytes(kMaxBlockUnits);
    for (std::uint32_t block = kHeapStart; block < reserve_end_; block += block_bytes) {
      InsertNode(block, kIndexCount - 1);
    }
    reserve_end_ = kHeapStart;
  }
  for (int larger = index + 1; larger < kIndexCount; ++larger) {
    if (free_list_[larger] == 0) continue;
    const std::uint32_t block = RemoveNode(larger);
    SplitBlock(block, larger, index);
    return block;
  }
  return 0;
}

std::uint32_t TPpmSubAllocator::AllocContext() {
  if (high_unit_ != low_unit_) return high_unit_ -= kUnitSize;
  if (free_list_[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

std::uint32_t TPpmSubAllocator::AllocUnits(std::uint32_t unit_count) {
  assert(unit_count >= 1 && unit_count <= kMaxBlockUnits);
  const int index = kUnitsToIndex[unit_count - 1];
  if (free_list_[index] != 0) return RemoveNode(index);
  const std::uint32_t bytes = UnitsToBytes(kIndexToUnits[index]);
  if (high_unit_ - low_unit_ >= bytes) {
    const std::uint32_t block = low_unit_;
    low_unit_ += bytes;
    return block;
  }
  return AllocUnitsRare(index);
}

std::uint32_t TPpmSubAllocator::ExpandUnits(std::uint32_t block, std::uint32_t old_units) {
  const int old_index = kUnitsToIndex[old_units - 1];
  const int new_index = kUnitsToIndex[old_units];
  if (old_index == new_index) return block;
  const std::uint32_t moved = AllocUnits(old_units + 1);
  if (moved != 0) {
    std::memcpy(heap_.get() + moved, heap_.get() + block, UnitsToBytes(old_units));
    InsertNode(block, old_index);
  }
  return moved;
}

std::uint32_t TPpmSubAllocator::ShrinkUnits(std::uint32_t block, std::uint32_t old_units,
                                            std::uint32_t new_units) {
  const int old_index = kUnitsToIndex[old_units - 1];
  const int new_index = kUnitsToIndex[new_units - 1];
  if (old_index == new_index) return block;
  if (free_list_[new_index] != 0) {
    const std::uint32_t moved = RemoveNode(new_index);
    std::memcpy(heap_.get() + moved, heap_.get() + block, UnitsToBytes(new_units));
    InsertNode(block, old_index);
    return moved;
  }
  SplitBlock(block, old_index, new_index);
  return block;
}

void TPpmSubAllocator::FreeUnits(std::uint32_t block, std::uint32_t unit_count) {
  InsertNode(block, kUnitsToIndex[unit_count - 1]);
}
