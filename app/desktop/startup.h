// Start-up: what the main window did while it was being created, in its
// order, with its messages and outcomes.
//
//   1. date format "dd.mm.yyyy", date separator ".", time separator ":";
//      then a first parameter naming an existing ".mrf" file sets the
//      report flag, fills the organisation record and shows the report
//      through `show_report` (app/report/report_file_view.h), and start-up ends
//      there: the database is neither located nor opened, so a report opens
//      while another instance holds the database. The report's own failure
//      is shown (ShowException); the window closes when shown. The
//      organisation comes first: the preview shows its code;
//   2. (the window title: TMainModule::WindowTitle);
//   3. (the embedded engine is always used: nothing to choose);
//   4. the database path (FindDatabaseFile); none, or no file there:
//      "Не е намерана базата от данни!" (error) and stop, with no database;
//   5. open the connection; a failure sets the open-failure flag, shows
//      "Недостъпна база от данни!" + "\n\r" + "Проверете дали приложението
//      вече не е стартирано." + "\n" + the actual reason
//      (app/desktop/database_open_failure.h) (error) and stops; then the
//      start-up check (app/schema/database_check.h): after a run that did not
//      end cleanly the engine validates and repairs the file, then sweeps
//      it, before anything reads its data; a failure of the check is shown
//      and stops start-up as a failed open does;
//   6. start the transaction and upgrade the schema (app/schema/schema_upgrade.h);
//   7. (the report file: step 1);
//   8. open the periods and show the period dialog;
//   9. open the main window's data (TProfileSession::OpenAllDatasets);
//  10. fill the organisation record;
//  11. (the window shows the first page beside the row grid);
//  12. a current profile whose B3_DATA_TYPE or BALANCE_DATA_TYPE is null
//      gets "B3" / "BALANCEMAKET", committed retaining, and is reopened.
//  A database found damaged in steps 6 to 12 (IsDamagedDatabaseError,
//  app/desktop/database_open_failure.h) is let go without committing anything, the
//  open-failure flag set, DamagedDatabaseMessage and the engine's text shown
//  (error), and start-up stops as in step 5.
// Port calls: ShowMessage (steps 4, 5 and a damaged database) on the
// module's UI port, ShowPeriodDialog (step 8) on `dialogs`.
//
// Start-up takes the whole module: besides the parts and the profile
// session it opens the connection and keeps the start-up state (the
// open-failure and report flags, the organisation record).
// Exceptions of steps 6 to 12 pass to the caller, whose handler shows them;
// what was committed stays. A failing upgrade first rolls back what its
// step left uncommitted, so shutdown does not commit half a step.
#ifndef MIROL_APP_STARTUP_H
#define MIROL_APP_STARTUP_H

#include <functional>
#include <string>
#include <vector>

class TMainModule;
class TProfileDialogs;
class TSettingsStore;

enum class TStartupOutcome {
  kNoDatabase,   // step 4 stopped: the program runs without a database
  kOpenFailed,   // step 5 stopped: the window closes when first shown
  kReportShown,  // a report file was named: the window closes when shown
  kReady,        // the database is open and every data set with it
};

// The first line of the message when no database is found; the lines after
// it say which file was looked for, or that none is named, and how to make
// one (DatabaseNotFoundText).
inline constexpr const char* kDatabaseNotFoundMessage = "Не е намерана базата от данни!";
inline constexpr const char* kDatabaseUnavailableMessage =
    "Недостъпна база от данни!\n\rПроверете дали приложението вече не е стартирано.";

// The database path: the first parameter when its extension is ".mldb"
// (letter case counting), else the `Database` value under
// "SOFTWARE\Kelvora\Mirol\" of the settings store (the user's before the
// system's), else empty. `params` are the command-line parameters without
// the program name.
std::string FindDatabaseFile(const std::vector<std::string>& params, const TSettingsStore& store);

// kDatabaseNotFoundMessage with what was looked for: `path` (empty: no
// database is named) and the user's settings-store file that names one.
std::string DatabaseNotFoundText(const std::string& path, const std::string& settings_file);

// `attached` runs right after the connection opened (step 5), before any
// dialog of the later steps: the database client has then installed what
// it installs on a first attach (signal handlers).
TStartupOutcome RunStartup(TMainModule& module, TProfileDialogs& dialogs, const std::vector<std::string>& params,
                           const TSettingsStore& store,
                           const std::function<void(const std::string& path)>& show_report = {},
                           const std::function<void()>& attached = {});

#endif  // MIROL_APP_STARTUP_H
