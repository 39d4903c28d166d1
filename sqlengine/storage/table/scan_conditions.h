// The conditions of one record search of the storage: index conditions (an
// index, a key and an operator, so the search can walk a key range) and
// expression conditions (an expression every found record must satisfy).
//
// Search operators speak of the index's key order: 1 =, 2 <, 3 >, 4 <=,
// 5 >=, where < means "before the key in the index"; 0 marks a condition
// that holds only an expression. On a descending first index column an SQL
// ">" becomes 2.
//
// Lifting. ExtractIndexConditions moves comparisons "field op constant" that
// an index can serve out of the expressions into index conditions for the
// length of one search; RestoreConditions (or the lifted list's destructor)
// puts every one of them back. A comparison is lifted only when the index
// search finds exactly the records the comparison accepts, so results never
// depend on whether an index exists:
//   - the operator is =, <, >, <= or >= (never <>), the key is not partial;
//   - the field is the first column of the index (names without regard to
//     case), and for a text field the column's case rule is the
//     comparison's;
//   - the constant is not null (a comparison with null accepts no record,
//     while a key search for null would find the null keys);
//   - the comparison is made in the field's own type (the common type of
//     field and constant, in either order, is the field's type), or the
//     constant is an integer that the integer field's type holds, so the
//     key orders as the comparison does;
//   - a text constant fits the field (a longer one would be cut in the key)
//     and the constant converts into the field's type.
// Each lifted comparison gets a key buffer of the field's cursor with the
// constant as that field's value and key field count 1. Since the comparison
// accepts no record whose field is null, the search that walks the index
// for such a condition must pass over null keys (they sort first).
//
// Errors (ETesselException): 10388 "Invalid scan condition - indexID = %d,
// count = %d" (Add of a condition with neither index nor expression); 10413
// "Invalid item number - ItemNo = %d, ItemCount = %d" (Delete); 20054
// "Pointer is nil" (a liftable field not bound to a cursor), 20055 (a
// comparison reported without its constant); 20059 "Invalid index No
// (IndexOf)" from the expression when a lifted comparison is not where it
// was; 20060, 20061, 20062 "Pointer is nil" (a restore entry without
// expression, comparison or key buffer).
//
// Ownership: conditions share their key buffers and expressions with their
// owners and free neither; the lifted list owns the key buffers it made and
// holds the lifted comparisons until they are back in their expressions.
//
// Thread safety: a condition array lives for one search by one thread.
#ifndef MIROL_SQLENGINE_STORAGE_SCAN_CONDITIONS_H
#define MIROL_SQLENGINE_STORAGE_SCAN_CONDITIONS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/interface/expression_interface.h"
#include "sqlengine/storage/base/memory.h"

inline constexpr std::uint8_t kTesselSearchNone = 0;
inline constexpr std::uint8_t kTesselSearchEqual = 1;
inline constexpr std::uint8_t kTesselSearchLess = 2;
inline constexpr std::uint8_t kTesselSearchGreater = 3;
inline constexpr std::uint8_t kTesselSearchLessOrEqual = 4;
inline constexpr std::uint8_t kTesselSearchGreaterOrEqual = 5;

// One condition. Intentionally copyable: copies share the key buffer and the
// expression.
struct TTesselScanSearchCondition {
  std::uint8_t SearchOperator = kTesselSearchNone;
  std::uint8_t* KeyBuffer = nullptr;            // a key record of the index; not owned
  std::int32_t KeyFieldCount = 0;               // leading index columns that take part
  std::int32_t IndexID = -1;                    // ObjectID of the index; -1 none
  TTesselBaseExpression* Expression = nullptr;  // every found record satisfies it; not owned

  void Assign(const TTesselScanSearchCondition& other) { *this = other; }
  // Has an expression or an index.
  bool IsValid() const { return Expression != nullptr || IndexID != -1; }
};

// The comparisons taken out of their expressions for one search, with the
// key buffers made for them.
class TTesselLiftedConditions {
 public:
  struct TEntry {
    TTesselMemoryPtr KeyBuffer;                   // the key of the index condition
    TTesselExprNode* Comparison = nullptr;        // out of its tree until restored
    TTesselBaseExpression* Expression = nullptr;  // the tree it came from
  };

  TTesselLiftedConditions() = default;
  TTesselLiftedConditions(const TTesselLiftedConditions&) = delete;
  TTesselLiftedConditions& operator=(const TTesselLiftedConditions&) = delete;
  // Puts back whatever was not restored; never throws.
  ~TTesselLiftedConditions();

  void Add(TTesselMemoryPtr key_buffer, TTesselExprNode* comparison, TTesselBaseExpression* expression);
  // Gives every comparison back to its expression (AddCondition), frees the
  // key buffers and empties the list. Every entry is handled even when one
  // is incomplete; the first failure is raised afterwards.
  void Restore();

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  const TEntry& Entry(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<TEntry> entries_;
};

class TTesselScanSearchConditionArray {
 public:
  TTesselScanSearchConditionArray() = default;
  TTesselScanSearchConditionArray(const TTesselScanSearchConditionArray&) = delete;
  TTesselScanSearchConditionArray& operator=(const TTesselScanSearchConditionArray&) = delete;

  // Appends a copy; the caller keeps its own. 10388 unless valid.
  void Add(const TTesselScanSearchCondition& condition);
  // Appends an expression condition.
  void AddExpression(TTesselBaseExpression* expression);
  // 10413 for an index outside 0..Count()-1.
  void Delete(std::int32_t index);

  std::int32_t Count() const { return static_cast<std::int32_t>(conditions_.size()); }
  const TTesselScanSearchCondition& Item(std::int32_t index) const {
    return conditions_[static_cast<std::size_t>(index)];
  }

  // Lifts the index-serviceable comparisons of every expression condition
  // present when called (see the header comment).
  void ExtractIndexConditions(const TTesselIndexDefs& index_defs, TTesselLiftedConditions& lifted);
  void RestoreConditions(TTesselLiftedConditions& lifted) { lifted.Restore(); }

 private:
  std::vector<TTesselScanSearchCondition> conditions_;
};

// A key record of `cursor` holding `constant` as field `field_no`, ordered
// in an index on that field as the comparison of the field with the
// constant orders; null when it cannot be (the rules of lifting above: a
// null constant, one compared in another type than the field's, an
// overlong text, a constant that does not convert).
TTesselMemoryPtr BuildFieldKey(TTesselCursor& cursor, std::int32_t field_no, const TTesselVariant& constant);

// Lifts the index-serviceable comparisons of one expression into
// `conditions` and records them in `lifted` (the expression's own
// ExtractIndexConditions is this).
void ExtractIndexConditions(TTesselBaseExpression& expression, const TTesselIndexDefs& index_defs,
                            TTesselScanSearchConditionArray& conditions, TTesselLiftedConditions& lifted);

#endif  // MIROL_SQLENGINE_STORAGE_SCAN_CONDITIONS_H
