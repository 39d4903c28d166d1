// Select-list aliases in a SELECT's conditions: a column name without
// qualifier in WHERE, HAVING or ON that is the alias of a plain column of
// the select list means that column, and the condition is made to name it
// (its qualifier and name as the item writes them). An alias of an
// expression item is no column of the inputs, so a condition naming it is
// left alone. Names are compared ignoring case.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_SELECT_ALIASES_H
#define MIROL_SQLENGINE_SQL_PLANNER_SELECT_ALIASES_H

#include <span>

#include "sqlengine/sql/operator/select_list_item.h"

class TTesselExprNode;

// Every node below `parent`, which itself is kept.
void ResolveSelectAliases(TTesselExprNode& parent, std::span<const TTesselSelectListItem> items);

#endif  // MIROL_SQLENGINE_SQL_PLANNER_SELECT_ALIASES_H
