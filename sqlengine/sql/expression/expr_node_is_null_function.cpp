// The ISNULL function.
#include "sqlengine/sql/expression/expr_node_is_null_function.h"

#include <algorithm>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/value_convert.h"

TTesselVariant& TTesselExprNodeIsNullFunction::Evaluate() {
  if (ChildCount() == 1) {
    const bool null = Child(0).Evaluate().IsNull();
    value_.Clear(TTesselDataType::bdtBoolean);
    value_.SetAsBoolean(null);
    return value_;
  }
  // The result is the first argument's type whichever is null: the
  // replacement is converted to it, and one that type cannot hold fails
  // with the conversion's error rather than give another type's value.
  value_.Assign(Child(0).Evaluate(), true);
  if (!value_.IsNull()) return value_;
  const TTesselFieldType type = GetFieldType();
  value_.Assign(Child(1).Evaluate(), true);
  const TTesselDataType source = value_.DataType();
  value_.ConvertTo(FieldTypeToDataType(type));
  // A number made a date or time must be one of the calendar or of a day,
  // as when stored or cast: the conversion alone takes any day number.
  if (!value_.IsNull()) CheckNumberAsDateTime(source, value_.DataType(), value_.Data(), "ISNULL");
  return value_;
}

TTesselFieldType TTesselExprNodeIsNullFunction::GetFieldType() {
  if (ChildCount() == 1) return TTesselFieldType::aftBoolean;
  if (result_type_ != kNoFieldType) return result_type_;
  const TTesselFieldType first = Child(0).GetFieldType();
  const TTesselFieldType second = Child(1).GetFieldType();
  if (first != second && (!IsSimpleFieldType(first) || !IsSimpleFieldType(second))) {
    throw ETesselException(kIsNullTypesMismatch11600, {"ISNULL", static_cast<int>(first), static_cast<int>(second)});
  }
  return result_type_ = first;
}

std::int32_t TTesselExprNodeIsNullFunction::GetSize() {
  if (ChildCount() != 2) return 0;
  // A number or date given as the text result takes its text's width.
  if (!IsTextDataType(FieldTypeToDataType(GetFieldType()))) return std::max(Child(0).GetSize(), Child(1).GetSize());
  std::int32_t size = 0;
  for (std::int32_t i = 0; i < 2; ++i) {
    const TTesselFieldType type = Child(i).GetFieldType();
    size = std::max(size, IsTextDataType(FieldTypeToDataType(type)) ? Child(i).GetSize() : TextWidthOf(type));
  }
  return size;
}
