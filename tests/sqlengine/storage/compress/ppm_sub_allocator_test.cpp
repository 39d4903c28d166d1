// Where the PPM model's memory runs out decides where the model restarts,
// and so every byte written after that: the allocator must hand out the
// whole block, the reserve last, and fail only when nothing is left.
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
  std::uint32_t expected_blocks;
};

// Contexts use every unit: first the units above the reserve, then the
// reserve's 128 blocks of 128 units split down to single units. Blocks of
// 128 units fill the units above the reserve but for a gap smaller than one
// block, then take the 128 blocks of the reserve.
constexpr TAllocationRow kAllocationRows[] = {
    {"contexts", 0, kBlockUnits},
    {"blocks of 128 units", 128, (kBlockUnits - kReserveUnits) / 128 + kReserveUnits / 128},
};

TEST(PpmSubAllocatorTest, EveryRequestIsServedUntilTheBlockAndItsReserveAreSpent) {
  for (const TAllocationRow& row : kAllocationRows) {
    TPpmSubAllocator allocator;
    ASSERT_TRUE(allocator.Start(kMemoryMib));
    const std::uint32_t bytes = row.units == 0 ? kUnit : row.units * kUnit;
    std::set<std::uint32_t> blocks;
    for (;;) {
      const std::uint32_t block = row.units == 0 ? allocator.AllocContext() : allocator.AllocUnits(row.units);
      if (block == 0) break;
      ASSERT_EQ(block % kUnit, 0u) << row.what;
      ASSERT_GE(block, kUnit) << row.what;
      ASSERT_LE(block + bytes, allocator.Limit()) << row.what;
      ASSERT_TRUE(blocks.insert(block).second) << row.what << ": " << block << " handed out twice";
      ASSERT_LE(blocks.size(), kBlockUnits) << row.what;
    }
    EXPECT_EQ(blocks.size(), row.expected_blocks) << row.what;
    // Handed out blocks never overlap.
    std::uint32_t end = 0;
    for (const std::uint32_t block : blocks) {
      EXPECT_GE(block, end) << row.what;
      end = block + bytes;
    }

    // After a restart the whole block, reserve included, is there again.
    allocator.Init();
    std::uint32_t again = 0;
    while ((row.units == 0 ? allocator.AllocContext() : allocator.AllocUnits(row.units)) != 0) ++again;
    EXPECT_EQ(again, row.expected_blocks) << row.what;
  }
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
