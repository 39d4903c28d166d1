// New profile (acNewProfile, "Добавяне", hint "Нов профил"): the whole
// addition runs under a savepoint, so a dialog closed without adding leaves
// nothing behind.
//
//   1. "savepoint " + SavepointName(now) on the shared statement;
//   2. the new-profile dialog (TProfileDialogs::ShowNewProfileDialog,
//      app/profiles/new_profile_dialog.h);
//   3. OK: a pending edit of ibdsProfile is posted, then "release savepoint
//      <name> only"; Cancel: "rollback to <name>".
// Nothing is committed: the new profile goes with the next commit. The new
// profile's tab is the last one and opens when selected.
#ifndef MIROL_APP_NEW_PROFILE_H
#define MIROL_APP_NEW_PROFILE_H

#include <chrono>
#include <string>

class TDatabaseContext;
class TPartsContext;
class TProfileDialogs;
class TProfileSession;
class TUiPort;

// "SP_" followed by the local date and time as "yyyymmddhhnnsszzz".
std::string SavepointName(std::chrono::system_clock::time_point time);

void NewProfile(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TProfileSession& session,
                TProfileDialogs& dialogs);

// Runs one statement without parameters on the module's shared statement.
void RunSharedSql(TDatabaseContext& context, const std::string& sql);

#endif  // MIROL_APP_NEW_PROFILE_H
