// The sub-query nodes: a scalar sub-query, IN (sub-query) and EXISTS. They
// keep the statement text rebuilt by the parser, the IN operand and the NOT
// written before IN or EXISTS. The statement runs through a runner that the
// statement layer gives the node (TTesselSubQueryRunner), once per node:
// a scalar sub-query and EXISTS keep their value; IN keeps the first
// column's values and looks each operand up among them (case counting,
// whole values). A null IN operand gives null without running anything.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H

#include <memory>
#include <string>

#include "sqlengine/sql/expression/expr_node.h"

#include <functional>
#include <unordered_set>

enum class TTesselSubQueryKind : std::uint8_t { kScalar, kIn, kExists };

// Runs the statement of a sub-query; implemented above the expressions.
class TTesselSubQueryRunner {
 public:
  virtual ~TTesselSubQueryRunner() = default;
  // Runs the text and hands the first column of each result row to `row`,
  // in order, until `row` answers false.
  virtual void Run(const std::string& text, const std::function<bool(const TTesselVariant&)>& row) = 0;
};

class TTesselExprNodeSubQuery : public TTesselExprNode {
 public:
  TTesselExprNodeSubQuery(TTesselSubQueryKind kind, std::string text, std::unique_ptr<TTesselExprNode> operand,
                          bool negated);

  // IN: 10850 without an operand, null for a null operand. Scalar: 10848
  // without a row, 10849 with more than one. 30064 when no runner was given.
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override;
  std::string ToString() const override;

  // The runner must outlive the node's evaluations.
  void SetRunner(TTesselSubQueryRunner* runner) { runner_ = runner; }
  TTesselSubQueryKind Kind() const { return kind_; }
  const std::string& Text() const { return text_; }
  bool Negated() const { return negated_; }

 private:
  const TTesselSubQueryKind kind_;
  const std::string text_;  // the SELECT statement
  const bool negated_;      // NOT IN, NOT EXISTS
  TTesselSubQueryRunner* runner_ = nullptr;  // not owned
  bool evaluated_ = false;  // the statement ran
  // IN: the images of the first column's values, their type, the operand's image.
  std::unordered_set<std::string> in_values_;
  TTesselDataType in_type_ = TTesselDataType::bdtNone;
  TTesselVariant operand_;
  std::string image_;

  void RunOnce();
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H
