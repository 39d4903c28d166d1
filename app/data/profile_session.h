// What the profile, period, settings and start-up flows ask of the module
// beyond the parts (TDataContext, app/data/data_context.h): the profile tabs
// and their selection, the current profile read again, the periods and the
// period chosen among them, the setters of the input paths, the opening of
// the whole window's data, the user's settings, and the events the window
// redraws on. TMainModule (app/module/main_module.h) implements it; the flows
// take it beside the narrow view of the context they read (the port, the
// database and the parts for adding a profile and choosing a period, say),
// so none of them needs the module, and each signature says what it reads
// apart from what it changes.
//
// The current profile and period themselves and the input paths' getters
// are the context's: many flows read them, these few change them.
//
// Texts are UTF-8. Thread safety: the user-interface thread only.
#ifndef MIROL_APP_PROFILE_SESSION_H
#define MIROL_APP_PROFILE_SESSION_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TUserSettings;

// What the window redraws when it changes.
struct TProfileSessionEvents {
  std::function<void()> profile_tabs_changed;     // the tab captions or selection
  std::function<void()> current_profile_changed;  // opened, closed or deleted
  std::function<void()> current_period_changed;   // the status-bar period
  std::function<void()> input_paths_changed;      // the two "Файл: " captions
};

class TProfileSession {
 public:
  virtual ~TProfileSession() = default;

  // ---- Profiles and their tabs ----
  // The tab captions, newest profile first, and the profile key each tab
  // opens.
  virtual const std::vector<std::string>& ProfileTabs() const = 0;
  virtual std::int64_t ProfileTabKey(int index) const = 0;
  virtual int SelectedTab() const = 0;
  // Reads the profiles into the tabs and selects the first one, without
  // opening it.
  virtual void OpenProfileList() = 0;
  // Posts the pending edits, closes the open profile and opens the one the
  // tab keeps (TMainModule::SelectTab).
  virtual void SelectTab(int index) = 0;
  // A tab for a new profile, appended, not selected.
  virtual void AddProfileTab(std::string name, std::int64_t key) = 0;
  // The caption of the selected tab (after a rename).
  virtual void SetSelectedTabCaption(std::string name) = 0;
  // Set while a profile is being deleted: selecting a tab opens nothing.
  virtual bool Deleting() const = 0;
  virtual void SetDeleting(bool deleting) = 0;
  // The current profile taken again from its data set, once its name was
  // committed.
  virtual void RefreshCurrentProfile() = 0;

  // ---- Periods ----
  virtual bool PeriodsOpen() const = 0;
  // Opens the periods, or reads them again, on the first in year order.
  virtual void OpenPeriods() = 0;
  virtual int PeriodCount() = 0;
  // 0-based position of the current period, -1 when there is none.
  virtual int CurrentPeriodIndex() = 0;
  virtual void SetCurrentPeriod(int index) = 0;
  // Appends a period, posts it and leaves it current; not committed.
  virtual void AddPeriod(int type, int year) = 0;
  // Another period was chosen: the data filtered by the period is read
  // again.
  virtual void ReopenPeriodData() = 0;

  // ---- The input paths of the current profile ----
  virtual void SetParagraphInputPath(std::string path) = 0;
  virtual void SetBalanceInputPath(std::string path) = 0;

  // Opens the main window's data in their order; starts the transaction
  // when it is not active.
  virtual void OpenAllDatasets() = 0;
  // The user's settings: the input paths by profile, the dialogs' own.
  virtual TUserSettings& Settings() = 0;
  virtual TProfileSessionEvents& Events() = 0;
};

#endif  // MIROL_APP_PROFILE_SESSION_H
