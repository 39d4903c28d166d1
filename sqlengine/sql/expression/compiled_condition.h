// TTesselCompiledCondition: a flat form of the conditions the application
// runs over many rows (a comparison of a field with a constant, or an AND
// list of them), checked straight on the record buffer: each check knows
// its field's null bit and offset, and its constant is converted once into
// the field's stored form. No engine value is made per row.
//
// Only comparisons whose result the flat check gives exactly are compiled:
// two-valued (DistinctNulls) and whole-value comparisons of a bound field
// with a constant, on integer and Double fields (any operator) and on ANSI
// text fields ("=" and "<>", case counting: texts compare equal only when
// their bytes are equal). An IN (sub-query) of a bound integer or ANSI
// text field is compiled too: the stored value goes to the sub-query
// node's lookup (a null field is not in it, nor out of it: NOT IN fails as
// well). A LIKE or NOT LIKE of a bound ANSI text field with a constant
// ANSI pattern is matched on the stored text (a null field matches neither).
// Anything else leaves the expression to its tree.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_COMPILED_CONDITION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_COMPILED_CONDITION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTesselExprNode;
class TTesselExprNodeSubQuery;

class TTesselCompiledCondition {
 public:
  // The flat form of the tree; null when some part of it cannot be compiled.
  static std::unique_ptr<TTesselCompiledCondition> Compile(TTesselExprNode& root);

  // The condition's value on the record (REQUIRES: a record of the layout
  // of the fields' cursor).
  bool Evaluate(const std::uint8_t* record) const;

 private:
  enum class TKind : std::uint8_t {
    kConstant, kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32, kInt64, kDouble, kText, kIn, kLike
  };
  enum class TCompare : std::uint8_t { kEqual, kNotEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual };

  struct TCheck {
    TKind kind = TKind::kConstant;
    TCompare compare = TCompare::kEqual;  // field compare constant
    bool constant_result = false;         // kConstant: the result for every row
    std::int32_t null_byte = 0;           // the field's null bit
    std::uint8_t null_mask = 0;
    std::int32_t offset = 0;              // the field's data in the record
    std::int32_t size = 0;                // kText, kLike: the field's area
    std::int64_t integer = 0;             // the constant, by kind
    double number = 0;
    std::string text;
    TTesselExprNodeSubQuery* sub_query = nullptr;  // kIn: the node looked up
    std::uint8_t data_type = 0;                    // kIn: the field's (a TTesselDataType)
    bool negated = false;                          // kIn: NOT IN; kLike: NOT LIKE
    bool case_insensitive = false;                 // kLike
  };
  // The check of an IN (sub-query) node, or false when it has none.
  static bool CompileIn(TTesselExprNode& node, TCheck& check);
  // The check of a LIKE node, or false when it cannot be compiled.
  static bool CompileLike(TTesselExprNode& node, TCheck& check);

  static bool Holds(TCompare compare, int order);
  bool Check(const TCheck& check, const std::uint8_t* record) const;

  std::vector<TCheck> checks_;  // all must hold
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_COMPILED_CONDITION_H
