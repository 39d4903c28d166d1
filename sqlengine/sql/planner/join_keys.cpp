// Join key extraction.
#include "sqlengine/sql/planner/join_keys.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/planner/binder.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// How many columns of `op` the field names (the columns become visible);
// `found` is scratch.
std::int32_t CountIn(TTesselAO& op, const TTesselExprNodeField& field, std::vector<std::int32_t>& found) {
  // The same vector serves every lookup, so it is emptied first; callers use the count alone.
  found.clear();
  return TTesselBinder::ResolveIn(op, field.FieldName(), field.TableName(), true, found);
}

// The two columns of a "column = column" comparison; false for any other
// node.
bool IsColumnEquality(const TTesselExprNode& node, const TTesselExprNodeField*& left,
                      const TTesselExprNodeField*& right) {
  // The child count is tested before either child is read. When the result is false, the two
  // pointers may be null or half set, so callers use them only after true.
  if (node.Operator() != tessel_op::kEqual || node.ChildCount() != 2) return false;
  left = node.Child(0).AsField();
  right = node.Child(1).AsField();
  return left != nullptr && right != nullptr;
}

// Each operand is counted in both operators, and the node qualifies when each has one match and
// the matches lie on opposite sides. The lookups make the columns they find visible even when the
// answer turns out false.
bool IsJoinCondition(TTesselExprNode& node, TTesselAO& first, TTesselAO& second, std::vector<std::int32_t>& found) {
  const TTesselExprNodeField* left = nullptr;
  const TTesselExprNodeField* right = nullptr;
  if (!IsColumnEquality(node, left, right)) return false;
  const std::int32_t left_first = CountIn(first, *left, found);
  const std::int32_t left_second = CountIn(second, *left, found);
  // The sum also catches two matches inside one operator (2 + 0). The left operand is judged
  // before the right is looked up, so its error wins when both are ambiguous.
  if (left_first + left_second > 1) {
    throw ETesselException(kAmbiguousLeftField10404, {left->FieldName()});
  }
  const std::int32_t right_first = CountIn(first, *right, found);
  const std::int32_t right_second = CountIn(second, *right, found);
  if (right_first + right_second > 1) {
    throw ETesselException(kAmbiguousRightField10405, {right->FieldName()});
  }
  if (left_first + left_second != 1 || right_first + right_second != 1) return false;
  // Each sum is 1 here, so the count in `first` alone tells the side: 1 and 0 are opposite sides,
  // while 1 and 1 or 0 and 0 are two columns of one operator.
  return left_first != right_first;
}

// Call only after IsJoinCondition accepted the node: the reference casts throw on a child that is
// not a field. Both lists grow together, which keeps the two halves of a pair at the same
// position.
void Record(const TTesselExprNode& node, TTesselFields& first_keys, TTesselFields& second_keys) {
  const auto& left = dynamic_cast<const TTesselExprNodeField&>(node.Child(0));
  const auto& right = dynamic_cast<const TTesselExprNodeField&>(node.Child(1));
  first_keys.Add(right.TableName(), right.FieldName());
  second_keys.Add(left.TableName(), left.FieldName());
}

}  // namespace

std::int32_t ExtractJoinKeys(TTesselExpression& condition, TTesselAO& first, TTesselAO& second,
                             TTesselFields& first_keys, TTesselFields& second_keys) {
  if (condition.IsEmpty()) return 0;
  TTesselExprNode& root = *condition.Root();
  std::int32_t count = 0;
  std::vector<std::int32_t> found;
  if (root.Operator() == tessel_op::kAnd) {
    for (std::int32_t child = 0; child < root.ChildCount();) {
      if (!IsJoinCondition(root.Child(child), first, second, found)) {
        ++child;
        continue;
      }
      // The names are read before the node is detached, since the result of TakeChild is dropped.
      // `child` is not advanced: with the middle one of three taken, the former third is examined
      // next at index 1.
      Record(root.Child(child), first_keys, second_keys);
      root.TakeChild(child);
      ++count;
    }
    // An AND list left without children is removed, so that the condition reads as empty.
    if (root.ChildCount() == 0) condition.TakeRoot();
    return count;
  }
  if (!IsJoinCondition(root, first, second, found)) return 0;
  Record(root, first_keys, second_keys);
  condition.TakeRoot();
  return 1;
}

TTesselWhereJoinKeys::TTesselWhereJoinKeys(TTesselExpression& where, const std::vector<TTesselAO*>& inputs)
    : where_(where) {
  // With no parts stored, Extract finds nothing and Finish returns before it reads the root.
  if (where.IsEmpty()) return;
  TTesselExprNode& root = *where.Root();
  std::vector<TTesselExprNode*> nodes;
  if (root.Operator() == tessel_op::kAnd) {
    for (std::int32_t child = 0; child < root.ChildCount(); ++child) nodes.push_back(&root.Child(child));
  } else {
    nodes.push_back(&root);
  }
  // One binder over all the inputs, so that `matches` counts a name across the whole FROM list and
  // not just one pair.
  const TTesselBinder binder(inputs);
  for (TTesselExprNode* node : nodes) {
    const TTesselExprNodeField* left = nullptr;
    const TTesselExprNodeField* right = nullptr;
    if (!IsColumnEquality(*node, left, right)) continue;
    const TTesselBoundColumn left_bound = binder.Resolve(left->FieldName(), left->TableName());
    if (left_bound.matches > 1) throw ETesselException(kAmbiguousLeftField10404, {left->FieldName()});
    const TTesselBoundColumn right_bound = binder.Resolve(right->FieldName(), right->TableName());
    if (right_bound.matches > 1) throw ETesselException(kAmbiguousRightField10405, {right->FieldName()});
    TPart part;
    part.node = node;
    part.left_input = left_bound.input;
    part.right_input = right_bound.input;
    // An unbound part may carry -1 as an input, so Arrange tests this flag before it uses the
    // inputs as indexes.
    part.unbound = left_bound.matches == 0 || right_bound.matches == 0;
    // Both columns of one input: no join takes the comparison as its key.
    if (!part.unbound && part.left_input == part.right_input) continue;
    parts_.push_back(part);
  }
}

// `order` must hold each input index once. It is inverted into `step_of`: order {0, 2, 1} puts
// input 2 at step 1 and input 1 at step 2, so a comparison of inputs 0 and 2 is filed under step
// 1, one of inputs 1 and 2 under step 2.
void TTesselWhereJoinKeys::Arrange(const std::vector<std::size_t>& order) {
  std::vector<std::size_t> step_of(order.size(), 0);
  for (std::size_t step = 0; step < order.size(); ++step) step_of[order[step]] = step;
  by_step_.assign(order.size(), {});
  unbound_.clear();
  for (std::size_t part_no = 0; part_no < parts_.size(); ++part_no) {
    const TPart& part = parts_[part_no];
    if (part.unbound) {
      unbound_.push_back(part_no);
      continue;
    }
    const std::size_t step = std::max(step_of[static_cast<std::size_t>(part.left_input)],
                                      step_of[static_cast<std::size_t>(part.right_input)]);
    by_step_[step].push_back(part_no);
  }
}

std::int32_t TTesselWhereJoinKeys::Extract(std::size_t step, TTesselAO& first, TTesselAO& second,
                                           TTesselFields& first_keys, TTesselFields& second_keys) {
  static const std::vector<std::size_t> kNone;
  const std::vector<std::size_t>& filed = step < by_step_.size() ? by_step_[step] : kNone;
  std::int32_t count = 0;
  std::vector<std::int32_t> found;
  std::size_t at_filed = 0;
  std::size_t at_unbound = 0;
  // The two ascending lists merged, so that the pairs keep the condition's
  // order.
  while (at_filed < filed.size() || at_unbound < unbound_.size()) {
    // A part number is in only one of the lists, so there are no ties: filed {1, 4} and unbound
    // {2} are visited as 1, 2, 4.
    const bool from_filed =
        at_unbound == unbound_.size() || (at_filed < filed.size() && filed[at_filed] < unbound_[at_unbound]);
    TPart& part = parts_[from_filed ? filed[at_filed++] : unbound_[at_unbound++]];
    // Unbound parts come up at every step, so `taken` keeps a pair from being recorded twice; one
    // refused here is offered again at the next step.
    if (part.taken || !IsJoinCondition(*part.node, first, second, found)) continue;
    Record(*part.node, first_keys, second_keys);
    part.taken = true;
    ++count;
  }
  return count;
}

void TTesselWhereJoinKeys::Finish() {
  std::vector<const TTesselExprNode*> taken;
  for (const TPart& part : parts_) {
    if (part.taken) taken.push_back(part.node);
  }
  // The parts point at nodes about to be destroyed, so they are dropped first; `taken` keeps the
  // pointers needed for matching, in condition order.
  parts_.clear();
  by_step_.clear();
  unbound_.clear();
  if (taken.empty()) return;
  TTesselExprNode& root = *where_.Root();
  // Without an AND list the root itself was the only part, so it is the one taken.
  if (root.Operator() != tessel_op::kAnd) {
    where_.TakeRoot();
    return;
  }
  // All children are detached and the kept ones added back in order. One cursor is enough because
  // `taken` follows the same order: of a, b, c, d with b and d taken, a and c return. The others
  // are freed with the vector.
  std::vector<std::unique_ptr<TTesselExprNode>> children = root.TakeChildren();
  auto next_taken = taken.begin();
  for (std::unique_ptr<TTesselExprNode>& child : children) {
    if (next_taken != taken.end() && child.get() == *next_taken) {
      ++next_taken;
      continue;
    }
    root.AddChild(std::move(child));
  }
  if (root.ChildCount() == 0) where_.TakeRoot();
}
