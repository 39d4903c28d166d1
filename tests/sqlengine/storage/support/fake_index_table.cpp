// A table for index tests; see the header.
#include "tests/sqlengine/storage/support/fake_index_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "sqlengine/storage/base/typed_arrays.h"

TFakeIndexTable::TFakeIndexTable(std::unique_ptr<TTesselPageManager> pages)
    : pages_(std::move(pages)) {}

// Leaves record_size_ as it was; Layout() has to run before records are made.
void TFakeIndexTable::AddField(std::string_view name, TTesselFieldType type, std::int32_t size) {
  TTesselFieldDef& field = fields_.AddFieldDef();
  field.SetName(name);
  field.SetFieldType(type, size);
}

void TFakeIndexTable::Layout() {
  fields_.UpdateRecordLayout();
  // The size is the furthest end of any column, whatever their order, and at least the null bits.
  // With 1 null byte and columns at offset 1 (4 bytes) and 5 (8 bytes), it is 13.
  record_size_ = fields_.NullBytes();
  for (std::int32_t i = 0; i < fields_.GetCount(); ++i) {
    const TTesselFieldDef& field = fields_.GetItem(i);
    record_size_ = std::max(record_size_, field.DataOffset() + field.DataSize());
  }
}

TRecord TFakeIndexTable::NewRecord() const {
  TRecord record(static_cast<std::size_t>(record_size_), 0);
  // A set bit means null; SetBytes clears it when a value is written.
  for (std::int32_t i = 0; i < fields_.GetCount(); ++i) ::SetBit(true, i, record.data());
  return record;
}

void TFakeIndexTable::SetNull(TRecord& record, std::int32_t field) const {
  ::SetBit(true, field, record.data());
}

void TFakeIndexTable::SetBytes(TRecord& record, std::int32_t field, const void* bytes,
                               std::size_t size) const {
  const TTesselFieldDef& def = fields_.GetItem(field);
  std::uint8_t* at = record.data() + def.DataOffset();
  // Clears the whole column first, so a shorter value leaves no bytes of an earlier one behind;
  // longer input is cut to the column.
  std::memset(at, 0, static_cast<std::size_t>(def.DataSize()));
  std::memcpy(at, bytes, std::min(size, static_cast<std::size_t>(def.DataSize())));
  ::SetBit(false, field, record.data());
}

void TFakeIndexTable::SetInt32(TRecord& record, std::int32_t field, std::int32_t value) const {
  SetBytes(record, field, &value, sizeof value);
}

void TFakeIndexTable::SetDouble(TRecord& record, std::int32_t field, double value) const {
  SetBytes(record, field, &value, sizeof value);
}

void TFakeIndexTable::SetText(TRecord& record, std::int32_t field, std::string_view text) const {
  const TTesselFieldDef& def = fields_.GetItem(field);
  // One byte is kept back for the terminating zero that SetBytes leaves: with a DataSize of 6,
  // "abcdefg" is stored as "abcde" and a zero.
  const std::size_t room = static_cast<std::size_t>(def.DataSize()) - 1;
  SetBytes(record, field, text.data(), std::min(text.size(), room));
}

void TFakeIndexTable::ReadRecord(TTesselReadRecordRequest& request) {
  // Counts failed lookups too.
  ++reads;
  const auto row = rows_.find(Key(request.RecordID));
  if (row == rows_.end()) {
    request.Result = TTesselGetRecordResult::grError;
    return;
  }
  // A request without a buffer only asks whether the row exists; otherwise the buffer needs room
  // for the whole record.
  if (request.Buffer != nullptr) {
    std::memcpy(request.Buffer, row->second.record.data(), row->second.record.size());
  }
  request.Result = TTesselGetRecordResult::grOK;
}

// Visits rows by page number, then by item number, since the map is sorted by Key. The visitor
// must not erase the row it is given, as the loop still stands on it.
void TFakeIndexTable::ScanRecords(std::int32_t /*session*/, const TRecordVisitor& visit) {
  int visited = 0;
  for (const auto& [key, row] : rows_) {
    // Tested before the visit: with fail_scan_after at 2, two rows are visited and the third
    // raises. A table of only two rows finishes normally, and 0 fails before the first row.
    if (visited++ == fail_scan_after) {
      if (fail_scan_for_memory) throw std::bad_alloc();
      throw std::runtime_error("scan failed");
    }
    visit(row.record.data(), row.id);
  }
}

void DefineIndex(TTesselIndexDef& def, std::string_view name,
                 const std::vector<TIndexColumnSpec>& columns, bool unique) {
  def.SetName(name);
  def.SetUnique(unique);
  // The count comes first because the loop fills in columns that must already exist.
  def.SetColumnCount(static_cast<std::int32_t>(columns.size()));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    TTesselIndexColumn& column = def.GetColumn(static_cast<std::int32_t>(i));
    column.FieldName = columns[i].name;
    column.Descending = columns[i].descending;
    column.CaseInsensitive = columns[i].case_insensitive;
  }
}
