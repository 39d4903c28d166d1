// An action that changes stored data is all or nothing: RunUnderSavepoint
// takes a savepoint on the module's transaction ("savepoint " +
// SavepointName(now), app/profiles/new_profile.h), runs the work, and then releases
// the savepoint ("release savepoint <name> only"), keeping the work pending
// in the transaction. When the work raises, the transaction rolls back to
// the savepoint, undoing everything the work stored, and the exception goes
// on to the caller. Nothing here commits.
#ifndef MIROL_APP_ACTION_SAVEPOINT_H
#define MIROL_APP_ACTION_SAVEPOINT_H

#include <functional>

class TDatabaseContext;

void RunUnderSavepoint(TDatabaseContext& context, const std::function<void()>& work);

#endif  // MIROL_APP_ACTION_SAVEPOINT_H
