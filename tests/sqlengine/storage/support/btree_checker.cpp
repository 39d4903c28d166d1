// The test-only invariant checker of B-tree indexes; see the header.
#include "tests/sqlengine/storage/support/btree_checker.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

using TKey = std::vector<std::uint8_t>;

// Copies the bytes instead of casting the pointer, because header fields lie at offsets such as 2
// and 6, which are not aligned for a 32-bit read.
std::int32_t Int32At(const std::uint8_t* at) {
  std::int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// Widens to a signed 32-bit value, so counts and sizes can be used in signed arithmetic and stay
// non-negative.
std::int32_t UInt16At(const std::uint8_t* at) {
  std::uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}

// The neighbours a page names in its own header, kept until the walk is over and the real order on
// its level is known.
struct TLink {
  std::int32_t page_no;
  std::int32_t prev;
  std::int32_t next;
};

// A page got from the manager for as long as the object lives.
class THeldPage {
 public:
  THeldPage(TTesselPageManager& manager, std::int32_t session, std::int32_t page_no)
      : manager_(manager), page_(manager.GetPage(session, page_no, nullptr)) {}
  // A copy would release the same page a second time.
  THeldPage(const THeldPage&) = delete;
  THeldPage& operator=(const THeldPage&) = delete;
  ~THeldPage() { manager_.ReleasePage(page_); }

  const std::uint8_t* Bytes() const { return page_->Buffer(); }
  std::uint32_t PageSize() const { return page_->PageSize(); }
  std::uint32_t BufferSize() const { return page_->BufferSize(); }

 private:
  TTesselPageManager& manager_;
  TTesselPage* page_;
};

// Walks the tree depth first from left to right, checking each page and noting its links, then
// uses the notes for checks that need whole levels. The first fault ends the check and leaves its
// text in error. The notes pile up over the walk, so one object serves one run.
class TChecker {
 public:
  TChecker(TTesselBTreeIndex& index, std::int32_t session, bool collect)
      : index_(index),
        manager_(index.Table().GetPageManager()),
        session_(session),
        collect_(collect),
        key_size_(index.KeyRef().KeySize()),
        last_key_(static_cast<std::size_t>(key_size_)) {}

  // A negative root page number means there is no tree: the walk is skipped and the later checks
  // pass on empty lists.
  bool Run(TBTreeShape& shape) {
    const std::int32_t root = index_.RootPageNo();
    if (root >= 0 && !Visit(root, 0, nullptr, nullptr, true, shape)) return false;
    return CheckChains() && CheckEmptyPages();
  }

  std::string error;
  std::int32_t reached = 0;

 private:
  // Returns false so that a check can record its text and leave in one statement.
  bool Fail(const std::string& text) {
    error = text;
    return false;
  }

  int Compare(const std::uint8_t* a, const std::uint8_t* b) const {
    return index_.KeyRef().Compare(a, b);
  }

  // A null bound is open. Both ends are inclusive, so duplicates of a separator may stand on
  // either side of it.
  static bool InBounds(const TChecker& c, const std::uint8_t* key, const std::uint8_t* low,
                       const std::uint8_t* high) {
    return (low == nullptr || c.Compare(low, key) <= 0) &&
           (high == nullptr || c.Compare(key, high) <= 0);
  }

  // Marks a page reached; false when it was reached before.
  bool Reach(std::int32_t page_no) {
    const auto at = static_cast<std::size_t>(page_no);
    // Growth at least doubles, so rising page numbers do not resize each time: page 5 on an empty
    // table makes 6 slots, page 6 then makes 12. The caller must have ruled out negative numbers,
    // which would turn into huge indexes.
    if (at >= reached_.size()) reached_.resize(std::max(at + 1, reached_.size() * 2));
    if (reached_[at]) return false;
    reached_[at] = 1;
    ++reached;
    return true;
  }

  // `low` and `high` point into the held pages of the ancestors.
  bool Visit(std::int32_t page_no, std::int32_t depth, const std::uint8_t* low,
             const std::uint8_t* high, bool is_root, TBTreeShape& shape) {
    auto where = [&] {
      std::ostringstream text;
      text << "page " << page_no << " at depth " << depth << ": ";
      return text.str();
    };
    // These three checks come before the page is fetched. The depth limit bounds the recursion,
    // and refusing a page seen before stops cycles and children shared by two parents.
    if (depth >= kTesselMaxKeyPathLevels) return Fail(where() + "tree too deep");
    if (page_no < 0) return Fail(where() + "no page number");
    if (!Reach(page_no)) return Fail(where() + "reached twice");
    // Held until this call returns, children included, because the bounds passed down point into
    // this page's buffer.
    const THeldPage page(manager_, session_, page_no);
    const std::uint8_t* bytes = page.Bytes();
    // Header as read here: root flag in byte 0, leaf flag in byte 1, previous and next page at 2
    // and 6, key size at 12, entry count at 14. Byte 11 and the two bytes at 16 must be zero, and
    // entries start at 18.
    if (bytes[0] > 1 || bytes[1] > 1 || bytes[11] != 0 || UInt16At(bytes + 16) != 0) {
      return Fail(where() + "bad header flags");
    }
    if (UInt16At(bytes + 12) != key_size_) return Fail(where() + "key size differs");
    const bool leaf = bytes[1] != 0;
    // A leaf entry is the key and a 6-byte record ID, a node entry the key and a 4-byte child page
    // number.
    const std::int32_t entry_size = key_size_ + (leaf ? 6 : 4);
    const std::int32_t count = UInt16At(bytes + 14);
    // Must pass before an entry is read, as the count comes from the page itself. With 4-byte keys
    // a leaf entry takes 10 bytes, so 100 entries need 1018 bytes with the header.
    if (count * entry_size + 18 > static_cast<std::int32_t>(page.PageSize()) ||
        page.BufferSize() < page.PageSize()) {
      return Fail(where() + "entries beyond the page");
    }
    if ((bytes[0] != 0) != is_root) return Fail(where() + "root flag wrong");
    const std::int32_t prev = Int32At(bytes + 2);
    const std::int32_t next = Int32At(bytes + 6);
    if (is_root && (prev != -1 || next != -1)) return Fail(where() + "root has neighbours");
    // Only noted here, since whether an empty page is allowed depends on how many pages its level
    // turns out to have.
    if (!is_root && count == 0) empty_pages_.push_back({page_no, depth});
    if (levels_.size() <= static_cast<std::size_t>(depth)) levels_.resize(depth + 1);
    // Pages arrive from left to right, so each level's list ends up in the order its chain should
    // have.
    levels_[static_cast<std::size_t>(depth)].push_back(TLink{page_no, prev, next});
    ++shape.pages;
    shape.depth = std::max(shape.depth, depth + 1);

    auto key_at = [&](std::int32_t i) { return bytes + 18 + i * entry_size; };
    if (leaf) {
      // The first leaf reached sets the depth that the others must share.
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      if (depth != leaf_depth_) return Fail(where() + "leaf at another depth");
      // In order within the page, the first not below what came before and
      // inside the separators at both ends: every entry then is.
      for (std::int32_t i = 1; i < count; ++i) {
        if (Compare(key_at(i - 1), key_at(i)) > 0) {
          return Fail(where() + "keys out of order at entry " + std::to_string(i));
        }
      }
      // An empty leaf has no first or last key to look at, and leaves last_key_ as it was.
      if (count > 0) {
        if (!InBounds(*this, key_at(0), low, high) || !InBounds(*this, key_at(count - 1), low, high)) {
          return Fail(where() + "key outside its separators");
        }
        // Until a leaf entry has been seen, last_key_ holds no real key. Equal keys are accepted,
        // so duplicates may run across leaves.
        if (shape.entry_count > 0 && Compare(last_key_.data(), key_at(0)) > 0) {
          return Fail(where() + "keys out of order across leaves");
        }
        // Copied, because this page is released before the next leaf is visited.
        std::memcpy(last_key_.data(), key_at(count - 1), static_cast<std::size_t>(key_size_));
      }
      shape.entry_count += count;
      if (collect_) {
        for (std::int32_t i = 0; i < count; ++i) {
          const std::uint8_t* key = key_at(i);
          shape.entries.push_back(TBTreeEntry{TKey(key, key + key_size_), ReadRecordID(key + key_size_)});
        }
      }
      return true;
    }
    // Catches a node level with or below the first leaf. Before a leaf is known, a branch that is
    // too deep or too short shows when its leaf is reached.
    if (leaf_depth_ >= 0 && depth >= leaf_depth_) return Fail(where() + "node at leaf depth");
    // Starts at 1 because the key of entry 0 does not act as a separator: the first child takes
    // its lower bound from the parent. Its key is therefore left out of the order check too.
    for (std::int32_t i = 1; i < count; ++i) {
      if (!InBounds(*this, key_at(i), low, high)) return Fail(where() + "separator outside its bounds");
      if (i > 1 && Compare(key_at(i - 1), key_at(i)) > 0) {
        return Fail(where() + "separators out of order");
      }
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t child = Int32At(key_at(i) + key_size_);
      // With three entries, the children get the ranges low to key 1, key 1 to key 2, and key 2 to
      // high.
      const std::uint8_t* child_low = i >= 1 ? key_at(i) : low;
      const std::uint8_t* child_high = i + 1 < count ? key_at(i + 1) : high;
      if (!Visit(child, depth + 1, child_low, child_high, false, shape)) return false;
    }
    return true;
  }

  // A page below the root may be empty only when it is alone on its level:
  // an index emptied under a root that kept a single child.
  bool CheckEmptyPages() {
    for (const auto& [page_no, depth] : empty_pages_) {
      if (levels_[static_cast<std::size_t>(depth)].size() != 1) {
        return Fail("page " + std::to_string(page_no) + " at depth " + std::to_string(depth) +
                    ": empty page beside others");
      }
    }
    return true;
  }

  // Compares the stored links with the order of the walk. If a level was visited as pages 4, 9, 7,
  // page 9 must name 4 and 7, and the outer pages must have -1 on their open sides.
  bool CheckChains() {
    for (std::size_t depth = 0; depth < levels_.size(); ++depth) {
      const std::vector<TLink>& level = levels_[depth];
      for (std::size_t i = 0; i < level.size(); ++i) {
        const std::int32_t prev = i == 0 ? -1 : level[i - 1].page_no;
        const std::int32_t next = i + 1 == level.size() ? -1 : level[i + 1].page_no;
        if (level[i].prev != prev || level[i].next != next) {
          std::ostringstream text;
          text << "level " << depth << " chain broken at page " << level[i].page_no << " (prev "
               << level[i].prev << ", next " << level[i].next << "; expected " << prev << ", "
               << next << ")";
          return Fail(text.str());
        }
      }
    }
    return true;
  }

  TTesselBTreeIndex& index_;
  TTesselPageManager& manager_;
  std::int32_t session_;
  bool collect_;
  std::int32_t key_size_;
  TKey last_key_;  // the key before the next leaf entry, across leaves
  // -1 until the first leaf is reached.
  std::int32_t leaf_depth_ = -1;
  std::vector<std::uint8_t> reached_;  // by page number
  std::vector<std::vector<TLink>> levels_;
  std::vector<std::pair<std::int32_t, std::int32_t>> empty_pages_;  // page, depth
};

}  // namespace

// Returns an empty string for a sound tree, otherwise the first fault. The caller's shape is reset
// first, so results of an earlier check do not add up; after a fault it holds just what was
// counted up to then.
std::string CheckBTree(TTesselBTreeIndex& index, std::int32_t session, TBTreeShape* shape,
                       bool sole_user_of_pages, TBTreeCheckEntries entries) {
  TBTreeShape local;
  TBTreeShape& result = shape != nullptr ? *shape : local;
  result = TBTreeShape{};
  TChecker checker(index, session, entries == TBTreeCheckEntries::kCollect);
  if (!checker.Run(result)) return checker.error;
  // Tree pages can be compared with the manager's total only if nothing else allocates from it. A
  // difference reveals pages that are allocated but no longer linked into the tree.
  if (sole_user_of_pages) {
    const std::int32_t allocated = index.Table().GetPageManager().GetAllocatedPageCount();
    if (allocated != checker.reached) {
      return "pages allocated: " + std::to_string(allocated) +
             ", pages reached: " + std::to_string(checker.reached);
    }
  }
  return "";
}
