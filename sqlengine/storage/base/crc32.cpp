// zlib's crc32 runs the same table but inverts the register on the way in
// and on the way out; inverting the seed before and the result after undoes
// both, and leaves zlib's fast table walk doing the work.
#include "sqlengine/storage/base/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

std::uint32_t UpdateCrc32(std::uint32_t seed, const void* data, std::int64_t length) {
  if (data == nullptr || length <= 0) return seed;
  // zlib counts in uInt; longer buffers go through in pieces.
  constexpr std::int64_t kMaxPiece = std::int64_t{1} << 30;
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong crc = ~seed & 0xFFFFFFFFu;
  while (length > 0) {
    const std::int64_t piece = std::min(length, kMaxPiece);
    crc = crc32(crc, bytes, static_cast<uInt>(piece));
    bytes += piece;
    length -= piece;
  }
  return static_cast<std::uint32_t>(~crc & 0xFFFFFFFFu);
}
