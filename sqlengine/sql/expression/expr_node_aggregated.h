// TTesselExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT and COUNT(*), with or
// without DISTINCT. The grouping operator calls ResetAggregates at the start
// of a group, AccumulateAggregates for each of its rows, and Evaluate for
// the group's result.
//
// Null rules: only the accumulators skip nulls; a group without rows (or
// with only null arguments) gives null for SUM, AVG, MIN and MAX and 0 for
// the counts. An integer SUM is kept in 64 bits, as the LargeInt type it
// reports, and a total beyond them raises 30122; AVG adds integers in 128
// bits, so that the mean of large values is found, truncates it (the
// dialect) and reports LargeInt for an integer argument, Double otherwise;
// MIN and MAX compare texts without regard to case. DISTINCT keeps the
// values seen in the group (case counts).
//
// Accumulator states: the node keeps one group's running state of its own;
// a caller that accumulates many groups in one pass (hash grouping) gives
// each group a TState of its own and points the node at it (UseState)
// before accumulating or evaluating that group.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_AGGREGATED_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_AGGREGATED_H

#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeAggregated : public TTesselExprNode {
  // Orders values as DISTINCT tells them apart: case counts, nulls alike.
  // Transparent, so that a value already seen is found without a copy.
  struct TValueOrder {
    using is_transparent = void;
    bool operator()(const TTesselVariant& a, const TTesselVariant& b) const {
      return a.Compare(b, false, false, false) == TTesselCompareResult::crLess;
    }
    bool operator()(const std::unique_ptr<TTesselVariant>& a, const std::unique_ptr<TTesselVariant>& b) const {
      return (*this)(*a, *b);
    }
    bool operator()(const std::unique_ptr<TTesselVariant>& a, const TTesselVariant& b) const { return (*this)(*a, b); }
    bool operator()(const TTesselVariant& a, const std::unique_ptr<TTesselVariant>& b) const { return (*this)(a, *b); }
  };

 public:
  // The running state of one group.
  struct TState {
    std::int32_t count = 0;  // rows counted (COUNT, COUNT(*), AVG)
    TTesselVariant value;    // running SUM, MIN, MAX
    TTesselVariant sum;      // AVG's running sum of values that are no integers
    __int128 integer_sum = 0;  // AVG's running sum of integer values: wider than any of them
    bool has_integer_sum = false;
    std::set<std::unique_ptr<TTesselVariant>, TValueOrder> seen;  // DISTINCT: the group's values
    // DISTINCT: the type and bytes of every value met, which a value met
    // again finds without comparisons (see IsNew).
    std::unordered_set<std::string> seen_images;
  };

  // COUNT(*).
  TTesselExprNodeAggregated();
  // SUM, AVG, MIN, MAX or COUNT over the argument.
  TTesselExprNodeAggregated(std::uint8_t op, std::unique_ptr<TTesselExprNode> argument, bool distinct);

  bool HasAggregate() const override { return true; }
  bool HasCountStar() const override { return Operator() == tessel_op::kCountStar; }
  // 11338 for a DISTINCT aggregate without an argument.
  void ResetAggregates() override;
  // 30132 / 30133 for a non-numeric SUM / AVG argument, 30134 for an
  // unknown operator, 30122 when a count leaves the Integer range or an
  // integer SUM the LargeInt range.
  void AccumulateAggregates(std::int32_t row_weight) override;
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override;
  std::string ToString() const override;

  bool Distinct() const { return distinct_; }
  // Accumulates into and evaluates from `state` (the caller's, which must
  // outlive its use) from now on; null goes back to the node's own.
  void UseState(TState* state) { state_ = state != nullptr ? state : &own_state_; }

 private:
  // Whether `value` was not seen in this group yet (remembering it).
  bool IsNew(const TTesselVariant& value);
  void AddCount(std::int32_t row_weight);

  const bool distinct_;
  TState own_state_;            // the group of a caller that keeps no states
  TState* state_ = &own_state_;  // where accumulation goes; own_state_ or the caller's
  TTesselVariant work_;         // the current row's argument
  std::string image_;           // its type and bytes, for DISTINCT
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_AGGREGATED_H
