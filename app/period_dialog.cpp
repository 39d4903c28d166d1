// The period dialog's rules; see period_dialog.h.
#include "app/period_dialog.h"

#include <chrono>

#include "app/main_module.h"
#include "app/ui_port.h"

namespace {

// Passes the period dialog's list, selection and additions to the main module, which holds the
// periods, so the dialog has no copy to keep in step. Its own rules are two: a new period needs a
// type, and the dialog ends only on a current period with both type and year.
bool IsComplete(const TPeriod* period) {
  return period != nullptr && period->type.has_value() && period->year.has_value();
}

}  // namespace

TPeriodDialog::TPeriodDialog(TMainModule& module) : module_(module) {}

int TPeriodDialog::PeriodCount() const { return static_cast<int>(module_.Periods().size()); }

const TPeriod& TPeriodDialog::Period(int index) const { return module_.Periods().at(index); }

int TPeriodDialog::Current() const { return module_.CurrentPeriodIndex(); }

void TPeriodDialog::SetCurrent(int index) { module_.SetCurrentPeriod(index); }

int TPeriodDialog::DefaultNewYear() {
  // Flooring to whole days drops the time of day, which year_month_day needs to split out the
  // year.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

bool TPeriodDialog::AddPeriod(std::optional<int> type, int year) {
  if (!type) {
    module_.Port().ShowMessage(TMessageKind::kInformation, "Изберете период на отчета!");
    return false;
  }
  module_.AddPeriod(*type, year);
  return true;
}

bool TPeriodDialog::Choose() { return IsComplete(module_.CurrentPeriod()); }

bool TPeriodDialog::CanClose() const { return IsComplete(module_.CurrentPeriod()); }
