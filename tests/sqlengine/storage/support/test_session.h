// A session for storage tests: unconnected operations answer neutrally; the
// tests set its session number, and a session given a database answers
// TableExists from it.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_SESSION_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_SESSION_H

#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/database/database_objects.h"
#include "sqlengine/storage/interface/session.h"

class TTestSession : public TTesselBaseSession {
 public:
  explicit TTestSession(std::int32_t session_id = 0) { SetSessionID(session_id); }

  bool GetConnected() override { return true; }
  void SetConnected(bool) override {}
  void DatabaseMaintenance() override {}
  double GetDatabaseFloatValue() override { return 0; }
  std::int32_t GetDatabaseIntValueA() override { return 0; }
  std::int32_t GetDatabaseIntValueB() override { return 0; }
  bool CheckDatabaseA() override { return false; }
  bool CheckDatabaseB() override { return false; }
  bool CheckDatabaseC() override { return false; }
  bool DatabaseFileExists() override { return false; }
  void ForEachTable(std::vector<std::string>&) override {}
  bool TableExists(std::string_view name) override { return database_ != nullptr && database_->TableExists(name); }
  void DatabaseTextOperation(std::string_view, std::string_view) override {}
  void DatabaseOperation() override {}
  bool CheckDatabaseD() override { return false; }
  bool InTransaction() override { return false; }
  void StartTransaction() override {}
  void Commit(bool) override {}
  void Rollback() override {}

  // The database must outlive the session's use of it.
  void SetDatabase(TTesselDatabaseData* database) { database_ = database; }

 private:
  TTesselDatabaseData* database_ = nullptr;
};

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_SESSION_H
