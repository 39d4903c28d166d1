/*
 * Lets key expressions and index files read a table through the narrow TDbfSourceFile interface. A
 * field is first looked up by name, which fills a TExprFieldInfo; that info is then passed back
 * with a record buffer to fetch the value. The source keeps no state beyond the file reference, so
 * each call sees the table as it is at that moment.
 */
#include "dbf/file/dbf_index_source.h"

#include <cstring>

#include "dbf/base/dbf_lang.h"
#include "platform/text/native_date_time.h"

namespace {

// Must stay in step with ReadFieldValue: the type chosen here tells the expression how many bytes
// to expect there.
TExpressionType ExpressionTypeOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftString: return TExpressionType::etString;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: return TExpressionType::etInteger;
    case TFieldType::ftLargeint: return TExpressionType::etLargeInt;
    case TFieldType::ftBoolean: return TExpressionType::etBoolean;
    case TFieldType::ftFloat: return TExpressionType::etFloat;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return TExpressionType::etDateTime;
    default: return TExpressionType::etUnknown;
  }
}

}  // namespace

// When the name is unknown, info is left untouched.
bool TDbfIndexSource::FindField(std::string_view name, TExprFieldInfo& info) const {
  const TDbfFieldDef* def = file_.SourceFieldDefs().FindField(name);
  if (def == nullptr) return false;
  info.index = def->Index();
  info.name = def->FieldName();
  info.type = ExpressionTypeOf(def->FieldType());
  info.offset = def->Offset();
  info.size = def->Width();
  return true;
}

// The field's index is used unchecked, so it must come from FindField on the same table. False
// means NULL, but also a type without a case: a string field returns false whatever it holds, and
// its bytes are reached through the offset and size in its info.
bool TDbfIndexSource::ReadFieldValue(const TExprFieldInfo& field, const uint8_t* record, void* value) const {
  const TFieldType type = file_.SourceFieldDefs()[field.index].FieldType();
  switch (type) {
    // etInteger is four bytes wide, so the two-byte value is widened first; -2 stays -2, and no
    // stale upper bytes remain in value.
    case TFieldType::ftSmallint: {
      int16_t v = 0;
      if (!file_.SourceFieldData(field.index, type, &v, sizeof v, record)) return false;
      const int32_t wide = v;
      std::memcpy(value, &wide, sizeof wide);
      return true;
    }
    case TFieldType::ftBoolean: {
      int16_t v = 0;
      if (!file_.SourceFieldData(field.index, type, &v, sizeof v, record)) return false;
      *static_cast<uint8_t*>(value) = v != 0 ? 1 : 0;
      return true;
    }
    case TFieldType::ftDate: {
      int32_t days = 0;
      if (!file_.SourceFieldData(field.index, type, &days, sizeof days, record)) return false;
      const TDateTime date = NativeDateToDateTime(days);
      std::memcpy(value, &date, sizeof date);
      return true;
    }
    case TFieldType::ftDateTime: {
      double msecs = 0;
      if (!file_.SourceFieldData(field.index, type, &msecs, sizeof msecs, record)) return false;
      const TDateTime date = MSecsToDateTime(msecs);
      std::memcpy(value, &date, sizeof date);
      return true;
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return file_.SourceFieldData(field.index, type, value, sizeof(int32_t), record);
    case TFieldType::ftLargeint:
      return file_.SourceFieldData(field.index, type, value, sizeof(int64_t), record);
    case TFieldType::ftFloat:
      return file_.SourceFieldData(field.index, type, value, sizeof(double), record);
    default: return false;
  }
}

int TDbfIndexSource::RecordSize() const { return file_.SourceRecordSize(); }

void TDbfIndexSource::InitRecord(uint8_t* record) const { file_.SourceInitRecord(record); }

// With TDbfFile, a record still in its read cache comes from there, so another program's write
// shows only after DropReadCache.
bool TDbfIndexSource::ReadIndexedRecord(int64_t record_no, uint8_t* buffer) {
  return file_.SourceReadRecord(record_no, buffer);
}

int64_t TDbfIndexSource::IndexedRecordCount() { return file_.SourceRecordCount(); }

uint8_t TDbfIndexSource::LanguageId() const { return file_.SourceLanguageId(); }

bool TDbfIndexSource::IsDBase3() const { return file_.SourceVersion() == TDbfFormatVersion::fvDBase3; }

std::string TDbfIndexSource::TableFileName() const { return file_.SourceFileName(); }

// The leading :: is needed: without it the member would call itself without end. Every negative
// result becomes kLocaleNotFound, while 0 and above pass unchanged.
int TDbfIndexSource::DriverLocale(uint8_t driver_id) const {
  const int locale = ::DriverLocale(driver_id);
  return locale < 0 ? TIndexFile::kLocaleNotFound : locale;
}
