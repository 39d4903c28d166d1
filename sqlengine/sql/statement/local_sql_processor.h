// TTesselLocalSQLProcessor: runs the SQL text of one query component,
// statement by statement. It keeps the text, the flags the query sets and
// the number of rows the last run affected.
//
// Execute: the text is cut into statements at ";" by the lexer's rules
// (quotes, brackets and comments respected; statements without a token,
// such as the empty one between ";;", are skipped). Each statement is
// dispatched on its first keyword, parsed, checked for tokens its grammar
// left over (30941 names the first), executed, and its rows affected are
// added to a 64-bit total. The result is the cursor of the last statement:
// null when that statement returns no rows, even when an earlier one did.
// On a failure Execute stops at once: earlier statements keep their
// effects and the total holds their rows.
//
// A text that is one INSERT ... VALUES of literals and parameters is
// parsed once: while the text stays the same, the next Execute hands the
// new parameter values to the statement parsed before and runs it again,
// with the same effects, errors and rows affected as a new parse. A
// parameter that went missing or changed its kind makes it parse afresh.
//
// ReturnsRows answers, without running or binding anything, whether the
// last statement of the text would give a result cursor (it starts with
// SELECT or "("), so a query can refuse to open a DELETE before it deletes.
//
// Ownership: the processor owns its parameter list, the sessions its
// operator trees work in, and the command of the statement run last, whose
// result cursor the query reads; both live until the next Execute or the
// processor's end. The sessions come from those the engine keeps idle and
// go back there, connected, once the command and its cursors are gone. Thread safety: one thread at a
// time (the query's).
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_LOCAL_SQL_PROCESSOR_H
#define MIROL_SQLENGINE_SQL_STATEMENT_LOCAL_SQL_PROCESSOR_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sqlengine/sql/operator/operator_environment.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/lexer/sql_params.h"
#include "sqlengine/sql/statement/sql_command.h"

class TTesselCursor;
class TTesselQuery;
class TTesselSQLInsert;

class TTesselLocalSQLProcessor {
 public:
  // `query`, when given, owns the processor and outlives it.
  explicit TTesselLocalSQLProcessor(TTesselQuery* query = nullptr);
  TTesselLocalSQLProcessor(const TTesselLocalSQLProcessor&) = delete;
  TTesselLocalSQLProcessor& operator=(const TTesselLocalSQLProcessor&) = delete;
  ~TTesselLocalSQLProcessor();

  // Runs the text; the result cursor of the last statement, which stays the
  // processor's, or null. Memory that cannot be had, wherever the
  // statement asked for it, ends it with the engine's out-of-memory error
  // (30015), after the statement has undone its changes as for any failure.
  TTesselCursor* Execute();
  // Execute, dropping the result.
  void ExecSQL() { Execute(); }
  void SetSQL(std::string_view text) { SetSQL(std::make_shared<const std::string>(text)); }
  // The text shared with its owner, which then holds it once.
  void SetSQL(std::shared_ptr<const std::string> text) {
    sql_ = std::move(text);
    lexed_.reset();
  }
  const std::string& SQL() const { return *sql_; }

  TTesselQuery* Query() const { return query_; }
  bool ResultReadOnly() const { return result_read_only_; }
  void SetResultReadOnly(bool read_only) { result_read_only_ = read_only; }
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool live) { request_live_ = live; }
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool in_memory) { in_memory_ = in_memory; }
  std::int64_t RowsAffected() const { return rows_affected_; }
  void SetRowsAffected(std::int64_t rows) { rows_affected_ = rows; }
  // Whether the last statement of the text returns rows. Raises the
  // lexer's errors for a text it cannot cut; false for a text without a
  // statement.
  bool ReturnsRows() const;
  static bool TextReturnsRows(std::string_view text);
  static bool ReturnsRows(const TTesselLexedText& lexed);
  // The statements of `text` as TTesselLexer::LexText cut them, for the
  // next Execute alone: when `text` is SQL(), that Execute reads these
  // tokens instead of cutting the text again.
  void SetLexedText(TTesselLexedText lexed, std::string_view text);

  TTesselSQLParams& Params() { return params_; }
  // Where table references without a database name are looked up.
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(std::string_view name) { database_name_.assign(name); }
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string_view name) { session_name_.assign(name); }
  TTesselSQLCommand* CurrentCommand() const { return current_command_.get(); }
  // The database component whose record events the statements raise, and
  // the data set they name as sender; both borrowed for the next Execute.
  void SetRecordEvents(TTesselDatabase* database, TTesselDataSet* sender) {
    record_events_ = database;
    event_sender_ = sender;
  }
  // The session the query works in (borrowed for the next Execute, null
  // for none): the sequence values the statements draw are kept there.
  void SetSequenceKeeper(TTesselBaseSession* keeper) { sequence_keeper_ = keeper; }

 private:
  // Execute without the translation of running out of memory.
  TTesselCursor* ExecuteStatements();
  // Makes the command for the statement at the lexer's first token.
  std::unique_ptr<TTesselSQLCommand> Dispatch(TTesselLexer& lexer);
  // The query's in-memory choice, or its database named "MEMORY".
  bool WorksInMemory() const;
  // 30941 when the statement's grammar left a token unread.
  static void CheckStatementEnd(const TTesselLexer& lexer);
  // The settings of this run, which the commands read through context_.
  void RefreshContext();
  // Runs the INSERT kept from the last Execute again when the text is the
  // same and it takes the parameters; false when it must be parsed anew.
  bool RunInsertAgain();

  TTesselQuery* const query_;      // the owner, or null
  bool result_read_only_ = false;  // written by the statement that runs
  bool request_live_ = false;      // set by the query: it asks for a live result
  bool in_memory_ = false;         // set by the query: it works in memory
  std::int64_t rows_affected_ = 0;
  std::shared_ptr<const std::string> sql_ = std::make_shared<const std::string>();
  std::optional<TTesselLexedText> lexed_;  // of sql_, for the next Execute; see SetLexedText
  TTesselSQLParams params_;
  // The sessions the operator trees open their cursors in; taken at the
  // first Execute, and declared before the command so that it outlives the
  // result cursor.
  std::unique_ptr<TTesselAOLocalEnvironment> environment_;
  std::string database_name_ = TTesselStatementContext::kMemoryDatabaseName;
  std::string session_name_;
  // Built from the settings at each Execute; the commands refer to it.
  TTesselStatementContext context_;
  std::unique_ptr<TTesselSQLCommand> current_command_;  // of the statement run last
  // current_command_ when it is an INSERT that may run again, and the text
  // it was parsed from; null and empty otherwise.
  TTesselSQLInsert* insert_again_ = nullptr;
  std::string insert_again_text_;
  TTesselDatabase* record_events_ = nullptr;            // borrowed; see SetRecordEvents
  TTesselDataSet* event_sender_ = nullptr;              // borrowed
  TTesselBaseSession* sequence_keeper_ = nullptr;      // borrowed; see SetSequenceKeeper
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_LOCAL_SQL_PROCESSOR_H
