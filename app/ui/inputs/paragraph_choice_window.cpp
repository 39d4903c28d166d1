// The paragraph-choice window; see paragraph_choice_window.h.
#include "app/ui/inputs/paragraph_choice_window.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

#include "app/data/stored_enums.h"

namespace {

// Builds a dialog with two read-only tables side by side, filled once in the constructor from the
// choice passed in, which is not kept. MakeTable sets up a table, FillRow writes one row of it,
// and Group frames it under a heading. The dialog returns no choice through its accept or reject
// code: after it closes, the caller asks CurrentCandidate, which reads the row still current in
// the table. Table rows follow the order of choice.candidates, so a row number is an index into
// that vector.
constexpr int kMinimumWidth = 880;
// The title lists below put the name second, at index 1. Moving it in one of them would make
// another column stretch.
constexpr int kNameColumn = 1;  // of both tables
constexpr int kMinimumHeight = 360;

QTableWidget* MakeTable(const QStringList& titles, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  table->setHorizontalHeaderLabels(titles);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  // The name takes what the codes, addresses and columns leave, so every
  // column stays in sight without scrolling.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  return table;
}

// The row must exist already, so the callers set the row count before their loops. The table takes
// ownership of the items.
void FillRow(QTableWidget& table, int row, const std::vector<std::string>& texts) {
  for (std::size_t column = 0; column < texts.size(); ++column) {
    table.setItem(row, static_cast<int>(column), new QTableWidgetItem(QString::fromStdString(texts[column])));
  }
}

// "НС Дебит" for NSDT and so on; an unknown name as it is stored.
std::string ColumnCaption(const std::string& value_column) {
  const std::optional<TBAlanceCols> column = ParseStoredName<TBAlanceCols>(value_column);
  return column ? std::string(StoredCaption(*column)) : value_column;
}

// Adding the content to this layout moves it from the dialog to the group box, which then owns it.
QGroupBox* Group(const char* title, QWidget* content, QWidget* parent) {
  auto* group = new QGroupBox(QString::fromUtf8(title), parent);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(content);
  return group;
}

}  // namespace

TParagraphChoiceWindow::TParagraphChoiceWindow(const TParagraphChoice& choice, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(choice.caption));
  setMinimumSize(kMinimumWidth, kMinimumHeight);

  candidates_ = MakeTable({"Шифър", "Наименование", "Адрес"}, this);
  candidates_->setRowCount(static_cast<int>(choice.candidates.size()));
  for (std::size_t row = 0; row < choice.candidates.size(); ++row) {
    const TParagraphCandidate& candidate = choice.candidates[row];
    FillRow(*candidates_, static_cast<int>(row), {candidate.shif, candidate.name, candidate.address});
  }
  // Selecting the row also makes it current, which is what CurrentCandidate reads. An empty list
  // has no row to select.
  if (!choice.candidates.empty()) candidates_->selectRow(0);

  accounts_ = MakeTable({"Сметка", "Наименование", "Колона", "*"}, this);
  accounts_->setRowCount(static_cast<int>(choice.accounts.size()));
  for (std::size_t row = 0; row < choice.accounts.size(); ++row) {
    const TRowAccount& account = choice.accounts[row];
    FillRow(*accounts_, static_cast<int>(row),
            {account.code, account.name, ColumnCaption(account.value_column), account.sign});
  }

  auto* tables = new QHBoxLayout;
  tables->addWidget(Group("ИЗБЕРЕТЕ ПАРАГРАФ", candidates_, this), 3);
  tables->addWidget(Group("СМЕТКИ", accounts_, this), 3);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* choose = buttons->addButton(QStringLiteral("Избор"), QDialogButtonBox::AcceptRole);
  choose->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // The first press of the double click has already made that row current, so accepting is enough
  // and the cell's position is not needed.
  connect(candidates_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tables);
  layout->addWidget(buttons);
  // With the focus here the arrow keys change the choice as soon as the window opens.
  candidates_->setFocus();
}

// currentRow is -1 when no cell is current, which becomes 0. An empty list gives 0 too, so the
// caller must not use the result as an index then.
std::size_t TParagraphChoiceWindow::CurrentCandidate() const {
  const int row = candidates_->currentRow();
  return row < 0 ? 0 : static_cast<std::size_t>(row);
}
