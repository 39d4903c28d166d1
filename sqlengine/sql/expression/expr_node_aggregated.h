// TTesselExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT and COUNT(*), with or
// without DISTINCT. The grouping operator calls ResetAggregates at the start
// of a group, AccumulateAggregates for each of its rows, and Evaluate for
// the group's result.
//
// Null rules: only the accumulators skip nulls; a group without rows (or
// with only null arguments) gives null for SUM, AVG, MIN and MAX and 0 for
// the counts. Integer sums (SUM and AVG's running sum) are kept in 64 bits,
// as the LargeInt type SUM reports. AVG of integers truncates (the
// dialect); MIN and MAX compare texts without regard to case. DISTINCT
// keeps the values seen in the group (case counts).
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_AGGREGATED_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_AGGREGATED_H

#include <memory>
#include <set>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeAggregated : public TTesselExprNode {
 public:
  // COUNT(*).
  TTesselExprNodeAggregated();
  // SUM, AVG, MIN, MAX or COUNT over the argument.
  TTesselExprNodeAggregated(std::uint8_t op, std::unique_ptr<TTesselExprNode> argument, bool distinct);

  bool HasAggregate() const override { return true; }
  bool HasCountStar() const override { return Operator() == tessel_op::kCountStar; }
  // 11338 for a DISTINCT aggregate without an argument.
  void ResetAggregates() override;
  // 30132 / 30133 for a non-numeric SUM / AVG argument, 30134 for an
  // unknown operator, 30122 when a count leaves the Integer range.
  void AccumulateAggregates(std::int32_t row_weight) override;
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override;
  std::string ToString() const override;

  bool Distinct() const { return distinct_; }

 private:
  // Whether `value` was not seen in this group yet (remembering it).
  bool IsNew(const TTesselVariant& value);
  void AddCount(std::int32_t row_weight);

  // Orders values as DISTINCT tells them apart: case counts, nulls alike.
  struct TValueOrder {
    bool operator()(const std::unique_ptr<TTesselVariant>& a, const std::unique_ptr<TTesselVariant>& b) const {
      return a->Compare(*b, false, false, false) == TTesselCompareResult::crLess;
    }
  };

  const bool distinct_;
  std::int32_t count_ = 0;     // rows counted in the group (COUNT, COUNT(*), AVG)
  TTesselVariant sum_;         // AVG's running sum
  TTesselVariant work_;        // the current row's argument
  std::set<std::unique_ptr<TTesselVariant>, TValueOrder> seen_;  // DISTINCT: the group's values
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_AGGREGATED_H
