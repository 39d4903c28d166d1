// WHERE and HAVING push-down.
#include "sqlengine/sql/planner/push_conditions.h"

#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/planner/binder.h"

namespace {

// Adds a taken condition to the collected one (an AND list once two).
void Collect(std::unique_ptr<TTesselExprNode>& collected, std::unique_ptr<TTesselExprNode> taken) {
  if (collected == nullptr) {
    collected = std::move(taken);
    return;
  }
  if (collected->Operator() != tessel_op::kAnd) {
    auto both = std::make_unique<TTesselExprNodeBoolean>(tessel_op::kAnd);
    both->AddChild(std::move(collected));
    collected = std::move(both);
  }
  collected->AddChild(std::move(taken));
}

void Push(TTesselExpression& condition, TTesselAO& target, bool this_operator_only) {
  if (!this_operator_only) {
    for (TTesselAO* input : {target.Left(), target.Right()}) {
      if (input != nullptr && target.PassesConditionsTo(*input)) Push(condition, *input, false);
    }
  }
  if (condition.IsEmpty()) return;
  TTesselExprNode& root = *condition.Root();
  std::unique_ptr<TTesselExprNode> collected;
  if (root.Operator() == tessel_op::kAnd) {
    for (auto& child : root.TakeChildren()) {
      if (TTesselBinder::BindsWholly(target, *child)) {
        Collect(collected, std::move(child));
      } else {
        root.AddChild(std::move(child));
      }
    }
    if (root.ChildCount() == 0) condition.TakeRoot();
  } else if (TTesselBinder::BindsWholly(target, root)) {
    collected = condition.TakeRoot();
  }
  if (collected != nullptr) TTesselBinder::Filter(target, std::make_unique<TTesselExpression>(std::move(collected)));
}

}  // namespace

void PushConditions(TTesselExpression& condition, TTesselAO& target, bool this_operator_only) {
  // A single table's condition that is no AND list goes there whole or
  // stays whole: one resolution of each column decides and binds it.
  if (!condition.IsEmpty() && target.Left() == nullptr && target.Right() == nullptr &&
      condition.Root()->Operator() != tessel_op::kAnd) {
    TTesselBinder::FilterOwnCondition(target, condition);
    return;
  }
  // A name two inputs share is refused where the condition is written: an
  // input that has one of the two would otherwise take the condition.
  if (!condition.IsEmpty()) TTesselBinder::RefuseAmbiguousColumns(target, *condition.Root());
  Push(condition, target, this_operator_only);
}
