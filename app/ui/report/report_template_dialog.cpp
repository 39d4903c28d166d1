// The template list; see report_template_dialog.h.
#include "app/ui/report/report_template_dialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/report/report_templates.h"

namespace {
// Draws a TReportTemplateChoice, which holds the entries and the current index; the grid is a copy
// of them for display. Fill copies the entries to the grid, and moving the selection writes the
// row back through SetCurrent. Choose closes the dialog as accepted, leaving the chosen entry in
// the choice object for the caller.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

TReportTemplateDialog::TReportTemplateDialog(TReportTemplateChoice& choice, QWidget* parent)
    : QDialog(parent), choice_(choice) {
  setObjectName("FormSPR");
  setWindowTitle(Text("Избор на справка"));
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  auto* choose = new QPushButton(Text("Избор"), this);
  choose->setObjectName("SpTBXItem1");
  auto* edit = new QPushButton(Text("Редакция"), this);
  edit->setObjectName("SpTBXItem2");
  buttons->addWidget(choose);
  buttons->addWidget(edit);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  grid_ = new QTableWidget(this);
  grid_->setObjectName("DBGridEh1");
  grid_->setColumnCount(1);
  grid_->setHorizontalHeaderLabels({Text("Наименование")});
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(grid_, 1);
  footer_ = new QLabel(this);
  layout->addWidget(footer_);
  connect(choose, &QPushButton::clicked, this, [this] { Choose(); });
  // Editing can change the list, so the grid is filled again from the choice object afterwards.
  connect(edit, &QPushButton::clicked, this, [this] {
    choice_.EditCurrent();
    Fill();
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { Choose(); });
  // Keeps the choice object in step with mouse and keyboard; Choose and EditCurrent work on its
  // index, not on the grid's.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { choice_.SetCurrent(row); });
  Fill();
  resize(420, 360);
}

void TReportTemplateDialog::Fill() {
  const auto& entries = choice_.Entries();
  // Read before the grid is touched: changing the rows can move the grid's current cell, which
  // calls SetCurrent and would overwrite the index to restore.
  const int current = choice_.Current();
  grid_->setRowCount(static_cast<int>(entries.size()));
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
    // The table owns its items and deletes the one previously in the cell, so refilling does not
    // leak.
    grid_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(entries[static_cast<std::size_t>(row)].name)));
  }
  if (current >= 0) grid_->setCurrentCell(current, 0);
  footer_->setText(QString::number(entries.size()));
}

void TReportTemplateDialog::Choose() {
  // With no current entry, as in an empty list, the dialog stays open.
  if (choice_.Current() >= 0) accept();
}

void TReportTemplateDialog::keyPressEvent(QKeyEvent* event) {
  // Handled before QDialog, which would press its default button on Enter instead of choosing the
  // entry.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Choose();
    return;
  }
  QDialog::keyPressEvent(event);
}
