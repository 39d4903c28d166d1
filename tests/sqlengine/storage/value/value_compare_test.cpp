/*
 * Checks how two stored values are ordered, first through CompareValues and CompareKeyValues on
 * raw bytes and then through TTesselVariant. The null flags are settled first, then the two types
 * are brought to a common type, and last the values are compared there. CompareValues tells the
 * null cases apart, while CompareKeyValues folds them into -1, 0 and 1. The variant adds partial
 * comparison over the shorter text and the reading of a memo as text beside a text.
 */
#include "sqlengine/storage/value/value_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/text/codepage.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/value/variant.h"
#include "tests/sqlengine/storage/support/stored_forms.h"

namespace {

using D = TTesselDataType;
using R = TTesselCompareResult;

// The operands are kept as their stored bytes in std::string, which also holds the zero bytes
// inside numbers and wide text, and its size tells the comparison where each buffer ends.
struct TCompareCase {
  const char* name;
  D first_type;
  std::string first;
  D second_type;
  std::string second;
  R result;
  bool case_insensitive = false;
  // Limits a text comparison to this many leading characters; -1 compares the whole values.
  std::int32_t length = -1;
};

R Compare(const TCompareCase& c) {
  return CompareValues(c.first.data(), c.second.data(), c.first_type, c.second_type, false, false,
                       c.length, c.case_insensitive, kTesselDefaultLocale,
                       static_cast<std::int64_t>(c.first.size()),
                       static_cast<std::int64_t>(c.second.size()));
}

// Both pointers are valid in the first two checks, so the flags alone decide there and the data is
// not consulted.
TEST(ValueCompareTest, NullsComeFirstAndTwoNullsAreAlike) {
  const std::string one = I32(1);
  EXPECT_EQ(CompareValues(one.data(), one.data(), D::bdtInteger, D::bdtInteger, true, false, -1, false),
            R::crFirstNull);
  EXPECT_EQ(CompareValues(one.data(), one.data(), D::bdtInteger, D::bdtInteger, false, true, -1, false),
            R::crSecondNull);
  // A BLOB and a text have no common type, yet two nulls are still answered: the null check has to
  // come before the types are matched.
  EXPECT_EQ(CompareValues(nullptr, nullptr, D::bdtBlob, D::bdtVarchar, true, true, -1, false),
            R::crBothNull);
  // In key order a null sorts before a value and two nulls are equal, so the three-way result
  // stays usable for sorting.
  EXPECT_EQ(CompareKeyValues(nullptr, one.data(), D::bdtInteger, D::bdtInteger, true, false, -1, false), -1);
  EXPECT_EQ(CompareKeyValues(one.data(), nullptr, D::bdtInteger, D::bdtInteger, false, true, -1, false), 1);
  EXPECT_EQ(CompareKeyValues(nullptr, nullptr, D::bdtInteger, D::bdtInteger, true, true, -1, false), 0);
}

// Upper and lower case follow the locale order, where abc comes before ABC; plain byte order would
// say the opposite, as a is 0x61 and A is 0x41.
TEST(ValueCompareTest, ValuesOfOneTypeCompareByValue) {
  // Several rows fail if a value is read with the wrong sign or width. Byte 200 read as signed is
  // -56 and falls below 100, Cardinal 4000000000 becomes -294967296, and the lower half of
  // LargeInt 0xFFFFFFFF alone would be -1. A NaN is neither less nor greater, which comes out as
  // crSame, and two Booleans are alike when both are nonzero, whatever their bits.
  const TCompareCase cases[] = {
      {"text", D::bdtVarchar, Text("abc"), D::bdtVarchar, Text("abd"), R::crLess},
      {"case counts", D::bdtVarchar, Text("abc"), D::bdtVarchar, Text("ABC"), R::crLess},
      {"case ignored", D::bdtVarchar, Text("abc"), D::bdtVarchar, Text("ABC"), R::crSame, true},
      {"trailing blank", D::bdtVarchar, Text("ab"), D::bdtVarchar, Text("ab "), R::crLess},
      {"prefix", D::bdtChar, Text("ab"), D::bdtChar, Text("abc"), R::crLess},
      {"partial", D::bdtVarchar, Text("abc"), D::bdtVarchar, Text("abd"), R::crSame, false, 2},
      {"length past the end", D::bdtVarchar, Text("ab"), D::bdtVarchar, Text("abc"), R::crLess, false, 3},
      {"cyrillic", D::bdtVarchar, Text(Utf8ToAnsi("б")), D::bdtVarchar, Text(Utf8ToAnsi("в")), R::crLess},
      {"memo", D::bdtMemo, Text("b"), D::bdtMemo, Text("a"), R::crGreater},
      {"wide", D::bdtWideVarchar, Wide(u"\u0431"), D::bdtWideVarchar, Wide(u"\u0432"), R::crLess},
      {"wide case", D::bdtWideChar, Wide(u"Ab"), D::bdtWideChar, Wide(u"aB"), R::crSame, true},
      {"shortint", D::bdtShortInt, I8(-1), D::bdtShortInt, I8(1), R::crLess},
      {"largeint", D::bdtLargeInt, I64(-1), D::bdtLargeInt, I64(1LL << 33), R::crLess},
      {"largeint low half", D::bdtLargeInt, I64(0xFFFFFFFFLL), D::bdtLargeInt, I64(1), R::crGreater},
      {"byte unsigned", D::bdtByte, U8(200), D::bdtByte, U8(100), R::crGreater},
      {"cardinal unsigned", D::bdtCardinal, U32(4000000000u), D::bdtCardinal, U32(1), R::crGreater},
      {"date", D::bdtDate, I32(kNoDate), D::bdtDate, I32(1), R::crLess},
      {"time", D::bdtTime, I32(-1), D::bdtTime, I32(0), R::crLess},
      {"stamp days first", D::bdtTimeStamp, Stamp(2, 0), D::bdtTimeStamp, Stamp(1, 80000000), R::crGreater},
      {"stamp then ms", D::bdtTimeStamp, Stamp(2, 5), D::bdtTimeStamp, Stamp(2, 6), R::crLess},
      {"double", D::bdtDouble, F64(1.5), D::bdtDouble, F64(1.25), R::crGreater},
      {"not a number", D::bdtDouble, F64(std::nan("")), D::bdtDouble, F64(1), R::crSame},
      {"single", D::bdtSingle, F32(0.5f), D::bdtSingle, F32(0.5f), R::crSame},
      {"extended", D::bdtExtended, Ext(1.0L), D::bdtExtended, Ext(1.0L + 1e-18L), R::crLess},
      {"currency", D::bdtCurrency, F64(2.5), D::bdtCurrency, F64(2.4999), R::crGreater},
      {"false before true", D::bdtBoolean, Bool16(false), D::bdtBoolean, Bool16(true), R::crLess},
      {"any two trues", D::bdtBoolean, I16(1), D::bdtBoolean, I16(-1), R::crSame},
  };
  for (const TCompareCase& c : cases) EXPECT_EQ(Compare(c), c.result) << c.name;
}

// The common type decides the outcome. An integer beside a Currency is compared as Currency, so 2
// is below 2.5 and not equal to a truncated 2. A date beside a time stamp is compared as a date,
// so the 1000 milliseconds drop out and the two are the same.
TEST(ValueCompareTest, ValuesOfTwoTypesMeetInTheirCommonType) {
  const TCompareCase cases[] = {
      // The integer becomes text, and the text 10 sorts before the text 9.
      {"integer and text", D::bdtInteger, I32(10), D::bdtVarchar, Text("9"), R::crLess},
      {"integer and double", D::bdtInteger, I32(2), D::bdtDouble, F64(2.5), R::crLess},
      {"currency and integer", D::bdtCurrency, F64(2.5), D::bdtInteger, I32(2), R::crGreater},
      {"integer and currency", D::bdtInteger, I32(2), D::bdtCurrency, F64(2.5), R::crLess},
      {"byte and shortint", D::bdtByte, U8(200), D::bdtShortInt, I8(-1), R::crGreater},
      {"ansi and wide", D::bdtVarchar, Text("abc"), D::bdtWideVarchar, Wide(u"abc"), R::crSame},
      {"date and stamp", D::bdtDate, I32(5), D::bdtTimeStamp, Stamp(5, 1000), R::crSame},
      {"date and text", D::bdtDate, I32(693595), D::bdtVarchar, Text("31.12.1899"), R::crSame},
  };
  TFormatSettingsGuard guard;
  // The last case parses its text by these shared settings: 31.12.1899 becomes day 693595, the
  // stored date it is compared with.
  FormatSettings().short_date_format = "dd.mm.yyyy";
  FormatSettings().date_separator = '.';
  for (const TCompareCase& c : cases) EXPECT_EQ(Compare(c), c.result) << c.name;
}

// Three failures carry three codes: 30047 for a type that has no order even against itself, 30044
// for two types without a common one, and 30051 for a text that does not convert to the common
// type.
TEST(ValueCompareTest, TypesThatCannotBeOrderedAreRefused) {
  struct TCase {
    const char* name;
    D first_type;
    std::string first;
    D second_type;
    std::string second;
    std::int32_t code;
    const char* message;
  };
  const TCase cases[] = {
      {"two blobs", D::bdtBlob, "ab", D::bdtBlob, "ab", 30047,
       "Unknown DataType: 'BLOB' - Native error: 30047"},
      {"bytes", D::bdtBytes, "ab", D::bdtBytes, "ab", 30047,
       "Unknown DataType: 'BYTES' - Native error: 30047"},
      {"no common type", D::bdtBoolean, Bool16(true), D::bdtDate, I32(1), 30044,
       "Cannot compare Incompatible DataTypes: 'LOGICAL' and 'DATE' - Native error: 30044"},
      {"date and no date text", D::bdtDate, I32(1), D::bdtVarchar, Text("tomorrow"), 30051, nullptr},
  };
  for (const TCase& c : cases) {
    try {
      CompareValues(c.first.data(), c.second.data(), c.first_type, c.second_type, false, false, -1,
                    false);
      ADD_FAILURE() << c.name;
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), c.code) << c.name;
      // A case without a message checks the error code alone.
      if (c.message != nullptr) {
        EXPECT_STREQ(error.what(), c.message);
      }
    }
  }
}

// A null pointer is an error unless its null flag is set, so a caller has to set the flag and
// cannot rely on the pointer.
TEST(ValueCompareTest, AMissingValueThatIsNotFlaggedNullIsRefused) {
  const std::string one = I32(1);
  try {
    CompareValues(one.data(), nullptr, D::bdtInteger, D::bdtInteger, false, false, -1, false);
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_STREQ(error.what(), "Value is Null - Native error: 30140");
  }
}

TEST(ValueCompareTest, WideTextAtAnOddAddressIsReadSafely) {
  // A wide field of a record buffer may start at any byte.
  std::string record(1, '\x01');
  // One filler byte in front moves the text off its natural alignment, so 16-bit units may not be
  // read here through a plain pointer cast.
  record += Wide(u"\u0436\u0430\u0431\u0430");
  std::string other(1, '\x01');
  other += Wide(u"\u0436\u0430\u0431\u0430");
  EXPECT_EQ(CompareValues(record.data() + 1, other.data() + 1, D::bdtWideChar, D::bdtWideChar, false,
                          false, -1, false),
            R::crSame);
  // A long text must work from an odd address as well. The two sides agree for 1000 units and
  // differ by the final a, so a result of crSame would show that the end was cut off.
  const std::u16string long_text(1000, u'\u0436');
  std::string long_record(1, '\0');
  long_record += Wide(long_text);
  // The temporary wide text lives until the end of this full expression, so its pointer stays
  // valid during the call.
  EXPECT_EQ(CompareValues(long_record.data() + 1, Wide(long_text + u"a").data(), D::bdtWideVarchar,
                          D::bdtWideVarchar, false, false, -1, false),
            R::crLess);
}

// Both texts are built before the counter is read, so the loop measures the comparison alone. It
// runs with case ignored, which means that folding the letters may not take a block from the
// memory manager either.
TEST(ValueCompareTest, ComparingValuesOfOneTypeAllocatesNothing) {
  const std::string a = Text(std::string(100, 'a'));
  const std::string b = Text(std::string(100, 'b'));
  const std::int64_t calls = TesselMemoryManager().GetMemCalls();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(CompareKeyValues(a.data(), b.data(), D::bdtVarchar, D::bdtVarchar, false, false, -1, true), -1);
  }
  EXPECT_EQ(TesselMemoryManager().GetMemCalls(), calls);
}

// ---- TTesselVariant.Compare and CompareText ---------------------------------

TTesselVariant Value(D type, const std::string& stored) {
  TTesselVariant value;
  // Callers pass temporaries such as I32(1), which are gone by the time the variant is used, so
  // the variant may not go on pointing into them.
  value.SetBuffer(stored.data(), static_cast<std::int32_t>(stored.size()), true, type);
  return value;
}

// The second argument asks for raw null results. Without it a null counts as less than a value and
// two nulls as the same, so callers that must tell a null from a small value have to pass true.
TEST(VariantCompareTest, NullResultsFoldUnlessRawResultsAreAsked) {
  TTesselVariant null_value(D::bdtInteger);
  TTesselVariant one = Value(D::bdtInteger, I32(1));
  EXPECT_EQ(null_value.Compare(one, true, false, false), R::crFirstNull);
  EXPECT_EQ(null_value.Compare(one, false, false, false), R::crLess);
  EXPECT_EQ(one.Compare(null_value, false, false, false), R::crGreater);
  EXPECT_EQ(null_value.Compare(null_value, false, false, false), R::crSame);
  EXPECT_EQ(null_value.Compare(null_value, true, false, false), R::crBothNull);
}

// Partial comparison cuts both sides to the shorter length: abc against ab looks at two characters
// and finds them the same. It does not relax the case, so Smith against smi still needs the third
// argument, and a number takes part through its text form.
TEST(VariantCompareTest, PartialComparesOverTheShorterText) {
  TTesselVariant abc;
  abc.SetAsString("abc");
  TTesselVariant ab;
  ab.SetAsString("ab");
  TTesselVariant smi;
  smi.SetAsString("smi");
  TTesselVariant smith;
  smith.SetAsString("Smith");
  EXPECT_EQ(abc.Compare(ab, false, false, true), R::crSame);
  EXPECT_EQ(abc.Compare(ab, false, false, false), R::crGreater);
  EXPECT_EQ(smith.Compare(smi, false, true, true), R::crSame);
  EXPECT_EQ(smith.Compare(smi, false, false, true), R::crGreater);
  TTesselVariant number = Value(D::bdtInteger, I32(1));
  TTesselVariant one;
  one.SetAsString("1");
  EXPECT_EQ(number.Compare(one, false, false, true), R::crSame);
}

// Swapping the operands must mirror the result, whichever side holds the memo.
TEST(VariantCompareTest, BlobsCompareAsTextBesideTexts) {
  TTesselVariant memo = Value(D::bdtMemo, Text("abc"));
  TTesselVariant text;
  text.SetAsString("abd");
  EXPECT_EQ(memo.Compare(text, false, false, false), R::crLess);
  EXPECT_EQ(text.Compare(memo, false, false, false), R::crGreater);
  TTesselVariant upper;
  upper.SetAsString("ABC");
  EXPECT_EQ(memo.Compare(upper, false, true, false), R::crSame);
}

TEST(VariantCompareTest, PartialBlobComparisonDoesNotCountItsTerminator) {
  // The BLOB's terminator used to count as a character: "ab" + terminator
  // against "abc" over 3 characters was not the same.
  TTesselVariant memo = Value(D::bdtMemo, Text("ab"));
  TTesselVariant text;
  text.SetAsString("abc");
  EXPECT_EQ(memo.Compare(text, false, false, true), R::crSame);
  EXPECT_EQ(text.Compare(memo, false, false, true), R::crSame);
  // The wide terminator takes two bytes and has to be left out as a whole, so that two characters
  // are compared here as well.
  TTesselVariant wide_memo = Value(D::bdtWideMemo, Wide(u"ab"));
  TTesselVariant wide_text;
  wide_text.SetAsWideString(u"abc");
  EXPECT_EQ(wide_memo.Compare(wide_text, false, false, true), R::crSame);
}

TEST(VariantCompareTest, MemosBesideTextOfTheOtherWidthAreReadInTheirOwnWidth) {
  // A wide memo read as ANSI bytes stopped at the first zero byte.
  TTesselVariant wide_memo = Value(D::bdtWideMemo, Wide(u"abc"));
  TTesselVariant text;
  text.SetAsString("abc");
  EXPECT_EQ(wide_memo.Compare(text, false, false, false), R::crSame);
  // Cyrillic letters have different bytes in the two widths, so this pair matches only after a
  // code page conversion; plain ASCII letters would not show that.
  TTesselVariant memo = Value(D::bdtMemo, Text(Utf8ToAnsi("Жаба")));
  TTesselVariant wide_text;
  wide_text.SetAsWideString(u"Жаба");
  EXPECT_EQ(memo.Compare(wide_text, false, false, false), R::crSame);
  EXPECT_EQ(wide_text.Compare(memo, false, false, false), R::crSame);
}

// Identical bytes do not make two BLOBs comparable. Neither side is a text, so nothing says how to
// read them, and the comparison throws instead of answering crSame.
TEST(VariantCompareTest, TwoBlobsCannotBeOrdered) {
  TTesselVariant first = Value(D::bdtBlob, "ab");
  TTesselVariant second = Value(D::bdtBlob, "ab");
  EXPECT_THROW(first.Compare(second, false, false, false), ETesselException);
}

}  // namespace
