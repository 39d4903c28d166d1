// TVariant: type codes, conversions with the class library's rules and
// errors, and the value comparison Locate uses.
#include <gtest/gtest.h>

#include "platform/data/variant.h"

namespace {

TEST(VariantTest, TypeCodesAreTheClassLibrarys) {
  EXPECT_EQ(TVariant().VarType(), TVarType::varEmpty);
  EXPECT_EQ(TVariant::Null().VarType(), TVarType::varNull);
  // The braces fix the exact integer type of each argument, since the type code follows from the
  // constructor overload that is chosen.
  EXPECT_EQ(TVariant(int16_t{1}).VarType(), TVarType::varSmallint);
  EXPECT_EQ(TVariant(1).VarType(), TVarType::varInteger);
  EXPECT_EQ(TVariant(1.0f).VarType(), TVarType::varSingle);
  EXPECT_EQ(TVariant(1.0).VarType(), TVarType::varDouble);
  EXPECT_EQ(TVariant(TCurrency(1)).VarType(), TVarType::varCurrency);
  EXPECT_EQ(TVariant::FromDateTime(1).VarType(), TVarType::varDate);
  EXPECT_EQ(TVariant(true).VarType(), TVarType::varBoolean);
  EXPECT_EQ(TVariant(int8_t{1}).VarType(), TVarType::varShortInt);
  EXPECT_EQ(TVariant(uint8_t{1}).VarType(), TVarType::varByte);
  EXPECT_EQ(TVariant(uint16_t{1}).VarType(), TVarType::varWord);
  EXPECT_EQ(TVariant(uint32_t{1}).VarType(), TVarType::varLongWord);
  EXPECT_EQ(TVariant(int64_t{1}).VarType(), TVarType::varInt64);
  // A string literal converts to bool more readily than to a string class, so this check guards
  // against text being stored as a Boolean.
  EXPECT_EQ(TVariant("a").VarType(), TVarType::varString);
  // The code of an array is the array flag 0x2000 combined with 0x000C, the code of a variant
  // element.
  EXPECT_EQ(static_cast<int>(TVariant::Array({}).VarType()), 0x200C);
  EXPECT_EQ(static_cast<int>(TVarType::varString), 0x100);
  EXPECT_EQ(static_cast<int>(TVarType::varOleStr), 8);
  EXPECT_EQ(VarTypeAsText(TVariant::Array({}).VarType()), "Array Variant");
}

TEST(VariantTest, ConversionsToText) {
  EXPECT_EQ(TVariant(-12).AsString(), "-12");
  EXPECT_EQ(TVariant(2.5).AsString(), "2,5");
  // Raw currency values count ten-thousandths, so 12345 is 1.2345, written with a decimal comma.
  EXPECT_EQ(TVariant(TCurrency::FromRaw(12345)).AsString(), "1,2345");
  EXPECT_EQ(TVariant(true).AsString(), "True");
  EXPECT_EQ(TVariant(false).AsString(), "False");
  // A date with no fraction is written without a time part.
  EXPECT_EQ(TVariant::FromDateTime(45351).AsString(), "29.02.2024");
  // Empty and Null differ here: an empty variant reads as an empty text, while AsString on Null
  // raises. VarToStr is the call that accepts Null and gives an empty text.
  EXPECT_EQ(TVariant().AsString(), "");
  EXPECT_EQ(VarToStr(TVariant::Null()), "");
  EXPECT_THROW(TVariant::Null().AsString(), EVariantError);
}

TEST(VariantTest, ConversionsToNumbersRoundHalfToEvenAndCheckTheRange) {
  // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Text and
  // currency follow the same rule further down.
  EXPECT_EQ(TVariant(2.5).AsInteger(), 2);
  EXPECT_EQ(TVariant(3.5).AsInteger(), 4);
  EXPECT_EQ(TVariant(-2.5).AsInt64(), -2);
  // True counts as -1 and not 1, so code that adds up Booleans as numbers gets a negative total.
  EXPECT_EQ(TVariant(true).AsInteger(), -1);
  EXPECT_EQ(TVariant(true).AsDouble(), -1.0);
  EXPECT_EQ(TVariant(" 42 ").AsInteger(), 42);
  EXPECT_EQ(TVariant("2,5").AsDouble(), 2.5);
  EXPECT_EQ(TVariant("3,5").AsInteger(), 4);
  EXPECT_EQ(TVariant(TCurrency::Parse("2,5")).AsInteger(), 2);
  EXPECT_EQ(TVariant(int64_t{5000000000}).AsInt64(), 5000000000);
  // Currency keeps four decimals, so 12.34567 is rounded to 12.3457.
  EXPECT_EQ(TVariant(12.34567).AsCurrency(), TCurrency::Parse("12,3457"));
  EXPECT_EQ(TVariant("1,25").AsCurrency(), TCurrency::Parse("1,25"));
  EXPECT_EQ(TVariant(7).AsCurrency(), TCurrency(7));
  EXPECT_EQ(TVariant().AsInteger(), 0);
  EXPECT_EQ(TVariant().AsDouble(), 0.0);
  EXPECT_EQ(TVariant(int32_t{2147483647}).AsInteger(), 2147483647);
  try {
    // 2147483648 is one above the largest 32-bit integer, which was accepted just before; the
    // conversion must raise and not wrap to a negative number.
    TVariant(int64_t{2147483648}).AsInteger();
    FAIL();
  } catch (const EVariantError& error) {
    EXPECT_STREQ(error.what(), "Overflow while converting variant of type (Int64) into type (Integer)");
  }
  // 1e300 lies far outside both targets. Casting such a double to an integer is undefined in C++,
  // so the range has to be checked before the cast.
  EXPECT_THROW(TVariant(1e300).AsInt64(), EVariantError);
  EXPECT_THROW(TVariant(1e300).AsCurrency(), EVariantError);
}

TEST(VariantTest, FailedConversionsNameBothTypes) {
  struct Case {
    TVariant value;
    int target;  // 0 integer, 1 double, 2 boolean, 3 date
    const char* message;
  };
  const Case cases[] = {
      {TVariant::Null(), 0, "Could not convert variant of type (Null) into type (Integer)"},
      {TVariant("abc"), 0, "Could not convert variant of type (String) into type (Integer)"},
      {TVariant("abc"), 1, "Could not convert variant of type (String) into type (Double)"},
      {TVariant("maybe"), 2, "Could not convert variant of type (String) into type (Boolean)"},
      {TVariant("abc"), 3, "Could not convert variant of type (String) into type (Date)"},
      {TVariant::Null(), 2, "Could not convert variant of type (Null) into type (Boolean)"},
  };
  for (const Case& c : cases) {
    try {
      // The results are dropped on purpose, since only the exception matters. A call that returns
      // normally falls through to ADD_FAILURE, which records the case and lets the loop go on.
      switch (c.target) {
        case 0: c.value.AsInteger(); break;
        case 1: c.value.AsDouble(); break;
        case 2: c.value.AsBoolean(); break;
        default: c.value.AsDateTime(); break;
      }
      ADD_FAILURE() << c.message;
    } catch (const EVariantError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(VariantTest, BooleansFromTextAndNumbers) {
  EXPECT_TRUE(TVariant("TRUE").AsBoolean());
  EXPECT_FALSE(TVariant("false").AsBoolean());
  // Text that is not a Boolean word is read as a number, and a nonzero number is true.
  EXPECT_TRUE(TVariant("2").AsBoolean());
  EXPECT_FALSE(TVariant("0").AsBoolean());
  // The number is compared with zero before any rounding; rounded half to even, 0.5 would become 0
  // and give false.
  EXPECT_TRUE(TVariant(0.5).AsBoolean());
  EXPECT_FALSE(TVariant(TCurrency()).AsBoolean());
  EXPECT_FALSE(TVariant().AsBoolean());
}

TEST(VariantTest, DatesFromTextAndNumbers) {
  // A date is a count of days with the time as the fraction, so 29.02.2024 is 45351 and 1.5 is
  // noon of day 1.
  EXPECT_EQ(TVariant("29.02.2024").AsDateTime(), 45351);
  EXPECT_EQ(TVariant(45351).AsDateTime(), 45351);
  EXPECT_EQ(TVariant::FromDateTime(1.5).AsDouble(), 1.5);
}

TEST(VariantTest, SameValueComparesAsLocateDoes) {
  EXPECT_TRUE(VarSameValue(TVariant::Null(), TVariant::Null()));
  // Null equals another Null but neither 0 nor an empty text, so a search for a blank value does
  // not find null fields.
  EXPECT_FALSE(VarSameValue(TVariant::Null(), TVariant(0)));
  EXPECT_FALSE(VarSameValue(TVariant(""), TVariant::Null()));
  EXPECT_TRUE(VarSameValue(TVariant(), TVariant()));
  EXPECT_TRUE(VarSameValue(TVariant(5), TVariant(5.0)));
  // A number and a text are compared by value when the text can be read as a number. "five"
  // cannot, and the answer is then false and not an exception.
  EXPECT_TRUE(VarSameValue(TVariant(5), TVariant("5")));
  EXPECT_FALSE(VarSameValue(TVariant(5), TVariant("five")));
  EXPECT_TRUE(VarSameValue(TVariant("Abc"), TVariant("Abc")));
  // Text is compared with case, unlike the parameter names and Boolean words, where case is
  // ignored.
  EXPECT_FALSE(VarSameValue(TVariant("Abc"), TVariant("abc")));
  EXPECT_TRUE(VarSameValue(TVariant(TCurrency::Parse("1,5")), TVariant(1.5)));
  EXPECT_TRUE(VarSameValue(TVariant(true), TVariant(true)));
  EXPECT_FALSE(VarSameValue(TVariant(true), TVariant(false)));
  TVariant pair = TVariant::Array({TVariant(1), TVariant("a")});
  // Arrays are compared element by element under the same rules, so 1 matches 1.0. A different
  // element count, or a plain value against an array, gives false.
  EXPECT_TRUE(VarSameValue(pair, TVariant::Array({TVariant(1.0), TVariant("a")})));
  EXPECT_FALSE(VarSameValue(pair, TVariant::Array({TVariant(1)})));
  EXPECT_FALSE(VarSameValue(pair, TVariant(1)));
  EXPECT_EQ(pair.ArrayCount(), 2);
  EXPECT_EQ(pair.Element(1).AsString(), "a");
}

}  // namespace
