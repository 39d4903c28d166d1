// Aggregate accumulators.
#include "sqlengine/sql/expression/expr_node_aggregated.h"

#include <limits>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"

namespace {

using namespace tessel_op;
using D = TTesselDataType;
using R = TTesselCompareResult;

// A running sum of integers of every width takes LargeInt, so a total of
// 32-bit amounts, signed or not, never stops at their own limit; one beyond
// 64 bits is refused.
void AddToSum(TTesselVariant& sum, TTesselVariant& value, std::uint8_t op) {
  // Widened before the null test, so that the very first value already starts the sum as LargeInt.
  // The conversion changes the caller's value in place.
  if (IsIntegerDataType(value.DataType())) value.ConvertTo(D::bdtLargeInt);
  if (sum.IsNull()) {
    sum.Assign(value, true);
    return;
  }
  // Only an arithmetic error is turned into the engine's overflow error, which names the aggregate
  // and the sum's type; other exceptions pass through.
  try {
    sum.Add(value);
  } catch (const EArithmeticError&) {
    throw ETesselException(kIntegerOverflow30122,
                           {OperatorName(op), std::string(FieldTypeDisplayName(DataTypeToFieldType(sum.DataType())))});
  }
}

}  // namespace

TTesselExprNodeAggregated::TTesselExprNodeAggregated() : TTesselExprNode(kCountStar), distinct_(false) {}

TTesselExprNodeAggregated::TTesselExprNodeAggregated(std::uint8_t op, std::unique_ptr<TTesselExprNode> argument,
                                                     bool distinct)
    : TTesselExprNode(op), distinct_(distinct) {
  // Without an argument the node simply has no child. With DISTINCT that is reported by
  // ResetAggregates, otherwise by the first row accumulated.
  if (argument != nullptr) AddChild(std::move(argument));
}

// Clears the state that UseState last selected; the states of other groups are left alone.
void TTesselExprNodeAggregated::ResetAggregates() {
  state_->count = 0;
  state_->value.Clear(D::bdtNone);
  state_->sum.Clear(D::bdtNone);
  state_->integer_sum = 0;
  state_->has_integer_sum = false;
  state_->seen.clear();
  state_->seen_images.clear();
  if (distinct_ && ChildCount() == 0) throw ETesselException(kDistinctNoArgument11338);
}

// A true answer also records the value, so this is called once per row, after the null and type
// tests.
bool TTesselExprNodeAggregated::IsNew(const TTesselVariant& value) {
  if (!distinct_) return true;
  // Most rows repeat a value met before: the same type and bytes compare
  // the same, and cost one hash look-up. Any other value is judged by the
  // comparison, which also takes 1 and 1.0, or 0 and -0, as one.
  image_.assign(1, static_cast<char>(value.DataType()));
  // The leading type byte keeps equal bytes of different types apart; a value without data is
  // known by its type alone.
  if (value.Data() != nullptr) image_.append(reinterpret_cast<const char*>(value.Data()), value.DataSize());
  if (state_->seen_images.contains(image_)) return false;
  // lower_bound gives the first seen value not less than this one, so the two are equal unless
  // this one is less. With 1 and 3 seen, 2 lands on 3 and is new, while 3 lands on itself and is
  // not.
  const auto at = state_->seen.lower_bound(value);
  const bool is_new = at == state_->seen.end() || TValueOrder()(value, *at);
  if (is_new) {
    auto copy = std::make_unique<TTesselVariant>();
    copy->Assign(value, true);
    state_->seen.insert(at, std::move(copy));
  }
  // Remembered even when the comparison found an equal value: after 1, the first 1.0 costs a
  // comparison, the next one only a hash look-up.
  state_->seen_images.insert(image_);
  return is_new;
}

void TTesselExprNodeAggregated::AddCount(std::int32_t row_weight) {
  // Added in 64 bits, so that 2147483647 + 1 is caught by the test instead of overflowing; the
  // stored count is unchanged when this throws.
  const std::int64_t count = static_cast<std::int64_t>(state_->count) + row_weight;
  if (count > std::numeric_limits<std::int32_t>::max()) {
    throw ETesselException(kIntegerOverflow30122, {OperatorName(Operator()), "Integer"});
  }
  state_->count = static_cast<std::int32_t>(count);
}

void TTesselExprNodeAggregated::AccumulateAggregates(std::int32_t row_weight) {
  if (Operator() == kCountStar) {
    AddCount(row_weight);
    return;
  }
  if (ChildCount() == 0) throw ETesselException(kDistinctNoArgument11338);
  // A copy of its own, because the child's value is overwritten by its next evaluation and
  // AddToSum may convert work_ in place.
  work_.Assign(Child(0).Evaluate(), true);
  // An untyped null takes the argument's type, so that MIN or MAX over nulls alone still yields a
  // null of that type.
  if (work_.IsNull() && work_.DataType() == D::bdtNone) work_.Clear(FieldTypeToDataType(Child(0).GetFieldType()));
  switch (Operator()) {
    case kSum:
      if (work_.IsNull()) return;
      if (!work_.IsNumeric()) throw ETesselException(kSumNotNumeric30132, {"SUM"});
      if (IsNew(work_)) AddToSum(state_->value, work_, Operator());
      return;
    case kAvg:
      if (work_.IsNull()) return;
      if (!work_.IsNumeric()) throw ETesselException(kAvgNotNumeric30133, {"AVG"});
      if (!IsNew(work_)) return;
      if (work_.IsInteger()) {
        state_->integer_sum += work_.GetAsLargeInt();
        state_->has_integer_sum = true;
      } else {
        AddToSum(state_->sum, work_, Operator());
      }
      AddCount(row_weight);
      return;
    case kMin: case kMax: {
      TTesselVariant& extreme = state_->value;
      // A null is stored too when nothing better is there: MIN over null, 5, 3 holds null, then 5,
      // then 3. DISTINCT is not consulted, as a repeated value cannot move an extreme.
      if (extreme.IsNull()) {
        extreme.Assign(work_, true);
        return;
      }
      if (work_.IsNull()) return;
      const R wanted = Operator() == kMin ? R::crLess : R::crGreater;
      // Only a strictly better value replaces the extreme, so of texts differing only in case the
      // first one met stays.
      if (work_.Compare(extreme, true, true, false) == wanted) extreme.Assign(work_, true);
      return;
    }
    case kCount:
      if (!work_.IsNull() && IsNew(work_)) AddCount(row_weight);
      return;
    default:
      throw ETesselException(kAggregateUnknownOperator30134, {OperatorName(Operator())});
  }
}

TTesselVariant& TTesselExprNodeAggregated::Evaluate() {
  switch (Operator()) {
    case kAvg: {
      // Copied, because the Add and Divide below change value_ and must leave the running sum
      // intact.
      value_.Assign(state_->sum, true);
      if (state_->has_integer_sum) {
        if (value_.IsNull()) {
          // The mean of 64-bit values fits 64 bits again.
          value_.Clear(D::bdtLargeInt);
          // Division truncates toward zero: 7 over 2 rows gives 3, and -7 gives -3.
          value_.SetAsLargeInt(static_cast<std::int64_t>(state_->integer_sum / state_->count));
          return value_;
        }
        // Integers and other values were both met, so the two sums are joined before dividing: 1,
        // 2 and 0.5 give (0.5 + 3) / 3.
        TTesselVariant integers(D::bdtExtended);
        integers.SetAsExtended(static_cast<long double>(state_->integer_sum));
        value_.Add(integers);
      }
      // No value was accumulated, so the null is returned before a division by a zero count.
      if (value_.IsNull()) return value_;
      TTesselVariant divisor(D::bdtInteger);
      divisor.SetAsInteger(state_->count);
      value_.Divide(divisor);
      return value_;
    }
    case kCount: case kCountStar:
      value_.Clear(D::bdtInteger);
      value_.SetAsInteger(state_->count);
      return value_;
    default:
      // Borrowed: the state keeps its running value for further rows.
      value_.Assign(state_->value, false);
      return value_;
  }
}

TTesselFieldType TTesselExprNodeAggregated::GetFieldType() {
  using F = TTesselFieldType;
  if (Operator() == kCount || Operator() == kCountStar) return F::aftInteger;
  if (ChildCount() == 0) return kNoFieldType;
  const F argument = Child(0).GetFieldType();
  if (Operator() == kAvg) {
    // An integer mean is exact in LargeInt (the dialect truncates it); a
    // double would round means beyond 2^53.
    return IsIntegerDataType(FieldTypeToDataType(argument)) ? F::aftLargeInt : F::aftDouble;
  }
  if (Operator() == kSum) {
    const bool floating = argument == F::aftSingle || argument == F::aftDouble || argument == F::aftExtended ||
                          argument == F::aftCurrency;
    // Every other argument type reports LargeInt, matching the widening in AddToSum.
    return floating ? argument : F::aftLargeInt;
  }
  return argument;
}

std::string TTesselExprNodeAggregated::ToString() const {
  if (Operator() == kCountStar) return "COUNT(*)";
  std::string out(OperatorName(Operator()));
  out += distinct_ ? "(DISTINCT " : "(";
  return out + (ChildCount() > 0 ? Child(0).ToString() : std::string()) + ")";
}
