// TTesselSelectParser: the grammar of one SELECT. It reads the statement's
// tokens and gives its clauses as written (TTesselSelectSyntax); binding
// their names and building the operator tree are the statement's.
//
// Grammar, clauses in this fixed order (an absent optional clause is
// skipped):
//   SELECT [ALL | DISTINCT] [TOP n [, first]]
//     "*" | item {"," item}         item: value [[AS] alias]
//   [INTO [MEMORY] [database "."] table]
//   FROM reference {"," reference}
//   [WHERE condition] [GROUP BY column {"," column}] [HAVING condition]
//   [ORDER BY INDEX name | key [ASC | DESC] [NOCASE] {"," key ...}]
// A reserved word directly after an item is never its alias. The parse
// ends at the first token no clause takes; that token is left current (the
// processor refuses it, so "ORDER BY a LIMIT 2" is an error, not all rows).
// A sub-query in FROM is kept as its rebuilt text, parsed when it is built.
//
// Ownership: the lexer and the scope are borrowed and outlive the parser.
// Thread safety: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_PARSER_SELECT_PARSER_H
#define MIROL_SQLENGINE_SQL_PARSER_SELECT_PARSER_H

#include <memory>
#include <string>

#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/lexer/sql_params.h"
#include "sqlengine/sql/parser/select_syntax.h"
#include "sqlengine/sql/parser/table_reference.h"
#include "sqlengine/sql/parser/token_reader.h"

// What a table reference takes from the query that runs the statement.
struct TTesselParseScope {
  const TTesselSQLParams* Params = nullptr;  // may be null; borrowed
  std::string DatabaseName;                  // of a table written without one
  std::string SessionName;
  bool InMemory = false;                     // the query works in memory
};

class TTesselSelectParser : public TTesselTokenReader {
 public:
  TTesselSelectParser(TTesselLexer& lexer, const TTesselParseScope& scope);

  // The SELECT at the lexer's current token (30155 at the end, 30156 on
  // another word); the lexer stands on the first token after it.
  TTesselSelectSyntax Parse();

 private:
  // ---- One clause each ----------------------------------------------------------
  void ParseTop();
  void ParseSelectList();
  void ParseSelectItem(bool first);
  // Reads the current item when it is a lone column name; false (nothing
  // read) otherwise.
  bool ReadLoneColumn();
  void ParseInto();
  void ParseFrom();
  void ParseGroupBy();
  void ParseOrderBy();
  void ParseSortKey(bool first);
  // A search condition from the current token (30943 when none).
  std::unique_ptr<TTesselExpression> ParseCondition();

  // ---- Table references ---------------------------------------------------------------------
  // A reference with the joins that follow it; null when the current token
  // starts none (the caller names its own error).
  std::unique_ptr<TTesselTableReference> ParseTableReference();
  // A table, a sub-query or a parenthesised reference, without the joins
  // that follow it.
  std::unique_ptr<TTesselTableReference> ParseTablePrimary();
  // Whether the current token is a join kind word (CROSS ... FULL).
  bool AtJoinKind() const;
  std::unique_ptr<TTesselTableReference> ParseNamedTable();
  std::unique_ptr<TTesselTableReference> ParseSubQuery();
  // [[AS] alias] after a table or sub-query (`as_code` for AS without a name).
  void ParseReferenceAlias(TTesselTableReference& reference, const TTesselError& as_code);
  void ParseJoins(TTesselTableReference& reference);
  // The join kind words before JOIN; false when the token starts no join.
  bool ParseJoinKind(TTesselJoinKind& kind, bool& natural);
  // After a join kind word: the next token must be a reserved word.
  void ExpectReservedAfter(const TTesselError& code);


  const TTesselParseScope& scope_;
  TTesselSelectSyntax syntax_;
};

#endif  // MIROL_SQLENGINE_SQL_PARSER_SELECT_PARSER_H
