// The hash the engine's in-memory key sets place byte strings by (the
// DISTINCT and set-operation sets, the GROUP BY keys, the ORDER BY ranks).
// Only placement depends on it: nothing stores it, so it may change
// between versions.
#ifndef MIROL_SQLENGINE_STORAGE_BYTE_HASH_H
#define MIROL_SQLENGINE_STORAGE_BYTE_HASH_H

#include <cstdint>
#include <cstring>
#include <span>

// 64-bit hash of a byte string, eight bytes at a time.
inline std::uint64_t HashBytes(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = bytes.size() * kMultiplier;
  std::size_t offset = 0;
  for (; offset + 8 <= bytes.size(); offset += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  std::uint64_t tail = 0;
  if (offset < bytes.size()) std::memcpy(&tail, bytes.data() + offset, bytes.size() - offset);
  hash = (hash ^ tail) * kMultiplier;
  return hash ^ (hash >> 32);
}

#endif  // MIROL_SQLENGINE_STORAGE_BYTE_HASH_H
