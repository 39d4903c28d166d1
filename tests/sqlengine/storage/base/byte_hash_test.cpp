// The hash of the in-memory key sets: keys that share their low bits, or
// that were chosen to collide under one seed, must still spread over the
// slots their low hash bits choose. Integers sharing their low 12 bits once
// filled a few runs of slots, and GROUP BY, DISTINCT and UNION of 100,000
// such values took seconds.
#include "sqlengine/storage/base/byte_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kKeys = 1 << 12;
constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << 13) - 1;  // a table half full

// The slots the keys take by their hashes' low bits, counted apart.
std::size_t DistinctSlots(const std::vector<std::vector<std::uint8_t>>& keys, std::uint64_t seed) {
  std::vector<bool> taken(kSlotMask + 1, false);
  std::size_t count = 0;
  for (const std::vector<std::uint8_t>& key : keys) {
    const std::uint64_t slot = HashBytes(key, seed) & kSlotMask;
    count += taken[slot] ? 0 : 1;
    taken[slot] = true;
  }
  return count;
}

std::vector<std::uint8_t> IntegerKey(std::int64_t value, std::size_t size) {
  std::vector<std::uint8_t> key(size, 0);
  std::memcpy(key.data(), &value, size < 8 ? size : 8);
  return key;
}

TEST(ByteHashTest, KeysSharingTheirLowBitsSpreadOverTheSlots) {
  // Hashed at random, 2^12 keys take about 3,220 of 2^13 slots.
  constexpr std::size_t kAtLeast = 3000;
  const std::uint64_t seed = NewHashSeed();
  for (const int shift : {0, 12, 16, 24, 32}) {
    for (const std::size_t size : {std::size_t{4}, std::size_t{8}, std::size_t{9}, std::size_t{16}}) {
      if (shift + 12 > static_cast<int>(size) * 8) continue;  // the values do not fit the key
      std::vector<std::vector<std::uint8_t>> keys;
      for (int i = 0; i < kKeys; ++i) keys.push_back(IntegerKey(static_cast<std::int64_t>(i) << shift, size));
      EXPECT_GE(DistinctSlots(keys, seed), kAtLeast) << "shift " << shift << ", key of " << size << " bytes";
    }
  }
}

TEST(ByteHashTest, KeysCollidingUnderOneSeedSpreadUnderAnother) {
  // 200 integers whose hashes under one seed share their low 8 bits: a set
  // of that seed would probe them in one run; another set's seed spreads
  // them.
  const std::uint64_t seed = NewHashSeed();
  const std::uint64_t target = HashBytes(IntegerKey(0, 8), seed) & 0xFF;
  std::vector<std::vector<std::uint8_t>> chosen;
  for (std::int64_t value = 0; value < (1 << 20) && chosen.size() < 200; ++value) {
    std::vector<std::uint8_t> key = IntegerKey(value, 8);
    if ((HashBytes(key, seed) & 0xFF) == target) chosen.push_back(std::move(key));
  }
  ASSERT_EQ(chosen.size(), 200u);
  std::unordered_set<std::uint64_t> under_seed;
  std::unordered_set<std::uint64_t> under_other;
  const std::uint64_t other = NewHashSeed();
  ASSERT_NE(other, seed);
  for (const std::vector<std::uint8_t>& key : chosen) {
    under_seed.insert(HashBytes(key, seed) & 0xFF);
    under_other.insert(HashBytes(key, other) & 0xFF);
  }
  EXPECT_EQ(under_seed.size(), 1u);
  // 200 keys over 256 slots at random take about 139.
  EXPECT_GE(under_other.size(), 110u);
}

}  // namespace
