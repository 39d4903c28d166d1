// The way from an index's root to one entry: per level the page, the entry
// on it and the page's entry count when the level was recorded. Descents
// build it, splits and merges walk back up along it, and the index steps
// along it to the next or prior entry.
//
// A path lives on the stack or inside its owner (no allocation); it holds
// at most kTesselMaxKeyPathLevels levels, and pushing one more is the run
// time's range error (a deeper tree cannot be addressed; a damaged tree
// whose links run in a circle ends there too). A tree of this build stays
// far below the limit (a node splits into two of at least two children);
// older builds let an index of two keys a page grow a level every few rows
// up to 34 levels, and the limit leaves room to read and drop those.
//
// Errors: 20051 / 20052 "Invalid index key path" when two paths of
// different shape are compared.
#ifndef MIROL_SQLENGINE_STORAGE_BTREE_KEY_PATH_H
#define MIROL_SQLENGINE_STORAGE_BTREE_KEY_PATH_H

#include <array>
#include <cstdint>

inline constexpr std::int32_t kTesselMaxKeyPathLevels = 40;

class TTesselKeyPath {
 public:
  struct TLevel {
    std::int32_t PageNo = -1;
    std::int32_t EntryNo = 0;
    std::int32_t EntryCount = 0;
  };

  void Reset() {
    level_count_ = 0;
    current_ = 0;
  }
  // Writes the level at the current index, then current and the level count
  // grow by one.
  void Push(std::int32_t page_no, std::int32_t entry_no, std::int32_t entry_count);
  void Pop() {
    --current_;
    --level_count_;
  }
  void Up() { --current_; }
  void Down() { ++current_; }
  std::int32_t GetCurrentPageNo() const { return Level(current_).PageNo; }
  bool ContainsPage(std::int32_t page_no) const;
  void CopyFrom(const TTesselKeyPath& path) { *this = path; }
  // -1, 0 or 1 by the entries from the root down.
  static int Compare(const TTesselKeyPath& path1, const TTesselKeyPath& path2);
  // The path's place in the index as a fraction in [0, 1).
  double RelativePosition() const;

  bool Empty() const { return level_count_ == 0; }
  std::int32_t LevelCount() const { return level_count_; }
  std::int32_t Current() const { return current_; }
  // REQUIRES: 0 <= index < kTesselMaxKeyPathLevels.
  TLevel& Level(std::int32_t index) { return levels_[static_cast<std::size_t>(index)]; }
  const TLevel& Level(std::int32_t index) const { return levels_[static_cast<std::size_t>(index)]; }
  TLevel& Deepest() { return Level(level_count_ - 1); }
  const TLevel& Deepest() const { return Level(level_count_ - 1); }

 private:
  std::array<TLevel, kTesselMaxKeyPathLevels> levels_;
  std::int32_t level_count_ = 0;
  std::int32_t current_ = 0;  // the level an operation works on while walking up
};

#endif  // MIROL_SQLENGINE_STORAGE_BTREE_KEY_PATH_H
