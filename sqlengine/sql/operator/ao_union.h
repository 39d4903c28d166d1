// TTesselAOUnion: UNION, EXCEPT (MINUS) and INTERSECT between two query
// results, with or without ALL, pairing columns by position or, with
// CORRESPONDING [BY], by name. Both inputs run when the operator is made.
//
// Columns: one per pair of a left and a right result column (by position,
// or the first of the same name); the left's names; a pair of types
// without a common type is dropped, and so are byte-string and BLOB
// columns of EXCEPT and INTERSECT. No pair at all raises 10339; an empty
// BY list 10337.
//
// Rows: UNION reads the left result, then the right. EXCEPT keeps the left
// rows without an equal row on the right; INTERSECT the rows of its
// scanned side that have one on the other side: INTERSECT ALL scans the
// left, whose duplicates it keeps; without ALL the left when it is a stored
// table's, else the right (either gives the same rows). Rows are equal when their paired columns
// are (nulls alike, case counting): the other side's unpaired columns take
// no part. Without ALL, duplicates go through DISTINCT over every result
// column and the result is read in that index's order. UNION ALL over a
// left input that is itself such a result, in a temporary table of the
// same columns, writes the right rows after the left's in that table
// (MaterializeOnto): a chain of them copies each row once.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_AO_UNION_H
#define MIROL_SQLENGINE_SQL_OPERATOR_AO_UNION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/row_set.h"

enum class TTesselSetOperation : std::uint8_t { kUnion = 0, kIntersect = 1, kExcept = 2 };

// A left and a right column number, each in its input's shown columns.
struct TTesselColumnPair {
  std::size_t left;
  std::size_t right;
};

// Gives the pairs of a set operation from the names its inputs' results
// show (left, right), in the order of the result's columns.
using TTesselColumnPairing = std::function<std::vector<TTesselColumnPair>(const std::vector<std::string>& left,
                                                                          const std::vector<std::string>& right)>;

class TTesselAOUnion : public TTesselAO {
 public:
  // `pairing`: which columns go together, given once both inputs have run.
  TTesselAOUnion(std::unique_ptr<TTesselAO> left, const TTesselColumnPairing& pairing, bool distinct,
                 TTesselSetOperation operation, std::unique_ptr<TTesselAO> right);

 protected:
  void Materialize() override;
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override;

 private:
  struct TColumn {
    std::int32_t field_no;  // in the input's result table
    std::string name;       // as the input's result shows it
  };
  static std::vector<TColumn> ResultColumns(TTesselAO& input);
  void AddColumnPair(const TColumn& left, const TColumn& right);
  // Every link reads the given side's result.
  void ReadFrom(bool left_side);
  bool BuildKey(TTesselCursor& cursor, const std::vector<std::int32_t>& fields);
  void BuildLookupKeys();
  void SeekQualifyingRow();

  const TTesselSetOperation operation_;
  TTesselAO* scanned_ = nullptr;          // EXCEPT, INTERSECT
  bool scans_left_ = true;
  std::vector<std::int32_t> left_fields_;   // per pair, the field in the left result
  std::vector<std::int32_t> right_fields_;  // and in the right result
  std::vector<TTesselDataType> key_types_;  // per pair, the type both are compared in
  bool on_left_side_ = true;              // UNION is reading the left
  bool appending_ = false;                // UNION ALL: the left's rows are in the result already, see Materialize
  std::unique_ptr<TTesselRowSet> lookup_keys_;
  std::vector<std::uint8_t> key_;         // reused
  TTesselVariant key_value_;              // reused
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_AO_UNION_H
