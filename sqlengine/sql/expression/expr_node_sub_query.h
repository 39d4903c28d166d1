// The sub-query nodes: a scalar sub-query, IN (sub-query) and EXISTS. They
// keep the statement text rebuilt by the parser, the IN operand and the NOT
// written before IN or EXISTS; running the statement needs the engine's
// query component and is done by the queries of the statement layer. A null
// IN operand gives null without running anything.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H

#include <memory>
#include <string>

#include "sqlengine/sql/expression/expr_node.h"

enum class TTesselSubQueryKind : std::uint8_t { kScalar, kIn, kExists };

class TTesselExprNodeSubQuery : public TTesselExprNode {
 public:
  TTesselExprNodeSubQuery(TTesselSubQueryKind kind, std::string text, std::unique_ptr<TTesselExprNode> operand,
                          bool negated);

  // IN: 10850 without an operand, null for a null operand. Running the
  // statement raises 30064 until the query component provides it.
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override;
  std::string ToString() const override;

  TTesselSubQueryKind Kind() const { return kind_; }
  const std::string& Text() const { return text_; }
  bool Negated() const { return negated_; }

 private:
  const TTesselSubQueryKind kind_;
  const std::string text_;  // the SELECT statement
  const bool negated_;      // NOT IN, NOT EXISTS
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H
