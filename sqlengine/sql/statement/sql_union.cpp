// The query-expression grammar over SELECT leaves.
#include "sqlengine/sql/statement/sql_union.h"

#include <algorithm>

#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_union.h"
#include "sqlengine/sql/operator/fields.h"
#include "sqlengine/sql/planner/order_keys.h"
#include "sqlengine/sql/planner/set_columns.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/sql/statement/sub_query_runner.h"
#include "sqlengine/storage/base/exception.h"

namespace w = statement_word;
using K = TTokenKind;

void TTesselQueryExprNode::Combine(TTesselQueryExprKind kind, std::unique_ptr<TTesselQueryExprNode> right,
                                   std::vector<std::string> corresponding_columns, bool corresponding, bool all) {
  auto left = std::make_unique<TTesselQueryExprNode>();
  left->Kind = Kind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->CorrespondingColumns = std::move(CorrespondingColumns);
  left->Select = std::move(Select);
  Kind = kind;
  Left = std::move(left);
  Right = std::move(right);
  All = all;
  Corresponding = corresponding;
  CorrespondingColumns = std::move(corresponding_columns);
}

TTesselQueryExprNode::~TTesselQueryExprNode() {
  std::vector<std::unique_ptr<TTesselQueryExprNode>> pending;
  if (Left != nullptr) pending.push_back(std::move(Left));
  if (Right != nullptr) pending.push_back(std::move(Right));
  while (!pending.empty()) {
    std::unique_ptr<TTesselQueryExprNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->Left != nullptr) pending.push_back(std::move(node->Left));
    if (node->Right != nullptr) pending.push_back(std::move(node->Right));
  }
}

TTesselSQLUnion::TTesselSQLUnion(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCursorCommand(lexer, context) {}

namespace {

// The SELECTs of a query in the order they are written; a walk with a
// stack of its own, as a long chain of UNIONs is a deep tree.
std::vector<const TTesselSQLSelect*> SelectsInOrder(const TTesselQueryExprNode& root) {
  std::vector<const TTesselSQLSelect*> selects;
  std::vector<const TTesselQueryExprNode*> pending = {&root};
  while (!pending.empty()) {
    const TTesselQueryExprNode* node = pending.back();
    pending.pop_back();
    if (node->Kind == TTesselQueryExprKind::kSelect) {
      selects.push_back(node->Select.get());
    } else {
      pending.push_back(node->Right.get());
      pending.push_back(node->Left.get());
    }
  }
  return selects;
}

}  // namespace

void TTesselSQLUnion::Parse() {
  ReadCurrentToken();
  root_ = ParseQueryExpression();
  ReadCurrentToken();
  // The first SELECT's INTO takes the rows of the whole query, as its
  // result is made straight into that table; an INTO in a later SELECT
  // names nothing the query makes, and is refused rather than dropped.
  const std::vector<const TTesselSQLSelect*> selects = SelectsInOrder(*root_);
  for (std::size_t i = 1; i < selects.size(); ++i) {
    if (selects[i]->IntoGiven()) {
      throw ETesselException(kIntoNotInFirstSelect30944, {selects[i]->IntoLine(), selects[i]->IntoColumn()});
    }
  }
  const TTesselSQLSelect& first = *selects.front();
  SetIntoTarget(first.IntoTableName(), first.IntoDatabaseName());
  SetInMemory(first.IntoMemory());
}

std::unique_ptr<TTesselQueryExprNode> TTesselSQLUnion::ParseQueryExpression() {
  std::unique_ptr<TTesselQueryExprNode> node = ParseQueryTerm();
  while (IsWord(w::kUnion) || IsWord(w::kExcept) || IsWord(w::kMinus)) {
    ParseSetOperation(*node, IsWord(w::kUnion) ? TTesselQueryExprKind::kUnion : TTesselQueryExprKind::kExcept, false);
  }
  if (node->Kind != TTesselQueryExprKind::kSelect) {
    // The last SELECT outside parentheses is the right operand of the
    // right operands down from here.
    const TTesselQueryExprNode* last = node.get();
    while (last->Kind != TTesselQueryExprKind::kSelect && !last->Right->Parenthesised) last = last->Right.get();
    if (last->Kind == TTesselQueryExprKind::kSelect && last->Select->HasOrderBy()) {
      last->Select->SetOrdersItsQuery();
      node->OrderedBy = last->Select.get();
    }
  }
  return node;
}

std::unique_ptr<TTesselQueryExprNode> TTesselSQLUnion::ParseQueryTerm() {
  std::unique_ptr<TTesselQueryExprNode> node = ParseQueryPrimary();
  while (IsWord(w::kIntersect)) ParseSetOperation(*node, TTesselQueryExprKind::kIntersect, true);
  return node;
}

void TTesselSQLUnion::ParseSetOperation(TTesselQueryExprNode& node, TTesselQueryExprKind kind, bool term_level) {
  ExpectNextToken();
  bool all = false;
  bool corresponding = false;
  std::vector<std::string> columns;
  if (IsWord(w::kAll)) {
    all = true;
    ExpectNextToken();
  }
  if (IsWord(w::kCorresponding)) {
    corresponding = true;
    ExpectNextToken();
    if (IsWord(w::kBy)) {
      ExpectNextToken();
      if (!IsKind(K::tktLeftParenthesis)) RaiseExpected(kCorrespondingParenthesis30193, "(");
      ExpectNextToken();
      ParseIdentifierList(columns);
      if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    }
  }
  std::unique_ptr<TTesselQueryExprNode> right = term_level ? ParseQueryPrimary() : ParseQueryTerm();
  node.Combine(kind, std::move(right), std::move(columns), corresponding, all);
}

std::unique_ptr<TTesselQueryExprNode> TTesselSQLUnion::ParseQueryPrimary() {
  if (IsKind(K::tktLeftParenthesis)) {
    // Each level of parentheses parses on the stack of the one around it.
    const TTesselSubQueryNesting nesting;
    ExpectNextToken();
    std::unique_ptr<TTesselQueryExprNode> node = ParseQueryExpression();
    if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    node->Parenthesised = true;
    return node;
  }
  if (!IsWord(w::kSelect)) RaiseExpected(kQueryPrimary30194, "SELECT");
  auto node = std::make_unique<TTesselQueryExprNode>();
  node->Select = TTesselSQLCommand::Create<TTesselSQLSelect>(Lexer(), Context());
  ReadCurrentToken();
  // Its ORDER BY would order a member of the query, whose rows the set
  // operation then takes in an order of its own.
  if (node->Select->HasOrderBy() &&
      (IsWord(w::kUnion) || IsWord(w::kExcept) || IsWord(w::kMinus) || IsWord(w::kIntersect))) {
    RaiseAtPosition(kOrderByInsideQuery30970);
  }
  return node;
}

void TTesselSQLUnion::Prepare() {
  if (root_->Select != nullptr) root_->Select->Prepare();
  for (TTesselQueryExprNode* child : {root_->Left.get(), root_->Right.get()}) {
    if (child != nullptr && child->Select != nullptr) child->Select->Prepare();
  }
}

void TTesselSQLUnion::Release() {
  if (root_->Select != nullptr) root_->Select->Release();
  for (TTesselQueryExprNode* child : {root_->Left.get(), root_->Right.get()}) {
    if (child != nullptr && child->Select != nullptr) child->Select->Release();
  }
}

std::unique_ptr<TTesselAO> TTesselSQLUnion::BuildOperatorTree() { return BuildNode(*root_); }

std::unique_ptr<TTesselAO> TTesselSQLUnion::BuildNode(TTesselQueryExprNode& node) {
  // Down the left operands to the first SELECT, then back up: each set
  // operation runs its operands as it is made, so the tree built stays
  // shallow however long the chain.
  std::vector<TTesselQueryExprNode*> chain;
  TTesselQueryExprNode* leftmost = &node;
  while (leftmost->Kind != TTesselQueryExprKind::kSelect) {
    chain.push_back(leftmost);
    leftmost = leftmost->Left.get();
  }
  leftmost->Select->SetRequestLive(RequestLive());
  std::unique_ptr<TTesselAO> tree = leftmost->Select->BuildOperatorTree();
  for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
    std::unique_ptr<TTesselAO> right = BuildNode(*(*step)->Right);
    tree = BuildSetOperation(**step, std::move(tree), std::move(right));
  }
  return tree;
}

std::unique_ptr<TTesselAO> TTesselSQLUnion::BuildSetOperation(TTesselQueryExprNode& node,
                                                              std::unique_ptr<TTesselAO> left,
                                                              std::unique_ptr<TTesselAO> right) {
  TTesselSetOperation operation = TTesselSetOperation::kUnion;
  if (node.Kind == TTesselQueryExprKind::kExcept) operation = TTesselSetOperation::kExcept;
  if (node.Kind == TTesselQueryExprKind::kIntersect) operation = TTesselSetOperation::kIntersect;
  const bool by_given = node.Corresponding && !node.CorrespondingColumns.empty();
  auto tree = std::make_unique<TTesselAOUnion>(
      std::move(left),
      PairSetColumns(node.Corresponding, by_given ? std::optional(node.CorrespondingColumns) : std::nullopt),
      !node.All, operation, std::move(right));
  if (node.OrderedBy != nullptr) ApplyQueryOrder(node.OrderedBy->SortKeys(), *tree);
  return tree;
}

void TTesselSQLUnion::ApplyQueryOrder(const std::vector<TTesselSortKey>& keys, TTesselAO& tree) {
  std::vector<TTesselOrderKey> bound = BindQueryOrder(tree, keys);
  if (!bound.empty()) tree.SetOrderBy(std::move(bound), true);
}
