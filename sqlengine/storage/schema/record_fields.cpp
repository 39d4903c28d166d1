// ReadFieldFromRecord and WriteFieldToRecord.
#include "sqlengine/storage/schema/record_fields.h"

#include <cstring>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/data_types.h"

namespace {

// Both routines call this before touching the null bits, so a bad number can't reach a bit or
// offset outside the record. The caller passes its own error code, which tells a failed read from
// a failed write.
const TTesselFieldDef& CheckedField(std::int32_t field_no, const TTesselFieldDefs& field_defs,
                                    const TTesselError& code) {
  if (field_no < 0 || field_no >= field_defs.GetCount()) {
    throw ETesselException(code, {field_no, field_defs.GetCount()});
  }
  return field_defs.GetItem(field_no);
}

// Bytes of a UTF-16 text before its 16-bit zero, read unit by unit (the text
// may lie at an odd address); at most `limit` bytes (-1: unbounded).
std::int64_t WideTextBytes(const std::uint8_t* text, std::int64_t limit) {
  std::int64_t length = 0;
  // Both bytes of a unit must be zero to end the text: "A" is 41 00, and its single zero byte must
  // not stop the scan.
  while ((limit < 0 || length + 1 < limit) && (text[length] != 0 || text[length + 1] != 0)) {
    length += 2;
  }
  return length;
}

}  // namespace

bool ReadFieldFromRecord(std::int32_t field_no, const TTesselFieldDefs& field_defs, void* destination,
                         const std::uint8_t* record) {
  const TTesselFieldDef& field = CheckedField(field_no, field_defs, kReadFieldNo10000);
  // Tested before the destination, so a caller can pass null there just to ask whether the field
  // has a value.
  if (GetBit(field_no, record)) return false;
  if (destination == nullptr || IsBlobDataType(field.DataType())) return true;
  const std::uint8_t* data = record + field.DataOffset();
  if (IsWideStringDataType(field.DataType())) {
    // The caller gets a pointer into the record, which is good only while that buffer lives and
    // keeps its contents.
    const void* address = data;
    std::memcpy(destination, &address, sizeof address);
    return true;
  }
  if (IsAnsiStringDataType(field.DataType())) {
    const void* zero = std::memchr(data, 0, static_cast<std::size_t>(field.DataSize()));
    // With no zero in the area, the last byte is given up for the terminator: a DataSize of 11
    // yields at most 10 characters plus the zero.
    const std::size_t length = zero != nullptr ? static_cast<const std::uint8_t*>(zero) - data
                                               : static_cast<std::size_t>(field.DataSize() - 1);
    std::memcpy(destination, data, length);
    static_cast<std::uint8_t*>(destination)[length] = 0;
    return true;
  }
  std::memcpy(destination, data, static_cast<std::size_t>(field.DataSize()));
  return true;
}

void WriteFieldToRecord(std::int32_t field_no, const TTesselFieldDefs& field_defs, const void* source,
                        std::uint8_t* record) {
  const TTesselFieldDef& field = CheckedField(field_no, field_defs, kWriteFieldNo10004);
  if (source == nullptr) {
    // Only the bit changes; the old value bytes stay in the data area, so the null bit must be
    // checked before they are used.
    SetBit(true, field_no, record);
    return;
  }
  SetBit(false, field_no, record);
  std::uint8_t* data = record + field.DataOffset();
  const bool wide = IsWideStringDataType(field.DataType());
  // BLOB fields also take this path, so their DataSize bytes are copied from the source, although
  // a read leaves its destination untouched for them.
  if (!wide && !IsAnsiStringDataType(field.DataType())) {
    std::memcpy(data, source, static_cast<std::size_t>(field.DataSize()));
    return;
  }
  const std::uint8_t* text = static_cast<const std::uint8_t*>(source);
  // Wide text comes through one more indirection, matching the pointer that ReadFieldFromRecord
  // stores.
  if (wide) std::memcpy(&text, source, sizeof text);
  const std::int64_t terminator = wide ? 2 : 1;
  std::int64_t length = wide ? WideTextBytes(text, -1)
                             : static_cast<std::int64_t>(std::strlen(reinterpret_cast<const char*>(text)));
  if (length == 0) {
    SetBit(true, field_no, record);
    return;
  }
  // Lengths are in bytes: a wide field with a DataSize of 22 keeps 20 bytes, or 10 units, and its
  // 2-byte zero.
  if (length > field.DataSize() - terminator) length = field.DataSize() - terminator;
  std::memcpy(data, text, static_cast<std::size_t>(length));
  std::memset(data + length, 0, static_cast<std::size_t>(terminator));
}
