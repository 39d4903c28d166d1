// Join key extraction.
#include "sqlengine/sql/planner/join_keys.h"

#include <vector>

#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/planner/binder.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// How many columns of `op` the field names (the columns become visible);
// `found` is scratch.
std::int32_t CountIn(TTesselAO& op, const TTesselExprNodeField& field, std::vector<std::int32_t>& found) {
  found.clear();
  return TTesselBinder::ResolveIn(op, field.FieldName(), field.TableName(), true, found);
}

// The two columns of a "column = column" comparison; false for any other
// node.
bool IsColumnEquality(const TTesselExprNode& node, const TTesselExprNodeField*& left,
                      const TTesselExprNodeField*& right) {
  if (node.Operator() != tessel_op::kEqual || node.ChildCount() != 2) return false;
  left = node.Child(0).AsField();
  right = node.Child(1).AsField();
  return left != nullptr && right != nullptr;
}

bool IsJoinCondition(TTesselExprNode& node, TTesselAO& first, TTesselAO& second, std::vector<std::int32_t>& found) {
  const TTesselExprNodeField* left = nullptr;
  const TTesselExprNodeField* right = nullptr;
  if (!IsColumnEquality(node, left, right)) return false;
  const std::int32_t left_first = CountIn(first, *left, found);
  const std::int32_t left_second = CountIn(second, *left, found);
  if (left_first + left_second > 1) {
    throw ETesselException(kAmbiguousLeftField10404, {left->FieldName()});
  }
  const std::int32_t right_first = CountIn(first, *right, found);
  const std::int32_t right_second = CountIn(second, *right, found);
  if (right_first + right_second > 1) {
    throw ETesselException(kAmbiguousRightField10405, {right->FieldName()});
  }
  if (left_first + left_second != 1 || right_first + right_second != 1) return false;
  return left_first != right_first;
}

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
      Record(root.Child(child), first_keys, second_keys);
      root.TakeChild(child);
      ++count;
    }
    if (root.ChildCount() == 0) condition.TakeRoot();
    return count;
  }
  if (!IsJoinCondition(root, first, second, found)) return 0;
  Record(root, first_keys, second_keys);
  condition.TakeRoot();
  return 1;
}

void RefuseAmbiguousKeyColumns(TTesselExpression& condition, const std::vector<TTesselAO*>& inputs) {
  if (condition.IsEmpty()) return;
  TTesselExprNode& root = *condition.Root();
  std::vector<const TTesselExprNode*> parts;
  if (root.Operator() == tessel_op::kAnd) {
    for (std::int32_t child = 0; child < root.ChildCount(); ++child) parts.push_back(&root.Child(child));
  } else {
    parts.push_back(&root);
  }
  const TTesselBinder binder(inputs);
  for (const TTesselExprNode* part : parts) {
    const TTesselExprNodeField* left = nullptr;
    const TTesselExprNodeField* right = nullptr;
    if (!IsColumnEquality(*part, left, right)) continue;
    if (binder.Resolve(left->FieldName(), left->TableName()).matches > 1) {
      throw ETesselException(kAmbiguousLeftField10404, {left->FieldName()});
    }
    if (binder.Resolve(right->FieldName(), right->TableName()).matches > 1) {
      throw ETesselException(kAmbiguousRightField10405, {right->FieldName()});
    }
  }
}
