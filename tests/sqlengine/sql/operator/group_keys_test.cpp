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

// Adds `keys` twice, in order, and checks each key's number, whether it
// was new and its bytes against a std::map numbering them alike.
void ExpectNumberedAsMap(const std::vector<std::string>& keys) {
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

// A key of `length` bytes from the number `n`: its digits, left-padded.
std::string Padded(int n, std::size_t length) {
  std::string digits = std::to_string(n);
  return std::string(length - digits.size(), '0') + digits;
}

TEST(GroupKeysTest, NumbersKeysOfManyLengthsInTheOrderTheyCame) {
  // Short and long keys mixed: lengths around the one-byte length limit
  // (127 / 128), the chunk size (65,536 bytes with its length), keys that
  // differ only in the last byte or in length, and the empty key.
  std::vector<std::string> keys = {"", std::string(1, '\0'), std::string(2, '\0'), "a", "ab", "ba"};
  for (const std::size_t length : {126u, 127u, 128u, 129u, 16383u, 16384u, 65530u, 65533u, 65534u, 65536u, 70000u}) {
    keys.push_back(std::string(length, 'x'));
    keys.push_back(std::string(length - 1, 'x') + 'y');
  }
  // Enough short keys to fill several chunks and grow the slots many times.
  for (int i = 0; i < 40000; ++i) keys.push_back("k" + std::to_string(i * 7919 % 100003));
  ExpectNumberedAsMap(keys);
}

TEST(GroupKeysTest, KeysOfOneLengthAreKeptSideBySideUntilAnotherLengthComes) {
  const struct {
    const char* what;
    std::size_t length;  // of the keys first
    int before;          // keys of that length before another
  } cases[] = {
      {"one key, then others", 9, 1},
      {"a chunk of nine-byte keys exactly (65,536 / 9 = 7,281)", 9, 7281},
      {"several chunks of nine-byte keys", 9, 30000},
      {"keys of a whole chunk each", 65536, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> keys;
    for (int i = 0; i < c.before; ++i) keys.push_back(Padded(i * 7919 % 100003, c.length));
    // Another length, then the first length again (kept the other way),
    // shorter and longer keys, and keys met before.
    keys.push_back("");
    keys.push_back("z");
    for (int i = 0; i < 2000; ++i) keys.push_back(Padded(100003 + i, c.length));
    keys.push_back(std::string(c.length + 1, 'q'));
    keys.push_back(Padded(0, c.length));
    ExpectNumberedAsMap(keys);
  }
}

}  // namespace
