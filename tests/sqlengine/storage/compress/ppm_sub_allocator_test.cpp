// Where the PPM model's memory runs out decides where the model restarts,
// and so every byte written after that: the allocator must hand out the
// whole block, the reserve last, and fail only when nothing is left or, as
// the published coder's does, for the largest block that releases the
// reserve.
#include "sqlengine/storage/compress/ppm_sub_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

constexpr std::uint32_t kUnit = TPpmSubAllocator::kUnitSize;
constexpr std::uint32_t kMemoryMib = 1;
constexpr std::uint32_t kBlockUnits = (kMemoryMib << 20) / kUnit;  // 87,381
constexpr std::uint32_t kReserveUnits = TPpmSubAllocator::kReserveUnits;

struct TAllocationRow {
  const char* what;
  std::uint32_t units;  // 0: one context unit
  std::uint32_t served;        // handed out before the first refusal
  std::uint32_t served_after;  // handed out after it, until the second
};

constexpr std::uint32_t kAboveReserve = kBlockUnits - kReserveUnits;  // 70,997

// Contexts use every unit: first the units above the reserve, then the
// reserve's 128 blocks of 128 units split down to single units; so do blocks
// of one unit. Blocks of 124 units fill the units above the reserve but for a
// gap smaller than one block, then split each block of the reserve. Blocks
// of 128 units do the same, except that the request that releases the
// reserve finds no larger class to split and is refused: the reserve is
// handed out from the next request on, as the published coder does.
constexpr TAllocationRow kAllocationRows[] = {
    {"contexts", 0, kBlockUnits, 0},
    {"blocks of 1 unit", 1, kBlockUnits, 0},
    {"blocks of 124 units", 124, kAboveReserve / 124 + kReserveUnits / 128, 0},
    {"blocks of 128 units", 128, kAboveReserve / 128, kReserveUnits / 128},
};

std::uint32_t Allocate(TPpmSubAllocator& allocator, std::uint32_t units) {
  return units == 0 ? allocator.AllocContext() : allocator.AllocUnits(units);
}

TEST(PpmSubAllocatorTest, EveryRequestIsServedUntilTheBlockAndItsReserveAreSpent) {
  static_assert(kAboveReserve / 128 == 554 && kAboveReserve / 124 == 572);
  for (const TAllocationRow& row : kAllocationRows) {
    TPpmSubAllocator allocator;
    ASSERT_TRUE(allocator.Start(kMemoryMib));
    const std::uint32_t bytes = row.units == 0 ? kUnit : row.units * kUnit;
    std::set<std::uint32_t> blocks;
    std::uint32_t refusals = 0;
    std::uint32_t served_before_refusal = 0;
    while (refusals < 2) {
      const std::uint32_t block = Allocate(allocator, row.units);
      if (block == 0) {
        if (refusals++ == 0) served_before_refusal = static_cast<std::uint32_t>(blocks.size());
        continue;
      }
      ASSERT_EQ(block % kUnit, 0u) << row.what;
      ASSERT_GE(block, kUnit) << row.what;
      ASSERT_LE(block + bytes, allocator.Limit()) << row.what;
      ASSERT_TRUE(blocks.insert(block).second) << row.what << ": " << block << " handed out twice";
      ASSERT_LE(blocks.size(), kBlockUnits) << row.what;
    }
    EXPECT_EQ(served_before_refusal, row.served) << row.what;
    EXPECT_EQ(blocks.size() - served_before_refusal, row.served_after) << row.what;
    // Handed out blocks never overlap.
    std::uint32_t end = 0;
    for (const std::uint32_t block : blocks) {
      EXPECT_GE(block, end) << row.what;
      end = block + bytes;
    }

    // After a restart the whole block, reserve included, is there again,
    // and handed out in the same order.
    allocator.Init();
    std::uint32_t again = 0;
    while (Allocate(allocator, row.units) != 0) ++again;
    EXPECT_EQ(again, row.served) << row.what;
  }
}

// The reserve joins the largest class from its lowest block up, so the first
// block it serves is the one just below the low end's start.
TEST(PpmSubAllocatorTest, ReserveIsServedFromItsTopBlockDown) {
  TPpmSubAllocator allocator;
  ASSERT_TRUE(allocator.Start(kMemoryMib));
  const std::uint32_t low_end_start = kUnit + kReserveUnits * kUnit;
  std::uint32_t first = 0;
  while ((first = allocator.AllocUnits(128)) != 0) {
  }
  first = allocator.AllocUnits(128);
  EXPECT_EQ(first, low_end_start - 128 * kUnit);
  EXPECT_EQ(allocator.AllocUnits(128), first - 128 * kUnit);
}

// A block freed after the two ends met is served again before anything is
// split, and a larger free block is split for a smaller request.
TEST(PpmSubAllocatorTest, FreedBlocksAreReusedAndLargerOnesSplit) {
  TPpmSubAllocator allocator;
  ASSERT_TRUE(allocator.Start(kMemoryMib));
  std::set<std::uint32_t> blocks;
  for (std::uint32_t block; (block = allocator.AllocUnits(128)) != 0;) blocks.insert(block);
  while (allocator.AllocContext() != 0) {
  }
  const std::uint32_t freed = *blocks.begin();
  allocator.FreeUnits(freed, 128);
  EXPECT_EQ(allocator.AllocUnits(128), freed);
  allocator.FreeUnits(freed, 128);
  // 128 units give a block of 6 units and the rest, itself handed out
  // without failing until the 128 units are spent.
  const std::uint32_t six = allocator.AllocUnits(6);
  EXPECT_GE(six, freed);
  EXPECT_LT(six, freed + 128 * kUnit);
  std::uint32_t units = 6;
  while (allocator.AllocContext() != 0) ++units;
  EXPECT_EQ(units, 128u);
}

}  // namespace
