// The vocabulary of column types: the engine's column type codes, the SQL
// type names of the dialect with their synonyms, and how both tie to the
// data types (data_types.h) and to the data-set framework's field
// types (platform/data/db_types.h). Also the predicates that group the codes and
// the conversions between the stored date and time forms and date-time
// numbers.
//
// A column has two codes: its column type (what DDL names and a data set
// declares; stored in a saved table) and its data type (how the value is
// stored and computed). The SQL type-name table below is the one place that
// ties them; every lookup walks it from the first row and the first matching
// row answers, so the row order is part of the contract:
//   DataTypeToFieldType(bdtTimeStamp) is aftDateTime, (bdtBlob) aftBlob;
//   FieldTypeToSQLName(aftVarchar) is "STRING", (aftDouble) "FLOAT";
//   VCLTypeToFieldType(ftString) is aftVarchar, (ftParadoxOle) aftBlob.
//
// Errors: 30289 from VCLTypeToFieldType for a field type in no row.
//
// Thread safety: constant tables and pure functions.
#ifndef MIROL_SQLENGINE_STORAGE_FIELD_TYPES_H
#define MIROL_SQLENGINE_STORAGE_FIELD_TYPES_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/db_types.h"
#include "sqlengine/storage/value/data_types.h"

// The column type of the engine, stored as one byte in a saved table; 0 is
// no type. 12 to 19 are the auto-increment types, 31 to 35 the BLOB types.
enum class TTesselFieldType : std::uint8_t {
  aftChar = 1,
  aftVarchar = 2,
  aftWideChar = 3,
  aftWideVarchar = 4,
  aftShortInt = 5,
  aftSmallInt = 6,
  aftInteger = 7,
  aftLargeInt = 8,
  aftByte = 9,
  aftWord = 10,
  aftCardinal = 11,
  aftAutoInc = 12,
  aftAutoIncShortInt = 13,
  aftAutoIncSmallInt = 14,
  aftAutoIncInteger = 15,
  aftAutoIncLargeInt = 16,
  aftAutoIncByte = 17,
  aftAutoIncWord = 18,
  aftAutoIncCardinal = 19,
  aftSingle = 20,
  aftDouble = 21,
  aftExtended = 22,
  aftBoolean = 23,
  aftCurrency = 24,
  aftDate = 25,
  aftTime = 26,
  aftDateTime = 27,
  aftTimeStamp = 28,
  aftBytes = 29,
  aftVarBytes = 30,
  aftBlob = 31,
  aftGraphic = 32,
  aftMemo = 33,
  aftFormattedMemo = 34,
  aftWideMemo = 35,
};

// No column type (a lookup that found nothing).
inline constexpr TTesselFieldType kNoFieldType = TTesselFieldType{0};
inline constexpr int kTesselFieldTypeCount = 35;

// One row of the display-name table of the column types.
struct TTesselFieldTypeDesc {
  std::string_view name;  // "Char", "AutoIncWord", "BLOB", ...
  TTesselFieldType type;
};
// The 35 column types in code order with their display names.
extern const std::array<TTesselFieldTypeDesc, kTesselFieldTypeCount> kTesselFieldTypeDescs;
// The display name of a column type ("LargeInt"); empty for no type.
std::string_view FieldTypeDisplayName(TTesselFieldType field_type);

// One row of the SQL type-name table.
struct TSQLFieldType {
  std::string_view sql_name;     // upper case, as the dialect spells it
  TTesselFieldType field_type;   // column type
  TTesselDataType data_type;     // how its values are stored
  TFieldType vcl_type;           // the data-set framework's field type
};
inline constexpr int kSQLFieldTypeCount = 58;
extern const std::array<TSQLFieldType, kSQLFieldTypeCount> kSQLFieldTypes;

// ---- Lookups in the SQL type-name table (first matching row wins) -----------
// 0 (bdtNone) when the column type is in no row.
TTesselDataType FieldTypeToDataType(TTesselFieldType field_type);
// kNoFieldType when the data type is in no row.
TTesselFieldType DataTypeToFieldType(TTesselDataType data_type);
// ftUnknown when the column type is in no row.
TFieldType FieldTypeToVCLType(TTesselFieldType field_type);
// Raises 30289 "Unknown DataType: '<number>'" for a field type in no row.
TTesselFieldType VCLTypeToFieldType(TFieldType vcl_type);
// "Unknown" when the type is in no row.
std::string_view FieldTypeToSQLName(TTesselFieldType field_type);
std::string_view DataTypeToSQLName(TTesselDataType data_type);
// The column type of an SQL type name, compared after upper-casing the name
// with the ANSI case rules; kNoFieldType for a name the dialect lacks
// ("NUMERIC", "INT").
TTesselFieldType FieldTypeByTypeName(std::string_view name);

// ---- Predicates on column types --------------------------------------------
bool IsStringFieldType(TTesselFieldType field_type);    // Char .. WideVarchar
bool IsWideTextFieldType(TTesselFieldType field_type);  // WideChar, WideVarchar, WideMemo
bool IsBytesFieldType(TTesselFieldType field_type);     // Bytes, VarBytes
bool IsAutoIncFieldType(TTesselFieldType field_type);   // 12 .. 19
bool IsBlobFieldType(TTesselFieldType field_type);      // 31 .. 35
bool IsSimpleFieldType(TTesselFieldType field_type);    // 1 .. 28

// ---- Predicates on data types ----------------------------------------------
// Inline: every value stored, compared or converted asks one or more of them.
// Blob, Memo, WideMemo
inline bool IsBlobDataType(TTesselDataType data_type) {
  return data_type == TTesselDataType::bdtBlob || data_type == TTesselDataType::bdtMemo ||
         data_type == TTesselDataType::bdtWideMemo;
}
// Varchar, WideVarchar
inline bool IsVarcharDataType(TTesselDataType data_type) {
  return data_type == TTesselDataType::bdtVarchar || data_type == TTesselDataType::bdtWideVarchar;
}
// IsWideStringDataType (WideChar, WideVarchar) is in data_types.h.
// ShortInt .. Cardinal
inline bool IsIntegerDataType(TTesselDataType data_type) {
  return data_type >= TTesselDataType::bdtShortInt && data_type <= TTesselDataType::bdtCardinal;
}
// ShortInt .. Extended, Currency
inline bool IsNumericDataType(TTesselDataType data_type) {
  return (data_type >= TTesselDataType::bdtShortInt && data_type <= TTesselDataType::bdtExtended) ||
         data_type == TTesselDataType::bdtCurrency;
}
// Date, Time, TimeStamp
inline bool IsDateTimeDataType(TTesselDataType data_type) {
  return data_type == TTesselDataType::bdtDate || data_type == TTesselDataType::bdtTime ||
         data_type == TTesselDataType::bdtTimeStamp;
}
// The text types of the value type: the four string types and the two text
// BLOB types, and among them the wide ones.
inline bool IsTextDataType(TTesselDataType data_type) {
  return (data_type >= TTesselDataType::bdtChar && data_type <= TTesselDataType::bdtWideVarchar) ||
         data_type == TTesselDataType::bdtMemo || data_type == TTesselDataType::bdtWideMemo;
}
inline bool IsWideTextDataType(TTesselDataType data_type) {
  return data_type == TTesselDataType::bdtWideChar || data_type == TTesselDataType::bdtWideVarchar ||
         data_type == TTesselDataType::bdtWideMemo;
}

// ---- Stored date and time forms --------------------------------------------
// The no-time value of a bdtTime (and of the time part of a bdtTimeStamp).
inline constexpr std::int32_t kTesselNoTime = -1;
inline constexpr std::int32_t kTesselMillisecondsPerDay = 86400000;
// The day numbers of 01.01.0001 and 31.12.9999: date and time-stamp
// arithmetic gives no day outside them.
inline constexpr std::int32_t kTesselFirstDay = 1;
inline constexpr std::int32_t kTesselLastDay = 3652059;

// Day number - 693594; the no-date marker gives 0.
double DateValueToDateTime(std::int32_t day);
// Whole days (toward zero) + 693594; a day number beyond 32 bits (or not a
// number) raises EArithmeticError kRangeError.
std::int32_t DateTimeToDateValue(double date_time);
// The fraction of milliseconds / 86,400,000; the no-time value gives 0.
double TimeValueToDateTime(std::int32_t milliseconds);
// The fraction's size times 86,400,000, rounded half to even (a number
// before 30.12.1899 is its day less the time); not a number raises
// EArithmeticError kRangeError.
std::int32_t DateTimeToTimeValue(double date_time);
// Date plus time (less the time before 30.12.1899); a no-time part gives
// the date alone.
double TimeStampValueToDateTime(std::int32_t day, std::int32_t milliseconds);
// Both parts, refused as the two above refuse them.
void DateTimeToTimeStampValue(double date_time, std::int32_t& day, std::int32_t& milliseconds);

// Bytes of the text in a field buffer before its terminator: for the wide
// text column types the bytes before the first aligned pair of zero bytes,
// else the bytes before the first zero byte; 0 without a buffer. At most
// `capacity` bytes are looked at (-1: unbounded).
std::int64_t TextBufferLength(const void* buffer, TTesselFieldType field_type,
                              std::int64_t capacity = -1);

#endif  // MIROL_SQLENGINE_STORAGE_FIELD_TYPES_H
