// The memory table's row changes, record numbers and life (see the header).
#include "sqlengine/storage/table/memory_table_data.h"

#include <limits>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/table_catalog.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// Carries out row and structure changes of a table whose rows live in a slot store, keeping that
// store, the indexes, the BLOB values and the cursor in step. The row changes take table access
// for their whole scope, note the session, change store and indexes, and then commit the index
// pages under that session. The store calls back into the table to release BLOB values an update
// replaces, so the table must outlive it. CreateTable makes the store only once the fields are
// known, and row operations throw while there is none.
TTesselMemoryTableData::TTesselMemoryTableData(TTesselTableCatalog* database, std::int32_t allocation_step)
    : TTesselTableData(database),
      allocation_step_(allocation_step),
      page_manager_(std::make_unique<TTesselMemoryPageManager>()) {
  SetFlags(true, false);
}

// BLOB values go first because they are found through the stored rows. The store may still be null
// if the table was never fully created, and a failure in either step does not keep the indexes and
// rows from being released.
TTesselMemoryTableData::~TTesselMemoryTableData() {
  try {
    FreeAllRowBlobs();
    if (record_manager_ != nullptr) record_manager_->EmptyRecords();
  } catch (...) {
    // A destructor does not throw; the blocks go with the memory manager.
  }
  // The row store refers to this table's BLOB keeper too.
  ReleaseIndexesAndRows();
}

void TTesselMemoryTableData::CreateRecordManager() {
  // The old store is freed before the new one is allocated, so the two are not held at once. If
  // the constructor throws, as it does for a record size of 0, the table is left without a store.
  record_manager_.reset();
  record_manager_ = std::make_unique<TTesselMemoryRecordManager>(this, allocation_step_, GetRecordSize());
}

void TTesselMemoryTableData::CreateTable(TTesselCursor& cursor, const TTesselFieldDefs& field_defs,
                                         const TTesselConstraintDefs& constraint_defs,
                                         const TTesselIndexDefs& index_defs) {
  if (field_defs.GetCount() == 0) throw ETesselException(kNoFieldsSpecified10025);
  TTesselTableAccess access(*this, true);
  SetName(cursor.TableName());
  // All definitions are validated before any manager is created from them.
  ValidateFieldDefs(field_defs);
  ValidateIndexDefs(index_defs);
  ValidateConstraintDefs(constraint_defs);
  CreateSequenceManager();
  CreateFieldManager(field_defs);
  CreateIndexManager(index_defs);
  CreateConstraintManager(constraint_defs);
  CreateSequences();
  if (constraint_defs.HasForeignKeys()) CreateForeignKeys(cursor);
  // Has to follow CreateFieldManager, as the store is built with the table's record size, and
  // precede BuildIndexes, which works on the table's rows.
  CreateRecordManager();
  BuildIndexes(CursorSessionID(&cursor));
  GetRecordLayout(cursor);
}

void TTesselMemoryTableData::DeleteTable(TTesselBaseSession* session, bool keep_references, bool force) {
  {
    TTesselTableAccess access(*this, true);
    TTesselTableData::DeleteTable(session, keep_references, force);
  }
  // The inner block ends the table access first, so FinishDelete runs without this method holding
  // it.
  FinishDelete(session, force);
}

void TTesselMemoryTableData::EmptyTable(TTesselCursor* cursor) {
  TTesselTableAccess access(*this, true);
  // Rows are dropped here in bulk, without foreign key actions being applied to each one, so a
  // table that needs such actions on delete is refused.
  if (ConstraintDefs().HasDeleteActions()) {
    throw ETesselException(kEmptyTableReferenced11494, {Name()});
  }
  TTesselTableData::EmptyTable(cursor);
  // Must run before EmptyRecords, while the rows holding the BLOB references still exist. Unlike
  // the quick path of DeleteAllRecords, this also gives back the chunk memory.
  FreeAllRowBlobs();
  if (record_manager_ != nullptr) record_manager_->EmptyRecords();
  CommitPages(kTableSession);
  CommitPages(CursorSessionID(cursor));
}

void TTesselMemoryTableData::RenameTable(TTesselCursor* cursor, std::string_view new_name) {
  TTesselTableAccess access(*this, true);
  // The name is checked before the base class changes anything. A table without a database has no
  // names to collide with.
  if (Database() != nullptr && Database()->TableExists(new_name)) {
    throw ETesselException(kRenameTableExists11491, {Name(), new_name});
  }
  TTesselTableData::RenameTable(cursor, new_name);
}

void TTesselMemoryTableData::DeleteConstraint(TTesselCursor* cursor, std::string_view name, bool force,
                                              bool keep_other_table) {
  TTesselTableAccess access(*this, true);
  TTesselTableData::DeleteConstraint(cursor, name, force, keep_other_table);
  CommitPages(CursorSessionID(cursor));
}

void TTesselMemoryTableData::CreateIndex(TTesselIndexDef& index_def, TTesselCursor& cursor) {
  TTesselTableAccess access(*this, true);
  CommitIndexBuild(index_def, cursor);
}

void TTesselMemoryTableData::RegisterCursor(TTesselCursor& cursor) {
  cursor.SetTableName(Name());
  TTesselTableData::RegisterCursor(cursor);
}

// A bookmark is a slot number in a wider type. One that does not fit becomes -1, which no row has;
// plain truncation would turn 4294967296 into slot 0, possibly a real row.
TTesselRecordID TTesselMemoryTableData::BookmarkToRecordID(std::int64_t bookmark) const {
  if (bookmark < std::numeric_limits<std::int32_t>::min() || bookmark > std::numeric_limits<std::int32_t>::max()) {
    return TTesselRecordID{-1, 0};
  }
  return TTesselRecordID{static_cast<std::int32_t>(bookmark), 0};
}

// Only PageNo counts, since every row here has PageItemNo 0. Comparing instead of subtracting
// avoids overflow for ids far apart.
int TTesselMemoryTableData::CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) const {
  if (a.PageNo == b.PageNo) return 0;
  return a.PageNo > b.PageNo ? 1 : -1;
}

// ---- Rows -----------------------------------------------------------------------------------

bool TTesselMemoryTableData::InsertRecord(TTesselCursor& cursor) {
  TTesselTableAccess access(*this, true);
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10010);
  std::uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw ETesselException(kNilPointer10018);
  const std::int32_t session = CursorSessionID(&cursor);
  SetLastSession(session);
  // Only a cursor that keeps a bitmap of its rows needs where it stood.
  const bool bitmap = cursor.RecordBitmap() != nullptr && cursor.RecordBitmap()->Active();
  // Taken before the insert, because the cursor is moved to the new row before AfterInsertInBitmap
  // uses it.
  TTesselMemoryPtr position = bitmap ? cursor.GetPosition() : nullptr;
  TTesselRecordID id{-1, 0};
  // The stored row owns its BLOB values, so the mark goes in before the
  // copy; a refused row gives them back to the buffer.
  if (HasBlobFields()) MarkRecordBlobs(false, record);
  // Runs on every way out before its Dismiss, whether the store refuses the row or an index
  // throws.
  TScopeGuard give_back_blobs([this, record] {
    if (HasBlobFields()) MarkRecordBlobs(true, record);
  });
  if (!record_manager_->InsertRecord(record, id, session)) return false;
  if (HasIndexes()) {
    // The row goes again, so the store and the indexes keep agreeing. The
    // index that failed holds no entry for it, and taking the entries out
    // stops there: the row leaves the store all the same.
    TScopeGuard remove_row([this, session, &id] {
      TScopeGuard leave_store([this, session, &id] {
        // DeleteRecord rewrites the id it is given when the row was the last one, which a fresh
        // insert is, so it works on a copy.
        TTesselRecordID gone = id;
        record_manager_->DeleteRecord(gone, session);
      });
      // The buffer is scratch space of one record and lives until the call returns.
      index_manager_->DeleteFromIndexes(session, id, TesselGetMem(GetRecordSize()).get());
    });
    index_manager_->InsertIntoIndexes(session, record, id);
    remove_row.Dismiss();
  }
  // From here the row stays: the store and all indexes have it, and a later failure no longer
  // undoes the insert.
  give_back_blobs.Dismiss();
  // Rows live in the slot store and not in pages, so without indexes an insert has no pages to
  // commit.
  if (HasIndexes()) CommitPages(session);
  cursor.SetCurrentRecordID(id);
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  if (bitmap) AfterInsertInBitmap(cursor, position.get());
  return true;
}

bool TTesselMemoryTableData::DeleteRecord(TTesselCursor& cursor) {
  TTesselTableAccess access(*this, true);
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10013);
  const std::int32_t session = CursorSessionID(&cursor);
  SetLastSession(session);
  // Kept as a copy, since the cursor may be moved before the bitmap needs the deleted row's id.
  const TTesselRecordID id = cursor.CurrentRecordID();
  if (!record_manager_->RecordExists(id, session)) return false;
  // Runs while the row is still stored and the cursor still stands on it.
  if (ConstraintDefs().HasDeleteActions()) ApplyForeignKeyActions(cursor, false);
  TTesselRecordID target;
  bool target_found = false;
  // The neighbouring row has to be looked up before the removal, while the current one still has a
  // place in the cursor's order.
  FindPositionAfterDelete(cursor, target, target_found);
  if (!RemoveRow(cursor, session)) return false;
  if (cursor.RecordBitmap() != nullptr && cursor.RecordBitmap()->Active()) cursor.RecordBitmap()->Remove(id);
  // With no neighbour, or no row left in the cursor's view, there is nothing to stand on, so the
  // cursor goes to the beginning.
  if (!target_found || GetCursorRecordCount(cursor) == 0) {
    cursor.SetToBegin();
  } else {
    cursor.SetAtBegin(false);
    cursor.SetAtEnd(false);
    cursor.SetCurrentRecordID(target);
  }
  if (HasIndexes()) CommitPages(session);
  return true;
}

bool TTesselMemoryTableData::UpdateRecord(TTesselCursor& cursor) {
  TTesselTableAccess access(*this, true);
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10014);
  std::uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw ETesselException(kNilPointer10017);
  const std::int32_t session = CursorSessionID(&cursor);
  SetLastSession(session);
  const TTesselRecordID id = cursor.CurrentRecordID();
  // A row deleted in the meantime stays deleted: its slot is not written and
  // no index entry is touched.
  if (!record_manager_->RecordExists(id, session)) return false;
  if (ConstraintDefs().HasUpdateActions()) ApplyForeignKeyActions(cursor, true);
  if (HasIndexes()) {
    // The old row is fetched because the indexes need both old and new values to move an entry.
    // This must precede the store's update, which overwrites the old values in the same slot.
    TTesselMemoryPtr stored = TesselGetMem(GetRecordSize());
    TTesselReadRecordRequest request;
    request.RecordID = id;
    request.Buffer = stored.get();
    record_manager_->ReadRecord(request);
    // An exception here, for instance from a refused key, leaves the stored row as it was, since
    // the store is written afterwards.
    index_manager_->UpdateInIndexes(session, stored.get(), record, id);
  }
  if (!record_manager_->UpdateRecord(record, id, session)) return false;
  if (HasBlobFields()) MarkRecordBlobs(false, record);
  if (HasIndexes()) CommitPages(session);
  if (cursor.RecordBitmap() != nullptr && cursor.RecordBitmap()->Active()) AfterUpdateInBitmap(cursor);
  return true;
}

// Deletes the rows the cursor can see, which need not be all of the table. With 1000 rows and a
// filter showing 40, the base class deletes those 40; if all 1000 are visible and no delete
// actions exist, the store and indexes are dropped whole. An empty view deletes nothing, but the
// cursor is still reset.
void TTesselMemoryTableData::DeleteAllRecords(TTesselCursor& cursor) {
  TTesselTableAccess access(*this, true);
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer11312);
  const std::int32_t session = CursorSessionID(&cursor);
  SetLastSession(session);
  const std::int64_t total = GetRecordCount();
  const bool restricted = cursor.IsRestricted();
  // Only a restricted cursor needs its own count; for others the table's count is the visible one.
  const std::int64_t visible = restricted ? GetCursorRecordCount(cursor) : total;
  if (visible > 0) {
    if (total < visible) {
      throw ETesselException(kInvalidRecordCount11311, {visible, total});
    }
    if (visible == total && !ConstraintDefs().HasDeleteActions()) {
      // The rows must still be in the store here, as they hold the BLOB references; emptying it
      // first would leave the values unreachable.
      FreeAllRowBlobs();
      MemoryRecordManager()->EmptyRecordsKeepingChunks();
      CommitPages(kTableSession);
      DropAllIndexObjects(session);
    } else {
      TTesselTableData::DeleteAllRecords(cursor);
    }
    if (HasIndexes()) CommitPages(session);
  }
  // The cursor's view is built again on its next read.
  if (cursor.RecordBitmap() != nullptr) cursor.RecordBitmap()->SetActive(false);
  cursor.SetToBegin();
}

void TTesselMemoryTableData::UpdateAllRecords(TTesselCursor& cursor, std::span<const std::string> field_names,
                                              bool skip_foreign_keys, const TTesselArrayOfTTesselVariant& values,
                                              const TRowValues* row_values) {
  TTesselTableAccess access(*this, true);
  const std::int32_t session = CursorSessionID(&cursor);
  SetLastSession(session);
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer11450);
  {
    // Pages a refused statement gave back return at once, as after any
    // other change; the refusal is the one to report.
    TScopeGuard commit_on_failure([this, session] {
      if (HasIndexes()) CommitPages(session);
    });
    TTesselTableData::UpdateAllRecords(cursor, field_names, skip_foreign_keys, values, row_values);
    // Dismissed before the ordinary commit below, so a successful statement commits only once.
    commit_on_failure.Dismiss();
  }
  if (HasIndexes()) CommitPages(session);
}

std::int64_t TTesselMemoryTableData::GetRecordCount() {
  // Throws instead of answering 0, so a table without a store is not mistaken for an empty one.
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10009);
  return record_manager_->GetRecordCount();
}

void TTesselMemoryTableData::RecNoToRecordID(TTesselCursor& cursor, std::int64_t rec_no) {
  TTesselTableAccess access(*this, false);
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10074);
  const std::int32_t slot = MemoryRecordManager()->RecNoToSlot(rec_no);
  // A number below 1 or above the row count gives -1, and the cursor then stays where it was, with
  // no error raised.
  if (slot >= 0) cursor.SetCurrentRecordID(TTesselRecordID{slot, 0});
}

// Inverse of RecNoToRecordID for a stored row. The result holds only until rows change: with slots
// 0, 2 and 5 used, slot 5 is record 3, and record 2 once slot 2 is deleted. The cursor's id stays
// 5 throughout.
std::int64_t TTesselMemoryTableData::RecordIDToRecNo(TTesselCursor& cursor) {
  TTesselTableAccess access(*this, false);
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10033);
  return MemoryRecordManager()->SlotToRecNo(cursor.CurrentRecordID().PageNo);
}

std::int64_t TTesselMemoryTableData::GetLastAutoIncValue(std::int32_t field_no, TTesselBaseSession* session) {
  const TTesselFieldDefs& fields = FieldDefs();
  // Field numbers are positions from 0 to the count less one, so the count itself is already
  // refused.
  if (field_no < 0 || field_no >= fields.GetCount()) {
    throw ETesselException(kFieldNoNotFound30335, {field_no});
  }
  return sequence_manager_->GetLastValue(session, fields.GetItem(field_no).SequenceID());
}

void TTesselMemoryTableData::SetLastAutoIncValue(std::int32_t field_no, TTesselBaseSession* /*session*/,
                                                 std::int64_t value) {
  const TTesselFieldDefs& fields = FieldDefs();
  if (field_no < 0 || field_no >= fields.GetCount()) {
    throw ETesselException(kFieldNoNotFound10575, {field_no});
  }
  // The value is set on the sequence the field refers to, and the session plays no part in it.
  sequence_manager_->GetSequence(fields.GetItem(field_no).SequenceID()).SetLastValue(value);
}

// Unlike the scoped access used elsewhere, this lock outlasts the call, so each one needs a
// matching EndSharedAccess, on error paths too.
void TTesselMemoryTableData::BeginSharedAccess(std::int32_t /*session*/) { Lock(false); }

void TTesselMemoryTableData::EndSharedAccess(std::int32_t /*session*/) { Unlock(); }
