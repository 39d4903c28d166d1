// Sub-query nodes.
#include "sqlengine/sql/expression/expr_node_sub_query.h"

#include "sqlengine/sql/common/sql_errors.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/field_types.h"

#include <cstring>

TTesselExprNodeSubQuery::TTesselExprNodeSubQuery(TTesselSubQueryKind kind, std::string text,
                                                 std::unique_ptr<TTesselExprNode> operand, bool negated)
    : TTesselExprNode(tessel_op::kNone), kind_(kind), text_(std::move(text)), negated_(negated) {
  if (operand != nullptr) AddChild(std::move(operand));
}

namespace {

// A value as compared by IN: a text is its characters, without the buffer
// behind its terminator.
void ImageOf(const TTesselVariant& value, std::string& image) {
  const auto* data = reinterpret_cast<const char*>(value.Data());
  std::size_t size = static_cast<std::size_t>(value.DataSize());
  if (IsTextDataType(value.DataType()) && !IsWideTextDataType(value.DataType())) size = strnlen(data, size);
  image.assign(data, size);
}

}  // namespace

void TTesselExprNodeSubQuery::RunOnce() {
  if (runner_ == nullptr) throw ETesselException(kSubqueryNotAvailable30064, kMsgSubqueryNotAvailable);
  evaluated_ = true;
  std::int64_t rows = 0;
  switch (kind_) {
    case TTesselSubQueryKind::kScalar:
      runner_->Run(text_, [&](const TTesselVariant& value) {
        if (++rows == 1) value_.Assign(value, true);
        return rows < 2;
      });
      if (rows == 0) throw ETesselException(kSubqueryNoRows10848, kMsgSubqueryNoRows);
      if (rows > 1) throw ETesselException(kSubqueryManyRows10849, kMsgSubqueryManyRows);
      return;
    case TTesselSubQueryKind::kExists:
      runner_->Run(text_, [&](const TTesselVariant&) {
        ++rows;
        return false;
      });
      value_.Clear(TTesselDataType::bdtBoolean);
      value_.SetAsBoolean((rows > 0) != negated_);
      return;
    case TTesselSubQueryKind::kIn:
      runner_->Run(text_, [&](const TTesselVariant& value) {
        if (in_type_ == TTesselDataType::bdtNone) in_type_ = value.DataType();
        if (!value.IsNull()) {
          ImageOf(value, image_);
          in_values_.insert(image_);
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
  if (ChildCount() == 0) throw ETesselException(kSubqueryNoOperand10850, kMsgSubqueryNoArgument);
  const TTesselVariant& operand = Child(0).Evaluate();
  value_.Clear(TTesselDataType::bdtBoolean);
  if (operand.IsNull()) return value_;
  if (!evaluated_) RunOnce();
  bool found = false;
  if (!in_values_.empty()) {
    if (operand.DataType() == in_type_) {
      ImageOf(operand, image_);
    } else {
      // A value the column's type cannot hold matches none of its values.
      operand_.Assign(operand, true);
      try {
        operand_.ConvertTo(in_type_);
      } catch (const ETesselException&) {
        value_.SetAsBoolean(negated_);
        return value_;
      }
      ImageOf(operand_, image_);
    }
    found = in_values_.count(image_) > 0;
  }
  value_.SetAsBoolean(found != negated_);
  return value_;
}

TTesselFieldType TTesselExprNodeSubQuery::GetFieldType() {
  if (kind_ == TTesselSubQueryKind::kScalar) {
    // The type is that of the value: the statement runs now, once.
    if (!evaluated_ && runner_ != nullptr) RunOnce();
    if (value_.DataType() == TTesselDataType::bdtNone) return TTesselExprNode::GetFieldType();
    return DataTypeToFieldType(value_.DataType());
  }
  return TTesselFieldType::aftBoolean;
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
