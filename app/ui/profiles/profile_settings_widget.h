// The profile-settings dialog ("Настройки на Профил") drawn over its
// application object (app/settings/profile_settings_dialog.h): the buttons
// "Запис" and "Отказ" over three pages, each a widget of its own:
//   - "Сметки и параграфи" (app/ui/profiles/profile_rows_page.h): the rows
//     and the current row's paragraphs and accounts;
//   - "Настройки" (app/ui/profiles/profile_inputs_page.h): the profile's
//     name and how each input is read;
//   - "Одит" (app/ui/profiles/profile_audit_page.h): the audit header.
// F9 appends a row, F10 and F11 go to the paragraphs and the accounts,
// Ctrl+Shift+F9 exports the profile (when that command is connected).
// The cell-address scans ("Зареждане на адресите", "Вземи адресите") and the
// profile-settings file (Ctrl+Shift+F9, and the loader without a key) run
// their own flows with their Qt ports over this dialog, unless the dialog's
// owner gave other hooks.
// "Запис" closes only once the pending edits were saved; leaving otherwise
// drops everything done since the dialog opened, so with changes it asks
// first. The placement is restored when the dialog opens and stored when
// it closes.
#ifndef MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H
#define MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H

#include <QDialog>

#include <functional>

#include "app/settings/profile_settings_dialog.h"

class QComboBox;
class QStackedWidget;
class QTabWidget;
class TDBGridEh;
class TProfileAuditPage;
class TProfileInputsPage;
class TProfileRowsPage;
class TUiPort;

class TProfileSettingsWidget : public QDialog, private TProfileSettingsFiles {
 public:
  // dialog and port must outlive the widget.
  TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent);
  ~TProfileSettingsWidget() override;

  QTabWidget* Pages() const { return pages_; }
  TDBGridEh* RowGrid() const;
  TDBGridEh* ParagraphGrid() const;
  TDBGridEh* AccountGrid() const;
  QComboBox* ParagraphKindList() const;    // cbPDataType
  QComboBox* BalanceKindList() const;      // cbSDataType
  QStackedWidget* ParagraphPages() const;  // plParagrafi
  QStackedWidget* BalancePages() const;    // plSmetki
  // "Запис".
  void Save();
  // Shows the profile's and the audit header's values in the editors.
  void FillEditors();

  void done(int result) override;
  // "Отказ", Escape left over by the grids and the window's close box: with
  // changes the person is asked first (TProfileSettingsDialog::MayDiscard).
  void reject() override;

 private:
  void ConnectFeatureCommands();
  void CreateKeys();
  void RunHook(TProfileSettingsHook TProfileSettingsHooks::*hook);
  // Runs a command: a silent refusal stays silent, a failure is shown.
  void Guarded(const std::function<void()>& action);
  void RestorePlacement();

  // TProfileSettingsFiles
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;
  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override;

  // Constant after construction.
  TProfileSettingsDialog& dialog_;
  TUiPort& port_;
  QTabWidget* pages_;
  TProfileRowsPage* rows_page_ = nullptr;
  TProfileInputsPage* inputs_page_ = nullptr;
  TProfileAuditPage* audit_page_ = nullptr;
};

#endif  // MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H
