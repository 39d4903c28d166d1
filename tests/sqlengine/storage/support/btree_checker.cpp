// The test-only invariant checker of B-tree indexes; see the header.
#include "tests/sqlengine/storage/support/btree_checker.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>

namespace {

using TKey = std::vector<std::uint8_t>;

struct TPageCopy {
  std::vector<std::uint8_t> bytes;
  bool IsRoot() const { return bytes[0] != 0; }
  bool IsLeaf() const { return bytes[1] != 0; }
  std::int32_t Int32(std::size_t at) const {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  }
  std::int32_t UInt16(std::size_t at) const {
    std::uint16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
  }
  std::int32_t Prev() const { return Int32(2); }
  std::int32_t Next() const { return Int32(6); }
  std::int32_t KeySize() const { return UInt16(12); }
  std::int32_t Count() const { return UInt16(14); }
};

struct TLink {
  std::int32_t page_no;
  std::int32_t prev;
  std::int32_t next;
};

class TChecker {
 public:
  TChecker(TTesselBTreeIndex& index, std::int32_t session) : index_(index), session_(session) {}

  bool Run(TBTreeShape& shape) {
    const std::int32_t root = index_.RootPageNo();
    if (root >= 0 && !Visit(root, 0, std::nullopt, std::nullopt, true, shape)) return false;
    return CheckChains() && CheckEmptyPages() && CheckOrder(shape);
  }

  std::string error;
  std::set<std::int32_t> visited;

 private:
  bool Fail(const std::string& text) {
    error = text;
    return false;
  }

  TPageCopy Read(std::int32_t page_no) {
    TTesselPageManager& manager = index_.Table().GetPageManager();
    TTesselPage* page = manager.GetPage(session_, page_no, nullptr);
    // The header, then as much as the page's own count says it holds (never
    // past the page): the rest is not content.
    const std::uint8_t* buffer = page->Buffer();
    std::uint16_t key_size;
    std::uint16_t count;
    std::memcpy(&key_size, buffer + 12, 2);
    std::memcpy(&count, buffer + 14, 2);
    const std::size_t used = 18 + std::size_t{count} * (key_size + (buffer[1] != 0 ? 6u : 4u));
    TPageCopy copy{std::vector<std::uint8_t>(buffer, buffer + std::min<std::size_t>(used, page->PageSize()))};
    copy.bytes.resize(std::max<std::size_t>(copy.bytes.size(), 18));
    manager.ReleasePage(page);
    return copy;
  }

  int Compare(const std::uint8_t* a, const std::uint8_t* b) const {
    return index_.KeyRef().Compare(a, b);
  }

  bool InBounds(const std::uint8_t* key, const std::optional<TKey>& low,
                const std::optional<TKey>& high) const {
    return (!low || Compare(low->data(), key) <= 0) && (!high || Compare(key, high->data()) <= 0);
  }

  bool Visit(std::int32_t page_no, std::int32_t depth, const std::optional<TKey>& low,
             const std::optional<TKey>& high, bool is_root, TBTreeShape& shape) {
    std::ostringstream where;
    where << "page " << page_no << " at depth " << depth << ": ";
    if (depth >= kTesselMaxKeyPathLevels) return Fail(where.str() + "tree too deep");
    if (!visited.insert(page_no).second) return Fail(where.str() + "reached twice");
    const TPageCopy page = Read(page_no);
    const std::int32_t key_size = index_.KeyRef().KeySize();
    if (page.bytes[0] > 1 || page.bytes[1] > 1 || page.bytes[11] != 0 || page.UInt16(16) != 0) {
      return Fail(where.str() + "bad header flags");
    }
    if (page.KeySize() != key_size) return Fail(where.str() + "key size differs");
    const std::int32_t entry_size = key_size + (page.IsLeaf() ? 6 : 4);
    const std::int32_t count = page.Count();
    if (count * entry_size + 18 > static_cast<std::int32_t>(page.bytes.size()) ||
        count * entry_size + 18 > 4096) {
      return Fail(where.str() + "entries beyond the page");
    }
    if (page.IsRoot() != is_root) return Fail(where.str() + "root flag wrong");
    if (is_root && (page.Prev() != -1 || page.Next() != -1)) {
      return Fail(where.str() + "root has neighbours");
    }
    if (!is_root && count == 0) empty_pages_.push_back({page_no, depth});
    if (levels_.size() <= static_cast<std::size_t>(depth)) levels_.resize(depth + 1);
    levels_[depth].push_back(TLink{page_no, page.Prev(), page.Next()});
    ++shape.pages;
    shape.depth = std::max(shape.depth, depth + 1);

    auto key_at = [&](std::int32_t i) { return page.bytes.data() + 18 + i * entry_size; };
    if (page.IsLeaf()) {
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      if (depth != leaf_depth_) return Fail(where.str() + "leaf at another depth");
      for (std::int32_t i = 0; i < count; ++i) {
        if (!InBounds(key_at(i), low, high)) return Fail(where.str() + "key outside its separators");
        if (i > 0 && Compare(key_at(i - 1), key_at(i)) > 0) return Fail(where.str() + "keys out of order");
        TBTreeEntry entry{TKey(key_at(i), key_at(i) + key_size), ReadRecordID(key_at(i) + key_size)};
        shape.entries.push_back(std::move(entry));
      }
      return true;
    }
    if (leaf_depth_ >= 0 && depth >= leaf_depth_) return Fail(where.str() + "node at leaf depth");
    for (std::int32_t i = 1; i < count; ++i) {
      if (!InBounds(key_at(i), low, high)) return Fail(where.str() + "separator outside its bounds");
      if (i > 1 && Compare(key_at(i - 1), key_at(i)) > 0) {
        return Fail(where.str() + "separators out of order");
      }
    }
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t child;
      std::memcpy(&child, key_at(i) + key_size, 4);
      const std::optional<TKey> child_low =
          i >= 1 ? std::optional<TKey>(TKey(key_at(i), key_at(i) + key_size)) : low;
      const std::optional<TKey> child_high =
          i + 1 < count ? std::optional<TKey>(TKey(key_at(i + 1), key_at(i + 1) + key_size)) : high;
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

  bool CheckOrder(const TBTreeShape& shape) {
    for (std::size_t i = 1; i < shape.entries.size(); ++i) {
      if (Compare(shape.entries[i - 1].key.data(), shape.entries[i].key.data()) > 0) {
        return Fail("keys out of order across leaves at entry " + std::to_string(i));
      }
    }
    return true;
  }

  TTesselBTreeIndex& index_;
  std::int32_t session_;
  std::int32_t leaf_depth_ = -1;
  std::vector<std::vector<TLink>> levels_;
  std::vector<std::pair<std::int32_t, std::int32_t>> empty_pages_;  // page, depth
};

}  // namespace

std::string CheckBTree(TTesselBTreeIndex& index, std::int32_t session, TBTreeShape* shape,
                       bool sole_user_of_pages) {
  TBTreeShape local;
  TBTreeShape& result = shape != nullptr ? *shape : local;
  result = TBTreeShape{};
  TChecker checker(index, session);
  if (!checker.Run(result)) return checker.error;
  if (sole_user_of_pages) {
    const std::int32_t allocated = index.Table().GetPageManager().GetAllocatedPageCount();
    if (allocated != static_cast<std::int32_t>(checker.visited.size())) {
      return "pages allocated: " + std::to_string(allocated) +
             ", pages reached: " + std::to_string(checker.visited.size());
    }
  }
  return "";
}
