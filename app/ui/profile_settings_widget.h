// The profile-settings dialog ("Настройки на Профил") drawn over its
// application object (app/profile_settings_dialog.h): the buttons "Запис"
// and "Отказ" and the pages "Сметки и параграфи" (the rows, the current
// row's paragraphs and accounts), "Настройки" (the profile's name) and
// "Одит". "Запис" closes only once the pending edits were saved.
#ifndef MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H
#define MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H

#include <QDialog>

#include <functional>

class QLineEdit;
class QTabWidget;
class QToolBar;
class TDBGridEh;
class TDataSet;
class TDataSource;
class TProfileSettingsDialog;
class TUiPort;

enum class TReferenceList;

class TProfileSettingsWidget : public QDialog {
 public:
  // dialog and port must outlive the widget.
  TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent);

  QTabWidget* Pages() const { return pages_; }
  TDBGridEh* ParagraphGrid() const { return paragraphs_; }
  TDBGridEh* AccountGrid() const { return accounts_; }
  // "Запис".
  void Save();

 private:
  QWidget* CreateRowsPage();
  QWidget* CreateSettingsPage();
  QToolBar* CommandBar(TDataSet& dataset, QWidget* parent);
  TDBGridEh* NewGrid(const char* name, TDataSource& source, QWidget* parent);
  void FillChoiceLists();
  // "Сметкоплан" / "Параграфи": the list's editor under its savepoint.
  void EditReferenceList(TReferenceList list);
  void TakeProfileName();
  // Runs a command: a silent refusal stays silent, a failure is shown.
  void Guarded(const std::function<void()>& action);

  TProfileSettingsDialog& dialog_;
  TUiPort& port_;
  QTabWidget* pages_;
  QLineEdit* profile_name_ = nullptr;  // PROFILE_NAME
  TDBGridEh* paragraphs_ = nullptr;    // DBGridEh3
  TDBGridEh* accounts_ = nullptr;      // DBGridEh2
};

#endif  // MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H
