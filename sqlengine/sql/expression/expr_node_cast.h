// TTesselExprNodeCast: CAST(x AS type) converts x's value into the data
// type of a simple column type; an impossible conversion raises the value
// type's conversion error. A null stays null, of the target type.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_CAST_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_CAST_H

#include <memory>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeCast : public TTesselExprNode {
 public:
  TTesselExprNodeCast(std::unique_ptr<TTesselExprNode> operand, TTesselFieldType target_type);

  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override { return target_type_; }
  std::string ToString() const override;

 private:
  const TTesselFieldType target_type_;
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_CAST_H
