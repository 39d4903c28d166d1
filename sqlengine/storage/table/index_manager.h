// TTesselBaseIndexManager: a table's index definitions and their index
// objects (B-tree indexes, btree_index.h), kept up to date on every row
// change.
//
// Index objects are made on demand from their definition (GetIndex) and
// cached by ID until their index is dropped or deleted or the manager goes;
// key paths cached per session inside them are dropped after every row
// change. A definition outlives its object: an index whose pages were
// dropped keeps its definition with IndexObjectID (its root page) -1 until
// it is rebuilt or deleted.
//
// Row changes, in the order of the definitions:
//   insert: after the row was stored, each index adds its entry;
//   update: before the row is replaced, each index moves the entry of the
//           old row to the new one;
//   delete: before the row goes, the stored row is read again and each
//           index removes the entry of the stored values (a row that no
//           longer exists leaves every index as it is).
//
// Errors (ETesselException): 20018 "Index not found" (an ID without a
// definition), 11497 "Cannot find index by ID = %d" (CompareRecordKeys),
// and what the indexes raise.
//
// Ownership: owns its definitions and index objects; the table (not owned)
// must outlive it. Thread safety: none; the table calls it under its lock.
#ifndef MIROL_SQLENGINE_STORAGE_INDEX_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_INDEX_MANAGER_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/btree/index.h"

class TTesselBaseIndexManager {
 public:
  // Takes the table's page manager.
  explicit TTesselBaseIndexManager(TTesselIndexTable& table);
  TTesselBaseIndexManager(const TTesselBaseIndexManager&) = delete;
  TTesselBaseIndexManager& operator=(const TTesselBaseIndexManager&) = delete;
  virtual ~TTesselBaseIndexManager();

  // The definitions read themselves, then the page manager its pages.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);
  virtual void AssignIndexDefs(const TTesselIndexDefs& defs);

  // The index object of an ID, made on demand; 20018 without definition.
  TTesselIndex& GetIndex(std::int32_t index_id);
  // Builds a new index from the rows: `def` gets a new object ID from
  // `next_object_id` and its root page; a failed build leaves no
  // definition. Returns the ID.
  std::int32_t AddIndex(std::int32_t session, TTesselIndexDef& def, std::int32_t object_id);
  void DeleteIndex(std::int32_t session, std::int32_t index_id);
  void DeleteAllIndexes(std::int32_t session);
  // Frees an index's pages and object; the definition stays with root -1.
  void DropIndexObject(std::int32_t session, std::int32_t index_id);
  void DropAllIndexObjects(std::int32_t session);

  void InsertIntoIndexes(std::int32_t session, const std::uint8_t* record, const TTesselRecordID& id);
  void UpdateInIndexes(std::int32_t session, const std::uint8_t* old_record, const std::uint8_t* new_record,
                       const TTesselRecordID& id);
  // Reads the stored row into `buffer` first; false when it no longer
  // exists (then no index changes).
  bool DeleteFromIndexes(std::int32_t session, const TTesselRecordID& id, std::uint8_t* buffer);
  // A read along an index (see the header of index.h).
  void ReadIndexRecord(std::int32_t session, TTesselReadRecordRequest& request);
  // Over the first `key_count` columns, all of them when -1.
  int CompareRecordKeys(std::int32_t index_id, const std::uint8_t* record1, std::int32_t key_count,
                        const std::uint8_t* record2);
  void FreeSessionKeyPaths(std::int32_t session);
  std::int32_t FindIndexIDForColumns(std::span<const std::string> field_names,
                                     std::span<const std::string> directions,
                                     std::span<const std::string> cases) const {
    return index_defs_.FindIndexIDForColumns(field_names, directions, cases);
  }

  // Every change goes through MutableIndexDefs, which counts as a
  // definitions change (definitions_epoch.h).
  TTesselIndexDefs& MutableIndexDefs();
  const TTesselIndexDefs& IndexDefs() const { return index_defs_; }
  TTesselIndexDef* FindIndexDef(std::int32_t index_id) const {
    return static_cast<TTesselIndexDef*>(index_defs_.FindByID(index_id));
  }
  TTesselPageManager& GetPageManager() const { return page_manager_; }
  // Index objects made so far (for tests).
  std::int32_t CachedIndexCount() const { return static_cast<std::int32_t>(cache_.size()); }

 private:
  // The cached object of an ID, or null.
  TTesselIndex* FindCached(std::int32_t index_id) const;
  void RemoveCached(std::int32_t index_id);

  TTesselIndexTable& table_;  // not owned
  TTesselIndexDefs index_defs_;
  std::vector<std::unique_ptr<TTesselIndex>> cache_;
  TTesselPageManager& page_manager_;  // the table's
};

#endif  // MIROL_SQLENGINE_STORAGE_INDEX_MANAGER_H
