// The ISNULL function.
#include "sqlengine/sql/expression/expr_node_is_null_function.h"

#include <algorithm>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

TTesselVariant& TTesselExprNodeIsNullFunction::Evaluate() {
  if (ChildCount() == 1) {
    const bool null = Child(0).Evaluate().IsNull();
    value_.Clear(TTesselDataType::bdtBoolean);
    value_.SetAsBoolean(null);
    return value_;
  }
  value_.Assign(Child(0).Evaluate(), true);
  if (!value_.IsNull()) return value_;
  const TTesselFieldType type = GetFieldType();
  value_.Assign(Child(1).Evaluate(), true);
  value_.ConvertTo(FieldTypeToDataType(type));
  return value_;
}

TTesselFieldType TTesselExprNodeIsNullFunction::GetFieldType() {
  if (ChildCount() == 1) return TTesselFieldType::aftBoolean;
  if (result_type_ != kNoFieldType) return result_type_;
  const TTesselFieldType first = Child(0).GetFieldType();
  const TTesselFieldType second = Child(1).GetFieldType();
  if (first == second) return result_type_ = first;
  if (!IsSimpleFieldType(first) || !IsSimpleFieldType(second)) {
    throw ETesselException(kIsNullTypesMismatch11600, {"ISNULL", static_cast<int>(first), static_cast<int>(second)});
  }
  return result_type_ = TTesselExprNode::GetFieldType();
}

std::int32_t TTesselExprNodeIsNullFunction::GetSize() {
  if (ChildCount() != 2) return 0;
  return std::max(Child(0).GetSize(), Child(1).GetSize());
}
