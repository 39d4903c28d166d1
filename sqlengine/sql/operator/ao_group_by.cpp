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
#include "sqlengine/sql/expression/expr_node_arithmetic.h"
#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_cast.h"
#include "sqlengine/sql/expression/expr_node_comparison.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_date_function.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/expression/expr_node_is_null_function.h"
#include "sqlengine/sql/expression/expr_node_string_function.h"
#include "sqlengine/sql/operator/group_keys.h"
#include "sqlengine/sql/operator/group_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/table/cursor.h"

namespace {

TNativePlan PlanAggregate(TTesselExprNodeAggregated& node, TTesselCursor& cursor) {
  using K = TNativePlan::TKind;
  TNativePlan plan;
  if (node.Distinct()) return plan;
  if (node.Operator() == tessel_op::kCountStar) {
    plan.kind = K::kCountStar;
    return plan;
  }
  if (node.ChildCount() != 1) return plan;
  auto* field = node.Child(0).AsField();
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

// Appends the image of one group column's value to a group key: as
// AppendKeyValue makes it (nulls alike, 0 and -0 alike, the bytes else),
// with the size in one byte below 128, as a grouping may keep a key for
// every row of its input.
void AppendGroupKeyValue(std::vector<std::uint8_t>& key, const TTesselVariant& value) {
  if (value.IsNull()) {
    key.push_back(0);
    return;
  }
  const auto size = static_cast<std::uint32_t>(value.DataSize());
  key.push_back(1);
  std::uint8_t length[8];
  key.insert(key.end(), length, PutKeyLength(length, size));
  if (IsFloatingZero(value.DataType(), value.Data())) {
    key.insert(key.end(), size, 0);
    return;
  }
  key.insert(key.end(), value.Data(), value.Data() + size);
}

// Adds to `fields` the input cursor's fields an expression reads when a
// group is shown, its aggregates aside (they read their states); false when
// it may read anything else of the record or of another.
bool CollectShownFields(const TTesselExprNode& node, const TTesselCursor& cursor, std::vector<std::int32_t>& fields) {
  if (dynamic_cast<const TTesselExprNodeAggregated*>(&node) != nullptr) return true;
  if (const auto* field = node.AsField()) {
    if (field->Cursor() != &cursor || field->RecordBuffer() != cursor.RecordBuffer() || field->FieldNo() < 0 ||
        field->FieldNo() >= cursor.FieldDefs().GetCount()) {
      return false;
    }
    fields.push_back(field->FieldNo());
    return node.ChildCount() == 0;
  }
  // Nodes known to read nothing but their children; a sub-query, a BLOB
  // function or a system value may read more.
  if (dynamic_cast<const TTesselExprNodeArithmetic*>(&node) == nullptr &&
      dynamic_cast<const TTesselExprNodeBoolean*>(&node) == nullptr &&
      dynamic_cast<const TTesselExprNodeCast*>(&node) == nullptr &&
      dynamic_cast<const TTesselExprNodeComparison*>(&node) == nullptr &&
      node.AsConst() == nullptr &&
      dynamic_cast<const TTesselExprNodeDateFunction*>(&node) == nullptr &&
      dynamic_cast<const TTesselExprNodeIsNullFunction*>(&node) == nullptr &&
      dynamic_cast<const TTesselExprNodeStringFunction*>(&node) == nullptr) {
    return false;
  }
  for (std::int32_t child = 0; child < node.ChildCount(); ++child) {
    if (!CollectShownFields(node.Child(child), cursor, fields)) return false;
  }
  return true;
}

}  // namespace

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
  return groups_ != nullptr ? static_cast<std::int64_t>(groups_->Count()) : Left()->GetRecordCount();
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
  groups_ = std::make_unique<TTesselGroupTable>(*input_cursor_, KeptFields(), std::move(plans));
  ScanInput();
  groups_->ForgetKeys();
  OrderGroups();
}

TKeptFields TTesselAOGroupBy::KeptFields() const {
  TKeptFields kept;
  // An operator above that reads the rows as they come may read any
  // column of the input's cursor.
  if (Streamed()) return kept;
  const TTesselCursor& cursor = *input_cursor_;
  std::vector<std::int32_t> fields;
  // The input's field a plain link reads, through copies of this
  // operator's own links and one link of the input; -1 for any other.
  const auto cursor_field = [&](const TTesselAO* op, std::int32_t link_no) -> std::int32_t {
    for (int step = 0; step < 8; ++step) {
      if (op == nullptr || link_no < 0 || link_no >= op->FieldLinkCount()) return -1;
      if (op->LinkIsExpression(link_no) || op->LinkExpression(link_no) != nullptr) return -1;
      if (op->LinkSourceCursor(link_no) != nullptr) {
        return op == Left() && op->LinkSourceCursor(link_no) == &cursor ? op->LinkSourceFieldNo(link_no) : -1;
      }
      TTesselAO* const below = op->LinkSourceOperator(link_no);
      if (below != this && below != Left()) return -1;
      if (op == Left()) return -1;
      link_no = op->LinkSourceFieldNo(link_no);
      op = below;
    }
    return -1;
  };
  for (const std::int32_t link_no : group_fields_) {
    const std::int32_t field_no = cursor_field(Left(), link_no);
    if (field_no < 0) return kept;
    fields.push_back(field_no);
  }
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    const TTesselFieldLink& link = FieldLink(link_no);
    // The rows made read the columns of the result, which are the links
    // not hidden.
    if (link.Hidden) continue;
    if (link.IsExpression || link.Expression != nullptr) {
      if (link.Expression == nullptr || link.Expression->IsEmpty() ||
          !CollectShownFields(*link.Expression->Root(), cursor, fields)) {
        return kept;
      }
      continue;
    }
    const std::int32_t field_no = cursor_field(this, link_no);
    if (field_no < 0) return kept;
    fields.push_back(field_no);
  }
  if (Filter() != nullptr && !Filter()->IsEmpty() && !CollectShownFields(*Filter()->Root(), cursor, fields)) {
    return kept;
  }
  std::sort(fields.begin(), fields.end());
  fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
  for (const std::int32_t field_no : fields) {
    if (field_no < 0 || field_no >= cursor.FieldDefs().GetCount()) return kept;
    const TTesselFieldDef& def = cursor.FieldDefs().GetItem(field_no);
    kept.fields.push_back({field_no, def.DataOffset(), def.DataSize()});
    kept.size += static_cast<std::size_t>(def.DataSize());
  }
  kept.null_bytes = (kept.fields.size() + 7) / 8;
  kept.size += kept.null_bytes;
  kept.whole = false;
  return kept;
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
      AppendGroupKeyValue(key, value);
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
  // Twelve bytes a group, in blocks of a deque: the blocks the keys just
  // freed take them, where one array of them would be new memory.
  struct TImaged {
    std::uint32_t high, low, group;
    bool operator<(const TImaged& other) const {
      return high != other.high ? high < other.high : low < other.low;
    }
  };
  const std::size_t count = groups_->Count();
  std::deque<TImaged> keyed;
  TTesselVariant value;
  for (std::size_t group = 0; group < count; ++group) {
    input_cursor_->SetRecordBuffer(groups_->Record(group));
    Left()->GetFieldValue(value, group_fields_.front(), true, false);
    std::uint64_t image = 0;
    if (!NumberImage(value, image)) {
      input_cursor_->SetRecordBuffer(input_record_);
      return false;
    }
    keyed.push_back({static_cast<std::uint32_t>(image >> 32), static_cast<std::uint32_t>(image),
                     static_cast<std::uint32_t>(group)});
  }
  input_cursor_->SetRecordBuffer(input_record_);
  std::sort(keyed.begin(), keyed.end());
  groups_->PutInOrder([&](std::size_t at) -> std::size_t { return keyed[at].group; },
                      [&](std::size_t at) { keyed[at].group = static_cast<std::uint32_t>(at); });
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
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  const auto row = [&](std::size_t group) {
    return std::span<const TTesselVariant>(values.data() + group * columns, columns);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return KeyLess(row(a), row(b)); });
  values = std::vector<TTesselVariant>();
  groups_->PutInOrder([&](std::size_t at) -> std::size_t { return order[at]; },
                      [&](std::size_t at) { order[at] = static_cast<std::uint32_t>(at); });
}

void TTesselAOGroupBy::ShowGroup(std::size_t position) {
  const std::size_t group = position;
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
  if (groups_ == nullptr || current_position_ >= groups_->Count()) {
    group_eof_ = true;
    RestoreInputRecord();
    if (groups_ != nullptr) groups_->ReleaseBefore(groups_->Count());
    return;
  }
  ShowGroup(current_position_);
  // The rows read go to the result as they come: a group passed is not
  // read again (a new First groups the input anew).
  groups_->ReleaseBefore(current_position_);
}
