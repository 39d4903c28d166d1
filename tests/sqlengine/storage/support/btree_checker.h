// Test helper: walks a whole B-tree index page by page and checks every
// invariant of the tree:
//   - the root page has the root flag and no neighbours, no other page has
//     the flag, and no page but the root is empty, except one alone on its
//     level (an emptied index under a root that kept a single child);
//   - every page header fits the index (flags, key size, entry count);
//   - all leaves lie at one depth, nodes above them;
//   - each level is one doubly linked chain in the order of the descent,
//     -1 at both ends;
//   - keys are in order within each page and across pages, and every
//     separator bounds its subtrees (keys of child i-1 not greater, keys of
//     child i not smaller), bounds inherited from the ancestors included;
//   - every page allocated in the page manager is reached exactly once
//     (when the index is the manager's only user).
// It holds the pages of the descent while it visits their subtrees and
// holds none afterwards; keys are compared in place, so a check allocates
// next to nothing and can run after every step of a long test.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_BTREE_CHECKER_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_BTREE_CHECKER_H

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/storage/btree/btree_index.h"

struct TBTreeEntry {
  std::vector<std::uint8_t> key;
  TTesselRecordID id;
};

struct TBTreeShape {
  std::int32_t depth = 0;  // levels, leaves included; 0 without pages
  std::int32_t pages = 0;
  std::int64_t entry_count = 0;
  std::vector<TBTreeEntry> entries;  // in key order, when collected
};

enum class TBTreeCheckEntries { kCollect, kCountOnly };

// "" when the tree is sound, else a description of the first violation.
std::string CheckBTree(TTesselBTreeIndex& index, std::int32_t session, TBTreeShape* shape = nullptr,
                       bool sole_user_of_pages = true,
                       TBTreeCheckEntries entries = TBTreeCheckEntries::kCollect);

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_BTREE_CHECKER_H
