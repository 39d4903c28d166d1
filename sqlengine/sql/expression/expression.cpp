// The expression object: parse entry points, evaluation, and the tree
// services storage calls (rules in expression.h).
#include "sqlengine/sql/expression/expression.h"

#include "platform/data/variant.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_comparison.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/expression/expression_parser.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/schema/constraint_defs.h"
#include "sqlengine/storage/table/cursor.h"

namespace {

using Op = TTesselComparisonOperator;
namespace op = tessel_op;

// Every code up to the blank counts as blank, so tabs and line ends are trimmed too.
constexpr unsigned kLastBlankCode = 32;

// Accepts null, so callers can pass the root of an empty expression.
bool IsAnd(const TTesselExprNode* node) {
  return node != nullptr && node->Operator() == op::kAnd && dynamic_cast<const TTesselExprNodeBoolean*>(node);
}

// The comparisons the services look at: the root itself, or the comparison
// children of a root AND list.
std::vector<TTesselExprNodeComparison*> RootComparisons(TTesselExprNode* root) {
  std::vector<TTesselExprNodeComparison*> comparisons;
  if (root == nullptr) return comparisons;
  if (auto* comparison = dynamic_cast<TTesselExprNodeComparison*>(root)) {
    comparisons.push_back(comparison);
  } else if (IsAnd(root)) {
    // Only direct children are looked at. Comparisons of nested AND nodes are found because
    // FlattenAndList has lifted them; those below any other node stay out, since the whole
    // condition does not require them.
    for (std::int32_t i = 0; i < root->ChildCount(); ++i) {
      if (auto* comparison = dynamic_cast<TTesselExprNodeComparison*>(&root->Child(i))) {
        comparisons.push_back(comparison);
      }
    }
  }
  return comparisons;
}

// The field and constant operands of a comparison (either order); null
// when it compares anything else. `constant_first` tells the order.
bool SplitOperands(TTesselExprNodeComparison& comparison, TTesselExprNodeField*& field,
                   TTesselExprNodeConst*& constant, bool& constant_first) {
  // The first round tries the constant as child 0, the second as child 1. After a false answer the
  // output pointers hold leftovers of the last try and must not be used.
  for (std::int32_t i = 0; i < 2; ++i) {
    field = comparison.Child(1 - i).AsField();
    constant = comparison.Child(i).AsConst();
    if (field != nullptr && constant != nullptr) {
      constant_first = i == 0;
      return true;
    }
  }
  return false;
}

// "field op constant" with the constant written first: the operator mirrored.
Op IndexOperator(std::uint8_t code, bool constant_first) {
  // 5 < F is the same as F > 5, so a constant written first turns the four ordering operators
  // round. Equal and not equal read the same both ways.
  switch (code) {
    case op::kEqual: return Op::kEqual;
    case op::kNotEqual: return Op::kNotEqual;
    case op::kLess: return constant_first ? Op::kGreater : Op::kLess;
    case op::kGreater: return constant_first ? Op::kLess : Op::kGreater;
    case op::kLessOrEqual: return constant_first ? Op::kGreaterOrEqual : Op::kLessOrEqual;
    case op::kGreaterOrEqual: return constant_first ? Op::kLessOrEqual : Op::kGreaterOrEqual;
    default: return Op::kOther;
  }
}

std::string TrimmedUpper(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= kLastBlankCode) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= kLastBlankCode) --last;
  return AnsiUpperCase(text.substr(first, last - first));
}

// The ";"-separated names; a ";" at the very end adds no empty name.
std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // "A;B;" gives A and B: after the last ";" start equals the size and the rest is not added.
  // "A;;B" keeps an empty name in the middle, and an empty text gives one empty name, so the
  // result is never empty.
  while (start <= names.size()) {
    const std::size_t end = names.find(';', start);
    if (end == std::string_view::npos) {
      if (start < names.size() || pieces.empty()) pieces.push_back(TrimmedUpper(names.substr(start)));
      break;
    }
    pieces.push_back(TrimmedUpper(names.substr(start, end - start)));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

// ---- Parsing ------------------------------------------------------------------------------

TTesselExpression::~TTesselExpression() = default;

// Drops only the tree. The cursor and the comparison options stay, and Parse and ParseValue hand
// them to the parser after this call.
void TTesselExpression::Clear() {
  root_.reset();
  TreeChanged();
}

void TTesselExpression::Parse(TTesselLexer& lexer) {
  Clear();
  TTesselExpressionParser parser(lexer, {cursor_, case_insensitive_, partial_compare_, distinct_nulls_});
  root_ = parser.ParseCondition();
  TreeChanged();
  // Must come before the services run: they look one level below the root, so a comparison in a
  // nested AND would be missed.
  FlattenAndList();
  if (cursor_ != nullptr && root_ != nullptr) root_->Prepare();
}

// Reads a value instead of a condition. The tree is neither flattened nor prepared here.
void TTesselExpression::ParseValue(TTesselLexer& lexer) {
  Clear();
  TTesselExpressionParser parser(lexer, {cursor_, case_insensitive_, partial_compare_, distinct_nulls_});
  root_ = parser.ParseValue();
  TreeChanged();
}

bool TTesselExpression::IsColumnNameToken(const TToken& token) {
  return TTesselExpressionParser::IsColumnNameToken(token);
}

void TTesselExpression::ParseFilter(TTesselCursor* cursor, std::string_view text, bool partial,
                                    bool case_insensitive) {
  // Set before Parse, which copies these options into the parser. distinct_nulls_ keeps the
  // setting it had.
  cursor_ = cursor;
  partial_compare_ = partial;
  case_insensitive_ = case_insensitive;
  TTesselLexer lexer{std::string(text), nullptr};
  if (!lexer.NextStatement()) throw ETesselException(kBlankFilter30119);
  Parse(lexer);
}

// ---- Evaluation ---------------------------------------------------------------------------

TTesselVariant* TTesselExpression::Evaluate(bool allow_null) {
  // An empty expression gives a null pointer, not an error as in EvaluateAsBoolean. Otherwise the
  // result points at the value the root returned, and a null that is not allowed is overwritten
  // there with false.
  if (root_ == nullptr) return nullptr;
  TTesselVariant& value = root_->Evaluate();
  if (value.IsNull() && !allow_null) {
    value.Clear(TTesselDataType::bdtBoolean);
    value.SetAsBoolean(false);
  }
  return &value;
}

bool TTesselExpression::EvaluateAsBoolean() {
  if (root_ == nullptr) throw ETesselException(kEmptyExpression30110);
  if (record_buffer_ != nullptr) {
    // Compiling is tried once and the outcome remembered, so a condition that cannot be compiled
    // does not pay for the attempt on every row. The tree walk below then answers, with null
    // counting as false.
    if (!compile_tried_) {
      compiled_ = TTesselCompiledCondition::Compile(*root_);
      compile_tried_ = true;
    }
    if (compiled_ != nullptr) return compiled_->Evaluate(record_buffer_);
  }
  const TTesselVariant& value = root_->Evaluate();
  return !value.IsNull() && value.GetAsBoolean();
}

void TTesselExpression::BindToCursor(TTesselCursor* cursor) {
  TreeChanged();
  // The buffer set before belongs to the earlier binding. Until SetRecordBuffer is called again,
  // EvaluateAsBoolean walks the tree and leaves the compiled form alone.
  record_buffer_ = nullptr;
  if (root_ == nullptr) return;
  root_->BindToCursor(cursor);
  root_->Prepare();
}

void TTesselExpression::SetRecordBuffer(std::uint8_t* record_buffer) {
  record_buffer_ = record_buffer;
  if (root_ == nullptr) return;
  root_->SetRecordBuffer(record_buffer);
}

void TTesselExpression::ResetAggregates() {
  if (root_ != nullptr) root_->ResetAggregates();
}

void TTesselExpression::AccumulateAggregates(std::int32_t row_weight) {
  if (root_ != nullptr) root_->AccumulateAggregates(row_weight);
}

bool TTesselExpression::IsField() const { return root_ != nullptr && root_->AsField() != nullptr; }

bool TTesselExpression::IsConst() const { return root_ != nullptr && root_->AsConst() != nullptr; }

void TTesselExpression::GetFieldNames(std::string& table_name, std::string& field_name) const {
  const TTesselExprNodeField* field = root_ != nullptr ? root_->AsField() : nullptr;
  if (field == nullptr) throw ETesselException(kNodeIsNotField30198);
  table_name = field->TableName();
  field_name = field->FieldName();
}

// ---- Tree services ---------------------------------------------------------------------------

void TTesselExpression::FlattenAndList() {
  if (!IsAnd(root_.get())) return;
  TreeChanged();
  std::int32_t i = 0;
  // The index stays put after a child is taken, because the next sibling moves into its place.
  // Lifted children go to the end and are visited in turn, which flattens any depth: (a AND b) AND
  // c starts as [(a AND b), c] and ends as [c, a, b].
  while (i < root_->ChildCount()) {
    if (!IsAnd(&root_->Child(i))) {
      ++i;
      continue;
    }
    std::unique_ptr<TTesselExprNode> nested = root_->TakeChild(i);
    for (auto& child : nested->TakeChildren()) root_->AddChild(std::move(child));
  }
}

// Takes ownership of the comparison at once, so it is freed if a later step throws.
void TTesselExpression::AddCondition(TTesselExprNode* comparison) {
  std::unique_ptr<TTesselExprNode> node(comparison);
  TreeChanged();
  if (root_ == nullptr) {
    root_ = std::move(node);
  } else if (IsAnd(root_.get())) {
    root_->AddChild(std::move(node));
  } else {
    // Any other root, an OR for instance, becomes the first child of a new AND list, so the old
    // condition still applies as a whole.
    auto list = std::make_unique<TTesselExprNodeBoolean>(op::kAnd);
    list->AddChild(std::move(root_));
    list->AddChild(std::move(node));
    root_ = std::move(list);
  }
}

void TTesselExpression::GetIndexCandidates(std::vector<TTesselIndexableComparison>& candidates) {
  for (TTesselExprNodeComparison* comparison : RootComparisons(root_.get())) {
    TTesselExprNodeField* field = nullptr;
    TTesselExprNodeConst* constant = nullptr;
    bool constant_first = false;
    if (!SplitOperands(*comparison, field, constant, constant_first)) continue;
    // With nulls alike a null field orders below every value, which no
    // index range over non-null keys reproduces except for "=".
    if (!comparison->DistinctNulls() && comparison->Operator() != op::kEqual) continue;
    // The candidate points into the tree for its comparison and its constant, so it must not be
    // used after the tree has dropped them.
    TTesselIndexableComparison candidate;
    candidate.Comparison = comparison;
    candidate.FieldName = field->FieldName();
    candidate.FieldDataType = field->DataType();
    candidate.FieldCursor = field->Cursor();
    candidate.Constant = &constant->Value();
    candidate.Operator = IndexOperator(comparison->Operator(), constant_first);
    candidate.CaseInsensitive = comparison->CaseInsensitive();
    candidate.PartialCompare = comparison->PartialCompare();
    candidates.push_back(std::move(candidate));
  }
}

// The reverse of AddCondition: the node is released, not deleted, and from then on belongs to the
// caller, who already holds the pointer.
void TTesselExpression::TakeOutCondition(TTesselExprNode* comparison) {
  TreeChanged();
  if (root_ != nullptr && root_.get() == comparison) {
    static_cast<void>(root_.release());
    return;
  }
  const std::int32_t index = IsAnd(root_.get()) ? root_->IndexOfChild(comparison) : -1;
  if (index < 0) throw ETesselException(kConditionNotInList20059);
  static_cast<void>(root_->TakeChild(index).release());
  // An AND list without children is dropped, which makes the expression empty. A list with one
  // child left stays a list.
  if (root_->ChildCount() == 0) root_.reset();
}

bool TTesselExpression::HasOverlongStringConstant() const {
  for (TTesselExprNodeComparison* comparison : RootComparisons(root_.get())) {
    TTesselExprNodeField* field = nullptr;
    TTesselExprNodeConst* constant = nullptr;
    bool constant_first = false;
    if (comparison->Operator() != op::kEqual || !SplitOperands(*comparison, field, constant, constant_first)) continue;
    const TTesselVariant& value = constant->Value();
    if (!IsStringDataType(field->DataType()) || value.IsNull() || !value.IsText()) continue;
    // The length is counted in the units of the field: wide characters for a wide string field,
    // bytes otherwise. A field of size 5 compared with 'abcdef' gives 6 > 5, so true.
    const std::size_t length = IsWideStringDataType(field->DataType()) ? value.GetAsWideString().size()
                                                                       : value.GetAsString().size();
    if (length > static_cast<std::size_t>(field->GetSize())) return true;
  }
  return false;
}

// Callers clear the tree first, so a root found here is the AND list begun by an earlier call. The
// comparison becomes the root itself only when it is the last one and nothing precedes it: with
// two columns of which the first was skipped, the second stands alone.
void TTesselExpression::AddEquality(const std::string& field_name, const TTesselVariant& value, bool last) {
  TreeChanged();
  auto field = std::make_unique<TTesselExprNodeField>(cursor_, std::string(), field_name);
  auto comparison = std::make_unique<TTesselExprNodeComparison>(
      op::kEqual, std::move(field), std::make_unique<TTesselExprNodeConst>(value), case_insensitive_,
      partial_compare_, distinct_nulls_);
  if (root_ == nullptr && last) {
    root_ = std::move(comparison);
    return;
  }
  if (root_ == nullptr) root_ = std::make_unique<TTesselExprNodeBoolean>(op::kAnd);
  root_->AddChild(std::move(comparison));
}

// Takes the values of the constraint's columns from source and compares them with the index
// columns at the same positions in cursor. The two column lists must therefore correspond by
// position.
void TTesselExpression::BuildPrimaryKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                                 const TTesselIndexDef& index,
                                                 const TTesselConstraintDefForeignKeyAction& constraint) {
  Clear();
  cursor_ = &cursor;
  distinct_nulls_ = false;
  case_insensitive_ = false;
  partial_compare_ = false;
  const auto& columns = constraint.Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // The ID is tried first and finds a column whose name has changed; the name is the fallback.
    std::int32_t field_no = source.FieldDefs().IndexOfID(columns[i].FieldID);
    if (field_no < 0) field_no = source.FieldDefs().IndexOfName(columns[i].FieldName);
    if (field_no < 0) throw ETesselException(kFieldNotFound30115, {columns[i].FieldName});
    TTesselVariant value;
    source.GetFieldValue(value, field_no, true, true);
    // A null column adds no equality. When all are null the expression stays empty, and
    // EvaluateAsBoolean would raise 30110, so the caller has to test for that case.
    if (value.IsNull()) continue;
    AddEquality(index.GetColumn(static_cast<std::int32_t>(i)).FieldName, value, i + 1 == columns.size());
  }
  if (root_ != nullptr) root_->Prepare();
}

// The opposite direction of BuildPrimaryKeyCondition: the values come from the index columns in
// source and are compared with the constraint's columns in cursor.
void TTesselExpression::BuildForeignKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                                 const TTesselIndexDef& index,
                                                 const TTesselConstraintDefForeignKeyAction& constraint) {
  constexpr std::uint8_t kMatchPartial = 2;
  Clear();
  cursor_ = &cursor;
  distinct_nulls_ = constraint.MatchType() == kMatchPartial;
  case_insensitive_ = false;
  partial_compare_ = false;
  const auto& columns = constraint.Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& key_name = index.GetColumn(static_cast<std::int32_t>(i)).FieldName;
    const std::int32_t field_no = source.FieldDefs().IndexOfName(key_name);
    if (field_no < 0) throw ETesselException(kFieldNotFound30115, {key_name});
    TTesselVariant value;
    source.GetFieldValue(value, field_no, true, true);
    // Under match type 2 a null value stays in as an equality with a null constant. Under the
    // others the column is left out and the remaining columns decide.
    if (value.IsNull() && !distinct_nulls_) continue;
    AddEquality(columns[i].FieldName, value, i + 1 == columns.size());
  }
  if (root_ != nullptr) root_->Prepare();
}

void TTesselExpression::BuildLocateCondition(TTesselCursor* cursor, std::string_view field_names, bool partial,
                                             bool case_insensitive, const TVariant& key_values) {
  Clear();
  cursor_ = cursor;
  distinct_nulls_ = false;
  partial_compare_ = partial;
  case_insensitive_ = case_insensitive;
  const std::vector<std::string> names = SplitFieldNames(field_names);
  // A value that is not an array counts as one, so a single name needs no array, while "A;B" needs
  // an array of two.
  const std::int32_t value_count = key_values.IsArray() ? key_values.ArrayCount() : 1;
  if (static_cast<std::int32_t>(names.size()) != value_count) {
    throw ETesselException(kLocateCounts30112, {static_cast<std::int32_t>(names.size()), value_count});
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    TTesselVariant value;
    const TVariant& key = key_values.IsArray() ? key_values.Element(static_cast<int>(i)) : key_values;
    // A clear key is not skipped: its column still gets an equality, with the value as
    // constructed. The equality is built with distinct_nulls_ false.
    if (!key.IsClear()) value.SetAsVariant(key);
    AddEquality(names[i], value, names.size() == 1);
  }
  // The cursor may be null here, unlike in the two builders above, and the tree is then left
  // unprepared. BindToCursor prepares it later.
  if (cursor_ != nullptr && root_ != nullptr) root_->Prepare();
}

std::unique_ptr<TTesselBaseExpression> CreateTesselExpression() { return std::make_unique<TTesselExpression>(); }
