// CAST.
#include "sqlengine/sql/expression/expr_node_cast.h"

#include "sqlengine/storage/value/value_convert.h"

TTesselExprNodeCast::TTesselExprNodeCast(std::unique_ptr<TTesselExprNode> operand, TTesselFieldType target_type)
    : TTesselExprNode(tessel_op::kCast), target_type_(target_type) {
  AddChild(std::move(operand));
}

TTesselVariant& TTesselExprNodeCast::Evaluate() {
  value_.Assign(Child(0).Evaluate(), true);
  // Taken before ConvertTo replaces the type, since the check below needs both the operand's type
  // and the converted one.
  const TTesselDataType source = value_.DataType();
  value_.ConvertTo(FieldTypeToDataType(target_type_));
  // Runs on the converted value, so a failed conversion raises before it; a null has no number to
  // check.
  if (!value_.IsNull()) CheckNumberAsDateTime(source, value_.DataType(), value_.Data());
  return value_;
}

std::string TTesselExprNodeCast::ToString() const {
  return JoinText({"CAST(", Child(0).ToString(), " AS ", FieldTypeToSQLName(target_type_), ")"});
}
