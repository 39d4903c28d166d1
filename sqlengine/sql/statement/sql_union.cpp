// The query-expression grammar over SELECT leaves.
#include "sqlengine/sql/statement/sql_union.h"

#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_union.h"
#include "sqlengine/sql/operator/fields.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/statement_words.h"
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
    ExpectNextToken();
    std::unique_ptr<TTesselQueryExprNode> node = ParseQueryExpression();
    if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    return node;
  }
  if (!IsWord(w::kSelect)) RaiseExpected(kQueryPrimary30194, "SELECT");
  auto node = std::make_unique<TTesselQueryExprNode>();
  node->Select = TTesselSQLCommand::Create<TTesselSQLSelect>(Lexer(), Context());
  ReadCurrentToken();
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
  if (node.Kind == TTesselQueryExprKind::kSelect) {
    node.Select->SetRequestLive(RequestLive());
    return node.Select->BuildOperatorTree();
  }
  std::unique_ptr<TTesselAO> left = BuildNode(*node.Left);
  std::unique_ptr<TTesselAO> right = BuildNode(*node.Right);
  TTesselFields by;
  for (const std::string& column : node.CorrespondingColumns) by.Add(std::string(), column);
  TTesselSetOperation operation = TTesselSetOperation::kUnion;
  if (node.Kind == TTesselQueryExprKind::kExcept) operation = TTesselSetOperation::kExcept;
  if (node.Kind == TTesselQueryExprKind::kIntersect) operation = TTesselSetOperation::kIntersect;
  const bool by_given = node.Corresponding && !node.CorrespondingColumns.empty();
  return std::make_unique<TTesselAOUnion>(std::move(left), by_given ? &by : nullptr, !node.All, node.Corresponding,
                                          operation, std::move(right));
}
