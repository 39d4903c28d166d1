// The operator base: column links, the SELECT list, values and execution;
// the result table is ao_result_table.cpp. Names are resolved by the
// binder (planner/binder.h).
#include "sqlengine/sql/operator/ao.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/data/string_field.h"
#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expr_node_blob_function.h"
#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/best_rows.h"
#include "sqlengine/sql/operator/row_set.h"
#include "sqlengine/sql/operator/sorted_rows.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/name_set.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/table/index_manager.h"
#include "sqlengine/storage/table/table_data.h"

namespace {

constexpr std::string_view kExprPrefix = "Expr";
constexpr std::int32_t kExpressionBlobBlockSize = 102400;

bool Contains(const std::vector<std::int32_t>& numbers, std::int32_t number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

TTesselAO::TTesselAO(TTesselAOEnvironment& environment, std::unique_ptr<TTesselAO> left,
                     std::unique_ptr<TTesselAO> right, std::string table_name, std::string table_alias)
    : environment_(environment),
      left_(std::move(left)),
      right_(std::move(right)),
      table_name_(std::move(table_name)),
      table_alias_(std::move(table_alias)) {
  if (left_ != nullptr) left_->parent_ = this;
  if (right_ != nullptr) right_->parent_ = this;
}

TTesselAO::TTesselAO(std::unique_ptr<TTesselAO> left, std::unique_ptr<TTesselAO> right)
    : environment_(left->Environment()), left_(std::move(left)), right_(std::move(right)) {
  left_->parent_ = this;
  if (right_ != nullptr) right_->parent_ = this;
}

TTesselAO::~TTesselAO() {
  // The inputs go after this operator's members: nothing they do on the way
  // may reach back here.
  if (left_ != nullptr) left_->parent_ = nullptr;
  if (right_ != nullptr) right_->parent_ = nullptr;
  // The cursor goes before the record buffer it reads into.
  result_cursor_.reset();
  result_record_.reset();
}

// ---- Navigation ---------------------------------------------------------------------------

void TTesselAO::First() {
  if (!materialized_) {
    DoFirst();
    return;
  }
  result_cursor_->SetToBegin();
  result_eof_ = result_cursor_->GetRecord(TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK;
}

void TTesselAO::Next() {
  if (!materialized_) {
    DoNext();
    return;
  }
  if (result_eof_) return;
  result_eof_ = result_cursor_->GetRecord(TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK;
}

bool TTesselAO::Eof() { return materialized_ ? result_eof_ : DoEof(); }

std::int64_t TTesselAO::GetRecordCount() { return materialized_ ? result_cursor_->GetRecordCount() : DoGetRecordCount(); }

std::int64_t TTesselAO::CountRows() { return materialized_ ? result_cursor_->CountRecords() : DoGetRecordCount(); }

std::int64_t TTesselAO::DoGetRecordCount() { return 0; }

void TTesselAO::VisitRows(const std::function<void()>& visit) {
  if (!materialized_) {
    DoVisitRows(visit);
    return;
  }
  result_cursor_->SetToBegin();
  result_cursor_->VisitNextRecords(visit);
  result_eof_ = true;
}

void TTesselAO::DoVisitRows(const std::function<void()>& visit) {
  for (DoFirst(); !DoEof(); DoNext()) visit();
}

// ---- Set-up ---------------------------------------------------------------------------------

void TTesselAO::SetFilter(std::unique_ptr<TTesselExpression> filter) {
  if (filter == nullptr || filter->IsEmpty()) return;
  BindExpression(*filter);
  if (filter_ == nullptr || filter_->IsEmpty()) {
    filter_ = std::move(filter);
    return;
  }
  std::unique_ptr<TTesselExprNode> first = filter_->TakeRoot();
  std::unique_ptr<TTesselExprNode> second = filter->TakeRoot();
  if (first->Operator() != tessel_op::kAnd) {
    auto both = std::make_unique<TTesselExprNodeBoolean>(tessel_op::kAnd);
    both->AddChild(std::move(first));
    first = std::move(both);
  }
  first->AddChild(std::move(second));
  filter_ = std::make_unique<TTesselExpression>(std::move(first));
  // Through the links, as each part was: by its bare name a qualified
  // column could find another table's column of that name.
  BindExpression(*filter_);
}

void TTesselAO::SetIntoTable(bool in_memory, std::string table_name, std::string database_name) {
  into_in_memory_ = in_memory;
  into_table_name_ = std::move(table_name);
  into_database_name_ = std::move(database_name);
}

void TTesselAO::SetTopRows(std::int64_t start, std::int64_t count) {
  top_count_ = count;
  top_start_ = start >= 0 ? start : 1;
}

void TTesselAO::SetDistinct(const std::vector<std::int32_t>& links) {
  if (links.empty()) return;
  for (const std::int32_t link_no : links) {
    const bool keyed = std::any_of(order_keys_.begin(), order_keys_.end(),
                                   [link_no](const TTesselOrderKey& key) { return key.link == link_no; });
    if (!keyed) order_keys_.push_back(TTesselOrderKey{link_no, false, false});
  }
  distinct_ = true;
  distinct_links_ = links;
}

void TTesselAO::ClearOrderLists() { order_keys_.clear(); }

void TTesselAO::SetOrderBy(std::vector<TTesselOrderKey> keys, bool use_order_index) {
  use_order_index_ = use_order_index;
  order_keys_.clear();
  for (const TTesselOrderKey& key : keys) {
    // A link keyed again adds nothing, and must not turn the first key round.
    const bool keyed = std::any_of(order_keys_.begin(), order_keys_.end(),
                                   [&key](const TTesselOrderKey& earlier) { return earlier.link == key.link; });
    if (!keyed) order_keys_.push_back(key);
  }
  if (distinct_) SetDistinct(std::vector<std::int32_t>(distinct_links_));
}

void TTesselAO::OrderByAllFields() {
  std::vector<TTesselOrderKey> keys;
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    if (!LinkHidden(link_no)) keys.push_back(TTesselOrderKey{link_no, false, false});
  }
  SetOrderBy(std::move(keys), true);
}

void TTesselAO::ProjectExpression(std::unique_ptr<TTesselExpression> expression, const std::string& alias) {
  OwnLinks(true);
  TTesselFieldLink link;
  link.Expression = std::move(expression);
  BindExpression(*link.Expression);
  const auto taken = [this](const std::string& name) {
    return std::any_of(field_links_.begin(), field_links_.end(),
                       [&](const TTesselFieldLink& other) { return AnsiSameText(other.Name, name); });
  };
  if (!alias.empty()) {
    // An alias that names a column of the inputs titles the item, but the
    // link keeps a name of its own: DISTINCT and ORDER BY key the result's
    // columns by name, and two links of one name would be one key.
    link.Name = alias;
    for (std::int32_t n = 1; taken(link.Name); ++n) link.Name = alias + "_" + std::to_string(n);
  } else {
    do {
      link.Name = AppendRandomNumber(kExprPrefix);
    } while (taken(link.Name));
  }
  link.DisplayName = alias.empty() ? link.Name : alias;
  link.OriginalName = link.DisplayName;
  link.FieldType = link.Expression->GetFieldType();
  link.Size = static_cast<std::uint32_t>(link.Expression->GetSize());
  // An empty text constant (or a concatenation of them) is 0 characters
  // wide, and a text column of no width cannot be made.
  if (IsStringFieldType(link.FieldType) && link.Size == 0) link.Size = 1;
  // Declared sizes add up through || (five VARCHAR(2000) columns declare
  // 10000), while the values are often short: the column takes the widest
  // text a string field holds instead of failing the statement when the
  // data set makes its fields.
  if (IsStringFieldType(link.FieldType) && link.Size > static_cast<std::uint32_t>(TStringField::kMaxSize)) {
    link.Size = TStringField::kMaxSize;
  }
  link.Precision = static_cast<std::uint32_t>(link.Expression->Root()->GetPrecision());
  if (IsBlobFieldType(link.FieldType)) link.BlobBlockSize = kExpressionBlobBlockSize;
  link.SourceOperator = this;
  link.Hidden = false;
  link.IsExpression = true;
  link.HasAggregate = link.Expression->HasAggregate();
  has_expressions_ = true;
  if (link.HasAggregate) has_aggregates_ = true;
  field_links_.push_back(std::move(link));
  LinkAppended();
  projection_.push_back(FieldLinkCount() - 1);
}

void TTesselAO::ProjectLinks(const std::vector<std::int32_t>& links) {
  projection_.insert(projection_.end(), links.begin(), links.end());
}

void TTesselAO::ReserveProjection(std::size_t items) {
  // A link projected twice is copied: a list may add a link per item.
  field_links_.reserve(field_links_.size() + items);
  projection_.reserve(projection_.size() + items);
}

void TTesselAO::ProjectLink(std::int32_t link_no, const std::string* title) {
  OwnLinks(true);
  if (Contains(projection_, link_no)) {
    TTesselFieldLink copy = field_links_[static_cast<std::size_t>(link_no)].CopyWithoutExpression();
    if (copy.IsExpression) {
      // The copy reads the original, which keeps the expression.
      copy.IsExpression = false;
      copy.SourceOperator = this;
      copy.SourceCursor = nullptr;
      copy.SourceFieldNo = link_no;
    }
    copy.Hidden = false;
    field_links_.push_back(std::move(copy));
    link_no = FieldLinkCount() - 1;
    LinkAppended();
  }
  TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
  const std::string old_title = link.DisplayName;
  if (title != nullptr) link.DisplayName = *title;
  if (link.DisplayName != old_title) TitleChanged(link_no, old_title);
  projection_.push_back(link_no);
}

void TTesselAO::FinishProjection(bool distinct, std::size_t /*item_count*/) {
  OwnLinks(true);
  for (const std::int32_t link_no : projection_) {
    TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
    if (link.DisplayName.empty()) {
      link.DisplayName = link.Name;
      TitleChanged(link_no, std::string());
    }
  }
  if (distinct) SetDistinct(projection_);
}

// ---- Columns --------------------------------------------------------------------------------

void TTesselAO::GetFieldValue(TTesselVariant& value, std::int32_t link_no, bool allow_hidden, bool copy) {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldValueNumber10307, {link_no, FieldLinkCount()});
  }
  if (link_no < mirrored_links_) {
    // Read as the input's link, which this one repeats.
    const TTesselFieldLink& link = FieldLink(link_no);
    value.Clear(FieldTypeToDataType(link.FieldType));
    if (empty_aggregate_row_ && !link.HasAggregate) return;
    if (LinkHidden(link_no) && !allow_hidden) {
      throw ETesselException(kHiddenFieldValue10310, {table_name_, link.Name, link.DisplayName, link_no});
    }
    TTesselAO* const source = LinkSourceOperator(link_no);
    if ((null_left_ && source == left_.get()) || (null_right_ && source == right_.get())) return;
    source->GetFieldValue(value, LinkSourceFieldNo(link_no), allow_hidden, copy);
    return;
  }
  TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no - mirrored_links_)];
  value.Clear(FieldTypeToDataType(link.FieldType));
  if (empty_aggregate_row_ && !link.HasAggregate) return;
  if (link.SourceCursor == nullptr && link.SourceOperator == nullptr) {
    throw ETesselException(kInvalidFieldLink10309, {table_name_, link_no});
  }
  if (link.Hidden && !allow_hidden) {
    throw ETesselException(kHiddenFieldValue10310, {table_name_, link.Name, link.DisplayName, link_no});
  }
  if (link.IsExpression && link.Expression != nullptr) {
    value.Assign(*link.Expression->Evaluate(true), false);
    return;
  }
  if (link.SourceCursor != nullptr) {
    link.SourceCursor->GetFieldValue(value, link.SourceFieldNo, copy, true);
    return;
  }
  if ((null_left_ && link.SourceOperator == left_.get()) || (null_right_ && link.SourceOperator == right_.get())) {
    return;
  }
  link.SourceOperator->GetFieldValue(value, link.SourceFieldNo, allow_hidden, copy);
}

std::string TTesselAO::GetFieldName(std::int32_t link_no, bool own_name) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldNameNumber10306, {link_no, FieldLinkCount()});
  }
  TTesselAO* const source = LinkSourceOperator(link_no);
  if (own_name || source == nullptr || source == this) return FieldLink(link_no).Name;
  return source->GetFieldName(LinkSourceFieldNo(link_no), false);
}

std::string TTesselAO::GetOrderByColumnName(std::int32_t number) const {
  if (number < 1 || number > static_cast<std::int32_t>(projection_.size())) {
    throw ETesselException(kOrderByColumnNumber11395, {number});
  }
  return FieldLink(projection_[static_cast<std::size_t>(number - 1)]).Name;
}

TTesselFieldType TTesselAO::GetFieldType(std::int32_t link_no) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldTypeNumber10376, {link_no, FieldLinkCount()});
  }
  return FieldLink(link_no).FieldType;
}

std::int32_t TTesselAO::GetFieldSize(std::int32_t link_no) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldSizeNumber10377, {link_no, FieldLinkCount()});
  }
  return static_cast<std::int32_t>(FieldLink(link_no).Size);
}

std::int32_t TTesselAO::GetFieldPrecision(std::int32_t link_no) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldPrecisionNumber10378, {link_no, FieldLinkCount()});
  }
  return static_cast<std::int32_t>(FieldLink(link_no).Precision);
}

void TTesselAO::MakeFieldNamesUnique() {
  // The names as their sources give them (GetFieldName without the own
  // name), made unique in link order: the first of a name keeps it, a later
  // one takes the first free "_1", "_2", ... after the last suffix that
  // name was given (TUniqueNames), which keeps the renaming linear where a
  // scan of the earlier names per try took seconds.
  //
  // A join's links begin with its left input's, and those are named by
  // this same rule from the same source names: when the left input is a
  // join that kept its names as it made them, they are this join's first
  // names as they stand, and only the right input's links are named here.
  // So a chain of N joins names each link once, not once per join above it.
  std::unique_ptr<TUniqueNames> names;
  std::int32_t from = 0;
  TTesselAO* left = left_.get();
  if (left != nullptr && left->unique_names_ != nullptr && left->unique_names_links_ == left->FieldLinkCount() &&
      FieldLinkCount() >= left->FieldLinkCount()) {
    names = std::move(left->unique_names_);
    from = left->FieldLinkCount();
  } else {
    names = std::make_unique<TUniqueNames>();
  }
  bool changed = false;
  // Links that mirror the inputs read the left one's links one for one:
  // the left part needs no look, which in a chain would be every link below.
  // Mirrored ones are those links themselves.
  const std::int32_t first_named = links_mirror_inputs_ ? from : std::min(from, mirrored_left_);
  for (std::int32_t link_no = first_named; link_no < FieldLinkCount(); ++link_no) {
    TTesselAO* const link_source = LinkSourceOperator(link_no);
    if (link_no < from) {
      // Read from the left input's link of the same number, named alike.
      if (link_source == left && LinkSourceFieldNo(link_no) == link_no) continue;
      // Not the shape taken for granted: every name is made afresh.
      names = std::make_unique<TUniqueNames>();
      from = 0;
      link_no = -1;
      continue;
    }
    const std::string& source = link_source == nullptr || link_source == this
                                    ? FieldLink(link_no).Name
                                    : link_source->SourceName(LinkSourceFieldNo(link_no));
    std::string unique = names->Add(source.empty() ? AppendRandomNumber(kExprPrefix) : source);
    if (FieldLink(link_no).Name == unique) continue;
    OwnLinks(true);
    field_links_[static_cast<std::size_t>(link_no)].Name = std::move(unique);
    changed = true;
  }
  // A join whose inputs' names are unique already changes none, and keeps
  // the binder's notes on it and on the operators above.
  if (changed) ForgetNames();
  unique_names_ = std::move(names);
  unique_names_links_ = FieldLinkCount();
}

bool TTesselAO::PassesConditionsTo(const TTesselAO& /*input*/) const { return true; }

// ---- Binding ----------------------------------------------------------------------------------

TTesselCursor* TTesselAO::RowCursor() { return materialized_ ? result_cursor_.get() : nullptr; }

void TTesselAO::BindExpression(TTesselExpression& expression) {
  if (expression.IsEmpty()) return;
  TTesselCursor* cursor = RowCursor();
  BindThroughLinks(expression, cursor);
  if (cursor != nullptr) expression.SetRecordBuffer(cursor->RecordBuffer());
}

bool TTesselAO::FindLinkSource(std::int32_t link_no, TTesselCursor*& cursor, std::int32_t& field_no) const {
  const TTesselAO* op = this;
  while (true) {
    if (op->LinkSourceCursor(link_no) != nullptr) {
      cursor = op->LinkSourceCursor(link_no);
      field_no = op->LinkSourceFieldNo(link_no);
      return true;
    }
    TTesselAO* const below = op->LinkSourceOperator(link_no);
    if (below == nullptr || below == op || op->LinkIsExpression(link_no)) return false;
    link_no = op->LinkSourceFieldNo(link_no);
    op = below;
  }
}

void TTesselAO::BindThroughLinks(TTesselExpression& expression, TTesselCursor* cursor) {
  if (expression.IsEmpty()) return;
  std::vector<TTesselExprNodeField*> fields;
  CollectFieldNodes(*expression.Root(), fields);
  for (TTesselExprNodeField* field : fields) {
    TTesselCursor* source = nullptr;
    std::int32_t field_no = -1;
    // By its link, a column is found under the name its cursor gives it
    // (a join's second "X" is "X_1" there). A column selected twice has a
    // copied link beside the first; both read the same source.
    const std::int32_t link_no = field->Link();
    if (link_no >= 0 && link_no < FieldLinkCount() && FindLinkSource(link_no, source, field_no) &&
        (cursor == nullptr || source == cursor)) {
      field->BindToField(source, field_no);
    } else if (cursor != nullptr) {
      // By its bare name a qualified column could find another table's
      // column of that name.
      if (!field->TableName().empty()) RaiseFieldNotFound(*field);
      field->BindToCursor(cursor);
    }
  }
  expression.FieldsRebound();
}

void TTesselAO::RaiseFieldNotFound(const TTesselExprNodeField& field) {
  throw ETesselException(kOperatorFieldNotFound30197, {JoinText({field.TableName(), ".", field.FieldName()})});
}

void TTesselAO::RaiseAmbiguousField(const std::string& table_name, const std::string& field_name) {
  throw ETesselException(kOperatorFieldAmbiguous30197,
                         {table_name.empty() ? field_name : JoinText({table_name, ".", field_name})});
}

void TTesselAO::BindExpressions() {
  TTesselCursor* cursor = RowCursor();
  if (cursor == nullptr) return;
  for (TTesselFieldLink& link : field_links_) {
    if (link.Expression == nullptr) continue;
    BindThroughLinks(*link.Expression, cursor);
    link.Expression->SetRecordBuffer(cursor->RecordBuffer());
  }
  if (filter_ != nullptr) {
    BindThroughLinks(*filter_, cursor);
    filter_->SetRecordBuffer(cursor->RecordBuffer());
  }
}

void TTesselAO::SetExpressionRecordBuffer(std::uint8_t* record_buffer) {
  for (TTesselFieldLink& link : field_links_) {
    if (link.Expression != nullptr) link.Expression->SetRecordBuffer(record_buffer);
  }
  if (filter_ != nullptr) filter_->SetRecordBuffer(record_buffer);
}

// ---- Execution -------------------------------------------------------------------------------

void TTesselAO::Execute(bool is_top_level) {
  is_top_level_ = is_top_level;
  PrepareInputs();
  {
    // The inputs' links change as they run. Only this operator's notes go
    // when they are done: the operators above run after their inputs, each
    // forgetting its own then, so that a change below need not walk up to
    // them (ForgetNames), which in a chain of N joins would cost N^2 steps.
    // That holds only while every operator above runs its inputs too.
    inputs_running_ = parent_ == nullptr || parent_->inputs_running_;
    TScopeGuard inputs_done([this] {
      inputs_running_ = false;
      name_notes_.reset();
      source_names_.clear();
      unique_names_.reset();
      links_mirror_inputs_ = false;
    });
    if (left_ != nullptr) left_->Execute(false);
    if (right_ != nullptr) right_->Execute(false);
  }
  TScopeGuard clear([this] { ClearOrderLists(); });
  BindExpressions();
  if (sort_all_fields_) OrderByAllFields();
  if (streamed_) return;
  if (into_table_name_.empty() || projection_.empty()) {
    Materialize();
    return;
  }
  // A SELECT ... INTO: the rows are made as for any query, and then go, as
  // the result shows them (its columns, titles and order), into the new
  // table. Made straight into it, the table would take the operator's own
  // columns instead: the inputs' first and under their own names, and any
  // column only an ORDER BY reads.
  std::string into_table_name = std::move(into_table_name_);
  into_table_name_.clear();
  {
    TScopeGuard restore_into([&] { into_table_name_ = std::move(into_table_name); });
    Materialize();
  }
  CopyResultIntoTable();
}

bool TTesselAO::RowsNeedNoResultTable() const {
  return filter_ == nullptr && !distinct_ && top_count_ < 0 && order_keys_.empty() && !sort_all_fields_ &&
         projection_.empty() && into_table_name_.empty() && !has_expressions_ && !has_aggregates_ && !live_requested_ &&
         !is_top_level_;
}

void TTesselAO::Materialize() {
  if (materialized_) return;
  MaterializeIntoResult();
}

void TTesselAO::BeginRead() {
  if (left_ != nullptr) left_->BeginRead();
  if (right_ != nullptr) right_->BeginRead();
}

void TTesselAO::EndRead() {
  if (left_ != nullptr) left_->EndRead();
  if (right_ != nullptr) right_->EndRead();
}

std::unique_ptr<TTesselLocalCursor> TTesselAO::TakeResultCursor(TTesselMemoryPtr& record_buffer) {
  ForgetNames();
  for (TTesselFieldLink& link : field_links_) {
    if (link.SourceCursor == result_cursor_.get()) link.SourceCursor = nullptr;
  }
  record_buffer = std::move(result_record_);
  return std::move(result_cursor_);
}

void TTesselAO::SetResultCursor(std::unique_ptr<TTesselLocalCursor> cursor, TTesselMemoryPtr record_buffer) {
  result_cursor_ = std::move(cursor);
  result_record_ = std::move(record_buffer);
}

void TTesselAO::ForgetNames() {
  links_settled_ = false;
  for (TTesselAO* op = this; op != nullptr; op = op->parent_) {
    // It and every one above forget theirs when their inputs are done.
    if (op->inputs_running_) break;
    op->name_notes_.reset();
    op->source_names_.clear();
    op->unique_names_.reset();
    op->links_mirror_inputs_ = false;
  }
}

void TTesselAO::LinkAppended() {
  links_settled_ = false;
  source_names_.clear();
  unique_names_.reset();
  links_mirror_inputs_ = false;
  const std::int32_t link_no = FieldLinkCount() - 1;
  if (name_notes_ != nullptr) name_notes_->OwnLinkChanged(*this, link_no, nullptr);
  const TTesselFieldLink& link = field_links_.back();
  for (TTesselAO* op = parent_; op != nullptr; op = op->parent_) {
    if (op->name_notes_ == nullptr) continue;
    for (const std::string* text : {&link.Name, &link.OriginalName, &link.DisplayName}) {
      op->name_notes_->NameAddedBelow(*text);
    }
  }
}

void TTesselAO::TitleChanged(std::int32_t link_no, const std::string& old_title) {
  links_settled_ = false;
  links_mirror_inputs_ = false;
  if (name_notes_ != nullptr) name_notes_->OwnLinkChanged(*this, link_no, &old_title);
  const std::string& title = FieldLink(link_no).DisplayName;
  for (TTesselAO* op = parent_; op != nullptr; op = op->parent_) {
    if (op->name_notes_ != nullptr) op->name_notes_->NameAddedBelow(title);
  }
}

const std::string& TTesselAO::SourceName(std::int32_t link_no) {
  if (source_names_.size() != static_cast<std::size_t>(FieldLinkCount())) {
    source_names_.clear();
    source_names_.reserve(static_cast<std::size_t>(FieldLinkCount()));
    for (std::int32_t no = 0; no < FieldLinkCount(); ++no) {
      TTesselAO* const source = LinkSourceOperator(no);
      if (source == nullptr || source == this) {
        source_names_.push_back(FieldLink(no).Name);
      } else {
        source_names_.push_back(source->SourceName(LinkSourceFieldNo(no)));
      }
    }
  }
  return source_names_[static_cast<std::size_t>(link_no)];
}

const TTesselFieldLink& TTesselAO::MirroredLink(std::int32_t link_no) const {
  const TTesselAO* op = this;
  while (link_no < op->mirrored_links_) {
    if (link_no < op->mirrored_left_) {
      op = op->left_.get();
    } else {
      link_no -= op->mirrored_left_;
      op = op->right_.get();
    }
  }
  return op->field_links_[static_cast<std::size_t>(link_no - op->mirrored_links_)];
}

void TTesselAO::CollectFieldLinks(std::vector<const TTesselFieldLink*>& links, std::int32_t count) const {
  const std::int32_t mirrored = std::min(count, mirrored_links_);
  if (mirrored > 0) {
    left_->CollectFieldLinks(links, std::min(mirrored, mirrored_left_));
    if (mirrored > mirrored_left_) right_->CollectFieldLinks(links, mirrored - mirrored_left_);
  }
  for (std::int32_t own = 0; own < count - mirrored_links_; ++own) {
    links.push_back(&field_links_[static_cast<std::size_t>(own)]);
  }
}

bool TTesselAO::MirrorInputLinks() {
  if (left_ == nullptr || right_ == nullptr || FieldLinkCount() != 0) return false;
  // Links already mirrored stood this test when they were made, and no
  // title or name of theirs changes while an operator above mirrors them
  // (OwnLinks): only the inputs' own links need a look.
  for (const TTesselAO* input : {left_.get(), right_.get()}) {
    for (const TTesselFieldLink& link : input->field_links_) {
      if (!link.DisplayName.empty() || link.OriginalName.empty()) return false;
    }
  }
  mirrored_left_ = left_->FieldLinkCount();
  mirrored_links_ = mirrored_left_ + right_->FieldLinkCount();
  mirrored_shown_.assign(static_cast<std::size_t>(mirrored_links_), false);
  mirrored_shown_list_.clear();
  return true;
}

void TTesselAO::OwnLinks(bool above) {
  if (above) {
    for (TTesselAO* op = parent_; op != nullptr; op = op->parent_) op->OwnLinks(false);
  }
  if (mirrored_links_ == 0) return;
  std::vector<const TTesselFieldLink*> sources;
  sources.reserve(static_cast<std::size_t>(mirrored_links_));
  CollectFieldLinks(sources, mirrored_links_);
  std::vector<TTesselFieldLink> links;
  links.reserve(static_cast<std::size_t>(mirrored_links_) + field_links_.size());
  for (std::int32_t link_no = 0; link_no < mirrored_links_; ++link_no) {
    links.emplace_back(*sources[static_cast<std::size_t>(link_no)], LinkSourceOperator(link_no),
                       LinkSourceFieldNo(link_no));
    links.back().Hidden = LinkHidden(link_no);
  }
  KeepOwnedLinks(links);
}

void TTesselAO::OwnLinksOfDyingInputs() {
  if (mirrored_links_ == 0) return;
  TTesselAO* const left = left_.get();
  if (left->mirrored_links_ != 0 || left->FieldLinkCount() < mirrored_left_) {
    OwnLinks();
    return;
  }
  // The left input's links are taken as they stand, as a copy of each
  // would repeat them (mirrored, they have no title and their original
  // name), with this operator's visibility and sources.
  std::vector<TTesselFieldLink> links = std::move(left->field_links_);
  left->field_links_.clear();
  links.erase(links.begin() + mirrored_left_, links.end());
  const auto take = [&](std::int32_t link_no) {
    TTesselFieldLink& link = links[static_cast<std::size_t>(link_no)];
    if (link.OriginalName.empty()) link.OriginalName = link.Name;
    link.DisplayName.clear();
    link.Expression.reset();
    link.IsExpression = false;
    link.SourceOperator = left;
    link.SourceCursor = nullptr;
    link.SourceFieldNo = link_no;
    link.Hidden = true;
  };
  // A settled link stays so: nothing reads it before FinishResultTable,
  // which leaves it reading nothing. Only the loose ones need a look, which
  // in a chain spares a walk over every link below each join.
  std::vector<std::int32_t> loose;
  const bool settled = left->links_settled_;
  if (settled) {
    for (const std::int32_t link_no : left->loose_links_) {
      if (link_no >= mirrored_left_) break;
      take(link_no);
      loose.push_back(link_no);
    }
  } else {
    // No reserve: the room the vector grows by goes up the chain with it,
    // where making it exact would move every link again at each join.
    for (std::int32_t link_no = 0; link_no < mirrored_left_; ++link_no) take(link_no);
  }
  for (const std::int32_t link_no : mirrored_shown_list_) {
    if (link_no >= mirrored_left_) continue;
    links[static_cast<std::size_t>(link_no)].Hidden = false;
    if (settled) loose.push_back(link_no);
  }
  std::vector<const TTesselFieldLink*> right_links;
  right_->CollectFieldLinks(right_links, mirrored_links_ - mirrored_left_);
  for (std::int32_t link_no = mirrored_left_; link_no < mirrored_links_; ++link_no) {
    links.emplace_back(*right_links[static_cast<std::size_t>(link_no - mirrored_left_)], right_.get(),
                       link_no - mirrored_left_);
    links.back().Hidden = LinkHidden(link_no);
  }
  const std::int32_t first_right = mirrored_left_;
  KeepOwnedLinks(links);
  if (!settled) return;
  std::sort(loose.begin(), loose.end());
  loose.erase(std::unique(loose.begin(), loose.end()), loose.end());
  for (std::int32_t link_no = first_right; link_no < FieldLinkCount(); ++link_no) loose.push_back(link_no);
  loose_links_ = std::move(loose);
  links_settled_ = true;
}

void TTesselAO::KeepOwnedLinks(std::vector<TTesselFieldLink>& links) {
  for (TTesselFieldLink& link : field_links_) links.push_back(std::move(link));
  field_links_ = std::move(links);
  mirrored_links_ = 0;
  mirrored_left_ = 0;
  mirrored_shown_.clear();
  mirrored_shown_list_.clear();
}

void TTesselAO::FreeInputs() {
  left_.reset();
  right_.reset();
  ForgetNames();
}
