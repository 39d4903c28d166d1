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
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BOOLEAN_H
