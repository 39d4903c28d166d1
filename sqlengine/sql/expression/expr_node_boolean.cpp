// Boolean operators and predicates.
#include "sqlengine/sql/expression/expr_node_boolean.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sqlengine/sql/expression/expr_node_const.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using R = TTesselCompareResult;
using namespace tessel_op;

// Below this many items a list is compared item by item.
constexpr std::int32_t kInSetItems = 8;

// A constant, or the negation of one ("-3"): its value is the same for
// every row.
bool IsFixedItem(TTesselExprNode& item) {
  if (dynamic_cast<TTesselExprNodeConst*>(&item) != nullptr) return true;
  return item.Operator() == kNegate && item.ChildCount() == 1 &&
         dynamic_cast<TTesselExprNodeConst*>(&item.Child(0)) != nullptr;
}

}  // namespace

TTesselExprNodeBoolean::TTesselExprNodeBoolean(std::uint8_t op, bool case_insensitive) : TTesselExprNode(op) {
  SetCaseInsensitive(case_insensitive);
  value_.Clear(TTesselDataType::bdtBoolean);
}

TTesselVariant& TTesselExprNodeBoolean::SetResult(bool result) {
  value_.Clear(TTesselDataType::bdtBoolean);
  value_.SetAsBoolean(result);
  return value_;
}

TTesselVariant& TTesselExprNodeBoolean::Negated(bool negate) {
  if (negate && !value_.IsNull()) value_.SetAsBoolean(!value_.GetAsBoolean());
  return value_;
}

TTesselVariant& TTesselExprNodeBoolean::Evaluate() {
  switch (Operator()) {
    case kNot: {
      const TTesselVariant& child = Child(0).Evaluate();
      if (child.IsNull()) {
        value_.Clear(TTesselDataType::bdtBoolean);
        return value_;
      }
      return SetResult(!child.GetAsBoolean());
    }
    case kAnd: return EvaluateAnd();
    case kOr: return EvaluateOr();
    case kIn: case kNotIn: EvaluateIn(); return Negated(Operator() == kNotIn);
    case kBetween: case kNotBetween: EvaluateBetween(); return Negated(Operator() == kNotBetween);
    case kLike: case kNotLike: EvaluateLike(); return Negated(Operator() == kNotLike);
    case kIsNull: return SetResult(Child(0).Evaluate().IsNull());
    case kIsNotNull: return SetResult(!Child(0).Evaluate().IsNull());
    case kIsTrue: case kIsFalse: {
      const TTesselVariant& child = Child(0).Evaluate();
      if (child.IsNull()) return SetResult(false);
      return SetResult(child.GetAsBoolean() == (Operator() == kIsTrue));
    }
    default:
      throw ETesselException(kBooleanUnknownOperator30116, {OperatorName(Operator())});
  }
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateAnd() {
  bool unknown = false;
  for (std::int32_t i = 0; i < ChildCount(); ++i) {
    const TTesselVariant& child = Child(i).Evaluate();
    if (child.IsNull()) {
      unknown = true;
    } else if (!child.GetAsBoolean()) {
      return SetResult(false);
    }
  }
  if (unknown) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  return SetResult(true);
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateOr() {
  bool unknown = false;
  for (std::int32_t i = 0; i < ChildCount(); ++i) {
    const TTesselVariant& child = Child(i).Evaluate();
    if (child.IsNull()) {
      unknown = true;
    } else if (child.GetAsBoolean()) {
      return SetResult(true);
    }
  }
  if (unknown) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  return SetResult(false);
}

void TTesselExprNodeBoolean::PrepareInSet() {
  in_set_ = TInSet::kNone;
  if (ChildCount() - 1 < kInSetItems) return;
  std::vector<std::int64_t> integers;
  integers.reserve(static_cast<std::size_t>(ChildCount() - 1));
  for (std::int32_t i = 1; i < ChildCount(); ++i) {
    if (!IsFixedItem(Child(i))) return;
    const TTesselVariant& item = Child(i).Evaluate();
    if (item.IsNull()) continue;
    if (!IsIntegerDataType(item.DataType())) return;
    integers.push_back(item.GetAsLargeInt());
  }
  std::sort(integers.begin(), integers.end());
  in_integers_ = std::move(integers);
  in_set_ = TInSet::kIntegers;
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateIn() {
  const TTesselVariant& tested = Child(0).Evaluate();
  if (tested.IsNull()) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  if (in_set_ == TInSet::kUnknown) PrepareInSet();
  if (in_set_ == TInSet::kIntegers && IsIntegerDataType(tested.DataType())) {
    return SetResult(std::binary_search(in_integers_.begin(), in_integers_.end(), tested.GetAsLargeInt()));
  }
  for (std::int32_t i = 1; i < ChildCount(); ++i) {
    if (tested.Compare(Child(i).Evaluate(), true, true, false) == R::crSame) return SetResult(true);
  }
  return SetResult(false);
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateBetween() {
  const TTesselVariant& tested = Child(0).Evaluate();
  const TTesselVariant& lower = Child(1).Evaluate();
  const TTesselVariant& upper = Child(2).Evaluate();
  if (tested.IsNull() || lower.IsNull() || upper.IsNull()) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  const R from = tested.Compare(lower, true, true, false);
  const R to = tested.Compare(upper, true, true, false);
  return SetResult((from == R::crSame || from == R::crGreater) && (to == R::crSame || to == R::crLess));
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateLike() {
  TTesselVariant text;
  TTesselVariant pattern;
  text.Assign(Child(0).Evaluate(), false);
  pattern.Assign(Child(1).Evaluate(), false);
  if (text.IsNull() || pattern.IsNull()) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  // Two ANSI strings, the usual case, are matched where they are stored,
  // up to their terminators (as GetAsString reads them), without a copy.
  const auto ansi_view = [](const TTesselVariant& value, std::string_view& view) {
    if (value.DataType() != TTesselDataType::bdtChar && value.DataType() != TTesselDataType::bdtVarchar) return false;
    const auto* chars = reinterpret_cast<const char*>(value.Data());
    const std::size_t limit = value.DataSize() > 0 ? static_cast<std::size_t>(value.DataSize() - 1) : 0;
    view = std::string_view(chars, chars == nullptr ? 0 : strnlen(chars, limit));
    return true;
  };
  std::string_view text_view;
  std::string_view pattern_view;
  if (ansi_view(text, text_view) && ansi_view(pattern, pattern_view)) {
    return SetResult(MatchLikePattern(text_view, pattern_view, CaseInsensitive()));
  }
  const TTesselDataType common = CommonDataType(text.DataType(), pattern.DataType());
  if (!IsTextDataType(common)) throw ETesselException(kLikeNotString30120, {"LIKE"});
  if (IsWideTextDataType(common)) {
    return SetResult(MatchLikePatternWide(text.GetAsWideString(), pattern.GetAsWideString(), CaseInsensitive()));
  }
  return SetResult(MatchLikePattern(text.GetAsString(), pattern.GetAsString(), CaseInsensitive()));
}

std::string TTesselExprNodeBoolean::ToString() const {
  switch (Operator()) {
    case kNot: return JoinText({"NOT ", Child(0).ToString()});
    case kAnd: case kOr: return InfixString(OperatorName(Operator()));
    case kIn: case kNotIn: {
      std::string out = JoinText({"(", Child(0).ToString(), Operator() == kIn ? " IN (" : " NOT IN ("});
      for (std::int32_t i = 1; i < ChildCount(); ++i) {
        if (i > 1) out += ", ";
        out += Child(i).ToString();
      }
      return out + "))";
    }
    case kBetween: case kNotBetween:
      return JoinText({"(", Child(0).ToString(), Operator() == kBetween ? " BETWEEN " : " NOT BETWEEN ",
                       Child(1).ToString(), " AND ", Child(2).ToString(), ")"});
    case kIsNull: case kIsNotNull:
      return JoinText({"(", Child(0).ToString(), " ", OperatorName(Operator()), ")"});
    case kIsTrue: return JoinText({"(", Child(0).ToString(), " IS TRUE)"});
    case kIsFalse: return JoinText({"(", Child(0).ToString(), " IS FALSE)"});
    default: return InfixString(OperatorName(Operator()));
  }
}
