// The engine's abstract index, as a table's index manager drives it, and
// what an index needs of its table. The B-tree index (btree_index.h) is its
// one implementation.
//
// The operations take the session number of the caller where they touch
// pages, and the rows they concern as record buffers and RecordIDs; the
// index manager takes those from its cursor.
//
// Ownership: an index owns a copy of its definition; the definition's
// IndexObjectID is the index's root page number (-1 while it has no pages).
// Key paths and scan states are the caller's (unique_ptr) once handed out.
// Destroying an index frees its layout, its cache and its definition copy,
// never its pages (DropIndex frees those).
//
// Thread safety: none; the table calls an index under its lock.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_INDEX_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_INDEX_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sqlengine/storage/btree/btree_key_path.h"
#include "sqlengine/storage/btree/btree_page.h"
#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/base/read_record_request.h"
#include "sqlengine/storage/base/record_bitmap.h"
#include "sqlengine/storage/base/record_id.h"
#include "sqlengine/storage/schema/schema_defs.h"
#include "sqlengine/storage/page/page_manager.h"

// What an index needs of its table. IsPageStale (the page manager's refresh
// hook) answers whether a cached page must be read again.
class TTesselIndexTable : public TTesselPageRefreshHook {
 public:
  using TRecordVisitor =
      std::function<void(const std::uint8_t* record, const TTesselRecordID& id)>;

  // The page manager that holds the table's index pages.
  virtual TTesselPageManager& GetPageManager() = 0;
  // The table's field definitions; null when the table has none.
  virtual const TTesselFieldDefs* GetFieldDefs() = 0;
  // Reads the row at request.RecordID into request.Buffer (mode grmCurrent)
  // and sets the result: 0 read, 3 no such row.
  virtual void ReadRecord(TTesselReadRecordRequest& request) = 0;
  // Calls `visit` with every row of the table in storage order.
  virtual void ScanRecords(std::int32_t session, const TRecordVisitor& visit) = 0;
  // How many rows ScanRecords is about to visit, when the table knows (0
  // when not): an index build sizes its buffers by it once.
  virtual std::int64_t ExpectedRowCount() { return 0; }

 protected:
  ~TTesselIndexTable() = default;
};

// One bound of an index search: a seek operator, a record buffer holding
// the key values, and how many leading key columns are compared.
struct TTesselIndexCondition {
  TTesselSeekOperator Operator = TTesselSeekOperator::kNone;
  const std::uint8_t* KeyRecord = nullptr;
  std::int32_t KeyCount = 0;
};

// The state of one index scan (TTesselIndex::SeekKey).
struct TTesselIndexScanState {
  bool Forward = true;   // the scan's direction, set when it starts
  bool Started = false;
  bool Exhausted = false;                   // the range turned out empty
  std::optional<TTesselKeyPath> EndPath;    // the range's last entry; none without a start
  TTesselKeyPath Path;                      // the current entry
};

class TTesselIndex {
 public:
  explicit TTesselIndex(TTesselIndexTable& table) : table_(table) {}
  TTesselIndex(const TTesselIndex&) = delete;
  TTesselIndex& operator=(const TTesselIndex&) = delete;
  virtual ~TTesselIndex() = default;

  const TTesselIndexDef& IndexDef() const { return index_def_; }
  TTesselIndexTable& Table() const { return table_; }

  // Drops the session's cached key paths; -1 drops every session's.
  virtual void FreeSessionKeyPaths(std::int32_t session) = 0;
  // Builds the index on the table's rows; writes the root page number into
  // `def` and the own copy. The base takes a copy of the definition.
  virtual void CreateIndex(std::int32_t /*session*/, TTesselIndexDef& def) {
    index_def_.Assign(def);
  }
  // Frees every page of the index; nothing when it has none.
  virtual void DropIndex(std::int32_t session) = 0;
  // Attaches to existing pages (a loaded table). The base takes a copy of
  // the definition.
  virtual void CreateKeyRef(const TTesselIndexDef& def) { index_def_.Assign(def); }
  // The next or prior row in key order.
  virtual void GetRecord(std::int32_t session, TTesselReadRecordRequest& request) = 0;
  virtual std::unique_ptr<TTesselKeyPath> NewKeyPath() = 0;
  virtual void FreeKeyPath(std::unique_ptr<TTesselKeyPath>& path) = 0;
  // True when the row's entry exists; `path` then leads to it.
  virtual bool FindEntry(std::int32_t session, const TTesselRecordID& id, TTesselKeyPath* path,
                         const std::uint8_t* record) = 0;
  virtual int CompareKeyPaths(const TTesselKeyPath* path1, const TTesselKeyPath* path2) = 0;
  // 1-based position of the row in key order, counting only the rows of an
  // active bitmap; -1 when the row has no entry.
  virtual std::int64_t GetRecNo(std::int32_t session, const TTesselRecordID& id,
                                const TTesselRecordBitmap* bitmap, const std::uint8_t* record) = 0;
  virtual void GotoRecNo(std::int32_t session, const TTesselRecordBitmap* bitmap,
                         TTesselRecordID& id, std::int64_t rec_no) = 0;
  virtual void RemoveDuplicateKeys(std::int32_t session, TTesselRecordBitmap* bitmap) = 0;
  virtual std::unique_ptr<TTesselIndexScanState> NewScanState() = 0;
  virtual void FreeScanState(std::unique_ptr<TTesselIndexScanState>& state) = 0;
  // The next entry within the start and end conditions in the scan's
  // direction; `id` is the current row on entry and the row found on exit.
  virtual bool SeekKey(std::int32_t session, bool restart, bool forward,
                       const TTesselIndexCondition* start, const TTesselIndexCondition* end,
                       const std::uint8_t* record, TTesselRecordID& id,
                       TTesselIndexScanState* state) = 0;
  // Appends the rows whose key equals the key of `record` over its first
  // `key_count` columns, in key order: a seek and a walk along the leaves.
  virtual void CollectEqualKeys(std::int32_t session, const std::uint8_t* record, std::int32_t key_count,
                                std::vector<TTesselRecordID>& rows) = 0;
  virtual int CompareRecordKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                                std::int32_t key_count) = 0;
  // -1 for a lower bound (">", ">="), 1 for an upper bound ("<", "<="), else 0.
  virtual int GetScanDirection(const TTesselIndexCondition& condition) = 0;
  virtual std::int64_t CountKeysInRange(std::int32_t session, const TTesselIndexCondition& bound1,
                                        const TTesselIndexCondition& bound2,
                                        std::int64_t total) = 0;
  virtual bool IsKeyFree(std::int32_t session, const std::uint8_t* record) = 0;
  virtual bool CheckDuplicate(std::int32_t session, const std::uint8_t* old_record,
                              const std::uint8_t* new_record) = 0;
  virtual void InsertEntry(std::int32_t session, const std::uint8_t* record,
                           const TTesselRecordID& id) = 0;
  virtual void DeleteEntry(std::int32_t session, const std::uint8_t* record,
                           const TTesselRecordID& id) = 0;
  virtual void UpdateEntry(std::int32_t session, const std::uint8_t* old_record,
                           const std::uint8_t* new_record, const TTesselRecordID& id) = 0;
  // Raises when the index cannot take the entry of `new_record` (after the
  // entry of `old_record`, null for a new row); called for every index
  // before any of them changes, so a refused row leaves them all as they
  // were.
  virtual void CheckNewEntry(const std::uint8_t* /*old_record*/, const std::uint8_t* /*new_record*/) {}

 protected:
  TTesselIndexDef index_def_;  // own copy
  TTesselIndexTable& table_;   // not owned
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_INDEX_H
