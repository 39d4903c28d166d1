// TTesselSortedRows: the rows of a DISTINCT result, kept while the result
// fills and written into its table in the order of its order index once
// they are all in. Sorting the rows once costs a fraction of keeping a
// B-tree in order row by row and of reading through it; the table, read in
// the order the rows were written, then needs no index. The rows are in
// memory beside their DISTINCT keys (row_set.h), which are so already.
//
// The order is the B-tree's own (btree_key_ref.h: the same key layout and
// comparison), rows of one key in the order they were added, as the tree
// keeps them. Only whole records can be kept: the caller leaves results
// with BLOB columns (their values go to streams) or counters the table
// assigns to the tree.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sqlengine/storage/btree/btree_key_ref.h"
#include "sqlengine/storage/schema/def_lists.h"

class TByteCollation;
class TTesselLocalCursor;

class TTesselSortedRows {
 public:
  // Records of `record_size` bytes laid out as `fields`, ordered as
  // `order` orders them; raises what the index would (20041, 20042).
  TTesselSortedRows(const TTesselFieldDefs& fields, const TTesselIndexDef& order, std::size_t record_size);

  // Whether the rows of a table of `fields` can be kept as records.
  static bool Keepable(const TTesselFieldDefs& fields);

  void Add(const std::uint8_t* record);
  // Every row into the table of `cursor`, which reads into `record`, in
  // order; 20960 when the table refuses one.
  void WriteTo(TTesselLocalCursor& cursor, std::uint8_t* record);

 private:
  // Where the first key column is a number, each row also gets a 64-bit
  // image of it that orders as the column does (nulls first, a descending
  // column reversed): rows whose images differ are ordered without the
  // key comparison.
  enum class TPrefix : std::uint8_t { kNone, kSigned, kUnsigned, kDouble };
  struct TEntry {
    std::uint64_t prefix;
    std::uint32_t row;
  };
  std::uint64_t PrefixOf(const std::uint8_t* record) const;
  // The order of two keys, as the key layout's Compare gives it; ANSI texts
  // go straight to the code page's collation, which is where that ends.
  int CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2) const;

  TTesselBTreeKeyRef key_ref_;
  const std::size_t record_size_;
  std::size_t key_size_ = 0;
  TPrefix prefix_ = TPrefix::kNone;
  const TByteCollation* collation_ = nullptr;  // of the ANSI code page; null for a multi-byte one
  std::vector<std::uint8_t> records_;  // record_size_ bytes each, in the order added
  std::vector<std::uint8_t> keys_;     // key_size_ bytes each
  std::vector<TEntry> entries_;        // one per row, in the order added
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H
