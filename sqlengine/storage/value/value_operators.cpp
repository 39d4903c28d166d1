// The operators of engine values: arithmetic, string concatenation, bitwise
// and logical operators and the numeric functions, each changing the value
// in place.
//
// Null rules (checked first):
//   Add              other null: this becomes null (type and data stay);
//                    this null: this becomes a copy of the other; so
//                    null + x is x (the SUM accumulator) and x + null null.
//   Multiply, Divide other null: this null; this null stays null.
//   bit operators,   other null: this is cleared to a null of its type;
//   shifts           this null stays null.
//   Negate, Abs, Sign, BitNot, ToHex: a null value stays as it is.
//   Ceil, Floor      a null or non-numeric value becomes null, no error.
//   Modulo, Power    either null, or a non-numeric operand: this becomes
//                    null (a null operand gives null here as everywhere).
//   Round, Truncate, Random: see their functions.
//
// Two-operand operators first convert this value into the common type of
// its type and the other's (CommonDataType; none gives 30052) and read the
// other through the typed getters in that type. Integers of 8 and 16 bits
// raise a range error outside their range, Integer, LargeInt and Cardinal
// an integer overflow; a date or time-stamp result outside 01.01.0001 -
// 31.12.9999 is a range error too, as is a time outside one day; a time
// stamp plus a time is a time stamp. Failures of the run time's arithmetic
// are EArithmeticError (arithmetic_error.h) and leave the value as it was
// after its conversion; Divide turns them into 30128 "Division error:
// <message>".
//
// Engine errors: 30123 Negate of a non-numeric type; 30124, 30126, 30127
// "Not numeric argument in numeric operator '+'/'*'/'/'" from Add, Multiply,
// Divide; 11645-11652 the same text with "*" from BitAnd, BitOr, BitNot,
// ShiftLeft, ShiftRight, BitXor, Abs, Sign.
#include "sqlengine/storage/value/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using D = TTesselDataType;
using K = TArithmeticErrorKind;

constexpr std::int32_t kMillisecondsPerDay = 86400000;

using Int128 = __int128;

[[noreturn]] void RaiseNotNumeric(const TTesselError& code, const char* op) { throw ETesselException(code, {op}); }

[[noreturn]] void Fail(K kind) { throw EArithmeticError(kind); }

bool IsSmallInteger(D type) {
  return type == D::bdtShortInt || type == D::bdtSmallInt || type == D::bdtByte || type == D::bdtWord;
}

bool IsFloating(D type) {
  return type == D::bdtSingle || type == D::bdtDouble || type == D::bdtExtended;
}

struct TRange {
  Int128 low;
  Int128 high;
};

TRange IntegerRange(D type) {
  switch (type) {
    case D::bdtShortInt: return {-128, 127};
    case D::bdtSmallInt: return {-32768, 32767};
    case D::bdtInteger: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case D::bdtLargeInt: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    case D::bdtByte: return {0, 255};
    case D::bdtWord: return {0, 65535};
    default: return {0, std::numeric_limits<std::uint32_t>::max()};
  }
}

// The integer of a stored form of an integer type.
Int128 LoadInteger(const void* data, D type) {
  switch (type) {
    case D::bdtShortInt: { std::int8_t v; std::memcpy(&v, data, 1); return v; }
    case D::bdtSmallInt: { std::int16_t v; std::memcpy(&v, data, 2); return v; }
    case D::bdtInteger: { std::int32_t v; std::memcpy(&v, data, 4); return v; }
    case D::bdtLargeInt: { std::int64_t v; std::memcpy(&v, data, 8); return v; }
    case D::bdtByte: { std::uint8_t v; std::memcpy(&v, data, 1); return v; }
    case D::bdtWord: { std::uint16_t v; std::memcpy(&v, data, 2); return v; }
    default: { std::uint32_t v; std::memcpy(&v, data, 4); return v; }
  }
}

// A result for an integer type: out of range is a range error for the 8-
// and 16-bit types and an integer overflow for the wider ones; a wrapped
// result would be a wrong number that nothing reports.
Int128 FitInteger(Int128 value, D type) {
  const TRange range = IntegerRange(type);
  if (value < range.low || value > range.high) Fail(IsSmallInteger(type) ? K::kRangeError : K::kIntOverflow);
  return value;
}

// A floating result of finite operands: an infinity is an overflow, not a
// number an invalid operation.
long double CheckFloat(long double result, long double a, long double b) {
  if (std::isfinite(a) && std::isfinite(b)) {
    if (std::isnan(result)) Fail(K::kInvalidOp);
    if (std::isinf(result)) Fail(K::kOverflow);
  }
  return result;
}

long double NarrowFloat(long double value, D type) {
  if (type == D::bdtSingle) {
    const auto narrow = static_cast<float>(value);
    if (std::isinf(narrow) && std::isfinite(value)) Fail(K::kOverflow);
    return narrow;
  }
  if (type == D::bdtDouble || type == D::bdtCurrency) {
    const auto narrow = static_cast<double>(value);
    if (std::isinf(narrow) && std::isfinite(value)) Fail(K::kOverflow);
    return narrow;
  }
  return value;
}

enum class TArith : std::uint8_t { kAdd, kMultiply, kDivide };

Int128 IntegerOp(TArith op, Int128 a, Int128 b) {
  switch (op) {
    case TArith::kAdd: return a + b;
    case TArith::kMultiply: return a * b;
    case TArith::kDivide:
      if (b == 0) Fail(K::kDivByZero);
      return a / b;  // truncates toward zero
  }
  return 0;
}

long double FloatOp(TArith op, long double a, long double b) {
  switch (op) {
    case TArith::kAdd: return CheckFloat(a + b, a, b);
    case TArith::kMultiply: return CheckFloat(a * b, a, b);
    case TArith::kDivide:
      if (b == 0) Fail(a == 0 || std::isnan(a) ? K::kInvalidOp : K::kZeroDivide);
      return CheckFloat(a / b, a, b);
  }
  return 0;
}

// A time result: a moment of one day, else the range error. A time past
// midnight would print as the hour it wraps to yet compare unequal to it.
std::int32_t DayTime(Int128 milliseconds) {
  if (milliseconds < 0 || milliseconds >= kMillisecondsPerDay) Fail(K::kRangeError);
  return static_cast<std::int32_t>(milliseconds);
}

// A day of a date or time-stamp result: one of the calendar's, else the
// range error, so that no date past 31.12.9999 (or before 01.01.0001) is
// stored and later unreadable.
std::int32_t CalendarDay(Int128 day) {
  if (day < kTesselFirstDay || day > kTesselLastDay) Fail(K::kRangeError);
  return static_cast<std::int32_t>(day);
}

// Time stamps combine day with day and milliseconds with milliseconds. The
// date-only marker (-1 milliseconds) counts as no time and the time-only
// marker (the empty date) as no day, each staying when both sides have it,
// so a date plus a time is that day at that time. Milliseconds outside one
// day carry into the day number, either way.
void TimeStampOp(TArith op, std::int32_t pair[2], const std::int32_t other[2]) {
  const bool no_time = pair[1] == kTesselNoTime && other[1] == kTesselNoTime;
  const bool no_date = pair[0] == kTesselEmptyDate && other[0] == kTesselEmptyDate;
  const auto day_of = [](std::int32_t day) { return day == kTesselEmptyDate ? 0 : day; };
  const auto time_of = [](std::int32_t milliseconds) { return milliseconds == kTesselNoTime ? 0 : milliseconds; };
  Int128 days = no_date ? 0 : IntegerOp(op, day_of(pair[0]), day_of(other[0]));
  Int128 milliseconds = no_time ? 0 : IntegerOp(op, time_of(pair[1]), time_of(other[1]));
  Int128 carried = milliseconds / kMillisecondsPerDay;
  milliseconds %= kMillisecondsPerDay;
  if (milliseconds < 0) {
    milliseconds += kMillisecondsPerDay;
    --carried;
  }
  if (no_date) {
    // A time of no day keeps no day; its milliseconds stay within one.
    pair[0] = kTesselEmptyDate;
  } else {
    pair[0] = CalendarDay(days + carried);
  }
  pair[1] = no_time ? kTesselNoTime : static_cast<std::int32_t>(milliseconds);
}

std::mt19937_64& RandomGenerator(std::unique_lock<std::mutex>& lock) {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  lock = std::unique_lock<std::mutex>(mutex);
  return generator;
}

long double RandomFraction() {
  std::unique_lock<std::mutex> lock;
  std::mt19937_64& generator = RandomGenerator(lock);
  // 53 random bits: a value in [0, 1) that never rounds up to 1.
  return static_cast<long double>(generator() >> 11) / 9007199254740992.0L;
}

std::int32_t RandomBelow(std::int32_t limit) {
  if (limit <= 0) return 0;
  std::unique_lock<std::mutex> lock;
  std::mt19937_64& generator = RandomGenerator(lock);
  return static_cast<std::int32_t>(generator() % static_cast<std::uint64_t>(limit));
}

std::int64_t ToInt64(long double value) {
  if (std::isnan(value) || value < -9223372036854775808.0L || value >= 9223372036854775808.0L) {
    Fail(K::kInvalidOp);
  }
  return static_cast<std::int64_t>(value);
}

std::int32_t ToInt32(long double value) {
  if (std::isnan(value) || value < -2147483648.0L || value >= 2147483648.0L) Fail(K::kInvalidOp);
  return static_cast<std::int32_t>(value);
}

}  // namespace

// ---- Arithmetic ------------------------------------------------------------------

namespace {

// The value of `data` of a floating type or Currency.
long double LoadFloating(const void* data, D type) {
  if (type == D::bdtSingle) {
    float v;
    std::memcpy(&v, data, 4);
    return v;
  }
  if (type == D::bdtExtended) return ReadExtended(data);
  double v;
  std::memcpy(&v, data, 8);
  return v;
}

void StoreFloating(void* data, D type, long double value) {
  if (type == D::bdtSingle) {
    const auto v = static_cast<float>(value);
    std::memcpy(data, &v, 4);
  } else if (type == D::bdtExtended) {
    WriteExtended(data, value);
  } else {
    const auto v = static_cast<double>(value);
    std::memcpy(data, &v, 8);
  }
}

void StoreInteger(void* data, D type, Int128 value) {
  const auto bits = static_cast<std::uint64_t>(value);
  std::memcpy(data, &bits, static_cast<std::size_t>(DataTypeSize(type, 0)));
}

// `a` holds this value's stored form in the common type `type` and `b` the
// other's; the result replaces `a`.
void ArithmeticOnStored(TArith op, D type, std::uint8_t* a, const std::uint8_t* b) {
  if (IsIntegerDataType(type)) {
    StoreInteger(a, type, FitInteger(IntegerOp(op, LoadInteger(a, type), LoadInteger(b, type)), type));
    return;
  }
  if (IsFloating(type) || type == D::bdtCurrency) {
    const long double x = LoadFloating(a, type);
    const long double y = LoadFloating(b, type);
    StoreFloating(a, type, NarrowFloat(FloatOp(op, x, y), type));
    return;
  }
  if (type == D::bdtDate || type == D::bdtTime) {
    std::int32_t x;
    std::int32_t y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    const Int128 exact = IntegerOp(op, x, y);
    const std::int32_t result = type == D::bdtDate ? CalendarDay(exact) : DayTime(exact);
    std::memcpy(a, &result, 4);
    return;
  }
  if (type == D::bdtTimeStamp) {
    std::int32_t x[2];
    std::int32_t y[2];
    std::memcpy(x, a, 8);
    std::memcpy(y, b, 8);
    TimeStampOp(op, x, y);
    std::memcpy(a, x, 8);
    return;
  }
  // bdtBoolean: true when either is true, for all three operators.
  std::int16_t x;
  std::int16_t y;
  std::memcpy(&x, a, 2);
  std::memcpy(&y, b, 2);
  const std::int16_t result = (x != 0 || y != 0) ? kTesselTrue : kTesselFalse;
  std::memcpy(a, &result, 2);
}

bool HasArithmetic(D type) {
  return IsNumericDataType(type) || IsDateTimeDataType(type) || type == D::bdtBoolean;
}

// The type a sum is computed in: the common type, except that a time
// stamp and a time of day make a time stamp (the common type, a time,
// would drop the day).
D SumType(D first, D second) {
  if ((first == D::bdtTimeStamp && second == D::bdtTime) || (first == D::bdtTime && second == D::bdtTimeStamp)) {
    return D::bdtTimeStamp;
  }
  return CommonDataType(first, second);
}

}  // namespace

void TTesselVariant::ArithmeticWith(const TTesselVariant& other, std::uint8_t op) {
  std::uint8_t a[kInlineSize];
  std::uint8_t b[kInlineSize];
  GetFixedValue(a, data_type_);
  other.GetFixedValue(b, data_type_);
  ArithmeticOnStored(static_cast<TArith>(op), data_type_, a, b);
  SetTypedValue(a, data_type_);
}

void TTesselVariant::Add(const TTesselVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) {
    Assign(other, true);
    return;
  }
  ConvertTo(SumType(data_type_, other.data_type_));
  if (data_type_ == D::bdtChar || data_type_ == D::bdtVarchar) {
    SetAsString(GetAsString() + other.GetAsString());
    return;
  }
  if (data_type_ == D::bdtWideChar || data_type_ == D::bdtWideVarchar) {
    SetAsWideString(GetAsWideString() + other.GetAsWideString());
    return;
  }
  if (!HasArithmetic(data_type_)) RaiseNotNumeric(kNotNumericAdd30124, "+");
  ArithmeticWith(other, static_cast<std::uint8_t>(TArith::kAdd));
}

void TTesselVariant::Multiply(const TTesselVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) return;
  ConvertTo(CommonDataType(data_type_, other.data_type_));
  if (!HasArithmetic(data_type_)) RaiseNotNumeric(kNotNumericMultiply30126, "*");
  ArithmeticWith(other, static_cast<std::uint8_t>(TArith::kMultiply));
}

void TTesselVariant::Divide(const TTesselVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) return;
  ConvertTo(CommonDataType(data_type_, other.data_type_));
  if (!HasArithmetic(data_type_)) RaiseNotNumeric(kNotNumericDivide30127, "/");
  try {
    ArithmeticWith(other, static_cast<std::uint8_t>(TArith::kDivide));
  } catch (const EArithmeticError& error) {
    throw ETesselException(kDivisionError30128, {error.what()});
  }
}

// ---- One-operand numeric operators ------------------------------------------------

void TTesselVariant::Negate() {
  if (IsNull()) return;
  const D type = data_type_;
  std::uint8_t a[kInlineSize];
  if (IsIntegerDataType(type)) {
    GetFixedValue(a, type);
    const Int128 value = LoadInteger(a, type);
    const D signed_type = NegatedIntegerType(type);
    if (signed_type != type) {
      StoreInteger(a, signed_type, -value);
      Clear(signed_type);
      SetTypedValue(a, signed_type);
      return;
    }
    if (value == IntegerRange(type).low) Fail(IsSmallInteger(type) ? K::kRangeError : K::kIntOverflow);
    StoreInteger(a, type, -value);
  } else if (IsFloating(type) || type == D::bdtCurrency) {
    GetFixedValue(a, type);
    StoreFloating(a, type, -LoadFloating(a, type));
  } else if (type == D::bdtDate) {
    // The negated day number is no date: it is kept as the Integer it is,
    // and a date less it (d1 - d2 is d1 + -d2) is a date again.
    const std::int32_t day = GetAsDateDays();
    if (day == std::numeric_limits<std::int32_t>::min()) Fail(K::kIntOverflow);
    Clear(D::bdtInteger);
    SetAsInteger(-day);
    return;
  } else if (type == D::bdtBoolean) {
    const std::int16_t flag = GetAsBoolean() ? kTesselFalse : kTesselTrue;
    std::memcpy(a, &flag, 2);
  } else {
    throw ETesselException(kCannotInvert30123, {DataTypeToSQLName(type)});
  }
  SetTypedValue(a, type);
}

void TTesselVariant::Abs() {
  if (IsNull()) return;
  const D type = data_type_;
  std::uint8_t a[kInlineSize];
  if (IsIntegerDataType(type)) {
    GetFixedValue(a, type);
    const Int128 value = LoadInteger(a, type);
    if (value >= 0) return;
    if (value == IntegerRange(type).low) Fail(IsSmallInteger(type) ? K::kRangeError : K::kIntOverflow);
    StoreInteger(a, type, -value);
  } else if (IsFloating(type) || type == D::bdtCurrency) {
    GetFixedValue(a, type);
    StoreFloating(a, type, std::fabs(LoadFloating(a, type)));
  } else {
    RaiseNotNumeric(kNotNumericAbs11651, "*");
  }
  SetTypedValue(a, type);
}

void TTesselVariant::Sign() {
  if (IsNull()) return;
  const D type = data_type_;
  std::uint8_t a[kInlineSize];
  if (IsIntegerDataType(type)) {
    GetFixedValue(a, type);
    const Int128 value = LoadInteger(a, type);
    StoreInteger(a, type, value < 0 ? -1 : (value > 0 ? 1 : 0));
  } else if (IsFloating(type) || type == D::bdtCurrency) {
    GetFixedValue(a, type);
    const long double value = LoadFloating(a, type);
    StoreFloating(a, type, value < 0 ? -1.0L : (value > 0 ? 1.0L : 0.0L));
  } else {
    RaiseNotNumeric(kNotNumericSign11652, "*");
  }
  SetTypedValue(a, type);
}

void TTesselVariant::Ceil() {
  if (IsNull() || !IsNumeric()) {
    SetNull();
    return;
  }
  if (IsInteger()) {
    ConvertTo(D::bdtInteger);
    return;
  }
  const std::int32_t result = ToInt32(std::ceil(GetAsExtended()));
  Clear(D::bdtInteger);
  SetAsInteger(result);
}

void TTesselVariant::Floor() {
  if (IsNull() || !IsNumeric()) {
    SetNull();
    return;
  }
  if (IsInteger()) {
    ConvertTo(D::bdtInteger);
    return;
  }
  const std::int32_t result = ToInt32(std::floor(GetAsExtended()));
  Clear(D::bdtInteger);
  SetAsInteger(result);
}

void TTesselVariant::Modulo(TTesselVariant& other) {
  if (IsNull() || other.IsNull() || !IsNumeric() || !other.IsNumeric()) {
    SetNull();
    return;
  }
  ConvertTo(D::bdtLargeInt);
  other.ConvertTo(D::bdtLargeInt);
  const std::int64_t divisor = other.GetAsLargeInt();
  const std::int64_t dividend = GetAsLargeInt();
  if (divisor == 0) Fail(K::kDivByZero);
  // The one quotient that does not fit 64 bits leaves no remainder.
  SetAsLargeInt(divisor == -1 ? 0 : dividend % divisor);
}

void TTesselVariant::Power(TTesselVariant& other) {
  if (IsNull() || other.IsNull() || !IsNumeric() || !other.IsNumeric()) {
    SetNull();
    return;
  }
  const bool integers = IsInteger() && other.IsInteger();
  const D type = integers ? D::bdtLargeInt : D::bdtExtended;
  ConvertTo(type);
  other.ConvertTo(type);
  const long double exponent = integers ? other.GetAsLargeInt() : other.GetAsExtended();
  const long double base = integers ? GetAsLargeInt() : GetAsExtended();
  if (base == 0 && exponent < 0) Fail(K::kZeroDivide);
  const long double result = CheckFloat(std::pow(base, exponent), base, exponent);
  if (integers) {
    SetAsLargeInt(ToInt64(std::trunc(result)));
  } else {
    SetAsExtended(result);
  }
}

void TTesselVariant::Random(TTesselVariant* other) {
  if (IsNull() || other == nullptr) {
    Clear(D::bdtExtended);
    SetAsExtended(RandomFraction());
    return;
  }
  other->ConvertTo(D::bdtInteger);
  const std::int32_t limit = other->GetAsInteger();
  Clear(D::bdtInteger);
  SetAsInteger(RandomBelow(limit));
}

namespace {

// 10 to the power of `decimals`, built in 32 bits as the run time did: from
// 10 decimals on the factor overflows. No decimals or fewer than 0 give 1.
long double DecimalFactor(const TTesselVariant& decimals) {
  const std::int64_t count = decimals.GetAsLargeInt();
  if (count < std::numeric_limits<std::int32_t>::min() || count > std::numeric_limits<std::int32_t>::max()) {
    Fail(K::kRangeError);
  }
  std::int32_t factor = 1;
  for (std::int64_t i = 0; i < count; ++i) {
    if (factor > std::numeric_limits<std::int32_t>::max() / 10) Fail(K::kIntOverflow);
    factor *= 10;
  }
  return factor;
}

// The digits of a value as the decimal it stands for: the shortest text
// that reads back as the same number of its own type (a FLOAT holding 0.3
// stands for 0.3, not for the binary fraction just below it), without an
// exponent. The text fits: an extended value has at most 4933 digits
// before its point and fewer than 4970 after.
std::string DecimalDigits(long double value, D type) {
  char text[5000];
  std::to_chars_result written{};
  if (type == D::bdtSingle) {
    written = std::to_chars(text, text + sizeof text, static_cast<float>(value), std::chars_format::fixed);
  } else if (type == D::bdtDouble || type == D::bdtCurrency) {
    written = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed);
  } else {
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  }
  if (written.ec != std::errc()) return std::string();
  return std::string(text, written.ptr);
}

// `digits` (an unsigned decimal, point optional) cut to `places` decimals,
// or rounded there half away from zero: the first digit dropped decides.
std::string CutDecimal(std::string digits, std::size_t places, bool round) {
  std::size_t point = digits.find('.');
  if (point == std::string::npos) {
    point = digits.size();
    digits += '.';
  }
  const std::size_t keep = point + 1 + places;
  const bool up = round && keep < digits.size() && digits[keep] >= '5';
  if (keep < digits.size()) digits.resize(keep);
  if (up) {
    std::size_t at = digits.size();
    while (at > 0) {
      --at;
      if (digits[at] == '.') continue;
      if (digits[at] != '9') {
        ++digits[at];
        break;
      }
      digits[at] = '0';
      if (at == 0) digits.insert(digits.begin(), '1');
    }
  }
  return digits;
}

// The digits after the point of a result with `decimals` decimals (the
// factor is 1 for none or fewer).
std::size_t DecimalPlaces(const TTesselVariant& decimals) {
  const std::int64_t count = decimals.GetAsLargeInt();
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace

// ROUND and TRUNCATE with decimals work on the decimal a value stands for
// and give the double that the decimal result reads as, which a FLOAT
// column holding the same decimal holds: so round(0.3, 1) = 0.3, the
// results group and join with such columns, and truncate(0.3, 1) is 0.3,
// not 0.2 of the binary fraction below 0.3. Rounding goes half away from
// zero on both sides of zero (-1.235 to -1.24 as 1.235 to 1.24). A zero
// result is 0, not -0: the two print differently and their stored forms
// differ, though they compare the same.
void TTesselVariant::RoundToDecimals(TTesselVariant& decimals, bool round) {
  const D source = data_type_;
  ConvertTo(D::bdtExtended);
  decimals.ConvertTo(D::bdtLargeInt);
  DecimalFactor(decimals);  // the places it allows
  const long double value = GetAsExtended();
  double result = static_cast<double>(value);  // not a number, or no digits to cut
  const std::string digits = DecimalDigits(std::fabs(value), source);
  if (std::isfinite(value) && !digits.empty()) {
    const std::string cut = CutDecimal(digits, DecimalPlaces(decimals), round);
    std::from_chars(cut.data(), cut.data() + cut.size(), result);
    result = value < 0 ? -result : result;
    if (result == 0) result = 0.0;
  }
  Clear(D::bdtDouble);
  SetAsDouble(result);
}

void TTesselVariant::Round(TTesselVariant* decimals) {
  if (decimals == nullptr || IsNull()) {
    ConvertTo(D::bdtExtended);
    const long double value = GetAsExtended();
    const std::int64_t result = ToInt64(std::nearbyint(value));
    Clear(D::bdtLargeInt);
    SetAsLargeInt(result);
    return;
  }
  RoundToDecimals(*decimals, true);
}

void TTesselVariant::Truncate(TTesselVariant* decimals) {
  if (decimals == nullptr || IsNull()) {
    ConvertTo(D::bdtExtended);
    const std::int64_t result = ToInt64(std::trunc(GetAsExtended()));
    Clear(D::bdtLargeInt);
    SetAsLargeInt(result);
    return;
  }
  RoundToDecimals(*decimals, false);
}

// ---- Bitwise and logical operators ---------------------------------------------

namespace {

enum class TBitOp : std::uint8_t { kAnd, kOr, kXor };

Int128 BitOp(TBitOp op, Int128 a, Int128 b) {
  const auto x = static_cast<std::uint64_t>(a);
  const auto y = static_cast<std::uint64_t>(b);
  switch (op) {
    case TBitOp::kAnd: return static_cast<std::int64_t>(x & y);
    case TBitOp::kOr: return static_cast<std::int64_t>(x | y);
    case TBitOp::kXor: return static_cast<std::int64_t>(x ^ y);
  }
  return 0;
}

bool LogicalOp(TBitOp op, bool a, bool b) {
  switch (op) {
    case TBitOp::kAnd: return a && b;
    case TBitOp::kOr: return a || b;
    case TBitOp::kXor: return a != b;
  }
  return false;
}

// The low bits of the type's width, read back in the type (two's complement).
Int128 WithinWidth(Int128 value, D type) {
  const int bytes = static_cast<int>(DataTypeSize(type, 0));
  const std::uint64_t mask = bytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (bytes * 8)) - 1;
  std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
  std::uint8_t stored[8];
  std::memcpy(stored, &bits, 8);
  return LoadInteger(stored, type);
}

}  // namespace

void TTesselVariant::BitAnd(const TTesselVariant& other) {
  if (other.IsNull()) {
    Clear(data_type_);
    return;
  }
  if (IsNull()) return;
  ConvertTo(CommonDataType(data_type_, other.data_type_));
  BitOperation(other, static_cast<std::uint8_t>(TBitOp::kAnd), kNotNumericBitAnd11645);
}

void TTesselVariant::BitOr(const TTesselVariant& other) {
  if (other.IsNull()) {
    Clear(data_type_);
    return;
  }
  if (IsNull()) return;
  ConvertTo(CommonDataType(data_type_, other.data_type_));
  BitOperation(other, static_cast<std::uint8_t>(TBitOp::kOr), kNotNumericBitOr11646);
}

void TTesselVariant::BitXor(const TTesselVariant& other) {
  if (other.IsNull()) {
    Clear(data_type_);
    return;
  }
  if (IsNull()) return;
  ConvertTo(CommonDataType(data_type_, other.data_type_));
  BitOperation(other, static_cast<std::uint8_t>(TBitOp::kXor), kNotNumericBitXor11650);
}

// REQUIRES: this value is of the common type of both and not null.
void TTesselVariant::BitOperation(const TTesselVariant& other, std::uint8_t op, const TTesselError& code) {
  const D type = data_type_;
  const auto bit_op = static_cast<TBitOp>(op);
  if (type == D::bdtBoolean) {
    SetAsBoolean(LogicalOp(bit_op, GetAsBoolean(), other.GetAsBoolean()));
    return;
  }
  if (!IsIntegerDataType(type)) RaiseNotNumeric(code, "*");
  std::uint8_t a[kInlineSize];
  std::uint8_t b[kInlineSize];
  GetFixedValue(a, type);
  other.GetFixedValue(b, type);
  StoreInteger(a, type, WithinWidth(BitOp(bit_op, LoadInteger(a, type), LoadInteger(b, type)), type));
  SetTypedValue(a, type);
}

void TTesselVariant::BitNot() {
  if (IsNull()) return;
  const D type = data_type_;
  if (type == D::bdtBoolean) {
    SetAsBoolean(!GetAsBoolean());
    return;
  }
  if (!IsIntegerDataType(type)) RaiseNotNumeric(kNotNumericBitNot11647, "*");
  std::uint8_t a[kInlineSize];
  GetFixedValue(a, type);
  StoreInteger(a, type, WithinWidth(~static_cast<std::uint64_t>(LoadInteger(a, type)), type));
  SetTypedValue(a, type);
}

namespace {

// Shifts of the 8-, 16- and 32-bit types work on the value widened to 32
// bits (sign-extended for signed types) by the count's low 5 bits; a right
// shift brings in zeros. LargeInt shifts all 64 bits, counts of 64 and more
// giving 0.
Int128 Shifted(Int128 value, Int128 count, D type, bool left) {
  if (type == D::bdtLargeInt) {
    const auto bits = static_cast<std::uint64_t>(value);
    const auto amount = static_cast<std::uint64_t>(count);
    if (amount >= 64) return 0;
    return static_cast<std::int64_t>(left ? bits << amount : bits >> amount);
  }
  const auto widened = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
  const auto amount = static_cast<unsigned>(static_cast<std::uint64_t>(count) & 31u);
  const std::uint32_t result = left ? widened << amount : widened >> amount;
  if (type == D::bdtInteger) return static_cast<std::int32_t>(result);
  if (type == D::bdtCardinal) return result;
  const bool is_signed = type == D::bdtShortInt || type == D::bdtSmallInt;
  return FitInteger(is_signed ? Int128{static_cast<std::int32_t>(result)} : Int128{result}, type);
}

}  // namespace

void TTesselVariant::ShiftLeft(const TTesselVariant& other) {
  if (other.IsNull()) {
    Clear(data_type_);
    return;
  }
  if (IsNull()) return;
  ConvertTo(CommonDataType(data_type_, other.data_type_));
  const D type = data_type_;
  if (!IsIntegerDataType(type)) RaiseNotNumeric(kNotNumericShiftLeft11648, "*");
  std::uint8_t a[kInlineSize];
  std::uint8_t b[kInlineSize];
  GetFixedValue(a, type);
  other.GetFixedValue(b, type);
  StoreInteger(a, type, Shifted(LoadInteger(a, type), LoadInteger(b, type), type, true));
  SetTypedValue(a, type);
}

void TTesselVariant::ShiftRight(const TTesselVariant& other) {
  if (other.IsNull()) {
    Clear(data_type_);
    return;
  }
  if (IsNull()) return;
  ConvertTo(CommonDataType(data_type_, other.data_type_));
  const D type = data_type_;
  if (!IsIntegerDataType(type)) RaiseNotNumeric(kNotNumericShiftRight11649, "*");
  std::uint8_t a[kInlineSize];
  std::uint8_t b[kInlineSize];
  GetFixedValue(a, type);
  other.GetFixedValue(b, type);
  StoreInteger(a, type, Shifted(LoadInteger(a, type), LoadInteger(b, type), type, false));
  SetTypedValue(a, type);
}

// ---- Hexadecimal text ---------------------------------------------------------

void TTesselVariant::ToHex(int style) {
  if (IsNull()) return;
  const D type = data_type_;
  if (!IsText() && !IsInteger()) {
    Clear(D::bdtChar);
    return;
  }
  std::string text = style == 1 ? "$" : (style == 2 ? "0x" : "");
  char digits[24];
  if (IsText()) {
    const bool wide = IsWideText();
    for (std::int32_t i = 0; i < data_size_; i += wide ? 2 : 1) {
      if (data_[i] == 0 && (!wide || (i + 1 < data_size_ && data_[i + 1] == 0))) break;
      const std::int32_t width = wide ? 2 : 1;
      for (std::int32_t b = 0; b < width && i + b < data_size_; ++b) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(data_[i + b]));
        text += digits;
      }
    }
  } else {
    std::uint8_t a[kInlineSize];
    GetFixedValue(a, type);
    const Int128 value = LoadInteger(a, type);
    if (type == D::bdtLargeInt) {
      std::snprintf(digits, sizeof digits, "%016llX",
                    static_cast<unsigned long long>(static_cast<std::uint64_t>(value)));
    } else {
      const int width = type == D::bdtShortInt || type == D::bdtByte ? 2
                        : type == D::bdtSmallInt || type == D::bdtWord ? 4 : 8;
      std::snprintf(digits, sizeof digits, "%0*X", width,
                    static_cast<unsigned>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value))));
    }
    text += digits;
  }
  if (style == 2) text = LowerCase(text);
  Clear(D::bdtChar);
  SetAsString(text);
}
