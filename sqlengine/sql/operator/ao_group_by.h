// TTesselAOGroupBy: GROUP BY groups and aggregate columns over one input.
// The SELECT puts it over the FROM operator when the statement has a GROUP
// BY list or an aggregate in its select list; HAVING becomes its filter.
//
// Grouping is one scan of the input's result cursor with a hash table of
// the groups: each row's group key (the raw values of the group columns,
// nulls alike) finds its group, whose own accumulator states take the row.
// Each group keeps of its first input record the fields its group columns,
// the result's columns and HAVING read (all of it when that cannot be told:
// an operator above reading the rows as they come, a sub-query), from which
// they are read when the group is shown. The groups are then written in
// ascending key order, nulls first, case counting, as an index on the group
// columns would give them. No allocation per row: keys are built in one
// reused buffer; a new group takes its record and states once.
//
// Memory, as a grouping may have a group per input row: the keys
// (group_keys.h) go once the scan is done, the groups are moved into their
// output order in place, and each group's record and states go as soon as
// the row after it is read, so that the rows written to a result take the
// memory the groups give back.
//
// Rows: without GROUP BY one row (over no rows, the aggregates' empty
// values: COUNT 0, the others null); with GROUP BY one row per group, none
// over no rows. A lone COUNT(*) without GROUP BY (and without aggregates in
// HAVING) is the input's row count without a scan. DISTINCT has no effect.
//
// The grouping columns are links of this operator the binder resolved
// (planner/binder.h), which also refuses a GROUP BY column missing or
// ambiguous (10343), a plain select column missing (10341) and one outside
// the GROUP BY list (10342).
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_AO_GROUP_BY_H
#define MIROL_SQLENGINE_SQL_OPERATOR_AO_GROUP_BY_H

#include <cstdint>
#include <memory>
#include <vector>

#include "sqlengine/sql/expression/expr_node_aggregated.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/fields.h"

class TTesselGroupTable;
struct TKeptFields;

class TTesselAOGroupBy : public TTesselAO {
 public:
  // Without grouping links the whole input is one group.
  explicit TTesselAOGroupBy(std::unique_ptr<TTesselAO> input);
  ~TTesselAOGroupBy() override;

  // A grouping column, in GROUP BY order: a link of this operator.
  void AddGroupLink(std::int32_t link_no);
  // DISTINCT has no effect; a lone COUNT(*) item may be answered from the
  // row count.
  void FinishProjection(bool distinct, std::size_t item_count) override;
  // The base materialisation; the groups go with the input afterwards.
  void Materialize() override;
  void GetFieldValue(TTesselVariant& value, std::int32_t link_no, bool allow_hidden, bool copy) override;
  TTesselCursor* RowCursor() override;

  bool NoGroupBy() const { return no_group_by_; }
  const std::vector<std::int32_t>& GroupFields() const { return group_fields_; }
  bool CountStarShortcut() const { return count_star_shortcut_; }
  bool EvaluatesAggregates() const override { return true; }

 protected:
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override { return group_eof_; }
  std::int64_t DoGetRecordCount() override;
  void BindExpressions() override;

 private:
  // Scans the input once into the group table, then orders the groups.
  void BuildGroups();
  // Which part of each group's first record is kept: the fields the rows
  // shown read, or the whole record when that cannot be told.
  TKeptFields KeptFields() const;
  void ScanInput();
  // Puts the groups in ascending key order, nulls first, case counting,
  // group 0 the first shown.
  void OrderGroups();
  // The same by the 64-bit images of one number column; false when the
  // groups are not of that kind.
  bool OrderByImages();
  // Makes the group at `position` of the output order the current row.
  void ShowGroup(std::size_t position);
  // The row of an aggregate over no rows.
  void ShowEmptyAggregateRow();
  // Gives the input's cursor its own record buffer back.
  void RestoreInputRecord();

  bool no_group_by_ = true;                  // no GROUP BY list: one group
  std::vector<std::int32_t> group_fields_;   // input link numbers of the group columns, in GROUP BY order
  bool count_star_shortcut_ = false;         // the lone item COUNT(*): the input's row count
  std::int32_t count_star_link_ = -1;        // the link of that item
  bool shortcut_active_ = false;             // this run answers from the row count
  bool group_eof_ = true;
  std::unique_ptr<TTesselGroupTable> groups_;  // during materialisation
  std::size_t current_position_ = 0;         // in the output order
  std::vector<TTesselExprNodeAggregated*> aggregates_;  // of the links and HAVING; the expressions'
  std::vector<TTesselExprNodeAggregated::TState> empty_states_;  // the row over no rows
  TTesselMemoryPtr empty_record_;            // an all-null input record for that row
  TTesselCursor* input_cursor_ = nullptr;    // the input's row cursor while groups are shown; not owned
  std::uint8_t* input_record_ = nullptr;     // its own record buffer, given back afterwards
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_AO_GROUP_BY_H
