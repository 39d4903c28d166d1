// The profile-settings dialog's saving; see profile_settings_dialog.h.
#include "app/profile_settings_dialog.h"

#include "app/data_set_helpers.h"
#include "app/error_text.h"
#include "app/main_module.h"
#include "platform/db_error.h"
#include "platform/fb_dataset.h"

bool TProfileSettingsDialog::Save() {
  try {
    for (TFbDataSet* dataset : {&module_.ibdsProfile(), &module_.ibdsRows(), &module_.ibdsParagrafi(),
                                &module_.ibdsSmetki()}) {
      PostPendingEdit(*dataset);
    }
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& error) {
    ShowException(module_.Port(), error);
    return false;
  }
  return true;
}
