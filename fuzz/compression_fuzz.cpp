// Fuzzes one block-compression algorithm of the engine (the build names it
// with MIROL_FUZZ_ALGORITHM: 1 ZLIB, 2 BZIP, 3 PPM). The first input byte
// chooses the work: an even byte decompresses the rest as a stored block
// whose recorded size is the next two bytes; an odd one compresses the rest
// at level (byte / 2) % 10 and checks that it decompresses to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqlengine/storage/compress/compression.h"

namespace {

constexpr auto kAlgorithm = static_cast<TTesselCompressionAlgorithm>(MIROL_FUZZ_ALGORITHM);

void RoundTrip(const std::uint8_t* data, std::size_t size, int level) {
  std::vector<std::uint8_t> packed;
  if (!CompressBuffer(kAlgorithm, level, data, size, packed)) return;
  std::vector<std::uint8_t> unpacked;
  if (!DecompressBuffer(kAlgorithm, packed.data(), packed.size(), size, unpacked, size)) std::abort();
  if (unpacked.size() != size || (size > 0 && std::memcmp(unpacked.data(), data, size) != 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  if ((mode & 1) != 0) {
    RoundTrip(data + 1, size - 1, (mode / 2) % 10);
    return 0;
  }
  if (size < 3) return 0;
  const std::size_t expected = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
  std::vector<std::uint8_t> output;
  if (DecompressBuffer(kAlgorithm, data + 3, size - 3, expected, output, expected) && output.size() > expected) {
    std::abort();
  }
  return 0;
}
