// The byte-key set: numbers in the order keys were first added, keys kept
// across chunks that grow from a small first one, and keys larger than a
// chunk.
#include "sqlengine/sql/operator/row_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// `size` bytes (at least 4): the seed, then bytes made from it.
std::vector<std::uint8_t> Key(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> key(size);
  for (std::size_t i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(seed >> (8 * i));
  for (std::size_t i = 4; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    key[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  return key;
}

TEST(RowSetTest, KeysOfEverySizeAreFoundUnderTheirFirstNumber) {
  // Small keys past several chunk growths, one larger than any chunk in
  // between, an empty one, and keys that share a prefix.
  std::vector<std::vector<std::uint8_t>> keys;
  for (std::uint32_t i = 0; i < 3000; ++i) keys.push_back(Key(4 + i % 37, i));
  keys.insert(keys.begin() + 100, Key(70000, 7));
  keys.insert(keys.begin() + 200, std::vector<std::uint8_t>());
  keys.push_back(Key(41, 5));
  keys.back().back() ^= 1;
  TTesselRowSet set;
  for (std::size_t number = 0; number < keys.size(); ++number) {
    const auto [found, added] = set.FindOrAdd(keys[number]);
    ASSERT_TRUE(added) << number;
    ASSERT_EQ(found, number);
  }
  EXPECT_EQ(set.Count(), keys.size());
  for (std::size_t number = 0; number < keys.size(); ++number) {
    EXPECT_EQ(set.Find(keys[number]), number) << number;
    const auto [found, added] = set.FindOrAdd(keys[number]);
    EXPECT_FALSE(added);
    EXPECT_EQ(found, number);
  }
  EXPECT_EQ(set.Count(), keys.size());
  EXPECT_EQ(set.Find(Key(12, 99999)), TTesselRowSet::kNotFound);
  EXPECT_EQ(set.Find(Key(70000, 8)), TTesselRowSet::kNotFound);
}

}  // namespace
