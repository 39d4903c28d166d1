/*
 * Stores text in a fixed-size, zero-filled record buffer and converts other types to and from that
 * text. The conversions read through the virtual GetAsString, so the wide field reuses them and
 * replaces only the storage, kept as UTF-16 units. Writing cuts the text to Size and hands the
 * whole buffer to SetData.
 */
#include "platform/data/string_field.h"

#include <cstring>

#include "platform/text/codepage.h"
#include "platform/data/dataset.h"
#include "platform/data/db_error.h"

TStringField::TStringField(int size, TFieldType type) : TField(type, size) {
  // A virtual call in a constructor does not reach derived classes, so this class's check runs for
  // wide fields too. Sizes 1 and kMaxSize are both accepted.
  if (!IsValidSize(size)) DatabaseError(kMsgInvalidFieldSize);
}

bool TStringField::IsValidSize(int size) const { return size >= 1 && size <= kMaxSize; }

bool TStringField::GetValue(std::string& out) const {
  if (DataType() == TFieldType::ftWideString) {
    // The wide field's GetAsString reads its own units and does not call GetValue, so this does
    // not recurse.
    out = GetAsString();
    // Empty text may be a null or an empty value; only then is IsNull needed to tell them apart.
    return !out.empty() || !IsNull();
  }
  return ReadString(out);
}

std::string TStringField::GetAsString() const {
  std::string text;
  GetValue(text);
  return text;
}

void TStringField::SetAsStringValue(std::string_view value) {
  std::byte* buffer = ValueBuffer();
  size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  // An empty view may carry a null pointer, which memcpy may not be given.
  if (length != 0) std::memcpy(buffer, value.data(), length);
  // Clears the rest so that no bytes of other content follow the text: with Size 5, "abcdefg" is
  // stored as "abcde", and "ab" is followed by zeros.
  std::memset(buffer + length, 0, static_cast<size_t>(DataSize()) - length);
  SetData(buffer);
}

int32_t TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsIntegerValue(int32_t value) { SetAsString(IntToStr(value)); }
int64_t TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
void TStringField::SetAsLargeIntValue(int64_t value) { SetAsString(IntToStr(value)); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
void TStringField::SetAsFloatValue(double value) { SetAsString(FloatToStr(value)); }
TCurrency TStringField::GetAsCurrency() const { return TCurrency::Parse(GetAsString()); }
void TStringField::SetAsCurrencyValue(TCurrency value) { SetAsString(value.ToString()); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeValue(TDateTime value) { SetAsString(DateTimeToStr(value)); }

bool TStringField::GetAsBoolean() const {
  std::string text = GetAsString();
  // Guards text[0]. After that only the first character counts: "Yes" and "true" are true, "1" is
  // false.
  if (text.empty()) return false;
  char first = text[0];
  return first == 'T' || first == 't' || first == 'Y' || first == 'y';
}

void TStringField::SetAsBooleanValue(bool value) { SetAsString(value ? "T" : "F"); }

TVariant TStringField::GetAsVariant() const { return TVariant(GetAsString()); }

void TStringField::SetVarValue(const TVariant& value) { SetAsString(value.AsString()); }

std::string TStringField::GetText(bool display_text) const { return GetAsString(); }

TWideStringField::TWideStringField(int size) : TStringField(size, TFieldType::ftWideString) {}

std::u16string TWideStringField::AsWideString() const {
  std::byte* buffer = ValueBuffer();
  // A null field reads as an empty string.
  if (!GetData(buffer)) return {};
  const auto* units = reinterpret_cast<const char16_t*>(buffer);
  // Stops at Size units as well as at a zero, since a value of full length need not rely on a
  // terminator.
  size_t length = 0;
  while (length < static_cast<size_t>(Size()) && units[length] != u'\0') ++length;
  return std::u16string(units, length);
}

void TWideStringField::SetAsWideString(std::u16string_view value) {
  std::byte* buffer = ValueBuffer();
  // Size counts UTF-16 units and the copy counts bytes, hence the factor 2: "ab" takes 4 bytes and
  // zeroing starts at byte 4.
  size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  if (length != 0) std::memcpy(buffer, value.data(), length * 2);
  std::memset(buffer + length * 2, 0, static_cast<size_t>(DataSize()) - length * 2);
  SetData(buffer);
}

std::string TWideStringField::GetAsString() const { return Utf16ToAnsi(AsWideString()); }

void TWideStringField::SetAsStringValue(std::string_view value) { SetAsWideString(AnsiToUtf16(value)); }
