// A main module started the way the program starts, on a fresh temporary
// database: the schema upgraded, one period (9 months of 2024) added and
// chosen in the period dialog, every data set of the main window open on the
// installation's first profile "Профил 1". The scripted port stays
// available for the test's own dialogs and questions.
#ifndef MIROL_TESTS_APP_SUPPORT_MODULE_FIXTURE_H
#define MIROL_TESTS_APP_SUPPORT_MODULE_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/user/user_settings.h"
#include "platform/io/temp_files.h"
#include "tests/app/support/scripted_ui_port.h"
#include "tests/app/support/test_database.h"

class TDataSet;

class TModuleFixture {
 public:
  TModuleFixture();
  ~TModuleFixture();

  TMainModule& Module() { return *module_; }
  TScriptedUiPort& Port() { return port_; }
  const std::string& DatabasePath() const { return database_.Path(); }

  // Runs SQL (UTF-8, sent as WIN1251) on the module's own transaction,
  // uncommitted.
  void Execute(const std::string& sql);
  // The first column of every row of a select on the module's transaction
  // (UTF-8 text; NULL as "<null>").
  std::vector<std::string> Column(const std::string& sql);

  // The text of a field of a data set's current record, UTF-8.
  static std::string Text(TDataSet& dataset, const char* field);
  // The values of one field over every record, from the first (UTF-8); the
  // current record is left on the last.
  static std::vector<std::string> Values(TDataSet& dataset, const char* field);

 private:
  TTestDatabase database_;
  TTempFolder files_{""};
  TScriptedUiPort port_;
  TUserSettings settings_;
  std::unique_ptr<TMainModule> module_;
};

#endif  // MIROL_TESTS_APP_SUPPORT_MODULE_FIXTURE_H
