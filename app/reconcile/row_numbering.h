// The numbering of a profile's reconciliation rows as the settings dialog
// changes it: adding a row after the current one, deleting the current row,
// and appending a row at the end (F9).
//
// Renumbering is one statement over the profile's rows after a number, in
// the database, never a walk through the rows grid: a grid sorted by another
// column or narrowed by its filter row shows the rows in another order or
// not at all, and walking it renumbered the wrong rows or skipped hidden
// ones. Numbers stay 1..n without a gap or a duplicate when they were so.
//
// Adding and deleting run under a savepoint: a failure part-way (or a
// deletion refused) leaves the rows as they were. Each call posts a pending
// edit of ibdsRows first and leaves its changes pending in the main
// transaction (the dialog's OK commits them, its Cancel
// rolls them back). ibdsRows is read again and left on the row the call is
// about. UI-port calls: deleting asks kDeleteRowQuestion (app/parts/row_data.h);
// Cancel changes nothing.
#ifndef MIROL_APP_ROW_NUMBERING_H
#define MIROL_APP_ROW_NUMBERING_H

#include <cstdint>

class TDatabaseContext;
class TPartsContext;

// MAXN + 1: one above the highest row number of the current profile, 1 for
// a profile without rows (ibqNumeration).
std::int64_t NextRowNumber(TDatabaseContext& database, TPartsContext& parts);

// "Добавяне": the rows after the current one move one number up and a new
// row takes the number after the current one; on a profile without rows the
// new row is number 1. The new row is saved and left current.
void InsertRowAfterCurrent(TDatabaseContext& database, TPartsContext& parts);

// "Изтриване": the current row goes (with its paragraphs and accounts, by
// the database's rules) and the rows after it move one number down. The row
// that took its place (or the new last row) is left current. Nothing
// happens without a current row.
void DeleteCurrentRow(TDatabaseContext& database, TPartsContext& parts);

// F9: a new row is appended and left in insert mode for typing; with
// `auto_number` it already has NextRowNumber.
void AppendRow(TDatabaseContext& database, TPartsContext& parts, bool auto_number);

#endif  // MIROL_APP_ROW_NUMBERING_H
