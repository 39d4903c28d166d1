// The B-tree index; its invariants are listed in the header.
#include "sqlengine/storage/btree/btree_index.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/btree/btree_page.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

using TOp = TTesselSeekOperator;

// Room for any key on the stack, so that no operation allocates one.
struct TKeyBuffer {
  alignas(8) std::uint8_t bytes[kTesselMaxStoredKeySize];
};

// The first entry from `low` on that `before` does not hold for: the
// page's entries are in order, so `before` holds for a leading run of
// them. Every search of a page for a key goes through here, so that the
// comparison is inlined into it.
template <typename TBefore>
std::int32_t FirstEntryNotBefore(const TTesselBTreePage& page, std::int32_t low, const TBefore& before) {
  const std::uint8_t* entries = page.GetEntry(0);
  const std::int32_t entry_size = page.GetEntrySize();
  std::int32_t high = page.GetCount();
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    if (before(entries + std::ptrdiff_t{middle} * entry_size)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The last entry of the run that starts at `first_entry` of a leaf, when
// an entry above the key follows it in that leaf; else -1, the run may go
// on in the next leaf. `entry_vs_key` orders an entry against the key.
template <typename TEntryVsKey>
std::int32_t LastOfRunInLeaf(const TTesselBTreePage& leaf, std::int32_t first_entry, const TEntryVsKey& entry_vs_key) {
  const std::int32_t after = FirstEntryNotBefore(
      leaf, first_entry + 1, [&](const std::uint8_t* entry) { return entry_vs_key(entry) <= 0; });
  return after < leaf.GetCount() ? after - 1 : -1;
}

}  // namespace

// ---- Pages ---------------------------------------------------------------------

TTesselPage* TTesselBTreeIndex::NewPageObject(std::int32_t session) {
  return table_.GetPageManager().AllocatePage(session);
}

TTesselPage* TTesselBTreeIndex::GetPageObject(std::int32_t session, std::int32_t page_no) {
  TTesselPageManager& manager = table_.GetPageManager();
  TTesselPage* page = manager.GetPage(session, page_no, &table_);
  if (!TTesselBTreePage::BTreeHeaderIsSound(page->Buffer(), page->PageSize(), key_ref_.KeySize(),
                                            key_ref_.DataSize())) {
    manager.ReleasePage(page);
    throw ETesselException(kIndexPageHeader20028, {page_no});
  }
  return page;
}

void TTesselBTreeIndex::ReleasePageObject(TTesselPage* page) {
  table_.GetPageManager().ReleasePage(page);
}

void TTesselBTreeIndex::FreePage(std::int32_t session, std::int32_t page_no) {
  table_.GetPageManager().FreePage(session, page_no);
}

void TTesselBTreeIndex::CheckTreeShape(std::int32_t session) {
  if (RootPageNo() < 0) return;
  std::unordered_set<std::int32_t> seen;
  std::vector<std::pair<std::int32_t, std::int32_t>> pending{{RootPageNo(), 0}};  // page, depth
  while (!pending.empty()) {
    const auto [page_no, depth] = pending.back();
    pending.pop_back();
    if (depth >= kTesselMaxKeyPathLevels || !seen.insert(page_no).second) {
      throw ETesselException(kIndexCircularLinks20029, {page_no});
    }
    TTesselBTreePage page(*this, GetPageObject(session, page_no));
    if (!page.IsLeaf()) {
      for (std::int32_t i = 0; i < page.GetCount(); ++i) pending.emplace_back(page.GetChildPageNo(i), depth + 1);
    }
    page.Release();
  }
}

std::int64_t TTesselBTreeIndex::WalkLimit() const {
  return std::int64_t{table_.GetPageManager().GetAllocatedPageCount()} + 1;
}

template <typename TVisit>
void TTesselBTreeIndex::WalkLeaves(std::int32_t session, std::int32_t page_no, bool forward,
                                   TVisit&& visit) {
  const std::int64_t limit = WalkLimit();
  std::int64_t steps = 0;
  while (page_no != -1) {
    if (++steps > limit) {
      throw ETesselException(forward ? kIndexCircularLinks20029 : kIndexCircularLinks20033, {page_no});
    }
    TTesselBTreePage leaf(*this, GetPageObject(session, page_no));
    if (!leaf.IsLeaf()) {
      throw ETesselException(kIndexInvalidLeafLink20030, {page_no});
    }
    if (!visit(leaf)) {
      leaf.Release();
      return;
    }
    page_no = forward ? leaf.GetNextPage() : leaf.GetPrevPage();
    leaf.Release();
  }
}

// ---- Layout and lifetime ---------------------------------------------------------

void TTesselBTreeIndex::BuildKeyRef(std::int64_t limit) {
  const TTesselFieldDefs* fields = table_.GetFieldDefs();
  if (fields == nullptr) throw ETesselException(kPointerIsNil20045);
  std::vector<TTesselBTreeKeyField> key_fields;
  key_fields.reserve(static_cast<std::size_t>(index_def_.GetColumnCount()));
  for (std::int32_t i = 0; i < index_def_.GetColumnCount(); ++i) {
    const TTesselIndexColumn& column = index_def_.GetColumn(i);
    const TTesselFieldDef* field = fields->FindFieldDef(column.FieldName);
    if (field == nullptr) {
      throw ETesselException(kIndexFieldNotFound20043, {column.FieldName});
    }
    key_fields.push_back(TTesselBTreeKeyField{column.FieldName, field->DataOffset(),
                                              fields->IndexOfName(column.FieldName),
                                              field->DataSize(), field->DataType(),
                                              column.Descending, column.CaseInsensitive});
  }
  key_ref_.Init(index_def_.Name(), key_fields, limit);
  key_ref_.SetDataSize(kLeafDataSize);
}

void TTesselBTreeIndex::CreateKeyRef(const TTesselIndexDef& def) {
  TTesselIndex::CreateKeyRef(def);
  // Pages an older build wrote may hold keys up to its own limit; they are
  // read and dropped, and CheckNewEntry keeps them from growing.
  BuildKeyRef(kTesselMaxStoredKeySize);
}

void TTesselBTreeIndex::CreateIndex(std::int32_t session, TTesselIndexDef& def) {
  TTesselIndex::CreateIndex(session, def);
  index_def_.SetIndexObjectID(-1);
  def.SetIndexObjectID(-1);
  cache_.FreeSession(-1);
  BuildKeyRef(kTesselMaxKeySize);
  try {
    // The entries are gathered and ordered before any page is taken, so a
    // refused build has nothing to give back.
    TSortedEntries entries(key_ref_, key_ref_.KeySize() + kLeafDataSize, table_.ExpectedRowCount());
    table_.ScanRecords(session, [&](const std::uint8_t* record, const TTesselRecordID& id) {
      entries.Add(record, id);
    });
    entries.Sort();
    if (index_def_.Primary() || index_def_.Unique()) RefuseDuplicateKeys(entries);
    BuildFromSorted(session, entries);
  } catch (const std::bad_alloc&) {
    // The entries of a large table may not fit beside it: the engine's own
    // out-of-memory error, as a page that cannot be had gives.
    throw ETesselException(kGetMemError30015, {"Out of memory"});
  }
  def.SetIndexObjectID(RootPageNo());
}

void TTesselBTreeIndex::RefuseDuplicateKeys(const TSortedEntries& entries) const {
  const std::int32_t columns = key_ref_.GetColumnCount();
  const auto has_null = [&](const std::uint8_t* key) {
    for (std::int32_t i = 0; i < columns; ++i) {
      if (key[key_ref_.Column(i).KeyOffset] != 0) return true;
    }
    return false;
  };
  // Equal keys stand side by side once sorted; a key with a null column is
  // never a duplicate.
  for (std::size_t i = 1; i < entries.Count(); ++i) {
    const std::uint8_t* key = entries.Entry(i);
    if (key_ref_.Compare(entries.Entry(i - 1), key) != 0 || has_null(key)) continue;
    if (index_def_.Primary()) {
      throw ETesselException(kPrimaryKeyDuplicate30319, {index_def_.Name()});
    }
    throw ETesselException(kUniqueDuplicate30320, {index_def_.Name()});
  }
}

void TTesselBTreeIndex::BuildFromSorted(std::int32_t session, const TSortedEntries& entries) {
  // Every page taken is remembered until the tree is whole: a failure
  // half-way leaves pages the root does not reach yet.
  std::vector<std::int32_t> taken;
  TScopeGuard free_taken([&] {
    for (const std::int32_t page_no : taken) {
      try {
        FreePage(session, page_no);
      } catch (...) {
        // The rest are still given back; the build's own failure is the
        // one to report.
      }
    }
    index_def_.SetIndexObjectID(-1);
  });
  TTesselBTreePage root(*this, NewPageObject(session));
  taken.push_back(root.GetPageNo());
  root.InitLeafRoot();
  root.SetDirty();
  index_def_.SetIndexObjectID(root.GetPageNo());

  const std::int32_t key_size = key_ref_.KeySize();
  const std::size_t leaf_entry = entries.EntrySize();
  const std::size_t node_entry = static_cast<std::size_t>(key_size + kTesselBTreeNodeDataSize);
  const std::size_t room = root.GetPageSize() - static_cast<std::size_t>(root.GetEntriesOffset());
  const std::size_t leaf_capacity = room / leaf_entry;
  const std::size_t node_capacity = room / node_entry;
  const std::size_t count = entries.Count();

  if (count <= leaf_capacity) {
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(root.GetEntry(static_cast<std::int32_t>(i)), entries.Entry(i), leaf_entry);
    }
    root.SetCount(static_cast<std::int32_t>(count));
    root.Release();
    free_taken.Dismiss();
    return;
  }

  // One level below the root at a time, left to right: each page takes an
  // even share of the level's entries (never fewer than half of what a
  // page holds, as after a split) and links to its neighbours; the first
  // key and number of each page make the entries of the level above. The
  // level that fits one page goes into the root, which keeps its number.
  std::vector<std::uint8_t> uppers;  // key, then child page number, per page made
  const auto fill_level = [&](std::size_t n, std::size_t capacity, std::size_t entry_size, bool leaf,
                              const auto& entry_at) {
    const std::size_t pages = (n + capacity - 1) / capacity;
    std::vector<std::uint8_t> made(pages * node_entry);
    std::unique_ptr<TTesselBTreePage> previous;
    std::size_t next = 0;
    for (std::size_t p = 0; p < pages; ++p) {
      const std::size_t share = n / pages + (p < n % pages ? 1 : 0);
      auto page = std::make_unique<TTesselBTreePage>(*this, NewPageObject(session));
      taken.push_back(page->GetPageNo());
      page->InitLeafRoot();
      page->SetIsRoot(false);
      page->SetIsLeaf(leaf);
      for (std::size_t i = 0; i < share; ++i) {
        std::memcpy(page->GetEntry(static_cast<std::int32_t>(i)), entry_at(next + i), entry_size);
      }
      std::uint8_t* upper = made.data() + p * node_entry;
      std::memcpy(upper, entry_at(next), static_cast<std::size_t>(key_size));
      const std::int32_t page_no = page->GetPageNo();
      std::memcpy(upper + key_size, &page_no, sizeof page_no);
      next += share;
      page->SetCount(static_cast<std::int32_t>(share));
      if (previous != nullptr) {
        page->SetPrevPage(previous->GetPageNo());
        previous->SetNextPage(page_no);
        previous->SetDirty();
        previous->Release();
      }
      page->SetDirty();
      previous = std::move(page);
    }
    previous->Release();
    uppers = std::move(made);
    return pages;
  };
  std::size_t level = fill_level(count, leaf_capacity, leaf_entry, true,
                                 [&](std::size_t i) { return entries.Entry(i); });
  while (level > node_capacity) {
    const std::vector<std::uint8_t> below = std::move(uppers);
    level = fill_level(level, node_capacity, node_entry, false,
                       [&](std::size_t i) { return below.data() + i * node_entry; });
  }
  root.SetIsLeaf(false);
  std::memcpy(root.GetEntry(0), uppers.data(), level * node_entry);
  root.SetCount(static_cast<std::int32_t>(level));
  root.SetDirty();
  root.Release();
  free_taken.Dismiss();
}

void TTesselBTreeIndex::DropIndex(std::int32_t session) {
  if (RootPageNo() < 0) return;
  TTesselBTreePage root(*this, GetPageObject(session, RootPageNo()));
  root.FreeAll(session);
  root.Release();
  index_def_.SetIndexObjectID(-1);
  cache_.FreeSession(-1);
}

// ---- Entries -----------------------------------------------------------------------

void TTesselBTreeIndex::InsertEntry(std::int32_t session, const std::uint8_t* record,
                                    const TTesselRecordID& id) {
  CheckNewEntry(nullptr, record);
  TKeyBuffer key;
  key_ref_.MakeKey(record, key.bytes);
  TTesselKeyPath path;
  if (RootPageNo() < 0) {
    TTesselBTreePage root(*this, NewPageObject(session));
    root.InitLeafRoot();
    root.SetDirty();
    index_def_.SetIndexObjectID(root.GetPageNo());
    root.Insert(session, key.bytes, path, id);
    root.Release();
    return;
  }
  if (InsertAtHint(session, key.bytes, id)) return;
  const std::uint64_t stamp = table_.GetPageManager().ShapeStamp();
  changed_leaf_ = -1;
  TTesselBTreePage root(*this, GetPageObject(session, RootPageNo()));
  root.Insert(session, key.bytes, path, id);
  root.Release();
  KeepHint(kInsertHint, session, stamp, path);
}

void TTesselBTreeIndex::DeleteEntry(std::int32_t session, const std::uint8_t* record,
                                    const TTesselRecordID& id) {
  if (RootPageNo() < 0) throw ETesselException(kIndexEntryNotFound20027);
  TKeyBuffer key;
  key_ref_.MakeKey(record, key.bytes);
  if (DeleteAtHint(session, key.bytes, id)) return;
  const std::uint64_t stamp = table_.GetPageManager().ShapeStamp();
  changed_leaf_ = -1;
  TTesselKeyPath path;
  TTesselBTreePage root(*this, GetPageObject(session, RootPageNo()));
  const bool deleted = root.Delete(session, key.bytes, path, id);
  root.Release();
  if (!deleted) throw ETesselException(kIndexEntryNotFound20027);
  KeepHint(kDeleteHint, session, stamp, path);
}

void TTesselBTreeIndex::KeepHint(std::size_t slot, std::int32_t session, std::uint64_t stamp,
                                 const TTesselKeyPath& path) {
  TLeafHint& hint = hints_[slot];
  // A split or merge took or freed a page (a new stamp), and the path no
  // longer tells the nodes as they are.
  if (changed_leaf_ < 0 || table_.GetPageManager().ShapeStamp() != stamp) {
    hint.stamp = 0;
    return;
  }
  hint.stamp = stamp;
  hint.session = session;
  hint.leaf = changed_leaf_;
  hint.path = path;
}

bool TTesselBTreeIndex::DeleteAtHint(std::int32_t session, const std::uint8_t* key,
                                     const TTesselRecordID& id) {
  const TLeafHint& hint = hints_[kDeleteHint];
  if (hint.stamp != table_.GetPageManager().ShapeStamp() || hint.session != session) return false;
  TTesselBTreePage leaf(*this, GetPageObject(session, hint.leaf));
  if (!leaf.IsLeaf()) {
    leaf.Release();
    return false;
  }
  // The entry stands on this leaf or nowhere near: a row has one entry.
  // Its removal may merge the leaf, which walks up the hint's path (a copy:
  // the merge gives the manager a new stamp, which ends the hint).
  TTesselKeyPath path = hint.path;
  const bool deleted = leaf.Delete(session, key, path, id);
  leaf.Release();
  return deleted;
}

bool TTesselBTreeIndex::InsertAtHint(std::int32_t session, const std::uint8_t* key,
                                     const TTesselRecordID& id) {
  const TLeafHint& hint = hints_[kInsertHint];
  if (hint.stamp != table_.GetPageManager().ShapeStamp() || hint.session != session) return false;
  TTesselBTreePage leaf(*this, GetPageObject(session, hint.leaf));
  // The entry goes here only where no separator above the leaf can bound
  // it: not before the leaf's first entry (unless the leaf is the first of
  // its level), and not after its last one unless the leaf is the last, or
  // the entry has the last one's key (the separator after the leaf is not
  // below that key) and stays before the next leaf's first entry (equal
  // keys stand by their rows across leaves). The last case is a run of
  // rows of one key growing in the middle of the index.
  auto order = [&](const TTesselBTreePage& page, std::int32_t i) {
    const int by_key = key_ref_.Compare(key, page.GetEntry(i));
    return by_key != 0 ? by_key : CompareRecordIDs(id, page.GetEntryRecordID(i));
  };
  auto fits_after = [&](std::int32_t last) {
    if (key_ref_.Compare(key, leaf.GetEntry(last)) != 0) return false;
    TTesselBTreePage next(*this, GetPageObject(session, leaf.GetNextPage()));
    const bool before_next = next.IsLeaf() && next.GetCount() > 0 && order(next, 0) < 0;
    next.Release();
    return before_next;
  };
  const std::int32_t count = leaf.IsLeaf() ? leaf.GetCount() : 0;
  const bool fits = count > 0 && (leaf.GetPrevPage() == -1 || order(leaf, 0) >= 0) &&
                    (leaf.GetNextPage() == -1 || order(leaf, count - 1) <= 0 || fits_after(count - 1));
  if (!fits) {
    leaf.Release();
    return false;
  }
  TTesselKeyPath path = hint.path;
  leaf.Insert(session, key, path, id);
  leaf.Release();
  return true;
}

void TTesselBTreeIndex::CheckNewEntry(const std::uint8_t* old_record, const std::uint8_t* new_record) {
  if (key_ref_.KeySize() <= kTesselMaxKeySize) return;
  if (old_record != nullptr) {
    TKeyBuffer old_key;
    TKeyBuffer new_key;
    key_ref_.MakeKey(old_record, old_key.bytes);
    key_ref_.MakeKey(new_record, new_key.bytes);
    // The entry stays where it is.
    if (key_ref_.Compare(old_key.bytes, new_key.bytes) == 0) return;
  }
  throw ETesselException(kIndexKeyTooWide10972, {index_def_.Name(), key_ref_.KeySize(), kTesselMaxKeySize});
}

void TTesselBTreeIndex::UpdateEntry(std::int32_t session, const std::uint8_t* old_record,
                                    const std::uint8_t* new_record, const TTesselRecordID& id) {
  TKeyBuffer old_key;
  TKeyBuffer new_key;
  key_ref_.MakeKey(old_record, old_key.bytes);
  key_ref_.MakeKey(new_record, new_key.bytes);
  if (key_ref_.Compare(old_key.bytes, new_key.bytes) == 0) return;
  CheckNewEntry(old_record, new_record);
  DeleteEntry(session, old_record, id);
  InsertEntry(session, new_record, id);
}

bool TTesselBTreeIndex::FindEntry(std::int32_t session, const TTesselRecordID& id,
                                  TTesselKeyPath* path, const std::uint8_t* record) {
  TTesselKeyPath local;
  TTesselKeyPath& target = path != nullptr ? *path : local;
  target.Reset();
  if (RootPageNo() < 0) return false;
  TKeyBuffer key;
  key_ref_.MakeKey(record, key.bytes);
  TTesselBTreePage root(*this, GetPageObject(session, RootPageNo()));
  const bool found = root.FindEntry(session, key.bytes, target, id);
  root.Release();
  return found;
}

int TTesselBTreeIndex::CompareKeyPaths(const TTesselKeyPath* path1, const TTesselKeyPath* path2) {
  if (path1 == nullptr) throw ETesselException(kNilPointer10384);
  if (path2 == nullptr) throw ETesselException(kNilPointer10385);
  return TTesselKeyPath::Compare(*path1, *path2);
}

void TTesselBTreeIndex::CollectEqualKeys(std::int32_t session, const std::uint8_t* record, std::int32_t key_count,
                                         std::vector<TTesselRecordID>& rows) {
  if (RootPageNo() < 0) return;
  TKeyBuffer key;
  key_ref_.MakeKey(record, key.bytes);
  // The first entry not below the key in each page: children before the
  // one that bound leads to hold only smaller keys, so one such search per
  // level reaches the leaf where the run of equal keys would start; a run
  // that starts in a later leaf is reached along the leaves. A search for
  // both ends of the run per node, and trying child after child, is what a
  // seek for a general operator pays.
  // The whole walk for one comparison of an entry's key with the key, so
  // that the comparison is inlined into the searches.
  const auto walk = [&](const auto& entry_vs_key) {
    // The entries' place and size are read off the header once a page.
    const auto lower_bound = [&](const TTesselBTreePage& page, std::int32_t low) {
      return FirstEntryNotBefore(page, low, [&](const std::uint8_t* entry) { return entry_vs_key(entry) < 0; });
    };
    // Appends the leaf's entries of the key from `entry_no` on; false once
    // one differs.
    const auto collect = [&](const TTesselBTreePage& leaf, std::int32_t entry_no) {
      const std::uint8_t* entries = leaf.GetEntry(0);
      const std::int32_t entry_size = leaf.GetEntrySize();
      const std::int32_t key_size = leaf.GetKeySize();
      for (const std::int32_t count = leaf.GetCount(); entry_no < count; ++entry_no) {
        const std::uint8_t* entry = entries + std::ptrdiff_t{entry_no} * entry_size;
        if (entry_vs_key(entry) != 0) return false;
        rows.push_back(ReadRecordID(entry + key_size));
      }
      return true;
    };
    std::int32_t page_no = RootPageNo();
    for (std::int32_t depth = 0;; ++depth) {
      if (depth >= kTesselMaxKeyPathLevels) {
        throw ETesselException(kIndexCircularLinks20029, {page_no});
      }
      TTesselBTreePage page(*this, GetPageObject(session, page_no));
      if (page.IsLeaf()) {
        const bool run_goes_on = collect(page, lower_bound(page, 0));
        const std::int32_t next = page.GetNextPage();
        page.Release();
        if (run_goes_on && next != -1) {
          WalkLeaves(session, next, true, [&](TTesselBTreePage& leaf) { return collect(leaf, 0); });
        }
        return;
      }
      if (page.GetCount() == 0) throw ETesselException(kIndexEmptyNode20031, {page_no});
      // Entry 0 bounds nothing: the separators are entries 1 on.
      page_no = page.GetChildPageNo(lower_bound(page, 1) - 1);
      page.Release();
    }
  };
  // A lone ascending Integer column, the commonest join key, is compared
  // in place, in the order the general comparison gives (null first).
  if (std::min(key_count, key_ref_.GetColumnCount()) == 1 &&
      key_ref_.Column(0).DataType == TTesselDataType::bdtInteger && !key_ref_.Column(0).Descending) {
    const std::int32_t offset = key_ref_.Column(0).KeyOffset;
    const bool key_null = key.bytes[offset] != 0;
    std::int32_t key_value;
    std::memcpy(&key_value, key.bytes + offset + 1, sizeof key_value);
    walk([offset, key_null, key_value](const std::uint8_t* entry) {
      const std::uint8_t* segment = entry + offset;
      if (segment[0] != 0 || key_null) return static_cast<int>(key_null) - static_cast<int>(segment[0] != 0);
      std::int32_t value;
      std::memcpy(&value, segment + 1, sizeof value);
      return static_cast<int>(value > key_value) - static_cast<int>(value < key_value);
    });
  } else {
    walk([&](const std::uint8_t* entry) { return key_ref_.Compare(entry, key.bytes, key_count); });
  }
}

int TTesselBTreeIndex::CompareRecordKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                                         std::int32_t key_count) {
  TKeyBuffer key1;
  TKeyBuffer key2;
  key_ref_.MakeKey(record1, key1.bytes);
  key_ref_.MakeKey(record2, key2.bytes);
  return key_ref_.Compare(key1.bytes, key2.bytes, key_count);
}

bool TTesselBTreeIndex::IsKeyFree(std::int32_t session, const std::uint8_t* record) {
  if (RootPageNo() < 0 || !(index_def_.Primary() || index_def_.Unique())) return true;
  TKeyBuffer key;
  key_ref_.MakeKey(record, key.bytes);
  TTesselKeyPath path;
  return !SeekFromRoot(session, true, path, TOp::kEqual, key.bytes, key_ref_.GetColumnCount());
}

bool TTesselBTreeIndex::CheckDuplicate(std::int32_t session, const std::uint8_t* old_record,
                                       const std::uint8_t* new_record) {
  if (CompareRecordKeys(old_record, new_record, key_ref_.GetColumnCount()) == 0) return true;
  return IsKeyFree(session, new_record);
}

// ---- Movement ------------------------------------------------------------------------

bool TTesselBTreeIndex::First(std::int32_t session, TTesselKeyPath& path) {
  path.Reset();
  if (RootPageNo() < 0) return false;
  TTesselBTreePage root(*this, GetPageObject(session, RootPageNo()));
  const bool found = root.First(session, path);
  root.Release();
  return found;
}

bool TTesselBTreeIndex::Last(std::int32_t session, TTesselKeyPath& path) {
  path.Reset();
  if (RootPageNo() < 0) return false;
  TTesselBTreePage root(*this, GetPageObject(session, RootPageNo()));
  const bool found = root.Last(session, path);
  root.Release();
  return found;
}

bool TTesselBTreeIndex::Next(std::int32_t session, TTesselKeyPath& path) {
  if (path.Empty()) throw ETesselException(kIndexInvalidPosition20069);
  std::int32_t level = path.LevelCount() - 1;
  while (level >= 0 && path.Level(level).EntryNo >= path.Level(level).EntryCount - 1) --level;
  if (level < 0) return false;
  ++path.Level(level).EntryNo;
  for (std::int32_t deeper = level + 1; deeper < path.LevelCount(); ++deeper) {
    TTesselBTreePage page(*this, GetPageObject(session, path.Level(deeper).PageNo));
    const std::int32_t next_no = page.GetNextPage();
    page.Release();
    if (next_no == -1) {
      throw ETesselException(kIndexInvalidPageNumber20070);
    }
    TTesselBTreePage next(*this, GetPageObject(session, next_no));
    if (next.GetCount() == 0) {
      throw ETesselException(kIndexInvalidLeafLink20030, {next_no});
    }
    path.Level(deeper) = TTesselKeyPath::TLevel{next_no, 0, next.GetCount()};
    next.Release();
  }
  return true;
}

bool TTesselBTreeIndex::Prior(std::int32_t session, TTesselKeyPath& path) {
  if (path.Empty()) throw ETesselException(kIndexInvalidPosition20069);
  std::int32_t level = path.LevelCount() - 1;
  while (level >= 0 && path.Level(level).EntryNo <= 0) --level;
  if (level < 0) return false;
  --path.Level(level).EntryNo;
  for (std::int32_t deeper = level + 1; deeper < path.LevelCount(); ++deeper) {
    TTesselBTreePage page(*this, GetPageObject(session, path.Level(deeper).PageNo));
    const std::int32_t prior_no = page.GetPrevPage();
    page.Release();
    if (prior_no == -1) {
      throw ETesselException(kIndexInvalidPageNumber20071);
    }
    TTesselBTreePage prior(*this, GetPageObject(session, prior_no));
    if (prior.GetCount() == 0) {
      throw ETesselException(kIndexInvalidLeafLink20030, {prior_no});
    }
    path.Level(deeper) = TTesselKeyPath::TLevel{prior_no, prior.GetCount() - 1, prior.GetCount()};
    prior.Release();
  }
  return true;
}

TTesselRecordID TTesselBTreeIndex::EntryData(std::int32_t session, const TTesselKeyPath& path) {
  if (path.Empty()) throw ETesselException(kIndexInvalidPosition20068);
  const TTesselKeyPath::TLevel& level = path.Deepest();
  TTesselBTreePage leaf(*this, GetPageObject(session, level.PageNo));
  if (!leaf.IsLeaf() || level.EntryNo < 0 || level.EntryNo >= leaf.GetCount()) {
    throw ETesselException(kIndexInvalidPosition20068);
  }
  const TTesselRecordID id = leaf.GetEntryRecordID(level.EntryNo);
  leaf.Release();
  return id;
}

void TTesselBTreeIndex::GetRecord(std::int32_t session, TTesselReadRecordRequest& request) {
  using enum TTesselGetRecordMode;
  if (request.Mode == grmCurrent) {
    throw ETesselException(kGetRecordModeCurrent20053);
  }
  if (RootPageNo() < 0) {
    request.Result = TTesselGetRecordResult::grEOF;
    return;
  }
  TTesselKeyPath path =
      cache_.GetPath(session, request.RecordID, request.AtBegin || request.AtEnd);
  bool moved;
  if (request.AtBegin) {
    moved = First(session, path);
  } else if (request.AtEnd) {
    moved = Last(session, path);
  } else {
    if (path.Empty() && !FindEntry(session, request.RecordID, &path, request.Buffer)) {
      request.Result = TTesselGetRecordResult::grError;
      return;
    }
    moved = request.Mode == grmNext ? Next(session, path) : Prior(session, path);
  }
  if (!moved) {
    const bool next = request.Mode == grmNext;
    request.Result = next ? TTesselGetRecordResult::grEOF : TTesselGetRecordResult::grBOF;
    request.AtEnd = next;
    request.AtBegin = !next;
    return;
  }
  request.Result = TTesselGetRecordResult::grOK;
  request.AtBegin = false;
  request.AtEnd = false;
  request.RecordID = EntryData(session, path);
  {
    // The row is read as the current one; the caller's mode stays its own.
    TScopeGuard restore_mode([&request, mode = request.Mode] { request.Mode = mode; });
    request.Mode = grmCurrent;
    table_.ReadRecord(request);
  }
  cache_.SetPath(session, request.RecordID, path);
}

// ---- Record numbers --------------------------------------------------------------------

std::int64_t TTesselBTreeIndex::GetRecNo(std::int32_t session, const TTesselRecordID& id,
                                         const TTesselRecordBitmap* bitmap,
                                         const std::uint8_t* record) {
  TTesselKeyPath path;
  if (!FindEntry(session, id, &path, record)) return -1;
  const bool filtered = bitmap != nullptr && bitmap->Active();
  const TTesselKeyPath::TLevel leaf = path.Deepest();
  std::int64_t rec_no = 0;
  bool first = true;
  WalkLeaves(session, leaf.PageNo, false, [&](TTesselBTreePage& page) {
    const std::int32_t last = first ? std::min(leaf.EntryNo, page.GetCount() - 1) : page.GetCount() - 1;
    first = false;
    if (!filtered) {
      rec_no += last + 1;
    } else {
      for (std::int32_t i = 0; i <= last; ++i) {
        if (bitmap->Contains(page.GetEntryRecordID(i))) ++rec_no;
      }
    }
    return true;
  });
  return rec_no;
}

void TTesselBTreeIndex::GotoRecNo(std::int32_t session, const TTesselRecordBitmap* bitmap,
                                  TTesselRecordID& id, std::int64_t rec_no) {
  TTesselKeyPath path;
  if (!First(session, path)) throw ETesselException(kEmptyIndexRecord20074);
  // Numbers below 1 name no entry, like numbers past the last.
  if (rec_no < 1) throw ETesselException(kRecNoBeyondCount20075);
  const bool filtered = bitmap != nullptr && bitmap->Active();
  std::int64_t counted = 0;
  bool found = false;
  WalkLeaves(session, path.Deepest().PageNo, true, [&](TTesselBTreePage& page) {
    const std::int32_t count = page.GetCount();
    if (!filtered) {
      if (counted + count >= rec_no) {
        id = page.GetEntryRecordID(static_cast<std::int32_t>(rec_no - 1 - counted));
        found = true;
        return false;
      }
      counted += count;
      return true;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const TTesselRecordID entry = page.GetEntryRecordID(i);
      if (bitmap->Contains(entry) && ++counted == rec_no) {
        id = entry;
        found = true;
        return false;
      }
    }
    return true;
  });
  if (!found) throw ETesselException(kRecNoBeyondCount20075);
}

void TTesselBTreeIndex::RemoveDuplicateKeys(std::int32_t session, TTesselRecordBitmap* bitmap) {
  if (bitmap == nullptr) throw ETesselException(kPointerIsNil20076);
  TTesselKeyPath path;
  if (!First(session, path)) return;
  TKeyBuffer kept;
  bool have_kept = false;
  const auto key_size = static_cast<std::size_t>(key_ref_.KeySize());
  WalkLeaves(session, path.Deepest().PageNo, true, [&](TTesselBTreePage& page) {
    for (std::int32_t i = 0; i < page.GetCount(); ++i) {
      const TTesselRecordID entry = page.GetEntryRecordID(i);
      if (!bitmap->Contains(entry)) continue;
      const std::uint8_t* key = page.GetEntry(i);
      if (have_kept && key_ref_.Compare(key, kept.bytes) == 0) {
        bitmap->Remove(entry);
      } else {
        std::memcpy(kept.bytes, key, key_size);
        have_kept = true;
      }
    }
    return true;
  });
}

// ---- Ranges -----------------------------------------------------------------------------

bool TTesselBTreeIndex::SeekFromRoot(std::int32_t session, bool forward, TTesselKeyPath& path,
                                     TTesselSeekOperator op, const std::uint8_t* key,
                                     std::int32_t key_count) {
  path.Reset();
  if (RootPageNo() < 0) return false;
  TTesselBTreePage root(*this, GetPageObject(session, RootPageNo()));
  const bool found = root.Seek(session, forward, path, op, key, key_count);
  root.Release();
  return found;
}

bool TTesselBTreeIndex::DescendToRunEnd(std::int32_t session, bool first, TTesselKeyPath& path,
                                        const std::uint8_t* key, std::int32_t key_count, std::int32_t* run_last) {
  assert(first || run_last == nullptr);
  if (run_last != nullptr) *run_last = -1;
  path.Reset();
  if (RootPageNo() < 0) return false;
  // `entry_vs_key` orders an entry against the key; the searches are the
  // general seek's, which look for the first entry not below the key, or
  // the first above it.
  const auto descend = [&](const auto& entry_vs_key) {
    const auto bound = [&](const TTesselBTreePage& page, std::int32_t low) {
      return FirstEntryNotBefore(page, low, [&](const std::uint8_t* entry) {
        const int order = entry_vs_key(entry);
        return first ? order < 0 : order <= 0;
      });
    };
    std::int32_t page_no = RootPageNo();
    for (std::int32_t depth = 0; depth < kTesselMaxKeyPathLevels; ++depth) {
      TTesselBTreePage page(*this, GetPageObject(session, page_no));
      const std::int32_t count = page.GetCount();
      if (count == 0) {
        page.Release();
        return false;
      }
      if (page.IsLeaf()) {
        // The run's first entry, or its last.
        const std::int32_t entry_no = first ? bound(page, 0) : bound(page, 0) - 1;
        const bool held = entry_no >= 0 && entry_no < count && entry_vs_key(page.GetEntry(entry_no)) == 0;
        if (held) path.Push(page_no, entry_no, count);
        if (held && run_last != nullptr) *run_last = LastOfRunInLeaf(page, entry_no, entry_vs_key);
        page.Release();
        return held;
      }
      // Entry 0 bounds nothing: the separators are entries 1 on.
      const std::int32_t child = bound(page, 1) - 1;
      path.Push(page_no, child, count);
      page_no = page.GetChildPageNo(child);
      page.Release();
    }
    return false;
  };
  // A lone ascending Integer column is compared in place, as for a join's
  // probe (CollectEqualKeys).
  if (std::min(key_count, key_ref_.GetColumnCount()) == 1 &&
      key_ref_.Column(0).DataType == TTesselDataType::bdtInteger && !key_ref_.Column(0).Descending) {
    const std::int32_t offset = key_ref_.Column(0).KeyOffset;
    const bool key_null = key[offset] != 0;
    std::int32_t key_value;
    std::memcpy(&key_value, key + offset + 1, sizeof key_value);
    return descend([offset, key_null, key_value](const std::uint8_t* entry) {
      const std::uint8_t* segment = entry + offset;
      if (segment[0] != 0 || key_null) return static_cast<int>(key_null) - static_cast<int>(segment[0] != 0);
      std::int32_t value;
      std::memcpy(&value, segment + 1, sizeof value);
      return static_cast<int>(value > key_value) - static_cast<int>(value < key_value);
    });
  }
  // The general seek compares the key with the entry on the way to a run's
  // last entry; the sign is turned so that both ends read alike.
  return descend([&](const std::uint8_t* entry) {
    if (first) return key_ref_.Compare(entry, key, key_count);
    const int order = key_ref_.Compare(key, entry, key_count);
    return static_cast<int>(order < 0) - static_cast<int>(order > 0);
  });
}

namespace {

// The key of a condition's record, or none when it carries no record.
const std::uint8_t* ConditionKey(const TTesselBTreeKeyRef& key_ref,
                                 const TTesselIndexCondition& condition, TKeyBuffer& buffer) {
  if (condition.KeyRecord == nullptr) return nullptr;
  key_ref.MakeKey(condition.KeyRecord, buffer.bytes);
  return buffer.bytes;
}

}  // namespace

int TTesselBTreeIndex::GetScanDirection(const TTesselIndexCondition& condition) {
  switch (condition.Operator) {
    case TOp::kGreater: case TOp::kGreaterOrEqual: return -1;
    case TOp::kLess: case TOp::kLessOrEqual: return 1;
    default: return 0;
  }
}

bool TTesselBTreeIndex::PositionScan(std::int32_t session, bool restart, bool forward,
                                     const TTesselIndexCondition* start,
                                     const std::uint8_t* record, const TTesselRecordID& id,
                                     TTesselIndexScanState& state) {
  TTesselKeyPath& path = state.Path;
  path.Reset();
  if (start == nullptr) {
    if (restart) return forward ? First(session, path) : Last(session, path);
    return FindEntry(session, id, &path, record);
  }
  TKeyBuffer key;
  if (!SeekFromRoot(session, forward, path, start->Operator, ConditionKey(key_ref_, *start, key),
                    start->KeyCount)) {
    return false;
  }
  if (restart) return true;
  TTesselKeyPath current;
  if (!FindEntry(session, id, &current, record)) return false;
  const int order = TTesselKeyPath::Compare(current, path);
  if (forward ? order < 0 : order > 0) {
    // The current row lies before the range: one step back from its start,
    // so that the step of SeekKey lands on the start.
    return forward ? Prior(session, path) : Next(session, path);
  }
  path = current;
  return true;
}

bool TTesselBTreeIndex::SeekKey(std::int32_t session, bool restart, bool forward,
                                const TTesselIndexCondition* start,
                                const TTesselIndexCondition* end, const std::uint8_t* record,
                                TTesselRecordID& id, TTesselIndexScanState* state) {
  if (state == nullptr) throw ETesselException(kPointerIsNil20077);
  if (restart && state->Started) {
    throw ETesselException(kIndexInvalidParams20078);
  }
  if (state->Exhausted || RootPageNo() < 0) return false;
  // A restart that finds nothing ends the scan: the range is empty.
  auto end_scan = [&] {
    state->Forward = forward;
    state->Started = true;
    state->Exhausted = true;
    return false;
  };
  if (restart || !state->Started) {
    if (!PositionScan(session, restart, forward, start, record, id, *state)) {
      return restart ? end_scan() : false;
    }
    if (!state->Started && start != nullptr) {
      const TTesselIndexCondition& bound = end != nullptr ? *end : *start;
      TKeyBuffer key;
      state->EndPath.emplace();
      if (!SeekFromRoot(session, !forward, *state->EndPath, bound.Operator,
                        ConditionKey(key_ref_, bound, key), bound.KeyCount)) {
        // No entry satisfies the end bound, so no entry lies in the range.
        state->EndPath.reset();
        return end_scan();
      }
    }
  }
  bool found = true;
  if (!restart) found = forward ? Next(session, state->Path) : Prior(session, state->Path);
  // Checked on every delivery, the first included: a range whose start lies
  // beyond its end holds nothing.
  if (found && state->EndPath.has_value()) {
    const int order = TTesselKeyPath::Compare(state->Path, *state->EndPath);
    found = forward ? order <= 0 : order >= 0;
  }
  if (!found) return restart ? end_scan() : false;
  id = EntryData(session, state->Path);
  if (!state->Started) {
    state->Forward = forward;
    state->Started = true;
  }
  return true;
}

std::int64_t TTesselBTreeIndex::CountKeysInRange(std::int32_t session,
                                                 const TTesselIndexCondition& bound1,
                                                 const TTesselIndexCondition& bound2,
                                                 std::int64_t total) {
  if (RootPageNo() < 0) return 0;
  const bool first_is_lower = GetScanDirection(bound1) < 0;
  const TTesselIndexCondition& lower = first_is_lower ? bound1 : bound2;
  const TTesselIndexCondition& upper = first_is_lower ? bound2 : bound1;
  const std::int32_t key_count = lower.KeyCount;
  TTesselKeyPath path;
  TKeyBuffer key;
  // Every plan of an equality on an index counts its run first: the ends
  // of a run that lies in the leaves the binary searches lead to are found
  // without the general seek's two searches per node.
  const bool run = lower.Operator == TOp::kEqual && upper.Operator == TOp::kEqual;
  // Both ends of one key's run: a run that ends in the leaf it starts in
  // (most do) needs no second descent, its last entry's path is the
  // first's but for the leaf's entry.
  const bool one_key = run && lower.KeyRecord == upper.KeyRecord && lower.KeyCount == upper.KeyCount;
  std::int32_t run_last = -1;
  const std::uint8_t* lower_key = ConditionKey(key_ref_, lower, key);
  if (!(run && lower_key != nullptr &&
        DescendToRunEnd(session, true, path, lower_key, key_count, one_key ? &run_last : nullptr)) &&
      !SeekFromRoot(session, true, path, lower.Operator, lower_key, key_count)) {
    return 0;
  }
  const double from = path.RelativePosition();
  if (run_last >= 0) {
    path.Deepest().EntryNo = run_last;
  } else {
    const std::uint8_t* upper_key = ConditionKey(key_ref_, upper, key);
    if (!(run && upper_key != nullptr && DescendToRunEnd(session, false, path, upper_key, key_count)) &&
        !SeekFromRoot(session, false, path, upper.Operator, upper_key, key_count)) {
      return 0;
    }
  }
  const double to = path.RelativePosition();
  // The default rounding mode rounds halves to even.
  const double estimate = std::nearbyint((to - from) * static_cast<double>(total));
  if (estimate < 0) return 0;
  if (estimate > static_cast<double>(total)) return total;
  return static_cast<std::int64_t>(estimate);
}
