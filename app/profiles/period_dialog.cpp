// The period dialog's rules; see period_dialog.h.
#include "app/profiles/period_dialog.h"

#include "app/data/record_command.h"
#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/period_data.h"
#include "app/data/profile_session.h"
#include "app/ports/ui_port.h"
#include "app/profiles/new_period_dialog.h"
#include "app/profiles/profile_dialogs.h"
#include "platform/firebird/fb_dataset.h"

namespace {

// Holds the period dialog to one condition, that the current record has both a type and a year,
// and adds periods through the session. Choosing and closing both test that condition on the live
// data set, so values typed but not yet posted count. A new period is first accepted by a
// TNewPeriodDialog, shown to the person or filled in by the caller, and only then handed to the
// session.
struct TFilled {
  bool type = false;
  bool year = false;
};

// What the current record holds, an edit not yet posted included.
TFilled CurrentFilled(TDataSet& periods) {
  // A closed or empty set counts as neither filled, before a field is touched.
  if (!periods.Active() || periods.IsEmpty()) return {};
  return {!periods.FieldByName("PERIOD_TYPE").IsNull(), !periods.FieldByName("PERIOD_YEAR").IsNull()};
}

}  // namespace

TPeriodDialog::TPeriodDialog(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TProfileSession& session,
                             TProfileDialogs& dialogs)
    : port_(port), database_(database), parts_(parts), session_(session), dialogs_(dialogs) {}

TUiPort& TPeriodDialog::Port() { return port_; }

TDataSet& TPeriodDialog::Periods() { return parts_.PeriodData().ibdsPeriod(); }

TDataSource& TPeriodDialog::PeriodSource() { return parts_.PeriodData().dsPeriod(); }

void TPeriodDialog::RunCommand(TRecordCommand command) { RunRecordCommand(Periods(), command); }

int TPeriodDialog::PeriodCount() const { return session_.PeriodCount(); }

int TPeriodDialog::Current() const { return session_.CurrentPeriodIndex(); }

void TPeriodDialog::SetCurrent(int index) { session_.SetCurrentPeriod(index); }

int TPeriodDialog::DefaultNewYear() { return TNewPeriodDialog::CurrentYear(); }

TNewPeriodDialog::TExistsCheck TPeriodDialog::ExistsCheck() {
  // Captures this, so the check must not be called after this dialog is gone.
  return [this](int type, int year) { return PeriodExists(database_, type, year, 0); };
}

bool TPeriodDialog::AddPeriod() {
  TNewPeriodDialog dialog(port_, ExistsCheck());
  // The type is optional, so an OK without one adds nothing.
  if (!dialogs_.ShowNewPeriodDialog(dialog) || !dialog.Type()) return false;
  session_.AddPeriod(*dialog.Type(), dialog.Year());
  return true;
}

bool TPeriodDialog::AddPeriod(std::optional<int> type, int year) {
  TNewPeriodDialog dialog(port_, ExistsCheck());
  dialog.SetType(type);
  dialog.SetYear(year);
  if (!dialog.Add()) return false;
  // Dereferencing the type relies on Add returning true only when one is set.
  session_.AddPeriod(*dialog.Type(), dialog.Year());
  return true;
}

bool TPeriodDialog::Choose() {
  const TFilled filled = CurrentFilled(Periods());
  // With only a type filled, this test passes and the edit is posted, yet CanClose then returns
  // false for the missing year.
  if (!filled.type && !filled.year) return false;
  PostPendingEdit(Periods());
  return CanClose();
}

bool TPeriodDialog::CanClose() const {
  // Goes through parts_ because Periods() is not const.
  const TFilled filled = CurrentFilled(parts_.PeriodData().ibdsPeriod());
  return filled.type && filled.year;
}

bool TPeriodDialog::RequestClose() {
  if (CanClose()) return true;
  port_.ShowMessage(TMessageKind::kInformation, kPeriodNeededMessage);
  return false;
}
