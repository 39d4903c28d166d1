// The program: the Qt application (with Qt's own texts in Bulgarian), the
// UI port, the main module and the main window; start-up runs before the
// message loop. SIGTERM and SIGINT close the window as its close button does,
// and during start-up end it with its dialogs.
//
// "mirol --ensure-default-database" does the installer's part instead: it
// makes the default database and names it in the user's settings store when
// none is configured (app/schema/database_file.h), then ends. A start with no
// database named on the command line does the same part first, so the
// program started directly, not through ./run, on a fresh home opens on its
// default database as on every later start; a failure there is left to
// start-up, whose message says which file it looked for and how to make one.
#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "app/schema/database_file.h"
#include "app/errors/error_text.h"
#include "app/module/main_module.h"
#include "app/report/report_file_view.h"
#include "app/desktop/startup.h"
#include "app/ui/main/main_window.h"
#include "app/ui/report/qt_report_port.h"
#include "app/ui/main/qt_translations.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/ui/common/quit_signals.h"
#include "app/ui/common/screen_fit.h"
#include "app/user/user_settings.h"
#include "platform/firebird/fb_database.h"
#include "platform/io/program_paths.h"
#include "platform/io/settings_store.h"

namespace {

int EnsureDefaultDatabaseCommand() {
  try {
    EnsureDefaultDatabase();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mirol: %s\n", ExceptionReport(error).c_str());
    return 1;
  }
  return 0;
}

// Whether the first parameter names the file the program opens instead of
// the configured database: a database (".mldb") or a report (".mrf").
bool NamesOwnFile(const std::vector<std::string>& params) {
  if (params.empty()) return false;
  const std::string& first = params[0];
  const auto ends_with = [&first](const std::string& extension) {
    return first.size() > extension.size() && first.compare(first.size() - extension.size(), extension.size(), extension) == 0;
  };
  return ends_with(".mldb") || ends_with(".mrf");
}

}  // namespace

int main(int argc, char* argv[]) {
  FbPrepareEnvironment();
  if (argc == 2 && std::string(argv[1]) == "--ensure-default-database") {
    return EnsureDefaultDatabaseCommand();
  }
  PreferBulgarianDates();
  QApplication application(argc, argv);
  InstallBulgarianQtTranslations(application);
  KeepWindowsOnScreen(application);
  const std::vector<std::string> params(argv + 1, argv + argc);
  if (!NamesOwnFile(params)) {
    try {
      EnsureDefaultDatabase();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "mirol: %s\n", ExceptionReport(error).c_str());
    }
  }

  TUserSettings settings(TUserSettings::DefaultFileName());
  if (!settings.LoadError().empty()) {
    std::fprintf(stderr, "mirol: %s\n", settings.LoadError().c_str());
  }
  const TSettingsStore store = TSettingsStore::FromEnvironment();
  TQtUiPort port;
  TMainModule module(port, settings, TConfiguration::Read(store));
  TFormMain window(module, port);
  // The two signals end the program from the start: during start-up they
  // close its dialogs and the window closes instead of showing.
  TQuitWatcher* quit_watcher = CloseOnQuitSignals(window);
  try {
    RunStartup(
        module, port, params, store,
        [&](const std::string& path) {
          TQtReportPort report_port(port, &window);
          OpenReportFile(module, report_port, path, ProgramFolder());
        },
        // The database client installs handlers of its own when it
        // attaches, which shut its connection down on these signals: a
        // close after that could no longer commit.
        [&] { quit_watcher->Reclaim(); });
  } catch (const std::exception& error) {
    ShowException(port, error);
  }
  quit_watcher->EndStartUp();
  // Closing runs the window's close handling (pending work committed, the
  // settings stored); a close it refuses keeps the program running.
  if (quit_watcher->QuitRequested() && window.close()) return 0;
  window.Refresh();
  window.show();
  return application.exec();
}
