// Arithmetic, bitwise operators and mathematical functions.
#include "sqlengine/sql/expression/expr_node_arithmetic.h"

#include <limits>

#include "sqlengine/sql/common/sql_errors.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using namespace tessel_op;
using D = TTesselDataType;

bool IsInt32(D type) { return type == D::bdtInteger; }

}  // namespace

void TTesselExprNodeArithmetic::Combine(const TTesselVariant& other) {
  if (value_.IsNull()) return;
  if (other.IsNull()) {
    value_.SetNull();
    return;
  }
  if (IsInt32(CommonDataType(value_.DataType(), other.DataType())) && IsIntegerDataType(value_.DataType()) &&
      IsIntegerDataType(other.DataType())) {
    const std::int64_t a = value_.GetAsLargeInt();
    const std::int64_t b = other.GetAsLargeInt();
    const std::int64_t result = Operator() == kMultiply ? a * b : a + b;
    if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max()) {
      throw ETesselException(kIntegerOverflow30122, kMsgIntegerOverflow, {OperatorName(Operator())});
    }
    value_.Clear(D::bdtInteger);
    value_.SetAsInteger(static_cast<std::int32_t>(result));
    return;
  }
  if (Operator() == kMultiply) {
    value_.Multiply(other);
  } else {
    value_.Add(other);
  }
}

TTesselVariant* TTesselExprNodeArithmetic::SecondOperand() {
  if (ChildCount() < 2) return nullptr;
  work_.Assign(Child(1).Evaluate(), true);
  return &work_;
}

TTesselVariant& TTesselExprNodeArithmetic::Evaluate() {
  if (Operator() == kRandom) {
    TTesselVariant* limit = nullptr;
    if (ChildCount() > 0) {
      work_.Assign(Child(0).Evaluate(), true);
      limit = &work_;
      // Random gives a fraction to a null value; with a limit the result is
      // an integer every time.
      value_.Clear(D::bdtInteger);
      value_.SetAsInteger(0);
    }
    value_.Random(limit);
    return value_;
  }
  value_.Assign(Child(0).Evaluate(), true);
  switch (Operator()) {
    case kAdd: case kMultiply:
      for (std::int32_t i = 1; i < ChildCount(); ++i) Combine(Child(i).Evaluate());
      break;
    case kNegate: value_.Negate(); break;
    case kDivide: value_.Divide(Child(1).Evaluate()); break;
    case kAbs: value_.Abs(); break;
    case kCeiling: value_.Ceil(); break;
    case kFloor: value_.Floor(); break;
    case kMod: value_.Modulo(*SecondOperand()); break;
    case kPower: value_.Power(*SecondOperand()); break;
    case kRound: value_.Round(SecondOperand()); break;
    case kSign: value_.Sign(); break;
    case kTruncate: value_.Truncate(SecondOperand()); break;
    case kBitNot: value_.BitNot(); break;
    case kBitAnd: value_.BitAnd(Child(1).Evaluate()); break;
    case kBitOr: value_.BitOr(Child(1).Evaluate()); break;
    case kShiftLeft: value_.ShiftLeft(Child(1).Evaluate()); break;
    case kShiftRight: value_.ShiftRight(Child(1).Evaluate()); break;
    case kXor: value_.BitXor(Child(1).Evaluate()); break;
    case kHex: {
      const int style = ChildCount() > 1 ? SecondOperand()->GetAsInteger() : 0;
      value_.ToHex(style);
      break;
    }
    default:
      throw ETesselException(kArithmeticUnknownOperator30121, kMsgUnknownOperator, {OperatorName(Operator())});
  }
  return value_;
}

TTesselFieldType TTesselExprNodeArithmetic::GetFieldType() {
  using F = TTesselFieldType;
  switch (Operator()) {
    case kMod: return F::aftLargeInt;
    case kHex: return F::aftChar;
    case kRound: case kTruncate: return ChildCount() == 1 ? F::aftLargeInt : F::aftExtended;
    case kRandom: return ChildCount() == 0 ? F::aftExtended : F::aftInteger;
    case kCeiling: case kFloor: return F::aftInteger;
    case kPower:
      return IsIntegerDataType(FieldTypeToDataType(Child(0).GetFieldType())) ? F::aftLargeInt : F::aftExtended;
    default: return TTesselExprNode::GetFieldType();
  }
}

std::int32_t TTesselExprNodeArithmetic::GetSize() {
  if (Operator() != kHex) return TTesselExprNode::GetSize();
  constexpr std::int32_t kUnknownTextSize = 255;
  const D argument = FieldTypeToDataType(Child(0).GetFieldType());
  std::int32_t size = 0;
  if (IsTextDataType(argument)) {
    const std::int32_t text_size = Child(0).GetSize();
    size = text_size <= 0 ? kUnknownTextSize : 2 * text_size + 2;
  } else if (IsIntegerDataType(argument)) {
    size = 2 * static_cast<std::int32_t>(DataTypeSize(argument, 0)) + 1;
  }
  if (ChildCount() > 1) {
    const TTesselVariant& style = Child(1).Value();
    if (!style.IsNull() && style.IsInteger()) {
      const std::int64_t prefix = style.GetAsLargeInt();
      if (prefix == 1 || prefix == 2) size += static_cast<std::int32_t>(prefix);
    }
  }
  return size;
}

std::string TTesselExprNodeArithmetic::ToString() const {
  switch (Operator()) {
    case kAdd: case kMultiply: case kDivide: return InfixString(OperatorName(Operator()));
    case kNegate: return JoinText({"-", Child(0).ToString()});
    case kBitNot: return JoinText({"~", Child(0).ToString()});
    case kBitAnd: return InfixString("&");
    case kBitOr: return InfixString("|");
    case kShiftLeft: return InfixString("<<");
    case kShiftRight: return InfixString(">>");
    case kXor: return InfixString("^");
    case kAbs: return CallString("ABS");
    case kCeiling: return CallString("CEILING");
    case kFloor: return CallString("FLOOR");
    case kMod: return CallString("MOD");
    case kPower: return CallString("POWER");
    case kRandom: return CallString("RANDOM");
    case kRound: return CallString("ROUND");
    case kSign: return CallString("SIGN");
    case kTruncate: return CallString("TRUNCATE");
    case kHex: return CallString("HEX");
    default: return CallString(OperatorName(Operator()));
  }
}
