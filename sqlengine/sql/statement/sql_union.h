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
//
// Memory. A query of a million SELECTs joined by UNION costs about its
// text: Parse reads the whole query, raising every error of its grammar,
// but keeps only its first term (the whole query when it is one); the
// operator tree is built from the statement's tokens read again, term by
// term, each term's set operation running as it is made, and a term's
// parsed SELECTs are freed once the operation above has taken its rows.
// The lexer must therefore stand on the query's statement, as it does
// while the processor runs it, when BuildOperatorTree is called.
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
  void Prepare() override {}
  void Release() override {}
  // Once per command: the SELECTs hand their clauses to the operators.
  std::unique_ptr<TTesselAO> BuildOperatorTree() override;

  // The whole query expression as the grammar reads it, read again from
  // the statement's tokens (see Memory above), for a caller that inspects
  // the reading; the lexer must stand on the query's statement.
  std::unique_ptr<TTesselQueryExprNode> ReadExpressionTree();

 private:
  friend class TTesselSQLCommand;
  TTesselSQLUnion(TTesselLexer& lexer, const TTesselStatementContext& context);

  // The current token is UNION, EXCEPT or MINUS.
  bool AtSetOperation() const;
  std::unique_ptr<TTesselQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TTesselQueryExprNode> ParseQueryTerm();
  std::unique_ptr<TTesselQueryExprNode> ParseQueryPrimary();
  // On the word of a set operation: it and [ALL] [CORRESPONDING [BY "("
  // names ")"]], into `step`, a node that describes the operation and
  // holds no operand.
  void ParseSetOperator(TTesselQueryExprNode& step);
  // Of an expression whose last term is `last`: the SELECT that ends it
  // outside parentheses when it has an ORDER BY, which then orders the
  // expression's result; null otherwise.
  static TTesselSQLSelect* OrderingSelect(const TTesselQueryExprNode& last);
  // Reads the query from rest_token_ on, running each further term's set
  // operation over `tree` (the first term's operators) as it is read.
  std::unique_ptr<TTesselAO> BuildFurtherTerms(std::unique_ptr<TTesselAO> tree);
  std::unique_ptr<TTesselAO> BuildNode(TTesselQueryExprNode& node);
  // A set operation over the operators of its operands.
  // The ORDER BY keys over the result of a set operation: a number counts
  // its columns, a name is one of them (11395, 30195 when none).
  static void ApplyQueryOrder(const std::vector<TTesselSortKey>& keys, TTesselAO& tree);
  std::unique_ptr<TTesselAO> BuildSetOperation(const TTesselQueryExprNode& node, std::unique_ptr<TTesselAO> left,
                                               std::unique_ptr<TTesselAO> right);

  // Set by Parse.
  std::int32_t first_token_ = 0;  // the query's first token in the lexer's statement
  std::int32_t rest_token_ = 0;   // the token after the first term
  bool one_term_ = true;          // no set operation follows the first term
  // The first term as read. Its operators, and those of the last term
  // built, may read their SELECTs' clauses until they ran, so both stay
  // with the command.
  std::unique_ptr<TTesselQueryExprNode> first_term_;
  std::unique_ptr<TTesselQueryExprNode> last_term_;
  // While Parse reads: the SELECTs read so far, and where the first later
  // one's INTO stands (30944, raised once the grammar read everything).
  bool checking_ = false;
  std::int32_t selects_read_ = 0;
  bool late_into_ = false;
  std::int32_t late_into_line_ = 0;
  std::int32_t late_into_column_ = 0;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_UNION_H
