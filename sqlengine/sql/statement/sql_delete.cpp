// DELETE: a SELECT * over the statement's own tokens, then its rows removed.
#include "sqlengine/sql/statement/sql_delete.h"

#include <exception>

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/engine/component_errors.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/live_source.h"
#include "sqlengine/sql/statement/sql_select.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/storage/base/exception.h"

namespace w = statement_word;

TTesselSQLDelete::TTesselSQLDelete(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCommand(lexer, context) {}

TTesselSQLDelete::~TTesselSQLDelete() = default;

void TTesselSQLDelete::Parse() {
  if (AtEnd()) RaiseAtPosition(kDeleteEnds30224);
  std::vector<TToken>& tokens = Lexer().Tokens();
  const std::size_t start = static_cast<std::size_t>(Lexer().GetCurrentTokenIndex());
  // With DELETE current, DELETE FROM t becomes an empty token, DELETE, FROM, t here, and select,
  // *, FROM, t after the overwrites. References into the vector are taken only after this insert,
  // which may move its storage.
  tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(start), TToken{});
  TToken& select = tokens[start];
  // The copy carries over the fields of the old token that are not set below.
  select = tokens[start + 1];
  select.Kind = TTokenKind::tktReservedWord;
  select.ReservedId = w::kSelect;
  select.Text = TTokenText::Of("select");
  select.Value = nullptr;
  TToken& star = tokens[start + 1];
  star.Kind = TTokenKind::tktString;
  star.ReservedId = kNoReservedWord;
  star.Text = TTokenText::Of("*");
  star.Value = nullptr;
  TToken current;
  // The index is unchanged but the token at it is new, so the lexer is put on it again before the
  // SELECT parses.
  Lexer().SetCurrentTokenIndex(static_cast<std::int32_t>(start), current);
  select_ = TTesselSQLCommand::Create<TTesselSQLSelect>(Lexer(), Context());
  // The SELECT moved the shared lexer, so this command's own current token is read again.
  ReadCurrentToken();
}

void TTesselSQLDelete::Execute(bool top_level, bool /*request_live*/, bool& read_only) {
  SetRowsAffected(0);
  // The local owns the SELECT, whose cursor is used below, until this call returns or throws. A
  // second Execute finds null and affects 0 rows.
  std::unique_ptr<TTesselSQLSelect> select = std::move(select_);
  if (select == nullptr) return;
  TTesselLocalCursor& cursor = RunLiveSelect(*select, top_level, read_only, tessel_error::kMsgDeleteTemporaryMode);
  TTesselDatabase* events = Context().RecordEvents;
  if (events != nullptr && (events->BeforeDeleteRecord || events->AfterDeleteRecord)) {
    DeleteWithEvents(cursor);
    return;
  }
  // Counted first, since the deletion empties the view.
  const std::int64_t count = cursor.GetRecordCount();
  cursor.DeleteAllRecords();
  SetRowsAffected(static_cast<std::int32_t>(count));
}

void TTesselSQLDelete::DeleteWithEvents(TTesselLocalCursor& cursor) {
  TTesselDatabase& events = *Context().RecordEvents;
  TTesselArrayOfTTesselVariant values;
  cursor.LockTableIRW(kDeleteLockIRW10679);
  // On failure the unlock is quiet: the failure of the deletion is the one
  // to report.
  TScopeGuard unlock([&cursor] { cursor.UnlockTableIRW(kDeleteUnlockIRW10680); });
  std::int32_t deleted = 0;
  // Each deletion takes the row out of the cursor's view, so the next row
  // is always the first one left.
  while (true) {
    cursor.SetToBegin();
    if (cursor.GetRecord(TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK) break;
    // Read while the row still exists, because the After handler gets the same values once it is
    // gone.
    LoadRecordValues(cursor, values);
    bool abort = false;
    if (events.BeforeDeleteRecord) {
      events.DoBeforeDeleteRecord(Context().EventSender, cursor.TableName(), values, abort);
    }
    // A blocked row ends the statement: if skipped, it would stay first in the view and be met
    // again forever. With the third row blocked, RowsAffected stays 2.
    if (abort) ComponentError(tessel_error::kMsgDeleteBlockedByEvent, {});
    cursor.Delete();
    if (cursor.LastResult() != 0) {
      // A foreign key's refusal keeps its own code and arguments.
      if (cursor.LastException() != nullptr) std::rethrow_exception(cursor.LastException());
      ComponentError(std::string(tessel_error::kMsgErrorDeletingRecord) + cursor.LastError(), {});
    }
    ++deleted;
    SetRowsAffected(deleted);
    if (events.AfterDeleteRecord) events.DoAfterDeleteRecord(Context().EventSender, cursor.TableName(), values);
  }
  // Dismissed first so that the unlock runs once and a failure of it reaches the caller.
  unlock.Dismiss();
  cursor.UnlockTableIRW(kDeleteUnlockIRW10680);
}
