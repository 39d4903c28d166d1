// TTesselGroupKeys: the group keys of one hash grouping, numbered in the
// order they were first added. The same byte keys and the same equality
// as TTesselRowSet (row_set.h, AppendKeyValue), kept smaller, as a
// grouping may hold a key for every row of its input: per key its bytes
// and a 32-bit slot in a hash table at most four fifths full, with a byte
// of the key's hash beside it: a probe compares the bytes of one key in
// 256 of the others, and growth hashes the keys anew.
//
// The keys of one length from the first on (the keys of number columns
// without nulls) are kept side by side, a key's place told by its number.
// From the first key of another length on, each key is kept after its
// length (one to five bytes) with a 32-bit place among the bytes.
//
// Bytes are kept in chunks that never move (64 KiB; a longer key has a
// chunk of its own), so adding a key never copies the keys held. A place
// is the chunk number times 64 KiB plus the offset in it; past 4 GiB of
// places or 2^32 - 2 keys, FindOrAdd throws 30004 (the memory limit).
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_GROUP_KEYS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_GROUP_KEYS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/byte_hash.h"

// Writes a length as group keys hold it (a key's own, and each value's
// inside a key): seven bits a byte, low bits first, the top bit set on
// every byte but the last, so below 128 it takes one byte. Answers the
// byte after it.
inline std::uint8_t* PutKeyLength(std::uint8_t* at, std::size_t length) {
  for (;; length >>= 7) {
    *at++ = static_cast<std::uint8_t>((length & 0x7F) | (length >= 0x80 ? 0x80 : 0));
    if (length < 0x80) return at;
  }
}

class TTesselGroupKeys {
 public:
  TTesselGroupKeys();
  TTesselGroupKeys(const TTesselGroupKeys&) = delete;
  TTesselGroupKeys& operator=(const TTesselGroupKeys&) = delete;

  // The key's number and whether it was added now.
  std::pair<std::size_t, bool> FindOrAdd(std::span<const std::uint8_t> key);
  std::size_t Count() const { return same_count_ + places_.size(); }
  // The bytes of the key numbered `number`.
  std::span<const std::uint8_t> Key(std::size_t number) const;

 private:
  static constexpr std::size_t kChunkBits = 16;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
  static constexpr std::uint32_t kEmptySlot = 0;  // slots hold key number + 1

  std::uint32_t Store(std::span<const std::uint8_t> key);
  // Adds the key numbered Count(); false when it does not have the first
  // key's length, or a key of another length came before.
  bool StoreSame(std::span<const std::uint8_t> key);
  void Grow();

  const std::uint64_t seed_ = NewHashSeed();             // this table's own hash seed (byte_hash.h)
  std::size_t same_size_ = 0;                            // the first key's length
  std::size_t same_count_ = 0;                           // keys of that length before any other
  std::size_t same_shift_ = 0;                            // 2^same_shift_ keys of that length a chunk
  std::vector<std::unique_ptr<std::uint8_t[]>> same_chunks_;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;  // chunk number -> bytes
  std::size_t chunk_used_ = kChunkSize;                  // bytes used of the last chunk
  std::vector<std::uint32_t> places_;                    // per key after them, where its length starts
  std::vector<std::uint32_t> slots_;                     // open addressing, power-of-two size
  std::vector<std::uint8_t> tags_;                       // per slot, the top byte of its key's hash
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_GROUP_KEYS_H
