/*
 * Creates, hands out and tears down the single process-wide engine. A start count under
 * g_engine_mutex decides which Startup builds it and which Shutdown deletes it, while Get and
 * Running read the atomic pointer without that mutex. The constructor makes the factory and the
 * databases; Startup adds the sessions once the pointer is published.
 */
#include "sqlengine/sql/engine/engine.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/sql/engine/session_list.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"

namespace {

constexpr char kDefaultSessionName[] = "Default";

std::mutex g_engine_mutex;  // guards start-up, shut-down and the two below
// While running. Read without the mutex (every data set asks on its way in
// and out); written only under it.
std::atomic<TTesselEngine*> g_engine = nullptr;
int g_start_count = 0;

}  // namespace

TTesselEngine::TTesselEngine() {
  factory_ = std::make_unique<TTesselLocalCursorFactory>();
  previous_factory_ = TesselCursorFactory();
  SetTesselCursorFactory(factory_.get());
  database_data_list_ = std::make_unique<TTesselDatabaseRegistry>();
  memory_database_ = static_cast<TTesselMemoryDatabaseData*>(
      &database_data_list_->Add(std::make_unique<TTesselMemoryDatabaseData>()));
  temporary_database_ = static_cast<TTesselTemporaryDatabaseData*>(
      &database_data_list_->Add(std::make_unique<TTesselTemporaryDatabaseData>()));
}

// Sessions go first because disconnecting them still needs the databases. FreeAll runs before the
// reset so that database_data_list_ still points at the registry while databases are freed. The
// previous factory is put back before factory_ is freed, or the storage would be left with a
// dangling pointer.
TTesselEngine::~TTesselEngine() {
  sessions_.reset();
  default_session_ = nullptr;
  database_data_list_->FreeAll();
  database_data_list_.reset();
  SetTesselCursorFactory(previous_factory_);
  factory_.reset();
}

void TTesselEngine::Startup() {
  std::lock_guard<std::mutex> guard(g_engine_mutex);
  if (g_start_count++ > 0) return;
  // If a later step throws, the half-built engine is deleted and the count returns to 0, so
  // another Startup can try again. The pointer is still null when the constructor threw, and
  // deleting null does nothing.
  TScopeGuard unstarted([] {
    delete g_engine.exchange(nullptr);
    g_start_count = 0;
  });
  auto* engine = new TTesselEngine();
  g_engine = engine;
  // The sessions come after the engine is reachable: the default session
  // asks for it when it joins the list.
  engine->sessions_ = std::make_unique<TTesselSessionList>(*engine->database_data_list_);
  engine->default_session_ = &engine->sessions_->AddSession();
  engine->default_session_->SetSessionName(kDefaultSessionName);
  unstarted.Dismiss();
}

void TTesselEngine::Shutdown() {
  std::lock_guard<std::mutex> guard(g_engine_mutex);
  // After two Startups the first Shutdown takes the count from 2 to 1 and returns; the second
  // reaches 0 and goes on. Testing for 0 first keeps a surplus call from making the count
  // negative.
  if (g_start_count == 0 || --g_start_count > 0) return;
  // Still reachable while it shuts down: a data set closed by the shut-down
  // finds the engine it leaves.
  TTesselEngine* engine = g_engine.load();
  delete engine;
  g_engine = nullptr;
}

bool TTesselEngine::Running() { return g_engine.load() != nullptr; }

TTesselEngine& TTesselEngine::Get() {
  TTesselEngine* engine = g_engine;
  if (engine == nullptr) throw ETesselException(kEngineNotInitialized20007);
  return *engine;
}

void TTesselEngine::AddDataSet(TTesselDataSet* data_set) {
  std::lock_guard<std::mutex> guard(data_sets_mutex_);
  data_sets_.push_back(data_set);
}

void TTesselEngine::RemoveDataSet(TTesselDataSet* data_set) {
  std::lock_guard<std::mutex> guard(data_sets_mutex_);
  const auto it = std::find(data_sets_.begin(), data_sets_.end(), data_set);
  if (it != data_sets_.end()) data_sets_.erase(it);
}

std::int32_t TTesselEngine::DataSetCount() {
  std::lock_guard<std::mutex> guard(data_sets_mutex_);
  return static_cast<std::int32_t>(data_sets_.size());
}

void TTesselEngine::InitEngine() {
  if (engine_handle_ != nullptr) return;
  engine_handle_ = std::make_unique<TTesselSessionComponentManager>();
  current_handle_ = engine_handle_.get();
}

void TTesselEngine::DoneEngine() {
  if (engine_handle_ == nullptr) return;
  // Cleared only when it points at the shared handle about to be freed; another session's handle
  // stays current.
  if (current_handle_ == engine_handle_.get()) current_handle_ = nullptr;
  engine_handle_.reset();
}

TTesselSessionComponentManager* TTesselEngine::GetEngineHandle() const {
  if (engine_handle_ == nullptr) throw ETesselException(kEngineNotInitialized20007);
  return current_handle_;
}
