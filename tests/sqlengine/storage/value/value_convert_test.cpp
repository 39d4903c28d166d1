/*
 * Checks the conversion of a stored value from one data type to another and the choice of a common
 * type for two operands. A case gives source bytes and a target type, and Check runs
 * ConvertStoredValue and compares the resulting bytes or the error code. Code 30051 means that a
 * rule exists but this value does not fit it; 30052 means that there is no rule, or no value to
 * convert. Text conversions depend on shared format settings, which the fixture sets before each
 * test. The common type tests need no settings and run without the fixture.
 */
#include "sqlengine/storage/value/value_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "tests/sqlengine/storage/support/stored_forms.h"

namespace {

using D = TTesselDataType;
using F = TTesselFieldType;

// A case expects either bytes or an error. With a nonzero code the expected bytes are ignored, and
// with code 0 any engine error fails the case. Bytes are compared in full, so a wrong width or a
// missing terminator fails even when the value reads the same.
struct TConvertCase {
  const char* name;
  D source_type;
  std::string source;  // stored form
  D target_type;
  std::string expected;  // stored form; empty when an error is expected
  std::int32_t code = 0;  // the error expected
};

class ValueConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The comma is chosen apart from the point so that the two number rules can be told from each
    // other: text to a Double takes a point whatever the setting, while text to Currency follows
    // the setting and refuses 12.5. Going to text, both write the comma.
    FormatSettings().decimal_separator = ',';
    FormatSettings().short_date_format = "dd.mm.yyyy";
    FormatSettings().date_separator = '.';
    FormatSettings().long_time_format = "hh:nn:ss";
  }

  // Runs one case and reports failures by its name without stopping, so one bad row does not hide
  // those after it.
  static void Check(const TConvertCase& c) {
    TTesselStoredValue result;
    try {
      ConvertStoredValue(c.source.data(), c.source_type, c.target_type, result,
                         static_cast<std::int64_t>(c.source.size()));
      // A conversion that succeeds where an error was expected is reported here, and its bytes are
      // not compared, since the case holds none.
      if (c.code != 0) {
        ADD_FAILURE() << c.name << ": converted, expected error " << c.code;
        return;
      }
      // The size is passed explicitly because stored forms contain zero bytes; building the string
      // from the pointer alone would stop at the first of them.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.Data()),
                            static_cast<std::size_t>(result.Size())),
                c.expected)
          << c.name;
    } catch (const ETesselException& error) {
      // This serves both directions: a wrong code fails against the expected one, and an
      // unexpected error fails against 0.
      EXPECT_EQ(error.NativeError(), c.code) << c.name << ": " << error.what();
    }
  }

  // As a member the guard is constructed with the fixture, before SetUp changes the shared
  // settings, and it is destroyed after the test body has run.
  TFormatSettingsGuard guard_;
};

// An empty text counts as no value and gives 30052 even when the target has the same type. Numbers
// may have blanks in front and hexadecimal digits after $, 0x or X, but the text has to be used
// up, so 12a is refused. For a Boolean just 1 and the word true in any letter case give true; yes
// gives false and no error.
TEST_F(ValueConvertTest, FromText) {
  // Cardinal text stops at 2147483647, the top of a signed 32-bit number, although a Double source
  // reaches 4294967295. Currency text is rounded to four decimals, so 1,23456 is stored as 1.2346.
  // A BLOB read as text ends at its first zero byte or, without one, at the given size: five bytes
  // holding ab, a zero and cd give ab. Text going into a BLOB takes its terminator along and keeps
  // its width, whereas a memo target fixes the width.
  const TConvertCase cases[] = {
      {"text to text", D::bdtVarchar, Text("abc"), D::bdtChar, Text("abc")},
      {"char to varchar", D::bdtChar, Text("x y "), D::bdtVarchar, Text("x y ")},
      {"empty text", D::bdtVarchar, Text(""), D::bdtVarchar, "", 30052},
      {"ansi to wide", D::bdtVarchar, Text(Utf8ToAnsi("Жаба")), D::bdtWideVarchar, Wide(u"Жаба")},
      {"wide to ansi", D::bdtWideChar, Wide(u"Жаба"), D::bdtVarchar, Text(Utf8ToAnsi("Жаба"))},
      {"decimal", D::bdtVarchar, Text(" -12"), D::bdtInteger, I32(-12)},
      {"hex $", D::bdtVarchar, Text("$1F"), D::bdtInteger, I32(31)},
      {"hex 0x", D::bdtVarchar, Text("0x1F"), D::bdtSmallInt, I16(31)},
      {"hex X", D::bdtVarchar, Text("X1F"), D::bdtInteger, I32(31)},
      {"trailing junk", D::bdtVarchar, Text("12a"), D::bdtInteger, "", 30051},
      {"not a number", D::bdtVarchar, Text("abc"), D::bdtInteger, "", 30051},
      {"byte range", D::bdtVarchar, Text("300"), D::bdtByte, "", 30051},
      {"shortint range", D::bdtVarchar, Text("-129"), D::bdtShortInt, "", 30051},
      {"cardinal negative", D::bdtVarchar, Text("-1"), D::bdtCardinal, "", 30051},
      {"cardinal 32-bit parse", D::bdtVarchar, Text("2147483648"), D::bdtCardinal, "", 30051},
      {"cardinal top", D::bdtVarchar, Text("2147483647"), D::bdtCardinal, U32(2147483647u)},
      {"largeint", D::bdtVarchar, Text("9000000000"), D::bdtLargeInt, I64(9000000000LL)},
      {"integer overflow", D::bdtVarchar, Text("9000000000"), D::bdtInteger, "", 30051},
      {"point whatever the locale", D::bdtVarchar, Text("12.5"), D::bdtDouble, F64(12.5)},
      {"comma is no float", D::bdtVarchar, Text("12,5"), D::bdtDouble, "", 30051},
      {"float exponent", D::bdtVarchar, Text(" 1.5E3 "), D::bdtSingle, F32(1500.0f)},
      {"extended precision", D::bdtVarchar, Text("0.1"), D::bdtExtended, Ext(0.1L)},
      {"currency with comma", D::bdtVarchar, Text("12,5"), D::bdtCurrency, F64(12.5)},
      {"currency four decimals", D::bdtVarchar, Text("1,23456"), D::bdtCurrency, F64(1.2346)},
      {"currency with point", D::bdtVarchar, Text("12.5"), D::bdtCurrency, "", 30051},
      {"true", D::bdtVarchar, Text("tRuE"), D::bdtBoolean, Bool16(true)},
      {"one", D::bdtVarchar, Text("1"), D::bdtBoolean, Bool16(true)},
      {"yes is false", D::bdtVarchar, Text("yes"), D::bdtBoolean, Bool16(false)},
      {"date", D::bdtVarchar, Text("31.12.1899"), D::bdtDate, I32(693595)},
      {"bad date", D::bdtVarchar, Text("31.02.2020"), D::bdtDate, "", 30051},
      {"time", D::bdtVarchar, Text("06:00:00"), D::bdtTime, I32(21600000)},
      {"date and time", D::bdtVarchar, Text("31.12.1899 12:00:00"), D::bdtTimeStamp,
       Stamp(693595, 43200000)},
      {"blob read as text", D::bdtBlob, std::string("ab\0cd", 5), D::bdtVarchar, Text("ab")},
      {"blob without terminator", D::bdtBlob, "xyz", D::bdtVarchar, Text("xyz")},
      {"memo", D::bdtMemo, Text("memo"), D::bdtWideVarchar, Wide(u"memo")},
      {"text into blob", D::bdtVarchar, Text("abc"), D::bdtBlob, Text("abc")},
      {"wide text into blob", D::bdtWideVarchar, Wide(u"ab"), D::bdtBlob, Wide(u"ab")},
      {"text into memo", D::bdtVarchar, Text("abc"), D::bdtMemo, Text("abc")},
      // A Memo holds ANSI text and a WideMemo UTF-16 text, whatever the
      // width of the source.
      {"wide text into memo", D::bdtWideVarchar, Wide(u"Жаба"), D::bdtMemo, Text(Utf8ToAnsi("Жаба"))},
      {"text into wide memo", D::bdtVarchar, Text(Utf8ToAnsi("Жаба")), D::bdtWideMemo, Wide(u"Жаба")},
  };
  for (const TConvertCase& c : cases) Check(c);
}

// The range is checked against the target before storing. Cutting 300 down to a byte would leave
// 44, and 0x1FF cut to a ShortInt would leave -1; both are refused with 30051. The limits
// themselves, such as -128 and 65535, must still pass, so each check has to include its bounds.
TEST_F(ValueConvertTest, FromIntegers) {
  // An integer going to a date is taken as the stored day number, and to a time as milliseconds,
  // with no offset. A time stamp made from 5 gets day 5 and milliseconds -1, which marks a missing
  // time and differs from midnight. Cardinal 4000000000 has to stay unsigned on its way to text,
  // or it would print as a negative number.
  const TConvertCase cases[] = {
      // A signed value outside the target is refused, as an unsigned one is:
      // wrapping would store some other number.
      {"beyond byte", D::bdtInteger, I32(300), D::bdtByte, "", 30051},
      {"minus one to byte", D::bdtInteger, I32(-1), D::bdtByte, "", 30051},
      {"beyond shortint", D::bdtLargeInt, I64(0x1FF), D::bdtShortInt, "", 30051},
      {"shortint minimum fits", D::bdtLargeInt, I64(-128), D::bdtShortInt, I8(-128)},
      {"beyond smallint", D::bdtInteger, I32(32768), D::bdtSmallInt, "", 30051},
      {"beyond word", D::bdtInteger, I32(65536), D::bdtWord, "", 30051},
      {"word maximum fits", D::bdtInteger, I32(65535), D::bdtWord, U16(65535)},
      {"beyond integer", D::bdtLargeInt, I64(5000000000LL), D::bdtInteger, "", 30051},
      {"below integer", D::bdtLargeInt, I64(-2147483649LL), D::bdtInteger, "", 30051},
      {"integer maximum fits", D::bdtLargeInt, I64(2147483647), D::bdtInteger, I32(2147483647)},
      {"largeint maximum to integer", D::bdtLargeInt, I64(std::numeric_limits<std::int64_t>::max()),
       D::bdtInteger, "", 30051},
      {"negative to cardinal", D::bdtInteger, I32(-1), D::bdtCardinal, "", 30051},
      {"beyond cardinal", D::bdtLargeInt, I64(4294967296LL), D::bdtCardinal, "", 30051},
      {"sign extends", D::bdtShortInt, I8(-2), D::bdtLargeInt, I64(-2)},
      {"unsigned widens", D::bdtWord, U16(65535), D::bdtCardinal, U32(65535)},
      {"unsigned to largeint", D::bdtCardinal, U32(4000000000u), D::bdtLargeInt, I64(4000000000LL)},
      {"unsigned to integer", D::bdtCardinal, U32(4000000000u), D::bdtInteger, "", 30051},
      {"byte to shortint fits", D::bdtByte, U8(127), D::bdtShortInt, I8(127)},
      {"byte to shortint", D::bdtByte, U8(128), D::bdtShortInt, "", 30051},
      {"word to byte", D::bdtWord, U16(256), D::bdtByte, "", 30051},
      {"to double", D::bdtLargeInt, I64(-7), D::bdtDouble, F64(-7.0)},
      {"to currency", D::bdtInteger, I32(12), D::bdtCurrency, F64(12.0)},
      {"to date", D::bdtInteger, I32(693595), D::bdtDate, I32(693595)},
      {"largeint to date", D::bdtLargeInt, I64(1LL << 40), D::bdtDate, "", 30051},
      {"to time", D::bdtWord, U16(1000), D::bdtTime, I32(1000)},
      {"to time stamp", D::bdtInteger, I32(5), D::bdtTimeStamp, Stamp(5, -1)},
      {"to boolean", D::bdtByte, U8(3), D::bdtBoolean, Bool16(true)},
      {"zero to boolean", D::bdtInteger, I32(0), D::bdtBoolean, Bool16(false)},
      {"to text", D::bdtInteger, I32(-15), D::bdtVarchar, Text("-15")},
      {"unsigned to text", D::bdtCardinal, U32(4000000000u), D::bdtChar, Text("4000000000")},
      {"to wide text", D::bdtSmallInt, I16(42), D::bdtWideChar, Wide(u"42")},
      {"no rule to blob", D::bdtInteger, I32(1), D::bdtBlob, "", 30052},
      {"itself", D::bdtLargeInt, I64(-3), D::bdtLargeInt, I64(-3)},
  };
  for (const TConvertCase& c : cases) Check(c);
}

// Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, and NaN is refused as out of
// range. Currency has rules for numbers, Booleans and text, but a date or time stamp target gives
// 30052. A Double put into Currency keeps 1.23456 as it is; the rounding to 1,2346 happens when
// that Currency is written as text.
TEST_F(ValueConvertTest, FromFloatingAndCurrency) {
  // A Double holds a date as the stored day number here, not as a date-time number counted from
  // 30.12.1899, so 693595.9 gives day 693595. For a time whole days are removed: 90000000 -
  // 86400000 = 3600000. For a time stamp 1.5 splits into day 1 and 0.5 * 86400000 = 43200000, and
  // with -1.5 both parts turn negative.
  const TConvertCase cases[] = {
      {"truncates", D::bdtDouble, F64(2.9), D::bdtInteger, I32(2)},
      {"truncates toward zero", D::bdtDouble, F64(-2.9), D::bdtInteger, I32(-2)},
      {"byte range", D::bdtDouble, F64(300), D::bdtByte, "", 30051},
      {"cardinal top", D::bdtDouble, F64(4294967295.0), D::bdtCardinal, U32(4294967295u)},
      {"cardinal negative", D::bdtDouble, F64(-1), D::bdtCardinal, "", 30051},
      {"largeint beyond", D::bdtDouble, F64(1e19), D::bdtLargeInt, "", 30051},
      {"not a number", D::bdtDouble, F64(std::nan("")), D::bdtInteger, "", 30051},
      {"currency to integer", D::bdtCurrency, F64(2.5), D::bdtInteger, I32(2)},
      {"to single", D::bdtDouble, F64(0.5), D::bdtSingle, F32(0.5f)},
      {"single overflow", D::bdtDouble, F64(1e300), D::bdtSingle, "", 30051},
      {"extended to double", D::bdtExtended, Ext(1.25L), D::bdtDouble, F64(1.25)},
      {"double to currency", D::bdtDouble, F64(1.23456), D::bdtCurrency, F64(1.23456)},
      {"to date", D::bdtDouble, F64(693595.9), D::bdtDate, I32(693595)},
      {"date range", D::bdtDouble, F64(1e12), D::bdtDate, "", 30051},
      {"to time", D::bdtDouble, F64(90000000.7), D::bdtTime, I32(3600000)},
      {"negative to time", D::bdtDouble, F64(-90000000.0), D::bdtTime, I32(-3600000)},
      {"to time stamp", D::bdtDouble, F64(1.5), D::bdtTimeStamp, Stamp(1, 43200000)},
      {"negative to time stamp", D::bdtDouble, F64(-1.5), D::bdtTimeStamp, Stamp(-1, -43200000)},
      {"currency to date", D::bdtCurrency, F64(1.0), D::bdtDate, "", 30052},
      {"currency to time stamp", D::bdtCurrency, F64(1.0), D::bdtTimeStamp, "", 30052},
      {"to boolean", D::bdtSingle, F32(0.25f), D::bdtBoolean, Bool16(true)},
      {"currency to boolean", D::bdtCurrency, F64(0.0), D::bdtBoolean, Bool16(false)},
      {"to text", D::bdtDouble, F64(12.5), D::bdtVarchar, Text("12,5")},
      {"currency text", D::bdtCurrency, F64(2.5), D::bdtVarchar, Text("2,5")},
      {"currency text rounds", D::bdtCurrency, F64(1.23456), D::bdtVarchar, Text("1,2346")},
      {"no rule to memo", D::bdtDouble, F64(1.0), D::bdtMemo, "", 30052},
  };
  for (const TConvertCase& c : cases) Check(c);
}

// A date of kNoDate and a time of -1 mean that the part is missing, and the rules carry this
// through. A missing date gives a missing time, while a real date gives midnight, 0. Written as
// text, a value with nothing in it has no form and gives 30052. To a Boolean the question is
// whether a value is present, so a time stamp with a date but no time is true.
TEST_F(ValueConvertTest, FromDatesAndTimes) {
  // A time stamp becomes a Double as its day plus the part of the day: 693595 + 43200000 /
  // 86400000 = 693595.5. A missing time adds nothing, and a missing date counts as day 0, leaving
  // 0.25 for six o'clock. Integer and Currency targets take the day and drop the time. In text,
  // midnight is left out, so a time stamp at 0 milliseconds prints as the date alone.
  const TConvertCase cases[] = {
      {"date to integer", D::bdtDate, I32(693594), D::bdtInteger, I32(693594)},
      {"date to word", D::bdtDate, I32(693594), D::bdtWord, "", 30051},
      {"date to byte", D::bdtDate, I32(200), D::bdtByte, U8(200)},
      {"negative date to cardinal", D::bdtDate, I32(-5), D::bdtCardinal, "", 30051},
      {"date to largeint", D::bdtDate, I32(-5), D::bdtLargeInt, I64(-5)},
      {"date to double", D::bdtDate, I32(693595), D::bdtDouble, F64(693595.0)},
      {"date to currency", D::bdtDate, I32(10), D::bdtCurrency, F64(10.0)},
      {"date to time stamp", D::bdtDate, I32(10), D::bdtTimeStamp, Stamp(10, -1)},
      {"date to boolean", D::bdtDate, I32(10), D::bdtBoolean, Bool16(true)},
      {"no date to boolean", D::bdtDate, I32(kNoDate), D::bdtBoolean, Bool16(false)},
      {"date to text", D::bdtDate, I32(693595), D::bdtVarchar, Text("31.12.1899")},
      {"no date to text", D::bdtDate, I32(kNoDate), D::bdtVarchar, "", 30052},
      {"date to blob", D::bdtDate, I32(10), D::bdtBlob, "", 30052},
      {"date to time", D::bdtDate, I32(693595), D::bdtTime, I32(0)},
      {"no date to time", D::bdtDate, I32(kNoDate), D::bdtTime, I32(-1)},
      {"time to date", D::bdtTime, I32(1000), D::bdtDate, I32(kNoDate)},
      {"time to double", D::bdtTime, I32(1000), D::bdtDouble, F64(1000.0)},
      {"time to time stamp", D::bdtTime, I32(1000), D::bdtTimeStamp, Stamp(kNoDate, 1000)},
      {"no time to boolean", D::bdtTime, I32(-1), D::bdtBoolean, Bool16(false)},
      {"time to text", D::bdtTime, I32(43200000), D::bdtVarchar, Text("12:00:00")},
      {"no time to text", D::bdtTime, I32(-1), D::bdtVarchar, "", 30052},
      {"stamp to integer", D::bdtTimeStamp, Stamp(7, 5), D::bdtInteger, I32(7)},
      {"stamp at noon to double", D::bdtTimeStamp, Stamp(693595, 43200000), D::bdtDouble,
       F64(693595.5)},
      {"stamp without time to double", D::bdtTimeStamp, Stamp(3, -1), D::bdtDouble, F64(3.0)},
      {"stamp without date to double", D::bdtTimeStamp, Stamp(kNoDate, 21600000), D::bdtDouble,
       F64(0.25)},
      {"stamp to currency", D::bdtTimeStamp, Stamp(1, 1), D::bdtCurrency, F64(1.0)},
      {"stamp to date", D::bdtTimeStamp, Stamp(9, 5), D::bdtDate, I32(9)},
      {"stamp to time", D::bdtTimeStamp, Stamp(9, 5), D::bdtTime, I32(5)},
      {"empty stamp to boolean", D::bdtTimeStamp, Stamp(kNoDate, -1), D::bdtBoolean, Bool16(false)},
      {"date-only stamp to boolean", D::bdtTimeStamp, Stamp(1, -1), D::bdtBoolean, Bool16(true)},
      {"stamp to text", D::bdtTimeStamp, Stamp(693595, 43200000), D::bdtVarchar,
       Text("31.12.1899 12:00:00")},
      {"stamp at midnight to text", D::bdtTimeStamp, Stamp(693595, 0), D::bdtVarchar,
       Text("31.12.1899")},
      {"empty stamp to text", D::bdtTimeStamp, Stamp(kNoDate, -1), D::bdtVarchar, "", 30052},
  };
  for (const TConvertCase& c : cases) Check(c);
}

// A Boolean converts to 1 or 1.0 for integers and Doubles but has no rule for Currency, which
// agrees with the common type table, where that pair gives bdtNone. Any nonzero Boolean is
// rewritten to the standard true, so 5 does not survive even a conversion to the same type. Raw
// bytes pass between BLOB and bytes types unchanged, zero bytes included, because no text is read
// on the way; from bytes to text there is no rule.
TEST_F(ValueConvertTest, FromBooleanAndTypesWithoutRules) {
  const TConvertCase cases[] = {
      {"to text", D::bdtBoolean, Bool16(true), D::bdtVarchar, Text("True")},
      {"false to text", D::bdtBoolean, Bool16(false), D::bdtVarchar, Text("False")},
      {"to integer", D::bdtBoolean, Bool16(true), D::bdtInteger, I32(1)},
      {"to double", D::bdtBoolean, Bool16(true), D::bdtDouble, F64(1.0)},
      {"to currency", D::bdtBoolean, Bool16(true), D::bdtCurrency, "", 30052},
      {"to date", D::bdtBoolean, Bool16(true), D::bdtDate, "", 30052},
      {"to blob", D::bdtBoolean, Bool16(true), D::bdtBlob, "", 30052},
      {"any true", D::bdtBoolean, I16(5), D::bdtBoolean, Bool16(true)},
      {"bytes", D::bdtBytes, "ab", D::bdtVarchar, "", 30052},
      {"to bytes", D::bdtVarchar, Text("ab"), D::bdtBytes, "", 30052},
      {"blob to bytes", D::bdtBlob, std::string("a\0b", 3), D::bdtBytes, std::string("a\0b", 3)},
      {"bytes to varbytes", D::bdtBytes, std::string("\xFF\0", 2), D::bdtVarBytes, std::string("\xFF\0", 2)},
      {"none", D::bdtNone, "ab", D::bdtVarchar, "", 30052},
      {"to none", D::bdtInteger, I32(1), D::bdtNone, "", 30052},
  };
  for (const TConvertCase& c : cases) Check(c);
}

// Both failures share one wording, so the code at the end is what tells a bad value from a missing
// rule. The types appear under their SQL names, STRING for bdtVarchar and LOGICAL for bdtBoolean.
TEST_F(ValueConvertTest, ErrorTextsNameBothTypes) {
  TTesselStoredValue result;
  try {
    // No size is given here, so the end of the text has to be found by its terminator. The
    // temporary lives until the call is over.
    ConvertStoredValue(Text("abc").data(), D::bdtVarchar, D::bdtDate, result);
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_STREQ(error.what(), "Cannot cast from 'STRING' to 'DATE' - Native error: 30051");
  }
  try {
    ConvertStoredValue(Bool16(true).data(), D::bdtBoolean, D::bdtCurrency, result);
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_STREQ(error.what(), "Cannot cast from 'LOGICAL' to 'CURRENCY' - Native error: 30052");
  }
}

TEST_F(ValueConvertTest, ConvertValueToDataTypeGivesABlockOfTheStoredForm) {
  std::int64_t size = 0;
  const std::string source = Text("42");
  // The block comes from the engine's memory manager and belongs to the returned pointer; the size
  // comes back through the last argument, 8 bytes for a LargeInt.
  TTesselMemoryPtr block = ConvertValueToDataType(source.data(), D::bdtVarchar, D::bdtLargeInt, size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(TesselMemoryManager().GetMemoryBlockSize(block.get()), 8);
  std::int64_t value = 0;
  // Copying the bytes out avoids reading the untyped block through a pointer of another type.
  std::memcpy(&value, block.get(), 8);
  EXPECT_EQ(value, 42);
  // The first block is still held at this point, so the baseline includes it and the comparison
  // below sees just what the failing call leaves behind.
  const std::int64_t usage = TesselMemoryManager().CurrentUsage();
  EXPECT_THROW(ConvertValueToDataType(source.data(), D::bdtVarchar, D::bdtDate, size), ETesselException);
  EXPECT_EQ(TesselMemoryManager().CurrentUsage(), usage) << "a failed conversion leaves no block";
}

// The result can depend on the order of the operands. Word with ShortInt gives Integer, but
// ShortInt with Word gives Word, and of Double and Currency the second one wins either way round.
// Callers must therefore pass the operands in their real order and may not swap them for
// convenience. A pair without a rule, or a code outside the known types, gives bdtNone and no
// exception.
TEST(CommonDataTypeTest, FollowsTheTableInItsOrder) {
  struct TCase {
    D first;
    D second;
    D common;
  };
  // Integer with Cardinal goes up to LargeInt, since neither 32-bit type holds both -1 and
  // 4000000000. Text beside a number makes the pair text, which is why 10 sorts before 9 in such a
  // comparison, but text beside a date makes the pair a date. Date with time stamp falls back to
  // the date and loses the time, while date with time joins into a time stamp.
  const TCase cases[] = {
      {D::bdtWord, D::bdtShortInt, D::bdtInteger},
      {D::bdtShortInt, D::bdtWord, D::bdtWord},
      {D::bdtShortInt, D::bdtByte, D::bdtSmallInt},
      {D::bdtInteger, D::bdtCardinal, D::bdtLargeInt},
      {D::bdtInteger, D::bdtVarchar, D::bdtVarchar},
      {D::bdtVarchar, D::bdtInteger, D::bdtVarchar},
      {D::bdtVarchar, D::bdtDate, D::bdtDate},
      {D::bdtDate, D::bdtTime, D::bdtTimeStamp},
      {D::bdtTimeStamp, D::bdtDate, D::bdtDate},
      {D::bdtDate, D::bdtTimeStamp, D::bdtDate},
      {D::bdtWideChar, D::bdtVarchar, D::bdtWideChar},
      {D::bdtVarchar, D::bdtWideChar, D::bdtWideChar},
      {D::bdtWideMemo, D::bdtVarchar, D::bdtWideVarchar},
      {D::bdtMemo, D::bdtWideMemo, D::bdtWideMemo},
      {D::bdtBoolean, D::bdtInteger, D::bdtInteger},
      {D::bdtInteger, D::bdtBoolean, D::bdtInteger},
      {D::bdtBoolean, D::bdtCurrency, D::bdtNone},
      {D::bdtDouble, D::bdtCurrency, D::bdtCurrency},
      {D::bdtCurrency, D::bdtDouble, D::bdtDouble},
      {D::bdtBlob, D::bdtBlob, D::bdtNone},
      {D::bdtBlob, D::bdtVarchar, D::bdtNone},
      {D::bdtMemo, D::bdtInteger, D::bdtNone},
      {D::bdtBytes, D::bdtBytes, D::bdtNone},
      {D::bdtNone, D::bdtInteger, D::bdtNone},
      {static_cast<D>(30), D::bdtInteger, D::bdtNone},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CommonDataType(c.first, c.second), c.common)
        << static_cast<int>(c.first) << " with " << static_cast<int>(c.second);
  }
}

// Unlike Currency with Double, these pairs have to give the same type in both orders, so each
// integer type is tried on either side. With Currency as the common type, 2.5 against 2 compares
// as greater instead of equal.
TEST(CommonDataTypeTest, CurrencyWinsOverIntegersInBothOrders) {
  // With an integer type as the common type, 2.5 was compared and summed as 2.
  for (D integer : {D::bdtShortInt, D::bdtSmallInt, D::bdtInteger, D::bdtLargeInt, D::bdtByte,
                    D::bdtWord, D::bdtCardinal}) {
    EXPECT_EQ(CommonDataType(D::bdtCurrency, integer), D::bdtCurrency) << static_cast<int>(integer);
    EXPECT_EQ(CommonDataType(integer, D::bdtCurrency), D::bdtCurrency) << static_cast<int>(integer);
  }
  // A Currency beside a Single was a Single, which keeps seven digits of
  // 922337203685477.5807: the amount's own type in both orders, as beside
  // an integer.
  EXPECT_EQ(CommonDataType(D::bdtCurrency, D::bdtSingle), D::bdtCurrency);
  EXPECT_EQ(CommonDataType(D::bdtSingle, D::bdtCurrency), D::bdtCurrency);
}

// Works on data types and then picks a column type. If the common data type is that of a given
// operand, that operand's column type is kept, the first before the second: Integer and AutoInc
// share bdtInteger, so whichever comes first is returned. If it belongs to neither, a column type
// is found for it: Byte with ShortInt gives SmallInt, and Date with Time gives DateTime, the first
// column type stored as a time stamp.
TEST(CommonDataTypeTest, ColumnTypesPreferTheGivenOnes) {
  struct TCase {
    F first;
    F second;
    F common;
  };
  const TCase cases[] = {
      {F::aftInteger, F::aftAutoInc, F::aftInteger},
      {F::aftAutoInc, F::aftInteger, F::aftAutoInc},
      {F::aftAutoInc, F::aftLargeInt, F::aftLargeInt},
      {F::aftByte, F::aftShortInt, F::aftSmallInt},
      {F::aftDate, F::aftTime, F::aftDateTime},
      {F::aftBlob, F::aftBlob, kNoFieldType},
      {F::aftGraphic, F::aftVarchar, kNoFieldType},
  };
  for (const TCase& c : cases) {
    // Both codes are printed on failure, because the order of the pair matters and the expected
    // type alone would not identify the row.
    EXPECT_EQ(CommonFieldType(c.first, c.second), c.common)
        << static_cast<int>(c.first) << " with " << static_cast<int>(c.second);
  }
}

}  // namespace
