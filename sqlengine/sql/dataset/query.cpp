// The query component: text, parameters, preparing and running through the
// statement layer's processor.
#include "sqlengine/sql/dataset/query.h"

#include <optional>

#include "platform/data/db_error.h"
#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/sql/lexer/question_mark_params.h"
#include "sqlengine/sql/statement/local_sql_processor.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/field_types.h"

namespace {

// The lines of an SQL text, cut at CR LF, a lone LF or a lone CR as the
// class library's string list cuts them, except inside a quoted literal or
// name: a line break there is part of the value, and cutting it would bring
// it back as CR LF when the lines are joined again. Quotes, their doubled
// closing character and comments are read as the engine's lexer reads them,
// so that a quote inside a comment opens nothing.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Most texts are one line: nothing to read quote by quote.
  // (Two searches for one byte each: a search for either of two bytes
  // tests every byte of a long text against the set one call at a time.)
  if (text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos) {
    if (!text.empty()) lines.emplace_back(text);
    return lines;
  }
  std::string line;
  bool line_open = false;    // bytes taken since the last cut
  char close = 0;            // the closing character of the open quote, or 0
  bool line_comment = false;
  bool block_comment = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (close != 0) {
      if (c == close && next == close) {
        line.push_back(c);
        ++at;
      } else if (c == close) {
        close = 0;
      }
      line.push_back(c);
      continue;
    }
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      line_open = false;
      line_comment = false;
      if (c == '\r' && next == '\n') ++at;
      continue;
    }
    line.push_back(c);
    line_open = true;
    if (line_comment) continue;
    if (block_comment) {
      if (c == '*' && next == '/') {
        line.push_back(next);
        ++at;
        block_comment = false;
      }
      continue;
    }
    if (c == '-' && next == '-') {
      line_comment = true;
    } else if (c == '/' && next == '*') {
      line.push_back(next);
      ++at;
      block_comment = true;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      close = c == '[' ? ']' : c;
    }
  }
  if (line_open) lines.push_back(std::move(line));
  return lines;
}

bool IsBlobParamType(TFieldType type) {
  return type == TFieldType::ftBlob || type == TFieldType::ftMemo || type == TFieldType::ftGraphic ||
         type == TFieldType::ftFmtMemo;
}

// The engine type SetAsVariant stores a value of this kind as, without a
// conversion of its own; bdtNone for the kinds it treats otherwise.
TTesselDataType StoredTypeOf(TVarType type) {
  using D = TTesselDataType;
  switch (type) {
    case TVarType::varSmallint: return D::bdtSmallInt;
    case TVarType::varInteger: return D::bdtInteger;
    case TVarType::varSingle: return D::bdtSingle;
    case TVarType::varDouble: return D::bdtDouble;
    case TVarType::varCurrency: return D::bdtCurrency;
    case TVarType::varBoolean: return D::bdtBoolean;
    case TVarType::varShortInt: return D::bdtShortInt;
    case TVarType::varByte: return D::bdtByte;
    case TVarType::varWord: return D::bdtWord;
    case TVarType::varLongWord: return D::bdtCardinal;
    case TVarType::varInt64: return D::bdtLargeInt;
    default: return D::bdtNone;
  }
}

}  // namespace

// The master link behind DataSource: a change of the master's record
// reruns the query with the master's values.
class TTesselQueryDataLink : public TDetailDataLink {
 public:
  explicit TTesselQueryDataLink(TTesselQuery& query) : query_(query) {}
  TDataSet* DetailDataSet() const override { return &query_; }

 protected:
  void ActiveChanged() override {
    if (query_.Active()) query_.RefreshParams();
  }
  void RecordChanged(TField* field) override {
    if (field == nullptr && query_.Active()) query_.RefreshParams();
  }
  void CheckBrowseMode() override {
    if (query_.Active()) query_.CheckBrowseMode();
  }

 private:
  TTesselQuery& query_;
};

TTesselQuery::TTesselQuery() : data_link_(std::make_unique<TTesselQueryDataLink>(*this)) {}

TTesselQuery::~TTesselQuery() {
  destroying_ = true;
  try {
    CloseDataSet();
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

// ---- Text and parameters ------------------------------------------------------------------------

void TTesselQuery::SetLines(std::vector<std::string> lines) {
  sql_ = std::move(lines);
  sql_text_.reset();
  // Sized at once: grown by appending, a long text's string held room for
  // twice its length while the query lives.
  std::size_t size = 0;
  for (const std::string& line : sql_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : sql_) {
    text += line;
    text += "\r\n";
  }
  sql_text_ = std::make_shared<const std::string>(std::move(text));
  // A single line is the joined text short of its CR LF, exactly as it
  // was given: it need not be held twice.
  one_line_ = sql_.size() == 1;
  if (one_line_) std::vector<std::string>().swap(sql_);
}

const std::vector<std::string>& TTesselQuery::SQL() const {
  if (one_line_ && sql_.empty()) sql_.emplace_back(SQLText().substr(0, SQLText().size() - 2));
  return sql_;
}

void TTesselQuery::SetSQL(std::vector<std::string> lines) {
  if (lines == SQL()) return;
  CloseDataSet();
  SetLines(std::move(lines));
  QueryChanged();
}

void TTesselQuery::SetSQLText(std::string_view text) {
  if (text.empty() || text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos) {
    SetSQL(SplitLines(text));
    return;
  }
  // One line, as nearly every statement is: its joined text is made at
  // once, with no list of lines made only to be joined again.
  const std::string& current = SQLText();
  if (one_line_ && current.size() == text.size() + 2 && current.compare(0, text.size(), text) == 0) return;
  CloseDataSet();
  std::vector<std::string>().swap(sql_);
  sql_text_.reset();
  std::string joined;
  joined.reserve(text.size() + 2);
  joined.append(text).append("\r\n");
  sql_text_ = std::make_shared<const std::string>(std::move(joined));
  one_line_ = true;
  QueryChanged();
}

void TTesselQuery::QueryChanged() {
  CloseDataSet();
  if (SQLText().find('?') != std::string::npos) {
    std::string renamed = ReplaceQuestionMarkParams(SQLText());
    if (renamed != SQLText()) SetLines(SplitLines(renamed));
  }
  if (param_check_ && SQLText().find(':') == std::string::npos) {
    // No colon, no parameter: the list is left empty without a parse.
    params_.Clear();
  } else if (param_check_) {
    TParams parsed;
    parsed.ParseSQL(SQLText(), true);
    parsed.AssignValues(params_);
    params_.Clear();
    params_.Assign(parsed);
  }
  DataEvent(TDataEvent::dePropertyChange);
}

TDataSource* TTesselQuery::DataSource() const { return data_link_->DataSource(); }

void TTesselQuery::SetDataSource(TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(kMsgCircularDataLink, Name());
  data_link_->SetDataSource(source);
}

// ---- Preparing --------------------------------------------------------------------------------------

void TTesselQuery::SetPrepared(bool value) {
  if (Cursor() != nullptr) {
    if (value) throw ETesselException(kPrepareOpen30141);
    SetExternalCursor(nullptr);
  }
  if (value == prepared_) return;
  if (value) {
    rows_affected_ = -1;
    no_result_set_ = true;
    const std::string& text = SQLText();
    if (text.size() < 2) throw ETesselException(kNoSqlText30142);
    auto processor = std::make_unique<TTesselLocalSQLProcessor>(this);
    processor->SetRequestLive(request_live_);
    processor->SetInMemory(InMemory());
    processor->SetDatabaseName(DatabaseName());
    processor->SetSessionName(SessionName());
    processor->SetSQL(sql_text_);
    processor_ = std::move(processor);
  } else {
    if (no_result_set_ && processor_ != nullptr) rows_affected_ = static_cast<std::int32_t>(processor_->RowsAffected());
    SetExternalCursor(nullptr);
    processor_.reset();
  }
  prepared_ = value;
}

void TTesselQuery::Prepare() {
  SetDatabaseFlag(kFlagPrepared, true);
  TScopeGuard unprepared([this] { SetDatabaseFlag(kFlagPrepared, false); });
  SetPrepared(true);
  unprepared.Dismiss();
}

void TTesselQuery::UnPrepare() {
  SetPrepared(false);
  SetDatabaseFlag(kFlagPrepared, false);
}

void TTesselQuery::SetDatabaseFlag(std::size_t flag, bool value) {
  if (!value && DatabaseFlag(flag)) {
    bool others = false;
    for (std::size_t other = 0; other < TTesselDataSetDatabase::kFlagCount; ++other) {
      if (other != flag && DatabaseFlag(other)) others = true;
    }
    if (!others) SetPrepared(false);
  }
  TTesselDataSet::SetDatabaseFlag(flag, value);
}

std::int32_t TTesselQuery::RowsAffected() const {
  if (prepared_ && processor_ != nullptr) return static_cast<std::int32_t>(processor_->RowsAffected());
  return rows_affected_;
}

void TTesselQuery::CloseDataSet() {
  Close();
  UnPrepare();
}

// ---- Running ------------------------------------------------------------------------------------------

void TTesselQuery::InternalOpen() {
  if (ExternalCursor() == nullptr) {
    SetDatabaseFlag(kFlagOpen, true);
    TScopeGuard unopened([this] { SetDatabaseFlag(kFlagOpen, false); });
    if (ExecuteQuery(true) == nullptr) throw ETesselException(kCannotCreateHandle20001);
    unopened.Dismiss();
  }
  TTesselDataSet::InternalOpen();
}

void TTesselQuery::InternalClose() {
  TTesselDataSet::InternalClose();
  // The next Open runs the text again: a result kept by a Prepare in force
  // would show the rows of the earlier parameter values.
  SetExternalCursor(nullptr);
}

void TTesselQuery::ExecSQL() {
  CheckInactive();
  TTesselDatabaseFlagScope hold(*this, kFlagExecSQL);
  ExecuteQuery(false);
}

TTesselCursor* TTesselQuery::ExecuteQuery(bool want_result) {
  if (SQLText().empty()) throw ETesselException(kNoSqlLines20034);
  // Opening a text whose last statement returns no rows is refused before
  // any of it runs (it used to delete the rows of "delete from TB" first).
  // The text is cut once for both: the check and the run read its tokens.
  std::optional<TTesselLexedText> lexed;
  if (want_result) {
    lexed = TTesselLexer::LexText(sql_text_);
    if (!TTesselLocalSQLProcessor::ReturnsRows(*lexed)) throw ETesselException(kCannotCreateHandle20001);
  }
  if (Database() != nullptr && Database()->BeforeExecuteSQL) {
    bool abort = false;
    Database()->DoBeforeExecuteSQL(this, abort);
    if (abort) DatabaseError(tessel_error::kMsgExecuteBlocked, Name());
  }
  SetPrepared(true);
  if (lexed.has_value()) processor_->SetLexedText(std::move(*lexed), SQLText());
  if (DataSource() != nullptr) SetParamsFromMaster();
  TTesselCursor* result = RunProcessor(want_result);
  if (Database() != nullptr && Database()->AfterExecuteSQL) Database()->DoAfterExecuteSQL(this);
  no_result_set_ = result == nullptr;
  return result;
}

TTesselCursor* TTesselQuery::RunProcessor(bool want_result) {
  if (params_.Count() > 0) CopyParams();
  // INSERT, UPDATE and DELETE raise the database's record events naming
  // this query.
  processor_->SetRecordEvents(Database(), this);
  // LASTAUTOINC of the caller reads the session of the database component;
  // the processor's own sessions keep the values they draw there.
  processor_->SetSequenceKeeper(Database() != nullptr ? Database()->Handle() : nullptr);
  if (!want_result) {
    processor_->ExecSQL();
    return nullptr;
  }
  TTesselCursor* result = processor_->Execute();
  SetExternalCursor(result);
  SetReadOnly(processor_->ResultReadOnly());
  SetFieldDefsFromCursor(result != nullptr && result->FieldDefsPrepared());
  return result;
}

void TTesselQuery::CopyParams() {
  TTesselSQLParams& engine_params = processor_->Params();
  // A prepared query runs with the same names again and again: the list
  // is kept, each value starting afresh, rather than made anew each run.
  bool same_names = engine_params.Count() == params_.Count();
  for (int param_idx = 0; same_names && param_idx < params_.Count(); ++param_idx) {
    same_names = engine_params.Items(param_idx).Name() == params_[param_idx].Name();
  }
  if (!same_names) {
    engine_params.Clear();
    for (int param_idx = 0; param_idx < params_.Count(); ++param_idx) {
      engine_params.AddParam().SetName(params_[param_idx].Name());
    }
  }
  for (int param_idx = 0; param_idx < params_.Count(); ++param_idx) {
    const TParam& param = params_[param_idx];
    TTesselSQLParam& engine_param = engine_params.Items(param_idx);
    // A value is stored converted to the type the parameter already has,
    // so a value of another type starts from none; one of the same type
    // is written over the last run's in place.
    const TTesselDataType stored_type =
        param.IsNull() ? TTesselDataType::bdtNone : StoredTypeOf(param.Value().VarType());
    if (stored_type == TTesselDataType::bdtNone || engine_param.DataType() != stored_type ||
        IsBlobParamType(param.DataType())) {
      engine_param.Clear(TTesselDataType::bdtNone);
    }
    if (param.IsNull()) continue;
    // Raises 30289 for a type the type-name table lacks.
    VCLTypeToFieldType(param.DataType());
    if (IsBlobParamType(param.DataType())) {
      const std::string bytes = param.AsString();
      engine_param.Clear(TTesselDataType::bdtBlob);
      if (!bytes.empty()) {
        engine_param.SetBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), true,
                               TTesselDataType::bdtBlob);
      }
      continue;
    }
    try {
      engine_param.SetAsVariant(param.Value());
    } catch (const EArithmeticError&) {
      // Only a date beyond the engine's 32-bit day numbers gets here.
      throw ETesselException(kInvalidParamDateTime20932, {param.Name()});
    }
  }
}

void TTesselQuery::SetParamsFromMaster() {
  TDataSet* master = data_link_->DataSet();
  if (master == nullptr) return;
  for (int param_idx = 0; param_idx < params_.Count(); ++param_idx) {
    TParam& param = params_[param_idx];
    if (param.Bound()) continue;
    param.AssignField(master->FieldByName(param.Name()));
    param.SetBound(false);
  }
}

void TTesselQuery::RefreshParams() {
  DisableControls();
  TScopeGuard enable([this] { EnableControls(); });
  TDataSet* master = data_link_->DataSet();
  if (master != nullptr && master->Active() && master->State() != TDataSetState::dsSetKey) {
    Close();
    Open();
  }
}
