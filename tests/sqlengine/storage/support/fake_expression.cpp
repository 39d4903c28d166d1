/*
 * Holds a small condition tree over a cursor's fields, evaluates it against one record, and lets
 * its comparisons be offered to an index and taken out again. The tree hangs on root_, either one
 * comparison or an AND list. Evaluation reads record_ through cursor_, so a record buffer has to
 * be set first. Index candidates point back into the tree, and TakeOutCondition finds its
 * comparison by that same pointer. The Build methods replace cursor_, record_ and root_ together.
 */
#include "tests/sqlengine/storage/support/fake_expression.h"

#include <algorithm>

#include "sqlengine/storage/base/exception.h"

namespace {

using Op = TTesselComparisonOperator;
using R = TTesselCompareResult;

// Gives the operator that fits swapped operands, so 5 < A becomes A > 5. Equality and inequality
// read the same both ways and take the default.
Op Mirrored(Op op) {
  switch (op) {
    case Op::kLess: return Op::kGreater;
    case Op::kGreater: return Op::kLess;
    case Op::kLessOrEqual: return Op::kGreaterOrEqual;
    case Op::kGreaterOrEqual: return Op::kLessOrEqual;
    default: return op;
  }
}

// Expects an order without nulls, which EvaluateNode filters out first: kNotEqual, kLessOrEqual
// and kGreaterOrEqual only test that one result is absent, so a null result would pass them.
bool Holds(Op op, R order) {
  switch (op) {
    case Op::kEqual: return order == R::crSame;
    case Op::kNotEqual: return order != R::crSame;
    case Op::kLess: return order == R::crLess;
    case Op::kGreater: return order == R::crGreater;
    case Op::kLessOrEqual: return order != R::crGreater;
    case Op::kGreaterOrEqual: return order != R::crLess;
    default: return false;
  }
}

}  // namespace

std::unique_ptr<TTesselExprNode> Comparison(const std::string& field, TTesselComparisonOperator op,
                                            TTesselVariant constant) {
  auto node = std::make_unique<TTesselExprNode>();
  node->field = field;
  node->op = op;
  node->constant = std::move(constant);
  return node;
}

std::unique_ptr<TTesselExprNode> AndOf(std::vector<std::unique_ptr<TTesselExprNode>> children) {
  auto node = std::make_unique<TTesselExprNode>();
  node->is_and = true;
  node->children = std::move(children);
  return node;
}

bool TFakeExpression::EvaluateNode(const TTesselExprNode& node) {
  // Stops at the first false child; an AND without children is true.
  if (node.is_and) {
    return std::all_of(node.children.begin(), node.children.end(),
                       [&](const std::unique_ptr<TTesselExprNode>& child) { return EvaluateNode(*child); });
  }
  // GetFieldValue is given no buffer, so the cursor is switched to record_ for the reads and then
  // gets its own buffer back.
  std::uint8_t* saved = cursor_->RecordBuffer();
  cursor_->SetRecordBuffer(record_);
  TTesselVariant field;
  TTesselVariant second;
  cursor_->GetFieldValue(field, cursor_->FieldDefs().IndexOfName(node.field), true, true);
  if (!node.second_field.empty()) {
    cursor_->GetFieldValue(second, cursor_->FieldDefs().IndexOfName(node.second_field), true, true);
  }
  cursor_->SetRecordBuffer(saved);
  const TTesselVariant& other = node.second_field.empty() ? node.constant : second;
  // The operands change sides here, not the operator: with constant 5 on the left, kLess and a
  // field value of 7, comparing 5 to 7 gives crLess and the condition holds.
  const R order = node.constant_on_left ? other.Compare(field, true, node.case_insensitive, node.partial)
                                        : field.Compare(other, true, node.case_insensitive, node.partial);
  if (order == R::crFirstNull || order == R::crSecondNull || order == R::crBothNull) return false;
  return Holds(node.op, order);
}

bool TFakeExpression::EvaluateAsBoolean() {
  if (root_ == nullptr) throw ETesselException(kEmptyExpression30110);
  return EvaluateNode(*root_);
}

// Takes ownership of the comparison, which becomes the root, a further child of the AND, or the
// second child of a new AND.
void TFakeExpression::AddCondition(TTesselExprNode* comparison) {
  std::unique_ptr<TTesselExprNode> node(comparison);
  if (root_ == nullptr) {
    root_ = std::move(node);
  } else if (root_->is_and) {
    root_->children.push_back(std::move(node));
  } else {
    // The old root moves in first, so the conditions keep their order and their node addresses.
    std::vector<std::unique_ptr<TTesselExprNode>> children;
    children.push_back(std::move(root_));
    children.push_back(std::move(node));
    root_ = AndOf(std::move(children));
  }
}

// Offers only comparisons of a field with a constant. Comparison and Constant point into the tree,
// so a candidate is good only as long as its node lives.
void TFakeExpression::GetIndexCandidates(std::vector<TTesselIndexableComparison>& candidates) {
  for (const TTesselExprNode* node : Conditions()) {
    if (!node->second_field.empty() || node->is_and) continue;
    TTesselIndexableComparison candidate;
    candidate.Comparison = const_cast<TTesselExprNode*>(node);
    candidate.FieldName = node->field;
    const TTesselFieldDef* field = cursor_->FieldDefs().FindFieldDef(node->field);
    // A field the cursor does not know is still offered, with the type bdtNone.
    candidate.FieldDataType = field != nullptr ? field->DataType() : TTesselDataType::bdtNone;
    candidate.FieldCursor = cursor_;
    candidate.Constant = &node->constant;
    candidate.Operator = node->constant_on_left ? Mirrored(node->op) : node->op;
    candidate.CaseInsensitive = node->case_insensitive;
    candidate.PartialCompare = node->partial;
    candidates.push_back(candidate);
  }
}

// Detaches the node without deleting it: release() leaves the caller as its owner. Only the root
// and its direct children are searched, by address, and a pointer found in neither place raises an
// exception.
void TFakeExpression::TakeOutCondition(TTesselExprNode* comparison) {
  if (root_.get() == comparison) {
    static_cast<void>(root_.release());
    return;
  }
  if (root_ != nullptr && root_->is_and) {
    auto& children = root_->children;
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](const std::unique_ptr<TTesselExprNode>& child) { return child.get() == comparison; });
    if (it != children.end()) {
      static_cast<void>(it->release());
      children.erase(it);
      // Without this, IsEmpty() would stay false after the last condition is gone. A single child
      // left over stays inside its AND.
      if (children.empty()) root_.reset();
      return;
    }
  }
  throw ETesselException(kConditionNotInList20059);
}

std::vector<const TTesselExprNode*> TFakeExpression::Conditions() const {
  std::vector<const TTesselExprNode*> conditions;
  if (root_ == nullptr) return conditions;
  if (!root_->is_and) {
    conditions.push_back(root_.get());
    return conditions;
  }
  for (const std::unique_ptr<TTesselExprNode>& child : root_->children) conditions.push_back(child.get());
  return conditions;
}

void TFakeExpression::BuildEqualities(TTesselCursor& cursor, TTesselCursor& source,
                                      const std::vector<std::pair<std::string, std::string>>& field_to_source_field) {
  cursor_ = &cursor;
  record_ = cursor.RecordBuffer();
  std::vector<std::unique_ptr<TTesselExprNode>> children;
  for (const auto& [field, source_field] : field_to_source_field) {
    TTesselVariant value;
    source.GetFieldValue(value, source.FieldDefs().IndexOfName(source_field), true, true);
    // An equality with a null constant would be false for every record, so the pair is skipped.
    if (value.IsNull()) continue;
    children.push_back(Comparison(field, TTesselComparisonOperator::kEqual, std::move(value)));
  }
  // Even one pair gives an AND. If every source value is null, the AND has no children: IsEmpty()
  // is false and every record matches.
  root_ = AndOf(std::move(children));
}

// The searched cursor supplies the index's columns and the source row the constraint's columns,
// paired by position. The index therefore needs at least as many columns as the constraint.
void TFakeExpression::BuildPrimaryKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                               const TTesselIndexDef& index,
                                               const TTesselConstraintDefForeignKeyAction& constraint) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < constraint.Columns().size(); ++i) {
    pairs.emplace_back(index.GetColumn(static_cast<std::int32_t>(i)).FieldName, constraint.Columns()[i].FieldName);
  }
  BuildEqualities(cursor, source, pairs);
}

// The reverse pairing: the constraint's columns are searched for, with values the source row holds
// in the index's columns.
void TFakeExpression::BuildForeignKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                               const TTesselIndexDef& index,
                                               const TTesselConstraintDefForeignKeyAction& constraint) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < constraint.Columns().size(); ++i) {
    pairs.emplace_back(constraint.Columns()[i].FieldName, index.GetColumn(static_cast<std::int32_t>(i)).FieldName);
  }
  BuildEqualities(cursor, source, pairs);
}
