// The paragraph area under the row grid; see paragraph_area.h.
#include "app/ui/main/paragraph_area.h"

#include <QToolBar>
#include <QVBoxLayout>

#include "app/reconcile/main_grid_fields.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/main/area_parts.h"
#include "app/ui/main/path_label.h"

// Stacks a caption, a toolbar, a path line and a read-only grid bound to the values source. The
// two actions belong to the caller and are only placed here. Once built, the area takes just a new
// path through SetInputPath; the grid gets its rows from the source.
TParagraphArea::TParagraphArea(TDataSource& values, TUiPort& port, QAction* choose_path, QAction* open_input,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName("PanelParagrafiData");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CaptionBand("ПАРАГРАФИ", this));
  auto* toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolbar->addAction(choose_path);
  toolbar->addAction(open_input);
  layout->addWidget(toolbar);
  path_ = AddInputPathLine(layout, "eParagrafi", this);
  layout->addWidget(CreateGrid(values, port));
}

void TParagraphArea::SetInputPath(const QString& path) {
  path_->setText(path);
  path_->setToolTip(path);
}

QWidget* TParagraphArea::CreateGrid(TDataSource& values, TUiPort& port) {
  auto* grid = new TDBGridEh(this);
  grid->setObjectName("DBGridParagrafiData");
  grid->SetUiPort(port);
  grid->SetReadOnly(true);
  // The one footer row has index 0: the name column puts its label there and the value column its
  // sum.
  grid->SetFooterRowCount(1);
  const TParagraphValueFields& fields = kParagraphValueFields;
  grid->AddColumn(fields.code);
  TColumnEh& name = grid->AddColumn(fields.name);
  name.SetWidth(kNameWidth);
  name.Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  TColumnEh& value = grid->AddColumn(fields.value);
  value.SetDisplayFormat(kAmountFormat);
  value.Footers(0) = {TFooterValueType::fvtSum, "", "", ""};
  grid->AddColumn(fields.sign).SetWidth(kSignWidth);
  grid->ColumnsChanged();
  grid->SetDataSource(&values);
  // Index 1 is the name column, as the code column was added first at 0; inserting a column before
  // it would shift this number.
  FitNameColumn(*grid, 1, *this);
  return grid;
}
