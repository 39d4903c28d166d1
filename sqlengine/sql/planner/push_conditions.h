// Moving the parts of a search condition down to the operators that can
// evaluate them. The condition's root, or each child of a root AND list,
// goes to the lowest operator whose columns it names (each column resolving
// to exactly one link there, as the binder answers, no aggregate); deeper
// operators are served first, and each part goes bound to the operator
// that takes it. What no operator takes stays in the condition.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_PUSH_CONDITIONS_H
#define MIROL_SQLENGINE_SQL_PLANNER_PUSH_CONDITIONS_H

#include "sqlengine/sql/expression/expression.h"

class TTesselAO;

// With `this_operator_only` the inputs are not visited (HAVING).
void PushConditions(TTesselExpression& condition, TTesselAO& target, bool this_operator_only);

#endif  // MIROL_SQLENGINE_SQL_PLANNER_PUSH_CONDITIONS_H
