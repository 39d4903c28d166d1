// WHERE and HAVING push-down.
#include "sqlengine/sql/planner/push_conditions.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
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
  std::size_t Count() const { return parts_.size(); }

  // The parts left, in place of `parts` (ascending), which the walk down
  // then offers to the operators instead.
  std::vector<std::size_t> SwapLeft(std::vector<std::size_t> parts) {
    std::swap(parts, left_);
    return parts;
  }

  // The parts given (ascending, none of them left to offer) as one
  // condition, in the order of the condition.
  std::unique_ptr<TTesselExprNode> Take(const std::vector<std::size_t>& parts) {
    std::unique_ptr<TTesselExprNode> collected;
    for (const std::size_t part_no : parts) {
      Collect(collected, and_list_ ? std::move(children_[part_no]) : condition_.TakeRoot());
    }
    return collected;
  }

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

// Whether a name means in `op` exactly what it means in its two inputs
// together: a join whose links are the inputs' ones, one for one and under
// their names, with no pair merged. The binder then adds up the inputs'
// answers and finds no link of the join's own.
bool PassesNamesThrough(const TTesselAO& op) {
  return op.Left() != nullptr && op.Right() != nullptr && !op.IsTableOperator() && op.LinksMirrorInputs() &&
         !op.MergesPairs() && op.FieldLinkCount() == op.Left()->FieldLinkCount() + op.Right()->FieldLinkCount();
}

// The joins at the top of a tree that pass names through, and the
// operators right below them (the units, whose own trees are not looked
// into here). Each column a condition names is resolved once among the
// units, and a part goes to the lowest join over the units of all its
// columns, or, a part of one unit, down into that unit: the joins in
// between would each answer the same, one resolution of every column of
// every part left per join, which made a FROM list of N tables with a
// condition on each cost N^2 resolutions.
class TJoinRegion {
 public:
  // REQUIRES: PassesNamesThrough(root).
  explicit TJoinRegion(TTesselAO& root) {
    nodes_.push_back({&root, -1, 0, true, false});
    for (std::size_t node_no = 0; node_no < nodes_.size(); ++node_no) {
      if (!PassesNamesThrough(*nodes_[node_no].op)) {
        nodes_[node_no].unit = true;
        units_.push_back(nodes_[node_no].op);
        unit_nodes_.push_back(static_cast<std::int32_t>(node_no));
        continue;
      }
      for (TTesselAO* input : {nodes_[node_no].op->Left(), nodes_[node_no].op->Right()}) {
        const TNode& above = nodes_[node_no];
        const bool reached = above.reached && above.op->PassesConditionsTo(*input);
        nodes_.push_back({input, static_cast<std::int32_t>(node_no), above.depth + 1, reached, false});
      }
    }
    // Children follow their parent two by two (left, right): walked from
    // the root, left before right, each node after its inputs.
    std::vector<std::int32_t> first_child(nodes_.size(), -1);
    for (std::size_t node_no = nodes_.size(); node_no-- > 1;) {
      first_child[static_cast<std::size_t>(nodes_[node_no].parent)] = static_cast<std::int32_t>(node_no);
    }
    std::vector<std::pair<std::int32_t, bool>> pending{{0, false}};
    while (!pending.empty()) {
      const auto [node_no, inputs_done] = pending.back();
      pending.pop_back();
      const std::int32_t left = first_child[static_cast<std::size_t>(node_no)];
      if (inputs_done || left < 0) {
        post_order_.push_back(node_no);
        continue;
      }
      pending.push_back({node_no, true});
      pending.push_back({left + 1, false});
      pending.push_back({left, false});
    }
  }

  struct TNode {
    TTesselAO* op = nullptr;
    std::int32_t parent = -1;
    std::int32_t depth = 0;
    bool reached = false;  // the walk down from the root passes conditions to it
    bool unit = false;
  };

  const TNode& Node(std::int32_t node_no) const { return nodes_[static_cast<std::size_t>(node_no)]; }
  const std::vector<TTesselAO*>& Units() const { return units_; }
  std::int32_t UnitNode(std::int32_t unit) const { return unit_nodes_[static_cast<std::size_t>(unit)]; }
  // Every node, each after its inputs, left before right.
  const std::vector<std::int32_t>& PostOrder() const { return post_order_; }

  std::int32_t Meet(std::int32_t first, std::int32_t second) const {
    while (Node(first).depth > Node(second).depth) first = Node(first).parent;
    while (Node(second).depth > Node(first).depth) second = Node(second).parent;
    while (first != second) {
      first = Node(first).parent;
      second = Node(second).parent;
    }
    return first;
  }

 private:
  std::vector<TNode> nodes_;  // the root first; the two inputs of a join side by side
  std::vector<TTesselAO*> units_;
  std::vector<std::int32_t> unit_nodes_;
  std::vector<std::int32_t> post_order_;
};

// The condition's part nodes: a root AND list's children, else the root.
std::vector<const TTesselExprNode*> PartNodes(const TTesselExprNode& root) {
  std::vector<const TTesselExprNode*> nodes;
  if (root.Operator() != tessel_op::kAnd) {
    nodes.push_back(&root);
    return nodes;
  }
  for (std::int32_t child = 0; child < root.ChildCount(); ++child) nodes.push_back(&root.Child(child));
  return nodes;
}

// Where each part goes in `region`: its node, -1 to stay in the condition
// (a column no unit has). Raises 30197, in the order of the condition, for
// a column that names several columns of the units together, as the root
// would answer.
std::vector<std::int32_t> PlaceParts(const TJoinRegion& region,
                                     const std::vector<std::vector<const TTesselExprNodeField*>>& part_fields) {
  const TTesselBinder binder(region.Units());
  // A part without a column is evaluated by the first operator the walk
  // down reaches.
  std::int32_t first_reached = 0;
  for (const std::int32_t node_no : region.PostOrder()) {
    if (!region.Node(node_no).reached) continue;
    first_reached = node_no;
    break;
  }
  std::vector<std::int32_t> places;
  places.reserve(part_fields.size());
  for (const std::vector<const TTesselExprNodeField*>& fields : part_fields) {
    std::int32_t place = fields.empty() ? first_reached : -2;
    bool unbound = false;
    for (const TTesselExprNodeField* field : fields) {
      const TTesselBoundColumn bound = binder.Resolve(field->FieldName(), field->TableName());
      if (bound.matches > 1) TTesselAO::RaiseAmbiguousField(field->TableName(), field->FieldName());
      if (bound.matches == 0 || unbound) {
        unbound = true;
        continue;
      }
      const std::int32_t unit_node = region.UnitNode(bound.input);
      place = place == -2 ? unit_node : region.Meet(place, unit_node);
    }
    if (unbound) {
      places.push_back(-1);
      continue;
    }
    // Conditions do not pass into an outer join's filled side: the lowest
    // operator above that the walk reaches takes the part.
    while (!region.Node(place).reached) place = region.Node(place).parent;
    places.push_back(place);
  }
  return places;
}

// Below this many parts the walk over every operator serves a condition.
constexpr std::size_t kFewParts = 4;

// PushConditions below a join that passes names through; false, nothing
// changed, for a condition of few parts or with an aggregate or a star,
// which the walk over every operator serves.
bool PushThroughRegion(TTesselExpression& condition, TTesselAO& target) {
  const std::vector<const TTesselExprNode*> part_nodes = PartNodes(*condition.Root());
  // A few parts cost the walk over every operator a few looks at each,
  // less than indexing the names of every table.
  if (part_nodes.size() < kFewParts) return false;
  std::vector<std::vector<const TTesselExprNodeField*>> part_fields(part_nodes.size());
  for (std::size_t part_no = 0; part_no < part_nodes.size(); ++part_no) {
    if (part_nodes[part_no]->HasAggregate()) return false;
    CollectFieldNodes(*part_nodes[part_no], part_fields[part_no]);
    for (const TTesselExprNodeField* field : part_fields[part_no]) {
      if (field->FieldName() == "*" || field->FieldName().empty()) return false;
    }
  }
  const TJoinRegion region(target);
  const std::vector<std::int32_t> places = PlaceParts(region, part_fields);
  std::vector<std::vector<std::size_t>> by_node(region.PostOrder().size());
  for (std::size_t part_no = 0; part_no < places.size(); ++part_no) {
    if (places[part_no] >= 0) by_node[static_cast<std::size_t>(places[part_no])].push_back(part_no);
  }
  TPartsDown parts(condition);
  parts.SwapLeft({});
  for (const std::int32_t node_no : region.PostOrder()) {
    std::vector<std::size_t>& batch = by_node[static_cast<std::size_t>(node_no)];
    if (batch.empty()) continue;
    const TJoinRegion::TNode& node = region.Node(node_no);
    if (node.unit) {
      // Within a unit the operators are asked one by one, as ever; a part
      // none of them takes goes to the join above, which has its columns.
      const std::vector<std::size_t> before = parts.SwapLeft(std::move(batch));
      Push(parts, *node.op, false);
      std::vector<std::size_t> rest = parts.SwapLeft(before);
      std::vector<std::size_t>& above = by_node[static_cast<std::size_t>(node.parent)];
      above.insert(above.end(), rest.begin(), rest.end());
      continue;
    }
    std::sort(batch.begin(), batch.end());
    TTesselBinder::Filter(*node.op, std::make_unique<TTesselExpression>(parts.Take(batch)));
  }
  return true;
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
  if (!this_operator_only && PassesNamesThrough(target) && PushThroughRegion(condition, target)) return;
  // A name two inputs share is refused where the condition is written: an
  // input that has one of the two would otherwise take the condition.
  TTesselBinder::RefuseAmbiguousColumns(target, *condition.Root());
  TPartsDown parts(condition);
  Push(parts, target, this_operator_only);
}
