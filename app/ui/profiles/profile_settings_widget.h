// The profile-settings dialog ("Настройки на Профил") drawn over its
// application object (app/settings/profile_settings_dialog.h): the buttons "Запис"
// and "Отказ" and three pages.
//   - "Сметки и параграфи": the rows grid "РАВНЕНИЕ (F9)" (DBGridEh1) with
//     its bar and "Автоматичен №", the current row's paragraphs (DBGridEh3,
//     footer "Общо:") and accounts (DBGridEh2) with theirs. The detail grids
//     follow the current row. F9 appends a row, F10 and F11 go to the
//     paragraphs and the accounts, Ctrl+Shift+F9 exports the profile (when
//     that command is connected). In a grid, Insert adds a record and Down on
//     the last one appends; leaving the paragraphs or the accounts posts
//     their pending edit.
//   - "Настройки": the profile's name and, under "КАСОВ ОТЧЕТ" and
//     "ОБОРОТНА ВЕДОМОСТ", the input kind lists (cbPDataType, cbSDataType)
//     with the pages they switch (plParagrafi, plSmetki). Every editor
//     writes into the profile as it changes.
//   - "Одит": the audit header of the current profile and period, editable
//     only when both exist.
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
#include <vector>

#include "app/settings/profile_settings_dialog.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class TDBGridEh;
class TDataSet;
class TDataSource;
class TUiPort;

enum class TReferenceList;

class TProfileSettingsWidget : public QDialog, private TProfileSettingsFiles {
 public:
  // dialog and port must outlive the widget.
  TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent);
  ~TProfileSettingsWidget() override;

  QTabWidget* Pages() const { return pages_; }
  TDBGridEh* RowGrid() const { return rows_; }
  TDBGridEh* ParagraphGrid() const { return paragraphs_; }
  TDBGridEh* AccountGrid() const { return accounts_; }
  QComboBox* ParagraphKindList() const { return paragraph_kind_; }     // cbPDataType
  QComboBox* BalanceKindList() const { return balance_kind_; }         // cbSDataType
  QStackedWidget* ParagraphPages() const { return paragraph_pages_; }  // plParagrafi
  QStackedWidget* BalancePages() const { return balance_pages_; }      // plSmetki
  // "Запис".
  void Save();
  // Shows the profile's and the audit header's values in the editors.
  void FillEditors();

  void done(int result) override;
  // "Отказ", Escape left over by the grids and the window's close box: with
  // changes the person is asked first (TProfileSettingsDialog::MayDiscard).
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectFeatureCommands();
  QWidget* CreateRowsPage();
  QWidget* CreateSettingsPage();
  QWidget* CreateParagraphKindPages(QWidget* parent);
  QWidget* CreateBalanceKindPages(QWidget* parent);
  QWidget* CreateDescriptionButtons(QWidget* parent, TImportSide side);
  QWidget* CreateAuditPage();
  void CreateKeys();
  QToolBar* CommandBar(TDataSet& dataset, QWidget* parent, const std::function<void()>& add,
                       const std::function<void()>& remove);
  TDBGridEh* NewGrid(const char* name, TDataSource& source, QWidget* parent);
  QLineEdit* ProfileEdit(const char* field_name, int max_length, bool integer, QWidget* parent);
  QPushButton* HookButton(const char* caption, TProfileSettingsHook TProfileSettingsHooks::*hook, QWidget* parent);
  void RunHook(TProfileSettingsHook TProfileSettingsHooks::*hook);
  void FillChoiceLists();
  void ShowKindPages();
  void FillAudit();
  void AuditTextChanged(const char* field_name, const QString& text);
  // "Сметкоплан" / "Параграфи": the list's editor under its savepoint.
  void EditReferenceList(TReferenceList list);
  // Runs a command: a silent refusal stays silent, a failure is shown.
  void Guarded(const std::function<void()>& action);
  void FocusChanged(QWidget* old_focus, QWidget* new_focus);
  void RestorePlacement();

  // TProfileSettingsFiles
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;
  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override;

  // Constant after construction.
  TProfileSettingsDialog& dialog_;
  TUiPort& port_;
  QTabWidget* pages_;
  TDBGridEh* rows_ = nullptr;                                      // DBGridEh1
  TDBGridEh* paragraphs_ = nullptr;                                // DBGridEh3
  TDBGridEh* accounts_ = nullptr;                                  // DBGridEh2
  QComboBox* paragraph_kind_ = nullptr;                            // cbPDataType
  QComboBox* balance_kind_ = nullptr;                              // cbSDataType
  QStackedWidget* paragraph_pages_ = nullptr;                      // spPExcel, spPOther, spPSMI
  QStackedWidget* balance_pages_ = nullptr;                        // spSExcel, spSOther, spSSMI
  QComboBox* dbf_field_ = nullptr;                                 // DBF_FIELD_NAME
  QCheckBox* round_ = nullptr;                                     // BALANCE_ROUND
  QPlainTextEdit* conclusion_ = nullptr;                           // AF_FINAL_CONCLUSION
  std::vector<std::pair<const char*, QLineEdit*>> profile_edits_;  // field, editor
  std::vector<std::pair<const char*, QLineEdit*>> audit_edits_;    // field, editor
  std::vector<QWidget*> audit_editors_;                            // enabled with a profile and period
  QMetaObject::Connection focus_connection_;                       // the application's focus changes

  // Widget state.
  bool filling_ = false;  // the editors are being filled: their changes are not edits
};

#endif  // MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H
