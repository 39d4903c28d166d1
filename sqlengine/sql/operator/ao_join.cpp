// The join operator: key pairs, the driving side, the lookup hash and the
// row walk.
#include "sqlengine/sql/operator/ao_join.h"

#include <algorithm>
#include <cstring>

#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/value_convert.h"

TTesselAOJoin::TTesselAOJoin(std::unique_ptr<TTesselAO> left, bool natural, TTesselJoinType type,
                             std::unique_ptr<TTesselAO> right)
    : TTesselAO(std::move(left), std::move(right)), type_(type), natural_(natural), merge_pairs_(natural) {
  // A long chain of joins would hold every link below each join once a
  // join: the links are the inputs' own where they can be.
  if (!MirrorInputLinks()) {
    MutableFieldLinks().reserve(static_cast<std::size_t>(Left()->FieldLinkCount() + Right()->FieldLinkCount()));
    LinkInput(*Left());
    LinkInput(*Right());
  }
  SetLinksMirrorInputs();
}

void TTesselAOJoin::FinishPairs() {
  // NATURAL without a column in common: every row pairs with every row.
  if (natural_ && left_keys_.empty() && type_ == TTesselJoinType::kInner) type_ = TTesselJoinType::kCross;
  if (type_ != TTesselJoinType::kCross && left_keys_.empty()) throw ETesselException(kJoinNoPair10333, {0});
  MakeFieldNamesUnique();
}

TTesselAOJoin::~TTesselAOJoin() = default;

void TTesselAOJoin::LinkInput(TTesselAO& input) {
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  for (std::int32_t input_no = 0; input_no < input.FieldLinkCount(); ++input_no) {
    // Hidden until something above names the column: a column shown in the
    // input only as a key of a join below is not carried any further. The
    // original name, the one before any join made it unique, is how a
    // qualified reference finds it and how a lone selected one is titled.
    // Made in place: a long chain of joins copies every link below it once
    // a join, so a link costs its fields' copies and nothing more.
    links.emplace_back(input.FieldLink(input_no), &input, input_no);
  }
}

void TTesselAOJoin::AddPair(std::int32_t first, std::int32_t second) {
  if (LinkSourceOperator(first) == LinkSourceOperator(second)) {
    throw ETesselException(kJoinSameSide10334, {FieldLink(first).Name, FieldLink(second).Name, first, second});
  }
  if (LinkSourceOperator(first) == Right()) std::swap(first, second);
  left_keys_.push_back(first);
  right_keys_.push_back(second);
}

void TTesselAOJoin::SetMatchCondition(std::unique_ptr<TTesselExpression> condition) {
  if (condition == nullptr || condition->IsEmpty()) return;
  BindExpression(*condition);
  if (match_condition_ == nullptr || match_condition_->IsEmpty()) {
    match_condition_ = std::move(condition);
    return;
  }
  std::unique_ptr<TTesselExprNode> first = match_condition_->TakeRoot();
  if (first->Operator() != tessel_op::kAnd) {
    auto both = std::make_unique<TTesselExprNodeBoolean>(tessel_op::kAnd);
    both->AddChild(std::move(first));
    first = std::move(both);
  }
  first->AddChild(condition->TakeRoot());
  match_condition_ = std::make_unique<TTesselExpression>(std::move(first));
  BindToInputs(*match_condition_, false);
}

bool TTesselAOJoin::PassesConditionsTo(const TTesselAO& input) const {
  switch (type_) {
    case TTesselJoinType::kLeft: return &input == Left();
    case TTesselJoinType::kRight: return &input == Right();
    case TTesselJoinType::kFull: return false;
    case TTesselJoinType::kCross:
    case TTesselJoinType::kInner: break;
  }
  return true;
}

void TTesselAOJoin::FinishProjection(bool distinct, std::size_t item_count) {
  TTesselAO::FinishProjection(distinct, item_count);
  // A column renamed for uniqueness keeps its own title while no other shown
  // column has that title.
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  for (TTesselFieldLink& link : links) {
    if (link.Hidden || link.DisplayName.empty() || AnsiSameText(link.Name, link.OriginalName) ||
        link.DisplayName != link.Name) {
      continue;
    }
    bool taken = false;
    for (const TTesselFieldLink& other : links) {
      if (&other == &link || other.Hidden || other.DisplayName.empty()) continue;
      if (AnsiSameText(other.OriginalName, link.OriginalName)) taken = true;
    }
    if (!taken) link.DisplayName = link.OriginalName;
  }
}

// ---- Binding ------------------------------------------------------------------------------

bool TTesselAOJoin::FindSource(std::int32_t link_no, TSource& source) const {
  return FindLinkSource(link_no, source.cursor, source.field_no);
}

void TTesselAOJoin::AppendSources(std::vector<TSource>& sources, bool hidden_too) const {
  const std::size_t base = sources.size();
  const std::int32_t count = FieldLinkCount();
  std::int32_t link_no = 0;
  for (TTesselAO* const input : {Left(), Right()}) {
    // The links from here on that read the input's links one for one: the
    // mirrored ones, or copies of them in the same order.
    std::int32_t run = 0;
    if (MirroredLinkCount() > 0) {
      run = input == Left() ? MirroredLeftCount() : MirroredLinkCount() - MirroredLeftCount();
    } else {
      while (link_no + run < count && !LinkIsExpression(link_no + run) && LinkSourceCursor(link_no + run) == nullptr &&
             LinkSourceOperator(link_no + run) == input && LinkSourceFieldNo(link_no + run) == run) {
        ++run;
      }
    }
    const auto* join = dynamic_cast<const TTesselAOJoin*>(input);
    if (join != nullptr && !join->Materialized() && run > 0) {
      join->AppendSources(sources, true);
      sources.resize(base + static_cast<std::size_t>(link_no + run));
    } else if (!hidden_too && MirroredLinkCount() > 0) {
      // A join of a chain mirrors every link below it and shows few of
      // them: only those shown find a source.
      sources.resize(base + static_cast<std::size_t>(link_no + run));
      for (const std::int32_t at : MirroredShownLinks()) {
        if (at >= link_no && at < link_no + run) FindSource(at, sources[base + static_cast<std::size_t>(at)]);
      }
    } else {
      for (std::int32_t at = link_no; at < link_no + run; ++at) {
        TSource& source = sources.emplace_back();
        if (hidden_too || !LinkHidden(at)) FindSource(at, source);
      }
    }
    link_no += run;
  }
  // Links of another shape each find their own; one reading a join input
  // that runs with this one takes that input's source.
  std::vector<TSource> input_sources[2];
  bool input_resolved[2] = {false, false};
  for (; link_no < count; ++link_no) {
    TSource& source = sources.emplace_back();
    if (!hidden_too && LinkHidden(link_no)) continue;
    const TTesselAO* const below = LinkSourceOperator(link_no);
    const int side = below == Left() ? 0 : below == Right() ? 1 : -1;
    const auto* join = side < 0 || LinkIsExpression(link_no) || LinkSourceCursor(link_no) != nullptr
                           ? nullptr
                           : dynamic_cast<const TTesselAOJoin*>(below);
    const std::int32_t input_no = LinkSourceFieldNo(link_no);
    if (join == nullptr || join->Materialized() || input_no < 0 || input_no >= join->FieldLinkCount()) {
      FindSource(link_no, source);
      continue;
    }
    if (!input_resolved[side]) {
      join->AppendSources(input_sources[side], true);
      input_resolved[side] = true;
    }
    source = input_sources[side][static_cast<std::size_t>(input_no)];
  }
}

std::vector<std::int32_t> TTesselAOJoin::ShownLinks() const {
  std::vector<std::int32_t> shown = MirroredShownLinks();
  std::sort(shown.begin(), shown.end());
  for (std::int32_t link_no = MirroredLinkCount(); link_no < FieldLinkCount(); ++link_no) {
    if (!LinkHidden(link_no)) shown.push_back(link_no);
  }
  return shown;
}

void TTesselAOJoin::CollectShownSources() {
  const std::vector<std::int32_t> shown = ShownLinks();
  shown_sources_.reserve(shown.size());
  for (const std::int32_t link_no : shown) {
    TSource source;
    FindSource(link_no, source);
    shown_sources_.emplace_back(link_no, source);
  }
}

const TTesselAOJoin::TSource* TTesselAOJoin::LinkSource(std::int32_t link_no) const {
  if (link_no < 0) return nullptr;
  if (static_cast<std::size_t>(link_no) < link_sources_.size()) return &link_sources_[static_cast<std::size_t>(link_no)];
  const auto at = std::lower_bound(shown_sources_.begin(), shown_sources_.end(), link_no,
                                   [](const std::pair<std::int32_t, TSource>& entry, std::int32_t no) {
                                     return entry.first < no;
                                   });
  return at != shown_sources_.end() && at->first == link_no ? &at->second : nullptr;
}

void TTesselAOJoin::BindToInputs(TTesselExpression& expression, bool must_bind) {
  if (expression.IsEmpty()) return;
  std::vector<TTesselExprNodeField*> fields;
  CollectFieldNodes(*expression.Root(), fields);
  for (TTesselExprNodeField* field : fields) {
    TSource source;
    const std::int32_t link_no = field->Link();
    if (link_no >= 0 && link_no < FieldLinkCount() && FindSource(link_no, source)) {
      field->BindToField(source.cursor, source.field_no);
    } else if (must_bind) {
      throw ETesselException(kCannotFindField10305, {field->FieldName()});
    }
  }
  expression.Root()->Prepare();
}

void TTesselAOJoin::BindExpression(TTesselExpression& expression) {
  TTesselAO::BindExpression(expression);
  // Before the inputs ran, the columns bind to the cursors below them, so
  // that an expression's type is known when the select list is applied.
  if (!Materialized()) BindToInputs(expression, false);
}

void TTesselAOJoin::BindExpressions() {
  if (Materialized()) return;
  // Binding changes no name: the links are not taken for a change. A
  // mirrored link is no expression.
  for (std::int32_t link_no = MirroredLinkCount(); link_no < FieldLinkCount(); ++link_no) {
    TTesselExpression* const expression = LinkExpression(link_no);
    if (expression != nullptr) BindToInputs(*expression, true);
  }
  if (Filter() != nullptr) BindToInputs(*Filter(), true);
  if (match_condition_ != nullptr) BindToInputs(*match_condition_, true);
}

void TTesselAOJoin::Materialize() {
  if (Materialized()) return;
  // The mirrored links are looked at only where shown: a join of a chain
  // mirrors every link below it and shows few.
  bool any_visible = !MirroredShownLinks().empty();
  for (std::int32_t link_no = MirroredLinkCount(); link_no < FieldLinkCount() && !any_visible; ++link_no) {
    any_visible = !LinkHidden(link_no);
  }
  if (!any_visible) {
    // Nothing above reads a column ("select count(*) from a, b"), but a
    // result table needs one: a null column keeps the row count.
    TTesselFieldLink link;
    link.Name = "Expr";
    link.DisplayName = link.Name;
    link.OriginalName = link.Name;
    link.FieldType = TTesselFieldType::aftInteger;
    link.SourceOperator = this;
    link.Hidden = false;
    link.IsExpression = true;
    link.Expression = std::make_unique<TTesselExpression>(std::make_unique<TTesselExprNodeConst>(TTesselDataType::bdtInteger));
    AppendOwnLink(std::move(link));
  }
  if (FillsJoinedRows()) {
    std::vector<std::string> result_names;
    std::vector<std::string> display_names;
    PrepareResultTable(result_names, display_names);
    FillJoinedRows();
    // The result's links read the result table, and the inputs go: a join
    // of a chain takes over the links of the join below instead of
    // copying every one of them.
    OwnLinksOfDyingInputs();
    FinishResultTable(result_names, display_names);
  } else {
    OwnLinks();
    TTesselAO::Materialize();
  }
  // The inputs are gone: nothing may read their cursors any more.
  match_condition_.reset();
  lookup_hash_.reset();
  entries_.clear();
  lookup_cursor_ = nullptr;
  probe_cursor_ = nullptr;
  link_sources_.clear();
  shown_sources_.clear();
  probe_key_.reset();
  driving_ = nullptr;
}

bool TTesselAOJoin::FillsJoinedRows() const {
  if (Distinct() || TopCount() >= 0 || TopStart() > 1) return false;
  const auto shown_blob = [this](std::int32_t link_no) {
    return !LinkHidden(link_no) && IsBlobFieldType(FieldLink(link_no).FieldType);
  };
  // Of the mirrored links only those shown here are columns.
  for (const std::int32_t link_no : MirroredShownLinks()) {
    if (shown_blob(link_no)) return false;
  }
  for (std::int32_t link_no = MirroredLinkCount(); link_no < FieldLinkCount(); ++link_no) {
    if (shown_blob(link_no)) return false;
  }
  return true;
}

void TTesselAOJoin::FillJoinedRows() {
  TTesselLocalCursor& cursor = *ResultCursor();
  std::uint8_t* const record = cursor.RecordBuffer();
  const TTesselFieldDefs& fields = cursor.FieldDefs();
  struct TColumn {
    std::int32_t link_no;
    TTesselCursor* source;  // null: the value goes through GetFieldValue
    std::int32_t source_field_no;
    std::int32_t source_offset;
    std::int32_t offset;
    std::int32_t size;
  };
  std::vector<TColumn> columns;
  bool planned = false;  // a join that shows no column plans once too
  TTesselVariant value;
  for (First(); !Eof(); Next()) {
    if (!planned) {
      planned = true;
      // Once the join runs its columns' cursors are known (DoFirst).
      for (const std::int32_t link_no : ShownLinks()) {
        const auto column = static_cast<std::int32_t>(columns.size());
        const TTesselFieldDef& field = fields.GetItem(column);
        TColumn plan{link_no, nullptr, -1, 0, field.DataOffset(), field.DataSize()};
        const TSource* source = LinkSource(link_no);
        if (source != nullptr && source->cursor != nullptr && source->cursor->RecordBuffer() != nullptr) {
          const TTesselFieldDef& from = source->cursor->FieldDefs().GetItem(source->field_no);
          if (from.DataType() == field.DataType() && from.DataSize() == field.DataSize()) {
            plan.source = source->cursor;
            plan.source_field_no = source->field_no;
            plan.source_offset = from.DataOffset();
          }
        }
        columns.push_back(plan);
      }
    }
    if (Filter() != nullptr && !Filter()->EvaluateAsBoolean()) continue;
    cursor.InitRecord(record, false);
    for (std::size_t column = 0; column < columns.size(); ++column) {
      const TColumn& plan = columns[column];
      if (plan.source == nullptr) {
        GetFieldValue(value, plan.link_no, true, false);
        cursor.SetFieldValue(value, static_cast<std::int32_t>(column), record, true);
        value.Clear(TTesselDataType::bdtNone);
        continue;
      }
      const std::uint8_t* from = plan.source->RecordBuffer();
      if (GetBit(plan.source_field_no, from)) continue;  // InitRecord left it null
      SetBit(false, static_cast<std::int64_t>(column), record);
      std::memcpy(record + plan.offset, from + plan.source_offset, static_cast<std::size_t>(plan.size));
    }
    cursor.Insert();
    cursor.Post(true);
    // A refused row must not leave a result that silently lacks it.
    if (cursor.LastResult() < 0) throw ETesselException::WithText(kResultRowRefused20960, cursor.LastError());
  }
}

// ---- Driving side and lookup -----------------------------------------------------------------

bool TTesselAOJoin::HasJoinIndex(const std::vector<TSource>& keys) const {
  if (keys.empty()) return false;
  const TTesselIndexDefs& indexes = keys.front().cursor->IndexDefs();
  for (std::int32_t index_no = 0; index_no < indexes.GetCount(); ++index_no) {
    const TTesselIndexDef& index = indexes.GetIndexDef(index_no);
    if (index.GetColumnCount() == 0) continue;
    const TTesselIndexColumn& column = index.GetColumn(0);
    for (const TSource& key : keys) {
      const TTesselFieldDef& field = key.cursor->FieldDefs().GetItem(key.field_no);
      if (!AnsiSameText(column.FieldName, field.Name())) continue;
      if (IsTextDataType(field.DataType()) && column.CaseInsensitive) continue;
      return true;
    }
  }
  return false;
}

void TTesselAOJoin::ChooseDrivingSide() {
  std::vector<TSource> left_sources(left_keys_.size());
  std::vector<TSource> right_sources(right_keys_.size());
  for (std::size_t pair = 0; pair < left_keys_.size(); ++pair) {
    if (!FindSource(left_keys_[pair], left_sources[pair]) || !FindSource(right_keys_[pair], right_sources[pair])) {
      throw ETesselException(kInvalidFieldLink10309, {TableName(), left_keys_[pair]});
    }
  }
  switch (type_) {
    case TTesselJoinType::kLeft: left_drives_ = true; break;
    case TTesselJoinType::kRight: left_drives_ = false; break;
    default: {
      // Streaming was chosen for a left that drives.
      if (LeftStreams()) {
        left_drives_ = true;
        break;
      }
      const bool left_index = HasJoinIndex(left_sources);
      const bool right_index = HasJoinIndex(right_sources);
      if (left_index != right_index) {
        left_drives_ = right_index;
      } else {
        left_drives_ = Left()->GetRecordCount() <= Right()->GetRecordCount();
      }
    }
  }
  driving_ = left_drives_ ? Left() : Right();
  driving_keys_ = left_drives_ ? left_sources : right_sources;
  lookup_keys_ = left_drives_ ? right_sources : left_sources;
  lookup_cursor_ = (left_drives_ ? Right() : Left())->ResultCursor();
  key_types_.clear();
  for (std::size_t pair = 0; pair < left_keys_.size(); ++pair) {
    const TTesselDataType left_type = FieldTypeToDataType(FieldLink(left_keys_[pair]).FieldType);
    const TTesselDataType right_type = FieldTypeToDataType(FieldLink(right_keys_[pair]).FieldType);
    // Integers of two types meet as LargeInt, which holds both (the common
    // type of SmallInt and Word, Word, cannot hold -1).
    const bool integers = left_type != right_type && IsIntegerDataType(left_type) && IsIntegerDataType(right_type);
    const TTesselDataType common = integers ? TTesselDataType::bdtLargeInt : CommonDataType(left_type, right_type);
    key_types_.push_back(common == TTesselDataType::bdtNone ? left_type : common);
  }
}

bool TTesselAOJoin::BuildKey(const std::vector<TSource>& keys) {
  key_.clear();
  for (std::size_t pair = 0; pair < keys.size(); ++pair) {
    keys[pair].cursor->GetFieldValue(key_value_, keys[pair].field_no, false, true);
    if (key_value_.IsNull()) return false;
    if (key_value_.DataType() != key_types_[pair]) key_value_.ConvertTo(key_types_[pair]);
    AppendTextKeyValue(key_, key_value_);
  }
  return true;
}

void TTesselAOJoin::BuildLookupHash() {
  lookup_hash_ = std::make_unique<TTesselRowSet>();
  key_first_.clear();
  key_last_.clear();
  entries_.clear();
  // A chain of many small tables builds one of these per join: sized at
  // once, its lists are not copied and left behind as they grow. Only a
  // small side without a filter is sized so (counting a filtered side
  // would cost a search of its own); any other grows as it goes.
  constexpr std::int64_t kReservedRows = 1024;
  const std::int64_t rows = lookup_cursor_->IsRestricted() ? 0 : lookup_cursor_->GetRecordCount();
  if (rows > 0 && rows <= kReservedRows) {
    const auto expected = static_cast<std::size_t>(rows);
    lookup_hash_->Reserve(expected);
    key_first_.reserve(expected);
    key_last_.reserve(expected);
    entries_.reserve(expected);
  }
  lookup_cursor_->SetToBegin();
  while (lookup_cursor_->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    const auto entry = static_cast<std::int32_t>(entries_.size());
    entries_.push_back(TEntry{lookup_cursor_->CurrentRecordID(), -1});
    if (!BuildKey(lookup_keys_)) continue;
    const auto [key_no, added] = lookup_hash_->FindOrAdd(key_);
    if (added) {
      key_first_.push_back(entry);
      key_last_.push_back(entry);
    } else {
      entries_[static_cast<std::size_t>(key_last_[key_no])].next = entry;
      key_last_[key_no] = entry;
    }
  }
  matched_.assign(type_ == TTesselJoinType::kFull ? entries_.size() : 0, false);
}

// Probing pays one index search per driving row instead of one read of
// every lookup row: worth it when the lookup side is several times larger.
// A search through the general search plan costs some tens of row reads; a
// direct walk of the index a few.
constexpr std::int64_t kProbeRatio = 32;
constexpr std::int64_t kDirectProbeRatio = 4;

bool TTesselAOJoin::ChooseProbing() {
  probe_cursor_ = nullptr;
  if (type_ == TTesselJoinType::kFull || lookup_keys_.size() != 1) return false;
  auto* cursor = dynamic_cast<TTesselLocalCursor*>(lookup_cursor_);
  if (cursor == nullptr || lookup_keys_.front().cursor != lookup_cursor_ || !HasJoinIndex(lookup_keys_)) return false;
  const TTesselFieldDef& lookup_field = cursor->FieldDefs().GetItem(lookup_keys_.front().field_no);
  const TTesselFieldDef& driving_field =
      driving_keys_.front().cursor->FieldDefs().GetItem(driving_keys_.front().field_no);
  if (lookup_field.DataType() != driving_field.DataType() || lookup_field.DataType() != key_types_.front()) {
    return false;
  }
  probe_cursor_ = cursor;
  probe_field_ = lookup_field.Name();
  probe_index_id_ = DirectProbeIndex();
  const std::int64_t driving_rows = DrivingRowEstimate();
  const std::int64_t lookup_rows = (left_drives_ ? Right() : Left())->GetRecordCount();
  if (driving_rows * (probe_index_id_ >= 0 ? kDirectProbeRatio : kProbeRatio) > lookup_rows) {
    probe_cursor_ = nullptr;
    return false;
  }
  probe_key_copy_ = false;
  if (probe_index_id_ >= 0) {
    probe_key_ = cursor->AllocRecordBuffer();
    // A key of a fixed size, stored alike on both sides, goes into the key
    // record as its bytes; a text is stored up to its end only.
    const TTesselDataType type = lookup_field.DataType();
    probe_key_copy_ = driving_keys_.front().cursor->RecordBuffer() != nullptr && !IsTextDataType(type) &&
                      !IsBlobDataType(type) && type != TTesselDataType::bdtVarBytes &&
                      driving_field.DataSize() == lookup_field.DataSize();
  }
  return true;
}

std::int64_t TTesselAOJoin::DrivingRowEstimate() const { return RowEstimateOf(*driving_); }

std::int64_t TTesselAOJoin::RowEstimateOf(TTesselAO& input) {
  // Only joins stream; before it runs, a RIGHT join is known to be driven
  // by its right input, any other is taken as driven by its left.
  auto* join = input.Streamed() ? dynamic_cast<TTesselAOJoin*>(&input) : nullptr;
  if (join == nullptr) return input.GetRecordCount();
  // Each join of a streamed chain asks it of the chain below it: kept, so
  // that the chain is walked once, not once per join.
  if (join->streamed_row_estimate_ < 0) {
    join->streamed_row_estimate_ =
        RowEstimateOf(join->JoinType() == TTesselJoinType::kRight ? *join->Right() : *join->Left());
  }
  return join->streamed_row_estimate_;
}

void TTesselAOJoin::PrepareInputs() {
  if (type_ != TTesselJoinType::kInner && type_ != TTesselJoinType::kLeft) return;
  auto* input = dynamic_cast<TTesselAOJoin*>(Left());
  if (input == nullptr || !input->RowsNeedNoResultTable()) return;
  if (type_ == TTesselJoinType::kInner) {
    std::vector<TSource> right_sources(right_keys_.size());
    for (std::size_t pair = 0; pair < right_keys_.size(); ++pair) {
      if (!FindSource(right_keys_[pair], right_sources[pair])) return;
    }
    if (!HasJoinIndex(right_sources)) return;
  }
  input->SetStreamed(true);
}

std::int32_t TTesselAOJoin::DirectProbeIndex() const {
  // A restricted cursor or one read in an index's order sees other rows or
  // another order than the table's index gives: those take the search.
  const TTesselTableData* table = probe_cursor_->TableData();
  if (table == nullptr || probe_cursor_->IsRestricted() || probe_cursor_->IsIndexActive()) return -1;
  const TTesselFieldDef& field = probe_cursor_->FieldDefs().GetItem(lookup_keys_.front().field_no);
  const TTesselIndexDefs& indexes = table->IndexDefs();
  for (std::int32_t index_no = 0; index_no < indexes.GetCount(); ++index_no) {
    const TTesselIndexDef& index = indexes.GetIndexDef(index_no);
    if (index.GetColumnCount() == 0 || index.IndexObjectID() < 0) continue;
    const TTesselIndexColumn& column = index.GetColumn(0);
    if (!AnsiSameText(column.FieldName, field.Name())) continue;
    // "=" on text counts case, so a case-insensitive index would find more.
    if (IsTextDataType(field.DataType()) && column.CaseInsensitive) continue;
    return index.ObjectID();
  }
  return -1;
}

bool TTesselAOJoin::ProbeIndex() {
  const std::int32_t field_no = lookup_keys_.front().field_no;
  const TTesselFieldDef& field = probe_cursor_->FieldDefs().GetItem(field_no);
  if (IsStringFieldType(field.FieldType())) {
    // A text longer than the column equals none of its values; the key
    // would hold it cut short.
    const std::size_t length = IsWideStringDataType(field.DataType()) ? key_value_.GetAsWideString().size()
                                                                      : key_value_.GetAsString().size();
    if (length > static_cast<std::size_t>(field.Size())) {
      probe_rows_.clear();
      return true;
    }
  }
  try {
    probe_cursor_->SetFieldValue(key_value_, field_no, probe_key_.get(), true);
  } catch (const ETesselException&) {
    return false;
  }
  probe_cursor_->TableData()->CollectKeyRecords(*probe_cursor_, probe_index_id_, probe_key_.get(), probe_rows_);
  return true;
}

void TTesselAOJoin::ProbeLookup() {
  entries_.clear();
  entry_ = -1;
  const TSource& key = driving_keys_.front();
  if (probe_key_copy_) {
    const std::uint8_t* from = key.cursor->RecordBuffer();
    if (GetBit(key.field_no, from)) return;  // a null key matches nothing
    const std::int32_t field_no = lookup_keys_.front().field_no;
    const TTesselFieldDef& source = key.cursor->FieldDefs().GetItem(key.field_no);
    const TTesselFieldDef& target = probe_cursor_->FieldDefs().GetItem(field_no);
    std::memcpy(probe_key_.get() + target.DataOffset(), from + source.DataOffset(),
                static_cast<std::size_t>(target.DataSize()));
    SetBit(false, field_no, probe_key_.get());
    probe_cursor_->TableData()->CollectKeyRecords(*probe_cursor_, probe_index_id_, probe_key_.get(), probe_rows_);
  } else {
    key.cursor->GetFieldValue(key_value_, key.field_no, false, true);
    if (key_value_.IsNull()) return;  // a null key matches nothing
    if (probe_index_id_ < 0 || !ProbeIndex()) {
      TTesselExpression condition;
      condition.BuildLocateCondition(probe_cursor_, probe_field_, false, false, key_value_.GetAsVariant());
      probe_cursor_->CollectRecords(condition, probe_rows_);
    }
  }
  for (std::size_t row = 0; row < probe_rows_.size(); ++row) {
    const auto next = row + 1 < probe_rows_.size() ? static_cast<std::int32_t>(row + 1) : -1;
    entries_.push_back(TEntry{probe_rows_[row], next});
  }
  if (!entries_.empty()) entry_ = 0;
}

// ---- Rows ----------------------------------------------------------------------------------------

void TTesselAOJoin::NullSide(bool left_side, bool null) {
  if (left_side) {
    SetNullLeft(null);
  } else {
    SetNullRight(null);
  }
  if (!null) return;
  TTesselAO* input = left_side ? Left() : Right();
  TTesselCursor* cursor = input->ResultCursor();
  if (cursor != nullptr && cursor->RecordBuffer() != nullptr) cursor->InitRecord(cursor->RecordBuffer(), false);
}

bool TTesselAOJoin::SeekPartner() {
  while (entry_ >= 0) {
    const TEntry& entry = entries_[static_cast<std::size_t>(entry_)];
    lookup_cursor_->SetCurrentRecordID(entry.id);
    lookup_cursor_->SetAtBegin(false);
    lookup_cursor_->SetAtEnd(false);
    if (lookup_cursor_->GetRecord(TTesselGetRecordMode::grmCurrent) == TTesselGetRecordResult::grOK &&
        (match_condition_ == nullptr || match_condition_->EvaluateAsBoolean())) {
      if (!matched_.empty()) matched_[static_cast<std::size_t>(entry_)] = true;
      return true;
    }
    entry_ = entry.next;
  }
  return false;
}

void TTesselAOJoin::StartDrivingRow() {
  while (!driving_->Eof()) {
    entry_ = -1;
    if (probe_cursor_ != nullptr) {
      ProbeLookup();
    } else if (BuildKey(driving_keys_)) {
      const std::size_t key_no = lookup_hash_->Find(key_);
      if (key_no != TTesselRowSet::kNotFound) entry_ = key_first_[key_no];
    }
    if (SeekPartner()) {
      NullSide(!left_drives_, false);
      return;
    }
    if (type_ != TTesselJoinType::kInner) {
      // The driving row is kept, its partner's columns null.
      NullSide(!left_drives_, true);
      return;
    }
    driving_->Next();
  }
  if (type_ != TTesselJoinType::kFull) {
    phase_ = TPhase::kDone;
    return;
  }
  phase_ = TPhase::kUnmatched;
  unmatched_ = -1;
  NullSide(!left_drives_, false);
  NullSide(left_drives_, true);
  SeekUnmatched();
}

void TTesselAOJoin::SeekUnmatched() {
  const auto count = static_cast<std::int32_t>(entries_.size());
  for (++unmatched_; unmatched_ < count; ++unmatched_) {
    if (matched_[static_cast<std::size_t>(unmatched_)]) continue;
    lookup_cursor_->SetCurrentRecordID(entries_[static_cast<std::size_t>(unmatched_)].id);
    lookup_cursor_->SetAtBegin(false);
    lookup_cursor_->SetAtEnd(false);
    if (lookup_cursor_->GetRecord(TTesselGetRecordMode::grmCurrent) == TTesselGetRecordResult::grOK) return;
  }
  phase_ = TPhase::kDone;
}

void TTesselAOJoin::GetFieldValue(TTesselVariant& value, std::int32_t link_no, bool allow_hidden, bool copy) {
  const TSource* source = Materialized() ? nullptr : LinkSource(link_no);
  if (source != nullptr && source->cursor != nullptr && (allow_hidden || !LinkHidden(link_no))) {
    value.Clear(FieldTypeToDataType(FieldLink(link_no).FieldType));
    source->cursor->GetFieldValue(value, source->field_no, copy, true);
    return;
  }
  TTesselAO::GetFieldValue(value, link_no, allow_hidden, copy);
}

void TTesselAOJoin::DoFirst() {
  SetNullLeft(false);
  SetNullRight(false);
  // A side read as null is null in its cursor's record as well (NullSide),
  // and the inputs whose columns a link passes through hold no value of
  // their own: the cursor at the end of the links holds the value.
  // A streamed join's rows are read by the join above, through that one's
  // sources: only the top of a chain resolves every link.
  link_sources_.clear();
  shown_sources_.clear();
  if (!Streamed()) {
    const auto running_join = [](const TTesselAO* input) {
      const auto* join = dynamic_cast<const TTesselAOJoin*>(input);
      return join != nullptr && !join->Materialized();
    };
    if (MirroredLinkCount() > 0 && !running_join(Left()) && !running_join(Right())) {
      CollectShownSources();
    } else {
      link_sources_.reserve(static_cast<std::size_t>(FieldLinkCount()));
      AppendSources(link_sources_, false);
    }
  }
  if (type_ == TTesselJoinType::kCross) {
    Left()->First();
    Right()->First();
    phase_ = Left()->Eof() || Right()->Eof() ? TPhase::kDone : TPhase::kDriving;
    return;
  }
  ChooseDrivingSide();
  const bool probing = ChooseProbing();
  if (!probing) BuildLookupHash();
  phase_ = TPhase::kDriving;
  // Nothing can match an empty lookup side: an inner join reads no row.
  if (!probing && type_ == TTesselJoinType::kInner && entries_.empty()) {
    phase_ = TPhase::kDone;
    return;
  }
  driving_->First();
  StartDrivingRow();
}

void TTesselAOJoin::DoNext() {
  switch (phase_) {
    case TPhase::kDone:
      return;
    case TPhase::kUnmatched:
      SeekUnmatched();
      return;
    case TPhase::kDriving:
      break;
  }
  if (type_ == TTesselJoinType::kCross) {
    Right()->Next();
    if (Right()->Eof()) {
      Left()->Next();
      if (Left()->Eof()) {
        phase_ = TPhase::kDone;
        return;
      }
      Right()->First();
    }
    return;
  }
  if (entry_ >= 0) {
    entry_ = entries_[static_cast<std::size_t>(entry_)].next;
    if (SeekPartner()) return;
  }
  driving_->Next();
  StartDrivingRow();
}

std::int64_t TTesselAOJoin::DoGetRecordCount() {
  if (type_ != TTesselJoinType::kCross) return 0;
  return static_cast<std::int32_t>(Left()->GetRecordCount() * Right()->GetRecordCount());
}
