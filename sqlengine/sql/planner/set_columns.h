// The columns a set operation pairs: by position, or with CORRESPONDING by
// the left column's name (the first right column of that name), or with
// CORRESPONDING BY by each listed name found on both sides, in the list's
// order. Names are compared ignoring case. The operator runs its inputs
// before their result columns are known, so it is handed the rule and
// applies the pairs it gives: it compares no name itself.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_SET_COLUMNS_H
#define MIROL_SQLENGINE_SQL_PLANNER_SET_COLUMNS_H

#include <optional>
#include <string>
#include <vector>

#include "sqlengine/sql/operator/ao_union.h"

// `by`: the CORRESPONDING BY names where the clause gives them; an empty
// list is refused with 10337 when the pairs are made.
TTesselColumnPairing PairSetColumns(bool corresponding, std::optional<std::vector<std::string>> by);

#endif  // MIROL_SQLENGINE_SQL_PLANNER_SET_COLUMNS_H
