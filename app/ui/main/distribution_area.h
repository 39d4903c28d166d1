// The page "Отнесена разлика" beside the row grid: a toolbar that edits the
// current row's distributions (add, delete, edit, post, cancel), to which
// the window adds its own actions, over the distribution grid
// (DBGridRazlika). The account of a line is chosen by its key from the
// accounts a difference can go to, each shown with its name and its six
// trial-balance amounts; the list follows the trial-balance query, and
// while it is empty choosing says what fills it.
#ifndef MIROL_APP_UI_MAIN_DISTRIBUTION_AREA_H
#define MIROL_APP_UI_MAIN_DISTRIBUTION_AREA_H

#include <QWidget>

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

 private:
  void CreateGrid(TDataSource& lines, TUiPort& port);

  TDataSource& accounts_;
  QToolBar* toolbar_ = nullptr;
  TDBGridEh* grid_ = nullptr;
  std::unique_ptr<TFollowLink> accounts_link_;
  bool reading_accounts_ = false;  // RefreshAccounts runs
};

#endif  // MIROL_APP_UI_MAIN_DISTRIBUTION_AREA_H
