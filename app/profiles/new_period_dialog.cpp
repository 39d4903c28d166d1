// The new-period dialog's rules; see new_period_dialog.h.
#include "app/profiles/new_period_dialog.h"

#include <chrono>
#include <utility>

#include "app/parts/period_data.h"
#include "app/ports/ui_port.h"

// Holds the type and year of a period to be added and decides whether they are acceptable; storing
// the period is left to the caller.
TNewPeriodDialog::TNewPeriodDialog(TUiPort& port, TExistsCheck exists)
    : port_(port), exists_(std::move(exists)), year_(CurrentYear()) {}

int TNewPeriodDialog::CurrentYear() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

bool TNewPeriodDialog::Add() {
  // The type is tested first because the existence check and the message below dereference it.
  if (!type_) {
    port_.ShowMessage(TMessageKind::kInformation, kChoosePeriodTypeMessage);
    return false;
  }
  // An empty check function would throw if called, so it is tested first.
  if (exists_ && exists_(*type_, year_)) {
    port_.ShowMessage(TMessageKind::kWarning, kPeriodExistsMessage + PeriodName(*type_, year_));
    return false;
  }
  return true;
}
