// The join order of a FROM list.
#include "sqlengine/sql/planner/join_order.h"

#include <functional>
#include <queue>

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
  // Each input's links, as a list: a matrix of N^2 and a scan of every
  // input for each step made a long list cost N^2.
  std::vector<std::vector<std::size_t>> linked(count);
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
    linked[static_cast<std::size_t>(one)].push_back(static_cast<std::size_t>(two));
    linked[static_cast<std::size_t>(two)].push_back(static_cast<std::size_t>(one));
    any = true;
  }
  if (!any) return order;
  // Greedy, in FROM order where that order serves: the lowest input linked
  // to a joined one, else the lowest not joined.
  std::vector<bool> joined(count, false);
  std::vector<bool> reached(count, false);  // linked to a joined input
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> waiting;  // reached, lowest first
  std::size_t first_free = 0;  // no input below it is unjoined
  order.clear();
  const auto take = [&](std::size_t input) {
    order.push_back(input);
    joined[input] = true;
    for (const std::size_t other : linked[input]) {
      if (joined[other] || reached[other]) continue;
      reached[other] = true;
      waiting.push(other);
    }
  };
  take(0);
  while (order.size() < count) {
    while (!waiting.empty() && joined[waiting.top()]) waiting.pop();
    if (!waiting.empty()) {
      const std::size_t next = waiting.top();
      waiting.pop();
      take(next);
      continue;
    }
    while (joined[first_free]) ++first_free;
    take(first_free);
  }
  return order;
}
