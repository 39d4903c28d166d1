// TTesselExprNodeConst: a constant. Its Value holds the constant from
// construction on; evaluation hands it out unchanged.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_CONST_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_CONST_H

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeConst final : public TTesselExprNode {
 public:
  // A null constant of the type.
  explicit TTesselExprNodeConst(TTesselDataType data_type = TTesselDataType::bdtNone);
  // A constant holding a copy of `value`.
  explicit TTesselExprNodeConst(const TTesselVariant& value);

  TTesselVariant& Evaluate() override { return value_; }
  TTesselFieldType GetFieldType() override { return DataTypeToFieldType(value_.DataType()); }
  // A text's characters; 0 for anything else.
  std::int32_t GetSize() override;
  std::string ToString() const override { return Text(value_); }
  // A constant's value as ToString writes it.
  static std::string Text(const TTesselVariant& value);
  using TTesselExprNode::AsConst;
  TTesselExprNodeConst* AsConst() override { return this; }
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_CONST_H
