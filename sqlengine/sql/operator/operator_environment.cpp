// Local sessions for operator trees.
#include "sqlengine/sql/operator/operator_environment.h"

#include <algorithm>
#include <cctype>

#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"

namespace {
constexpr std::string_view kMemoryDatabase = "MEMORY";
constexpr std::string_view kTempDatabase = "TEMP";

// Matches names without regard to case: "Main" and "MAIN" agree. The lengths are compared first
// because std::equal here takes no end for the second range, so a shorter database_name would be
// read past its end. A null keeper matches no database.
bool KeepsSequencesOf(const TTesselBaseSession* keeper, std::string_view database_name) {
  if (keeper == nullptr) return false;
  const std::string& name = keeper->DatabaseName();
  return name.size() == database_name.size() &&
         std::equal(name.begin(), name.end(), database_name.begin(), [](char a, char b) {
           // std::toupper is undefined for negative values other than EOF, which a plain char
           // above 127 may be.
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}
}  // namespace

TTesselAOLocalEnvironment::TTesselAOLocalEnvironment() : registry_(TTesselEngine::Get().DatabaseDataList()) {}

TTesselAOLocalEnvironment::TTesselAOLocalEnvironment(TTesselDatabaseRegistry& registry) : registry_(registry) {}

TTesselAOLocalEnvironment::~TTesselAOLocalEnvironment() = default;

std::unique_ptr<TTesselAOLocalEnvironment> TTesselAOLocalEnvironment::Reuse() {
  TTesselDatabaseRegistry& registry = TTesselEngine::Get().DatabaseDataList();
  std::unique_ptr<TTesselDatabaseRegistry::TIdleSessions> idle = registry.TakeIdleSessions();
  // The cast gives null both when nothing was idle and when the idle object is of another type;
  // such an object is destroyed on return and a new environment is made.
  if (auto* kept = dynamic_cast<TTesselAOLocalEnvironment*>(idle.get()); kept != nullptr) {
    // Ownership is let go before kept is wrapped again, so that one pointer alone deletes the
    // object.
    idle.release();
    return std::unique_ptr<TTesselAOLocalEnvironment>(kept);
  }
  return std::make_unique<TTesselAOLocalEnvironment>(registry);
}

void TTesselAOLocalEnvironment::Keep(std::unique_ptr<TTesselAOLocalEnvironment> environment) {
  if (environment == nullptr) return;
  // The keeper is only borrowed and may be gone by the next run, so the sessions must let go of it
  // before they go idle.
  environment->SetSequenceKeeper(nullptr);
  // This refers to the registry itself, so it stays good once environment has been moved from.
  TTesselDatabaseRegistry& registry = environment->registry_;
  registry.KeepIdleSessions(std::move(environment));
}

TTesselLocalSession& TTesselAOLocalEnvironment::SessionOn(std::string_view database_name) {
  // Names are compared exactly here, unlike in KeepsSequencesOf: "Main" and "MAIN" get a session
  // each, and both can share one keeper.
  for (const std::unique_ptr<TTesselLocalSession>& session : sessions_) {
    if (session->DatabaseName() == database_name) return *session;
  }
  auto session = std::make_unique<TTesselLocalSession>(registry_, std::string(database_name));
  // Connects before the session joins the list: if this throws, the new session is destroyed and
  // sessions_ stays as it was.
  session->SetConnected(true);
  if (KeepsSequencesOf(sequence_keeper_, database_name)) session->KeepSequenceValuesIn(sequence_keeper_);
  sessions_.push_back(std::move(session));
  // The reference is to the session, not to the vector's slot, so it survives later growth of
  // sessions_.
  return *sessions_.back();
}

void TTesselAOLocalEnvironment::SetSequenceKeeper(TTesselBaseSession* keeper) {
  // A prepared statement run row by row names the same keeper every time;
  // its sessions already keep their values where they should.
  if (keeper == sequence_keeper_ && (keeper == nullptr || keeper->DatabaseName() == keeper_database_)) return;
  sequence_keeper_ = keeper;
  // A copy of the name, so that a keeper which has since changed its database is noticed by the
  // test above, though the pointer is the same.
  keeper_database_ = keeper != nullptr ? keeper->DatabaseName() : std::string();
  for (const std::unique_ptr<TTesselLocalSession>& session : sessions_) {
    // Sessions on other databases are given null, which also detaches those the previous keeper
    // served.
    session->KeepSequenceValuesIn(KeepsSequencesOf(keeper, session->DatabaseName()) ? keeper : nullptr);
  }
}

TTesselBaseSession& TTesselAOLocalEnvironment::TableSession(std::string_view database_name, bool in_memory) {
  if (in_memory || database_name.empty()) return SessionOn(kMemoryDatabase);
  return SessionOn(database_name);
}

TTesselBaseSession& TTesselAOLocalEnvironment::TempSession() { return SessionOn(kTempDatabase); }
