// INSERT: its grammar, and the rows written through the table's cursor.
#include "sqlengine/sql/statement/sql_insert.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/engine/component_errors.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/operator/operator_environment.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/sql/statement/live_source.h"
#include "sqlengine/sql/statement/sql_select.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/value/field_types.h"

namespace w = statement_word;
namespace c = change_word;
using K = TTokenKind;

TTesselSQLInsert::TTesselSQLInsert(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCommand(lexer, context) {}

TTesselSQLInsert::~TTesselSQLInsert() = default;

void TTesselSQLInsert::Parse() {
  if (AtEnd()) RaiseAtPosition(kInsertBlank30204);
  if (!ReadNextToken()) RaiseAtPosition(kInsertEndsAfterInsert30205);
  if (!IsWord(w::kInto)) RaiseExpected(kInsertIntoExpected30206, "INTO");
  ReadNextToken();
  if (!IsWordToken()) RaiseAtToken(kInsertTableName30207);
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ReadNextToken();
    if (!IsWordToken()) RaiseAtToken(kInsertTableAfterMemory30208);
  }
  table_name_ = Token().Text;
  if (!ReadNextToken()) RaiseAtPosition(kInsertEndsAfterTable30209);
  if (IsWord(w::kPassword)) {
    ReadNextToken();
    if (!IsKind(K::tktQuotedString)) RaiseAtToken(kInsertPassword30210);
    password_ = Token().Text;
    if (!ReadNextToken()) RaiseAtPosition(kInsertEndsAfterPassword30211);
  }
  if (IsKind(K::tktLeftParenthesis)) ParseColumnList();
  if (IsWord(c::kValues)) {
    ParseValues();
  } else if (IsWord(w::kSelect)) {
    select_ = TTesselSQLCommand::Create<TTesselSQLSelect>(Lexer(), Context());
    // The rows go into the INSERT's table; a second table made of them on
    // the way would be a side effect.
    if (select_->IntoGiven()) {
      throw ETesselException(kIntoNotInFirstSelect30944, {select_->IntoLine(), select_->IntoColumn()});
    }
    ReadCurrentToken();
  } else if (IsWord(c::kDefault)) {
    ReadNextToken();
    if (!IsWord(c::kValues)) RaiseExpected(kInsertValuesExpected30214, "VALUES");
    ReadNextToken();
  }
}

void TTesselSQLInsert::ParseColumnList() {
  column_list_given_ = true;
  while (true) {
    ReadNextToken();
    if (!IsWordToken()) RaiseAtToken(kInsertColumnName2156);
    column_names_.push_back(Token().Text);
    ReadNextToken();
    if (IsKind(K::tktRightParenthesis)) break;
    if (!IsKind(K::tktComma)) RaiseAtToken(kInsertAfterColumn30212);
  }
  if (!ReadNextToken()) RaiseAtPosition(kInsertEndsAfterColumns30213);
}

void TTesselSQLInsert::ParseValues() {
  ReadNextToken();
  if (!IsKind(K::tktLeftParenthesis)) RaiseAtToken(kInsertValuesParenthesis30214);
  while (true) {
    if (!ReadNextToken()) RaiseAtPosition(kInsertEndsInValues30203);
    auto value = std::make_unique<TTesselExpression>();
    const auto first = static_cast<std::size_t>(Lexer().GetCurrentTokenIndex());
    value->ParseValue(Lexer());
    ReadCurrentToken();
    if (value->IsEmpty()) RaiseAtToken(kInsertEmptyValue30357);
    values_.push_back(std::move(value));
    NoteValueSource(first, static_cast<std::size_t>(Lexer().GetCurrentTokenIndex()));
    if (IsKind(K::tktRightParenthesis)) break;
    if (!IsKind(K::tktComma)) RaiseAtToken(kInsertAfterColumn30212);
  }
  ReadNextToken();
  if (column_list_given_ && column_names_.size() != values_.size()) {
    throw ETesselException(kInsertColumnCount30960, {static_cast<std::int64_t>(column_names_.size()),
                                                     static_cast<std::int64_t>(values_.size())});
  }
}

void TTesselSQLInsert::NoteValueSource(std::size_t first, std::size_t end) {
  const TTesselLexer& lexer = Lexer();
  const TTesselExpression& value = *values_.back();
  std::size_t params = 0;
  const auto count = static_cast<std::size_t>(lexer.TokenCount());
  for (std::size_t index = first; index < end && index < count; ++index) {
    if (lexer.TokenAt(static_cast<std::int32_t>(index)).Kind == K::tktParameter) ++params;
  }
  if (params == 0) {
    if (!value.IsConst()) runs_again_ = false;
    return;
  }
  const TToken token = lexer.TokenAt(static_cast<std::int32_t>(first));
  // Only the kinds the parser turns into a plain constant node; a Boolean
  // or a date steers it through other productions. A BLOB is parsed
  // afresh each run, so its value never outlives the run that gave it.
  const bool plain = token.Value != nullptr &&
                     (token.Value->IsNull() || IsNumericDataType(token.Value->DataType()) ||
                      token.Value->DataType() == TTesselDataType::bdtBytes || token.Value->IsText()) &&
                     token.Value->DataType() != TTesselDataType::bdtBoolean &&
                     !IsDateTimeDataType(token.Value->DataType()) && !IsBlobDataType(token.Value->DataType());
  if (end - first != 1 || token.Kind != K::tktParameter || !plain || !value.IsConst()) {
    runs_again_ = false;
    return;
  }
  param_values_.push_back({values_.size() - 1, token.Text, token.Value->DataType(), token.Value->IsNull()});
}

bool TTesselSQLInsert::TakeParams(const TTesselSQLParams& params) {
  if (!CanRunAgain()) return false;
  bool same_names = last_param_names_.size() == static_cast<std::size_t>(params.Count());
  for (std::int32_t index = 0; same_names && index < params.Count(); ++index) {
    same_names = params.Items(index).Name() == last_param_names_[static_cast<std::size_t>(index)];
  }
  if (!same_names) {
    last_param_names_.clear();
    for (std::int32_t index = 0; index < params.Count(); ++index) {
      last_param_names_.push_back(params.Items(index).Name());
    }
    found_param_indexes_.clear();
    for (const TParamValue& slot : param_values_) {
      const TTesselSQLParam* param = params.FindParam(slot.name);
      std::int32_t found = -1;
      for (std::int32_t index = 0; param != nullptr && index < params.Count(); ++index) {
        if (&params.Items(index) == param) found = index;
      }
      found_param_indexes_.push_back(found);
    }
  }
  found_params_.clear();
  for (std::size_t slot_idx = 0; slot_idx < param_values_.size(); ++slot_idx) {
    const TParamValue& slot = param_values_[slot_idx];
    const std::int32_t found = found_param_indexes_[slot_idx];
    if (found < 0) return false;
    const TTesselSQLParam* param = &params.Items(found);
    if (param->DataType() != slot.data_type || param->IsNull() != slot.is_null) return false;
    found_params_.push_back(param);
  }
  for (std::size_t slot_idx = 0; slot_idx < param_values_.size(); ++slot_idx) {
    const TParamValue& slot = param_values_[slot_idx];
    TTesselVariant& constant = values_[slot.value_index]->Root()->Value();
    if (slot.is_null) {
      constant.Clear(slot.data_type);
    } else {
      constant.Assign(*found_params_[slot_idx], true);
    }
  }
  return true;
}

std::unique_ptr<TTesselLocalCursor> TTesselSQLInsert::OpenTarget(TTesselMemoryPtr& record) {
  const bool in_memory = InMemory() || Context().InMemory;
  TTesselBaseSession& session = Context().Environment->TableSession(Context().DatabaseName, in_memory);
  // An in-memory cursor would make a missing table from no columns.
  if (!session.TableExists(table_name_)) {
    throw ETesselException(kTableNotExists11505, {table_name_});
  }
  auto cursor = std::make_unique<TTesselLocalCursor>(&session);
  cursor->SetTableName(table_name_);
  cursor->SetInMemory(in_memory);
  cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor->InitFieldDefs();
  record = cursor->AllocRecordBuffer();
  cursor->SetRecordBuffer(record.get());
  return cursor;
}

TTesselLocalCursor& TTesselSQLInsert::ValuesTarget() {
  if (parked_cursor_ != nullptr) {
    const bool in_memory = InMemory() || Context().InMemory;
    TTesselBaseSession& session = Context().Environment->TableSession(Context().DatabaseName, in_memory);
    if (parked_cursor_->Session() == &session && parked_cursor_->InMemory() == in_memory &&
        parked_cursor_->ResumeTable()) {
      return *parked_cursor_;
    }
    parked_cursor_.reset();
  }
  value_targets_.clear();
  parked_cursor_ = OpenTarget(parked_record_);
  return *parked_cursor_;
}

const std::vector<std::int32_t>& TTesselSQLInsert::ValueTargets(TTesselLocalCursor& cursor) {
  if (value_targets_.size() == values_.size()) return value_targets_;
  std::vector<std::int32_t> targets;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const std::int32_t field_no = TargetField(cursor, i);
    if (field_no < 0) {
      throw ETesselException(kInsertValueCount30960,
                             {table_name_, static_cast<std::int64_t>(cursor.FieldDefs().GetCount()),
                              static_cast<std::int64_t>(values_.size())});
    }
    targets.push_back(field_no);
  }
  value_targets_ = std::move(targets);
  return value_targets_;
}

std::int32_t TTesselSQLInsert::TargetField(TTesselLocalCursor& cursor, std::size_t index) const {
  if (column_list_given_) {
    const std::string& name = column_names_[index];
    const std::int32_t field_no = cursor.FieldDefs().IndexOfName(name);
    if (field_no < 0) ComponentError(tessel_error::kMsgFieldNameNotFound, {}, {name});
    return field_no;
  }
  const auto field_no = static_cast<std::int32_t>(index);
  return field_no < cursor.FieldDefs().GetCount() ? field_no : -1;
}

void TTesselSQLInsert::Execute(bool top_level, bool /*request_live*/, bool& read_only) {
  SetRowsAffected(0);
  if (select_ != nullptr) {
    TTesselMemoryPtr record;
    std::unique_ptr<TTesselLocalCursor> cursor = OpenTarget(record);
    InsertFromSelect(*cursor, top_level, read_only);
    cursor->CloseTable();
    return;
  }
  // A failed run leaves no parked table: the next run starts from a fresh
  // open.
  TScopeGuard unpark([this] { parked_cursor_.reset(); });
  TTesselLocalCursor& cursor = ValuesTarget();
  InsertValues(cursor);
  if (CanRunAgain()) {
    cursor.ParkTable();
  } else {
    cursor.CloseTable();
  }
  unpark.Dismiss();
}

void TTesselSQLInsert::StoreValue(TTesselLocalCursor& cursor, std::int32_t field_no, const TTesselVariant& value) {
  const TTesselFieldDef& field = cursor.FieldDefs().GetItem(field_no);
  // A null for an auto-increment column asks for its next value, as
  // leaving the column out does: the new row already holds it.
  if (value.IsNull() && IsAutoIncFieldType(field.FieldType())) return;
  if (IsBlobDataType(field.DataType())) {
    cursor.TableData()->WriteBlobValue(cursor, field_no, value);
  } else {
    cursor.SetFieldValue(value, field_no, nullptr, true);
  }
}

void TTesselSQLInsert::CancelNewRow(TTesselLocalCursor& cursor) noexcept {
  try {
    cursor.Cancel(true);
  } catch (...) {
    // The failure of the row is the one to report.
  }
}

void TTesselSQLInsert::InsertValues(TTesselLocalCursor& cursor) {
  // BLOB blocks the buffer still owns go with a failed row.
  TScopeGuard cancel([&cursor] { CancelNewRow(cursor); });
  InsertValueRow(cursor);
  cancel.Dismiss();
  SetRowsAffected(1);
}

void TTesselSQLInsert::InsertValueRow(TTesselLocalCursor& cursor) {
  const std::vector<std::int32_t>& targets = ValueTargets(cursor);
  cursor.InitRecord(cursor.RecordBuffer(), true);
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const std::int32_t field_no = targets[i];
    TTesselVariant* value = values_[i]->Evaluate(true);
    if (value == nullptr) {
      const TTesselFieldDef& field = cursor.FieldDefs().GetItem(field_no);
      throw ETesselException(kInsertValueUndefined30356, {field.Name(), FieldTypeToSQLName(field.FieldType())});
    }
    StoreValue(cursor, field_no, *value);
  }
  PostNewRow(cursor);
}

void TTesselSQLInsert::InsertFromSelect(TTesselLocalCursor& cursor, bool top_level, bool& read_only) {
  // As a statement's result the rows are a copy, so a SELECT over the
  // target itself never reads the rows it adds.
  select_->Execute(true, false, read_only);
  (void)top_level;
  TTesselCursor* source = select_->GetResultCursor();
  if (source == nullptr) return;
  const std::int32_t source_count = source->ProjectedFieldDefs().GetCount();
  // The result columns go to the target columns by position, as the
  // values of VALUES do: their names are the SELECT's business ("a + 1"
  // has none the table knows).
  if (column_list_given_ && static_cast<std::size_t>(source_count) != column_names_.size()) {
    throw ETesselException(kInsertColumnCount30960,
                           {static_cast<std::int64_t>(column_names_.size()), static_cast<std::int64_t>(source_count)});
  }
  if (!column_list_given_ && source_count != cursor.FieldDefs().GetCount()) {
    throw ETesselException(kInsertValueCount30960,
                           {table_name_, static_cast<std::int64_t>(cursor.FieldDefs().GetCount()),
                            static_cast<std::int64_t>(source_count)});
  }
  std::vector<std::int32_t> targets;
  for (std::int32_t column = 0; column < source_count; ++column) {
    targets.push_back(TargetField(cursor, static_cast<std::size_t>(column)));
  }
  // The statement is all or nothing: the first row the table refuses takes
  // back the rows added before it.
  std::vector<TTesselRecordID> added;
  TTesselVariant value;
  source->SetToBegin();
  try {
    while (source->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      cursor.InitRecord(cursor.RecordBuffer(), true);
      for (std::int32_t column = 0; column < source_count; ++column) {
        source->GetFieldValue(value, column, true, false);
        TTesselCursor::DropBlobTerminator(value);
        StoreValue(cursor, targets[static_cast<std::size_t>(column)], value);
      }
      // Room for the row's ID before the row goes in: once posted, it must
      // be noted, or a failure could not take it back.
      if (added.size() == added.capacity()) added.reserve(std::max<std::size_t>(16, added.capacity() * 2));
      PostNewRow(cursor);
      added.push_back(cursor.CurrentRecordID());
    }
  } catch (const std::exception& error) {
    CancelNewRow(cursor);
    TakeBackRows(cursor, added);
    // Running out of memory is said as itself.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
      throw ETesselException(kGetMemError30015, {"Out of memory"});
    }
    const auto* engine = dynamic_cast<const ETesselException*>(&error);
    if (engine != nullptr &&
        (engine->NativeError() == kGetMemError30015 || engine->NativeError() == kMemoryLimitExceeded30004)) {
      throw;
    }
    throw ETesselException(kInsertFromSelectFailed11350, {table_name_, error.what()});
  }
  SetRowsAffected(static_cast<std::int32_t>(added.size()));
}

void TTesselSQLInsert::TakeBackRows(TTesselLocalCursor& cursor, const std::vector<TTesselRecordID>& added) noexcept {
  for (auto row = added.rbegin(); row != added.rend(); ++row) {
    try {
      // The row goes as a DELETE would take it: its own values in the
      // buffer, so that the key a referential action looks for is its key.
      TTesselReadRecordRequest request;
      request.RecordID = *row;
      request.Buffer = cursor.RecordBuffer();
      cursor.TableData()->ReadRecord(request);
      if (request.Result != TTesselGetRecordResult::grOK) continue;
      cursor.SetCurrentRecordID(*row);
      cursor.TableData()->DeleteRecord(cursor);
    } catch (...) {
      // The refused row is the failure to report; a row that cannot be
      // taken back does not hide it.
    }
  }
}

void TTesselSQLInsert::PostNewRow(TTesselLocalCursor& cursor) {
  TTesselDatabase* events = Context().RecordEvents;
  const bool handlers = events != nullptr && (events->BeforeInsertRecord || events->AfterInsertRecord);
  TTesselArrayOfTTesselVariant values;
  if (handlers) {
    LoadRecordValues(cursor, values);
    bool abort = false;
    if (events->BeforeInsertRecord) events->DoBeforeInsertRecord(Context().EventSender, table_name_, values, abort);
    if (abort) ComponentError(tessel_error::kMsgInsertBlockedByEvent, {});
  }
  cursor.Post(true);
  if (cursor.LastResult() != 0) {
    // The violated constraint's own error, with its code and arguments.
    if (cursor.LastException() != nullptr) std::rethrow_exception(cursor.LastException());
    ComponentError(
        cursor.LastError().empty() ? std::string_view(tessel_error::kMsgErrorAddingRecord) : cursor.LastError(), {});
  }
  if (handlers && events->AfterInsertRecord) events->DoAfterInsertRecord(Context().EventSender, table_name_, values);
}
