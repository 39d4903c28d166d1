// The SELECT grammar and its operator tree.
#include "sqlengine/sql/statement/sql_select.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>

#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_group_by.h"
#include "sqlengine/sql/operator/ao_join.h"
#include "sqlengine/sql/operator/ao_table.h"
#include "sqlengine/sql/operator/ao_top_row_count.h"
#include "sqlengine/sql/operator/join_keys.h"
#include "sqlengine/sql/operator/push_conditions.h"
#include "sqlengine/sql/planner/access_planner.h"
#include "sqlengine/sql/statement/sql_union.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/statement_words.h"
#include "sqlengine/sql/statement/sub_query_runner.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/name_set.h"

namespace w = statement_word;
using K = TTokenKind;

namespace {

std::int32_t ParseInteger(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// The text of a token inside a rebuilt sub-query: quoted kinds in their
// quotes with the closing character doubled, a parameter as :'name'.
std::string QuotedToken(const TToken& token) {
  auto quote = [&](char open, char close) {
    std::string text(1, open);
    for (char c : token.Text) {
      text += c;
      if (c == close) text += c;
    }
    text += close;
    return text;
  };
  switch (token.Kind) {
    case K::tktParameter:
      return ":" + quote('\'', '\'');
    case K::tktQuotedString:
      return quote('\'', '\'');
    case K::tktBackQuotedString:
      return quote('`', '`');
    case K::tktBracketedString:
      return quote('[', ']');
    default:
      return token.Text;
  }
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// A field node without qualifier that names the alias of a plain column
// of the select list is made to name that column; other nodes are kept.
std::unique_ptr<TTesselExprNode> ResolveAlias(std::unique_ptr<TTesselExprNode> node,
                                              const std::vector<TTesselSelectListItem>& items) {
  const auto* field = dynamic_cast<const TTesselExprNodeField*>(node.get());
  if (field == nullptr || !field->TableName().empty()) return node;
  for (const TTesselSelectListItem& item : items) {
    if (!item.IsExpression && !item.IsStar && !item.Alias.empty() && SameName(item.Alias, field->FieldName())) {
      return std::make_unique<TTesselExprNodeField>(nullptr, item.TableName, item.FieldName);
    }
  }
  return node;
}

// Every node below `parent`. The children are taken out and put back in
// their order, replaced where they name an alias.
void ResolveSelectAliases(TTesselExprNode& parent, const std::vector<TTesselSelectListItem>& items) {
  std::vector<std::unique_ptr<TTesselExprNode>> children = parent.TakeChildren();
  for (std::unique_ptr<TTesselExprNode>& child : children) {
    child = ResolveAlias(std::move(child), items);
    ResolveSelectAliases(*child, items);
    parent.AddChild(std::move(child));
  }
}

}  // namespace

TTesselSQLSelect::TTesselSQLSelect(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCursorCommand(lexer, context) {}

TTesselSQLSelect::~TTesselSQLSelect() = default;

// ---- Grammar -----------------------------------------------------------------------------------

void TTesselSQLSelect::Parse() {
  if (!ReadCurrentToken()) throw ETesselException(kSelectBlank30155);
  if (!IsWord(w::kSelect)) RaiseAtToken(kSelectNotSelect30156);
  ReadNextToken();
  if (IsWord(w::kAll)) {
    ReadNextToken();
  } else if (IsWord(w::kDistinct)) {
    distinct_ = true;
    ReadNextToken();
  }
  if (IsWord(w::kTop)) ParseTop();
  ParseSelectList();
  if (IsWord(w::kInto)) ParseInto();
  if (!IsWord(w::kFrom)) RaiseExpected(kFromExpected30184, "FROM");
  ParseFrom();
  if (IsWord(w::kInto)) RaiseAtPosition(kIntoAfterFrom11337);
  if (IsWord(w::kWhere)) {
    ReadNextToken();
    where_condition_ = ParseCondition();
    if (IsWord(w::kInto)) RaiseAtPosition(kIntoAfterFrom11337);
  }
  if (IsWord(w::kGroup)) ParseGroupBy();
  if (IsWord(w::kHaving)) {
    ReadNextToken();
    having_condition_ = ParseCondition();
  }
  if (IsWord(w::kOrder)) ParseOrderBy();
  AttachSubQueries();
  if (!select_all_) {
    // A condition may name a select-list alias of a column. A condition
    // that is a lone column reference has no operand to resolve.
    for (TTesselExpression* condition : {where_condition_.get(), having_condition_.get()}) {
      if (condition != nullptr && condition->Root() != nullptr) ResolveSelectAliases(*condition->Root(), select_list_);
    }
    for (const auto& reference : table_references_) ResolveJoinAliases(*reference);
  }
}

void TTesselSQLSelect::AttachSubQueries() {
  sub_query_runner_.Attach(where_condition_.get());
  sub_query_runner_.Attach(having_condition_.get());
  for (TTesselSelectListItem& item : select_list_) sub_query_runner_.Attach(item.Expression.get());
  std::vector<TTesselTableReference*> pending;
  for (const auto& reference : table_references_) pending.push_back(reference.get());
  while (!pending.empty()) {
    TTesselTableReference* reference = pending.back();
    pending.pop_back();
    if (reference->Kind != TTesselTableReferenceKind::kJoin) continue;
    sub_query_runner_.Attach(reference->OnCondition.get());
    pending.push_back(reference->Left.get());
    pending.push_back(reference->Right.get());
  }
}

void TTesselSQLSelect::ResolveJoinAliases(TTesselTableReference& reference) {
  if (reference.Kind != TTesselTableReferenceKind::kJoin) return;
  if (reference.OnCondition != nullptr && reference.OnCondition->Root() != nullptr) {
    ResolveSelectAliases(*reference.OnCondition->Root(), select_list_);
  }
  ResolveJoinAliases(*reference.Left);
  ResolveJoinAliases(*reference.Right);
}

void TTesselSQLSelect::ParseTop() {
  ExpectNextToken({K::tktInt}, kTopCount30158);
  top_count_ = ParseInteger(Token().Text);
  ReadNextToken();
  if (!IsKind(K::tktComma)) return;
  ExpectNextToken({K::tktInt}, kTopFirst30159);
  top_first_ = ParseInteger(Token().Text);
  ReadNextToken();
}

void TTesselSQLSelect::ParseSelectList() {
  if (IsKind(K::tktString) && Token().Text == "*") {
    select_all_ = true;
    ReadNextToken();
    return;
  }
  ParseSelectItem(true);
  while (IsKind(K::tktComma)) {
    ReadNextToken();
    ParseSelectItem(false);
  }
}

void TTesselSQLSelect::ParseSelectItem(bool first) {
  const TTesselError& missing_code = first ? kSelectListMissing30164 : kSelectItemAfterComma30163;
  if (AtEnd() || IsWord(w::kFrom) || IsWord(w::kInto)) RaiseAtToken(missing_code);
  auto expression = std::make_unique<TTesselExpression>();
  expression->ParseValue(Lexer());
  ReadCurrentToken();
  if (expression->IsEmpty()) {
    if (IsKind(K::tktReservedWord) || IsKind(K::tktComma)) RaiseAtToken(missing_code);
    RaiseAtToken(kSelectItemEmpty30160);
  }
  TTesselSelectListItem item;
  if (expression->IsField()) {
    expression->GetFieldNames(item.TableName, item.FieldName);
    item.IsStar = item.FieldName == "*";
  } else {
    item.IsExpression = true;
    item.Expression = std::move(expression);
  }
  if (IsWord(w::kAs)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(kSelectAliasAfterAs30162);
    item.Alias = Token().Text;
    ReadNextToken();
  } else if (IsNameToken()) {
    item.Alias = Token().Text;
    ReadNextToken();
  }
  select_list_.push_back(std::move(item));
}

void TTesselSQLSelect::ParseInto() {
  into_line_ = Token().Line;
  into_column_ = Token().Column;
  ExpectNextToken();
  if (!IsWordToken()) RaiseAtToken(kIntoTable30165);
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ExpectNextToken();
    if (!IsWordToken()) RaiseAtToken(kIntoTable30165);
  }
  std::string database;
  std::string table = Token().Text;
  ReadNextToken();
  if (IsKind(K::tktDot)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(kIntoTableAfterDot30166);
    database = std::move(table);
    table = Token().Text;
    ReadNextToken();
  }
  into_given_ = true;
  SetIntoTarget(std::move(table), std::move(database));
}

void TTesselSQLSelect::ParseFrom() {
  ExpectNextToken();
  if (!IsWordToken() && !IsKind(K::tktLeftParenthesis)) RaiseAtToken(kAfterFrom30180);
  std::unique_ptr<TTesselTableReference> reference = ParseTableReference();
  if (reference == nullptr) RaiseAtToken(kFirstReference30183);
  table_references_.push_back(std::move(reference));
  while (IsKind(K::tktComma)) {
    ExpectNextToken();
    if (!IsWordToken() && !IsKind(K::tktLeftParenthesis)) RaiseAtToken(kAfterFromComma30181);
    reference = ParseTableReference();
    if (reference == nullptr) RaiseAtToken(kReferenceAfterComma30182);
    table_references_.push_back(std::move(reference));
  }
}

std::unique_ptr<TTesselExpression> TTesselSQLSelect::ParseCondition() {
  if (AtEnd()) RaiseAtPosition(kUnexpectedEnd30161);
  auto condition = std::make_unique<TTesselExpression>();
  condition->Parse(Lexer());
  ReadCurrentToken();
  if (condition->IsEmpty()) RaiseAtToken(kConditionMissing30943);
  return condition;
}

void TTesselSQLSelect::ParseGroupBy() {
  ExpectNextToken();
  if (!IsWord(w::kBy)) RaiseExpected(kGroupWithoutBy30185, "BY");
  ExpectNextToken();
  while (true) {
    const std::int32_t item_start = Lexer().GetCurrentTokenIndex();
    TTesselExpression column;
    column.ParseValue(Lexer());
    if (!column.IsField()) {
      // The message names the item, not the token after it.
      TToken start;
      Lexer().SetCurrentTokenIndex(item_start, start);
      ReadCurrentToken();
      RaiseAtToken(kFieldListItem10409);
    }
    std::string table_name;
    std::string field_name;
    column.GetFieldNames(table_name, field_name);
    group_fields_.Add(std::move(table_name), std::move(field_name));
    ReadCurrentToken();
    if (!IsKind(K::tktComma)) return;
    ExpectNextToken();
    if (!IsWordToken()) RaiseAtToken(kFieldListAfterComma10410);
  }
}

void TTesselSQLSelect::ParseOrderBy() {
  ExpectNextToken();
  if (!IsWord(w::kBy)) RaiseExpected(kOrderWithoutBy30188, "BY");
  ReadNextToken();
  if (IsWord(w::kIndex)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(kOrderIndexName11244);
    order_index_name_ = Token().Text;
    ReadNextToken();
    return;
  }
  ParseSortKey(true);
  while (IsKind(K::tktComma)) {
    ReadNextToken();
    if (!AtEnd() && !IsNameToken() && !IsKind(K::tktInt) && !IsKind(K::tktReservedWord)) {
      RaiseAtToken(kSortKeyAfterComma30189);
    }
    ParseSortKey(false);
  }
}

void TTesselSQLSelect::ParseSortKey(bool first) {
  if (AtEnd()) {
    RaiseAtToken(first ? kSortKeyMissingFirst30191 : kSortKeyMissingLater30190);
  }
  TTesselSortKey key;
  if (IsKind(K::tktInt)) {
    key.ColumnNo = ParseInteger(Token().Text);
    ReadNextToken();
  } else if (IsWordToken()) {
    key.FieldName = Token().Text;
    ReadNextToken();
    if (IsKind(K::tktDot)) {
      ExpectNextToken();
      if (!IsWordToken()) RaiseAtToken(kSortKeyAfterDot30186);
      key.TableName = std::move(key.FieldName);
      key.FieldName = Token().Text;
      ReadNextToken();
    }
  } else {
    RaiseAtToken(kSortKeyKind30187);
  }
  if (IsWord(w::kAsc)) {
    ReadNextToken();
  } else if (IsWord(w::kDesc)) {
    key.Descending = true;
    ReadNextToken();
  }
  if (IsWord(w::kNocase)) {
    key.NoCase = true;
    ReadNextToken();
  }
  sort_keys_.push_back(std::move(key));
}

// ---- Table references --------------------------------------------------------------------------

std::unique_ptr<TTesselTableReference> TTesselSQLSelect::ParseTableReference() {
  std::unique_ptr<TTesselTableReference> reference = ParseTablePrimary();
  if (reference != nullptr) ParseJoins(*reference);
  return reference;
}

std::unique_ptr<TTesselTableReference> TTesselSQLSelect::ParseTablePrimary() {
  std::unique_ptr<TTesselTableReference> reference;
  if (IsKind(K::tktLeftParenthesis)) {
    TToken next;
    Lexer().PeekNextToken(next);
    if (IsReservedWord(next, w::kSelect)) {
      reference = ParseSubQuery();
    } else {
      ReadNextToken();
      reference = ParseTableReference();
      if (reference == nullptr) RaiseAtToken(kParenthesisedReference30179);
      if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    }
  } else if (IsWordToken()) {
    reference = ParseNamedTable();
  }
  return reference;
}

std::unique_ptr<TTesselTableReference> TTesselSQLSelect::ParseNamedTable() {
  auto reference = std::make_unique<TTesselTableReference>();
  reference->SessionName = Context().SessionName;
  reference->InMemory = Context().InMemory;
  TToken after_memory;
  Lexer().PeekNextToken(after_memory);
  // "memory.t" names the database: MEMORY is a keyword only before a name.
  if (IsWord(w::kMemory) && after_memory.Kind != K::tktDot) {
    reference->InMemory = true;
    ExpectNextToken();
    if (!IsWordToken()) return nullptr;
  }
  std::string name = Token().Text;
  ReadNextToken();
  if (IsKind(K::tktDot)) {
    ExpectNextToken();
    if (!IsWordToken()) return nullptr;
    reference->DatabaseName = std::move(name);
    name = Token().Text;
    ReadNextToken();
  } else {
    reference->DatabaseName = Context().DatabaseName;
  }
  reference->TableName = std::move(name);
  ParseReferenceAlias(*reference, kReferenceAliasAfterAs30177);
  if (IsWord(w::kPassword)) {
    ExpectNextToken({K::tktQuotedString}, kPasswordText30178);
    reference->Password = Token().Text;
    ReadNextToken();
  }
  return reference;
}

std::unique_ptr<TTesselTableReference> TTesselSQLSelect::ParseSubQuery() {
  ReadNextToken();  // onto SELECT
  std::string text = Token().Text;
  if (!ReadNextToken()) throw ETesselException(kSubQueryInvalid11656, {text});
  std::int32_t depth = 1;
  while (true) {
    if (AtEnd()) RaiseAtPosition(kSubQueryNotClosed11657);
    if (IsKind(K::tktLeftParenthesis)) ++depth;
    if (IsKind(K::tktRightParenthesis) && --depth == 0) break;
    // A table made from a sub-query's rows is not the statement's result:
    // only the statement's own first SELECT takes INTO.
    if (IsWord(w::kInto)) RaiseAtPosition(kIntoNotInFirstSelect30944);
    text += ' ';
    text += QuotedToken(Token());
    ReadNextToken();
  }
  if (!ReadNextToken()) RaiseAtPosition(kSubQueryEnds11658);
  auto reference = std::make_unique<TTesselTableReference>();
  reference->Kind = TTesselTableReferenceKind::kSubQuery;
  reference->SubQueryText = std::move(text);
  reference->Params = Context().Params;
  reference->DatabaseName = Context().DatabaseName;
  reference->SessionName = Context().SessionName;
  reference->InMemory = Context().InMemory;
  ParseReferenceAlias(*reference, kSubQueryAliasAfterAs11659);
  return reference;
}

void TTesselSQLSelect::ParseReferenceAlias(TTesselTableReference& reference, const TTesselError& as_code) {
  if (IsWord(w::kAs)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(as_code);
    reference.Alias = Token().Text;
    ReadNextToken();
  } else if (IsNameToken()) {
    reference.Alias = Token().Text;
    ReadNextToken();
  }
}

void TTesselSQLSelect::ExpectReservedAfter(const TTesselError& code) { ExpectNextToken({K::tktReservedWord}, code); }

bool TTesselSQLSelect::ParseJoinKind(TTesselJoinKind& kind, bool& natural) {
  kind = TTesselJoinKind::kInner;
  natural = false;
  if (IsWord(w::kCross)) {
    kind = TTesselJoinKind::kCross;
    ExpectReservedAfter(kAfterCross30168);
  } else {
    bool outer_allowed = false;
    if (IsWord(w::kNatural)) {
      natural = true;
      outer_allowed = true;
      ExpectReservedAfter(kAfterNatural30169);
    }
    if (IsWord(w::kInner)) {
      ExpectReservedAfter(kAfterInner30170);
    } else if (IsWord(w::kLeft) || IsWord(w::kRight) || IsWord(w::kFull)) {
      kind = IsWord(w::kLeft) ? TTesselJoinKind::kLeft
                              : (IsWord(w::kRight) ? TTesselJoinKind::kRight : TTesselJoinKind::kFull);
      outer_allowed = true;
      ExpectReservedAfter(kind == TTesselJoinKind::kLeft    ? kAfterLeft30171
                          : kind == TTesselJoinKind::kRight ? kAfterRight30172
                                                            : kAfterFull30173);
    }
    if (outer_allowed && IsWord(w::kOuter)) ExpectReservedAfter(kAfterOuter30174);
  }
  return true;
}

bool TTesselSQLSelect::AtJoinKind() const {
  return IsWord(w::kCross) || IsWord(w::kNatural) || IsWord(w::kInner) || IsWord(w::kLeft) || IsWord(w::kRight) ||
         IsWord(w::kFull);
}

void TTesselSQLSelect::ParseJoins(TTesselTableReference& reference) {
  while (true) {
    const bool kind_word = AtJoinKind();
    if (!kind_word && !IsWord(w::kJoin)) return;
    TTesselJoinKind kind = TTesselJoinKind::kInner;
    bool natural = false;
    if (kind_word) ParseJoinKind(kind, natural);
    if (!IsWord(w::kJoin)) RaiseExpected(kJoinExpected30175, "JOIN");
    ExpectNextToken();
    std::unique_ptr<TTesselTableReference> right = ParseTablePrimary();
    if (right == nullptr) RaiseAtToken(kJoinReference30176);
    // Joins associate to the left: the next join takes everything before
    // it. Only a join still owed its ON or USING may have a join of its own
    // on the right, written before that ON ("a JOIN b JOIN c ON .. ON ..").
    if (kind != TTesselJoinKind::kCross && !natural && (AtJoinKind() || IsWord(w::kJoin))) ParseJoins(*right);
    std::unique_ptr<TTesselExpression> on_condition;
    std::vector<std::string> using_columns;
    if (IsWord(w::kOn)) {
      ReadNextToken();
      on_condition = ParseCondition();
    } else if (IsWord(w::kUsing)) {
      ExpectNextToken();
      if (!IsKind(K::tktLeftParenthesis)) RaiseExpected(kUsingParenthesis30167, "(");
      ExpectNextToken();
      ParseIdentifierList(using_columns);
      if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    }
    reference.AddJoin(std::move(right), kind, std::move(on_condition), std::move(using_columns), natural);
  }
}

// ---- The operator tree -------------------------------------------------------------------------

std::unique_ptr<TTesselAO> TTesselSQLSelect::BuildFromTree() {
  std::vector<std::unique_ptr<TTesselAO>> inputs;
  for (const auto& reference : table_references_) inputs.push_back(BuildReference(*reference, true));
  if (inputs.size() > 2 && where_condition_ != nullptr) {
    std::vector<TTesselAO*> all;
    for (const auto& input : inputs) all.push_back(input.get());
    RefuseAmbiguousKeyColumns(*where_condition_, all);
  }
  const std::vector<std::size_t> order = JoinOrder(inputs);
  join_order_changed_ = !std::is_sorted(order.begin(), order.end());
  std::unique_ptr<TTesselAO> tree = std::move(inputs[order.front()]);
  for (std::size_t step = 1; step < order.size(); ++step) {
    std::unique_ptr<TTesselAO> right = std::move(inputs[order[step]]);
    TTesselFields first;
    TTesselFields second;
    std::int32_t pairs = 0;
    if (where_condition_ != nullptr) pairs = ExtractJoinKeys(*where_condition_, *tree, *right, first, second);
    const TTesselJoinType type = pairs > 0 ? TTesselJoinType::kInner : TTesselJoinType::kCross;
    tree = std::make_unique<TTesselAOJoin>(std::move(tree), &first, &second, false, type, std::move(right));
  }
  for (const auto& reference : table_references_) PlaceLeftoverOn(*reference, *tree);
  return tree;
}

namespace {

// The input whose columns include the field; -1 when none or more than one
// input has it (such a column is no key of a join of two of them).
std::int32_t OwningInput(const std::vector<std::unique_ptr<TTesselAO>>& inputs, const TTesselExprNode& node) {
  const auto* field = dynamic_cast<const TTesselExprNodeField*>(&node);
  if (field == nullptr) return -1;
  std::int32_t owner = -1;
  std::vector<std::int32_t> found;
  const std::uint64_t hash = AnsiUpperHash(field->FieldName());
  for (std::size_t input = 0; input < inputs.size(); ++input) {
    if (!inputs[input]->MayHaveColumnHashed(hash)) continue;
    found.clear();
    const std::int32_t count = inputs[input]->FindFields(field->FieldName(), field->TableName(), true, &found, false);
    if (count == 0) continue;
    if (count > 1 || owner >= 0) return -1;
    owner = static_cast<std::int32_t>(input);
  }
  return owner;
}

// A table reference of a star list: the name its columns are qualified by.
void CollectQualifiers(const TTesselTableReference& reference, std::vector<std::string>& qualifiers,
                       std::vector<std::string>& names) {
  switch (reference.Kind) {
    case TTesselTableReferenceKind::kJoin:
      CollectQualifiers(*reference.Left, qualifiers, names);
      CollectQualifiers(*reference.Right, qualifiers, names);
      return;
    case TTesselTableReferenceKind::kSubQuery:
      qualifiers.push_back(reference.Alias);
      names.push_back(reference.Alias);
      return;
    case TTesselTableReferenceKind::kTable:
      qualifiers.push_back(reference.Alias.empty() ? reference.TableName : reference.Alias);
      names.push_back(reference.TableName);
      if (!reference.Alias.empty()) names.push_back(reference.Alias);
      return;
  }
}

}  // namespace

bool TTesselSQLSelect::StarItemsInFromOrder(std::vector<TTesselSelectListItem>& items) const {
  std::vector<std::string> qualifiers;
  std::vector<std::string> names;
  for (const auto& reference : table_references_) CollectQualifiers(*reference, qualifiers, names);
  for (const std::string& qualifier : qualifiers) {
    const auto named = std::count_if(names.begin(), names.end(), [&](const std::string& name) { return SameName(name, qualifier); });
    if (qualifier.empty() || named != 1) return false;
  }
  items.clear();
  for (const std::string& qualifier : qualifiers) {
    TTesselSelectListItem item;
    item.TableName = qualifier;
    item.FieldName = "*";
    item.IsStar = true;
    items.push_back(std::move(item));
  }
  return true;
}

std::vector<std::size_t> TTesselSQLSelect::JoinOrder(const std::vector<std::unique_ptr<TTesselAO>>& inputs) const {
  const std::size_t count = inputs.size();
  std::vector<std::size_t> order(count);
  for (std::size_t input = 0; input < count; ++input) order[input] = input;
  // Two inputs are joined alike in either order; a star list over joins in
  // another order has to name its tables to keep the FROM order.
  if (count < 3 || where_condition_ == nullptr || where_condition_->IsEmpty()) return order;
  std::vector<TTesselSelectListItem> star_items;
  if (select_all_ && (group_fields_.Count() > 0 || !StarItemsInFromOrder(star_items))) return order;
  // The inputs an "=" of WHERE links, each to each.
  std::vector<std::vector<bool>> linked(count, std::vector<bool>(count, false));
  const TTesselExprNode& root = *where_condition_->Root();
  std::vector<const TTesselExprNode*> parts;
  if (root.Operator() == tessel_op::kAnd) {
    for (std::int32_t child = 0; child < root.ChildCount(); ++child) parts.push_back(&root.Child(child));
  } else {
    parts.push_back(&root);
  }
  bool any = false;
  for (const TTesselExprNode* part : parts) {
    if (part->Operator() != tessel_op::kEqual || part->ChildCount() != 2) continue;
    const std::int32_t one = OwningInput(inputs, part->Child(0));
    const std::int32_t two = OwningInput(inputs, part->Child(1));
    if (one < 0 || two < 0 || one == two) continue;
    linked[static_cast<std::size_t>(one)][static_cast<std::size_t>(two)] = true;
    linked[static_cast<std::size_t>(two)][static_cast<std::size_t>(one)] = true;
    any = true;
  }
  if (!any) return order;
  // Greedy, in FROM order where that order serves: the next input is the
  // first one linked to those joined already, so that no cross product is
  // formed that an equality could avoid; only an input linked to none of
  // them (a true cross product) is taken unlinked.
  std::vector<bool> joined(count, false);
  std::vector<bool> reached(count, false);  // linked to a joined input
  order.clear();
  const auto take = [&](std::size_t input) {
    order.push_back(input);
    joined[input] = true;
    for (std::size_t other = 0; other < count; ++other) {
      if (linked[input][other]) reached[other] = true;
    }
  };
  take(0);
  while (order.size() < count) {
    std::size_t next = count;
    for (std::size_t input = 0; input < count && next == count; ++input) {
      if (!joined[input] && reached[input]) next = input;
    }
    for (std::size_t input = 0; input < count && next == count; ++input) {
      if (!joined[input]) next = input;
    }
    take(next);
  }
  return order;
}

std::unique_ptr<TTesselAO> TTesselSQLSelect::BuildReference(TTesselTableReference& reference, bool where_keys) {
  switch (reference.Kind) {
    case TTesselTableReferenceKind::kSubQuery:
      return BuildSubQuery(reference);
    case TTesselTableReferenceKind::kJoin:
      return BuildJoin(reference, where_keys);
    case TTesselTableReferenceKind::kTable:
      break;
  }
  const std::string& database = reference.DatabaseName.empty() ? Context().DatabaseName : reference.DatabaseName;
  return std::make_unique<TTesselAOTable>(*Context().Environment, database, RequestLive(), reference.InMemory,
                                          reference.TableName, reference.Alias);
}

std::unique_ptr<TTesselAO> TTesselSQLSelect::BuildJoin(TTesselTableReference& reference, bool where_keys) {
  auto type = static_cast<TTesselJoinType>(reference.JoinKind);
  // A WHERE equality taken as a key below the side an outer join fills
  // with nulls would decide which rows are null-extended, where it has to
  // filter the joined rows (which then fail it on their nulls).
  const bool inner = type == TTesselJoinType::kInner || type == TTesselJoinType::kCross;
  std::unique_ptr<TTesselAO> left =
      BuildReference(*reference.Left, where_keys && (inner || type == TTesselJoinType::kLeft));
  std::unique_ptr<TTesselAO> right =
      BuildReference(*reference.Right, where_keys && (inner || type == TTesselJoinType::kRight));
  TTesselFields first;
  TTesselFields second;
  if (!reference.Natural && !reference.UsingColumns.empty()) {
    const auto qualifier = [](const TTesselTableReference& side) {
      return side.Kind == TTesselTableReferenceKind::kJoin ? std::string() : side.Alias.empty() ? side.TableName : side.Alias;
    };
    for (const std::string& column : reference.UsingColumns) {
      first.Add(qualifier(*reference.Left), column);
      second.Add(qualifier(*reference.Right), column);
    }
  } else if (!reference.Natural) {
    if (reference.OnCondition != nullptr) {
      ExtractJoinKeys(*reference.OnCondition, *left, *right, first, second);
    } else {
      for (TTesselTableReference* side : {reference.Left.get(), reference.Right.get()}) {
        if (side->OnCondition != nullptr) ExtractJoinKeys(*side->OnCondition, *left, *right, first, second);
      }
    }
    // An equality in WHERE is a join key only where it cannot change which
    // rows an outer join keeps: for inner and cross joins.
    if (inner && where_keys && where_condition_ != nullptr) {
      ExtractJoinKeys(*where_condition_, *left, *right, first, second);
    }
    if (type == TTesselJoinType::kCross && first.Count() > 0) type = TTesselJoinType::kInner;
  }
  auto join = std::make_unique<TTesselAOJoin>(std::move(left), &first, &second, reference.Natural, type,
                                              std::move(right));
  if (!reference.Natural && !reference.UsingColumns.empty()) join->MergePairColumns();
  TTesselExpression* on = reference.OnCondition.get();
  if (on == nullptr || on->IsEmpty()) return join;
  if (type == TTesselJoinType::kInner || type == TTesselJoinType::kCross) {
    PushConditions(*on, *join, false);
    return join;
  }
  // The rest of an outer join's ON decides which rows are partners; moving
  // it into an input would drop rows of the preserved side.
  TTesselExprNode& root = *on->Root();
  if (root.Operator() != tessel_op::kAnd) {
    if (join->CanEvaluate(root)) join->SetMatchCondition(std::make_unique<TTesselExpression>(on->TakeRoot()));
    return join;
  }
  for (std::int32_t child = 0; child < root.ChildCount();) {
    if (join->CanEvaluate(root.Child(child))) {
      join->SetMatchCondition(std::make_unique<TTesselExpression>(root.TakeChild(child)));
    } else {
      ++child;
    }
  }
  if (root.ChildCount() == 0) on->TakeRoot();
  return join;
}

void TTesselSQLSelect::PlaceLeftoverOn(TTesselTableReference& reference, TTesselAO& tree) {
  if (reference.Kind != TTesselTableReferenceKind::kJoin) return;
  PlaceLeftoverOn(*reference.Left, tree);
  PlaceLeftoverOn(*reference.Right, tree);
  if (reference.OnCondition == nullptr || reference.OnCondition->IsEmpty()) return;
  PushConditions(*reference.OnCondition, tree, false);
  if (!reference.OnCondition->IsEmpty()) throw ETesselException(kConditionNotApplicable30144);
}

std::unique_ptr<TTesselAO> TTesselSQLSelect::BuildSubQuery(const TTesselTableReference& reference) {
  // The rebuilt text is parsed as a query of its own, by the same rules
  // (tokens left after its grammar are refused), over the same parameters.
  const TTesselSubQueryNesting nesting;
  auto lexer = std::make_unique<TTesselLexer>(reference.SubQueryText, Context().Params);
  if (!lexer->NextStatement()) {
    throw ETesselException(kSubQueryInvalid11656, {reference.SubQueryText});
  }
  std::unique_ptr<TTesselSQLUnion> query = TTesselSQLCommand::Create<TTesselSQLUnion>(*lexer, Context());
  TToken left;
  if (lexer->GetCurrentToken(left)) {
    throw ETesselException(kTokenAfterStatement30941, {left.Text, left.Line, left.Column});
  }
  std::unique_ptr<TTesselAO> tree = query->BuildOperatorTree();
  sub_queries_.push_back({std::move(lexer), std::move(query)});
  return std::make_unique<TTesselAOTable>(std::move(tree), reference.Alias, reference.SubQueryText);
}

std::unique_ptr<TTesselAO> TTesselSQLSelect::BuildOperatorTree() {
  std::unique_ptr<TTesselAO> tree = BuildFromTree();
  bool grouping = group_fields_.Count() > 0;
  if (!select_all_) {
    for (const TTesselSelectListItem& item : select_list_) {
      if (item.IsExpression && item.Expression != nullptr && item.Expression->HasAggregate()) grouping = true;
    }
  }
  if (where_condition_ != nullptr) PushConditions(*where_condition_, *tree, false);
  if (grouping) tree = std::make_unique<TTesselAOGroupBy>(std::move(tree), &group_fields_);
  // The table operator's own materialisation applies neither TOP nor an
  // INTO target: a wrapper over it materialises through the common path.
  const bool needs_wrapper = top_count_ >= 0 || into_given_;
  if (needs_wrapper && tree->IsTableOperator()) tree = std::make_unique<TTesselAOSQLTopRowCount>(std::move(tree));
  if (top_count_ >= 0) tree->SetTopRows(top_first_, top_count_);
  std::vector<TTesselSelectListItem> star_items;
  if (select_all_ && join_order_changed_ && StarItemsInFromOrder(star_items)) {
    // The joins run in another order than FROM names the tables: "*" lists
    // the columns table by table in the FROM order all the same.
    tree->SetProjection(std::span(star_items), distinct_);
  } else {
    tree->SetProjection(select_all_ ? std::span<TTesselSelectListItem>() : std::span(select_list_), distinct_);
  }
  // HAVING filters the rows of the top operator as a whole, also without
  // GROUP BY (where it used to be dropped, returning every row); a column it
  // names that the operator lacks fails when the filter is bound.
  if (having_condition_ != nullptr) tree->SetFilter(std::move(having_condition_));
  if (!orders_its_query_ || top_count_ >= 0) ApplyOrderBy(*tree);
  if (where_condition_ != nullptr) {
    PushConditions(*where_condition_, *tree, false);
    if (!where_condition_->IsEmpty()) {
      throw ETesselException(kConditionNotApplicable30144);
    }
  }
  PlanAccessPaths(*tree);
  return tree;
}

std::int32_t TTesselSQLSelect::AliasedColumn(const TTesselAO& tree, const TTesselSortKey& key) const {
  if (select_all_ || !key.TableName.empty()) return -1;
  const std::vector<std::int32_t>& projection = tree.Projection();
  for (std::size_t item = 0; item < select_list_.size(); ++item) {
    // A star before the item spreads over columns of its own.
    if (select_list_[item].IsStar || item >= projection.size()) return -1;
    if (!select_list_[item].Alias.empty() && SameName(select_list_[item].Alias, key.FieldName)) {
      return projection[item];
    }
  }
  return -1;
}

std::int32_t TTesselSQLSelect::NumberedColumn(const TTesselAO& tree, std::int32_t column_no) {
  const std::vector<std::int32_t>& projection = tree.Projection();
  if (column_no < 1 || static_cast<std::size_t>(column_no) > projection.size()) return -1;
  return projection[static_cast<std::size_t>(column_no) - 1];
}

void TTesselSQLSelect::ApplyOrderBy(TTesselAO& tree) {
  if (sort_keys_.empty() && order_index_name_.empty()) return;
  const bool make_visible = dynamic_cast<TTesselAOGroupBy*>(&tree) == nullptr;
  std::string fields;
  std::string descending;
  std::string no_case;
  std::vector<std::string> ordered;
  auto append = [](std::string& list, const std::string& name) {
    if (!list.empty()) list += ';';
    list += name;
  };
  for (const TTesselSortKey& key : sort_keys_) {
    const std::string name = key.ColumnNo >= 0 || key.FieldName.empty()
                                 ? tree.GetOrderByColumnName(key.ColumnNo)
                                 : key.FieldName;
    std::vector<std::int32_t> found;
    const std::int32_t chosen = key.ColumnNo < 0 ? AliasedColumn(tree, key) : NumberedColumn(tree, key.ColumnNo);
    if (chosen >= 0) {
      found.push_back(chosen);
    } else {
      const std::int32_t count = tree.FindFields(name, key.TableName, false, &found, make_visible);
      if (count == 0 || found.empty()) throw ETesselException(kOrderByColumnNotFound30195, {name});
      // A name two inputs have is refused as in every other clause, not
      // taken from the first of them.
      if (count > 1) {
        throw ETesselException(kOperatorFieldAmbiguous30197,
                               {key.TableName.empty() ? name : key.TableName + "." + name});
      }
    }
    const std::string field_name = tree.GetFieldName(found.front(), true);
    // A column named again (as another result column) adds nothing to the
    // order, and its direction must not replace the earlier key's.
    if (std::find(ordered.begin(), ordered.end(), field_name) != ordered.end()) continue;
    ordered.push_back(field_name);
    append(fields, field_name);
    if (key.Descending) append(descending, field_name);
    if (key.NoCase) append(no_case, field_name);
  }
  tree.SetOrderBy(fields, descending, true, no_case);
}
