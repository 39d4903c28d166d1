/*
 * Converts date and time values between TDateTime and the native form kept in the record, choosing
 * the form by DataType(). Reads meet in ReadValue, which the date, float, variant and text getters
 * reach directly or through GetAsDateTime. Text, float and variant writes first become a TDateTime
 * and go to SetAsDateTime; SetAsDateTimeValue encodes the native form. The two switches and
 * DataSize must agree on the form of each type.
 */
#include "platform/data/date_time_fields.h"

#include <cstring>

#include "platform/data/dataset.h"
#include "platform/text/native_date_time.h"

TDateTimeField::TDateTimeField(TFieldType type) : TField(type, 0) {}

int TDateTimeField::DataSize() const {
  // These sizes match the locals used below: an int32_t for a date or a time, the stamp record,
  // and a double of milliseconds for the default case.
  switch (DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftTimeStamp:
      return static_cast<int>(sizeof(TSQLTimeStamp));
    default:
      return 8;
  }
}

// Returns false and leaves value untouched when ReadData delivers nothing, so callers set their
// own fallback first.
bool TDateTimeField::ReadValue(TDateTime& value) const {
  switch (DataType()) {
    case TFieldType::ftDate: {
      int32_t days = 0;
      if (!ReadData(&days)) return false;
      value = NativeDateToDateTime(days);
      return true;
    }
    case TFieldType::ftTime: {
      int32_t msecs = 0;
      if (!ReadData(&msecs)) return false;
      value = NativeTimeToDateTime(msecs);
      return true;
    }
    case TFieldType::ftTimeStamp: {
      TSQLTimeStamp stamp{};
      if (!ReadData(&stamp)) return false;
      value = SQLTimeStampToDateTime(stamp);
      return true;
    }
    default: {
      double msecs = 0;
      if (!ReadData(&msecs)) return false;
      value = MSecsToDateTime(msecs);
      return true;
    }
  }
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
  // Values are copied in with memcpy because the buffer is raw bytes, with no promise of alignment
  // for an int32_t or a double.
  std::byte* buffer = ValueBuffer();
  switch (DataType()) {
    case TFieldType::ftDate: {
      int32_t days = DateTimeToNativeDate(value);
      std::memcpy(buffer, &days, sizeof days);
      break;
    }
    case TFieldType::ftTime: {
      int32_t msecs = DateTimeToNativeTime(value);
      std::memcpy(buffer, &msecs, sizeof msecs);
      break;
    }
    case TFieldType::ftTimeStamp: {
      TSQLTimeStamp stamp = DateTimeToSQLTimeStamp(value);
      std::memcpy(buffer, &stamp, sizeof stamp);
      break;
    }
    default: {
      double msecs = DateTimeToMSecs(value);
      std::memcpy(buffer, &msecs, sizeof msecs);
      break;
    }
  }
  SetData(buffer);
}

TDateTime TDateTimeField::GetAsDateTime() const {
  // A field without a value reads as 0, the same number as midnight on 1899-12-30. GetText can
  // tell the two apart because it tests the result of ReadValue.
  TDateTime value = 0;
  ReadValue(value);
  return value;
}

std::string TDateTimeField::GetAsString() const { return GetText(false); }

void TDateTimeField::SetAsStringValue(std::string_view value) {
  if (value.empty()) {
    Clear();
    return;
  }
  switch (DataType()) {
    case TFieldType::ftDate: SetAsDateTime(StrToDate(value)); break;
    case TFieldType::ftTime: SetAsDateTime(StrToTime(value)); break;
    default: SetAsDateTime(StrToDateTime(value)); break;
  }
}

double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }
void TDateTimeField::SetAsFloatValue(double value) { SetAsDateTime(value); }

TVariant TDateTimeField::GetAsVariant() const { return TVariant::FromDateTime(GetAsDateTime()); }

void TDateTimeField::SetVarValue(const TVariant& value) { SetAsDateTime(value.AsDateTime()); }

std::string TDateTimeField::GetText(bool display_text) const {
  TDateTime value = 0;
  if (!ReadValue(value)) return {};
  // GetAsString passes false, so a display format doesn't change the plain text of the value.
  if (display_text && !display_format_.empty()) return FormatDateTime(display_format_, value);
  switch (DataType()) {
    case TFieldType::ftDate: return DateToStr(value);
    case TFieldType::ftTime: return TimeToStr(value);
    default: return DateTimeToStr(value);
  }
}
