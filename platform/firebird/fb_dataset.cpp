// The Firebird data set: rows fetched into record images, posting through
// the caller's statements, and the link that makes a detail follow its
// master.
//
// Record image: for each field definition, in order, one not-null byte and
// then the field's native value (platform/data/field.h), except that a BLOB keeps
// a 4-byte index into blobs_, whose entries never change once written (an
// edit appends a new entry), so the copy of a record taken when an edit
// begins still reads the old content.
#include "platform/firebird/fb_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/column_filter.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_column_filter.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_sql_params.h"
#include "platform/data/field_defs.h"
#include "platform/io/memory_stream.h"
#include "platform/text/native_date_time.h"

namespace {

// A select takes column filters only if it contains this marker. RewriteFilterLine puts the
// conditions right after it, and HasFilterLine looks for the same text.
constexpr std::string_view kFilterMarker = "/*Filter*/";
constexpr std::string_view kOldPrefix = "OLD_";
constexpr std::string_view kNewPrefix = "NEW_";
constexpr int kCurrencyScale = 4;
// Indexed by a number of digits from 0 to 4, so a caller has to keep its digit count inside that
// range.
constexpr std::int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000};

// The native size of a column's value in a record image.
int NativeSize(const TFieldDef& def) {
  switch (def.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      // One byte more than the declared size, so that even a text filling the column ends with a
      // zero. strnlen in ReadSlot and GetFieldData relies on it.
      return def.Size() + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
      // The record holds an index into blobs_, so its size does not depend on how long the content
      // is.
      return static_cast<int>(sizeof(std::int32_t));
    default:
      return 8;  // ftLargeint, ftBCD, ftFloat, ftDateTime
  }
}

// `value` / 10^digits rounded half away from zero.
std::int64_t DropDigits(std::int64_t value, int digits) {
  if (digits <= 0) return value;
  const std::int64_t divisor = kPowersOfTen[digits];
  std::int64_t quotient = value / divisor;
  const std::int64_t remainder = value % divisor;
  const std::int64_t magnitude = remainder < 0 ? -remainder : remainder;
  // Comparing with divisor - magnitude avoids doubling the remainder. With value 123450 and 2
  // digits, the quotient is 1234 and the remainder 50; 50 >= 100 - 50, so the result is 1235. For
  // -123450 the same test gives -1235. The sign comes from value, because a quotient of 0 has
  // none.
  if (magnitude >= divisor - magnitude) quotient += value < 0 ? -1 : 1;
  return quotient;
}

bool IsText(TFieldType type) { return type == TFieldType::ftString || type == TFieldType::ftFixedChar; }

// The comparison is strict, so a name that consists of the prefix alone does not match and the
// rest after the prefix has at least one character.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Each slot begins with a one-byte flag, so its value usually sits at an unaligned address.
// Copying the bytes avoids reading through a misaligned pointer.
template <typename T>
T Load(const std::byte* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

template <typename T>
void Store(std::byte* data, T value) {
  std::memcpy(data, &value, sizeof value);
}

// Converts in two steps: the declared type of the parameter decides where the variant alone would
// be ambiguous (date against time, binary against text), otherwise the type of the variant does. A
// clear variant becomes NULL whatever type is declared.
void ParamToValue(const TParam& param, TFbValue& value) {
  const TVariant& variant = param.Value();
  if (variant.IsClear()) {
    value.Clear();
    return;
  }
  switch (param.DataType()) {
    case TFieldType::ftDate:
      value.SetDate(variant.AsDateTime());
      return;
    case TFieldType::ftTime:
      value.SetTime(variant.AsDateTime());
      return;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      value.SetDateTime(variant.AsDateTime());
      return;
    case TFieldType::ftBlob:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftGraphic:
      value.SetBinary(variant.AsString());
      return;
    default:
      break;
  }
  switch (variant.VarType()) {
    case TVarType::varBoolean:
      value.SetBoolean(variant.AsBoolean());
      return;
    case TVarType::varSingle:
    case TVarType::varDouble:
      value.SetDouble(variant.AsDouble());
      return;
    case TVarType::varCurrency:
      // The raw value of a currency counts ten-thousandths, so it passes on as an integer with
      // scale 4 and no rounding through a double.
      value.SetScaled(variant.AsCurrency().Raw(), kCurrencyScale);
      return;
    case TVarType::varDate:
      value.SetDateTime(variant.AsDateTime());
      return;
    case TVarType::varString:
    case TVarType::varOleStr:
      value.SetString(variant.AsString());
      return;
    default:
      value.SetInteger(variant.AsInt64());
      return;
  }
}

// The select with the text after the filter marker (to the line end)
// replaced by `conditions`; unchanged without a marker or conditions.
std::string RewriteFilterLine(const std::string& sql, std::string_view conditions) {
  const size_t marker = sql.find(kFilterMarker);
  if (marker == std::string::npos || conditions.empty()) return sql;
  const size_t start = marker + kFilterMarker.size();
  size_t end = sql.find('\n', start);
  if (end == std::string::npos) end = sql.size();
  // A line ending "\r\n" keeps its "\r".
  if (end > start && sql[end - 1] == '\r') --end;
  return sql.substr(0, start) + " (" + std::string(conditions) + ")" + sql.substr(end);
}

}  // namespace

// The detail's link to its master: reopens the detail when the master's
// record changes as a whole (scroll, open, re-read), and posts the detail's
// pending edit before the master leaves its record.
class TFbMasterLink : public TDetailDataLink {
 public:
  // `detail` owns the link.
  explicit TFbMasterLink(TFbDataSet& detail) : detail_(detail) {}
  TDataSet* DetailDataSet() const override { return &detail_; }

 protected:
  void ActiveChanged() override {
    if (detail_.Active()) detail_.MasterChanged();
  }
  void RecordChanged(TField* field) override {
    // A null field means that the record as a whole changed. A change to one field of the master
    // does not reopen the detail.
    if (field == nullptr && detail_.Active()) detail_.MasterChanged();
  }
  void CheckBrowseMode() override {
    if (detail_.Active()) detail_.CheckBrowseMode();
  }

 private:
  TFbDataSet& detail_;
};

// A BLOB opened for writing: its content goes into the record when the
// stream is destroyed, if it was written.
class TFbDataSet::BlobStream : public TMemoryStream {
 public:
  // `dataset` and `field` outlive the stream (the caller holds it briefly).
  BlobStream(TFbDataSet& dataset, TField& field) : dataset_(dataset), field_(field) {}
  ~BlobStream() override {
    if (!modified_) return;
    try {
      dataset_.SetBlob(field_, std::string(Memory() == nullptr ? "" : Memory(),
                                           static_cast<size_t>(Size())));
    } catch (...) {
      // A destructor cannot report; the record keeps its former content.
    }
  }
  int64_t Write(const void* buffer, int64_t count) override {
    // Set before the inherited call, so the content is stored on destruction even if this call
    // writes fewer bytes than asked for or throws.
    modified_ = true;
    return TMemoryStream::Write(buffer, count);
  }
  void SetSize(int64_t size) override {
    modified_ = true;
    TMemoryStream::SetSize(size);
  }
  void MarkModified() { modified_ = true; }

 private:
  TFbDataSet& dataset_;
  TField& field_;
  bool modified_ = false;
};

// Registration lets the transaction close this data set through TransactionEnding and
// DatabaseClosing. The transaction is held by reference and has to outlive the data set, whose
// destructor still calls it.
TFbDataSet::TFbDataSet(TFbTransaction& transaction) : transaction_(transaction) {
  transaction_.AddClient(this);
}

TFbDataSet::~TFbDataSet() {
  try {
    Close();
  } catch (...) {
    // Closing runs the caller's handlers; nothing can be reported here.
  }
  // The link refers back to this object, so it goes while the data set is still whole. Leaving the
  // transaction comes last, after Close has finished with it.
  master_link_.reset();
  transaction_.RemoveClient(this);
}

// Replaces the select and rebuilds the parameter list from its text. Values already given to
// parameters whose names occur in the new text are carried over by AssignValues. The field
// definitions are dropped, since they described the columns of the former select.
void TFbDataSet::SetSelectSQL(std::string_view sql) {
  if (Active()) Close();
  select_sql_.assign(sql);
  TParams old_params;
  old_params.Assign(params_);
  params_.Clear();
  // The names the statement will bind, found by the same rules.
  for (const std::string& name : ParseSqlParams(select_sql_).names) {
    params_.CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
  }
  params_.AssignValues(old_params);
  FieldDefs().Clear();
}

void TFbDataSet::SetDataSource(TDataSource* source) {
  // Refuses a source that already depends on this data set. Otherwise each reopening in
  // MasterChanged could set off the next one without end.
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(kMsgCircularDataLink, Name());
  // The link is made on first use, so a data set without a master has none and GetDataSource
  // returns null for it.
  if (!master_link_) master_link_ = std::make_unique<TFbMasterLink>(*this);
  master_link_->SetDataSource(source);
}

TDataSource* TFbDataSet::GetDataSource() const {
  return master_link_ ? master_link_->DataSource() : nullptr;
}

bool TFbDataSet::HasFilterLine() const { return select_sql_.find(kFilterMarker) != std::string::npos; }

// Returns false and keeps the former conditions when the select has no marker. Otherwise the
// conditions are stored first and an open data set is closed and opened again, since they take
// effect through the text that PrepareSelect builds. If reopening throws, the new conditions
// remain stored.
bool TFbDataSet::SetFilterConditions(std::string_view conditions) {
  if (!HasFilterLine()) return false;
  filter_conditions_.assign(conditions);
  if (Active()) {
    // Controls are held back across Close and Open, so they do not show the closed state in
    // between. Both ways out have to call EnableControls, because the calls must balance.
    DisableControls();
    try {
      Close();
      Open();
    } catch (...) {
      EnableControls();
      throw;
    }
    EnableControls();
  }
  return true;
}

std::string TFbDataSet::EffectiveSelectSQL() const {
  return RewriteFilterLine(select_sql_, filter_conditions_);
}

bool TFbDataSet::ApplyColumnFilters(std::span<const TColumnFilter> filters) {
  if (!HasFilterLine()) return false;
  TFbColumnFilter filter;
  for (const TColumnFilter& column : filters) filter.Add(column.expression, *column.field, column.text);
  // Reopening drops a pending edit: store it first.
  if (Active()) CheckBrowseMode();
  // The parameters have to be in place before SetFilterConditions, which may reopen at once and
  // bind them in BindSelect.
  filter.FillParams(filter_params_);
  return SetFilterConditions(filter.Conditions());
}

void TFbDataSet::SetGeneratorField(std::string field_name, std::string generator, int increment) {
  generator_field_ = std::move(field_name);
  generator_ = std::move(generator);
  generator_increment_ = increment;
}

bool TFbDataSet::GetCanModify() const {
  // One statement of the three is enough here. InternalPost and InternalDelete check for the
  // particular statement they need and raise an error when it is empty.
  return !read_only_ && (!insert_sql_.empty() || !modify_sql_.empty() || !delete_sql_.empty());
}

// ---- Opening -------------------------------------------------------------

void TFbDataSet::PrepareSelect() {
  // Starts a transaction when none is active, so opening a data set may leave one running that the
  // caller has to end.
  if (!transaction_.InTransaction()) transaction_.StartTransaction();
  if (!select_) select_ = std::make_unique<TFbStatement>(transaction_);
  const std::string sql = EffectiveSelectSQL();
  // The text is set again only when it differs from the one prepared last, so that reopening a
  // detail for each master record can reuse the statement.
  if (sql != prepared_select_ || select_->SQL() != sql) {
    select_->SetSQL(sql);
    prepared_select_ = sql;
  }
  select_->Prepare();
}

void TFbDataSet::TakeMasterValues() {
  TDataSource* source = GetDataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  // Without an open master the parameters keep their present values, so a detail can also be
  // opened with values set by hand.
  if (master == nullptr || !master->Active()) return;
  for (int i = 0; i < params_.Count(); ++i) {
    TParam& param = params_[i];
    // Master and detail are linked by name alone: a parameter :ID takes the value of the master's
    // field ID. A parameter with no field of that name keeps the value it has.
    const TField* field = master->FindField(param.Name());
    if (field != nullptr) param.AssignField(*field);
  }
}

void TFbDataSet::BindSelect(TFbStatement& statement) {
  for (const std::string& name : statement.ParamNames()) {
    TFbValue& value = statement.ParamByName(name);
    // A filter parameter hides a select parameter of the same name, but only while conditions are
    // set. Values left in filter_params_ from an earlier filter therefore have no effect once the
    // conditions are empty.
    const TParam* param = filter_conditions_.empty() ? nullptr : filter_params_.FindParam(name);
    if (param == nullptr) param = params_.FindParam(name);
    if (param == nullptr) {
      // A name found in neither list is bound as NULL explicitly, so that no value from an earlier
      // run stays in the statement.
      value.Clear();
      continue;
    }
    ParamToValue(*param, value);
  }
}

void TFbDataSet::BuildFieldDefs(const std::vector<TFbColumn>& columns) {
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (const TFbColumn& column : columns) {
    TFieldType type = TFieldType::ftInteger;
    int size = 0;
    int precision = 0;
    switch (column.type) {
      case TFbColumnType::kSmallint: type = TFieldType::ftSmallint; break;
      case TFbColumnType::kInteger: type = TFieldType::ftInteger; break;
      case TFbColumnType::kBigint: type = TFieldType::ftLargeint; break;
      case TFbColumnType::kNumeric:
        // The record keeps four decimals for ftBCD, so NUMERIC(9,2) fits exactly while a column
        // with scale 6 would lose digits. Such a column becomes a double instead.
        if (column.scale <= kCurrencyScale) {
          type = TFieldType::ftBCD;
          size = column.scale;
          // Precision follows from the storage width: 2 bytes give 4 digits, 4 bytes give 9, and
          // wider ones 18, the number of decimal digits that always fit into each width.
          precision = column.precision_bytes == 2 ? 4 : column.precision_bytes == 4 ? 9 : 18;
        } else {
          type = TFieldType::ftFloat;
        }
        break;
      case TFbColumnType::kFloat:
      case TFbColumnType::kDouble: type = TFieldType::ftFloat; break;
      case TFbColumnType::kDate: type = TFieldType::ftDate; break;
      case TFbColumnType::kTime: type = TFieldType::ftTime; break;
      case TFbColumnType::kTimeStamp: type = TFieldType::ftDateTime; break;
      case TFbColumnType::kChar:
        type = TFieldType::ftFixedChar;
        // A column reported with length 0 still gets a size of 1, so its slot has room for one
        // character and the closing zero.
        size = std::max(column.size, 1);
        break;
      case TFbColumnType::kVarchar:
        type = TFieldType::ftString;
        size = std::max(column.size, 1);
        break;
      case TFbColumnType::kTextBlob: type = TFieldType::ftMemo; break;
      case TFbColumnType::kBinaryBlob: type = TFieldType::ftBlob; break;
      case TFbColumnType::kBoolean: type = TFieldType::ftBoolean; break;
    }
    std::string name = column.name;
    // Field names must be unique, because FindSlot and the parameters go by name. Columns ID, ID
    // and ID become ID, ID_1 and ID_2; a suffix that is already taken is passed over in the same
    // way.
    for (int suffix = 1; defs.IndexOf(name) >= 0; ++suffix) {
      name = column.name + "_" + std::to_string(suffix);
    }
    // Requires a value only for columns that come from a table. An expression has no relation, and
    // the user could not fill it in.
    const bool required = !column.nullable && !column.relation.empty();
    TFieldDef& def = defs.Add(std::move(name), type, size, required);
    if (precision != 0) def.SetPrecision(precision);
  }
  defs.SetUpdated(true);
}

void TFbDataSet::LayOutRecord() {
  const TFieldDefs& defs = FieldDefs();
  slots_.clear();
  int offset = 0;
  for (int i = 0; i < defs.Count(); ++i) {
    Slot slot;
    slot.offset = offset;
    slot.size = NativeSize(defs[i]);
    slot.type = defs[i].DataType();
    slot.scale = slot.type == TFieldType::ftBCD ? defs[i].Size() : 0;
    slots_.push_back(slot);
    // The extra byte is the not-null flag. An integer followed by VARCHAR(10) gives slots at
    // offsets 0 and 5 with sizes 4 and 11, so the record takes 5 + 12 = 17 bytes.
    offset += 1 + slot.size;
  }
  record_size_ = std::max(offset, 1);
}

void TFbDataSet::InternalInitFieldDefs() {
  // With an open cursor the statement is already prepared and its columns can be read as they are.
  if (!cursor_open_) PrepareSelect();
  BuildFieldDefs(select_->Columns());
}

void TFbDataSet::InternalOpen() {
  // The order matters: master values go into params_ before BindSelect reads them, and the slots
  // are laid out before FetchRows allocates and fills images of record_size_ bytes.
  TakeMasterValues();
  PrepareSelect();
  try {
    BindSelect(*select_);
    select_->ExecQuery();
    BuildFieldDefs(select_->Columns());
    LayOutRecord();
    // A bookmark is the 4-byte id of a row and not its position, so it still finds the row after
    // others were inserted or deleted.
    SetBookmarkSize(sizeof(std::int32_t));
    FetchRows();
  } catch (...) {
    select_->Close();
    rows_.clear();
    blobs_.clear();
    throw;
  }
  // All rows are in memory by now, so the statement need not stay open while the user scrolls. The
  // cursor starts at -1, before the first row, and the first gmNext moves it to 0.
  select_->Close();
  cursor_ = -1;
  cursor_open_ = true;
}

void TFbDataSet::FetchRows() {
  rows_.clear();
  blobs_.clear();
  for (; !select_->Eof(); select_->Next()) {
    Row row;
    // next_id_ is not set back here, so rows fetched by a later Open get new ids and a bookmark
    // from before it does not point to some other row by chance.
    row.id = next_id_++;
    row.image = std::make_unique<std::byte[]>(static_cast<size_t>(record_size_));
    // A zeroed image reads as NULL in every slot, since a flag of 0 means null.
    std::memset(row.image.get(), 0, static_cast<size_t>(record_size_));
    const std::vector<TFbValue>& values = select_->Row();
    for (size_t column = 0; column < values.size() && column < slots_.size(); ++column) {
      StoreColumn(row.image.get(), static_cast<int>(column), values[column]);
    }
    rows_.push_back(std::move(row));
  }
}

void TFbDataSet::InternalClose() {
  if (select_) select_->Close();
  rows_.clear();
  blobs_.clear();
  cursor_ = -1;
  cursor_open_ = false;
}

// Runs the select again with the parameters as they stand; the field definitions and slots stay as
// InternalOpen made them. The old ids are collected first because FetchRows empties rows_.
void TFbDataSet::InternalRefresh() {
  const int position = cursor_;
  std::vector<std::int32_t> ids;
  for (const Row& row : rows_) ids.push_back(row.id);
  PrepareSelect();
  BindSelect(*select_);
  select_->ExecQuery();
  try {
    FetchRows();
  } catch (...) {
    select_->Close();
    throw;
  }
  select_->Close();
  // The row now at a position takes the id of the one there before, so the
  // current record (found again by its bookmark) keeps its place.
  for (size_t i = 0; i < rows_.size() && i < ids.size(); ++i) rows_[i].id = ids[i];
  // When fewer rows came back, the cursor ends at most one past the last row. With position 7 and
  // 5 rows it becomes 5; a position of -1 stays.
  cursor_ = std::min(position, static_cast<int>(rows_.size()));
}

// ---- Values in record images -------------------------------------------

void TFbDataSet::StoreColumn(std::byte* image, int slot_index, const TFbValue& value) {
  const Slot& slot = slots_[static_cast<size_t>(slot_index)];
  std::byte* flag = image + slot.offset;
  std::byte* data = flag + 1;
  // The whole value is zeroed first, so a text shorter than its predecessor ends where it should
  // and a null slot holds no old content.
  std::memset(data, 0, static_cast<size_t>(slot.size));
  if (value.IsNull()) {
    *flag = std::byte{0};
    return;
  }
  switch (slot.type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
      const std::string text = value.AsString();
      // Copies at most slot.size - 1 bytes, which leaves the last byte zero. A longer text is cut
      // off there.
      std::memcpy(data, text.data(), std::min(text.size(), static_cast<size_t>(slot.size - 1)));
      break;
    }
    case TFieldType::ftSmallint:
      Store<std::int16_t>(data, static_cast<std::int16_t>(value.AsInt64()));
      break;
    case TFieldType::ftInteger:
      Store<std::int32_t>(data, value.AsInteger());
      break;
    case TFieldType::ftLargeint:
      Store<std::int64_t>(data, value.AsInt64());
      break;
    case TFieldType::ftBoolean:
      // True is stored as -1, all bits set; ReadSlot takes anything but 0 as true.
      Store<std::int16_t>(data, value.AsBoolean() ? -1 : 0);
      break;
    case TFieldType::ftBCD: {
      std::int64_t raw = 0;
      if (value.Kind() == TFbValueKind::kInteger) {
        const int scale = value.Scale();
        if (scale >= kCurrencyScale) {
          raw = DropDigits(value.Unscaled(), scale - kCurrencyScale);
        } else if (__builtin_mul_overflow(value.Unscaled(), kPowersOfTen[kCurrencyScale - scale], &raw)) {
          const std::string shown = value.AsString();
          const std::string& field_name = FieldDefs()[slot_index].Name();
          throw EFbError(TDatabaseErrorKind::kCurrencyRange, {shown, field_name},
                         FormatMessage(kMsgCurrencyRange, {shown, field_name}));
        }
      } else {
        raw = TCurrency::FromDouble(value.AsDouble()).Raw();
      }
      Store<std::int64_t>(data, raw);
      break;
    }
    case TFieldType::ftFloat:
      Store<double>(data, value.AsDouble());
      break;
    case TFieldType::ftDate:
      Store<std::int32_t>(data, DateTimeToNativeDate(value.AsDateTime()));
      break;
    case TFieldType::ftTime:
      Store<std::int32_t>(data, DateTimeToNativeTime(value.AsDateTime()));
      break;
    case TFieldType::ftDateTime:
      Store<double>(data, DateTimeToMSecs(value.AsDateTime()));
      break;
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
      // Appends the content and stores its position, so no existing index changes its meaning. The
      // entries are released together, when rows are fetched again or the data set closes.
      blobs_.push_back(value.AsString());
      Store<std::int32_t>(data, static_cast<std::int32_t>(blobs_.size() - 1));
      break;
    default:
      break;
  }
  *flag = std::byte{1};
}

void TFbDataSet::ReadSlot(const std::byte* image, int slot_index, TFbValue& value) const {
  const Slot& slot = slots_[static_cast<size_t>(slot_index)];
  const std::byte* flag = image + slot.offset;
  const std::byte* data = flag + 1;
  if (*flag == std::byte{0}) {
    value.Clear();
    return;
  }
  switch (slot.type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
      const char* text = reinterpret_cast<const char*>(data);
      value.SetString(std::string_view(text, strnlen(text, static_cast<size_t>(slot.size))));
      break;
    }
    case TFieldType::ftSmallint: value.SetInteger(Load<std::int16_t>(data)); break;
    case TFieldType::ftInteger: value.SetInteger(Load<std::int32_t>(data)); break;
    case TFieldType::ftLargeint: value.SetInteger(Load<std::int64_t>(data)); break;
    case TFieldType::ftBoolean: value.SetBoolean(Load<std::int16_t>(data) != 0); break;
    case TFieldType::ftBCD:
      // The column keeps slot.scale decimals: round the 4 of the record.
      value.SetScaled(DropDigits(Load<std::int64_t>(data), kCurrencyScale - slot.scale), slot.scale);
      break;
    case TFieldType::ftFloat: value.SetDouble(Load<double>(data)); break;
    case TFieldType::ftDate: value.SetDate(NativeDateToDateTime(Load<std::int32_t>(data))); break;
    case TFieldType::ftTime: value.SetTime(NativeTimeToDateTime(Load<std::int32_t>(data))); break;
    case TFieldType::ftDateTime: value.SetDateTime(MSecsToDateTime(Load<double>(data))); break;
    case TFieldType::ftMemo:
      value.SetString(blobs_[static_cast<size_t>(Load<std::int32_t>(data))]);
      break;
    case TFieldType::ftBlob:
      value.SetBinary(blobs_[static_cast<size_t>(Load<std::int32_t>(data))]);
      break;
    default:
      value.Clear();
      break;
  }
}

int TFbDataSet::FindSlot(std::string_view field_name) {
  const int index = FieldDefs().IndexOf(field_name);
  // A field definition without a slot counts as not found, and so does IndexOf's -1, so a result
  // of 0 or more can be used as an index into slots_.
  return index < static_cast<int>(slots_.size()) ? index : -1;
}

// ---- Cursor --------------------------------------------------------------

TGetResult TFbDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  // Moves cursor_ as asked and copies the row it reaches. The cursor ranges from -1, before the
  // first row, to the row count, after the last. Running off an end leaves it on that outer
  // position, so a step in the other direction returns the row at that end.
  const int count = static_cast<int>(rows_.size());
  switch (mode) {
    case TGetMode::gmNext:
      if (cursor_ >= count - 1) {
        cursor_ = count;
        return TGetResult::grEOF;
      }
      ++cursor_;
      break;
    case TGetMode::gmPrior:
      if (cursor_ <= 0) {
        cursor_ = -1;
        return TGetResult::grBOF;
      }
      // The cursor may stand at the count or, if rows went away, beyond it; min brings it back
      // first, so that the step always lands on an existing row.
      cursor_ = std::min(cursor_, count) - 1;
      break;
    case TGetMode::gmCurrent:
      if (cursor_ < 0 || cursor_ >= count) return TGetResult::grError;
      break;
  }
  const Row& row = rows_[static_cast<size_t>(cursor_)];
  std::memcpy(buffer, row.image.get(), static_cast<size_t>(record_size_));
  // The id travels with the record in its buffer. GetRecNo and InternalPost use it to find the row
  // again, without relying on where the cursor is.
  SetBookmarkData(buffer, reinterpret_cast<const std::byte*>(&row.id));
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  return TGetResult::grOK;
}

bool TFbDataSet::GetFieldData(const TField& field, const std::byte* record, void* dest) {
  const int slot_index = field.FieldNo() - 1;
  if (record == nullptr || slot_index < 0 || slot_index >= static_cast<int>(slots_.size())) return false;
  const Slot& slot = slots_[static_cast<size_t>(slot_index)];
  if (record[slot.offset] == std::byte{0}) return false;
  // With no destination the caller only asks whether the field has a value. BLOBs get the same
  // answer, as their content goes through CreateBlobStream.
  if (dest == nullptr || IsBlobFieldType(slot.type)) return true;
  const std::byte* data = record + slot.offset + 1;
  if (IsText(slot.type)) {
    // A persistent field may be narrower than its column: it gets what fits.
    const size_t length = strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(field.Size()));
    std::memcpy(dest, data, length);
    // The destination needs room for the field's Size + 1 bytes. strnlen stops at the zero in the
    // slot, so a field wider than its column does not read past it.
    static_cast<char*>(dest)[length] = 0;
    return true;
  }
  std::memcpy(dest, data, static_cast<size_t>(slot.size));
  return true;
}

void TFbDataSet::SetFieldData(const TField& field, std::byte* record, const void* source) {
  const int slot_index = field.FieldNo() - 1;
  if (record == nullptr || slot_index < 0 || slot_index >= static_cast<int>(slots_.size())) return;
  const Slot& slot = slots_[static_cast<size_t>(slot_index)];
  std::byte* flag = record + slot.offset;
  if (source == nullptr) {
    *flag = std::byte{0};
    std::memset(flag + 1, 0, static_cast<size_t>(slot.size));
    return;
  }
  // BLOB content arrives through CreateBlobStream, never as native data.
  if (IsBlobFieldType(slot.type)) return;
  if (IsText(slot.type)) {
    // The source is the field's Size + 1 bytes, which may be fewer than the
    // column's.
    std::memset(flag + 1, 0, static_cast<size_t>(slot.size));
    // The smaller of the two sizes applies: a field of 20 over a column of 10 stores 10 bytes, and
    // the zeroing above keeps the rest and the terminator at zero.
    const size_t limit = std::min(field.Size(), slot.size - 1);
    std::memcpy(flag + 1, source, strnlen(static_cast<const char*>(source), limit));
  } else {
    std::memcpy(flag + 1, source, static_cast<size_t>(slot.size));
  }
  *flag = std::byte{1};
}

void TFbDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // All flags become 0, so a new record starts with every field null.
  std::memset(buffer, 0, static_cast<size_t>(record_size_));
}

int TFbDataSet::IndexOfId(std::int32_t id) const {
  // The cursor's row and its neighbours are by far the likeliest.
  for (int probe = cursor_ - 1; probe <= cursor_ + 1; ++probe) {
    if (probe >= 0 && probe < static_cast<int>(rows_.size()) && rows_[static_cast<size_t>(probe)].id == id) {
      return probe;
    }
  }
  // Falls back to a search through all rows, which also covers a cursor that stands far away from
  // the row.
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

std::int32_t TFbDataSet::BookmarkId(const TBookmark& bookmark) const {
  // A bookmark of any other length yields -1 and is not read beyond its end.
  std::int32_t id = -1;
  if (bookmark.size() == sizeof id) std::memcpy(&id, bookmark.data(), sizeof id);
  return id;
}

void TFbDataSet::InternalGotoBookmark(const std::byte* bookmark) {
  std::int32_t id = 0;
  std::memcpy(&id, bookmark, sizeof id);
  // An id that is no longer there puts the cursor at -1, before the first row, so a following
  // gmCurrent reports an error.
  cursor_ = IndexOfId(id);
}

bool TFbDataSet::BookmarkValid(const TBookmark& bookmark) {
  return cursor_open_ && bookmark.size() == sizeof(std::int32_t) && IndexOfId(BookmarkId(bookmark)) >= 0;
}

int TFbDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark sorts after one that is set, and two empty ones are equal. Other bookmarks
  // compare by the present positions of their rows; a row that is gone has position -1 and sorts
  // first.
  if (a.empty() || b.empty()) return static_cast<int>(a.empty()) - static_cast<int>(b.empty());
  const int position_a = IndexOfId(BookmarkId(a));
  const int position_b = IndexOfId(BookmarkId(b));
  return (position_a > position_b) - (position_a < position_b);
}

int TFbDataSet::GetRecNo() {
  TRecordBuffer buffer = ActiveBuffer();
  // A record being inserted has no place among the rows yet, so it has no number.
  if (buffer == nullptr || State() == TDataSetState::dsInsert) return -1;
  std::int32_t id = 0;
  GetBookmarkData(buffer, reinterpret_cast<std::byte*>(&id));
  const int index = IndexOfId(id);
  return index < 0 ? -1 : index + 1;
}

void TFbDataSet::SetRecNo(int value) {
  // Settles a pending edit before the move. That may change rows_, so the range is checked only
  // afterwards.
  CheckBrowseMode();
  if (value < 1 || value > static_cast<int>(rows_.size()) || value == GetRecNo()) return;
  DoBeforeScroll();
  cursor_ = value - 1;
  Resync(TResyncMode{TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
}

// ---- Editing -------------------------------------------------------------

TFbStatement& TFbDataSet::StatementFor(std::unique_ptr<TFbStatement>& statement, const std::string& sql) {
  if (!statement) statement = std::make_unique<TFbStatement>(transaction_);
  // Setting the text only when it changed keeps the statement prepared from one post to the next.
  if (statement->SQL() != sql) statement->SetSQL(sql);
  return *statement;
}

// Fills each parameter by its name, then executes. OLD_X takes field X from `old`, X or NEW_X
// takes it from `current`, and a name that matches no field falls back to the select's parameters
// or else NULL. `old` may be null, as for an insert; OLD_ parameters are then NULL.
void TFbDataSet::RunWithRecord(TFbStatement& statement, const std::byte* current, const std::byte* old) {
  for (const std::string& name : statement.ParamNames()) {
    TFbValue& value = statement.ParamByName(name);
    // The prefix counts only if the rest names a field. Otherwise the name is tried below as it
    // stands, so a column that is itself called OLD_PRICE can still be bound.
    if (StartsWith(name, kOldPrefix)) {
      const int slot = FindSlot(std::string_view(name).substr(kOldPrefix.size()));
      if (slot >= 0) {
        if (old != nullptr) {
          ReadSlot(old, slot, value);
        } else {
          value.Clear();
        }
        continue;
      }
    }
    int slot = FindSlot(name);
    // The full name goes first, so a column really called NEW_X wins over the prefixed form of X.
    if (slot < 0 && StartsWith(name, kNewPrefix)) slot = FindSlot(std::string_view(name).substr(kNewPrefix.size()));
    if (slot >= 0) {
      ReadSlot(current, slot, value);
      continue;
    }
    const TParam* param = params_.FindParam(name);
    if (param != nullptr) {
      ParamToValue(*param, value);
    } else {
      value.Clear();
    }
  }
  if (!transaction_.InTransaction()) transaction_.StartTransaction();
  statement.ExecQuery();
}

void TFbDataSet::ReadBack(std::byte* image) {
  if (refresh_sql_.empty()) return;
  TFbStatement& refresh = StatementFor(refresh_, refresh_sql_);
  // The posted image serves as both versions, so the refresh statement can name the key as ID or
  // as OLD_ID. Both give the value just stored.
  RunWithRecord(refresh, image, image);
  if (refresh.Eof()) {
    refresh.Close();
    return;
  }
  for (int column = 0; column < refresh.FieldCount(); ++column) {
    // Columns match by name and not by position, so the refresh statement may return a part of the
    // fields in any order; the others keep their posted values.
    const int slot = FindSlot(refresh.Column(column).name);
    if (slot >= 0) StoreColumn(image, slot, refresh.Field(column));
  }
  refresh.Close();
}

void TFbDataSet::InternalPost() {
  if (read_only_) DatabaseError(TDatabaseErrorKind::kDataSetReadOnly, {}, Name());
  TRecordBuffer buffer = ActiveBuffer();
  // Works on a copy of the active record. The copy enters rows_ only after the statement and the
  // read back have succeeded, so an error leaves the fetched rows as they were.
  auto image = std::make_unique<std::byte[]>(static_cast<size_t>(record_size_));
  std::memcpy(image.get(), buffer, static_cast<size_t>(record_size_));
  if (State() == TDataSetState::dsEdit) {
    if (modify_sql_.empty()) DatabaseError("Cannot update dataset. (No modify query.)", Name());
    std::int32_t id = 0;
    GetBookmarkData(buffer, reinterpret_cast<std::byte*>(&id));
    const int index = IndexOfId(id);
    if (index < 0) DatabaseError(kMsgRecordNotFound, Name());
    Row& row = rows_[static_cast<size_t>(index)];
    // The stored row still holds the values from before the edit, which is where OLD_ parameters
    // get theirs. It has to be replaced after this call.
    RunWithRecord(StatementFor(modify_, modify_sql_), image.get(), row.image.get());
    ReadBack(image.get());
    row.image = std::move(image);
    cursor_ = index;
    return;
  }
  if (insert_sql_.empty()) DatabaseError("Cannot insert into dataset. (No insert query.)", Name());
  RunWithRecord(StatementFor(insert_, insert_sql_), image.get(), nullptr);
  ReadBack(image.get());
  // The new row goes to the end unless the buffer says otherwise: bfBOF puts it first, and any
  // flag but bfEOF means that the bookmark names the row to insert before. If that row cannot be
  // found, the end remains.
  int position = static_cast<int>(rows_.size());
  const TBookmarkFlag flag = GetBookmarkFlag(buffer);
  if (flag == TBookmarkFlag::bfBOF) {
    position = 0;
  } else if (flag != TBookmarkFlag::bfEOF) {
    std::int32_t before_id = 0;
    GetBookmarkData(buffer, reinterpret_cast<std::byte*>(&before_id));
    const int before = IndexOfId(before_id);
    if (before >= 0) position = before;
  }
  Row row;
  row.id = next_id_++;
  row.image = std::move(image);
  rows_.insert(rows_.begin() + position, std::move(row));
  cursor_ = position;
}

void TFbDataSet::InternalDelete() {
  if (read_only_) DatabaseError(TDatabaseErrorKind::kDataSetReadOnly, {}, Name());
  if (delete_sql_.empty()) DatabaseError("Cannot delete from dataset. (No delete query.)", Name());
  if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size())) {
    DatabaseError(TDatabaseErrorKind::kDataSetEmpty, {}, Name());
  }
  const std::byte* image = rows_[static_cast<size_t>(cursor_)].image.get();
  RunWithRecord(StatementFor(delete_, delete_sql_), image, image);
  // Erased only after the statement succeeded, since its parameters are read from this image. The
  // cursor now stands on the row that followed, or one past the end if the last row was deleted.
  rows_.erase(rows_.begin() + cursor_);
}

void TFbDataSet::DoOnNewRecord() {
  if (!generator_.empty()) {
    TField* field = FindField(generator_field_);
    // The number is drawn when the insert begins, so it is visible before posting. Generators
    // stand outside transaction control, so an insert that is cancelled leaves a gap.
    if (field != nullptr) field->SetAsLargeInt(transaction_.GenId(generator_, generator_increment_));
  }
  TDataSet::DoOnNewRecord();
}

// ---- BLOBs ---------------------------------------------------------------

std::unique_ptr<TStream> TFbDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  const int slot_index = field.FieldNo() - 1;
  if (slot_index < 0 || slot_index >= static_cast<int>(slots_.size()) ||
      !IsBlobFieldType(slots_[static_cast<size_t>(slot_index)].type)) {
    DatabaseError(FormatMessage(kMsgBlobNotSupported, {field.FieldName()}), Name());
  }
  std::string content;
  TRecordBuffer buffer = GetActiveRecordBuffer();
  // bmWrite skips the old content because the stream starts out empty; the other modes load it.
  if (buffer != nullptr && mode != TBlobStreamMode::bmWrite) {
    TFbValue value;
    ReadSlot(buffer, slot_index, value);
    content = value.AsString();
  }
  std::unique_ptr<TMemoryStream> stream;
  if (mode == TBlobStreamMode::bmRead) {
    // A reader gets a plain memory stream with a copy of the content, so nothing done to it
    // reaches the record.
    stream = std::make_unique<TMemoryStream>();
  } else {
    if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert) {
      DatabaseError(TDatabaseErrorKind::kNotEditing, {}, Name());
    }
    auto writer = std::make_unique<BlobStream>(*this, field);
    // Opening for writing alone empties the value, as a truncating open does.
    if (mode == TBlobStreamMode::bmWrite) writer->MarkModified();
    stream = std::move(writer);
  }
  if (!content.empty()) {
    stream->WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    // Back to the start, because filling the stream left its position at the end.
    stream->Seek(0, TSeekOrigin::soBeginning);
  }
  return stream;
}

void TFbDataSet::SetBlob(TField& field, std::string content) {
  TRecordBuffer buffer = GetActiveRecordBuffer();
  const int slot_index = field.FieldNo() - 1;
  if (buffer == nullptr || slot_index < 0 || slot_index >= static_cast<int>(slots_.size())) return;
  const Slot& slot = slots_[static_cast<size_t>(slot_index)];
  // The new content gets an entry of its own, and only the buffer being edited points to it.
  // Cancelling the edit therefore needs no undo here: the stored row still has its former index.
  blobs_.push_back(std::move(content));
  buffer[slot.offset] = std::byte{1};
  Store<std::int32_t>(buffer + slot.offset + 1, static_cast<std::int32_t>(blobs_.size() - 1));
  // Announces the change as for any other field, since the index was written directly into the
  // buffer and not through SetFieldData.
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

// ---- Master and transaction ----------------------------------------------

void TFbDataSet::MasterChanged() {
  TDataSource* source = GetDataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  // Without an open master there are no values to take, so the detail keeps its present rows. The
  // same holds while the master is in dsSetKey, where its buffer holds search values and not a
  // record.
  if (master == nullptr || !master->Active() || master->State() == TDataSetState::dsSetKey) return;
  DisableControls();
  try {
    Close();
    // Open runs TakeMasterValues again, and this is how the new master record reaches the select's
    // parameters.
    Open();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// Closes the data set but keeps the prepared statements for the next Open.
void TFbDataSet::TransactionEnding() {
  if (Active()) Close();
}

void TFbDataSet::DatabaseClosing() {
  // Close comes first because InternalClose still uses select_. The statements are then released,
  // and StatementFor and PrepareSelect create new ones when next needed.
  if (Active()) Close();
  select_.reset();
  insert_.reset();
  modify_.reset();
  delete_.reset();
  refresh_.reset();
  // Cleared together with the statement it describes, so that the next PrepareSelect sets the text
  // anew.
  prepared_select_.clear();
}
