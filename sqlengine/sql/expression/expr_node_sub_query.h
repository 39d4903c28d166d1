// The sub-query nodes: a scalar sub-query, IN (sub-query) and EXISTS. They
// keep the statement text rebuilt by the parser, the IN operand and the NOT
// written before IN or EXISTS. The statement runs through a runner that the
// statement layer gives the node (TTesselSubQueryRunner), once per node:
// a scalar sub-query and EXISTS keep their value; IN keeps the first
// column's values and looks each operand up among them (case counting,
// whole values). A null IN operand gives null without running anything.
// IN keeps the values of an integer column as numbers, so that an integer
// operand is found by value whatever its width, and texts by their
// characters; the values are hashed once, each lookup is one probe.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H

#include <memory>
#include <string>

#include "sqlengine/sql/expression/expr_node.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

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
  // Scalar: the length of its text value (the statement runs now, once, as
  // for the type), so that a result column over it holds the whole text.
  std::int32_t GetSize() override;
  std::string ToString() const override;
  TTesselExprNodeSubQuery* AsSubQuery() override { return this; }

  // The runner must outlive the node's evaluations.
  void SetRunner(TTesselSubQueryRunner* runner) { runner_ = runner; }
  TTesselSubQueryKind Kind() const { return kind_; }
  const std::string& Text() const { return text_; }
  bool Negated() const { return negated_; }
  // IN: whether a value stored as a column of `type` holds it (`size`
  // bytes at `data`, not null) is among the sub-query's values; runs the
  // statement when it has not run. The same answer as Evaluate gives for
  // an operand of that value, before NOT.
  bool ContainsStored(const std::uint8_t* data, TTesselDataType type, std::int32_t size);

 private:
  const TTesselSubQueryKind kind_;
  const std::string text_;  // the SELECT statement
  const bool negated_;      // NOT IN, NOT EXISTS
  TTesselSubQueryRunner* runner_ = nullptr;  // not owned
  bool evaluated_ = false;  // the statement ran
  // A set of 64-bit integers: open addressing, at most half full.
  class TIntegerSet {
   public:
    void Insert(std::int64_t value);
    bool Contains(std::int64_t value) const;

   private:
    std::size_t SlotOf(std::int64_t value) const;
    void Grow();

    std::vector<std::int64_t> values_;  // a power-of-two count of slots
    std::vector<std::uint8_t> used_;    // per slot
    std::size_t count_ = 0;
  };
  // Hashes a text and a view of one alike, so a lookup copies nothing.
  struct TTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  // IN: the first column's values that are not null: an integer column's
  // as numbers, any other's as images (ImageOf); their type.
  bool in_integer_ = false;
  TIntegerSet in_integers_;
  std::unordered_set<std::string, TTextHash, std::equal_to<>> in_values_;
  std::size_t in_count_ = 0;
  TTesselDataType in_type_ = TTesselDataType::bdtNone;
  TTesselVariant operand_;  // an operand converted to in_type_
  TTesselVariant stored_;   // a stored value, as an operand

  void RunOnce();
  // IN: whether the operand (not null) is among the values.
  bool Contains(const TTesselVariant& operand);
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SUB_QUERY_H
