// A deliberately wrong include for the layering check's own test: a reader
// reaching up into the profile-settings feature, which stands on the readers.
#include "app/settings/profile_settings_dialog.h"
