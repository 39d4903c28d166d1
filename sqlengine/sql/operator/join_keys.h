// Turning "=" comparisons of a search condition into join key pairs: a
// comparison of a column of one operator with a column of the other, each
// naming exactly one column of the two, moves out of the condition into the
// key lists (its right operand to the first list, its left operand to the
// second; the join orders each pair by side itself). The condition's root,
// or each child of a root AND list, is examined.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_JOIN_KEYS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_JOIN_KEYS_H

#include <cstdint>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/fields.h"

class TTesselAO;

// The number of pairs moved. A column that names more than one column of
// the two raises 10404 (left operand) or 10405 (right operand).
std::int32_t ExtractJoinKeys(TTesselExpression& condition, TTesselAO& first, TTesselAO& second,
                             TTesselFields& first_keys, TTesselFields& second_keys);

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_JOIN_KEYS_H
