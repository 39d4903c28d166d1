/*
 * Owns the engine's databases and a small stack of idle sessions, with one lock for each. Idle
 * sessions are taken last in, first out. They are moved out of the stack before being freed, so
 * their destructors run with idle_mutex_ released. Disconnecting an idle session still needs its
 * database, which is why FreeAll frees these sessions before the databases.
 */
#include "sqlengine/sql/engine/database_registry.h"

TTesselDatabaseRegistry::TTesselDatabaseRegistry() { lock_.SetOwner(this, "TTesselDatabaseRegistry"); }

TTesselDatabaseRegistry::~TTesselDatabaseRegistry() { FreeAll(); }

// Growth of the vector moves the owning pointers, not the databases, so the reference returned
// stays valid until the database is freed.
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

std::unique_ptr<TTesselDatabaseRegistry::TIdleSessions> TTesselDatabaseRegistry::TakeIdleSessions() {
  std::lock_guard<std::mutex> guard(idle_mutex_);
  if (idle_.empty()) return nullptr;
  std::unique_ptr<TIdleSessions> idle = std::move(idle_.back());
  idle_.pop_back();
  return idle;
}

void TTesselDatabaseRegistry::KeepIdleSessions(std::unique_ptr<TIdleSessions> idle) {
  {
    std::lock_guard<std::mutex> guard(idle_mutex_);
    if (idle_.size() < kMaxIdleSessions) {
      idle_.push_back(std::move(idle));
      return;
    }
  }
  // Reached when the stack is full: with 8 kept, a ninth is freed here, after the inner block has
  // released the mutex.
  idle.reset();
}

std::size_t TTesselDatabaseRegistry::IdleSessionsCount() {
  std::lock_guard<std::mutex> guard(idle_mutex_);
  return idle_.size();
}

void TTesselDatabaseRegistry::FreeIdleSessions() {
  std::vector<std::unique_ptr<TIdleSessions>> idle;
  {
    std::lock_guard<std::mutex> guard(idle_mutex_);
    idle.swap(idle_);
  }
  idle.clear();
}

void TTesselDatabaseRegistry::FreeAll() {
  FreeIdleSessions();
  TTesselLockGuard guard(lock_, true);
  while (!databases_.empty()) {
    std::unique_ptr<TTesselDatabaseData> database = std::move(databases_.front());
    databases_.erase(databases_.begin());
    database.reset();
  }
}
