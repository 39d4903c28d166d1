/*
 * Carries typed reads and writes between callers and the data set's record, and looks fields up by
 * name or number. A read passes through a virtual conversion to native data, which comes from the
 * value under validation if there is one and otherwise from the data set; a write ends in the data
 * set's WriteField. The base conversions raise an access error, so a field class gains a
 * conversion by overriding it. The list of fields keeps two look-ups, by name and by definition
 * number, which must be dropped or extended whenever names, numbers or the list change.
 */
#include "platform/data/field.h"

#include <cstring>
#include <limits>

#include "platform/data/binary_fields.h"
#include "platform/data/boolean_field.h"
#include "platform/data/dataset.h"
#include "platform/data/date_time_fields.h"
#include "platform/data/db_error.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/string_field.h"

namespace {

constexpr std::string_view kMsgDataSetMissing = "Field '%s' has no dataset";

}  // namespace

TField::TField(TFieldType data_type, int size) : data_type_(data_type), size_(size) {}

TField::~TField() = default;

// The check comes first, so a refusal by the data set leaves the old name in place. The look-ups
// are dropped after the change because FindField relies on names that the index recorded earlier.
void TField::SetFieldName(std::string name) {
  if (dataset_ != nullptr) dataset_->CheckInactive();
  field_name_ = std::move(name);
  if (dataset_ != nullptr) dataset_->fields_.Forget();
}

const std::string& TField::DisplayLabel() const {
  return display_label_.empty() ? field_name_ : display_label_;
}

void TField::SetSize(int size) {
  if (dataset_ != nullptr) dataset_->CheckInactive();
  if (!IsValidSize(size)) DatabaseError(kMsgInvalidFieldSize);
  size_ = size;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (dataset_ != nullptr) dataset_->CheckInactive();
  field_kind_ = kind;
}

bool TField::IsValidSize(int size) const { return size == 0; }

bool TField::CanModify() const {
  if (read_only_ || dataset_ == nullptr || field_kind_ != TFieldKind::fkData) return false;
  return dataset_->Active() && dataset_->CanModify();
}

// A null buffer asks only whether a value exists, so nothing is copied.
bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

// The pending value takes precedence over the record, which lets an OnValidate handler use the
// ordinary accessors on the new value. A pending null returns false without touching buffer, so
// callers must test the result before using the bytes.
bool TField::GetData(void* buffer) const {
  if (validating_) {
    if (validating_value_ == nullptr) return false;
    if (buffer != nullptr) std::memcpy(buffer, validating_value_, static_cast<size_t>(DataSize()));
    return true;
  }
  if (dataset_ == nullptr) return false;
  return dataset_->ReadField(*this, buffer);
}

bool TField::GetStringData(std::string& out) const {
  if (validating_) {
    if (validating_value_ == nullptr) {
      out.clear();
      return false;
    }
    const char* text = static_cast<const char*>(validating_value_);
    // The length is bounded by Size, so text that fills the field without a zero byte is not read
    // past its end. With Size 5, the bytes "abc" and a zero give 3 characters.
    out.assign(text, strnlen(text, static_cast<size_t>(size_)));
    return true;
  }
  if (dataset_ == nullptr) {
    out.clear();
    return false;
  }
  return dataset_->ReadFieldText(*this, out);
}

void TField::SetData(const void* buffer) {
  if (dataset_ == nullptr) DatabaseError(FormatMessage(kMsgDataSetMissing, {DisplayName()}));
  dataset_->WriteField(*this, buffer);
}

TVariant TField::Value() const {
  // GetAsVariant requires a value, so null is settled here first.
  if (IsNull()) return TVariant::Null();
  return GetAsVariant();
}

void TField::SetValue(const TVariant& value) {
  if (value.IsClear()) {
    Clear();
    return;
  }
  SetVarValue(value);
}

TVariant TField::OldValue() const {
  if (dataset_ == nullptr) return TVariant::Null();
  // The same Value call reads the old record because the data set is switched to its old-value
  // state for the duration. Both the normal and the throwing path must restore the saved state, or
  // later reads of every field would stay on the old values.
  TDataSetState saved = dataset_->SetTempState(TDataSetState::dsOldValue);
  try {
    TVariant value = Value();
    dataset_->RestoreState(saved);
    return value;
  } catch (...) {
    dataset_->RestoreState(saved);
    throw;
  }
}

std::string TField::Text() const {
  // The handler runs before any null test, so it can supply text for a null field as well; GetText
  // alone returns an empty string there. The cast is needed because the event takes a mutable
  // sender.
  if (OnGetText) {
    std::string text;
    OnGetText(const_cast<TField&>(*this), text, false);
    return text;
  }
  return GetText(false);
}

void TField::SetText(std::string_view text) {
  if (OnSetText) {
    OnSetText(*this, std::string(text));
    return;
  }
  SetAsString(text);
}

std::string TField::DisplayText() const {
  if (OnGetText) {
    std::string text;
    OnGetText(const_cast<TField&>(*this), text, true);
    return text;
  }
  return GetText(true);
}

void TField::Assign(const TField& source) {
  if (source.IsNull()) {
    Clear();
    return;
  }
  // The value travels as a variant, so the two fields may differ in type; this field's SetVarValue
  // does the conversion.
  SetValue(source.Value());
}

std::string TField::GetText(bool display_text) const {
  if (IsNull()) return {};
  return GetAsString();
}

// These bodies need no return statement because AccessError does not return.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringValue(std::string_view) { AccessError("String"); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(int32_t) { AccessError("Integer"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
TVariant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const TVariant&) { AccessError("Variant"); }

// A class that overrides neither this nor GetAsInteger reports "Integer" as the refused type,
// since the call ends there.
int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }

void TField::SetAsLargeIntValue(int64_t value) {
  // The test must precede the narrowing cast, which would otherwise change the value silently:
  // 2147483647 passes, 2147483648 raises the range error.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RangeError(IntToStr(value), IntToStr(std::numeric_limits<int32_t>::min()),
               IntToStr(std::numeric_limits<int32_t>::max()));
  }
  SetAsIntegerValue(static_cast<int32_t>(value));
}

TCurrency TField::GetAsCurrency() const { return TCurrency::FromDouble(GetAsFloat()); }

void TField::SetAsCurrencyValue(TCurrency value) { SetAsFloatValue(value.ToDouble()); }

std::byte* TField::ValueBuffer() const {
  // At least one byte is kept, so a BLOB field, whose DataSize is 0, still gets a non-null
  // pointer. The buffer is zeroed only when its size changes; otherwise it holds whatever the
  // previous use left, and each call hands out the same storage.
  size_t size = static_cast<size_t>(DataSize() > 0 ? DataSize() : 1);
  if (value_buffer_.size() != size) value_buffer_.assign(size, std::byte{0});
  return value_buffer_.data();
}

void TField::AccessError(std::string_view type_name) const {
  DatabaseError(FormatMessage(kMsgFieldAccessError, {DisplayName(), type_name}));
}

void TField::RangeError(std::string_view value, std::string_view min, std::string_view max) const {
  DatabaseError(TDatabaseErrorKind::kFieldRangeError, {value, DisplayName(), min, max});
}

TField* TFields::FindField(std::string_view name) const {
  const int position = names_.Find(name, Count(), [this](int at) -> std::string_view {
    return items_[static_cast<size_t>(at)]->FieldName();
  });
  return position < 0 ? nullptr : items_[static_cast<size_t>(position)].get();
}

void TFields::Appended() {
  // Must run after the field is in items_, because the name and position are taken from the last
  // item: a third field is entered at position 2. The number table is simply emptied and rebuilt
  // on demand.
  names_.Added(items_.back()->FieldName(), Count() - 1);
  by_number_.clear();
}

void TFields::Forget() {
  names_.Forget();
  by_number_.clear();
}

TField& TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError(FormatMessage(kMsgFieldNotFound, {name}));
  return *field;
}

TField* TFields::FieldByNumber(int field_no) const {
  // Zero has to be refused here, since slot 0 of the table may hold the position of an unbound
  // field.
  if (field_no <= 0) return nullptr;
  if (by_number_.empty()) {
    // Slot 0 stands for "no number", so a list whose fields are unbound
    // builds a table of one slot and not again.
    by_number_.assign(1, -1);
    // Walking backwards lets the earliest field overwrite later ones with the same number. For
    // numbers 2, 0, 2 the table becomes -1 at first, then slot 2 gets position 2, slot 0 gets 1,
    // and slot 2 finally gets 0; slot 1 stays -1, so number 1 yields nullptr.
    for (int position = Count() - 1; position >= 0; --position) {
      const auto number = static_cast<size_t>(items_[static_cast<size_t>(position)]->FieldNo());
      if (number >= by_number_.size()) by_number_.resize(number + 1, -1);
      by_number_[number] = position;
    }
  }
  if (static_cast<size_t>(field_no) >= by_number_.size()) return nullptr;
  const int position = by_number_[static_cast<size_t>(field_no)];
  return position < 0 ? nullptr : items_[static_cast<size_t>(position)].get();
}

// Text and byte types replace a size of zero or less with a default, while a BCD field takes size
// unchanged, as 0 decimals is meaningful. The new field has no data set yet, so naming it at the
// end triggers no inactive check.
std::unique_ptr<TField> CreateFieldForType(TFieldType type, int size, std::string_view name) {
  std::unique_ptr<TField> field;
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      field = std::make_unique<TStringField>(size > 0 ? size : TStringField::kDefaultSize, type);
      break;
    case TFieldType::ftWideString:
      field = std::make_unique<TWideStringField>(size > 0 ? size : TStringField::kDefaultSize);
      break;
    case TFieldType::ftSmallint: field = std::make_unique<TSmallintField>(); break;
    case TFieldType::ftWord: field = std::make_unique<TWordField>(); break;
    case TFieldType::ftInteger: field = std::make_unique<TIntegerField>(); break;
    case TFieldType::ftAutoInc: field = std::make_unique<TAutoIncField>(); break;
    case TFieldType::ftLargeint: field = std::make_unique<TLargeintField>(); break;
    case TFieldType::ftFloat: field = std::make_unique<TFloatField>(); break;
    case TFieldType::ftCurrency: field = std::make_unique<TCurrencyField>(); break;
    case TFieldType::ftBCD: field = std::make_unique<TBCDField>(size); break;
    case TFieldType::ftBoolean: field = std::make_unique<TBooleanField>(); break;
    case TFieldType::ftDate: field = std::make_unique<TDateField>(); break;
    case TFieldType::ftTime: field = std::make_unique<TTimeField>(); break;
    case TFieldType::ftDateTime: field = std::make_unique<TDateTimeField>(); break;
    case TFieldType::ftTimeStamp: field = std::make_unique<TSQLTimeStampField>(); break;
    case TFieldType::ftBytes: field = std::make_unique<TBytesField>(size > 0 ? size : 16); break;
    case TFieldType::ftVarBytes: field = std::make_unique<TVarBytesField>(size > 0 ? size : 16); break;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      field = std::make_unique<TMemoField>(type);
      break;
    case TFieldType::ftGraphic: field = std::make_unique<TGraphicField>(); break;
    case TFieldType::ftBlob:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
      field = std::make_unique<TBlobField>(type);
      break;
    default:
      DatabaseError(FormatMessage(kMsgUnknownFieldType, {name}));
  }
  field->SetFieldName(std::string(name));
  return field;
}
