// The choice of each table's access path (rules in access_planner.h).
#include "sqlengine/sql/planner/access_planner.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_comparison.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/ao_table.h"
#include "sqlengine/storage/table/scan_conditions.h"
#include "sqlengine/storage/value/field_types.h"

namespace {

namespace op = tessel_op;
using Seek = TTesselSeekOperator;
using TKeyRange = TTesselTableData::TKeyRange;

// An index path is taken when it reads fewer rows than this part of the
// table: a row fetched by record ID costs a few times the next row of a
// scan.
constexpr std::int64_t kScanCostFactor = 4;

// Each key's rows are estimated by two descents of the index, twice what
// reading them costs when the keys are rare: a long IN list or OR chain has
// its equality keys estimated from this many of them, spread evenly, and
// scaled to the whole list.
constexpr std::size_t kSampledKeys = 64;

enum class TTermKind : std::uint8_t { kCompare, kBetween, kIn, kUnion };

// One term of the filter on a column of the table.
struct TTerm {
  TTermKind kind = TTermKind::kCompare;
  std::int32_t field_no = -1;
  std::uint8_t compare = op::kNone;  // kCompare: read as "column compare constant"
  bool case_insensitive = false;
  std::vector<const TTesselVariant*> values;  // the constants: one, BETWEEN's two, the IN list
  std::span<const std::int64_t> integers;     // kIn: an IN list of integers, the node's own
  std::vector<TTerm> alternatives;            // kUnion: the terms ORed, each on field_no
};

std::uint8_t Mirrored(std::uint8_t code) {
  switch (code) {
    case op::kLess: return op::kGreater;
    case op::kGreater: return op::kLess;
    case op::kLessOrEqual: return op::kGreaterOrEqual;
    case op::kGreaterOrEqual: return op::kLessOrEqual;
    default: return code;
  }
}

// The column of `node` when it is a field of `source`, else -1.
std::int32_t SourceField(TTesselExprNode& node, const TTesselLocalCursor& source) {
  const auto* field = node.AsField();
  if (field == nullptr || field->Cursor() != &source) return -1;
  return field->FieldNo();
}

const TTesselVariant* ConstantOf(TTesselExprNode& node) {
  auto* constant = node.AsConst();
  return constant == nullptr ? nullptr : &constant->Value();
}

std::optional<TTerm> CompareTerm(TTesselExprNodeComparison& comparison, const TTesselLocalCursor& source) {
  // The parser's comparisons treat nulls as distinct; a partial one is a
  // Locate's, whose keys an index does not order.
  if (!comparison.DistinctNulls() || comparison.PartialCompare()) return std::nullopt;
  const std::uint8_t code = comparison.Operator();
  if (code != op::kEqual && code != op::kLess && code != op::kGreater && code != op::kLessOrEqual &&
      code != op::kGreaterOrEqual) {
    return std::nullopt;
  }
  for (std::int32_t field_side = 0; field_side < 2; ++field_side) {
    const std::int32_t field_no = SourceField(comparison.Child(field_side), source);
    const TTesselVariant* constant = ConstantOf(comparison.Child(1 - field_side));
    if (field_no < 0 || constant == nullptr) continue;
    TTerm term;
    term.field_no = field_no;
    term.compare = field_side == 0 ? code : Mirrored(code);
    term.case_insensitive = comparison.CaseInsensitive();
    term.values.push_back(constant);
    return term;
  }
  return std::nullopt;
}

// BETWEEN and IN of a column and constants; both compare texts without
// regard to case.
std::optional<TTerm> ListTerm(TTesselExprNode& node, const TTesselLocalCursor& source) {
  const std::uint8_t code = node.Operator();
  if (code != op::kBetween && code != op::kIn) return std::nullopt;
  const auto* list = code == op::kIn ? dynamic_cast<const TTesselExprNodeBoolean*>(&node) : nullptr;
  const bool has_values = list != nullptr && (list->HasListValues() || list->HasListIntegers());
  if (node.ChildCount() < 1 || (node.ChildCount() < 2 && !has_values) ||
      (code == op::kBetween && node.ChildCount() != 3)) {
    return std::nullopt;
  }
  TTerm term;
  term.kind = code == op::kBetween ? TTermKind::kBetween : TTermKind::kIn;
  term.field_no = SourceField(node.Child(0), source);
  term.case_insensitive = true;
  if (term.field_no < 0) return std::nullopt;
  if (has_values && list->HasListIntegers()) {
    term.integers = list->ListIntegers();
  } else if (has_values) {
    term.values.reserve(list->ListValues().size());
    for (const TTesselVariant& value : list->ListValues()) term.values.push_back(&value);
  }
  for (std::int32_t child = 1; child < node.ChildCount(); ++child) {
    const TTesselVariant* constant = ConstantOf(node.Child(child));
    if (constant == nullptr) return std::nullopt;
    term.values.push_back(constant);
  }
  return term;
}

std::optional<TTerm> SingleTerm(TTesselExprNode& node, const TTesselLocalCursor& source) {
  if (auto* comparison = node.AsComparison()) return CompareTerm(*comparison, source);
  return ListTerm(node, source);
}

// An OR whose every branch (nested ORs taken apart) is a term on one
// column: the union of the branches' ranges holds every row it accepts.
std::optional<TTerm> UnionTerm(TTesselExprNode& node, const TTesselLocalCursor& source) {
  if (node.Operator() != op::kOr) return std::nullopt;
  TTerm term;
  term.kind = TTermKind::kUnion;
  std::vector<TTesselExprNode*> pending = {&node};
  while (!pending.empty()) {
    TTesselExprNode* branch = pending.back();
    pending.pop_back();
    if (branch->Operator() == op::kOr) {
      for (std::int32_t child = branch->ChildCount(); child-- > 0;) pending.push_back(&branch->Child(child));
      continue;
    }
    std::optional<TTerm> alternative = SingleTerm(*branch, source);
    if (!alternative.has_value()) return std::nullopt;
    if (term.alternatives.empty()) term.field_no = alternative->field_no;
    if (alternative->field_no != term.field_no) return std::nullopt;
    term.alternatives.push_back(std::move(*alternative));
  }
  if (term.alternatives.empty()) return std::nullopt;
  return term;
}

std::vector<TTerm> CollectTerms(const TTesselExpression* filter, const TTesselLocalCursor& source) {
  std::vector<TTerm> terms;
  if (filter == nullptr || filter->Root() == nullptr) return terms;
  TTesselExprNode* root = filter->Root();
  std::vector<TTesselExprNode*> conjuncts;
  if (root->Operator() == op::kAnd) {
    for (std::int32_t child = 0; child < root->ChildCount(); ++child) conjuncts.push_back(&root->Child(child));
  } else {
    conjuncts.push_back(root);
  }
  for (TTesselExprNode* node : conjuncts) {
    std::optional<TTerm> term = node->Operator() == op::kOr ? UnionTerm(*node, source) : SingleTerm(*node, source);
    if (term.has_value()) terms.push_back(std::move(*term));
  }
  return terms;
}

// A bound in the index's order: on a descending column the SQL order runs
// the other way.
Seek IndexBound(std::uint8_t compare, bool descending) {
  switch (compare) {
    case op::kEqual: return Seek::kEqual;
    case op::kLess: return descending ? Seek::kGreater : Seek::kLess;
    case op::kGreater: return descending ? Seek::kLess : Seek::kGreater;
    case op::kLessOrEqual: return descending ? Seek::kGreaterOrEqual : Seek::kLessOrEqual;
    case op::kGreaterOrEqual: return descending ? Seek::kLessOrEqual : Seek::kGreaterOrEqual;
    default: return Seek::kNone;
  }
}

bool IsLowerBound(Seek bound) { return bound == Seek::kGreater || bound == Seek::kGreaterOrEqual; }

// A candidate path over one index, its keys built as it is assembled.
struct TCandidate {
  TTesselAccessKind kind = TTesselAccessKind::kScan;
  std::vector<TKeyRange> ranges;
  std::vector<TTesselMemoryPtr> keys;
  std::int64_t estimate = 0;
};

class TIndexChooser {
 public:
  TIndexChooser(TTesselLocalCursor& source, const TTesselIndexDef& index)
      : source_(source),
        table_(*source.TableData()),
        index_id_(index.ObjectID()),
        descending_(index.GetColumn(0).Descending) {}

  // The cheapest candidate of the terms on the index's first column.
  std::optional<TCandidate> Best(const std::vector<const TTerm*>& terms) {
    std::optional<TCandidate> best;
    auto consider = [&](std::optional<TCandidate> candidate) {
      if (!candidate.has_value()) return;
      if (!best.has_value() || candidate->estimate < best->estimate) best = std::move(candidate);
    };
    std::vector<const TTerm*> lowers;
    std::vector<const TTerm*> uppers;
    for (const TTerm* term : terms) {
      if (term->kind == TTermKind::kUnion) {
        consider(Union(*term));
      } else if (term->kind == TTermKind::kIn) {
        consider(InList(*term));
      } else if (term->kind == TTermKind::kBetween) {
        consider(Between(*term));
      } else if (term->compare == op::kEqual) {
        consider(Equal(*term));
      } else if (IsLowerBound(IndexBound(term->compare, descending_))) {
        lowers.push_back(term);
      } else {
        uppers.push_back(term);
      }
    }
    // Each lower bound with each upper one, and each alone: the terms are
    // few, and the estimate decides which pair is tightest.
    lowers.push_back(nullptr);
    uppers.push_back(nullptr);
    for (const TTerm* lower : lowers) {
      for (const TTerm* upper : uppers) {
        if (lower != nullptr || upper != nullptr) consider(Range(lower, upper));
      }
    }
    return best;
  }

 private:
  // A key for `value`, kept in the candidate; false when the value cannot
  // stand in a key ordered as the term compares.
  bool AddKey(TCandidate& candidate, const TTesselVariant& value, std::int32_t field_no, const std::uint8_t*& key) {
    TTesselMemoryPtr built = BuildFieldKey(source_, field_no, value);
    if (built == nullptr) return false;
    key = built.get();
    candidate.keys.push_back(std::move(built));
    return true;
  }

  TTesselIndexCondition Bound(Seek seek, const std::uint8_t* key) const {
    TTesselIndexCondition bound;
    bound.Operator = seek;
    bound.KeyRecord = key;
    bound.KeyCount = 1;
    return bound;
  }

  static bool IsKey(const TKeyRange& range) {
    return range.Start.Operator == Seek::kEqual && range.Stop.Operator == Seek::kNone;
  }

  // The rows the candidate's ranges hold: every range that is not a single
  // key by the index, and the keys by the index too when they are few, else
  // from an even sample of them.
  void Finish(TCandidate& candidate) {
    candidate.estimate = 0;
    std::vector<const TKeyRange*> keys;
    for (const TKeyRange& range : candidate.ranges) {
      if (IsKey(range)) {
        keys.push_back(&range);
      } else {
        candidate.estimate += table_.EstimateIndexRange(source_, index_id_, range);
      }
    }
    if (keys.size() <= kSampledKeys) {
      for (const TKeyRange* range : keys) candidate.estimate += table_.EstimateIndexRange(source_, index_id_, *range);
      return;
    }
    std::int64_t sampled = 0;
    for (std::size_t sample = 0; sample < kSampledKeys; ++sample) {
      sampled += table_.EstimateIndexRange(source_, index_id_, *keys[sample * keys.size() / kSampledKeys]);
    }
    // Rounded up, so that keys that exist are never estimated at nothing.
    const auto count = static_cast<std::int64_t>(keys.size());
    candidate.estimate += (sampled * count + static_cast<std::int64_t>(kSampledKeys) - 1) /
                          static_cast<std::int64_t>(kSampledKeys);
  }

  std::optional<TCandidate> Equal(const TTerm& term) {
    const TTesselVariant& value = *term.values.front();
    TCandidate candidate;
    candidate.kind = TTesselAccessKind::kIndexEqual;
    // A null compares equal to nothing: no range, no row.
    if (!value.IsNull()) {
      const std::uint8_t* key = nullptr;
      if (!AddKey(candidate, value, term.field_no, key)) return std::nullopt;
      candidate.ranges.push_back({Bound(Seek::kEqual, key), {}});
    }
    if (estimate_parts_) Finish(candidate);
    return candidate;
  }

  std::optional<TCandidate> InList(const TTerm& term) {
    TCandidate candidate;
    candidate.kind = TTesselAccessKind::kIndexEqual;
    for (const TTesselVariant* value : term.values) {
      if (value->IsNull()) continue;  // a null item never matches
      const std::uint8_t* key = nullptr;
      if (!AddKey(candidate, *value, term.field_no, key)) return std::nullopt;
      candidate.ranges.push_back({Bound(Seek::kEqual, key), {}});
    }
    // The integers of a list are keyed as their constants would be.
    TTesselVariant item(TTesselDataType::bdtLargeInt);
    for (const std::int64_t value : term.integers) {
      item.Clear(TTesselDataType::bdtLargeInt);
      item.SetAsLargeInt(value);
      const std::uint8_t* key = nullptr;
      if (!AddKey(candidate, item, term.field_no, key)) return std::nullopt;
      candidate.ranges.push_back({Bound(Seek::kEqual, key), {}});
    }
    if (estimate_parts_) Finish(candidate);
    return candidate;
  }

  // The ranges of each branch of an OR, one after the other; the rows of
  // ranges that overlap are read once.
  std::optional<TCandidate> Union(const TTerm& term) {
    TCandidate candidate;
    candidate.kind = TTesselAccessKind::kIndexEqual;
    // The branches are estimated together, once (a branch's keys are part
    // of the sample of all).
    estimate_parts_ = false;
    TScopeGuard estimate_again([this] { estimate_parts_ = true; });
    for (const TTerm& alternative : term.alternatives) {
      std::optional<TCandidate> part;
      if (alternative.kind == TTermKind::kIn) {
        part = InList(alternative);
      } else if (alternative.kind == TTermKind::kBetween) {
        part = Between(alternative);
      } else if (alternative.compare == op::kEqual) {
        part = Equal(alternative);
      } else if (IsLowerBound(IndexBound(alternative.compare, descending_))) {
        part = Range(&alternative, nullptr);
      } else {
        part = Range(nullptr, &alternative);
      }
      if (!part.has_value()) return std::nullopt;
      if (part->kind == TTesselAccessKind::kIndexRange) candidate.kind = TTesselAccessKind::kIndexRange;
      for (TKeyRange& range : part->ranges) candidate.ranges.push_back(range);
      for (TTesselMemoryPtr& key : part->keys) candidate.keys.push_back(std::move(key));
    }
    Finish(candidate);
    return candidate;
  }

  std::optional<TCandidate> Between(const TTerm& term) {
    TCandidate candidate;
    candidate.kind = TTesselAccessKind::kIndexRange;
    const TTesselVariant& from = *term.values[0];
    const TTesselVariant& to = *term.values[1];
    // A null bound makes BETWEEN null: no row.
    if (!from.IsNull() && !to.IsNull()) {
      const std::uint8_t* from_key = nullptr;
      const std::uint8_t* to_key = nullptr;
      if (!AddKey(candidate, from, term.field_no, from_key) || !AddKey(candidate, to, term.field_no, to_key)) {
        return std::nullopt;
      }
      const TTesselIndexCondition low = Bound(IndexBound(op::kGreaterOrEqual, descending_), from_key);
      const TTesselIndexCondition high = Bound(IndexBound(op::kLessOrEqual, descending_), to_key);
      candidate.ranges.push_back(descending_ ? TKeyRange{high, low} : TKeyRange{low, high});
    }
    if (estimate_parts_) Finish(candidate);
    return candidate;
  }

  std::optional<TCandidate> Range(const TTerm* lower, const TTerm* upper) {
    TCandidate candidate;
    candidate.kind = TTesselAccessKind::kIndexRange;
    const std::uint8_t* lower_key = nullptr;
    const std::uint8_t* upper_key = nullptr;
    if (lower != nullptr && !lower->values.front()->IsNull() &&
        !AddKey(candidate, *lower->values.front(), lower->field_no, lower_key)) {
      return std::nullopt;
    }
    if (upper != nullptr && !upper->values.front()->IsNull() &&
        !AddKey(candidate, *upper->values.front(), upper->field_no, upper_key)) {
      return std::nullopt;
    }
    // A comparison with null accepts no row.
    const bool no_row = (lower != nullptr && lower_key == nullptr) || (upper != nullptr && upper_key == nullptr);
    if (!no_row) {
      if (lower != nullptr && upper != nullptr) {
        candidate.ranges.push_back({Bound(IndexBound(lower->compare, descending_), lower_key),
                                    Bound(IndexBound(upper->compare, descending_), upper_key)});
      } else if (lower != nullptr) {
        candidate.ranges.push_back({Bound(IndexBound(lower->compare, descending_), lower_key), {}});
      } else {
        candidate.ranges.push_back({Bound(IndexBound(upper->compare, descending_), upper_key), {}});
      }
    }
    if (estimate_parts_) Finish(candidate);
    return candidate;
  }

 private:
  TTesselLocalCursor& source_;
  TTesselTableData& table_;
  const std::int32_t index_id_;
  const bool descending_;
  bool estimate_parts_ = true;  // false while a union's branches are built
};

// Whether the index's keys order texts of the column by the term's case
// rule (each branch's, for an OR).
bool CaseRuleFits(const TTesselFieldDef& field, const TTesselIndexColumn& column, const TTerm& term) {
  if (term.kind == TTermKind::kUnion) {
    for (const TTerm& alternative : term.alternatives) {
      if (!CaseRuleFits(field, column, alternative)) return false;
    }
    return true;
  }
  return !IsTextDataType(field.DataType()) || column.CaseInsensitive == term.case_insensitive;
}

}  // namespace

TTesselAccessPath ChooseAccessPath(TTesselLocalCursor& source, const TTesselExpression* filter) {
  TTesselTableData* table = source.TableData();
  if (table == nullptr || table->IndexDefs().GetCount() == 0) return {};
  const std::vector<TTerm> terms = CollectTerms(filter, source);
  if (terms.empty()) return {};
  const std::int64_t total = table->GetRecordCount();
  std::optional<TCandidate> best;
  std::int32_t best_index = -1;
  const TTesselIndexDefs& indexes = table->IndexDefs();
  for (std::int32_t index_no = 0; index_no < indexes.GetCount(); ++index_no) {
    const TTesselIndexDef& index = indexes.GetIndexDef(index_no);
    // An index without pages (being built, or dropped) has no tree to walk.
    if (index.GetColumnCount() == 0 || index.IndexObjectID() < 0) continue;
    const TTesselIndexColumn& column = index.GetColumn(0);
    const std::int32_t field_no = source.FieldDefs().IndexOfName(column.FieldName);
    if (field_no < 0) continue;
    const TTesselFieldDef& field = source.FieldDefs().GetItem(field_no);
    std::vector<const TTerm*> served;
    for (const TTerm& term : terms) {
      if (term.field_no == field_no && CaseRuleFits(field, column, term)) served.push_back(&term);
    }
    if (served.empty()) continue;
    TIndexChooser chooser(source, index);
    std::optional<TCandidate> candidate = chooser.Best(served);
    if (candidate.has_value() && (!best.has_value() || candidate->estimate < best->estimate)) {
      best = std::move(candidate);
      best_index = index.ObjectID();
    }
  }
  if (!best.has_value() || best->estimate * kScanCostFactor >= total) return {};
  return TTesselAccessPath(best->kind, best_index, std::move(best->ranges), std::move(best->keys), best->estimate);
}

void PlanAccessPaths(TTesselAO& root) {
  if (root.Left() != nullptr) PlanAccessPaths(*root.Left());
  if (root.Right() != nullptr) PlanAccessPaths(*root.Right());
  // Only the table operator says it is one: asked so, where a dynamic_cast
  // searched the class tree for every operator of every statement.
  if (!root.IsTableOperator()) return;
  auto* table = static_cast<TTesselAOTable*>(&root);
  if (table->LiveRequested() || table->Source() == nullptr) return;
  table->SetAccessPath(ChooseAccessPath(*table->Source(), table->Filter()));
}
