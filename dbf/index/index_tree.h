// TIndexTree: the B-tree operations on the current tag of an index file:
// searching, inserting and deleting keys with page splits, walking the keys
// in order with the checks that refuse a damaged tree, approximate
// positions and ranges. Page layouts are in index_page.h; the tag (its root
// page, key length, key comparison and new pages) belongs to the index file
// (index_file.h), which the tree sees only as TIndexTreeTag.
//
// Invariants between calls:
//   1. The loaded pages form one chain from the tag's root to a leaf; the
//      position (BOF, on an entry, EOF) is the leaf's entry.
//   2. Every key of an inner entry is the greatest key of its subtree; a
//      search descends into the first entry whose key is not less than the
//      key sought.
//   3. A walk (Next, Prev) goes on only from where its last step ended; any
//      other move begins a new one (see the walk's state below).
//
// What a walk checks (EDbfError of kind kIndexDamaged, naming the file and
// the tag): as it begins, a key length above 0 and the key type and length
// the tag's expression gives; on every entry it steps onto, its key in
// order after the one before, its record within the table and not met
// before in the walk, its leaf not entered before in the walk, and an entry
// that a search by its own key cannot find where it stands. A walk from one
// end to the other with no range must have met every live record of the
// table (a unique tag keeps only the first record of each key). Searches
// refuse a path longer than 32 pages or meeting a page twice.
//
// Thread safety: as its index file, one thread at a time.
#ifndef MIROL_DBF_INDEX_TREE_H
#define MIROL_DBF_INDEX_TREE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dbf/index/index_page.h"
#include "dbf/index/index_table.h"

inline constexpr std::string_view kMsgKeyViolation =
    "Key violation. (Key already present in file).\r\nIndex: %s\r\nRecord=%s Key='%s'.";
inline constexpr std::string_view kMsgIndexAssertion = "Assertion failure (DbfIndexFile, check %s)";

//! What the tree needs of the tag it works on; the index file implements it
//! for its current tag.
class TIndexTreeTag {
 public:
  virtual ~TIndexTreeTag() = default;
  //! The root page object of the current tag, owning the chain below;
  //! nullptr when no tag is current.
  virtual TIndexPage* CurrentRoot() = 0;
  //! The root page number the tag header gives.
  virtual int64_t StoredRootPageNo() const = 0;
  //! A new, empty root above the current one, its one pointer leading to
  //! the old root; the tag header names it.
  virtual TIndexPage& NewRootAbove() = 0;
  //! A new page number for the current tag.
  virtual int64_t AllocatePage() = 0;
  //! Reads the tag header again (another program may have changed it).
  virtual void ReloadTagHeader() = 0;
  virtual int KeyLength() const = 0;
  //! 0 none, 1 unique, 2 distinct.
  virtual int UniqueMode() const = 0;
  virtual int CompareKeys(const uint8_t* a, const uint8_t* b) const = 0;
  //! The key of a record for the current tag.
  virtual const uint8_t* BuildKey(const uint8_t* record) = 0;
  //! Refuses a tag whose key length or type its expression cannot give.
  virtual void CheckTagKeys() = 0;
  virtual std::string CurrentTagName() const = 0;
};

class TIndexTree {
 public:
  static constexpr int kMaxDepth = 32;
  static constexpr int64_t kLastRecordNo = 2147483647;

  //! tag, store and table must outlive the tree.
  TIndexTree(TIndexTreeTag& tag, TIndexPageStore& store, TIndexTable& table)
      : tag_(tag), store_(store), table_(table) {}
  TIndexTree(const TIndexTree&) = delete;
  TIndexTree& operator=(const TIndexTree&) = delete;

  // ---- Changing keys of the current tag ----
  //! Inserts key for the record; a unique tag keeps an existing key alone,
  //! a distinct one refuses it (kMsgKeyViolation).
  void InsertKey(int64_t record_no, const uint8_t* key);
  //! Removes the record's entry of key, when there is one.
  void DeleteKey(int64_t record_no, const uint8_t* key);

  // ---- Searching and moving ----
  //! Searches key (and with record_no > 0 the entry of that record);
  //! 0 when found, else the sign of key against the entry reached.
  int Find(int64_t record_no, const uint8_t* key);
  bool CompareToCurrent(const uint8_t* key);
  //! The key of the current entry; null before the first and after the last.
  const uint8_t* CurrentKey();
  void First();
  void Last();
  bool Next();
  bool Prev();
  //! The record of the current entry; 0 before the first and after the last.
  int64_t CurrentRecordNo();
  //! 0: First; kLastRecordNo: Last; else the entry of record n, found by its
  //! key. False when the record has no entry.
  bool GotoRecordNo(int64_t record_no);
  bool AtBof() const { return position_ == TPosition::kBof; }
  bool AtEof() const { return position_ == TPosition::kEof; }

  // ---- Approximate positions and ranges ----
  int64_t ApproximateRecNo();
  void SetApproximateRecNo(int64_t n);
  int64_t ApproximateRecordCount();
  void SetRangeLow();
  void SetRangeHigh();
  void ClearRange();

 private:
  enum class TPosition : uint8_t { kBof, kOnEntry, kEof };
  enum class TSearchMode : uint8_t { kInsert, kFirst, kRecord };

  // The tag's rules, as its index file gives them.
  int KeyLength() const { return tag_.KeyLength(); }
  int CompareKeys(const uint8_t* a, const uint8_t* b) const { return tag_.CompareKeys(a, b); }
  int MaxKeys() const { return store_.Rules().max_keys; }
  int EntryLength() const { return store_.Rules().entry_length; }
  [[noreturn]] void Damaged(const std::string& reason) const { store_.Damaged(reason); }
  [[noreturn]] void AssertionFailure(int check) const;

  // Pages.
  TIndexPage* Leaf();
  void ReloadTag();
  TIndexPage* LoadRoot();
  TIndexPage* Descend(TIndexPage* page, int& depth);
  TIndexPage* DescendEdge(TIndexPage* page, bool to_low);
  //! The nodes the file has room for (at least 1): a bound on the pages one
  //! search enters.
  int64_t NodeCount() const;
  //! Keys the file's nodes have room for: a bound on any count or walk.
  int64_t KeyCapacity() const;

  // Searching and changing.
  int SearchPage(TIndexPage& page, const uint8_t* key, int64_t record_no, TSearchMode mode, bool whole_page);
  int FindKey(const uint8_t* key, int64_t record_no, TSearchMode mode, bool inserting);
  bool IsFull(TIndexPage& page);
  void Split(TIndexPage& page);
  void InsertEntry(TIndexPage& page, const uint8_t* key, int64_t record_no, int64_t child);
  void DeleteEntry(TIndexPage& page);
  void SetParentKeys(TIndexPage& page);

  // Walking.
  bool StepForward();
  bool StepBackward();
  bool ContinuesWalk(int direction);
  void BeginWalkStep(int direction, bool continuing);
  void EndWalkStep(bool moved);
  void NoteWalkedRecord(int64_t record_no);
  void FinishFullWalk();
  void EnterLeaf(const TIndexPage& leaf);
  void CheckStep(int direction, bool has_last);
  bool EntryStillAt(int64_t page_no, int entry, int64_t record_no, const uint8_t* key);
  void Resync();
  void ComputeWeights();

  TIndexTreeTag& tag_;
  TIndexPageStore& store_;
  TIndexTable& table_;

  TPosition position_ = TPosition::kBof;
  bool range_set_ = false;                 // a low or high range bound is set
  std::vector<uint8_t> record_buffer_;     // a record read to find its entry, reused

  // The leaves a walk in one direction has entered since it began, and its
  // steps; a damaged tree whose inner pages name one leaf again, or whose
  // keys are out of order so that re-finding the position moves it back,
  // would otherwise walk without end. A walk begins afresh when its
  // direction changes or the position was set by anything but a step (it
  // is no longer where the last step ended); re-finding the position
  // inside a step does not begin a new one.
  std::unordered_set<int64_t> walked_leaves_;
  int walk_direction_ = 0;    // +1 forward, -1 backward, 0 no walk yet
  int64_t walk_leaf_ = -1;    // the leaf the last step ended on
  int walk_entry_ = -1;       // and its entry there
  int64_t walk_steps_ = 0;    // steps since the walk began
  std::vector<uint8_t> walk_key_;  // the key of the entry a step left, reused
  std::vector<std::pair<int64_t, int>> walk_path_;  // page and entry above the leaf, re-found by Resync
  // A walk from one end of the tag with no range is full: it meets every
  // live record once, and is refused at its end when it did not.
  bool walk_full_ = false;
  std::vector<uint64_t> walk_records_;  // one bit per record met by the full walk
  int64_t walk_record_count_ = 0;       // records the full walk met
};

#endif  // MIROL_DBF_INDEX_TREE_H
