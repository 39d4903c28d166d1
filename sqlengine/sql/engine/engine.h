// TTesselEngine: the engine's process-wide state, with an explicit life.
//
// Startup (counted: only the first call acts), in this order:
//   1. registers the cursor factory with the storage (local cursors);
//   2. makes the registry of databases and in it "MEMORY", then "TEMP";
//   3. makes the session list and in it the default session "Default"
//      (inactive until first used; it uses the shared engine handle).
// Shutdown (only the call that balances the first Startup acts) undoes it
// in reverse order: every session (last first, with the database
// components sessions made), the sessions statements left idle in the
// registry, every database (first first, with its tables),
// the registry, the factory. Afterwards the engine holds no block of the
// engine memory manager. Data sets and database components made by callers
// are not freed here: a component is closed and left without a session,
// and a data set must be closed before Shutdown.
//
// Engine handles (TTesselSessionComponentManager) mark the active sessions
// and which is current: InitEngine makes the shared one, which the default
// session takes; other sessions make their own.
//
// Errors: 20007 "Database Engine is not initialized" from Get and
// GetEngineHandle before start-up.
//
// Thread safety: Startup and Shutdown run on one thread while no other
// uses the engine; the lists inside lock themselves.
#ifndef MIROL_SQLENGINE_SQL_ENGINE_H
#define MIROL_SQLENGINE_SQL_ENGINE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sqlengine/sql/cursor/local_cursor_factory.h"
#include "sqlengine/sql/engine/database_registry.h"

class TTesselDataSet;
class TTesselMemoryDatabaseData;
class TTesselSession;
class TTesselSessionList;
class TTesselTemporaryDatabaseData;

// Marks an active session; carries no data.
class TTesselSessionComponentManager {};

class TTesselEngine {
 public:
  TTesselEngine(const TTesselEngine&) = delete;
  TTesselEngine& operator=(const TTesselEngine&) = delete;

  static void Startup();
  static void Shutdown();
  static bool Running();
  // The running engine; 20007 before start-up.
  static TTesselEngine& Get();

  // Every live data set: each adds itself when made and removes itself
  // when it goes. Thread-safe.
  void AddDataSet(TTesselDataSet* data_set);
  void RemoveDataSet(TTesselDataSet* data_set);
  std::int32_t DataSetCount();

  TTesselDatabaseRegistry& DatabaseDataList() { return *database_data_list_; }
  TTesselMemoryDatabaseData& MemoryDatabaseData() { return *memory_database_; }
  TTesselTemporaryDatabaseData& TemporaryDatabaseData() { return *temporary_database_; }
  TTesselSessionList& Sessions() { return *sessions_; }
  TTesselSession& DefaultSession() { return *default_session_; }
  // Set for good when a component is made in design state; this program
  // has none, so it stays false unless a caller sets it.
  bool DesignTimeFlag() const { return design_time_flag_; }
  void SetDesignTimeFlag() { design_time_flag_ = true; }

  // ---- Engine handles ------------------------------------------------------------
  void InitEngine();
  void DoneEngine();
  // The current handle; 20007 before InitEngine.
  TTesselSessionComponentManager* GetEngineHandle() const;
  void SetCurrentEngineHandle(TTesselSessionComponentManager* handle) { current_handle_ = handle; }

 private:
  TTesselEngine();
  ~TTesselEngine();

  // In the order of start-up; freed in reverse.
  std::mutex data_sets_mutex_;  // guards data_sets_
  std::vector<TTesselDataSet*> data_sets_;  // not owned
  std::unique_ptr<TTesselLocalCursorFactory> factory_;
  TTesselCursorFactory* previous_factory_ = nullptr;
  std::unique_ptr<TTesselDatabaseRegistry> database_data_list_;
  TTesselMemoryDatabaseData* memory_database_ = nullptr;        // in the registry
  TTesselTemporaryDatabaseData* temporary_database_ = nullptr;  // in the registry
  std::unique_ptr<TTesselSessionList> sessions_;
  TTesselSession* default_session_ = nullptr;  // in the session list
  bool design_time_flag_ = false;
  // Handles.
  std::unique_ptr<TTesselSessionComponentManager> engine_handle_;  // InitEngine .. DoneEngine
  TTesselSessionComponentManager* current_handle_ = nullptr;
};

// Starts the engine for a scope and shuts it down at its end.
class TTesselEngineScope {
 public:
  TTesselEngineScope() { TTesselEngine::Startup(); }
  TTesselEngineScope(const TTesselEngineScope&) = delete;
  TTesselEngineScope& operator=(const TTesselEngineScope&) = delete;
  ~TTesselEngineScope() { TTesselEngine::Shutdown(); }
};

#endif  // MIROL_SQLENGINE_SQL_ENGINE_H
