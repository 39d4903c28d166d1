// The hash the engine's in-memory key sets place byte strings by (the
// DISTINCT and set-operation sets, the GROUP BY keys, the ORDER BY ranks).
// Only placement depends on it: nothing stores it, so it may change
// between versions.
//
// The sets place a key by the low bits of its hash and probe linearly, so
// keys whose hashes share those bits make long probe runs. Two things keep
// them apart: the last step mixes every bit of the state into every bit of
// the result, so that runs of values (consecutive integers, keys differing
// in a high byte) spread over the slots; and each set hashes under a seed
// of its own, drawn when it is made, so that values chosen to collide under
// one seed (by someone who knows the hash) do not collide under the next.
//
// Thread safety: HashBytes is pure; NewHashSeed may be called from any
// thread.
#ifndef MIROL_SQLENGINE_STORAGE_BYTE_HASH_H
#define MIROL_SQLENGINE_STORAGE_BYTE_HASH_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>

// The finaliser of SplitMix64: a bijection of 64-bit words in which each
// bit of the input changes each bit of the output with probability near 1/2.
inline std::uint64_t MixHashBits(std::uint64_t word) {
  word ^= word >> 30;
  word *= 0xBF58476D1CE4E5B9ULL;
  word ^= word >> 27;
  word *= 0x94D049BB133111EBULL;
  return word ^ (word >> 31);
}

// 64-bit hash of a byte string under `seed`, eight bytes at a time.
inline std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = (seed ^ bytes.size()) * kMultiplier;
  std::size_t offset = 0;
  for (; offset + 8 <= bytes.size(); offset += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  std::uint64_t tail = 0;
  if (offset < bytes.size()) std::memcpy(&tail, bytes.data() + offset, bytes.size() - offset);
  return MixHashBits(hash ^ tail);
}

// A seed for one key set: a random start drawn once a process, stepped for
// each set and mixed, so no two sets of a process share one.
inline std::uint64_t NewHashSeed() {
  static const std::uint64_t start = [] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (std::uint64_t{device()} << 32 ^ device()) ^ now;
  }();
  static std::atomic<std::uint64_t> counter{0};
  return MixHashBits(start + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL);
}

#endif  // MIROL_SQLENGINE_STORAGE_BYTE_HASH_H
