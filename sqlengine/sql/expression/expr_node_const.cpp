// Constant nodes.
#include "sqlengine/sql/expression/expr_node_const.h"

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

std::string TTesselExprNodeConst::ToString() const {
  if (value_.IsNull()) return "NULL";
  if (value_.IsText()) return JoinText({"'", value_.GetAsString(), "'"});
  if (value_.DataType() == TTesselDataType::bdtBoolean) return value_.GetAsBoolean() ? "TRUE" : "FALSE";
  return value_.GetAsString();
}
