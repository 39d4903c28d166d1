// The B-tree of an index file's current tag (index_tree.h): searches,
// changes with page splits, walks in key order and the checks that refuse a
// damaged tree, approximate positions and ranges.
#include "dbf/index/index_tree.h"

#include <algorithm>
#include <cstring>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"

namespace {

// A record's first byte: "*" for a deleted record.
constexpr uint8_t kDeletedFlag = '*';

// The pages above page on its chain: its depth below the root.
int DepthOf(const TIndexPage* page) {
  int depth = 0;
  for (const TIndexPage* above = page->Upper(); above != nullptr; above = above->Upper()) ++depth;
  return depth;
}

}  // namespace

TIndexPage* TIndexTree::Leaf() {
  TIndexPage* page = tag_.CurrentRoot();
  while (page != nullptr && page->Lower() != nullptr && page->PageNo() != 0 && page->IsInnerNode()) {
    page = page->Lower();
  }
  return page;
}

void TIndexTree::ReloadTag() {
  if (!store_.Shared() || tag_.CurrentRoot() == nullptr) return;
  tag_.ReloadTagHeader();
  TIndexPage* root = tag_.CurrentRoot();
  const int64_t root_no = tag_.StoredRootPageNo();
  if (root->PageNo() == root_no) {
    root->Reload();
  } else {
    root->LoadPage(root_no);
  }
}

TIndexPage* TIndexTree::LoadRoot() {
  TIndexPage* root = tag_.CurrentRoot();
  root->LoadPage(tag_.StoredRootPageNo());
  root->UpdateBounds();
  return root;
}

// Loads the child of page's current entry into the page object below.
TIndexPage* TIndexTree::Descend(TIndexPage* page, int& depth) {
  if (++depth > kMaxDepth) Damaged("the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
  const int64_t child = page->LowerPageNo();
  for (TIndexPage* above = page; above != nullptr; above = above->Upper()) {
    if (above->PageNo() == child) Damaged("page " + std::to_string(child) + " appears twice on one path");
  }
  TIndexPage& lower = page->LowerPage();
  lower.LoadPage(child);
  // Another program may have changed the page since it was loaded.
  if (store_.Shared()) lower.Reload();
  lower.UpdateBounds();
  return &lower;
}

// From page down to a leaf along the first (to_low) or last usable entries.
TIndexPage* TIndexTree::DescendEdge(TIndexPage* page, bool to_low) {
  int depth = DepthOf(page);
  while (true) {
    page->UpdateBounds();
    page->SetEntryNo(to_low ? page->LowIndex() : page->HighIndex());
    if (!page->IsInnerNode()) return page;
    if (page->EntryNo() < 0) page->SetEntryNo(0);
    page = Descend(page, depth);
  }
}

int TIndexTree::SearchPage(TIndexPage& page, const uint8_t* key, int64_t record_no, TSearchMode mode,
                           bool whole_page) {
  page.UpdateBounds();
  const bool inner = page.IsInnerNode();
  const int n = page.NumEntries();
  const int low = whole_page ? 0 : page.LowIndex();
  const int high = whole_page ? page.LastEntry() : page.HighIndex();
  if (!inner) {
    if (n == 0 || high < low) {
      page.SetEntryNo(std::max(low, 0));
      return 1;
    }
    if (CompareKeys(key, page.KeyAddressAt(high)) > 0) {
      page.SetEntryNo(high + 1);
      return 1;
    }
  }
  // The first entry that goes after the key: not less than it, or (when
  // inserting) greater, so a new key follows its equals. The right-most
  // pointer of an inner page stands above every key.
  int lo = low;
  int hi = inner ? high : high + 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = (inner && mid >= n) ? -1 : CompareKeys(key, page.KeyAddressAt(mid));
    const bool goes_after = mode == TSearchMode::kInsert ? c < 0 : c <= 0;
    if (goes_after) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  int entry = lo;
  page.SetEntryNo(entry);
  if (inner) return 0;
  if (entry > high) return 1;
  int result = CompareKeys(key, page.KeyAddressAt(entry));
  if (mode == TSearchMode::kRecord && result == 0 && record_no > 0) {
    while (entry <= high && CompareKeys(key, page.KeyAddressAt(entry)) == 0 &&
           page.RecordNoAt(entry) != record_no) {
      ++entry;
    }
    page.SetEntryNo(entry);
    if (entry > high) return 1;
    result = CompareKeys(key, page.KeyAddressAt(entry));
    if (result == 0 && page.RecordNoAt(entry) != record_no) result = -1;
  }
  return result;
}

bool TIndexTree::IsFull(TIndexPage& page) {
  return page.NumEntries() >= (page.IsInnerNode() ? MaxKeys() - 1 : MaxKeys());
}

int TIndexTree::FindKey(const uint8_t* key, int64_t record_no, TSearchMode mode, bool inserting) {
  if (store_.Shared()) ReloadTag();
  TIndexPage* page = LoadRoot();
  int depth = 0;
  int result = 0;
  while (true) {
    result = SearchPage(*page, key, record_no, mode, inserting);
    if (inserting && IsFull(*page)) {
      Split(*page);
      // The root may have changed; the page object now holds the half the
      // position lies in.
    }
    if (!page->IsInnerNode()) break;
    page = Descend(page, depth);
  }
  // A leaf below the key: go on in the leaves to the right. Each leaf is
  // entered once: in a damaged tree whose inner pages name the same leaves
  // again and again the carry from page to page would otherwise run through
  // every combination of their entries, which has no practical end.
  if (!inserting && result > 0) {
    std::unordered_set<int64_t> entered = {page->PageNo()};
    const int64_t nodes = NodeCount();
    while (result > 0) {
      TIndexPage* above = page->Upper();
      while (above != nullptr && above->EntryNo() >= above->HighIndex()) above = above->Upper();
      if (above == nullptr) break;
      above->SetEntryNo(above->EntryNo() + 1);
      int above_depth = DepthOf(above);
      page = DescendEdge(Descend(above, above_depth), true);
      if (!entered.insert(page->PageNo()).second) {
        Damaged("page " + std::to_string(page->PageNo()) + " is reached twice in one search");
      }
      if (static_cast<int64_t>(entered.size()) > nodes) Damaged("a search enters more pages than the file holds");
      result = SearchPage(*page, key, record_no, mode, false);
    }
  }
  position_ = (page->EntryNo() <= page->HighIndex() && page->NumEntries() > 0) ? TPosition::kOnEntry
                                                                               : TPosition::kEof;
  ComputeWeights();
  return result;
}

void TIndexTree::Split(TIndexPage& page) {
  // A root first gets a new, empty root above it.
  if (page.Upper() == nullptr) tag_.NewRootAbove();
  TIndexPage& parent = *page.Upper();
  const bool inner = page.IsInnerNode();
  const int c = page.NumEntries();
  int k = c / 2 + ((inner && c % 2 == 1) ? 1 : 0);
  int r = c - k;
  const int pos = page.EntryNo();
  if (k < r && pos > k) {
    ++k;
    --r;
  } else if (r < k && pos < k) {
    --k;
    ++r;
  }
  if (IsFull(parent)) AssertionFailure(3);
  const int64_t new_page_no = tag_.AllocatePage();
  const int64_t old_page_no = page.PageNo();

  // The right half: entries k .. c - 1 with the pointer word after them.
  std::vector<uint8_t> right(static_cast<size_t>(store_.Rules().page_bytes + TIndexPageStore::kPageSlack), 0);
  const auto page_header = static_cast<size_t>(page.EntryAddress(0) - page.Buffer());
  std::memcpy(right.data() + page_header, page.EntryAddress(k),
              static_cast<size_t>((c - k + 1) * EntryLength()));
  WriteU32Le(right.data(), static_cast<uint32_t>(r));

  // The left half keeps entries 0 .. k - 1.
  std::vector<uint8_t> left_key(static_cast<size_t>(KeyLength()));
  std::memcpy(left_key.data(), page.KeyAddressAt(k - 1), left_key.size());
  if (inner) {
    page.SetNumEntries(k - 1);
  } else {
    page.SetNumEntries(k);
    page.SetEntryPointersAt(k, 0, 0);
  }
  // Beyond the kept entries the page is cleared, so no stale bytes reach
  // the file.
  std::fill(page.EntryAddress(k) + (inner ? EntryLength() : 0), page.Buffer() + store_.Rules().page_bytes + TIndexPageStore::kPageSlack, 0);
  page.MarkModified();

  // The parent: a new entry for the left page, the next one to the right.
  const int e = parent.EntryNo();
  const int pn = parent.NumEntries();
  std::memmove(parent.EntryAddress(e + 1), parent.EntryAddress(e), static_cast<size_t>((pn - e + 1) * EntryLength()));
  std::memcpy(parent.KeyAddressAt(e), left_key.data(), left_key.size());
  parent.SetEntryPointersAt(e, 0, old_page_no);
  parent.SetEntryPointersAt(e + 1, 0, new_page_no);
  parent.SetNumEntries(pn + 1);

  if (pos >= k) {
    page.WritePage();
    page.NewPage(new_page_no);
    std::memcpy(page.Buffer(), right.data(), right.size());
    page.SetEntryNo(pos - k);
    parent.SetEntryNo(e + 1);
  } else {
    store_.WritePageBytes(new_page_no, right.data());
    parent.SetEntryNo(e);
  }
  page.MarkModified();
  page.UpdateBounds();
  parent.UpdateBounds();
}

void TIndexTree::SetParentKeys(TIndexPage& page) {
  TIndexPage* child = &page;
  std::vector<uint8_t> key(static_cast<size_t>(KeyLength()));
  std::memcpy(key.data(), page.KeyAddressAt(page.LastEntry()), key.size());
  while (TIndexPage* parent = child->Upper()) {
    std::memcpy(parent->KeyAddressAt(parent->EntryNo()), key.data(), key.size());
    parent->MarkModified();
    if (parent->EntryNo() != parent->NumEntries()) break;
    child = parent;
  }
}

void TIndexTree::InsertEntry(TIndexPage& page, const uint8_t* key, int64_t record_no, int64_t child) {
  const int n = page.NumEntries();
  const int pos = page.EntryNo();
  if (IsFull(page) || pos < 0 || pos > n) AssertionFailure(3);
  std::memmove(page.EntryAddress(pos + 1), page.EntryAddress(pos), static_cast<size_t>((n - pos + 1) * EntryLength()));
  if (key != nullptr) {
    std::memcpy(page.KeyAddressAt(pos), key, static_cast<size_t>(KeyLength()));
  } else {
    std::fill(page.KeyAddressAt(pos), page.KeyAddressAt(pos) + KeyLength(), 0);
  }
  page.SetEntryPointersAt(pos, record_no, child);
  page.SetNumEntries(n + 1);
  if (pos == n && page.Upper() != nullptr) SetParentKeys(page);
  page.MarkModified();
}

void TIndexTree::DeleteEntry(TIndexPage& page) {
  const int n = page.NumEntries();
  const bool inner = page.IsInnerNode();
  const int pos = page.EntryNo();
  if (pos < 0 || pos > (inner ? n : n - 1)) AssertionFailure(5);
  const bool empties = inner ? n == 0 : n == 1;
  if (empties) {
    if (page.Upper() != nullptr) {
      DeleteEntry(*page.Upper());
      return;
    }
    // The root becomes an empty leaf.
    std::fill(page.Buffer(), page.Buffer() + store_.Rules().page_bytes + TIndexPageStore::kPageSlack, 0);
    page.MarkModified();
    page.SetEntryNo(0);
    return;
  }
  const int last = inner ? n : n - 1;
  std::memmove(page.EntryAddress(pos), page.EntryAddress(pos + 1), static_cast<size_t>((n - pos) * EntryLength()));
  page.SetNumEntries(n - 1);
  // The entry after the new last one is not used any more.
  if (!inner) page.SetEntryPointersAt(n - 1, 0, 0);
  if (pos == last && page.Upper() != nullptr) SetParentKeys(page);
  page.SetEntryNo(std::min(pos, page.LastEntry() < 0 ? 0 : page.LastEntry()));
  page.MarkModified();
}

void TIndexTree::InsertKey(int64_t record_no, const uint8_t* built) {
  std::vector<uint8_t> key(built, built + KeyLength());
  const TSearchMode mode = tag_.UniqueMode() != 0 ? TSearchMode::kFirst : TSearchMode::kInsert;
  const int result = FindKey(key.data(), record_no, mode, true);
  TIndexPage* leaf = Leaf();
  const bool exists = result == 0 && leaf->EntryNo() < leaf->NumEntries();
  if (exists && tag_.UniqueMode() == 2) {
    std::string text(reinterpret_cast<const char*>(key.data()), key.size());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    DbfError(kMsgKeyViolation, {tag_.CurrentTagName(), std::to_string(leaf->RecordNo()), text});
  }
  if (exists && tag_.UniqueMode() == 1) return;
  InsertEntry(*leaf, key.data(), record_no, 0);
  position_ = TPosition::kOnEntry;
}

void TIndexTree::DeleteKey(int64_t record_no, const uint8_t* built) {
  std::vector<uint8_t> key(built, built + KeyLength());
  TIndexPage* leaf = Leaf();
  const bool on_record = position_ == TPosition::kOnEntry && leaf != nullptr && leaf->PageNo() != 0 &&
                         leaf->EntryNo() < leaf->NumEntries() && leaf->RecordNo() == record_no &&
                         !store_.Shared();
  if (!on_record) {
    if (FindKey(key.data(), record_no, TSearchMode::kRecord, false) != 0) return;
    leaf = Leaf();
    if (leaf->EntryNo() >= leaf->NumEntries() || leaf->RecordNo() != record_no) return;
  }
  DeleteEntry(*leaf);
  // The entry that followed takes the deleted one's place: the first entry
  // from the deleted key on.
  FindKey(key.data(), 0, TSearchMode::kFirst, false);
}

int TIndexTree::Find(int64_t record_no, const uint8_t* key) {
  const TSearchMode mode = record_no > 0 ? TSearchMode::kRecord : TSearchMode::kFirst;
  return FindKey(key, record_no, mode, false);
}

bool TIndexTree::CompareToCurrent(const uint8_t* key) {
  if (position_ != TPosition::kOnEntry) return false;
  TIndexPage* leaf = Leaf();
  return CompareKeys(key, leaf->KeyAddress()) == 0;
}

const uint8_t* TIndexTree::CurrentKey() {
  if (position_ != TPosition::kOnEntry) return nullptr;
  return Leaf()->KeyAddress();
}

void TIndexTree::First() {
  if (tag_.CurrentRoot() == nullptr || KeyLength() == 0) {
    position_ = TPosition::kBof;
    return;
  }
  if (store_.Shared()) ReloadTag();
  DescendEdge(LoadRoot(), true);
  position_ = TPosition::kBof;
  ComputeWeights();
}

void TIndexTree::Last() {
  if (tag_.CurrentRoot() == nullptr || KeyLength() == 0) {
    position_ = TPosition::kEof;
    return;
  }
  if (store_.Shared()) ReloadTag();
  DescendEdge(LoadRoot(), false);
  position_ = TPosition::kEof;
  ComputeWeights();
}

bool TIndexTree::ContinuesWalk(int direction) {
  if (direction != walk_direction_ || position_ != TPosition::kOnEntry) return false;
  const TIndexPage* leaf = Leaf();
  return leaf->PageNo() == walk_leaf_ && leaf->EntryNo() == walk_entry_;
}

void TIndexTree::BeginWalkStep(int direction, bool continuing) {
  const TIndexPage* leaf = Leaf();
  if (!continuing) {
    tag_.CheckTagKeys();
    walked_leaves_.clear();
    walk_steps_ = 0;
    walk_direction_ = direction;
    // From one end of the tag, with no range, the walk must meet every
    // record the tag holds a key of.
    walk_full_ = !range_set_ && position_ == (direction > 0 ? TPosition::kBof : TPosition::kEof);
    walk_records_.assign(walk_full_ ? static_cast<size_t>(table_.IndexedRecordCount() / 64 + 1) : 0, 0);
    walk_record_count_ = 0;
  }
  walked_leaves_.insert(leaf->PageNo());
  // Re-finding the position in a shared file (Resync) may move it anywhere;
  // in a tree whose keys are out of order it moves back again and again,
  // within one leaf as well as across leaves. One pass takes no more steps
  // than the file has room for keys.
  if (++walk_steps_ > KeyCapacity()) Damaged("a walk takes more steps than the file holds keys");
}

void TIndexTree::EndWalkStep(bool moved) {
  walk_leaf_ = Leaf()->PageNo();
  walk_entry_ = Leaf()->EntryNo();
  if (!walk_full_) return;
  if (moved) {
    NoteWalkedRecord(Leaf()->RecordNo());
  } else {
    FinishFullWalk();
  }
}

int64_t TIndexTree::NodeCount() const { return store_.NodeCount(); }

int64_t TIndexTree::KeyCapacity() const { return NodeCount() * MaxKeys(); }

void TIndexTree::EnterLeaf(const TIndexPage& leaf) {
  if (!walked_leaves_.insert(leaf.PageNo()).second) {
    Damaged("page " + std::to_string(leaf.PageNo()) + " is reached twice in one walk");
  }
}

// One entry forward through the leaves; false at the end.
bool TIndexTree::StepForward() {
  TIndexPage* leaf = Leaf();
  leaf->SetEntryNo(leaf->EntryNo() + 1);
  while (leaf->EntryNo() > leaf->HighIndex()) {
    TIndexPage* above = leaf->Upper();
    while (above != nullptr && above->EntryNo() >= above->HighIndex()) above = above->Upper();
    if (above == nullptr) {
      leaf->SetEntryNo(leaf->HighIndex() + 1);
      return false;
    }
    above->SetEntryNo(above->EntryNo() + 1);
    int depth = DepthOf(above);
    leaf = DescendEdge(Descend(above, depth), true);
    EnterLeaf(*leaf);
  }
  return true;
}

bool TIndexTree::StepBackward() {
  TIndexPage* leaf = Leaf();
  leaf->SetEntryNo(leaf->EntryNo() - 1);
  while (leaf->EntryNo() < leaf->LowIndex() || leaf->EntryNo() < 0) {
    TIndexPage* above = leaf->Upper();
    while (above != nullptr && above->EntryNo() <= above->LowIndex()) above = above->Upper();
    if (above == nullptr) {
      leaf->SetEntryNo(leaf->LowIndex());
      return false;
    }
    above->SetEntryNo(above->EntryNo() - 1);
    int depth = DepthOf(above);
    leaf = DescendEdge(Descend(above, depth), false);
    EnterLeaf(*leaf);
  }
  return true;
}

// The record a step of a full walk landed on: one met twice would be read
// twice in the tag's order.
void TIndexTree::NoteWalkedRecord(int64_t record_no) {
  const auto word = static_cast<size_t>(record_no / 64);
  const uint64_t bit = uint64_t{1} << (record_no % 64);
  if (word >= walk_records_.size()) walk_records_.resize(word + 1, 0);
  if ((walk_records_[word] & bit) != 0) {
    Damaged("record " + std::to_string(record_no) + " is reached twice in one walk");
  }
  walk_records_[word] |= bit;
  ++walk_record_count_;
}

// The end of a full walk: a live record the walk did not meet has no key
// where the tree leads (a key count lowered in an inner page or a leaf, a
// pointer or record number changed), and the walk left it out. A unique
// tag keeps only the first record of each key; deleted records may have no
// key, as deleting removes them.
void TIndexTree::FinishFullWalk() {
  walk_full_ = false;
  if (tag_.UniqueMode() == 1) return;
  const int64_t count = table_.IndexedRecordCount();
  record_buffer_.assign(static_cast<size_t>(std::max(table_.FieldSource().RecordSize(), 1)), 0);
  for (int64_t record_no = 1; record_no <= count; ++record_no) {
    const auto word = static_cast<size_t>(record_no / 64);
    if (word < walk_records_.size() && (walk_records_[word] & (uint64_t{1} << (record_no % 64))) != 0) continue;
    if (!table_.ReadIndexedRecord(record_no, record_buffer_.data()) || record_buffer_[0] == kDeletedFlag) continue;
    Damaged("a walk through it reaches " + std::to_string(walk_record_count_) + " of the table's " +
            std::to_string(count) + " records (record " + std::to_string(record_no) + " has no key in it)");
  }
}

// The entry a step landed on, against the one it left (walk_key_, when
// has_last): a key that goes back, or a record the table does not hold,
// means the tree is damaged; walked on, it gave a wrong set of records.
void TIndexTree::CheckStep(int direction, bool has_last) {
  TIndexPage* leaf = Leaf();
  const int64_t record_no = leaf->RecordNo();
  const std::string place = "entry " + std::to_string(leaf->EntryNo()) + " of page " + std::to_string(leaf->PageNo());
  if (record_no < 1 || record_no > table_.IndexedRecordCount()) {
    Damaged(place + " names record " + std::to_string(record_no) + ", the table holds " +
            std::to_string(table_.IndexedRecordCount()));
  }
  if (has_last && CompareKeys(walk_key_.data(), leaf->KeyAddress()) * direction > 0) {
    Damaged("the key of " + place + " is out of order");
  }
  walk_key_.assign(leaf->KeyAddress(), leaf->KeyAddress() + KeyLength());
}

bool TIndexTree::Next() {
  if (tag_.CurrentRoot() != nullptr && KeyLength() == 0) tag_.CheckTagKeys();
  if (tag_.CurrentRoot() == nullptr || position_ == TPosition::kEof) {
    position_ = TPosition::kEof;
    return false;
  }
  const bool continuing = ContinuesWalk(+1);
  Resync();
  const int64_t old_record = position_ == TPosition::kOnEntry ? CurrentRecordNo() : -1;
  bool has_last = position_ == TPosition::kOnEntry;
  if (has_last) walk_key_.assign(Leaf()->KeyAddress(), Leaf()->KeyAddress() + KeyLength());
  bool moved = true;
  if (position_ == TPosition::kBof) {
    TIndexPage* leaf = Leaf();
    leaf->SetEntryNo(leaf->LowIndex() - 1);
  }
  BeginWalkStep(+1, continuing);
  do {
    moved = StepForward();
    if (moved) CheckStep(+1, has_last);
    has_last = true;
  } while (moved && Leaf()->RecordNo() == old_record);
  EndWalkStep(moved);
  position_ = moved ? TPosition::kOnEntry : TPosition::kEof;
  ComputeWeights();
  return moved;
}

bool TIndexTree::Prev() {
  if (tag_.CurrentRoot() != nullptr && KeyLength() == 0) tag_.CheckTagKeys();
  if (tag_.CurrentRoot() == nullptr || position_ == TPosition::kBof) {
    position_ = TPosition::kBof;
    return false;
  }
  const bool continuing = ContinuesWalk(-1);
  Resync();
  const int64_t old_record = position_ == TPosition::kOnEntry ? CurrentRecordNo() : -1;
  bool has_last = position_ == TPosition::kOnEntry;
  if (has_last) walk_key_.assign(Leaf()->KeyAddress(), Leaf()->KeyAddress() + KeyLength());
  bool moved = true;
  if (position_ == TPosition::kEof) {
    TIndexPage* leaf = Leaf();
    leaf->SetEntryNo(leaf->HighIndex() + 1);
  }
  BeginWalkStep(-1, continuing);
  do {
    moved = StepBackward();
    if (moved) CheckStep(-1, has_last);
    has_last = true;
  } while (moved && Leaf()->RecordNo() == old_record);
  EndWalkStep(moved);
  position_ = moved ? TPosition::kOnEntry : TPosition::kBof;
  ComputeWeights();
  return moved;
}

void TIndexTree::Resync() {
  if (!store_.Shared()) return;
  if (position_ == TPosition::kBof) {
    First();
    return;
  }
  if (position_ == TPosition::kEof) {
    Last();
    return;
  }
  TIndexPage* leaf = Leaf();
  const int64_t record_no = leaf->RecordNo();
  const int64_t page_no = leaf->PageNo();
  const int entry = leaf->EntryNo();
  std::vector<uint8_t> key(leaf->KeyAddress(), leaf->KeyAddress() + KeyLength());
  walk_path_.clear();
  for (const TIndexPage* above = leaf->Upper(); above != nullptr; above = above->Upper()) {
    walk_path_.emplace_back(above->PageNo(), above->EntryNo());
  }
  if (FindKey(key.data(), record_no, TSearchMode::kRecord, false) == 0) {
    // Found on the same leaf, the entry has one way down from the root in a
    // sound tree. Another way means inner pages name the leaf twice, and the
    // walk would go on from the other one, leaving records out.
    TIndexPage* found = Leaf();
    if (found->PageNo() != page_no) return;
    size_t level = 0;
    for (const TIndexPage* above = found->Upper(); above != nullptr; above = above->Upper(), ++level) {
      if (level >= walk_path_.size() || walk_path_[level] != std::make_pair(above->PageNo(), above->EntryNo())) {
        Damaged("page " + std::to_string(page_no) + " is reached from two entries of the tree");
      }
    }
    return;
  }
  // Another program may have moved or removed the entry. When it still
  // stands where it was, the search by its own key missed it: the keys on
  // the way are out of order, and the walk would go on from wherever the
  // search ended, skipping or repeating records.
  if (EntryStillAt(page_no, entry, record_no, key.data())) {
    Damaged("the key of entry " + std::to_string(entry) + " of page " + std::to_string(page_no) +
            " is not found where the keys order it");
  }
  GotoRecordNo(record_no);
}

// Whether page page_no, read afresh, holds record_no with key at entry. The
// record number and the key lie at 8 and 12 + i * entry length in leaves of
// both kinds.
bool TIndexTree::EntryStillAt(int64_t page_no, int entry, int64_t record_no, const uint8_t* key) {
  std::vector<uint8_t> page(static_cast<size_t>(store_.Rules().page_bytes) + TIndexPageStore::kPageSlack, 0);
  store_.ReadPageBytes(page_no, page.data());
  const int64_t at = 8 + static_cast<int64_t>(entry) * EntryLength();
  if (entry < 0 || entry >= static_cast<int64_t>(ReadU32Le(page.data())) || at + 4 + KeyLength() > store_.Rules().page_bytes) {
    return false;
  }
  return ReadU32Le(page.data() + at) == record_no &&
         std::memcmp(page.data() + at + 4, key, static_cast<size_t>(KeyLength())) == 0;
}

int64_t TIndexTree::CurrentRecordNo() {
  if (position_ != TPosition::kOnEntry) return 0;
  TIndexPage* leaf = Leaf();
  if (leaf == nullptr || leaf->EntryNo() < leaf->LowIndex() || leaf->EntryNo() > leaf->HighIndex()) return 0;
  return leaf->RecordNo();
}

bool TIndexTree::GotoRecordNo(int64_t record_no) {
  if (record_no == 0) {
    First();
    return true;
  }
  if (record_no == kLastRecordNo) {
    Last();
    return true;
  }
  if (position_ == TPosition::kOnEntry && CurrentRecordNo() == record_no) return true;
  record_buffer_.assign(static_cast<size_t>(std::max(table_.FieldSource().RecordSize(), 1)), 0);
  if (!table_.ReadIndexedRecord(record_no, record_buffer_.data())) return false;
  const uint8_t* built = tag_.BuildKey(record_buffer_.data());
  std::vector<uint8_t> key(built, built + KeyLength());
  return FindKey(key.data(), record_no, TSearchMode::kRecord, false) == 0;
}

void TIndexTree::ComputeWeights() {
  TIndexPage* leaf = Leaf();
  if (leaf == nullptr) return;
  int64_t weight = 1;
  for (TIndexPage* page = leaf; page != nullptr; page = page->Upper()) {
    page->SetWeight(weight);
    weight = std::min<int64_t>(weight * MaxKeys(), int64_t{1} << 40);
  }
}

int64_t TIndexTree::ApproximateRecNo() {
  if (position_ == TPosition::kBof) return 0;
  if (position_ == TPosition::kEof) return kLastRecordNo;
  int64_t n = 1;
  for (TIndexPage* page = tag_.CurrentRoot(); page != nullptr; page = page->Lower()) {
    n += static_cast<int64_t>(page->EntryNo()) * page->Weight();
    if (!page->IsInnerNode()) break;
  }
  return n;
}

int64_t TIndexTree::ApproximateRecordCount() {
  TIndexPage* root = tag_.CurrentRoot();
  if (root == nullptr || root->PageNo() == 0) return 0;
  ComputeWeights();
  // Every page weighted as full overstates a deep, thin tree without bound
  // (a damaged one whose inner pages all name one child read as two
  // thousand million records): no more keys can be counted than the file's
  // nodes have room for.
  return std::min(root->Weight() * (root->HighIndex() + 1), KeyCapacity());
}

void TIndexTree::SetApproximateRecNo(int64_t n) {
  if (tag_.CurrentRoot() == nullptr || KeyLength() == 0) return;
  TIndexPage* page = LoadRoot();
  ComputeWeights();
  int64_t rest = std::max<int64_t>(n - 1, 0);
  int depth = 0;
  while (true) {
    if (page->Weight() <= 0) AssertionFailure(7);
    const int64_t entry = rest / page->Weight();
    rest -= std::min<int64_t>(entry, page->HighIndex()) * page->Weight();
    page->SetEntryNo(static_cast<int>(std::clamp<int64_t>(entry, page->LowIndex(), std::max(page->HighIndex(), 0))));
    if (!page->IsInnerNode()) break;
    page = Descend(page, depth);
  }
  position_ = page->NumEntries() > 0 ? TPosition::kOnEntry : TPosition::kEof;
  ComputeWeights();
}

void TIndexTree::SetRangeLow() {
  range_set_ = true;
  for (TIndexPage* page = tag_.CurrentRoot(); page != nullptr; page = page->Lower()) {
    page->SetLowBound(page->PageNo(), page->EntryNo());
    page->UpdateBounds();
    if (!page->IsInnerNode()) break;
  }
}

void TIndexTree::SetRangeHigh() {
  range_set_ = true;
  for (TIndexPage* page = tag_.CurrentRoot(); page != nullptr; page = page->Lower()) {
    page->SetHighBound(page->PageNo(), page->EntryNo());
    page->UpdateBounds();
    if (!page->IsInnerNode()) break;
  }
}

void TIndexTree::ClearRange() {
  range_set_ = false;
  for (TIndexPage* page = tag_.CurrentRoot(); page != nullptr; page = page->Lower()) {
    page->ClearBounds();
    page->UpdateBounds();
  }
}

void TIndexTree::AssertionFailure(int check) const {
  DbfError(kMsgIndexAssertion, {std::to_string(check)});
}
