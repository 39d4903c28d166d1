// The main window areas' shared parts; see area_parts.h.
#include "app/ui/main/area_parts.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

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

QAction* MenuItem(QMenu* menu, QAction* action, const char* caption) {
  auto* item = menu->addAction(Text(caption));
  item->setEnabled(action->isEnabled());
  QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  QObject::connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
  return item;
}

TFollowLink::TFollowLink(TDataSource& source, std::function<void()> changed)
    : changed_(std::move(changed)) {
  SetDataSource(&source);
}

TFollowLink::~TFollowLink() { SetDataSource(nullptr); }
