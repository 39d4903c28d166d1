// The row panel of the main window (Panel2): a navigation toolbar (first,
// prior, next, last, the middle two on Ctrl+Up and Ctrl+Down) over the row
// grid (DBGridRows) with its sums. The amounts are computed from the
// period's data, so none of their cells is ever edited. Double-clicking the
// distributed sum asks the window to open the row's own note.
#ifndef MIROL_APP_UI_MAIN_ROWS_AREA_H
#define MIROL_APP_UI_MAIN_ROWS_AREA_H

#include <QWidget>

#include <functional>
#include <vector>

#include "app/ui/main/area_parts.h"

class QAction;
class TDataSource;
class TDBGridEh;
class TUiPort;

class TRowsArea : public QWidget {
 public:
  // `rows` (dsRows) and `port` must outlive the area; the steps run under
  // `guard`.
  TRowsArea(TDataSource& rows, TUiPort& port, TGuard guard, QWidget* parent);

  TDBGridEh& Grid() { return *grid_; }

  // The four steps follow whether there is a row to move to.
  void SetStepsEnabled(bool enabled);

  // The width that shows every column of the grid, its sums among them,
  // beside the row indicator and a vertical scroll bar.
  int FullWidth() const;

  // The distributed sum was double-clicked.
  std::function<void()> OnDistributedSumOpened;

 private:
  void CreateGrid(TDataSource& source, TUiPort& port);

  TDBGridEh* grid_ = nullptr;
  std::vector<QAction*> steps_;
};

#endif  // MIROL_APP_UI_MAIN_ROWS_AREA_H
