// Scan search conditions and the lifting of comparisons into index
// conditions (rules in scan_conditions.h).
#include "sqlengine/storage/table/scan_conditions.h"

#include <cstdint>
#include <exception>

#include "platform/text/text_case.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/variant.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using Op = TTesselComparisonOperator;

// The search operator of "field op constant" on an index whose first
// column is ascending or descending; kTesselSearchNone when no index serves
// the operator.
std::uint8_t SearchOperatorFor(Op op, bool descending) {
  switch (op) {
    case Op::kEqual: return kTesselSearchEqual;
    case Op::kLess: return descending ? kTesselSearchGreater : kTesselSearchLess;
    case Op::kGreater: return descending ? kTesselSearchLess : kTesselSearchGreater;
    case Op::kLessOrEqual: return descending ? kTesselSearchGreaterOrEqual : kTesselSearchLessOrEqual;
    case Op::kGreaterOrEqual: return descending ? kTesselSearchLessOrEqual : kTesselSearchGreaterOrEqual;
    default: return kTesselSearchNone;
  }
}

// The first index whose first column is the comparison's field, with the
// comparison's case rule for a text field; null when none.
const TTesselIndexDef* UsableIndex(const TTesselIndexableComparison& comparison,
                                   const TTesselIndexDefs& index_defs) {
  for (std::int32_t i = 0; i < index_defs.GetCount(); ++i) {
    const TTesselIndexDef& index = index_defs.GetIndexDef(i);
    if (index.GetColumnCount() == 0) continue;
    const TTesselIndexColumn& column = index.GetColumn(0);
    if (!AnsiSameText(column.FieldName, comparison.FieldName)) continue;
    if (IsTextDataType(comparison.FieldDataType) &&
        column.CaseInsensitive != comparison.CaseInsensitive) {
      continue;
    }
    return &index;
  }
  return nullptr;
}

// Whether the comparison of the field with the constant orders values as
// the field's index keys do.
bool ComparesInFieldType(TTesselDataType field_type, const TTesselVariant& constant) {
  const TTesselDataType constant_type = constant.DataType();
  return CommonDataType(field_type, constant_type) == field_type &&
         CommonDataType(constant_type, field_type) == field_type;
}

// Whether an integer constant holds a value of the integer field's own
// type (a literal is a 64-bit integer, a column often narrower): the key
// then holds the constant unchanged, and the comparison, made in the wider
// type, orders the column's values as the key does.
bool FitsIntegerField(TTesselDataType field_type, const TTesselVariant& constant) {
  if (!IsIntegerDataType(field_type) || !IsIntegerDataType(constant.DataType())) return false;
  const std::int64_t value = constant.GetAsLargeInt();
  switch (field_type) {
    case TTesselDataType::bdtShortInt: return value >= INT8_MIN && value <= INT8_MAX;
    case TTesselDataType::bdtSmallInt: return value >= INT16_MIN && value <= INT16_MAX;
    case TTesselDataType::bdtInteger: return value >= INT32_MIN && value <= INT32_MAX;
    case TTesselDataType::bdtLargeInt: return true;
    case TTesselDataType::bdtByte: return value >= 0 && value <= UINT8_MAX;
    case TTesselDataType::bdtWord: return value >= 0 && value <= UINT16_MAX;
    case TTesselDataType::bdtCardinal: return value >= 0 && value <= UINT32_MAX;
    default: return false;
  }
}

bool KeyOrdersAsComparison(TTesselDataType field_type, const TTesselVariant& constant) {
  return ComparesInFieldType(field_type, constant) || FitsIntegerField(field_type, constant);
}

// Whether a text constant holds more characters than the string field.
bool IsOverlongText(const TTesselFieldDef& field, const TTesselVariant& constant) {
  if (!IsStringFieldType(field.FieldType())) return false;
  const std::size_t length = IsWideStringDataType(field.DataType()) ? constant.GetAsWideString().size()
                                                                    : constant.GetAsString().size();
  return length > static_cast<std::size_t>(field.Size());
}

TTesselMemoryPtr BuildKey(const TTesselIndexableComparison& comparison) {
  TTesselCursor& cursor = *comparison.FieldCursor;
  const std::int32_t field_no = cursor.FieldDefs().IndexOfName(comparison.FieldName);
  if (field_no < 0) return nullptr;
  return BuildFieldKey(cursor, field_no, *comparison.Constant);
}

}  // namespace

TTesselMemoryPtr BuildFieldKey(TTesselCursor& cursor, std::int32_t field_no, const TTesselVariant& constant) {
  const TTesselFieldDef& field = cursor.FieldDefs().GetItem(field_no);
  if (constant.IsNull() || !KeyOrdersAsComparison(field.DataType(), constant) || IsOverlongText(field, constant)) {
    return nullptr;
  }
  TTesselMemoryPtr key = cursor.AllocRecordBuffer();
  try {
    cursor.SetFieldValue(constant, field_no, key.get(), true);
  } catch (const ETesselException&) {
    return nullptr;  // a constant that does not convert stays in the expression
  }
  return key;
}

// ---- Lifted comparisons ---------------------------------------------------------------

TTesselLiftedConditions::~TTesselLiftedConditions() {
  try {
    Restore();
  } catch (...) {
    // Every entry was handled; a destructor must not throw.
  }
}

void TTesselLiftedConditions::Add(TTesselMemoryPtr key_buffer, TTesselExprNode* comparison,
                                  TTesselBaseExpression* expression) {
  entries_.push_back(TEntry{std::move(key_buffer), comparison, expression});
}

void TTesselLiftedConditions::Restore() {
  std::exception_ptr first_failure;
  for (TEntry& entry : entries_) {
    try {
      if (entry.Expression == nullptr) throw ETesselException(kPointerIsNil20060);
      if (entry.Comparison == nullptr) throw ETesselException(kPointerIsNil20061);
      entry.Expression->AddCondition(entry.Comparison);
      entry.Comparison = nullptr;
      if (entry.KeyBuffer == nullptr) throw ETesselException(kPointerIsNil20062);
    } catch (...) {
      if (first_failure == nullptr) first_failure = std::current_exception();
    }
    entry.KeyBuffer.reset();
  }
  entries_.clear();
  if (first_failure != nullptr) std::rethrow_exception(first_failure);
}

// ---- Condition array ----------------------------------------------------------------

void TTesselScanSearchConditionArray::Add(const TTesselScanSearchCondition& condition) {
  if (!condition.IsValid()) {
    throw ETesselException(kInvalidScanCondition10388, {condition.IndexID, Count()});
  }
  conditions_.push_back(condition);
}

void TTesselScanSearchConditionArray::AddExpression(TTesselBaseExpression* expression) {
  TTesselScanSearchCondition condition;
  condition.Expression = expression;
  conditions_.push_back(condition);
}

void TTesselScanSearchConditionArray::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) {
    throw ETesselException(kInvalidItemNumber10413, {index, Count()});
  }
  conditions_.erase(conditions_.begin() + index);
}

void TTesselScanSearchConditionArray::ExtractIndexConditions(const TTesselIndexDefs& index_defs,
                                                             TTesselLiftedConditions& lifted) {
  const std::int32_t count = Count();
  for (std::int32_t i = 0; i < count; ++i) {
    TTesselBaseExpression* expression = conditions_[static_cast<std::size_t>(i)].Expression;
    if (expression != nullptr) ::ExtractIndexConditions(*expression, index_defs, *this, lifted);
  }
}

void ExtractIndexConditions(TTesselBaseExpression& expression, const TTesselIndexDefs& index_defs,
                            TTesselScanSearchConditionArray& conditions, TTesselLiftedConditions& lifted) {
  std::vector<TTesselIndexableComparison> candidates;
  expression.GetIndexCandidates(candidates);
  for (const TTesselIndexableComparison& candidate : candidates) {
    if (candidate.PartialCompare || SearchOperatorFor(candidate.Operator, false) == kTesselSearchNone) continue;
    const TTesselIndexDef* index = UsableIndex(candidate, index_defs);
    if (index == nullptr) continue;
    if (candidate.Constant == nullptr || candidate.Comparison == nullptr) {
      throw ETesselException(kMissingOperand20055);
    }
    // The storage's own search keeps to constants of the field's own type;
    // the wider integer rule serves the planner's key ranges only.
    if (candidate.Constant->IsNull() || !ComparesInFieldType(candidate.FieldDataType, *candidate.Constant)) {
      continue;
    }
    if (candidate.FieldCursor == nullptr) throw ETesselException(kUnboundField20054);
    TTesselMemoryPtr key = BuildKey(candidate);
    if (key == nullptr) continue;
    TTesselScanSearchCondition condition;
    condition.SearchOperator = SearchOperatorFor(candidate.Operator, index->GetColumn(0).Descending);
    condition.KeyBuffer = key.get();
    condition.KeyFieldCount = 1;
    condition.IndexID = index->ObjectID();
    // Out of the tree first: a comparison the tree cannot give up (20059)
    // is then neither an index condition nor due to be put back twice.
    expression.TakeOutCondition(candidate.Comparison);
    lifted.Add(std::move(key), candidate.Comparison, &expression);
    conditions.Add(condition);
  }
}
