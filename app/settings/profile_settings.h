// Profile settings (acSettingsProfile, "Настройка", hint "Настройки на
// профил"): the profile-settings dialog between a commit and either a commit
// or a rollback, so its OK keeps every change and its Cancel none.
//
//   1. The pending edits of the main window are posted
//      (TDatabaseContext::PostPendingEdits) and committed retaining, so Cancel
//      never undoes what was written before the dialog.
//   2. The dialog (TSettingsDialogs::ShowProfileSettingsDialog,
//      app/settings/profile_settings_dialog.h) on "Сметки и параграфи";
//      the current row stays the current row.
//   3. OK: the pending edits of ibdsProfile, ibdsRows, ibdsParagrafi,
//      ibdsSmetki and ibdsAuditFields are posted, in this order, and
//      committed retaining; the
//      selected tab shows the profile's name as it now stands.
//      Cancel: pending edits are dropped and the transaction rolls back
//      retaining, undoing in the database every change since step 1; the
//      profile and everything that follows it are then read again (the row
//      that was current stays current when it still exists), so the window
//      shows what the database holds.
#ifndef MIROL_APP_PROFILE_SETTINGS_H
#define MIROL_APP_PROFILE_SETTINGS_H

class TDataContext;
class TProfileSession;
class TSettingsDialogs;

void EditProfileSettings(TDataContext& context, TProfileSession& session, TSettingsDialogs& dialogs);

#endif  // MIROL_APP_PROFILE_SETTINGS_H
