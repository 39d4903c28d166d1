// Ordering a result by a memo column as by its text.
//
// A result is ordered through a B-tree index over its columns, and the tree
// cannot key a memo: the record holds only a reference to the text. So each
// memo (or wide memo) column the order names gets a hidden text column of
// the result beside it, which holds the memo's text and which the index keys
// in its place. The text columns share what is left of the index's key size
// after the other order columns; a memo longer than its text column is
// refused (20961) rather than ordered by a part of it.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_MEMO_ORDER_H
#define MIROL_SQLENGINE_SQL_OPERATOR_MEMO_ORDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/value/variant.h"

class TTesselCursor;

class TTesselMemoOrderKeys {
 public:
  // Adds a text column to `fields` for each of `order_columns` (numbers
  // of `fields`) that is a memo column, and gives back the columns the
  // order keys: `order_columns` with each such memo column replaced by its
  // text column. Forgets the columns of an earlier call.
  std::vector<std::int32_t> Plan(TTesselFieldDefs& fields, const std::vector<std::int32_t>& order_columns);
  // Whether Plan added any column.
  bool Empty() const { return keys_.empty(); }
  void Clear() { keys_.clear(); }
  // When result column `column` is a memo order column, writes the text of
  // `value` (its value, a memo or a text) into the record's text column.
  void Write(std::int32_t column, const TTesselVariant& value, TTesselCursor& cursor, std::uint8_t* record);

 private:
  struct TKey {
    std::int32_t memo_column;  // the memo column of the result
    std::int32_t text_column;  // the hidden text column beside it
    std::string memo_name;     // for the refusal
    bool wide;                 // a wide memo, kept as a wide text
    std::int32_t width;        // characters the text column holds
  };

  std::vector<TKey> keys_;
  TTesselVariant text_;        // the text on its way into the record, reused
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_MEMO_ORDER_H
