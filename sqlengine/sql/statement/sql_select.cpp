// A SELECT's clauses taken from its grammar, and its operator tree.
#include "sqlengine/sql/statement/sql_select.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/text/text_case.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_group_by.h"
#include "sqlengine/sql/operator/ao_join.h"
#include "sqlengine/sql/operator/ao_table.h"
#include "sqlengine/sql/operator/ao_top_row_count.h"
#include "sqlengine/sql/planner/access_planner.h"
#include "sqlengine/sql/planner/binder.h"
#include "sqlengine/sql/planner/join_keys.h"
#include "sqlengine/sql/planner/join_order.h"
#include "sqlengine/sql/planner/order_keys.h"
#include "sqlengine/sql/planner/push_conditions.h"
#include "sqlengine/sql/planner/select_aliases.h"
#include "sqlengine/sql/statement/sql_union.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/sub_query_runner.h"
#include "sqlengine/storage/base/exception.h"

TTesselSQLSelect::TTesselSQLSelect(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCursorCommand(lexer, context) {}

TTesselSQLSelect::~TTesselSQLSelect() = default;

// ---- Clauses -----------------------------------------------------------------------------------

void TTesselSQLSelect::Parse() {
  const TTesselParseScope scope{Context().Params, Context().DatabaseName, Context().SessionName, Context().InMemory};
  TakeClauses(TTesselSelectParser(Lexer(), scope).Parse());
  ReadCurrentToken();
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

void TTesselSQLSelect::TakeClauses(TTesselSelectSyntax syntax) {
  distinct_ = syntax.Distinct;
  top_count_ = syntax.TopCount;
  top_first_ = syntax.TopFirst;
  select_all_ = syntax.SelectAll;
  select_list_ = std::move(syntax.SelectList);
  if (syntax.IntoMemory) SetInMemory(true);
  if (syntax.IntoGiven) {
    into_given_ = true;
    into_line_ = syntax.IntoLine;
    into_column_ = syntax.IntoColumn;
    SetIntoTarget(std::move(syntax.IntoTable), std::move(syntax.IntoDatabase));
  }
  table_references_ = std::move(syntax.TableReferences);
  where_condition_ = std::move(syntax.WhereCondition);
  for (auto& [table_name, field_name] : syntax.GroupColumns) group_fields_.Add(std::move(table_name), std::move(field_name));
  having_condition_ = std::move(syntax.HavingCondition);
  sort_keys_ = std::move(syntax.SortKeys);
  order_index_name_ = std::move(syntax.OrderIndexName);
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

// ---- The operator tree -------------------------------------------------------------------------

std::unique_ptr<TTesselAO> TTesselSQLSelect::BuildFromTree() {
  std::vector<std::unique_ptr<TTesselAO>> inputs;
  for (const auto& reference : table_references_) inputs.push_back(BuildReference(*reference, true));
  // A long list files WHERE's equalities by the inputs they name once: each
  // join then looks only at those that can be its keys, not at all that are
  // left (which made planning a list of N inputs cost N^2).
  std::unique_ptr<TTesselWhereJoinKeys> where_keys;
  if (inputs.size() > 2 && where_condition_ != nullptr) {
    std::vector<TTesselAO*> all;
    for (const auto& input : inputs) all.push_back(input.get());
    where_keys = std::make_unique<TTesselWhereJoinKeys>(*where_condition_, all);
  }
  const std::vector<std::size_t> order = JoinOrder(inputs);
  join_order_changed_ = !std::is_sorted(order.begin(), order.end());
  if (where_keys != nullptr) where_keys->Arrange(order);
  std::unique_ptr<TTesselAO> tree = std::move(inputs[order.front()]);
  for (std::size_t step = 1; step < order.size(); ++step) {
    std::unique_ptr<TTesselAO> right = std::move(inputs[order[step]]);
    TTesselFields first;
    TTesselFields second;
    std::int32_t pairs = 0;
    if (where_keys != nullptr) {
      pairs = where_keys->Extract(step, *tree, *right, first, second);
    } else if (where_condition_ != nullptr) {
      pairs = ExtractJoinKeys(*where_condition_, *tree, *right, first, second);
    }
    const TTesselJoinType type = pairs > 0 ? TTesselJoinType::kInner : TTesselJoinType::kCross;
    tree = TTesselBinder::Join(std::move(tree), &first, &second, false, type, std::move(right));
  }
  if (where_keys != nullptr) where_keys->Finish();
  for (const auto& reference : table_references_) PlaceLeftoverOn(*reference, *tree);
  return tree;
}

namespace {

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
    const auto named = std::count_if(names.begin(), names.end(), [&](const std::string& name) { return AnsiSameText(name, qualifier); });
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
  std::vector<TTesselAO*> scope;
  for (const auto& input : inputs) scope.push_back(input.get());
  // A star list over joins in another order has to name its tables to keep
  // the FROM order (only three inputs or more with a WHERE are reordered).
  bool keep_from_order = false;
  if (select_all_ && inputs.size() >= 3 && where_condition_ != nullptr && !where_condition_->IsEmpty()) {
    std::vector<TTesselSelectListItem> star_items;
    keep_from_order = group_fields_.Count() > 0 || !StarItemsInFromOrder(star_items);
  }
  return ChooseJoinOrder(scope, keep_from_order ? nullptr : where_condition_.get());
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
  std::unique_ptr<TTesselAOJoin> join =
      TTesselBinder::Join(std::move(left), &first, &second, reference.Natural, type, std::move(right));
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
    if (TTesselBinder::BindsWholly(*join, root)) {
      TTesselBinder::MatchCondition(*join, std::make_unique<TTesselExpression>(on->TakeRoot()));
    }
    return join;
  }
  for (std::int32_t child = 0; child < root.ChildCount();) {
    if (TTesselBinder::BindsWholly(*join, root.Child(child))) {
      TTesselBinder::MatchCondition(*join, std::make_unique<TTesselExpression>(root.TakeChild(child)));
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
    throw ETesselException(kTokenAfterStatement30941, {left.Text.View(), left.Line, left.Column});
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
  if (grouping) tree = TTesselBinder::GroupBy(std::move(tree), &group_fields_);
  // The table operator's own materialisation applies neither TOP nor an
  // INTO target: a wrapper over it materialises through the common path.
  const bool needs_wrapper = top_count_ >= 0 || into_given_;
  if (needs_wrapper && tree->IsTableOperator()) tree = std::make_unique<TTesselAOSQLTopRowCount>(std::move(tree));
  if (top_count_ >= 0) tree->SetTopRows(top_first_, top_count_);
  std::vector<TTesselSelectListItem> star_items;
  if (select_all_ && join_order_changed_ && StarItemsInFromOrder(star_items)) {
    // The joins run in another order than FROM names the tables: "*" lists
    // the columns table by table in the FROM order all the same.
    TTesselBinder::Project(*tree, std::span(star_items), distinct_);
  } else {
    TTesselBinder::Project(*tree, select_all_ ? std::span<TTesselSelectListItem>() : std::span(select_list_),
                           distinct_);
  }
  // HAVING filters the rows of the top operator as a whole, also without
  // GROUP BY (where it used to be dropped, returning every row); a column it
  // names that the operator lacks fails when the filter is bound.
  if (having_condition_ != nullptr) TTesselBinder::Filter(*tree, std::move(having_condition_));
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

void TTesselSQLSelect::ApplyOrderBy(TTesselAO& tree) {
  if (sort_keys_.empty() && order_index_name_.empty()) return;
  const std::span<const TTesselSelectListItem> items =
      select_all_ ? std::span<const TTesselSelectListItem>() : std::span<const TTesselSelectListItem>(select_list_);
  tree.SetOrderBy(BindSelectOrder(tree, sort_keys_, items), true);
}
