// Field values and conversions: every field type read through every As*
// accessor (and Value), with a value and null; assignments and their
// errors; texts, display formats and the native forms data sets exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/data/binary_fields.h"
#include "platform/data/boolean_field.h"
#include "platform/data/dataset.h"
#include "platform/data/date_time_fields.h"
#include "platform/text/native_date_time.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/string_field.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// Failure messages print the accessor as a number counted in this order, from 0 for kString to 7
// for kValue.
enum class Accessor { kString, kInteger, kLargeInt, kFloat, kCurrency, kDateTime, kBoolean, kValue };

// The accessor's result as text, or "error: <message>".
std::string Read(const TField& field, Accessor accessor) {
  // Errors become text like any other result, so a single table can list values and refusals side
  // by side.
  try {
    switch (accessor) {
      case Accessor::kString: return field.AsString();
      case Accessor::kInteger: return IntToStr(field.AsInteger());
      case Accessor::kLargeInt: return IntToStr(field.AsLargeInt());
      case Accessor::kFloat: return FloatToStr(field.AsFloat());
      case Accessor::kCurrency: return field.AsCurrency().ToString();
      case Accessor::kDateTime: return FloatToStr(field.AsDateTime());
      case Accessor::kBoolean: return field.AsBoolean() ? "true" : "false";
      // The type name is put in front because the text alone is ambiguous: the text field's "12"
      // reads "String:12", while an integer 12 would read "Integer:12".
      case Accessor::kValue: {
        TVariant value = field.Value();
        return VarTypeAsText(value.VarType()) + ":" + VarToStr(value);
      }
    }
  } catch (const std::exception& error) {
    // The base exception type is caught so that errors from the conversion helpers are reported as
    // well as those raised by the fields.
    return std::string("error: ") + error.what();
  }
  // Reached only when the accessor matches none of the cases; each listed case returns or throws.
  return "?";
}

// A date is a whole number of days and a time is a fraction of a day, so the two can be added to
// make a moment.
const TDateTime kLeapDay = 45351;                                      // 2024-02-29
// 13:45:30 is 49530 seconds, and the extra quarter second makes 49530.25, divided by the 86400
// seconds of a day. The quarter second lets the tests check milliseconds.
const TDateTime kTime = (13 * 3600 + 45 * 60 + 30 + 0.25) / 86400.0;  // 13:45:30.250

// One field of every type; row 1 holds values, row 2 is all null.
class FieldTest : public ::testing::Test {
 protected:
  // The values are picked to meet limits: 65535 is the largest WORD, 70000 does not fit a 16-bit
  // field, and 5000000000 does not fit a 32-bit one. After First, each test starts on the row with
  // values.
  void SetUp() override {
    TFieldDefs& defs = ds_.FieldDefs();
    defs.Add("STR", TFieldType::ftString, 10);
    defs.Add("SMALL", TFieldType::ftSmallint);
    defs.Add("INT", TFieldType::ftInteger);
    defs.Add("WORD", TFieldType::ftWord);
    defs.Add("AUTO", TFieldType::ftAutoInc);
    defs.Add("BIG", TFieldType::ftLargeint);
    defs.Add("FLT", TFieldType::ftFloat);
    defs.Add("CUR", TFieldType::ftCurrency);
    defs.Add("BCD", TFieldType::ftBCD, 4);
    defs.Add("BOOL", TFieldType::ftBoolean);
    defs.Add("DATE", TFieldType::ftDate);
    defs.Add("TIME", TFieldType::ftTime);
    defs.Add("DT", TFieldType::ftDateTime);
    defs.Add("TS", TFieldType::ftTimeStamp);
    defs.Add("BYTES", TFieldType::ftBytes, 4);
    defs.Add("VBYTES", TFieldType::ftVarBytes, 4);
    defs.Add("WIDE", TFieldType::ftWideString, 4);
    ds_.Open();
    ds_.Append();
    F("STR").SetAsString("12");
    F("SMALL").SetAsInteger(-5);
    F("INT").SetAsInteger(70000);
    F("WORD").SetAsInteger(65535);
    F("AUTO").SetAsInteger(7);
    F("BIG").SetAsLargeInt(5000000000);
    F("FLT").SetAsFloat(2.5);
    F("CUR").SetAsFloat(12.3456);
    // Raw currency counts ten-thousandths, so 12500 is 1.25.
    F("BCD").SetAsCurrency(TCurrency::FromRaw(12500));
    F("BOOL").SetAsBoolean(true);
    F("DATE").SetAsDateTime(kLeapDay);
    F("TIME").SetAsDateTime(kTime);
    F("DT").SetAsDateTime(kLeapDay + kTime);
    F("TS").SetAsDateTime(kLeapDay + kTime);
    F("BYTES").SetAsString("ab");
    F("VBYTES").SetAsString("xyz");
    F("WIDE").SetAsString("\xCF\xF0\xE8");  // "При" in Windows-1251
    ds_.Post();
    ds_.Append();
    F("STR").Clear();  // a modification, so the all-null record is stored
    ds_.Post();
    ds_.First();
  }

  // The returned field belongs to the data set and reads whichever record is current, so a
  // reference kept across a move shows the new record's value.
  TField& F(const char* name) { return ds_.FieldByName(name); }

  TTestMemoryDataSet ds_;
};

// One table row: the field to read on the current record, the accessor to use and the text Read
// must return.
struct Conversion {
  const char* field;
  Accessor accessor;
  const char* expected;
};

TEST_F(FieldTest, EveryTypeConvertsAsTheClassLibraryDid) {
  // Decimals are written with a comma and dates as day.month.year, as the expected texts show. A
  // conversion a type does not support is expected to raise an error that names the field and the
  // requested type, and one that does not fit raises an overflow: BIG holds 5000000000, more than
  // a 32-bit integer can take.
  const Conversion cases[] = {
      {"STR", Accessor::kString, "12"},
      {"STR", Accessor::kInteger, "12"},
      {"STR", Accessor::kLargeInt, "12"},
      {"STR", Accessor::kFloat, "12"},
      {"STR", Accessor::kCurrency, "12"},
      {"STR", Accessor::kBoolean, "false"},
      {"STR", Accessor::kValue, "String:12"},
      {"SMALL", Accessor::kString, "-5"},
      {"SMALL", Accessor::kInteger, "-5"},
      {"SMALL", Accessor::kLargeInt, "-5"},
      {"SMALL", Accessor::kFloat, "-5"},
      {"SMALL", Accessor::kCurrency, "-5"},
      {"SMALL", Accessor::kBoolean, "error: Cannot access field 'SMALL' as type Boolean"},
      {"SMALL", Accessor::kDateTime, "error: Cannot access field 'SMALL' as type DateTime"},
      {"SMALL", Accessor::kValue, "Integer:-5"},
      {"INT", Accessor::kString, "70000"},
      {"INT", Accessor::kFloat, "70000"},
      {"INT", Accessor::kValue, "Integer:70000"},
      {"WORD", Accessor::kInteger, "65535"},
      {"AUTO", Accessor::kInteger, "7"},
      {"BIG", Accessor::kString, "5000000000"},
      {"BIG", Accessor::kLargeInt, "5000000000"},
      {"BIG", Accessor::kInteger, "error: Integer overflow"},
      {"BIG", Accessor::kFloat, "5000000000"},
      {"BIG", Accessor::kValue, "Int64:5000000000"},
      {"FLT", Accessor::kString, "2,5"},
      {"FLT", Accessor::kInteger, "2"},  // rounded half to even
      {"FLT", Accessor::kLargeInt, "2"},
      {"FLT", Accessor::kCurrency, "2,5"},
      {"FLT", Accessor::kBoolean, "error: Cannot access field 'FLT' as type Boolean"},
      {"FLT", Accessor::kDateTime, "error: Cannot access field 'FLT' as type DateTime"},
      {"FLT", Accessor::kValue, "Double:2,5"},
      {"CUR", Accessor::kString, "12,3456"},
      {"CUR", Accessor::kCurrency, "12,3456"},
      {"CUR", Accessor::kInteger, "12"},
      {"CUR", Accessor::kValue, "Double:12,3456"},
      {"BCD", Accessor::kString, "1,25"},
      {"BCD", Accessor::kCurrency, "1,25"},
      {"BCD", Accessor::kFloat, "1,25"},
      {"BCD", Accessor::kInteger, "1"},
      {"BCD", Accessor::kValue, "Currency:1,25"},
      {"BOOL", Accessor::kString, "True"},
      {"BOOL", Accessor::kBoolean, "true"},
      {"BOOL", Accessor::kInteger, "error: Cannot access field 'BOOL' as type Integer"},
      {"BOOL", Accessor::kFloat, "error: Cannot access field 'BOOL' as type Float"},
      {"BOOL", Accessor::kValue, "Boolean:True"},
      {"DATE", Accessor::kString, "29.02.2024"},
      {"DATE", Accessor::kDateTime, "45351"},
      {"DATE", Accessor::kFloat, "45351"},
      {"DATE", Accessor::kInteger, "error: Cannot access field 'DATE' as type Integer"},
      {"DATE", Accessor::kBoolean, "error: Cannot access field 'DATE' as type Boolean"},
      {"DATE", Accessor::kValue, "Date:29.02.2024"},
      {"TIME", Accessor::kString, "13:45:30"},
      {"DT", Accessor::kString, "29.02.2024 13:45:30"},
      {"TS", Accessor::kString, "29.02.2024 13:45:30"},
      {"BYTES", Accessor::kInteger, "error: Cannot access field 'BYTES' as type Integer"},
      {"VBYTES", Accessor::kString, "xyz"},
      {"VBYTES", Accessor::kValue, "String:xyz"},
      {"WIDE", Accessor::kString, "\xCF\xF0\xE8"},
      {"WIDE", Accessor::kValue, "String:\xCF\xF0\xE8"},
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(Read(F(c.field), c.accessor), c.expected)
        << c.field << " accessor " << static_cast<int>(c.accessor);
  }
}

TEST_F(FieldTest, NullFieldsReadAsEmptyZeroAndFalse) {
  // Moves to the second row, where every field is null.
  ds_.Next();
  // These eight share one rule: the number accessors give zero and both texts are empty, while
  // Value stays null. A caller who must tell a stored zero from no value has to ask IsNull or read
  // Value.
  const char* numeric[] = {"SMALL", "INT", "WORD", "AUTO", "BIG", "FLT", "CUR", "BCD"};
  for (const char* name : numeric) {
    EXPECT_TRUE(F(name).IsNull()) << name;
    EXPECT_EQ(Read(F(name), Accessor::kString), "") << name;
    EXPECT_EQ(Read(F(name), Accessor::kInteger), "0") << name;
    EXPECT_EQ(Read(F(name), Accessor::kFloat), "0") << name;
    EXPECT_EQ(Read(F(name), Accessor::kCurrency), "0") << name;
    EXPECT_EQ(Read(F(name), Accessor::kValue), "Null:") << name;
    EXPECT_EQ(F(name).DisplayText(), "") << name;
  }
  // A null date reads as day number 0 through AsDateTime, yet its text is empty and not the text
  // of day 0.
  for (const char* name : {"DATE", "TIME", "DT", "TS"}) {
    EXPECT_EQ(Read(F(name), Accessor::kDateTime), "0") << name;
    EXPECT_EQ(Read(F(name), Accessor::kString), "") << name;
  }
  EXPECT_EQ(Read(F("BOOL"), Accessor::kBoolean), "false");
  EXPECT_EQ(Read(F("BOOL"), Accessor::kString), "");
  EXPECT_EQ(Read(F("STR"), Accessor::kString), "");
  EXPECT_EQ(Read(F("BYTES"), Accessor::kString), "");
  // A null text is no number, as the class library had it.
  EXPECT_EQ(Read(F("STR"), Accessor::kInteger), "error: '' is not a valid integer value");
}

TEST_F(FieldTest, DateAndTimeKeepTheirPartsToTheMillisecond) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(F("DATE").AsDateTime(), year, month, day);
  // The parts are packed into one number so that a single check covers all three: 2024 * 10000 + 2
  // * 100 + 29 is 20240229.
  EXPECT_EQ(year * 10000 + month * 100 + day, 20240229);
  DecodeTime(F("TIME").AsDateTime(), hour, minute, second, msec);
  // Packed as hhmmssmmm: 130000000 + 4500000 + 30000 + 250 gives 134530250. A result one
  // millisecond off would show in the last digit.
  EXPECT_EQ(hour * 10000000 + minute * 100000 + second * 1000 + msec, 134530250);
  // The combined value spends part of its precision on the day number, so its milliseconds are
  // checked separately from the plain time field.
  for (const char* name : {"DT", "TS"}) {
    TDateTime value = F(name).AsDateTime();
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20240229) << name;
    EXPECT_EQ(hour * 10000000 + minute * 100000 + second * 1000 + msec, 134530250) << name;
  }
}

TEST_F(FieldTest, NativeFormsAreTheSharedBufferFormats) {
  // GetData copies the stored form into the caller's memory with no type check, so each variable
  // below must have exactly the type and size the field uses. A date is a 32-bit day number,
  // shifted here to 45351 + 693594 = 738945.
  int32_t days = 0;
  ASSERT_TRUE(F("DATE").GetData(&days));
  EXPECT_EQ(days, 45351 + 693594);
  // A time is stored as whole milliseconds since midnight: 49530.25 seconds become 49530250.
  int32_t msecs = 0;
  ASSERT_TRUE(F("TIME").GetData(&msecs));
  EXPECT_EQ(msecs, 49530250);
  // A date with time is a double counting milliseconds: the shifted day number times 86400000,
  // plus the time of day. The total is a whole number well below 2^53, so a double holds it
  // exactly and the comparison needs no tolerance.
  double stamp = 0;
  ASSERT_TRUE(F("DT").GetData(&stamp));
  EXPECT_EQ(stamp, (45351.0 + 693594) * 86400000 + 49530250);
  // A timestamp is stored in separate parts, with fractions counted in milliseconds here: the
  // quarter second gives 250.
  TSQLTimeStamp sql;
  ASSERT_TRUE(F("TS").GetData(&sql));
  EXPECT_EQ(sql.year, 2024);
  EXPECT_EQ(sql.month, 2);
  EXPECT_EQ(sql.day, 29);
  EXPECT_EQ(sql.hour, 13);
  EXPECT_EQ(sql.fractions, 250u);
  // True is stored as -1 in 16 bits, so code that reads the native form must compare with zero and
  // not with 1.
  int16_t flag = 0;
  ASSERT_TRUE(F("BOOL").GetData(&flag));
  EXPECT_EQ(flag, -1);
  // The BCD field exchanges the scaled integer, 12500 for 1.25, whereas the currency field below
  // exchanges a plain double.
  int64_t raw = 0;
  ASSERT_TRUE(F("BCD").GetData(&raw));
  EXPECT_EQ(raw, 12500);
  double amount = 0;
  ASSERT_TRUE(F("CUR").GetData(&amount));
  EXPECT_EQ(amount, 12.3456);
  // Ten characters and the terminating zero make the 11 bytes that DataSize reports. A buffer of
  // only the field's size would be one byte short.
  char text[11];
  ASSERT_TRUE(F("STR").GetData(text));
  EXPECT_STREQ(text, "12");
  EXPECT_EQ(F("STR").DataSize(), 11);
}

TEST_F(FieldTest, WideStringFieldHoldsUtf16AndCutsToItsSize) {
  // The cast is needed for the UTF-16 accessors, which TField does not offer here. It holds
  // because WIDE was defined as ftWideString.
  auto& wide = static_cast<TWideStringField&>(F("WIDE"));
  EXPECT_EQ(wide.AsWideString(), u"\u041F\u0440\u0438");
  // DataSize counts bytes, not characters: four UTF-16 units and a terminator at two bytes each
  // make 10. The array below has the matching five units.
  EXPECT_EQ(wide.DataSize(), 10);
  char16_t native[5];
  ASSERT_TRUE(wide.GetData(native));
  EXPECT_EQ(native[0], u'\u041F');
  EXPECT_EQ(native[3], u'\0');
  ds_.Edit();
  wide.SetAsWideString(u"abcdef");
  EXPECT_EQ(wide.AsWideString(), u"abcd");
  // Each Windows-1251 byte becomes one UTF-16 unit, so the limit of four keeps the first four
  // letters.
  wide.SetAsString("\xE0\xE1\xE2\xE3\xE4\xE5");  // six Cyrillic letters
  EXPECT_EQ(wide.AsString(), "\xE0\xE1\xE2\xE3");
  // The old content shows that GetValue overwrites its target on success and also empties it for a
  // null field, so a reused buffer cannot carry over the previous record's text.
  std::string out = "stale";
  EXPECT_TRUE(wide.GetValue(out));
  EXPECT_EQ(out, "\xE0\xE1\xE2\xE3");
  wide.Clear();
  EXPECT_FALSE(wide.GetValue(out));
  EXPECT_EQ(out, "");
  ds_.Cancel();
}

TEST_F(FieldTest, StringFieldCutsAssignedTextToItsSize) {
  ds_.Edit();
  // The cut happens on assignment, before Post, and raises no error. The variant path below obeys
  // the same limit of ten, and posting changes nothing further.
  F("STR").SetAsString("0123456789ABCDEF");
  EXPECT_EQ(F("STR").AsString(), "0123456789");
  F("STR").SetValue(TVariant("abcdefghijklmnop"));
  EXPECT_EQ(F("STR").AsString(), "abcdefghij");
  ds_.Post();
  EXPECT_EQ(F("STR").AsString(), "abcdefghij");
}

TEST_F(FieldTest, AnEmptyTextWithoutStorageClearsTheValue) {
  // A default view has no characters and no storage behind it.
  ds_.Edit();
  // A value is set first, so an assignment that did nothing would leave "abc" behind and be
  // noticed.
  F("STR").SetAsString("abc");
  F("STR").SetAsString(std::string_view());
  EXPECT_EQ(F("STR").AsString(), "");
  // A dynamic_cast to a reference throws if the field is of another class, which would fail the
  // test here instead of misusing the object.
  auto& wide = dynamic_cast<TWideStringField&>(F("WIDE"));
  wide.SetAsWideString(u"abc");
  wide.SetAsWideString(std::u16string_view());
  EXPECT_EQ(wide.AsWideString(), u"");
  ds_.Cancel();
}

// One text assignment and what the field reads afterwards, or the error it raises.
struct Assignment {
  const char* field;
  const char* text;
  const char* result;  // AsString afterwards, or "error: ..."
};

TEST_F(FieldTest, TextAssignmentsConvertOrRaiseTheFieldErrors) {
  // An empty text clears number, boolean and date fields and raises nothing. Booleans accept a
  // shortened word in either case, such as "f" or "TR". Numbers outside the range raise an error,
  // but decimals beyond the fourth place are rounded: 3,14159 becomes 3,1416.
  const Assignment cases[] = {
      {"INT", "42", "42"},
      {"INT", "", ""},
      {"INT", "abc", "error: 'abc' is not a valid integer value for field 'INT'"},
      {"SMALL", "40000",
       "error: 40000 is not a valid value for field 'SMALL'. The allowed range is -32768 to 32767"},
      {"SMALL", "-32768", "-32768"},
      {"WORD", "-1", "error: -1 is not a valid value for field 'WORD'. The allowed range is 0 to 65535"},
      {"BIG", "-9000000000", "-9000000000"},
      {"FLT", "1,75", "1,75"},
      {"FLT", "x", "error: 'x' is not a valid floating point value for field 'FLT'"},
      {"BCD", "3,14159", "3,1416"},
      {"BCD", "", ""},
      {"BOOL", "f", "False"},
      {"BOOL", "TR", "True"},
      {"BOOL", "", ""},
      {"BOOL", "yes", "error: 'yes' is not a valid boolean value for field 'BOOL'"},
      {"DATE", "31.12.2023", "31.12.2023"},
      {"DATE", "", ""},
      {"STR", "text", "text"},
      {"BYTES", "abcdef", "abcd"},  // cut to the field's four bytes
  };
  // One edit serves all the cases: a refused assignment leaves the data set in edit state, so the
  // next case can go on without a new Edit.
  ds_.Edit();
  for (const Assignment& c : cases) {
    std::string result;
    // The value is read back inside the try, so after a refused assignment the result is the error
    // text and not a value left by an earlier case.
    try {
      F(c.field).SetAsString(c.text);
      result = F(c.field).AsString();
    } catch (const std::exception& error) {
      result = std::string("error: ") + error.what();
    }
    EXPECT_EQ(result, c.result) << c.field << " = '" << c.text << "'";
  }
  ds_.Cancel();
}

TEST_F(FieldTest, NumericAssignmentsAreRangeCheckedAndRounded) {
  ds_.Edit();
  // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. The second value is needed,
  // since plain truncation would also pass the first.
  F("INT").SetAsFloat(2.5);
  EXPECT_EQ(F("INT").AsInteger(), 2);
  F("INT").SetAsFloat(3.5);
  EXPECT_EQ(F("INT").AsInteger(), 4);
  EXPECT_THROW(F("SMALL").SetAsLargeInt(1 << 20), EDatabaseError);
  EXPECT_THROW(F("INT").SetAsFloat(1e12), EDatabaseError);
  F("BIG").SetAsFloat(-2.5);
  EXPECT_EQ(F("BIG").AsLargeInt(), -2);
  // 0.03125 is 1/32, which binary floating point holds exactly, so scaling by 10000 gives a true
  // tie at 312.5, and the even neighbour is 312.
  F("BCD").SetAsFloat(0.03125);  // an exact tie: half to even at the fourth decimal
  EXPECT_EQ(F("BCD").AsCurrency().Raw(), 312);
  // Raw 15 is fifteen ten-thousandths, hence 0.0015.
  F("CUR").SetAsCurrency(TCurrency::FromRaw(15));
  EXPECT_EQ(F("CUR").AsFloat(), 0.0015);
  // Boolean and date fields refuse foreign types instead of converting them, although 1 could be
  // read as true.
  EXPECT_THROW(F("BOOL").SetAsInteger(1), EDatabaseError);
  EXPECT_THROW(F("DATE").SetAsBoolean(true), EDatabaseError);
  ds_.Cancel();
}

TEST_F(FieldTest, VariantAssignmentsConvertToTheFieldType) {
  ds_.Edit();
  F("INT").SetValue(TVariant("17"));
  EXPECT_EQ(F("INT").AsInteger(), 17);
  F("FLT").SetValue(TVariant(int32_t{3}));
  EXPECT_EQ(F("FLT").AsFloat(), 3.0);
  // A number given to a text field is written with the decimal comma.
  F("STR").SetValue(TVariant(2.25));
  EXPECT_EQ(F("STR").AsString(), "2,25");
  F("BOOL").SetValue(TVariant("false"));
  EXPECT_FALSE(F("BOOL").AsBoolean());
  // 0.75 of a day is 18:00. A date field keeps the whole day, and the time field below keeps the
  // fraction, so 0.5 stays as noon.
  F("DATE").SetValue(TVariant::FromDateTime(kLeapDay + 0.75));
  EXPECT_EQ(F("DATE").AsDateTime(), kLeapDay);  // the time part is dropped
  F("TIME").SetValue(TVariant::FromDateTime(kLeapDay + 0.5));
  EXPECT_EQ(F("TIME").AsDateTime(), 0.5);  // the date part is dropped
  F("INT").SetValue(TVariant::Null());
  EXPECT_TRUE(F("INT").IsNull());
  // A default variant, with no value at all, clears the field just as an explicit null does.
  F("BCD").SetValue(TVariant());
  EXPECT_TRUE(F("BCD").IsNull());
  // This error comes as EVariantError, not as the EDatabaseError expected for refused numbers
  // elsewhere, so a caller that assigns variants has to expect both.
  EXPECT_THROW(F("INT").SetValue(TVariant("x")), EVariantError);
  ds_.Cancel();
}

TEST_F(FieldTest, AssignCopiesTheValueOrClears) {
  ds_.Edit();
  F("INT").Assign(F("SMALL"));
  EXPECT_EQ(F("INT").AsInteger(), -5);
  // Assign converts to the target's type: the float 2.5 arrives in the text field as "2,5".
  F("STR").Assign(F("FLT"));
  EXPECT_EQ(F("STR").AsString(), "2,5");
  ds_.Cancel();
  // The reference is taken while the all-null row is current. After First the same object reads
  // row 1, where SMALL is -5, so the last check expects it not to be null.
  ds_.Last();
  TField& null_small = F("SMALL");
  ds_.First();
  ds_.Edit();
  TVariant null_value = TVariant::Null();
  // INT is made null inside the edit so that Assign has a null source. FLT held 2.5, so a null
  // result shows it was cleared and not left alone.
  F("INT").SetValue(null_value);
  F("FLT").Assign(F("INT"));
  EXPECT_TRUE(F("FLT").IsNull());
  EXPECT_FALSE(null_small.IsNull());
  ds_.Cancel();
}

TEST_F(FieldTest, DisplayAndEditTextsFollowTheFormats) {
  auto& amount = static_cast<TFloatField&>(F("CUR"));
  // With no format set, a currency field shows two decimals, so 12.3456 appears as 12,35. The
  // stored value is not rounded, as the three-decimal format below brings out 12,346.
  EXPECT_EQ(amount.Text(), "12,35");
  EXPECT_EQ(amount.DisplayText(), "12,35");
  amount.SetDisplayFormat("0.000");
  EXPECT_EQ(amount.DisplayText(), "12,346");
  EXPECT_EQ(amount.Text(), "12,346");  // no edit format: the display format serves
  // Once an edit format exists, Text uses it and no longer falls back to the display format.
  amount.SetEditFormat("0.0");
  EXPECT_EQ(amount.Text(), "12,3");
  auto& number = static_cast<TIntegerField&>(F("INT"));
  // The comma in the format asks for digit grouping. The separator that appears is a blank, so
  // 70000 reads "70 000".
  number.SetDisplayFormat("#,##0");
  EXPECT_EQ(number.DisplayText(), "70 000");
  auto& date = static_cast<TDateTimeField&>(F("DATE"));
  // The display format of a date leaves Text alone, so the editing text keeps the day.month.year
  // form.
  date.SetDisplayFormat("yyyy-mm-dd");
  EXPECT_EQ(date.DisplayText(), "2024-02-29");
  EXPECT_EQ(date.Text(), "29.02.2024");
  auto& flag = static_cast<TBooleanField&>(F("BOOL"));
  // The text for true comes first and the text for false follows the semicolon.
  flag.SetDisplayValues("Yes;No");
  EXPECT_EQ(flag.DisplayText(), "Yes");
  EXPECT_EQ(F("INT").Alignment(), TAlignment::taRightJustify);
  EXPECT_EQ(F("STR").Alignment(), TAlignment::taLeftJustify);
}

TEST_F(FieldTest, GetAndSetTextHandlersReplaceTheFieldsOwn) {
  TField& name = F("STR");
  // DisplayText calls the handler with display_text true and Text calls it with false; the two
  // kinds of bracket show which one asked. The handler reads AsString, which does not go through
  // OnGetText, so it does not call itself.
  name.OnGetText = [](TField& field, std::string& text, bool display_text) {
    text = (display_text ? "<" : "[") + field.AsString() + (display_text ? ">" : "]");
  };
  EXPECT_EQ(name.DisplayText(), "<12>");
  EXPECT_EQ(name.Text(), "[12]");
  // SetText hands the text to the handler, which must store it itself. It uses SetAsString because
  // calling SetText again would lead back into the handler. "set:ab" has six characters and fits
  // the field's ten.
  name.OnSetText = [](TField& field, const std::string& text) { field.SetAsString("set:" + text); };
  ds_.Edit();
  name.SetText("ab");
  EXPECT_EQ(name.AsString(), "set:ab");
  ds_.Cancel();
}

TEST_F(FieldTest, FieldsCreatedWithInvalidSizesAreRefused) {
  // The smallest and largest sizes are tried from both sides: 0 and kMaxSize + 1 are refused,
  // while kMaxSize itself is accepted. For the BCD field the size is the number of decimals, and 5
  // is one more than the four used above.
  EXPECT_THROW(TStringField(0), EDatabaseError);
  EXPECT_THROW(TStringField(TStringField::kMaxSize + 1), EDatabaseError);
  EXPECT_NO_THROW(TStringField(TStringField::kMaxSize));
  EXPECT_THROW(TBCDField(5), EDatabaseError);
  EXPECT_THROW(TBytesField(0), EDatabaseError);
  TStringField field(5);
  try {
    field.SetSize(-1);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Invalid field size");
  }
  // A refused size leaves the old one in place.
  EXPECT_EQ(field.Size(), 5);
}

TEST_F(FieldTest, FieldWithoutADataSetReadsNullAndRefusesWrites) {
  // The field stands alone, with no record buffer behind it. Reads therefore behave like those of
  // a null field, but a write has nowhere to go and must raise.
  TIntegerField field;
  field.SetFieldName("LONELY");
  EXPECT_TRUE(field.IsNull());
  EXPECT_EQ(field.AsInteger(), 0);
  try {
    field.SetAsInteger(1);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'LONELY' has no dataset");
  }
}

TEST(FieldFactoryTest, TypesWithoutAFieldClassAreUnknown) {
  try {
    CreateFieldForType(TFieldType::ftADT, 0, "X");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'X' is of an unknown type");
  }
  // The field reports the exact type it was asked for, so a class that serves several types must
  // keep the requested one.
  EXPECT_EQ(CreateFieldForType(TFieldType::ftFixedChar, 3, "C")->DataType(), TFieldType::ftFixedChar);
  EXPECT_EQ(CreateFieldForType(TFieldType::ftDBaseOle, 0, "O")->DataType(), TFieldType::ftDBaseOle);
  EXPECT_EQ(FieldTypeName(TFieldType::ftLargeint), "Largeint");
  // 200 matches no named type, and the cast makes such a value on purpose. The name lookup must
  // answer with "Unknown" instead of reading past its known names.
  EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(200)), "Unknown");
}

}  // namespace
