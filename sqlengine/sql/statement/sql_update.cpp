// UPDATE: its SET list, the SELECT over its own tokens, and the change of
// the rows.
#include "sqlengine/sql/statement/sql_update.h"

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/engine/component_errors.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/sql/statement/live_source.h"
#include "sqlengine/sql/statement/sql_select.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/table/table_data.h"

namespace w = statement_word;
namespace c = change_word;
using K = TTokenKind;

namespace {

// Made-up tokens borrow the place of a real one, so a message about them still points into the
// statement the user wrote.
TToken MakeToken(TTokenKind kind, std::int16_t reserved_id, TTokenText text, const TToken& position) {
  TToken token;
  token.Kind = kind;
  token.ReservedId = reserved_id;
  token.Text = text;
  token.Line = position.Line;
  token.Column = position.Column;
  return token;
}

// A missing result resets `value`, so nothing left in it from an earlier use can pass for this
// evaluation's result.
void EvaluateInto(TTesselExpression& expression, TTesselVariant& value) {
  TTesselVariant* result = expression.Evaluate(true);
  if (result == nullptr) {
    value = TTesselVariant();
    return;
  }
  value.Assign(*result, true);
}

}  // namespace

TTesselSQLUpdate::TTesselSQLUpdate(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCommand(lexer, context) {}

TTesselSQLUpdate::~TTesselSQLUpdate() = default;

void TTesselSQLUpdate::Parse() {
  if (AtEnd()) RaiseAtPosition(kUpdateBlank30216);
  ReadNextToken();
  if (!IsWordToken()) RaiseAtToken(kUpdateTableName30217);
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ReadNextToken();
    if (!IsWordToken()) RaiseAtToken(kUpdateTableAfterMemory30218);
  }
  table_name_ = Token().Text;
  ReadNextToken();
  if (IsWord(w::kPassword)) {
    ReadNextToken();
    if (!IsKind(K::tktQuotedString)) RaiseAtToken(kUpdatePassword30219);
    password_ = Token().Text;
    ReadNextToken();
  }
  if (!IsWord(c::kSet)) RaiseExpected(kUpdateSetExpected30220, "SET");
  ParseSetList();
  // Must follow ParseSetList: the SET values are read from the tokens this replaces, and it relies
  // on the lexer standing on WHERE or at the end.
  RewriteAsSelect();
  select_ = TTesselSQLCommand::Create<TTesselSQLSelect>(Lexer(), Context());
  ReadCurrentToken();
}

// Entered on SET. Names and values are appended in pairs, so column_names_[i] always belongs to
// values_[i], which UpdateRows relies on. Whether a column exists is only checked in Execute, once
// there is a cursor to ask.
void TTesselSQLUpdate::ParseSetList() {
  ExpectNextToken();
  while (true) {
    column_names_.push_back(Token().Text);
    ExpectNextToken();
    if (!IsKind(K::tktString) || Token().Text != "=") RaiseExpected(kUpdateEqualsExpected30221, "=");
    ExpectNextToken();
    auto value = std::make_unique<TTesselExpression>();
    value->ParseValue(Lexer());
    ReadCurrentToken();
    if (value->IsEmpty()) RaiseAtToken(kUpdateValueMissing30961);
    sub_query_runner_.Attach(value.get());
    values_.push_back(std::move(value));
    if (AtEnd() || IsWord(w::kWhere)) return;
    if (!IsKind(K::tktComma)) RaiseExpected(kUpdateCommaExpected30222, ",");
    if (!ReadNextToken()) RaiseAtPosition(kUpdateEndsAfterComma30223);
  }
}

// UPDATE MEMORY t SET a = 1 WHERE b = 2 becomes select * from MEMORY t WHERE b = 2. The WHERE
// tokens are copied whole and keep their own lines and columns.
void TTesselSQLUpdate::RewriteAsSelect() {
  std::vector<TToken>& tokens = Lexer().Tokens();
  const TToken first = tokens.front();
  std::vector<TToken> rewritten;
  rewritten.push_back(MakeToken(K::tktReservedWord, w::kSelect, TTokenText::Of("select"), first));
  rewritten.push_back(MakeToken(K::tktString, kNoReservedWord, TTokenText::Of("*"), first));
  rewritten.push_back(MakeToken(K::tktReservedWord, w::kFrom, TTokenText::Of("from"), first));
  if (InMemory()) rewritten.push_back(MakeToken(K::tktReservedWord, w::kMemory, TTokenText::Of("MEMORY"), first));
  rewritten.push_back(MakeToken(K::tktString, kNoReservedWord, Lexer().KeepText(table_name_), first));
  if (!AtEnd()) {
    const auto where = static_cast<std::ptrdiff_t>(Lexer().GetCurrentTokenIndex());
    rewritten.insert(rewritten.end(), tokens.begin() + where, tokens.end());
  }
  tokens = std::move(rewritten);
  TToken current;
  // The SELECT is parsed next from the lexer's current position, which has to be the start of the
  // new list.
  Lexer().SetCurrentTokenIndex(0, current);
}

void TTesselSQLUpdate::Execute(bool top_level, bool /*request_live*/, bool& read_only) {
  SetRowsAffected(0);
  // Taking the SELECT out makes a second call return with no rows affected. The local keeps it
  // alive until the rows are written.
  std::unique_ptr<TTesselSQLSelect> select = std::move(select_);
  if (select == nullptr) return;
  TTesselLocalCursor& cursor = RunLiveSelect(*select, top_level, read_only, tessel_error::kMsgUpdateTemporaryMode);
  // Checked before the lock and before any write, so an unknown column leaves the table unchanged.
  // UpdateRows can then use the field numbers without testing them.
  for (const std::string& column : column_names_) {
    if (cursor.FieldDefs().IndexOfName(column) < 0) {
      throw ETesselException(kUpdateFieldNotFound11590, {column, table_name_});
    }
  }
  cursor.LockTableIRW(kUpdateLockIRW10677);
  // On failure the unlock is quiet: the failure of the change is the one to
  // report.
  TScopeGuard unlock([&cursor] { cursor.UnlockTableIRW(kUpdateUnlockIRW10678); });
  UpdateRows(cursor);
  // Dismissed first, so the table is unlocked once and a failure of this unlock is reported.
  unlock.Dismiss();
  cursor.UnlockTableIRW(kUpdateUnlockIRW10678);
}

// Rows are changed in one of two ways. When no handler is set, every value is constant and no
// target is a BLOB, the values are computed once for all rows. Otherwise row_values computes them
// for each row as the table data asks for them.
void TTesselSQLUpdate::UpdateRows(TTesselLocalCursor& cursor) {
  TTesselDatabase* events = Context().RecordEvents;
  const bool handlers = events != nullptr && (events->BeforeUpdateRecord || events->AfterUpdateRecord);
  bool constants = !handlers;
  std::vector<std::int32_t> field_numbers;
  // A BLOB column set from a BLOB field gets the field's data, without the
  // terminator its read adds.
  std::vector<bool> copies_blob_field;
  for (std::size_t i = 0; i < column_names_.size(); ++i) {
    const std::int32_t field_no = cursor.FieldDefs().IndexOfName(column_names_[i]);
    field_numbers.push_back(field_no);
    copies_blob_field.push_back(values_[i]->IsField() &&
                                IsBlobFieldType(cursor.FieldDefs().GetItem(field_no).FieldType()));
    values_[i]->BindToCursor(&cursor);
    // Fields in a value are read through the cursor's record buffer, so one bound expression
    // serves every row.
    values_[i]->SetRecordBuffer(cursor.RecordBuffer());
    if (!values_[i]->IsConst() || IsBlobFieldType(cursor.FieldDefs().GetItem(field_no).FieldType())) {
      constants = false;
    }
  }
  const std::int64_t count = cursor.GetRecordCount();
  TTesselArrayOfTTesselVariant values(column_names_.size());
  // SET a = 1 over 500 rows evaluates once and reports 500 rows; over none it writes nothing and
  // reports 0.
  if (constants) {
    for (std::size_t i = 0; i < values.size(); ++i) EvaluateInto(*values_[i], values[i]);
    if (count > 0) cursor.UpdateAllRecords(column_names_, values, false);
    SetRowsAffected(static_cast<std::int32_t>(count));
    return;
  }
  struct TChangedRow {
    TTesselArrayOfTTesselVariant old_values;
    TTesselArrayOfTTesselVariant new_values;
  };
  std::vector<TChangedRow> changed;  // for the After handler, raised once all rows are written
  std::int32_t rows = 0;
  const TTesselTableData::TRowValues row_values = [&](TTesselArrayOfTTesselVariant& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Results go into `row` and not into the record buffer, so each value sees the old row: with
      // a = 1 and b = 2, SET a = b, b = a gives a = 2 and b = 1.
      EvaluateInto(*values_[i], row[i]);
      if (copies_blob_field[i]) TTesselCursor::DropBlobTerminator(row[i]);
    }
    ++rows;
    if (!handlers) return;
    TChangedRow change;
    LoadRecordValues(cursor, change.old_values);
    // Both copies start as the current record; only the SET columns are then replaced. `row` is
    // indexed by SET position and new_values by field number, hence the step through
    // field_numbers.
    LoadRecordValues(cursor, change.new_values);
    for (std::size_t i = 0; i < row.size(); ++i) {
      change.new_values[static_cast<std::size_t>(field_numbers[i])].Assign(row[i], true);
    }
    bool abort = false;
    if (events->BeforeUpdateRecord) {
      events->DoBeforeUpdateRecord(Context().EventSender, cursor.TableName(), change.old_values, change.new_values,
                                   abort);
    }
    // The error leaves through UpdateAllRecords, so no After handler runs, and the guard in
    // Execute releases the lock.
    if (abort) ComponentError(tessel_error::kMsgUpdateBlockedByEvent, {});
    if (events->AfterUpdateRecord) changed.push_back(std::move(change));
  };
  if (count > 0) cursor.TableData()->UpdateAllRecords(cursor, column_names_, false, values, &row_values);
  SetRowsAffected(rows);
  // The table is still locked while these handlers run, since Execute unlocks it after this method
  // returns.
  for (TChangedRow& change : changed) {
    events->DoAfterUpdateRecord(Context().EventSender, cursor.TableName(), change.old_values, change.new_values);
  }
}
