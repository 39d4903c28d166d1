// TTesselDatabaseRegistry: the engine's list of databases ("MEMORY", "TEMP"
// and any a session would register), which it owns. Sessions find their
// database here by name.
//
// Locking: Lock() is one re-entrant reader/writer lock; every add, search
// and walk holds it, and a caller that must look up and act in one step
// (connecting a session) holds it for writing around both.
//
// Shut-down: FreeAll frees the databases first to last, each after it has
// left the list, so a database being freed is never found.
#ifndef MIROL_SQLENGINE_SQL_DATABASE_REGISTRY_H
#define MIROL_SQLENGINE_SQL_DATABASE_REGISTRY_H

#include <cstdint>
#include <functional>
#include <memory>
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

 private:
  TTesselReadWriteThreadSyncByCriticalSections lock_;  // guards databases_
  std::vector<std::unique_ptr<TTesselDatabaseData>> databases_;
};

#endif  // MIROL_SQLENGINE_SQL_DATABASE_REGISTRY_H
