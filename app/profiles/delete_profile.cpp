// The delete-profile action; see delete_profile.h.
#include "app/profiles/delete_profile.h"

#include "app/data/main_module.h"
#include "app/data/ui_port.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_dataset.h"

bool CanDeleteProfile(TMainModule& module) {
  TDataSet& profile = module.ibdsProfile();
  return profile.Active() && !profile.IsEmpty() && profile.CanModify();
}

void DeleteProfile(TMainModule& module) {
  TDataSet& profile = module.ibdsProfile();
  const std::string name = AnsiToUtf8(profile.FieldByName("PROFILE_NAME").AsString());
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
