#include "sqlengine/sql/engine/database_registry.h"

TTesselDatabaseRegistry::TTesselDatabaseRegistry() { lock_.SetOwner(this, "TTesselDatabaseRegistry"); }

TTesselDatabaseRegistry::~TTesselDatabaseRegistry() { FreeAll(); }

TTesselDatabaseData& TTesselDatabaseRegistry::Add(std::unique_ptr<TTesselDatabaseData> database) {
  TTesselLockGuard guard(lock_, true);
  databases_.push_back(std::move(database));
  return *databases_.back();
}

TTesselDatabaseData* TTesselDatabaseRegistry::Find(const std::function<bool(const TTesselDatabaseData&)>& matches) {
  TTesselLockGuard guard(lock_, false);
  for (const std::unique_ptr<TTesselDatabaseData>& database : databases_) {
    if (matches(*database)) return database.get();
  }
  return nullptr;
}

std::int32_t TTesselDatabaseRegistry::Count() {
  TTesselLockGuard guard(lock_, false);
  return static_cast<std::int32_t>(databases_.size());
}

void TTesselDatabaseRegistry::FreeAll() {
  TTesselLockGuard guard(lock_, true);
  while (!databases_.empty()) {
    std::unique_ptr<TTesselDatabaseData> database = std::move(databases_.front());
    databases_.erase(databases_.begin());
    database.reset();
  }
}
