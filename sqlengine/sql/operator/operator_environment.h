// TTesselAOEnvironment: the engine sessions an operator tree opens its
// cursors in. Operators sit below the data sets, so they work on local
// cursors: a table reference is opened in the session of its database, and
// every result table (and the copies DISTINCT and ORDER BY need) is made in
// the session on "TEMP".
//
// TTesselAOLocalEnvironment is the plain implementation: one local session
// per database name, made on first use and kept connected while it lives.
// Reuse and Keep pass it from one statement's run to the next through the
// registry's idle sessions, so a small statement does not connect anew.
//
// Lifetime: the environment must outlive every operator and cursor made in
// it, including the result cursor the statement hands out.
// Thread safety: one thread at a time, as the tree that uses it.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ENVIRONMENT_H
#define MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ENVIRONMENT_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/engine/database_registry.h"

class TTesselBaseSession;
class TTesselLocalSession;

class TTesselAOEnvironment {
 public:
  TTesselAOEnvironment() = default;
  TTesselAOEnvironment(const TTesselAOEnvironment&) = delete;
  TTesselAOEnvironment& operator=(const TTesselAOEnvironment&) = delete;
  virtual ~TTesselAOEnvironment() = default;

  // The session in which the tables of the database are opened; "MEMORY"
  // when `in_memory`.
  virtual TTesselBaseSession& TableSession(std::string_view database_name, bool in_memory) = 0;
  // The session on "TEMP", where result tables are made.
  virtual TTesselBaseSession& TempSession() = 0;
};

class TTesselAOLocalEnvironment : public TTesselAOEnvironment, public TTesselDatabaseRegistry::TIdleSessions {
 public:
  // The engine's registry; it must outlive the environment.
  TTesselAOLocalEnvironment();
  explicit TTesselAOLocalEnvironment(TTesselDatabaseRegistry& registry);
  ~TTesselAOLocalEnvironment() override;

  // An environment the engine's registry kept idle, or a new one.
  static std::unique_ptr<TTesselAOLocalEnvironment> Reuse();
  // Gives `environment`, whose cursors are all closed, to its registry for
  // a later Reuse; it keeps no sequence keeper.
  static void Keep(std::unique_ptr<TTesselAOLocalEnvironment> environment);

  // 20903 "Database '%s' not found" for a database the registry lacks.
  TTesselBaseSession& TableSession(std::string_view database_name, bool in_memory) override;
  TTesselBaseSession& TempSession() override;
  // The session (borrowed, null for none) whose sequence values the
  // sessions on its database keep theirs in, so that the last values an
  // INSERT draws are the caller's.
  void SetSequenceKeeper(TTesselBaseSession* keeper);

 private:
  TTesselLocalSession& SessionOn(std::string_view database_name);

  TTesselDatabaseRegistry& registry_;
  std::vector<std::unique_ptr<TTesselLocalSession>> sessions_;  // connected, one per database name
  TTesselBaseSession* sequence_keeper_ = nullptr;  // borrowed
  std::string keeper_database_;                    // the keeper's database when it was set
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ENVIRONMENT_H
