// The application's central object: what the main window was beside being a
// window, its data module. It owns the connection, the single transaction,
// the shared statement and procedure call, the data of the main window, the
// user settings and the start-up state; the flows and dialogs of app/ work
// on the narrow views it gives (TDataContext, TProfileSession), and the Qt
// main window shows it.
//
// Lifetime and order (start-up, app/desktop/startup.h):
//   created -> database located -> connection opened -> transaction started
//   -> schema upgraded -> periods open, period chosen -> OpenAllDatasets
//   -> running -> Shutdown (posts, commits, stores the input paths).
// The transaction stays open from start-up to Shutdown; operations commit
// retaining where their feature says so, and everything else stays pending
// until the next commit, at the latest Shutdown's.
//
// The data sets keep the names the main window gave its components
// (ibdsRows(), dsRows(), ...). Each feature owns its data sets in a part of
// its own, set up in the feature's file against the views of TDataContext
// (app/data/data_context.h) without including this header: statements, fields,
// defaults and checks (app/parts/profile_data.h, app/parts/period_data.h,
// app/parts/reference_data.h, app/parts/trial_balance_queries.h, app/parts/row_data.h,
// app/parts/difference_data.h). Each part lists its data sets in the order
// they open and the order their edits are posted (TDataPart,
// app/parts/data_part.h). This object owns one of each part, calls the parts
// in its order to open, post and read the data again, and adds what ties
// them together (the selected tab's key, the current profile and period,
// the input paths).
//
// Adding a feature's data: a data set goes into its feature's part, in the
// part's DataSets (and EditedDataSets when the main window edits it); a
// detail of dsProfile or dsRows follows its master by itself, and one that
// is filtered by the period without such a master is read again in its
// part's ReopenForPeriod. A new part is created and set up in the
// constructor, and joins PartsInOpenOrder and PostPendingEdits, at its
// place in the order. Its actions are flows in their own files that take
// the view of TDataContext that holds what they touch (the parts and what
// several flows read, the UI port among them); the flows that change the
// tabs, the periods or the input paths take the profile session
// (app/data/profile_session.h) beside it, and only start-up and the main
// window take this object.
//
// Profiles and tabs: each tab keeps the key of its profile, and ibdsProfile
// opens the profile by that key. Rebuilding the tabs (OpenProfileList)
// selects the first tab without opening it; selecting a tab afterwards
// opens its profile, except while a profile is being deleted.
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

#include "app/data/configuration.h"
#include "app/data/data_context.h"
#include "app/data/period.h"
#include "app/data/profile_session.h"

class TAuditFields;
class TDataPart;
class TDataSet;
class TDataSource;
class TDetailLink;
class TDifferenceData;
class TEngineTables;
class TFbDataSet;
class TFbDatabase;
class TFbStatement;
class TFbStoredProc;
class TFbTransaction;
class TPeriodData;
class TProfileData;
class TReferenceData;
class TRowData;
class TTrialBalanceData;
class TUiPort;
class TUserSettings;

// What the window redraws when it changes (app/data/profile_session.h).
using TMainModuleEvents = TProfileSessionEvents;

class TMainModule : public TDataContext, public TProfileSession {
 public:
  // The window caption before the organisation is added to it.
  static constexpr const char* kDesignedCaption = "МИРОЛ Равнение";

  // port and settings must outlive the module.
  TMainModule(TUiPort& port, TUserSettings& settings, TConfiguration configuration);
  ~TMainModule() override;
  TMainModule(const TMainModule&) = delete;
  TMainModule& operator=(const TMainModule&) = delete;

  TUiPort& Port() override { return port_; }
  TUserSettings& Settings() override { return settings_; }
  const TConfiguration& Configuration() const override { return configuration_; }
  TMainModuleEvents& Events() override { return events_; }

  // "МИРОЛ Равнение - [code] - name"; the program's name alone while the
  // organisation has neither code nor name.
  std::string WindowTitle() const;

  // The connection (ibdbMirol), its one transaction (IBTransaction), the
  // shared statement for direct SQL (IBSQL; app/parts/shared_statement.h runs it)
  // and the procedure call (ibsp).
  TFbDatabase& Database() { return *database_; }
  TFbTransaction& Transaction() override { return *transaction_; }
  TFbStatement& Sql() override { return *sql_; }
  TFbStoredProc& StoredProc() override { return *stored_proc_; }
  bool DatabaseOpen() const override;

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
  using TDivision = ::TDivision;
  const std::vector<TDivision>& Division() const override { return division_; }
  void FillDivision();

  // ---- What the features share ----
  // The audit header of the current profile and period (app/parts/audit_fields.h).
  TAuditFields& AuditFields() override { return *audit_fields_; }
  // The engine tables and queries of the DBF and import-description readers
  // (app/parts/engine_tables.h); the engine starts with the first call.
  TEngineTables& EngineTables() override;

  // Makes `detail` follow the master's current record (app/parts/detail_link.h);
  // both must live as long as the module.
  void MakeDetail(TFbDataSet& detail, TDataSource& master) override;

  // The data parts the flows and windows work on (TDataContext).
  TProfileData& ProfileData() override { return *profile_data_; }
  TPeriodData& PeriodData() override { return *period_data_; }
  TReferenceData& ReferenceData() override { return *reference_data_; }
  TRowData& RowData() override { return *row_data_; }
  TTrialBalanceData& TrialBalanceData() override { return *trial_balance_data_; }
  TDifferenceData& DifferenceData() override { return *difference_data_; }

  // ---- Profiles ----
  // The tab captions (UTF-8), newest profile first, and the profile key
  // each tab opens.
  const std::vector<std::string>& ProfileTabs() const override { return profile_tabs_; }
  std::int64_t ProfileTabKey(int index) const override { return profile_keys_.at(index); }
  int SelectedTab() const override { return selected_tab_; }
  // Reads ibqProfile into the tabs and selects the first one, without
  // opening it.
  void OpenProfileList() override;
  // Tab selected: unless the tabs are being rebuilt or a profile deleted,
  // posts the pending edits, closes the open profile (storing its input
  // paths) and opens the one the tab keeps. A line that refuses its post
  // leaves the selected tab as it was.
  void SelectTab(int index) override;
  // AddProfileTab: a tab for a new profile, appended, not selected.
  void AddProfileTab(std::string name, std::int64_t key) override;
  // The caption of the selected tab (after a rename).
  void SetSelectedTabCaption(std::string name) override;
  // Set while a profile is being deleted: selecting a tab opens nothing.
  bool Deleting() const override { return deleting_; }
  void SetDeleting(bool deleting) override { deleting_ = deleting; }
  // The open profile as read, or as RefreshCurrentProfile last took it.
  // Its name keys the input paths stored when the profile closes, so an
  // edit of the name counts only once it is committed.
  const std::optional<TProfile>& CurrentProfile() const override { return current_profile_; }
  void RefreshCurrentProfile() override;
  // Closes and reopens the current profile (ibdsProfile); its details follow.
  void ReopenCurrentProfile() override;

  // ---- Periods (ibdsPeriod) ----
  bool PeriodsOpen() const override;
  // Opens the periods, or reads them again, on the first in year order.
  void OpenPeriods() override;
  // The current period (the data set's current record), null when there is
  // none.
  const TPeriod* CurrentPeriod() const override;
  int PeriodCount() override;
  // 0-based position of the current period, -1 when there is none.
  int CurrentPeriodIndex() override;
  void SetCurrentPeriod(int index) override;
  // Appends a period, posts it and leaves it current; not committed.
  void AddPeriod(int type, int year) override;
  // Another period was chosen: the data filtered by the period is read
  // again, in the order of the period choice: the trial balance, then the
  // rows, whose details follow them.
  void ReopenPeriodData() override;
  // The period's stored amounts changed (a read, an erase): the rows and
  // the current row's paragraph values are read again, the current row
  // staying current, so the grids show the formulas over the stored data.
  void ReopenRowAmounts() override;
  void RestartTransaction() override;

  // The input paths of the current profile as the main window shows them
  // (kNoPathCaption when none is chosen).
  const std::string& ParagraphInputPath() const override { return paragraph_path_; }
  const std::string& BalanceInputPath() const override { return balance_path_; }
  void SetParagraphInputPath(std::string path) override;
  void SetBalanceInputPath(std::string path) override;

  // Opens the main window's data: the tabs, the periods, the selected
  // tab's profile read again, then every part in PartsInOpenOrder; starts
  // the transaction when it is not active.
  void OpenAllDatasets() override;

  // Posts the pending edit (insert or edit state) of every data set the
  // main window edits, part by part: the distribution, the note, the
  // account value, the rows' paragraphs and accounts, the rows, the profile
  // and the chart, in this order (details before their masters; each
  // part's EditedDataSets). Reopening a master drops a
  // detail's unposted edit, so every flow that moves the data away from
  // what the person is writing (another profile or period, a read, a
  // dialog that may roll back, rows read again) calls this first; a line
  // that refuses its post stops the flow before anything changed.
  void PostPendingEdits() override;

  // The main window closes: when the database is open, pending edits are
  // posted and committed (retaining); the current profile's input paths go
  // to the user settings, which are written.
  void Shutdown();

 private:
  // The parts in the order their data open (and open again after a
  // restart): the periods before the profile, masters before details, the
  // trial balance before the distributions whose look-ups show it.
  std::vector<TDataPart*> PartsInOpenOrder();
  void ConnectData();
  void ProfileClosing();
  void PeriodMoved();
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
  std::vector<std::int64_t> profile_keys_;  // one per tab
  int selected_tab_ = -1;                   // -1: no tab
  bool tabs_built_ = false;                 // false while the tabs are rebuilt
  bool deleting_ = false;
  std::optional<TProfile> current_profile_;  // the open profile, if any

  std::optional<TPeriod> current_period_;  // the current record of ibdsPeriod

  std::string paragraph_path_ = kNoPathCaption;
  std::string balance_path_ = kNoPathCaption;

  // Listens to the profile and period data sets below, so it goes after them.
  std::unique_ptr<TAuditFields> audit_fields_;

  // The data sets by feature, masters before their details, and after
  // everything their handlers use: members are destroyed in reverse, so
  // every detail closes before its master and its lookups, while the state
  // above still exists. The parts are created in this order and set up in
  // the constructor's order.
  std::unique_ptr<TProfileData> profile_data_;
  std::unique_ptr<TPeriodData> period_data_;
  std::unique_ptr<TReferenceData> reference_data_;
  std::unique_ptr<TRowData> row_data_;
  std::unique_ptr<TTrialBalanceData> trial_balance_data_;
  std::unique_ptr<TDifferenceData> difference_data_;
  std::vector<std::unique_ptr<TDetailLink>> detail_links_;  // go before the data sets
  std::unique_ptr<TEngineTables> engine_tables_;            // made by the first reader that needs it
};

#endif  // MIROL_APP_MAIN_MODULE_H
