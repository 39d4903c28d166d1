// The local cursor's life, opening, records, navigation, row changes, saved
// state and table locks (local_cursor.h). Table operations are in
// local_cursor_tables.cpp, BLOB streams in local_cursor_blobs.cpp.
#include "sqlengine/sql/cursor/local_cursor.h"

#include <cstring>
#include <exception>
#include <typeinfo>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/common/last_result.h"
#include "sqlengine/sql/cursor/database_session.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "sqlengine/storage/table/definitions_epoch.h"
#include "sqlengine/storage/table/table_data.h"

namespace {

// The bookmark flag of a record buffer that holds a row just inserted.
constexpr std::uint8_t kBookmarkInserted = 3;

}  // namespace

TTesselLocalCursor::TTesselLocalCursor(TTesselBaseSession* session) { SetSession(session); }

TTesselLocalCursor::~TTesselLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
    // A cursor that goes closes quietly: its table may already be gone.
  }
  FreeSpareRecordBuffer();
}

// ---- The session's database ------------------------------------------------------------

TTesselDatabaseData& TTesselLocalCursor::TakeDatabase() {
  auto* session = dynamic_cast<TTesselDatabaseSession*>(Session());
  TTesselDatabaseData* database = session != nullptr ? session->HeldDatabase() : nullptr;
  if (database == nullptr) throw ETesselException(kNilPointer20904);
  database_data_ = database;
  return *database;
}

bool TTesselLocalCursor::IsLookupOnlyDatabase(const TTesselDatabaseData& database) const {
  // Both kinds are final: the exact type answers, where a dynamic_cast
  // searched the class tree at every opening.
  const std::type_info& kind = typeid(database);
  return kind == typeid(TTesselMemoryDatabaseData) || kind == typeid(TTesselTemporaryDatabaseData);
}

TTesselTableData& TTesselLocalCursor::FindTable(const TTesselError& missing_code) {
  TTesselDatabaseData& database = TakeDatabase();
  // Only disk databases would make the table object of an existing table
  // here; the in-memory ones must not make one for a name they lack.
  TTesselTableData* table =
      IsLookupOnlyDatabase(database) ? database.FindTableData(*this) : database.GetTableData(*this);
  if (table == nullptr) throw ETesselException(missing_code, {TableName()});
  return *table;
}

TTesselTableData& TTesselLocalCursor::OpenedTable() {
  if (table_data_ == nullptr) throw ETesselException(kNilPointer20908);
  return *table_data_;
}

bool TTesselLocalCursor::SessionInTransaction() const {
  return Session() != nullptr && Session()->InTransaction();
}

std::int32_t TTesselLocalCursor::SessionNumber() const { return CursorSessionID(this); }

void TTesselLocalCursor::CopyTableDefs(TTesselTableData& table) {
  IndexDefs().Assign(table.IndexDefs());
  ConstraintDefs().Assign(table.ConstraintDefs());
}

// ---- Opening and closing ----------------------------------------------------------------

void TTesselLocalCursor::OpenTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes,
                                   const TTesselConstraintDefs& constraints) {
  FreeSavedState();
  if (Opened()) return;
  // Read before the look-up: a change while the definitions are copied
  // must leave the copies looking stale, never fresh.
  copied_epoch_ = TableDefinitionsEpoch();
  TTesselDatabaseData& database = TakeDatabase();
  TTesselTableData* table =
      IsLookupOnlyDatabase(database) ? database.FindTableData(*this) : database.GetTableData(*this);
  if (table == nullptr) {
    const bool makes_memory_table = InMemory() && dynamic_cast<TTesselMemoryDatabaseData*>(&database) != nullptr;
    if (!makes_memory_table) throw ETesselException(kTableNotFound10028, {TableName()});
    table = database.CreateTableData(*this);
    // A table that could not be made does not stay under the name.
    TScopeGuard unmade([&database, table] { database.RemoveTable(table).reset(); });
    table->CreateTable(*this, fields, constraints, indexes);
    unmade.Dismiss();
  }
  table->RegisterCursor(*this);
  table_data_ = table;
  SetToBegin();
  CopyTableDefs(*table);
  open_blobs_.emplace();
  // The row list is made when a filter or range first restricts the rows;
  // a plain read never needs one. One left from a table parked before is
  // not this table's.
  SetRecordBitmap(nullptr);
  SetOpened(true);
  opened_on_table_data_ = false;
}

void TTesselLocalCursor::OpenTableData(TTesselTableData& table) {
  FreeSavedState();
  held_reads_ = 0;
  table_data_ = &table;
  // Tables know their database only as a catalogue; every database kind is one.
  database_data_ = dynamic_cast<TTesselDatabaseData*>(table.Database());
  SetToBegin();
  CopyTableDefs(table);
  open_blobs_.emplace();
  InitFieldDefs();
  SetRecordBitmap(nullptr);  // made when first needed, as for OpenTable
  SetOpened(true);
  opened_on_table_data_ = true;
}

void TTesselLocalCursor::InitFieldDefs() {
  TTesselTableData& table = OpenedTable();
  FieldDefs().Assign(table.FieldDefs());
  FieldDefs().UpdateRecordLayout();
  table.GetRecordLayout(*this);
  if (!KeepProjection()) {
    ProjectedFieldDefs().Clear();
    ProjectedFieldDefs().Reserve(FieldDefs().GetCount());
    for (std::int32_t field_no = 0; field_no < FieldDefs().GetCount(); ++field_no) {
      TTesselFieldDef& projected = ProjectedFieldDefs().AddFieldDef();
      projected.Assign(FieldDefs().GetItem(field_no));
      projected.SetTableFieldNo(field_no);
    }
  }
  ConstraintDefs().Assign(table.ConstraintDefs());
}

void TTesselLocalCursor::CloseTable() {
  FreeSavedState();
  FreeSpareRecordBuffer();
  std::exception_ptr blob_failure;
  if (table_data_ != nullptr) {
    // Streams go first: they refer to this cursor's record buffer and to
    // the table's BLOB store. A held stream that cannot be written back
    // does not keep the cursor open; its failure is reported once closed.
    try {
      FreeBlobs(false);
    } catch (...) {
      blob_failure = std::current_exception();
    }
  }
  LeaveTable();
  SetFilterExpression(nullptr);
  SetSearchConditionExpression(nullptr);
  FieldDefs().Clear();
  if (!KeepProjection()) ProjectedFieldDefs().Clear();
  IndexDefs().Clear();
  ConstraintDefs().Clear();
  parked_table_ = nullptr;
  parked_database_ = nullptr;
  copied_epoch_ = 0;
  unlisted_table_.reset();
  if (blob_failure != nullptr) std::rethrow_exception(blob_failure);
}

void TTesselLocalCursor::LeaveTable(bool keep_row_state) {
  TTesselTableData* table = table_data_;
  table_data_ = nullptr;
  if (table != nullptr && !opened_on_table_data_) {
    // A temporary table may delete itself here, when this was its last
    // cursor: the table is not touched afterwards unless it is a
    // memory table, which stays until it is deleted.
    const bool memory_table = table->IsMemoryTable();
    table->UnregisterCursor(*this);
    if (memory_table && DropMemoryTableOnClose() && InMemory() && table->CursorCount() == 0) {
      table->DeleteTable(Session(), true, false);
    }
  }
  if (!keep_row_state) {
    SetRecordBitmap(nullptr);
    open_blobs_.reset();
  }
  held_reads_ = 0;
  SetOpened(false);
  opened_on_table_data_ = false;
}

void TTesselLocalCursor::ParkTable() {
  if (table_data_ == nullptr || opened_on_table_data_ || copied_epoch_ != TableDefinitionsEpoch() ||
      FieldDefs().GetCount() == 0) {
    CloseTable();
    return;
  }
  FreeSavedState();
  FreeSpareRecordBuffer();
  {
    TScopeGuard close([this] { CloseTable(); });
    FreeBlobs(false);
    close.Dismiss();
  }
  TTesselTableData* table = table_data_;
  TTesselDatabaseData* database = database_data_;
  // An unused row list and the emptied stream list serve the next run; a
  // list of rows already gathered would be stale by then.
  if (RecordBitmap() != nullptr && RecordBitmap()->Active()) SetRecordBitmap(nullptr);
  LeaveTable(true);
  SetFilterExpression(nullptr);
  SetSearchConditionExpression(nullptr);
  // Leaving may have deleted the table (the last cursor of a memory table
  // dropped on close), which moves the count on.
  if (copied_epoch_ != TableDefinitionsEpoch()) {
    CloseTable();
    return;
  }
  parked_table_ = table;
  parked_database_ = database;
}

bool TTesselLocalCursor::ResumeTable() {
  TTesselTableData* table = parked_table_;
  parked_table_ = nullptr;
  if (table == nullptr || Opened() || copied_epoch_ != TableDefinitionsEpoch() ||
      &TakeDatabase() != parked_database_) {
    CloseTable();
    return false;
  }
  // Unchanged count: the table object parked is still the one of that
  // name, with the definitions and record layout copied at the open.
  table->RegisterCursor(*this);
  table_data_ = table;
  SetToBegin();
  if (!open_blobs_.has_value()) open_blobs_.emplace();
  if (RecordBitmap() == nullptr) SetRecordBitmap(std::make_unique<TTesselRecordBitmap>(table));
  SetOpened(true);
  opened_on_table_data_ = false;
  return true;
}

// ---- Records ---------------------------------------------------------------------------------

void TTesselLocalCursor::InitRecord(std::uint8_t* record_buffer, bool apply_defaults) {
  std::memset(record_buffer, 0xFF, static_cast<std::size_t>(FieldDefs().NullBytes()));
  if (apply_defaults && table_data_ != nullptr && !table_data_->IsTemporaryTable()) {
    table_data_->ApplyDefaultValues(*this, record_buffer, apply_defaults);
  }
}

bool TTesselLocalCursor::IsRecordValid() { return OpenedTable().RecordExists(*this); }

std::int64_t TTesselLocalCursor::GetRecordCount() {
  return OpenedTable().GetCursorRecordCount(*this);
}

std::int64_t TTesselLocalCursor::CountRecords() { return OpenedTable().CountCursorRecords(*this); }

TTesselGetRecordResult TTesselLocalCursor::GetRecord(TTesselGetRecordMode mode) {
  TTesselTableData& table = OpenedTable();
  // A scan that holds the table reads its rows without taking it for each.
  const TTesselGetRecordResult result =
      held_reads_ > 0 ? table.GetRecordInSharedAccess(*this, mode) : table.GetRecord(*this, mode);
  // The buffer names the row it holds, so that a later Post or Delete of
  // this buffer reaches that row wherever the cursor has moved meanwhile.
  if (result == TTesselGetRecordResult::grOK && RecordBuffer() != nullptr) {
    WriteRecordID(RecordBuffer() + DataSize(), CurrentRecordID());
  }
  return result;
}

void TTesselLocalCursor::VisitNextRecords(const std::function<void()>& visit) {
  OpenedTable().VisitNextRecords(*this, [&] {
    if (RecordBuffer() != nullptr) WriteRecordID(RecordBuffer() + DataSize(), CurrentRecordID());
    visit();
  });
}

void TTesselLocalCursor::SetRecNo(std::int64_t rec_no) { OpenedTable().SetRecNo(*this, rec_no); }

std::int64_t TTesselLocalCursor::GetRecNo() { return OpenedTable().GetRecNo(*this); }

// ---- Row changes -------------------------------------------------------------------------------

void TTesselLocalCursor::Edit() {
  SetLastResult(0);
  TTesselTableData& table = OpenedTable();
  if (table.IsTemporaryTable()) {
    SetLastResult(kResultEditOnResult);
    return;
  }
  table.BeginEditRecord(*this);
}

void TTesselLocalCursor::Cancel(bool free_blobs) {
  SetLastResult(0);
  TTesselTableData& table = OpenedTable();
  if (table.IsTemporaryTable()) {
    SetLastResult(kResultCancelOnResult);
    return;
  }
  FreeBlobs(true);
  if (free_blobs && RecordBuffer() != nullptr) table.FreeRecordBlobs(RecordBuffer());
}

void TTesselLocalCursor::Post(bool is_new) {
  SetLastError({});
  SetLastException(nullptr);
  SetLastResult(0);
  TTesselTableData& table = OpenedTable();
  std::uint8_t* record = RecordBuffer();
  if (record == nullptr) throw ETesselException(kNilPointer20904);
  // A changed row is the one the buffer was read from; the duplicate-key
  // check must leave exactly that row out, wherever the cursor stands now.
  if (!is_new) SetCurrentRecordID(ReadRecordID(record + DataSize()));
  try {
    table.CheckConstraints(*this, SessionNumber(), false, CurrentRecordID(), is_new, OldRecordBuffer(), record);
  } catch (const std::exception& error) {
    SetLastResult(kResultConstraintViolated);
    SetLastError(error.what());
    SetLastException(std::current_exception());
    return;
  }
  FreeBlobs(true);
  if (is_new) {
    if (!table.InsertRecord(*this)) {
      SetLastResult(kResultInsertFailed);
      SetLastError(tessel_error::kMsgErrorAddingRecord);
    }
    WriteRecordID(record + DataSize(), CurrentRecordID());
    record[DataSize() + kRecordIDSize] = kBookmarkInserted;
    return;
  }
  try {
    if (!table.UpdateRecord(*this)) {
      SetLastResult(kResultUpdateFailed);
      SetLastError(tessel_error::kMsgErrorUpdatingRecord);
    }
  } catch (const std::exception& error) {
    SetLastResult(kResultUpdateFailed);
    SetLastError(std::string(tessel_error::kMsgErrorUpdatingRecord) + error.what());
    SetLastException(std::current_exception());
  }
}

void TTesselLocalCursor::Delete() {
  SetLastError({});
  SetLastException(nullptr);
  SetLastResult(0);
  TTesselTableData& table = OpenedTable();
  if (table.IsTemporaryTable()) {
    SetLastResult(kResultDeleteOnResult);
    return;
  }
  if (RecordBuffer() != nullptr) SetCurrentRecordID(ReadRecordID(RecordBuffer() + DataSize()));
  try {
    if (!table.DeleteRecord(*this)) SetLastResult(kResultDeleteFailed);
  } catch (const std::exception& error) {
    SetLastResult(kResultDeleteFailed);
    SetLastError(error.what());
    SetLastException(std::current_exception());
  }
}

void TTesselLocalCursor::DeleteAllRecords() { OpenedTable().DeleteAllRecords(*this); }

void TTesselLocalCursor::UpdateAllRecords(std::span<const std::string> field_names,
                                          const TTesselArrayOfTTesselVariant& values, bool skip_foreign_keys) {
  OpenedTable().UpdateAllRecords(*this, field_names, skip_foreign_keys, values);
}

std::int64_t TTesselLocalCursor::GetLastAutoincValue(std::int32_t field_no) {
  return OpenedTable().GetLastAutoIncValue(field_no, Session());
}

void TTesselLocalCursor::SetLastAutoincValue(std::int32_t field_no, std::int64_t value) {
  OpenedTable().SetLastAutoIncValue(field_no, Session(), value);
}

void TTesselLocalCursor::BeginTableRead() {
  TTesselTableData& table = OpenedTable();
  table.BeginSharedAccess(SessionNumber());
  if (table.SharedAccessHoldsTable()) ++held_reads_;
}

void TTesselLocalCursor::EndTableRead() {
  TTesselTableData& table = OpenedTable();
  if (held_reads_ > 0 && table.SharedAccessHoldsTable()) --held_reads_;
  table.EndSharedAccess(SessionNumber());
}

// ---- Saved state -------------------------------------------------------------------------------

void TTesselLocalCursor::SaveState() {
  FreeSavedState();
  if (RecordBuffer() != nullptr) {
    saved_record_ = TesselGetMem(RecordBufferSize());
    std::memcpy(saved_record_.get(), RecordBuffer(), static_cast<std::size_t>(RecordBufferSize()));
  }
  saved_position_ = GetPosition();
}

void TTesselLocalCursor::RestoreState() {
  if (saved_position_ != nullptr) {
    SetPosition(saved_position_.get());
    if (saved_record_ == nullptr) {
      SetRecordBuffer(nullptr);
    } else if (RecordBuffer() != nullptr) {
      std::memcpy(RecordBuffer(), saved_record_.get(), static_cast<std::size_t>(RecordBufferSize()));
    }
  }
  FreeSavedState();
}

void TTesselLocalCursor::FreeSavedState() {
  saved_position_.reset();
  saved_record_.reset();
}

// ---- Table locks ---------------------------------------------------------------------------------

void TTesselLocalCursor::LockTable(TTableLock lock, const TTesselError& native_error, const char* mode, bool unlock) {
  if (SessionInTransaction()) return;
  TTesselTableData& table = OpenedTable();
  if ((table.*lock)(SessionNumber())) return;
  throw ETesselException::WithFormat(native_error,
                                     unlock ? tessel_error::kMsgCannotUnlockTable : tessel_error::kMsgCannotLockTable,
                                     {mode, TableName()});
}

bool TTesselLocalCursor::TryLockTable(TTableLock lock) {
  if (SessionInTransaction()) return true;
  return (OpenedTable().*lock)(SessionNumber());
}

void TTesselLocalCursor::LockTableS(const TTesselError& native_error) {
  LockTable(&TTesselTableData::LockTableS, native_error, "S", false);
}
void TTesselLocalCursor::UnlockTableS(const TTesselError& native_error) {
  LockTable(&TTesselTableData::UnlockTableS, native_error, "S", true);
}
void TTesselLocalCursor::LockTableIRW(const TTesselError& native_error) {
  LockTable(&TTesselTableData::LockTableIRW, native_error, "IRW", false);
}
void TTesselLocalCursor::UnlockTableIRW(const TTesselError& native_error) {
  LockTable(&TTesselTableData::UnlockTableIRW, native_error, "IRW", true);
}
void TTesselLocalCursor::LockTableRW(const TTesselError& native_error) {
  LockTable(&TTesselTableData::LockTableRW, native_error, "RW", false);
}
void TTesselLocalCursor::UnlockTableRW(const TTesselError& native_error) {
  LockTable(&TTesselTableData::UnlockTableRW, native_error, "RW", true);
}
bool TTesselLocalCursor::TryLockTableS() { return TryLockTable(&TTesselTableData::LockTableS); }
bool TTesselLocalCursor::TryUnlockTableS() { return TryLockTable(&TTesselTableData::UnlockTableS); }
bool TTesselLocalCursor::TryLockTableIRW() { return TryLockTable(&TTesselTableData::LockTableIRW); }
bool TTesselLocalCursor::TryUnlockTableIRW() { return TryLockTable(&TTesselTableData::UnlockTableIRW); }
bool TTesselLocalCursor::TryLockTableRW() { return TryLockTable(&TTesselTableData::LockTableRW); }
bool TTesselLocalCursor::TryUnlockTableRW() { return TryLockTable(&TTesselTableData::UnlockTableRW); }
