// TTesselExprNodeArithmetic: + (n-ary; subtraction is the addition of a
// negation), unary -, *, /, the bitwise operators and the mathematical
// functions. The operations themselves are the value type's; this node
// adds the rules the value type leaves to its callers:
//   - a null operand of +, unary -, * or / makes the result null (the value
//     type's "null + x is x" is kept for the SUM accumulator alone), and so
//     does a null value or number of decimals of ROUND and TRUNCATE (where
//     the value type raises 30016);
//   - +, - and * between integer values raise 30122 when the result leaves
//     the range of their common type, instead of wrapping;
//   - unary - of an unsigned integer gives the signed type of the next
//     width (value_convert.h: NegatedIntegerType), so a Word column less
//     40 is negative rather than 65536 less; of a date, the Integer of
//     its negated day number, so d1 - d2 is a date again;
//   - division of integers truncates (7 / 2 is 3), by zero raises 30128.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_ARITHMETIC_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_ARITHMETIC_H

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

 private:
  // Value := Value op other, for + and *, null and overflow rules applied.
  void Combine(const TTesselVariant& other);
  TTesselVariant& EvaluateOperation();
  // 30122 when Value is the most negative value of a signed type, whose
  // negation that type cannot hold.
  void RefuseMostNegative() const;
  // Value := -Value and Value := |Value|, under that rule.
  void Negate();
  void Abs();
  [[noreturn]] void RaiseOverflow(TTesselDataType type) const;
  // The second child's value copied into the work value, for the value
  // type's operations that convert their operand in place.
  TTesselVariant* SecondOperand();

  TTesselVariant work_;  // the operand of MOD, POWER, ROUND, TRUNCATE, RANDOM
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_ARITHMETIC_H
