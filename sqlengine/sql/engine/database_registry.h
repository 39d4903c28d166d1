// TTesselDatabaseRegistry: the engine's list of databases ("MEMORY", "TEMP"
// and any a session would register), which it owns. Sessions find their
// database here by name.
//
// Locking: Lock() is one re-entrant reader/writer lock; every add, search
// and walk holds it, and a caller that must look up and act in one step
// (connecting a session) holds it for writing around both.
//
// Idle sessions: the sessions a finished statement worked in stay connected
// here for the next statement (connecting looks the database up and
// registers under two locks, as dear as a small query itself). A few are
// kept, the rest freed; they are taken and kept under a lock of their own.
//
// Shut-down: FreeAll frees the idle sessions, then the databases first to
// last, each after it has left the list, so a database being freed is never
// found.
#ifndef MIROL_SQLENGINE_SQL_DATABASE_REGISTRY_H
#define MIROL_SQLENGINE_SQL_DATABASE_REGISTRY_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sqlengine/storage/base/read_write_thread_sync.h"
#include "sqlengine/storage/database/database_objects.h"

class TTesselDatabaseRegistry {
 public:
  TTesselDatabaseRegistry();
  TTesselDatabaseRegistry(const TTesselDatabaseRegistry&) = delete;
  TTesselDatabaseRegistry& operator=(const TTesselDatabaseRegistry&) = delete;
  ~TTesselDatabaseRegistry();

  // Takes the database; returns it.
  TTesselDatabaseData& Add(std::unique_ptr<TTesselDatabaseData> database);
  // The first database `matches` accepts, or null.
  TTesselDatabaseData* Find(const std::function<bool(const TTesselDatabaseData&)>& matches);
  std::int32_t Count();
  void FreeAll();

  TTesselReadWriteThreadSyncByCriticalSections& Lock() { return lock_; }

  // What a statement leaves connected for the next; it must hold no cursor
  // when kept. Its destructor disconnects.
  class TIdleSessions {
   public:
    virtual ~TIdleSessions() = default;
  };
  static constexpr std::size_t kMaxIdleSessions = 8;
  // The one kept last, or null when none is kept.
  std::unique_ptr<TIdleSessions> TakeIdleSessions();
  // Keeps `idle` for a later TakeIdleSessions; freed when kMaxIdleSessions
  // are kept already.
  void KeepIdleSessions(std::unique_ptr<TIdleSessions> idle);
  std::size_t IdleSessionsCount();

 private:
  // Frees the idle sessions outside idle_mutex_: freeing disconnects.
  void FreeIdleSessions();

  std::mutex idle_mutex_;  // guards idle_
  std::vector<std::unique_ptr<TIdleSessions>> idle_;
  TTesselReadWriteThreadSyncByCriticalSections lock_;  // guards databases_
  std::vector<std::unique_ptr<TTesselDatabaseData>> databases_;
};

#endif  // MIROL_SQLENGINE_SQL_DATABASE_REGISTRY_H
