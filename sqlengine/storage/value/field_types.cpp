// The column-type tables and the conversions of field_types.h.
#include "sqlengine/storage/value/field_types.h"

#include <cmath>
#include <cstring>

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

using F = TTesselFieldType;
using D = TTesselDataType;
using V = TFieldType;

// Answer of the SQL-name lookups for a type with no row in kSQLFieldTypes. FieldTypeDisplayName
// gives an empty view in that case instead.
constexpr std::string_view kUnknownName = "Unknown";

// The range tests further down compare these byte values, so their answers depend on the order in
// which the enum declares its types.
std::uint8_t Code(TTesselFieldType type) { return static_cast<std::uint8_t>(type); }

// A whole number of days or milliseconds as 32 bits. A number beyond the
// range (or not a number) comes only from damaged data or a runaway
// computation; cast it would be undefined, and clamped it would be stored
// as some other date, so it is refused with the engine's range error.
std::int32_t CheckedInt32(double value) {
  // Written as a negated "in range" test because NaN fails both comparisons and so reaches the
  // throw; testing for "below or above" would let NaN through to the cast. Both limits are
  // themselves accepted.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  return static_cast<std::int32_t>(value);
}

}  // namespace

// Names for display, one row to a type. They are kept apart from the SQL names below, where one
// type can have several spellings.
const std::array<TTesselFieldTypeDesc, kTesselFieldTypeCount> kTesselFieldTypeDescs = {{
    {"Char", F::aftChar},
    {"Varchar", F::aftVarchar},
    {"WideChar", F::aftWideChar},
    {"WideVarchar", F::aftWideVarchar},
    {"ShortInt", F::aftShortInt},
    {"SmallInt", F::aftSmallInt},
    {"Integer", F::aftInteger},
    {"LargeInt", F::aftLargeInt},
    {"Byte", F::aftByte},
    {"Word", F::aftWord},
    {"Cardinal", F::aftCardinal},
    {"AutoInc", F::aftAutoInc},
    {"AutoIncShortInt", F::aftAutoIncShortInt},
    {"AutoIncSmallInt", F::aftAutoIncSmallInt},
    {"AutoIncInteger", F::aftAutoIncInteger},
    {"AutoIncLargeInt", F::aftAutoIncLargeInt},
    {"AutoIncByte", F::aftAutoIncByte},
    {"AutoIncWord", F::aftAutoIncWord},
    {"AutoIncCardinal", F::aftAutoIncCardinal},
    {"Single", F::aftSingle},
    {"Double", F::aftDouble},
    {"Extended", F::aftExtended},
    {"Boolean", F::aftBoolean},
    {"Currency", F::aftCurrency},
    {"Date", F::aftDate},
    {"Time", F::aftTime},
    {"DateTime", F::aftDateTime},
    {"TimeStamp", F::aftTimeStamp},
    {"Bytes", F::aftBytes},
    {"VarBytes", F::aftVarBytes},
    {"BLOB", F::aftBlob},
    {"Graphic", F::aftGraphic},
    {"Memo", F::aftMemo},
    {"FormattedMemo", F::aftFormattedMemo},
    {"WideMemo", F::aftWideMemo},
}};

// Searches by the type stored in the row, not by position, so the table's order doesn't matter
// here. A type without a row, such as kNoFieldType, gives an empty view.
std::string_view FieldTypeDisplayName(TTesselFieldType field_type) {
  for (const TTesselFieldTypeDesc& desc : kTesselFieldTypeDescs) {
    if (desc.type == field_type) return desc.name;
  }
  return {};
}

// Row order is part of the meaning: every lookup takes the first row that matches, so the first
// row of a type is its preferred answer. STRING stands before VARCHAR, so aftVarchar is named
// "STRING"; SIGNEDINT32 stands before the AUTOINC rows, so bdtInteger leads back to aftInteger.
// Names must be in upper case, because FieldTypeByTypeName compares them with upper-cased input.
// The repeated BLOB rows differ just in the VCL type and let three more of those types read as
// aftBlob. Add a synonym below the row that should stay preferred.
const std::array<TSQLFieldType, kSQLFieldTypeCount> kSQLFieldTypes = {{
    {"CHAR", F::aftChar, D::bdtChar, V::ftFixedChar},
    {"FIXEDCHAR", F::aftChar, D::bdtChar, V::ftFixedChar},
    {"STRING", F::aftVarchar, D::bdtVarchar, V::ftString},
    {"VARCHAR", F::aftVarchar, D::bdtVarchar, V::ftString},
    {"VARCHAR2", F::aftVarchar, D::bdtVarchar, V::ftString},
    {"WIDECHAR", F::aftWideChar, D::bdtWideChar, V::ftWideString},
    {"FIXEDWIDECHAR", F::aftWideChar, D::bdtWideChar, V::ftWideString},
    {"WIDESTRING", F::aftWideVarchar, D::bdtWideVarchar, V::ftWideString},
    {"WIDEVARCHAR", F::aftWideVarchar, D::bdtWideVarchar, V::ftWideString},
    {"SIGNEDINT16", F::aftSmallInt, D::bdtSmallInt, V::ftSmallint},
    {"SMALLINT", F::aftSmallInt, D::bdtSmallInt, V::ftSmallint},
    {"SIGNEDINT8", F::aftShortInt, D::bdtShortInt, V::ftSmallint},
    {"SHORTINT", F::aftShortInt, D::bdtShortInt, V::ftSmallint},
    {"SIGNEDINT32", F::aftInteger, D::bdtInteger, V::ftInteger},
    {"INTEGER", F::aftInteger, D::bdtInteger, V::ftInteger},
    {"SIGNEDINT64", F::aftLargeInt, D::bdtLargeInt, V::ftLargeint},
    {"LARGEINT", F::aftLargeInt, D::bdtLargeInt, V::ftLargeint},
    {"INT64", F::aftLargeInt, D::bdtLargeInt, V::ftLargeint},
    {"UNSIGNEDINT16", F::aftWord, D::bdtWord, V::ftWord},
    {"WORD", F::aftWord, D::bdtWord, V::ftWord},
    {"UNSIGNEDINT8", F::aftByte, D::bdtByte, V::ftWord},
    {"BYTE", F::aftByte, D::bdtByte, V::ftWord},
    {"UNSIGNEDINT32", F::aftCardinal, D::bdtCardinal, V::ftLargeint},
    {"CARDINAL", F::aftCardinal, D::bdtCardinal, V::ftLargeint},
    {"AUTOINC", F::aftAutoInc, D::bdtInteger, V::ftAutoInc},
    {"AUTOINCSHORTINT", F::aftAutoIncShortInt, D::bdtShortInt, V::ftAutoInc},
    {"AUTOINCSMALLINT", F::aftAutoIncSmallInt, D::bdtSmallInt, V::ftAutoInc},
    {"AUTOINCINTEGER", F::aftAutoIncInteger, D::bdtInteger, V::ftAutoInc},
    {"AUTOINCLARGEINT", F::aftAutoIncLargeInt, D::bdtLargeInt, V::ftLargeint},
    {"AUTOINCBYTE", F::aftAutoIncByte, D::bdtByte, V::ftAutoInc},
    {"AUTOINCWORD", F::aftAutoIncWord, D::bdtWord, V::ftAutoInc},
    {"AUTOINCCARDINAL", F::aftAutoIncCardinal, D::bdtCardinal, V::ftAutoInc},
    {"FLOAT", F::aftDouble, D::bdtDouble, V::ftFloat},
    {"SINGLE", F::aftSingle, D::bdtSingle, V::ftFloat},
    {"DOUBLE", F::aftDouble, D::bdtDouble, V::ftFloat},
    {"EXTENDED", F::aftExtended, D::bdtExtended, V::ftFloat},
    {"LOGICAL", F::aftBoolean, D::bdtBoolean, V::ftBoolean},
    {"BOOLEAN", F::aftBoolean, D::bdtBoolean, V::ftBoolean},
    {"BOOL", F::aftBoolean, D::bdtBoolean, V::ftBoolean},
    {"BIT", F::aftBoolean, D::bdtBoolean, V::ftBoolean},
    {"CURRENCY", F::aftCurrency, D::bdtCurrency, V::ftCurrency},
    {"MONEY", F::aftCurrency, D::bdtCurrency, V::ftCurrency},
    {"DATE", F::aftDate, D::bdtDate, V::ftDate},
    {"TIME", F::aftTime, D::bdtTime, V::ftTime},
    {"DATETIME", F::aftDateTime, D::bdtTimeStamp, V::ftDateTime},
    {"TIMESTAMP", F::aftTimeStamp, D::bdtTimeStamp, V::ftTimeStamp},
    {"BYTES", F::aftBytes, D::bdtBytes, V::ftBytes},
    {"VARBYTES", F::aftVarBytes, D::bdtVarBytes, V::ftVarBytes},
    {"BLOB", F::aftBlob, D::bdtBlob, V::ftBlob},
    {"BLOB", F::aftBlob, D::bdtBlob, V::ftParadoxOle},
    {"BLOB", F::aftBlob, D::bdtBlob, V::ftTypedBinary},
    {"BLOB", F::aftBlob, D::bdtBlob, V::ftDBaseOle},
    {"GRAPHIC", F::aftGraphic, D::bdtBlob, V::ftGraphic},
    {"MEMO", F::aftMemo, D::bdtMemo, V::ftMemo},
    {"CLOB", F::aftMemo, D::bdtMemo, V::ftMemo},
    {"FORMATTEDMEMO", F::aftFormattedMemo, D::bdtMemo, V::ftFmtMemo},
    {"WIDEMEMO", F::aftWideMemo, D::bdtWideMemo, V::ftMemo},
    {"WIDECLOB", F::aftWideMemo, D::bdtWideMemo, V::ftMemo},
}};

namespace {

// Scans from the top and returns the first row the predicate accepts, or nullptr. The pointer
// refers to the constant table, so callers may keep it but don't own it.
template <typename TMatch>
const TSQLFieldType* FindRow(TMatch matches) {
  for (const TSQLFieldType& row : kSQLFieldTypes) {
    if (matches(row)) return &row;
  }
  return nullptr;
}

}  // namespace

// Many field types share one data type: aftInteger, aftAutoInc and aftAutoIncInteger all give
// bdtInteger. The table has a slot for each value of a byte, so no code can index outside it.
TTesselDataType FieldTypeToDataType(TTesselFieldType field_type) {
  // Asked for every value an operator reads: the first row of each type,
  // looked up once.
  static const std::array<TTesselDataType, 256> kDataTypeOf = [] {
    std::array<TTesselDataType, 256> types;
    // Slots that no row fills must answer bdtNone; the array has no defined contents before this.
    types.fill(TTesselDataType::bdtNone);
    std::array<bool, 256> seen{};
    for (const TSQLFieldType& row : kSQLFieldTypes) {
      const auto slot = static_cast<std::uint8_t>(row.field_type);
      // Keeps the first row of a type, the same choice FindRow would make.
      if (seen[slot]) continue;
      seen[slot] = true;
      types[slot] = row.data_type;
    }
    return types;
  }();
  return kDataTypeOf[static_cast<std::uint8_t>(field_type)];
}

// Not an inverse of FieldTypeToDataType, since the first row decides: aftTimeStamp gives
// bdtTimeStamp, which comes back as aftDateTime because the DATETIME row stands first. A data type
// without a row gives kNoFieldType.
TTesselFieldType DataTypeToFieldType(TTesselDataType data_type) {
  const TSQLFieldType* row = FindRow([&](const TSQLFieldType& r) { return r.data_type == data_type; });
  return row != nullptr ? row->field_type : kNoFieldType;
}

// Loses detail where the VCL type is broader: aftShortInt gives ftSmallint, which
// VCLTypeToFieldType turns into aftSmallInt.
TFieldType FieldTypeToVCLType(TTesselFieldType field_type) {
  const TSQLFieldType* row = FindRow([&](const TSQLFieldType& r) { return r.field_type == field_type; });
  return row != nullptr ? row->vcl_type : TFieldType::ftUnknown;
}

// Several field types can share a VCL type, and the topmost row wins: ftFloat gives aftDouble
// through the FLOAT row, and ftWideString gives aftWideChar. Unlike the other lookups, this one
// throws for a type without a row.
TTesselFieldType VCLTypeToFieldType(TFieldType vcl_type) {
  // Every parameter's value asks this on every run of a statement: the
  // first row of each type, looked up once.
  static const std::array<const TSQLFieldType*, 256> kRowOfVclType = [] {
    std::array<const TSQLFieldType*, 256> rows{};
    for (const TSQLFieldType& row : kSQLFieldTypes) {
      const auto& slot = rows[static_cast<std::uint8_t>(row.vcl_type)];
      // Only an empty slot is filled, so later rows with the same VCL type leave the first in
      // place.
      if (slot == nullptr) rows[static_cast<std::uint8_t>(row.vcl_type)] = &row;
    }
    return rows;
  }();
  const TSQLFieldType* row = kRowOfVclType[static_cast<std::uint8_t>(vcl_type)];
  if (row == nullptr) {
    throw ETesselException(kUnknownVclType30289, {std::to_string(static_cast<int>(vcl_type))});
  }
  return row->field_type;
}

// Gives the first spelling in the table, which may not be the one a user wrote: a BOOLEAN column
// is named "LOGICAL" and a DOUBLE column "FLOAT".
std::string_view FieldTypeToSQLName(TTesselFieldType field_type) {
  const TSQLFieldType* row = FindRow([&](const TSQLFieldType& r) { return r.field_type == field_type; });
  return row != nullptr ? row->sql_name : kUnknownName;
}

// Names the first row of the data type, so auto-increment and plain integers both come out as
// "SIGNEDINT32".
std::string_view DataTypeToSQLName(TTesselDataType data_type) {
  const TSQLFieldType* row = FindRow([&](const TSQLFieldType& r) { return r.data_type == data_type; });
  return row != nullptr ? row->sql_name : kUnknownName;
}

// Accepts every spelling in the table, in any case: "varchar2" gives aftVarchar. The whole name
// must match, so "VARCHAR(20)" gives kNoFieldType; a caller has to split off a length first.
TTesselFieldType FieldTypeByTypeName(std::string_view name) {
  const std::string upper = AnsiUpperCase(name);
  const TSQLFieldType* row = FindRow([&](const TSQLFieldType& r) { return r.sql_name == upper; });
  return row != nullptr ? row->field_type : kNoFieldType;
}

// A test on the code range, both ends included. A type declared between these two would count as a
// string without any change here.
bool IsStringFieldType(TTesselFieldType field_type) {
  return Code(field_type) >= Code(F::aftChar) && Code(field_type) <= Code(F::aftWideVarchar);
}

// Wide memos count too, although their code lies at the end of the blob range. TextBufferLength
// relies on this to choose two-byte units.
bool IsWideTextFieldType(TTesselFieldType field_type) {
  return field_type == F::aftWideChar || field_type == F::aftWideVarchar ||
         field_type == F::aftWideMemo;
}

bool IsBytesFieldType(TTesselFieldType field_type) {
  return field_type == F::aftBytes || field_type == F::aftVarBytes;
}

bool IsAutoIncFieldType(TTesselFieldType field_type) {
  return Code(field_type) >= Code(F::aftAutoInc) && Code(field_type) <= Code(F::aftAutoIncCardinal);
}

// Covers the memo types as well as the binary ones, so aftWideMemo is both a blob and wide text.
bool IsBlobFieldType(TTesselFieldType field_type) {
  return Code(field_type) >= Code(F::aftBlob) && Code(field_type) <= Code(F::aftWideMemo);
}

bool IsSimpleFieldType(TTesselFieldType field_type) {
  return Code(field_type) >= Code(F::aftChar) && Code(field_type) <= Code(F::aftTimeStamp);
}

// The empty date is caught before the subtraction, which would otherwise turn the marker into a
// real day. The result 0.0 is also what a day equal to kTesselDateDelta gives, so callers that
// must tell them apart have to test the stored value.
double DateValueToDateTime(std::int32_t day) {
  if (day == kTesselEmptyDate) return 0.0;
  return static_cast<double>(day) - kTesselDateDelta;
}

// Truncates toward zero, which suits dates before the base day: -1.25 belongs to day -1, whereas
// rounding down would give -2.
std::int32_t DateTimeToDateValue(double date_time) {
  return CheckedInt32(std::trunc(date_time) + kTesselDateDelta);
}

double TimeValueToDateTime(std::int32_t milliseconds) {
  if (milliseconds == kTesselNoTime) return 0.0;
  const double days = static_cast<double>(milliseconds) / kTesselMillisecondsPerDay;
  // Drops whole days, so a count of one and a half days gives 0.5.
  return days - std::trunc(days);
}

// NaN and infinity both end up as a NaN fraction here, which CheckedInt32 refuses.
std::int32_t DateTimeToTimeValue(double date_time) {
  // Before 30.12.1899 the number is the day less the time: -1.25 is six in
  // the morning of the day before, so the time is the fraction's size.
  const double fraction = std::fabs(date_time - std::trunc(date_time));
  // nearbyint rounds halves to even in the default rounding mode.
  return CheckedInt32(std::nearbyint(fraction * kTesselMillisecondsPerDay));
}

// The time is subtracted for negative dates, mirroring DateTimeToTimeValue: day -1 with a quarter
// of a day gives -1.25, not -0.75. An empty day counts as 0.0, so the result is then the time
// alone.
double TimeStampValueToDateTime(std::int32_t day, std::int32_t milliseconds) {
  const double date = DateValueToDateTime(day);
  if (milliseconds == kTesselNoTime) return date;
  return date < 0 ? date - TimeValueToDateTime(milliseconds) : date + TimeValueToDateTime(milliseconds);
}

// Splits one number into the two halves that TimeStampValueToDateTime joins. A value out of range
// throws in the first call, before either output is written.
void DateTimeToTimeStampValue(double date_time, std::int32_t& day, std::int32_t& milliseconds) {
  day = DateTimeToDateValue(date_time);
  milliseconds = DateTimeToTimeValue(date_time);
}

// Returns the length in bytes, not characters, without the terminator. A negative capacity means
// no limit, and the buffer must then contain a terminator; otherwise no byte at or beyond capacity
// is read.
std::int64_t TextBufferLength(const void* buffer, TTesselFieldType field_type,
                              std::int64_t capacity) {
  if (buffer == nullptr) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const bool bounded = capacity >= 0;
  if (IsWideTextFieldType(field_type)) {
    std::int64_t length = 0;
    // Ends at a pair of zero bytes, since a single zero is normal in wide text: 41 00 42 00 00 00
    // gives 4. Testing length + 1 keeps both bytes of a pair inside the capacity, so with a
    // capacity of 5 the last byte is ignored.
    while ((!bounded || length + 1 < capacity) && (bytes[length] != 0 || bytes[length + 1] != 0)) {
      length += 2;
    }
    return length;
  }
  if (bounded) {
    const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(capacity));
    // Text that fills the buffer has no terminator, and its length is then the full capacity.
    return zero != nullptr ? static_cast<const std::uint8_t*>(zero) - bytes : capacity;
  }
  return static_cast<std::int64_t>(std::strlen(static_cast<const char*>(buffer)));
}
