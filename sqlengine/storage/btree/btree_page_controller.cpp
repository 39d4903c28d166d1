// The per-page algorithms of the B-tree; the rules are listed in the header
// and the page layout and tree invariants in btree_page.h.
#include "sqlengine/storage/btree/btree_page_controller.h"

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/btree/btree_page.h"
#include "sqlengine/storage/base/exception.h"

namespace {

using TOp = TTesselSeekOperator;
using TMode = TTesselBTreePageController::TSearchMode;

// Room for any key on the stack, so no key copy allocates.
struct TKeyBuffer {
  // Sized by the stored limit, 4078 / 2 - 6 = 2033 bytes, and not by the 1353 allowed for new
  // indexes, because merges also copy keys of older, wider indexes.
  alignas(8) std::uint8_t bytes[kTesselMaxStoredKeySize];
};

// Raised when the path does not fit the page being changed; going on would put a separator into
// the wrong entry.
[[noreturn]] void RaisePathEntry(std::int32_t page_no) { throw ETesselException(kIndexPathEntry20032, {page_no}); }

}  // namespace

// ---- Shared by both kinds ---------------------------------------------------

TTesselBTreePageController::TSearch TTesselBTreePageController::Search(
    const std::uint8_t* key, std::int32_t low, TSearchMode mode, std::int32_t key_count) const {
  const TTesselBTreeKeyRef& ref = page_.KeyRef();
  const std::int32_t count = page_.GetCount();
  // The position is 0 here even when the search was to start at 1. ChildRange would make child -1
  // of it, so empty nodes must be ruled out before.
  if (count == 0) return {0, false};
  // Nodes pass 1 to leave out entry 0, whose key bounds nothing and may be zeros.
  std::int32_t lo = low;
  // Stops at whichever equal entry the bisection meets first, which in a run of equal keys need be
  // neither its first nor its last.
  if (mode == TMode::kAny) {
    std::int32_t hi = count - 1;
    while (lo <= hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      const int order = ref.Compare(key, page_.GetEntry(mid), key_count);
      if (order < 0) {
        hi = mid - 1;
      } else if (order > 0) {
        lo = mid + 1;
      } else {
        return {mid, true};
      }
    }
    return {lo, false};
  }
  // The first match is the lower bound, the last match the entry before the
  // upper bound; without a match both are the insertion point.
  std::int32_t hi = count;
  // With keys 3 5 5 8 and key 5, the bounds close in from 0..4 over 0..2 and 0..1 to position 1,
  // the first 5. Key 6 ends at 3, not found.
  if (mode == TMode::kFirst) {
    while (lo < hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      if (ref.Compare(page_.GetEntry(mid), key, key_count) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // When every entry is smaller, lo equals the count and there is no entry to compare.
    return {lo, lo < count && ref.Compare(key, page_.GetEntry(lo), key_count) == 0};
  }
  // With keys 3 5 5 8 and key 5 this loop ends at 3, the first greater entry, so the match
  // reported is entry 2.
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (ref.Compare(key, page_.GetEntry(mid), key_count) < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  // Testing against low keeps a node search from taking entry 0 for a match.
  if (lo > low && ref.Compare(key, page_.GetEntry(lo - 1), key_count) == 0) return {lo - 1, true};
  return {lo, false};
}

// Called after an insert has left one entry too many. The root has no parent to take a separator,
// so it is split in another way.
void TTesselBTreePageController::Split(std::int32_t session, TTesselKeyPath& path) {
  if (page_.IsRoot()) {
    SplitRoot(session, path);
  } else {
    SplitPage(session, path);
  }
}

// The root keeps its number: its entries move to two new children and it
// becomes a node over them.
void TTesselBTreePageController::SplitRoot(std::int32_t session, TTesselKeyPath& path) {
  TTesselBTreeIndex& index = page_.Index();
  TTesselBTreePage left(index, index.NewPageObject(session));
  TTesselBTreePage right(index, index.NewPageObject(session));
  const std::int32_t count = page_.GetCount();
  // With an odd count the right page gets the extra entry: 5 entries become 2 and 3.
  const std::int32_t half = count / 2;
  // Both copies are made while the root still has its old header, from which the children take
  // their kind (leaf or node), key size and outer links of -1.
  left.CopyFrom(page_, 0, half);
  right.CopyFrom(page_, half, count - half);
  // CopyFrom brought the root flag along; a child keeping it would never count as under-filled and
  // would be split as a root.
  left.SetIsRoot(false);
  right.SetIsRoot(false);
  left.SetNextPage(right.GetPageNo());
  right.SetPrevPage(left.GetPageNo());
  left.SetDirty();
  right.SetDirty();

  // This must come before the inserts: NodeInsertEntry refuses a leaf, and the flag also changes
  // the entry size from key + 6 to key + 4 bytes.
  page_.SetIsLeaf(false);
  page_.SetCount(0);
  // The null key gives entry 0 a zero key. With fewer than two entries present InsertEntry appends
  // without looking at the path, which describes the tree before this split.
  page_.NodeInsertEntry(session, nullptr, path, left.GetPageNo());
  // The right child's first key becomes the separator: keys on the left are not greater, keys on
  // the right not smaller.
  page_.NodeInsertEntry(session, right.GetEntry(0), path, right.GetPageNo());
  page_.SetDirty();
  right.Release();
  left.Release();
}

void TTesselBTreePageController::SplitPage(std::int32_t session, TTesselKeyPath& path) {
  TTesselBTreeIndex& index = page_.Index();
  // The page needs a level above it in the path. Current may equal the level count, because a leaf
  // being changed has not been pushed itself; 0 would mean there is no parent.
  if (path.Current() <= 0 || path.Current() > path.LevelCount()) RaisePathEntry(page_.GetPageNo());
  TTesselBTreePage right(index, index.NewPageObject(session));
  const std::int32_t count = page_.GetCount();
  const std::int32_t half = count / 2;
  // The upper half is copied out before the count is cut; the old bytes stay behind in this page
  // but no longer belong to its content.
  right.CopyFrom(page_, half, count - half);
  right.SetNextPage(page_.GetNextPage());
  right.SetPrevPage(page_.GetPageNo());
  right.SetDirty();
  // The new page goes between this one and its old successor, whose back link must follow, or a
  // backward walk would skip the new page.
  if (right.GetNextPage() != -1) {
    TTesselBTreePage after(index, index.GetPageObject(session, right.GetNextPage()));
    after.SetPrevPage(right.GetPageNo());
    after.SetDirty();
    after.Release();
  }
  page_.SetNextPage(right.GetPageNo());
  page_.SetCount(half);
  page_.SetDirty();

  // InsertEntry reads its place from the current level, so the path must stand on the parent
  // during the call.
  path.Up();
  TTesselBTreePage parent(index, index.GetPageObject(session, path.GetCurrentPageNo()));
  // May split the parent in turn, and so on up to the root. The right page stays held until then
  // because the separator is read from its buffer.
  parent.NodeInsertEntry(session, right.GetEntry(0), path, right.GetPageNo());
  parent.Release();
  // Puts the path back on this page's level, where the caller had it.
  path.Down();
  right.Release();
}

// True means that the page's entries have moved and the page is freed, so the caller must not use
// it further. The next page is tried when there is no previous one or its merge is refused.
bool TTesselBTreePageController::TryMerge(std::int32_t session, TTesselKeyPath& path) {
  if (page_.IsRoot()) return false;
  const std::int32_t previous = page_.GetPrevPage();
  if (previous != -1 && MergeWith(session, path, previous)) return true;
  const std::int32_t next = page_.GetNextPage();
  return next != -1 && MergeWith(session, path, next);
}

bool TTesselBTreePageController::MergeWith(std::int32_t session, TTesselKeyPath& path,
                                           std::int32_t neighbour_no) {
  TTesselBTreeIndex& index = page_.Index();
  // The neighbour comes from the level's chain and may hang under another parent, which is why
  // DeleteEntry may have to change separators higher up.
  TTesselBTreePage neighbour(index, index.GetPageObject(session, neighbour_no));
  if (neighbour.IsLeaf() != page_.IsLeaf() || !page_.CanMergeWith(neighbour)) {
    neighbour.Release();
    return false;
  }
  if (neighbour_no == page_.GetPrevPage()) {
    MergeIntoPrevious(session, path, neighbour);
  } else {
    MergeIntoNext(session, path, neighbour);
  }
  // The page lost an entry (and a node maybe its first key) before the
  // merge: a rollback takes back the free, and a cached copy left clean
  // would then stand for the committed page without that entry.
  page_.SetDirty();
  // Freed only after the merge, which still reads the page's entries and links.
  index.FreePage(session, page_.GetPageNo());
  neighbour.Release();
  return true;
}

void TTesselBTreePageController::MergeIntoPrevious(std::int32_t session, TTesselKeyPath& path,
                                                   TTesselBTreePage& previous) {
  TTesselBTreeIndex& index = page_.Index();
  const std::int32_t next_no = page_.GetNextPage();
  // Takes the page out of the chain from the right side; the link from the left is set once the
  // entries have moved.
  if (next_no != -1) {
    TTesselBTreePage after(index, index.GetPageObject(session, next_no));
    after.SetPrevPage(page_.GetPrevPage());
    after.SetDirty();
    after.Release();
  }
  if (path.Current() <= 0 || path.Current() > path.LevelCount()) RaisePathEntry(page_.GetPageNo());
  path.Up();
  TTesselBTreePage parent(index, index.GetPageObject(session, path.GetCurrentPageNo()));
  const std::int32_t count = page_.GetCount();
  if (!page_.IsLeaf() && count > 0) {
    // Entry 0 becomes a separator inside the previous page.
    TKeyBuffer first;
    // A node's own entry 0 may hold zeros, so the real key is fetched from the leftmost leaf
    // below. If that subtree has no entry, the stored key stays.
    if (page_.GetFirstKey(session, first.bytes)) page_.SetEntryKey(0, first.bytes);
  }
  previous.AppendFrom(page_, 0, count);
  previous.SetNextPage(next_no);
  previous.SetDirty();
  // No first key is passed, since the previous page gained keys only at its end and its own lower
  // bound still holds. The parent may itself merge away inside this call.
  parent.NodeDeleteEntry(session, path, true, nullptr);
  parent.Release();
}

void TTesselBTreePageController::MergeIntoNext(std::int32_t session, TTesselKeyPath& path,
                                               TTesselBTreePage& next) {
  TTesselBTreeIndex& index = page_.Index();
  const std::int32_t previous_no = page_.GetPrevPage();
  // The page before now leads past this one; the next page's back link is set after the entries
  // have moved.
  if (previous_no != -1) {
    TTesselBTreePage before(index, index.GetPageObject(session, previous_no));
    before.SetNextPage(page_.GetNextPage());
    before.SetDirty();
    before.Release();
  }
  if (path.Current() <= 0 || path.Current() > path.LevelCount()) RaisePathEntry(page_.GetPageNo());
  path.Up();
  TTesselBTreePage parent(index, index.GetPageObject(session, path.GetCurrentPageNo()));
  const std::int32_t count = page_.GetCount();
  // The key is copied because the parent still needs it after the entries have moved.
  TKeyBuffer first;
  const std::uint8_t* first_key = nullptr;
  if (count > 0) {
    // The separator that will bound the next page from below must not be
    // above this page's keys, which move there.
    if (page_.GetFirstKey(session, first.bytes)) first_key = first.bytes;
    // A leaf's entry 0 already carries a real key, so only nodes need this.
    if (!next.IsLeaf()) {
      // The next page's entry 0 becomes a separator behind this page's
      // entries.
      TKeyBuffer next_first;
      if (next.GetFirstKey(session, next_first.bytes)) next.SetEntryKey(0, next_first.bytes);
    }
  }
  // Must follow the key fetch above, which descends through the next page's child 0; after the
  // move child 0 is one of this page's.
  next.PrependFrom(page_, 0, count);
  next.SetPrevPage(previous_no);
  next.SetDirty();
  // The parent gets the first key because the next page now starts lower than its separator says.
  parent.NodeDeleteEntry(session, path, false, first_key);
  parent.Release();
}

// ---- Leaves ------------------------------------------------------------------

void TTesselBTreeLeafController::Insert(std::int32_t session, const std::uint8_t* key,
                                        TTesselKeyPath& path, const TTesselRecordID& data) {
  // Equal keys stand in the order of their rows' addresses, so that the
  // entry of a row is found by a search (a table that only grows gives
  // its rows rising addresses: they walk in the order they came).
  const std::int32_t position = PlaceOf(key, data);
  std::uint8_t bytes[kTesselRecordIDSize];
  WriteRecordID(bytes, data);
  page_.InsertAt(key, bytes, position);
  // Noted before a possible split, while the page still has the new entry, wherever that entry
  // ends up.
  page_.Index().NoteChangedLeaf(page_.GetPageNo());
  // A split marks the pages it changes as dirty itself, so only the plain insert does it here.
  if (page_.Overflows()) {
    Split(session, path);
  } else {
    page_.SetDirty();
  }
}

// Returns the place after all entries not greater than the pair (key, row). With (5, r1) (5, r3)
// (7, r2), the pair (5, r2) gets place 1.
std::int32_t TTesselBTreeLeafController::PlaceOf(const std::uint8_t* key,
                                                 const TTesselRecordID& id) const {
  const TTesselBTreeKeyRef& ref = page_.KeyRef();
  const std::int32_t columns = ref.GetColumnCount();
  std::int32_t lo = 0;
  std::int32_t hi = page_.GetCount();
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    int order = ref.Compare(key, page_.GetEntry(mid), columns);
    if (order == 0) order = CompareRecordIDs(id, page_.GetEntryRecordID(mid));
    // An equal pair sends the search to the right, so an entry that is already there stands just
    // before the returned place; FindRow relies on this.
    if (order >= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::int32_t TTesselBTreeLeafController::FindRow(const std::uint8_t* key,
                                                 const TTesselRecordID& id) const {
  const TTesselBTreeKeyRef& ref = page_.KeyRef();
  const std::int32_t columns = ref.GetColumnCount();
  const std::int32_t place = PlaceOf(key, id);
  // The row is compared first, as the cheaper test, and the key only when the row agrees.
  if (place > 0 && page_.GetEntryRecordID(place - 1) == id &&
      ref.Compare(key, page_.GetEntry(place - 1), columns) == 0) {
    return place - 1;
  }
  // An older build kept equal keys in the order they came: the run is read
  // through.
  const TSearch search = Search(key, 0, TSearchMode::kFirst, columns);
  if (!search.found) return -1;
  std::uint8_t bytes[kTesselRecordIDSize];
  WriteRecordID(bytes, id);
  const std::int32_t count = page_.GetCount();
  for (std::int32_t i = search.position;
       i < count && ref.Compare(key, page_.GetEntry(i), columns) == 0; ++i) {
    if (TTesselBTreeKeyRef::SameBytes(page_.GetEntryData(i), bytes, kTesselRecordIDSize)) return i;
  }
  return -1;
}

bool TTesselBTreeLeafController::Delete(std::int32_t session, const std::uint8_t* key,
                                        TTesselKeyPath& path, const TTesselRecordID& id) {
  const std::int32_t position = FindRow(key, id);
  if (position < 0) return false;
  page_.RemoveAt(position);
  page_.Index().NoteChangedLeaf(page_.GetPageNo());
  // After a merge the page is freed and MergeWith has already marked it dirty. When no neighbour
  // has room the page just stays less than half full.
  if (page_.UnderFilled() && TryMerge(session, path)) return true;
  page_.SetDirty();
  return true;
}

void TTesselBTreeLeafController::FreeAll(std::int32_t session, std::int32_t /*depth*/) {
  page_.Index().FreePage(session, page_.GetPageNo());
}

bool TTesselBTreeLeafController::FindEntry(std::int32_t /*session*/, const std::uint8_t* key,
                                           TTesselKeyPath& path, const TTesselRecordID& id) {
  // The path is extended only on success, so a node trying several children need take back just
  // its own level.
  const std::int32_t position = FindRow(key, id);
  if (position < 0) return false;
  path.Push(page_.GetPageNo(), position, page_.GetCount());
  return true;
}

bool TTesselBTreeLeafController::First(std::int32_t /*session*/, TTesselKeyPath& path) {
  if (page_.GetCount() == 0) return false;
  path.Push(page_.GetPageNo(), 0, page_.GetCount());
  return true;
}

bool TTesselBTreeLeafController::Last(std::int32_t /*session*/, TTesselKeyPath& path) {
  if (page_.GetCount() == 0) return false;
  path.Push(page_.GetPageNo(), page_.GetCount() - 1, page_.GetCount());
  return true;
}

bool TTesselBTreeLeafController::Seek(std::int32_t /*session*/, bool forward,
                                      TTesselKeyPath& path, TTesselSeekOperator op,
                                      const std::uint8_t* key, std::int32_t key_count) {
  const TTesselBTreeKeyRef& ref = page_.KeyRef();
  const std::int32_t count = page_.GetCount();
  const std::int32_t last = count - 1;
  // Without a key there is nothing to compare, so the scan starts at the end of the leaf that its
  // direction asks for.
  if (key == nullptr) op = TOp::kNone;
  auto entry_vs_key = [&](std::int32_t i) { return ref.Compare(page_.GetEntry(i), key, key_count); };
  std::int32_t position = -1;
  switch (op) {
    case TOp::kNone:
      position = forward ? 0 : last;
      break;
    case TOp::kEqual: {
      // A forward scan starts at the first equal entry and a backward one at the last, so that
      // walking on covers the whole run.
      const TSearch search = Search(key, 0, forward ? TSearchMode::kFirst : TSearchMode::kLast,
                                    key_count);
      if (search.found) position = search.position;
      break;
    }
    // Forward, the smallest entry either qualifies or none does. Backward, the entry before the
    // first match is taken: with 3 5 5 8 and key 5 that is entry 0, and -1 when all entries are
    // too large.
    case TOp::kLess:
      if (forward) {
        if (entry_vs_key(0) < 0) position = 0;
      } else {
        position = Search(key, 0, TSearchMode::kFirst, key_count).position - 1;
      }
      break;
    // Forward, the whole run of equal keys is stepped over: in 3 5 5 8 key 5 gives entry 3, while
    // key 9 gives the count, meaning none. Backward, only the largest entry has to be tested.
    case TOp::kGreater:
      if (forward) {
        const TSearch search = Search(key, 0, TSearchMode::kLast, key_count);
        const std::int32_t after = search.found ? search.position + 1 : search.position;
        if (after < count) position = after;
      } else if (entry_vs_key(last) > 0) {
        position = last;
      }
      break;
    // Backward, a match is itself the answer and otherwise the entry before the insertion point:
    // in 3 5 5 8 both key 5 and key 6 give entry 2.
    case TOp::kLessOrEqual:
      if (forward) {
        if (entry_vs_key(0) <= 0) position = 0;
      } else {
        const TSearch search = Search(key, 0, TSearchMode::kLast, key_count);
        position = search.found ? search.position : search.position - 1;
      }
      break;
    // Forward, the lower bound serves with or without a match: in 3 5 5 8 key 5 gives entry 1 and
    // key 6 gives entry 3.
    case TOp::kGreaterOrEqual:
      if (forward) {
        const TSearch search = Search(key, 0, TSearchMode::kFirst, key_count);
        if (search.position < count) position = search.position;
      } else if (entry_vs_key(last) >= 0) {
        position = last;
      }
      break;
  }
  // Nothing on this leaf qualifies; the node above then tries the next child of its range.
  if (position < 0) return false;
  path.Push(page_.GetPageNo(), position, count);
  return true;
}

// The caller's buffer must hold the page's key size; it is left unchanged when the leaf is empty.
bool TTesselBTreeLeafController::GetFirstKey(std::int32_t /*session*/, std::uint8_t* key,
                                             std::int32_t /*depth*/) {
  if (page_.GetCount() == 0) return false;
  std::memcpy(key, page_.GetEntry(0), static_cast<std::size_t>(page_.GetKeySize()));
  return true;
}

bool TTesselBTreeLeafController::GetLastKey(std::int32_t /*session*/, std::uint8_t* key,
                                            std::int32_t /*depth*/) {
  if (page_.GetCount() == 0) return false;
  std::memcpy(key, page_.GetEntry(page_.GetCount() - 1),
              static_cast<std::size_t>(page_.GetKeySize()));
  return true;
}

// ---- Nodes -------------------------------------------------------------------

void TTesselBTreeNodeController::CheckNotEmpty() const {
  // A node without entries has no child to descend into, and ChildRange would yield child -1.
  if (page_.GetCount() == 0) {
    throw ETesselException(kIndexEmptyNode20031, {page_.GetPageNo()});
  }
}

void TTesselBTreeNodeController::Insert(std::int32_t session, const std::uint8_t* key,
                                        TTesselKeyPath& path, const TTesselRecordID& data) {
  CheckNotEmpty();
  // The separators alone give a range of children when keys repeat; the row's address then picks
  // the one child that holds the place.
  const std::int32_t position =
      ChildFor(session, key, data, ChildRange(TOp::kEqual, key, page_.KeyRef().GetColumnCount()));
  // Pushed before the descent so that a split below finds this node and the entry it came through.
  path.Push(page_.GetPageNo(), position, page_.GetCount());
  TTesselBTreeIndex& index = page_.Index();
  TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(position)));
  // Nothing is read from this page afterwards, because a split below may have added an entry to it
  // or split it as well.
  child.Insert(session, key, path, data);
  child.Release();
}

void TTesselBTreeNodeController::InsertEntry(std::int32_t session, const std::uint8_t* key,
                                             TTesselKeyPath& path, std::int32_t child_page_no) {
  const std::int32_t count = page_.GetCount();
  std::int32_t position = count;
  // With at most one entry the new child can only go to the end, so the path is not needed; this
  // is what lets SplitRoot fill the new root.
  if (count > 1) {
    const std::int32_t current = path.Current();
    if (current < 0 || current >= path.LevelCount()) RaisePathEntry(page_.GetPageNo());
    // The new page goes right behind the one that split: a descent through entry 2 puts it at 3.
    // Place 0 is never used here, since entry 0 has no bound.
    position = path.Level(current).EntryNo + 1;
    if (position < 1 || position > count) RaisePathEntry(page_.GetPageNo());
  }
  std::uint8_t bytes[kTesselBTreeNodeDataSize];
  std::memcpy(bytes, &child_page_no, sizeof bytes);
  page_.InsertAt(key, bytes, position);
  // Split sees whether this node is the root, so an overflow climbs level by level until a page
  // has room or the root is divided.
  if (page_.Overflows()) {
    Split(session, path);
  } else {
    page_.SetDirty();
  }
}

void TTesselBTreeNodeController::DeleteEntry(std::int32_t session, TTesselKeyPath& path,
                                             bool left_merge,
                                             const std::uint8_t* merged_first_key) {
  TTesselBTreeIndex& index = page_.Index();
  const std::int32_t current = path.Current();
  if (current < 0 || current >= path.LevelCount()) RaisePathEntry(page_.GetPageNo());
  const std::int32_t count = page_.GetCount();
  // This is the entry the descent went through, so it names the child that has just merged away.
  const std::int32_t k = path.Level(current).EntryNo;
  if (k < 0 || k >= count) RaisePathEntry(page_.GetPageNo());

  // The page at `level` takes `key` for its entry `entry`.
  auto set_separator = [&](std::int32_t level, std::int32_t entry, const std::uint8_t* key) {
    // This level is changed through the view already at hand and is marked dirty at the end of
    // DeleteEntry or by the merge.
    if (level == current) {
      if (entry >= count) RaisePathEntry(page_.GetPageNo());
      page_.SetEntryKey(entry, key);
      return;
    }
    TTesselBTreePage ancestor(index, index.GetPageObject(session, path.Level(level).PageNo));
    if (entry >= ancestor.GetCount()) RaisePathEntry(ancestor.GetPageNo());
    ancestor.SetEntryKey(entry, key);
    ancestor.SetDirty();
    ancestor.Release();
  };

  if (left_merge) {
    // The first child went to the previous subtree: the separator above
    // this node's subtree must rise to its new first entry's key. A node
    // left without entries merges away itself, which removes that
    // separator instead.
    if (k == 0 && count >= 2) {
      // Levels passed through entry 0 have no separator for this subtree, so the climb goes on to
      // the first one entered further right. If there is none, the subtree is the leftmost and
      // needs no bound.
      for (std::int32_t level = current - 1; level >= 0; --level) {
        const std::int32_t entry = path.Level(level).EntryNo;
        if (entry > 0) {
          // Entry 1 is the one that moves to the front when entry 0 is removed below, so its key
          // is the new lower bound.
          set_separator(level, entry, page_.GetEntry(1));
          break;
        }
      }
    }
  } else {
    // The next subtree took the merged page's keys: the separator in front
    // of it must come down to a bound of those keys. Entry 0 bounds
    // nothing, so the merged page's own first key stands in for it.
    const std::uint8_t* bound = k > 0 ? page_.GetEntry(k) : merged_first_key;
    if (bound != nullptr) {
      // The separator to lower is the one after the path's entry. Where the path stands on the
      // last entry the next subtree hangs under a higher level, so the search climbs until an
      // entry follows.
      std::int32_t level = current;
      while (level >= 0 && path.Level(level).EntryNo == path.Level(level).EntryCount - 1) --level;
      if (level >= 0) set_separator(level, path.Level(level).EntryNo + 1, bound);
    }
  }
  // Removed last, because the keys given to the separators above are read from this page's
  // entries.
  page_.RemoveAt(k);
  // The removal may leave this node too small, so merging can climb the tree; it ends at the root,
  // which is never under-filled. After a merge the page is freed and must not be marked again.
  if (page_.UnderFilled() && TryMerge(session, path)) return;
  page_.SetDirty();
}

bool TTesselBTreeNodeController::ChildStartsAtOrBefore(std::int32_t session, std::int32_t c,
                                                       const std::uint8_t* key,
                                                       const TTesselRecordID& id) const {
  TTesselBTreeIndex& index = page_.Index();
  const TTesselBTreeKeyRef& ref = page_.KeyRef();
  // Node keys carry no row address, so the first entry has to be read from the leftmost leaf of
  // the child.
  std::int32_t page_no = page_.GetChildPageNo(c);
  for (std::int32_t depth = 0;; ++depth) {
    // Bounds the descent, so that page numbers leading in a circle end in an error and not in an
    // endless loop.
    if (depth >= kTesselMaxKeyPathLevels) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
    TTesselBTreePage page(index, index.GetPageObject(session, page_no));
    // Only a page alone on its level is empty, and then no other child
    // shares the key.
    if (page.GetCount() == 0) return true;
    if (page.IsLeaf()) {
      // Compares as PlaceOf does, key first and then row, so that the choice of child and the
      // place in the leaf agree.
      int order = ref.Compare(key, page.GetEntry(0), ref.GetColumnCount());
      if (order == 0) order = CompareRecordIDs(id, page.GetEntryRecordID(0));
      return order >= 0;
    }
    // The number is kept before the view goes out of scope and gives its page back, so one page at
    // a time is held on the way down.
    page_no = page.GetChildPageNo(0);
  }
}

std::int32_t TTesselBTreeNodeController::ChildFor(std::int32_t session, const std::uint8_t* key,
                                                  const TTesselRecordID& id, TChildRange range) const {
  // Children after the first of the range begin with the key itself: the
  // last of them whose first entry is not after (key, row) holds the place,
  // else the first of the range. Their first entries rise with the child,
  // so they are bisected.
  std::int32_t found = range.low;
  std::int32_t lo = range.low + 1;
  std::int32_t hi = range.high;
  while (lo <= hi) {
    // Range 2..5 where children 3 and 4 start before the pair and 5 after it: 4 is tried and kept,
    // 5 is refused, and 4 is returned.
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (ChildStartsAtOrBefore(session, mid, key, id)) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

TTesselBTreeNodeController::TChildRange TTesselBTreeNodeController::ChildRange(
    TTesselSeekOperator op, const std::uint8_t* key, std::int32_t key_count) const {
  // The searches below start at entry 1 and the node is not empty, so each position is at least 1
  // and subtracting 1 always gives a valid child.
  const std::int32_t last = page_.GetCount() - 1;
  switch (op) {
    // With separators 5 5 8 in entries 1 to 3, key 5 gives children 0 to 2: child 0 is included
    // because it may end with 5s. Key 6 matches none, its insertion point is 3, and child 2 alone
    // can hold it.
    case TOp::kEqual: {
      const TSearch first = Search(key, 1, TSearchMode::kFirst, key_count);
      if (!first.found) return {first.position - 1, first.position - 1};
      // The last match is not before the first.
      return {first.position - 1, Search(key, first.position, TSearchMode::kLast, key_count).position};
    }
    // Children from the first equal separator on start at the key or above it, so they cannot hold
    // a smaller one.
    case TOp::kLess:
      return {0, Search(key, 1, TSearchMode::kFirst, key_count).position - 1};
    // The child behind the last equal separator may begin with the key but can also hold greater
    // ones, so the range starts there; the children before it hold nothing greater than the key.
    case TOp::kGreater: {
      const TSearch search = Search(key, 1, TSearchMode::kLast, key_count);
      return {search.found ? search.position : search.position - 1, last};
    }
    case TOp::kLessOrEqual: {
      const TSearch search = Search(key, 1, TSearchMode::kLast, key_count);
      return {0, search.found ? search.position : search.position - 1};
    }
    // Starts one child before the first equal separator, since that child may end with entries
    // equal to the key.
    case TOp::kGreaterOrEqual:
      return {Search(key, 1, TSearchMode::kFirst, key_count).position - 1, last};
    case TOp::kNone:
      break;
  }
  return {0, last};
}

bool TTesselBTreeNodeController::Delete(std::int32_t session, const std::uint8_t* key,
                                        TTesselKeyPath& path, const TTesselRecordID& id) {
  CheckNotEmpty();
  TTesselBTreeIndex& index = page_.Index();
  const std::int32_t count = page_.GetCount();
  const TChildRange range = ChildRange(TOp::kEqual, key, page_.KeyRef().GetColumnCount());
  // The child the entry's place leads to first; the others of the key only
  // in a tree an older build made (equal keys in the order they came).
  const std::int32_t first = ChildFor(session, key, id, range);
  // The round at low - 1 stands for the preferred child; the later rounds skip it. For range 2..4
  // with 3 preferred, the order is 3, 2, 4.
  for (std::int32_t i = range.low - 1; i <= range.high; ++i) {
    const std::int32_t c = i < range.low ? first : i;
    if (i >= range.low && c == first) continue;
    // Pushed before the descent, because a merge below finds the parent and its entry through the
    // path.
    path.Push(page_.GetPageNo(), c, count);
    TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(c)));
    const bool deleted = child.Delete(session, key, path, id);
    child.Release();
    // A merge below may have changed or freed this page: nothing more is
    // read from it after a success.
    if (deleted) return true;
    // Takes this level back so that the next child is tried with a path that names only the levels
    // above.
    path.Pop();
  }
  return false;
}

// The children go first, as their page numbers are read from this page; the depth limit stops a
// circle of page numbers.
void TTesselBTreeNodeController::FreeAll(std::int32_t session, std::int32_t depth) {
  if (depth >= kTesselMaxKeyPathLevels) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  TTesselBTreeIndex& index = page_.Index();
  for (std::int32_t i = 0; i < page_.GetCount(); ++i) {
    TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(i)));
    child.FreeAll(session, depth + 1);
    child.Release();
  }
  index.FreePage(session, page_.GetPageNo());
}

bool TTesselBTreeNodeController::FindEntry(std::int32_t session, const std::uint8_t* key,
                                           TTesselKeyPath& path, const TTesselRecordID& id) {
  CheckNotEmpty();
  TTesselBTreeIndex& index = page_.Index();
  const std::int32_t count = page_.GetCount();
  const TChildRange range = ChildRange(TOp::kEqual, key, page_.KeyRef().GetColumnCount());
  // As Delete: the child of the entry's place first.
  const std::int32_t first = ChildFor(session, key, id, range);
  // Same order of children as in Delete. On success the path keeps its levels from here down to
  // the leaf entry; after a failed child this node's level is popped.
  for (std::int32_t i = range.low - 1; i <= range.high; ++i) {
    const std::int32_t c = i < range.low ? first : i;
    if (i >= range.low && c == first) continue;
    path.Push(page_.GetPageNo(), c, count);
    TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(c)));
    const bool found = child.FindEntry(session, key, path, id);
    child.Release();
    if (found) return true;
    path.Pop();
  }
  return false;
}

// Follows child 0 down to the leftmost leaf, recording each level. When that leaf is empty the
// result is false and the levels pushed on the way remain in the path.
bool TTesselBTreeNodeController::First(std::int32_t session, TTesselKeyPath& path) {
  const std::int32_t count = page_.GetCount();
  if (count == 0) return false;
  path.Push(page_.GetPageNo(), 0, count);
  TTesselBTreeIndex& index = page_.Index();
  TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(0)));
  const bool found = child.First(session, path);
  child.Release();
  return found;
}

// The mirror of First along the last children, likewise leaving its levels in the path when the
// leaf is empty.
bool TTesselBTreeNodeController::Last(std::int32_t session, TTesselKeyPath& path) {
  const std::int32_t count = page_.GetCount();
  if (count == 0) return false;
  path.Push(page_.GetPageNo(), count - 1, count);
  TTesselBTreeIndex& index = page_.Index();
  TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(count - 1)));
  const bool found = child.Last(session, path);
  child.Release();
  return found;
}

bool TTesselBTreeNodeController::Seek(std::int32_t session, bool forward, TTesselKeyPath& path,
                                      TTesselSeekOperator op, const std::uint8_t* key,
                                      std::int32_t key_count) {
  TTesselBTreeIndex& index = page_.Index();
  const std::int32_t count = page_.GetCount();
  // A null key cannot be compared with separators, so every child becomes a candidate, matching
  // the leaf's handling of a null key.
  const TChildRange range = ChildRange(key != nullptr ? op : TOp::kNone, key, key_count);
  const std::int32_t step = forward ? 1 : -1;
  const std::int32_t end = forward ? range.high + 1 : range.low - 1;
  // The nearest child in scan direction is tried first, so the first hit is the scan's start. More
  // than one may be needed: for key 5, child 0 can end with 4 while the run begins in child 1.
  for (std::int32_t c = forward ? range.low : range.high; c != end; c += step) {
    path.Push(page_.GetPageNo(), c, count);
    TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(c)));
    const bool found = child.Seek(session, forward, path, op, key, key_count);
    child.Release();
    if (found) return true;
    path.Pop();
  }
  return false;
}

// Descends to a leaf and does not read the node's entry 0, whose key may be zeros. The merges use
// it to turn an entry 0 into a true separator.
bool TTesselBTreeNodeController::GetFirstKey(std::int32_t session, std::uint8_t* key,
                                             std::int32_t depth) {
  if (depth >= kTesselMaxKeyPathLevels) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  if (page_.GetCount() == 0) return false;
  TTesselBTreeIndex& index = page_.Index();
  TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(0)));
  const bool found = child.GetFirstKey(session, key, depth + 1);
  child.Release();
  return found;
}

// The last separator only bounds the last child from below, so the greatest key has to be read
// from the rightmost leaf.
bool TTesselBTreeNodeController::GetLastKey(std::int32_t session, std::uint8_t* key,
                                            std::int32_t depth) {
  if (depth >= kTesselMaxKeyPathLevels) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  const std::int32_t count = page_.GetCount();
  if (count == 0) return false;
  TTesselBTreeIndex& index = page_.Index();
  TTesselBTreePage child(index, index.GetPageObject(session, page_.GetChildPageNo(count - 1)));
  const bool found = child.GetLastKey(session, key, depth + 1);
  child.Release();
  return found;
}
