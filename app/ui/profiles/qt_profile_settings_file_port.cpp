// The profile-settings file's Qt port; see qt_profile_settings_file_port.h.
#include "app/ui/profiles/qt_profile_settings_file_port.h"

#include "app/ui/common/file_dialogs.h"

// Forwards both choosers to the shared file dialogs; parent_ is a QPointer, so it yields null, not
// a dangling pointer, once the window is destroyed.
bool TQtProfileSettingsFilePort::ChooseSaveFile(const std::string& filter, std::string& file_name) {
  return RunSaveFileDialog(parent_.data(), filter, file_name);
}

bool TQtProfileSettingsFilePort::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  return RunOpenFileDialog(parent_.data(), filter, file_name);
}
