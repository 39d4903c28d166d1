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
// Time and depth. Backtracking alone re-reads a parenthesised operand once
// for every alternative around it, which doubles the work with each level
// of nesting. Since a production's outcome depends on the tokens from its
// start alone, a production that failed at a position is remembered and
// fails there again at once, and a primary that an alternative read and
// then gave up (a text constant the factor refuses, an operand the "||"
// after it hands to the string expression) is kept for the next alternative
// to take instead of reading it again. Nesting is limited to kMaxNesting
// levels: a level per parenthesis or function call (value, string and search
// expressions inside one another; some 10 KB of stack each in a sanitised
// build) and per chained multiplicative operator (each deepens the tree).
// Beyond, 30069 "Expression nested too deeply", so that neither the parser
// nor a walk of the tree it builds runs out of stack. Lists (OR and AND, "+" and "||"
// chains, IN lists) are read in loops into one node each, of any length.
//
// The lexer and the cursor are borrowed for the length of one parse.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_PARSER_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_PARSER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node.h"
#include "sqlengine/sql/expression/expr_node_sub_query.h"
#include "sqlengine/sql/lexer/lexer.h"

class TTesselExprNodeBoolean;

struct TTesselParseOptions {
  TTesselCursor* Cursor = nullptr;  // fields bind to it at once; null: bound later
  bool CaseInsensitive = false;     // copied into comparisons and LIKE
  bool PartialCompare = false;      // a text constant ending in "*" compares a prefix
  bool DistinctNulls = true;        // copied into comparisons
  // Where LASTAUTOINC finds its table: the owner's database and session.
  std::string DatabaseName = "MEMORY";
  std::string SessionName{};
  bool InMemory = true;
};

class TTesselExpressionParser {
 public:
  // Levels of nesting a parse accepts (see above); deep enough for any
  // written expression, shallow enough for the stack of a sanitised build.
  static constexpr std::int32_t kMaxNesting = 256;

  TTesselExpressionParser(TTesselLexer& lexer, const TTesselParseOptions& options);

  // A search condition (OR condition) from the current token; 30118 when
  // there is none.
  std::unique_ptr<TTesselExprNode> ParseCondition();
  // One value expression from the current token; 30136 when there is none.
  std::unique_ptr<TTesselExprNode> ParseValue();
  // See TTesselExpression::IsColumnNameToken.
  static bool IsColumnNameToken(const TToken& token);

 private:
  using TNode = std::unique_ptr<TTesselExprNode>;

  // ---- Token positions ----------------------------------------------------------
  std::int32_t Save() const { return lexer_.GetCurrentTokenIndex(); }
  void Restore(std::int32_t index);
  // Whether token_ is already the copy of the token at `index`: productions
  // that fail on their first token go back to where they started, and a
  // long literal there would be copied again for each of them.
  bool HoldsToken(std::int32_t index) const;
  void Next() { lexer_.GetNextToken(token_); }
  bool Is(TTokenKind kind) const { return token_.Kind == kind; }
  bool IsWord(std::int16_t id) const { return IsReservedWord(token_, id); }
  bool IsText(std::string_view text) const { return token_.Kind == TTokenKind::tktString && token_.Text == text; }
  // The next token, without moving.
  TToken Peek() const;
  // Raise `row` at the current token: "Token '<expected>' expected, but
  // '<token>' found at line, column"; the row's text with the token's text,
  // line and column; "Argument expected for function '<function>' at line,
  // column".
  [[noreturn]] void Expected(const TTesselError& row, std::string_view expected) const;
  [[noreturn]] void Raise(const TTesselError& row) const;
  [[noreturn]] void ArgumentExpected(const TTesselError& row, std::string_view function) const;

  // ---- Nesting and memo ------------------------------------------------------------
  // One more level of nesting for its lifetime (30069 beyond kMaxNesting).
  class TNesting {
   public:
    explicit TNesting(TTesselExpressionParser& parser, std::int32_t levels = 1);
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;
    ~TNesting() { parser_.depth_ -= levels_; }
    // One level more, for the rest of the lifetime.
    void Deepen();

   private:
    TTesselExpressionParser& parser_;
    std::int32_t levels_ = 0;
  };
  enum class TMemoProduction : std::uint8_t { kValue, kAdditive, kString, kPrimary };
  // Runs the production unless it failed at this position before; a
  // failure is remembered with the position and token where it stopped,
  // and a repeated one stops there again.
  TNode Memoised(TMemoProduction production, TNode (TTesselExpressionParser::*body)());
  // A node an alternative read from `start` and gives up: kept for the next
  // Primary at `start` when it is the node Primary last read there (a
  // primary reads the same node from the same tokens every time); freed
  // otherwise.
  void GiveBack(std::int32_t start, TNode node);
  struct TPrimaryRead;
  // The Primary last read at `start`; null when none was.
  const TPrimaryRead* PrimaryReadAt(std::int32_t start) const;

  // ---- Search conditions ----------------------------------------------------------
  TNode OrCondition();
  TNode AndCondition();
  TNode NotCondition();
  TNode TruthTest();
  TNode BooleanPrimary();
  // At a "(" in a search condition: whether it opens a value (an operand
  // of a predicate) rather than a parenthesised search condition.
  bool ParenthesisOpensValue();
  TNode Predicate();
  // After the tested operand: IS [NOT] NULL; [NOT] LIKE, BETWEEN or IN.
  TNode IsNullTest(TNode tested);
  TNode WordPredicate(TNode tested);
  TNode Operand();
  TNode Comparison(TNode left, std::uint8_t op);
  TNode InList(TNode tested, bool negated);
  // Reads an IN list of `items` whose every item is an integer written
  // out, signed or not, or NULL, into `node`'s sorted integers; false, the
  // place left anywhere within the list, when an item is of another kind.
  bool IntegerList(TTesselExprNodeBoolean& node, std::size_t items);
  TNode Exists();

  // ---- Value expressions ------------------------------------------------------------
  TNode ValueExpression();
  TNode ValueAlternatives();
  TNode Additive();
  TNode AdditiveTerms();
  TNode Term();
  TNode SignedFactor();
  TNode Factor();
  TNode Primary();
  TNode PrimaryAlternatives();
  TNode Constant();
  // The value of the number or quoted text at the current token.
  TTesselVariant Literal() const;
  TNode FieldReference();
  TNode SubQuery(TTesselSubQueryKind kind, TNode operand, bool negated);
  // A string expression as a function's argument: one level deeper.
  TNode StringExpression();
  // The same as an alternative of a value expression: at its level.
  TNode StringAlternative();
  TNode StringConcatenation();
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

  // Per parse: the memo of the productions (see the file comment).
  std::int32_t depth_ = 0;  // levels of nesting now open
  struct TFailure {
    std::int32_t index;                 // the token index where the try stopped
    std::optional<TToken> token;        // the token it held there, unless the lexer's own at index
  };
  std::unordered_map<std::uint64_t, TFailure> failed_;  // by production and start
  struct TPrimaryRead {
    const TTesselExprNode* node;  // identifies the node; not owned
    std::int32_t end;             // the index after its last token
  };
  // The last Primary read at each start, by its token index less first_token_
  // (node null where none was read): a parse reads forward from where it
  // began, and a map of its few primaries cost an allocation for each.
  std::vector<TPrimaryRead> primaries_;
  std::int32_t first_token_ = 0;  // the token index the parse began at
  struct TKept {
    TNode node;
    std::int32_t end;
  };
  std::unordered_map<std::int32_t, TKept> kept_;  // given back, by start
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_PARSER_H
