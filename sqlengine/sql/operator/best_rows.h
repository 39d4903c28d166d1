// TTesselBestRows: the rows of an ordered TOP kept while reading, up to
// the end of its window, in the result table's order (see the class).
//
// Thread safety: one statement run, one thread.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_BEST_ROWS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_BEST_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sqlengine/storage/btree/btree_key_ref.h"

class TTesselCursor;
class TTesselLocalCursor;

// An ordered TOP keeps, while reading, only the rows up to the end of its
// window in the order (a heap whose top is the last of them), rather than
// sorting every row; the order is the result table's order index, and
// each kept row carries its key, made once. A candidate is compared with
// the key of the heap's top alone, and composed whole only when it
// enters.
class TTesselBestRows {
 public:
  // REQUIRES: the cursor reads through the order index.
  TTesselBestRows(TTesselLocalCursor& cursor, std::int64_t keep);
  bool Full() const { return rows_.size() >= keep_; }
  // Per result column: whether the order index keys it.
  const std::vector<bool>& KeyColumns() const { return key_columns_; }
  // The key column `key` of a candidate is read where its value lies: the
  // field at `field_no` of the current record of `cursor`, when that field
  // holds the value as the result column stores it. False (and nothing
  // noted) when it does not.
  bool ReadKeyFrom(std::int32_t key, const TTesselCursor& cursor, std::int32_t field_no);
  // Whether every key column is read where its value lies.
  bool KeyReadInPlace() const { return key_read_in_place_; }
  std::int32_t KeyColumnCount() const { return key_ref_.GetColumnCount(); }
  // The result column a key column keys.
  std::int32_t KeyResultColumn(std::int32_t key) const { return key_ref_.Column(key).FieldNo; }
  // Whether a candidate would be among the best so far: its key read in
  // place (KeyReadInPlace), or from `record` (its key columns set).
  bool ImprovesInPlace() const;
  bool Improves(const std::uint8_t* record);
  // Keeps a copy of the record, which must improve on the rows kept.
  void Take(const std::uint8_t* record);
  // The rows kept, in the order, from the one after the first `skip`,
  // into the table through the cursor reading into `record`.
  void WriteWindow(TTesselLocalCursor& cursor, std::uint8_t* record, std::int64_t skip);

 private:
  // Where a key column's value lies for a candidate read in place.
  struct TKeySource {
    const TTesselCursor* Cursor = nullptr;  // null: not read in place
    std::int32_t FieldNo = 0;               // the null bit
    std::int32_t DataOffset = 0;
    std::int32_t CompareSize = 0;  // bytes the comparison reads: a text's characters before its last terminator
  };
  const std::uint8_t* KeyOf(std::size_t row) const { return rows_[row].data() + record_size_; }
  bool Before(std::size_t first, std::size_t second) const;
  void Swap(std::size_t first, std::size_t second);
  void SiftUp(std::size_t row);
  void SiftDown(std::size_t row);

  TTesselBTreeKeyRef key_ref_;  // the order index's key, copied
  const std::size_t record_size_;
  const std::size_t keep_;
  std::vector<bool> key_columns_;
  std::vector<TKeySource> key_sources_;
  bool key_read_in_place_ = false;
  std::vector<std::uint8_t> candidate_key_;
  std::vector<std::vector<std::uint8_t>> rows_;  // a heap, the last row in the order on top: record, then key
  std::vector<std::int64_t> first_seen_;         // per row: its number among the rows taken
  std::int64_t seen_ = 0;
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_BEST_ROWS_H
