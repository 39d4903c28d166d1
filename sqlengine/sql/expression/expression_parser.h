// The recursive-descent parser of search conditions and value expressions
// behind TTesselExpression's Parse and ParseValue. Each production
// remembers the current token index, tries to build its node, and on
// failure frees what it built and returns no node, so that the caller can
// restore the index and try the next alternative; errors are raised only
// where a production is committed (a keyword or symbol no other
// alternative can use has been read). The productions of function calls
// are in function_parser.cpp.
//
// After a parse the lexer's current token is the first one the expression
// did not use; the caller checks it against its own grammar.
//
// The lexer and the cursor are borrowed for the length of one parse.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_PARSER_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_PARSER_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sqlengine/sql/expression/expr_node.h"
#include "sqlengine/sql/expression/expr_node_sub_query.h"
#include "sqlengine/sql/parser/lexer.h"

struct TTesselParseOptions {
  TTesselCursor* Cursor = nullptr;  // fields bind to it at once; null: bound later
  bool CaseInsensitive = false;     // copied into comparisons and LIKE
  bool PartialCompare = false;      // a text constant ending in "*" compares a prefix
  bool DistinctNulls = true;        // copied into comparisons
  // Where LASTAUTOINC finds its table: the owner's database and session.
  std::string DatabaseName = "MEMORY";
  std::string SessionName;
  bool InMemory = true;
};

class TTesselExpressionParser {
 public:
  TTesselExpressionParser(TTesselLexer& lexer, const TTesselParseOptions& options);

  // A search condition (OR condition) from the current token; 30118 when
  // there is none.
  std::unique_ptr<TTesselExprNode> ParseCondition();
  // One value expression from the current token; 30136 when there is none.
  std::unique_ptr<TTesselExprNode> ParseValue();

 private:
  using TNode = std::unique_ptr<TTesselExprNode>;

  // ---- Token positions ----------------------------------------------------------
  std::int32_t Save() const { return lexer_.GetCurrentTokenIndex(); }
  void Restore(std::int32_t index) { lexer_.SetCurrentTokenIndex(index, token_); }
  void Next() { lexer_.GetNextToken(token_); }
  bool Is(TTokenKind kind) const { return token_.Kind == kind; }
  bool IsWord(std::int16_t id) const { return IsReservedWord(token_, id); }
  bool IsText(std::string_view text) const { return token_.Kind == TTokenKind::tktString && token_.Text == text; }
  // The next token, without moving.
  TToken Peek() const;
  // "Token '<expected>' expected, but '<token>' found at line, column".
  [[noreturn]] void Expected(std::int32_t code, std::string_view expected) const;
  [[noreturn]] void Raise(std::int32_t code, std::string_view format) const;
  [[noreturn]] void ArgumentExpected(std::int32_t code, std::string_view function) const;

  // ---- Search conditions ----------------------------------------------------------
  TNode OrCondition();
  TNode AndCondition();
  TNode NotCondition();
  TNode TruthTest();
  TNode BooleanPrimary();
  TNode Predicate();
  // After the tested operand: IS [NOT] NULL; [NOT] LIKE, BETWEEN or IN.
  TNode IsNullTest(TNode tested);
  TNode WordPredicate(TNode tested);
  TNode Operand();
  TNode Comparison(TNode left, std::uint8_t op);
  TNode InList(TNode tested, bool negated);
  TNode Exists();

  // ---- Value expressions ------------------------------------------------------------
  TNode ValueExpression();
  TNode Additive();
  TNode Term();
  TNode SignedFactor();
  TNode Factor();
  TNode Primary();
  TNode Constant();
  TNode FieldReference();
  TNode SubQuery(TTesselSubQueryKind kind, TNode operand, bool negated);
  TNode StringExpression();
  TNode StringPrimary();
  TNode BooleanConstant();
  TNode NullConstant();

  // ---- Function calls (function_parser.cpp) ----------------------------------------------
  TNode CountStar();
  TNode Aggregate();
  TNode Cast();
  TNode Position();
  TNode Length();
  TNode IsNullFunction();
  TNode LastAutoinc();
  TNode StringFunction();
  TNode ToStringFunction();
  TNode Substring();
  TNode ToBlob();
  TNode DateExpression();
  TNode ToDate();
  TNode DatePart();
  TNode MathFunction();

  TTesselLexer& lexer_;
  const TTesselParseOptions options_;
  TToken token_;  // a copy of the lexer's current token
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_PARSER_H
