// The profile-settings dialog ("Настройки на Профил") drawn over its
// application object (app/profile_settings_dialog.h): the buttons "Запис"
// and "Отказ" and the pages "Сметки и параграфи" (the rows, the current
// row's paragraphs and accounts), "Настройки" (the profile's name) and
// "Одит". "Запис" closes only once the pending edits were saved.
#ifndef MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H
#define MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H

#include <QDialog>

class QLineEdit;
class QTabWidget;
class TProfileSettingsDialog;
class TUiPort;

class TProfileSettingsWidget : public QDialog {
 public:
  // dialog and port must outlive the widget.
  TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent);

  QTabWidget* Pages() const { return pages_; }
  // "Запис".
  void Save();

 private:
  QWidget* CreateSettingsPage();
  void TakeProfileName();

  TProfileSettingsDialog& dialog_;
  TUiPort& port_;
  QTabWidget* pages_;
  QLineEdit* profile_name_ = nullptr;  // PROFILE_NAME
};

#endif  // MIROL_APP_UI_PROFILE_SETTINGS_WIDGET_H
