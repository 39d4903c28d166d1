// The tables into which the other accounting program's data are copied
// (app/inputs/sc_import.h), and the view of its postings with their documents'
// dates. They belong to the database as shipped (app/schema/initial_schema.h) and
// are added by the schema upgrade to a database made before them
// (app/schema/schema_upgrade.h).
//
// The columns follow the source tables of that program, in their order
// (the copy inserts values in column order): identifiers are integers,
// account codes text of six characters as in the chart of accounts,
// amounts fixed-point with four decimals, dates dates, and the columns the
// program only carries along text wide enough for what the source holds.
// A value that does not fit refuses the copy with the database's error.
#ifndef MIROL_APP_SC_SCHEMA_H
#define MIROL_APP_SC_SCHEMA_H

#include <span>
#include <string_view>

struct TScSchemaObject {
  std::string_view name;    // as the catalogue keeps it (RDB$RELATION_NAME)
  std::string_view create;  // the statement that makes it, without terminator
};

// The four tables, then the view over two of them: each must be committed
// before the view is created.
std::span<const TScSchemaObject> ScTables();
const TScSchemaObject& ScPostingsView();

#endif  // MIROL_APP_SC_SCHEMA_H
