// TTesselExprNodeComparison: = <> > < >= <= between two operands. A
// comparison is never null. With DistinctNulls (every comparison the parser
// builds) a null operand makes "=", "<", ">", "<=", ">=" false and "<>"
// true: the dialect's two-valued comparisons, which the application's
// trim(type)<>:type relies on. Without it (storage's key conditions) two
// nulls are alike and null orders below every value.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_COMPARISON_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_COMPARISON_H

#include <memory>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeComparison : public TTesselExprNode {
 public:
  TTesselExprNodeComparison(std::uint8_t op, std::unique_ptr<TTesselExprNode> left,
                            std::unique_ptr<TTesselExprNode> right, bool case_insensitive, bool partial,
                            bool distinct_nulls);

  // A wide-text constant compared with an ANSI text field is narrowed once,
  // so the comparison runs on ANSI texts. The children are not prepared.
  void Prepare() override;
  // 30117 for an operator outside 1-6.
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override { return TTesselFieldType::aftBoolean; }
  std::string ToString() const override { return InfixString(OperatorName(Operator())); }
  TTesselExprNodeComparison* AsComparison() override { return this; }

  bool DistinctNulls() const { return distinct_nulls_; }

 private:
  const bool distinct_nulls_;
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_COMPARISON_H
