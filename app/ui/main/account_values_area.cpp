// The account area under the row grid; see account_values_area.h.
#include "app/ui/main/account_values_area.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "app/parts/difference_data.h"
#include "app/reconcile/difference_view_data.h"
#include "app/reconcile/main_grid_fields.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/stored_choices.h"
#include "app/ui/main/area_parts.h"
#include "app/ui/main/path_label.h"

// Stacks a caption band, a toolbar, the input's path and the account grid into one widget. It
// keeps no account data: the grid works through the data source passed in, and the toolbar shows
// the window's own actions, so their handlers and enabled state stay with the window. Deleting all
// lines and opening a line go back through the two callbacks, which are tested when they fire, so
// the owner may set them after construction or leave them empty.
TAccountValuesArea::TAccountValuesArea(TDataSource& values, TUiPort& port, const TAccountValuesActions& actions,
                                       QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CaptionBand("СМЕТКИ", this));
  layout->addWidget(CreateToolbar(actions));
  path_ = AddInputPathLine(layout, "eSmetki", this);
  layout->addWidget(CreateGrid(values, port));
}

void TAccountValuesArea::SetInputPath(const QString& path) {
  path_->setText(path);
  path_->setToolTip(path);
}

QToolBar* TAccountValuesArea::CreateToolbar(const TAccountValuesActions& actions) {
  auto* toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolbar->addAction(actions.add);
  toolbar->addAction(actions.edit);
  auto* erase = new QToolButton(toolbar);
  // The button takes its text and enabled state from the remove action, and a click on it triggers
  // that action.
  erase->setDefaultAction(actions.remove);
  // Splits the button: the main part deletes at once, the arrow opens the menu.
  erase->setPopupMode(QToolButton::MenuButtonPopup);
  auto* erase_menu = new QMenu(erase);
  MenuItem(erase_menu, actions.remove, "Текущ запис");
  QAction* erase_all = erase_menu->addAction(Text("Всички записи"));
  erase_all->setObjectName("DeleteAllUserSmetki");
  connect(erase_all, &QAction::triggered, this, [this] {
    if (OnDeleteAll) OnDeleteAll();
  });
  erase->setMenu(erase_menu);
  toolbar->addWidget(erase);
  toolbar->addAction(actions.choose_path);
  toolbar->addAction(actions.open_input);
  // The toolbar creates a button when an action is added, so the styling has to come after the
  // addAction calls.
  for (QAction* action : {actions.add, actions.edit}) {
    if (QWidget* button = toolbar->widgetForAction(action)) {
      QFont font = button->font();
      font.setBold(true);
      button->setFont(font);
    }
  }
  if (QWidget* add = toolbar->widgetForAction(actions.add)) {
    // Limited to the enabled state, so that a disabled button keeps its grey text.
    add->setStyleSheet("QToolButton:enabled { color: teal; }");
  }
  return toolbar;
}

QWidget* TAccountValuesArea::CreateGrid(TDataSource& values, TUiPort& port) {
  auto* grid = new TDBGridEh(this);
  grid->setObjectName("DBGridEh2");
  grid->SetUiPort(port);
  // Row 0 holds the total of the value column. Row 1 holds two sums, each with its label in the
  // column to its left: the added accounts under the name, the fixed ones under the value.
  grid->SetFooterRowCount(2);
  const TAccountValueFields& fields = kAccountValueFields;
  TColumnEh& code = grid->AddColumn(fields.code);
  code.SetReadOnly(true);
  code.Footers(1) = {TFooterValueType::fvtStaticText, "Добавени:", "", ""};
  TColumnEh& name = grid->AddColumn(fields.name);
  name.SetReadOnly(true);
  name.SetWidth(kNameWidth);
  // The sum is taken from added_sum, not from the column's own field, which holds names.
  name.Footers(1) = {TFooterValueType::fvtSum, "", fields.added_sum, kAmountFormat};
  TColumnEh& column = ChooseFromStored<TBAlanceCols>(grid->AddColumn(fields.value_column));
  column.SetReadOnly(true);
  column.Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  column.Footers(1) = {TFooterValueType::fvtStaticText, "Сметки ПК:", "", ""};
  // The one column not set read-only here.
  TColumnEh& value = grid->AddColumn(fields.value);
  value.SetDisplayFormat(kAmountFormat);
  value.SetColor(QColor(255, 255, 240));
  value.Footers(0) = {TFooterValueType::fvtSum, "", "", ""};
  value.Footers(1) = {TFooterValueType::fvtSum, "", fields.fixed_sum, kAmountFormat};
  TColumnEh& sign = grid->AddColumn(fields.sign);
  sign.SetReadOnly(true);
  sign.SetWidth(kSignWidth);
  grid->ColumnsChanged();
  // A derived line, or a kind without a case, keeps the colour the grid gave it.
  grid->SetOnGetRowParams([](TDataSet& lines, TGridCellParams& params) {
    switch (AccountLineKind(lines)) {
      case TAccountLineKind::kAdded:
        params.FontColor = QColor(51, 153, 255);
        break;
      case TAccountLineKind::kByHand:
        params.FontColor = QColor(231, 120, 23);
        break;
      case TAccountLineKind::kDerived:
        break;
    }
  });
  grid->SetDataSource(&values);
  // The 1 is the index of the name column, so a column added before it would shift this.
  FitNameColumn(*grid, 1, *this);
  // The clicked index is dropped, so the owner learns that a line was opened but not which one.
  connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
    if (OnLineOpened) OnLineOpened();
  });
  return grid;
}
