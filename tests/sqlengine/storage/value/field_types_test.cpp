/*
 * Checks the lookups between column types, stored data types, framework field types and SQL names,
 * and the arithmetic that turns stored days and milliseconds into date-time numbers and back.
 * Several column types share one data type, so the two directions are tested apart: the forward
 * lookup merges types, and the reverse one settles on a single column type. The date tests rest on
 * one offset, stored day 693594 being date-time number 0.0. The predicates are pinned by numeric
 * code, so renumbering an enumerator breaks them even when its name stays.
 */
#include "sqlengine/storage/value/field_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/variant.h"

namespace {

using F = TTesselFieldType;
using D = TTesselDataType;
using V = TFieldType;

// Row i must hold type code i + 1, because the codes start at 1: index 30 is code 31, BLOB, and
// index 34 is code 35, WideMemo. A row inserted in the middle without renumbering the codes fails
// in the loop.
TEST(FieldTypesTest, DisplayNamesListEveryColumnTypeInCodeOrder) {
  for (int i = 0; i < kTesselFieldTypeCount; ++i) {
    EXPECT_EQ(static_cast<int>(kTesselFieldTypeDescs[static_cast<std::size_t>(i)].type), i + 1);
  }
  EXPECT_EQ(kTesselFieldTypeDescs[0].name, "Char");
  EXPECT_EQ(kTesselFieldTypeDescs[30].name, "BLOB");
  EXPECT_EQ(kTesselFieldTypeDescs[34].name, "WideMemo");
  EXPECT_EQ(FieldTypeDisplayName(TTesselFieldType::aftLargeInt), "LargeInt");
  EXPECT_EQ(FieldTypeDisplayName(TTesselFieldType::aftWideMemo), "WideMemo");
  // The display name of no type is empty, while its SQL name is the word Unknown, so a caller
  // cannot test both in the same way.
  EXPECT_EQ(FieldTypeDisplayName(kNoFieldType), "");
}

// Walks the table itself instead of a separate list, so a row added there without a data type, an
// SQL name or a framework type is reported here by its display name.
TEST(FieldTypesTest, EveryColumnTypeHasADataTypeAndASqlName) {
  for (const TTesselFieldTypeDesc& desc : kTesselFieldTypeDescs) {
    EXPECT_NE(FieldTypeToDataType(desc.type), D::bdtNone) << desc.name;
    EXPECT_NE(FieldTypeToSQLName(desc.type), "Unknown") << desc.name;
    EXPECT_NE(FieldTypeToVCLType(desc.type), V::ftUnknown) << desc.name;
  }
}

// Column types with the same stored form keep their own SQL names: aftInteger and aftAutoInc are
// both bdtInteger but read SIGNEDINT32 and AUTOINC. An alias works in the other direction only:
// varchar2 finds aftVarchar, whose own SQL name is STRING.
TEST(FieldTypesTest, LookupsTakeTheFirstMatchingRow) {
  struct TCase {
    F field_type;
    D data_type;
    V vcl_type;
    const char* sql_name;
  };
  const TCase cases[] = {
      {F::aftChar, D::bdtChar, V::ftFixedChar, "CHAR"},
      {F::aftVarchar, D::bdtVarchar, V::ftString, "STRING"},
      {F::aftWideChar, D::bdtWideChar, V::ftWideString, "WIDECHAR"},
      {F::aftWideVarchar, D::bdtWideVarchar, V::ftWideString, "WIDESTRING"},
      {F::aftSmallInt, D::bdtSmallInt, V::ftSmallint, "SIGNEDINT16"},
      {F::aftShortInt, D::bdtShortInt, V::ftSmallint, "SIGNEDINT8"},
      {F::aftInteger, D::bdtInteger, V::ftInteger, "SIGNEDINT32"},
      {F::aftLargeInt, D::bdtLargeInt, V::ftLargeint, "SIGNEDINT64"},
      {F::aftWord, D::bdtWord, V::ftWord, "UNSIGNEDINT16"},
      {F::aftByte, D::bdtByte, V::ftWord, "UNSIGNEDINT8"},
      {F::aftCardinal, D::bdtCardinal, V::ftLargeint, "UNSIGNEDINT32"},
      {F::aftAutoInc, D::bdtInteger, V::ftAutoInc, "AUTOINC"},
      {F::aftAutoIncLargeInt, D::bdtLargeInt, V::ftLargeint, "AUTOINCLARGEINT"},
      {F::aftAutoIncCardinal, D::bdtCardinal, V::ftAutoInc, "AUTOINCCARDINAL"},
      {F::aftDouble, D::bdtDouble, V::ftFloat, "FLOAT"},
      {F::aftSingle, D::bdtSingle, V::ftFloat, "SINGLE"},
      {F::aftExtended, D::bdtExtended, V::ftFloat, "EXTENDED"},
      {F::aftBoolean, D::bdtBoolean, V::ftBoolean, "LOGICAL"},
      {F::aftCurrency, D::bdtCurrency, V::ftCurrency, "CURRENCY"},
      {F::aftDateTime, D::bdtTimeStamp, V::ftDateTime, "DATETIME"},
      {F::aftTimeStamp, D::bdtTimeStamp, V::ftTimeStamp, "TIMESTAMP"},
      {F::aftBlob, D::bdtBlob, V::ftBlob, "BLOB"},
      {F::aftGraphic, D::bdtBlob, V::ftGraphic, "GRAPHIC"},
      {F::aftMemo, D::bdtMemo, V::ftMemo, "MEMO"},
      {F::aftFormattedMemo, D::bdtMemo, V::ftFmtMemo, "FORMATTEDMEMO"},
      {F::aftWideMemo, D::bdtWideMemo, V::ftMemo, "WIDEMEMO"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FieldTypeToDataType(c.field_type), c.data_type) << c.sql_name;
    EXPECT_EQ(FieldTypeToVCLType(c.field_type), c.vcl_type) << c.sql_name;
    EXPECT_EQ(FieldTypeToSQLName(c.field_type), c.sql_name);
  }
}

// The reverse lookup cannot recover what the forward one merged. aftTimeStamp and aftDateTime both
// store bdtTimeStamp, and going back gives aftDateTime; an aftAutoInc column likewise comes back
// as aftInteger. Code that needs the column type later has to carry it along.
TEST(FieldTypesTest, DataTypesMapBackToTheirFirstColumnType) {
  struct TCase {
    D data_type;
    F field_type;
    const char* sql_name;
  };
  const TCase cases[] = {
      {D::bdtTimeStamp, F::aftDateTime, "DATETIME"}, {D::bdtBlob, F::aftBlob, "BLOB"},
      {D::bdtInteger, F::aftInteger, "SIGNEDINT32"}, {D::bdtMemo, F::aftMemo, "MEMO"},
      {D::bdtCardinal, F::aftCardinal, "UNSIGNEDINT32"}, {D::bdtVarchar, F::aftVarchar, "STRING"},
      {D::bdtNone, kNoFieldType, "Unknown"}, {static_cast<D>(40), kNoFieldType, "Unknown"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DataTypeToFieldType(c.data_type), c.field_type) << c.sql_name;
    EXPECT_EQ(DataTypeToSQLName(c.data_type), c.sql_name);
  }
  EXPECT_EQ(FieldTypeToSQLName(kNoFieldType), "Unknown");
  // WideMemo is code 35, so 36 is the first code past the table and must give the unknown answer,
  // not a read beyond the last row.
  EXPECT_EQ(FieldTypeToSQLName(static_cast<F>(36)), "Unknown");
  EXPECT_EQ(FieldTypeToDataType(static_cast<F>(36)), D::bdtNone);
  EXPECT_EQ(FieldTypeToVCLType(kNoFieldType), V::ftUnknown);
}

// Here too the first match wins: ftWideString gives aftWideChar although aftWideVarchar maps to it
// as well, so a wide varchar column does not survive the round trip through the framework type.
TEST(FieldTypesTest, FrameworkFieldTypesMapToColumnTypes) {
  struct TCase {
    V vcl_type;
    F field_type;
  };
  const TCase cases[] = {
      {V::ftString, F::aftVarchar},   {V::ftFixedChar, F::aftChar},  {V::ftWideString, F::aftWideChar},
      {V::ftSmallint, F::aftSmallInt}, {V::ftWord, F::aftWord},       {V::ftLargeint, F::aftLargeInt},
      {V::ftAutoInc, F::aftAutoInc},   {V::ftFloat, F::aftDouble},    {V::ftMemo, F::aftMemo},
      {V::ftParadoxOle, F::aftBlob},   {V::ftTypedBinary, F::aftBlob}, {V::ftDBaseOle, F::aftBlob},
      {V::ftTimeStamp, F::aftTimeStamp}, {V::ftDateTime, F::aftDateTime},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(VCLTypeToFieldType(c.vcl_type), c.field_type) << static_cast<int>(c.vcl_type);
  }
}

// The other lookups answer with a none value, but this one throws. Its message quotes the ordinal
// of the framework type, such as 8 for ftBCD, and not a name.
TEST(FieldTypesTest, FrameworkFieldTypesWithoutARowAreRefused) {
  struct TCase {
    V vcl_type;
    const char* message;
  };
  const TCase cases[] = {
      {V::ftBCD, "Unknown DataType: '8' - Native error: 30289"},
      {V::ftFMTBcd, "Unknown DataType: '37' - Native error: 30289"},
      {V::ftUnknown, "Unknown DataType: '0' - Native error: 30289"},
  };
  for (const TCase& c : cases) {
    try {
      VCLTypeToFieldType(c.vcl_type);
      // Reached when nothing was thrown; without it a type accepted by mistake would pass the
      // test.
      ADD_FAILURE() << c.message;
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), 30289);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Letter case is folded but blanks are not trimmed, and a name that is not listed gives
// kNoFieldType without an exception, so the caller has to check for it.
TEST(FieldTypesTest, TypeNamesResolveWithoutRegardToCase) {
  struct TCase {
    const char* name;
    F field_type;
  };
  const TCase cases[] = {
      {"varchar2", F::aftVarchar}, {"DateTime", F::aftDateTime}, {"clob", F::aftMemo},
      {"Money", F::aftCurrency},   {"bit", F::aftBoolean},       {"widestring", F::aftWideVarchar},
      {"NUMERIC", kNoFieldType},   {"DECIMAL", kNoFieldType},    {"INT", kNoFieldType},
      {"", kNoFieldType},          {"VARCHAR ", kNoFieldType},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FieldTypeByTypeName(c.name), c.field_type) << c.name;
  }
}

TEST(FieldTypesTest, ColumnTypePredicatesCoverTheirRanges) {
  std::set<int> string_types;
  std::set<int> wide_types;
  std::set<int> bytes_types;
  std::set<int> autoinc_types;
  std::set<int> blob_types;
  std::set<int> simple_types;
  // The loop runs past both ends of the valid codes 1 to 35, so a predicate left open at the top,
  // such as code >= 31 for BLOBs, is caught by 36 to 40.
  for (int code = 0; code <= 40; ++code) {
    const auto type = static_cast<F>(code);
    if (IsStringFieldType(type)) string_types.insert(code);
    if (IsWideTextFieldType(type)) wide_types.insert(code);
    if (IsBytesFieldType(type)) bytes_types.insert(code);
    if (IsAutoIncFieldType(type)) autoinc_types.insert(code);
    if (IsBlobFieldType(type)) blob_types.insert(code);
    if (IsSimpleFieldType(type)) simple_types.insert(code);
  }
  EXPECT_EQ(string_types, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(wide_types, (std::set<int>{3, 4, 35}));
  EXPECT_EQ(bytes_types, (std::set<int>{29, 30}));
  EXPECT_EQ(autoinc_types, (std::set<int>{12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_EQ(blob_types, (std::set<int>{31, 32, 33, 34, 35}));
  // Twenty-eight distinct codes with 1 the lowest and 28 the highest leave no room for a gap, so
  // the three checks together prove the range 1 to 28.
  EXPECT_EQ(simple_types.size(), 28u);
  EXPECT_EQ(*simple_types.begin(), 1);
  EXPECT_EQ(*simple_types.rbegin(), 28);
}

// The groups overlap: codes 19 and 20 are both BLOB and text, 18 is a BLOB but not text, and the
// integer codes 5 to 11 are numeric too. The order in which a caller asks these predicates
// therefore matters.
TEST(FieldTypesTest, DataTypePredicatesCoverTheirCodes) {
  struct TCase {
    const char* name;
    bool (*predicate)(TTesselDataType);
    std::set<int> codes;
  };
  const TCase cases[] = {
      {"blob", IsBlobDataType, {18, 19, 20}},
      {"varchar", IsVarcharDataType, {3, 4}},
      {"wide string", IsWideStringDataType, {2, 4}},
      {"integer", IsIntegerDataType, {5, 6, 7, 8, 9, 10, 11}},
      {"numeric", IsNumericDataType, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 22}},
      {"date time", IsDateTimeDataType, {15, 16, 17}},
      {"text", IsTextDataType, {1, 2, 3, 4, 19, 20}},
      {"wide text", IsWideTextDataType, {2, 4, 20}},
  };
  for (const TCase& c : cases) {
    std::set<int> found;
    for (int code = 0; code <= 30; ++code) {
      if (c.predicate(static_cast<D>(code))) found.insert(code);
    }
    EXPECT_EQ(found, c.codes) << c.name;
  }
}

TEST(FieldTypesTest, DateAndTimeFormsConvertToAndFromDateTimeNumbers) {
  EXPECT_EQ(DateValueToDateTime(693594), 0.0);
  EXPECT_EQ(DateValueToDateTime(693595), 1.0);
  EXPECT_EQ(DateValueToDateTime(1), -693593.0);
  // The smallest 32-bit value gives 0.0 and is not offset like an ordinary day. It is spelled as a
  // subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(DateValueToDateTime(-2147483647 - 1), 0.0);
  EXPECT_EQ(DateTimeToDateValue(1.75), 693595);
  // The fraction is cut toward zero: -1.75 becomes -1, and 693594 - 1 = 693593. Rounding down
  // would give 693592.
  EXPECT_EQ(DateTimeToDateValue(-1.75), 693593);
  EXPECT_EQ(DateTimeToTimeValue(1.75), 64800000);
  EXPECT_EQ(DateTimeToTimeValue(0.5), 43200000);
  // The last valid time is 86399999 milliseconds; a full day gives 0.0 and does not carry over
  // into 1.0.
  EXPECT_EQ(TimeValueToDateTime(86400000), 0.0);
  EXPECT_EQ(TimeValueToDateTime(43200000), 0.5);
  EXPECT_EQ(TimeValueToDateTime(-1), 0.0);
  EXPECT_EQ(TimeStampValueToDateTime(693595, 43200000), 1.5);
  // Milliseconds of -1 mean no time, so the day alone counts: 693595 - 693594 = 1.
  EXPECT_EQ(TimeStampValueToDateTime(693595, -1), 1.0);
  std::int32_t day = 0;
  std::int32_t milliseconds = 0;
  DateTimeToTimeStampValue(2.25, day, milliseconds);
  EXPECT_EQ(day, 693596);
  EXPECT_EQ(milliseconds, 21600000);
}

// Before 30.12.1899 a date-time number is its day less the time of day:
// -1.25 is six in the morning of 29.12.1899, not six in the evening or no
// time at all.
TEST(FieldTypesTest, TimesBefore1899KeepTheirTimeOfDay) {
  std::int32_t day = 0;
  std::int32_t milliseconds = 0;
  // The day is -1 + 693594 = 693593 and the time 0.25 * 86400000 = 21600000. The way back has to
  // subtract the time, since adding it would give -0.75.
  DateTimeToTimeStampValue(-1.25, day, milliseconds);
  EXPECT_EQ(day, 693593);
  EXPECT_EQ(milliseconds, 21600000);
  EXPECT_EQ(TimeStampValueToDateTime(day, milliseconds), -1.25);
  DateTimeToTimeStampValue(-36522.75, day, milliseconds);  // 1.1.1800 18:00
  EXPECT_EQ(milliseconds, 64800000);
  EXPECT_EQ(TimeStampValueToDateTime(day, milliseconds), -36522.75);
  EXPECT_EQ(TimeStampValueToDateTime(693593, -1), -1.0);
}

// Rounding halves up would give 3, 4 and 5 here, and cutting the fraction off 2, 3 and 4, so the
// three cases together admit only ties to even.
TEST(FieldTypesTest, TimeOfDayRoundsHalfMillisecondsToEven) {
  struct TCase {
    double milliseconds;  // a tie, as the fraction of a day times 86,400,000
    std::int32_t rounded;
  };
  const TCase cases[] = {{2.5, 2}, {3.5, 4}, {4.5, 4}};
  for (const TCase& c : cases) {
    const double fraction = c.milliseconds / 86400000.0;
    // Dividing by 86400000 is inexact, and the product could land just beside the half. The
    // rounding check would then prove nothing, so the test stops first.
    ASSERT_EQ(fraction * 86400000.0, c.milliseconds) << "not a tie in double arithmetic";
    EXPECT_EQ(DateTimeToTimeValue(fraction), c.rounded) << c.milliseconds;
  }
}

// A day number beyond 32 bits was clamped to the last day and stored as a
// date nobody wrote; it is refused with the range error.
TEST(FieldTypesTest, DateTimeNumbersBeyondThirtyTwoBitDaysAreRangeErrors) {
  // True for a range error alone: a normal return and an arithmetic error of another kind both
  // give false, and an exception of another type passes through.
  const auto range_error = [](const auto& convert) {
    try {
      convert();
    } catch (const EArithmeticError& error) {
      return error.Kind() == TArithmeticErrorKind::kRangeError;
    }
    return false;
  };
  // Day 2147483647 is the last: 2147483647 - 693594 days after 30.12.1899.
  constexpr double kLastDay = 2147483647.0 - 693594.0;
  // Adding 693594 to this bound gives -2147483648, the smallest 32-bit day. Both bounds are whole
  // numbers that a double holds exactly, so one day further is a true step outside.
  constexpr double kFirstDay = -2147483648.0 - 693594.0;
  const double beyond[] = {1e300, -1e300, std::nan(""), HUGE_VAL, -HUGE_VAL, kLastDay + 1.0, kFirstDay - 1.0};
  for (const double value : beyond) {
    std::int32_t day = 0;
    std::int32_t milliseconds = 0;
    EXPECT_TRUE(range_error([&] { DateTimeToDateValue(value); })) << value;
    EXPECT_TRUE(range_error([&] { DateTimeToTimeStampValue(value, day, milliseconds); })) << value;
    // The variant must refuse the same numbers, or they could still be stored through
    // SetAsDateTime.
    EXPECT_TRUE(range_error([&] { TTesselVariant().SetAsDateTime(value); })) << value;
  }
  EXPECT_TRUE(range_error([] { DateTimeToTimeValue(std::nan("")); }));
  // The first and the last day still convert, with their time.
  EXPECT_EQ(DateTimeToDateValue(kLastDay + 0.5), 2147483647);
  // Half a day below the first day still belongs to it, because times before 30.12.1899 are
  // subtracted; a whole day below is refused above.
  EXPECT_EQ(DateTimeToDateValue(kFirstDay - 0.5), -2147483647 - 1);
  EXPECT_EQ(DateTimeToTimeValue(kLastDay + 0.5), 43200000);
}

// The length is in bytes and leaves the terminator out. The same buffer is 4 bytes long as wide
// text but 1 byte as ANSI text, where the high byte of the first letter already ends it.
TEST(FieldTypesTest, TextBufferLengthStopsAtTheTerminatorOfItsWidth) {
  const unsigned char wide_ab[] = {0x61, 0x00, 0x62, 0x00, 0x00, 0x00};
  EXPECT_EQ(TextBufferLength(wide_ab, F::aftWideChar), 4);
  EXPECT_EQ(TextBufferLength(wide_ab, F::aftWideMemo), 4);
  EXPECT_EQ(TextBufferLength(wide_ab, F::aftChar), 1);
  // A zero high byte followed by a zero low byte of the next unit is not an
  // aligned pair.
  const unsigned char wide_odd[] = {0x00, 0x01, 0x00, 0x62, 0x00, 0x00};
  EXPECT_EQ(TextBufferLength(wide_odd, F::aftWideVarchar), 4);
  EXPECT_EQ(TextBufferLength(nullptr, F::aftChar), 0);
  // The optional limit is also counted in bytes, so 2 covers two ANSI characters but a single
  // UTF-16 unit, and no terminator is needed within it.
  EXPECT_EQ(TextBufferLength("abc", F::aftVarchar, 2), 2);
  EXPECT_EQ(TextBufferLength(wide_ab, F::aftWideChar, 2), 2);
}

}  // namespace
