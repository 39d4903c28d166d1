// Binding column names: which input of a scope, and which column of it, a
// name written in the statement (with its qualifier, when it has one)
// means. Where the statement binds a name itself (the join order and keys,
// the ON conditions of outer joins, ORDER BY) it asks here rather than the
// operators. The operators still resolve the names of their select lists,
// grouping columns and expressions themselves while they are set up.
//
// A scope is the operators whose columns a clause may name: the inputs of a
// FROM list before they are joined, or the one operator a clause is applied
// to. Resolution within one operator is the operator's column resolution
// (TTesselAO::FindFields), which keeps its answers while its links stand;
// the binder decides what the answers of a whole scope mean: a name no
// input has, a name one input has once, or a name that is ambiguous.
//
// Resolving with `make_visible` shows the columns found in the result of
// the operator (a column an ORDER BY names); without it nothing of the tree
// changes.
//
// Thread safety: binding runs in the thread of the statement.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_BINDER_H
#define MIROL_SQLENGINE_SQL_PLANNER_BINDER_H

#include <cstdint>
#include <string_view>
#include <vector>

class TTesselAO;
class TTesselExprNode;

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
  // changing nothing of the operators.
  TTesselBoundColumn Resolve(std::string_view name, std::string_view qualifier) const;
  // The input that alone holds the column a field node names; -1 for
  // another node, or a name that none or several columns of the scope have.
  std::int32_t OwningInput(const TTesselExprNode& node) const;

  // Resolves a name (or "*") in one operator: appends the links found to
  // `found` and answers their count (above 1: ambiguous). With
  // `make_visible` the links found become result columns of `op`.
  static std::int32_t ResolveIn(TTesselAO& op, std::string_view name, std::string_view qualifier, bool make_visible,
                                std::vector<std::int32_t>& found);
  // Whether every column the condition names means exactly one column of
  // `op`, so that the condition can be evaluated there.
  static bool BindsWholly(TTesselAO& op, const TTesselExprNode& condition);

 private:
  std::vector<TTesselAO*> scope_;
};

#endif  // MIROL_SQLENGINE_SQL_PLANNER_BINDER_H
