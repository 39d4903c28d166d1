// Hash grouping over one scan of the input.
#include "sqlengine/sql/operator/ao_group_by.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "sqlengine/sql/expression/expr_node_aggregated.h"
#include "sqlengine/sql/operator/operator_errors.h"
#include "sqlengine/sql/operator/row_set.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/table/cursor.h"

namespace {

using TState = TTesselExprNodeAggregated::TState;

void CollectAggregates(TTesselExprNode& node, std::vector<TTesselExprNodeAggregated*>& aggregates) {
  if (auto* aggregate = dynamic_cast<TTesselExprNodeAggregated*>(&node)) {
    aggregates.push_back(aggregate);
    return;
  }
  for (std::int32_t child = 0; child < node.ChildCount(); ++child) CollectAggregates(node.Child(child), aggregates);
}

// Group keys in the order an ascending, case-sensitive index gives: nulls
// first.
bool KeyLess(const std::vector<TTesselVariant>& a, const std::vector<TTesselVariant>& b) {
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

}  // namespace

// The groups of one run: their keys, a copy of each group's first input
// record, and each group's accumulator states (one per aggregate node).
class TTesselGroupTable {
 public:
  TTesselGroupTable(std::size_t record_size, std::size_t aggregate_count)
      : record_size_(record_size), aggregate_count_(aggregate_count) {}

  std::size_t Count() const { return keys_.Count(); }
  // The group of the key; a new group copies `record` and starts its states.
  std::size_t Find(std::span<const std::uint8_t> key, const std::uint8_t* record, bool& added) {
    const auto [group, is_new] = keys_.FindOrAdd(key);
    added = is_new;
    if (is_new) {
      records_.insert(records_.end(), record, record + record_size_);
      states_.resize(states_.size() + aggregate_count_);
    }
    return group;
  }
  std::uint8_t* Record(std::size_t group) { return records_.data() + group * record_size_; }
  TState& State(std::size_t group, std::size_t aggregate) { return states_[group * aggregate_count_ + aggregate]; }

  std::vector<std::size_t> order;                   // groups in output order
  std::vector<std::vector<TTesselVariant>> values;  // each group's key values, for sorting

 private:
  const std::size_t record_size_;
  const std::size_t aggregate_count_;
  TTesselRowSet keys_;
  std::vector<std::uint8_t> records_;  // record_size_ bytes per group
  std::vector<TState> states_;         // aggregate_count_ per group
};

TTesselAOGroupBy::TTesselAOGroupBy(std::unique_ptr<TTesselAO> input, const TTesselFields* group_fields)
    : TTesselAO(std::move(input), nullptr) {
  SetStarKeepsHidden(true);
  no_group_by_ = group_fields == nullptr || group_fields->Count() == 0;
  TTesselAO& source = *Left();
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  for (std::int32_t link_no = 0; link_no < source.FieldLinkCount(); ++link_no) {
    TTesselFieldLink link = source.FieldLink(link_no).CopyWithoutExpression();
    link.DisplayName.clear();
    link.SourceOperator = &source;
    link.SourceCursor = nullptr;
    link.SourceFieldNo = link_no;
    link.Hidden = true;
    link.IsExpression = false;
    links.push_back(std::move(link));
  }
  if (no_group_by_) return;
  for (std::int32_t item_no = 0; item_no < group_fields->Count(); ++item_no) {
    const TTesselSelectListItem& item = group_fields->Item(item_no);
    const std::int32_t count = FindFields(item.FieldName, item.TableName, false, &group_fields_, true);
    if (count != 1) {
      throw ETesselException(kGroupFieldNotFound10343, kMsgAOGroupFieldInvalid,
                             {item.TableName, item.FieldName, item_no, count});
    }
  }
}

TTesselAOGroupBy::~TTesselAOGroupBy() = default;

void TTesselAOGroupBy::SetProjection(std::span<TTesselSelectListItem> items, bool /*distinct*/) {
  TTesselAO::SetProjection(items, false);
  if (items.empty()) return;
  // Only a lone COUNT(*) is answered from the row count: any other
  // aggregate beside it needs the rows.
  if (no_group_by_ && items.size() == 1 && Projection().size() == 1) {
    const TTesselFieldLink& link = FieldLink(Projection()[0]);
    if (link.Expression != nullptr && link.Expression->IsCountStar()) {
      count_star_shortcut_ = true;
      count_star_link_ = Projection()[0];
    }
  }
  std::vector<std::int32_t> found;
  for (const TTesselSelectListItem& item : items) {
    if (item.IsExpression) continue;
    const std::string name = item.IsStar ? std::string("*") : item.FieldName;
    found.clear();
    FindFields(name, item.TableName, false, &found, false);
    if (found.empty()) {
      throw ETesselException(kGroupSelectFieldNotFound10341, kMsgAOCannotFindFieldInTable, {name, item.TableName});
    }
    for (const std::int32_t link_no : found) {
      // A copy made for a column projected twice reads its original.
      const TTesselFieldLink& link = FieldLink(link_no);
      const std::int32_t source_no = link.SourceOperator == this ? link.SourceFieldNo : link_no;
      if (std::find(group_fields_.begin(), group_fields_.end(), source_no) != group_fields_.end()) continue;
      throw ETesselException(kGroupSelectFieldNotGrouped10342, kMsgAOFieldNotGrouped,
                             {item.TableName, name, link_no, link.Name});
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
    const std::int64_t count = Left()->GetRecordCount();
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
  TTesselAO& input = *Left();
  std::vector<TTesselExprNodeAggregated*> aggregates;
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    const TTesselFieldLink& link = FieldLink(link_no);
    if (link.Expression != nullptr && !link.Expression->IsEmpty()) CollectAggregates(*link.Expression->Root(), aggregates);
  }
  if (Filter() != nullptr && !Filter()->IsEmpty()) CollectAggregates(*Filter()->Root(), aggregates);
  input_cursor_ = input.RowCursor();
  input_record_ = input_cursor_->RecordBuffer();
  const auto record_size = static_cast<std::size_t>(input_cursor_->RecordBufferSize());
  groups_ = std::make_unique<TTesselGroupTable>(record_size, aggregates.size());
  aggregates_ = std::move(aggregates);
  std::vector<std::uint8_t> key;
  TTesselVariant value;
  for (input.First(); !input.Eof(); input.Next()) {
    key.clear();
    for (const std::int32_t link_no : group_fields_) {
      input.GetFieldValue(value, link_no, true, false);
      AppendKeyValue(key, value);
    }
    bool added = false;
    const std::size_t group = groups_->Find(key, input_cursor_->RecordBuffer(), added);
    for (std::size_t i = 0; i < aggregates_.size(); ++i) {
      aggregates_[i]->UseState(&groups_->State(group, i));
      if (added) aggregates_[i]->ResetAggregates();
      aggregates_[i]->AccumulateAggregates(1);
    }
  }
  // The key values of each group, read from its record, then the order.
  std::vector<std::vector<TTesselVariant>>& values = groups_->values;
  values.resize(groups_->Count());
  for (std::size_t group = 0; group < groups_->Count(); ++group) {
    input_cursor_->SetRecordBuffer(groups_->Record(group));
    for (const std::int32_t link_no : group_fields_) {
      values[group].emplace_back();
      input.GetFieldValue(values[group].back(), link_no, true, true);
    }
  }
  input_cursor_->SetRecordBuffer(input_record_);
  std::vector<std::size_t>& order = groups_->order;
  order.resize(groups_->Count());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return KeyLess(values[a], values[b]); });
}

void TTesselAOGroupBy::ShowGroup(std::size_t position) {
  const std::size_t group = groups_->order[position];
  std::uint8_t* record = groups_->Record(group);
  input_cursor_->SetRecordBuffer(record);
  SetExpressionRecordBuffer(record);
  for (std::size_t i = 0; i < aggregates_.size(); ++i) aggregates_[i]->UseState(&groups_->State(group, i));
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
