// TTesselMemoryTableData: a table of the "MEMORY" database. Its rows live in
// a TTesselMemoryRecordManager (a row's RecordID is its slot number, which a
// bookmark carries as it is), its index pages in a TTesselMemoryPageManager
// of its own. Every change runs under the table's write lock; record-number
// mapping and shared access take the read lock. The lock is re-entrant, so
// a foreign-key action that comes back to this table on the same thread
// does not block.
//
// Row changes (InsertRecord, UpdateRecord, DeleteRecord) report a refusal of
// the row store as false and leave the store unchanged then; index entries
// are written in the same step and committed for the cursor's session.
//
// Lifetime: made by the database for a cursor (memory_database.h), built by
// CreateTable or LoadFromStream, and destroyed by DeleteTable: at once, or,
// when forced while cursors are still registered, when the last of them
// unregisters (the table has left the database by then).
//
// Error codes: 10009-10018, 10033, 10074, 11312, 11450, 11509 "Nil pointer
// occured" (no row store or no cursor buffer), 10025 a table without
// columns, 11311 a cursor that sees more rows than the table holds, 11491 a
// rename onto a taken name, 11494 emptying a referenced table, 30335 / 10575
// an auto-increment access by a bad field number.
#ifndef MIROL_SQLENGINE_STORAGE_MEMORY_TABLE_DATA_H
#define MIROL_SQLENGINE_STORAGE_MEMORY_TABLE_DATA_H

#include <cstdint>
#include <memory>

#include "sqlengine/storage/table/memory_record_manager.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/page/memory_page_manager.h"

class TTesselMemoryTableData : public TTesselTableData {
 public:
  // `database` owns the table and must outlive it.
  TTesselMemoryTableData(TTesselTableCatalog* database, std::int32_t allocation_step);
  ~TTesselMemoryTableData() override;

  TTesselPageManager& GetPageManager() override { return *page_manager_; }
  void CreateRecordManager() override;
  void CreateTable(TTesselCursor& cursor, const TTesselFieldDefs& field_defs,
                   const TTesselConstraintDefs& constraint_defs, const TTesselIndexDefs& index_defs) override;
  void DeleteTable(TTesselBaseSession* session, bool keep_references, bool force) override;
  void EmptyTable(TTesselCursor* cursor) override;
  void RenameTable(TTesselCursor* cursor, std::string_view new_name) override;
  void DeleteConstraint(TTesselCursor* cursor, std::string_view name, bool force, bool keep_other_table) override;
  void CreateIndex(TTesselIndexDef& index_def, TTesselCursor& cursor) override;
  void RegisterCursor(TTesselCursor& cursor) override;
  // The "ACS1" saved table (memory_table_stream.cpp).
  void LoadFromStream(TTesselCursor& cursor, TStream& stream) override;
  void SaveToStream(TStream& stream, std::uint8_t algorithm, std::int32_t value, std::uint8_t mode) override;

  std::int64_t RecordIDToBookmark(const TTesselRecordID& id) const override { return id.PageNo; }
  TTesselRecordID BookmarkToRecordID(std::int64_t bookmark) const override;
  int CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) const override;
  bool InsertRecord(TTesselCursor& cursor) override;
  bool DeleteRecord(TTesselCursor& cursor) override;
  bool UpdateRecord(TTesselCursor& cursor) override;
  void DeleteAllRecords(TTesselCursor& cursor) override;
  void UpdateAllRecords(TTesselCursor& cursor, std::span<const std::string> field_names, bool skip_foreign_keys,
                        const TTesselArrayOfTTesselVariant& values, const TRowValues* row_values = nullptr) override;
  std::int64_t GetRecordCount() override;
  void RecNoToRecordID(TTesselCursor& cursor, std::int64_t rec_no) override;
  std::int64_t RecordIDToRecNo(TTesselCursor& cursor) override;
  std::int64_t GetLastAutoIncValue(std::int32_t field_no, TTesselBaseSession* session) override;
  void SetLastAutoIncValue(std::int32_t field_no, TTesselBaseSession* session, std::int64_t value) override;
  void BeginSharedAccess(std::int32_t session) override;
  void EndSharedAccess(std::int32_t session) override;
  bool SharedAccessHoldsTable() const override { return true; }

  TTesselMemoryRecordManager* MemoryRecordManager() const {
    return static_cast<TTesselMemoryRecordManager*>(record_manager_.get());
  }
  std::int32_t AllocationStep() const { return allocation_step_; }

 private:
  // Saving and loading steps (memory_table_stream.cpp).
  void WriteBody(TStream& body);
  void WriteRows(TStream& body);
  void ReadBody(TStream& body, std::int64_t row_count);
  void ReadRows(TStream& body, std::int64_t row_count);

  std::int32_t allocation_step_;                           // slots added per growth of the row store
  std::unique_ptr<TTesselMemoryPageManager> page_manager_;  // the index pages of this table
};

#endif  // MIROL_SQLENGINE_STORAGE_MEMORY_TABLE_DATA_H
