// The rows of a table that ALTER TABLE restructures, copied into the table
// of the new structure, and what the copy must carry besides the rows.
//
// Columns are matched by name, without regard to case; a column of the new
// table that the old one lacks gets its default (and an auto-increment
// column a fresh number). A null stays null. BLOB values go stream to
// stream, so every byte of binary data survives whatever the compression
// settings of either side; a BLOB into a column that is none (or the other
// way round) goes through the value and its conversions.
//
// Auto-increment counters: a column that was auto-increment before, and
// still counts the same way (up, or down for a negative increment), keeps
// its counter exactly, so the next value continues where it would have
// without the ALTER (numbers of deleted rows are not handed out again); a
// column that becomes auto-increment, or turns its direction, continues
// after the highest copied value (the lowest for a negative increment).
// Their sequences are named as in a table of the old name.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_RESTRUCTURE_COPY_H
#define MIROL_SQLENGINE_SQL_STATEMENT_RESTRUCTURE_COPY_H

#include <exception>
#include <functional>

class TTesselLocalCursor;

// Copies every row of `source` into `target`. Both are open on every field
// (no projection) with record buffers of their own. A row `target` refuses
// raises 30347 "Restructure table error: '%s'" with the refusal's text;
// the rows posted before stay in `target`, which the caller drops. Nothing
// of `source` changes. `progress`, when given, hears the percentage of rows
// copied at each whole percent and 100 at the end; it stops the copy by
// throwing.
void CopyRestructuredRows(TTesselLocalCursor& source, TTesselLocalCursor& target,
                          const std::function<void(double percent)>& progress = {});

// Whether `error` is the refusal of a row by the new table (30347), as
// against a failure of the copy itself.
bool IsRefusedRow(const std::exception& error);

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_RESTRUCTURE_COPY_H
