// The PPM model's memory: one block, cut into 12-byte units, handed out in
// blocks of the 38 sizes below and referred to by 32-bit offsets.
//
// The PPM stream format depends on this allocator: the model restarts when
// an allocation fails, so where memory runs out decides the bytes written
// after that point. Every size and policy below is part of the format.
//
// Block layout (offsets from the start of the memory block):
//
//   OFFSET                  SIZE              DESCRIPTION
//   0                       12                null unit: offset 0 means "none"
//   12                      16,384 units      the reserve
//   12 + 196,608            ...               low end: blocks, taken upwards
//   ...                     ...               (gap between the two ends)
//   top                     ...               context units, taken downwards:
//                                             contexts and placeholders
//
// Block classes hold 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, then 28 to
// 128 units in steps of 4. A request of n units takes a block of the
// smallest class of at least n units: first from that class's free list,
// then from the low end (one unit from the top for a context, until the two
// ends meet). When a request finds neither, the reserve is released once,
// as 128 blocks of 128 units into the largest class (the block just below
// the low end's start first), and a free block of a larger class than the
// request's is split; the request's own class is not looked at again. When
// no larger class has a free block, the request fails (offset 0). Freed
// blocks are never joined, and neither end moves back until Init.
//
// Invariants:
//   1. 12 <= reserve_end_ <= low_unit_ <= high_unit_ <= Limit(), all on
//      unit boundaries; reserve_end_ is 12 + 196,608 until the reserve is
//      released, 12 after;
//   2. every block on free list i has exactly kIndexToUnits[i] units and
//      stores the offset of the next block in its first 4 bytes;
//   3. blocks never overlap, and nothing is handed out twice.
//
// Thread safety: none; one allocator belongs to one compression call.
#ifndef MIROL_SQLENGINE_STORAGE_PPM_SUB_ALLOCATOR_H
#define MIROL_SQLENGINE_STORAGE_PPM_SUB_ALLOCATOR_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

class TPpmSubAllocator {
 public:
  static constexpr std::uint32_t kUnitSize = 12;
  static constexpr int kIndexCount = 38;
  static constexpr std::uint32_t kMaxBlockUnits = 128;
  static constexpr std::uint32_t kReserveUnits = 16384;
  static_assert(kReserveUnits % kMaxBlockUnits == 0, "the reserve is released in blocks of the largest class");

  TPpmSubAllocator() = default;
  TPpmSubAllocator(const TPpmSubAllocator&) = delete;
  TPpmSubAllocator& operator=(const TPpmSubAllocator&) = delete;

  // Takes a zero-filled block of `memory_mib` MiB, keeping the block already
  // held when it has that size. False when the memory cannot be had or the
  // size is too small to hold the reserve.
  bool Start(std::uint32_t memory_mib);
  // Forgets every allocation: the whole block is free again.
  // REQUIRES: Start succeeded.
  void Init();

  // The start of the memory block; offsets are counted from here. Stays
  // valid until the allocator is destroyed or started with another size.
  std::uint8_t* Base() const { return heap_.get(); }
  // One past the last offset of the memory block: every block handed out
  // lies below it.
  std::uint32_t Limit() const { return kHeapStart + memory_bytes_; }

  // One unit for a context; 0 when memory is exhausted.
  std::uint32_t AllocContext();
  // A block of at least `unit_count` (1..128) units; 0 when exhausted.
  std::uint32_t AllocUnits(std::uint32_t unit_count);
  // Grows a block of `old_units` units by one unit, moving it when its class
  // changes; 0 when exhausted (the old block is then left as it was).
  std::uint32_t ExpandUnits(std::uint32_t block, std::uint32_t old_units);
  // Shrinks a block of `old_units` to `new_units` units, moving it to a free
  // block of the smaller class when there is one. Never fails.
  std::uint32_t ShrinkUnits(std::uint32_t block, std::uint32_t old_units,
                            std::uint32_t new_units);
  // Returns a block of `unit_count` units to its class.
  void FreeUnits(std::uint32_t block, std::uint32_t unit_count);

  static constexpr std::uint32_t UnitsToBytes(std::uint32_t units) { return units * kUnitSize; }

 private:
  // The null unit in front of the memory keeps offset 0 free to mean "none".
  static constexpr std::uint32_t kHeapStart = kUnitSize;

  struct TFreeDeleter {
    void operator()(std::uint8_t* block) const { std::free(block); }
  };

  std::uint32_t AllocUnitsRare(int index);
  void SplitBlock(std::uint32_t block, int old_index, int new_index);
  void InsertNode(std::uint32_t block, int index);
  std::uint32_t RemoveNode(int index);

  std::unique_ptr<std::uint8_t, TFreeDeleter> heap_;  // null unit + memory
  std::uint32_t memory_bytes_ = 0;                    // size asked for, 0 before Start

  std::array<std::uint32_t, kIndexCount> free_list_{};  // head of each class, 0 = empty
  std::uint32_t low_unit_ = 0;     // next free byte of the low end
  std::uint32_t high_unit_ = 0;    // first byte handed out from the top
  std::uint32_t reserve_end_ = 0;  // end of the reserve still held back; 12 once released
};

#endif  // MIROL_SQLENGINE_STORAGE_PPM_SUB_ALLOCATOR_H
