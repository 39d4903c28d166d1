// TTesselSQLCommand: the base of every statement object; the token helpers
// all statement grammars share are its base (parser/token_reader.h).
//
// A statement is parsed while it is made (CreateCommand: construct, then
// Parse), so a parse error leaves no object. Parse reads from the
// processor's lexer, which stands on the statement's first token the
// command reads; when Parse returns, the lexer's current token is the first
// one the grammar did not use (the processor refuses any such token).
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
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/lexer/sql_params.h"
#include "sqlengine/sql/lexer/token.h"
#include "sqlengine/sql/parser/token_reader.h"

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

class TTesselSQLCommand : public TTesselTokenReader {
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

  const TTesselStatementContext& Context() const { return context_; }
  void SetRowsAffected(std::int32_t rows) { rows_affected_ = rows; }
  void SetInMemory(bool in_memory) { in_memory_ = in_memory; }

 private:
  const TTesselStatementContext& context_;   // the processor's
  std::int32_t rows_affected_ = 0;           // by the last Execute; 0 for statements returning rows
  bool in_memory_ = false;                   // MEMORY was written before the table's name
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_COMMAND_H
