// The period choice; see choose_period.h.
#include "app/profiles/choose_period.h"

#include "app/data/data_set_helpers.h"
#include "app/data/main_module.h"
#include "app/profiles/period_dialog.h"
#include "app/data/ui_port.h"
#include "platform/firebird/fb_dataset.h"

void ChoosePeriod(TMainModule& module) {
  // Written under the period being left, so posted under it.
  module.PostPendingEdits();
  {
    TPeriodDialog dialog(module);
    module.Port().ShowPeriodDialog(dialog);
  }
  // The dialog also closes (Esc) on a period being edited once its type and
  // year are filled: that edit is the period now current, and nothing
  // would post it later.
  PostPendingEdit(module.ibdsPeriod());
  module.ReopenPeriodData();
}
