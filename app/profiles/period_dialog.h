// The period dialog ("Периоди") as the application sees it: the periods
// (ibdsPeriod of app/parts/period_data.h, edited in the dialog's grid through
// dsPeriod), the current one, adding a period and choosing one. The profile
// dialogs' port draws it (TProfileDialogs::ShowPeriodDialog,
// app/profiles/profile_dialogs.h) and calls these operations.
//
// Rules:
//   - Choose ("Избор", a double-click or Enter in the grid) does nothing
//     while the current period has neither type nor year; otherwise a
//     pending edit of the period is posted and the dialog may close with OK
//     if the period now has both.
//   - The dialog refuses to close, by any means, while the current period
//     has no type or no year, and so while there is no period at all; an
//     attempt to close it then says why (kPeriodNeededMessage, information).
//   - "Добавяне на период" shows the new-period dialog
//     (TProfileDialogs::ShowNewPeriodDialog, app/profiles/new_period_dialog.h); when it ends
//     with OK the period is appended, posted and current. Nothing is
//     committed. A period of the same type and year as another is refused
//     by the new-period dialog (app/profiles/new_period_dialog.h).
//   - Deleting a period through the grid asks first (app/parts/period_data.h).
//
// Port calls: ShowNewPeriodDialog (the dialogs' port), ShowMessage (a
// refused close), and through the new-period dialog ShowMessage. Lifetime:
// the port, the database, the parts, the session and the dialogs' port must
// outlive the dialog.
#ifndef MIROL_APP_PERIOD_DIALOG_H
#define MIROL_APP_PERIOD_DIALOG_H

#include <cstdint>
#include <optional>

#include "app/profiles/new_period_dialog.h"

class TDataSet;
class TDataSource;
class TDatabaseContext;
class TPartsContext;
class TProfileDialogs;
class TProfileSession;
class TUiPort;
enum class TRecordCommand : std::uint8_t;

// Why the dialog stays open.
inline constexpr const char* kPeriodNeededMessage =
    "Прозорецът не може да бъде затворен, докато не е избран период с вид и година.\n"
    "Добавете период с „Добавяне на период“ или изберете съществуващ.";

class TPeriodDialog {
 public:
  TPeriodDialog(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TProfileSession& session,
                TProfileDialogs& dialogs);

  // Where the dialog's messages and its grid's errors are shown.
  TUiPort& Port();
  // The periods the grid shows and edits.
  TDataSet& Periods();
  TDataSource& PeriodSource();
  // A command of the grid's navigator on the periods.
  void RunCommand(TRecordCommand command);

  int PeriodCount() const;
  // -1 when there is no period.
  int Current() const;
  void SetCurrent(int index);

  // The year the new-period dialog proposes: the current year.
  static int DefaultNewYear();
  // "Добавяне на период"; true when a period was added.
  bool AddPeriod();
  // The same with the new-period dialog answered at once with this type and
  // year and "Добавяне"; true when the period was added.
  bool AddPeriod(std::optional<int> type, int year);

  // True when the dialog may close with OK.
  bool Choose();
  bool CanClose() const;
  // CanClose, saying why not when the dialog must stay.
  bool RequestClose();

 private:
  TNewPeriodDialog::TExistsCheck ExistsCheck();

  TUiPort& port_;
  TDatabaseContext& database_;
  TPartsContext& parts_;
  TProfileSession& session_;
  TProfileDialogs& dialogs_;
};

#endif  // MIROL_APP_PERIOD_DIALOG_H
