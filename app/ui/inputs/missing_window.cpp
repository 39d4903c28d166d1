// The window "Липсващи"; see missing_window.h.
#include "app/ui/inputs/missing_window.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMinimumWidth = 360;
constexpr int kMinimumHeight = 300;

}  // namespace

// Fills the box once, at construction. The lines are joined with no break after the last; an empty
// list gives an empty box.
TMissingWindow::TMissingWindow(const std::vector<std::string>& lines, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Липсващи"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  text_ = new QPlainTextEdit(this);
  // Read-only rather than disabled, so the text can still be selected and copied.
  text_->setReadOnly(true);
  QStringList texts;
  for (const std::string& line : lines) texts << QString::fromStdString(line);
  text_->setPlainText(texts.join(QLatin1Char('\n')));

  auto* buttons = new QDialogButtonBox(this);
  // The reject role makes this button end the dialog as Escape does.
  buttons->addButton(QStringLiteral("Изход"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
}
