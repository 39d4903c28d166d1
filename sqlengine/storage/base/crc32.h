// The engine's CRC-32: the reflected table of polynomial 0xEDB88320 (the
// table of the ISO-HDLC CRC-32) applied with the caller's seed and without
// the final inversion. The engine seeds with 0 throughout, so its values are
// not the familiar check values: UpdateCrc32(0, "abc", 3) is 0xCA6598D0.
// Feeding a buffer in pieces, each result seeding the next piece, gives the
// value of the whole.
//
// The compressed BLOB stream stores this value with every block.
#ifndef MIROL_SQLENGINE_STORAGE_CRC32_H
#define MIROL_SQLENGINE_STORAGE_CRC32_H

#include <cstdint>

// The CRC of `length` bytes at `data`, starting from `seed`. No data, or a
// length of 0 or less, returns the seed unchanged.
std::uint32_t UpdateCrc32(std::uint32_t seed, const void* data, std::int64_t length);

#endif  // MIROL_SQLENGINE_STORAGE_CRC32_H
