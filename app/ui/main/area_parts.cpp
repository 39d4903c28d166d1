// The main window areas' shared parts; see area_parts.h.
#include "app/ui/main/area_parts.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>

#include "app/ui/grid/data_grid.h"
#include "app/ui/main/path_label.h"

QLabel* CaptionBand(const char* caption, QWidget* parent) {
  auto* band = new QLabel(Text(caption), parent);
  band->setAlignment(Qt::AlignCenter);
  QFont font = band->font();
  font.setBold(true);
  band->setFont(font);
  band->setFrameShape(QFrame::StyledPanel);
  band->setAutoFillBackground(true);
  return band;
}

TPathLabel* AddInputPathLine(QBoxLayout* layout, const char* object_name, QWidget* parent) {
  auto* line = new QHBoxLayout();
  line->addWidget(new QLabel(Text("Файл: "), parent));
  auto* path = new TPathLabel(parent);
  path->setObjectName(object_name);
  QFont font = path->font();
  font.setBold(true);
  path->setFont(font);
  // The stretch of 1 hands the path all the spare width, while the "Файл: " label keeps its own
  // size.
  line->addWidget(path, 1);
  layout->addLayout(line);
  return path;
}

QAction* MenuItem(QMenu* menu, QAction* action, const char* caption) {
  auto* item = menu->addAction(Text(caption));
  // enabledChanged reports later changes only, so the present state is copied first; otherwise an
  // entry made for a disabled action would look enabled until that action next changed.
  item->setEnabled(action->isEnabled());
  QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  QObject::connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
  return item;
}

void FitNameColumn(TDBGridEh& grid, int column, QWidget& area, int minimum) {
  // The fill column is set before measuring, so the grid's minimum counts the name at `minimum`.
  // The area's limit is taken once here and does not follow columns widened later.
  grid.SetFillColumn(column, minimum);
  area.setMinimumWidth(grid.MinimumFullWidth());
}

int NarrowNameWidth(const TDBGridEh& grid, int column) { return grid.NarrowestTitleWidth(column); }

TFollowLink::TFollowLink(TDataSource& source, std::function<void()> changed) : changed_(std::move(changed)) {
  // Joining the source may already notify this link, so `changed_` is initialised before it.
  SetDataSource(&source);
}

// Leaves the source while `changed_` and the overrides still exist; in the base destructor both
// are gone.
TFollowLink::~TFollowLink() { SetDataSource(nullptr); }
