// Binding column names: which input of a scope, and which column (link) of
// it, a name written in the statement (with its qualifier, when it has
// one) means. Every name of a SELECT is resolved here, once, while the
// statement is planned: the select list (with "*" and "t.*"), the WHERE,
// ON and HAVING conditions, the GROUP BY columns, the key columns of joins
// (ON pairs, USING, NATURAL) and ORDER BY. The operators receive what was
// resolved and never ask a name themselves: link numbers (ProjectLink,
// AddGroupLink, AddPair), expressions whose column nodes carry the link of
// the operator they are bound to (TTesselExprNodeField::SetLink), and links
// shown (ShowLink). The statement drives the binder and hands the results
// on; no operator includes this room.
//
// Resolution within one operator (Find) reads its links (names, titles,
// qualifiers, visibility) and asks its inputs first: a name means the own
// links that read what an input reported, then the own link of that name
// (or, qualified, of the name it had before a join made it unique), else
// the first one titled so (an alias). What it learns of an operator is kept
// in the operator's notes (TTesselNameNotes, ao.h) until a link of it or of
// an operator below changes, so that planning a join of many tables asks
// each operator each name about once.
//
// A scope is the operators whose columns a clause may name: the inputs of a
// FROM list before they are joined, or the one operator a clause is applied
// to; the binder decides what the answers of a whole scope mean: a name no
// input has, a name one input has once, or a name that is ambiguous.
//
// Resolving with `make_visible` shows the columns found in the result of
// the operator (and keeps them in its inputs); without it nothing of the
// tree changes.
//
// Errors: 10305 a select column without match, 30197 a column named by
// several columns (select list, conditions, ORDER BY), 10341/10342/10343
// grouping, 10330/10331/10332 join keys (and the operators' own checks).
// Thread safety: binding runs in the thread of the statement.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_BINDER_H
#define MIROL_SQLENGINE_SQL_PLANNER_BINDER_H

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlengine/sql/operator/ao_join.h"
#include "sqlengine/sql/operator/select_list_item.h"

class TTesselAO;
class TTesselAOGroupBy;
class TTesselExpression;
class TTesselExprNode;
class TTesselFields;

// What a name means in a scope.
struct TTesselBoundColumn {
  // The input of the scope (its index) and the link of that input the name
  // means; -1 unless exactly one column of the scope has the name.
  std::int32_t input = -1;
  std::int32_t link = -1;
  // How many columns of the scope have the name: 0 none, 1 bound, above 1
  // ambiguous (counting stops at the second input that has it).
  std::int32_t matches = 0;
};

class TTesselBinder {
 public:
  // The operators of the scope, borrowed; they must outlive the binder.
  explicit TTesselBinder(std::vector<TTesselAO*> scope);

  // Resolves a column name with an optional qualifier over the scope,
  // changing nothing of the operators. A long scope's names are indexed at
  // its first Resolve, so that each name asks only the inputs that may
  // have it: the binder answers for the operators as they stood then (a
  // change of their links needs a new binder).
  TTesselBoundColumn Resolve(std::string_view name, std::string_view qualifier) const;
  // The input that alone holds the column a field node names; -1 for
  // another node, or a name that none or several columns of the scope have.
  std::int32_t OwningInput(const TTesselExprNode& node) const;

  // ---- One operator ------------------------------------------------------------------------
  // Resolves a column name (or "*") with an optional qualifier in `op`:
  // appends the link numbers found to `found` (when given) and answers their
  // count (above 1: the name is ambiguous here). A qualifier names a table
  // reference by its alias, or by its table name when it has none. Links
  // become visible when `make_visible` and not `keep_hidden`. A join that
  // merges its pairs (USING, NATURAL) counts a pair's two columns as one.
  static std::int32_t Find(TTesselAO& op, std::string_view name, std::string_view qualifier, bool keep_hidden,
                           std::vector<std::int32_t>* found, bool make_visible);
  // Find without `keep_hidden` into `found` (ORDER BY, join keys).
  static std::int32_t ResolveIn(TTesselAO& op, std::string_view name, std::string_view qualifier, bool make_visible,
                                std::vector<std::int32_t>& found);
  // False when no column of `op`'s tree has the name (given by its
  // AnsiUpperHash, name_set.h), nor a title of it: a quick test before
  // Find, for asking many operators (true does not promise a column).
  static bool MayHaveColumn(TTesselAO& op, std::uint64_t name_hash);
  // Whether every column the condition names means exactly one column of
  // `op` (and an aggregate is evaluated there), so that the condition can
  // be evaluated there.
  static bool BindsWholly(TTesselAO& op, const TTesselExprNode& condition);
  // 30197 for a column reference of the condition that names several
  // columns of `op`.
  static void RefuseAmbiguousColumns(TTesselAO& op, const TTesselExprNode& condition);

  // ---- Handing resolved names to the operators ------------------------------------------
  // Binds the expression's columns to `op`: each column node gets the link
  // its name means there (30197 when several), and the inputs keep the
  // columns it reads. The operator binds the nodes to its cursors by the
  // links alone.
  static void BindExpression(TTesselAO& op, TTesselExpression& expression);
  // The condition bound to `op`, then its filter (ANDed with one set before).
  static void Filter(TTesselAO& op, std::unique_ptr<TTesselExpression> condition);
  // RefuseAmbiguousColumns, BindsWholly and Filter at once for an operator
  // without inputs, which answers each column alike for all three: each
  // column is resolved once. 30197 for a column that names several columns;
  // when the condition binds wholly its root becomes `op`'s filter, bound,
  // and the answer is true; false leaves the condition as it was.
  // REQUIRES: `op` has no inputs and `condition` is not empty.
  static bool FilterOwnCondition(TTesselAO& op, TTesselExpression& condition);
  // The condition bound to the join, then its match condition.
  static void MatchCondition(TTesselAOJoin& join, std::unique_ptr<TTesselExpression> condition);
  // Applies a SELECT list to `op` (empty: every column): each column item
  // resolved (10305 without match, 30197 ambiguous), each expression item
  // bound; over grouping, each plain column must be a grouping column
  // (10341, 10342). With `distinct`, DISTINCT over the projected columns.
  static void Project(TTesselAO& op, std::span<TTesselSelectListItem> items, bool distinct);
  // A grouping operator over `input` grouped by the columns of
  // `group_fields` (null or empty: one group); 30197 for a column several
  // columns have, 10343 for one none has.
  static std::unique_ptr<TTesselAOGroupBy> GroupBy(std::unique_ptr<TTesselAO> input,
                                                   const TTesselFields* group_fields);
  // A join of the two inputs, its key pairs resolved: `first` and `second`
  // hold the two columns of each pair (in either order; null for CROSS and
  // NATURAL), NATURAL pairs the columns of the same name. 10330 when the
  // lists differ in length, 10331/10332 for a key column missing or
  // ambiguous.
  static std::unique_ptr<TTesselAOJoin> Join(std::unique_ptr<TTesselAO> left, const TTesselFields* first,
                                             const TTesselFields* second, bool natural, TTesselJoinType type,
                                             std::unique_ptr<TTesselAO> right);

 private:
  // Below this many inputs a look at each input's name bits is as quick.
  static constexpr std::size_t kIndexedScope = 16;

  // The inputs (ascending) whose trees hold a link named, titled or once
  // named with a name of that hash (AnsiUpperHash, name_set.h).
  const std::vector<std::int32_t>* InputsNamed(std::uint64_t hash) const;

  std::vector<TTesselAO*> scope_;
  // Built by the first Resolve of a long scope.
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::uint64_t, std::vector<std::int32_t>> inputs_by_name_;
};

#endif  // MIROL_SQLENGINE_SQL_PLANNER_BINDER_H
