// The shared statement's runs; see shared_statement.h.
#include "app/parts/shared_statement.h"

#include "app/data/data_context.h"
#include "app/parts/trial_balance_queries.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

// Runs one SQL text at a time on the single statement that the context shares. A caller prepares
// the text, sets its parameters and runs it; closing before the new text also covers a statement
// left open when an earlier run raised an error. RunAndCommitForPeriod does the whole sequence for
// one profile and period.
TFbStatement& PrepareSharedSql(TDatabaseContext& context, std::string_view sql) {
  TFbStatement& statement = context.Sql();
  statement.Close();
  statement.SetSQL(sql);
  return statement;
}

void RunAndClose(TFbStatement& statement) {
  statement.ExecQuery();
  statement.Close();
}

void RunAndCommitForPeriod(TDatabaseContext& context, std::string_view sql, const TProfilePeriodKeys& keys) {
  TFbStatement& statement = PrepareSharedSql(context, sql);
  statement.ParamByName("profile_id").SetInteger(keys.profile_id);
  statement.ParamByName("period_id").SetInteger(keys.period_id);
  RunAndClose(statement);
  // Reached only when the run raised nothing; retaining keeps the transaction context usable after
  // the commit.
  context.Transaction().CommitRetaining();
}
