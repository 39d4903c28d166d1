// TTesselTemporaryTableData: a table of the "TEMP" database, where the SQL
// half keeps query results. Rows are only appended (DeleteRecord and
// UpdateRecord refuse, DeleteAllRecords raises 11301); they live in a
// TTesselTemporaryRecordManager, which spills to a file beyond its memory
// budget, and index pages in a TTesselTemporaryPageManager of the table's
// own. A row's RecordID is its 48-bit append index. The table takes no lock
// (Lock and Unlock do nothing): it belongs to the one query and thread that
// made it. It has no sequences and refuses foreign keys (11426).
//
// BLOB values go to a temporary BLOB file, appended and never rewritten;
// a non-null BLOB column holds the offset (64-bit) of its entry there:
//   OFFSET  SIZE  FIELD
//   0       4     number of blocks of the value's compressed chain
//   4       8     uncompressed size of the value
//   12      8     stored length L
//   20      L     the stored bytes (the compressed chain, or raw bytes for
//                 algorithm 0)
// Writing a value twice leaves two entries; the row refers to the second.
// Emptying the table starts a new, empty BLOB file, so BLOB values can be
// written again after it.
//
// Lifetime: the table is deleted when its last cursor unregisters (unless
// the cursor is loading it or keeps it, KeepTableOnClose), with its spill
// file and BLOB file.
//
// Error codes: 10132 a table without columns, 11426 foreign keys, 11301
// DeleteAllRecords, 10133-10137 "Nil pointer occured" (no row store or no
// cursor buffer), 10140 / 10144 no BLOB file, 10141 / 10422 positioning the
// BLOB file, 10142 a short read and 10145 a short write of an entry head,
// 11333 a loaded BLOB column without a block size.
#ifndef MIROL_SQLENGINE_STORAGE_TEMPORARY_TABLE_DATA_H
#define MIROL_SQLENGINE_STORAGE_TEMPORARY_TABLE_DATA_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/table/temporary_record_manager.h"
#include "sqlengine/storage/stream/spill_file.h"
#include "sqlengine/storage/page/temporary_page_manager.h"

class TTesselTemporaryTableData : public TTesselTableData {
 public:
  // `database` owns the table and must outlive it. Without a budget the row
  // store takes the one of the available memory (temporary_record_manager.h).
  explicit TTesselTemporaryTableData(TTesselTableCatalog* database,
                                     std::optional<std::int32_t> memory_budget = std::nullopt);
  ~TTesselTemporaryTableData() override;

  TTesselPageManager& GetPageManager() override { return *page_manager_; }
  void CreateRecordManager() override;
  void Lock(bool /*write*/) override {}
  void Unlock() override {}
  void CreateTable(TTesselCursor& cursor, const TTesselFieldDefs& field_defs,
                   const TTesselConstraintDefs& constraint_defs, const TTesselIndexDefs& index_defs) override;
  void DeleteTable(TTesselBaseSession* session, bool keep_references, bool force) override;
  void EmptyTable(TTesselCursor* cursor) override;
  void RegisterCursor(TTesselCursor& cursor) override;
  void UnregisterCursor(TTesselCursor& cursor) override;
  void CreateIndex(TTesselIndexDef& index_def, TTesselCursor& cursor) override;
  // The saved temporary table: field definitions, index definitions with the
  // page store, the row store's state, the BLOB file's size (8 bytes, 11194 /
  // 11195) and its bytes. No header, name, constraints or sequences; the
  // compression arguments are not used, and a loaded table takes a new
  // generated name. A load that fails leaves the table as it was: its
  // name, definitions, rows, index pages and BLOB file.
  void LoadFromStream(TTesselCursor& cursor, TStream& stream) override;
  void SaveToStream(TStream& stream, std::uint8_t algorithm, std::int32_t value, std::uint8_t mode) override;

  std::int64_t RecordIDToBookmark(const TTesselRecordID& id) const override;
  TTesselRecordID BookmarkToRecordID(std::int64_t bookmark) const override;
  int CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) const override;
  bool InsertRecord(TTesselCursor& cursor) override;
  bool DeleteRecord(TTesselCursor& /*cursor*/) override { return false; }
  bool UpdateRecord(TTesselCursor& /*cursor*/) override { return false; }
  void DeleteAllRecords(TTesselCursor& cursor) override;
  std::int64_t GetRecordCount() override;
  void RecNoToRecordID(TTesselCursor& cursor, std::int64_t rec_no) override;
  std::int64_t RecordIDToRecNo(TTesselCursor& cursor) override;

  std::unique_ptr<TTesselLocalBLOBStream> OpenBlobStream(TTesselCursor& cursor, bool new_row, std::int32_t field_no,
                                                          std::uint8_t mode) override;
  void WriteBlob(TTesselCursor& cursor, std::int32_t field_no, TTesselLocalBLOBStream& stream) override;
  // BLOB entries are never freed one by one: the file goes with the table.
  void FreeBlob(std::uint8_t* /*record*/, std::int32_t /*field_no*/) override {}
  void FreeRecordBlobs(std::uint8_t* /*record*/) override {}

  TTesselTemporaryRecordManager* TemporaryRecordManager() const {
    return static_cast<TTesselTemporaryRecordManager*>(record_manager_.get());
  }
  // Empty while the table has no BLOB file.
  const std::string& BlobFileName() const { return SpillFileNameOf(blob_file_.get()); }
  std::int64_t BlobFileSize() const { return blob_file_ != nullptr ? blob_file_->Size() : 0; }

 private:
  // What a load replaces: the table's definitions, rows, index pages and
  // BLOB file. Members go in reverse order, so the index manager before the
  // page manager it refers to; the BLOB file is deleted with the parts.
  struct TTableParts {
    TTableParts() = default;
    TTableParts(const TTableParts&) = delete;
    TTableParts& operator=(const TTableParts&) = delete;
    ~TTableParts() = default;

    bool has_blob_fields = false;
    std::unique_ptr<TTesselTemporaryPageManager> page_manager;
    std::unique_ptr<TTesselBaseFieldManager> field_manager;
    std::unique_ptr<TTesselBaseConstraintManager> constraint_manager;
    std::unique_ptr<TTesselBaseIndexManager> index_manager;
    std::unique_ptr<TTesselBaseRecordManager> record_manager;
    std::unique_ptr<TTesselSpillFile> blob_file;
  };

  void OpenBlobFile();
  void CloseBlobFile();
  void SwapParts(TTableParts& parts) noexcept;
  // Reads a saved table into a table that has nothing but an empty page
  // manager; the name changes last.
  void ReadSavedTable(TStream& stream);

  std::optional<std::int32_t> memory_budget_;               // rows the store keeps in memory; none: its own
  std::unique_ptr<TTesselTemporaryPageManager> page_manager_;  // the index pages of this table
  std::unique_ptr<TTesselSpillFile> blob_file_;               // while the table has BLOB fields
};

#endif  // MIROL_SQLENGINE_STORAGE_TEMPORARY_TABLE_DATA_H
