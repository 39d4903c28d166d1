// Sub-query nodes.
#include "sqlengine/sql/expression/expr_node_sub_query.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/value/field_types.h"

#include <cstring>

// A null operand leaves the node without children. For IN, Evaluate then raises 10850, and
// ToString must not be called because it reads Child(0).
TTesselExprNodeSubQuery::TTesselExprNodeSubQuery(TTesselSubQueryKind kind, std::string text,
                                                 std::unique_ptr<TTesselExprNode> operand, bool negated)
    : TTesselExprNode(tessel_op::kNone), kind_(kind), text_(std::move(text)), negated_(negated) {
  if (operand != nullptr) AddChild(std::move(operand));
}

namespace {

// A value as compared by IN: a text is its characters, without the buffer
// behind its terminator; a zero of a floating type is the bytes of 0, since
// -0 compares the same.
std::string_view ImageOf(const TTesselVariant& value) {
  // Static, because the returned view may point at it after the function has returned.
  static constexpr char kZeros[TTesselVariant::kInlineSize] = {};
  const auto* data = reinterpret_cast<const char*>(value.Data());
  std::size_t size = static_cast<std::size_t>(value.DataSize());
  // The search for the terminator stops at the data size, so a text that fills its buffer without
  // one is still read within bounds. Wide texts keep all their bytes.
  if (IsTextDataType(value.DataType()) && !IsWideTextDataType(value.DataType())) size = strnlen(data, size);
  if (IsFloatingZero(value.DataType(), data)) data = kZeros;
  return std::string_view(data, size);
}

// An integer column's stored value (REQUIRES: an integer type).
std::int64_t StoredInteger(const std::uint8_t* data, TTesselDataType type) {
  // Each width is widened by its own signedness: the bytes FF give -1 as bdtShortInt but 255 as
  // bdtByte. Types not listed are read as eight bytes.
  switch (type) {
    case TTesselDataType::bdtShortInt: return LoadUnaligned<std::int8_t>(data);
    case TTesselDataType::bdtSmallInt: return LoadUnaligned<std::int16_t>(data);
    case TTesselDataType::bdtInteger: return LoadUnaligned<std::int32_t>(data);
    case TTesselDataType::bdtByte: return LoadUnaligned<std::uint8_t>(data);
    case TTesselDataType::bdtWord: return LoadUnaligned<std::uint16_t>(data);
    case TTesselDataType::bdtCardinal: return LoadUnaligned<std::uint32_t>(data);
    default: return LoadUnaligned<std::int64_t>(data);
  }
}

}  // namespace

std::size_t TTesselExprNodeSubQuery::TIntegerSet::SlotOf(std::int64_t value) const {
  // The product's high bits depend on the most input bits, so they are folded into the low half,
  // the part the mask keeps. The mask picks a valid slot only while the slot count is a nonzero
  // power of two.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  const std::uint64_t hash = static_cast<std::uint64_t>(value) * kMultiplier;
  return static_cast<std::size_t>(hash ^ (hash >> 32)) & (values_.size() - 1);
}

// A value's slot depends on the slot count, so every used value is inserted again after doubling.
// count_ restarts at 0 because Insert counts them anew. Insert cannot call back into Grow here: 8
// values from 16 slots go into 32.
void TTesselExprNodeSubQuery::TIntegerSet::Grow() {
  std::vector<std::int64_t> values;
  values.swap(values_);
  std::vector<std::uint8_t> used;
  used.swap(used_);
  values_.assign(values.empty() ? 16 : values.size() * 2, 0);
  used_.assign(values_.size(), 0);
  count_ = 0;
  for (std::size_t slot = 0; slot < values.size(); ++slot) {
    if (used[slot] != 0) Insert(values[slot]);
  }
}

void TTesselExprNodeSubQuery::TIntegerSet::Insert(std::int64_t value) {
  // Growing comes before probing, so a free slot is there to end the loop. With 16 slots the
  // eighth value still fits (16 > 16 is false) and the ninth doubles the table (18 > 16). The
  // first insert finds no slots at all and makes 16.
  if ((count_ + 1) * 2 > values_.size()) Grow();
  const std::size_t mask = values_.size() - 1;
  std::size_t slot = SlotOf(value);
  for (; used_[slot] != 0; slot = (slot + 1) & mask) {
    if (values_[slot] == value) return;
  }
  values_[slot] = value;
  used_[slot] = 1;
  ++count_;
}

bool TTesselExprNodeSubQuery::TIntegerSet::Contains(std::int64_t value) const {
  // Also guards the table that has no slots yet, where the mask would wrap round and the first
  // probe would read outside the vector.
  if (count_ == 0) return false;
  const std::size_t mask = values_.size() - 1;
  // The first unused slot ends the search. This holds because values are never removed singly: a
  // removal would leave a gap that hides values placed further along.
  for (std::size_t slot = SlotOf(value); used_[slot] != 0; slot = (slot + 1) & mask) {
    if (values_[slot] == value) return true;
  }
  return false;
}

void TTesselExprNodeSubQuery::RunOnce() {
  // Tested before evaluated_ is set, so a node that failed here can still run once SetRunner has
  // given it a runner.
  if (runner_ == nullptr) throw ETesselException(kSubqueryNotAvailable30064);
  evaluated_ = true;
  std::int64_t rows = 0;
  switch (kind_) {
    case TTesselSubQueryKind::kScalar:
      // The second row is enough to know that there are too many, so the run stops there, however
      // long the result is.
      runner_->Run(text_, [&](const TTesselVariant& value) {
        if (++rows == 1) value_.Assign(value, true);
        return rows < 2;
      });
      if (rows == 0) throw ETesselException(kSubqueryNoRows10848);
      if (rows > 1) throw ETesselException(kSubqueryManyRows10849);
      return;
    case TTesselSubQueryKind::kExists:
      runner_->Run(text_, [&](const TTesselVariant&) {
        ++rows;
        // One row settles the question, so rows ends as 0 or 1. NOT is applied below, before the
        // value is kept.
        return false;
      });
      value_.Clear(TTesselDataType::bdtBoolean);
      value_.SetAsBoolean((rows > 0) != negated_);
      return;
    case TTesselSubQueryKind::kIn:
      runner_->Run(text_, [&](const TTesselVariant& value) {
        // The first row fixes the type, even when its value is null. Later rows do not change it.
        if (in_type_ == TTesselDataType::bdtNone) {
          in_type_ = value.DataType();
          in_integer_ = IsIntegerDataType(in_type_);
        }
        // Null rows are neither kept nor counted. A sub-query that yields only nulls therefore
        // acts as an empty one: IN gives false and NOT IN gives true.
        if (value.IsNull()) return true;
        ++in_count_;
        if (in_integer_ && IsIntegerDataType(value.DataType())) {
          in_integers_.Insert(value.GetAsLargeInt());
        } else {
          in_values_.emplace(ImageOf(value));
        }
        return true;
      });
      return;
  }
}

TTesselVariant& TTesselExprNodeSubQuery::Evaluate() {
  if (kind_ != TTesselSubQueryKind::kIn) {
    if (!evaluated_) RunOnce();
    return value_;
  }
  if (ChildCount() == 0) throw ETesselException(kSubqueryNoOperand10850);
  // Unlike the other two kinds, IN evaluates its operand on every call and only the set of values
  // is kept. NOT is applied to each answer, since the set itself is stored without it.
  const TTesselVariant& operand = Child(0).Evaluate();
  value_.Clear(TTesselDataType::bdtBoolean);
  if (operand.IsNull()) return value_;
  if (!evaluated_) RunOnce();
  value_.SetAsBoolean(Contains(operand) != negated_);
  return value_;
}

bool TTesselExprNodeSubQuery::Contains(const TTesselVariant& operand) {
  // With no values kept, in_type_ may still be bdtNone, which leaves no type to convert the
  // operand to.
  if (in_count_ == 0) return false;
  // Integers by value: the same number stored in another width is found.
  if (in_integer_ && IsIntegerDataType(operand.DataType())) return in_integers_.Contains(operand.GetAsLargeInt());
  // An integer operand against an integer column was answered above, so equal types here mean
  // images built by the same rule. They can be looked up without a conversion.
  if (operand.DataType() == in_type_) return in_values_.count(ImageOf(operand)) > 0;
  // A value the column's type cannot hold matches none of its values, and
  // neither does one the conversion changed (1.5 cut to the integer 1): the
  // two are compared as "=" compares them, in their common type.
  operand_.Assign(operand, true);
  try {
    operand_.ConvertTo(in_type_);
  } catch (const ETesselException&) {
    return false;
  }
  if (operand.Compare(operand_, false, false, false) != TTesselCompareResult::crSame) return false;
  if (in_integer_) return in_integers_.Contains(operand_.GetAsLargeInt());
  return in_values_.count(ImageOf(operand_)) > 0;
}

// Answers for the bytes of a record directly. Integers and narrow texts skip building a variant;
// their lookup keys must match what RunOnce stored, so a change to ImageOf has to be repeated
// here. Other types go through Contains.
bool TTesselExprNodeSubQuery::ContainsStored(const std::uint8_t* data, TTesselDataType type, std::int32_t size) {
  if (!evaluated_) RunOnce();
  if (in_count_ == 0) return false;
  if (in_integer_ && IsIntegerDataType(type)) return in_integers_.Contains(StoredInteger(data, type));
  if (type == in_type_ && (type == TTesselDataType::bdtChar || type == TTesselDataType::bdtVarchar)) {
    const auto* chars = reinterpret_cast<const char*>(data);
    return in_values_.count(std::string_view(chars, strnlen(chars, static_cast<std::size_t>(size)))) > 0;
  }
  stored_.SetBuffer(data, size, false, type);
  return Contains(stored_);
}

TTesselFieldType TTesselExprNodeSubQuery::GetFieldType() {
  if (kind_ == TTesselSubQueryKind::kScalar) {
    // The type is that of the value: the statement runs now, once.
    if (!evaluated_ && runner_ != nullptr) RunOnce();
    // Without a runner nothing has been evaluated and the value has no type, so the base class
    // answers.
    if (value_.DataType() == TTesselDataType::bdtNone) return TTesselExprNode::GetFieldType();
    return DataTypeToFieldType(value_.DataType());
  }
  return TTesselFieldType::aftBoolean;
}

std::int32_t TTesselExprNodeSubQuery::GetSize() {
  if (kind_ != TTesselSubQueryKind::kScalar) return 0;
  if (!evaluated_ && runner_ != nullptr) RunOnce();
  if (value_.IsNull() || !value_.IsText()) return 0;
  return value_.GetTextLength();
}

std::string TTesselExprNodeSubQuery::ToString() const {
  const std::string query = JoinText({"(", text_, ")"});
  switch (kind_) {
    case TTesselSubQueryKind::kIn:
      return JoinText({"(", Child(0).ToString(), negated_ ? " NOT IN " : " IN ", query, ")"});
    case TTesselSubQueryKind::kExists: return JoinText({negated_ ? "NOT EXISTS " : "EXISTS ", query});
    default: return query;
  }
}
