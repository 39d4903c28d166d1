// A session's transaction (see the header).
#include "sqlengine/storage/database/transaction.h"

#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/database/database_objects.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/page/page_manager.h"

// Checks, then notifies, then saves: the lock check comes first, so a refused start has run no
// hook and saved no cursor state. The session's ID is copied here and used in every later call, so
// the transaction keeps matching the ID the session had at this point.
TTesselTransaction::TTesselTransaction(TTesselBaseSession& session, TTesselDatabaseData& database)
    : session_(session), database_(database), session_id_(session.SessionID()) {
  std::vector<std::string> held;
  database_.GetSessionTableLocks(session_id_, held);
  if (!held.empty()) throw ETesselException(kTransactionTableLocks10824, {held.front()});
  for (TTesselTableData* table : SessionTables()) {
    try {
      table->DoStartTransaction(session_id_);
    } catch (...) {
      // A table's hook cannot keep the transaction from starting.
    }
  }
  for (TTesselCursor* cursor : SessionCursors()) cursor->SaveState();
}

// Finds the table's entry or appends a blank one, upper-casing first so that "Orders" and "ORDERS"
// share it. The reference points into locks_ and is good only until the next append.
TTesselTransaction::TLockEntry& TTesselTransaction::EntryOf(std::string_view table_name) {
  const std::string name = AnsiUpperCase(table_name);
  for (TLockEntry& entry : locks_) {
    if (entry.name == name) return entry;
  }
  locks_.push_back(TLockEntry{name});
  return locks_.back();
}

void TTesselTransaction::LockTable(std::string_view table_name, bool exclusive) {
  TLockEntry& entry = EntryOf(table_name);
  if (exclusive) {
    if (!database_.LockTable(table_name, kModeExclusive, session_id_)) {
      throw ETesselException(kCannotLockTable10827, {"X", table_name});
    }
    // Set only after the grant and not cleared by a later shared request, so ReleaseLocks unlocks
    // in mode X.
    entry.exclusive = true;
    return;
  }
  if (!database_.LockTable(table_name, kModeIntentShared, session_id_)) {
    throw ETesselException(kCannotLockTable10828, {"IS", table_name});
  }
  if (!database_.LockTable(table_name, kModeShared, session_id_)) {
    throw ETesselException(kCannotLockTable10829, {"S", table_name});
  }
}

void TTesselTransaction::MarkTableChanged(std::string_view table_name) { EntryOf(table_name).changed = true; }

std::vector<TTesselTableData*> TTesselTransaction::SessionTables() {
  std::vector<TTesselTableData*> tables;
  TTesselDatabaseAccess access(database_, false);
  for (std::int32_t i = 0; i < database_.TableCount(); ++i) {
    TTesselTableData* table = database_.Table(i);
    for (std::int32_t c = 0; c < table->CursorCount(); ++c) {
      const TTesselBaseSession* owner = table->Cursor(c)->Session();
      // Compares IDs, not session pointers, so cursors of another session object with the same ID
      // count too.
      if (owner != nullptr && owner->SessionID() == session_id_) {
        tables.push_back(table);
        // One match is enough; going on would list the table once per cursor and run its hook that
        // often.
        break;
      }
    }
  }
  return tables;
}

std::vector<TTesselCursor*> TTesselTransaction::SessionCursors() {
  std::vector<TTesselCursor*> cursors;
  TTesselDatabaseAccess access(database_, false);
  for (std::int32_t i = 0; i < database_.TableCount(); ++i) {
    TTesselTableData* table = database_.Table(i);
    for (std::int32_t c = 0; c < table->CursorCount(); ++c) {
      TTesselCursor* cursor = table->Cursor(c);
      if (cursor->Session() != nullptr && cursor->Session()->SessionID() == session_id_) cursors.push_back(cursor);
    }
  }
  return cursors;
}

void TTesselTransaction::Commit(bool flush) {
  for (const TLockEntry& entry : locks_) {
    // An unchanged entry skips the lock request altogether; a changed one must be granted
    // kModeCommit.
    if (!entry.changed || database_.LockTable(entry.name, kModeCommit, session_id_)) continue;
    // Rollback empties locks_, which this loop is walking, so the throw has to follow at once.
    Rollback();
    throw ETesselException(kCommitFailed10826);
  }
  for (TTesselTableData* table : SessionTables()) {
    try {
      table->DoCommitTransaction(session_id_);
    } catch (...) {
      // A table's hook cannot make the commit fail.
    }
  }
  if (TTesselPageManager* pages = database_.PageManager()) {
    pages->Commit(session_id_);
    if (flush) pages->Flush();
  }
  // Reached only when the page manager has not thrown: after a failed page commit the transaction
  // stays open, its locks still listed, and Close refuses.
  finished_ = true;
  try {
    ReleaseLocks();
  } catch (...) {
    // The commit is done; a lock the database keeps is its own to clear.
  }
}

void TTesselTransaction::Rollback() {
  // The cursors' states come back and the locks go also when the pages
  // cannot be rolled back; that failure is then the one reported.
  const auto finish = [this] {
    for (TTesselCursor* cursor : SessionCursors()) cursor->RestoreState();
    // Set before the unlocking, so a refused unlock still leaves the transaction finished and
    // Close passes.
    finished_ = true;
    ReleaseLocks();
  };
  {
    TScopeGuard finish_on_failure(finish);
    if (TTesselPageManager* pages = database_.PageManager()) pages->Rollback(session_id_);
    for (TTesselTableData* table : SessionTables()) {
      try {
        table->DoRollbackTransaction(session_id_);
      } catch (...) {
        // A table's hook cannot make the rollback fail.
      }
    }
    finish_on_failure.Dismiss();
  }
  // Called outside the guarded block, after the dismissal, so it runs once and a refused unlock
  // (10825) reaches the caller.
  finish();
}

void TTesselTransaction::ReleaseLocks() {
  // The list is emptied before the first unlock, so a refusal that throws leaves no entries for a
  // later call to unlock again.
  std::vector<TLockEntry> entries = std::move(locks_);
  locks_.clear();
  for (const TLockEntry& entry : entries) {
    const std::int32_t mode = entry.exclusive ? kModeExclusive : kModeShared;
    if (!database_.UnlockTable(entry.name, mode, session_id_)) {
      throw ETesselException(kUnlockInTransaction10825, {entry.name});
    }
  }
}

void TTesselTransaction::Close() const {
  if (!finished_) throw ETesselException(kTransactionNotFinished10819);
}
