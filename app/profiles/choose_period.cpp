// The period choice; see choose_period.h.
#include "app/profiles/choose_period.h"

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/period_data.h"
#include "app/data/profile_session.h"
#include "app/profiles/period_dialog.h"
#include "app/profiles/profile_dialogs.h"
#include "platform/firebird/fb_dataset.h"

void ChoosePeriod(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TProfileSession& session,
                  TProfileDialogs& dialogs) {
  // Written under the period being left, so posted under it.
  database.PostPendingEdits();
  {
    TPeriodDialog dialog(port, database, parts, session, dialogs);
    dialogs.ShowPeriodDialog(dialog);
  }
  // The dialog also closes (Esc) on a period being edited once its type and
  // year are filled: that edit is the period now current, and nothing
  // would post it later.
  PostPendingEdit(parts.PeriodData().ibdsPeriod());
  session.ReopenPeriodData();
}
