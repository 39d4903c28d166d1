// An expression for tests of the storage's foreign-key paths through local
// cursors: an AND of "field = constant" comparisons over one cursor, built
// as the SQL half builds key conditions (null source values left out). It
// offers no index candidates, so searches with it scan.
#ifndef MIROL_TESTS_SQLENGINE_SQL_SUPPORT_TEST_EXPRESSION_H
#define MIROL_TESTS_SQLENGINE_SQL_SUPPORT_TEST_EXPRESSION_H

#include <string>
#include <utility>
#include <vector>

#include "sqlengine/storage/interface/expression_interface.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/value/variant.h"

class TTestEqualityExpression : public TTesselBaseExpression {
 public:
  bool IsEmpty() const override { return !built_; }
  void SetRecordBuffer(std::uint8_t* record_buffer) override { record_ = record_buffer; }
  bool EvaluateAsBoolean() override;
  void AddCondition(TTesselExprNode*) override {}
  void GetIndexCandidates(std::vector<TTesselIndexableComparison>&) override {}
  void TakeOutCondition(TTesselExprNode*) override {}
  bool HasOverlongStringConstant() const override { return false; }
  void BuildPrimaryKeyCondition(TTesselCursor& cursor, TTesselCursor& source, const TTesselIndexDef& index,
                                const TTesselConstraintDefForeignKeyAction& constraint) override;
  void BuildForeignKeyCondition(TTesselCursor& cursor, TTesselCursor& source, const TTesselIndexDef& index,
                                const TTesselConstraintDefForeignKeyAction& constraint) override;

 private:
  struct TEquality {
    std::int32_t field_no;  // in the cursor's FieldDefs
    TTesselVariant value;
  };
  void Build(TTesselCursor& cursor, TTesselCursor& source,
             const std::vector<std::pair<std::string, std::string>>& field_to_source_field);

  TTesselCursor* cursor_ = nullptr;
  std::uint8_t* record_ = nullptr;
  std::vector<TEquality> equalities_;
  bool built_ = false;
};

#endif  // MIROL_TESTS_SQLENGINE_SQL_SUPPORT_TEST_EXPRESSION_H
