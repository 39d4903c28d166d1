// The join order of a FROM list.
#include "sqlengine/sql/planner/join_order.h"

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/planner/binder.h"

std::vector<std::size_t> ChooseJoinOrder(const std::vector<TTesselAO*>& inputs, const TTesselExpression* where) {
  const std::size_t count = inputs.size();
  std::vector<std::size_t> order(count);
  for (std::size_t input = 0; input < count; ++input) order[input] = input;
  if (count < 3 || where == nullptr || where->IsEmpty()) return order;
  // The inputs an "=" of WHERE links, each to each: a column one input
  // alone has (a column of several inputs is no key of a join of two).
  const TTesselBinder binder(inputs);
  std::vector<std::vector<bool>> linked(count, std::vector<bool>(count, false));
  const TTesselExprNode& root = *where->Root();
  std::vector<const TTesselExprNode*> parts;
  if (root.Operator() == tessel_op::kAnd) {
    for (std::int32_t child = 0; child < root.ChildCount(); ++child) parts.push_back(&root.Child(child));
  } else {
    parts.push_back(&root);
  }
  bool any = false;
  for (const TTesselExprNode* part : parts) {
    if (part->Operator() != tessel_op::kEqual || part->ChildCount() != 2) continue;
    const std::int32_t one = binder.OwningInput(part->Child(0));
    const std::int32_t two = binder.OwningInput(part->Child(1));
    if (one < 0 || two < 0 || one == two) continue;
    linked[static_cast<std::size_t>(one)][static_cast<std::size_t>(two)] = true;
    linked[static_cast<std::size_t>(two)][static_cast<std::size_t>(one)] = true;
    any = true;
  }
  if (!any) return order;
  // Greedy, in FROM order where that order serves.
  std::vector<bool> joined(count, false);
  std::vector<bool> reached(count, false);  // linked to a joined input
  order.clear();
  const auto take = [&](std::size_t input) {
    order.push_back(input);
    joined[input] = true;
    for (std::size_t other = 0; other < count; ++other) {
      if (linked[input][other]) reached[other] = true;
    }
  };
  take(0);
  while (order.size() < count) {
    std::size_t next = count;
    for (std::size_t input = 0; input < count && next == count; ++input) {
      if (!joined[input] && reached[input]) next = input;
    }
    for (std::size_t input = 0; input < count && next == count; ++input) {
      if (!joined[input]) next = input;
    }
    take(next);
  }
  return order;
}
