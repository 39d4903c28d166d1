// The non-virtual part of the cursor: index names, field values, record
// buffers and positions.
#include "sqlengine/storage/table/cursor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/schema/def_stream_io.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/schema/record_fields.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/stream_io.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using D = TTesselDataType;

constexpr std::uint8_t kBlobReadMode = 1;

// The count of bytes in use of a stored VarBytes value, never more than the
// column holds (a damaged saved row may say more).
std::int32_t StoredVarBytesLength(const std::uint8_t* data, const TTesselFieldDef& field) {
  // The length prefix is copied out with memcpy because a field's offset need not be even: three
  // fields give one byte of null bits, so the first field starts at offset 1. A column of Size 10
  // whose prefix says 300 yields 10.
  std::uint16_t length = 0;
  std::memcpy(&length, data, sizeof length);
  return std::min<std::int32_t>(length, field.Size());
}

// Bytes of the text in a field's area with its terminator, never more than
// the area holds.
std::int32_t StoredTextSize(const std::uint8_t* data, const TTesselFieldDef& field) {
  // Counts in bytes, for wide text too. An ANSI area of 11 bytes holding "abc" gives 3 + 1 = 4;
  // one filled to the end without a terminator gives 11, not 12.
  const bool wide = IsWideStringDataType(field.DataType());
  const std::int64_t length = TextBufferLength(data, wide ? TTesselFieldType::aftWideChar
                                                          : TTesselFieldType::aftChar,
                                               field.DataSize());
  const std::int64_t terminator = wide ? 2 : 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(length + terminator, field.DataSize()));
}

}  // namespace

// Both lookups come before the change, so a refused rename leaves the definitions as they were.
// Only FieldDefs is touched; ProjectedFieldDefs keeps its own entry.
void TTesselCursor::RenameField(std::string_view old_name, std::string_view new_name) {
  TTesselFieldDef* field = field_defs_.FindFieldDef(old_name);
  if (field == nullptr) {
    throw ETesselException(kRenameFieldNotFound30345, {std::string(old_name)});
  }
  if (field_defs_.FindFieldDef(new_name) != nullptr) {
    throw ETesselException(kRenameFieldExists30346, {std::string(old_name), std::string(new_name)});
  }
  field->SetName(new_name);
}

// An unknown name is still stored, but with ID -1, so IsIndexActive is false while IndexName
// returns the text.
void TTesselCursor::SetIndexName(std::string_view name) {
  index_name_.assign(name);
  const TTesselIndexDef* index = index_defs_.FindIndexDef(name);
  index_id_ = index != nullptr ? index->ObjectID() : -1;
}

// Maps the caller's number to the one the null bits use. With FieldDefs items 4 and 2 projected,
// projected number 1 resolves to full number 2.
const TTesselFieldDef& TTesselCursor::ResolveField(std::int32_t field_no, bool all_fields, const TTesselError& code,
                                                   std::int32_t& full_field_no) const {
  const TTesselFieldDefs& list = all_fields ? field_defs_ : projected_field_defs_;
  if (field_no < 0 || field_no >= list.GetCount()) {
    throw ETesselException(code, {field_no, list.GetCount()});
  }
  full_field_no = all_fields ? field_no : list.GetItem(field_no).TableFieldNo();
  // The projection carries its own copy of the number, so it is checked against FieldDefs before
  // use. This error reports the full number and full count, not the caller's.
  if (full_field_no < 0 || full_field_no >= field_defs_.GetCount()) {
    throw ETesselException(code, {full_field_no, field_defs_.GetCount()});
  }
  return field_defs_.GetItem(full_field_no);
}

bool TTesselCursor::GetFieldData(std::int32_t field_no, void* destination,
                                 const std::uint8_t* record_buffer) const {
  std::int32_t full_field_no = 0;
  ResolveField(field_no, false, kGetFieldData10005, full_field_no);
  return ReadFieldFromRecord(full_field_no, field_defs_, destination, record_buffer);
}

void TTesselCursor::SetFieldData(std::int32_t field_no, const void* source,
                                 std::uint8_t* record_buffer) const {
  std::int32_t full_field_no = 0;
  ResolveField(field_no, false, kSetFieldData10006, full_field_no);
  WriteFieldToRecord(full_field_no, field_defs_, source, record_buffer);
}

void TTesselCursor::GetFieldValue(TTesselVariant& value, std::int32_t field_no, bool copy_data,
                                  bool all_fields) {
  const TTesselError& code = all_fields ? kGetFieldValueAll10317 : kGetFieldValueProjected10737;
  std::int32_t full_field_no = 0;
  const TTesselFieldDef& field = ResolveField(field_no, all_fields, code, full_field_no);
  // The null bit is tested before the type, so a null BLOB never reaches OpenBlob.
  if (GetBit(full_field_no, record_buffer_)) {
    value.Clear(field.DataType());
    return;
  }
  // OpenBlob takes a projected number, so a number from the full list is searched for in the
  // projection. If the field is projected twice the later entry wins; if it is not projected at
  // all, its BLOB cannot be read and the error is raised.
  if (IsBlobDataType(field.DataType())) {
    std::int32_t projected_no = field_no;
    if (all_fields) {
      projected_no = -1;
      for (std::int32_t i = 0; i < projected_field_defs_.GetCount(); ++i) {
        if (projected_field_defs_.GetItem(i).TableFieldNo() == full_field_no) projected_no = i;
      }
      if (projected_no < 0) {
        throw ETesselException(code, {field_no, projected_field_defs_.GetCount()});
      }
    }
    LoadBlobValue(value, projected_no);
    return;
  }
  const std::uint8_t* data = record_buffer_ + field.DataOffset();
  if (field.DataType() == D::bdtVarBytes) {
    // The value starts after the length prefix, so its size is the bytes in use, not the whole
    // column area. When the data is borrowed, it is valid only as long as this record buffer is
    // unchanged.
    value.SetBuffer(data + TTesselFieldDef::kVarBytesLengthSize, StoredVarBytesLength(data, field), copy_data,
                    D::bdtVarBytes);
    return;
  }
  const bool text = IsAnsiStringDataType(field.DataType()) || IsWideStringDataType(field.DataType());
  const std::int32_t size = text ? StoredTextSize(data, field) : field.DataSize();
  value.SetBuffer(data, size, copy_data, field.DataType());
}

void TTesselCursor::LoadBlobValue(TTesselVariant& value, std::int32_t projected_field_no) {
  std::int32_t full_field_no = 0;
  const TTesselFieldDef& field =
      ResolveField(projected_field_no, false, kGetFieldValueProjected10737, full_field_no);
  // Clearing first makes the null the result for an empty BLOB or a null stream, since the block
  // below then writes nothing.
  value.Clear(field.DataType());
  TStream* stream = OpenBlob(false, projected_field_no, kBlobReadMode);
  {
    // Dismissed at the end of the block, so CloseBlob runs once on either path: from the guard on
    // an exception, from the last line otherwise.
    TScopeGuard close_on_failure([this, projected_field_no] { CloseBlob(projected_field_no); });
    const std::int64_t size = stream != nullptr ? stream->Size() : 0;
    if (size > 0) {
      const std::int64_t terminator = field.DataType() == D::bdtWideMemo ? 2 : 1;
      // The 32-bit cast below needs size plus terminator to fit. The terminator is subtracted from
      // the limit, which allows 2147483646 bytes with a one-byte terminator and 2147483645 with
      // two.
      if (size > std::numeric_limits<std::int32_t>::max() - terminator) {
        CheckStreamHolds(*stream, -1, kReadBlob10970);
      }
      value.SetDataSize(static_cast<std::int32_t>(size + terminator));
      stream->Seek(0, TSeekOrigin::soBeginning);
      LoadDataFromStream(value.MutableData(), size, *stream, kReadBlob10970);
      std::memset(value.MutableData() + size, 0, static_cast<std::size_t>(terminator));
    }
    close_on_failure.Dismiss();
  }
  CloseBlob(projected_field_no);
}

// Apply it once per loaded value: a 5-byte memo is loaded as 6 bytes and cut back to 5, but a
// second call would remove real data.
void TTesselCursor::DropBlobTerminator(TTesselVariant& value) {
  if (value.IsNull() || !IsBlobDataType(value.DataType())) return;
  const std::int32_t terminator = value.DataType() == D::bdtWideMemo ? 2 : 1;
  value.SetDataSize(std::max(0, value.DataSize() - terminator));
}

void TTesselCursor::SetFieldValue(const TTesselVariant& value, std::int32_t field_no,
                                  std::uint8_t* record_buffer, bool all_fields) {
  std::uint8_t* record = record_buffer != nullptr ? record_buffer : record_buffer_;
  std::int32_t full_field_no = 0;
  const TTesselFieldDef& field = ResolveField(
      field_no, all_fields, all_fields ? kSetFieldValueAll10318 : kSetFieldValueProjected10738, full_field_no);
  // Tested before the BLOB refusal, so a BLOB field can be set to null here. The field's old bytes
  // stay in the record behind the null bit.
  if (value.IsNull()) {
    SetBit(true, full_field_no, record);
    return;
  }
  if (IsBlobDataType(field.DataType())) {
    throw ETesselException(all_fields ? kBlobNotAllowedAll11589 : kBlobNotAllowedProjected11591,
                           {field_no, table_name_});
  }
  const std::uint8_t* data = value.Data();
  std::int64_t size = value.DataSize();
  // Declared outside the conversion branch because data may point into it until the final copy.
  TTesselStoredValue converted;
  // A double and a currency amount are both stored as an 8-byte double,
  // and converting one to the other gives the same bytes.
  const auto holds_double = [](TTesselDataType type) {
    return type == TTesselDataType::bdtDouble || type == TTesselDataType::bdtCurrency;
  };
  if (value.DataType() != field.DataType() && !(holds_double(value.DataType()) && holds_double(field.DataType()))) {
    // Conversion and check both finish before the record is written, so an exception from either
    // leaves the row unchanged.
    ConvertStoredValue(value.Data(), value.DataType(), field.DataType(), converted, value.DataSize());
    CheckNumberAsDateTime(value.DataType(), field.DataType(), converted.Data());
    data = converted.Data();
    size = converted.Size();
  }
  std::uint8_t* target = record + field.DataOffset();
  const bool wide = IsWideStringDataType(field.DataType());
  if (wide || IsAnsiStringDataType(field.DataType())) {
    // A text longer than the field is cut, and always ends in its terminator.
    const std::int64_t terminator = wide ? 2 : 1;
    // In an ANSI field of 11 bytes, a 15-byte text is cut to 10 and the terminator goes to offset
    // 10. In a wide field of 22 bytes, 30 bytes are cut to 20. Bytes after the terminator are not
    // cleared, so readers must stop at it.
    const std::int64_t length = std::min<std::int64_t>(
        TextBufferLength(data, wide ? TTesselFieldType::aftWideChar : TTesselFieldType::aftChar, size),
        field.DataSize() - terminator);
    std::memcpy(target, data, static_cast<std::size_t>(length));
    std::memset(target + length, 0, static_cast<std::size_t>(terminator));
  } else if (field.DataType() == D::bdtVarBytes) {
    // Bytes beyond the column's Size are cut, as a text beyond its length.
    const auto length = static_cast<std::uint16_t>(std::min<std::int64_t>(size, field.Size()));
    // Clearing the whole area first removes the tail of a longer earlier value. Three bytes in a
    // column of Size 10 are stored as the prefix 3, the bytes, then zeros.
    std::memset(target, 0, static_cast<std::size_t>(field.DataSize()));
    std::memcpy(target, &length, sizeof length);
    std::memcpy(target + TTesselFieldDef::kVarBytesLengthSize, data, length);
  } else {
    std::memset(target, 0, static_cast<std::size_t>(field.DataSize()));
    std::memcpy(target, data, static_cast<std::size_t>(std::min<std::int64_t>(size, field.DataSize())));
  }
  SetBit(false, full_field_no, record);
}

TTesselMemoryPtr TTesselCursor::AllocRecordBuffer() {
  // The spare keeps the size it was made with until FreeSpareRecordBuffer, so RecordBufferSize
  // must be final before the first call.
  if (spare_record_buffer_ == nullptr) spare_record_buffer_ = TesselAllocMem(record_buffer_size_);
  return TesselAllocMem(record_buffer_size_);
}

TTesselMemoryPtr TTesselCursor::AllocKeyBuffer() { return TesselAllocMem(key_buffer_size_); }

void TTesselCursor::InitKeyBuffer(std::uint8_t* key_buffer) {
  // Must precede InitRecord, whose null bits it would otherwise wipe. It also zeroes the 6
  // trailing bytes.
  std::memset(key_buffer, 0, static_cast<std::size_t>(key_buffer_size_));
  InitRecord(key_buffer, false);
}

// With DataSize 25 the key buffer takes 31 bytes and the record 32. RecordBufferSize is reset too,
// so room for calculated fields must be added after this call.
void TTesselCursor::SetRecordLayout(std::int32_t data_offset, std::int32_t data_size) {
  data_offset_ = data_offset;
  data_size_ = data_size;
  key_buffer_size_ = data_size + kKeyTrailerSize;
  record_size_ = data_size + kRecordIDSize + 1;
  record_buffer_size_ = record_size_;
}

TTesselMemoryPtr TTesselCursor::GetPosition() const {
  TTesselMemoryPtr block = TesselGetMem(kPositionSize);
  block.get()[0] = at_begin_ ? 1 : 0;
  block.get()[1] = at_end_ ? 1 : 0;
  WriteRecordID(block.get() + 2, current_record_id_);
  return block;
}

// Restores the flags and record ID only; the record buffer still holds its earlier row. The block
// must have the layout GetPosition writes, and null is not accepted.
void TTesselCursor::SetPosition(const std::uint8_t* position) {
  at_begin_ = position[0] != 0;
  at_end_ = position[1] != 0;
  current_record_id_ = ReadRecordID(position + 2);
}
