// TTesselExprNodeIsNullFunction: ISNULL(x) is true when x is null;
// ISNULL(x, replacement) is x, or the replacement when x is null, in the
// one type of both, whichever is null (so ISNULL(YEAR(d), -1) can be -1):
// two integers meet in the integer type that holds both, a date and a time
// stamp as a time stamp, other pairs in their common type. The types must
// be the same or both simple (no binary or BLOB type), and a date, time or
// time stamp meets only its own type, the other day type or a text, else
// 11600.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeIsNullFunction : public TTesselExprNode {
 public:
  TTesselExprNodeIsNullFunction() : TTesselExprNode(tessel_op::kIsNullFunction) {}

  TTesselVariant& Evaluate() override;
  // 11600 for a pair of types with no type holding both.
  TTesselFieldType GetFieldType() override;
  std::int32_t GetSize() override;
  std::string ToString() const override { return CallString("ISNULL"); }

 private:
  TTesselFieldType result_type_ = kNoFieldType;  // of the two arguments, once needed
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_IS_NULL_FUNCTION_H
