// TTesselLocalCursor: the engine's one cursor, over a table of the database
// its session holds ("MEMORY" or "TEMP"). It implements every virtual
// operation of the storage's TTesselCursor (storage/table/cursor.h) by
// calling the table object (TTesselTableData); the storage itself makes
// such cursors through the factory (local_cursor_factory.h) to follow
// foreign keys.
//
// Life: created -> opened (OpenTable or OpenTableData, then InitFieldDefs)
// -> row operations -> closed (CloseTable, also by the destructor). Table
// operations (CreateTable, DeleteTable, EmptyTable, RenameTable,
// RenameField, SaveToStream, LoadFromStream) close the cursor first and
// leave it closed.
//
// Finding a table: on "MEMORY" and "TEMP" a look-up only finds; a missing
// table is made only by CreateTable, and by OpenTable of an InMemory cursor
// on "MEMORY" (from the field definitions it is given). Every other missing
// table fails with the operation's "Table not found" code, and no table
// object is left behind by a failed look-up.
//
// Row changes do not raise for a refusal: they leave LastResult (0, or -1
// insert, -2 update, -3 delete, -8 constraint, -9 / -10 / -11 Edit, Delete,
// Cancel on a query result) and LastError.
//
// BLOBs: OpenBlob hands out a stream that stays the cursor's (OpenBlobs);
// what is written reaches the record buffer only at CloseBlob; Cancel and
// closing the table drop written streams unstored.
//
// Filters and Locate go through the expression layer: SetFilter keeps the
// parsed text as the cursor's own filter (a text that does not parse raises
// the parser's error and leaves no filter); Locate builds a condition that
// lives for one search. A search condition (SetSearchCondition) stays the
// caller's.
//
// Ownership: the cursor owns its copies of the definitions, its record
// bitmap, its BLOB streams, its filter and its saved state; not the table
// (the database's, but for an unlisted result table, CreateUnlistedTable), the session, RecordBuffer, the keys or the search
// condition. Error codes: error_list.inc, "Local cursor" sections; storage
// failures pass through unchanged.
//
// Thread safety: one thread at a time; the storage takes the table's locks.
#ifndef MIROL_SQLENGINE_SQL_LOCAL_CURSOR_H
#define MIROL_SQLENGINE_SQL_LOCAL_CURSOR_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/stream/local_blob_stream.h"
#include "sqlengine/storage/table/cursor.h"

class TTesselDatabaseData;
class TTesselTableData;

class TTesselLocalCursor : public TTesselCursor {
 public:
  // Unopened: no table, no definitions, IndexID -1.
  explicit TTesselLocalCursor(TTesselBaseSession* session = nullptr);
  ~TTesselLocalCursor() override;

  // ---- Opening, records and navigation -------------------------------------------
  void OpenTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes,
                 const TTesselConstraintDefs& constraints) override;
  void OpenTableData(TTesselTableData& table) override;
  // A result table for this cursor alone, opened: a temporary table that
  // the "TEMP" database does not list (the session must hold "TEMP"), made
  // as CreateTable makes one but found by no name, opened on its table data
  // and owned by the cursor, which frees it when it closes. Neither the
  // making nor the dropping touches the database's list of tables.
  void CreateUnlistedTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes);
  void InitFieldDefs() override;
  // Also frees the table CreateUnlistedTable made.
  void CloseTable() override;
  // Between runs of one statement: ParkTable leaves the table as
  // CloseTable does but keeps the copied definitions, the record layout and
  // RecordBuffer; ResumeTable takes the same table up again, positioned
  // before the first row, without copying them afresh. It answers false,
  // leaving the cursor closed, when any table's definitions changed since
  // the open (definitions_epoch.h) or the session holds another database;
  // the caller then opens as usual. A cursor opened on table data, or
  // whose definitions changed while open, is closed by ParkTable instead.
  void ParkTable();
  bool ResumeTable();
  void InitRecord(std::uint8_t* record_buffer, bool apply_defaults) override;
  bool IsRecordValid() override;
  std::int64_t GetRecordCount() override;
  // The same count, for a caller that will not walk the rows: a restricted
  // cursor counts them without keeping their list.
  std::int64_t CountRecords();
  TTesselGetRecordResult GetRecord(TTesselGetRecordMode mode) override;
  // GetRecord(grmNext) row after row up to the last, holding the table
  // once: `visit` runs after each row read. The visitor must not change the
  // table.
  void VisitNextRecords(const std::function<void()>& visit);
  void SetRecNo(std::int64_t rec_no) override;
  std::int64_t GetRecNo() override;
  void Insert() override {}
  void Edit() override;
  void Cancel(bool free_blobs) override;
  void Post(bool is_new) override;
  void Delete() override;
  void DeleteAllRecords() override;
  void UpdateAllRecords(std::span<const std::string> field_names, const TTesselArrayOfTTesselVariant& values,
                        bool skip_foreign_keys) override;
  std::int64_t GetLastAutoincValue(std::int32_t field_no) override;
  void SetLastAutoincValue(std::int32_t field_no, std::int64_t value) override;
  void BeginTableRead() override;
  void EndTableRead() override;
  void SaveState() override;
  void RestoreState() override;
  void FreeSavedState();

  // Table locks: nothing inside a transaction (a Try answers true);
  // otherwise the table's answer, a refusal raising the caller's code.
  void LockTableS(const TTesselError& native_error) override;
  void UnlockTableS(const TTesselError& native_error) override;
  void LockTableIRW(const TTesselError& native_error) override;
  void UnlockTableIRW(const TTesselError& native_error) override;
  void LockTableRW(const TTesselError& native_error) override;
  void UnlockTableRW(const TTesselError& native_error) override;
  bool TryLockTableS() override;
  bool TryUnlockTableS() override;
  bool TryLockTableIRW() override;
  bool TryUnlockTableIRW() override;
  bool TryLockTableRW() override;
  bool TryUnlockTableRW() override;

  // ---- Table and index operations (local_cursor_tables.cpp) -------------------------
  void CreateTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes,
                   const TTesselConstraintDefs& constraints) override;
  void DeleteTable(bool ignore_references) override;
  void EmptyTable() override;
  void RenameTable(std::string_view new_name) override;
  void RenameField(std::string_view old_name, std::string_view new_name) override;
  // "MEMORY" and "TEMP" tables need no repair: true at once.
  bool RepairTable(std::string& log, TTesselBaseSession* session) override;
  void AddForeignKey(const TTesselConstraintDefForeignKey& constraint) override;
  void DropConstraint(std::string_view name, bool force, bool keep_partner) override;
  // Reads the saved table into a new table object; only a table read whole
  // replaces the cursor's table, so a damaged stream leaves it as it was.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream, std::uint8_t compression_algorithm, std::int32_t reserved,
                    std::uint8_t compression_mode) override;
  // The table as an SQL script the processor reads back (local_cursor_export.cpp):
  // `sql` is cleared, then DROP TABLE / CREATE TABLE, the DROP INDEX /
  // CREATE INDEX of every index but the primary one, and one INSERT per row
  // the cursor can see (rows need an open cursor; its position and
  // RecordBuffer are put back afterwards).
  void ExportToSQL(bool with_structure, bool with_drop_table, std::string& sql, bool bracketed_names,
                   bool with_blob_data, bool with_rows, bool with_drop_index, bool with_indexes) override;
  void ReloadDefs() override;
  TTesselIndexDefs& GetIndexDefs() override;
  void AddIndex(const TTesselIndexDef& index) override;
  void DeleteIndex(std::string_view name) override;
  void DeleteAllIndexes() override;
  void FindIndexForFields(std::span<const std::string> field_names, std::span<const std::string> orders,
                          std::string& index_name, std::span<const std::string> cases) override;
  void NotSupportedIndexOperation(std::int32_t first, std::int32_t second) override;
  void NotSupportedRecordOperation(std::int32_t first, std::int32_t second) override;

  // ---- Filters, ranges, key search, projection -----------------------------------------
  void ResetFilteredRecords() override;
  // The rows this cursor sees that also meet `condition`, in the cursor's
  // order, through an index where one serves the condition; the cursor's own
  // rows and position are left as they were.
  void CollectRecords(TTesselBaseExpression& condition, std::vector<TTesselRecordID>& rows);
  void SetFilter(std::string_view filter_text, bool case_insensitive, bool partial) override;
  void CancelFilter() override;
  void SetSearchCondition(TTesselBaseExpression* condition) override;
  void SetRange(std::uint8_t* start_key, std::uint8_t* end_key, bool end_exclusive, bool start_exclusive,
                std::int32_t end_field_count, std::int32_t start_field_count) override;
  void CancelRange() override;
  bool Locate(std::string_view field_names, const TVariant& key_values, bool partial_key,
              bool case_insensitive) override;
  bool GotoKey(std::uint8_t search_operator) override;
  // `field_names` and `display_names` are lists with ";" between the names.
  void SetProjection(std::string_view field_names, std::string_view display_names) override;
  // The same by the table's own field numbers, for a caller that made the
  // table and knows where each column stands: no name is looked up.
  // REQUIRES: as many titles as numbers, at least one, each number a field.
  void SetProjectionOfFields(std::span<const std::int32_t> field_nos, std::span<const std::string> display_names);

  // ---- BLOB streams (local_cursor_blobs.cpp) -------------------------------------------
  TStream* OpenBlob(bool new_row, std::int32_t field_no, std::uint8_t mode) override;
  void CloseBlob(std::int32_t field_no) override;
  void FreeBlobs(bool only_write_streams) override;

  // ---- State ----------------------------------------------------------------------------
  TTesselTableData* TableData() const { return table_data_; }
  TTesselDatabaseData* DatabaseData() const { return database_data_; }
  bool OpenedOnTableData() const { return opened_on_table_data_; }
  // Null while the cursor is not open.
  const std::vector<std::unique_ptr<TTesselLocalBLOBStream>>* OpenBlobs() const {
    return open_blobs_.has_value() ? &*open_blobs_ : nullptr;
  }

 private:
  using TBlobList = std::vector<std::unique_ptr<TTesselLocalBLOBStream>>;

  // The session's database, taken afresh (20904 when none).
  TTesselDatabaseData& TakeDatabase();
  // Whether the database keeps its tables in memory ("MEMORY", "TEMP"),
  // where a look-up must never make a table object.
  bool IsLookupOnlyDatabase(const TTesselDatabaseData& database) const;
  // The table of TableName in the session's database, or a raise of
  // `missing_code` "Table not found".
  TTesselTableData& FindTable(const TTesselError& missing_code);
  // The open table; 20908 "Nil pointer occured" on a closed cursor.
  TTesselTableData& OpenedTable();
  // Copies of the table's index and constraint definitions.
  void CopyTableDefs(TTesselTableData& table);
  // Appends the table's field `field_no` to the projection, shown under
  // `display_name` (its own name when that is empty).
  void AddProjectedField(std::int32_t field_no, std::string_view display_name);
  // Whether the session has an open transaction.
  bool SessionInTransaction() const;
  std::int32_t SessionNumber() const;
  // A table lock: the plain form raises `native_error` on refusal.
  using TTableLock = bool (TTesselTableData::*)(std::int32_t);
  void LockTable(TTableLock lock, const TTesselError& native_error, const char* mode, bool unlock);
  bool TryLockTable(TTableLock lock);
  // The projected field `field_no` as a full field number (`code` when out
  // of the projected list).
  std::int32_t FullFieldNo(std::int32_t field_no, const TTesselError& code) const;
  // Unregisters from the table (which may delete a memory table dropped
  // on close) and drops what only an open cursor has, but for the row list
  // and the stream list when `keep_row_state`; the definitions stay.
  void LeaveTable(bool keep_row_state = false);
  // Stores a written stream into RecordBuffer and frees it.
  void FinishBlob(std::unique_ptr<TTesselLocalBLOBStream> stream);

  TTesselTableData* table_data_ = nullptr;        // the open table; the database's
  TTesselDatabaseData* database_data_ = nullptr;  // taken at each table-level operation
  TTesselMemoryPtr saved_position_;               // SaveState
  TTesselMemoryPtr saved_record_;                 // SaveState; null when RecordBuffer was none
  bool opened_on_table_data_ = false;             // not registered with the table
  // While open. Held in place: a cursor that opens no stream, as most
  // statements' cursors, makes no allocation for the list.
  std::optional<TBlobList> open_blobs_;
  std::uint64_t copied_epoch_ = 0;                // the definitions count at the open
  // BeginTableRead levels open on a table whose shared access holds it
  // (SharedAccessHoldsTable): rows are then read without taking it again.
  std::int32_t held_reads_ = 0;
  TTesselTableData* parked_table_ = nullptr;      // ParkTable; not owned, may be gone
  // The table of CreateUnlistedTable while open (table_data_ then points at
  // it); the cursor's own, freed by CloseTable after leaving it.
  std::unique_ptr<TTesselTableData> unlisted_table_;
  TTesselDatabaseData* parked_database_ = nullptr;
};

#endif  // MIROL_SQLENGINE_SQL_LOCAL_CURSOR_H
