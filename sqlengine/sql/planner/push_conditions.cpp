// WHERE and HAVING push-down.
#include "sqlengine/sql/planner/push_conditions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/planner/binder.h"
#include "sqlengine/storage/base/name_set.h"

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

void CollectNameHashes(const TTesselExprNode& node, std::vector<std::uint64_t>& hashes) {
  if (const auto* field = node.AsField()) {
    // "*" is answered by counting columns, not by a name of the tree.
    if (field->FieldName() != "*") hashes.push_back(AnsiUpperHash(field->FieldName()));
  }
  for (std::int32_t child = 0; child < node.ChildCount(); ++child) CollectNameHashes(node.Child(child), hashes);
}

// The parts of a condition on their way down a tree. Every operator used to
// ask the binder about every part still left, each time collecting the
// part's columns and resolving them down its tree: a FROM list of N tables
// with a condition on each paid N^2 resolutions. A part now carries what
// rules out most operators at a glance, its aggregate and the hashes of the
// names it reads (an operator whose tree has no such name cannot evaluate
// it, as the binder would answer), and the parts left are a list that
// shrinks as operators take them.
class TPartsDown {
 public:
  explicit TPartsDown(TTesselExpression& condition) : condition_(condition) {
    TTesselExprNode& root = *condition.Root();
    and_list_ = root.Operator() == tessel_op::kAnd;
    if (and_list_) {
      children_ = root.TakeChildren();
      for (const auto& child : children_) AddPart(*child);
    } else {
      AddPart(root);
    }
    for (std::size_t part = 0; part < parts_.size(); ++part) left_.push_back(part);
  }
  TPartsDown(const TPartsDown&) = delete;
  TPartsDown& operator=(const TPartsDown&) = delete;

  // The parts not taken go back to the condition in their order; an empty
  // condition is left without a root.
  ~TPartsDown() {
    if (!and_list_) return;
    TTesselExprNode& root = *condition_.Root();
    for (auto& child : children_) {
      if (child != nullptr) root.AddChild(std::move(child));
    }
    if (root.ChildCount() == 0) condition_.TakeRoot();
  }

  bool Empty() const { return left_.empty(); }

  // Every part left that `target` evaluates, in the order of the condition,
  // as one condition; null when none.
  std::unique_ptr<TTesselExprNode> TakeFor(TTesselAO& target) {
    std::unique_ptr<TTesselExprNode> collected;
    std::size_t kept = 0;
    for (const std::size_t part_no : left_) {
      const TPart& part = parts_[part_no];
      if (!MayBind(target, part) || !TTesselBinder::BindsWholly(target, *part.node)) {
        left_[kept++] = part_no;
        continue;
      }
      Collect(collected, and_list_ ? std::move(children_[part_no]) : condition_.TakeRoot());
    }
    left_.resize(kept);
    return collected;
  }

 private:
  struct TPart {
    const TTesselExprNode* node = nullptr;  // owned by children_ or the condition
    bool has_aggregate = false;
    std::vector<std::uint64_t> names;  // ascending, each once
  };

  void AddPart(const TTesselExprNode& node) {
    TPart part;
    part.node = &node;
    part.has_aggregate = node.HasAggregate();
    CollectNameHashes(node, part.names);
    std::sort(part.names.begin(), part.names.end());
    part.names.erase(std::unique(part.names.begin(), part.names.end()), part.names.end());
    parts_.push_back(std::move(part));
  }

  // False when `target` cannot evaluate the part: BindsWholly's own first
  // answers, without resolving a name.
  static bool MayBind(TTesselAO& target, const TPart& part) {
    if (part.has_aggregate && !target.EvaluatesAggregates()) return false;
    for (const std::uint64_t name : part.names) {
      if (!TTesselBinder::MayHaveColumn(target, name)) return false;
    }
    return true;
  }

  TTesselExpression& condition_;
  bool and_list_ = false;
  std::vector<std::unique_ptr<TTesselExprNode>> children_;  // a root AND list's, until taken
  std::vector<TPart> parts_;
  std::vector<std::size_t> left_;  // the parts not taken, ascending
};

void Push(TPartsDown& parts, TTesselAO& target, bool this_operator_only) {
  if (!this_operator_only) {
    for (TTesselAO* input : {target.Left(), target.Right()}) {
      if (input != nullptr && target.PassesConditionsTo(*input)) Push(parts, *input, false);
    }
  }
  if (parts.Empty()) return;
  std::unique_ptr<TTesselExprNode> collected = parts.TakeFor(target);
  if (collected != nullptr) TTesselBinder::Filter(target, std::make_unique<TTesselExpression>(std::move(collected)));
}

}  // namespace

void PushConditions(TTesselExpression& condition, TTesselAO& target, bool this_operator_only) {
  if (condition.IsEmpty()) return;
  // A single table's condition that is no AND list goes there whole or
  // stays whole: one resolution of each column decides and binds it.
  if (target.Left() == nullptr && target.Right() == nullptr && condition.Root()->Operator() != tessel_op::kAnd) {
    TTesselBinder::FilterOwnCondition(target, condition);
    return;
  }
  // A name two inputs share is refused where the condition is written: an
  // input that has one of the two would otherwise take the condition.
  TTesselBinder::RefuseAmbiguousColumns(target, *condition.Root());
  TPartsDown parts(condition);
  Push(parts, target, this_operator_only);
}
