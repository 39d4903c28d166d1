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

// The node changes in place, so the loops of ParseQueryExpression and ParseQueryTerm can call this
// once per operator on the same root. The old operation sinks one level to the left each time: A
// UNION B EXCEPT C ends as EXCEPT over (A UNION B) and C. The old fields must be moved out before
// the new ones are written over them.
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

// Operands are moved onto a heap list, so each node taken from it dies with Left and Right already
// null and its own destructor has nothing to descend into. The call stack stays flat whatever the
// depth.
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

void TTesselSQLUnion::Parse() {
  ReadCurrentToken();
  first_token_ = Lexer().GetCurrentTokenIndex();
  // While this is set, ParseQueryPrimary counts the SELECTs and records their INTO. It is off
  // again before the tokens are read a second time, so a second reading can't alter the target.
  checking_ = true;
  first_term_ = ParseQueryTerm();
  // For A UNION B INTERSECT C EXCEPT D the first term is A and this index points at UNION, where
  // BuildFurtherTerms starts again.
  rest_token_ = Lexer().GetCurrentTokenIndex();
  one_term_ = !AtSetOperation();
  // The further terms are read for their errors only, each freed as the
  // next is read: BuildOperatorTree reads them again.
  while (AtSetOperation()) {
    TTesselQueryExprNode step;
    ParseSetOperator(step);
    ParseQueryTerm();
  }
  checking_ = false;
  ReadCurrentToken();
  // The first SELECT's INTO takes the rows of the whole query, as its
  // result is made straight into that table; an INTO in a later SELECT
  // names nothing the query makes, and is refused rather than dropped.
  if (late_into_) throw ETesselException(kIntoNotInFirstSelect30944, {late_into_line_, late_into_column_});
  // Here the term is the whole query, so an ORDER BY that ends an INTERSECT chain orders the
  // chain's result. A lone SELECT orders its own rows, and with further terms BuildFurtherTerms
  // makes this choice for the last of them.
  if (one_term_ && first_term_->Kind != TTesselQueryExprKind::kSelect) {
    TTesselSQLSelect* last = OrderingSelect(*first_term_);
    if (last != nullptr) {
      last->SetOrdersItsQuery();
      first_term_->OrderedBy = last;
    }
  }
}

// INTERSECT is left out because ParseQueryTerm has consumed it by the time this is asked; counting
// it here would give it the precedence of UNION.
bool TTesselSQLUnion::AtSetOperation() const { return IsWord(w::kUnion) || IsWord(w::kExcept) || IsWord(w::kMinus); }

// Unlike Parse, this keeps every term in the tree it returns. It serves the inside of parentheses
// and ReadExpressionTree.
std::unique_ptr<TTesselQueryExprNode> TTesselSQLUnion::ParseQueryExpression() {
  std::unique_ptr<TTesselQueryExprNode> node = ParseQueryTerm();
  while (AtSetOperation()) {
    TTesselQueryExprNode step;
    ParseSetOperator(step);
    node->Combine(step.Kind, ParseQueryTerm(), std::move(step.CorrespondingColumns), step.Corresponding, step.All);
  }
  // Decided only after the loop, since the SELECT that ends the expression isn't known until no
  // set operation follows.
  if (node->Kind != TTesselQueryExprKind::kSelect) {
    TTesselSQLSelect* last = OrderingSelect(*node);
    if (last != nullptr) {
      last->SetOrdersItsQuery();
      node->OrderedBy = last;
    }
  }
  return node;
}

// In A UNION B INTERSECT C ORDER BY 1 the walk goes from UNION to INTERSECT to C and returns C. In
// A UNION (B ORDER BY 1) it stops at UNION, which is no SELECT, and the result is null. A
// parenthesised `last` isn't noticed here, so a caller that cares must test it first.
TTesselSQLSelect* TTesselSQLUnion::OrderingSelect(const TTesselQueryExprNode& last) {
  // The last SELECT outside parentheses is the right operand of the
  // right operands down from here.
  const TTesselQueryExprNode* node = &last;
  while (node->Kind != TTesselQueryExprKind::kSelect && !node->Right->Parenthesised) node = node->Right.get();
  if (node->Kind == TTesselQueryExprKind::kSelect && node->Select->HasOrderBy()) return node->Select.get();
  return nullptr;
}

std::unique_ptr<TTesselQueryExprNode> TTesselSQLUnion::ParseQueryTerm() {
  std::unique_ptr<TTesselQueryExprNode> node = ParseQueryPrimary();
  while (IsWord(w::kIntersect)) {
    TTesselQueryExprNode step;
    ParseSetOperator(step);
    node->Combine(step.Kind, ParseQueryPrimary(), std::move(step.CorrespondingColumns), step.Corresponding, step.All);
  }
  return node;
}

void TTesselSQLUnion::ParseSetOperator(TTesselQueryExprNode& step) {
  // Callers stand on a set operation's word, so what is neither UNION nor INTERSECT is EXCEPT or
  // MINUS, and both become kExcept.
  step.Kind = IsWord(w::kUnion)       ? TTesselQueryExprKind::kUnion
              : IsWord(w::kIntersect) ? TTesselQueryExprKind::kIntersect
                                      : TTesselQueryExprKind::kExcept;
  ExpectNextToken();
  if (IsWord(w::kAll)) {
    step.All = true;
    ExpectNextToken();
  }
  if (IsWord(w::kCorresponding)) {
    step.Corresponding = true;
    ExpectNextToken();
    if (IsWord(w::kBy)) {
      ExpectNextToken();
      if (!IsKind(K::tktLeftParenthesis)) RaiseExpected(kCorrespondingParenthesis30193, "(");
      ExpectNextToken();
      ParseIdentifierList(step.CorrespondingColumns);
      if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    }
  }
}

std::unique_ptr<TTesselQueryExprNode> TTesselSQLUnion::ParseQueryPrimary() {
  if (IsKind(K::tktLeftParenthesis)) {
    // Each level of parentheses parses on the stack of the one around it.
    const TTesselSubQueryNesting nesting;
    ExpectNextToken();
    std::unique_ptr<TTesselQueryExprNode> node = ParseQueryExpression();
    if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    // Stops OrderingSelect from reaching into the parentheses for an ORDER BY that belongs to the
    // inner expression.
    node->Parenthesised = true;
    return node;
  }
  if (!IsWord(w::kSelect)) RaiseExpected(kQueryPrimary30194, "SELECT");
  auto node = std::make_unique<TTesselQueryExprNode>();
  // The SELECT reads from the shared lexer and leaves it after its last clause, so this object's
  // current token has to be refreshed before it is tested.
  node->Select = TTesselSQLCommand::Create<TTesselSQLSelect>(Lexer(), Context());
  ReadCurrentToken();
  // Its ORDER BY would order a member of the query, whose rows the set
  // operation then takes in an order of its own.
  if (node->Select->HasOrderBy() &&
      (IsWord(w::kUnion) || IsWord(w::kExcept) || IsWord(w::kMinus) || IsWord(w::kIntersect))) {
    // A ORDER BY x UNION B ends up here. In (A ORDER BY x) UNION B the token after the SELECT is
    // the closing parenthesis, so the test doesn't match.
    RaiseAtPosition(kOrderByInsideQuery30970);
  }
  if (checking_) {
    const TTesselSQLSelect& select = *node->Select;
    // The count runs in text order through all parentheses, so the first SELECT written is the one
    // whose INTO becomes the query's.
    if (selects_read_ == 0) {
      SetIntoTarget(select.IntoTableName(), select.IntoDatabaseName());
      SetInMemory(select.IntoMemory());
    } else if (select.IntoGiven() && !late_into_) {
      late_into_ = true;
      late_into_line_ = select.IntoLine();
      late_into_column_ = select.IntoColumn();
    }
    ++selects_read_;
  }
  return node;
}

// Puts the lexer back where it stood, so a caller can inspect the tree between Parse and
// BuildOperatorTree.
std::unique_ptr<TTesselQueryExprNode> TTesselSQLUnion::ReadExpressionTree() {
  const std::int32_t resume = Lexer().GetCurrentTokenIndex();
  Lexer().MoveToToken(first_token_);
  ReadCurrentToken();
  std::unique_ptr<TTesselQueryExprNode> root = ParseQueryExpression();
  Lexer().MoveToToken(resume);
  ReadCurrentToken();
  return root;
}

std::unique_ptr<TTesselAO> TTesselSQLUnion::BuildOperatorTree() {
  std::unique_ptr<TTesselAO> tree = BuildNode(*first_term_);
  if (one_term_) return tree;
  return BuildFurtherTerms(std::move(tree));
}

std::unique_ptr<TTesselAO> TTesselSQLUnion::BuildFurtherTerms(std::unique_ptr<TTesselAO> tree) {
  const std::int32_t resume = Lexer().GetCurrentTokenIndex();
  Lexer().MoveToToken(rest_token_);
  ReadCurrentToken();
  // The term the last set operation made reads; the one before it ran
  // when that operation was made, and its operators went with their rows
  // into the result, so its SELECTs are read no more.
  std::unique_ptr<TTesselQueryExprNode> previous;
  while (AtSetOperation()) {
    TTesselQueryExprNode step;
    ParseSetOperator(step);
    std::unique_ptr<TTesselQueryExprNode> term = ParseQueryTerm();
    // No set operation after the term means it is the last one. Its ORDER BY goes on `step`,
    // because the result to be ordered is that of the operation joining this term to everything
    // before it.
    if (!AtSetOperation() && !term->Parenthesised) {
      TTesselSQLSelect* last = OrderingSelect(*term);
      if (last != nullptr) {
        last->SetOrdersItsQuery();
        step.OrderedBy = last;
      }
    }
    tree = BuildSetOperation(step, std::move(tree), BuildNode(*term));
    // Frees the term before this one; at most two further terms are held at a time.
    previous = std::move(term);
  }
  last_term_ = std::move(previous);
  Lexer().MoveToToken(resume);
  ReadCurrentToken();
  return tree;
}

// For A UNION B EXCEPT C the chain holds EXCEPT, then UNION, and A is the leftmost SELECT. Walking
// it backwards joins B by UNION first, then C by EXCEPT. Only right operands recurse, so the stack
// grows with nesting on the right and not with the length of the chain.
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

std::unique_ptr<TTesselAO> TTesselSQLUnion::BuildSetOperation(const TTesselQueryExprNode& node,
                                                              std::unique_ptr<TTesselAO> left,
                                                              std::unique_ptr<TTesselAO> right) {
  TTesselSetOperation operation = TTesselSetOperation::kUnion;
  if (node.Kind == TTesselQueryExprKind::kExcept) operation = TTesselSetOperation::kExcept;
  if (node.Kind == TTesselQueryExprKind::kIntersect) operation = TTesselSetOperation::kIntersect;
  // CORRESPONDING without BY passes no list at all, which keeps it distinct from a list of given
  // names.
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
  // With no bound keys the tree's order is left untouched.
  if (!bound.empty()) tree.SetOrderBy(std::move(bound), true);
}
