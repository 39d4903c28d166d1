// Sub-query nodes.
#include "sqlengine/sql/expression/expr_node_sub_query.h"

#include "sqlengine/sql/common/sql_errors.h"
#include "sqlengine/storage/base/exception.h"

TTesselExprNodeSubQuery::TTesselExprNodeSubQuery(TTesselSubQueryKind kind, std::string text,
                                                 std::unique_ptr<TTesselExprNode> operand, bool negated)
    : TTesselExprNode(tessel_op::kNone), kind_(kind), text_(std::move(text)), negated_(negated) {
  if (operand != nullptr) AddChild(std::move(operand));
}

TTesselVariant& TTesselExprNodeSubQuery::Evaluate() {
  if (kind_ == TTesselSubQueryKind::kIn) {
    if (ChildCount() == 0) throw ETesselException(kSubqueryNoOperand10850, kMsgSubqueryNoArgument);
    if (Child(0).Evaluate().IsNull()) {
      value_.Clear(TTesselDataType::bdtBoolean);
      return value_;
    }
  }
  throw ETesselException(kSubqueryNotAvailable30064, kMsgSubqueryNotAvailable);
}

TTesselFieldType TTesselExprNodeSubQuery::GetFieldType() {
  if (kind_ == TTesselSubQueryKind::kScalar) return TTesselExprNode::GetFieldType();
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
