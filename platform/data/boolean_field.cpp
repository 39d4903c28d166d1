/*
 * Stores a flag as a 16-bit integer and converts it to and from bool, text and variant. Text and
 * variant writes are reduced to a bool and handed to SetAsBoolean, and text and variant reads
 * start from GetAsBoolean, so the stored layout is known in one reader and one writer.
 */
#include "platform/data/boolean_field.h"

#include <cstring>

#include "platform/data/dataset.h"
#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

namespace {

constexpr int16_t kNativeTrue = -1;  // all bits set
constexpr int16_t kNativeFalse = 0;

// Whether text is the beginning of value, without regard to case.
bool StartsWithText(std::string_view value, std::string_view text) {
  return text.size() <= value.size() && SameName(value.substr(0, text.size()), text);
}

}  // namespace

TBooleanField::TBooleanField() : TField(TFieldType::ftBoolean, 0) {}

void TBooleanField::SetDisplayValues(std::string values) {
  size_t separator = values.find(';');
  // Only the first semicolon splits. Without one, as in "Yes", the whole text stands for true and
  // false gets an empty text.
  true_text_ = values.substr(0, separator);
  false_text_ = separator == std::string::npos ? std::string() : values.substr(separator + 1);
  display_values_ = std::move(values);
}

std::string TBooleanField::GetAsString() const {
  // GetAsBoolean gives false for a null field, so null must be caught here or it would show the
  // false text.
  if (IsNull()) return {};
  return GetAsBoolean() ? true_text_ : false_text_;
}

void TBooleanField::SetAsStringValue(std::string_view value) {
  // Empty text picks the value whose own text is empty, false first, and clears the field when
  // both have one.
  if (value.empty()) {
    if (false_text_.empty()) {
      SetAsBoolean(false);
    } else if (true_text_.empty()) {
      SetAsBoolean(true);
    } else {
      Clear();
    }
    return;
  }
  // False is tried first, so a beginning shared by both texts sets false.
  if (StartsWithText(false_text_, value)) {
    SetAsBoolean(false);
  } else if (StartsWithText(true_text_, value)) {
    SetAsBoolean(true);
  } else {
    DatabaseError(TDatabaseErrorKind::kInvalidBoolValue, {value, DisplayName()});
  }
}

bool TBooleanField::GetAsBoolean() const {
  int16_t native = 0;
  if (!ReadData(&native)) return false;
  return native != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  std::byte* buffer = ValueBuffer();
  int16_t native = value ? kNativeTrue : kNativeFalse;
  std::memcpy(buffer, &native, sizeof native);
  SetData(buffer);
}

TVariant TBooleanField::GetAsVariant() const { return TVariant(GetAsBoolean()); }

void TBooleanField::SetVarValue(const TVariant& value) { SetAsBoolean(value.AsBoolean()); }

std::string TBooleanField::GetText(bool display_text) const { return GetAsString(); }
