// Choosing how each table of a SELECT is read: a scan, or the rows of an
// index's keys (equality, IN lists) or of a key range (<, <=, >, >=,
// BETWEEN and their AND), or of the union of such keys and ranges (an OR
// of terms on one column), whichever reads fewer rows.
//
// Terms. The filter pushed down to a table operator is read as its root or
// the children of a root AND list; a term compares a column of the table
// with constants (parameters are constants by now): "=", "<", "<=", ">",
// ">=" (either operand first), BETWEEN and an IN list; and an OR whose
// every branch (nested ORs taken apart) is such a term on one column, read
// as the union of the branches' ranges (a row in several is read once).
// Anything else (an OR of other branches or of two columns, <>, LIKE,
// functions of the column, sub-queries, NOT forms) takes no part in the
// choice and is simply checked on every row read.
//
// Soundness. An index serves a term when the index's first column is the
// term's column and its keys order as the term compares: the constant
// compares in the column's own type and converts into a key unchanged
// (storage's BuildFieldKey: so an INTEGER column probed with 1.5, or a text
// column with a number, is scanned), and a text column's index has the
// term's case rule (IN and BETWEEN compare texts without regard to case, so
// only a case-insensitive index serves them on text; an OR is served when
// every branch is). A null constant makes the term accept no row. The ranges may hold more rows than the filter
// accepts (null keys below an open lower bound, rows a further term
// refuses): the table operator checks the whole filter on each row.
//
// Cost. Each candidate's rows are estimated from the index tree (storage's
// EstimateIndexRange), the keys of a long IN list or OR chain from an even
// sample of them scaled to the list; the cheapest is taken when it reads
// fewer than a quarter of the table, since a row read by record ID costs
// more than the next row of a scan.
//
// Thread safety: planning runs in the thread of the statement.
#ifndef MIROL_SQLENGINE_SQL_PLANNER_ACCESS_PLANNER_H
#define MIROL_SQLENGINE_SQL_PLANNER_ACCESS_PLANNER_H

#include "sqlengine/sql/operator/access_path.h"

class TTesselAO;
class TTesselExpression;
class TTesselLocalCursor;

// The way to read `source` for the rows `filter` (null: none) may accept.
// The filter's column nodes must be bound to `source`.
TTesselAccessPath ChooseAccessPath(TTesselLocalCursor& source, const TTesselExpression* filter);

// Gives every table operator of the tree (joins and grouping included) its
// access path; to run once the conditions are pushed down, before Execute.
// Tables read live (UPDATE, DELETE) keep their cursor's own search.
void PlanAccessPaths(TTesselAO& root);

#endif  // MIROL_SQLENGINE_SQL_PLANNER_ACCESS_PLANNER_H
