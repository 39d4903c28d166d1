// TTesselSortedRows: the rows of a DISTINCT result, kept while the result
// fills (each the first of its values) and written into its table in the
// order of its order index once they are all in. Sorting the rows once
// costs a fraction of keeping a B-tree in order row by row and of reading
// through it; the table, read in the order the rows were written, then
// needs no index. The rows are in memory beside their DISTINCT images
// (row_set.h), which are so anyway; the images are made from the record,
// whose values are in the columns' types already.
//
// The order is the B-tree's own (btree_key_ref.h: the same columns and
// comparisons), rows of one key in the order they were added, as the tree
// keeps them. Only whole records can be kept: the caller leaves results
// with BLOB columns (their values go to streams) or counters the table
// assigns to the tree.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sqlengine/storage/btree/btree_key_ref.h"
#include "sqlengine/storage/schema/def_lists.h"

class TByteCollation;
class TTesselLocalCursor;
class TTesselRowSet;

class TTesselSortedRows {
 public:
  // Records of `record_size` bytes laid out as `fields`, ordered as
  // `order` orders them; raises what the index would (20041, 20042).
  TTesselSortedRows(const TTesselFieldDefs& fields, const TTesselIndexDef& order, std::size_t record_size);
  ~TTesselSortedRows();
  TTesselSortedRows(const TTesselSortedRows&) = delete;
  TTesselSortedRows& operator=(const TTesselSortedRows&) = delete;

  // Whether the rows of a table of `fields` can be kept as records.
  static bool Keepable(const TTesselFieldDefs& fields);

  // Keeps a copy of the record unless one with the same values in the
  // order's columns is kept already (DISTINCT keys those columns: nulls
  // alike, case counting, 0.0 and -0.0 alike, a text up to its
  // terminator); answers whether it was new.
  bool AddIfNew(const std::uint8_t* record);
  // Every row into the table of `cursor`, which reads into `record`, in
  // order; 20960 when the table refuses one.
  void WriteTo(TTesselLocalCursor& cursor, std::uint8_t* record);

 private:
  // Where the first key column is a number, each row also gets a 64-bit
  // image of it that orders as the column does (nulls first, a descending
  // column reversed): rows whose images differ are ordered without the
  // column comparison.
  enum class TPrefix : std::uint8_t { kNone, kSigned, kUnsigned, kDouble };
  struct TEntry {
    std::uint64_t prefix;
    const std::uint8_t* record;  // in chunks_
  };
  std::uint64_t PrefixOf(const std::uint8_t* record) const;
  // The order of two records, as the index's Compare gives it for their
  // keys; ANSI texts go straight to the code page's collation, which is
  // where that ends.
  // From the key column `from_column` on.
  int CompareRecords(const std::uint8_t* first, const std::uint8_t* second, std::int32_t from_column) const;
  // The DISTINCT image of the record's key columns into key_.
  void MakeImage(const std::uint8_t* record);

  TTesselBTreeKeyRef key_ref_;  // the columns' layout in the record and their comparisons
  const std::size_t record_size_;
  const std::size_t chunk_rows_;  // records per chunk
  TPrefix prefix_ = TPrefix::kNone;
  bool prefix_exact_ = false;  // equal images, equal values
  const TByteCollation* collation_ = nullptr;  // of the ANSI code page; null for a multi-byte one
  std::unique_ptr<TTesselRowSet> images_;      // of the rows kept
  std::vector<std::uint8_t> image_;            // reused
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;  // the records kept, never moved
  std::vector<TEntry> entries_;                // one per row, in the order added
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H
