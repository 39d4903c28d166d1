// TTesselExprNodeStringFunction: || (n-ary), UPPER, LOWER, TRIM, LTRIM,
// RTRIM, LENGTH, POSITION and SUBSTRING. Non-text arguments are read as
// Varchar. An empty text result is null (the value type stores no empty
// text), so TRIM of blanks gives null; LENGTH(NULL) and POSITION with a
// null argument give 0. A null operand of || makes the result null.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_STRING_FUNCTION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_STRING_FUNCTION_H

#include <span>
#include <vector>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeStringFunction : public TTesselExprNode {
 public:
  explicit TTesselExprNodeStringFunction(std::uint8_t op) : TTesselExprNode(op) {}

  // 30131 for an operator it does not know.
  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override;
  std::int32_t GetSize() override;
  std::string ToString() const override;

 private:
  // Value := the first child's value, as text.
  void LoadText();
  void Concatenate();
  // The type of each child, in order.
  std::vector<TTesselFieldType> ChildFieldTypes();
  // Whether a concatenation of parts of these types has a memo part.
  static bool IsConcatOfMemo(std::span<const TTesselFieldType> parts);
  void ChangeCase(bool upper);
  void Trim(bool start, bool end);
  void Length();
  void Position();
  void Substring();

  TTesselVariant work_;  // LENGTH's and POSITION's arguments
  TTesselVariant work2_;
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_STRING_FUNCTION_H
