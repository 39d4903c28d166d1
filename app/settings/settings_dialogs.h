// The port of the settings dialogs: the profile-settings dialog
// (app/settings/profile_settings.h) and the choice of a catalogue profile
// (app/settings/profile_catalogue.h). The Qt port draws each over its
// application object; tests answer them from a script. Messages and
// questions stay on the UI port (app/ports/ui_port.h).
//
// A call returns only when the person has answered, as a modal window does.
#ifndef MIROL_APP_SETTINGS_DIALOGS_H
#define MIROL_APP_SETTINGS_DIALOGS_H

class TChooseProfileToDownload;
class TProfileSettingsDialog;

class TSettingsDialogs {
 public:
  virtual ~TSettingsDialogs() = default;

  // The profile-settings dialog ("Настройки на Профил") on its start page:
  // true for "Запис" (once TProfileSettingsDialog::Save succeeded), false
  // for "Отказ" or closing it.
  virtual bool ShowProfileSettingsDialog(TProfileSettingsDialog& dialog) = 0;
  // "Избор на профил": true for "Избор" with the chosen entry current in the
  // dialog's data, false for "Отказ" or closing it.
  virtual bool ShowChooseProfileToDownload(TChooseProfileToDownload& dialog) = 0;
};

#endif  // MIROL_APP_SETTINGS_DIALOGS_H
