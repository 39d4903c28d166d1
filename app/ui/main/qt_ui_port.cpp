// Message boxes and dialogs of the Qt port; see qt_ui_port.h.
#include "app/ui/main/qt_ui_port.h"

#include <QApplication>

#include "app/ui/common/message_boxes.h"
#include "app/ui/profiles/choose_profile_window.h"
#include "app/ui/inputs/import_wizard_dialog.h"
#include "app/ui/profiles/new_period_dialog_widget.h"
#include "app/ui/profiles/new_profile_dialog_widget.h"
#include "app/ui/profiles/period_dialog_widget.h"
#include "app/ui/profiles/profile_settings_widget.h"
#include "platform/io/scope_guard.h"

// Runs every box and dialog modally, so a call returns only after the person has closed it. The
// dialog widgets live on the stack over application objects that the caller owns, and a dialog's
// bool result is true only when it was accepted. Each call looks its parent up anew.
QWidget* TQtUiPort::Parent() const {
  // A box or dialog opened from a modal dialog belongs over that dialog.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  // The QPointer reads null once the window is destroyed; a hidden window likewise counts as none.
  QWidget* parent = parent_.data();
  return parent != nullptr && parent->isVisible() ? parent : nullptr;
}

void TQtUiPort::ShowMessage(TMessageKind kind, const std::string& text, const std::string& details) {
  RunMessageBox(Parent(), kind, text, QMessageBox::Ok, details);
}

bool TQtUiPort::Confirm(TMessageKind kind, const std::string& text) {
  return RunMessageBox(Parent(), kind, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// The leading :: picks the free function, since the plain name would find this member, whose
// parameters do not match.
bool TQtUiPort::AskYesNo(TMessageKind kind, const std::string& text) { return ::AskYesNo(Parent(), kind, text); }

void TQtUiPort::ShowPeriodDialog(TPeriodDialog& dialog) {
  TPeriodDialogWidget widget(dialog, Parent());
  widget.exec();
}

bool TQtUiPort::ShowNewPeriodDialog(TNewPeriodDialog& dialog) {
  TNewPeriodDialogWidget widget(dialog, Parent());
  return widget.exec() == QDialog::Accepted;
}

bool TQtUiPort::ShowNewProfileDialog(TNewProfileDialog& dialog) {
  TNewProfileDialogWidget widget(dialog, Parent());
  return widget.exec() == QDialog::Accepted;
}

bool TQtUiPort::ShowProfileSettingsDialog(TProfileSettingsDialog& dialog) {
  TProfileSettingsWidget widget(dialog, *this, Parent());
  TQtImportWizard wizard(&widget);
  dialog.SetImportWizard(&wizard);
  // Declared after the wizard, so it is destroyed first: the dialog drops its pointer before the
  // wizard goes, however the function is left.
  TScopeGuard forget_wizard([&dialog] { dialog.SetImportWizard(nullptr); });
  return widget.exec() == QDialog::Accepted;
}

bool TQtUiPort::ShowChooseProfileToDownload(TChooseProfileToDownload& dialog) {
  TFormChooseProfileToDownload window(dialog, *this, Parent());
  return window.exec() == QDialog::Accepted;
}
