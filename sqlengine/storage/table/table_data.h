// TTesselTableData: the storage's table, the one object every cursor of a
// table shares. It owns the table's managers (fields, indexes, constraints,
// sequences, rows) and knows the cursors registered on it, and it is the
// interface through which the SQL half and the data sets reach rows: create
// and validate a table, drop, empty and rename it, rename a column, build
// and drop indexes, insert, update and delete rows with their index entries,
// BLOB values and constraint checks, search rows by conditions, and map
// record numbers. The kinds are TTesselMemoryTableData ("MEMORY",
// memory_table_data.h) and TTesselTemporaryTableData ("TEMP",
// temporary_table_data.h).
//
// Record layout: a record buffer starts with ceil(n / 8) null-bit bytes for
// n columns (bit i set: column i is null; bit i mod 8 of byte i div 8), then
// each column at its DataOffset (def_lists.h). The record size is the last
// column's DataOffset + DataSize; rows are stored with that many bytes, and
// what a cursor's buffer holds beyond them is the cursor's.
//
// Invariants between calls:
//   1. NameHash() is TableNameHash(Name()).
//   2. The managers exist from CreateTable or LoadFromStream on.
//   3. Every row has one entry in every index whose definition has a root
//      page; a row change commits the index pages of its session at once.
//   4. A BLOB block belongs either to one stored row or to the record buffer
//      that wrote it (ownership mark 0x0F0F, blob_registry.h), and is freed
//      exactly once by whichever gives it up. Within one UpdateAllRecords
//      the blocks the new rows replace are kept until the statement ends
//      (its old rows may come back) and freed then.
//
// Locking: Lock(write) is the table's re-entrant reader/writer lock (Lock()
// and Unlock() do nothing in temporary tables). Reads, searches, counts,
// BLOB access and constraint checks take it for reading; row changes, index
// creation and deletion, saving and loading for writing. A search reads its
// candidate rows into a buffer of its own, so searches of one table may run
// at the same time.
//
// Error codes: the 10000-11999 and 30000-30999 codes listed with each
// operation in error_list.inc; every failure is an ETesselException.
// InsertRecord, UpdateRecord and DeleteRecord report a refusal of the row
// store as false.
//
// Ownership: the database owns its tables (database_objects.h) and is
// reached through the catalogue it implements (table_catalog.h); cursors and
// the session are not owned and unregister before they go. A table deleted
// while cursors are registered (forced) leaves its database at once and is
// destroyed when the last cursor unregisters.
#ifndef MIROL_SQLENGINE_STORAGE_TABLE_DATA_H
#define MIROL_SQLENGINE_STORAGE_TABLE_DATA_H

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/table/constraint_manager.h"
#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/table/field_manager.h"
#include "sqlengine/storage/table/index_manager.h"
#include "sqlengine/storage/stream/local_blob_stream.h"
#include "sqlengine/storage/table/memory_record_manager.h"
#include "sqlengine/storage/base/record_bitmap.h"
#include "sqlengine/storage/table/record_manager.h"
#include "sqlengine/storage/table/scan_conditions.h"
#include "sqlengine/storage/table/sequence_manager.h"
#include "sqlengine/storage/btree/index.h"
#include "sqlengine/storage/base/read_write_thread_sync.h"
#include "sqlengine/storage/value/variant.h"

class TTesselBaseSession;
class TTesselCursor;
class TTesselTableCatalog;

// The session number of a cursor's session; -2 (table-level work) without
// a cursor or a session.
std::int32_t CursorSessionID(const TTesselCursor* cursor);

class TTesselTableData : public TTesselIndexTable,
                         public TTesselRecordBitmapTable,
                         public TTesselRowBlobKeeper {
 public:
  // The session number of table-level page work.
  static constexpr std::int32_t kTableSession = -2;

  explicit TTesselTableData(TTesselTableCatalog* database);
  TTesselTableData(const TTesselTableData&) = delete;
  TTesselTableData& operator=(const TTesselTableData&) = delete;
  virtual ~TTesselTableData();

  // ---- Name -------------------------------------------------------------------------
  const std::string& Name() const { return name_; }
  std::uint32_t NameHash() const { return name_hash_; }
  // Stores the name and its hash, through the catalogue when there is one
  // (its index by name follows).
  void SetName(std::string_view name);
  // Whether `name`, whose TableNameHash is `hash`, names this table: the
  // hash decides quickly, the name (without regard to case) for certain.
  bool HasName(std::string_view name, std::uint32_t hash) const;
  TTesselTableCatalog* Database() const { return database_; }

  // ---- Kinds' construction ------------------------------------------------------------
  virtual void CreateRecordManager() = 0;
  // Replaces the index manager; every definition takes a new object ID.
  virtual void CreateIndexManager(const TTesselIndexDefs& index_defs);
  // Stores the record layout in the cursor.
  void GetRecordLayout(TTesselCursor& cursor) const;
  virtual void Lock(bool write);
  virtual void Unlock();

  // ---- Table operations --------------------------------------------------------------
  virtual void CreateTable(TTesselCursor& cursor, const TTesselFieldDefs& field_defs,
                           const TTesselConstraintDefs& constraint_defs, const TTesselIndexDefs& index_defs) = 0;
  // The kinds delete themselves afterwards (see the kind); the caller must
  // not touch the table after a successful call.
  virtual void DeleteTable(TTesselBaseSession* session, bool keep_references, bool force);
  virtual void EmptyTable(TTesselCursor* cursor);
  virtual void RenameTable(TTesselCursor* cursor, std::string_view new_name);
  virtual void AddForeignKey(TTesselCursor& cursor, const TTesselConstraintDefForeignKey& key);
  virtual void DeleteConstraint(TTesselCursor* cursor, std::string_view name, bool force,
                                bool keep_other_table);
  virtual void RenameReferencedTable(TTesselCursor* cursor, std::string_view old_name,
                                     std::string_view new_name);
  // Base: refuse while cursors are registered (10152, 10153).
  virtual void LoadFromStream(TTesselCursor& cursor, TStream& stream);
  virtual void SaveToStream(TStream& stream, std::uint8_t algorithm, std::int32_t value, std::uint8_t mode);
  virtual void RegisterCursor(TTesselCursor& cursor);
  virtual void UnregisterCursor(TTesselCursor& cursor);
  void RenameField(TTesselBaseSession* session, std::string_view old_name, std::string_view new_name);
  // Builds a new index from the rows and adds its PRIMARY KEY or UNIQUE
  // constraint. Over rows that already share a key such an index is refused
  // (30319 / 30320, as an insert of the row would be) and leaves nothing.
  virtual void CreateIndex(TTesselIndexDef& index_def, TTesselCursor& cursor);
  void DeleteIndex(std::int32_t index_id, TTesselCursor* cursor);
  void DropIndexObject(std::int32_t index_id, std::int32_t session);
  void DeleteAllIndexes(TTesselCursor* cursor);
  void DropAllIndexObjects(std::int32_t session);
  virtual void NotifyForeignKeyAdded(TTesselBaseSession* /*session*/) {}
  // The name of the first index whose leading columns match; empty when
  // none (index_defs FindIndexIDForColumns rules).
  std::string FindIndexForFields(std::span<const std::string> field_names, std::span<const std::string> directions,
                                 std::span<const std::string> cases);

  // ---- Rows -----------------------------------------------------------------------------
  virtual std::int64_t RecordIDToBookmark(const TTesselRecordID& id) const = 0;
  virtual TTesselRecordID BookmarkToRecordID(std::int64_t bookmark) const = 0;
  bool RecordExists(TTesselCursor& cursor);
  // -1, 0 or 1 in the table's RecordID order.
  virtual int CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) const = 0;
  // Reads the cursor's current, next or prior row into its record buffer.
  TTesselGetRecordResult GetRecord(TTesselCursor& cursor, TTesselGetRecordMode mode);
  // GetRecord for a reader that holds the table through BeginSharedAccess
  // (REQUIRES: SharedAccessHoldsTable() and that access begun on this
  // thread): the table is not taken again for each row.
  TTesselGetRecordResult GetRecordInSharedAccess(TTesselCursor& cursor, TTesselGetRecordMode mode);
  // Reads the cursor's next rows up to the last, as GetRecord does one by
  // one, holding the table once for all of them: `visit` runs after each
  // row. The visitor must not change the table.
  void VisitNextRecords(TTesselCursor& cursor, const std::function<void()>& visit);
  // Raises the first violated constraint (constraint_manager.h).
  void CheckConstraints(TTesselCursor& cursor, std::int32_t session, bool skip_foreign_keys,
                        const TTesselRecordID& id, bool is_insert, const std::uint8_t* old_record,
                        const std::uint8_t* new_record);
  void ApplyDefaultValues(TTesselCursor& cursor, std::uint8_t* record, bool with_autoinc);
  virtual bool InsertRecord(TTesselCursor& cursor) = 0;
  virtual bool DeleteRecord(TTesselCursor& cursor) = 0;
  virtual bool UpdateRecord(TTesselCursor& cursor) = 0;
  virtual void BeginEditRecord(TTesselCursor& /*cursor*/) {}
  // Deletes every row the cursor sees, one by one with their checks and
  // actions.
  virtual void DeleteAllRecords(TTesselCursor& cursor);
  // Sets the named columns of every row the cursor sees. A row refused
  // part-way (a constraint, a value that does not fit) takes back the rows
  // written before it, unless a foreign-key update action has already
  // changed referencing rows: those cannot be taken back, so the rows
  // written up to the refusal then stay.
  //
  // With `row_values` the values are not constants: before each row is
  // written the callback fills `values` from the row just read into the
  // cursor's RecordBuffer (an UPDATE whose SET values name columns). The
  // rows to change are collected before the first is written, so a change
  // of an index key never brings a row round a second time.
  using TRowValues = std::function<void(TTesselArrayOfTTesselVariant& values)>;
  virtual void UpdateAllRecords(TTesselCursor& cursor, std::span<const std::string> field_names,
                                bool skip_foreign_keys, const TTesselArrayOfTTesselVariant& values,
                                const TRowValues* row_values = nullptr);
  std::int64_t GetCursorRecordCount(TTesselCursor& cursor);
  // The same count, without keeping the rows for the cursor to walk: one
  // scan that remembers nothing (a COUNT that reads no row).
  std::int64_t CountCursorRecords(TTesselCursor& cursor);
  void SetRecNo(TTesselCursor& cursor, std::int64_t rec_no);
  std::int64_t GetRecNo(TTesselCursor& cursor);
  // The cursor's RecordID from a record number of the table's order (the
  // cursor is left as it was when there is no such row).
  virtual void RecNoToRecordID(TTesselCursor& cursor, std::int64_t rec_no) = 0;
  virtual std::int64_t RecordIDToRecNo(TTesselCursor& cursor) = 0;
  std::int64_t GetRecordCount() override = 0;
  virtual std::int64_t GetLastAutoIncValue(std::int32_t /*field_no*/, TTesselBaseSession* /*session*/) {
    return 0;
  }
  virtual void SetLastAutoIncValue(std::int32_t /*field_no*/, TTesselBaseSession* /*session*/,
                                   std::int64_t /*value*/) {}
  virtual void BeginSharedAccess(std::int32_t session);
  virtual void EndSharedAccess(std::int32_t session);
  // Whether BeginSharedAccess holds the table for reading until its
  // EndSharedAccess, as GetRecord would hold it for one row.
  virtual bool SharedAccessHoldsTable() const { return false; }
  // Table locks of the transaction layer: every mode is granted.
  virtual bool LockTableS(std::int32_t /*session*/) { return true; }
  virtual bool UnlockTableS(std::int32_t /*session*/) { return true; }
  virtual bool LockTableIRW(std::int32_t /*session*/) { return true; }
  virtual bool UnlockTableIRW(std::int32_t /*session*/) { return true; }
  virtual bool LockTableRW(std::int32_t /*session*/) { return true; }
  virtual bool UnlockTableRW(std::int32_t /*session*/) { return true; }
  virtual void DoStartTransaction(std::int32_t /*session*/) {}
  virtual void DoCommitTransaction(std::int32_t /*session*/) {}
  virtual void DoRollbackTransaction(std::int32_t /*session*/) {}
  bool IsPageStale(std::uint32_t /*stamp*/, std::int32_t /*page_no*/) override { return false; }

  // ---- Search (the searching part of this class) ------------------------------------------
  enum class TSearchUse : std::uint8_t {
    kNavigate,  // the first matching row in the cursor's order, or the next one
    kExists,    // stop at the first matching row in scan order
    kCollect,   // every matching row into a bitmap, in the cursor's order
    kCount,     // every matching row counted, none kept
  };
  // `expression`, `condition` may be null; `bitmap` only for kCollect;
  // `found_id` receives the row found. False for a collection.
  bool SearchRecords(TTesselCursor& cursor, TTesselBaseExpression* expression, TSearchUse use,
                     TTesselRecordBitmap* bitmap, TTesselRecordID* found_id, bool forward, bool from_start,
                     const TTesselScanSearchCondition* condition);
  bool Locate(TTesselCursor& cursor, TTesselBaseExpression* expression);
  bool GotoKey(TTesselCursor& cursor, std::uint8_t search_operator);
  void RefreshRecordBitmap(TTesselCursor& cursor);
  // The rows the cursor sees that also meet `expression` (none: every row it
  // sees), into `bitmap` in the cursor's order; the cursor's position and
  // record are kept.
  void CollectRecords(TTesselCursor& cursor, TTesselBaseExpression* expression, TTesselRecordBitmap& bitmap);
  // The rows whose first key column in index `index_id` equals that field
  // of `key_record`, in record order: one descent of the index, no search
  // plan. The cursor's restrictions are not applied: for an unrestricted
  // cursor without an active index (a join's look-up per driving row).
  void CollectKeyRecords(TTesselCursor& cursor, std::int32_t index_id, const std::uint8_t* key_record,
                         std::vector<TTesselRecordID>& rows);
  // One walk of an index for CollectIndexRanges: from the first entry
  // `Start` admits (a lower bound or "="; an upper bound alone walks from the
  // index's first entry) to the last `Stop` admits (kNone: while `Start`
  // admits).
  struct TKeyRange {
    TTesselIndexCondition Start;
    TTesselIndexCondition Stop;
  };
  // The rows of every range of index `index_id`, in record order, each
  // once. Like CollectKeyRecords the cursor's restrictions are not applied:
  // the caller checks its own condition on every row.
  void CollectIndexRanges(TTesselCursor& cursor, std::int32_t index_id, std::span<const TKeyRange> ranges,
                          std::vector<TTesselRecordID>& rows);
  // About how many entries of index `index_id` the range holds, from the
  // positions of its ends in the tree (no walk).
  std::int64_t EstimateIndexRange(TTesselCursor& cursor, std::int32_t index_id, const TKeyRange& range);
  // The kinds call these after a change while the cursor keeps an active
  // bitmap.
  void AfterInsertInBitmap(TTesselCursor& cursor, const std::uint8_t* position_before);
  void AfterUpdateInBitmap(TTesselCursor& cursor);
  // Whether the cursor's current row passes its range, filter, search
  // condition and filter callback.
  bool RecordMatchesCursor(TTesselCursor& cursor, std::uint8_t* record);

  // ---- BLOBs (the BLOB part of this class) -------------------------------------------------
  // `mode`: 0 write (starts empty), 1 read, 2 read and write; `new_row` has
  // no effect on the storage side.
  virtual std::unique_ptr<TTesselLocalBLOBStream> OpenBlobStream(TTesselCursor& cursor, bool new_row,
                                                                  std::int32_t field_no, std::uint8_t mode);
  virtual void WriteBlob(TTesselCursor& cursor, std::int32_t field_no, TTesselLocalBLOBStream& stream);
  // Writes a value as the BLOB of field `field_no` (full numbering) of the
  // cursor's RecordBuffer, in a block the buffer owns: a BLOB-typed value
  // gives its data bytes as they stand, any other value its text in the
  // field's type (up to the terminator). A null value or no bytes leave the
  // field null, the empty BLOB; a block the buffer owned is freed, one a
  // stored row owns is left to the row's update.
  void WriteBlobValue(TTesselCursor& cursor, std::int32_t field_no, const TTesselVariant& value);
  virtual void FreeBlob(std::uint8_t* record, std::int32_t field_no);
  // Frees the blocks the buffer owns (a cancelled edit).
  virtual void FreeRecordBlobs(std::uint8_t* record);
  // Frees every BLOB block of a record.
  void FreeAllRecordBlobs(std::uint8_t* record);
  void MarkRecordBlobs(bool owned, std::uint8_t* record);
  bool IsBlobOwnedByBuffer(const std::uint8_t* record, std::int32_t field_no) const;
  void SetBlobOwnedByBuffer(bool owned, std::uint8_t* record, std::int32_t field_no);
  void ReleaseReplacedBlobs(const std::uint8_t* stored_row, std::uint8_t* new_record) override;
  bool HasBlobFields() const { return has_blob_fields_; }

  // ---- Foreign keys (the foreign-key part of this class) ---------------------------------
  bool IsForeignKeyViolated(TTesselCursor& cursor, const TTesselConstraintDefForeignKeyAction& key);
  // Runs the delete (or update) actions of the foreign keys referencing
  // this table for the cursor's current row.
  void ApplyForeignKeyActions(TTesselCursor& cursor, bool is_update);
  bool IsDuplicateKey(std::int32_t session, std::int32_t index_id, const TTesselRecordID& id, bool is_insert,
                      const std::uint8_t* old_record, const std::uint8_t* new_record);

  // ---- Managers and state -------------------------------------------------------------
  TTesselBaseFieldManager* FieldManager() const { return field_manager_.get(); }
  TTesselBaseIndexManager* IndexManager() const { return index_manager_.get(); }
  TTesselBaseConstraintManager* ConstraintManager() const { return constraint_manager_.get(); }
  TTesselBaseRecordManager* RecordManager() const { return record_manager_.get(); }
  TTesselBaseSequenceManager* SequenceManager() const { return sequence_manager_.get(); }
  // The definitions; empty lists before the table was made.
  const TTesselFieldDefs& FieldDefs() const;
  const TTesselIndexDefs& IndexDefs() const;
  const TTesselConstraintDefs& ConstraintDefs() const;
  // Bytes of a stored row; 10131 for a table without columns.
  std::int32_t GetRecordSize() const;
  std::int32_t CursorCount() const { return static_cast<std::int32_t>(cursors_.size()); }
  TTesselCursor* Cursor(std::int32_t index) const { return cursors_[static_cast<std::size_t>(index)]; }
  bool IsMemoryTable() const { return memory_table_; }
  bool IsTemporaryTable() const { return temporary_table_; }
  std::int32_t LastSession() const { return last_session_; }
  std::int32_t SharedAccessCount() const { return shared_access_count_; }
  // Whether the table left its database while cursors were registered.
  bool Detached() const { return detached_self_ != nullptr; }

  // ---- What indexes and bitmaps need of the table --------------------------------------
  const TTesselFieldDefs* GetFieldDefs() override;
  void ReadRecord(TTesselReadRecordRequest& request) override;
  void ScanRecords(std::int32_t session, const TRecordVisitor& visit) override;
  std::int64_t ExpectedRowCount() override {
    return record_manager_ != nullptr ? record_manager_->GetRecordCount() : 0;
  }
  bool ComparePageNoOnly() const override { return memory_table_; }
  bool CompareAsNumber() const override { return temporary_table_; }

  // Serves a read request: along an index for a request with an index and a
  // mode other than current, else in record order.
  void ReadRecord(std::int32_t session, TTesselReadRecordRequest& request);

 protected:
  // Creation steps, in this order: SetName, the three validations,
  // CreateSequenceManager, CreateFieldManager, CreateIndexManager,
  // CreateConstraintManager, CreateSequences, CreateForeignKeys,
  // CreateRecordManager, GetRecordLayout.
  void ValidateFieldDefs(const TTesselFieldDefs& field_defs) const;
  // After a load: every index tree read from the stream has a sound shape
  // (btree_index.h, CheckTreeShape).
  void CheckLoadedIndexes();
  void ValidateIndexDefs(const TTesselIndexDefs& index_defs) const;
  void ValidateConstraintDefs(const TTesselConstraintDefs& constraint_defs) const;
  void CreateSequenceManager();
  void CreateFieldManager(const TTesselFieldDefs& field_defs);
  void CreateConstraintManager(const TTesselConstraintDefs& constraint_defs);
  void CreateSequences();
  void CreateForeignKeys(TTesselCursor& cursor);
  // Each definition takes a new object ID from the database.
  void AssignObjectIDs(TTesselMetaObjectDefs& defs);
  // Builds every index whose definition has no pages (a new table).
  void BuildIndexes(std::int32_t session);
  // The sequences section of a saved table.
  void SaveSequences(TStream& stream);
  void LoadSequences(TStream& stream);
  void SetFlags(bool memory_table, bool temporary_table) {
    memory_table_ = memory_table;
    temporary_table_ = temporary_table;
  }
  // Leaves the database; the table destroys itself when its last cursor
  // unregisters. REQUIRES: cursors are registered.
  void DetachFromDatabase();
  // Removes the table from its database and destroys it. The caller must
  // return at once.
  void DestroySelf();
  // Commits the table's index pages of a session.
  void CommitPages(std::int32_t session);
  // The base CreateIndex, then the cursor's session's page changes
  // committed; also when the build fails, so that the pages a refused
  // build gave back return at once.
  void CommitIndexBuild(TTesselIndexDef& index_def, TTesselCursor& cursor);
  // The common half of the kinds' DeleteRecord: the row's BLOBs, its index
  // entries and the row; `target` is where the cursor goes afterwards.
  bool RemoveRow(TTesselCursor& cursor, std::int32_t session);
  // The row number a cursor would move to after deleting its current row.
  void FindPositionAfterDelete(TTesselCursor& cursor, TTesselRecordID& target, bool& found);
  void FreeAllRowBlobs();
  void SetLastSession(std::int32_t session) { last_session_ = session; }
  // The end of a kind's DeleteTable: drops every index with its pages
  // (a memory table noting the session), then frees the table, or detaches
  // it while forced cursors remain. The caller must return at once.
  void FinishDelete(TTesselBaseSession* session, bool force);
  // A kind's destructor, before the kind's own members go: the indexes give
  // their pages back, then the index manager and the row store, which refer
  // to the kind's page manager, are freed. Throws nothing.
  void ReleaseIndexesAndRows() noexcept;
  // The compression a BLOB stream of the field takes; 10420 for a field
  // without a block size.
  static TTesselCompressedStreamInfo BlobStreamInfo(const TTesselFieldDef& field);
  bool HasIndexes() const { return index_manager_ != nullptr && index_manager_->IndexDefs().GetCount() > 0; }

  std::unique_ptr<TTesselBaseFieldManager> field_manager_;
  std::unique_ptr<TTesselBaseConstraintManager> constraint_manager_;
  std::unique_ptr<TTesselBaseIndexManager> index_manager_;
  std::unique_ptr<TTesselBaseRecordManager> record_manager_;
  std::unique_ptr<TTesselBaseSequenceManager> sequence_manager_;
  bool has_blob_fields_ = false;
  // While UpdateAllRecords writes BLOB columns, the blocks the new rows
  // replace are only collected here: a refused statement puts the old rows
  // back, and those still name them.
  bool defer_replaced_blobs_ = false;
  std::vector<std::uint32_t> replaced_blobs_;

 private:
  class TSearch;
  friend class TSearch;
  friend class TTesselTableCatalog;  // StoreTableName
  // One UpdateAllRecords and the BLOB blocks it writes
  // (table_data_bulk_rows.cpp).
  class TBlobWrites;
  class TRowUpdate;

  // The rows the cursor sees, in its order: those of its active bitmap, or
  // every row.
  std::vector<TTesselRecordID> CursorRowIDs(const TTesselCursor& cursor, std::int32_t session);
  // Reads row `id` into `buffer`; `missing_code` when it cannot be read.
  void ReadRowForChange(const TTesselRecordID& id, std::uint8_t* buffer, const TTesselError& missing_code);

  TTesselIndex& IndexOf(std::int32_t index_id);
  TTesselGetRecordResult ReadCursorRecord(TTesselCursor& cursor, TTesselGetRecordMode mode);
  // GetRecord once the table is held.
  TTesselGetRecordResult GetHeldRecord(TTesselCursor& cursor, TTesselGetRecordMode mode);
  // Runs `read` over the cursor from before its first row, reading into a
  // buffer of its own (given to `read`); the cursor's record buffer and
  // position are as they were afterwards, also when `read` throws.
  void ReadAside(TTesselCursor& cursor, const std::function<void(std::uint8_t* row)>& read);
  void InsertIntoBitmapInOrder(TTesselCursor& cursor);
  bool IsInRange(TTesselCursor& cursor, const std::uint8_t* record);
  // Foreign-key helpers (table_data_foreign_keys.cpp). A private cursor on
  // another table, closed and freed with its holder.
  class TOtherTable;
  std::unique_ptr<TOtherTable> OpenOtherTable(TTesselBaseSession* session, bool exclusive,
                                              const TTesselConstraintDef& constraint, const TTesselError& missing_code);
  void ValidateForeignKey(const TTesselConstraintDefForeignKeyAction& key, TTesselCursor& referenced);
  // True when the row is exempt from the check; `violated` for a partly
  // null key of match type FULL.
  bool GetForeignKeyNullState(const std::uint8_t* record, const TTesselConstraintDefForeignKeyAction& key,
                              bool& violated);
  // Whether the referenced table holds the row the cursor's row refers to.
  bool ReferencedRowExists(TTesselCursor& cursor, TTesselCursor& referenced,
                           const TTesselConstraintDefForeignKeyAction& key);
  void DropCompanionConstraint(TTesselBaseSession* session, const TTesselConstraintDef& constraint);
  void RenameTableInForeignKeys(TTesselCursor* cursor, std::string_view old_name, std::string_view new_name);
  bool PrimaryKeyChanged(TTesselCursor& cursor);
  bool HasNoReferencingRows(TTesselCursor& referencing, TTesselCursor& cursor, bool use_old_row,
                            const TTesselConstraintDefForeignKeyAction& action, std::unique_ptr<TTesselBaseExpression>& condition);
  void UpdateReferencingRows(TTesselCursor& referencing, TTesselCursor& cursor, std::uint8_t code,
                             const TTesselConstraintDefForeignKeyAction& action);
  // The table a constraint's other table name names (this table for a
  // self-reference), or null.
  TTesselTableData* OtherTable(const TTesselConstraintDef& constraint) const;
  // The other table of a constraint is this table.
  bool IsSelfReference(const TTesselConstraintDef& constraint) const;
  // The table of that name in the database, or null.
  TTesselTableData* FindTable(std::string_view name) const;

  TTesselReadWriteThreadSyncByCriticalSections lock_;  // owner: this table
  std::int32_t last_session_ = 0;
  TTesselTableCatalog* const database_;  // the owner
  std::string name_;
  std::uint32_t name_hash_ = 0;  // TableNameHash(name_)
  std::vector<TTesselCursor*> cursors_;  // registered, not owned
  std::uint64_t referencing_changes_ = 0;  // foreign-key actions that went on to change referencing rows
  bool memory_table_ = false;
  bool temporary_table_ = false;
  std::int32_t shared_access_count_ = 0;
  // Set while the table has left its database with cursors still open.
  std::unique_ptr<TTesselTableData> detached_self_;
};

// Takes a table's access (Lock) for a scope; never throws on release.
class TTesselTableAccess {
 public:
  TTesselTableAccess(TTesselTableData& table, bool write) : table_(table) { table_.Lock(write); }
  TTesselTableAccess(const TTesselTableAccess&) = delete;
  TTesselTableAccess& operator=(const TTesselTableAccess&) = delete;
  ~TTesselTableAccess() {
    try {
      table_.Unlock();
    } catch (...) {
      // The access was taken by this object's constructor.
    }
  }

 private:
  TTesselTableData& table_;
};

#endif  // MIROL_SQLENGINE_STORAGE_TABLE_DATA_H
