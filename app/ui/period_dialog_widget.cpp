// The period dialog and its small new-period dialog; see
// period_dialog_widget.h.
#include "app/ui/period_dialog_widget.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/period_dialog.h"

namespace {

constexpr int kFirstOfferedYear = 2007;
constexpr int kLastOfferedYear = 2050;

QString TypeCaption(const std::optional<int>& type) {
  if (!type) return {};
  for (const TPeriodType& period_type : PeriodTypes()) {
    if (period_type.months == *type) return QString::fromUtf8(period_type.caption);
  }
  return QString::number(*type);
}

// "Добавяне": a period type and a year; the type must be chosen.
class TNewPeriodDialog : public QDialog {
 public:
  TNewPeriodDialog(TPeriodDialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
    setWindowTitle(QString::fromUtf8("Добавяне"));
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    layout->addWidget(toolbar);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    type_ = new QComboBox(this);
    type_->addItem(QString());
    for (const TPeriodType& period_type : PeriodTypes()) {
      type_->addItem(QString::fromUtf8(period_type.caption), period_type.months);
    }
    form->addRow(QString::fromUtf8("Период"), type_);
    year_ = new QComboBox(this);
    year_->setEditable(true);
    year_->setValidator(new QIntValidator(year_));
    for (int year = kFirstOfferedYear; year <= kLastOfferedYear; ++year) {
      year_->addItem(QString::number(year));
    }
    year_->setCurrentText(QString::number(TPeriodDialog::DefaultNewYear()));
    form->addRow(QString::fromUtf8("Година"), year_);
    toolbar->addAction(QString::fromUtf8("Добавяне"), this, [this] { Add(); });
    toolbar->addAction(QString::fromUtf8("Отказ"), this, [this] { reject(); });
  }

 private:
  void Add() {
    std::optional<int> type;
    if (type_->currentIndex() > 0) type = type_->currentData().toInt();
    bool is_number = false;
    const int year = year_->currentText().toInt(&is_number);
    if (type && !is_number) return;
    if (dialog_.AddPeriod(type, year)) accept();
  }

  TPeriodDialog& dialog_;
  QComboBox* type_;
  QComboBox* year_;
};

}  // namespace

TPeriodDialogWidget::TPeriodDialogWidget(TPeriodDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog), grid_(new QTableWidget(this)) {
  setWindowTitle(QString::fromUtf8("Периоди"));
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* toolbar = new QToolBar(this);
  auto* spacer = new QWidget(toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  toolbar->addAction(QString::fromUtf8("Избор"), this, [this] { ChooseCurrent(); });
  layout->addWidget(toolbar);
  auto* add = new QPushButton(QString::fromUtf8("Добавяне на период"), this);
  add->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, [this] { AddPeriod(); });
  layout->addWidget(add);
  grid_->setColumnCount(3);
  grid_->setHorizontalHeaderLabels(
      {QString::fromUtf8("Период"), QString::fromUtf8("Година"), QString::fromUtf8("Забележка")});
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setColumnWidth(0, 260);
  grid_->setWordWrap(false);
  grid_->installEventFilter(this);
  layout->addWidget(grid_);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { ChooseCurrent(); });
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (row >= 0) dialog_.SetCurrent(row);
  });
  resize(520, 360);
  Reload();
}

void TPeriodDialogWidget::Reload() {
  const QSignalBlocker blocker(grid_);
  grid_->setRowCount(dialog_.PeriodCount());
  for (int row = 0; row < dialog_.PeriodCount(); ++row) {
    const TPeriod& period = dialog_.Period(row);
    grid_->setItem(row, 0, new QTableWidgetItem(TypeCaption(period.type)));
    grid_->setItem(row, 1, new QTableWidgetItem(period.year ? QString::number(*period.year)
                                                            : QString()));
    grid_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(period.remark)));
  }
  if (dialog_.Current() >= 0) grid_->setCurrentCell(dialog_.Current(), 0);
}

void TPeriodDialogWidget::ChooseCurrent() {
  if (dialog_.Choose()) accept();
}

void TPeriodDialogWidget::AddPeriod() {
  TNewPeriodDialog add(dialog_, this);
  add.exec();
  Reload();
}

void TPeriodDialogWidget::done(int result) {
  if (!dialog_.CanClose()) return;
  QDialog::done(result);
}

void TPeriodDialogWidget::closeEvent(QCloseEvent* event) {
  if (!dialog_.CanClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool TPeriodDialogWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ChooseCurrent();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
