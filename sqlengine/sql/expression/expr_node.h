// TTesselExprNode: one node of an expression tree. Every node computes its
// result into a value it owns (Value) and hands it out by reference, so
// evaluating a row rarely allocates; the value is overwritten by the next
// evaluation, and a caller that keeps it longer copies it.
//
// A node owns its children; their order is the operands' order. Field
// nodes bind to a cursor (filters, Locate, storage's key conditions) and
// read a record buffer that storage or the cursor points them at.
//
// Operator codes (OperatorName gives the names used in messages):
//   1-6 = <> > < >= <=          comparison
//   7 NOT, 8 AND (n-ary), 9 OR   boolean
//   10/11 IN / NOT IN list, 12/13 BETWEEN / NOT BETWEEN, 14/15 LIKE / NOT
//   LIKE, 17/18 IS NULL / IS NOT NULL, 19/20 IS TRUE / IS FALSE (truth
//   tests, never null)
//   16 ISNULL function
//   21 + (n-ary), 22 unary -, 23 *, 24 /                   arithmetic
//   25 || (n-ary), 26-30 UPPER LOWER TRIM LTRIM RTRIM, 31 LENGTH,
//   32 POSITION, 33 SUBSTRING                              string functions
//   34-39 SUM AVG MIN MAX COUNT COUNT(*)                   aggregates
//   40-42 CURRENT_TIMESTAMP/_DATE/_TIME, 43 TODATE, 44 TOSTRING, 45-56 the
//   date parts YEAR .. MSECOND                             date functions
//   57-65 ABS CEILING FLOOR MOD POWER RANDOM ROUND SIGN TRUNCATE,
//   66-72 ~ & | << >> ^ HEX                                 arithmetic
//   73 CAST, 74 LASTAUTOINC, 75 TOBLOB
// 0 marks constants, field references and sub-queries.
//
// Thread safety: evaluation changes the nodes' values; one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/variant.h"

class TTesselCursor;

namespace tessel_op {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kEqual = 1;
inline constexpr std::uint8_t kNotEqual = 2;
inline constexpr std::uint8_t kGreater = 3;
inline constexpr std::uint8_t kLess = 4;
inline constexpr std::uint8_t kGreaterOrEqual = 5;
inline constexpr std::uint8_t kLessOrEqual = 6;
inline constexpr std::uint8_t kNot = 7;
inline constexpr std::uint8_t kAnd = 8;
inline constexpr std::uint8_t kOr = 9;
inline constexpr std::uint8_t kIn = 10;
inline constexpr std::uint8_t kNotIn = 11;
inline constexpr std::uint8_t kBetween = 12;
inline constexpr std::uint8_t kNotBetween = 13;
inline constexpr std::uint8_t kLike = 14;
inline constexpr std::uint8_t kNotLike = 15;
inline constexpr std::uint8_t kIsNullFunction = 16;
inline constexpr std::uint8_t kIsNull = 17;
inline constexpr std::uint8_t kIsNotNull = 18;
inline constexpr std::uint8_t kIsTrue = 19;
inline constexpr std::uint8_t kIsFalse = 20;
inline constexpr std::uint8_t kAdd = 21;
inline constexpr std::uint8_t kNegate = 22;
inline constexpr std::uint8_t kMultiply = 23;
inline constexpr std::uint8_t kDivide = 24;
inline constexpr std::uint8_t kConcat = 25;
inline constexpr std::uint8_t kUpper = 26;
inline constexpr std::uint8_t kLower = 27;
inline constexpr std::uint8_t kTrim = 28;
inline constexpr std::uint8_t kLTrim = 29;
inline constexpr std::uint8_t kRTrim = 30;
inline constexpr std::uint8_t kLength = 31;
inline constexpr std::uint8_t kPosition = 32;
inline constexpr std::uint8_t kSubstring = 33;
inline constexpr std::uint8_t kSum = 34;
inline constexpr std::uint8_t kAvg = 35;
inline constexpr std::uint8_t kMin = 36;
inline constexpr std::uint8_t kMax = 37;
inline constexpr std::uint8_t kCount = 38;
inline constexpr std::uint8_t kCountStar = 39;
inline constexpr std::uint8_t kCurrentTimestamp = 40;
inline constexpr std::uint8_t kCurrentDate = 41;
inline constexpr std::uint8_t kCurrentTime = 42;
inline constexpr std::uint8_t kToDate = 43;
inline constexpr std::uint8_t kToString = 44;
inline constexpr std::uint8_t kYear = 45;
inline constexpr std::uint8_t kQuarter = 46;
inline constexpr std::uint8_t kMonth = 47;
inline constexpr std::uint8_t kDay = 48;
inline constexpr std::uint8_t kWeekDay = 49;
inline constexpr std::uint8_t kDayOfWeek = 50;
inline constexpr std::uint8_t kDayName = 51;
inline constexpr std::uint8_t kMonthName = 52;
inline constexpr std::uint8_t kHour = 53;
inline constexpr std::uint8_t kMinute = 54;
inline constexpr std::uint8_t kSecond = 55;
inline constexpr std::uint8_t kMSecond = 56;
inline constexpr std::uint8_t kAbs = 57;
inline constexpr std::uint8_t kCeiling = 58;
inline constexpr std::uint8_t kFloor = 59;
inline constexpr std::uint8_t kMod = 60;
inline constexpr std::uint8_t kPower = 61;
inline constexpr std::uint8_t kRandom = 62;
inline constexpr std::uint8_t kRound = 63;
inline constexpr std::uint8_t kSign = 64;
inline constexpr std::uint8_t kTruncate = 65;
inline constexpr std::uint8_t kBitNot = 66;
inline constexpr std::uint8_t kBitAnd = 67;
inline constexpr std::uint8_t kBitOr = 68;
inline constexpr std::uint8_t kShiftLeft = 69;
inline constexpr std::uint8_t kShiftRight = 70;
inline constexpr std::uint8_t kXor = 71;
inline constexpr std::uint8_t kHex = 72;
inline constexpr std::uint8_t kCast = 73;
inline constexpr std::uint8_t kLastAutoInc = 74;
inline constexpr std::uint8_t kToBlob = 75;
}  // namespace tessel_op

// The name of an operator code in messages; "unknown" for codes without one.
std::string_view OperatorName(std::uint8_t op);

// The pieces one after another (texts of trees and messages).
std::string JoinText(std::initializer_list<std::string_view> pieces);

class TTesselExprNodeBoolean;
class TTesselExprNodeComparison;
class TTesselExprNodeConst;
class TTesselExprNodeField;
class TTesselExprNodeSubQuery;

class TTesselExprNode {
 public:
  explicit TTesselExprNode(std::uint8_t op) : operator_(op) {}
  TTesselExprNode(const TTesselExprNode&) = delete;
  TTesselExprNode& operator=(const TTesselExprNode&) = delete;
  // Frees the subtree level by level, not by recursion: a tree is freed
  // with a stack of constant depth however deep it is.
  virtual ~TTesselExprNode();

  // ---- Virtual operations -----------------------------------------------
  // Base: every child in order.
  virtual void Prepare();
  // The node's result, valid until the next evaluation.
  virtual TTesselVariant& Evaluate() = 0;
  virtual bool HasAggregate() const;
  virtual bool HasCountStar() const;
  virtual void ResetAggregates();
  virtual void AccumulateAggregates(std::int32_t row_weight);
  virtual void BindToCursor(TTesselCursor* cursor);
  virtual void SetRecordBuffer(std::uint8_t* record_buffer);
  // Base: the common field type of the children, left to right; 30283 when
  // there is none.
  virtual TTesselFieldType GetFieldType();
  // Base: the size of a text result (see expr_node.cpp); 0 otherwise.
  virtual std::int32_t GetSize();
  virtual std::int32_t GetPrecision() { return 0; }
  // A compact, fully parenthesised form of the tree, for messages and tests.
  virtual std::string ToString() const;
  // The node as a column reference, a constant, a sub-query, a comparison
  // or a Boolean operation, or null. Every tree walk of planning asks each
  // node this; a virtual call answers at once where a dynamic_cast searches
  // the class tree.
  virtual TTesselExprNodeField* AsField() { return nullptr; }
  virtual TTesselExprNodeConst* AsConst() { return nullptr; }
  virtual TTesselExprNodeSubQuery* AsSubQuery() { return nullptr; }
  virtual TTesselExprNodeComparison* AsComparison() { return nullptr; }
  virtual TTesselExprNodeBoolean* AsBoolean() { return nullptr; }
  const TTesselExprNodeField* AsField() const { return const_cast<TTesselExprNode*>(this)->AsField(); }
  const TTesselExprNodeConst* AsConst() const { return const_cast<TTesselExprNode*>(this)->AsConst(); }

  // ---- Children ------------------------------------------------------------
  std::int32_t ChildCount() const { return static_cast<std::int32_t>(children_.size()); }
  // REQUIRES: 0 <= index < ChildCount().
  TTesselExprNode& Child(std::int32_t index) const { return *children_[static_cast<std::size_t>(index)]; }
  void AddChild(std::unique_ptr<TTesselExprNode> child) { children_.push_back(std::move(child)); }
  // Room for `count` children, for a node that knows how many it gets.
  void ReserveChildren(std::size_t count) { children_.reserve(count); }
  // Takes a child out of the list; the later ones move down.
  std::unique_ptr<TTesselExprNode> TakeChild(std::int32_t index);
  // Takes every child out at once, in order (a long list is split or merged
  // without moving the rest down once per child).
  std::vector<std::unique_ptr<TTesselExprNode>> TakeChildren() {
    std::vector<std::unique_ptr<TTesselExprNode>> taken;
    taken.swap(children_);
    return taken;
  }
  // The index of a direct child; -1 when it is none.
  std::int32_t IndexOfChild(const TTesselExprNode* child) const;

  std::uint8_t Operator() const { return operator_; }
  TTesselVariant& Value() { return value_; }
  bool CaseInsensitive() const { return case_insensitive_; }
  void SetCaseInsensitive(bool value) { case_insensitive_ = value; }
  bool PartialCompare() const { return partial_compare_; }
  void SetPartialCompare(bool value) { partial_compare_ = value; }

 protected:
  // The characters a text part that reports no size of its own (a number,
  // a date) is taken to need.
  static constexpr std::int32_t kUnknownTextSize = 255;
  // The most characters the text of a value of `type` takes (a number's
  // digits and sign, a date in the settings' format); kUnknownTextSize for
  // a type without a bound, the texts among them.
  static std::int32_t TextWidthOf(TTesselFieldType type);
  // The children's operator form: "(a op b op c)", or "op(a, b)" for
  // functions; used by ToString.
  std::string InfixString(std::string_view op) const;
  std::string CallString(std::string_view name) const;
  // The common field type of the children, left to right, as the base
  // GetFieldType gives it; the types of the first children may be given by
  // a caller that has asked for them already, so that no child is asked
  // twice (each asking walks the child's whole subtree).
  TTesselFieldType CommonChildFieldType(std::span<const TTesselFieldType> known);

  TTesselVariant value_;  // the current result

 private:
  std::vector<std::unique_ptr<TTesselExprNode>> children_;
  const std::uint8_t operator_;
  bool case_insensitive_ = false;  // comparisons and LIKE: texts without regard to case
  bool partial_compare_ = false;   // comparisons: texts over the shorter length
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_H
