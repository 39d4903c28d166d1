// Hash grouping over one scan of the input.
#include "sqlengine/sql/operator/ao_group_by.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node_aggregated.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/row_set.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/table/cursor.h"

namespace {

using TState = TTesselExprNodeAggregated::TState;
using D = TTesselDataType;

// How the scan feeds an aggregate. The common ones (COUNT(*), and COUNT,
// SUM, MIN and MAX of a plain numeric column of the input's cursor,
// without DISTINCT) are computed on the record itself, in the same order,
// comparisons and arithmetic as the aggregate node would (a double sum
// starts from its first value; integer sums in 64 bits; MIN and MAX keep
// the first of equal values), and handed to the node's state when the
// group is shown; the others go through the expression tree.
struct TNativePlan {
  enum class TKind : std::uint8_t {
    kTree, kCountStar, kCount, kSumDouble, kSumInteger, kMinDouble, kMaxDouble, kMinInteger, kMaxInteger
  };
  TKind kind = TKind::kTree;
  std::int32_t field_no = -1;  // in the input cursor's FieldDefs
  std::int32_t offset = 0;     // of the field in the record
  D type = D::bdtNone;
};

// One word a group and aggregate, as each kind uses one of a count, an
// integer or a double, and one bit whether a sum, MIN or MAX has taken a
// value: a grouping of many small groups is mostly these.
struct TNative {
  std::int64_t& word;   // the count, the integer, or the bits of the double
  std::uint8_t& flags;  // the group's bits, this aggregate's at `mask`
  std::uint8_t mask;
  bool Any() const { return (flags & mask) != 0; }
  void SetAny() const { flags = static_cast<std::uint8_t>(flags | mask); }
  double Real() const { return std::bit_cast<double>(word); }
  void SetReal(double value) const { word = std::bit_cast<std::int64_t>(value); }
};

TNativePlan PlanAggregate(TTesselExprNodeAggregated& node, TTesselCursor& cursor) {
  using K = TNativePlan::TKind;
  TNativePlan plan;
  if (node.Distinct()) return plan;
  if (node.Operator() == tessel_op::kCountStar) {
    plan.kind = K::kCountStar;
    return plan;
  }
  if (node.ChildCount() != 1) return plan;
  auto* field = dynamic_cast<TTesselExprNodeField*>(&node.Child(0));
  if (field == nullptr || field->Cursor() != &cursor || field->RecordBuffer() != cursor.RecordBuffer() ||
      field->FieldNo() < 0 || field->FieldNo() >= cursor.FieldDefs().GetCount()) {
    return plan;
  }
  const TTesselFieldDef& def = cursor.FieldDefs().GetItem(field->FieldNo());
  plan.field_no = field->FieldNo();
  plan.offset = def.DataOffset();
  plan.type = def.DataType();
  if (node.Operator() == tessel_op::kCount) {
    plan.kind = K::kCount;
  } else if (node.Operator() == tessel_op::kSum && plan.type == D::bdtDouble) {
    plan.kind = K::kSumDouble;
  } else if (node.Operator() == tessel_op::kSum &&
             (plan.type == D::bdtShortInt || plan.type == D::bdtSmallInt || plan.type == D::bdtInteger ||
              plan.type == D::bdtByte || plan.type == D::bdtWord)) {
    // At most 32 bits a row: a 64-bit sum cannot overflow.
    plan.kind = K::kSumInteger;
  } else if (node.Operator() == tessel_op::kMin || node.Operator() == tessel_op::kMax) {
    const bool min = node.Operator() == tessel_op::kMin;
    if (plan.type == D::bdtDouble) {
      plan.kind = min ? K::kMinDouble : K::kMaxDouble;
    } else if (plan.type == D::bdtInteger || plan.type == D::bdtLargeInt) {
      plan.kind = min ? K::kMinInteger : K::kMaxInteger;
    }
  }
  return plan;
}

std::int64_t ReadInteger(const std::uint8_t* data, D type) {
  switch (type) {
    case D::bdtShortInt: { std::int8_t v; std::memcpy(&v, data, sizeof v); return v; }
    case D::bdtSmallInt: { std::int16_t v; std::memcpy(&v, data, sizeof v); return v; }
    case D::bdtByte: return *data;
    case D::bdtWord: { std::uint16_t v; std::memcpy(&v, data, sizeof v); return v; }
    default: { std::int32_t v; std::memcpy(&v, data, sizeof v); return v; }
  }
}

void Feed(const TNativePlan& plan, const TNative& native, const std::uint8_t* record) {
  using K = TNativePlan::TKind;
  if (plan.kind == K::kCountStar) {
    ++native.word;
    return;
  }
  if (GetBit(plan.field_no, record)) return;
  const std::uint8_t* data = record + plan.offset;
  switch (plan.kind) {
    case K::kCount:
      ++native.word;
      return;
    case K::kSumDouble: {
      double value;
      std::memcpy(&value, data, sizeof value);
      native.SetReal(native.Any() ? native.Real() + value : value);
      native.SetAny();
      return;
    }
    case K::kSumInteger:
      native.word += ReadInteger(data, plan.type);
      native.SetAny();
      return;
    case K::kMinDouble: case K::kMaxDouble: {
      double value;
      std::memcpy(&value, data, sizeof value);
      const double kept = native.Real();
      const bool better = plan.kind == K::kMinDouble ? value < kept : value > kept;
      if (!native.Any() || better) native.SetReal(value);
      native.SetAny();
      return;
    }
    case K::kMinInteger: case K::kMaxInteger: {
      std::int64_t value;
      if (plan.type == D::bdtLargeInt) {
        std::memcpy(&value, data, sizeof value);
      } else {
        value = ReadInteger(data, plan.type);
      }
      const bool better = plan.kind == K::kMinInteger ? value < native.word : value > native.word;
      if (!native.Any() || better) native.word = value;
      native.SetAny();
      return;
    }
    default:
      return;
  }
}

// Hands a native result to the node's state, as the node would hold it.
void Finish(const TNativePlan& plan, const TNative& native, TState& state, std::uint8_t op) {
  using K = TNativePlan::TKind;
  switch (plan.kind) {
    case K::kCountStar: case K::kCount:
      if (native.word > std::numeric_limits<std::int32_t>::max()) {
        throw ETesselException(kIntegerOverflow30122, {OperatorName(op), "Integer"});
      }
      state.count = static_cast<std::int32_t>(native.word);
      return;
    case K::kSumDouble: case K::kMinDouble: case K::kMaxDouble:
      if (!native.Any()) return;
      state.value.Clear(D::bdtDouble);
      state.value.SetAsDouble(native.Real());
      return;
    case K::kMinInteger: case K::kMaxInteger:
      if (!native.Any()) return;
      state.value.Clear(plan.type);
      if (plan.type == D::bdtLargeInt) {
        state.value.SetAsLargeInt(native.word);
      } else {
        state.value.SetAsInteger(static_cast<std::int32_t>(native.word));
      }
      return;
    case K::kSumInteger:
      if (!native.Any()) return;
      state.value.Clear(D::bdtLargeInt);
      state.value.SetAsLargeInt(native.word);
      return;
    default:
      return;
  }
}

void CollectAggregates(TTesselExprNode& node, std::vector<TTesselExprNodeAggregated*>& aggregates) {
  if (auto* aggregate = dynamic_cast<TTesselExprNodeAggregated*>(&node)) {
    aggregates.push_back(aggregate);
    return;
  }
  for (std::int32_t child = 0; child < node.ChildCount(); ++child) CollectAggregates(node.Child(child), aggregates);
}

// Group keys in the order an ascending, case-sensitive index gives: nulls
// first.
bool KeyLess(std::span<const TTesselVariant> a, std::span<const TTesselVariant> b) {
  using R = TTesselCompareResult;
  for (std::size_t i = 0; i < a.size(); ++i) {
    switch (a[i].Compare(b[i], true, false, false)) {
      case R::crLess: case R::crFirstNull: return true;
      case R::crGreater: case R::crSecondNull: return false;
      default: break;
    }
  }
  return false;
}

// A 64-bit image of a number that orders as the number does, above 0 for
// null; false for a value of another type (or not a number).
bool NumberImage(const TTesselVariant& value, std::uint64_t& image) {
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  if (value.IsNull()) {
    image = 0;
    return true;
  }
  const std::uint8_t* data = value.Data();
  switch (value.DataType()) {
    case D::bdtShortInt: case D::bdtSmallInt: case D::bdtInteger: case D::bdtByte: case D::bdtWord:
      // At most 32 bits: no image meets null's.
      image = static_cast<std::uint64_t>(ReadInteger(data, value.DataType())) ^ kSignBit;
      return true;
    case D::bdtCardinal: {
      std::uint32_t number;
      std::memcpy(&number, data, sizeof number);
      image = (static_cast<std::uint64_t>(number)) ^ kSignBit;
      return true;
    }
    case D::bdtDouble: {
      double number;
      std::memcpy(&number, data, sizeof number);
      if (std::isnan(number)) return false;
      // 0.0 and -0.0 are one group; negative numbers in reverse order of
      // their bits, below the positive ones.
      if (number == 0) number = 0.0;
      std::uint64_t bits;
      std::memcpy(&bits, &number, sizeof bits);
      image = (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// The groups of one run: their keys, a copy of each group's first input
// record, and each group's accumulator states: a node's state for the
// aggregates fed through their trees, the scan's own sums and counts for
// the others (made into a state only when the group is shown). Records
// and states are kept in chunks that never move, so memory grows with the
// groups without a copy of all of them at each growth.
class TTesselGroupTable {
 public:
  TTesselGroupTable(std::size_t record_size, std::vector<TNativePlan> plans)
      : plans(std::move(plans)),
        record_size_(record_size),
        records_per_chunk_(std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(1, record_size))) {
    for (const TNativePlan& plan : this->plans) {
      const bool tree = plan.kind == TNativePlan::TKind::kTree;
      slots.push_back(tree ? state_count_++ : native_count_++);
    }
    flag_bytes_ = (native_count_ + 7) / 8;
    shown.resize(this->plans.size());
  }

  std::size_t Count() const { return count_; }
  // The group of the key; a new group copies `record` and starts its states.
  std::size_t Find(std::span<const std::uint8_t> key, const std::uint8_t* record, bool& added) {
    const auto [group, is_new] = keys_->FindOrAdd(key);
    added = is_new;
    if (is_new) {
      count_ = group + 1;
      if (group % records_per_chunk_ == 0) {
        chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(records_per_chunk_ * record_size_));
      }
      std::memcpy(Record(group), record, record_size_);
      states_.resize(states_.size() + state_count_);
      words_.resize(words_.size() + native_count_);
      flags_.resize(flags_.size() + flag_bytes_);
    }
    return group;
  }
  // Once every row is in, a group is found by its number only: its key
  // values are in its record, and the keys' table goes.
  void ForgetKeys() { keys_.reset(); }
  std::uint8_t* Record(std::size_t group) {
    return chunks_[group / records_per_chunk_].get() + (group % records_per_chunk_) * record_size_;
  }
  // The state of a tree-fed aggregate, by its slot.
  TState& State(std::size_t group, std::size_t slot) { return states_[group * state_count_ + slot]; }
  // The scan's own result of another, by its slot.
  TNative Native(std::size_t group, std::size_t slot) {
    return TNative{words_[group * native_count_ + slot], flags_[group * flag_bytes_ + slot / 8],
                   static_cast<std::uint8_t>(1u << (slot % 8))};
  }

  const std::vector<TNativePlan> plans;  // per aggregate
  std::vector<std::size_t> slots;        // per aggregate, its slot among the states or the natives
  std::vector<TState> shown;             // per aggregate fed by the scan, the state of the group shown
  std::vector<std::size_t> order;        // groups in output order

 private:
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  const std::size_t record_size_;
  const std::size_t records_per_chunk_;
  std::size_t state_count_ = 0;
  std::size_t native_count_ = 0;
  std::size_t flag_bytes_ = 0;  // a bit per native aggregate
  std::size_t count_ = 0;  // groups
  std::optional<TTesselRowSet> keys_{std::in_place};
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;  // records_per_chunk_ records each
  std::deque<TState> states_;                            // state_count_ per group
  std::deque<std::int64_t> words_;                       // native_count_ per group
  std::deque<std::uint8_t> flags_;                       // flag_bytes_ per group
};

TTesselAOGroupBy::TTesselAOGroupBy(std::unique_ptr<TTesselAO> input) : TTesselAO(std::move(input), nullptr) {
  SetStarKeepsHidden(true);
  LinkEveryColumnOf(*Left());
}

void TTesselAOGroupBy::AddGroupLink(std::int32_t link_no) {
  no_group_by_ = false;
  group_fields_.push_back(link_no);
}

TTesselAOGroupBy::~TTesselAOGroupBy() {
  // The input's cursor may still read a group's record, which goes first.
  if (input_cursor_ != nullptr && Left() != nullptr) input_cursor_->SetRecordBuffer(input_record_);
}

void TTesselAOGroupBy::FinishProjection(bool /*distinct*/, std::size_t item_count) {
  TTesselAO::FinishProjection(false, item_count);
  if (item_count == 0) return;
  // Only a lone COUNT(*) is answered from the row count: any other
  // aggregate beside it needs the rows.
  if (no_group_by_ && item_count == 1 && Projection().size() == 1) {
    const TTesselFieldLink& link = FieldLink(Projection()[0]);
    if (link.Expression != nullptr && link.Expression->IsCountStar()) {
      count_star_shortcut_ = true;
      count_star_link_ = Projection()[0];
    }
  }
}

TTesselCursor* TTesselAOGroupBy::RowCursor() {
  if (Materialized()) return TTesselAO::RowCursor();
  return Left() != nullptr ? Left()->RowCursor() : nullptr;
}

void TTesselAOGroupBy::BindExpressions() { TTesselAO::BindExpressions(); }

void TTesselAOGroupBy::GetFieldValue(TTesselVariant& value, std::int32_t link_no, bool allow_hidden, bool copy) {
  if (shortcut_active_ && link_no == count_star_link_ && !Materialized()) {
    const std::int64_t count = Left()->CountRows();
    value.Clear(TTesselDataType::bdtInteger);
    value.SetAsInteger(static_cast<std::int32_t>(count));
    return;
  }
  TTesselAO::GetFieldValue(value, link_no, allow_hidden, copy);
}

std::int64_t TTesselAOGroupBy::DoGetRecordCount() {
  return groups_ != nullptr ? static_cast<std::int64_t>(groups_->order.size()) : Left()->GetRecordCount();
}

void TTesselAOGroupBy::BuildGroups() {
  aggregates_.clear();
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    const TTesselFieldLink& link = FieldLink(link_no);
    if (link.Expression != nullptr && !link.Expression->IsEmpty()) CollectAggregates(*link.Expression->Root(), aggregates_);
  }
  if (Filter() != nullptr && !Filter()->IsEmpty()) CollectAggregates(*Filter()->Root(), aggregates_);
  input_cursor_ = Left()->RowCursor();
  input_record_ = input_cursor_->RecordBuffer();
  std::vector<TNativePlan> plans;
  for (TTesselExprNodeAggregated* aggregate : aggregates_) plans.push_back(PlanAggregate(*aggregate, *input_cursor_));
  groups_ = std::make_unique<TTesselGroupTable>(static_cast<std::size_t>(input_cursor_->RecordBufferSize()),
                                                std::move(plans));
  ScanInput();
  groups_->ForgetKeys();
  OrderGroups();
}

void TTesselAOGroupBy::ScanInput() {
  TTesselAO& input = *Left();
  const std::vector<TNativePlan>& plans = groups_->plans;
  std::vector<std::uint8_t> key;
  TTesselVariant value;
  for (input.First(); !input.Eof(); input.Next()) {
    key.clear();
    for (const std::int32_t link_no : group_fields_) {
      input.GetFieldValue(value, link_no, true, false);
      AppendKeyValue(key, value);
    }
    const std::uint8_t* record = input_cursor_->RecordBuffer();
    bool added = false;
    const std::size_t group = groups_->Find(key, record, added);
    for (std::size_t i = 0; i < aggregates_.size(); ++i) {
      const std::size_t slot = groups_->slots[i];
      if (plans[i].kind != TNativePlan::TKind::kTree) {
        Feed(plans[i], groups_->Native(group, slot), record);
        continue;
      }
      aggregates_[i]->UseState(&groups_->State(group, slot));
      if (added) aggregates_[i]->ResetAggregates();
      aggregates_[i]->AccumulateAggregates(1);
    }
  }
}

bool TTesselAOGroupBy::OrderByImages() {
  // One group column of a number type: each group's 64-bit image orders as
  // its value does (nulls first), and no two groups share one.
  if (group_fields_.size() != 1) return false;
  const std::size_t count = groups_->Count();
  std::vector<std::pair<std::uint64_t, std::size_t>> keyed(count);
  TTesselVariant value;
  bool imaged = true;
  for (std::size_t group = 0; group < count && imaged; ++group) {
    input_cursor_->SetRecordBuffer(groups_->Record(group));
    Left()->GetFieldValue(value, group_fields_.front(), true, false);
    imaged = NumberImage(value, keyed[group].first);
    keyed[group].second = group;
  }
  input_cursor_->SetRecordBuffer(input_record_);
  if (!imaged) return false;
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::size_t>& order = groups_->order;
  order.resize(count);
  for (std::size_t at = 0; at < count; ++at) order[at] = keyed[at].second;
  return true;
}

void TTesselAOGroupBy::OrderGroups() {
  if (OrderByImages()) return;
  // The key values of each group, read from its record.
  const std::size_t count = groups_->Count();
  const std::size_t columns = group_fields_.size();
  std::vector<TTesselVariant> values(count * columns);
  for (std::size_t group = 0; group < count; ++group) {
    input_cursor_->SetRecordBuffer(groups_->Record(group));
    for (std::size_t column = 0; column < columns; ++column) {
      Left()->GetFieldValue(values[group * columns + column], group_fields_[column], true, true);
    }
  }
  input_cursor_->SetRecordBuffer(input_record_);
  std::vector<std::size_t>& order = groups_->order;
  order.resize(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto row = [&](std::size_t group) {
    return std::span<const TTesselVariant>(values.data() + group * columns, columns);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return KeyLess(row(a), row(b)); });
}

void TTesselAOGroupBy::ShowGroup(std::size_t position) {
  const std::size_t group = groups_->order[position];
  std::uint8_t* record = groups_->Record(group);
  input_cursor_->SetRecordBuffer(record);
  SetExpressionRecordBuffer(record);
  for (std::size_t i = 0; i < aggregates_.size(); ++i) {
    const TNativePlan& plan = groups_->plans[i];
    const std::size_t slot = groups_->slots[i];
    if (plan.kind == TNativePlan::TKind::kTree) {
      aggregates_[i]->UseState(&groups_->State(group, slot));
      continue;
    }
    TState& state = groups_->shown[i];
    aggregates_[i]->UseState(&state);
    aggregates_[i]->ResetAggregates();
    Finish(plan, groups_->Native(group, slot), state, aggregates_[i]->Operator());
  }
}

void TTesselAOGroupBy::ShowEmptyAggregateRow() {
  SetEmptyAggregateRow(true);
  empty_states_.clear();
  empty_states_.resize(aggregates_.size());
  empty_record_ = input_cursor_->AllocRecordBuffer();
  input_cursor_->InitRecord(empty_record_.get(), false);
  input_cursor_->SetRecordBuffer(empty_record_.get());
  SetExpressionRecordBuffer(empty_record_.get());
  for (std::size_t i = 0; i < aggregates_.size(); ++i) {
    aggregates_[i]->UseState(&empty_states_[i]);
    aggregates_[i]->ResetAggregates();
  }
}

void TTesselAOGroupBy::RestoreInputRecord() {
  if (input_cursor_ == nullptr) return;
  input_cursor_->SetRecordBuffer(input_record_);
  SetExpressionRecordBuffer(input_record_);
  for (TTesselExprNodeAggregated* aggregate : aggregates_) aggregate->UseState(nullptr);
}

void TTesselAOGroupBy::Materialize() {
  if (Materialized()) return;
  TTesselAO::Materialize();
  // The input, its cursor and the aggregate nodes are gone with the links'
  // expressions; nothing points into the groups any more.
  aggregates_.clear();
  input_cursor_ = nullptr;
  input_record_ = nullptr;
  groups_.reset();
  empty_states_.clear();
  empty_record_.reset();
}

void TTesselAOGroupBy::DoFirst() {
  group_eof_ = false;
  current_position_ = 0;
  shortcut_active_ = count_star_shortcut_ && (Filter() == nullptr || !Filter()->HasAggregate());
  if (shortcut_active_) return;  // one row, its count taken from the input
  BuildGroups();
  if (groups_->Count() > 0) {
    ShowGroup(0);
    return;
  }
  // Aggregates without GROUP BY give their values over no rows; a GROUP
  // BY over no rows gives no group at all.
  if (no_group_by_ && HasAggregates()) {
    ShowEmptyAggregateRow();
    return;
  }
  group_eof_ = true;
  RestoreInputRecord();
}

void TTesselAOGroupBy::DoNext() {
  if (group_eof_) return;
  ++current_position_;
  if (groups_ == nullptr || current_position_ >= groups_->order.size()) {
    group_eof_ = true;
    RestoreInputRecord();
    return;
  }
  ShowGroup(current_position_);
}
