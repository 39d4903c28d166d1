// The row panel of the main window; see rows_area.h.
#include "app/ui/main/rows_area.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>

#include "app/parts/row_data.h"
#include "app/reconcile/difference_view_data.h"
#include "app/reconcile/main_grid_fields.h"
#include "app/ui/grid/data_grid.h"
#include "platform/data/dataset.h"

TRowsArea::TRowsArea(TDataSource& rows, TUiPort& port, TGuard guard, QWidget* parent) : QWidget(parent) {
  setObjectName("Panel2");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* navigation = new QToolBar(this);
  navigation->setObjectName("RowsNavigation");
  const QStyle* style = QApplication::style();
  const std::tuple<QStyle::StandardPixmap, const char*, void (TDataSet::*)()> steps[] = {
      {QStyle::SP_MediaSkipBackward, "", &TDataSet::First},
      {QStyle::SP_ArrowUp, "Ctrl+Up", &TDataSet::Prior},
      {QStyle::SP_ArrowDown, "Ctrl+Down", &TDataSet::Next},
      {QStyle::SP_MediaSkipForward, "", &TDataSet::Last},
  };
  for (const auto& [icon, shortcut, move] : steps) {
    QAction* step = navigation->addAction(style->standardIcon(icon), QString());
    if (*shortcut != 0) step->setShortcut(QKeySequence(Text(shortcut)));
    connect(step, &QAction::triggered, this, [&rows, guard, move = move] {
      guard([&] {
        TDataSet* data = rows.DataSet();
        if (data != nullptr && data->Active()) (data->*move)();
      });
    });
    steps_.push_back(step);
  }
  layout->addWidget(navigation);
  CreateGrid(rows, port);
  layout->addWidget(grid_);
}

void TRowsArea::SetStepsEnabled(bool enabled) {
  for (QAction* step : steps_) step->setEnabled(enabled);
}

int TRowsArea::FullWidth() const { return grid_->FullWidth(); }

void TRowsArea::CreateGrid(TDataSource& source, TUiPort& port) {
  grid_ = new TDBGridEh(this);
  grid_->setObjectName("DBGridRows");
  grid_->SetUiPort(port);
  grid_->SetFooterRowCount(1);
  // The amounts are computed from the period's data: no cell of them is
  // ever edited, whatever the column says.
  grid_->OnCanEdit = [](TDBGridEh&, TColumnEh& column, bool& can_edit) {
    if (IsComputedRowField(column.FieldName())) can_edit = false;
  };
  // The number, the name and the first three amounts are read-only; the
  // hook above refuses the rest.
  struct TRowColumn {
    const char* field;
    QColor color;
    bool read_only;
  };
  const TRowAreaFields& fields = kRowAreaFields;
  const TRowColumn amounts[] = {
      {fields.paragraph_sum, QColor(242, 249, 255), true},
      {fields.account_sum, QColor(255, 255, 240), true},
      {fields.difference, QColor(255, 240, 225), true},
      {fields.distributed_sum, QColor(), false},
      {fields.rest, QColor(), false},
  };
  TColumnEh& number = grid_->AddColumn(fields.number);
  number.SetReadOnly(true);
  // Its title "РЕД №" and the footer "Общо:", which draws in bold.
  number.SetWidth(
      std::max(grid_->TextColumnWidth(Text("РЕД №"), false), grid_->TextColumnWidth(Text("Общо:"), true)));
  number.Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  TColumnEh& row_name = grid_->AddColumn(fields.name);
  row_name.SetReadOnly(true);
  row_name.SetWidth(kNameWidth);
  for (const TRowColumn& amount : amounts) {
    TColumnEh& column = grid_->AddColumn(amount.field);
    column.SetReadOnly(amount.read_only);
    column.SetDisplayFormat(kAmountFormat);
    if (amount.color.isValid()) column.SetColor(amount.color);
    column.Footers(0) = {TFooterValueType::fvtSum, "", "", ""};
  }
  grid_->ColumnsChanged();
  grid_->SetDataSource(&source);
  // The name gives way first; below that the grid scrolls, the tab control
  // beside it keeping its captions and sum whole.
  grid_->SetFillColumn(1, NarrowNameWidth(*grid_, 1));
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.column() < grid_->ColumnCount() && grid_->Column(index.column()).FieldName() == kDistributedSumField &&
        OnDistributedSumOpened) {
      OnDistributedSumOpened();
    }
  });
}
