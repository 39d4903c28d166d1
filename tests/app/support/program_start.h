// The program started on an existing database file, as a person starts it:
// settings of its own in a folder, the period dialog answered with the
// period that is current (a 9-month period of 2024 is added first when the
// file has none), then, for StartAndCloseProgram, the window closed.
#ifndef MIROL_TESTS_APP_SUPPORT_PROGRAM_START_H
#define MIROL_TESTS_APP_SUPPORT_PROGRAM_START_H

#include <memory>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/user/user_settings.h"
#include "app/desktop/startup.h"
#include "tests/app/support/scripted_read_port.h"
#include "tests/app/support/scripted_ui_port.h"

class TRunningProgram {
 public:
  // `settings_folder` (with a trailing '/') holds the settings store and the
  // user settings; it must outlive the object.
  TRunningProgram(const std::string& database, const std::string& settings_folder);
  ~TRunningProgram();

  TStartupOutcome Outcome() const { return outcome_; }
  TMainModule& Module() { return *module_; }
  TScriptedUiPort& Port() { return port_; }
  TScriptedReadPort& Ui() { return ui_; }
  // The first row of a query on the module's transaction, as text.
  std::vector<std::string> Row(const std::string& sql);

 private:
  TScriptedUiPort port_;
  TScriptedReadPort ui_;
  std::unique_ptr<TUserSettings> settings_;
  std::unique_ptr<TMainModule> module_;
  TStartupOutcome outcome_;
};

struct TProgramRun {
  TStartupOutcome outcome;
  std::vector<TShownMessage> messages;  // what start-up showed
};

TProgramRun StartAndCloseProgram(const std::string& database);

// A copy of a gzip-compressed fixture at `to`.
void GunzipFile(const std::string& from, const std::string& to);

#endif  // MIROL_TESTS_APP_SUPPORT_PROGRAM_START_H
