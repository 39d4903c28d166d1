// The new-profile action; see new_profile.h.
#include "app/profiles/new_profile.h"

#include <ctime>
#include <iomanip>
#include <sstream>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/parts/shared_statement.h"
#include "app/profiles/new_profile_dialog.h"
#include "app/profiles/profile_dialogs.h"
#include "platform/firebird/fb_dataset.h"

// Runs the new-profile dialog under a savepoint named after the current time, then keeps or undoes
// its work by the dialog's answer. The helpers for naming savepoints and running SQL also serve
// RunUnderSavepoint.
std::string SavepointName(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  // The remainder is the part within the second, padded to three digits: 7 ms past 14:07:09 on 5
  // March 2024 gives SP_20240305140709007.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  std::ostringstream name;
  name << "SP_" << std::put_time(&local, "%Y%m%d%H%M%S") << std::setw(3) << std::setfill('0') << millis.count();
  return name.str();
}

void RunSharedSql(TDatabaseContext& context, const std::string& sql) { RunAndClose(PrepareSharedSql(context, sql)); }

void NewProfile(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TProfileSession& session,
                TProfileDialogs& dialogs) {
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSharedSql(database, "savepoint " + savepoint);
  TNewProfileDialog dialog(port, database, session);
  const bool added = dialogs.ShowNewProfileDialog(dialog);
  // Posted before the savepoint is released, so the new profile's record is stored along with the
  // rest of the work.
  if (added) PostPendingEdit(parts.ProfileData().ibdsProfile());
  RunSharedSql(database, added ? "release savepoint " + savepoint + " only" : "rollback to " + savepoint);
}
