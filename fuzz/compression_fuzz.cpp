// Fuzzes one block-compression algorithm of the engine (the build names it
// with MIROL_FUZZ_ALGORITHM: 1 ZLIB, 2 BZIP, 3 PPM). The first input byte
// chooses the work: an even byte decompresses the rest as a stored block
// whose recorded size is the next two bytes; an odd one compresses the rest
// at level (byte / 2) % 10 and checks that it decompresses to itself.
// PPM runs with at most 16 MiB of model memory (levels 1-4, and a stream's
// header asking for more is cut to that), so that a run takes milliseconds
// rather than the time to set up a model of up to 256 MiB; the memory size
// changes where the model restarts, not how a stream is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqlengine/storage/compress/compression.h"

namespace {

constexpr auto kAlgorithm = static_cast<TTesselCompressionAlgorithm>(MIROL_FUZZ_ALGORITHM);
constexpr bool kPpm = kAlgorithm == TTesselCompressionAlgorithm::PPM;
constexpr int kPpmMaxLevel = 4;
constexpr std::uint8_t kPpmMaxMemoryField = 15;  // MiB - 1, bits 4-11 of the header word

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
    const int level = (mode / 2) % 10;
    RoundTrip(data + 1, size - 1, kPpm && level > kPpmMaxLevel ? level % kPpmMaxLevel + 1 : level);
    return 0;
  }
  if (size < 3) return 0;
  const std::size_t expected = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
  std::vector<std::uint8_t> stored(data + 3, data + size);
  if (kPpm && stored.size() >= 2) {
    const unsigned memory_field = (stored[0] >> 4) | ((stored[1] & 0x0F) << 4);
    if (memory_field > kPpmMaxMemoryField) {
      stored[0] = static_cast<std::uint8_t>((stored[0] & 0x0F) | ((memory_field % 16) << 4));
      stored[1] = static_cast<std::uint8_t>(stored[1] & 0xF0);
    }
  }
  std::vector<std::uint8_t> output;
  if (DecompressBuffer(kAlgorithm, stored.data(), stored.size(), expected, output, expected) &&
      output.size() > expected) {
    std::abort();
  }
  return 0;
}
