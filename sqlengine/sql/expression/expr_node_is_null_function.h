// TTesselExprNodeIsNullFunction: ISNULL(x) is true when x is null;
// ISNULL(x, replacement) is x, or the replacement converted to x's type
// when x is null: the result has x's type wherever it stands (so
// ISNULL(YEAR(d), -1) can be -1, and ISNULL(k, 'x') of an integer k that
// is null fails with the conversion's error 30051). The types must be the
// same or both simple (no binary or BLOB type), else 11600.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeIsNullFunction : public TTesselExprNode {
 public:
  TTesselExprNodeIsNullFunction() : TTesselExprNode(tessel_op::kIsNullFunction) {}

  TTesselVariant& Evaluate() override;
  // The first argument's type; 11600 for a pair the rule above refuses.
  TTesselFieldType GetFieldType() override;
  std::int32_t GetSize() override;
  std::string ToString() const override { return CallString("ISNULL"); }

 private:
  TTesselFieldType result_type_ = kNoFieldType;  // of the two arguments, once needed
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H
