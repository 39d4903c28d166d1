// The profile-settings dialog's saving; see profile_settings_dialog.h.
#include "app/profile_settings_dialog.h"

#include "app/data_set_helpers.h"
#include "app/error_text.h"
#include "app/main_module.h"
#include "platform/firebird/fb_dataset.h"

// Posts the four data sets in turn under one guard, so an exception from one leaves the later ones
// unposted while the earlier posts stand.
bool TProfileSettingsDialog::Save() {
  return RunGuarded(module_.Port(), [this] {
    for (TFbDataSet* dataset : {&module_.ibdsProfile(), &module_.ibdsRows(), &module_.ibdsParagrafi(),
                                &module_.ibdsSmetki()}) {
      PostPendingEdit(*dataset);
    }
  });
}
