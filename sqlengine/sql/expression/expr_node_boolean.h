// TTesselExprNodeBoolean: NOT, AND, OR and the predicates IN (list),
// BETWEEN, LIKE, IS [NOT] NULL and the truth tests IS TRUE / IS FALSE.
//
// NOT, AND and OR follow three-valued logic (AND and OR stop at the first
// deciding child). IN and BETWEEN compare texts without regard to case,
// LIKE follows the node's case rule; a null operand makes them null, and a
// null item of an IN list never matches. IS [NOT] NULL and the truth tests
// are never null: x IS TRUE is false for a null x, as is x IS FALSE.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BOOLEAN_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BOOLEAN_H

#include <cstdint>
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

 private:
  TTesselVariant& SetResult(bool result);
  TTesselVariant& EvaluateAnd();
  TTesselVariant& EvaluateOr();
  TTesselVariant& EvaluateIn();
  TTesselVariant& EvaluateBetween();
  TTesselVariant& EvaluateLike();
  // Negates a non-null result for the NOT forms of the predicates.
  TTesselVariant& Negated(bool negate);
  // Decides once whether the IN list is a set of integer constants, and
  // sorts them.
  void PrepareInSet();

  // An IN list of integer constants (a long list written out, or bound
  // from parameters) is looked up by binary search when the tested value
  // is an integer: each row costs log n, not n comparisons.
  enum class TInSet : std::uint8_t { kUnknown, kNone, kIntegers };
  TInSet in_set_ = TInSet::kUnknown;
  std::vector<std::int64_t> in_integers_;  // sorted, nulls left out (they never match)
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BOOLEAN_H
