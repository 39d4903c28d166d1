// TTesselExprNodeArithmetic: + (n-ary; subtraction is the addition of a
// negation), unary -, *, /, the bitwise operators and the mathematical
// functions. The operations themselves are the value type's; this node
// adds the rules the value type leaves to its callers:
//   - a null operand of +, unary -, * or / makes the result null (the value
//     type's "null + x is x" is kept for the SUM accumulator alone), and so
//     does a null value or number of decimals of ROUND and TRUNCATE (where
//     the value type raises 30016);
//   - +, - and * between integer values raise 30122 when the result leaves
//     the range of their common type, instead of wrapping, the narrow types
//     (ShortInt, SmallInt, Byte, Word) included: SHORTINT 127 + 3 is
//     refused, as a SMALLINT column could not hold it;
//   - unary - of an unsigned integer gives the signed type of the next
//     width (value_convert.h: NegatedIntegerType), so a Word column less
//     40 is negative rather than 65536 less; of a date, the Integer of
//     its negated day number;
//   - a negation the parser marks as written "a - b" is a subtraction:
//     of two dates the Integer number of days between them, of two dates
//     or time stamps (one at least a time stamp) the Double number of days
//     with the time as its fraction, of two times the Integer number of
//     milliseconds (so that b + (a - b) is a again, an integer meeting a
//     date as days and a time as milliseconds), of a time from a date or
//     time stamp the time stamp that much earlier; zero and negative
//     differences included. Of two integers it is their difference in the
//     type their sum with the negation would have; of a float, currency,
//     date or text less an integer, the addition of the integer's negation
//     taken as a LargeInt (the subtrahend's own type cannot always hold
//     it). Any other subtraction is the addition of the negation, and its
//     errors name "-";
//   - a time stamp plus a time is a time stamp (the common type of the
//     two, a time, would drop the day);
//   - division of integers truncates (7 / 2 is 3), by zero raises 30128.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_ARITHMETIC_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_ARITHMETIC_H

#include <string_view>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeArithmetic : public TTesselExprNode {
 public:
  explicit TTesselExprNodeArithmetic(std::uint8_t op) : TTesselExprNode(op) {}

  // 30121 for an operator it does not evaluate. ABS of the most negative
  // value of a signed type raises 30122, as unary - does; any other failure
  // of the value type's arithmetic (MOD by zero, a floating result beyond
  // its type) raises 30125 naming the operator.
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override;
  // HEX: two digits per byte of the argument, plus its prefix; otherwise
  // the base rule.
  std::int32_t GetSize() override;
  std::string ToString() const override;

  // Marks a negation as the right operand of a written "-".
  void MarkSubtraction() { subtraction_ = true; }

 private:
  // Value := Value op other, for + and *, null and overflow rules applied;
  // `name` is the operator an overflow names.
  void Combine(const TTesselVariant& other, std::string_view name);
  // Value := Value - the operand of `negation`, a child marked as
  // subtraction.
  void Subtract(TTesselExprNodeArithmetic& negation);
  void IntegerDifference(const TTesselVariant& subtrahend);
  // Value := the difference of two dates, time stamps or times.
  void DateTimeDifference(const TTesselVariant& subtrahend);
  // The negation node's own value: `operand` negated under its rules.
  TTesselVariant& NegationOf(const TTesselVariant& operand);
  // The child at `index` when it is a negation marked as subtraction.
  TTesselExprNodeArithmetic* SubtractionAt(std::int32_t index) const;
  TTesselFieldType SumFieldType();
  TTesselVariant& EvaluateOperation();
  // 30122 when Value is the most negative value of a signed type, whose
  // negation that type cannot hold.
  void RefuseMostNegative() const;
  // Value := -Value and Value := |Value|, under that rule.
  void Negate();
  void Abs();
  [[noreturn]] void RaiseOverflow(TTesselDataType type) const;
  [[noreturn]] void RaiseOverflow(TTesselDataType type, std::string_view name) const;
  // The second child's value copied into the work value, for the value
  // type's operations that convert their operand in place.
  TTesselVariant* SecondOperand();

  TTesselVariant work_;  // the operand of MOD, POWER, ROUND, TRUNCATE, RANDOM
  bool subtraction_ = false;  // a negation written as "a - b"; set by the parser
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_ARITHMETIC_H
