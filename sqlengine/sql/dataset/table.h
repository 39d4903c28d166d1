// TTesselTable: the data set over one named engine table. To its base
// (data_set.h) it adds the table's name and database, opening the
// table through a local cursor, the conversion of field and index
// definitions into the engine's, and the table operations: create, empty,
// delete, rename, rename a field, add and drop foreign keys and
// constraints, add and delete indexes, restructure, import and record copy
// (table_import.cpp), key search, ranges and the master link
// (table_keys.cpp).
//
// Opening a table of "MEMORY" that does not exist creates it from FieldDefs
// (and from persistent fields FieldDefs lacks) and opens it empty; closing
// keeps the table and its rows in the database.
//
// Table operations need the table closed ("Cannot perform this operation on
// an open dataset"); each holds the database component for its length and
// works on a cursor of its own, freed afterwards also on failure.
//
// Errors: ETesselException with the rows of error_list.inc (10915, 10916,
// 10919, 10920, 10922, 10959, 11579, 11580, 11382, 11617, 11618, 20046,
// 20047, 10259, 10286 ...); the framework's database errors "Missing
// TableName property", "Error - database is in read only mode", "Table '%s'
// does not exist", "Field index out of range", "Cannot access index field
// '%s'", "Circular datalinks are not allowed"; the cursor's and the
// storage's errors pass through unchanged.
//
// Thread safety: one thread at a time; the engine objects lock themselves.
#ifndef MIROL_SQLENGINE_SQL_DATASET_TESSEL_TABLE_H
#define MIROL_SQLENGINE_SQL_DATASET_TESSEL_TABLE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data_source.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/data_set.h"

class TTesselLocalCursor;

// The long operations that report progress.
enum class TTesselTableOperation : std::uint8_t {
  tbopImport = 0,
  tbopExport = 1,
  tbopCopy = 2,
  tbopRestructure = 3,
  tbopRepair = 4,
  tbopBatchAppend = 5,
  tbopBatchUpdate = 6,
  tbopBatchAppendUpdate = 7,
  tbopBatchCopy = 8,
  tbopBatchDelete = 9,
};

class TTesselTable;
// Progress in percent; setting `abort` stops the operation.
using TTesselTableProgress =
    std::function<void(TTesselTable& sender, double progress, TTesselTableOperation operation, bool& abort)>;

class TTesselTable : public TTesselDataSet {
 public:
  static constexpr std::int32_t kDefaultMemoryTableAllocBy = 1000;

  // TableName "Table" and a random number.
  TTesselTable();
  ~TTesselTable() override;

  // ---- Properties ------------------------------------------------------------------------
  const std::string& TableName() const { return table_name_; }
  // REQUIRES: closed when the name changes.
  void SetTableName(std::string_view name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);
  // A table of "TEMP"; needs no name (the engine names it at creation).
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool temporary);
  std::int32_t MemoryTableAllocBy() const { return memory_table_alloc_by_; }
  void SetMemoryTableAllocBy(std::int32_t rows) { memory_table_alloc_by_ = rows; }
  const std::string& IndexName() const;
  void SetIndexName(std::string_view name) { SetIndex(name, false); }
  const std::string& IndexFieldNames() const;
  void SetIndexFieldNames(std::string_view names);
  // Whether the database has the table; false without a name or database.
  bool Exists();
  TTesselTableProgress OnProgress;

  // ---- Table operations ----------------------------------------------------------------------
  void CreateTable();
  void DeleteTable(bool ignore_references = false);
  // Deletes every row of the closed table.
  void EmptyTable();
  void RenameTable(std::string_view new_name);
  void RenameField(std::string_view old_name, std::string_view new_name);
  void AddForeignKey(const TTesselForeignKeyDef& foreign_key);
  void DropConstraint(std::string_view name, bool force);
  void AddIndex(std::string_view name, std::string_view fields, TIndexOptions options = {},
                std::string_view descending_fields = {}, std::string_view case_insensitive_fields = {});
  void DeleteIndex(std::string_view name);
  // Rebuilds the table from SavedAdvFieldDefs, SavedIndexDefs and
  // SavedForeignKeyDefs, keeping its rows and counters; false, with one line
  // per failure appended to `log`, when it could not.
  bool RestructureTable(std::string& log);
  std::string FindIndexForFields(const std::vector<std::string>& field_names, const std::vector<std::string>& orders,
                                 const std::vector<std::string>& cases);
  std::int64_t GetLastAutoincValue(std::int32_t field_no);
  std::int64_t GetLastAutoincValue(std::string_view field_name);
  void SetLastAutoincValue(std::int32_t field_no, std::int64_t value);
  // Re-reads the index definitions from the table when they are not up to date.
  void UpdateIndexDefs();

  // ---- Import and record copy (table_import.cpp) -------------------------------------------
  // Replaces the table by one with `source`'s definitions and copies every
  // record into it; failures are appended to `log`, true when none was.
  bool ImportTableWithLog(TDataSet& source, std::string& log);
  bool ImportTable(TDataSet& source);
  // The log ImportTableWithLog gives for the first failure of its record
  // copy, for a caller that fills the table record by record itself (the
  // table made by an import of its empty source): a field of record
  // `record_no` (from 1) copied as null, or, with an empty `field_name`,
  // the record refused.
  static std::string ImportCopyFailureLog(std::int64_t record_no, std::string_view field_name,
                                          std::string_view error);
  void DoProgress(TTesselTableOperation operation, bool& abort, double progress);

  // ---- Key search, ranges and the master link (table_keys.cpp) ----------------------------
  void SetKey();
  bool GotoKey();
  void SetRangeStart();
  void SetRangeEnd();
  void ApplyRange();
  void CancelRange();
  // Whether the range changed (and went to the cursor).
  bool SetCursorRange();
  void Post() override;
  TField& GetIndexField(int position);
  void SetIndexField(int position, const TField& field);
  TDataSource* MasterSource() const { return master_link_->DataSource(); }
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return master_link_->FieldNames(); }
  void SetMasterFields(std::string names) { master_link_->SetFieldNames(std::move(names)); }
  TDataSource* GetDataSource() const override { return MasterSource(); }

 protected:
  std::unique_ptr<TTesselCursor> CreateCursor() override;
  void CursorOpened() override;
  void InternalInitFieldDefs() override;
  void DoOnNewRecord() override;

 private:
  // Key buffer roles.
  static constexpr int kLookupKey = 0;
  static constexpr int kRangeStartEdit = 1;
  static constexpr int kRangeEndEdit = 2;
  static constexpr int kRangeStart = 3;
  static constexpr int kRangeEnd = 4;

  void CheckTableName() const;
  // A local cursor in the held database component's session, or the codes
  // of the table above.
  std::unique_ptr<TTesselLocalCursor> CreateLocalCursor(const TTesselError& cannot_create_code);
  // A cursor set up for a table operation: exclusive, not read-only.
  std::unique_ptr<TTesselLocalCursor> OperationCursor(const TTesselError& cannot_create_code);
  std::unique_ptr<TTesselLocalCursor> OpenCursor();
  void AddMissingFieldDefs();
  void CheckDatabaseWritable() const;
  std::string GetIndexNameFor(std::string_view text, bool is_field_list);
  void SetIndex(std::string_view text, bool is_field_list);
  void IndexOperation(bool adding, std::string_view name, std::string_view fields, TIndexOptions options,
                      std::string_view descending_fields, std::string_view case_insensitive_fields);
  void PrepareKeyBuffer(int kind, bool clear);
  void PostKeyBuffer();
  void SetLinkRanges(const std::vector<TField*>& master_fields);
  void ApplyMasterRange();
  void MasterChanged();
  void MasterDisabled();

  std::string table_name_;
  bool exclusive_ = false;
  bool temporary_ = false;
  std::string index_text_;            // IndexName or IndexFieldNames
  bool index_is_field_list_ = false;  // which of the two index_text_ is
  std::int32_t memory_table_alloc_by_ = kDefaultMemoryTableAllocBy;
  std::unique_ptr<TMasterDataLink> master_link_;
};

// Copies every record of `source` into `dest` (an engine table in every
// caller), field by field by name, with progress (at most once per whole
// percent, plus 0 and 100), abort, and one log line per failure it
// survives. `log` is cleared first.
void CopyDataSetRecords(TDataSet& source, TDataSet& dest, bool progress_from_source,
                        TTesselTableOperation operation, std::string& log);

#endif  // MIROL_SQLENGINE_SQL_DATASET_TESSEL_TABLE_H
