// The new-profile dialog; see new_profile_dialog_widget.h.
#include "app/ui/profiles/new_profile_dialog_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/common/message_boxes.h"
#include "app/profiles/new_profile_dialog.h"

TNewProfileDialogWidget::TNewProfileDialogWidget(TNewProfileDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog), name_(new QLineEdit(this)), limit_(new QLabel(this)) {
  setObjectName("FormNewProfile");
  setWindowTitle(QString::fromUtf8("Нов Профил"));
  auto* outer = new QVBoxLayout(this);
  // The dialog grows with the hint under the name when it shows: a fixed
  // size cut the hint to its first line.
  outer->setSizeConstraint(QLayout::SetMinimumSize);
  auto* layout = new QHBoxLayout();
  outer->addLayout(layout);
  name_->setObjectName("eName");
  name_->setMaxLength(static_cast<int>(TNewProfileDialog::kMaxNameLength));
  name_->setText(QString::fromStdString(dialog_.Name()));
  name_->selectAll();
  opened_with_ = name_->text();
  layout->addWidget(name_, 1);
  auto* add = new QPushButton(QString::fromUtf8("Добави"), this);
  add->setDefault(true);
  layout->addWidget(add);
  // The box takes no further character once full, and a pasted name is cut
  // to fit: say so, or the person sees letters vanish.
  limit_->setObjectName("lNameLimit");
  limit_->setText(QString::fromUtf8("Името може да е най-много %1 знака; по-нататък не се приема.")
                      .arg(TNewProfileDialog::kMaxNameLength));
  limit_->setWordWrap(true);
  outer->addWidget(limit_);
  ShowLimit();
  connect(name_, &QLineEdit::textChanged, this, [this] { ShowLimit(); });
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
}

void TNewProfileDialogWidget::ShowLimit() {
  const bool full = name_->text().size() >= name_->maxLength();
  if (limit_->isVisibleTo(this) == full) return;
  limit_->setVisible(full);
  adjustSize();
}

void TNewProfileDialogWidget::Add() {
  dialog_.SetName(name_->text().toStdString());
  if (dialog_.Add()) accept();
}

void TNewProfileDialogWidget::reject() {
  if (MayLeaveDialog(dialog_.Port(), name_->text() != opened_with_)) QDialog::reject();
}
