// Turning "=" comparisons of a search condition into join key pairs: a
// comparison of a column of one operator with a column of the other, each
// naming exactly one column of the two, moves out of the condition into the
// key lists (its right operand to the first list, its left operand to the
// second; the join orders each pair by side itself). The condition's root,
// or each child of a root AND list, is examined. The columns are bound
// through the binder (binder.h).
#ifndef MIROL_SQLENGINE_SQL_PLANNER_JOIN_KEYS_H
#define MIROL_SQLENGINE_SQL_PLANNER_JOIN_KEYS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/fields.h"

class TTesselAO;

// The number of pairs moved. A column that names more than one column of
// the two raises 10404 (left operand) or 10405 (right operand).
std::int32_t ExtractJoinKeys(TTesselExpression& condition, TTesselAO& first, TTesselAO& second,
                             TTesselFields& first_keys, TTesselFields& second_keys);

// The "=" comparisons of two columns in the WHERE of a FROM list of three
// inputs or more, filed once by the inputs that hold their columns, so that
// each join of the chain looks only at the comparisons that can be its keys:
// a comparison of columns of two inputs becomes a key of the join that
// brings in the later of the two, and none of a join before it. A column
// no input has (a name a join makes unique, say "X_1") is asked of every
// join, as ExtractJoinKeys asks it. The comparisons taken stay in the
// condition, still read through this object, until Finish.
class TTesselWhereJoinKeys {
 public:
  // Raises 10404 or 10405, as ExtractJoinKeys would, for a column of such
  // a comparison that names columns of more than one of the inputs. Joined
  // one by one, the pair could otherwise become a key before the second
  // input with that column came in, bound to the first one, so that FROM's
  // order decided whether the name was ambiguous. `where` and the inputs
  // must outlive the object; the inputs' links are read here, before they
  // are joined.
  TTesselWhereJoinKeys(TTesselExpression& where, const std::vector<TTesselAO*>& inputs);
  TTesselWhereJoinKeys(const TTesselWhereJoinKeys&) = delete;
  TTesselWhereJoinKeys& operator=(const TTesselWhereJoinKeys&) = delete;

  // Each input's place in the order of the joins (`order[0]` first).
  void Arrange(const std::vector<std::size_t>& order);
  // ExtractJoinKeys for the join at `step` of that order (1 is the first
  // join), whose second input is `order[step]`; the pairs are recorded in
  // the order of the condition.
  std::int32_t Extract(std::size_t step, TTesselAO& first, TTesselAO& second, TTesselFields& first_keys,
                       TTesselFields& second_keys);
  // The comparisons taken as keys leave the condition.
  void Finish();

 private:
  struct TPart {
    TTesselExprNode* node = nullptr;  // owned by the condition
    std::int32_t left_input = -1;     // the input holding the left column; -1 none
    std::int32_t right_input = -1;
    bool unbound = false;  // a column no input has: asked at every join
    bool taken = false;
  };

  TTesselExpression& where_;
  std::vector<TPart> parts_;  // in the order of the condition
  // Per step of the order, the parts that may become its keys, ascending;
  // the unbound parts, ascending.
  std::vector<std::vector<std::size_t>> by_step_;
  std::vector<std::size_t> unbound_;
};

#endif  // MIROL_SQLENGINE_SQL_PLANNER_JOIN_KEYS_H
