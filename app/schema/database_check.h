// The start-up check of the database file: run right after the connection
// opens, before the transaction starts and before any data set or the
// schema upgrade reads a page of data.
//
// Why: a run that ended without committing or rolling back (killed, a
// power cut, a crash) leaves its transaction dead in the file, and may leave
// pointer pages that mark a data page as swept while it still holds that
// transaction's record versions. A sweep that trusts those marks skips the
// page and then moves the oldest interesting transaction past the dead one,
// which turns its records into committed ones: lines of an unfinished read
// appear beside the last completed read's (accounts twice) or replace them.
// The engine's validation repairs the marks; only after it may a sweep run.
//
// The check:
//   1. The engine's automatic sweep is switched off (sweep interval 0)
//      where it is not yet: files made before this check existed, or by
//      another tool. The program sweeps only in step 3.
//   2. A short transaction starts and ends, which makes the engine mark the
//      transactions of an earlier run that are no longer alive as dead; the
//      counters then tell whether one lies between the oldest interesting
//      and the oldest active transaction (TFbTransactionCounters). None:
//      the last run ended cleanly and the check ends here (a clean start
//      pays for one transaction and two information requests).
//   3. Otherwise the connection closes (the validation needs the file to
//      itself), the engine's validation repairs the file, a sweep removes
//      the dead transactions' versions, and the connection opens again.
//      A dead transaction also stops the engine's garbage collection half
//      way (an index entry removed, its record version not yet): the sweep
//      finishes that too, so a full validation afterwards finds no error.
//      The space a killed run took is reclaimed here as far as the engine
//      lets it: the validation (walking every record, repairing) gives
//      orphan pages back to the page inventory, the sweep frees the dead
//      versions; later work uses both again. The file itself never shrinks
//      (the engine does not give pages back to the file system), so it keeps
//      its largest size; measured, 100 kills of reads of 4,000 lines leave
//      it near the size the same reads leave without kills, and no rebuild
//      of the file is needed.
//
// A failure raises the engine's EFbError; the connection is then closed.
#ifndef MIROL_APP_DATABASE_CHECK_H
#define MIROL_APP_DATABASE_CHECK_H

#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_service.h"

// What the check found and did.
struct TDatabaseCheckResult {
  bool unclean_end = false;          // step 3 ran
  TFbTransactionCounters counters;   // as step 2 read them
  TFbValidationReport validation;    // step 3's validation; empty on a clean start
};

// True when the counters, read while one transaction of this attachment
// runs and no other attachment exists, show a transaction between the
// oldest interesting and the oldest active one that is neither committed
// nor alive, or one older than the running one that the engine still
// counts as active.
bool HasDeadTransactions(const TFbTransactionCounters& counters);

// `database` must be connected and have no transaction started.
TDatabaseCheckResult CheckDatabaseAtStartup(TFbDatabase& database);

#endif  // MIROL_APP_DATABASE_CHECK_H
