// A main module started on a fresh database, as the program is once the
// person has chosen a period: the schema upgraded, the first profile
// ("Профил 1") open, a 9-month period of 2024 current. Its scripted ports
// answer questions and choosers; SQL helpers run on the module's own
// transaction, so they see what is not committed yet.
#ifndef MIROL_TESTS_APP_SUPPORT_STARTED_MODULE_H
#define MIROL_TESTS_APP_SUPPORT_STARTED_MODULE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/user/user_settings.h"
#include "platform/io/temp_files.h"
#include "tests/app/support/scripted_read_port.h"
#include "tests/app/support/scripted_ui_port.h"
#include "tests/app/support/test_database.h"

class TDataSet;

class TStartedModule {
 public:
  // The installation's configuration may be given (the catalogue's
  // address, for instance).
  explicit TStartedModule(TConfiguration configuration = {"0001", "Община Тест", "", ""});
  ~TStartedModule();

  TMainModule& Module() { return *module_; }
  TScriptedUiPort& Port() { return port_; }
  TScriptedReadPort& Ui() { return ui_; }
  const std::string& DatabasePath() const { return db_.Path(); }
  // A folder of the test's own files, with a trailing '/'.
  const std::string& Files() const { return files_.Path(); }

  std::int64_t ProfileId();
  std::int64_t PeriodId();

  // UTF-8 SQL on the module's transaction; ":name" is not a parameter.
  void Exec(const std::string& sql);
  // Rows as text: NULL as "<null>", numbers with the decimal separator ",".
  std::vector<std::vector<std::string>> Query(const std::string& sql);
  std::string Scalar(const std::string& sql);
  // Runs an insert ... returning and gives the key.
  std::int64_t Insert(const std::string& sql);

 private:
  TTempFolder files_;
  TTestDatabase db_;
  TScriptedUiPort port_;
  TScriptedReadPort ui_;
  std::unique_ptr<TUserSettings> settings_;
  std::unique_ptr<TMainModule> module_;
};

// The current profile read from two workbooks ("B3" with the rows' amounts
// from row 20 to 30, "ОВ" with the trial balance in columns A-G on the one
// sheet row `balance_row`) and one reconciliation row: paragraph 0101 at
// F20 and account 6010 by its closing credit, both with "+".
void SetUpOneRowProfile(TStartedModule& module, int balance_row);

#endif  // MIROL_TESTS_APP_SUPPORT_STARTED_MODULE_H
