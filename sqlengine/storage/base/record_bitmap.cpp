// The rows of a restricted cursor; see the header for the invariants.
#include "sqlengine/storage/base/record_bitmap.h"

#include <algorithm>
#include <climits>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/read_row.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Lists up to this size are searched linearly; they are too short for the
// bisection or the counts to pay.
constexpr std::int64_t kLinearSearchLimit = 10;
// Must be a power of two, because slot numbers are formed with size - 1 as a mask.
constexpr std::size_t kInitialCountSlots = 64;

// Packs the page number into the low 32 bits and the item number into the 16 above. Adding 1 keeps
// 0 free to mark an empty slot: page 0, item 0 gives 1, and page 5, item 2 gives 0x200000006.
std::uint64_t Key(const TTesselRecordID& id) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.PageNo)) |
          (static_cast<std::uint64_t>(static_cast<std::uint16_t>(id.PageItemNo)) << 32)) +
         1;
}

// The low bits of a product depend only on the low bits of the key, so the shift brings higher,
// better mixed bits under the mask.
std::size_t Home(std::uint64_t key, std::size_t mask) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}

}  // namespace

TTesselRecordBitmap::TTesselRecordBitmap(TTesselRecordBitmapTable* table) : table_(table) {
  if (table_ == nullptr) throw ETesselException(kNilPointer10425);
  compare_page_no_only_ = table_->ComparePageNoOnly();
  compare_as_number_ = table_->CompareAsNumber();
}

// Items compare as unsigned in both full orders. As a number, the item outranks the page: page 9,
// item 1 comes before page 2, item 2, while in page order it comes after. With pages only, two
// rows of one page compare equal.
int TTesselRecordBitmap::CompareRecordIDs(const TTesselRecordID& a,
                                          const TTesselRecordID& b) const {
  if (compare_page_no_only_) return a.PageNo < b.PageNo ? -1 : (a.PageNo > b.PageNo ? 1 : 0);
  const auto a_item = static_cast<std::uint16_t>(a.PageItemNo);
  const auto b_item = static_cast<std::uint16_t>(b.PageItemNo);
  if (compare_as_number_) {
    if (a_item != b_item) return a_item < b_item ? -1 : 1;
    const auto a_page = static_cast<std::uint32_t>(a.PageNo);
    const auto b_page = static_cast<std::uint32_t>(b.PageNo);
    return a_page < b_page ? -1 : (a_page > b_page ? 1 : 0);
  }
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  return a_item < b_item ? -1 : (a_item > b_item ? 1 : 0);
}

// Switching off empties the list and resets the search state with it; an empty list counts as
// sorted again. Switching on changes only the flag.
void TTesselRecordBitmap::SetActive(bool active) {
  active_ = active;
  if (active) return;
  items_.clear();
  sorted_ = true;
  hint_ = 0;
  counts_.clear();
  distinct_ = 0;
  counts_built_ = false;
}

// Sizes the growth steps from a tenth of the table: 50,000 records give a first step of 50 and a
// largest of 5,000. Under 10 records the tenth is 0, and 1,000 is used instead, giving a first
// step of 10.
void TTesselRecordBitmap::SetGrowth() {
  const std::int64_t tenth = table_->GetRecordCount() / 10;
  if (tenth > INT32_MAX || tenth < INT32_MIN) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  const std::int64_t c = tenth <= 0 ? 1000 : tenth;
  first_growth_step_ = std::max<std::int64_t>(c / 100, 10);
  largest_growth_step_ = c;
  grow_step_ = first_growth_step_;
}

void TTesselRecordBitmap::Reserve(std::size_t count) {
  if (count <= items_.capacity()) return;
  // Half the capacity takes over once it exceeds the step, so growth stays proportional and long
  // runs of appends do not copy the list too often.
  const std::size_t step =
      std::max(static_cast<std::size_t>(grow_step_), items_.capacity() / 2);
  items_.reserve(std::max(count, items_.capacity() + step));
  // The inner max keeps the limit from falling below the first step: a tenth of 3 gives a largest
  // step of 3 but a first step of 10.
  grow_step_ = std::min(grow_step_ * 2, std::max(largest_growth_step_, first_growth_step_));
}

// The counts serve only unsorted lists of more than 10 rows and are built at the first lookup that
// wants them, so a const lookup may write to the bitmap.
bool TTesselRecordBitmap::CountsUsable() const {
  if (sorted_ || GetCount() <= kLinearSearchLimit) return false;
  if (!counts_built_) BuildCounts();
  return true;
}

void TTesselRecordBitmap::BuildCounts() const {
  std::size_t size = kInitialCountSlots;
  while (size < items_.size() * 2) size *= 2;
  counts_.assign(size, TCountSlot{});
  distinct_ = 0;
  // Must be set before the loop, because CountAdded does nothing while it is false.
  counts_built_ = true;
  for (const TTesselRecordID& id : items_) CountAdded(id);
}

void TTesselRecordBitmap::CountAdded(const TTesselRecordID& id) const {
  if (!counts_built_) return;
  // Keeps the table at most half full so that probes meet a free slot: with 64 slots and 32
  // distinct ids, 33 * 2 = 66 > 64 doubles it to 128.
  if (static_cast<std::size_t>(distinct_ + 1) * 2 > counts_.size()) {
    std::vector<TCountSlot> old = std::move(counts_);
    counts_.assign(old.size() * 2, TCountSlot{});
    const std::size_t mask = counts_.size() - 1;
    for (const TCountSlot& slot : old) {
      if (slot.key == 0) continue;
      std::size_t i = Home(slot.key, mask);
      while (counts_[i].key != 0) i = (i + 1) & mask;
      counts_[i] = slot;
    }
  }
  const std::uint64_t key = Key(id);
  const std::size_t mask = counts_.size() - 1;
  std::size_t i = Home(key, mask);
  while (counts_[i].key != 0 && counts_[i].key != key) i = (i + 1) & mask;
  if (counts_[i].key == 0) {
    counts_[i].key = key;
    ++distinct_;
  }
  // An id listed more than once has one slot with a higher count.
  ++counts_[i].count;
}

void TTesselRecordBitmap::CountRemoved(const TTesselRecordID& id) const {
  if (!counts_built_) return;
  const std::uint64_t key = Key(id);
  const std::size_t mask = counts_.size() - 1;
  std::size_t hole = Home(key, mask);
  while (counts_[hole].key != key) {
    if (counts_[hole].key == 0) return;
    hole = (hole + 1) & mask;
  }
  // Other copies of the id are still listed, so its slot must stay.
  if (--counts_[hole].count > 0) return;
  // Backward-shift deletion keeps the probe chains unbroken.
  std::size_t next = hole;
  for (;;) {
    next = (next + 1) & mask;
    if (counts_[next].key == 0) break;
    const std::size_t home = Home(counts_[next].key, mask);
    // An entry stays when its home lies after the hole, up to its own slot, going round the end.
    // With the hole at 5 and the entry at 7, home 6 stays but home 5 moves, since its probe would
    // stop at the emptied hole. The second form covers a wrap, such as hole 62 and entry 1 of 64.
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!stays) {
      counts_[hole] = counts_[next];
      hole = next;
    }
  }
  counts_[hole] = TCountSlot{};
  --distinct_;
}

// Bisection, valid only while items_ ascends by CompareRecordIDs, which is what sorted_ records.
std::int64_t TTesselRecordBitmap::FindSorted(const TTesselRecordID& id) const {
  std::int64_t low = 0;
  std::int64_t high = GetCount() - 1;
  while (low <= high) {
    const std::int64_t mid = low + (high - low) / 2;
    const int order = CompareRecordIDs(items_[static_cast<std::size_t>(mid)], id);
    if (order == 0) return mid;
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return -1;
}

std::int64_t TTesselRecordBitmap::IndexOf(const TTesselRecordID& id) const {
  const std::int64_t count = GetCount();
  // A cursor mostly steps to a neighbouring row, so the last position and the ones on either side
  // are tried before any search.
  for (std::int64_t near : {hint_, hint_ + 1, hint_ - 1}) {
    if (near >= 0 && near < count && items_[static_cast<std::size_t>(near)] == id) {
      hint_ = near;
      return near;
    }
  }
  std::int64_t found = -1;
  // In a long unsorted list the counts rule out an absent id without a scan; a present one still
  // needs the scan, because the counts hold no positions.
  if (sorted_ && count > kLinearSearchLimit) {
    found = FindSorted(id);
  } else if (!CountsUsable() || Contains(id)) {
    const auto at = std::find(items_.begin(), items_.end(), id);
    if (at != items_.end()) found = at - items_.begin();
  }
  if (found >= 0) hint_ = found;
  return found;
}

bool TTesselRecordBitmap::Contains(const TTesselRecordID& id) const {
  const std::int64_t count = GetCount();
  if (hint_ >= 0 && hint_ < count && items_[static_cast<std::size_t>(hint_)] == id) return true;
  if (sorted_ && count > kLinearSearchLimit) return FindSorted(id) >= 0;
  if (!CountsUsable()) return std::find(items_.begin(), items_.end(), id) != items_.end();
  const std::uint64_t key = Key(id);
  const std::size_t mask = counts_.size() - 1;
  for (std::size_t i = Home(key, mask); counts_[i].key != 0; i = (i + 1) & mask) {
    if (counts_[i].key == key) return true;
  }
  return false;
}

void TTesselRecordBitmap::Add(const TTesselRecordID& id) {
  if (items_.empty()) {
    Reserve(1);
    items_.push_back(id);
    last_added_ = id;
    CountAdded(id);
    return;
  }
  int order = 1;
  if (sorted_) {
    // Comparing with the last added id is enough while the list ascends. Equal raises before the
    // list changes; lower still appends but ends the sorted state: adding 3, 5, 4 leaves them in
    // that order with sorted_ false.
    order = CompareRecordIDs(id, last_added_);
    if (order == 0) {
      throw ETesselException(kDuplicateRecordId11328, {id.PageNo, id.PageItemNo});
    }
  }
  Reserve(items_.size() + 1);
  items_.push_back(id);
  CountAdded(id);
  if (!sorted_) return;
  if (order < 0) {
    sorted_ = false;
  } else {
    last_added_ = id;
  }
}

void TTesselRecordBitmap::Insert(const TTesselRecordID& id, const TTesselRecordID& anchor,
                                 bool at_end, bool at_start) {
  std::int64_t position;
  // at_end wins over at_start, and the anchor is looked up only when neither is set; the row then
  // goes directly after it.
  if (at_end) {
    position = GetCount();
  } else if (at_start) {
    position = 0;
  } else {
    const std::int64_t anchor_at = IndexOf(anchor);
    if (anchor_at < 0) {
      throw ETesselException(kRecordDoesNotExist11332, {anchor.PageNo, anchor.PageItemNo});
    }
    position = anchor_at + 1;
  }
  Reserve(items_.size() + 1);
  items_.insert(items_.begin() + position, id);
  // The caller chose the place and no comparison was made, so bisection can no longer be relied
  // on.
  sorted_ = false;
  CountAdded(id);
  hint_ = position;
}

void TTesselRecordBitmap::Remove(const TTesselRecordID& id) {
  const std::int64_t position = IndexOf(id);
  if (position < 0) {
    throw ETesselException(kRecordDoesNotExist11327, {id.PageNo, id.PageItemNo});
  }
  items_.erase(items_.begin() + position);
  CountRemoved(id);
  // The row after the removed one has moved into this position, so a lookup of it succeeds at
  // once. If the last row went, this equals the count, and IndexOf checks the range before using
  // it.
  hint_ = position;
}

// Record numbers start at 1, and an id not listed gives -1.
std::int64_t TTesselRecordBitmap::GetRecNo(const TTesselRecordID& id) const {
  const std::int64_t position = IndexOf(id);
  return position < 0 ? -1 : position + 1;
}

void TTesselRecordBitmap::GetRecordID(std::int64_t rec_no, TTesselRecordID& id) const {
  if (rec_no < 1 || rec_no > GetCount()) {
    // The error carries the zero-based position: rec_no 0 reports -1.
    throw ETesselException(kInvalidItemNumber11326, {rec_no - 1, GetCount()});
  }
  hint_ = rec_no - 1;
  id = items_[static_cast<std::size_t>(rec_no - 1)];
}

void TTesselRecordBitmap::GetRecord(TTesselReadRecordRequest& request) const {
  using enum TTesselGetRecordMode;
  if (!active_) {
    request.Result = TTesselGetRecordResult::grError;
    return;
  }
  const std::int64_t count = GetCount();
  auto locate = [&](TTesselGetRecordMode mode) -> std::int64_t {
    // The current row must be listed even for next and prior; if it is not, the answer is grError
    // rather than an end. With 3 rows, next from position 2 gives kNoRowThatWay and so grEOF.
    const std::int64_t position = IndexOf(request.RecordID);
    if (position < 0) return kNotARow;
    switch (mode) {
      case grmCurrent: return position;
      case grmNext: return position + 1 < count ? position + 1 : kNoRowThatWay;
      case grmPrior: return position > 0 ? position - 1 : kNoRowThatWay;
    }
    return kNotARow;
  };
  auto deliver = [&](std::int64_t position) {
    // Remembering the delivered position lets the next step find its row without a search.
    hint_ = position;
    request.RecordID = items_[static_cast<std::size_t>(position)];
    request.Result = TTesselGetRecordResult::grOK;
  };
  // For an empty list the last position would be -1, but ServeReadRequest answers grEOF before
  // using it.
  ServeReadRequest(request, count == 0, 0, count - 1, locate, deliver);
}
