// The period choice; see choose_period.h.
#include "app/choose_period.h"

#include "app/main_module.h"
#include "app/period_dialog.h"
#include "app/ui_port.h"

void ChoosePeriod(TMainModule& module) {
  // Written under the period being left, so posted under it.
  module.PostPendingEdits();
  {
    TPeriodDialog dialog(module);
    module.Port().ShowPeriodDialog(dialog);
  }
  module.ReopenPeriodData();
}
