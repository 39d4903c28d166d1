// Actions under a savepoint; see action_savepoint.h.
#include "app/profiles/action_savepoint.h"

#include <chrono>
#include <string>

#include "app/profiles/new_profile.h"

void RunUnderSavepoint(TMainModule& module, const std::function<void()>& work) {
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSharedSql(module, "savepoint " + savepoint);
  try {
    work();
  } catch (...) {
    RunSharedSql(module, "rollback to " + savepoint);
    throw;
  }
  RunSharedSql(module, "release savepoint " + savepoint + " only");
}
