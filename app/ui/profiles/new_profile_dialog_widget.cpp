// The new-profile dialog; see new_profile_dialog_widget.h.
#include "app/ui/profiles/new_profile_dialog_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/profiles/new_profile_dialog.h"

TNewProfileDialogWidget::TNewProfileDialogWidget(TNewProfileDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog), name_(new QLineEdit(this)) {
  setObjectName("FormNewProfile");
  setWindowTitle(QString::fromUtf8("Нов Профил"));
  auto* layout = new QHBoxLayout(this);
  name_->setObjectName("eName");
  name_->setMaxLength(static_cast<int>(TNewProfileDialog::kMaxNameLength));
  name_->setText(QString::fromStdString(dialog_.Name()));
  name_->selectAll();
  layout->addWidget(name_, 1);
  auto* add = new QPushButton(QString::fromUtf8("Добави"), this);
  add->setDefault(true);
  layout->addWidget(add);
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
}

void TNewProfileDialogWidget::Add() {
  dialog_.SetName(name_->text().toStdString());
  if (dialog_.Add()) accept();
}
