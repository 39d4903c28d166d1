// Arithmetic, bitwise operators and mathematical functions.
#include "sqlengine/sql/expression/expr_node_arithmetic.h"

#include <limits>
#include <string_view>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using namespace tessel_op;
using D = TTesselDataType;

// Both bounds are inclusive and held in 128 bits, so that an exact 128-bit result can be compared
// with them before it is narrowed.
struct TIntegerRange {
  __int128 low;
  __int128 high;
};

// Meant for integer types; one without a case of its own, LargeInt among them, gets the signed
// 64-bit range.
TIntegerRange RangeOf(D type) {
  switch (type) {
    case D::bdtShortInt: return {-128, 127};
    case D::bdtSmallInt: return {-32768, 32767};
    case D::bdtInteger: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case D::bdtByte: return {0, 255};
    case D::bdtWord: return {0, 65535};
    case D::bdtCardinal: return {0, std::numeric_limits<std::uint32_t>::max()};
    default: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  }
}

// Every integer type reads as a 64-bit integer without loss.
__int128 IntegerOf(const TTesselVariant& value) { return value.GetAsLargeInt(); }

// The operator as a message names it: its sign, or the function's name.
std::string_view NameOf(std::uint8_t op) {
  // Operators without a case here, such as + and *, take their text from OperatorName. The same
  // text serves error messages and ToString.
  switch (op) {
    case kBitNot: return "~";
    case kBitAnd: return "&";
    case kBitOr: return "|";
    case kShiftLeft: return "<<";
    case kShiftRight: return ">>";
    case kXor: return "^";
    case kAbs: return "ABS";
    case kCeiling: return "CEILING";
    case kFloor: return "FLOOR";
    case kMod: return "MOD";
    case kPower: return "POWER";
    case kRandom: return "RANDOM";
    case kRound: return "ROUND";
    case kSign: return "SIGN";
    case kTruncate: return "TRUNCATE";
    case kHex: return "HEX";
    default: return OperatorName(op);
  }
}

}  // namespace

// Names the node's own operator. A subtraction runs inside a kAdd node, so it has to pass "-"
// through the overload below instead.
[[noreturn]] void TTesselExprNodeArithmetic::RaiseOverflow(TTesselDataType type) const {
  RaiseOverflow(type, NameOf(Operator()));
}

[[noreturn]] void TTesselExprNodeArithmetic::RaiseOverflow(TTesselDataType type, std::string_view name) const {
  throw ETesselException(kIntegerOverflow30122,
                         {name, std::string(FieldTypeDisplayName(DataTypeToFieldType(type)))});
}

// Integers are computed exactly in 128 bits, checked against the common type's range and then
// stored; other pairs go to the value type's own Multiply or Add.
void TTesselExprNodeArithmetic::Combine(const TTesselVariant& other, std::string_view name) {
  // A null running value stays null, but the caller has already evaluated `other`, so an error in
  // a later operand is still raised after a null.
  if (value_.IsNull()) return;
  if (other.IsNull()) {
    value_.SetNull();
    return;
  }
  const D common = CommonDataType(value_.DataType(), other.DataType());
  if (IsIntegerDataType(common) && IsIntegerDataType(value_.DataType()) && IsIntegerDataType(other.DataType())) {
    // Both fit 64 bits, so their sum and product fit 128.
    const __int128 a = IntegerOf(value_);
    const __int128 b = IntegerOf(other);
    // The check sees the exact result: Integer 100000 * 100000 is 10000000000, above 2147483647,
    // and raises instead of wrapping.
    const __int128 result = Operator() == kMultiply ? a * b : a + b;
    const TIntegerRange range = RangeOf(common);
    if (result < range.low || result > range.high) RaiseOverflow(common, name);
    // Storing as LargeInt first lets one path serve all widths; the range check above guarantees
    // that the conversion to the common type loses nothing.
    value_.Clear(D::bdtLargeInt);
    value_.SetAsLargeInt(static_cast<std::int64_t>(result));
    value_.ConvertTo(common);
    return;
  }
  if (Operator() == kMultiply) {
    value_.Multiply(other);
  } else {
    value_.Add(other);
  }
}

// Returns null for another node class, for an unmarked negation and for a marked node with another
// operator; the callers then treat the child as a plain addend.
TTesselExprNodeArithmetic* TTesselExprNodeArithmetic::SubtractionAt(std::int32_t index) const {
  auto* negation = dynamic_cast<TTesselExprNodeArithmetic*>(&Child(index));
  return negation != nullptr && negation->subtraction_ && negation->Operator() == kNegate ? negation : nullptr;
}

// The result lives in the negation node's own value_, so the reference is good until that node is
// next evaluated or negated. `operand` itself stays unchanged.
TTesselVariant& TTesselExprNodeArithmetic::NegationOf(const TTesselVariant& operand) {
  value_.Assign(operand, true);
  Negate();
  return value_;
}

// Evaluates the operand under the negation, not the negation itself, because the pair of types
// decides whether a negation is wanted at all. Dates and integers are subtracted directly; the
// other pairs are negated and handed to Combine, which adds because this node is a kAdd.
void TTesselExprNodeArithmetic::Subtract(TTesselExprNodeArithmetic& negation) {
  const TTesselVariant& subtrahend = negation.Child(0).Evaluate();
  if (value_.IsNull()) return;
  if (subtrahend.IsNull()) {
    value_.SetNull();
    return;
  }
  // Caught here because the handler in Evaluate would name this node's own operator, the addition,
  // instead of "-".
  try {
    if (IsDateTimeDataType(value_.DataType()) && IsDateTimeDataType(subtrahend.DataType())) {
      DateTimeDifference(subtrahend);
    } else if (IsIntegerDataType(value_.DataType()) && IsIntegerDataType(subtrahend.DataType())) {
      IntegerDifference(subtrahend);
    } else if (IsIntegerDataType(subtrahend.DataType()) && !IsIntegerDataType(value_.DataType()) &&
               value_.DataType() != D::bdtBoolean) {
      // A float, currency, date or text less an integer: the integer's
      // negation must not be bound by its own type (a FLOAT less a
      // SHORTINT -128 is no range error), and every integer type gives
      // these the same common type.
      TTesselVariant wide;
      // SHORTINT -128 becomes LARGEINT -128, whose negation 128 passes RefuseMostNegative, since
      // -128 is not the low end of the 64-bit range.
      wide.Assign(subtrahend, true);
      wide.ConvertTo(D::bdtLargeInt);
      Combine(negation.NegationOf(wide), "-");
    } else {
      Combine(negation.NegationOf(subtrahend), "-");
    }
  } catch (const EArithmeticError& error) {
    throw ETesselException(kArithmeticFailed30125, {"-", error.what()});
  }
}

// Two integers: the difference itself in the type the sum with the
// negated subtrahend has, range-checked there, so that SHORTINT -128 less
// -128 is 0 rather than a failed negation.
void TTesselExprNodeArithmetic::IntegerDifference(const TTesselVariant& subtrahend) {
  // Word 10 less Word 40 is -30: the negated type of a Word is signed, so the common type has room
  // for a negative result.
  const D common = CommonDataType(value_.DataType(), NegatedIntegerType(subtrahend.DataType()));
  const __int128 result = IntegerOf(value_) - IntegerOf(subtrahend);
  const TIntegerRange range = RangeOf(common);
  if (result < range.low || result > range.high) RaiseOverflow(common, "-");
  // value_ is both minuend and result, so it may be cleared only after the difference has been
  // taken and checked.
  value_.Clear(D::bdtLargeInt);
  value_.SetAsLargeInt(static_cast<std::int64_t>(result));
  value_.ConvertTo(common);
}

namespace {

// A date or time stamp as its day number and its milliseconds (0 for a
// date, and for a time stamp without a time); false for no day.
bool DayAndTime(const TTesselVariant& value, std::int64_t& day, std::int64_t& milliseconds) {
  // Both start as the "no value" markers, so a date leaves the time marker in place and it becomes
  // 0 below.
  std::int32_t stored_day = kTesselEmptyDate;
  std::int32_t stored_time = kTesselNoTime;
  if (value.DataType() == D::bdtDate) {
    stored_day = value.GetAsDateDays();
  } else {
    value.GetAsTimeStamp(stored_day, stored_time);
  }
  day = stored_day;
  milliseconds = stored_time == kTesselNoTime ? 0 : stored_time;
  // The outputs are written even when this is false; `day` then holds the empty-date marker and
  // must not enter a calculation.
  return stored_day != kTesselEmptyDate;
}

std::int64_t TimeOf(const TTesselVariant& value) {
  const std::int32_t milliseconds = value.GetAsTimeMSecs();
  return milliseconds == kTesselNoTime ? 0 : milliseconds;
}

}  // namespace

// A date less a time is a time stamp; times and no-day values aside, the
// difference is a number, so no calendar bound applies to it.
void TTesselExprNodeArithmetic::DateTimeDifference(const TTesselVariant& subtrahend) {
  // Both types are kept in locals because Clear changes the type of value_ before the last
  // decisions are made.
  const D minuend_type = value_.DataType();
  const D subtrahend_type = subtrahend.DataType();
  if (minuend_type == D::bdtTime && subtrahend_type == D::bdtTime) {
    // Two times of day lie less than 86400000 milliseconds apart, so the difference fits an
    // Integer: 10:00 less 10:30 is -1800000.
    const std::int64_t difference = TimeOf(value_) - TimeOf(subtrahend);
    value_.Clear(D::bdtInteger);
    value_.SetAsInteger(static_cast<std::int32_t>(difference));
    return;
  }
  std::int64_t day = 0;
  std::int64_t milliseconds = 0;
  // The time test comes first, so DayAndTime is not asked for the day of a time. Time less time
  // has already returned above.
  if (minuend_type == D::bdtTime || !DayAndTime(value_, day, milliseconds)) {
    // A time less a date, or a value of no day: no day to count from.
    value_.Clear(minuend_type == D::bdtTime ? D::bdtTime : D::bdtTimeStamp);
    return;
  }
  if (subtrahend_type == D::bdtTime) {
    milliseconds -= TimeOf(subtrahend);
    // Borrows a day when the time goes below midnight: day 100 at 01:00 less 02:00 is -3600000,
    // which becomes 82800000 (23:00) on day 99. One borrow is enough because a time is shorter
    // than a day.
    if (milliseconds < 0) {
      milliseconds += kTesselMillisecondsPerDay;
      --day;
    }
    // Has to follow the borrow, which can move the first valid day out of the calendar. Subtract
    // turns this error into 30125 naming "-".
    if (day < kTesselFirstDay || day > kTesselLastDay) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
    value_.Clear(D::bdtTimeStamp);
    value_.SetAsTimeStamp(static_cast<std::int32_t>(day), static_cast<std::int32_t>(milliseconds));
    return;
  }
  std::int64_t other_day = 0;
  std::int64_t other_milliseconds = 0;
  const bool both_dates = minuend_type == D::bdtDate && subtrahend_type == D::bdtDate;
  if (!DayAndTime(subtrahend, other_day, other_milliseconds)) {
    // A subtrahend without a day leaves no number, but the type is still the one that SumFieldType
    // announces for this pair.
    value_.Clear(both_dates ? D::bdtInteger : D::bdtDouble);
    return;
  }
  if (both_dates) {
    value_.Clear(D::bdtInteger);
    value_.SetAsInteger(static_cast<std::int32_t>(day - other_day));
    return;
  }
  // Day 10 at 06:00 less day 8 at 18:00 is 2 + (21600000 - 64800000) / 86400000 = 1.5: the time
  // part may be negative and then takes from the whole days.
  const double days = static_cast<double>(day - other_day) +
                      static_cast<double>(milliseconds - other_milliseconds) / kTesselMillisecondsPerDay;
  value_.Clear(D::bdtDouble);
  value_.SetAsDouble(days);
}

// The last test separates signed from unsigned types: Byte 0 also equals the low end of its range,
// but its negated type is a different one, so it passes, while SHORTINT -128 is refused.
void TTesselExprNodeArithmetic::RefuseMostNegative() const {
  const D type = value_.DataType();
  if (!value_.IsNull() && IsIntegerDataType(type) && IntegerOf(value_) == RangeOf(type).low &&
      NegatedIntegerType(type) == type) {
    RaiseOverflow(type);
  }
}

void TTesselExprNodeArithmetic::Negate() {
  RefuseMostNegative();
  value_.Negate();
}

// Shares the check with Negate because |-128| is 128, one more than a SHORTINT can hold.
void TTesselExprNodeArithmetic::Abs() {
  RefuseMostNegative();
  value_.Abs();
}

// Gives null when there is no second child; ROUND and TRUNCATE pass that on, while MOD and POWER
// dereference it and so need two children. The pointer refers to work_, which the next call
// overwrites.
TTesselVariant* TTesselExprNodeArithmetic::SecondOperand() {
  if (ChildCount() < 2) return nullptr;
  work_.Assign(Child(1).Evaluate(), true);
  return &work_;
}

TTesselVariant& TTesselExprNodeArithmetic::Evaluate() {
  try {
    return EvaluateOperation();
  } catch (const EArithmeticError& error) {
    // The run time's failure (MOD by zero, a floating overflow) as the
    // engine's own error, naming where it arose.
    throw ETesselException(kArithmeticFailed30125, {NameOf(Operator()), error.what()});
  }
}

TTesselVariant& TTesselExprNodeArithmetic::EvaluateOperation() {
  // Handled before the first child is read below, because RANDOM may have no children.
  if (Operator() == kRandom) {
    TTesselVariant* limit = nullptr;
    if (ChildCount() > 0) {
      work_.Assign(Child(0).Evaluate(), true);
      if (work_.IsNull()) {
        // A null limit gives a null result that still has the Integer type GetFieldType reports
        // for RANDOM with an argument.
        value_.Clear(D::bdtInteger);
        return value_;
      }
      limit = &work_;
      // Random gives a fraction to a null value; with a limit the result is
      // an integer every time.
      value_.Clear(D::bdtInteger);
      value_.SetAsInteger(0);
    }
    value_.Random(limit);
    return value_;
  }
  // The operations below change value_ in place, so the first operand is copied and the child's
  // own value stays as it was.
  value_.Assign(Child(0).Evaluate(), true);
  switch (Operator()) {
    case kAdd:
      for (std::int32_t i = 1; i < ChildCount(); ++i) {
        // Operands are taken left to right: 10 - 3 + 2 has the children 10, a marked negation of
        // 3, and 2; Subtract gives 7 and Combine then gives 9.
        if (TTesselExprNodeArithmetic* negation = SubtractionAt(i)) {
          Subtract(*negation);
        } else {
          Combine(Child(i).Evaluate(), NameOf(Operator()));
        }
      }
      break;
    case kMultiply:
      for (std::int32_t i = 1; i < ChildCount(); ++i) Combine(Child(i).Evaluate(), NameOf(Operator()));
      break;
    case kNegate: Negate(); break;
    case kDivide: value_.Divide(Child(1).Evaluate()); break;
    case kAbs: Abs(); break;
    case kCeiling: value_.Ceil(); break;
    case kFloor: value_.Floor(); break;
    case kMod: value_.Modulo(*SecondOperand()); break;
    case kPower: value_.Power(*SecondOperand()); break;
    case kRound: case kTruncate: {
      // Two different absences meet here: a null pointer means no decimals were written and is
      // passed on, while a pointer to a null value makes the result null.
      TTesselVariant* decimals = SecondOperand();
      if (value_.IsNull() || (decimals != nullptr && decimals->IsNull())) {
        // The value type reads a null here ("Value is Null"): one row
        // without a value would fail the statement.
        value_.Clear(FieldTypeToDataType(GetFieldType()));
      } else if (Operator() == kRound) {
        value_.Round(decimals);
      } else {
        value_.Truncate(decimals);
      }
      break;
    }
    case kSign: value_.Sign(); break;
    case kBitNot: value_.BitNot(); break;
    case kBitAnd: value_.BitAnd(Child(1).Evaluate()); break;
    case kBitOr: value_.BitOr(Child(1).Evaluate()); break;
    case kShiftLeft: value_.ShiftLeft(Child(1).Evaluate()); break;
    case kShiftRight: value_.ShiftRight(Child(1).Evaluate()); break;
    case kXor: value_.BitXor(Child(1).Evaluate()); break;
    case kHex: {
      // Without a second child the style is 0; a style that is null gives a null Char instead of
      // falling back to 0.
      const TTesselVariant* style = ChildCount() > 1 ? SecondOperand() : nullptr;
      if (style != nullptr && style->IsNull()) {
        value_.Clear(D::bdtChar);
      } else {
        value_.ToHex(style != nullptr ? style->GetAsInteger() : 0);
      }
      break;
    }
    default:
      throw ETesselException(kArithmeticUnknownOperator30121, {OperatorName(Operator())});
  }
  return value_;
}

TTesselFieldType TTesselExprNodeArithmetic::GetFieldType() {
  using F = TTesselFieldType;
  // The types here must agree with what EvaluateOperation leaves in value_. They are derived from
  // the children's types, without evaluating a row.
  switch (Operator()) {
    case kMod: return F::aftLargeInt;
    case kHex: return F::aftChar;
    case kRound: case kTruncate: return ChildCount() == 1 ? F::aftLargeInt : F::aftDouble;
    case kRandom: return ChildCount() == 0 ? F::aftExtended : F::aftInteger;
    case kCeiling: case kFloor: return F::aftInteger;
    case kNegate: {
      const F argument = Child(0).GetFieldType();
      const D negated = NegatedIntegerType(FieldTypeToDataType(argument));
      // When the data type does not change, the argument's own field type is returned, so that the
      // way through the data type and back cannot replace it with another.
      return negated == FieldTypeToDataType(argument) ? argument : DataTypeToFieldType(negated);
    }
    case kPower: {
      // As the value type computes it: an integer power only of two
      // integers, a fractional exponent gives a fraction.
      for (std::int32_t child = 0; child < ChildCount(); ++child) {
        if (!IsIntegerDataType(FieldTypeToDataType(Child(child).GetFieldType()))) return F::aftExtended;
      }
      return F::aftLargeInt;
    }
    case kAdd: return SumFieldType();
    default: return TTesselExprNode::GetFieldType();
  }
}

namespace {

bool IsDayType(D type) { return type == D::bdtDate || type == D::bdtTimeStamp; }

}  // namespace

// The type Evaluate gives a sum, folded left to right as it adds: the
// common type, but for the date and time rules of the header.
TTesselFieldType TTesselExprNodeArithmetic::SumFieldType() {
  using F = TTesselFieldType;
  F type = Child(0).GetFieldType();
  for (std::int32_t i = 1; i < ChildCount(); ++i) {
    const D left = FieldTypeToDataType(type);
    if (TTesselExprNodeArithmetic* negation = SubtractionAt(i)) {
      // Looks at the operand under the negation, because a negated date already counts as an
      // integer and would hide that two dates meet.
      const F operand = negation->Child(0).GetFieldType();
      const D right = FieldTypeToDataType(operand);
      // Must be tested before the IsDayType pair, which also holds for two dates and would
      // announce a Double.
      if (left == D::bdtDate && right == D::bdtDate) {
        type = F::aftInteger;
        continue;
      }
      if (IsDayType(left) && IsDayType(right)) {
        type = F::aftDouble;
        continue;
      }
      if (left == D::bdtTime && right == D::bdtTime) {
        type = F::aftInteger;
        continue;
      }
      if (IsDayType(left) && right == D::bdtTime) {
        type = F::aftDateTime;
        continue;
      }
    }
    // Plain addends come here, and so do subtractions that matched no rule above; for those the
    // negation's type is used, as IntegerDifference does with the negated type of its subtrahend.
    const F child = Child(i).GetFieldType();
    const D right = FieldTypeToDataType(child);
    if ((left == D::bdtTimeStamp && right == D::bdtTime) || (left == D::bdtTime && right == D::bdtTimeStamp)) {
      type = left == D::bdtTimeStamp ? type : child;
      continue;
    }
    type = CommonFieldType(type, child);
    if (type == F{}) throw ETesselException(kNoCommonType30283);
  }
  return type;
}

std::int32_t TTesselExprNodeArithmetic::GetSize() {
  if (Operator() != kHex) return TTesselExprNode::GetSize();
  const D argument = FieldTypeToDataType(Child(0).GetFieldType());
  std::int32_t size = 0;
  if (IsTextDataType(argument)) {
    const std::int32_t text_size = Child(0).GetSize();
    // A text of size 10 gives 2 * 10 + 2 = 22; a size of 0 or less is taken as unknown.
    size = text_size <= 0 ? kUnknownTextSize : 2 * text_size + 2;
  } else if (IsIntegerDataType(argument)) {
    // An integer of 4 bytes gives 2 * 4 + 1 = 9. Arguments that are neither text nor integer keep
    // the size 0.
    size = 2 * static_cast<std::int32_t>(DataTypeSize(argument, 0)) + 1;
  }
  if (ChildCount() > 1) {
    const TTesselVariant& style = Child(1).Value();
    if (!style.IsNull() && style.IsInteger()) {
      const std::int64_t prefix = style.GetAsLargeInt();
      // Styles 1 and 2 lengthen the result by as many characters as their number, so the 9 of a
      // 4-byte integer becomes 11 with style 2.
      if (prefix == 1 || prefix == 2) size += static_cast<std::int32_t>(prefix);
    }
  }
  return size;
}

std::string TTesselExprNodeArithmetic::ToString() const {
  switch (Operator()) {
    case kNegate: return JoinText({"-", Child(0).ToString()});
    case kBitNot: return JoinText({"~", Child(0).ToString()});
    case kAdd: case kMultiply: case kDivide: case kBitAnd: case kBitOr: case kShiftLeft: case kShiftRight: case kXor:
      return InfixString(NameOf(Operator()));
    default: return CallString(NameOf(Operator()));
  }
}
