// TTesselTransaction: a session's transaction in one database. It holds the
// session's table locks there, lets the tables with a cursor of the session
// react to start, commit and rollback, has those cursors save their state at
// the start and restore it on rollback, and commits or rolls back the
// session's pages in the database's page manager.
//
// The MEMORY and TEMP databases refuse transactions (their tables commit
// their index pages after every change) and grant every lock, so a
// transaction serves only a database with a page manager and a lock manager
// of its own; the lock state of a table stays the database's.
//
// States: open (from construction) -> finished (by exactly one Commit or
// Rollback). Close raises 10819 "Transaction is not finished" while open;
// the owner calls it before it frees the transaction.
//
// Errors (ETesselException): 10824 locks the session still holds at the
// start; 10827 / 10828 / 10829 "Error - cannot lock table in '%s' mode,
// table name = '%s'" (X, IS, S); 10826 a commit refused because a changed
// table is locked by another session (rolled back first); 10825 an unlock
// refused; 10819 Close while open. The tables' hooks cannot make a start,
// commit or rollback fail.
//
// Ownership: the session and the database are not owned and must outlive
// the transaction. Thread safety: one thread, the session's.
#ifndef MIROL_SQLENGINE_STORAGE_TRANSACTION_H
#define MIROL_SQLENGINE_STORAGE_TRANSACTION_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TTesselBaseSession;
class TTesselCursor;
class TTesselDatabaseData;
class TTesselTableData;

class TTesselTransaction {
 public:
  // Lock modes asked of the database.
  static constexpr std::int32_t kModeIntentShared = 0;  // "IS"
  static constexpr std::int32_t kModeShared = 1;        // "S"
  static constexpr std::int32_t kModeCommit = 3;        // asked at commit for changed tables
  static constexpr std::int32_t kModeExclusive = 5;     // "X"

  TTesselTransaction(TTesselBaseSession& session, TTesselDatabaseData& database);
  TTesselTransaction(const TTesselTransaction&) = delete;
  TTesselTransaction& operator=(const TTesselTransaction&) = delete;
  ~TTesselTransaction() = default;

  // Takes the table's locks for the transaction: X, or IS then S.
  void LockTable(std::string_view table_name, bool exclusive);
  // Marks a locked table as changed by the session; Commit asks for it.
  void MarkTableChanged(std::string_view table_name);
  void Commit(bool flush);
  void Rollback();
  void Close() const;

  bool Finished() const { return finished_; }
  std::int32_t SessionID() const { return session_id_; }

 private:
  struct TLockEntry {
    std::string name;        // upper-cased table name
    bool exclusive = false;  // held in mode X
    bool changed = false;    // the session changed the table
  };

  TLockEntry& EntryOf(std::string_view table_name);
  // The tables with at least one cursor of this session.
  std::vector<TTesselTableData*> SessionTables();
  std::vector<TTesselCursor*> SessionCursors();
  void ReleaseLocks();

  TTesselBaseSession& session_;    // the owner
  TTesselDatabaseData& database_;  // where the transaction works
  const std::int32_t session_id_;
  bool finished_ = false;
  std::vector<TLockEntry> locks_;
};

#endif  // MIROL_SQLENGINE_STORAGE_TRANSACTION_H
