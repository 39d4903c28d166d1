// ORDER BY keys bound to an operator tree: each key written in the
// statement (a column name with its optional qualifier, a select-list
// alias, or the number of a result column) becomes the link of the
// operator it means, with its direction and case rule
// (operator/order_key.h), which the operator then orders its result by.
//
// A SELECT's key is, in this order: the result column of its number; the
// projected column whose select item carries the alias the key names (an
// unqualified name, before any "*" item); else the column the binder finds
// for the name in the tree (shown in the result unless the tree groups).
// A key after a set operation names a result column by its number or by
// its name (the first SELECT's), a qualifier naming no table there.
//
// Errors: 11395 a column number out of range, 30195 a name no column has,
// 30197 a name several columns have. Thread safety: the statement's thread.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_ORDER_KEYS_H
#define MIROL_SQLENGINE_SQL_PLANNER_ORDER_KEYS_H

#include <span>
#include <vector>

#include "sqlengine/sql/operator/order_key.h"
#include "sqlengine/sql/operator/select_list_item.h"
#include "sqlengine/sql/parser/select_syntax.h"

class TTesselAO;

// The keys of a SELECT's ORDER BY over its tree, after the projection;
// `select_list` is empty for "*".
std::vector<TTesselOrderKey> BindSelectOrder(TTesselAO& tree, std::span<const TTesselSortKey> keys,
                                             std::span<const TTesselSelectListItem> select_list);
// The keys of an ORDER BY after a set operation, over its result columns.
std::vector<TTesselOrderKey> BindQueryOrder(const TTesselAO& tree, std::span<const TTesselSortKey> keys);

#endif  // MIROL_SQLENGINE_SQL_PLANNER_ORDER_KEYS_H
