// The profile bar at the foot of the main window: the profile toolbar
// (ProfileToolbar) with the window's profile actions as pictures, and
// beside it the profile tab bar (TabBar, tabs at the bottom, no close
// buttons). Choosing a tab goes to the window, which opens that profile.
#ifndef MIROL_APP_UI_MAIN_PROFILE_BAR_H
#define MIROL_APP_UI_MAIN_PROFILE_BAR_H

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QTabBar;

// The window's actions the toolbar shows, in this order.
struct TProfileBarActions {
  QAction* new_profile;     // acNewProfile
  QAction* settings;        // acSettingsProfile
  QAction* view_report;     // acViewReport
  QAction* delete_profile;  // acDeleteProfile
  QAction* add_from_file;   // acAddProfileFromFile
};

class TProfileBar : public QWidget {
 public:
  TProfileBar(const TProfileBarActions& actions, QWidget* parent);

  // One tab per profile name, `selected` current (none when negative);
  // filling the bar chooses nothing.
  void SetTabs(const std::vector<std::string>& names, int selected);

  std::function<void(int index)> OnTabChosen;

 private:
  QTabBar* tabs_ = nullptr;
};

#endif  // MIROL_APP_UI_MAIN_PROFILE_BAR_H
