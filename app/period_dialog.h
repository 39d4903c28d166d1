// The period dialog ("Периоди") as the application sees it: the periods of
// the main module, the current one, adding a period and choosing one. The
// UI port draws it (TUiPort::ShowPeriodDialog) and calls these operations.
//
// Rules:
//   - Choose ("Избор", a double-click or Enter in the grid) does nothing
//     while the current period has no type or no year; otherwise the dialog
//     may close with OK.
//   - The dialog refuses to close, by any means, while the current period
//     has no type or no year, and so while there is no period at all.
//   - Adding ("Добавяне на период", then "Добавяне" in the small dialog)
//     without a type shows "Изберете период на отчета!" (information) and
//     adds nothing; with a type it appends the period to the main module
//     and makes it current. Nothing is committed.
//
// Lifetime: the module must outlive the dialog.
#ifndef MIROL_APP_PERIOD_DIALOG_H
#define MIROL_APP_PERIOD_DIALOG_H

#include <optional>

#include "app/period.h"

class TMainModule;

class TPeriodDialog {
 public:
  explicit TPeriodDialog(TMainModule& module);

  int PeriodCount() const;
  const TPeriod& Period(int index) const;
  // -1 when there is no period.
  int Current() const;
  void SetCurrent(int index);

  // The year the new-period dialog proposes: the current year.
  static int DefaultNewYear();
  // True when the period was added.
  bool AddPeriod(std::optional<int> type, int year);

  // True when the dialog may close with OK.
  bool Choose();
  bool CanClose() const;

 private:
  TMainModule& module_;
};

#endif  // MIROL_APP_PERIOD_DIALOG_H
