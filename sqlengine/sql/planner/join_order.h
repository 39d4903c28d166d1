// The order in which the inputs of a FROM list are joined, one by one, into
// a chain of joins.
//
// The FROM order is kept, except where the next input would be joined to
// the ones before it by no "=" of WHERE while a later input would: then the
// first input linked to those joined already comes next, so that no cross
// product is formed that an equality could avoid; only an input linked to
// none of them (a true cross product) is taken unlinked. Two inputs are
// joined alike in either order, so only lists of three or more are
// reordered. An "=" links two inputs when each of its operands is a column
// one input alone has (the binder's OwningInput).
//
// Thread safety: planning runs in the thread of the statement.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_JOIN_ORDER_H
#define MIROL_SQLENGINE_SQL_PLANNER_JOIN_ORDER_H

#include <cstddef>
#include <vector>

class TTesselAO;
class TTesselExpression;

// The inputs' indexes in the order they are to be joined. `where` (null:
// none) is the statement's WHERE, read and left unchanged; the FROM order
// is answered when it has no "=" linking two of the inputs.
std::vector<std::size_t> ChooseJoinOrder(const std::vector<TTesselAO*>& inputs, const TTesselExpression* where);

#endif  // MIROL_SQLENGINE_SQL_PLANNER_JOIN_ORDER_H
