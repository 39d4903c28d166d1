// The page "Отнесена разлика" beside the row grid: a toolbar that edits the
// current row's distributions (add, delete, edit, post, cancel), to which
// the window adds its own actions, over the distribution grid
// (DBGridRazlika). The account of a line is chosen by its key from the
// accounts a difference can go to, each shown with its name and its six
// trial-balance amounts; the list follows the trial-balance query, and
// while it is empty choosing says what fills it. Where the page is too
// narrow for the name's title beside the amounts (a 1000-pixel screen), the
// name column goes and each line's name shows over its account instead.
#ifndef MIROL_APP_UI_MAIN_DISTRIBUTION_AREA_H
#define MIROL_APP_UI_MAIN_DISTRIBUTION_AREA_H

#include <QWidget>

#include <functional>
#include <memory>

#include "app/ui/main/area_parts.h"

class QToolBar;
class TDataSource;
class TDBGridEh;
class TUiPort;

class TDistributionArea : public QWidget {
 public:
  // The sources and `port` must outlive the area: `lines` the
  // distributions (dsRazlika), `accounts` the accounts they can go to
  // (dsTBalance_r). The edits run under `guard`.
  TDistributionArea(TDataSource& lines, TDataSource& accounts, TUiPort& port, TGuard guard, QWidget* parent);
  ~TDistributionArea() override;

  QToolBar& Toolbar() { return *toolbar_; }
  TDBGridEh& Grid() { return *grid_; }

  // Shows the accounts as the period's data now give them.
  void RefreshAccounts();

  // After the area's minimum width changed (an amount or a code widened
  // its column).
  std::function<void()> OnWidthChanged;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The grid's columns: the hidden key, the account, its name.
  static constexpr int kAccountColumn = 1;
  static constexpr int kNameColumn = 2;

  void CreateGrid(TDataSource& lines, TUiPort& port);
  // Shows the name column while the page has room for its title, and lets
  // the page give way down to the grid without it.
  void FitName();

  TDataSource& accounts_;
  QToolBar* toolbar_ = nullptr;
  TDBGridEh* grid_ = nullptr;
  std::unique_ptr<TFollowLink> accounts_link_;
  bool reading_accounts_ = false;  // RefreshAccounts runs
  int name_minimum_ = 0;           // the name column's title, whole
  int without_name_ = 0;           // the grid's minimum width without the name
};

#endif  // MIROL_APP_UI_MAIN_DISTRIBUTION_AREA_H
