// The main module's shared statement (TDatabaseContext::Sql) run for one text at a
// time: prepared with its text, given its parameters, run and closed again,
// so that the next user finds it closed. Texts that return rows keep their
// own statements.
#ifndef MIROL_APP_SHARED_STATEMENT_H
#define MIROL_APP_SHARED_STATEMENT_H

#include <string_view>

class TDatabaseContext;
class TFbStatement;
struct TProfilePeriodKeys;

// Closes the shared statement and gives it `sql`; its parameters come next.
TFbStatement& PrepareSharedSql(TDatabaseContext& context, std::string_view sql);

// Runs a prepared statement that returns no rows, then closes it.
void RunAndClose(TFbStatement& statement);

// Runs `sql` on the shared statement with its parameters profile_id and
// period_id taken from `keys`, then commits retaining.
void RunAndCommitForPeriod(TDatabaseContext& context, std::string_view sql, const TProfilePeriodKeys& keys);

#endif  // MIROL_APP_SHARED_STATEMENT_H
