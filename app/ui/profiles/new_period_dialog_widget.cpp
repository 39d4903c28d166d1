// The new-period dialog; see new_period_dialog_widget.h.
#include "app/ui/profiles/new_period_dialog_widget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/profiles/new_period_dialog.h"
#include "app/data/period.h"
#include "app/ui/common/message_boxes.h"

// Collects a period type and a year and hands them to the application object, whose Add() decides
// whether the dialog closes. Item 0 of the type box is blank and means no type; the others carry
// their number of months as item data. The year shown at opening is remembered for reject() to
// compare.
TNewPeriodDialogWidget::TNewPeriodDialogWidget(TNewPeriodDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog), type_(new QComboBox(this)), year_(new QComboBox(this)) {
  setWindowTitle(QString::fromUtf8("Добавяне"));
  auto* layout = new QVBoxLayout(this);
  auto* toolbar = new QToolBar(this);
  layout->addWidget(toolbar);
  auto* form = new QFormLayout();
  layout->addLayout(form);
  type_->addItem(QString());
  for (const TPeriodType& period_type : PeriodTypes()) {
    type_->addItem(QString::fromUtf8(period_type.caption), period_type.months);
  }
  form->addRow(QString::fromUtf8("Период"), type_);
  year_->setEditable(true);
  year_->setValidator(new QIntValidator(year_));
  for (int year = TNewPeriodDialog::kFirstOfferedYear; year <= TNewPeriodDialog::kLastOfferedYear; ++year) {
    year_->addItem(QString::number(year));
  }
  year_->setCurrentText(QString::number(dialog_.Year()));
  year_opened_with_ = year_->currentText();
  form->addRow(QString::fromUtf8("Година"), year_);
  toolbar->addAction(QString::fromUtf8("Добавяне"), this, [this] { Add(); });
  toolbar->addAction(QString::fromUtf8("Отказ"), this, [this] { reject(); });
}

void TNewPeriodDialogWidget::Add() {
  std::optional<int> type;
  if (type_->currentIndex() > 0) type = type_->currentData().toInt();
  dialog_.SetType(type);
  bool is_number = false;
  const int year = year_->currentText().toInt(&is_number);
  // The validator lets unfinished input such as an empty box or "-" stand, so the conversion can
  // fail; the application object then keeps its earlier year.
  if (is_number) dialog_.SetYear(year);
  // A type without a readable year adds nothing and leaves the dialog open. Without a type, Add()
  // below is still asked and gives the answer.
  if (type && !is_number) return;
  if (dialog_.Add()) accept();
}

void TNewPeriodDialogWidget::reject() {
  const bool changed = type_->currentIndex() > 0 || year_->currentText() != year_opened_with_;
  if (MayLeaveDialog(dialog_.Port(), changed)) QDialog::reject();
}
