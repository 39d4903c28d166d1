// Statement dispatch and the run of a whole SQL text.
#include "sqlengine/sql/statement/local_sql_processor.h"

#include <algorithm>
#include <new>
#include <typeinfo>

#include "sqlengine/sql/expression/expr_node_date_function.h"
#include "sqlengine/sql/statement/ddl_alter.h"
#include "sqlengine/sql/statement/ddl_index.h"
#include "sqlengine/sql/statement/ddl_table.h"
#include "sqlengine/sql/statement/sql_delete.h"
#include "sqlengine/sql/statement/sql_insert.h"
#include "sqlengine/sql/statement/sql_union.h"
#include "sqlengine/sql/statement/sql_update.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/table/cursor.h"

namespace w = statement_word;

namespace {

using K = TTokenKind;

// Dispatch and ReturnsRows both decide by this test, so the answer given before a run agrees with
// the command chosen in it.
bool StartsQuery(const TToken& token) {
  return IsReservedWord(token, w::kSelect) || token.Kind == K::tktLeftParenthesis;
}

[[noreturn]] void RaiseAt(const TTesselError& row, const TToken& token) {
  throw ETesselException(row, {token.Text.View(), token.Line, token.Column});
}

// With the text at its end there is no offending token to quote, so the error carries only the
// position of the last token read.
[[noreturn]] void RaiseEndAfter(const TTesselError& row, const TToken& last) {
  throw ETesselException(row, {last.Line, last.Column});
}

// CREATE, DROP and ALTER name the kind of object in their second token.
void CheckObjectKeyword(const TTesselLexer& lexer, const TToken& first, std::initializer_list<std::int16_t> kinds,
                        const TTesselError& end_code, const TTesselError& kind_code) {
  // Peeking leaves the first keyword current; the caller advances itself once the kind is
  // accepted. DROP alone raises end_code at DROP, while DROP UNIQUE raises kind_code at UNIQUE,
  // since DROP accepts just TABLE and INDEX.
  TToken second;
  if (!lexer.PeekNextToken(second)) RaiseEndAfter(end_code, first);
  for (std::int16_t kind : kinds) {
    if (IsReservedWord(second, kind)) return;
  }
  RaiseAt(kind_code, second);
}

}  // namespace

bool TTesselLocalSQLProcessor::WorksInMemory() const {
  // As the query's database setting: naming "MEMORY" chooses memory.
  constexpr std::string_view kMemory = TTesselStatementContext::kMemoryDatabaseName;
  // The sizes must be compared first: this form of std::equal takes no end for the second range
  // and would read past a shorter name. For "Memory", the 'e' matches because 'E' - 'A' + 'a' is
  // 'e'.
  const bool memory_named = database_name_.size() == kMemory.size() &&
                            std::equal(kMemory.begin(), kMemory.end(), database_name_.begin(), [](char upper, char c) {
                              // The name's letters are upper-case ASCII: each
                              // matches itself and its lower-case form.
                              return c == upper || c == static_cast<char>(upper - 'A' + 'a');
                            });
  return InMemory() || memory_named;
}

TTesselLocalSQLProcessor::TTesselLocalSQLProcessor(TTesselQuery* query) : query_(query) {}

TTesselLocalSQLProcessor::~TTesselLocalSQLProcessor() {
  // The command's cursors close first: the sessions they worked in go on
  // to the next processor.
  insert_again_ = nullptr;
  current_command_.reset();
  TTesselAOLocalEnvironment::Keep(std::move(environment_));
}

void TTesselLocalSQLProcessor::RefreshContext() {
  // The environment is taken once and kept for later runs, while the borrowed keeper is handed
  // over again each time because it may have changed.
  if (environment_ == nullptr) environment_ = TTesselAOLocalEnvironment::Reuse();
  environment_->SetSequenceKeeper(sequence_keeper_);
  // Field by field: a statement run again keeps the names' storage.
  context_.Params = &params_;
  context_.DatabaseName = database_name_;
  context_.SessionName = session_name_;
  context_.InMemory = WorksInMemory();
  context_.RequestLive = RequestLive();
  context_.Environment = environment_.get();
  context_.RecordEvents = record_events_;
  context_.EventSender = event_sender_;
}

bool TTesselLocalSQLProcessor::RunInsertAgain() {
  // TakeParams comes last because it gives the new values to the kept command, which must not
  // happen when the text differs. A false answer sends the caller on to a full parse.
  if (insert_again_ == nullptr || SQL() != insert_again_text_ || !insert_again_->TakeParams(params_)) return false;
  RefreshContext();
  const TTesselStatementMoment moment;
  bool read_only = ResultReadOnly();
  insert_again_->Execute(true, RequestLive(), read_only);
  SetResultReadOnly(read_only);
  SetRowsAffected(insert_again_->RowsAffected());
  return true;
}

void TTesselLocalSQLProcessor::SetLexedText(TTesselLexedText lexed, std::string_view text) {
  // Tokens of any other text are dropped without an error, and the next Execute cuts its own text.
  if (text == SQL()) lexed_ = std::move(lexed);
}

TTesselCursor* TTesselLocalSQLProcessor::Execute() {
  try {
    return ExecuteStatements();
  } catch (const std::bad_alloc&) {
    // The standard library's containers and strings throw this; every
    // caller of the engine expects its own coded errors.
    throw ETesselException(kGetMemError30015, {"Out of memory"});
  }
}

TTesselCursor* TTesselLocalSQLProcessor::ExecuteStatements() {
  rows_affected_ = 0;
  // The tokens are taken out before anything can return or throw, so they serve one run at most.
  // The reset is needed because a moved-from optional still holds a value.
  std::optional<TTesselLexedText> lexed = std::move(lexed_);
  lexed_.reset();
  // This must come before current_command_ is reset, since insert_again_ points into that command.
  if (RunInsertAgain()) return nullptr;
  insert_again_ = nullptr;
  insert_again_text_.clear();
  current_command_.reset();
  RefreshContext();
  std::optional<TTesselLexer> reader;
  if (lexed.has_value()) {
    reader.emplace(std::move(*lexed), &params_);
  } else {
    reader.emplace(sql_, &params_);
  }
  TTesselLexer& lexer = *reader;
  std::int64_t total = 0;
  std::int32_t statements = 0;
  TTesselCursor* result = nullptr;
  while (lexer.NextStatement()) {
    ++statements;
    const TTesselStatementMoment moment;
    // The previous statement's command goes before the next one is parsed, and result is cleared
    // with it because its cursor belonged to that command.
    current_command_.reset();
    result = nullptr;
    TToken first;
    if (!lexer.GetCurrentToken(first)) throw ETesselException(kBlankStatement30146);
    // The command stays local until the end check passes. A leftover token therefore raises before
    // anything of this statement is executed, and current_command_ stays null.
    std::unique_ptr<TTesselSQLCommand> command = Dispatch(lexer);
    CheckStatementEnd(lexer);
    current_command_ = std::move(command);
    bool read_only = ResultReadOnly();
    current_command_->Execute(true, RequestLive(), read_only);
    SetResultReadOnly(read_only);
    // The total is published after each statement: an UPDATE of 3 rows and a DELETE of 2 give 3,
    // then 5, and a failing third statement leaves 5.
    total += current_command_->RowsAffected();
    SetRowsAffected(total);
    result = current_command_->GetResultCursor();
    if (result != nullptr) result->SetToBegin();
  }
  // The insert is final: its exact type answers, where a dynamic_cast
  // searched the class tree after every statement.
  auto* insert = current_command_ != nullptr && typeid(*current_command_) == typeid(TTesselSQLInsert)
                     ? static_cast<TTesselSQLInsert*>(current_command_.get())
                     : nullptr;
  // RunInsertAgain replays one command, so a text of several statements does not qualify: its
  // other statements would be skipped.
  if (statements == 1 && insert != nullptr && insert->CanRunAgain()) {
    insert_again_ = insert;
    insert_again_text_ = SQL();
  }
  return result;
}

std::unique_ptr<TTesselSQLCommand> TTesselLocalSQLProcessor::Dispatch(TTesselLexer& lexer) {
  TToken first;
  lexer.GetCurrentToken(first);
  if (StartsQuery(first)) return TTesselSQLCommand::Create<TTesselSQLUnion>(lexer, context_);
  // The kind is checked before the switch, which relies on ReservedId belonging to a reserved
  // word.
  if (first.Kind != K::tktReservedWord) RaiseAt(kNotAStatement30154, first);
  switch (first.ReservedId) {
    case w::kInsert:
      return TTesselSQLCommand::Create<TTesselSQLInsert>(lexer, context_);
    case w::kUpdate:
      return TTesselSQLCommand::Create<TTesselSQLUpdate>(lexer, context_);
    case w::kDelete:
      return TTesselSQLCommand::Create<TTesselSQLDelete>(lexer, context_);
    case w::kStart:
      return TTesselSQLCommand::Create<TTesselStartTransaction>(lexer, context_);
    case w::kCommit:
      return TTesselSQLCommand::Create<TTesselCommit>(lexer, context_);
    case w::kRollback:
      return TTesselSQLCommand::Create<TTesselRollback>(lexer, context_);
    case w::kCreate: {
      // UNIQUE is accepted here and falls to the index command below, which starts with UNIQUE or
      // INDEX as the current token.
      CheckObjectKeyword(lexer, first, {w::kTable, w::kUnique, w::kIndex}, kCreateEnds30148, kCreateWhat30147);
      TToken object;
      lexer.GetNextToken(object);
      if (IsReservedWord(object, w::kTable)) return TTesselSQLCommand::Create<TTesselDDLCreateTable>(lexer, context_);
      return TTesselSQLCommand::Create<TTesselDDLCreateIndex>(lexer, context_);
    }
    case w::kDrop: {
      CheckObjectKeyword(lexer, first, {w::kTable, w::kIndex}, kDropEnds30150, kDropWhat30149);
      TToken object;
      lexer.GetNextToken(object);
      if (IsReservedWord(object, w::kTable)) return TTesselSQLCommand::Create<TTesselDDLDropTable>(lexer, context_);
      return TTesselSQLCommand::Create<TTesselDDLDropIndex>(lexer, context_);
    }
    case w::kAlter: {
      CheckObjectKeyword(lexer, first, {w::kTable}, kAlterEnds30152, kAlterWhat30151);
      TToken object;
      // Only the advance matters here, as the check above has already established that the token
      // is TABLE.
      lexer.GetNextToken(object);
      return TTesselSQLCommand::Create<TTesselDDLAlterTable>(lexer, context_);
    }
    case w::kRename: {
      TToken second;
      if (!lexer.PeekNextToken(second)) RaiseEndAfter(kRenameEnds30353, first);
      lexer.GetNextToken(second);
      // TABLE is optional: RENAME TABLE a and RENAME a both reach the command with a as the
      // current token.
      if (IsReservedWord(second, w::kTable)) lexer.GetNextToken(second);
      return TTesselSQLCommand::Create<TTesselDDLRenameTable>(lexer, context_);
    }
    default:
      RaiseAt(kReservedWordStartsNothing30153, first);
  }
}

void TTesselLocalSQLProcessor::CheckStatementEnd(const TTesselLexer& lexer) {
  TToken left;
  // A current token still present after parsing means the grammar stopped early; at the
  // statement's end there is none.
  if (lexer.GetCurrentToken(left)) RaiseAt(kTokenAfterStatement30941, left);
}

bool TTesselLocalSQLProcessor::ReturnsRows() const { return TextReturnsRows(SQL()); }

bool TTesselLocalSQLProcessor::TextReturnsRows(std::string_view text) {
  // Lexed without a parameter list: nothing is bound.
  return ReturnsRows(TTesselLexer::LexText(std::string(text)));
}

bool TTesselLocalSQLProcessor::ReturnsRows(const TTesselLexedText& lexed) {
  // The empty test guards back(), and front() relies on the lexer skipping statements without a
  // token. A DELETE followed by a SELECT answers true, the reverse order false.
  return !lexed.Statements.empty() && StartsQuery(lexed.Statements.back().Head.front());
}
