// The row source of UPDATE and DELETE: the statement's SELECT run for a live
// result, which must be the stored table itself.
//
// A SELECT whose result is a TEMP copy (a join, grouping, an order no index
// gives, a sub-query source) cannot stand for the table: changing the copy
// would report rows as changed that the table never saw. Such a result is
// refused with the data set's "Cannot update record in temporary mode" /
// "Cannot delete record in temporary mode" before any row changes.
//
// Also the record-event helpers the two statements and INSERT share.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_LIVE_SOURCE_H
#define MIROL_SQLENGINE_SQL_STATEMENT_LIVE_SOURCE_H

#include "sqlengine/storage/value/variant.h"

class TTesselCursor;
class TTesselLocalCursor;
class TTesselSQLSelect;

// Executes `select` (live) and answers the table's cursor, positioned before
// its first row; the cursor belongs to the SELECT's operator tree.
TTesselLocalCursor& RunLiveSelect(TTesselSQLSelect& select, bool top_level, bool& read_only,
                                  const char* temporary_message);

// Every field of the cursor's RecordBuffer, in field order, as copies.
void LoadRecordValues(TTesselCursor& cursor, TTesselArrayOfTTesselVariant& values);

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_LIVE_SOURCE_H
