// Comparison nodes.
#include "sqlengine/sql/expression/expr_node_comparison.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/storage/base/exception.h"

namespace {

using R = TTesselCompareResult;

}  // namespace

TTesselExprNodeComparison::TTesselExprNodeComparison(std::uint8_t op, std::unique_ptr<TTesselExprNode> left,
                                                     std::unique_ptr<TTesselExprNode> right,
                                                     bool case_insensitive, bool partial, bool distinct_nulls)
    : TTesselExprNode(op), distinct_nulls_(distinct_nulls) {
  // Child 0 is the left operand and child 1 the right; Evaluate relies on this order, and swapping
  // them would turn < into >.
  ReserveChildren(2);
  AddChild(std::move(left));
  AddChild(std::move(right));
  SetCaseInsensitive(case_insensitive);
  SetPartialCompare(partial);
  value_.Clear(TTesselDataType::bdtBoolean);
}

// Converts a wide text constant compared with an ANSI column to Varchar inside the constant's own
// node, so Evaluate then reads the converted value for each row.
void TTesselExprNodeComparison::Prepare() {
  // Tries both ways round: i = 0 finds column = constant, i = 1 finds constant = column.
  for (std::int32_t i = 0; i < 2; ++i) {
    auto* field = Child(i).AsField();
    auto* constant = Child(1 - i).AsConst();
    if (field == nullptr || constant == nullptr || field->Cursor() == nullptr) continue;
    const TTesselFieldType field_type = field->GetFieldType();
    const bool ansi_field = field_type == TTesselFieldType::aftChar || field_type == TTesselFieldType::aftVarchar;
    if (ansi_field && IsWideTextFieldType(constant->GetFieldType())) {
      constant->Value().ConvertTo(TTesselDataType::bdtVarchar);
    }
  }
}

// Compares the operands once and derives the operator's answer from that order. For 3 and 5 the
// order is crLess, so <, <= and <> give true while =, > and >= give false.
TTesselVariant& TTesselExprNodeComparison::Evaluate() {
  const TTesselVariant& left = Child(0).Evaluate();
  const TTesselVariant& right = Child(1).Evaluate();
  const R order = left.Compare(right, distinct_nulls_, CaseInsensitive(), PartialCompare());
  bool result = false;
  switch (Operator()) {
    case tessel_op::kEqual: result = order == R::crSame; break;
    case tessel_op::kNotEqual: result = order != R::crSame; break;
    case tessel_op::kGreater: result = order == R::crGreater; break;
    case tessel_op::kLess: result = order == R::crLess; break;
    // Names both accepted outcomes instead of negating crLess, so an outcome that is neither of
    // them gives false.
    case tessel_op::kGreaterOrEqual: result = order == R::crSame || order == R::crGreater; break;
    case tessel_op::kLessOrEqual: result = order == R::crSame || order == R::crLess; break;
    default:
      throw ETesselException(kComparisonUnknownOperator30117, {OperatorName(Operator())});
  }
  value_.SetAsBoolean(result);
  return value_;
}
