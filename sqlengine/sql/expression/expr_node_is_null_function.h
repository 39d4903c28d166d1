// TTesselExprNodeIsNullFunction: ISNULL(x) is true when x is null;
// ISNULL(x, replacement) is x, or the replacement converted to x's type
// when x is null. The types must be the same or both simple (no binary or
// BLOB type), else 11600.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeIsNullFunction : public TTesselExprNode {
 public:
  TTesselExprNodeIsNullFunction() : TTesselExprNode(tessel_op::kIsNullFunction) {}

  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override;
  std::int32_t GetSize() override;
  std::string ToString() const override { return CallString("ISNULL"); }

 private:
  TTesselFieldType first_type_ = kNoFieldType;   // the arguments' types, once needed
  TTesselFieldType second_type_ = kNoFieldType;
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H
