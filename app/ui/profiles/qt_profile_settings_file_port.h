// The profile-settings file's port drawn with Qt
// (app/settings/profile_settings_file.h): the save and open dialogs, modal over the
// profile-settings dialog.
#ifndef MIROL_APP_UI_QT_PROFILE_SETTINGS_FILE_PORT_H
#define MIROL_APP_UI_QT_PROFILE_SETTINGS_FILE_PORT_H

#include <QPointer>
#include <QWidget>

#include "app/settings/profile_settings_file.h"

class TQtProfileSettingsFilePort : public TProfileSettingsFilePort {
 public:
  // `parent` is not owned; the dialogs open without a parent once it is gone.
  explicit TQtProfileSettingsFilePort(QWidget* parent) : parent_(parent) {}

  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override;
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;

 private:
  QPointer<QWidget> parent_;
};

#endif  // MIROL_APP_UI_QT_PROFILE_SETTINGS_FILE_PORT_H
