#include "sqlengine/storage/base/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace {

// The textbook bit-at-a-time form of the reflected CRC-32 register update,
// kept independent of the table the engine uses.
std::uint32_t BitwiseCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    crc ^= data[k];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

std::uint32_t Crc(std::uint32_t seed, std::string_view text) {
  return UpdateCrc32(seed, text.data(), static_cast<std::int64_t>(text.size()));
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(rng());
  return bytes;
}

TEST(Crc32Test, EngineSeedZeroGivesTheEnginesOwnValueForAbc) {
  EXPECT_EQ(Crc(0, "abc"), 0xCA6598D0u);
}

// The standard CRC-32 starts from all ones and inverts its result; the
// engine's form does neither, so the standard check value of "123456789"
// (0xCBF43926) comes out when the caller does both.
TEST(Crc32Test, InvertedSeedAndResultGiveTheStandardCheckValue) {
  EXPECT_EQ(~Crc(0xFFFFFFFFu, "123456789"), 0xCBF43926u);
  EXPECT_NE(Crc(0, "123456789"), 0xCBF43926u);
}

TEST(Crc32Test, MatchesTheBitwiseRegisterForEverySeed) {
  const std::vector<std::uint8_t> data = RandomBytes(4099, 1);
  for (const std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x12345678u, 0x80000000u}) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{64}, data.size()}) {
      EXPECT_EQ(UpdateCrc32(seed, data.data(), static_cast<std::int64_t>(size)),
                BitwiseCrc(seed, data.data(), size))
          << "seed " << seed << " size " << size;
    }
  }
}

TEST(Crc32Test, PiecesChainedThroughTheSeedGiveTheWholeValue) {
  const std::vector<std::uint8_t> data = RandomBytes(100000, 2);
  const std::uint32_t whole = UpdateCrc32(0, data.data(), static_cast<std::int64_t>(data.size()));
  for (const std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{65536},
                                  data.size() - 1, data.size()}) {
    const std::uint32_t first = UpdateCrc32(0, data.data(), static_cast<std::int64_t>(split));
    const std::uint32_t both = UpdateCrc32(first, data.data() + split,
                                           static_cast<std::int64_t>(data.size() - split));
    EXPECT_EQ(both, whole) << "split at " << split;
  }
  // Three pieces, as a block is read in several calls.
  std::uint32_t crc = 0;
  for (std::size_t offset = 0; offset < data.size(); offset += 33333) {
    const std::size_t size = std::min<std::size_t>(33333, data.size() - offset);
    crc = UpdateCrc32(crc, data.data() + offset, static_cast<std::int64_t>(size));
  }
  EXPECT_EQ(crc, whole);
}

TEST(Crc32Test, NoDataOrNoLengthReturnsTheSeed) {
  const std::uint8_t byte = 0x5A;
  struct Case {
    const void* data;
    std::int64_t length;
  };
  for (const Case& c : {Case{nullptr, 5}, Case{&byte, 0}, Case{&byte, -1}, Case{nullptr, 0}}) {
    EXPECT_EQ(UpdateCrc32(0xDEADBEEFu, c.data, c.length), 0xDEADBEEFu) << "length " << c.length;
    EXPECT_EQ(UpdateCrc32(0, c.data, c.length), 0u) << "length " << c.length;
  }
}

TEST(Crc32Test, ZeroBytesFromSeedZeroStayZero) {
  // The register without inversion does not move on zero bytes from 0; a
  // stored block of zeros therefore has CRC 0, which readers must accept.
  const std::vector<std::uint8_t> zeros(1000, 0);
  EXPECT_EQ(UpdateCrc32(0, zeros.data(), static_cast<std::int64_t>(zeros.size())), 0u);
  EXPECT_EQ(BitwiseCrc(0, zeros.data(), zeros.size()), 0u);
}

}  // namespace
