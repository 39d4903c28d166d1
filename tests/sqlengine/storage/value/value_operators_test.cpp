/*
 * Checks the arithmetic, rounding, bitwise, shift and hex operators of TTesselVariant against
 * expected result types, stored bytes and error numbers. Most tests are tables: a row gives its
 * operands as raw stored forms, Of turns them into variants, RunOperation applies a member
 * function in place and captures what it left or threw, and ExpectOutcome compares that with the
 * row. Operators that convert their operand too, take a pointer or give random results are called
 * directly instead. Operands are built anew for each row, so rows do not depend on one another or
 * on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/variant.h"
#include "tests/sqlengine/storage/support/stored_forms.h"

namespace {

using D = TTesselDataType;
using K = TArithmeticErrorKind;

// Builds a variant straight from stored bytes, without a text or number conversion that could
// itself alter the operand. The length comes from the string's size, so zero bytes inside an
// integer or double do not cut it short.
TTesselVariant Of(D type, const std::string& stored) {
  TTesselVariant value;
  value.SetBuffer(stored.data(), static_cast<std::int32_t>(stored.size()), true, type);
  return value;
}

TTesselVariant Integer(std::int32_t v) { return Of(D::bdtInteger, I32(v)); }
TTesselVariant Dbl(double v) { return Of(D::bdtDouble, F64(v)); }
// Goes through SetAsString rather than a raw buffer, so the variant itself decides how the text is
// stored.
TTesselVariant Str(const std::string& text) {
  TTesselVariant value(D::bdtVarchar);
  value.SetAsString(text);
  return value;
}

// Copies exactly DataSize bytes from Data, zero bytes included, so two results compare equal only
// when their stored forms match byte for byte. Callers check for null first.
std::string Stored(const TTesselVariant& value) {
  return std::string(reinterpret_cast<const char*>(value.Data()),
                     static_cast<std::size_t>(value.DataSize()));
}

// What an operation left: its type and stored form, or the error it raised.
struct TOutcome {
  // Stays bdtNone when the operation throws, because the type is read only after it has returned.
  D type = D::bdtNone;
  std::string stored;  // empty for a null result
  std::int32_t code = 0;            // engine error
  // Kept as an int so that -1 can mean that no arithmetic error was raised, next to the enum's own
  // values.
  int arithmetic = -1;              // EArithmeticError kind
};

// Runs the operation on the caller's variant, which therefore holds the result afterwards. Engine
// errors and arithmetic errors land in separate fields, so a test can tell which exception class
// was raised. An exception of another class is not caught here and fails the test that called it.
TOutcome RunOperation(TTesselVariant& value, const std::function<void(TTesselVariant&)>& operation) {
  TOutcome outcome;
  try {
    operation(value);
    outcome.type = value.DataType();
    // A null result keeps an empty stored form, which is what Null() expects; the type is still
    // recorded, so a typed null can be checked.
    if (!value.IsNull()) outcome.stored = Stored(value);
  } catch (const ETesselException& error) {
    outcome.code = error.NativeError();
  } catch (const EArithmeticError& error) {
    outcome.arithmetic = static_cast<int>(error.Kind());
  }
  return outcome;
}

// These four build the expected side of a row. Exactly one kind of outcome is set in each: a
// value, a typed null, an engine error number or an arithmetic error kind, with the other fields
// at their neutral values.
TOutcome Result(D type, const std::string& stored) { return TOutcome{type, stored, 0, -1}; }
TOutcome Null(D type) { return TOutcome{type, "", 0, -1}; }
TOutcome Error(std::int32_t code) { return TOutcome{D::bdtNone, "", code, -1}; }
TOutcome Arithmetic(K kind) { return TOutcome{D::bdtNone, "", 0, static_cast<int>(kind)}; }

// Compares the error fields first and without condition, so an unexpected exception shows up as a
// wrong code or kind under the row's name, and a missing one as a 0 or -1 where an error was due.
void ExpectOutcome(const TOutcome& actual, const TOutcome& expected, const char* name) {
  EXPECT_EQ(actual.code, expected.code) << name;
  EXPECT_EQ(actual.arithmetic, expected.arithmetic) << name;
  // Type and bytes count only where success is expected. After an error the outcome holds bdtNone
  // and no bytes, which say nothing about the operand.
  if (expected.code == 0 && expected.arithmetic == -1) {
    EXPECT_EQ(static_cast<int>(actual.type), static_cast<int>(expected.type)) << name;
    EXPECT_EQ(actual.stored, expected.stored) << name;
  }
}

// One row for an operator with two operands. Since an empty stored form stands for null, a row
// cannot express an empty text that is not null; that state needs a test of its own.
struct TBinaryCase {
  const char* name;
  D first_type;
  std::string first;  // empty: null
  D second_type;
  std::string second;  // empty: null
  TOutcome expected;
};

using TBinaryOp = void (TTesselVariant::*)(const TTesselVariant&);

// Applies one member operator to each row through a member pointer. The signature takes the second
// operand as const, so Modulo and Power, which convert theirs, cannot be run through this table.
void RunBinaryCases(TBinaryOp op, const std::vector<TBinaryCase>& cases) {
  for (const TBinaryCase& c : cases) {
    // A null operand still carries its declared type, because the type of a null result is checked
    // as well.
    TTesselVariant first = c.first.empty() ? TTesselVariant(c.first_type) : Of(c.first_type, c.first);
    TTesselVariant second =
        c.second.empty() ? TTesselVariant(c.second_type) : Of(c.second_type, c.second);
    // The result replaces the first operand; the lambda binds the second one so that RunOperation
    // can serve unary and binary operators alike.
    ExpectOutcome(RunOperation(first, [&](TTesselVariant& v) { (v.*op)(second); }), c.expected, c.name);
  }
}

TEST(ValueOperatorsTest, AddFollowsTheResultType) {
  // Null is not symmetric here: a null first operand takes the second value, while a null second
  // operand makes the result null. Sums beyond 32 or 64 bits raise kIntOverflow, but narrower
  // types raise kRangeError, as 200 + 100 = 300 does for a byte. In the stamp row 80000000 +
  // 10000000 ms is 90000000, one day of 86400000 plus 3600000, so the day is 10 + 1 + 1 = 12. A
  // stamp time of -1 means no time and must survive adding days.
  RunBinaryCases(&TTesselVariant::Add, {
      {"null accumulator takes the other", D::bdtCurrency, "", D::bdtCurrency, F64(2.5),
       Result(D::bdtCurrency, F64(2.5))},
      {"adding null gives null", D::bdtCurrency, F64(2.5), D::bdtCurrency, "", Null(D::bdtCurrency)},
      {"text and integer", D::bdtVarchar, Text("ab"), D::bdtInteger, I32(5),
       Result(D::bdtVarchar, Text("ab5"))},
      {"wide concatenation", D::bdtWideVarchar, Wide(u"a"), D::bdtVarchar, Text("b"),
       Result(D::bdtWideVarchar, Wide(u"ab"))},
      // A sum outside the type is refused, never wrapped into another number.
      {"integer overflow", D::bdtInteger, I32(2147483647), D::bdtInteger, I32(1), Arithmetic(K::kIntOverflow)},
      {"integer at its maximum", D::bdtInteger, I32(2147483646), D::bdtInteger, I32(1),
       Result(D::bdtInteger, I32(2147483647))},
      {"largeint overflow", D::bdtLargeInt, I64(std::numeric_limits<std::int64_t>::max()), D::bdtLargeInt,
       I64(1), Arithmetic(K::kIntOverflow)},
      {"largeint underflow", D::bdtLargeInt, I64(std::numeric_limits<std::int64_t>::min()), D::bdtLargeInt,
       I64(-1), Arithmetic(K::kIntOverflow)},
      {"cardinal overflow", D::bdtCardinal, U32(4294967295u), D::bdtCardinal, U32(2),
       Arithmetic(K::kIntOverflow)},
      {"byte range error", D::bdtByte, U8(200), D::bdtByte, U8(100), Arithmetic(K::kRangeError)},
      {"smallint range error", D::bdtSmallInt, I16(32767), D::bdtSmallInt, I16(1), Arithmetic(K::kRangeError)},
      {"byte sum", D::bdtByte, U8(200), D::bdtByte, U8(55), Result(D::bdtByte, U8(255))},
      {"double", D::bdtDouble, F64(1.5), D::bdtInteger, I32(2), Result(D::bdtDouble, F64(3.5))},
      {"double overflow", D::bdtDouble, F64(1e308), D::bdtDouble, F64(1e308), Arithmetic(K::kOverflow)},
      {"currency and integer keeps the fraction", D::bdtCurrency, F64(2.5), D::bdtInteger, I32(1),
       Result(D::bdtCurrency, F64(3.5))},
      {"integer and currency", D::bdtInteger, I32(1), D::bdtCurrency, F64(2.5),
       Result(D::bdtCurrency, F64(3.5))},
      {"date plus days", D::bdtDate, I32(693595), D::bdtInteger, I32(1), Result(D::bdtDate, I32(693596))},
      {"time plus milliseconds", D::bdtTime, I32(86399989), D::bdtInteger, I32(10),
       Result(D::bdtTime, I32(86399999))},
      {"stamps carry whole days", D::bdtTimeStamp, Stamp(10, 80000000), D::bdtTimeStamp,
       Stamp(1, 10000000), Result(D::bdtTimeStamp, Stamp(12, 3600000))},
      {"stamp plus days keeps no time", D::bdtTimeStamp, Stamp(10, -1), D::bdtInteger, I32(2),
       Result(D::bdtTimeStamp, Stamp(12, -1))},
      {"stamp with time plus days", D::bdtTimeStamp, Stamp(10, 5), D::bdtInteger, I32(2),
       Result(D::bdtTimeStamp, Stamp(12, 5))},
      {"boolean or", D::bdtBoolean, Bool16(false), D::bdtBoolean, Bool16(true),
       Result(D::bdtBoolean, Bool16(true))},
      {"memo", D::bdtMemo, Text("a"), D::bdtMemo, Text("b"), Error(30124)},
      {"no common type", D::bdtBlob, "ab", D::bdtInteger, I32(1), Error(30052)},
  });
}

// Starts from a null accumulator, as a running total does: the first amount must be taken over,
// not lost to null. The amounts are exact in binary, so 6.75 can be compared without a tolerance.
TEST(ValueOperatorsTest, SummingIntoANullAccumulatorSkipsNothing) {
  TTesselVariant sum(D::bdtCurrency);
  for (double amount : {1.25, 2.5, 3.0}) sum.Add(Of(D::bdtCurrency, F64(amount)));
  EXPECT_EQ(sum.GetAsCurrency(), 6.75);
}

TEST(ValueOperatorsTest, CurrencySumsReadBackWithFourDecimals) {
  TTesselVariant sum(D::bdtCurrency);
  for (int i = 0; i < 10; ++i) sum.Add(Of(D::bdtCurrency, F64(0.1)));
  // Ten times 0.1 adds up to slightly less than 1 in binary floating point. This check makes sure
  // the next one really tests the rounding done by GetAsCurrency and not a sum that was exact
  // already.
  EXPECT_NE(sum.GetAsDouble(), 1.0) << "the double itself gathers binary fractions";
  EXPECT_EQ(sum.GetAsCurrency(), 1.0);
  TTesselVariant amount = Of(D::bdtCurrency, F64(1.23456));
  EXPECT_EQ(amount.GetAsCurrency(), 1.2346);
  // A number this large has no decimals to round, so reading it as currency must hand it back
  // unchanged rather than overflow or fail.
  TTesselVariant huge = Of(D::bdtCurrency, F64(1e300));
  EXPECT_EQ(huge.GetAsCurrency(), 1e300);
}

// Both variants hold a text before they are set to an empty one, so leftovers of the earlier "a"
// or "x" would show in the sum. The tables cannot cover this, since an empty form there builds a
// plain null.
TEST(ValueOperatorsTest, EmptyTextsAddUpToNull) {
  TTesselVariant first(D::bdtVarchar);
  first.SetAsString("a");
  first.SetAsString("");
  TTesselVariant second(D::bdtVarchar);
  second.SetAsString("x");
  second.SetAsString("");
  first.Add(second);
  EXPECT_TRUE(first.IsNull());
}

TEST(ValueOperatorsTest, MultiplyAndDivide) {
  // Unlike Add, a null on either side gives null. The product 65536 * 65536 is 2^32 and overflows,
  // and 64 * 2 = 128 is one past the shortint maximum. 3037000499 is the largest integer whose
  // square still fits 64 signed bits, so that row guards against an overflow check that refuses
  // too early.
  RunBinaryCases(&TTesselVariant::Multiply, {
      {"integers", D::bdtInteger, I32(6), D::bdtInteger, I32(7), Result(D::bdtInteger, I32(42))},
      {"integer overflow", D::bdtInteger, I32(65536), D::bdtInteger, I32(65536), Arithmetic(K::kIntOverflow)},
      {"largeint overflow", D::bdtLargeInt, I64(std::numeric_limits<std::int64_t>::max()), D::bdtLargeInt, I64(2),
       Arithmetic(K::kIntOverflow)},
      {"largeint product fits", D::bdtLargeInt, I64(3037000499LL), D::bdtLargeInt, I64(3037000499LL),
       Result(D::bdtLargeInt, I64(9223372030926249001LL))},
      {"shortint range", D::bdtShortInt, I8(64), D::bdtShortInt, I8(2), Arithmetic(K::kRangeError)},
      {"text times integer", D::bdtVarchar, Text("2"), D::bdtInteger, I32(3), Error(30126)},
      {"null other", D::bdtInteger, I32(6), D::bdtInteger, "", Null(D::bdtInteger)},
      {"null this", D::bdtInteger, "", D::bdtInteger, I32(6), Null(D::bdtInteger)},
      {"currency", D::bdtCurrency, F64(1.5), D::bdtCurrency, F64(2.0), Result(D::bdtCurrency, F64(3.0))},
      {"boolean or", D::bdtBoolean, Bool16(false), D::bdtBoolean, Bool16(false),
       Result(D::bdtBoolean, Bool16(false))},
  });
  // Integer quotients are cut toward zero, so -7 / 2 is -3 and not -4. Failures raise engine error
  // 30128 instead of an arithmetic error, also for doubles, where 0 / 0 would otherwise give NaN,
  // and for -128 / -1 = 128, which a shortint cannot hold. 4000000000 lies above the signed 32-bit
  // maximum, so its row passes only if the division is unsigned.
  RunBinaryCases(&TTesselVariant::Divide, {
      {"integers truncate", D::bdtInteger, I32(7), D::bdtInteger, I32(2), Result(D::bdtInteger, I32(3))},
      {"negative truncates toward zero", D::bdtInteger, I32(-7), D::bdtInteger, I32(2),
       Result(D::bdtInteger, I32(-3))},
      {"by zero", D::bdtInteger, I32(7), D::bdtInteger, I32(0), Error(30128)},
      {"double", D::bdtDouble, F64(7), D::bdtInteger, I32(2), Result(D::bdtDouble, F64(3.5))},
      {"double by zero", D::bdtDouble, F64(7), D::bdtDouble, F64(0), Error(30128)},
      {"zero by zero", D::bdtDouble, F64(0), D::bdtDouble, F64(0), Error(30128)},
      {"shortint overflow", D::bdtShortInt, I8(-128), D::bdtShortInt, I8(-1), Error(30128)},
      {"cardinal unsigned", D::bdtCardinal, U32(4000000000u), D::bdtCardinal, U32(2),
       Result(D::bdtCardinal, U32(2000000000u))},
      {"dates", D::bdtDate, I32(10), D::bdtInteger, I32(3), Result(D::bdtDate, I32(3))},
      {"text", D::bdtVarchar, Text("6"), D::bdtVarchar, Text("3"), Error(30127)},
      {"null other", D::bdtDouble, F64(1), D::bdtDouble, "", Null(D::bdtDouble)},
  });
}

// Date and time-stamp results stay within 01.01.0001 (day 1) and
// 31.12.9999 (day 3652059): beyond them a range error, never a day number
// that reads back as 0000-00-00 or cannot be read at all.
TEST(ValueOperatorsTest, DateAndTimeStampArithmeticStaysInTheCalendar) {
  constexpr std::int32_t kLastDay = 3652059;
  // One day is 24 * 60 * 60 * 1000 = 86400000 ms, counted from 0, so the last valid millisecond is
  // one less.
  constexpr std::int32_t kLastMillisecond = 86399999;
  // The largest-integer row would wrap in 32 bits, so the sum has to be checked before it is
  // narrowed to a day number. A stamp's carry counts toward the limit too: one millisecond after
  // the last moment is refused. In the borrow row 3600000 - 43200000 is -39600000; adding 86400000
  // gives 46800000 and takes one day, 10 to 9.
  RunBinaryCases(&TTesselVariant::Add, {
      {"last day", D::bdtDate, I32(kLastDay - 1), D::bdtInteger, I32(1), Result(D::bdtDate, I32(kLastDay))},
      {"past the last day", D::bdtDate, I32(kLastDay), D::bdtInteger, I32(1), Arithmetic(K::kRangeError)},
      {"before the first day", D::bdtDate, I32(1), D::bdtInteger, I32(-1), Arithmetic(K::kRangeError)},
      {"largest integer", D::bdtDate, I32(730120), D::bdtInteger, I32(2147483647), Arithmetic(K::kRangeError)},
      {"least integer", D::bdtDate, I32(1), D::bdtInteger, I32(-2147483647), Arithmetic(K::kRangeError)},
      {"no date", D::bdtDate, I32(kNoDate), D::bdtInteger, I32(1), Arithmetic(K::kRangeError)},
      {"date less a date", D::bdtDate, I32(730150), D::bdtInteger, I32(-730120), Result(D::bdtDate, I32(30))},
      {"stamp past the last day", D::bdtTimeStamp, Stamp(kLastDay, 86399000), D::bdtInteger, I32(1),
       Arithmetic(K::kRangeError)},
      {"stamp carried past the last day", D::bdtTimeStamp, Stamp(kLastDay, kLastMillisecond), D::bdtTimeStamp,
       Stamp(0, 1), Arithmetic(K::kRangeError)},
      {"stamp before the first day", D::bdtTimeStamp, Stamp(1, 0), D::bdtInteger, I32(-1),
       Arithmetic(K::kRangeError)},
      {"stamp at the last moment", D::bdtTimeStamp, Stamp(kLastDay, 86399000), D::bdtTimeStamp, Stamp(0, 999),
       Result(D::bdtTimeStamp, Stamp(kLastDay, kLastMillisecond))},
      // Half a day back from 01:00 is 13:00 of the day before.
      {"stamp borrows a day", D::bdtTimeStamp, Stamp(10, 3600000), D::bdtDouble, F64(-0.5),
       Result(D::bdtTimeStamp, Stamp(9, 46800000))},
      // A date with a time is that day at that time, not a day beside the
      // time's empty date.
      {"date plus time", D::bdtDate, I32(730120), D::bdtTime, I32(37800000),
       Result(D::bdtTimeStamp, Stamp(730120, 37800000))},
  });
  // 730120 * 6 = 4380720 fits easily in 32 bits but lies past the last day, so an integer overflow
  // check alone would let it through.
  RunBinaryCases(&TTesselVariant::Multiply, {
      {"dates multiplied", D::bdtDate, I32(2), D::bdtInteger, I32(3), Result(D::bdtDate, I32(6))},
      {"product past the last day", D::bdtDate, I32(730120), D::bdtInteger, I32(6), Arithmetic(K::kRangeError)},
  });
  // Done outside the table because the operand must be looked at after the throw. It shows that
  // the range check comes before the value is overwritten.
  TTesselVariant stored = Of(D::bdtDate, I32(kLastDay));
  EXPECT_THROW(stored.Add(Integer(1)), EArithmeticError);
  EXPECT_EQ(stored.GetAsDateDays(), kLastDay) << "a failed step leaves the value";
}

// A time is a moment of one day: 47:59:58 would print as 23:59:58 yet
// compare unequal to it, -2 ms as 00:00:00, and a product wrapped at 32
// bits. A time stamp plus a time is a time stamp, in the calendar.
TEST(ValueOperatorsTest, TimeArithmeticStaysWithinOneDay) {
  constexpr std::int32_t kLastDay = 3652059;
  constexpr std::int32_t kLastMillisecond = 86399999;
  // A time neither wraps at midnight nor goes below it, yet a stamp plus a time may carry:
  // 86399000 + 2000 = 86401000 ms becomes 1000 ms on the next day. In the row with a stamp time of
  // -1, the missing time counts as zero, giving 2000 and not 1999.
  RunBinaryCases(&TTesselVariant::Add, {
      {"last moment", D::bdtTime, I32(kLastMillisecond - 1), D::bdtInteger, I32(1),
       Result(D::bdtTime, I32(kLastMillisecond))},
      {"midnight after", D::bdtTime, I32(kLastMillisecond), D::bdtInteger, I32(1), Arithmetic(K::kRangeError)},
      {"two times past a day", D::bdtTime, I32(86398000), D::bdtTime, I32(86398000), Arithmetic(K::kRangeError)},
      {"before midnight", D::bdtTime, I32(0), D::bdtInteger, I32(-2), Arithmetic(K::kRangeError)},
      {"first moment", D::bdtTime, I32(2), D::bdtInteger, I32(-2), Result(D::bdtTime, I32(0))},
      {"stamp plus time", D::bdtTimeStamp, Stamp(739000, 86399000), D::bdtTime, I32(2000),
       Result(D::bdtTimeStamp, Stamp(739001, 1000))},
      {"time plus stamp", D::bdtTime, I32(2000), D::bdtTimeStamp, Stamp(739000, -1),
       Result(D::bdtTimeStamp, Stamp(739000, 2000))},
      {"stamp plus time past the last day", D::bdtTimeStamp, Stamp(kLastDay, 86399000), D::bdtTime, I32(1000),
       Arithmetic(K::kRangeError)},
  });
  // The limit is tested from both sides: 43199999 * 2 = 86399998 is kept, while 43200000 * 2 is
  // exactly one day and one past the last moment. The last row's product needs more than 32 bits
  // and must be judged at its full size.
  RunBinaryCases(&TTesselVariant::Multiply, {
      {"product within the day", D::bdtTime, I32(43199999), D::bdtInteger, I32(2),
       Result(D::bdtTime, I32(86399998))},
      {"product of a day", D::bdtTime, I32(43200000), D::bdtInteger, I32(2), Arithmetic(K::kRangeError)},
      {"product past 32 bits", D::bdtTime, I32(43200000), D::bdtInteger, I32(100000), Arithmetic(K::kRangeError)},
  });
  // 43200001 / 2 drops the remainder like an integer division. A negative divisor would give a
  // time before midnight, which is reported as division error 30128 and not as the range error
  // that Add and Multiply raise.
  RunBinaryCases(&TTesselVariant::Divide, {
      {"quotient", D::bdtTime, I32(43200001), D::bdtInteger, I32(2), Result(D::bdtTime, I32(21600000))},
      {"negative divisor", D::bdtTime, I32(43200000), D::bdtInteger, I32(-2), Error(30128)},
  });
  TTesselVariant stored = Of(D::bdtDate, I32(kLastDay));
  EXPECT_EQ(stored.GetAsDateDays(), kLastDay) << "a failed step leaves the value";
}

// Fixes the whole message text, with its prefix and the appended native error number, so a change
// of wording in the exception class shows up here.
TEST(ValueOperatorsTest, DivisionErrorsCarryTheRunTimeMessage) {
  TTesselVariant value = Integer(7);
  try {
    value.Divide(Integer(0));
    // Reached only if the division did not throw; without it the test would pass silently when no
    // error is raised.
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_STREQ(error.what(), "Division error: Division by zero - Native error: 30128");
  }
  EXPECT_EQ(value.GetAsInteger(), 7) << "a failed step leaves the value";
}

// Like TBinaryCase, but for operators that take no operand; the expected outcome describes the
// same variant after the call.
struct TUnaryCase {
  const char* name;
  D type;
  std::string stored;  // empty: null
  TOutcome expected;
};

// Works for member functions without parameters, such as Negate, Ceil or BitNot. Round and
// Truncate take an operand pointer and are tested on their own.
void RunUnaryCases(void (TTesselVariant::*op)(), const std::vector<TUnaryCase>& cases) {
  for (const TUnaryCase& c : cases) {
    TTesselVariant value = c.stored.empty() ? TTesselVariant(c.type) : Of(c.type, c.stored);
    ExpectOutcome(RunOperation(value, [&](TTesselVariant& v) { (v.*op)(); }), c.expected, c.name);
  }
}

TEST(ValueOperatorsTest, NegateByType) {
  // Whether the result widens depends on the type alone, not on the value: even byte 0 becomes a
  // smallint. A signed minimum has no positive counterpart, so it fails, with kRangeError for a
  // shortint and kIntOverflow for 32 and 64 bits. A boolean is inverted logically, and a time
  // cannot be negated at all.
  RunUnaryCases(&TTesselVariant::Negate, {
      {"integer", D::bdtInteger, I32(5), Result(D::bdtInteger, I32(-5))},
      {"integer minimum", D::bdtInteger, I32(-2147483647 - 1), Arithmetic(K::kIntOverflow)},
      {"shortint minimum", D::bdtShortInt, I8(-128), Arithmetic(K::kRangeError)},
      // An unsigned value negated is the signed value of the next width.
      {"byte", D::bdtByte, U8(5), Result(D::bdtSmallInt, I16(-5))},
      {"byte 255", D::bdtByte, U8(255), Result(D::bdtSmallInt, I16(-255))},
      {"byte zero", D::bdtByte, U8(0), Result(D::bdtSmallInt, I16(0))},
      {"word", D::bdtWord, U16(1), Result(D::bdtInteger, I32(-1))},
      {"word maximum", D::bdtWord, U16(65535), Result(D::bdtInteger, I32(-65535))},
      {"cardinal", D::bdtCardinal, U32(4294967295u), Result(D::bdtLargeInt, I64(-4294967295LL))},
      {"cardinal zero", D::bdtCardinal, U32(0), Result(D::bdtLargeInt, I64(0))},
      {"largeint minimum", D::bdtLargeInt, I64(std::numeric_limits<std::int64_t>::min()),
       Arithmetic(K::kIntOverflow)},
      {"double", D::bdtDouble, F64(2.5), Result(D::bdtDouble, F64(-2.5))},
      {"currency", D::bdtCurrency, F64(2.5), Result(D::bdtCurrency, F64(-2.5))},
      // A negated day number is no date; d1 - d2 adds it to a date.
      {"date", D::bdtDate, I32(7), Result(D::bdtInteger, I32(-7))},
      {"no date", D::bdtDate, I32(kNoDate), Arithmetic(K::kIntOverflow)},
      {"boolean", D::bdtBoolean, Bool16(true), Result(D::bdtBoolean, Bool16(false))},
      {"time", D::bdtTime, I32(7), Error(30123)},
      {"null", D::bdtInteger, "", Null(D::bdtInteger)},
  });
}

// The message names the type by its SQL name, TIME, which the error number checked in the table
// does not reveal.
TEST(ValueOperatorsTest, NegateNamesTheTypeItCannotInvert) {
  TTesselVariant value = Of(D::bdtTime, I32(1));
  try {
    value.Negate();
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_STREQ(error.what(), "Cannot invert value with not numeric type 'TIME' - Native error: 30123");
  }
}

TEST(ValueOperatorsTest, AbsSignCeilFloor) {
  // The result keeps the operand's type, so the minimum of a signed type fails as it does in
  // Negate, and unsigned values pass unchanged. Text is refused with 11651 even when it reads as a
  // number.
  RunUnaryCases(&TTesselVariant::Abs, {
      {"integer", D::bdtInteger, I32(-5), Result(D::bdtInteger, I32(5))},
      {"largeint minimum", D::bdtLargeInt, I64(std::numeric_limits<std::int64_t>::min()),
       Arithmetic(K::kIntOverflow)},
      {"smallint minimum", D::bdtSmallInt, I16(-32768), Arithmetic(K::kRangeError)},
      {"word", D::bdtWord, U16(7), Result(D::bdtWord, U16(7))},
      {"double", D::bdtDouble, F64(-0.5), Result(D::bdtDouble, F64(0.5))},
      {"text", D::bdtVarchar, Text("-1"), Error(11651)},
      {"null", D::bdtDouble, "", Null(D::bdtDouble)},
  });
  // The answer -1, 0 or 1 is given in the operand's own type, so the double -0.1 yields -1.0 and
  // not an integer. A date has no sign and raises 11652.
  RunUnaryCases(&TTesselVariant::Sign, {
      {"negative", D::bdtSmallInt, I16(-9), Result(D::bdtSmallInt, I16(-1))},
      {"zero", D::bdtInteger, I32(0), Result(D::bdtInteger, I32(0))},
      {"unsigned", D::bdtWord, U16(9), Result(D::bdtWord, U16(1))},
      {"double", D::bdtDouble, F64(-0.1), Result(D::bdtDouble, F64(-1.0))},
      {"currency", D::bdtCurrency, F64(3), Result(D::bdtCurrency, F64(1.0))},
      {"date", D::bdtDate, I32(1), Error(11652)},
  });
  // Numeric types give an Integer, whatever their width. The value 2^32 + 5 has low bits that read
  // as 5, so a silent cut would look like a plausible result. The error depends on the source:
  // integer types too big raise 30051, a double of 1e12 raises kInvalidOp. Text becomes null
  // without an error.
  RunUnaryCases(&TTesselVariant::Ceil, {
      {"double", D::bdtDouble, F64(1.2), Result(D::bdtInteger, I32(2))},
      {"negative", D::bdtDouble, F64(-1.2), Result(D::bdtInteger, I32(-1))},
      {"currency", D::bdtCurrency, F64(2.0), Result(D::bdtInteger, I32(2))},
      // CEILING gives an Integer: a LargeInt beyond it is refused, not cut to its low bits.
      {"largeint beyond integer", D::bdtLargeInt, I64((1LL << 32) + 5), Error(30051)},
      {"largeint within integer", D::bdtLargeInt, I64(-5), Result(D::bdtInteger, I32(-5))},
      {"big cardinal", D::bdtCardinal, U32(3000000000u), Error(30051)},
      {"text becomes null", D::bdtVarchar, Text("1.5"), Null(D::bdtVarchar)},
      {"too big", D::bdtDouble, F64(1e12), Arithmetic(K::kInvalidOp)},
  });
  // Rounds down, not toward zero, so -1.2 gives -2 where a plain cast would give -1. A byte widens
  // to Integer although its value needs no rounding.
  RunUnaryCases(&TTesselVariant::Floor, {
      {"double", D::bdtDouble, F64(1.8), Result(D::bdtInteger, I32(1))},
      {"negative", D::bdtDouble, F64(-1.2), Result(D::bdtInteger, I32(-2))},
      {"byte", D::bdtByte, U8(9), Result(D::bdtInteger, I32(9))},
      {"null", D::bdtDouble, "", Null(D::bdtDouble)},
  });
}

TEST(ValueOperatorsTest, ModuloAndPowerConvertBothOperands) {
  // The remainder takes the sign of the dividend: -7 is -2 * 3 - 1, so the result is -1 and not 2.
  TTesselVariant dividend = Integer(-7);
  TTesselVariant divisor = Of(D::bdtByte, U8(3));
  dividend.Modulo(divisor);
  EXPECT_EQ(dividend.DataType(), D::bdtLargeInt);
  EXPECT_EQ(dividend.GetAsLargeInt(), -1);
  // The divisor is converted in the caller's own variable, not in a copy. Code that uses the
  // operand after the call finds it changed to a LargeInt.
  EXPECT_EQ(divisor.DataType(), D::bdtLargeInt);

  // The quotient here would be 2^63, which does not fit, and in C++ this division is undefined
  // even when only the remainder is wanted. The defined answer is 0.
  TTesselVariant minimum = Of(D::bdtLargeInt, I64(std::numeric_limits<std::int64_t>::min()));
  TTesselVariant minus_one = Integer(-1);
  minimum.Modulo(minus_one);
  EXPECT_EQ(minimum.GetAsLargeInt(), 0);

  // A zero divisor raises EArithmeticError here, whereas Divide reports the same situation as an
  // ETesselException with number 30128.
  TTesselVariant by_zero = Integer(5);
  TTesselVariant zero = Integer(0);
  EXPECT_THROW(by_zero.Modulo(zero), EArithmeticError);

  // Text is not converted to a number, even when it holds one; the result is null and no error is
  // raised.
  TTesselVariant text = Str("5");
  TTesselVariant two = Integer(2);
  text.Modulo(two);
  EXPECT_TRUE(text.IsNull());

  // A null operand gives null, as it does to every other operator (it
  // used to fail with 30016 "Value is Null" as the divisor was read).
  TTesselVariant null_divisor(D::bdtInteger);
  TTesselVariant five = Integer(5);
  five.Modulo(null_divisor);
  EXPECT_TRUE(five.IsNull());
  TTesselVariant null_exponent(D::bdtDouble);
  TTesselVariant four = Integer(4);
  four.Power(null_exponent);
  EXPECT_TRUE(four.IsNull());

  // Two integer operands keep the power an integer, delivered as LargeInt; the real operands
  // further down give an Extended instead.
  TTesselVariant base = Integer(2);
  TTesselVariant exponent = Integer(10);
  base.Power(exponent);
  EXPECT_EQ(base.DataType(), D::bdtLargeInt);
  EXPECT_EQ(base.GetAsLargeInt(), 1024);

  TTesselVariant real_base = Dbl(2.0);
  TTesselVariant half = Dbl(0.5);
  real_base.Power(half);
  EXPECT_EQ(real_base.DataType(), D::bdtExtended);
  // A tolerance is needed because the power is computed in extended precision, while std::sqrt
  // gives the nearest double.
  EXPECT_NEAR(static_cast<double>(real_base.GetAsExtended()), std::sqrt(2.0), 1e-15);

  // A negative base with a fractional exponent has no real result. It must raise an error rather
  // than leave a NaN in the value.
  TTesselVariant negative = Dbl(-8.0);
  TTesselVariant third = Dbl(1.0 / 3);
  EXPECT_THROW(negative.Power(third), EArithmeticError);
}

// The two forms differ in result type and in how they treat halves. Without an operand the result
// is a LargeInt and halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. With an operand the
// result is a Double and halves go away from zero, -1.005 to -1.01.
TEST(ValueOperatorsTest, RoundAndTruncate) {
  struct TCase {
    const char* name;
    double value;
    // False passes a null pointer, which is not the same as passing zero decimals: the latter
    // still gives a Double.
    bool with_decimals;
    std::int64_t decimals;
    bool round;
    double expected;  // with decimals: the double the decimal reads as, exactly
  };
  // Negative decimals act like zero, so 1.4 with -3 gives 1. For 1e17 with three decimals, scaling
  // would give 1e20, beyond the 64-bit limit of about 9.2e18, so the value comes back as it was.
  // In 9.995 the added half unit carries through both nines to 10.0.
  const TCase cases[] = {
      {"half to even down", 2.5, false, 0, true, 2},
      {"half to even up", 3.5, false, 0, true, 4},
      {"negative half", -2.5, false, 0, true, -2},
      {"two decimals down", 1.234, true, 2, true, 1.23},
      {"two decimals up", 1.2371, true, 2, true, 1.24},
      // The decimal result is the double a FLOAT column holding it holds,
      // not a neighbour of it in extended precision.
      {"one decimal of a tenth", 0.3, true, 1, true, 0.3},
      {"one decimal up", 0.26, true, 1, true, 0.3},
      {"nine decimals", 0.1234567891, true, 9, true, 0.123456789},
      {"below the first digit", 0.004, true, 2, true, 0},
      {"whole digits only", 123456789.0, true, 2, true, 123456789.0},
      // Beyond 2^63 units the double has no decimals left to round.
      {"magnitude without decimals", 1e17, true, 3, true, 1e17},
      // A FLOAT stands for its decimal: the binary value of 2.675 lies just
      // below it, yet 2.675 is a half and rounds up; 0.3 cuts to 0.3.
      {"a half stored below it", 2.675, true, 2, true, 2.68},
      {"a negative half stored below it", -1.005, true, 2, true, -1.01},
      {"truncate a tenth stored below it", 0.3, true, 1, false, 0.3},
      {"carry through nines", 9.995, true, 2, true, 10.0},
      // The half unit goes onto the magnitude: negative values round away
      // from zero as positive ones do (they used to round toward zero).
      {"negative two decimals", -1.2371, true, 2, true, -1.24},
      {"negative two decimals down", -1.234, true, 2, true, -1.23},
      {"no decimals with operand", 1.5, true, 0, true, 2},
      {"negative decimals", 1.4, true, -3, true, 1},
      {"truncate", 1.239, true, 2, false, 1.23},
      {"truncate negative", -1.239, true, 2, false, -1.23},
      {"truncate to a tenth", 0.39, true, 1, false, 0.3},
      {"truncate whole", -2.9, false, 0, false, -2},
      // A negative value that comes to zero gives 0, not -0.
      {"negative to zero", -0.25, true, 0, true, 0},
      {"negative to zero with decimals", -0.04, true, 1, true, 0},
      {"negative truncated to zero", -0.25, true, 0, false, 0},
  };
  // Both variants are made anew for each row, because the call changes the value and converts the
  // decimals as well.
  for (const TCase& c : cases) {
    TTesselVariant value = Dbl(c.value);
    // Starts as an Integer on purpose, so that the later check for LargeInt proves the operand was
    // converted in place.
    TTesselVariant decimals = Of(D::bdtInteger, I32(static_cast<std::int32_t>(c.decimals)));
    TTesselVariant* operand = c.with_decimals ? &decimals : nullptr;
    if (c.round) {
      value.Round(operand);
    } else {
      value.Truncate(operand);
    }
    if (c.with_decimals) {
      EXPECT_EQ(value.DataType(), D::bdtDouble) << c.name;
      // An exact comparison, not a tolerance: a result one bit away from the expected double would
      // no longer equal the same number stored in a FLOAT column.
      EXPECT_EQ(value.GetAsDouble(), c.expected) << c.name;
      EXPECT_EQ(decimals.DataType(), D::bdtLargeInt) << c.name;
      // The equality check cannot see a negative zero, since -0.0 == 0.0 is true, so the sign bit
      // is examined separately.
      if (c.expected == 0) {
        EXPECT_FALSE(std::signbit(value.GetAsDouble())) << c.name;
      }
    } else {
      EXPECT_EQ(value.DataType(), D::bdtLargeInt) << c.name;
      EXPECT_EQ(value.GetAsLargeInt(), static_cast<std::int64_t>(c.expected)) << c.name;
    }
  }
}

// Rounding a null raises 30016, unlike Ceil and Floor, which pass a null through. Callers have to
// test for null before they round.
TEST(ValueOperatorsTest, RoundingFailures) {
  TTesselVariant null_value(D::bdtDouble);
  try {
    null_value.Round(nullptr);
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 30016);
  }
  TTesselVariant value = Dbl(1.5);
  // Ten decimals are refused and nine, just below, are accepted, so the two calls together fix the
  // upper limit.
  TTesselVariant ten = Integer(10);
  EXPECT_THROW(value.Round(&ten), EArithmeticError);
  TTesselVariant nine = Integer(9);
  TTesselVariant other = Dbl(1.5);
  other.Round(&nine);
  EXPECT_NEAR(static_cast<double>(other.GetAsExtended()), 1.5, 1e-12);
  // The low 32 bits of 2^40 are zero. A decimals count cut to 32 bits before the limit check would
  // pass as zero decimals, so the check has to see the full 64-bit value.
  TTesselVariant huge = Of(D::bdtLargeInt, I64(1LL << 40));
  TTesselVariant big_decimals = Of(D::bdtLargeInt, I64(1LL << 40));
  EXPECT_THROW(huge.Truncate(&big_decimals), EArithmeticError);
}

// The numbers cannot be predicted, so only types and bounds are checked, over 50 rounds to give an
// out-of-range value some chance to appear. Whatever the variant held before the call is replaced.
TEST(ValueOperatorsTest, RandomNumbersStayInTheirRange) {
  for (int i = 0; i < 50; ++i) {
    TTesselVariant fraction(D::bdtInteger);
    fraction.Random(nullptr);
    // An assertion that stops the test, since the reads below make sense only for this type.
    ASSERT_EQ(fraction.DataType(), D::bdtExtended);
    // Kept as long double: a number just below 1 could round up to 1.0 as a double and fail the
    // upper bound wrongly.
    const long double r = fraction.GetAsExtended();
    EXPECT_GE(r, 0.0L);
    EXPECT_LT(r, 1.0L);
    TTesselVariant number = Integer(1);
    // The limit is given as a double to show that it is converted in place to Integer. It is
    // exclusive, so 6.0 allows 0 to 5.
    TTesselVariant limit = Dbl(6.0);
    number.Random(&limit);
    ASSERT_EQ(number.DataType(), D::bdtInteger);
    EXPECT_EQ(limit.DataType(), D::bdtInteger);
    EXPECT_GE(number.GetAsInteger(), 0);
    EXPECT_LT(number.GetAsInteger(), 6);
  }
}

TEST(ValueOperatorsTest, BitwiseAndLogicalOperators) {
  // In binary 1100 and 1010 give 1000, so 12 and 10 give 8. As in Multiply, a null on either side
  // makes the result null. Types without bits to combine are refused, and each bitwise or shift
  // operator has its own error number, which tells the caller which one failed.
  RunBinaryCases(&TTesselVariant::BitAnd, {
      {"integers", D::bdtInteger, I32(12), D::bdtInteger, I32(10), Result(D::bdtInteger, I32(8))},
      {"booleans", D::bdtBoolean, Bool16(true), D::bdtBoolean, Bool16(false), Result(D::bdtBoolean, Bool16(false))},
      {"null other clears", D::bdtInteger, I32(12), D::bdtInteger, "", Null(D::bdtInteger)},
      {"null this stays", D::bdtInteger, "", D::bdtInteger, I32(1), Null(D::bdtInteger)},
      {"double", D::bdtDouble, F64(1), D::bdtInteger, I32(1), Error(11645)},
  });
  RunBinaryCases(&TTesselVariant::BitOr, {
      {"bytes", D::bdtByte, U8(0x0F), D::bdtByte, U8(0xF0), Result(D::bdtByte, U8(0xFF))},
      {"text", D::bdtVarchar, Text("1"), D::bdtInteger, I32(1), Error(11646)},
  });
  // On shortints 0xFF with 0x01 gives 0xFE, read back as -2, so the sign survives the operation.
  // On booleans it is a logical exclusive or: two trues give false.
  RunBinaryCases(&TTesselVariant::BitXor, {
      {"two trues", D::bdtBoolean, Bool16(true), D::bdtBoolean, Bool16(true), Result(D::bdtBoolean, Bool16(false))},
      {"shortints", D::bdtShortInt, I8(-1), D::bdtShortInt, I8(1), Result(D::bdtShortInt, I8(-2))},
      {"date", D::bdtDate, I32(1), D::bdtDate, I32(1), Error(11650)},
  });
  // The inversion stays within the type's width: byte 0x0F gives 0xF0, while a result left at 32
  // bits would fall outside a byte. A boolean is inverted logically, not bit by bit.
  RunUnaryCases(&TTesselVariant::BitNot, {
      {"integer", D::bdtInteger, I32(0), Result(D::bdtInteger, I32(-1))},
      {"byte", D::bdtByte, U8(0x0F), Result(D::bdtByte, U8(0xF0))},
      {"boolean", D::bdtBoolean, Bool16(false), Result(D::bdtBoolean, Bool16(true))},
      {"double", D::bdtDouble, F64(1), Error(11647)},
      {"null", D::bdtInteger, "", Null(D::bdtInteger)},
  });
}

TEST(ValueOperatorsTest, Shifts) {
  // For an Integer only the low five bits of the count matter, so 33 shifts by one; a LargeInt
  // count of 64 is not masked and clears the value. Bits lost at the top of an Integer are dropped
  // without an error, but a narrow type is checked afterwards: byte 200 shifted by one is 400 and
  // raises a range error.
  RunBinaryCases(&TTesselVariant::ShiftLeft, {
      {"integer", D::bdtInteger, I32(1), D::bdtInteger, I32(4), Result(D::bdtInteger, I32(16))},
      {"count masked to five bits", D::bdtInteger, I32(1), D::bdtInteger, I32(33), Result(D::bdtInteger, I32(2))},
      {"integer keeps low bits", D::bdtInteger, I32(0x40000000), D::bdtInteger, I32(2), Result(D::bdtInteger, I32(0))},
      {"byte range", D::bdtByte, U8(200), D::bdtByte, U8(1), Arithmetic(K::kRangeError)},
      {"negative shortint", D::bdtShortInt, I8(-1), D::bdtShortInt, I8(1), Result(D::bdtShortInt, I8(-2))},
      {"largeint", D::bdtLargeInt, I64(1), D::bdtLargeInt, I64(40), Result(D::bdtLargeInt, I64(1LL << 40))},
      {"largeint beyond", D::bdtLargeInt, I64(1), D::bdtLargeInt, I64(64), Result(D::bdtLargeInt, I64(0))},
      {"double", D::bdtDouble, F64(1), D::bdtInteger, I32(1), Error(11648)},
      {"null other", D::bdtInteger, I32(1), D::bdtInteger, "", Null(D::bdtInteger)},
  });
  // Zeros are shifted in at the top even for signed types, so -2, which is 0xFFFFFFFE, becomes
  // 0x7FFFFFFF. A negative shortint is first widened to 32 bits, so the same shift gives a number
  // far outside its range and fails instead of giving -1.
  RunBinaryCases(&TTesselVariant::ShiftRight, {
      {"logical", D::bdtInteger, I32(-2), D::bdtInteger, I32(1), Result(D::bdtInteger, I32(0x7FFFFFFF))},
      {"negative shortint leaves its range", D::bdtShortInt, I8(-2), D::bdtShortInt, I8(1),
       Arithmetic(K::kRangeError)},
      {"word", D::bdtWord, U16(0x8000), D::bdtWord, U16(15), Result(D::bdtWord, U16(1))},
      {"cardinal", D::bdtCardinal, U32(0x80000000u), D::bdtCardinal, U32(31), Result(D::bdtCardinal, U32(1))},
      {"largeint", D::bdtLargeInt, I64(-1), D::bdtLargeInt, I64(60), Result(D::bdtLargeInt, I64(15))},
      {"text", D::bdtVarchar, Text("1"), D::bdtInteger, I32(1), Error(11649)},
  });
}

TEST(ValueOperatorsTest, ToHex) {
  struct TCase {
    const char* name;
    D type;
    std::string stored;
    // Selects the prefix: 0 gives bare digits, 1 puts a $ in front, and 2 gives 0x with lowercase
    // digits.
    int style;
    TOutcome expected;
  };
  // The digit count follows the type, with leading zeros: two for a byte-sized value, four for a
  // word, eight for an Integer, sixteen for a LargeInt. A negative shortint is the exception, as
  // it is widened to eight digits. Text is written byte by byte in memory order, so the wide
  // letter A, stored low byte first, reads 4100. A double gives a null of type Char.
  const TCase cases[] = {
      {"byte style 2", D::bdtByte, U8(255), 2, Result(D::bdtChar, Text("0xff"))},
      {"text style 1", D::bdtVarchar, Text("AB"), 1, Result(D::bdtChar, Text("$4142"))},
      {"negative shortint", D::bdtShortInt, I8(-1), 0, Result(D::bdtChar, Text("FFFFFFFF"))},
      {"small shortint", D::bdtShortInt, I8(5), 0, Result(D::bdtChar, Text("05"))},
      {"word", D::bdtWord, U16(0xAB), 0, Result(D::bdtChar, Text("00AB"))},
      {"integer", D::bdtInteger, I32(255), 1, Result(D::bdtChar, Text("$000000FF"))},
      {"largeint", D::bdtLargeInt, I64(-1), 0, Result(D::bdtChar, Text("FFFFFFFFFFFFFFFF"))},
      {"wide text", D::bdtWideVarchar, Wide(u"A"), 0, Result(D::bdtChar, Text("4100"))},
      {"double", D::bdtDouble, F64(1), 0, Null(D::bdtChar)},
  };
  for (const TCase& c : cases) {
    TTesselVariant value = Of(c.type, c.stored);
    ExpectOutcome(RunOperation(value, [&](TTesselVariant& v) { v.ToHex(c.style); }), c.expected, c.name);
  }
  // A null is left entirely alone, type included, whereas the double in the table turns into a
  // null of type Char.
  TTesselVariant null_value(D::bdtInteger);
  null_value.ToHex(1);
  EXPECT_EQ(null_value.DataType(), D::bdtInteger);
  EXPECT_TRUE(null_value.IsNull());
}

}  // namespace
