// The UI port drawn with Qt widgets: message boxes (app/ports/ui_port.h) and
// the modal dialogs of the profiles and the settings, each over its
// application object (app/profiles/profile_dialogs.h,
// app/settings/settings_dialogs.h).
//
// Boxes are modal over the modal dialog that is open, else over the window
// given as parent (or over the desktop while there is none, as during
// start-up before the main window shows).
#ifndef MIROL_APP_UI_QT_UI_PORT_H
#define MIROL_APP_UI_QT_UI_PORT_H

#include <QPointer>
#include <QWidget>

#include "app/ports/ui_port.h"
#include "app/profiles/profile_dialogs.h"
#include "app/settings/settings_dialogs.h"

class TQtUiPort : public TUiPort, public TProfileDialogs, public TSettingsDialogs {
 public:
  // The window the boxes belong to; may change (the main window once it
  // exists). The port does not own it.
  void SetParent(QWidget* parent) { parent_ = parent; }

  using TUiPort::ShowMessage;
  void ShowMessage(TMessageKind kind, const std::string& text, const std::string& details) override;
  bool Confirm(TMessageKind kind, const std::string& text) override;
  bool AskYesNo(TMessageKind kind, const std::string& text) override;
  void ShowPeriodDialog(TPeriodDialog& dialog) override;
  bool ShowNewPeriodDialog(TNewPeriodDialog& dialog) override;
  bool ShowNewProfileDialog(TNewProfileDialog& dialog) override;
  bool ShowProfileSettingsDialog(TProfileSettingsDialog& dialog) override;
  bool ShowChooseProfileToDownload(TChooseProfileToDownload& dialog) override;

 private:
  QWidget* Parent() const;

  QPointer<QWidget> parent_;
};

#endif  // MIROL_APP_UI_QT_UI_PORT_H
