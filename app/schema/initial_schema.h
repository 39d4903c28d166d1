// The database as the installer shipped it: the state before the schema
// upgrade (app/schema/schema_upgrade.h) ran for the first time.
//
// The program never builds a database while it starts; a new ".mldb" file is
// made from these statements (app/schema/database_file.h) and the upgrade, which
// runs at every start, then brings it to the current schema like any
// database of an older installation. So the statements below must stay the
// pre-upgrade state: the columns, domains, tables, procedures and the trigger
// that the upgrade adds are not here, and `PROFILE_NAME` still has the short
// domain that the upgrade widens.
//
// What the base schema holds beyond the upgrade's own objects:
//   - the domains DOM_ID, DOM_INT, DOM_BOOL, DOM_DATE, DOM_V5 .. DOM_V150;
//   - the tables with their base columns and primary keys;
//   - one generator per key, and a before-insert trigger per table that fills
//     an empty key from it (the program inserts paragraph, account, amount,
//     distribution and trial-balance lines without their keys); paragraphs
//     take their keys from GEN_PROFILE_ID, as the editing data set does;
//   - foreign keys: deleting a profile deletes its rows and trial balance,
//     deleting a row its paragraphs, accounts, distributions and notes,
//     deleting a paragraph or an account its amounts, deleting a period
//     everything stored for it; a chart account that rows or distributions
//     use cannot be deleted;
//   - the views VIEW_PARAGRAF_DATA and VIEW_SMETKI_DATA, the procedures
//     PROC_ADD_PROFILE, PROC_ADD_ROW and PROC_ADD_SMETKA;
//   - the tables SC_SMETPLAN, SC_SAL, SC_KONTIR, SC_DNEVNIK and the view
//     VIEW_SC_KONTIR for the other accounting program's data
//     (app/schema/sc_schema.h), which the upgrade also adds to older databases;
//   - the `PARAMETERS` line DB_VERSION / SYSTEM / "1.0".
#ifndef MIROL_APP_INITIAL_SCHEMA_H
#define MIROL_APP_INITIAL_SCHEMA_H

#include <span>
#include <string_view>

// The statements in the order they must run, each complete without a
// terminator. Procedure and trigger bodies contain ":name" references that
// belong to the server: send them unchanged (no client-side parameters).
// Each statement must be committed before the next one refers to what it
// made.
std::span<const std::string_view> InitialSchemaStatements();

// The version that the `PARAMETERS` line of a new database holds.
inline constexpr std::string_view kInitialDbVersion = "1.0";

#endif  // MIROL_APP_INITIAL_SCHEMA_H
