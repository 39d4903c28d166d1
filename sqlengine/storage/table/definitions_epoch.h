// A process-wide count of changes to any table's definitions.
//
// Every change to a table's columns, indexes or constraints, and every
// table object made, renamed or removed, moves the count on. A holder of
// copies taken from a table (a statement that keeps its cursor between
// runs) compares the count it saw with the current one: equal means no
// table anywhere has changed since, so the copies still describe the table
// they came from. A change elsewhere only costs the holder a fresh open.
//
// Thread safety: the count is atomic; a reader that sees it unchanged still
// needs the table's own locks for the rows.
#ifndef MIROL_SQLENGINE_STORAGE_TABLE_DEFINITIONS_EPOCH_H
#define MIROL_SQLENGINE_STORAGE_TABLE_DEFINITIONS_EPOCH_H

#include <cstdint>

std::uint64_t TableDefinitionsEpoch();
void NoteTableDefinitionsChanged();

#endif  // MIROL_SQLENGINE_STORAGE_TABLE_DEFINITIONS_EPOCH_H
