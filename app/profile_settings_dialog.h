// The profile-settings dialog ("Настройки на Профил") as the application
// sees it. It edits the main module's data sets directly: the current
// profile (ibdsProfile), its rows (ibdsRows), the current row's paragraphs
// (ibdsParagrafi, codes picked from ibdsParagrafList with PickParagraph) and
// accounts (ibdsSmetki, from ibdsSMETKOPLAN). The profile-settings action
// shows it through the UI port (TUiPort::ShowProfileSettingsDialog) on its
// page "Сметки и параграфи", with every page and command available, and
// commits or rolls back by the button that closes it (app/profile_settings.h).
//
// "Запис" first saves what is pending (Save): a save that is refused (a
// check that abandons it silently, or an error, which is shown) keeps the
// dialog open with the edit, so nothing typed is lost on the way out.
//
// Lifetime: the module must outlive the dialog.
#ifndef MIROL_APP_PROFILE_SETTINGS_DIALOG_H
#define MIROL_APP_PROFILE_SETTINGS_DIALOG_H

class TMainModule;

class TProfileSettingsDialog {
 public:
  enum class TPage {
    kAccountsAndParagraphs,  // "Сметки и параграфи"
    kSettings,               // "Настройки"
    kAudit,                  // "Одит"
  };

  explicit TProfileSettingsDialog(TMainModule& module) : module_(module) {}

  TMainModule& Module() { return module_; }
  TPage StartPage() const { return TPage::kAccountsAndParagraphs; }

  // Posts the pending edits of the profile, the rows, the paragraphs and
  // the accounts, in this order; false when one was refused or failed.
  bool Save();

 private:
  TMainModule& module_;
};

#endif  // MIROL_APP_PROFILE_SETTINGS_DIALOG_H
