// TTesselSQLCommand: the base of every statement object, and the token
// helpers all statement parsers share.
//
// A statement is parsed while it is made (CreateCommand: construct, then
// Parse), so a parse error leaves no object. Parse reads from the
// processor's lexer, which stands on the statement's first token the
// command reads; when Parse returns, the lexer's current token is the first
// one the grammar did not use (the processor refuses any such token).
//
// Error messages name the offending token's text, line and column. At the
// end of a statement (no current token) the token copy keeps the text and
// position of the last token read, so "Unexpected end" and "... found"
// messages point at the last token.
//
// Ownership: the lexer and the context belong to the processor and outlive
// the command. Thread safety: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SQL_COMMAND_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SQL_COMMAND_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/parser/lexer.h"
#include "sqlengine/sql/parser/sql_params.h"
#include "sqlengine/sql/parser/token.h"

class TTesselAOEnvironment;
class TTesselCursor;
class TTesselDataSet;
class TTesselDatabase;

// What a statement asks of the query component that runs its text: the
// parameters, where table references without a database are looked up,
// and the query's live-result request.
struct TTesselStatementContext {
  static constexpr char kMemoryDatabaseName[] = "MEMORY";

  const TTesselSQLParams* Params = nullptr;  // may be null; borrowed
  std::string DatabaseName = kMemoryDatabaseName;
  std::string SessionName;                   // empty: the default session
  bool InMemory = true;                      // the query works in the memory database
  bool RequestLive = false;                  // the query asks for an editable result
  TTesselAOEnvironment* Environment = nullptr;  // where operator trees open their cursors; borrowed
  // The database component whose record events INSERT, UPDATE and DELETE
  // raise, naming EventSender (the running query); null: no events.
  TTesselDatabase* RecordEvents = nullptr;  // borrowed
  TTesselDataSet* EventSender = nullptr;    // borrowed
};

class TTesselSQLCommand {
 public:
  TTesselSQLCommand(const TTesselSQLCommand&) = delete;
  TTesselSQLCommand& operator=(const TTesselSQLCommand&) = delete;
  virtual ~TTesselSQLCommand() = default;

  // Makes a command of type T on the lexer and lets it parse itself.
  template <typename T>
  static std::unique_ptr<T> Create(TTesselLexer& lexer, const TTesselStatementContext& context) {
    std::unique_ptr<T> command(new T(lexer, context));
    command->Parse();
    return command;
  }

  // Reads the statement from the lexer. The base reads nothing.
  virtual void Parse() {}
  // Runs the parsed statement. `top_level` tells the statement's top
  // operator that its result is handed out; `read_only` receives whether
  // the result cursor may not be edited.
  virtual void Execute(bool top_level, bool request_live, bool& read_only) = 0;
  // The cursor of the result rows, or null; the command's.
  virtual TTesselCursor* GetResultCursor() { return nullptr; }

  std::int32_t RowsAffected() const { return rows_affected_; }
  // The statement named its table with the MEMORY keyword.
  bool InMemory() const { return in_memory_; }

 protected:
  TTesselSQLCommand(TTesselLexer& lexer, const TTesselStatementContext& context);

  // Copies the lexer's current token into Token(); false past the last.
  bool ReadCurrentToken();
  // Advances the lexer and copies its new current token; false at the end.
  bool ReadNextToken();
  // ReadNextToken with checks: at the end 30161 "Unexpected end"; a token
  // whose kind is not among `kinds` (when given) raises `row` with the
  // token's text, line and column.
  void ExpectNextToken(std::initializer_list<TTokenKind> kinds, const TTesselError& row);
  // ReadNextToken, raising 30161 "Unexpected end" at the end only.
  void ExpectNextToken() { ExpectNextToken({}, {}); }
  // Names separated by "," from the current token (10408, 10406); ends on
  // the first token after a name that is not ",".
  void ParseIdentifierList(std::vector<std::string>& list);

  // Raises `row` with the current token's text, line and column.
  [[noreturn]] void RaiseAtToken(const TTesselError& row) const;
  // Raises `row` ("Token '<expected>' expected, but '<token>' found at line,
  // column") with `expected`.
  [[noreturn]] void RaiseExpected(const TTesselError& row, std::string_view expected) const;
  // Raises `row` ("... at line, column") at the current token.
  [[noreturn]] void RaiseAtPosition(const TTesselError& row) const;

  bool IsWord(std::int16_t id) const { return IsReservedWord(token_, id); }
  bool IsKind(TTokenKind kind) const { return token_.Kind == kind; }
  bool AtEnd() const { return token_.Kind == TTokenKind::tktNone; }
  // A token that names something: plain, quoted, bracketed or back-quoted text.
  bool IsNameToken() const;
  // A name token or a reserved word.
  bool IsWordToken() const { return IsNameToken() || IsKind(TTokenKind::tktReservedWord); }
  // The text a message shows for the current token.
  std::string TokenText() const;

  TTesselLexer& Lexer() const { return lexer_; }
  const TToken& Token() const { return token_; }
  const TTesselStatementContext& Context() const { return context_; }
  void SetRowsAffected(std::int32_t rows) { rows_affected_ = rows; }
  void SetInMemory(bool in_memory) { in_memory_ = in_memory; }

 private:
  TTesselLexer& lexer_;                      // the processor's; positioned in the statement
  const TTesselStatementContext& context_;   // the processor's
  TToken token_;                             // copy of the lexer's current token
  TToken next_token_;                        // scratch of the reads, kept to reuse its text
  std::int32_t rows_affected_ = 0;           // by the last Execute; 0 for statements returning rows
  bool in_memory_ = false;                   // MEMORY was written before the table's name
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_COMMAND_H
