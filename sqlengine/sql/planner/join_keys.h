// Turning "=" comparisons of a search condition into join key pairs: a
// comparison of a column of one operator with a column of the other, each
// naming exactly one column of the two, moves out of the condition into the
// key lists (its right operand to the first list, its left operand to the
// second; the join orders each pair by side itself). The condition's root,
// or each child of a root AND list, is examined. The columns are bound
// through the binder (binder.h).
#ifndef MIROL_SQLENGINE_SQL_PLANNER_JOIN_KEYS_H
#define MIROL_SQLENGINE_SQL_PLANNER_JOIN_KEYS_H

#include <cstdint>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/fields.h"

class TTesselAO;

// The number of pairs moved. A column that names more than one column of
// the two raises 10404 (left operand) or 10405 (right operand).
std::int32_t ExtractJoinKeys(TTesselExpression& condition, TTesselAO& first, TTesselAO& second,
                             TTesselFields& first_keys, TTesselFields& second_keys);

// Before the inputs of a FROM list are joined one by one: raises 10404 or
// 10405, as ExtractJoinKeys would, for a column of such a comparison that
// names columns of more than one of the inputs. Joined one by one, the pair
// could otherwise become a key before the second input with that column
// came in, bound to the first one, so that FROM's order decided whether the
// name was ambiguous.
void RefuseAmbiguousKeyColumns(TTesselExpression& condition, const std::vector<TTesselAO*>& inputs);

#endif  // MIROL_SQLENGINE_SQL_PLANNER_JOIN_KEYS_H
