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
  // Either operand's value is given in the result's one type, so that the
  // select list, WHERE and a stored column see the same value.
  const TTesselDataType type = FieldTypeToDataType(GetFieldType());
  value_.Assign(Child(0).Evaluate(), true);
  if (value_.IsNull()) value_.Assign(Child(1).Evaluate(), true);
  value_.ConvertTo(type);
  return value_;
}

TTesselFieldType TTesselExprNodeIsNullFunction::GetFieldType() {
  if (ChildCount() == 1) return TTesselFieldType::aftBoolean;
  if (result_type_ != kNoFieldType) return result_type_;
  const TTesselFieldType first = Child(0).GetFieldType();
  const TTesselFieldType second = Child(1).GetFieldType();
  if (first == second) return result_type_ = first;
  const auto refuse = [&] {
    throw ETesselException(kIsNullTypesMismatch11600, {"ISNULL", static_cast<int>(first), static_cast<int>(second)});
  };
  if (!IsSimpleFieldType(first) || !IsSimpleFieldType(second)) refuse();
  using D = TTesselDataType;
  const D first_data = FieldTypeToDataType(first);
  const D second_data = FieldTypeToDataType(second);
  if (IsIntegerDataType(first_data) && IsIntegerDataType(second_data)) {
    // The integer type that holds both (a SHORTINT beside a WORD: neither
    // holds the other's values).
    return result_type_ = DataTypeToFieldType(IntegerTypeHoldingBoth(first_data, second_data));
  }
  // A number or a Boolean has no day, nor a time a day: such a pair has no
  // type that holds both values (a number made a date would be no date of
  // the calendar). A date and a time stamp meet as time stamps.
  if (first_data != second_data && (IsDateTimeDataType(first_data) || IsDateTimeDataType(second_data))) {
    const bool day_types = (first_data == D::bdtDate || first_data == D::bdtTimeStamp) &&
                           (second_data == D::bdtDate || second_data == D::bdtTimeStamp);
    const bool with_text = IsTextDataType(first_data) || IsTextDataType(second_data);
    if (!day_types && !with_text) refuse();
  }
  return result_type_ = TTesselExprNode::GetFieldType();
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
