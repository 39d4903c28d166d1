// Constant nodes.
#include "sqlengine/sql/expression/expr_node_const.h"

// Fills the node's value once, in either constructor. Type, size and written text are then read
// off that value, with no evaluation needed first.
TTesselExprNodeConst::TTesselExprNodeConst(TTesselDataType data_type) : TTesselExprNode(tessel_op::kNone) {
  value_.Clear(data_type);
}

TTesselExprNodeConst::TTesselExprNodeConst(const TTesselVariant& value) : TTesselExprNode(tessel_op::kNone) {
  value_.Assign(value, true);
}

std::int32_t TTesselExprNodeConst::GetSize() {
  if (value_.IsNull() || !value_.IsText()) return 0;
  return value_.GetTextLength();
}

// The null test comes first, so a null of a text type is written as NULL without quotes.
std::string TTesselExprNodeConst::Text(const TTesselVariant& value) {
  if (value.IsNull()) return "NULL";
  if (value.IsText()) return JoinText({"'", value.GetAsString(), "'"});
  if (value.DataType() == TTesselDataType::bdtBoolean) return value.GetAsBoolean() ? "TRUE" : "FALSE";
  return value.GetAsString();
}
