// The start-up check; see database_check.h.
#include "app/schema/database_check.h"

#include <exception>
#include <string>

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"

namespace {

void CloseQuietly(TFbDatabase& database) {
  try {
    database.Close();
  } catch (const std::exception&) {
    // The attachment is gone for this program whatever the engine says.
  }
}

TFbTransactionCounters CountersWhileOneRuns(TFbDatabase& database) {
  TFbTransaction probe(database);
  probe.StartTransaction();
  const TFbTransactionCounters counters = database.TransactionCounters();
  probe.Commit();
  return counters;
}

}  // namespace

bool HasDeadTransactions(const TFbTransactionCounters& counters) {
  // The engine keeps the oldest interesting one just below the first
  // transaction it has not seen committed; with nothing dead that is the
  // running one, the newest. Right after a crash the engine may still
  // count the dead run's transaction as active: nobody else can have one
  // running, since the file is opened by one process at a time.
  return counters.oldest_active - counters.oldest_interesting > 1 || counters.oldest_active < counters.next;
}

TDatabaseCheckResult CheckDatabaseAtStartup(TFbDatabase& database) {
  TDatabaseCheckResult result;
  const std::string path = database.DatabaseName();
  try {
    // Before the first transaction: starting one is when the engine decides
    // to sweep by itself.
    if (database.SweepInterval() != 0) FbSetSweepInterval(path, 0);
    result.counters = CountersWhileOneRuns(database);
    if (!HasDeadTransactions(result.counters)) return result;
    result.unclean_end = true;
    database.Close();
    result.validation = FbValidateDatabase(path);
    FbSweepDatabase(path);
    database.Open();
  } catch (...) {
    CloseQuietly(database);
    throw;
  }
  return result;
}
