// Field definitions: the type mappings and size rules of dbf_field_defs.h.
#include "dbf/file/dbf_field_defs.h"

#include <algorithm>
#include <cstring>

#include "platform/data/field_defs.h"

namespace {

constexpr int kMaxCharSize = 254;
constexpr int kMaxNumericSize = 20;

}  // namespace

TDbfFieldDef::TDbfFieldDef(TDbfFieldDefs* collection) : collection_(collection) {}

TDbfFormatVersion TDbfFieldDef::Version() const {
  // A definition without a collection gets the values a new collection starts with: dBase 4 here,
  // float fields on below.
  return collection_ ? collection_->Version() : TDbfFormatVersion::fvDBase4;
}

bool TDbfFieldDef::UseFloatFields() const { return collection_ ? collection_->UseFloatFields() : true; }

void TDbfFieldDef::SetNativeFieldType(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  native_field_type_ = letter;
  // The size is normalised first because the field type of N and F is chosen from the size and
  // decimals.
  NormaliseSize();
  NativeToFieldType();
}

// The letter must be set before the size rules, which depend on it. The field type is not derived
// back, so a currency field stays currency under letter N until SetSize, SetPrecision or
// SetNativeFieldType derives it again.
void TDbfFieldDef::SetFieldType(TFieldType type) {
  field_type_ = type;
  FieldTypeToNative();
  NormaliseSize();
}

void TDbfFieldDef::SetSize(int size) {
  size_ = size;
  NormaliseSize();
  if (native_field_type_ == 'N' || native_field_type_ == 'F') NativeToFieldType();
}

// Decimals are limited by the current size, so the size has to be set first: 2 decimals given
// while the size is still 0 become 0.
void TDbfFieldDef::SetPrecision(int precision) {
  precision_ = precision;
  NormaliseSize();
  if (native_field_type_ == 'N' || native_field_type_ == 'F') NativeToFieldType();
}

bool TDbfFieldDef::IsBlob() const {
  return native_field_type_ == 'B' || native_field_type_ == 'G' || native_field_type_ == 'M';
}

void TDbfFieldDef::NativeToFieldType() {
  switch (native_field_type_) {
    case '+': field_type_ = TFieldType::ftAutoInc; return;
    case '@':
    case 'T': field_type_ = TFieldType::ftDateTime; return;
    case 'B': field_type_ = TFieldType::ftBlob; return;
    case 'C': field_type_ = TFieldType::ftString; return;
    case 'D': field_type_ = TFieldType::ftDate; return;
    case 'G': field_type_ = TFieldType::ftDBaseOle; return;
    case 'I': field_type_ = TFieldType::ftInteger; return;
    case 'L': field_type_ = TFieldType::ftBoolean; return;
    case 'M': field_type_ = TFieldType::ftMemo; return;
    case 'O': field_type_ = TFieldType::ftFloat; return;
    case 'N':
    case 'F':
      // Decimals are tested before the size, so an N field of size 4 with 2 decimals is a float,
      // not a small integer.
      if (precision_ > 0) {
        field_type_ = TFieldType::ftFloat;
      } else if (size_ <= 4) {
        field_type_ = TFieldType::ftSmallint;
      } else if (UseFloatFields()) {
        field_type_ = TFieldType::ftFloat;
      } else {
        // Nine digits reach 999,999,999, which fits 32 bits; ten digits may not.
        field_type_ = size_ <= 9 ? TFieldType::ftInteger : TFieldType::ftLargeint;
      }
      return;
    default:
      field_type_ = TFieldType::ftUnknown;
      // ReadDescriptor tests for this 0 to refuse a table with an unknown type letter.
      native_field_type_ = 0;
  }
}

// Several letters share a field type, so the way back can change the letter: F and O both read as
// float, which gives N, and T comes back as @.
void TDbfFieldDef::FieldTypeToNative() {
  switch (field_type_) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: native_field_type_ = 'C'; return;
    case TFieldType::ftSmallint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftLargeint: native_field_type_ = 'N'; return;
    case TFieldType::ftInteger:
      // The version is read at this moment; changing it on the collection later leaves the letter
      // as it is.
      native_field_type_ = Version() == TDbfFormatVersion::fvDBase7 ? 'I' : 'N';
      return;
    case TFieldType::ftBoolean: native_field_type_ = 'L'; return;
    case TFieldType::ftDate: native_field_type_ = 'D'; return;
    case TFieldType::ftDateTime: native_field_type_ = '@'; return;
    case TFieldType::ftAutoInc: native_field_type_ = '+'; return;
    case TFieldType::ftBlob: native_field_type_ = 'B'; return;
    case TFieldType::ftMemo: native_field_type_ = 'M'; return;
    case TFieldType::ftDBaseOle: native_field_type_ = 'G'; return;
    default:
      field_type_ = TFieldType::ftUnknown;
      native_field_type_ = 0;
  }
}

void TDbfFieldDef::NormaliseSize() {
  switch (native_field_type_) {
    case '+':
    case 'I': size_ = 4; precision_ = 0; break;
    case '@':
    case 'D':
    case 'O': size_ = 8; precision_ = 0; break;
    case 'B':
    case 'G':
    case 'M': size_ = 10; precision_ = 0; break;
    case 'L': size_ = 1; precision_ = 0; break;
    case 'C':
      size_ = std::clamp(size_, 0, kMaxCharSize);
      precision_ = 0;
      break;
    case 'F':
    case 'N':
      size_ = std::clamp(size_, 0, kMaxNumericSize);
      // Keeps room for the point and one digit before it: size 10 with 9 decimals gives 8, size 1
      // gives 0. The outer max is applied last because size - 2 is negative for sizes below 2.
      precision_ = std::max(std::min(precision_, size_ - 2), 0);
      break;
    default: break;
  }
  ResizeValues();
}

// A change of size moves the three value slots, so the old values and their flags are dropped; an
// unchanged size keeps them. Default, minimum and maximum must therefore be set after the final
// size, as ReadProperties does once the descriptors are read.
void TDbfFieldDef::ResizeValues() {
  const size_t wanted = static_cast<size_t>(std::max(size_, 0)) * 3;
  if (values_.size() == wanted) return;
  values_.assign(wanted, 0);
  has_default_ = has_min_ = has_max_ = false;
}

// Part 0, 1 or 2 picks the slot that DefaultBuf, MinBuf or MaxBuf returns; with size 4, part 2
// starts at byte 8. Longer data is cut to the size and shorter data is followed by zeros.
void TDbfFieldDef::SetValue(int part, bool& flag, const uint8_t* data, int length) {
  const int count = std::clamp(length, 0, size_);
  uint8_t* dest = values_.data() + static_cast<size_t>(part) * static_cast<size_t>(size_);
  std::memset(dest, 0, static_cast<size_t>(size_));
  if (count > 0) std::memcpy(dest, data, static_cast<size_t>(count));
  flag = true;
}

void TDbfFieldDef::SetDefault(const uint8_t* data, int length) { SetValue(0, has_default_, data, length); }
void TDbfFieldDef::SetMin(const uint8_t* data, int length) { SetValue(1, has_min_, data, length); }
void TDbfFieldDef::SetMax(const uint8_t* data, int length) { SetValue(2, has_max_, data, length); }

// Copies the members directly, without the setters, so nothing is normalised or derived again and
// the letter is not adapted to this collection's version. The collection and index stay this
// definition's own.
void TDbfFieldDef::Assign(const TDbfFieldDef& source) {
  field_name_ = source.field_name_;
  field_type_ = source.field_type_;
  native_field_type_ = source.native_field_type_;
  size_ = source.size_;
  precision_ = source.precision_;
  width_ = source.width_;
  required_ = source.required_;
  is_lock_field_ = source.is_lock_field_;
  values_ = source.values_;
  has_default_ = source.has_default_;
  has_min_ = source.has_min_;
  has_max_ = source.has_max_;
  auto_inc_position_ = source.auto_inc_position_;
  next_auto_inc_ = source.next_auto_inc_;
  offset_ = source.offset_;
  // Takes the source's position, not the source's own copy_from_.
  copy_from_ = source.index_;
}

void TDbfFieldDef::Assign(const TFieldDef& source) {
  field_name_ = source.Name();
  field_type_ = source.DataType();
  size_ = source.Size();
  precision_ = source.Precision();
  required_ = source.Required();
  copy_from_ = source.FieldNo() - 1;
  // Runs before the sizes are set, since NormaliseSize works by the letter. The field type is not
  // derived from it afterwards, so a large integer stays one even with float fields on.
  FieldTypeToNative();
  switch (field_type_) {
    case TFieldType::ftInteger: size_ = Version() == TDbfFormatVersion::fvDBase7 ? 4 : 9; precision_ = 0; break;
    case TFieldType::ftSmallint: size_ = 4; precision_ = 0; break;
    case TFieldType::ftFloat: size_ = 18; precision_ = 9; break;
    case TFieldType::ftCurrency: size_ = 16; precision_ = 2; break;
    case TFieldType::ftDateTime: size_ = 8; precision_ = 0; break;
    case TFieldType::ftLargeint: size_ = 18; precision_ = 0; break;
    default: break;
  }
  NormaliseSize();
  width_ = -1;
  is_lock_field_ = false;
  // NormaliseSize drops old values only when the size changes, so they are cleared here for the
  // case where it stays the same.
  has_default_ = has_min_ = has_max_ = false;
  std::fill(values_.begin(), values_.end(), 0);
  offset_ = 0;
  auto_inc_position_ = 0;
  next_auto_inc_ = 0;
}

void TDbfFieldDef::AssignTo(TFieldDef& dest) const {
  dest.SetAttributes({});
  dest.SetDataType(field_type_);
  dest.SetRequired(required_);
  const bool sized = field_type_ == TFieldType::ftString || field_type_ == TFieldType::ftBCD;
  // Width rather than Size, so a C field read from a file as 255 bytes is passed on as 255, not
  // 254.
  dest.SetSize(sized ? Width() : 0);
  dest.SetName(field_name_);
}

TDbfFieldDef& TDbfFieldDefs::Add() {
  // Each definition has its own allocation, so references handed out earlier survive the growth of
  // the vector.
  items_.push_back(std::make_unique<TDbfFieldDef>(this));
  items_.back()->index_ = Count() - 1;
  return *items_.back();
}

TDbfFieldDef* TDbfFieldDefs::FindField(std::string_view name) {
  const std::string upper = UpperName(name);
  for (auto& item : items_) {
    // Only the name asked for is upper-cased here, so a stored name must already be upper case to
    // be found; ReadDescriptor and CopyNewFields store it that way.
    if (item->field_name_ == upper) return item.get();
  }
  return nullptr;
}

const TDbfFieldDef* TDbfFieldDefs::FindField(std::string_view name) const {
  // Casting const away is sound because the other overload changes nothing.
  return const_cast<TDbfFieldDefs*>(this)->FindField(name);
}
