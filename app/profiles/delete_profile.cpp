// The delete-profile action; see delete_profile.h.
#include "app/profiles/delete_profile.h"

#include "app/data/main_module.h"
#include "app/data/profile_data.h"
#include "app/data/stored_text.h"
#include "app/data/ui_port.h"
#include "platform/firebird/fb_dataset.h"

bool CanDeleteProfile(TDataContext& context) {
  TDataSet& profile = context.ProfileData().ibdsProfile();
  return profile.Active() && !profile.IsEmpty() && profile.CanModify();
}

void DeleteProfile(TMainModule& module) {
  TDataSet& profile = module.ibdsProfile();
  const std::string name = FieldText(profile.FieldByName("PROFILE_NAME"));
  if (!module.Port().Confirm(TMessageKind::kWarning, kDeleteProfileQuestion + name)) return;
  module.SetDeleting(true);
  try {
    if (module.ProfileTabs().size() < 2) {
      module.Port().ShowMessage(TMessageKind::kWarning, kLastProfileMessage);
    } else {
      profile.Delete();
      module.OpenProfileList();
    }
  } catch (...) {
    module.SetDeleting(false);
    throw;
  }
  module.SetDeleting(false);
  module.ReopenCurrentProfile();
}
