// The profile bar at the foot of the main window; see profile_bar.h.
#include "app/ui/main/profile_bar.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>

#include <utility>

// Puts a toolbar of the caller's actions beside a tab bar that takes the remaining width. A chosen
// tab goes out as an index through OnTabChosen, while SetTabs refills the bar silently.
TProfileBar::TProfileBar(const TProfileBarActions& actions, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName("ProfileToolbar");
  const QStyle* style = QApplication::style();
  const std::pair<QAction*, QStyle::StandardPixmap> buttons[] = {
      {actions.new_profile, QStyle::SP_FileDialogNewFolder},    {actions.settings, QStyle::SP_FileDialogDetailedView},
      {actions.view_report, QStyle::SP_FileDialogContentsView}, {actions.delete_profile, QStyle::SP_TrashIcon},
      {actions.add_from_file, QStyle::SP_DialogOpenButton},
  };
  for (const auto& [action, icon] : buttons) {
    // Each action must be non-null. The icon is set on the action itself, so other menus or
    // toolbars showing it get it too.
    action->setIcon(style->standardIcon(icon));
    toolbar->addAction(action);
  }
  layout->addWidget(toolbar);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("TabBar");
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setTabsClosable(false);
  tabs_->setExpanding(false);
  layout->addWidget(tabs_, 1);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (OnTabChosen) OnTabChosen(index);
  });
}

void TProfileBar::SetTabs(const std::vector<std::string>& names, int selected) {
  // Adding the first tab already makes it current, so an unblocked refill would report index 0 as
  // a choice. The blocker lasts until return and covers the selection below.
  const QSignalBlocker blocker(tabs_);
  while (tabs_->count() > 0) tabs_->removeTab(0);
  for (const std::string& name : names) tabs_->addTab(QString::fromStdString(name));
  // With -1 the first tab stays current, or none when names is empty.
  if (selected >= 0) tabs_->setCurrentIndex(selected);
}
