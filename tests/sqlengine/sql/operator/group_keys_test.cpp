// The group keys' table: numbering in first-added order, equality of bytes
// only, and keys that fill chunks, cross their ends or need one of their
// own, checked against std::map.
#include "sqlengine/sql/operator/group_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(GroupKeysTest, NumbersKeysInTheOrderTheyCameAndFindsThemAgain) {
  // Short and long keys mixed, each met twice: lengths around the one-byte
  // length limit (127 / 128), the chunk size (65,536 bytes with its length),
  // keys that differ only in the last byte or in length, and the empty key.
  std::vector<std::string> keys = {"", std::string(1, '\0'), std::string(2, '\0'), "a", "ab", "ba"};
  for (const std::size_t length : {126u, 127u, 128u, 129u, 16383u, 16384u, 65530u, 65533u, 65534u, 65536u, 70000u}) {
    keys.push_back(std::string(length, 'x'));
    keys.push_back(std::string(length - 1, 'x') + 'y');
  }
  // Enough short keys to fill several chunks and grow the slots many times.
  for (int i = 0; i < 40000; ++i) keys.push_back("k" + std::to_string(i * 7919 % 100003));
  TTesselGroupKeys table;
  std::map<std::string, std::size_t> expected;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& key : keys) {
      const auto [number, added] = table.FindOrAdd(Bytes(key));
      const auto [at, is_new] = expected.emplace(key, expected.size());
      ASSERT_EQ(added, is_new) << "key of " << key.size() << " bytes, pass " << pass;
      ASSERT_EQ(number, at->second) << "key of " << key.size() << " bytes, pass " << pass;
    }
  }
  ASSERT_EQ(table.Count(), expected.size());
  for (const auto& [key, number] : expected) {
    const std::span<const std::uint8_t> stored = table.Key(number);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data()), stored.size()), key);
  }
}

}  // namespace
