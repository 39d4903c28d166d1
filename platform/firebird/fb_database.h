// The connection to one Firebird database file, opened through the embedded
// engine in this process (never through a server).
//
// Connection parameters: user "SYSDBA", password "plumcider", character set
// WIN1251 for every text that crosses the connection, dialect 3. The
// embedded provider is forced on attach, so a path is always opened by the
// engine inside this process, and no login is asked for.
//
// The engine itself needs (FbPrepareEnvironment, run before the first attach):
// - its root folder (FIREBIRD): plugins/libEngine12.so, firebird.msg for the
//   error texts and intl/ for the WIN1251 character set;
// - a lock folder (FIREBIRD_LOCK) it may write; by default a private folder
//   of the user, so that a server or another user's lock files never stand
//   in the way. Tests set their own to run in parallel.
// Both are left alone when the caller has set them.
//
// A database file is opened by one process at a time: the engine locks the
// file exclusively, and an attach from another process fails with
//   I/O error during "lock" operation for file "<path>"
//   Database already opened with engine instance, incompatible with current
// (SQL code -902). A second attach from the same process succeeds.
// FbDatabaseFileInUse tells this case apart from the other failures of Open.
//
// State after a failure: Open and CreateDatabase leave the object closed.
// Close rolls back a transaction that is still active, frees every prepared
// statement and detaches; transactions and statements stay usable after the
// next Open.
//
// Thread safety: one thread uses a connection and everything on it.
#ifndef MIROL_PLATFORM_FB_DATABASE_H
#define MIROL_PLATFORM_FB_DATABASE_H

#include <cstdint>
#include <string>
#include <vector>

class TFbTransaction;

// Sets FIREBIRD and FIREBIRD_LOCK where the caller has not (see above).
// Creates the default lock folder. Call before any thread uses the engine.
void FbPrepareEnvironment();

// True when an engine (of another process, or of this one) holds the file at
// `path` open, as a database it attached; false also when the file cannot be
// read at all.
bool FbDatabaseFileInUse(const std::string& path);

// The engine's transaction counters of an attached file. Transactions
// older than oldest_interesting are committed; one between it and
// oldest_active that is not active is dead (its process ended without
// committing or rolling back) or was rolled back without its changes undone.
// In a file whose transactions all ended, oldest_interesting is
// oldest_active - 1 once a transaction has started on the attachment. Right
// after a process died, the engine may count its transaction as active until
// a later transaction start finds it dead. `next` is the newest number given.
struct TFbTransactionCounters {
  std::int64_t oldest_interesting = 0;
  std::int64_t oldest_active = 0;
  std::int64_t oldest_snapshot = 0;
  std::int64_t next = 0;
};

class TFbDatabase {
 public:
  static constexpr int kDefaultPageSize = 8192;

  TFbDatabase();
  ~TFbDatabase();
  TFbDatabase(const TFbDatabase&) = delete;
  TFbDatabase& operator=(const TFbDatabase&) = delete;

  void SetDatabaseName(std::string path) { database_name_ = std::move(path); }
  const std::string& DatabaseName() const { return database_name_; }
  void SetUserName(std::string user) { user_name_ = std::move(user); }
  void SetPassword(std::string password) { password_ = std::move(password); }

  // Attaches DatabaseName(). Nothing happens when already connected.
  void Open();
  // Creates the file DatabaseName() (which must not exist) with the page
  // size given and the default character set WIN1251, and stays attached.
  // The engine's automatic sweep is off in every file made here: after a
  // crash it may sweep before the pointer pages are repaired, which makes
  // a dead transaction's records visible (fb_service.h).
  void CreateDatabase(int page_size = kDefaultPageSize);
  void Close();
  bool Connected() const { return handle_ != 0; }

  // The counters as the engine keeps them for the attached file (above).
  TFbTransactionCounters TransactionCounters();
  // The number of transactions after which the engine sweeps the file by
  // itself; 0 when it never does.
  std::int64_t SweepInterval();

  // The attachment handle for the access layer's own files; 0 when closed.
  std::uint32_t* Handle() { return &handle_; }

 private:
  friend class TFbTransaction;
  void AddTransaction(TFbTransaction* transaction);
  void RemoveTransaction(TFbTransaction* transaction);
  std::string ConnectParams(bool create, int page_size) const;

  std::string database_name_;
  std::string user_name_ = "SYSDBA";
  std::string password_ = "plumcider";
  std::uint32_t handle_ = 0;                     // attachment, 0 when closed
  std::vector<TFbTransaction*> transactions_;    // each unregisters itself
};

#endif  // MIROL_PLATFORM_FB_DATABASE_H
