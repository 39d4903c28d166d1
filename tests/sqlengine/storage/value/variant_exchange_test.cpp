/*
 * Exercises the exchange between TTesselVariant, the engine's typed value, and the platform's
 * TVariant in both directions. On the way in, SetAsVariant picks a data type from the kind of the
 * variant if the value is untyped, and converts to the existing type if it has one. On the way
 * out, GetAsVariant picks the variant kind from the data type. Kinds and types without a
 * counterpart raise ETesselException, and the tests pin its text or native code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data/variant.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/variant.h"

namespace {

using D = TTesselDataType;

// Each variant kind goes into an untyped value, which must take the matching data type. The date
// kind becomes a time stamp, so 1.5 keeps its half day, and the string kind becomes varchar.
TEST(VariantExchangeTest, VariantKindsStoreThroughTheTypedSetters) {
  struct TCase {
    const char* name;
    TVariant variant;
    D type;
    // Reads the value back through the getter of the expected type, so that the content is checked
    // as well as the type.
    std::function<bool(const TTesselVariant&)> check;
  };
  const TCase cases[] = {
      {"smallint", TVariant(std::int16_t{-3}), D::bdtSmallInt,
       [](const TTesselVariant& v) { return v.GetAsSmallInt() == -3; }},
      {"integer", TVariant(std::int32_t{7}), D::bdtInteger, [](const TTesselVariant& v) { return v.GetAsInteger() == 7; }},
      {"single", TVariant(1.5f), D::bdtSingle, [](const TTesselVariant& v) { return v.GetAsSingle() == 1.5f; }},
      {"double", TVariant(2.25), D::bdtDouble, [](const TTesselVariant& v) { return v.GetAsDouble() == 2.25; }},
      {"currency", TVariant(TCurrency::FromDouble(12.5)), D::bdtCurrency,
       [](const TTesselVariant& v) { return v.GetAsCurrency() == 12.5; }},
      {"date", TVariant::FromDateTime(1.5), D::bdtTimeStamp,
       [](const TTesselVariant& v) { return v.GetAsDateTime() == 1.5; }},
      {"boolean", TVariant(true), D::bdtBoolean, [](const TTesselVariant& v) { return v.GetAsBoolean(); }},
      {"shortint", TVariant(std::int8_t{-8}), D::bdtShortInt, [](const TTesselVariant& v) { return v.GetAsShortInt() == -8; }},
      {"byte", TVariant(std::uint8_t{200}), D::bdtByte, [](const TTesselVariant& v) { return v.GetAsByte() == 200; }},
      {"word", TVariant(std::uint16_t{60000}), D::bdtWord, [](const TTesselVariant& v) { return v.GetAsWord() == 60000; }},
      {"longword", TVariant(std::uint32_t{4000000000u}), D::bdtCardinal,
       [](const TTesselVariant& v) { return v.GetAsCardinal() == 4000000000u; }},
      {"int64", TVariant(std::int64_t{1} << 40), D::bdtLargeInt,
       [](const TTesselVariant& v) { return v.GetAsLargeInt() == std::int64_t{1} << 40; }},
      {"string", TVariant("abc"), D::bdtVarchar, [](const TTesselVariant& v) { return v.GetAsString() == "abc"; }},
  };
  for (const TCase& c : cases) {
    // A fresh untyped value is needed for each case, because a value that already has a type would
    // convert the variant instead of adopting its type.
    TTesselVariant value;
    value.SetAsVariant(c.variant);
    EXPECT_EQ(value.DataType(), c.type) << c.name;
    EXPECT_TRUE(c.check(value)) << c.name;
  }
}

// The varchar type set at construction wins over the integer kind, so 42 arrives as the text "42".
TEST(VariantExchangeTest, ATypedValueConvertsTheVariant) {
  TTesselVariant value(D::bdtVarchar);
  value.SetAsVariant(TVariant(std::int32_t{42}));
  EXPECT_EQ(value.DataType(), D::bdtVarchar);
  EXPECT_EQ(value.GetAsString(), "42");
}

// A null variant carries no type of its own, so the integer type from the earlier store stays and
// just the null state changes.
TEST(VariantExchangeTest, NullMarksTheValueNullAndKeepsItsType) {
  TTesselVariant value;
  value.SetAsInteger(5);
  value.SetAsVariant(TVariant::Null());
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.DataType(), D::bdtInteger);
}

// Unlike a scalar, a byte array replaces the type the value had: integer becomes bytes. Two
// elements give a data size of 2, one byte per element, and reading back yields a byte array of
// the same length.
TEST(VariantExchangeTest, ArraysOfBytesBecomeBytes) {
  TTesselVariant value(D::bdtInteger);
  value.SetAsVariant(TVariant::Array({TVariant(std::uint8_t{1}), TVariant(std::uint8_t{255})}));
  EXPECT_EQ(value.DataType(), D::bdtBytes);
  ASSERT_EQ(value.DataSize(), 2);
  EXPECT_EQ(value.Data()[1], 255);
  const TVariant back = value.GetAsVariant();
  ASSERT_TRUE(back.IsArray());
  ASSERT_EQ(back.ArrayCount(), 2);
  EXPECT_EQ(back.Element(1).AsInteger(), 255);
}

// An empty variant is refused, unlike a null one, and so is an array whose elements are not bytes.
// The message carries the variant's numeric type.
TEST(VariantExchangeTest, UnsupportedKindsAreRefused) {
  struct TCase {
    TVariant variant;
    const char* message;
  };
  const TCase cases[] = {
      {TVariant(), "Unsupported Variant Type 0 - Native error: 30113"},
      {TVariant::Array({TVariant(1), TVariant("x")}), "Unsupported Variant Type 8204 - Native error: 30113"},
  };
  for (const TCase& c : cases) {
    TTesselVariant value;
    try {
      value.SetAsVariant(c.variant);
      // Reached just when nothing was thrown. Without it a missing exception would let the case
      // pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const ETesselException& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// The way out is not a mirror of the way in: currency, extended and date all leave as doubles, and
// a time stamp is the one date type here that leaves as varDate. Null bytes and a null memo give
// varEmpty and varNull instead of raising an error.
TEST(VariantExchangeTest, ValuesGiveTheirVariantKinds) {
  struct TCase {
    const char* name;
    std::function<void(TTesselVariant&)> fill;
    TVarType kind;
  };
  const TCase cases[] = {
      {"varchar", [](TTesselVariant& v) { v.SetAsString("a"); }, TVarType::varString},
      {"wide", [](TTesselVariant& v) { v.SetAsWideString(u"a"); }, TVarType::varString},
      {"shortint", [](TTesselVariant& v) { v.SetAsShortInt(1); }, TVarType::varShortInt},
      {"smallint", [](TTesselVariant& v) { v.SetAsSmallInt(1); }, TVarType::varSmallint},
      {"integer", [](TTesselVariant& v) { v.SetAsInteger(1); }, TVarType::varInteger},
      {"byte", [](TTesselVariant& v) { v.SetAsByte(1); }, TVarType::varByte},
      {"word", [](TTesselVariant& v) { v.SetAsWord(1); }, TVarType::varWord},
      {"cardinal", [](TTesselVariant& v) { v.SetAsCardinal(1); }, TVarType::varLongWord},
      {"largeint", [](TTesselVariant& v) { v.SetAsLargeInt(1); }, TVarType::varInt64},
      {"currency", [](TTesselVariant& v) { v.SetAsCurrency(1); }, TVarType::varDouble},
      {"extended", [](TTesselVariant& v) { v.SetAsExtended(1); }, TVarType::varDouble},
      {"date", [](TTesselVariant& v) { v.SetAsDate(1); }, TVarType::varDouble},
      {"time stamp", [](TTesselVariant& v) { v.SetAsDateTime(1.5); }, TVarType::varDate},
      {"boolean", [](TTesselVariant& v) { v.SetAsBoolean(true); }, TVarType::varBoolean},
      {"null bytes", [](TTesselVariant& v) { v.Clear(D::bdtBytes); }, TVarType::varEmpty},
      {"null memo", [](TTesselVariant& v) { v.Clear(D::bdtMemo); }, TVarType::varNull},
  };
  for (const TCase& c : cases) {
    TTesselVariant value;
    c.fill(value);
    EXPECT_EQ(value.GetAsVariant().VarType(), c.kind) << c.name;
  }
  TTesselVariant stamp;
  stamp.SetAsDateTime(1.5);
  EXPECT_EQ(stamp.GetAsVariant().AsDateTime(), 1.5);
  // A plain date leaves as its day number, so day 3 comes out as the double 3.0.
  TTesselVariant date;
  date.SetAsDate(3);
  EXPECT_EQ(date.GetAsVariant().AsDouble(), 3.0);
}

// A null integer raises the same code as a typed getter on a null value, whereas the null memo in
// the table above passes. A memo that holds text fails with another code, and the message names
// the data type rather than a number.
TEST(VariantExchangeTest, NullOrUnsupportedValuesAreRefusedOnTheWayOut) {
  TTesselVariant null_integer(D::bdtInteger);
  try {
    null_integer.GetAsVariant();
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 30016);
  }
  TTesselVariant memo(D::bdtMemo);
  memo.SetAsString("text");
  try {
    memo.GetAsVariant();
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_STREQ(error.what(), "Unsupported Variant Type MEMO - Native error: 30114");
  }
}

}  // namespace
