// TTesselSortedRows: the rows of a DISTINCT or ordered result, kept while
// the result fills (for DISTINCT each the first of its values) and written
// into its table in the order of its order index once they are all in. Sorting the rows once
// costs a fraction of keeping a B-tree in order row by row and of reading
// through it; the table, read in the order the rows were written, then
// needs no index. DISTINCT finds a row new by a hash of the record's
// values, which are in the columns' types already, among the rows kept.
//
// The order is the B-tree's own (btree_key_ref.h: the same columns and
// comparisons), rows of one key in the order they were added, as the tree
// keeps them. Only whole records can be kept: the caller leaves results
// with BLOB columns (their values go to streams) or counters the table
// assigns to the tree.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "sqlengine/storage/base/byte_hash.h"
#include "sqlengine/storage/btree/btree_key_ref.h"
#include "sqlengine/storage/schema/def_lists.h"

class TByteCollation;
class TTesselLocalCursor;

// One column of a result's order, by its number among the result's
// fields.
struct TTesselSortColumn {
  std::int32_t column = -1;
  bool descending = false;
  bool case_insensitive = false;
};

class TTesselSortedRows {
 public:
  // Records of `record_size` bytes laid out as `fields`, ordered by the
  // columns of `order` (`order_name` names the order in messages); raises
  // what an index would for a column without an order (20042), but takes
  // keys of any width. Without `distinct` every row is kept.
  TTesselSortedRows(const TTesselFieldDefs& fields, std::span<const TTesselSortColumn> order,
                    std::string_view order_name, std::size_t record_size, bool distinct);
  ~TTesselSortedRows();
  TTesselSortedRows(const TTesselSortedRows&) = delete;
  TTesselSortedRows& operator=(const TTesselSortedRows&) = delete;

  // Whether the rows of a table of `fields` can be kept as records.
  static bool Keepable(const TTesselFieldDefs& fields);

  // Keeps a copy of the record unless one with the same values in the
  // order's columns is kept already (DISTINCT keys those columns: nulls
  // alike, case counting, 0.0 and -0.0 alike, a text up to its
  // terminator); answers whether it was new. Without DISTINCT it keeps
  // every record and answers true.
  bool AddIfNew(const std::uint8_t* record);
  // Every row into the table of `cursor`, which reads into `record`, in
  // order; 20960 when the table refuses one.
  void WriteTo(TTesselLocalCursor& cursor, std::uint8_t* record);
  // The rows' numbers (from 0, in the order added) in order.
  std::vector<std::uint32_t> Order() const;

 private:
  // The leading key columns get 64-bit images per row that order as the
  // columns do (nulls first, a descending column reversed): rows whose
  // images differ are ordered without comparing the columns. A number's
  // image holds its whole value, so equal images go on to the next
  // column's image; an ANSI text's is its rank among the column's distinct
  // texts in the collation's order (RankTexts), which holds the whole
  // order as well.
  enum class TImage : std::uint8_t { kNone, kSigned, kUnsigned, kDouble, kText };
  static constexpr std::size_t kImages = 2;
  // Characters of a text in its 64-bit prefix (TextPrefix).
  static constexpr std::size_t kPrefixCharacters = 8;
  // The leading text's prefixes are tried on this many rows; below
  // kDirectPrefixRows rows ranking costs next to nothing either way; with
  // more than one repeat in kRepeatsPerDirectSort sampled prefixes, the
  // texts are ranked (many rows then share a text, which the rank compares
  // once).
  static constexpr std::uint32_t kPrefixSample = 1024;
  static constexpr std::uint32_t kDirectPrefixRows = 256;
  static constexpr std::size_t kRepeatsPerDirectSort = 32;
  struct TEntry {
    std::uint64_t image[kImages];
    std::uint32_t row;  // the record's number, in the order added
  };
  // A row kept: the hash of its DISTINCT image (DISTINCT only), then its
  // record.
  std::uint8_t* Kept(std::uint32_t row) const {
    return chunks_[row / chunk_rows_].get() + (row % chunk_rows_) * (hash_size_ + record_size_);
  }
  const std::uint8_t* Record(std::uint32_t row) const { return Kept(row) + hash_size_; }
  std::uint64_t HashOf(std::uint32_t row) const;
  std::uint64_t ImageOf(std::int32_t column_no, const std::uint8_t* record) const;
  // The images of a text column: the rank of each row's text.
  void RankTexts(std::int32_t column_no, std::vector<TEntry>& entries) const;
  // The primary weights of a text's first eight characters, packed from
  // the top byte down (0 past its end): two texts whose prefixes differ are
  // ordered by them as the collation orders the texts.
  std::uint64_t TextPrefix(std::string_view text) const;
  // The text of key column `column_no` in a record, up to its terminator.
  std::string_view TextOf(std::int32_t column_no, const std::uint8_t* record) const;
  // Whether the leading text column's prefixes, on a sample of the rows,
  // are nearly all distinct: then sorting the rows by them directly, and
  // only the few rows of one prefix by the whole comparison, beats ranking
  // the distinct texts first.
  bool PrefixesNearlyDistinct() const;
  // The order of the rows by the leading text's prefix, rows of one prefix
  // by every key column and then as they came.
  std::vector<std::uint32_t> OrderByTextPrefix() const;
  // The order of two records in the key columns `from_column` up to
  // `to_column` (not included), as the index orders their keys; ANSI texts
  // go straight to the code page's collation, which is where the index's
  // comparison ends.
  int CompareRecords(const std::uint8_t* first, const std::uint8_t* second, std::int32_t from_column,
                     std::int32_t to_column) const;
  // The DISTINCT image of the record's key columns (nulls alike, a text
  // up to its terminator, 0.0 and -0.0 alike) into `image`.
  void MakeImage(const std::uint8_t* record, std::vector<std::uint8_t>& image) const;
  // Whether two records have one DISTINCT image.
  bool SameValues(const std::uint8_t* first, const std::uint8_t* second) const;
  void GrowSlots();
  // Copies the record in as the next row, with its hash.
  void Keep(const std::uint8_t* record, std::uint64_t hash);

  TTesselBTreeKeyRef key_ref_;  // the columns' layout in the record and their comparisons
  const std::size_t record_size_;
  const bool distinct_;
  const std::size_t hash_size_;   // bytes before each kept record: its hash with DISTINCT, else none
  const std::size_t chunk_rows_;  // rows per chunk
  TImage images_of_[kImages] = {TImage::kNone, TImage::kNone};  // per leading column
  bool image_whole_[kImages] = {false, false};  // per leading column: its image holds the whole value
  std::int32_t compare_from_ = 0;  // the first column without an image
  const TByteCollation* collation_ = nullptr;  // of the ANSI code page; null for a multi-byte one
  std::array<std::uint8_t, 256> prefix_weight_{};  // per byte: its place among the page's primary weights, from 1
  const std::uint64_t seed_ = NewHashSeed();    // this set's own hash seed (byte_hash.h)
  std::vector<std::uint32_t> slots_;           // open addressing by hash: row + 1, 0 free
  std::vector<std::uint8_t> image_;            // reused
  // The rows kept, never moved. Memory is touched as little as may be:
  // the rows' images for the sort are made once all are in.
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::uint32_t rows_ = 0;
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_SORTED_ROWS_H
