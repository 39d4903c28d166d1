// TTesselExprNodeBoolean: NOT, AND, OR and the predicates IN (list),
// BETWEEN, LIKE, IS [NOT] NULL and the truth tests IS TRUE / IS FALSE.
//
// NOT, AND and OR follow three-valued logic (AND and OR stop at the first
// deciding child; a long OR of "=" and BETWEEN on one column looks the
// column's value up in a set of its constants and ranges, as a long IN
// list does). IN and BETWEEN compare texts without regard to case,
// LIKE follows the node's case rule; a null operand makes them null, and a
// null item of an IN list never matches. IS [NOT] NULL and the truth tests
// are never null: x IS TRUE is false for a null x, as is x IS FALSE.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BOOLEAN_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BOOLEAN_H

#include <cstdint>
#include <span>
#include <vector>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeBoolean : public TTesselExprNode {
 public:
  explicit TTesselExprNodeBoolean(std::uint8_t op, bool case_insensitive = false);

  // 30116 for an operator it does not know; 30120 for LIKE operands without
  // a common text type.
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override { return TTesselFieldType::aftBoolean; }
  std::string ToString() const override;
  TTesselExprNodeBoolean* AsBoolean() override { return this; }

  // An IN list whose items are all constants keeps them as their values,
  // in order, and has the tested value as its only child: a long list
  // costs a value per item, not a node.
  void SetListValues(std::vector<TTesselVariant> values) { list_values_ = std::move(values); }
  bool HasListValues() const { return !list_values_.empty(); }
  const std::vector<TTesselVariant>& ListValues() const { return list_values_; }
  // An IN list whose items are all integers written out (and nulls) keeps
  // them as one sorted array of their values, duplicates kept, and whether
  // a null stood among them: a list of a million items costs 8 bytes an
  // item, not a value's 48. The tested value is then the only child.
  void SetListIntegers(std::vector<std::int64_t> sorted, bool null_item);
  bool HasListIntegers() const { return integer_list_; }
  std::span<const std::int64_t> ListIntegers() const { return list_integers_; }

 private:
  TTesselVariant& SetResult(bool result);
  TTesselVariant& EvaluateAnd();
  TTesselVariant& EvaluateOr();
  TTesselVariant& EvaluateIn();
  // IN over the sorted integers of the list.
  TTesselVariant& EvaluateIntegerIn(const TTesselVariant& tested);
  TTesselVariant& EvaluateBetween();
  TTesselVariant& EvaluateLike();
  // Negates a non-null result for the NOT forms of the predicates.
  TTesselVariant& Negated(bool negate);
  // Decides once whether the IN list is a set of constants of one kind,
  // and sorts them.
  void PrepareInSet();
  // Decides once whether the OR is of "=" comparisons and BETWEENs of one
  // column with constants, and sorts the constants.
  void PrepareOrSet();
  // Sorts the OR's ranges (an "=" is the range of one value) by their
  // lower bounds, once their kind is known.
  void BuildRanges(const std::vector<const TTesselVariant*>& lows, const std::vector<const TTesselVariant*>& highs);
  // Whether a non-null tested value lies in one of the ranges.
  bool InSomeRange(const TTesselVariant& tested) const;
  // Sorts the items into the set of their kind; kNone when they are of no
  // kind the set keeps. Texts are hashed instead when `hash_texts` is set.
  void BuildValueSet(const std::vector<const TTesselVariant*>& items, bool hash_texts);
  // Whether the tested value is found in the sorted values as the item
  // loop would find it: of the set's kind, and compared with each item by
  // one order (the tested value converted the same way for every item).
  bool SearchesValues(const TTesselVariant& tested) const;
  // Looks the non-null tested value up in the set; false in `searched`
  // when the set cannot answer for it.
  bool FindInSet(const TTesselVariant& tested, bool& searched);
  // Places the texts of a set of texts in a hash table by their keys.
  void BuildTextHash(const std::vector<const TTesselVariant*>& items);
  // Whether the tested text (of the set's width, searched by the set) is
  // in the hash table; false in `hashed` when its key cannot be taken.
  bool FindTextByKey(const TTesselVariant& tested, bool& hashed);

  // An IN list of constants (a long list written out, or bound from
  // parameters), and an OR of "=" comparisons of one column with
  // constants, are searched in a sorted set: each row costs log n, not n
  // comparisons. Integers are searched by value when the tested value is
  // an integer; numbers with a fraction (of one type, the integers beside
  // them exact in it), texts of one width, and dates, times and time
  // stamps by the comparison of the item loop (IN without regard to case,
  // "=" by its own case rule; in the wider type), when the tested value
  // compares with every item by the same conversion.
  enum class TValueSet : std::uint8_t { kUnknown, kNone, kIntegers, kNumbers, kAnsiTexts, kWideTexts, kSameType };
  std::vector<TTesselVariant> list_values_;  // an IN list of constants
  bool integer_list_ = false;                // the list is list_integers_ (and perhaps a null)
  bool list_null_item_ = false;              // integer_list_: a NULL stood in the list
  std::vector<std::int64_t> list_integers_;  // integer_list_: the items, ascending
  TTesselVariant list_item_;                 // integer_list_: an item as the loop compares it
  TValueSet set_kind_ = TValueSet::kUnknown;
  bool set_case_insensitive_ = true;         // the comparison the set is sorted and searched by
  std::vector<std::int64_t> set_integers_;  // kIntegers: sorted, nulls left out (they never match)
  std::vector<TTesselVariant> set_values_;  // the other kinds: sorted by the loop's comparison, no nulls
  std::vector<double> set_doubles_;         // kNumbers of Double items: set_values_ as doubles, same order
  TTesselDataType set_type_ = TTesselDataType::bdtNone;  // the items' type (of kNumbers: the non-integers')
  TTesselExprNode* or_column_ = nullptr;    // an OR's set: the column every child compares
  // An OR with BETWEENs: its ranges by ascending lower bound, and per range
  // the one of it and those before it that reaches highest; a value lies in
  // a range when the highest reach of the ranges starting at or below it
  // is at or above it.
  bool or_ranges_ = false;
  std::vector<TTesselVariant> range_lows_;
  std::vector<TTesselVariant> range_highs_;
  std::vector<std::uint32_t> range_reach_;
  // A set of texts without ranges is also hashed by each text's key: the
  // bytes (or UTF-16 units) the comparison finds equal exactly when they
  // are equal (folded to upper case when case is ignored), so that a row
  // costs one key and one probe, not a search with collation compares.
  bool text_hashed_ = false;
  int text_code_page_ = 0;                   // the ANSI page the keys were folded by
  std::uint64_t text_seed_ = 0;
  std::vector<std::uint32_t> text_slots_;    // per slot: 1 + the key's number, 0 when empty
  std::vector<std::uint64_t> text_hashes_;   // per key
  std::vector<std::uint32_t> text_key_ends_; // per key: its end in text_key_bytes_
  std::string text_key_bytes_;               // the keys one after the other
  std::string row_key_;                      // the tested value's key, kept for its buffer
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BOOLEAN_H
