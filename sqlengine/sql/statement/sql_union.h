// TTesselSQLUnion: every query the processor runs, one SELECT or a tree of
// SELECTs joined by UNION, EXCEPT, MINUS and INTERSECT.
//
//   query expression: term {(UNION | EXCEPT | MINUS) [ALL] [CORRESPONDING
//                     [BY "(" names ")"]] term}
//   term:             primary {INTERSECT [ALL] [CORRESPONDING ...] primary}
//   primary:          "(" query expression [")"] | SELECT statement
//
// INTERSECT binds more tightly; operators of one level associate to the
// left. An ORDER BY after the last SELECT of a query expression (the whole
// query, or one in parentheses) orders that expression's result; that
// SELECT keeps it for itself only under a TOP, whose rows it chooses. An
// ORDER BY in a SELECT that a set operation follows is refused (30970)
// unless the SELECT stands in parentheses. Parentheses nest at most as
// deep as sub-queries (30070). The first SELECT's INTO target is the
// query's: the rows of the whole query are made into it; INTO in any later
// SELECT is refused (30944). Each set operation runs as one set operator
// over the trees of its operands; a chain of them is built along its left
// operands in a loop, as a long chain makes a deep tree.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SQL_UNION_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SQL_UNION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/statement/sql_cursor_command.h"
#include "sqlengine/sql/statement/sql_select.h"

enum class TTesselQueryExprKind : std::uint8_t { kSelect = 0, kUnion = 1, kExcept = 2, kIntersect = 3 };

// One node of a query expression: a SELECT leaf or a set operation.
class TTesselQueryExprNode {
 public:
  TTesselQueryExprNode() = default;
  TTesselQueryExprNode(const TTesselQueryExprNode&) = delete;
  TTesselQueryExprNode& operator=(const TTesselQueryExprNode&) = delete;
  // Frees the operands in a loop: a chain of many set operations is a tree
  // as deep as the chain is long.
  ~TTesselQueryExprNode();

  // The node's content moves into a new node that becomes Left; `right`
  // becomes the right operand; Select becomes none.
  void Combine(TTesselQueryExprKind kind, std::unique_ptr<TTesselQueryExprNode> right,
               std::vector<std::string> corresponding_columns, bool corresponding, bool all);

  TTesselQueryExprKind Kind = TTesselQueryExprKind::kSelect;
  std::unique_ptr<TTesselQueryExprNode> Left;   // operands of a set operation
  std::unique_ptr<TTesselQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::vector<std::string> CorrespondingColumns;  // the BY list
  std::unique_ptr<TTesselSQLSelect> Select;       // of a leaf
  bool Parenthesised = false;                     // written in parentheses
  // Of a set operation: the SELECT whose ORDER BY orders this expression's
  // result (its last, outside parentheses), or null.
  const TTesselSQLSelect* OrderedBy = nullptr;
};

class TTesselSQLUnion : public TTesselSQLCursorCommand {
 public:
  void Parse() override;
  void Prepare() override;
  void Release() override;
  std::unique_ptr<TTesselAO> BuildOperatorTree() override;

  const TTesselQueryExprNode& Root() const { return *root_; }

 private:
  friend class TTesselSQLCommand;
  TTesselSQLUnion(TTesselLexer& lexer, const TTesselStatementContext& context);

  std::unique_ptr<TTesselQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TTesselQueryExprNode> ParseQueryTerm();
  std::unique_ptr<TTesselQueryExprNode> ParseQueryPrimary();
  // [ALL] [CORRESPONDING [BY "(" names ")"]] and the right operand.
  void ParseSetOperation(TTesselQueryExprNode& node, TTesselQueryExprKind kind, bool term_level);
  std::unique_ptr<TTesselAO> BuildNode(TTesselQueryExprNode& node);
  // A set operation over the operators of its operands.
  // The ORDER BY keys over the result of a set operation: a number counts
  // its columns, a name is one of them (11395, 30195 when none).
  static void ApplyQueryOrder(const std::vector<TTesselSortKey>& keys, TTesselAO& tree);
  std::unique_ptr<TTesselAO> BuildSetOperation(TTesselQueryExprNode& node, std::unique_ptr<TTesselAO> left,
                                               std::unique_ptr<TTesselAO> right);

  std::unique_ptr<TTesselQueryExprNode> root_;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_UNION_H
