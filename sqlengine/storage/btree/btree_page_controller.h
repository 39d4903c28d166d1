// The algorithms of the B-tree, one page at a time: every index page view
// owns a leaf controller and a node controller and hands each operation to
// the one that fits its page. They search a page, insert and delete
// entries, split a page that overflows, merge a page that falls below half
// full into a neighbour, find the entry of a row, and position a key path
// on the first, last or first-matching entry.
//
// Rules the controllers keep (besides the tree invariants of btree_page.h):
//   1. Every page a controller needs beyond its own comes from the index
//      (GetPage / NewPage) and is released before the controller returns,
//      also when it raises; numbers of merged pages go to FreePage.
//   2. Every change to a page is followed by marking it dirty.
//   3. Entries of equal keys stand in the order of their RecordIDs
//      (CompareRecordIDs), so the entry of a row is found by bisecting
//      pages for (key, row), and descents bisect the children that begin
//      with the key by their first entries. Trees older builds wrote keep
//      equal keys in the order they came: finding fails over to reading
//      the key's entries through.
//   4. A split keeps the lower half (count / 2) in the page and moves the
//      rest to a new right neighbour, whose first key becomes its separator
//      in the parent; a full root splits into two new children and stays
//      the root, so the tree grows at the top and the root keeps its number.
//   5. A non-root page that falls below half full merges into its previous
//      neighbour, else its next one, when both fit one page with a byte to
//      spare; an emptied page always merges when it has a neighbour, so a
//      page below the root is empty only when it is alone on its level.
//      Separators in ancestors are moved so
//      that they still bound the subtrees (invariant 3 of btree_page.h): a
//      separator is never taken from an entry 0, nor read past a node's
//      entries. There is no redistribution; the tree never becomes lower.
//   6. Searches bisect inside the page buffer; no page is copied to search.
//
// Errors (ETesselException): 20025 removal from an empty page; 20031 a node
// without entries on the way down and 20032 a path entry outside its page
// (both only in damaged trees).
#ifndef MIROL_SQLENGINE_STORAGE_BTREE_PAGE_CONTROLLER_H
#define MIROL_SQLENGINE_STORAGE_BTREE_PAGE_CONTROLLER_H

#include <cstdint>

#include "sqlengine/storage/btree/btree_key_path.h"
#include "sqlengine/storage/base/record_id.h"

class TTesselBTreePage;
enum class TTesselSeekOperator : std::uint8_t;

class TTesselBTreePageController {
 public:
  explicit TTesselBTreePageController(TTesselBTreePage& page) : page_(page) {}
  TTesselBTreePageController(const TTesselBTreePageController&) = delete;
  TTesselBTreePageController& operator=(const TTesselBTreePageController&) = delete;

  virtual void Insert(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                      const TTesselRecordID& data) = 0;
  virtual bool Delete(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                      const TTesselRecordID& id) = 0;
  virtual void FreeAll(std::int32_t session, std::int32_t depth) = 0;
  virtual bool FindEntry(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                         const TTesselRecordID& id) = 0;
  virtual bool First(std::int32_t session, TTesselKeyPath& path) = 0;
  virtual bool Last(std::int32_t session, TTesselKeyPath& path) = 0;
  virtual bool Seek(std::int32_t session, bool forward, TTesselKeyPath& path,
                    TTesselSeekOperator op, const std::uint8_t* key, std::int32_t key_count) = 0;
  // `depth` counts the levels walked down, so that a damaged tree whose
  // links run in a circle ends with a range error.
  virtual bool GetFirstKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) = 0;
  virtual bool GetLastKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) = 0;

  // Search outcome on one page from entry `low` on.
  struct TSearch {
    std::int32_t position;  // the match, or the first entry greater than the key
    bool found;
  };
  enum class TSearchMode : std::uint8_t { kFirst, kLast, kAny };
  TSearch Search(const std::uint8_t* key, std::int32_t low, TSearchMode mode,
                 std::int32_t key_count) const;

  // Splits the page after an insert made it overflow.
  void Split(std::int32_t session, TTesselKeyPath& path);
  // After a removal left the page under-filled: true when it merged into a
  // neighbour (its number is then freed).
  bool TryMerge(std::int32_t session, TTesselKeyPath& path);

 protected:
  ~TTesselBTreePageController() = default;

  TTesselBTreePage& page_;

 private:
  void SplitRoot(std::int32_t session, TTesselKeyPath& path);
  void SplitPage(std::int32_t session, TTesselKeyPath& path);
  bool MergeWith(std::int32_t session, TTesselKeyPath& path, std::int32_t neighbour_no);
  void MergeIntoPrevious(std::int32_t session, TTesselKeyPath& path, TTesselBTreePage& previous);
  void MergeIntoNext(std::int32_t session, TTesselKeyPath& path, TTesselBTreePage& next);
};

class TTesselBTreeLeafController final : public TTesselBTreePageController {
 public:
  using TTesselBTreePageController::TTesselBTreePageController;

  void Insert(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
              const TTesselRecordID& data) override;
  bool Delete(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
              const TTesselRecordID& id) override;
  void FreeAll(std::int32_t session, std::int32_t depth) override;
  bool FindEntry(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                 const TTesselRecordID& id) override;
  bool First(std::int32_t session, TTesselKeyPath& path) override;
  bool Last(std::int32_t session, TTesselKeyPath& path) override;
  bool Seek(std::int32_t session, bool forward, TTesselKeyPath& path, TTesselSeekOperator op,
            const std::uint8_t* key, std::int32_t key_count) override;
  bool GetFirstKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) override;
  bool GetLastKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) override;

 private:
  // The entry of a key and row on this page, -1 when absent.
  std::int32_t FindRow(const std::uint8_t* key, const TTesselRecordID& id) const;
  // The first entry after (key, row): where the entry of that row goes.
  std::int32_t PlaceOf(const std::uint8_t* key, const TTesselRecordID& id) const;
};

class TTesselBTreeNodeController final : public TTesselBTreePageController {
 public:
  using TTesselBTreePageController::TTesselBTreePageController;

  void Insert(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
              const TTesselRecordID& data) override;
  bool Delete(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
              const TTesselRecordID& id) override;
  void FreeAll(std::int32_t session, std::int32_t depth) override;
  bool FindEntry(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                 const TTesselRecordID& id) override;
  bool First(std::int32_t session, TTesselKeyPath& path) override;
  bool Last(std::int32_t session, TTesselKeyPath& path) override;
  bool Seek(std::int32_t session, bool forward, TTesselKeyPath& path, TTesselSeekOperator op,
            const std::uint8_t* key, std::int32_t key_count) override;
  bool GetFirstKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) override;
  bool GetLastKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) override;

  void InsertEntry(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                   std::int32_t child_page_no);
  void DeleteEntry(std::int32_t session, TTesselKeyPath& path, bool left_merge,
                   const std::uint8_t* merged_first_key);

 private:
  struct TChildRange {
    std::int32_t low;
    std::int32_t high;
  };
  // Children that may hold entries satisfying the operator.
  TChildRange ChildRange(TTesselSeekOperator op, const std::uint8_t* key,
                         std::int32_t key_count) const;
  // The child where the entry of (key, row) stands or goes, among the
  // children `range` (ChildRange of the key) names.
  std::int32_t ChildFor(std::int32_t session, const std::uint8_t* key, const TTesselRecordID& id,
                        TChildRange range) const;
  // Whether the first entry under child `c` is not after (key, row).
  bool ChildStartsAtOrBefore(std::int32_t session, std::int32_t c, const std::uint8_t* key,
                             const TTesselRecordID& id) const;
  // Raises 20031 for a node without entries.
  void CheckNotEmpty() const;
};

#endif  // MIROL_SQLENGINE_STORAGE_BTREE_PAGE_CONTROLLER_H
