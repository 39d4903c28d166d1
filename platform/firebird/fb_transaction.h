// The one transaction in which the program does all its database work:
// write, read committed, record versions, no wait (a conflicting lock fails
// at once instead of waiting).
//
// Commit and Rollback end the transaction: before they do, every statement
// closes its cursor and every data set on the transaction closes (the server
// would invalidate them anyway). CommitRetaining and RollbackRetaining end
// the work but keep the transaction's context, so open cursors and data sets
// stay open and go on fetching.
//
// Savepoints are plain SQL given to ExecuteImmediate ("savepoint SP_1",
// "release savepoint SP_1 only", "rollback to SP_1").
//
// State after a failure: a failed Commit or Rollback leaves the transaction
// active, as the server does; a failed StartTransaction leaves it inactive.
// Thread safety: one thread, as for the database.
#ifndef MIROL_PLATFORM_FB_TRANSACTION_H
#define MIROL_PLATFORM_FB_TRANSACTION_H

#include <cstdint>
#include <string_view>
#include <vector>

class TFbDatabase;

// Something that lives on a transaction and must let go of the server's
// resources before the transaction ends or the database closes: statements
// (their cursors and handles) and data sets (their rows).
class TFbTransactionClient {
 public:
  virtual ~TFbTransactionClient() = default;
  // The transaction is about to commit or roll back (not retaining).
  virtual void TransactionEnding() = 0;
  // The database is about to detach: free every server handle.
  virtual void DatabaseClosing() = 0;
};

class TFbTransaction {
 public:
  // `database` must outlive the transaction.
  explicit TFbTransaction(TFbDatabase& database);
  // Rolls back a transaction that is still active, quietly.
  ~TFbTransaction();
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;

  TFbDatabase& Database() const { return database_; }
  bool InTransaction() const { return handle_ != 0; }

  // Each raises EFbError "Transaction is active" / "Transaction is not
  // active" when called in the wrong state, or with the server's text.
  void StartTransaction();
  void Commit();
  void CommitRetaining();
  void Rollback();
  void RollbackRetaining();

  // Runs one statement without parameters (savepoints, DDL, procedure
  // bodies sent as they are). Requires an active transaction.
  void ExecuteImmediate(std::string_view sql);
  // The generator's value after adding `step`, as GEN_ID(generator, step).
  std::int64_t GenId(std::string_view generator, std::int64_t step = 1);

  // How many statements that may write (insert, update, delete, a
  // procedure call, DDL) ran through TFbStatement on this object, in and
  // across transactions: it only grows. Two readings tell whether anything
  // was written between them. ExecuteImmediate (savepoints, the schema's
  // own statements) is not counted.
  std::uint64_t WriteCount() const { return write_count_; }
  void CountWrite() { ++write_count_; }

  // The transaction handle for the access layer's own files; 0 when none.
  std::uint32_t* Handle() { return &handle_; }
  void AddClient(TFbTransactionClient* client);
  void RemoveClient(TFbTransactionClient* client);
  // Raises EFbError "Transaction is not active" unless InTransaction().
  void CheckActive() const;

 private:
  friend class TFbDatabase;
  void NotifyEnding();
  void DatabaseClosing();

  TFbDatabase& database_;
  std::uint32_t handle_ = 0;                    // 0 when not in a transaction
  std::uint64_t write_count_ = 0;               // writing statements run
  std::vector<TFbTransactionClient*> clients_;  // each unregisters itself
};

#endif  // MIROL_PLATFORM_FB_TRANSACTION_H
