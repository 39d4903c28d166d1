// The delete-profile action; see delete_profile.h.
#include "app/profiles/delete_profile.h"

#include "app/data/data_context.h"
#include "app/parts/profile_data.h"
#include "app/data/profile_session.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "platform/firebird/fb_dataset.h"

// Guards and performs the deletion of the current profile. The session's deleting flag is up only
// while the tabs are checked and the row is removed, and the current profile is read again
// afterwards, whether or not anything was deleted.
bool CanDeleteProfile(TPartsContext& context) {
  TDataSet& profile = context.ProfileData().ibdsProfile();
  return profile.Active() && !profile.IsEmpty() && profile.CanModify();
}

void DeleteProfile(TUiPort& port, TCurrentContext& current, TPartsContext& parts, TProfileSession& session) {
  TDataSet& profile = parts.ProfileData().ibdsProfile();
  const std::string name = FieldText(profile.FieldByName("PROFILE_NAME"));
  if (!port.Confirm(TMessageKind::kWarning, kDeleteProfileQuestion + name)) return;
  session.SetDeleting(true);
  try {
    // With one tab, 1 < 2 holds and the profile stays; with two, one remains after the deletion.
    if (session.ProfileTabs().size() < 2) {
      port.ShowMessage(TMessageKind::kWarning, kLastProfileMessage);
    } else {
      profile.Delete();
      session.OpenProfileList();
    }
  } catch (...) {
    // The flag must come down on this path too, or the session would stay in its deleting state.
    session.SetDeleting(false);
    throw;
  }
  session.SetDeleting(false);
  current.ReopenCurrentProfile();
}
