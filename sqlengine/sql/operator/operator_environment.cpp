// Local sessions for operator trees.
#include "sqlengine/sql/operator/operator_environment.h"

#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"

namespace {
constexpr std::string_view kMemoryDatabase = "MEMORY";
constexpr std::string_view kTempDatabase = "TEMP";
}  // namespace

TTesselAOLocalEnvironment::TTesselAOLocalEnvironment() : registry_(TTesselEngine::Get().DatabaseDataList()) {}

TTesselAOLocalEnvironment::TTesselAOLocalEnvironment(TTesselDatabaseRegistry& registry) : registry_(registry) {}

TTesselAOLocalEnvironment::~TTesselAOLocalEnvironment() = default;

TTesselLocalSession& TTesselAOLocalEnvironment::SessionOn(std::string_view database_name) {
  for (const std::unique_ptr<TTesselLocalSession>& session : sessions_) {
    if (session->DatabaseName() == database_name) return *session;
  }
  auto session = std::make_unique<TTesselLocalSession>(registry_, std::string(database_name));
  session->SetConnected(true);
  sessions_.push_back(std::move(session));
  return *sessions_.back();
}

TTesselBaseSession& TTesselAOLocalEnvironment::TableSession(std::string_view database_name, bool in_memory) {
  if (in_memory || database_name.empty()) return SessionOn(kMemoryDatabase);
  return SessionOn(database_name);
}

TTesselBaseSession& TTesselAOLocalEnvironment::TempSession() { return SessionOn(kTempDatabase); }
