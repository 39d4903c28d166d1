// The application's central object: what the main window was beside being a
// window, its data module. It owns the connection, the single transaction,
// the shared statement and procedure call, the data of the main window, the
// user settings and the start-up state; every flow and dialog of app/ works
// on it, and the Qt main window shows it.
//
// Lifetime and order (start-up, app/startup.h):
//   created -> database located -> connection opened -> transaction started
//   -> schema upgraded -> periods open, period chosen -> OpenAllDatasets
//   -> running -> Shutdown (posts, commits, stores the input paths).
// The transaction stays open from start-up to Shutdown; operations commit
// retaining where their feature says so, and everything else stays pending
// until the next commit, at the latest Shutdown's.
//
// Adding a feature's data: a data set is a member here, opened in
// OpenAllDatasets at its place in the order, posted in Shutdown when it is
// edited in the main window, and reopened where the current profile or
// period changes (OpenCurrentProfile, SetCurrentPeriod). Its actions are
// flows in their own files that take this object and the UI port.
//
// Texts handed out here are UTF-8; the database keeps WIN1251, converted at
// the statements.
//
// Thread safety: the user-interface thread only.
#ifndef MIROL_APP_MAIN_MODULE_H
#define MIROL_APP_MAIN_MODULE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/period.h"

class TFbDatabase;
class TFbStatement;
class TFbStoredProc;
class TFbTransaction;
class TSettingsStore;
class TUiPort;
class TUserSettings;

// Installation data, read from the settings store (the registry stand-in)
// under "SOFTWARE\Kelvora\Mirol\".
struct TConfiguration {
  std::string organisation_code;   // OrganisationCode
  std::string organisation_name;   // OrganisationName
  std::string maker_web_address;   // MakerWebAddress: the status-bar link

  static TConfiguration Read(const TSettingsStore& store);
};

// The current profile's line, as far as the main window needs it.
struct TProfile {
  std::int64_t id = 0;                       // PROFILE_ID
  std::string name;                          // PROFILE_NAME
  std::optional<std::string> b3_data_type;   // B3_DATA_TYPE: a TPDataType name
  std::optional<std::string> balance_data_type;  // BALANCE_DATA_TYPE: a TSDataType name
};

// What the window redraws when it changes.
struct TMainModuleEvents {
  std::function<void()> profile_tabs_changed;     // the tab captions or selection
  std::function<void()> current_period_changed;   // the status-bar period
  std::function<void()> input_paths_changed;      // the two "Файл: " captions
};

class TMainModule {
 public:
  // The caption of an input path that has not been chosen.
  static constexpr const char* kNoPathCaption = "/не е избран/";
  // The window caption before the organisation is added to it.
  static constexpr const char* kDesignedCaption = "МИРОЛ Равнение";

  // port and settings must outlive the module.
  TMainModule(TUiPort& port, TUserSettings& settings, TConfiguration configuration);
  ~TMainModule();
  TMainModule(const TMainModule&) = delete;
  TMainModule& operator=(const TMainModule&) = delete;

  TUiPort& Port() { return port_; }
  TUserSettings& Settings() { return settings_; }
  const TConfiguration& Configuration() const { return configuration_; }
  TMainModuleEvents& Events() { return events_; }

  // "МИРОЛ Равнение - [code] - name".
  std::string WindowTitle() const;

  // The connection (ibdbMirol), its one transaction (IBTransaction), the
  // shared statement for direct SQL (IBSQL) and the procedure call (ibsp).
  TFbDatabase& Database() { return *database_; }
  TFbTransaction& Transaction() { return *transaction_; }
  TFbStatement& Sql() { return *sql_; }
  TFbStoredProc& StoredProc() { return *stored_proc_; }
  bool DatabaseOpen() const;

  // Start-up state: opening the database failed; a report named on the
  // command line was shown. Either one makes the window close when first
  // shown.
  bool OpenFailed() const { return open_failed_; }
  void SetOpenFailed(bool failed) { open_failed_ = failed; }
  bool ReportShown() const { return report_shown_; }
  void SetReportShown(bool shown) { report_shown_ = shown; }
  bool CloseWhenShown() const { return open_failed_ || report_shown_; }

  // mdDivName: the organisation's code and name, one record once start-up
  // filled it; empty before.
  struct TDivision {
    std::string shif;  // at most 20 characters
    std::string name;  // at most 100 characters
  };
  const std::vector<TDivision>& Division() const { return division_; }
  void FillDivision();

  // Profiles: the tab captions (ibqProfile, newest first), the selected tab
  // and the profile it opens (ibdsProfile).
  const std::vector<std::string>& ProfileTabs() const { return profile_tabs_; }
  int SelectedTab() const { return selected_tab_; }
  // Tab selected: closes the open profile (storing its input paths) and
  // opens the one the tab names.
  void SelectTab(int index);
  const std::optional<TProfile>& CurrentProfile() const { return current_profile_; }
  // Closes and reopens the current profile (ibdsProfile).
  void ReopenCurrentProfile();

  // Periods (ibdsPeriod): all periods by year, and the current one.
  bool PeriodsOpen() const { return periods_open_; }
  void OpenPeriods();
  const std::vector<TPeriod>& Periods() const { return periods_; }
  int CurrentPeriodIndex() const { return current_period_; }
  const TPeriod* CurrentPeriod() const;
  void SetCurrentPeriod(int index);
  // Appends a period and makes it current; not committed.
  void AddPeriod(int type, int year);

  // The input paths of the current profile as the main window shows them
  // (kNoPathCaption when none is chosen).
  const std::string& ParagraphInputPath() const { return paragraph_path_; }
  const std::string& BalanceInputPath() const { return balance_path_; }
  void SetParagraphInputPath(std::string path);
  void SetBalanceInputPath(std::string path);

  // Opens the main window's data in their order; starts the transaction
  // when it is not active.
  void OpenAllDatasets();

  // The main window closes: when the database is open, pending edits are
  // posted and committed (retaining); the current profile's input paths go
  // to the user settings, which are written.
  void Shutdown();

 private:
  void OpenProfileList();
  void OpenCurrentProfile();
  void CloseCurrentProfile();
  void RestoreInputPaths();
  void StoreInputPaths();
  void Notify(const std::function<void()>& event) const;

  TUiPort& port_;
  TUserSettings& settings_;
  const TConfiguration configuration_;
  TMainModuleEvents events_;

  std::unique_ptr<TFbDatabase> database_;
  std::unique_ptr<TFbTransaction> transaction_;
  std::unique_ptr<TFbStatement> sql_;
  std::unique_ptr<TFbStoredProc> stored_proc_;

  bool open_failed_ = false;
  bool report_shown_ = false;
  std::vector<TDivision> division_;

  std::vector<std::string> profile_tabs_;
  int selected_tab_ = -1;                    // -1: no tab
  std::optional<TProfile> current_profile_;  // the open profile, if any

  bool periods_open_ = false;
  std::vector<TPeriod> periods_;
  int current_period_ = -1;                  // -1: no period

  std::string paragraph_path_ = kNoPathCaption;
  std::string balance_path_ = kNoPathCaption;
};

#endif  // MIROL_APP_MAIN_MODULE_H
