// The B-tree index: one per index of a table, its entries (one per row: the
// row's key and RecordID) kept in a B+-tree of pages of the table's page
// manager (btree_page.h for the page format, btree_page_controller.h for
// the algorithms).
//
// It builds the index from the rows (their entries sorted once, the leaves
// filled left to right with even shares of them, as full as those allow,
// and each level above made from the first keys of the one below), adds,
// changes and removes a row's entry, walks the entries in key order for
// cursors (remembering per session the key path of the entry it last
// delivered, key_path_cache.h),
// finds record numbers, seeks the first or last entry of a key range,
// estimates the rows of a range, tests a key for uniqueness and reduces a
// record bitmap to one row per key.
//
// Invariants between calls:
//   1. The definition's IndexObjectID is the root page; once set it never
//      changes (the root splits in place) until DropIndex.
//   2. Every page got during an operation is released before it returns,
//      also when it raises (page views release on destruction).
//   3. Searches compare over a count of key columns passed down with the
//      search; the key layout itself never changes after it is built.
//   4. Walks along a level stop with "Index integrity violated. Circular
//      links" (20029 / 20033) after more pages than the page manager holds,
//      and descents after kTesselMaxKeyPathLevels levels, so a damaged saved
//      table cannot make them run forever; a page whose header does not fit
//      the index is refused as soon as it is got (20028).
//
// Errors (ETesselException): 20027 deleting an entry that does not exist,
// 20053 grmCurrent in GetRecord, 20068 / 20069 an empty path, 20070 / 20071
// a missing neighbour while stepping, 20074 / 20075 record numbers in an
// empty index or beyond its entries, 20076 / 20077 a missing bitmap or scan
// state, 20078 a restart of a started scan, 10384 / 10385 missing key
// paths, 20043 / 20044 / 20045 a definition that does not fit the table's
// fields, 20041 / 20042 keys the index cannot hold (btree_key_ref.h);
// 30319 / 30320 building a primary or unique index over rows that share a
// key (the build leaves no pages behind).
#ifndef MIROL_SQLENGINE_STORAGE_BTREE_INDEX_H
#define MIROL_SQLENGINE_STORAGE_BTREE_INDEX_H

#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

#include "sqlengine/storage/btree/btree_key_path.h"
#include "sqlengine/storage/btree/btree_key_ref.h"
#include "sqlengine/storage/btree/key_path_cache.h"
#include "sqlengine/storage/btree/index.h"

class TTesselBTreeIndex : public TTesselIndex {
 public:
  // Data bytes of a leaf entry: a RecordID.
  static constexpr std::int16_t kLeafDataSize = 6;

  explicit TTesselBTreeIndex(TTesselIndexTable& table) : TTesselIndex(table) {}

  void FreeSessionKeyPaths(std::int32_t session) override { cache_.FreeSession(session); }
  void CreateIndex(std::int32_t session, TTesselIndexDef& def) override;
  void DropIndex(std::int32_t session) override;
  void CreateKeyRef(const TTesselIndexDef& def) override;
  void GetRecord(std::int32_t session, TTesselReadRecordRequest& request) override;
  std::unique_ptr<TTesselKeyPath> NewKeyPath() override {
    return std::make_unique<TTesselKeyPath>();
  }
  void FreeKeyPath(std::unique_ptr<TTesselKeyPath>& path) override { path.reset(); }
  bool FindEntry(std::int32_t session, const TTesselRecordID& id, TTesselKeyPath* path,
                 const std::uint8_t* record) override;
  int CompareKeyPaths(const TTesselKeyPath* path1, const TTesselKeyPath* path2) override;
  std::int64_t GetRecNo(std::int32_t session, const TTesselRecordID& id,
                        const TTesselRecordBitmap* bitmap, const std::uint8_t* record) override;
  void GotoRecNo(std::int32_t session, const TTesselRecordBitmap* bitmap, TTesselRecordID& id,
                 std::int64_t rec_no) override;
  void RemoveDuplicateKeys(std::int32_t session, TTesselRecordBitmap* bitmap) override;
  std::unique_ptr<TTesselIndexScanState> NewScanState() override {
    return std::make_unique<TTesselIndexScanState>();
  }
  void FreeScanState(std::unique_ptr<TTesselIndexScanState>& state) override { state.reset(); }
  bool SeekKey(std::int32_t session, bool restart, bool forward, const TTesselIndexCondition* start,
               const TTesselIndexCondition* end, const std::uint8_t* record, TTesselRecordID& id,
               TTesselIndexScanState* state) override;
  void CollectEqualKeys(std::int32_t session, const std::uint8_t* record, std::int32_t key_count,
                        std::vector<TTesselRecordID>& rows) override;
  int CompareRecordKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                        std::int32_t key_count) override;
  int GetScanDirection(const TTesselIndexCondition& condition) override;
  std::int64_t CountKeysInRange(std::int32_t session, const TTesselIndexCondition& bound1,
                                const TTesselIndexCondition& bound2, std::int64_t total) override;
  bool IsKeyFree(std::int32_t session, const std::uint8_t* record) override;
  bool CheckDuplicate(std::int32_t session, const std::uint8_t* old_record,
                      const std::uint8_t* new_record) override;
  void InsertEntry(std::int32_t session, const std::uint8_t* record,
                   const TTesselRecordID& id) override;
  void DeleteEntry(std::int32_t session, const std::uint8_t* record,
                   const TTesselRecordID& id) override;
  void UpdateEntry(std::int32_t session, const std::uint8_t* old_record,
                   const std::uint8_t* new_record, const TTesselRecordID& id) override;
  // An index whose keys are wider than a new index may have (made by an
  // older build, see btree_key_ref.h) takes no new entry: 10972.
  void CheckNewEntry(const std::uint8_t* old_record, const std::uint8_t* new_record) override;

  // Refuses (20029) a tree read from a stream in which a page is reached
  // twice or that is deeper than a key path holds: the descents and the
  // freeing of the pages assume neither.
  void CheckTreeShape(std::int32_t session);

  const TTesselBTreeKeyRef& KeyRef() const { return key_ref_; }
  std::int32_t RootPageNo() const { return index_def_.IndexObjectID(); }
  const TTesselKeyPathCache& PathCache() const { return cache_; }

  // Pages for the page views: a new page, a page got and checked against
  // the index's layout, the release of either, and a number to be freed at
  // the session's commit.
  TTesselPage* NewPageObject(std::int32_t session);
  TTesselPage* GetPageObject(std::int32_t session, std::int32_t page_no);
  void ReleasePageObject(TTesselPage* page);
  void FreePage(std::int32_t session, std::int32_t page_no);

  // Movement on a key path: the first or last entry (false for an index
  // without entries), the next or prior one (false past either end), and
  // the RecordID of the path's entry.
  bool First(std::int32_t session, TTesselKeyPath& path);
  bool Last(std::int32_t session, TTesselKeyPath& path);
  bool Next(std::int32_t session, TTesselKeyPath& path);
  bool Prior(std::int32_t session, TTesselKeyPath& path);
  TTesselRecordID EntryData(std::int32_t session, const TTesselKeyPath& path);

  // The leaf controllers name the leaf an entry was put into or taken from.
  void NoteChangedLeaf(std::int32_t page_no) { changed_leaf_ = page_no; }

 private:
  // The entries of a build: each one's key and RecordID as a leaf holds
  // them, and their order once sorted.
  class TSortedEntries {
   public:
    // Room for `expected` entries is taken at once (more come in as they
    // must).
    TSortedEntries(const TTesselBTreeKeyRef& key_ref, std::int32_t entry_size, std::int64_t expected);
    void Add(const std::uint8_t* record, const TTesselRecordID& id);
    // Orders the entries as the index does, equal keys by their RecordIDs
    // (where inserts put them).
    void Sort();
    std::size_t Count() const { return order_.size(); }
    std::size_t EntrySize() const { return entry_size_; }
    // The i-th entry in order (after Sort).
    const std::uint8_t* Entry(std::size_t i) const {
      return images_.data() + std::size_t{order_[i].Added} * entry_size_;
    }

   private:
    // What the sort moves: the first key column's place in the order as a
    // number (nulls by rank), and the entry's number in the order added.
    struct TOrderKey {
      std::uint64_t Value;
      std::uint32_t Added;
      std::uint8_t Rank;
    };
    void SortByNumber();
    TTesselRecordID RecordIDOf(const TOrderKey& key) const {
      return ReadRecordID(images_.data() + std::size_t{key.Added} * entry_size_ + key_ref_.KeySize());
    }

    const TTesselBTreeKeyRef& key_ref_;
    std::size_t entry_size_;
    // True when equal first-column numbers mean equal keys: a key of one
    // column whose values map onto numbers exactly.
    bool first_column_decides_ = false;
    bool first_column_maps_ = false;
    std::vector<std::uint8_t> images_;
    std::vector<TOrderKey> order_;
  };

  // Lays out the key; `limit` is the widest key accepted.
  void BuildKeyRef(std::int64_t limit);
  // While a unique or primary index is built: two rows with one key refuse
  // the build with the error an insert of the second would get (30319
  // primary, 30320 unique, naming the index, which its constraint is named
  // after). A key with a null column is never a duplicate.
  void RefuseDuplicateKeys(const TSortedEntries& entries) const;
  // Fills the leaves left to right from the sorted entries and builds the
  // levels above from them; on failure every page taken is freed and the
  // index has no root.
  void BuildFromSorted(std::int32_t session, const TSortedEntries& entries);
  // Seeks from the root; false without a root.
  bool SeekFromRoot(std::int32_t session, bool forward, TTesselKeyPath& path,
                    TTesselSeekOperator op, const std::uint8_t* key, std::int32_t key_count);
  // The path to the first (or last) entry of a key's run, found by one
  // binary search a level into the child the general seek tries first;
  // false when that leaf does not hold the key, which only the general seek,
  // trying the neighbouring children, settles. `run_last` (first end only)
  // gets the leaf entry the run ends on when it ends in that leaf, else -1.
  bool DescendToRunEnd(std::int32_t session, bool first, TTesselKeyPath& path,
                       const std::uint8_t* key, std::int32_t key_count, std::int32_t* run_last = nullptr);
  // Positions a scan that has not started or restarts (SeekKey).
  bool PositionScan(std::int32_t session, bool restart, bool forward,
                    const TTesselIndexCondition* start, const std::uint8_t* record,
                    const TTesselRecordID& id, TTesselIndexScanState& state);
  // Walks the leaves from the one on `path` through next (or previous)
  // links, calling `visit` (page view, first entry to look at) until it
  // returns false.
  template <typename TVisit>
  void WalkLeaves(std::int32_t session, std::int32_t page_no, bool forward, TVisit&& visit);
  std::int64_t WalkLimit() const;

  // The way to the leaf of the last delete (kDeleteHint) or insert
  // (kInsertHint): the node levels as the descent left them and the leaf.
  // It holds while the page manager's shape stamp is the one it was found
  // under and for the session that found it: no page came or went since,
  // so every node is as it was and the leaf is still a leaf of this tree
  // (its entries are read anew). A run of changes to the rows of one key
  // then goes straight to the leaf, where a descent would bisect the
  // children of the key at every level, each by its first entry.
  struct TLeafHint {
    std::uint64_t stamp = 0;  // 0: none (no manager gives 0)
    std::int32_t session = 0;
    std::int32_t leaf = -1;
    TTesselKeyPath path;
  };
  static constexpr std::size_t kDeleteHint = 0;
  static constexpr std::size_t kInsertHint = 1;
  // True when the slot's hint led to a leaf where the entry was changed;
  // false (nothing changed) when a descent must make the change.
  bool DeleteAtHint(std::int32_t session, const std::uint8_t* key, const TTesselRecordID& id);
  bool InsertAtHint(std::int32_t session, const std::uint8_t* key, const TTesselRecordID& id);
  // After a descent that began under `stamp`: keeps its way for the next
  // change, or forgets the slot's hint when pages came or went.
  void KeepHint(std::size_t slot, std::int32_t session, std::uint64_t stamp, const TTesselKeyPath& path);

  TTesselBTreeKeyRef key_ref_;
  TTesselKeyPathCache cache_;
  TLeafHint hints_[2];
  std::int32_t changed_leaf_ = -1;
};

#endif  // MIROL_SQLENGINE_STORAGE_BTREE_INDEX_H
