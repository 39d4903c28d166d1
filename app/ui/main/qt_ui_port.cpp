// Message boxes and dialogs of the Qt port; see qt_ui_port.h.
#include "app/ui/main/qt_ui_port.h"

#include <QApplication>
#include <QMessageBox>

#include "app/ui/profiles/choose_profile_window.h"
#include "app/ui/inputs/import_wizard_dialog.h"
#include "app/ui/profiles/new_period_dialog_widget.h"
#include "app/ui/profiles/new_profile_dialog_widget.h"
#include "app/ui/profiles/period_dialog_widget.h"
#include "app/ui/profiles/profile_settings_widget.h"
#include "platform/io/scope_guard.h"

namespace {

struct TBoxStyle {
  QMessageBox::Icon icon;
  const char* title;
};

TBoxStyle StyleOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::kError:
      return {QMessageBox::Critical, "Грешка"};
    case TMessageKind::kWarning:
      return {QMessageBox::Warning, "Внимание"};
    case TMessageKind::kInformation:
      return {QMessageBox::Information, "Информация"};
    case TMessageKind::kConfirmation:
      return {QMessageBox::Question, "Потвърждение"};
  }
  return {QMessageBox::NoIcon, ""};
}

int RunBox(QWidget* parent, TMessageKind kind, const std::string& text, QMessageBox::StandardButtons buttons,
           const std::string& details = {}) {
  const TBoxStyle style = StyleOf(kind);
  QMessageBox box(style.icon, QString::fromUtf8(style.title), QString::fromStdString(text), buttons, parent);
  // The technical text stays folded away under the box's own button
  // ("Подробности...", app/ui/main/qt_translations.h).
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(buttons & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
  return box.exec();
}

}  // namespace

QWidget* TQtUiPort::Parent() const {
  // A box or dialog opened from a modal dialog belongs over that dialog.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* parent = parent_.data();
  return parent != nullptr && parent->isVisible() ? parent : nullptr;
}

void TQtUiPort::ShowMessage(TMessageKind kind, const std::string& text, const std::string& details) {
  RunBox(Parent(), kind, text, QMessageBox::Ok, details);
}

bool TQtUiPort::Confirm(TMessageKind kind, const std::string& text) {
  return RunBox(Parent(), kind, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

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
  TScopeGuard forget_wizard([&dialog] { dialog.SetImportWizard(nullptr); });
  return widget.exec() == QDialog::Accepted;
}

bool TQtUiPort::ShowChooseProfileToDownload(TChooseProfileToDownload& dialog) {
  TFormChooseProfileToDownload window(dialog, *this, Parent());
  return window.exec() == QDialog::Accepted;
}
