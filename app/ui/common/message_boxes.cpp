// Message boxes of the Qt port; see message_boxes.h.
#include "app/ui/common/message_boxes.h"

#include <QAbstractButton>

#include "app/ui/common/quit_signals.h"

namespace {

// Shows modal boxes whose icon and title are looked up from the message kind, and decides whether
// a dialog may close. Both box functions block until the box is answered and give one button the
// roles of default and escape. The MayLeaveDialog overloads differ in how they ask, through the
// port or through AskYesNo, and a quit signal answers for both.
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
  // Reached for a value that no case names; with no default label, a compiler can warn when a new
  // kind is left out.
  return {QMessageBox::NoIcon, ""};
}

}  // namespace

QMessageBox::StandardButton RunMessageBox(QWidget* parent, TMessageKind kind, const std::string& text,
                                          QMessageBox::StandardButtons buttons, const std::string& details) {
  const TBoxStyle style = StyleOf(kind);
  QMessageBox box(style.icon, QString::fromUtf8(style.title), QString::fromStdString(text), buttons, parent);
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  // A box that offers Cancel asks before something is deleted or replaced
  // (TUiPort::Confirm): Enter, like Escape, keeps the data.
  const QMessageBox::StandardButton safe = buttons & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::Ok;
  // Both settings need a button that is in the box, so `buttons` has to contain Ok whenever it
  // lacks Cancel.
  box.setDefaultButton(safe);
  box.setEscapeButton(safe);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool AskYesNo(QWidget* parent, TMessageKind kind, const std::string& text) {
  const TBoxStyle style = StyleOf(kind);
  QMessageBox box(style.icon, QString::fromUtf8(style.title), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, parent);
  // The captions of the question itself, whatever Qt's translations hold.
  box.button(QMessageBox::Yes)->setText(QString::fromUtf8("Да"));
  box.button(QMessageBox::No)->setText(QString::fromUtf8("Не"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool MayLeaveDialog(TUiPort& port, bool has_changes) { return QuitRequested() || MayDiscardChanges(port, has_changes); }

bool MayLeaveDialog(QWidget* parent, bool has_changes) {
  // Evaluated left to right, so the box opens only when there are changes and no quit signal has
  // come.
  return QuitRequested() || !has_changes || AskYesNo(parent, TMessageKind::kConfirmation, kDiscardChangesQuestion);
}
