// The key of a B-tree index: how it is made from a record buffer and how
// two keys are ordered.
//
// Key layout: one segment per index column, in the index's column order:
//
//   SIZE            CONTENT
//   1               null marker: 1 when the column is null in the record
//   value size      the column's bytes from the record (zeros when null)
//
// The value bytes are the record's stored form (data_types.h); text
// segments hold the declared length + 1 bytes (wide text twice that).
//
// Order, column by column until one differs:
//   - a null segment comes before every value, two nulls tie;
//   - values of a column compare by its type: signed and unsigned integers,
//     dates and times by value, a time stamp by day then milliseconds,
//     false before true, texts through the engine's collation (case folded
//     on a case-insensitive column, never read past the segment), floating
//     values numerically with every not-a-number alike and after all
//     numbers (so the order stays total and keys can always be found again);
//   - a descending column reverses the result, nulls included.
// Comparing over fewer columns than the index has (a prefix) makes keys
// that agree on those columns the same; the count is an argument of every
// comparison, never state of the layout.
//
// Limits: a new index's key must leave room for three entries in a leaf and
// in a node, at most kTesselMaxKeySize bytes (20041). With room for only
// two, a split leaves a page of one entry, so pages on the right edge keep
// splitting and every few rows the tree grows a level: a node needs two
// children after a split for the tree to stay shallow. An index that an
// older build made with wider keys (up to kTesselMaxStoredKeySize, two
// entries a page) is still laid out, read and dropped (Init's limit).
// Columns of BLOB, memo, wide memo, bytes and variable bytes types have no
// order and are refused (20042).
//
// Thread safety: after Init the layout is read-only and may be shared.
#ifndef MIROL_SQLENGINE_STORAGE_BTREE_KEY_REF_H
#define MIROL_SQLENGINE_STORAGE_BTREE_KEY_REF_H

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/value/data_types.h"

// Largest key for which three leaf entries (key + 6 bytes each; node
// entries are key + 4) and the 18-byte page header fit a 4096-byte page.
inline constexpr std::int32_t kTesselMaxKeySize = (4096 - 18) / 3 - 6;
// Largest key an index page can hold two of: the limit of older builds,
// whose saved indexes may hold keys up to it.
inline constexpr std::int32_t kTesselMaxStoredKeySize = (4096 - 18) / 2 - 6;

// One index column resolved against the table's fields.
struct TTesselBTreeKeyField {
  std::string Name;                // for messages
  std::int32_t RecordOffset = 0;   // the field's data offset in the record buffer
  std::int32_t FieldNo = 0;        // position among the fields = its null bit
  std::int32_t ValueSize = 0;      // bytes of the value in a record
  TTesselDataType DataType = TTesselDataType::bdtNone;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TTesselBTreeKeyRef {
 public:
  // Orders the value bytes of two non-null segments: <0, 0, >0.
  using TValueCompare = int (*)(const std::uint8_t* a, const std::uint8_t* b, std::int32_t size,
                                bool case_insensitive);

  struct TColumn {
    std::int32_t KeyOffset;     // start of the segment in the key
    std::int32_t RecordOffset;  // the field's data offset in the record buffer
    std::int32_t FieldNo;       // null-bit number
    std::int32_t Width;         // value size + 1
    TTesselDataType DataType;
    bool Descending;
    bool CaseInsensitive;
    TValueCompare CompareValues;  // chosen once from the data type
  };

  TTesselBTreeKeyRef() = default;

  // Builds the layout; refuses keys longer than `limit` or columns without
  // an order, naming `index_name`. A layout that is never stored in pages
  // (a sort in memory) passes no limit (kNoKeyLimit).
  static constexpr std::int64_t kNoKeyLimit = 0x7FFFFFFF;
  void Init(std::string_view index_name, std::span<const TTesselBTreeKeyField> fields,
            std::int64_t limit = kTesselMaxKeySize);

  std::int32_t KeySize() const { return key_size_; }
  std::int16_t DataSize() const { return data_size_; }
  void SetDataSize(std::int16_t data_size) { data_size_ = data_size; }
  std::int32_t GetColumnCount() const { return static_cast<std::int32_t>(columns_.size()); }
  const TColumn& Column(std::int32_t index) const { return columns_[static_cast<std::size_t>(index)]; }

  // Writes the key of a record into `key` (KeySize() bytes).
  void MakeKey(const std::uint8_t* record, std::uint8_t* key) const;
  // -1, 0 or 1 over the first `column_count` columns.
  int Compare(const std::uint8_t* key1, const std::uint8_t* key2, std::int32_t column_count) const;
  int Compare(const std::uint8_t* key1, const std::uint8_t* key2) const {
    return Compare(key1, key2, GetColumnCount());
  }
  static bool SameBytes(const void* a, const void* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
  }

 private:
  std::int32_t key_size_ = 0;
  std::int16_t data_size_ = 0;
  std::vector<TColumn> columns_;
};

#endif  // MIROL_SQLENGINE_STORAGE_BTREE_KEY_REF_H
