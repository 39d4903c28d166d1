// A small expression for tests of the storage's use of expressions: a root
// that is one comparison or an AND list of comparisons, each between a field
// of a cursor and a constant (or between two fields). It evaluates as the
// SQL half's comparisons do: in the common type of both sides, a null
// operand making every comparison false.
//
// The storage sees its nodes only as TTesselExprNode pointers; the test
// executable defines that class here (the SQL half is not linked into it).
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_FAKE_EXPRESSION_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_FAKE_EXPRESSION_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/interface/expression_interface.h"
#include "sqlengine/storage/value/variant.h"

class TTesselExprNode {
 public:
  bool is_and = false;                                  // an AND list of children
  std::vector<std::unique_ptr<TTesselExprNode>> children;
  // A comparison: field op constant (constant_on_left: constant op field),
  // or field op second_field.
  std::string field;
  std::string second_field;  // not empty: a comparison of two fields
  TTesselComparisonOperator op = TTesselComparisonOperator::kEqual;
  TTesselVariant constant;
  bool constant_on_left = false;
  bool case_insensitive = false;
  bool partial = false;
};

std::unique_ptr<TTesselExprNode> Comparison(const std::string& field, TTesselComparisonOperator op,
                                            TTesselVariant constant);
std::unique_ptr<TTesselExprNode> AndOf(std::vector<std::unique_ptr<TTesselExprNode>> children);

class TFakeExpression : public TTesselBaseExpression {
 public:
  // The cursor must outlive the expression.
  TFakeExpression(TTesselCursor* cursor, std::unique_ptr<TTesselExprNode> root)
      : cursor_(cursor), root_(std::move(root)) {}

  bool IsEmpty() const override { return root_ == nullptr; }
  void SetRecordBuffer(std::uint8_t* record_buffer) override { record_ = record_buffer; }
  bool EvaluateAsBoolean() override;
  void AddCondition(TTesselExprNode* comparison) override;
  void GetIndexCandidates(std::vector<TTesselIndexableComparison>& candidates) override;
  void TakeOutCondition(TTesselExprNode* comparison) override;
  bool HasOverlongStringConstant() const override { return false; }
  // Equalities over `cursor` with the source row's values, as the SQL half
  // builds them for foreign keys; null source values are left out.
  void BuildPrimaryKeyCondition(TTesselCursor& cursor, TTesselCursor& source, const TTesselIndexDef& index,
                                const TTesselConstraintDefForeignKeyAction& constraint) override;
  void BuildForeignKeyCondition(TTesselCursor& cursor, TTesselCursor& source, const TTesselIndexDef& index,
                                const TTesselConstraintDefForeignKeyAction& constraint) override;

  const TTesselExprNode* Root() const { return root_.get(); }
  // The comparisons of the root, in order (the root itself when it is one).
  std::vector<const TTesselExprNode*> Conditions() const;

 private:
  bool EvaluateNode(const TTesselExprNode& node);
  // field = the source's value of source_field, for each pair.
  void BuildEqualities(TTesselCursor& cursor, TTesselCursor& source,
                       const std::vector<std::pair<std::string, std::string>>& field_to_source_field);

  TTesselCursor* cursor_;
  std::unique_ptr<TTesselExprNode> root_;
  std::uint8_t* record_ = nullptr;
};

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_FAKE_EXPRESSION_H
