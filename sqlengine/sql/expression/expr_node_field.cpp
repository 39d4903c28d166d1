// Column references bound to a cursor.
#include "sqlengine/sql/expression/expr_node_field.h"

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/table/cursor.h"

// Ties a column name to a field number of a cursor and reads the column's value from a record
// buffer. BindToCursor looks the name up and hands the number to BindToField, which copies the
// field's type and size and takes the cursor's current buffer. SetRecordBuffer may later point the
// node at another row, so Evaluate lends that buffer to the cursor while it reads.
TTesselExprNodeField::TTesselExprNodeField(TTesselCursor* cursor, std::string table_name, std::string field_name)
    : TTesselExprNode(tessel_op::kNone), table_name_(std::move(table_name)), field_name_(std::move(field_name)) {
  if (cursor != nullptr) BindToCursor(cursor);
}

void TTesselExprNodeField::BindToCursor(TTesselCursor* cursor) {
  if (cursor == nullptr) throw ETesselException(kBindNoCursor30202);
  cursor_ = cursor;
  std::int32_t field_no = cursor->FieldDefs().IndexOfName(field_name_);
  if (field_no < 0) {
    const std::int32_t projected = cursor->ProjectedFieldDefs().IndexOfName(field_name_);
    if (projected < 0) throw ETesselException(kFieldNotFound30115, {field_name_});
    // A projected field is translated to its table field, because field_no_ counts in FieldDefs.
    field_no = cursor->ProjectedFieldDefs().GetItem(projected).TableFieldNo();
  }
  BindToField(cursor, field_no);
}

void TTesselExprNodeField::BindToField(TTesselCursor* cursor, std::int32_t field_no) {
  cursor_ = cursor;
  const TTesselFieldDef& def = cursor->FieldDefs().GetItem(field_no);
  field_no_ = field_no;
  field_type_ = def.FieldType();
  data_type_ = def.DataType();
  size_ = def.Size();
  // The pointer is copied at binding; if the cursor later moves to another buffer, the node keeps
  // this one until it is bound again or given a new one.
  record_buffer_ = cursor->RecordBuffer();
}

TTesselVariant& TTesselExprNodeField::Evaluate() {
  if (record_buffer_ == nullptr || field_no_ < 0) {
    throw ETesselException(kFieldUnbound30196);
  }
  if (GetBit(field_no_, record_buffer_)) {
    value_.Clear(data_type_);
    return value_;
  }
  if (cursor_ == nullptr) throw ETesselException(kFieldNoCursor11300);
  std::uint8_t* const own = cursor_->RecordBuffer();
  cursor_->SetRecordBuffer(record_buffer_);
  // Puts the cursor's own buffer back even when GetFieldValue throws.
  TScopeGuard restore([this, own] { cursor_->SetRecordBuffer(own); });
  cursor_->GetFieldValue(value_, field_no_, false, true);
  return value_;
}

TTesselFieldType TTesselExprNodeField::GetFieldType() {
  if (cursor_ == nullptr || field_type_ == kNoFieldType) {
    throw ETesselException(kFieldNoType30284);
  }
  return field_type_;
}

std::string TTesselExprNodeField::ToString() const {
  return table_name_.empty() ? field_name_ : JoinText({table_name_, ".", field_name_});
}
