// TTesselLocalSession: the engine session of a database component, the one
// implementation of the storage's TTesselBaseSession. It finds its database
// by name in the engine's registry and registers with it while connected;
// every cursor of the component works in it.
//
// Which database: DatabaseName exactly "MEMORY" finds the database named
// "MEMORY" (without regard to case), exactly "TEMP" the one named "TEMP";
// any other DatabaseName (also "memory") compares the registered names with
// DatabaseFileName. The registry holds only "MEMORY" and "TEMP": this
// system has no disk databases, so a database the registry lacks cannot be
// made, and connecting to it (or asking about it) raises 20903
// "Database '%s' not found".
//
// A question asked while disconnected (tables, values, checks) uses the
// database for that call only: the session does not report itself
// connected afterwards.
//
// Transactions: refused on "MEMORY" and "TEMP" (10831), so InTransaction is
// always false here. Disconnecting rolls an open transaction back.
//
// Errors: 20092, 11235, 10813-10818, 10831, 20903 (error_list.inc).
//
// Thread safety: one thread at a time; the registry's lock is held while
// connecting, disconnecting, starting a transaction, creating a database
// and for each question.
#ifndef MIROL_SQLENGINE_SQL_LOCAL_SESSION_H
#define MIROL_SQLENGINE_SQL_LOCAL_SESSION_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/cursor/database_session.h"

class TTesselDatabaseData;
class TTesselDatabaseRegistry;
class TTesselTransaction;

class TTesselLocalSession : public TTesselDatabaseSession {
 public:
  // The registry must outlive the session.
  TTesselLocalSession(TTesselDatabaseRegistry& registry, std::string database_name,
                      std::string database_file_name = {});
  // Disconnects.
  ~TTesselLocalSession() override;

  TTesselDatabaseData* HeldDatabase() const override { return database_data_; }

  // Whether the registered database is the one this session names.
  bool MatchesDatabase(const TTesselDatabaseData& database) const;
  // The registered database this session names, or null.
  TTesselDatabaseData* FindRegisteredDatabase();
  // FindRegisteredDatabase, or 20903.
  TTesselDatabaseData& GetDatabaseData();

  bool GetConnected() override { return database_data_ != nullptr; }
  void SetConnected(bool connected) override;
  void CreateDatabase() override;
  void DeleteDatabase() override {}
  void RenameDatabase(std::string_view /*new_name*/) override {}
  void DatabaseMaintenance() override;
  double GetDatabaseFloatValue() override;
  std::int32_t GetDatabaseIntValueA() override;
  std::int32_t GetDatabaseIntValueB() override;
  bool CheckDatabaseA() override;
  bool CheckDatabaseB() override;
  bool CheckDatabaseC() override;
  bool CheckDatabaseD() override;
  bool DatabaseFileExists() override;
  void ForEachTable(std::vector<std::string>& names) override;
  bool TableExists(std::string_view name) override;
  void DatabaseTextOperation(std::string_view first, std::string_view second) override;
  void DatabaseOperation() override;
  bool InTransaction() override { return transaction_ != nullptr; }
  void StartTransaction() override;
  void Commit(bool flush) override;
  void Rollback() override;
  void ReleaseSessionData() override;

 private:
  // The held database, else the registered one for the length of `ask`.
  template <typename TAsk>
  auto Ask(TAsk&& ask);

  TTesselDatabaseRegistry& registry_;
  TTesselDatabaseData* database_data_ = nullptr;     // held while connected; the registry's
  std::unique_ptr<TTesselTransaction> transaction_;  // the open transaction
};

#endif  // MIROL_SQLENGINE_SQL_LOCAL_SESSION_H
