// TTesselRowSet: a set of byte keys numbered in the order they were first
// added, for DISTINCT rows and hash grouping. Keys are copied into chunks
// that never move, so adding a key allocates only when a chunk or the slot
// table fills (geometric growth), never per lookup.
//
// A key is the concatenation of value images made by AppendKeyValue: two
// values give the same image exactly when DISTINCT and GROUP BY take them
// as the same (nulls alike, case counting, 0 and -0 of every floating
// type alike), since the engine's collation calls texts equal only when
// their bytes are.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_ROW_SET_H
#define MIROL_SQLENGINE_SQL_OPERATOR_ROW_SET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/byte_hash.h"
#include "sqlengine/storage/value/variant.h"

// Appends the image of one value to `key`.
void AppendKeyValue(std::vector<std::uint8_t>& key, const TTesselVariant& value);
// The same, with an ANSI text taken up to its terminator: the same text
// read from columns of different sizes gives one image (joins and set
// operations compare columns of two tables).
void AppendTextKeyValue(std::vector<std::uint8_t>& key, const TTesselVariant& value);

class TTesselRowSet {
 public:
  TTesselRowSet();
  TTesselRowSet(const TTesselRowSet&) = delete;
  TTesselRowSet& operator=(const TTesselRowSet&) = delete;

  // The key's number and whether it was added now.
  std::pair<std::size_t, bool> FindOrAdd(std::span<const std::uint8_t> key);
  // The key's number, or kNotFound; adds nothing.
  std::size_t Find(std::span<const std::uint8_t> key) const;
  std::size_t Count() const { return keys_.size(); }
  // Room for `keys` keys without growing.
  void Reserve(std::size_t keys);
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

 private:
  // Sixteen bytes a key: a set may hold a key for every row of a table.
  // The hash's low half chooses the slot (the slots are numbered in 32
  // bits) and sorts out most unequal keys before their bytes are compared.
  struct TKey {
    const std::uint8_t* data;  // in chunks_
    std::uint32_t size;        // a key is at most a record's values
    std::uint32_t hash;
  };
  static constexpr std::size_t kChunkSize = 64 * 1024;     // the largest chunk
  static constexpr std::size_t kFirstChunkSize = 256;
  static constexpr std::uint32_t kEmptySlot = 0;  // slots hold key number + 1

  const std::uint8_t* Store(std::span<const std::uint8_t> key);
  // Places every key again in a table of `slots` slots (a power of two).
  void Rehash(std::size_t slots);

  const std::uint64_t seed_ = NewHashSeed();  // this set's own hash seed (byte_hash.h)
  std::vector<TKey> keys_;
  std::vector<std::uint32_t> slots_;  // open addressing, power-of-two size
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::size_t chunk_size_ = kFirstChunkSize;  // bytes of the last chunk
  std::size_t chunk_used_ = 0;                // bytes used in it
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_ROW_SET_H
