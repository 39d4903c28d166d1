/*
 * Converts the values of integer, 64-bit, floating-point and fixed-decimal fields between the
 * record's native bytes and text, numbers and variants. In each class the getters go through
 * ReadValue, which returns false for null, and the setters end in one writer that puts native
 * bytes into ValueBuffer and hands them to SetData. Null therefore reads as empty text or, as a
 * number, as the local's starting value, and setting empty text clears the field. Conversions to
 * whole numbers round half to even and are range-checked before they narrow. GetText applies the
 * field's format when it has one.
 */
#include "platform/data/numeric_fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data/dataset.h"
#include "platform/data/db_error.h"

namespace {

constexpr int kCurrencyDecimals = 2;  // decimals of an amount's text

bool IsEmptyText(std::string_view text) { return text.empty(); }

// Rounds half to even; false when the result does not fit 64 bits.
bool RoundToInt64(double value, int64_t& result) {
  // nearbyint follows the current rounding mode, which is half to even unless the program changes
  // it: 2.5 gives 2 and 3.5 gives 4.
  double rounded = std::nearbyint(value);
  // 2^63 itself is excluded because the largest int64_t is one less, while -2^63 fits. The test is
  // negated so that NaN, which fails both comparisons, is refused too; casting such values would
  // be undefined.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return false;
  result = static_cast<int64_t>(rounded);
  return true;
}

// Narrows for the 64-bit, float and BCD getters: 2147483648 raises an error instead of wrapping to
// a negative number.
int32_t CheckInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    DatabaseError(kMsgIntegerOverflow);
  }
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- TNumericField --------------------------------------------------------

TNumericField::TNumericField(TFieldType type, int size) : TField(type, size) {
  SetAlignment(TAlignment::taRightJustify);
}

// Display text takes the display format even when that is empty; edit text takes the edit format
// and falls back to the display format. An empty result means no format, and the callers then use
// their own default.
const std::string& TNumericField::FormatFor(bool display_text) const {
  return display_text || edit_format_.empty() ? display_format_ : edit_format_;
}

// ---- TIntegerField --------------------------------------------------------

TIntegerField::TIntegerField(TFieldType type, int64_t min_value, int64_t max_value)
    : TNumericField(type, 0), min_value_(min_value), max_value_(max_value) {}

// Must agree with the native types in ReadValue and WriteValue, since TMemoryDataSet copies at
// most this many bytes between the record and the field.
int TIntegerField::DataSize() const {
  return DataType() == TFieldType::ftSmallint || DataType() == TFieldType::ftWord ? 2 : 4;
}

// Reads go straight into a local of the native type: no scratch buffer.
bool TIntegerField::ReadValue(int32_t& value) const {
  if (DataType() == TFieldType::ftSmallint) {
    int16_t native = 0;
    if (!ReadData(&native)) return false;
    value = native;
  } else if (DataType() == TFieldType::ftWord) {
    uint16_t native = 0;
    if (!ReadData(&native)) return false;
    value = native;
  } else {
    int32_t native = 0;
    if (!ReadData(&native)) return false;
    value = native;
  }
  return true;
}

void TIntegerField::WriteValue(int64_t value) {
  // Checked on the 64-bit value, before the casts below could wrap it: with bounds 0 to 65535,
  // 70000 would otherwise be stored as 4464.
  if (value < min_value_ || value > max_value_) {
    RangeError(IntToStr(value), IntToStr(min_value_), IntToStr(max_value_));
  }
  std::byte* buffer = ValueBuffer();
  if (DataType() == TFieldType::ftSmallint) {
    auto native = static_cast<int16_t>(value);
    std::memcpy(buffer, &native, sizeof native);
  } else if (DataType() == TFieldType::ftWord) {
    auto native = static_cast<uint16_t>(value);
    std::memcpy(buffer, &native, sizeof native);
  } else {
    auto native = static_cast<int32_t>(value);
    std::memcpy(buffer, &native, sizeof native);
  }
  SetData(buffer);
}

std::string TIntegerField::GetAsString() const {
  int32_t value = 0;
  return ReadValue(value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsStringValue(std::string_view value) {
  if (IsEmptyText(value)) {
    Clear();
    return;
  }
  int64_t number = 0;
  // Parsed as 64 bits, so a number that is well formed but too large for the field gets
  // WriteValue's range error and not the invalid-integer one.
  if (!TryStrToInt64(value, number)) {
    DatabaseError(TDatabaseErrorKind::kInvalidIntegerValue, {value, DisplayName()});
  }
  WriteValue(number);
}

int32_t TIntegerField::GetAsInteger() const {
  int32_t value = 0;
  // A null field leaves value at its initial 0, so callers cannot tell null from zero here.
  ReadValue(value);
  return value;
}

void TIntegerField::SetAsIntegerValue(int32_t value) { WriteValue(value); }
int64_t TIntegerField::GetAsLargeInt() const { return GetAsInteger(); }
void TIntegerField::SetAsLargeIntValue(int64_t value) { WriteValue(value); }
double TIntegerField::GetAsFloat() const { return GetAsInteger(); }

void TIntegerField::SetAsFloatValue(double value) {
  int64_t number = 0;
  // Catches only NaN and values outside 64 bits. WriteValue checks the field's own bounds on the
  // rounded number, so with a maximum of 32767, 32767.4 is accepted and 32767.5, rounded to 32768,
  // is not.
  if (!RoundToInt64(value, number)) {
    RangeError(FloatToStr(value), IntToStr(min_value_), IntToStr(max_value_));
  }
  WriteValue(number);
}

TVariant TIntegerField::GetAsVariant() const { return TVariant(GetAsInteger()); }

void TIntegerField::SetVarValue(const TVariant& value) { WriteValue(value.AsInt64()); }

std::string TIntegerField::GetText(bool display_text) const {
  int32_t value = 0;
  if (!ReadValue(value)) return {};
  const std::string& format = FormatFor(display_text);
  return format.empty() ? IntToStr(value) : FormatFloat(format, value);
}

TAutoIncField::TAutoIncField()
    : TIntegerField(TFieldType::ftAutoInc, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max()) {}

// ---- TLargeintField -------------------------------------------------------

TLargeintField::TLargeintField() : TNumericField(TFieldType::ftLargeint, 0) {}

bool TLargeintField::ReadValue(int64_t& value) const {
  int64_t native = 0;
  if (!ReadData(&native)) return false;
  value = native;
  return true;
}

std::string TLargeintField::GetAsString() const {
  int64_t value = 0;
  return ReadValue(value) ? IntToStr(value) : std::string();
}

void TLargeintField::SetAsStringValue(std::string_view value) {
  if (IsEmptyText(value)) {
    Clear();
    return;
  }
  int64_t number = 0;
  if (!TryStrToInt64(value, number)) {
    DatabaseError(TDatabaseErrorKind::kInvalidIntegerValue, {value, DisplayName()});
  }
  SetAsLargeIntValue(number);
}

int32_t TLargeintField::GetAsInteger() const { return CheckInt32(GetAsLargeInt()); }
void TLargeintField::SetAsIntegerValue(int32_t value) { SetAsLargeIntValue(value); }

int64_t TLargeintField::GetAsLargeInt() const {
  int64_t value = 0;
  ReadValue(value);
  return value;
}

// Each 64-bit value is valid for this field, so there is no range check as in
// TIntegerField::WriteValue.
void TLargeintField::SetAsLargeIntValue(int64_t value) {
  std::byte* buffer = ValueBuffer();
  std::memcpy(buffer, &value, sizeof value);
  SetData(buffer);
}

// Exact up to 2^53 in magnitude; larger values may round to a neighbouring double.
double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TLargeintField::SetAsFloatValue(double value) {
  int64_t number = 0;
  if (!RoundToInt64(value, number)) {
    RangeError(FloatToStr(value), IntToStr(std::numeric_limits<int64_t>::min()),
               IntToStr(std::numeric_limits<int64_t>::max()));
  }
  SetAsLargeIntValue(number);
}

TVariant TLargeintField::GetAsVariant() const { return TVariant(GetAsLargeInt()); }

void TLargeintField::SetVarValue(const TVariant& value) { SetAsLargeIntValue(value.AsInt64()); }

std::string TLargeintField::GetText(bool display_text) const {
  int64_t value = 0;
  if (!ReadValue(value)) return {};
  const std::string& format = FormatFor(display_text);
  return format.empty() ? IntToStr(value) : FormatFloat(format, static_cast<double>(value));
}

// ---- TFloatField ----------------------------------------------------------

TFloatField::TFloatField(TFieldType type) : TNumericField(type, 0) {}

bool TFloatField::ReadValue(double& value) const {
  double native = 0;
  if (!ReadData(&native)) return false;
  value = native;
  return true;
}

std::string TFloatField::GetAsString() const {
  double value = 0;
  return ReadValue(value) ? FloatToStrF(value, TFloatFormat::kGeneral, precision_, 0) : std::string();
}

void TFloatField::SetAsStringValue(std::string_view value) {
  if (IsEmptyText(value)) {
    Clear();
    return;
  }
  double number = 0;
  if (!TryStrToFloat(value, number)) {
    DatabaseError(TDatabaseErrorKind::kInvalidFloatValue, {value, DisplayName()});
  }
  SetAsFloatValue(number);
}

int32_t TFloatField::GetAsInteger() const { return CheckInt32(GetAsLargeInt()); }
void TFloatField::SetAsIntegerValue(int32_t value) { SetAsFloatValue(value); }

int64_t TFloatField::GetAsLargeInt() const {
  int64_t number = 0;
  if (!RoundToInt64(GetAsFloat(), number)) DatabaseError(kMsgIntegerOverflow);
  return number;
}

void TFloatField::SetAsLargeIntValue(int64_t value) { SetAsFloatValue(static_cast<double>(value)); }

double TFloatField::GetAsFloat() const {
  double value = 0;
  ReadValue(value);
  return value;
}

void TFloatField::SetAsFloatValue(double value) {
  std::byte* buffer = ValueBuffer();
  std::memcpy(buffer, &value, sizeof value);
  SetData(buffer);
}

TVariant TFloatField::GetAsVariant() const { return TVariant(GetAsFloat()); }

void TFloatField::SetVarValue(const TVariant& value) { SetAsFloatValue(value.AsDouble()); }

// A format string wins over the currency setting. Without one, a currency value gets two decimals,
// in number form for display and fixed form for editing, and other values read as GetAsString
// gives them.
std::string TFloatField::GetText(bool display_text) const {
  double value = 0;
  if (!ReadValue(value)) return {};
  const std::string& format = FormatFor(display_text);
  if (!format.empty()) return FormatFloat(format, value);
  if (currency_) {
    return FloatToStrF(value, display_text ? TFloatFormat::kNumber : TFloatFormat::kFixed,
                       precision_, kCurrencyDecimals);
  }
  return FloatToStrF(value, TFloatFormat::kGeneral, precision_, 0);
}

TCurrencyField::TCurrencyField() : TFloatField(TFieldType::ftCurrency) { SetCurrency(true); }

// ---- TBCDField ------------------------------------------------------------

TBCDField::TBCDField(int size) : TNumericField(TFieldType::ftBCD, size) {
  if (!IsValidSize(size)) DatabaseError(kMsgInvalidFieldSize);
}

// The upper limit equals the four decimals a TCurrency holds.
bool TBCDField::IsValidSize(int size) const { return size >= 0 && size <= 4; }

// The native value is a 64-bit count of ten-thousandths, so 12.34 is held as 123400 with no binary
// fraction involved. TMemoryDataSet::RowValue reads ftBCD the same way.
bool TBCDField::ReadValue(TCurrency& value) const {
  int64_t raw = 0;
  if (!ReadData(&raw)) return false;
  value = TCurrency::FromRaw(raw);
  return true;
}

std::string TBCDField::GetAsString() const {
  TCurrency value;
  return ReadValue(value) ? value.ToString() : std::string();
}

void TBCDField::SetAsStringValue(std::string_view value) {
  if (IsEmptyText(value)) {
    Clear();
    return;
  }
  TCurrency number;
  if (!TCurrency::TryParse(value, number)) {
    DatabaseError(TDatabaseErrorKind::kInvalidFloatValue, {value, DisplayName()});
  }
  SetAsCurrencyValue(number);
}

int32_t TBCDField::GetAsInteger() const { return CheckInt32(GetAsLargeInt()); }
void TBCDField::SetAsIntegerValue(int32_t value) { SetAsCurrencyValue(TCurrency::FromInt64(value)); }
// Halves go to the even number, as in RoundToInt64: 2.5 gives 2 and 3.5 gives 4.
int64_t TBCDField::GetAsLargeInt() const { return GetAsCurrency().Round(TRoundingMode::kHalfEven); }
void TBCDField::SetAsLargeIntValue(int64_t value) { SetAsCurrencyValue(TCurrency::FromInt64(value)); }
double TBCDField::GetAsFloat() const { return GetAsCurrency().ToDouble(); }
void TBCDField::SetAsFloatValue(double value) { SetAsCurrencyValue(TCurrency::FromDouble(value)); }

TCurrency TBCDField::GetAsCurrency() const {
  TCurrency value;
  ReadValue(value);
  return value;
}

// The other setters end here once they have a TCurrency. The raw count is copied as it is, so
// 1.2345 is written as 12345, which ReadValue turns back with FromRaw.
void TBCDField::SetAsCurrencyValue(TCurrency value) {
  std::byte* buffer = ValueBuffer();
  int64_t raw = value.Raw();
  std::memcpy(buffer, &raw, sizeof raw);
  SetData(buffer);
}

TVariant TBCDField::GetAsVariant() const { return TVariant(GetAsCurrency()); }

void TBCDField::SetVarValue(const TVariant& value) { SetAsCurrencyValue(value.AsCurrency()); }

// From the value's ten-thousandths, never a double: the largest amounts
// show every cent.
std::string TBCDField::GetText(bool display_text) const {
  constexpr int kScaleDigits = 4;  // TCurrency::kScale
  TCurrency value;
  if (!ReadValue(value)) return {};
  const std::string& format = FormatFor(display_text);
  // Passes the raw count with its number of decimal places, so 1234.5 arrives as 12345000 and 4.
  if (!format.empty()) return FormatFloat(format, value.Raw(), kScaleDigits);
  // As FloatToStrF gives an amount: grouped digits to show, plain to edit,
  // kCurrencyDecimals decimals.
  if (currency_) return FormatFloat(display_text ? "#,##0.00" : "0.00", value.Raw(), kScaleDigits);
  // With neither a format nor currency_, display and edit text are both what GetAsString gives.
  return value.ToString();
}
