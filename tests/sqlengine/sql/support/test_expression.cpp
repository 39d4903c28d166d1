/*
 * Turns pairs of field names into constants read from a source cursor's current record, then tests
 * a record of another cursor against them. The two key-condition builders differ only in which
 * side of a pair comes from the index and which from the constraint. Both hand over to Build,
 * which fills the state that EvaluateAsBoolean reads, so a build must come first. The cursor is
 * kept as a plain pointer and must outlive the evaluations.
 */
#include "tests/sqlengine/sql/support/test_expression.h"

#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/schema/constraint_defs.h"

bool TTestEqualityExpression::EvaluateAsBoolean() {
  if (!built_) throw ETesselException(kEmptyExpression30110);
  // Fields are read through the cursor, so its buffer is swapped for the record under test. A
  // mismatch breaks out of the loop instead of returning, so that the buffer is still put back.
  std::uint8_t* saved = cursor_->RecordBuffer();
  cursor_->SetRecordBuffer(record_);
  bool holds = true;
  for (const TEquality& equality : equalities_) {
    TTesselVariant field;
    cursor_->GetFieldValue(field, equality.field_no, true, true);
    if (field.Compare(equality.value, true, false, false) != TTesselCompareResult::crSame) {
      holds = false;
      break;
    }
  }
  cursor_->SetRecordBuffer(saved);
  return holds;
}

void TTestEqualityExpression::Build(TTesselCursor& cursor, TTesselCursor& source,
                                    const std::vector<std::pair<std::string, std::string>>& field_to_source_field) {
  cursor_ = &cursor;
  // The cursor's buffer at build time is the record tested until SetRecordBuffer names another.
  record_ = cursor.RecordBuffer();
  equalities_.clear();
  for (const auto& [field, source_field] : field_to_source_field) {
    TTesselVariant value;
    source.GetFieldValue(value, source.FieldDefs().IndexOfName(source_field), true, true);
    // With every source value null the list stays empty, and any record then matches.
    if (value.IsNull()) continue;
    equalities_.push_back({cursor.FieldDefs().IndexOfName(field), std::move(value)});
  }
  built_ = true;
}

void TTestEqualityExpression::BuildPrimaryKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                                       const TTesselIndexDef& index,
                                                       const TTesselConstraintDefForeignKeyAction& constraint) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < constraint.Columns().size(); ++i) {
    pairs.emplace_back(index.GetColumn(static_cast<std::int32_t>(i)).FieldName, constraint.Columns()[i].FieldName);
  }
  Build(cursor, source, pairs);
}

void TTestEqualityExpression::BuildForeignKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                                       const TTesselIndexDef& index,
                                                       const TTesselConstraintDefForeignKeyAction& constraint) {
  // Columns pair by position, as for the primary key, but here the constraint names the cursor's
  // field and the index the source's.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < constraint.Columns().size(); ++i) {
    pairs.emplace_back(constraint.Columns()[i].FieldName, index.GetColumn(static_cast<std::int32_t>(i)).FieldName);
  }
  Build(cursor, source, pairs);
}
