// The new-period dialog ("Добавяне") as the application sees it: the type
// and the year of the period to add. The period dialog shows it through the
// profile dialogs' port (TProfileDialogs::ShowNewPeriodDialog,
// app/profiles/profile_dialogs.h) and adds the period when it ends with OK.
//
// Rules: the year starts as the current year; "Добавяне" without a type
// shows kChoosePeriodTypeMessage (information) and keeps the dialog open;
// with the type and year of a period that exists already it shows
// kPeriodExistsMessage + the period's name (warning, app/parts/period_data.h) and
// stays open; otherwise it closes with OK. "Отказ" closes with Cancel.
//
// Lifetime: the port must outlive the dialog.
#ifndef MIROL_APP_NEW_PERIOD_DIALOG_H
#define MIROL_APP_NEW_PERIOD_DIALOG_H

#include <functional>
#include <optional>

class TUiPort;

inline constexpr const char* kChoosePeriodTypeMessage = "Изберете период на отчета!";

class TNewPeriodDialog {
 public:
  // The years the editors offer; any other year can be typed.
  static constexpr int kFirstOfferedYear = 2007;
  static constexpr int kLastOfferedYear = 2050;

  // Whether a period of this type and year exists already.
  using TExistsCheck = std::function<bool(int type, int year)>;

  explicit TNewPeriodDialog(TUiPort& port, TExistsCheck exists = {});

  // The current year, which a new period starts with.
  static int CurrentYear();

  // "Период": 3, 6, 9 or 12 months (see PeriodTypes()); none at first.
  std::optional<int> Type() const { return type_; }
  void SetType(std::optional<int> type) { type_ = type; }
  // "Година".
  int Year() const { return year_; }
  void SetYear(int year) { year_ = year; }

  // "Добавяне": true when the dialog closes with OK.
  bool Add();

  TUiPort& Port() const { return port_; }

 private:
  TUiPort& port_;
  const TExistsCheck exists_;  // none: every period is new
  std::optional<int> type_;
  int year_;
};

#endif  // MIROL_APP_NEW_PERIOD_DIALOG_H
