// Key paths of the B-tree index.
#include "sqlengine/storage/btree/btree_key_path.h"

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

void TTesselKeyPath::Push(std::int32_t page_no, std::int32_t entry_no, std::int32_t entry_count) {
  // Checked before anything is written, so a refused push leaves the path unchanged; index 39 is
  // the last accepted.
  if (current_ < 0 || current_ >= kTesselMaxKeyPathLevels) {
    throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  }
  levels_[static_cast<std::size_t>(current_)] = TLevel{page_no, entry_no, entry_count};
  ++current_;
  ++level_count_;
}

bool TTesselKeyPath::ContainsPage(std::int32_t page_no) const {
  // Runs to the level count, not the current level, so levels below a walk that has gone Up still
  // count.
  for (std::int32_t i = 0; i < level_count_; ++i) {
    if (Level(i).PageNo == page_no) return true;
  }
  return false;
}

int TTesselKeyPath::Compare(const TTesselKeyPath& path1, const TTesselKeyPath& path2) {
  if (path1.level_count_ != path2.level_count_) {
    throw ETesselException(kInvalidKeyPath20051);
  }
  for (std::int32_t i = 0; i < path1.level_count_; ++i) {
    const TLevel& a = path1.Level(i);
    const TLevel& b = path2.Level(i);
    // Equal entries so far must lead to the same page. Entries 2,5 against 3,0 give -1 at the
    // root, before their differing leaves are compared.
    if (a.PageNo != b.PageNo) throw ETesselException(kInvalidKeyPath20052);
    if (a.EntryNo != b.EntryNo) return a.EntryNo < b.EntryNo ? -1 : 1;
  }
  return 0;
}

// Mixed-radix fraction (e0 + (e1 + (e2 + ...) / c2) / c1) / c0, built from
// the deepest level up.
double TTesselKeyPath::RelativePosition() const {
  double position = 0.0;
  for (std::int32_t i = level_count_ - 1; i >= 0; --i) {
    const TLevel& level = Level(i);
    // Avoids dividing by zero; one such level makes the whole result 0.
    if (level.EntryCount <= 0) return 0.0;
    // Entry 1 of 4 above entry 2 of 5: 2/5 = 0.4, then (1 + 0.4)/4 = 0.35.
    position = (level.EntryNo + position) / level.EntryCount;
  }
  return position;
}
