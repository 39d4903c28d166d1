// Searching a table for a cursor: collecting the conditions of a search,
// merging key conditions of one index, choosing the index to walk, checking
// candidate rows; reading a cursor's rows, counts and record numbers; and
// keeping a restricted cursor's record bitmap current.
//
// Nulls and lifted comparisons. A comparison "field op constant" lifted out
// of an expression accepts no row whose field is null, while the index puts
// null keys first (last on a descending column). So every lifted key
// condition gets a companion bound on its index that keeps null keys out
// (">" a null key, "<" on a descending first column); merging drops the
// companion where the lifted condition already excludes nulls. Results are
// therefore the same with and without an index.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/cursor_state_guard.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

constexpr std::uint8_t kEq = kTesselSearchEqual;
constexpr std::uint8_t kLt = kTesselSearchLess;
constexpr std::uint8_t kGt = kTesselSearchGreater;
constexpr std::uint8_t kLe = kTesselSearchLessOrEqual;
constexpr std::uint8_t kGe = kTesselSearchGreaterOrEqual;

// What merging two key conditions of one index gives.
enum class TMerge { kFirst, kSecond, kLonger, kShorter, kMergeEqual, kEmpty, kBoth };

// `c` compares the first key with the second over the shorter key count;
// `k1` and `k2` are the key counts. Where the counts differ and the keys
// agree, an "=" on the shorter key leaves room for a "<" or ">" on the
// longer one, so those cells keep both conditions.
TMerge MergeRule(std::uint8_t first, std::uint8_t second, int c, std::int32_t k1, std::int32_t k2) {
  using enum TMerge;
  // A row has to meet both conditions, so the table picks the tighter one, both, or none. With x <
  // 10 and x < 7, c is positive and the second wins. With x = 5 and x > 9, c is negative and no
  // key fits. The operators are not interchangeable by position: the first key is the left side of
  // c, so a cell and its mirror test opposite signs.
  switch (first) {
    case kEq:
      switch (second) {
        // Equal over the shared columns means the longer key says more: x = (5) with x = (5,3)
        // leaves x = (5,3). A difference in a shared column can never be met.
        case kEq: return c == 0 ? kLonger : kEmpty;
        // With c at 0 the counts decide. x = (5) with x < (5,3) still admits (5,1), so both stay.
        // x = (5,3) with x < (5) asks for a first column that is 5 and below 5, so nothing fits.
        case kLt: return c < 0 ? kFirst : (c == 0 && k1 < k2 ? kBoth : kEmpty);
        case kGt: return c > 0 ? kFirst : (c == 0 && k1 < k2 ? kBoth : kEmpty);
        case kLe: return c < 0 ? kFirst : c == 0 ? (k1 >= k2 ? kFirst : kBoth) : kEmpty;
        case kGe: return c < 0 ? kEmpty : c == 0 ? (k1 >= k2 ? kFirst : kBoth) : kFirst;
        default: return kBoth;
      }
    case kLt:
      switch (second) {
        case kEq: return c > 0 ? kSecond : (c == 0 && k1 > k2 ? kBoth : kEmpty);
        // For strict bounds the shorter key is the tighter one: x < (5) shuts out every key
        // starting with 5, while x < (5,3) would still let (5,1) in.
        case kLt: return c < 0 ? kFirst : c == 0 ? kShorter : kSecond;
        case kGt: return c > 0 ? kBoth : kEmpty;
        case kLe: return c <= 0 ? kFirst : kSecond;
        // x < (5,3) with x >= (5) leaves keys such as (5,1), so both stay. x < (5) with x >= (5,3)
        // leaves none, and neither does x < 5 with x >= 5.
        case kGe: return c < 0 ? kEmpty : c == 0 ? (k1 <= k2 ? kEmpty : kBoth) : kBoth;
        default: return kBoth;
      }
    case kGt:
      switch (second) {
        case kEq: return c < 0 ? kSecond : (c == 0 && k1 > k2 ? kBoth : kEmpty);
        case kLt: return c < 0 ? kBoth : kEmpty;
        // As with two "<" bounds, the shorter key wins a tie: x > (5) already excludes (5,9),
        // which x > (5,3) would accept.
        case kGt: return c < 0 ? kSecond : c == 0 ? kShorter : kFirst;
        case kLe: return c < 0 ? kBoth : c == 0 ? (k1 <= k2 ? kEmpty : kBoth) : kEmpty;
        case kGe: return c < 0 ? kSecond : kFirst;
        default: return kBoth;
      }
    case kLe:
      switch (second) {
        case kEq: return c < 0 ? kEmpty : c == 0 ? (k2 >= k1 ? kSecond : kBoth) : kSecond;
        case kLt: return c < 0 ? kFirst : c == 0 ? kBoth : kSecond;
        case kGt: return c < 0 ? kEmpty : c == 0 ? (k2 <= k1 ? kEmpty : kBoth) : kBoth;
        // Inclusive bounds go the other way from strict ones: x <= (5) lets (5,9) in and x <=
        // (5,3) does not, so the longer key is the tighter.
        case kLe: return c < 0 ? kFirst : c == 0 ? kLonger : kSecond;
        // x <= 5 with x >= 5 pins the key to 5 and becomes "=", which lets the choice of index
        // treat it as an equality. With different counts, as in x <= (5,3) and x >= (5), a span of
        // keys remains and both stay.
        case kGe: return c < 0 ? kEmpty : c == 0 ? (k1 == k2 ? kMergeEqual : kBoth) : kBoth;
        default: return kBoth;
      }
    case kGe:
      switch (second) {
        case kEq: return c < 0 ? kSecond : c == 0 ? (k2 >= k1 ? kSecond : kBoth) : kEmpty;
        case kLt: return c < 0 ? kBoth : c == 0 ? (k2 <= k1 ? kEmpty : kBoth) : kEmpty;
        case kGt: return c <= 0 ? kSecond : kFirst;
        case kLe: return c < 0 ? kBoth : c == 0 ? (k1 == k2 ? kMergeEqual : kBoth) : kEmpty;
        case kGe: return c < 0 ? kSecond : c == 0 ? kLonger : kFirst;
        default: return kBoth;
      }
    // An operator outside the five is never merged away; both conditions stay and are dealt with
    // later.
    default:
      return kBoth;
  }
}

// Takes c as the row compared with the key, in that order; swapping the sides would turn "<" into
// ">". An operator outside the five accepts no row.
bool Holds(std::uint8_t op, int c) {
  switch (op) {
    case kEq: return c == 0;
    case kLt: return c < 0;
    case kGt: return c > 0;
    case kLe: return c <= 0;
    case kGe: return c >= 0;
    default: return false;
  }
}

// Separates conditions an index can seek from those that must be evaluated on a row. An index ID
// without a key, or a condition that carries an expression, does not count as a key condition.
bool IsKeyCondition(const TTesselScanSearchCondition& condition) {
  return condition.IndexID != -1 && condition.KeyBuffer != nullptr && condition.Expression == nullptr;
}

TTesselIndexCondition ToIndexCondition(const TTesselScanSearchCondition& condition) {
  TTesselIndexCondition bound;
  // The cast relies on the search operators and the seek operators having the same numeric values;
  // a change to one set has to be made in the other.
  bound.Operator = static_cast<TTesselSeekOperator>(condition.SearchOperator);
  bound.KeyRecord = condition.KeyBuffer;
  bound.KeyCount = condition.KeyFieldCount;
  return bound;
}

// Sets the cursor's position flags from a read's result.
void TakeResult(TTesselCursor& cursor, const TTesselReadRecordRequest& request) {
  // The record ID is stored just for a row that was read, so after running off either end the
  // cursor still holds the ID of its last row, with a flag saying it stands beyond it.
  switch (request.Result) {
    case R::grOK:
      cursor.SetCurrentRecordID(request.RecordID);
      cursor.SetAtBegin(false);
      cursor.SetAtEnd(false);
      break;
    case R::grBOF:
      cursor.SetAtBegin(true);
      cursor.SetAtEnd(false);
      break;
    case R::grEOF:
      cursor.SetAtBegin(false);
      cursor.SetAtEnd(true);
      break;
    // A failed read leaves the ID and both flags as they were; the caller learns of the failure
    // from the returned result.
    case R::grError:
      break;
  }
}

}  // namespace

// One search: its conditions, the chosen start and stop conditions and the
// buffer candidate rows are read into.
class TTesselTableData::TSearch {
 public:
  // The buffer takes the larger of the table's record size and the cursor's buffer size, so it is
  // big enough for either use. Its allocation reads row_size_, and members are initialised in the
  // order they are declared, so row_size_ has to stay declared before row_.
  TSearch(TTesselTableData& table, TTesselCursor& cursor, TSearchUse use, TTesselRecordBitmap* bitmap, bool forward,
          bool from_start)
      : table_(table),
        cursor_(cursor),
        use_(use),
        bitmap_(bitmap),
        forward_(forward),
        from_start_(from_start),
        session_(CursorSessionID(&cursor)),
        row_size_(std::max(table.GetRecordSize(), cursor.RecordBufferSize())),
        row_(TesselAllocMem(row_size_)) {}

  // Collects, lifts and merges the conditions; false when no row can match.
  bool Prepare(TTesselBaseExpression* expression, const TTesselScanSearchCondition* condition);
  // Picks the start and stop conditions and walks; the RecordID of a found
  // row goes to `found`.
  bool Run(TTesselRecordID* found);
  // Puts the lifted comparisons back and binds the expressions to the
  // cursor's buffer again.
  void Finish();
  // Prepares, runs and finishes; a failure finishes quietly, so that the
  // search's own failure is the one reported.
  bool RunWhole(TTesselBaseExpression* expression, const TTesselScanSearchCondition* condition,
                TTesselRecordID* found) {
    bool result = false;
    {
      // From here on comparisons may be lifted out of the caller's expressions and the expressions
      // bound to this search's buffer. If they were left that way after an exception, the
      // expressions would point into a freed buffer once the search is gone.
      TScopeGuard finish_on_failure([this] { Finish(); });
      if (Prepare(expression, condition)) result = Run(found);
      // Dismissed before the normal Finish below, so the clean-up does not run twice and a failure
      // in it can reach the caller.
      finish_on_failure.Dismiss();
    }
    Finish();
    return result;
  }

 private:
  bool Optimize();
  bool CombineInto(TTesselScanSearchCondition& first, const TTesselScanSearchCondition& second, bool& no_match);
  bool SameCondition(const TTesselScanSearchCondition& a, const TTesselScanSearchCondition& b);
  void Choose();
  bool IsUniqueIndex(std::int32_t index_id) const;
  bool IndexHasPages(std::int32_t index_id) const;
  std::int64_t Estimate(std::int32_t first, std::int32_t second);
  void ChooseCheapest();
  bool NeedsRecordCheck() const;
  bool ReadRow(const TTesselRecordID& id);
  bool Accepts(const TTesselRecordID& id);
  bool ConditionHolds(const TTesselScanSearchCondition& condition, const std::uint8_t* row);
  bool ScanAll(TTesselRecordID* found);
  bool ScanCursorIndex(TTesselRecordID* found);
  bool ScanInRecordOrder(TTesselRecordID* found);
  bool ScanOtherIndex(TTesselRecordID* found);
  // Walks the chosen index from its start condition; `visit` returns false
  // to stop.
  template <typename TVisit>
  void WalkChosenIndex(bool restart, TTesselRecordID current, TVisit&& visit);
  void SortBitmapByRecordID();
  // A row found by a collection: into the bitmap, or counted.
  void Keep(const TTesselRecordID& id) {
    if (bitmap_ != nullptr) {
      bitmap_->Add(id);
    } else {
      ++counted_;
    }
  }

 public:
  // Meaningful after a search that ran without a bitmap; with a bitmap the rows go there and this
  // stays 0.
  std::int64_t Counted() const { return counted_; }

 private:

  TTesselTableData& table_;
  TTesselCursor& cursor_;
  const TSearchUse use_;
  TTesselRecordBitmap* bitmap_;  // null when counting
  std::int64_t counted_ = 0;
  const bool forward_;
  const bool from_start_;
  const std::int32_t session_;
  const std::int32_t row_size_;
  TTesselMemoryPtr row_;       // the candidate row
  // The companion bounds in conditions_ point straight into this buffer, so it has to live as long
  // as they do. It is allocated when the first lifted condition needs it.
  TTesselMemoryPtr null_key_;  // a key whose columns are all null
  TTesselScanSearchConditionArray array_;
  // Holds what is needed to undo the lifting. It also owns the key buffers of lifted conditions,
  // which is how Prepare recognises them.
  TTesselLiftedConditions lifted_;
  std::vector<TTesselScanSearchCondition> conditions_;
  // Remembered apart from conditions_, because Optimize rebuilds that list and Finish must still
  // reach every expression that was bound.
  std::vector<TTesselBaseExpression*> bound_expressions_;
  // Positions in conditions_ as Optimize leaves it, with -1 for none. The index walk itself
  // enforces these two conditions, so the row checks skip them; reordering conditions_ after
  // Choose would make the checks skip the wrong ones.
  std::int32_t start_ = -1;
  std::int32_t stop_ = -1;
};

// Gathers the caller's conditions together with the cursor's filter, search condition and range,
// so a search finds rows that the cursor itself can show. Every source is joined by "and".
bool TTesselTableData::TSearch::Prepare(TTesselBaseExpression* expression,
                                        const TTesselScanSearchCondition* condition) {
  if (condition != nullptr) array_.Add(*condition);
  if (expression != nullptr) array_.AddExpression(expression);
  if (cursor_.FilterExpression() != nullptr) array_.AddExpression(cursor_.FilterExpression());
  if (cursor_.SearchCondition() != nullptr) array_.AddExpression(cursor_.SearchCondition());
  // Range keys are laid out for the cursor's own index, so without an index they mean nothing and
  // are left out.
  if (cursor_.IndexID() != -1) {
    if (cursor_.RangeStartKey() != nullptr) {
      array_.Add({cursor_.RangeStartExclusive() ? kGt : kGe, cursor_.RangeStartKey(), cursor_.RangeStartFieldCount(),
                  cursor_.IndexID(), nullptr});
    }
    if (cursor_.RangeEndKey() != nullptr) {
      array_.Add({cursor_.RangeEndExclusive() ? kLt : kLe, cursor_.RangeEndKey(), cursor_.RangeEndFieldCount(),
                  cursor_.IndexID(), nullptr});
    }
  }
  // Moves comparisons that an index can serve out of the expressions and into key conditions. The
  // expressions are changed until Finish restores them, which is why Finish has to follow even
  // when no row can match.
  array_.ExtractIndexConditions(table_.IndexDefs(), lifted_);
  for (std::int32_t i = 0; i < array_.Count(); ++i) conditions_.push_back(array_.Item(i));
  // The companion bounds that keep null keys out of lifted conditions.
  for (std::int32_t i = 0; i < lifted_.Count(); ++i) {
    const std::uint8_t* key = lifted_.Entry(i).KeyBuffer.get();
    // Loops over a copy, because the push_back in the body may reallocate conditions_ and would
    // invalidate an iterator into it.
    for (const TTesselScanSearchCondition& lifted : std::vector<TTesselScanSearchCondition>(conditions_)) {
      // The key buffer's address identifies the lifted condition. Range bounds and the caller's
      // own key conditions have other buffers and get no companion, so they treat nulls purely by
      // index order.
      if (lifted.KeyBuffer != key) continue;
      if (null_key_ == nullptr) {
        null_key_ = TesselAllocMem(row_size_);
        for (std::int32_t field = 0; field < table_.FieldDefs().GetCount(); ++field) SetBit(true, field, null_key_.get());
      }
      const TTesselIndexDef* def = table_.index_manager_->FindIndexDef(lifted.IndexID);
      const bool descending = def != nullptr && def->GetColumnCount() > 0 && def->GetColumn(0).Descending;
      // One key column is enough, since a lifted condition with a null there must fail. For field
      // < 5 on an ascending index, merging compares 5 with null, finds it greater and keeps both,
      // giving the span above null and below 5. For field > 5 the merge keeps > 5 alone.
      conditions_.push_back({descending ? kLt : kGt, null_key_.get(), 1, lifted.IndexID, nullptr});
    }
  }
  for (const TTesselScanSearchCondition& item : conditions_) {
    if (item.Expression != nullptr && !item.Expression->IsEmpty()) {
      // Expressions read their fields from the bound buffer. Without this they would test the
      // cursor's current row over and over instead of the candidate.
      item.Expression->SetRecordBuffer(row_.get());
      bound_expressions_.push_back(item.Expression);
    }
  }
  // Has to come last: merging needs the companion bounds in the list, and the expressions must be
  // noted for Finish before a contradiction ends the search.
  return Optimize();
}

void TTesselTableData::TSearch::Finish() {
  // Goes back to the cursor's buffer before row_ is freed, so that later evaluations see the
  // cursor's own row.
  for (TTesselBaseExpression* expression : bound_expressions_) expression->SetRecordBuffer(cursor_.RecordBuffer());
  lifted_.Restore();
}

// Call it with key conditions; it compares their key buffers. The tests before the comparison make
// sure both keys belong to one index and have the same column count.
bool TTesselTableData::TSearch::SameCondition(const TTesselScanSearchCondition& a,
                                              const TTesselScanSearchCondition& b) {
  return a.IndexID == b.IndexID && a.SearchOperator == b.SearchOperator && a.KeyFieldCount == b.KeyFieldCount &&
         table_.index_manager_->CompareRecordKeys(a.IndexID, a.KeyBuffer, a.KeyFieldCount, b.KeyBuffer) == 0;
}

// Tries to fold the second condition into the first. True means the second needs no place of its
// own, either because the first now covers it or because no_match was set; false means both must
// be kept. Both have to be on the same index.
bool TTesselTableData::TSearch::CombineInto(TTesselScanSearchCondition& first,
                                            const TTesselScanSearchCondition& second, bool& no_match) {
  const std::int32_t k1 = first.KeyFieldCount;
  const std::int32_t k2 = second.KeyFieldCount;
  // Just the columns both keys have are compared: (5) against (5,3) gives 0 over one column, and
  // MergeRule then settles the case by the key counts.
  const int order =
      table_.index_manager_->CompareRecordKeys(first.IndexID, first.KeyBuffer, std::min(k1, k2), second.KeyBuffer);
  const int c = order < 0 ? -1 : order > 0 ? 1 : 0;
  const bool second_longer = k2 > k1;
  switch (MergeRule(first.SearchOperator, second.SearchOperator, c, k1, k2)) {
    case TMerge::kFirst:
      return true;
    case TMerge::kSecond:
      first = second;
      return true;
    case TMerge::kLonger:
      if (second_longer) first = second;
      return true;
    case TMerge::kShorter:
      if (k2 < k1) first = second;
      return true;
    case TMerge::kMergeEqual:
      if (second_longer) first = second;
      first.SearchOperator = kEq;
      return true;
    case TMerge::kEmpty:
      no_match = true;
      return true;
    case TMerge::kBoth:
      return false;
  }
  return false;
}

// Reduces the conditions to the fewest this single pass finds and orders them: key conditions
// grouped by index, then expressions. False means that no row can match, and the search ends
// without reading any.
bool TTesselTableData::TSearch::Optimize() {
  for (const TTesselScanSearchCondition& item : conditions_) {
    if (item.Expression != nullptr && item.Expression->HasOverlongStringConstant()) return false;
  }
  std::vector<std::int32_t> index_ids;
  for (const TTesselScanSearchCondition& item : conditions_) {
    if (IsKeyCondition(item) && std::find(index_ids.begin(), index_ids.end(), item.IndexID) == index_ids.end()) {
      index_ids.push_back(item.IndexID);
    }
  }
  std::vector<TTesselScanSearchCondition> merged;
  // Working index by index puts the bounds of one index next to each other in the result.
  // ChooseCheapest depends on this, since it looks for a partner bound just in the next place.
  for (std::int32_t index_id : index_ids) {
    const std::size_t first_of_index = merged.size();
    for (const TTesselScanSearchCondition& item : conditions_) {
      if (!IsKeyCondition(item) || item.IndexID != index_id) continue;
      bool placed = false;
      // A condition is folded into the first entry that takes it, and the changed entry is not
      // compared again with the others. With < 10 and > 1 kept, "= 5" replaces < 10 and > 1 stays.
      // The extra bound costs a check for each row but does not change the result.
      for (std::size_t i = first_of_index; i < merged.size() && !placed; ++i) {
        bool no_match = false;
        placed = CombineInto(merged[i], item, no_match);
        if (no_match) return false;
      }
      if (!placed) merged.push_back(item);
    }
  }
  // Repeats of one condition are kept once.
  std::vector<TTesselScanSearchCondition> unique;
  for (const TTesselScanSearchCondition& item : merged) {
    const bool repeated = std::any_of(unique.begin(), unique.end(),
                                      [&](const TTesselScanSearchCondition& kept) { return SameCondition(kept, item); });
    if (!repeated) unique.push_back(item);
  }
  // Expressions follow unmerged, and an entry with neither a usable key nor an expression is
  // dropped here.
  for (const TTesselScanSearchCondition& item : conditions_) {
    if (!IsKeyCondition(item) && item.Expression != nullptr) unique.push_back(item);
  }
  conditions_ = std::move(unique);
  return true;
}

// Tells whether an equality on this index is expected to give few rows. An index led by an
// auto-increment field counts too, even if it is not declared unique. The answer steers the choice
// of index and does not limit how many matches the walk visits.
bool TTesselTableData::TSearch::IsUniqueIndex(std::int32_t index_id) const {
  const TTesselIndexDef* def = table_.index_manager_->FindIndexDef(index_id);
  if (def == nullptr) return false;
  if (def->Unique() || def->Primary()) return true;
  if (def->GetColumnCount() == 0) return false;
  const TTesselFieldDef* field = table_.FieldDefs().FindFieldDef(def->GetColumn(0).FieldName);
  return field != nullptr && IsAutoIncFieldType(field->FieldType());
}

// Conditions on an index with a negative object ID cannot start a walk. They are not lost: the row
// checks test them instead.
bool TTesselTableData::TSearch::IndexHasPages(std::int32_t index_id) const {
  const TTesselIndexDef* def = table_.index_manager_->FindIndexDef(index_id);
  return def != nullptr && def->IndexObjectID() >= 0;
}

// Both positions have to name conditions of the same index, as the first one's index is used for
// both. Passing one position twice estimates a single bound.
std::int64_t TTesselTableData::TSearch::Estimate(std::int32_t first, std::int32_t second) {
  const TTesselScanSearchCondition& a = conditions_[static_cast<std::size_t>(first)];
  const TTesselScanSearchCondition& b = conditions_[static_cast<std::size_t>(second)];
  TTesselIndex& index = table_.IndexOf(a.IndexID);
  return index.CountKeysInRange(session_, ToIndexCondition(a), ToIndexCondition(b), table_.GetRecordCount());
}

void TTesselTableData::TSearch::ChooseCheapest() {
  const std::int64_t total = table_.GetRecordCount();
  // Starting from the whole table means an index range has to promise strictly fewer rows than the
  // table holds to be considered at all.
  std::int64_t best = total;
  std::int32_t best_first = -1;
  std::int32_t best_second = -1;
  const auto count = static_cast<std::int32_t>(conditions_.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const TTesselScanSearchCondition& item = conditions_[static_cast<std::size_t>(i)];
    if (!IsKeyCondition(item) || !IndexHasPages(item.IndexID)) continue;
    std::int32_t partner = i;
    if (i + 1 < count) {
      const TTesselScanSearchCondition& next = conditions_[static_cast<std::size_t>(i) + 1];
      TTesselIndex& index = table_.IndexOf(item.IndexID);
      // A pair is one lower and one upper bound of the same index.
      if (IsKeyCondition(next) && next.IndexID == item.IndexID &&
          index.GetScanDirection(ToIndexCondition(item)) * index.GetScanDirection(ToIndexCondition(next)) < 0) {
        partner = i + 1;
      }
    }
    const std::int64_t estimate = Estimate(i, partner);
    if (estimate < best) {
      best = estimate;
      best_first = i;
      best_second = partner;
    }
    // Skips the partner, which has already been estimated as part of the pair.
    i = partner;
  }
  if (best_first < 0) return;
  std::int64_t limit = total;
  // Without an index the rest of the table can be read in record order, so a walk through an index
  // has to be clearly cheaper. The limit shrinks as the cursor nears the end, because less is left
  // to scan.
  if (cursor_.IndexID() == -1) {
    const std::int64_t position =
        from_start_ ? 0 : std::max<std::int64_t>(0, table_.record_manager_->GetApproximateRecNo(cursor_.CurrentRecordID(), session_));
    limit = (total - position) / 5;
  }
  // The estimate is squared before the comparison. For 10000 rows and a cursor on an index, up to
  // 100 estimated keys pass. For a cursor without one, searching from the start, the limit is
  // 2000: 44 keys pass with 1936 and 45 fail with 2025.
  if (best * best > limit) return;
  if (best_first == best_second) {
    start_ = best_first;
    return;
  }
  TTesselIndex& index = table_.IndexOf(conditions_[static_cast<std::size_t>(best_first)].IndexID);
  const bool first_is_lower =
      index.GetScanDirection(ToIndexCondition(conditions_[static_cast<std::size_t>(best_first)])) < 0;
  const std::int32_t lower = first_is_lower ? best_first : best_second;
  const std::int32_t upper = first_is_lower ? best_second : best_first;
  // A forward walk enters at the lower bound and leaves at the upper one; a backward walk does the
  // reverse. Mixed up, the walk would start at its own far end.
  start_ = forward_ ? lower : upper;
  stop_ = forward_ ? upper : lower;
}

// Decides in order of preference: an equality on a unique index, a sole key condition on the
// cursor's own index, the cheapest estimate, and last the first condition whose index has pages.
// start_ stays at -1 when no condition has such an index.
void TTesselTableData::TSearch::Choose() {
  const auto count = static_cast<std::int32_t>(conditions_.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const TTesselScanSearchCondition& item = conditions_[static_cast<std::size_t>(i)];
    if (IsKeyCondition(item) && IndexHasPages(item.IndexID) && item.SearchOperator == kEq &&
        IsUniqueIndex(item.IndexID)) {
      start_ = i;
      return;
    }
  }
  std::int32_t key_conditions = 0;
  std::int32_t only = -1;
  for (std::int32_t i = 0; i < count; ++i) {
    if (IsKeyCondition(conditions_[static_cast<std::size_t>(i)])) {
      ++key_conditions;
      only = i;
    }
  }
  // Taken without an estimate, since this walk already yields rows in the cursor's order and needs
  // no sorting or placing afterwards.
  if (key_conditions == 1 && conditions_[static_cast<std::size_t>(only)].IndexID == cursor_.IndexID() &&
      IndexHasPages(cursor_.IndexID())) {
    start_ = only;
    return;
  }
  ChooseCheapest();
  if (start_ >= 0) return;
  // Reached when no estimate passed the limit. Just a start is set here, so an opposite bound on
  // the same index is tested on each row instead of ending the walk.
  for (std::int32_t i = 0; i < count; ++i) {
    const TTesselScanSearchCondition& item = conditions_[static_cast<std::size_t>(i)];
    if (IsKeyCondition(item) && IndexHasPages(item.IndexID)) {
      start_ = i;
      return;
    }
  }
}

// Lets a walk skip reading rows when its start and stop conditions say everything. One further key
// condition, a non-empty expression or a filter callback is enough to need the row.
bool TTesselTableData::TSearch::NeedsRecordCheck() const {
  if (cursor_.FilterCallback()) return true;
  for (std::size_t i = 0; i < conditions_.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (index == start_ || index == stop_) continue;
    const TTesselScanSearchCondition& item = conditions_[i];
    if (IsKeyCondition(item)) return true;
    if (item.Expression != nullptr && !item.Expression->IsEmpty()) return true;
  }
  return false;
}

// The row goes in as the left side, as Holds expects. For "<= 5" and a row with 7 the comparison
// is positive and the row is refused; just the key's own columns count, so "= (5)" accepts (5,3).
bool TTesselTableData::TSearch::ConditionHolds(const TTesselScanSearchCondition& condition, const std::uint8_t* row) {
  const int c = table_.index_manager_->CompareRecordKeys(condition.IndexID, row, condition.KeyFieldCount,
                                                         condition.KeyBuffer);
  return Holds(condition.SearchOperator, c);
}

// Fetches by record ID alone, with no index and no move of the cursor. False covers every result
// other than a row, so a candidate that cannot be read counts as no match.
bool TTesselTableData::TSearch::ReadRow(const TTesselRecordID& id) {
  TTesselReadRecordRequest request;
  request.SessionID = session_;
  request.RecordID = id;
  request.Buffer = row_.get();
  table_.record_manager_->ReadRecord(request);
  return request.Result == R::grOK;
}

// May return true without having read the row, so a caller that needs the row's contents has to
// read it itself, as ScanOtherIndex does.
bool TTesselTableData::TSearch::Accepts(const TTesselRecordID& id) {
  if (!NeedsRecordCheck()) return true;
  if (!ReadRow(id)) return false;
  for (std::size_t i = 0; i < conditions_.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (index == start_ || index == stop_) continue;
    const TTesselScanSearchCondition& item = conditions_[i];
    if (IsKeyCondition(item)) {
      if (!ConditionHolds(item, row_.get())) return false;
    } else if (item.Expression != nullptr && !item.Expression->IsEmpty()) {
      if (!item.Expression->EvaluateAsBoolean()) return false;
    }
  }
  // The callback comes last, so it sees just rows that have passed every other condition.
  if (cursor_.FilterCallback()) return cursor_.FilterCallback()(row_.get());
  return true;
}

bool TTesselTableData::TSearch::Run(TTesselRecordID* found) {
  Choose();
  if (start_ < 0) return ScanAll(found);
  if (start_ >= static_cast<std::int32_t>(conditions_.size())) {
    throw ETesselException(kInvalidConditionNumber10382, {start_, static_cast<std::int64_t>(conditions_.size())});
  }
  // The walked index and the cursor's order decide the method. If they agree, the first accepted
  // row is the answer; otherwise the matches have to be put in the cursor's order, by record ID or
  // by their place in the cursor's index.
  if (cursor_.IndexID() == -1) return ScanInRecordOrder(found);
  if (conditions_[static_cast<std::size_t>(start_)].IndexID == cursor_.IndexID()) return ScanCursorIndex(found);
  return ScanOtherIndex(found);
}

bool TTesselTableData::TSearch::ScanAll(TTesselRecordID* found) {
  const bool collect = use_ == TSearchUse::kCollect || use_ == TSearchUse::kCount;
  if (collect && !NeedsRecordCheck()) return false;
  TTesselReadRecordRequest request;
  request.IndexID = cursor_.IndexID();
  request.Buffer = row_.get();
  request.Mode = forward_ ? M::grmNext : M::grmPrior;
  // A search from the start begins outside the rows on the side it moves away from: before the
  // first row going forward, after the last going backward. Otherwise it continues from the
  // cursor's place.
  if (from_start_) {
    request.AtBegin = forward_;
    request.AtEnd = !forward_;
  } else {
    request.RecordID = cursor_.CurrentRecordID();
    request.AtBegin = cursor_.AtBegin();
    request.AtEnd = cursor_.AtEnd();
  }
  // The request carries the position from one read to the next, so the cursor itself does not
  // move. The loop ends at either end of the rows and also on a failed read.
  for (table_.ReadRecord(session_, request); request.Result == R::grOK; table_.ReadRecord(session_, request)) {
    // The row is in the candidate buffer already.
    bool accepted = true;
    // No condition is skipped here, because no index enforces one. Any key conditions still in the
    // list belong to indexes without pages.
    for (const TTesselScanSearchCondition& item : conditions_) {
      if (IsKeyCondition(item)) {
        accepted = ConditionHolds(item, row_.get());
      } else if (item.Expression != nullptr && !item.Expression->IsEmpty()) {
        accepted = item.Expression->EvaluateAsBoolean();
      }
      if (!accepted) break;
    }
    if (accepted && cursor_.FilterCallback()) accepted = cursor_.FilterCallback()(row_.get());
    if (!accepted) continue;
    if (collect) {
      Keep(request.RecordID);
      continue;
    }
    if (found != nullptr) *found = request.RecordID;
    return true;
  }
  return false;
}

// The caller's visit may read other rows into row_, which is also the buffer given to SeekKey. The
// start condition must have been chosen beforehand; without a stop condition the walk ends where
// SeekKey finds no further key.
template <typename TVisit>
void TTesselTableData::TSearch::WalkChosenIndex(bool restart, TTesselRecordID current, TVisit&& visit) {
  const TTesselScanSearchCondition& start = conditions_[static_cast<std::size_t>(start_)];
  TTesselIndex& index = table_.IndexOf(start.IndexID);
  const TTesselIndexCondition start_bound = ToIndexCondition(start);
  TTesselIndexCondition stop_bound;
  const TTesselIndexCondition* stop = nullptr;
  if (stop_ >= 0) {
    stop_bound = ToIndexCondition(conditions_[static_cast<std::size_t>(stop_)]);
    stop = &stop_bound;
  }
  std::unique_ptr<TTesselIndexScanState> state = index.NewScanState();
  TTesselRecordID id = current;
  bool first = true;
  // Just the first seek may restart; later ones have to continue from the last ID, or the walk
  // would return its first key for ever.
  while (index.SeekKey(session_, first && restart, forward_, &start_bound, stop, row_.get(), id, state.get())) {
    first = false;
    if (!visit(id)) break;
  }
}

bool TTesselTableData::TSearch::ScanCursorIndex(TTesselRecordID* found) {
  const bool collect = use_ == TSearchUse::kCollect || use_ == TSearchUse::kCount;
  bool restart = from_start_ || cursor_.AtBegin() || cursor_.AtEnd();
  // To continue from the cursor's place the walk needs the current row in row_, and just its ID is
  // at hand. If that row cannot be read, nothing is found.
  if (!restart && !ReadRow(cursor_.CurrentRecordID())) return false;
  bool result = false;
  // Keys arrive in the cursor's order, so the first accepted row ends a navigation or an existence
  // test. A collection goes on to the end and needs no sorting.
  WalkChosenIndex(restart, cursor_.CurrentRecordID(), [&](const TTesselRecordID& id) {
    if (!Accepts(id)) return true;
    if (collect) {
      Keep(id);
      return true;
    }
    if (found != nullptr) *found = id;
    result = true;
    return false;
  });
  return result;
}

void TTesselTableData::TSearch::SortBitmapByRecordID() {
  std::vector<TTesselRecordID>& items = bitmap_->Items();
  std::sort(items.begin(), items.end(), [&](const TTesselRecordID& a, const TTesselRecordID& b) {
    return bitmap_->CompareRecordIDs(a, b) < 0;
  });
  // Marks the list as being in record-ID order. ScanOtherIndex passes false instead, because its
  // list follows an index.
  bitmap_->SetSorted(true);
}

// Serves a cursor without an index while walking one. Matches come in key order, so a navigation
// has to see them all before it knows which is nearest in record order.
bool TTesselTableData::TSearch::ScanInRecordOrder(TTesselRecordID* found) {
  const bool collect = use_ == TSearchUse::kCollect || use_ == TSearchUse::kCount;
  const bool exists = use_ == TSearchUse::kExists;
  const bool from_current = !from_start_ && !cursor_.AtBegin() && !cursor_.AtEnd();
  const TTesselRecordID current = cursor_.CurrentRecordID();
  bool have = false;
  TTesselRecordID best;
  // Restarts even when the search continues from the current row, since a row later in record
  // order may have an earlier key.
  WalkChosenIndex(true, current, [&](const TTesselRecordID& id) {
    if (!Accepts(id)) return true;
    if (collect) {
      Keep(id);
      return true;
    }
    // An existence test takes the first match whatever its place, which spares the rest of the
    // walk.
    if (exists) {
      best = id;
      have = true;
      return false;
    }
    // The current row and those behind it are passed over. With the cursor at row 40 and matches
    // arriving as 70, 12, 55, a forward search takes 70, skips 12 and settles on 55; a backward
    // one settles on 12.
    if (from_current) {
      const int order = table_.CompareRecordIDs(id, current);
      if (forward_ ? order <= 0 : order >= 0) return true;
    }
    if (!have || (forward_ ? table_.CompareRecordIDs(id, best) < 0 : table_.CompareRecordIDs(id, best) > 0)) {
      best = id;
      have = true;
    }
    return true;
  });
  if (collect) {
    // A count has no bitmap to sort, and a cursor that accepts an unordered result keeps the order
    // of the walk.
    if (bitmap_ != nullptr && !cursor_.UnorderedResult()) SortBitmapByRecordID();
    return false;
  }
  if (have && found != nullptr) *found = best;
  return have;
}

// Walks one index while the cursor is ordered by another. Each match is looked up in the cursor's
// index, and the key paths found there are compared to choose the nearest row or to sort the
// collection.
bool TTesselTableData::TSearch::ScanOtherIndex(TTesselRecordID* found) {
  const bool collect = use_ == TSearchUse::kCollect || use_ == TSearchUse::kCount;
  const bool exists = use_ == TSearchUse::kExists;
  TTesselIndex& order_index = table_.IndexOf(cursor_.IndexID());
  const bool from_current = !from_start_ && !cursor_.AtBegin() && !cursor_.AtEnd();
  std::unique_ptr<TTesselKeyPath> current_path;
  const TTesselRecordID current = cursor_.CurrentRecordID();
  if (from_current && !exists) {
    // A buffer of its own, because row_ is overwritten by the candidates.
    TTesselMemoryPtr current_row = TesselAllocMem(row_size_);
    TTesselReadRecordRequest request;
    request.RecordID = current;
    request.Buffer = current_row.get();
    table_.record_manager_->ReadRecord(request);
    if (request.Result != R::grOK) {
      throw ETesselException(kRecordPositionInIndex10387, {cursor_.IndexID(), current.PageNo, current.PageItemNo});
    }
    current_path = order_index.NewKeyPath();
    // The current row's path is the reference for "next" and "prior". If the row has no entry in
    // the cursor's index, the search cannot tell which matches lie ahead, so it fails instead of
    // guessing.
    if (!order_index.FindEntry(session_, current, current_path.get(), current_row.get())) {
      throw ETesselException(kRecordPositionInIndex10386, {cursor_.IndexID(), current.PageNo, current.PageItemNo});
    }
  }
  struct TPlaced {
    std::unique_ptr<TTesselKeyPath> path;
    TTesselRecordID id;
  };
  std::vector<TPlaced> placed;
  TPlaced best;
  bool have = false;
  WalkChosenIndex(true, current, [&](const TTesselRecordID& id) {
    if (!Accepts(id)) return true;
    if (exists) {
      best.id = id;
      have = true;
      return false;
    }
    if (bitmap_ == nullptr && collect) {
      ++counted_;  // a count needs no place in the order
      return true;
    }
    // Read again because Accepts skips the read when the index alone decides, and FindEntry needs
    // the row's contents. A row that can no longer be read is passed over.
    if (!ReadRow(id)) return true;
    std::unique_ptr<TTesselKeyPath> path = order_index.NewKeyPath();
    // A row found through one index but missing from the other means the two disagree; leaving it
    // out would silently shorten the result, so the search stops with an error.
    if (!order_index.FindEntry(session_, id, path.get(), row_.get())) {
      throw ETesselException(collect ? kRecordPositionInIndex11331 : kRecordPositionInIndex10432,
                             {cursor_.IndexID(), id.PageNo, id.PageItemNo});
    }
    if (collect) {
      placed.push_back({std::move(path), id});
      return true;
    }
    if (current_path != nullptr) {
      const int order = order_index.CompareKeyPaths(path.get(), current_path.get());
      if (forward_ ? order <= 0 : order >= 0) return true;
    }
    // Whenever this comparison is reached, best holds a path: the existence test is the one case
    // that sets an ID without a path, and it ends the walk at once.
    if (!have || (forward_ ? order_index.CompareKeyPaths(path.get(), best.path.get()) < 0
                           : order_index.CompareKeyPaths(path.get(), best.path.get()) > 0)) {
      best = {std::move(path), id};
      have = true;
    }
    return true;
  });
  if (collect && bitmap_ == nullptr) return false;
  if (collect) {
    if (!cursor_.UnorderedResult()) {
      // Paths are compared instead of record IDs, so the bitmap ends up in the order in which the
      // cursor's index would give the rows.
      std::sort(placed.begin(), placed.end(), [&](const TPlaced& a, const TPlaced& b) {
        return order_index.CompareKeyPaths(a.path.get(), b.path.get()) < 0;
      });
    }
    for (const TPlaced& item : placed) bitmap_->Add(item.id);
    if (!cursor_.UnorderedResult()) bitmap_->SetSorted(false);
    return false;
  }
  if (have && found != nullptr) *found = best.id;
  return have;
}

// ---- The table's side ----------------------------------------------------------------------

bool TTesselTableData::SearchRecords(TTesselCursor& cursor, TTesselBaseExpression* expression, TSearchUse use,
                                     TTesselRecordBitmap* bitmap, TTesselRecordID* found_id, bool forward,
                                     bool from_start, const TTesselScanSearchCondition* condition) {
  // Taken again here although callers such as Locate already hold it, so nested holds on one table
  // have to work.
  TTesselTableAccess access(*this, false);
  // On an empty table the conditions are not even prepared, and a missing bitmap goes unreported
  // since its check comes after this one.
  if (GetRecordCount() == 0) return false;
  if (use == TSearchUse::kCollect && bitmap == nullptr) throw ETesselException(kNilPointer10425);
  // A collection or count returns false even when it found rows; its outcome is in the bitmap or
  // in the counter, and just navigation and existence tests use the result.
  TSearch search(*this, cursor, use, bitmap, forward, from_start);
  return search.RunWhole(expression, condition, found_id);
}

void TTesselTableData::CollectKeyRecords(TTesselCursor& cursor, std::int32_t index_id, const std::uint8_t* key_record,
                                         std::vector<TTesselRecordID>& rows) {
  rows.clear();
  TTesselTableAccess access(*this, false);
  if (GetRecordCount() == 0) return;
  // Matches on the key's first column alone, whatever other columns the index has.
  IndexOf(index_id).CollectEqualKeys(CursorSessionID(&cursor), key_record, 1, rows);
  // The run comes from the index, so it is put into record order; a single row needs no sorting.
  if (rows.size() > 1) {
    std::sort(rows.begin(), rows.end(),
              [&](const TTesselRecordID& a, const TTesselRecordID& b) { return CompareRecordIDs(a, b) < 0; });
  }
}

void TTesselTableData::CollectIndexRanges(TTesselCursor& cursor, std::int32_t index_id,
                                          std::span<const TKeyRange> ranges, std::vector<TTesselRecordID>& rows) {
  rows.clear();
  TTesselTableAccess access(*this, false);
  if (GetRecordCount() == 0) return;
  TTesselIndex& index = IndexOf(index_id);
  const std::int32_t session = CursorSessionID(&cursor);
  // Only a scanned range reads rows; a key's run is read from the index.
  TTesselMemoryPtr row;
  for (const TKeyRange& range : ranges) {
    // A stop operator of none means the range has just its start condition, and SeekKey is told so
    // by a null pointer.
    const TTesselIndexCondition* stop = range.Stop.Operator == TTesselSeekOperator::kNone ? nullptr : &range.Stop;
    if (stop == nullptr && range.Start.Operator == TTesselSeekOperator::kEqual && range.Start.KeyRecord != nullptr) {
      // One key's run: one descent, where a scan seeks both of its ends.
      // An IN list or an OR of equalities is many such ranges.
      index.CollectEqualKeys(session, range.Start.KeyRecord, range.Start.KeyCount, rows);
      continue;
    }
    // Allocated at the first scanned range and reused for the later ones.
    if (row == nullptr) row = TesselAllocMem(std::max(GetRecordSize(), cursor.RecordBufferSize()));
    // A fresh scan state for each range, so nothing remembered from the previous range affects
    // where this one starts.
    std::unique_ptr<TTesselIndexScanState> state = index.NewScanState();
    TTesselRecordID id;
    bool first = true;
    while (index.SeekKey(session, first, true, &range.Start, stop, row.get(), id, state.get())) {
      first = false;
      rows.push_back(id);
    }
  }
  // Record order keeps a result in the order a scan gives; ranges that
  // overlap (an IN list naming a value twice) give a row once.
  std::sort(rows.begin(), rows.end(),
            [&](const TTesselRecordID& a, const TTesselRecordID& b) { return CompareRecordIDs(a, b) < 0; });
  // std::unique removes neighbouring repeats only, so it depends on the sort before it.
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [&](const TTesselRecordID& a, const TTesselRecordID& b) { return CompareRecordIDs(a, b) == 0; }),
             rows.end());
}

std::int64_t TTesselTableData::EstimateIndexRange(TTesselCursor& cursor, std::int32_t index_id,
                                                  const TKeyRange& range) {
  TTesselTableAccess access(*this, false);
  const std::int64_t total = GetRecordCount();
  if (total == 0) return 0;
  // An open range passes its start as both bounds, the same way a single condition is estimated in
  // a search.
  const TTesselIndexCondition& stop = range.Stop.Operator == TTesselSeekOperator::kNone ? range.Start : range.Stop;
  return IndexOf(index_id).CountKeysInRange(CursorSessionID(&cursor), range.Start, stop, total);
}

// Moves a cursor without restrictions by reading straight from the table. The row lands in the
// cursor's buffer, and its position is updated from the result afterwards.
TTesselGetRecordResult TTesselTableData::ReadCursorRecord(TTesselCursor& cursor, TTesselGetRecordMode mode) {
  TTesselReadRecordRequest request;
  request.IndexID = cursor.IndexID();
  request.Buffer = cursor.RecordBuffer();
  request.RecordID = cursor.CurrentRecordID();
  request.AtBegin = cursor.AtBegin();
  request.AtEnd = cursor.AtEnd();
  request.Mode = mode;
  ReadRecord(CursorSessionID(&cursor), request);
  TakeResult(cursor, request);
  return request.Result;
}

TTesselGetRecordResult TTesselTableData::GetRecord(TTesselCursor& cursor, TTesselGetRecordMode mode) {
  // An empty table answers end of file without taking the hold, and the cursor's flags are left as
  // they are.
  if (GetRecordCount() == 0) return R::grEOF;
  TTesselTableAccess access(*this, false);
  return GetHeldRecord(cursor, mode);
}

TTesselGetRecordResult TTesselTableData::GetRecordInSharedAccess(TTesselCursor& cursor, TTesselGetRecordMode mode) {
  // The hold is the caller's duty and is just checked here; with NDEBUG defined the check
  // disappears.
  assert(SharedAccessHoldsTable());
  if (GetRecordCount() == 0) return R::grEOF;
  return GetHeldRecord(cursor, mode);
}

void TTesselTableData::VisitNextRecords(TTesselCursor& cursor, const std::function<void()>& visit) {
  if (GetRecordCount() == 0) return;
  // One hold for every row: taking and giving it back per row cost more
  // than reading the row.
  TTesselTableAccess access(*this, false);
  while (GetHeldRecord(cursor, M::grmNext) == R::grOK) visit();
}

// The table has to be held already. A restricted cursor moves through its bitmap, which is built
// on first use or after being made inactive, and the row is then fetched by the ID found there.
TTesselGetRecordResult TTesselTableData::GetHeldRecord(TTesselCursor& cursor, TTesselGetRecordMode mode) {
  last_session_ = CursorSessionID(&cursor);
  if (!cursor.IsRestricted()) return ReadCursorRecord(cursor, mode);
  if (cursor.RecordBitmap() == nullptr) cursor.SetRecordBitmap(std::make_unique<TTesselRecordBitmap>(this));
  TTesselRecordBitmap& bitmap = *cursor.RecordBitmap();
  if (!bitmap.Active()) RefreshRecordBitmap(cursor);
  TTesselReadRecordRequest request;
  request.RecordID = cursor.CurrentRecordID();
  request.AtBegin = cursor.AtBegin();
  request.AtEnd = cursor.AtEnd();
  request.Mode = mode;
  bitmap.GetRecord(request);
  if (request.Result == R::grOK) {
    request.Buffer = cursor.RecordBuffer();
    // The bitmap has already made the move, so the row is read as the current one; with the
    // original mode the read would step one row too far.
    request.Mode = M::grmCurrent;
    request.AtBegin = false;
    request.AtEnd = false;
    ReadRecord(CursorSessionID(&cursor), request);
  }
  // Uses the final result: if the bitmap gave an ID but the row could not be read, the cursor
  // takes the outcome of the read.
  TakeResult(cursor, request);
  return request.Result;
}

bool TTesselTableData::Locate(TTesselCursor& cursor, TTesselBaseExpression* expression) {
  if (expression == nullptr) throw ETesselException(kNilPointer11375);
  TTesselTableAccess access(*this, false);
  TTesselMemoryPtr position = cursor.GetPosition();
  TTesselRecordID found;
  // Begins at the first row wherever the cursor stands, and the cursor's own filter and range
  // apply too, so a row outside them is not found.
  if (!SearchRecords(cursor, expression, TSearchUse::kNavigate, nullptr, &found, true, true, nullptr)) {
    cursor.SetPosition(position.get());
    return false;
  }
  cursor.SetCurrentRecordID(found);
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  // The search read candidates into its own buffer, so the found row still has to be brought into
  // the cursor's.
  GetRecord(cursor, M::grmCurrent);
  return true;
}

// Sets the position without reading the row, so the caller has to fetch it. When no key matches,
// the cursor stays where it was.
bool TTesselTableData::GotoKey(TTesselCursor& cursor, std::uint8_t search_operator) {
  TTesselTableAccess access(*this, false);
  const TTesselScanSearchCondition condition{search_operator, cursor.KeyBuffer(), cursor.KeyFieldCount(),
                                             cursor.IndexID(), nullptr};
  TTesselRecordID found;
  if (!SearchRecords(cursor, nullptr, TSearchUse::kNavigate, nullptr, &found, true, true, &condition)) return false;
  cursor.SetCurrentRecordID(found);
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  return true;
}

void TTesselTableData::RefreshRecordBitmap(TTesselCursor& cursor) {
  TTesselTableAccess access(*this, false);
  if (cursor.RecordBitmap() == nullptr) cursor.SetRecordBitmap(std::make_unique<TTesselRecordBitmap>(this));
  // No extra expression is passed: the search adds the cursor's filter, search condition and range
  // by itself.
  CollectRecords(cursor, nullptr, *cursor.RecordBitmap());
}

void TTesselTableData::CollectRecords(TTesselCursor& cursor, TTesselBaseExpression* expression,
                                      TTesselRecordBitmap& bitmap) {
  TTesselTableAccess access(*this, false);
  // Made inactive first, so that while rows are being collected no one takes the half-filled
  // bitmap for the cursor's view.
  bitmap.SetActive(false);
  if (GetRecordCount() > 0) {
    bitmap.SetGrowth();
    // A collection cut short is no view of the rows.
    TScopeGuard deactivate([&bitmap] { bitmap.SetActive(false); });
    ReadAside(cursor, [&](std::uint8_t*) {
      SearchRecords(cursor, expression, TSearchUse::kCollect, &bitmap, nullptr, true, true, nullptr);
    });
    deactivate.Dismiss();
  }
  // Reached for an empty table too, so that later reads do not start a collection again each time.
  bitmap.SetActive(true);
}

// Builds the bitmap if there is none in use, so that later moves and record numbers can use it.
// CountCursorRecords gives a count without building one.
std::int64_t TTesselTableData::GetCursorRecordCount(TTesselCursor& cursor) {
  if (!cursor.IsRestricted()) return GetRecordCount();
  TTesselTableAccess access(*this, false);
  if (cursor.RecordBitmap() == nullptr || !cursor.RecordBitmap()->Active()) RefreshRecordBitmap(cursor);
  return cursor.RecordBitmap()->GetCount();
}

std::int64_t TTesselTableData::CountCursorRecords(TTesselCursor& cursor) {
  if (!cursor.IsRestricted()) return GetRecordCount();
  TTesselTableAccess access(*this, false);
  if (cursor.RecordBitmap() != nullptr && cursor.RecordBitmap()->Active()) return cursor.RecordBitmap()->GetCount();
  if (GetRecordCount() == 0) return 0;
  // Read as CollectRecords reads, the cursor's record and position kept.
  std::int64_t counted = 0;
  ReadAside(cursor, [&](std::uint8_t*) {
    // The search is run directly instead of through SearchRecords, because the number has to be
    // read from it afterwards. The null bitmap is what makes it count.
    TSearch search(*this, cursor, TSearchUse::kCount, nullptr, true, true);
    search.RunWhole(nullptr, nullptr, nullptr);
    counted = search.Counted();
  });
  return counted;
}

void TTesselTableData::ReadAside(TTesselCursor& cursor, const std::function<void(std::uint8_t* row)>& read) {
  TTesselMemoryPtr row = TesselAllocMem(std::max(cursor.RecordBufferSize(), GetRecordSize()));
  // Has to come before SetToBegin, or the guard would keep the beginning as the cursor's place.
  // Declared after the row, it is destroyed first, while the buffer it was given still exists.
  TTesselCursorStateGuard kept(cursor, row.get());
  cursor.SetToBegin();
  read(row.get());
}

void TTesselTableData::SetRecNo(TTesselCursor& cursor, std::int64_t rec_no) {
  TTesselTableAccess access(*this, false);
  const std::int64_t visible = GetCursorRecordCount(cursor);
  if (visible == 0) return;
  // Out-of-range numbers go to the nearest row: with 120 visible rows, -3 becomes 1 and 500
  // becomes 120. The return above for no rows keeps the upper limit from falling below the lower
  // one.
  const std::int64_t number = std::clamp<std::int64_t>(rec_no, 1, visible);
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  // A number counts what the cursor shows, so the bitmap comes before the index.
  // GetCursorRecordCount has already made sure that the bitmap exists and is active. The row
  // itself is not read in any of the three cases.
  if (cursor.IsRestricted()) {
    TTesselRecordID id;
    cursor.RecordBitmap()->GetRecordID(number, id);
    cursor.SetCurrentRecordID(id);
  } else if (cursor.IndexID() != -1) {
    TTesselRecordID id;
    IndexOf(cursor.IndexID()).GotoRecNo(CursorSessionID(&cursor), nullptr, id, number);
    cursor.SetCurrentRecordID(id);
  } else {
    RecNoToRecordID(cursor, number);
  }
}

std::int64_t TTesselTableData::GetRecNo(TTesselCursor& cursor) {
  TTesselTableAccess access(*this, false);
  // Gives -1 where there is no current row. The count is also what builds the bitmap that the next
  // line uses.
  if (cursor.AtBegin() || cursor.AtEnd() || GetCursorRecordCount(cursor) == 0) return -1;
  if (cursor.IsRestricted()) return cursor.RecordBitmap()->GetRecNo(cursor.CurrentRecordID());
  if (cursor.IndexID() != -1) {
    // The index needs the row as well as its ID to find the entry. It is read into a separate
    // buffer, leaving the cursor's own contents untouched.
    TTesselMemoryPtr row = TesselAllocMem(std::max(cursor.RecordBufferSize(), GetRecordSize()));
    TTesselReadRecordRequest request;
    request.RecordID = cursor.CurrentRecordID();
    request.Buffer = row.get();
    record_manager_->ReadRecord(request);
    if (request.Result != R::grOK) return -1;
    return IndexOf(cursor.IndexID()).GetRecNo(CursorSessionID(&cursor), cursor.CurrentRecordID(), nullptr, row.get());
  }
  return RecordIDToRecNo(cursor);
}

// Each bound is compared over its own column count. A start key of (5) compares equal to a record
// with (5,3), so that record is inside an inclusive range and outside an exclusive one.
bool TTesselTableData::IsInRange(TTesselCursor& cursor, const std::uint8_t* record) {
  if (cursor.IndexID() == -1 || !cursor.IsRangeSet()) return true;
  if (cursor.RangeStartKey() != nullptr) {
    const int c = index_manager_->CompareRecordKeys(cursor.IndexID(), record, cursor.RangeStartFieldCount(),
                                                    cursor.RangeStartKey());
    if (cursor.RangeStartExclusive() ? c <= 0 : c < 0) return false;
  }
  if (cursor.RangeEndKey() != nullptr) {
    const int c = index_manager_->CompareRecordKeys(cursor.IndexID(), record, cursor.RangeEndFieldCount(),
                                                    cursor.RangeEndKey());
    if (cursor.RangeEndExclusive() ? c >= 0 : c > 0) return false;
  }
  return true;
}

// Applies to one row the same tests a collection applies: range, filter, search condition and
// callback. The two have to stay in step, or a bitmap updated row by row would differ from one
// collected anew.
bool TTesselTableData::RecordMatchesCursor(TTesselCursor& cursor, std::uint8_t* record) {
  if (!IsInRange(cursor, record)) return false;
  for (TTesselBaseExpression* expression : {cursor.FilterExpression(), cursor.SearchCondition()}) {
    if (expression == nullptr || expression->IsEmpty()) continue;
    expression->SetRecordBuffer(record);
    const bool holds = expression->EvaluateAsBoolean();
    // Bound back before the result is looked at, so that both outcomes leave the expression on the
    // cursor's buffer.
    expression->SetRecordBuffer(cursor.RecordBuffer());
    if (!holds) return false;
  }
  if (cursor.FilterCallback()) return cursor.FilterCallback()(record);
  return true;
}

// Finds the row's place by stepping backwards in the cursor's order until it meets a row the
// bitmap holds, and inserts behind that one. If the rows before it are 1, 2, 3 and the bitmap
// holds 1 and 2, it passes 3 and inserts after 2. The fewer rows the bitmap holds, the longer the
// walk.
void TTesselTableData::InsertIntoBitmapInOrder(TTesselCursor& cursor) {
  TTesselRecordBitmap& bitmap = *cursor.RecordBitmap();
  const TTesselRecordID id = cursor.CurrentRecordID();
  TTesselMemoryPtr row = TesselAllocMem(std::max(cursor.RecordBufferSize(), GetRecordSize()));
  // The walk overwrites the buffer with each earlier row, so it works on a copy and the cursor
  // keeps the new row.
  std::memcpy(row.get(), cursor.RecordBuffer(), static_cast<std::size_t>(GetRecordSize()));
  TTesselReadRecordRequest request;
  request.IndexID = cursor.IndexID();
  request.RecordID = id;
  request.Buffer = row.get();
  request.Mode = M::grmPrior;
  for (ReadRecord(CursorSessionID(&cursor), request); request.Result == R::grOK;
       ReadRecord(CursorSessionID(&cursor), request)) {
    if (bitmap.Contains(request.RecordID)) {
      bitmap.Insert(id, request.RecordID, false, false);
      return;
    }
  }
  // No row ahead of it is in the bitmap, so it becomes the first.
  bitmap.Insert(id, id, false, true);
}

void TTesselTableData::AfterInsertInBitmap(TTesselCursor& cursor, const std::uint8_t* position_before) {
  TTesselRecordBitmap* bitmap = cursor.RecordBitmap();
  // An inactive bitmap needs no upkeep, as the next read of the cursor collects it anew.
  if (bitmap == nullptr || !bitmap->Active()) return;
  if (!RecordMatchesCursor(cursor, cursor.RecordBuffer())) {
    // The new row is outside the cursor's view, so the cursor returns to where it stood before the
    // insert and that row is read back into its buffer.
    cursor.SetPosition(position_before);
    if (!cursor.AtBegin() && !cursor.AtEnd()) {
      TTesselReadRecordRequest request;
      request.RecordID = cursor.CurrentRecordID();
      request.Buffer = cursor.RecordBuffer();
      record_manager_->ReadRecord(request);
    }
    return;
  }
  if (cursor.IndexID() != -1) {
    InsertIntoBitmapInOrder(cursor);
    return;
  }
  const TTesselRecordID id = cursor.CurrentRecordID();
  const std::vector<TTesselRecordID>& items = bitmap->Items();
  // Without an index the bitmap is in record-ID order, which the binary search depends on. With
  // 10, 20, 40 in the list and 30 to add, it stops at 40 and the row goes in after 20.
  const auto position = std::lower_bound(items.begin(), items.end(), id,
                                         [&](const TTesselRecordID& a, const TTesselRecordID& b) {
                                           return bitmap->CompareRecordIDs(a, b) < 0;
                                         });
  if (position == items.end()) {
    bitmap->Insert(id, id, true, false);
  } else if (position == items.begin()) {
    bitmap->Insert(id, id, false, true);
  } else {
    bitmap->Insert(id, *(position - 1), false, false);
  }
}

void TTesselTableData::AfterUpdateInBitmap(TTesselCursor& cursor) {
  TTesselRecordBitmap* bitmap = cursor.RecordBitmap();
  if (bitmap == nullptr || !bitmap->Active()) return;
  const TTesselRecordID id = cursor.CurrentRecordID();
  if (RecordMatchesCursor(cursor, cursor.RecordBuffer())) {
    // A changed key moves the row in the cursor's order, so its old place in the bitmap is wrong
    // even though it still matches.
    if (cursor.IndexID() != -1 && cursor.OldRecordBuffer() != nullptr &&
        index_manager_->CompareRecordKeys(cursor.IndexID(), cursor.OldRecordBuffer(), -1, cursor.RecordBuffer()) != 0) {
      // Removed before it is inserted, or the row would be listed twice.
      if (bitmap->Contains(id)) bitmap->Remove(id);
      InsertIntoBitmapInOrder(cursor);
    } else if (!bitmap->Contains(id)) {
      InsertIntoBitmapInOrder(cursor);
    }
    return;
  }
  if (!bitmap->Contains(id)) return;
  // The row has left the cursor's view, so the cursor needs a neighbour to stand on: the next row,
  // or else the one before. It is looked up before the removal, because the bitmap finds it from
  // this row's own place.
  TTesselReadRecordRequest request;
  request.RecordID = id;
  request.Mode = M::grmNext;
  bitmap->GetRecord(request);
  if (request.Result != R::grOK) {
    // The ID is set again so that the second lookup starts from the updated row, whatever the
    // first one left in the request.
    request.RecordID = id;
    request.Mode = M::grmPrior;
    bitmap->GetRecord(request);
  }
  bitmap->Remove(id);
  // Neither neighbour exists, so this was the last row in view and there is nothing to read.
  if (request.Result != R::grOK) {
    cursor.SetToBegin();
    return;
  }
  cursor.SetCurrentRecordID(request.RecordID);
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  request.Buffer = cursor.RecordBuffer();
  request.Mode = M::grmCurrent;
  record_manager_->ReadRecord(request);
}
