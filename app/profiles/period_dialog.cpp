// The period dialog's rules; see period_dialog.h.
#include "app/profiles/period_dialog.h"

#include "app/data/data_set_helpers.h"
#include "app/data/main_module.h"
#include "app/profiles/new_period_dialog.h"
#include "app/data/period_data.h"
#include "app/data/ui_port.h"
#include "platform/firebird/fb_dataset.h"

namespace {

struct TFilled {
  bool type = false;
  bool year = false;
};

// What the current record holds, an edit not yet posted included.
TFilled CurrentFilled(TDataSet& periods) {
  if (!periods.Active() || periods.IsEmpty()) return {};
  return {!periods.FieldByName("PERIOD_TYPE").IsNull(), !periods.FieldByName("PERIOD_YEAR").IsNull()};
}

}  // namespace

TPeriodDialog::TPeriodDialog(TMainModule& module) : module_(module) {}

TDataSet& TPeriodDialog::Periods() { return module_.ibdsPeriod(); }

TDataSource& TPeriodDialog::PeriodSource() { return module_.dsPeriod(); }

int TPeriodDialog::PeriodCount() const { return module_.PeriodCount(); }

int TPeriodDialog::Current() const { return module_.CurrentPeriodIndex(); }

void TPeriodDialog::SetCurrent(int index) { module_.SetCurrentPeriod(index); }

int TPeriodDialog::DefaultNewYear() { return TNewPeriodDialog::CurrentYear(); }

TNewPeriodDialog::TExistsCheck TPeriodDialog::ExistsCheck() {
  return [this](int type, int year) { return PeriodExists(module_, type, year, 0); };
}

bool TPeriodDialog::AddPeriod() {
  TNewPeriodDialog dialog(module_.Port(), ExistsCheck());
  if (!module_.Port().ShowNewPeriodDialog(dialog) || !dialog.Type()) return false;
  module_.AddPeriod(*dialog.Type(), dialog.Year());
  return true;
}

bool TPeriodDialog::AddPeriod(std::optional<int> type, int year) {
  TNewPeriodDialog dialog(module_.Port(), ExistsCheck());
  dialog.SetType(type);
  dialog.SetYear(year);
  if (!dialog.Add()) return false;
  module_.AddPeriod(*dialog.Type(), dialog.Year());
  return true;
}

bool TPeriodDialog::Choose() {
  const TFilled filled = CurrentFilled(Periods());
  if (!filled.type && !filled.year) return false;
  PostPendingEdit(Periods());
  return CanClose();
}

bool TPeriodDialog::CanClose() const {
  const TFilled filled = CurrentFilled(module_.ibdsPeriod());
  return filled.type && filled.year;
}

bool TPeriodDialog::RequestClose() {
  if (CanClose()) return true;
  module_.Port().ShowMessage(TMessageKind::kInformation, kPeriodNeededMessage);
  return false;
}
