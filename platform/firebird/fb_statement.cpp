// Prepare, bind, execute and fetch through the client library's XSQLDA.
//
// Input parameters are bound in the kind their value holds: the XSQLVAR's
// type is overwritten per execution and the server converts to the type it
// described. Output columns keep the described types and are decoded here.
#include "platform/firebird/fb_statement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/firebird/fb_api.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_sql_params.h"

namespace {

// ISC dates count days from 1858-11-17; TDateTime from 1899-12-30.
constexpr int kIscDateOffset = 15018;
// ISC times count 1/10000 seconds from midnight.
constexpr double kIscTimeUnitsPerDay = 864000000.0;
// A bound text's length goes into sqllen, a signed 16-bit field, so this is the longest value it
// can hold.
constexpr int kMaxTextParam = 32767;
constexpr unsigned short kBlobSegment = 32768;
// isc_dsql_fetch returns this when no row is left. It marks the end of the cursor and is not an
// error.
constexpr ISC_STATUS kFetchEnd = 100;

// An XSQLDA with `count` variables and an aligned buffer for each.
class SqlDa {
 public:
  // Starts the descriptor over: zeroed, with sqln telling the server how many variables fit. The
  // old buffers and indicators are discarded, so each variable needs Attach again before data can
  // pass through it. A count of 0 still allocates one XSQLVAR, because XSQLDA_LENGTH is meant for
  // at least one.
  void Resize(int count) {
    const size_t bytes = XSQLDA_LENGTH(std::max(count, 1));
    storage_ = std::make_unique<std::max_align_t[]>(bytes / sizeof(std::max_align_t) + 1);
    std::memset(storage_.get(), 0, bytes);
    Get()->version = SQLDA_VERSION1;
    Get()->sqln = static_cast<ISC_SHORT>(count);
    buffers_.assign(count, {});
    indicators_.assign(count, 0);
  }
  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(storage_.get()); }
  int Count() const { return storage_ ? reinterpret_cast<const XSQLDA*>(storage_.get())->sqld : 0; }
  XSQLVAR& Var(int index) { return Get()->sqlvar[index]; }
  // Points variable `index` at a buffer of at least `bytes` bytes.
  char* Attach(int index, size_t bytes) {
    std::vector<std::int64_t>& buffer = buffers_[index];
    // The division rounds down, so one word is added: 12 bytes give 2 words, and 0 bytes still
    // give 1, which keeps sqldata pointing at real storage for an empty text.
    const size_t words = bytes / sizeof(std::int64_t) + 1;
    // Buffers grow but do not shrink between calls of Resize, so a statement run repeatedly reuses
    // its memory. Growing may move the data, which is why sqldata is set again below on each call.
    if (buffer.size() < words) buffer.resize(words);
    XSQLVAR& var = Var(index);
    var.sqldata = reinterpret_cast<ISC_SCHAR*>(buffer.data());
    var.sqlind = &indicators_[index];
    return var.sqldata;
  }

 private:
  std::unique_ptr<std::max_align_t[]> storage_;
  std::vector<std::vector<std::int64_t>> buffers_;
  std::vector<ISC_SHORT> indicators_;
};

int BytesPerChar(int char_set) {
  // For text, the low byte of sqlsubtype is the character set and the high byte the collation, so
  // the collation is masked off first. The results are the maximum bytes per character, the unit
  // in which the server sizes its buffers.
  switch (char_set & 0xFF) {
    case 3:  // UNICODE_FSS
      return 3;
    case 4:  // UTF8
    case 69: // GB18030
      return 4;
    case 5: case 6: case 44: case 56: case 57: case 64: case 67: case 68:
      return 2;
    default:
      return 1;
  }
}

// Translates a described variable into the program's own terms and throws for a type that ReadRow
// has no decoding for, so such a statement fails while being prepared rather than in the middle of
// a result.
TFbColumn DescribeColumn(const XSQLVAR& var) {
  TFbColumn column;
  column.name.assign(var.aliasname, var.aliasname_length);
  column.field_name.assign(var.sqlname, var.sqlname_length);
  column.relation.assign(var.relname, var.relname_length);
  // The lowest bit of sqltype is the nullable flag, not part of the type, hence the "& ~1"
  // wherever a type is compared.
  column.nullable = (var.sqltype & 1) != 0;
  // The server gives decimals as a negative power of ten: NUMERIC(18,2) arrives with sqlscale -2
  // and becomes scale 2, with sqllen 8 as its storage size.
  const int scale = -var.sqlscale;
  switch (var.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      if (scale > 0) {
        column.type = TFbColumnType::kNumeric;
        column.scale = scale;
        column.precision_bytes = var.sqllen;
      } else {
        column.type = (var.sqltype & ~1) == SQL_SHORT  ? TFbColumnType::kSmallint
                      : (var.sqltype & ~1) == SQL_LONG ? TFbColumnType::kInteger
                                                       : TFbColumnType::kBigint;
      }
      break;
    case SQL_FLOAT:
      column.type = TFbColumnType::kFloat;
      break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      column.type = TFbColumnType::kDouble;
      break;
    case SQL_TYPE_DATE:
      column.type = TFbColumnType::kDate;
      break;
    case SQL_TYPE_TIME:
      column.type = TFbColumnType::kTime;
      break;
    case SQL_TIMESTAMP:
      column.type = TFbColumnType::kTimeStamp;
      break;
    case SQL_TEXT:
      column.type = TFbColumnType::kChar;
      // sqllen is in bytes while size is in characters: a CHAR(10) in UTF8 is described with 40
      // bytes, and 40 / 4 gives 10.
      column.size = var.sqllen / BytesPerChar(var.sqlsubtype);
      break;
    case SQL_VARYING:
      column.type = TFbColumnType::kVarchar;
      column.size = var.sqllen / BytesPerChar(var.sqlsubtype);
      break;
    case SQL_BLOB:
      column.type = var.sqlsubtype == 1 ? TFbColumnType::kTextBlob : TFbColumnType::kBinaryBlob;
      break;
    case SQL_BOOLEAN:
      column.type = TFbColumnType::kBoolean;
      break;
    default:
      throw EFbError("Column \"" + column.name + "\" has a type this program cannot read (" +
                     std::to_string(var.sqltype & ~1) + ")");
  }
  return column;
}

template <typename T>
T Load(const char* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

template <typename T>
void Store(char* data, T value) {
  std::memcpy(data, &value, sizeof value);
}

ISC_DATE ToIscDate(TDateTime value) {
  // floor, not truncation, picks the day, so that the remainder used by ToIscTime is never
  // negative. Day 0 becomes 15018, and 1.75 becomes 15019.
  return static_cast<ISC_DATE>(std::floor(value)) + kIscDateOffset;
}

ISC_TIME ToIscTime(TDateTime value) {
  const double fraction = value - std::floor(value);
  const auto units = static_cast<std::int64_t>(std::llround(fraction * kIscTimeUnitsPerDay));
  // Rounding may reach a full day: a fraction of 0.99999999999 gives 864000000 units, one past the
  // last valid time. It is held at 863999999 instead, since the date has already been computed
  // separately and cannot carry over.
  return static_cast<ISC_TIME>(std::min<std::int64_t>(units, kIscTimeUnitsPerDay - 1));
}

// The inverse of the two functions above: date 15019 with time 432000000 gives 1.5. Callers that
// have just one half pass 0 as the time, or kIscDateOffset as the date so that the day part is 0.
TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
  return static_cast<double>(date - kIscDateOffset) + static_cast<double>(time) / kIscTimeUnitsPerDay;
}

std::string ReadBlob(FB_API_HANDLE* database, FB_API_HANDLE* transaction, ISC_QUAD id) {
  ISC_STATUS_ARRAY status;
  FB_API_HANDLE blob = 0;
  isc_open_blob2(status, database, transaction, &blob, &id, 0, nullptr);
  fb_detail::CheckStatus(status);
  std::string content;
  std::unique_ptr<char[]> segment(new char[kBlobSegment]);
  for (;;) {
    unsigned short length = 0;
    const ISC_STATUS result = isc_get_segment(status, &blob, &length, kBlobSegment, segment.get());
    // isc_segment means the segment was longer than the buffer and only a piece was delivered. The
    // piece is kept and the next call continues the same segment, so both results append and go
    // on.
    if (result == 0 || result == isc_segment) {
      content.append(segment.get(), length);
      continue;
    }
    if (result == isc_segstr_eof) break;
    // The blob is closed with a status array of its own, so that the read error in `status`
    // survives to be raised.
    ISC_STATUS_ARRAY close_status;
    isc_close_blob(close_status, &blob);
    fb_detail::CheckStatus(status);
  }
  isc_close_blob(status, &blob);
  fb_detail::CheckStatus(status);
  return content;
}

// Creates a new blob in the transaction and returns the id to bind as the parameter's value.
// Content goes out in pieces of at most 32767 bytes: 70000 bytes make 32767, 32767 and 4466. Empty
// content skips the loop and leaves a blob of length zero, which is different from NULL.
ISC_QUAD WriteBlob(FB_API_HANDLE* database, FB_API_HANDLE* transaction, std::string_view content) {
  ISC_STATUS_ARRAY status;
  FB_API_HANDLE blob = 0;
  ISC_QUAD id{};
  isc_create_blob2(status, database, transaction, &blob, &id, 0, nullptr);
  fb_detail::CheckStatus(status);
  constexpr size_t kMaxPut = 32767;
  for (size_t offset = 0; offset < content.size(); offset += kMaxPut) {
    const size_t length = std::min(kMaxPut, content.size() - offset);
    isc_put_segment(status, &blob, static_cast<unsigned short>(length), content.data() + offset);
    if (fb_detail::Failed(status)) {
      // The unfinished blob is cancelled rather than closed, so the server discards what was
      // written. The separate status array keeps the original error for CheckStatus.
      ISC_STATUS_ARRAY cancel_status;
      isc_cancel_blob(cancel_status, &blob);
      fb_detail::CheckStatus(status);
    }
  }
  isc_close_blob(status, &blob);
  fb_detail::CheckStatus(status);
  return id;
}

// The value of an info item of isc_dsql_sql_info: little-endian, `length` bytes.
std::int64_t InfoInt(const char* data, int length) {
  return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(data), static_cast<short>(length));
}

}  // namespace

struct TFbStatement::Impl {
  FB_API_HANDLE handle = 0;           // allocated statement, 0 when none
  // Set once prepare and all describes have succeeded. It is separate from `handle`, because an
  // allocated handle is kept and prepared again when the text changes.
  bool prepared = false;
  SqlDa in;                           // parameters, one per "?"
  SqlDa out;                          // result columns
  std::vector<XSQLVAR> described_in;  // the parameters as the server described them
};

TFbStatement::TFbStatement(TFbTransaction& transaction)
    : transaction_(transaction), impl_(std::make_unique<Impl>()) {
  // Registration is what brings the TransactionEnding and DatabaseClosing calls to this statement.
  transaction_.AddClient(this);
}

TFbStatement::~TFbStatement() {
  // Deregistering comes first, so the transaction cannot call back into an object being destroyed.
  // The status of the drop below is ignored because a destructor must not throw.
  transaction_.RemoveClient(this);
  if (impl_->handle == 0) return;
  ISC_STATUS_ARRAY status;
  isc_dsql_free_statement(status, &impl_->handle, DSQL_drop);
}

bool TFbStatement::Prepared() const { return impl_->prepared; }

void TFbStatement::SetSQL(std::string_view sql) {
  Unprepare();
  sql_.assign(sql);
  // Names and values are parallel vectors, moved out together so that the values can be matched to
  // the new names by index. With parameter checking off they are simply dropped, and turning it on
  // again starts with unset values.
  std::vector<std::string> old_names = std::move(param_names_);
  std::vector<TFbValue> old_values = std::move(param_values_);
  param_names_.clear();
  param_values_.clear();
  positions_.clear();
  if (!param_check_) return;
  TFbParsedSql parsed = ParseSqlParams(sql_);
  positions_ = std::move(parsed.positions);
  param_names_ = std::move(parsed.names);
  param_values_.resize(param_names_.size());
  for (size_t i = 0; i < param_names_.size(); ++i) {
    const auto old = std::find(old_names.begin(), old_names.end(), param_names_[i]);
    if (old != old_names.end()) param_values_[i] = old_values[old - old_names.begin()];
  }
}

void TFbStatement::SetParamCheck(bool on) {
  if (on == param_check_) return;
  param_check_ = on;
  // Parses the same text again under the new setting. A copy is passed because SetSQL assigns to
  // sql_ while reading its argument.
  SetSQL(std::string(sql_));
}

// Forgets what the server described but keeps the statement handle and the parameter values. The
// cursor has to be closed first, since the handle cannot be prepared again while it is open.
void TFbStatement::Unprepare() {
  Close();
  impl_->prepared = false;
  columns_.clear();
  row_.clear();
  type_ = TFbStatementType::kUnknown;
}

void TFbStatement::Prepare() {
  if (impl_->prepared) return;
  transaction_.CheckActive();
  TFbDatabase& database = transaction_.Database();
  ISC_STATUS_ARRAY status;
  if (impl_->handle == 0) {
    isc_dsql_allocate_statement(status, database.Handle(), &impl_->handle);
    fb_detail::CheckStatus(status);
  }
  const std::string text = param_check_ ? ParseSqlParams(sql_).sql : sql_;
  // Length 0 tells the client library that the text is null-terminated. No output descriptor is
  // passed, as Describe asks for the columns itself.
  isc_dsql_prepare(status, transaction_.Handle(), &impl_->handle, 0, text.c_str(), SQL_DIALECT_V6,
                   nullptr);
  fb_detail::CheckStatus(status);
  Describe();
  // Set last: if a describe throws, the statement stays unprepared and the next call prepares it
  // again on the handle already allocated.
  impl_->prepared = true;
}

void TFbStatement::Describe() {
  DescribeType();
  DescribeColumns();
  DescribeParams();
}

void TFbStatement::DescribeType() {
  ISC_STATUS_ARRAY status;
  const char items[] = {isc_info_sql_stmt_type};
  char info[16] = {};
  isc_dsql_sql_info(status, &impl_->handle, sizeof items, items, sizeof info, info);
  fb_detail::CheckStatus(status);
  type_ = TFbStatementType::kOther;
  // The reply is one byte with the item, two with the length of the value, then the value itself,
  // so the value starts at offset 3. A statement kind not listed below stays kOther.
  if (info[0] == isc_info_sql_stmt_type) {
    const int length = static_cast<int>(InfoInt(info + 1, 2));
    switch (InfoInt(info + 3, length)) {
      case isc_info_sql_stmt_select:
      case isc_info_sql_stmt_select_for_upd:
        type_ = TFbStatementType::kSelect;
        break;
      case isc_info_sql_stmt_insert: type_ = TFbStatementType::kInsert; break;
      case isc_info_sql_stmt_update: type_ = TFbStatementType::kUpdate; break;
      case isc_info_sql_stmt_delete: type_ = TFbStatementType::kDelete; break;
      case isc_info_sql_stmt_ddl: type_ = TFbStatementType::kDdl; break;
      case isc_info_sql_stmt_exec_procedure: type_ = TFbStatementType::kExecProcedure; break;
      default: break;
    }
  }
}

void TFbStatement::DescribeColumns() {
  ISC_STATUS_ARRAY status;
  // Ask with room for one column, then with room for all.
  impl_->out.Resize(1);
  isc_dsql_describe(status, &impl_->handle, SQL_DIALECT_V6, impl_->out.Get());
  fb_detail::CheckStatus(status);
  // sqld is the full number of columns even when the descriptor had room for fewer. In that case
  // the variables are not all filled in, so the second describe is needed before they are read. A
  // statement without a result gives 0.
  const int out_count = impl_->out.Get()->sqld;
  if (out_count > 1) {
    impl_->out.Resize(out_count);
    isc_dsql_describe(status, &impl_->handle, SQL_DIALECT_V6, impl_->out.Get());
    fb_detail::CheckStatus(status);
  }
  columns_.clear();
  for (int i = 0; i < out_count; ++i) {
    XSQLVAR& var = impl_->out.Var(i);
    columns_.push_back(DescribeColumn(var));
    // A VARYING value is preceded by a 2-byte length that sqllen does not count: 20 bytes of text
    // need a buffer of 22.
    const size_t bytes = (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
    impl_->out.Attach(i, bytes);
  }
}

void TFbStatement::DescribeParams() {
  ISC_STATUS_ARRAY status;
  impl_->in.Resize(std::max<int>(1, static_cast<int>(positions_.size())));
  isc_dsql_describe_bind(status, &impl_->handle, SQL_DIALECT_V6, impl_->in.Get());
  fb_detail::CheckStatus(status);
  const int in_count = impl_->in.Get()->sqld;
  // Binding goes by position, so the server's count of markers must match the parsed names. With
  // parameter checking off no names exist, and a text with its own "?" markers ends here.
  if (in_count != static_cast<int>(positions_.size())) {
    throw EFbError("The statement has " + std::to_string(in_count) + " parameters but names " +
                   std::to_string(positions_.size()));
  }
  // BindParam overwrites type, length, scale and subtype in `in`, so the server's description is
  // copied and later executions still decide by the original types.
  impl_->described_in.assign(impl_->in.Get()->sqlvar, impl_->in.Get()->sqlvar + in_count);
}

// The pointer leads into param_values_ and stays valid until SetSQL or a change of SetParamCheck
// rebuilds that vector.
TFbValue* TFbStatement::FindParam(std::string_view name) {
  const std::string upper = FbUpperName(name);
  const auto found = std::find(param_names_.begin(), param_names_.end(), upper);
  if (found == param_names_.end()) return nullptr;
  return &param_values_[found - param_names_.begin()];
}

TFbValue& TFbStatement::ParamByName(std::string_view name) {
  TFbValue* value = FindParam(name);
  if (value == nullptr) throw EFbError("Parameter \"" + std::string(name) + "\" not found");
  return *value;
}

void TFbStatement::ClearParams() {
  for (TFbValue& value : param_values_) value.Clear();
}

void TFbStatement::BindParams() {
  // A name used twice has two positions and one value, so the value is bound into both variables.
  // For a BLOB parameter that writes two blobs. FindParam cannot return nullptr here, because
  // positions_ and param_names_ come from the same parse.
  for (size_t position = 0; position < positions_.size(); ++position) {
    BindParam(static_cast<int>(position), *FindParam(positions_[position]));
  }
}

void TFbStatement::BindParam(int index, const TFbValue& value) {
  const XSQLVAR& described = impl_->described_in[static_cast<size_t>(index)];
  XSQLVAR& var = impl_->in.Var(index);
  // Scale and subtype may be left over from the previous execution, where the value could have
  // been of another kind, so both are reset before the kind is looked at.
  var.sqlscale = 0;
  var.sqlsubtype = described.sqlsubtype;
  if (value.IsNull()) {
    // A NULL keeps the described type, since the value has no kind to go by. The low bit makes the
    // server look at the indicator, where -1 means NULL. Attach must come before the indicator is
    // written because it sets sqlind.
    var.sqltype = static_cast<ISC_SHORT>(described.sqltype | 1);
    var.sqllen = described.sqllen;
    impl_->in.Attach(index, std::max<int>(described.sqllen, 8));
    *var.sqlind = -1;
    return;
  }
  // This is decided by the described type, ahead of the value's kind: whatever a BLOB parameter
  // holds is written as text or bytes to a new blob, and its id is sent.
  if ((described.sqltype & ~1) == SQL_BLOB) {
    TFbDatabase& database = transaction_.Database();
    const ISC_QUAD id = WriteBlob(database.Handle(), transaction_.Handle(), value.AsString());
    var.sqltype = SQL_BLOB | 1;
    var.sqllen = sizeof(ISC_QUAD);
    Store(impl_->in.Attach(index, sizeof id), id);
    *var.sqlind = 0;
    return;
  }
  switch (value.Kind()) {
    case TFbValueKind::kInteger:
      var.sqltype = SQL_INT64 | 1;
      // The digits travel unscaled with a negative power of ten: 12.34 goes as 1234 with sqlscale
      // -2.
      var.sqlscale = static_cast<ISC_SHORT>(-value.Scale());
      var.sqllen = sizeof(ISC_INT64);
      Store<ISC_INT64>(impl_->in.Attach(index, sizeof(ISC_INT64)), value.Unscaled());
      break;
    case TFbValueKind::kDouble:
      var.sqltype = SQL_DOUBLE | 1;
      var.sqllen = sizeof(double);
      Store<double>(impl_->in.Attach(index, sizeof(double)), value.AsDouble());
      break;
    case TFbValueKind::kDate:
      var.sqltype = SQL_TYPE_DATE | 1;
      var.sqllen = sizeof(ISC_DATE);
      Store(impl_->in.Attach(index, sizeof(ISC_DATE)), ToIscDate(value.AsDateTime()));
      break;
    case TFbValueKind::kTime:
      var.sqltype = SQL_TYPE_TIME | 1;
      var.sqllen = sizeof(ISC_TIME);
      Store(impl_->in.Attach(index, sizeof(ISC_TIME)), ToIscTime(value.AsDateTime()));
      break;
    case TFbValueKind::kDateTime: {
      var.sqltype = SQL_TIMESTAMP | 1;
      var.sqllen = sizeof(ISC_TIMESTAMP);
      ISC_TIMESTAMP stamp{ToIscDate(value.AsDateTime()), ToIscTime(value.AsDateTime())};
      Store(impl_->in.Attach(index, sizeof stamp), stamp);
      break;
    }
    case TFbValueKind::kText:
    case TFbValueKind::kBinary:
      BindText(index, value.AsString());
      break;
    case TFbValueKind::kNull:
      break;
  }
  *var.sqlind = 0;
}

void TFbStatement::BindText(int index, const std::string& text) {
  if (text.size() > static_cast<size_t>(kMaxTextParam)) {
    throw EFbError("Parameter \"" + positions_[static_cast<size_t>(index)] + "\" is too long (" +
                   std::to_string(text.size()) + " bytes)");
  }
  const XSQLVAR& described = impl_->described_in[static_cast<size_t>(index)];
  XSQLVAR& var = impl_->in.Var(index);
  const int described_type = described.sqltype & ~1;
  var.sqltype = SQL_TEXT | 1;
  // Text keeps the character set the server expects; text for any other
  // type goes without one and is converted by the server.
  if (described_type != SQL_TEXT && described_type != SQL_VARYING) var.sqlsubtype = 0;
  // An empty text is sent with length 0 and an indicator of 0, so it arrives as an empty string
  // and not as NULL.
  var.sqllen = static_cast<ISC_SHORT>(text.size());
  char* data = impl_->in.Attach(index, text.size());
  if (!text.empty()) std::memcpy(data, text.data(), text.size());
}

void TFbStatement::ExecQuery() {
  transaction_.CheckActive();
  // An open cursor must be closed before the handle is executed again. Prepare then has to precede
  // BindParams, which reads the descriptions it stores.
  Close();
  Prepare();
  BindParams();
  ISC_STATUS_ARRAY status;
  XSQLDA* in = positions_.empty() ? nullptr : impl_->in.Get();
  if (type_ == TFbStatementType::kSelect) {
    isc_dsql_execute(status, transaction_.Handle(), &impl_->handle, SQL_DIALECT_V6, in);
    fb_detail::CheckStatus(status);
    // open_ must be set before Next, which otherwise reports the end without fetching.
    open_ = true;
    eof_ = false;
    Next();
    return;
  }
  // A procedure's outputs come back with the execution itself, straight into the output buffers,
  // and no cursor is opened. Since open_ stays false, the following Next clears the row and sets
  // eof_.
  if (type_ == TFbStatementType::kExecProcedure && !columns_.empty()) {
    isc_dsql_execute2(status, transaction_.Handle(), &impl_->handle, SQL_DIALECT_V6, in,
                      impl_->out.Get());
    fb_detail::CheckStatus(status);
    transaction_.CountWrite();
    eof_ = false;
    ReadRow();
    return;
  }
  isc_dsql_execute(status, transaction_.Handle(), &impl_->handle, SQL_DIALECT_V6, in);
  fb_detail::CheckStatus(status);
  // Inserts, updates, deletes, DDL and procedures without outputs are counted as writes on the
  // transaction. kOther is left out, and selects have returned above.
  if (type_ != TFbStatementType::kOther) transaction_.CountWrite();
}

bool TFbStatement::Next() {
  // Fetching past the end is a protocol error on the server's side.
  if (!open_ || eof_) {
    eof_ = true;
    row_.clear();
    return false;
  }
  ISC_STATUS_ARRAY status;
  const ISC_STATUS result = isc_dsql_fetch(status, &impl_->handle, SQL_DIALECT_V6, impl_->out.Get());
  // Tested before CheckStatus, because the end of the rows is an ordinary outcome. The cursor
  // stays open until Close, with eof_ stopping further fetches.
  if (result == kFetchEnd) {
    eof_ = true;
    row_.clear();
    return false;
  }
  fb_detail::CheckStatus(status);
  ReadRow();
  return true;
}

// Decodes the output buffers into row_, which the next fetch overwrites. The cases mirror those of
// DescribeColumn, so a type added to one needs adding to the other.
void TFbStatement::ReadRow() {
  TFbDatabase& database = transaction_.Database();
  row_.resize(columns_.size());
  for (size_t column = 0; column < columns_.size(); ++column) {
    XSQLVAR& var = impl_->out.Var(static_cast<int>(column));
    TFbValue& value = row_[column];
    if ((var.sqltype & 1) != 0 && *var.sqlind < 0) {
      value.Clear();
      continue;
    }
    const char* data = var.sqldata;
    const int scale = -var.sqlscale;
    switch (var.sqltype & ~1) {
      case SQL_TEXT:
        // A CHAR is delivered at its full length, so the blanks that pad it are part of the value.
        value.SetString(std::string_view(data, var.sqllen));
        break;
      case SQL_VARYING: {
        // The length prefix is held between 0 and sqllen, so the view cannot reach outside the
        // attached buffer.
        const auto length = std::min<int>(Load<ISC_SHORT>(data), var.sqllen);
        value.SetString(std::string_view(data + 2, std::max(length, 0)));
        break;
      }
      case SQL_SHORT: value.SetScaled(Load<ISC_SHORT>(data), scale); break;
      case SQL_LONG: value.SetScaled(Load<ISC_LONG>(data), scale); break;
      case SQL_INT64: value.SetScaled(Load<ISC_INT64>(data), scale); break;
      case SQL_FLOAT: value.SetDouble(Load<float>(data)); break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT: value.SetDouble(Load<double>(data)); break;
      case SQL_TYPE_DATE: value.SetDate(FromIsc(Load<ISC_DATE>(data), 0)); break;
      case SQL_TYPE_TIME: value.SetTime(FromIsc(kIscDateOffset, Load<ISC_TIME>(data))); break;
      case SQL_TIMESTAMP: {
        const auto stamp = Load<ISC_TIMESTAMP>(data);
        value.SetDateTime(FromIsc(stamp.timestamp_date, stamp.timestamp_time));
        break;
      }
      case SQL_BLOB: {
        // The row holds just the blob's id. The content is fetched here with further server calls,
        // so each non-NULL BLOB column adds to the cost of every row read.
        std::string content = ReadBlob(database.Handle(), transaction_.Handle(), Load<ISC_QUAD>(data));
        if (var.sqlsubtype == 1) {
          value.SetString(content);
        } else {
          value.SetBinary(content);
        }
        break;
      }
      case SQL_BOOLEAN: value.SetBoolean(Load<FB_BOOLEAN>(data) != 0); break;
      default: value.Clear(); break;
    }
  }
}

void TFbStatement::Close() {
  if (open_ && impl_->handle != 0) {
    ISC_STATUS_ARRAY status;
    // DSQL_close ends the cursor but keeps the prepared statement, so the next ExecQuery can run
    // without preparing again. Dropping the handle is left to the destructor and DatabaseClosing.
    isc_dsql_free_statement(status, &impl_->handle, DSQL_close);
    // A cursor the server already closed (its transaction ended) needs
    // nothing more; the error says only that.
  }
  open_ = false;
  eof_ = true;
  row_.clear();
}

int TFbStatement::FieldIndex(std::string_view name) const {
  const std::string upper = FbUpperName(name);
  for (size_t i = 0; i < columns_.size(); ++i) {
    // Both sides are upper-cased, since an alias written in double quotes may have small letters.
    // When several columns share a name, the first one is found.
    if (FbUpperName(columns_[i].name) == upper) return static_cast<int>(i);
  }
  return -1;
}

void TFbStatement::CheckRow() const {
  // An empty row_ is the mark for "no row": Next clears it at the end and Close clears it as well.
  if (row_.empty()) throw EFbError("No current row");
}

const TFbValue& TFbStatement::Field(int index) const {
  CheckRow();
  if (index < 0 || index >= static_cast<int>(row_.size())) {
    throw EFbError("Column index " + std::to_string(index) + " out of range");
  }
  return row_[index];
}

const TFbValue& TFbStatement::FieldByName(std::string_view name) const {
  const int index = FieldIndex(name);
  if (index < 0) throw EFbError("Column \"" + std::string(name) + "\" not found");
  return Field(index);
}

std::int64_t TFbStatement::RowsAffected() {
  if (!impl_->prepared) return 0;
  ISC_STATUS_ARRAY status;
  const char items[] = {isc_info_sql_records};
  char info[64] = {};
  isc_dsql_sql_info(status, &impl_->handle, sizeof items, items, sizeof info, info);
  fb_detail::CheckStatus(status);
  if (info[0] != isc_info_sql_records) return 0;
  std::int64_t counts[4] = {};  // select, insert, update, delete
  const int total = static_cast<int>(InfoInt(info + 1, 2));
  int pos = 3;
  // The reply is a 3-byte header followed by items of one byte, a 2-byte length and the value, so
  // a 4-byte count moves pos by 7. The bound of sizeof info - 3 keeps an item's header inside the
  // array.
  while (pos < 3 + total && pos < static_cast<int>(sizeof info) - 3 && info[pos] != isc_info_end) {
    const int item = info[pos];
    const int length = static_cast<int>(InfoInt(info + pos + 1, 2));
    const std::int64_t count = InfoInt(info + pos + 3, length);
    if (item >= isc_info_req_select_count && item <= isc_info_req_delete_count) {
      // The four item codes are consecutive in the order select, insert, update, delete, so the
      // difference serves as the index.
      counts[item - isc_info_req_select_count] = count;
    }
    pos += 3 + length;
  }
  switch (type_) {
    case TFbStatementType::kSelect: return counts[0];
    case TFbStatementType::kInsert: return counts[1];
    case TFbStatementType::kUpdate: return counts[2];
    case TFbStatementType::kDelete: return counts[3];
    // Other kinds, such as a procedure, may change rows in several ways, so the three write counts
    // are added and the rows read are left out.
    default: return counts[1] + counts[2] + counts[3];
  }
}

// Closing the cursor is enough: the statement stays prepared and can run in the next transaction.
void TFbStatement::TransactionEnding() { Close(); }

void TFbStatement::DatabaseClosing() {
  Unprepare();
  if (impl_->handle == 0) return;
  ISC_STATUS_ARRAY status;
  isc_dsql_free_statement(status, &impl_->handle, DSQL_drop);
  // With the handle at 0, the next Prepare allocates a new one. The text and the parameter values
  // are untouched, so the statement can run again after a reconnect.
  impl_->handle = 0;
}
