// The ISNULL function.
#include "sqlengine/sql/expression/expr_node_is_null_function.h"

#include <algorithm>

#include "sqlengine/sql/common/sql_errors.h"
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
  if (first_type_ == kNoFieldType) {
    first_type_ = Child(0).GetFieldType();
    second_type_ = Child(1).GetFieldType();
  }
  if (first_type_ != second_type_ && !(IsSimpleFieldType(first_type_) && IsSimpleFieldType(second_type_))) {
    throw ETesselException(kIsNullTypesMismatch11600, kMsgTypesMismatch,
                           {"ISNULL", static_cast<int>(first_type_), static_cast<int>(second_type_)});
  }
  value_.Assign(Child(1).Evaluate(), true);
  value_.ConvertTo(FieldTypeToDataType(first_type_));
  return value_;
}

TTesselFieldType TTesselExprNodeIsNullFunction::GetFieldType() {
  if (ChildCount() == 1) return TTesselFieldType::aftBoolean;
  return TTesselExprNode::GetFieldType();
}

std::int32_t TTesselExprNodeIsNullFunction::GetSize() {
  if (ChildCount() != 2) return 0;
  return std::max(Child(0).GetSize(), Child(1).GetSize());
}
