// Actions under a savepoint; see action_savepoint.h.
#include "app/profiles/action_savepoint.h"

#include <chrono>
#include <string>

#include "app/profiles/new_profile.h"

// Brackets the work with a savepoint, so a failure undoes only what the work stored and earlier
// pending changes stay.
void RunUnderSavepoint(TDatabaseContext& context, const std::function<void()>& work) {
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSharedSql(context, "savepoint " + savepoint);
  try {
    work();
  } catch (...) {
    RunSharedSql(context, "rollback to " + savepoint);
    // Rethrown after the rollback, so the caller still learns of the failure.
    throw;
  }
  RunSharedSql(context, "release savepoint " + savepoint + " only");
}
