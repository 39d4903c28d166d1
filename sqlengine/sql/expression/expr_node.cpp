// The node base: child handling, the defaults of the virtual operations and
// the result-type and text-size rules that nodes without their own share.
#include "sqlengine/sql/expression/expr_node.h"

#include <new>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

constexpr std::int32_t kVaryingTextSize = 7000;  // a varying text of unknown length

}  // namespace

// Codes without a case here, such as IN, BETWEEN or CAST, come out as "unknown", so a node that
// relies on the base ToString with such a code prints as "unknown(a, b)".
std::string_view OperatorName(std::uint8_t op) {
  using namespace tessel_op;
  switch (op) {
    case kEqual: return "=";
    case kNotEqual: return "<>";
    case kGreater: return ">";
    case kLess: return "<";
    case kGreaterOrEqual: return ">=";
    case kLessOrEqual: return "<=";
    case kNot: return "NOT";
    case kAnd: return "AND";
    case kOr: return "OR";
    case kLike: return "LIKE";
    case kNotLike: return "NOT LIKE";
    case kIsNullFunction: return "ISNULL";
    case kIsNull: return "IS NULL";
    case kIsNotNull: return "IS NOT NULL";
    case kAdd: return "+";
    case kNegate: return "-";
    case kMultiply: return "*";
    case kDivide: return "/";
    case kConcat: return "||";
    case kUpper: return "UPPER";
    case kLower: return "LOWER";
    case kTrim: return "TRIM";
    case kLTrim: return "LTRIM";
    case kRTrim: return "RTRIM";
    case kSum: return "SUM";
    case kAvg: return "AVG";
    case kMin: return "MIN";
    case kMax: return "MAX";
    case kCount: return "COUNT";
    case kCountStar: return "COUNT(*)";
    default: return "unknown";
  }
}

std::string JoinText(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

// The subtree is drained through one work list. Each node is stripped of its children before it is
// destroyed, so its own destructor finds an empty list and goes no deeper.
TTesselExprNode::~TTesselExprNode() {
  std::vector<std::unique_ptr<TTesselExprNode>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<TTesselExprNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children_) {
      try {
        pending.push_back(std::move(child));
      } catch (const std::bad_alloc&) {
        // No room to keep it for later (the push left it in place): it goes
        // now, its own children by recursion. A destructor must not throw.
        child.reset();
      }
    }
    // The slots hold only null pointers by now. If they stayed, the node's own destructor would
    // take them as its work list and follow a null node.
    node->children_.clear();
  }
}

void TTesselExprNode::Prepare() {
  for (auto& child : children_) child->Prepare();
}

// A node without children answers false; the true comes from an aggregate node's override, and the
// search stops at the first one found.
bool TTesselExprNode::HasAggregate() const {
  for (const auto& child : children_) {
    if (child->HasAggregate()) return true;
  }
  return false;
}

bool TTesselExprNode::HasCountStar() const {
  for (const auto& child : children_) {
    if (child->HasCountStar()) return true;
  }
  return false;
}

// This passes through ordinary nodes to reach aggregates below them, as in SUM(a) + 1. An
// aggregate node overrides it without calling the base, so the walk ends there.
// AccumulateAggregates works the same way.
void TTesselExprNode::ResetAggregates() {
  for (auto& child : children_) child->ResetAggregates();
}

void TTesselExprNode::AccumulateAggregates(std::int32_t row_weight) {
  for (auto& child : children_) child->AccumulateAggregates(row_weight);
}

void TTesselExprNode::BindToCursor(TTesselCursor* cursor) {
  for (auto& child : children_) child->BindToCursor(cursor);
}

void TTesselExprNode::SetRecordBuffer(std::uint8_t* record_buffer) {
  for (auto& child : children_) child->SetRecordBuffer(record_buffer);
}

TTesselFieldType TTesselExprNode::GetFieldType() { return CommonChildFieldType({}); }

// Folds the types pairwise, so for a, b, c the result is common(common(a, b), c). With two known
// types and three children only the third child is asked.
TTesselFieldType TTesselExprNode::CommonChildFieldType(std::span<const TTesselFieldType> known) {
  TTesselFieldType type = TTesselFieldType{};
  for (std::size_t i = 0; i < children_.size(); ++i) {
    const TTesselFieldType child = i < known.size() ? known[i] : children_[i]->GetFieldType();
    // The first child's type is taken as it is, because the starting value of `type` is also the
    // mark for "no common type", and the loop stops on that mark.
    type = i == 0 ? child : CommonFieldType(type, child);
    if (type == TTesselFieldType{}) break;
  }
  // A node without children also ends here, since the loop never runs for it.
  if (type == TTesselFieldType{}) throw ETesselException(kNoCommonType30283);
  return type;
}

// The result type decides first, so a node whose children have no common type raises the
// GetFieldType exception here too.
std::int32_t TTesselExprNode::GetSize() {
  using namespace tessel_op;
  const TTesselDataType own = FieldTypeToDataType(GetFieldType());
  if (!IsTextDataType(own)) return 0;
  switch (operator_) {
    case kMin: case kMax: {
      // One of the argument's values: the argument's size, so that a sort
      // or a column over the result is no wider than the column read.
      const std::int32_t argument = children_.empty() ? 0 : children_.front()->GetSize();
      return argument > 0 ? argument : kVaryingTextSize;
    }
    case kAdd: {
      // A text plus numbers or dates joins their texts: as wide as its
      // parts, so that the result stays a key DISTINCT and ORDER BY can hold.
      std::int32_t size = 0;
      for (auto& child : children_) {
        const TTesselFieldType type = child->GetFieldType();
        if (IsTextDataType(FieldTypeToDataType(type))) {
          const std::int32_t child_size = child->GetSize();
          // A text child without a known size counts as a full varying text. A text of 20 plus a
          // value whose text takes 11 gives 31.
          size += child_size <= 0 ? kVaryingTextSize : child_size;
        } else {
          size += TextWidthOf(type);
        }
      }
      return size;
    }
    case kConcat: case kCast: {
      std::int32_t size = 0;
      for (auto& child : children_) {
        // The type tested is the whole result's, not the child's. A varying result takes 7000 for
        // each child whatever its real size, so two children give 14000; otherwise sizes are
        // added, and a part of 10 with one of unknown size gives 265.
        if (own == TTesselDataType::bdtVarchar || own == TTesselDataType::bdtWideVarchar) {
          size += kVaryingTextSize;
        } else {
          const std::int32_t child_size = child->GetSize();
          size += child_size <= 0 ? kUnknownTextSize : child_size;
        }
      }
      return size;
    }
    default:
      // Zero stands for a size not known here, not for an empty text; the cases above replace a
      // child's 0 with a fallback.
      return 0;
  }
}

std::int32_t TTesselExprNode::TextWidthOf(TTesselFieldType type) {
  const std::int32_t length = MaxTextLength(FieldTypeToDataType(type));
  return length > 0 ? length : kUnknownTextSize;
}

// REQUIRES: 0 <= index < ChildCount(). The caller becomes the owner.
std::unique_ptr<TTesselExprNode> TTesselExprNode::TakeChild(std::int32_t index) {
  auto it = children_.begin() + index;
  // Moved out before the erase, which would otherwise destroy the child along with its slot.
  std::unique_ptr<TTesselExprNode> child = std::move(*it);
  children_.erase(it);
  return child;
}

// Compares addresses, so neither an equal tree held elsewhere nor a grandchild is found.
std::int32_t TTesselExprNode::IndexOfChild(const TTesselExprNode* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::string TTesselExprNode::ToString() const { return CallString(OperatorName(operator_)); }

// The parentheses stay with a single child, giving "(a)", so nesting can be read without knowing
// operator precedence.
std::string TTesselExprNode::InfixString(std::string_view op) const {
  std::string out = "(";
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (i > 0) {
      out += ' ';
      out += op;
      out += ' ';
    }
    out += children_[i]->ToString();
  }
  return out + ")";
}

std::string TTesselExprNode::CallString(std::string_view name) const {
  std::string out(name);
  out += '(';
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (i > 0) out += ", ";
    out += children_[i]->ToString();
  }
  return out + ")";
}
