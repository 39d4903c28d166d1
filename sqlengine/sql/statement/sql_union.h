// TTesselSQLUnion: every query the processor runs, one SELECT or a tree of
// SELECTs joined by UNION, EXCEPT, MINUS and INTERSECT.
//
//   query expression: term {(UNION | EXCEPT | MINUS) [ALL] [CORRESPONDING
//                     [BY "(" names ")"]] term}
//   term:             primary {INTERSECT [ALL] [CORRESPONDING ...] primary}
//   primary:          "(" query expression [")"] | SELECT statement
//
// INTERSECT binds more tightly; operators of one level associate to the
// left. A leaf SELECT's clauses end the leaf, so an ORDER BY after the
// last SELECT belongs to that SELECT. The first SELECT's INTO target is the
// query's: the rows of the whole query are made into it; INTO in any later
// SELECT is refused (30944). Each set operation runs as one set operator
// over the trees of its operands.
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

  std::unique_ptr<TTesselQueryExprNode> root_;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_UNION_H
