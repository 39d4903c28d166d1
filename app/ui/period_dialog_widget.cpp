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

#include "app/error_text.h"
#include "app/main_module.h"
#include "app/period_data.h"
#include "app/period_dialog.h"
#include "platform/db_error.h"
#include "platform/fb_dataset.h"

namespace {

// Shows the periods of a data set in a grid and lets the person choose one or add another. The
// grid holds only text copied in by Reload(); the current period lives in the application object,
// which is told the row number as an index, so grid rows must stay in data set order. A granted
// choice ends in accept(), which, like reject(), passes through done() and its CanClose() check.
// Adding a period is followed by a fresh Reload().
QString TypeCaption(const std::optional<int>& type) {
  if (!type) return {};
  for (const TPeriodType& period_type : PeriodTypes()) {
    if (period_type.months == *type) return QString::fromUtf8(period_type.caption);
  }
  // A length without an entry in PeriodTypes() still shows as a number: if no entry has 7 months,
  // a type of 7 reads "7".
  return QString::number(*type);
}

}  // namespace

TPeriodDialogWidget::TPeriodDialogWidget(TPeriodDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog), grid_(new QTableWidget(this)) {
  setWindowTitle(QString::fromUtf8("Периоди"));
  // Qt honours the removal of a single frame button only together with CustomizeWindowHint.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* toolbar = new QToolBar(this);
  auto* spacer = new QWidget(toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  toolbar->addAction(QString::fromUtf8("Избор"), this, [this] { ChooseCurrent(); });
  layout->addWidget(toolbar);
  auto* add = new QPushButton(QString::fromUtf8("Добавяне на период"), this);
  // Push buttons in a QDialog are auto-default, so Enter could otherwise press this one and add a
  // period.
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
  // Resizing the table and setting its current cell emit currentCellChanged, whose handler would
  // call SetCurrent() while the grid is half filled.
  const QSignalBlocker blocker(grid_);
  TFbDataSet& periods = dialog_.Periods();
  const int current = dialog_.Current();
  std::vector<TPeriod> shown;
  if (periods.Active()) {
    for (periods.First(); !periods.Eof(); periods.Next()) shown.push_back(ReadPeriod(periods));
  }
  // The walk leaves the data set at its end, so the position read before it is put back.
  dialog_.SetCurrent(current);
  grid_->setRowCount(static_cast<int>(shown.size()));
  for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
    const TPeriod& period = shown[static_cast<size_t>(row)];
    grid_->setItem(row, 0, new QTableWidgetItem(TypeCaption(period.type)));
    grid_->setItem(row, 1, new QTableWidgetItem(period.year ? QString::number(*period.year)
                                                            : QString()));
    grid_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(period.remark)));
  }
  if (dialog_.Current() >= 0) grid_->setCurrentCell(dialog_.Current(), 0);
}

void TPeriodDialogWidget::ChooseCurrent() {
  try {
    if (dialog_.Choose()) accept();
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    ShowException(dialog_.Module().Port(), error);
  }
}

void TPeriodDialogWidget::AddPeriod() {
  try {
    dialog_.AddPeriod();
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    ShowException(dialog_.Module().Port(), error);
  }
  // Runs after a refusal or failure too, so the grid matches the data set whatever happened above.
  Reload();
}

// accept() and reject(), and with them Escape, end here, so returning early keeps the dialog open.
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
      // Handled before the table sees the key; returning true also stops it from travelling on to
      // the dialog.
      ChooseCurrent();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
