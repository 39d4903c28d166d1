// The statements that change every row a cursor sees: DeleteAllRecords and
// UpdateAllRecords (table_data.h). Both take the rows to change before the
// first is changed, so a change that moves a row in the cursor's order never
// brings it round a second time.
//
// UpdateAllRecords is all or nothing. One statement is a TRowUpdate: it
// resolves the columns once, lends the cursor a buffer for each row's old
// form (the cursor's OldRecordBuffer, where the constraint checks and the
// foreign-key update actions look for it) and notes every row it writes.
// Unless the statement is committed, the TRowUpdate puts the written rows
// back when it goes, last first, with their index entries, and frees the
// BLOB blocks the new rows had; the blocks the new rows replaced are kept
// until then (defer_replaced_blobs_), as the old rows still name them. The
// one exception: once a foreign-key action has changed referencing rows
// (referencing_changes_), those cannot be taken back here, and the rows
// written up to the refusal stay, consistent with them.
#include "sqlengine/storage/table/table_data.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/stream/blob_registry.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/value/field_types.h"

namespace {

// The columns an UpdateAllRecords sets, resolved once for every row.
struct TUpdateColumns {
  std::vector<std::int32_t> field_numbers;  // in FieldDefs, one per named column
  std::vector<bool> blob_fields;            // one per column: written as a BLOB value
  bool writes_blobs = false;                // any of blob_fields
};

// Refuses a value count that does not match the names (11448) and a name
// that is no column of the cursor (11447).
TUpdateColumns ResolveUpdateColumns(const TTesselCursor& cursor, std::span<const std::string> field_names,
                                    std::size_t value_count, const std::string& table_name) {
  if (value_count != field_names.size() || field_names.empty()) {
    throw ETesselException(kInvalidItemNumber11448,
                           {static_cast<std::int64_t>(value_count), static_cast<std::int64_t>(field_names.size())});
  }
  TUpdateColumns columns;
  for (const std::string& field_name : field_names) {
    const std::int32_t field_no = cursor.FieldDefs().IndexOfName(field_name);
    if (field_no < 0) {
      throw ETesselException(kFieldNotFoundInTable11447, {field_name, table_name});
    }
    const bool blob = IsBlobDataType(cursor.FieldDefs().GetItem(field_no).DataType());
    columns.field_numbers.push_back(field_no);
    columns.blob_fields.push_back(blob);
    columns.writes_blobs = columns.writes_blobs || blob;
  }
  return columns;
}

// The old form of every row an UpdateAllRecords wrote, in the order written.
// A row keeps only its old bytes from the first to the last byte the update
// changed: an UPDATE of one column over a large table would otherwise copy
// every whole row once more, which costs it more than the change itself. The
// rest of the row is the same in the old and the written form, so the
// written row with these bytes put back is the old row again.
class TWrittenRows {
 public:
  void Reserve(std::size_t count) {
    ids_.reserve(count);
    spans_.reserve(count);
  }
  // Takes the room Add needs for a row of `size` bytes, before the row is
  // written: once it is, Add must not fail, or the row would stay changed
  // with no old row to put back.
  void Reserve(std::int32_t size) {
    Grow(ids_, ids_.size() + 1);
    Grow(spans_, spans_.size() + 1);
    Grow(old_bytes_, old_bytes_.size() + static_cast<std::size_t>(size));
  }
  // REQUIRES: Reserve(size) since the last Add.
  void Add(const TTesselRecordID& id, const std::uint8_t* old_record, const std::uint8_t* new_record,
           std::int32_t size) {
    std::int32_t first = 0;
    while (first < size && old_record[first] == new_record[first]) ++first;
    std::int32_t end = size;
    while (end > first && old_record[end - 1] == new_record[end - 1]) --end;
    ids_.push_back(id);
    spans_.push_back({old_bytes_.size(), first, end - first});
    old_bytes_.insert(old_bytes_.end(), old_record + first, old_record + end);
  }
  std::size_t Count() const { return ids_.size(); }
  const TTesselRecordID& ID(std::size_t row) const { return ids_[row]; }
  // The old row `row` from the row as it was written.
  void RestoreInto(std::size_t row, std::uint8_t* record) const {
    const TChangedSpan& span = spans_[row];
    if (span.length > 0) {
      std::memcpy(record + span.offset, old_bytes_.data() + span.old_bytes_at, static_cast<std::size_t>(span.length));
    }
  }

 private:
  // Room for `count` items, growing by doubling.
  template <typename T>
  static void Grow(std::vector<T>& items, std::size_t count) {
    if (items.capacity() < count) items.reserve(std::max(count, items.capacity() * 2));
  }

  struct TChangedSpan {
    std::size_t old_bytes_at;  // into old_bytes_
    std::int32_t offset;       // in the row
    std::int32_t length;       // 0: the row was written unchanged
  };

  std::vector<TTesselRecordID> ids_;
  std::vector<TChangedSpan> spans_;      // one per id
  std::vector<std::uint8_t> old_bytes_;  // the spans' old bytes, one after another
};

void FreeBlobBlocks(const std::vector<std::uint32_t>& handles) noexcept {
  for (const std::uint32_t handle : handles) TesselBlobRegistry().Free(handle);
}

}  // namespace

// ---- Rows a statement changes --------------------------------------------------------

std::vector<TTesselRecordID> TTesselTableData::CursorRowIDs(const TTesselCursor& cursor, std::int32_t session) {
  const TTesselRecordBitmap* bitmap = cursor.RecordBitmap();
  if (bitmap != nullptr && bitmap->Active()) return bitmap->Items();
  std::vector<TTesselRecordID> ids;
  ScanRecords(session, [&](const std::uint8_t*, const TTesselRecordID& id) { ids.push_back(id); });
  return ids;
}

void TTesselTableData::ReadRowForChange(const TTesselRecordID& id, std::uint8_t* buffer,
                                        const TTesselError& missing_code) {
  TTesselReadRecordRequest request;
  request.RecordID = id;
  request.Buffer = buffer;
  record_manager_->ReadRecord(request);
  if (request.Result != TTesselGetRecordResult::grOK) {
    throw ETesselException(missing_code, {id.PageNo, id.PageItemNo, name_});
  }
}

// ---- DeleteAllRecords ---------------------------------------------------------------------

void TTesselTableData::DeleteAllRecords(TTesselCursor& cursor) {
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  const std::int32_t session = CursorSessionID(&cursor);
  const std::vector<TTesselRecordID> ids = CursorRowIDs(cursor, session);
  const bool delete_actions = ConstraintDefs().HasDeleteActions();
  for (const TTesselRecordID& id : ids) {
    // A row an action of an earlier row already removed is passed over.
    if (!record_manager_->RecordExists(id, session)) continue;
    ReadRowForChange(id, cursor.RecordBuffer(), kCannotLoadRecord11466);
    cursor.SetCurrentRecordID(id);
    if (delete_actions) ApplyForeignKeyActions(cursor, false);
    RemoveRow(cursor, session);
  }
}

// ---- UpdateAllRecords --------------------------------------------------------------------

// The BLOB blocks one UpdateAllRecords writes: the blocks of the rows
// stored, of the row being written, and (through defer_replaced_blobs_) the
// blocks they replace. Finish frees what the outcome leaves unnamed; the
// destructor only switches the deferral off. An inactive object (no BLOB
// column is set) does nothing.
class TTesselTableData::TBlobWrites {
 public:
  TBlobWrites(TTesselTableData& table, bool active) : table_(table), active_(active) {
    if (!active_) return;
    table_.defer_replaced_blobs_ = true;
    table_.replaced_blobs_.clear();
  }
  TBlobWrites(const TBlobWrites&) = delete;
  TBlobWrites& operator=(const TBlobWrites&) = delete;
  ~TBlobWrites() {
    if (active_) table_.defer_replaced_blobs_ = false;
  }

  // The block field `field_no` of the row being written now names.
  void Written(const std::uint8_t* record, std::int32_t field_no) {
    if (GetBit(field_no, record)) return;
    const std::uint32_t handle = ReadBlobHandle(record + table_.FieldDefs().GetItem(field_no).DataOffset());
    if (handle != 0) row_blocks_.push_back(handle);
  }
  void RowStored() {
    stored_blocks_.insert(stored_blocks_.end(), row_blocks_.begin(), row_blocks_.end());
    row_blocks_.clear();
  }
  void RowDropped() {
    FreeBlobBlocks(row_blocks_);
    row_blocks_.clear();
  }
  void Finish(bool rows_restored) noexcept {
    if (!active_) return;
    table_.defer_replaced_blobs_ = false;
    // The blocks of a row that never reached the store go in any case; then
    // either the new blocks (the old rows are back) or the old ones.
    FreeBlobBlocks(row_blocks_);
    FreeBlobBlocks(rows_restored ? stored_blocks_ : table_.replaced_blobs_);
    row_blocks_.clear();
    stored_blocks_.clear();
    table_.replaced_blobs_.clear();
  }

 private:
  TTesselTableData& table_;  // outlives the object
  const bool active_;
  std::vector<std::uint32_t> row_blocks_;
  std::vector<std::uint32_t> stored_blocks_;
};

// One UpdateAllRecords, from its first row to its commit (see the top of
// the file). The cursor and the columns must outlive it.
class TTesselTableData::TRowUpdate {
 public:
  TRowUpdate(TTesselTableData& table, TTesselCursor& cursor, const TUpdateColumns& columns, bool skip_foreign_keys,
             std::size_t row_count);
  TRowUpdate(const TRowUpdate&) = delete;
  TRowUpdate& operator=(const TRowUpdate&) = delete;
  // Gives the cursor its OldRecordBuffer back; without Commit, first puts
  // back what was written.
  ~TRowUpdate();

  // Reads row `id` into the cursor's RecordBuffer, its old form kept aside.
  void ReadRow(const TTesselRecordID& id);
  // Gives the row read the new values, checks it, runs the foreign-key
  // update actions and writes it with its index entries.
  void WriteRow(const TTesselRecordID& id, const TTesselArrayOfTTesselVariant& values);
  // Every row is written: the replaced BLOB blocks go.
  void Commit() noexcept;

 private:
  void SetValues(const TTesselArrayOfTTesselVariant& values);
  // The written rows back, last first, with their index entries. Failures
  // are passed over: the refusal that ended the statement is the one to
  // report.
  void PutBackWrittenRows() noexcept;

  // Constant for the statement.
  TTesselTableData& table_;        // outlives the update
  TTesselCursor& cursor_;          // outlives the update
  const TUpdateColumns& columns_;  // outlives the update
  const bool skip_foreign_keys_;
  const std::int32_t session_;
  const std::int32_t record_size_;
  const bool update_actions_;                    // foreign keys referencing the table update their rows
  const std::uint64_t referencing_changes_before_;
  std::uint8_t* const record_;                   // the cursor's RecordBuffer
  TTesselMemoryPtr old_row_;                     // the row's old form; the cursor's OldRecordBuffer meanwhile
  std::uint8_t* const caller_old_buffer_;        // the cursor's OldRecordBuffer before

  // What the statement has written so far.
  TWrittenRows written_;
  TBlobWrites blob_writes_;
  bool committed_ = false;
};

TTesselTableData::TRowUpdate::TRowUpdate(TTesselTableData& table, TTesselCursor& cursor, const TUpdateColumns& columns,
                                         bool skip_foreign_keys, std::size_t row_count)
    : table_(table),
      cursor_(cursor),
      columns_(columns),
      skip_foreign_keys_(skip_foreign_keys),
      session_(CursorSessionID(&cursor)),
      record_size_(table.GetRecordSize()),
      update_actions_(table.ConstraintDefs().HasUpdateActions()),
      referencing_changes_before_(table.referencing_changes_),
      record_(cursor.RecordBuffer()),
      old_row_(TesselGetMem(std::max(cursor.RecordBufferSize(), record_size_))),
      caller_old_buffer_(cursor.OldRecordBuffer()),
      blob_writes_(table, columns.writes_blobs) {
  written_.Reserve(row_count);
  // Last, so that nothing before can leave the cursor with a buffer that
  // goes with this object.
  cursor_.SetOldRecordBuffer(old_row_.get());
}

TTesselTableData::TRowUpdate::~TRowUpdate() {
  cursor_.SetOldRecordBuffer(caller_old_buffer_);
  if (committed_) return;
  const bool restore = table_.referencing_changes_ == referencing_changes_before_;
  if (restore) PutBackWrittenRows();
  blob_writes_.Finish(restore);
}

void TTesselTableData::TRowUpdate::ReadRow(const TTesselRecordID& id) {
  table_.ReadRowForChange(id, record_, kCannotLoadRecord11449);
  cursor_.SetCurrentRecordID(id);
  std::memcpy(old_row_.get(), record_, static_cast<std::size_t>(record_size_));
}

void TTesselTableData::TRowUpdate::WriteRow(const TTesselRecordID& id, const TTesselArrayOfTTesselVariant& values) {
  SetValues(values);
  table_.CheckConstraints(cursor_, table_.last_session_, skip_foreign_keys_, id, false, old_row_.get(), record_);
  if (update_actions_) table_.ApplyForeignKeyActions(cursor_, true);
  written_.Reserve(record_size_);
  if (table_.HasIndexes()) table_.index_manager_->UpdateInIndexes(session_, old_row_.get(), record_, id);
  if (table_.record_manager_->UpdateRecord(record_, id, session_)) {
    written_.Add(id, old_row_.get(), record_, record_size_);
    blob_writes_.RowStored();
  } else {
    blob_writes_.RowDropped();
  }
}

void TTesselTableData::TRowUpdate::Commit() noexcept {
  committed_ = true;
  blob_writes_.Finish(false);
}

void TTesselTableData::TRowUpdate::SetValues(const TTesselArrayOfTTesselVariant& values) {
  for (std::size_t i = 0; i < columns_.field_numbers.size(); ++i) {
    const std::int32_t field_no = columns_.field_numbers[i];
    if (!columns_.blob_fields[i]) {
      cursor_.SetFieldValue(values[i], field_no, record_, true);
      continue;
    }
    table_.WriteBlobValue(cursor_, field_no, values[i]);
    blob_writes_.Written(record_, field_no);
  }
}

void TTesselTableData::TRowUpdate::PutBackWrittenRows() noexcept {
  try {
    TTesselMemoryPtr stored = TesselGetMem(record_size_);
    TTesselMemoryPtr old_row = TesselGetMem(record_size_);
    for (std::size_t row = written_.Count(); row-- > 0;) {
      TTesselReadRecordRequest request;
      request.RecordID = written_.ID(row);
      request.Buffer = stored.get();
      table_.record_manager_->ReadRecord(request);
      if (request.Result != TTesselGetRecordResult::grOK) continue;
      std::memcpy(old_row.get(), stored.get(), static_cast<std::size_t>(record_size_));
      written_.RestoreInto(row, old_row.get());
      if (table_.HasIndexes()) table_.index_manager_->UpdateInIndexes(session_, stored.get(), old_row.get(), written_.ID(row));
      table_.record_manager_->UpdateRecord(old_row.get(), written_.ID(row), session_);
    }
  } catch (...) {
    // The refusal that made the statement fail is the one to report.
  }
}

void TTesselTableData::UpdateAllRecords(TTesselCursor& cursor, std::span<const std::string> field_names,
                                        bool skip_foreign_keys, const TTesselArrayOfTTesselVariant& constants,
                                        const TRowValues* row_values) {
  TTesselArrayOfTTesselVariant row_value_array;
  if (row_values != nullptr) row_value_array.resize(field_names.size());
  const TTesselArrayOfTTesselVariant& values = row_values != nullptr ? row_value_array : constants;
  const TUpdateColumns columns = ResolveUpdateColumns(cursor, field_names, values.size(), name_);
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  const std::vector<TTesselRecordID> ids = CursorRowIDs(cursor, CursorSessionID(&cursor));
  TRowUpdate update(*this, cursor, columns, skip_foreign_keys, ids.size());
  for (const TTesselRecordID& id : ids) {
    update.ReadRow(id);
    if (row_values != nullptr) (*row_values)(row_value_array);
    update.WriteRow(id, values);
  }
  update.Commit();
}
