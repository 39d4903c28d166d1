// The main window (TFormMain) drawn over the main module: the menus with
// their captions and shortcuts, the caption bands, the row, paragraph and
// account areas, the tab control beside the row grid, the bottom bar, the
// profile toolbar with the profile tab bar, and the status bar with the
// maker's link and the current period.
//
// Every action of the window exists from the start under its own name
// (QAction::objectName, e.g. "acReadData") so later features attach their
// handlers to it; an action whose handler has not arrived yet is disabled,
// as an action without a handler is. Reading data ("Прочитане на данни",
// "Изтриване на всички данни") and choosing and opening the two input paths
// ("Избор", "Преглед") run the flows of app/inputs/read_data.h and
// app/inputs/input_paths.h. The row grid (DBGridRows) and the
// paragraph-value grid (DBGridParagrafiData) show the module's rows and the
// current row's paragraph values; the distribution and account-value grids
// are empty views until their features arrive.
//
// Layout: the stored pane of each splitter (the row panel's height, the
// widths of Panel2 and PanelParagrafiData) keeps its size when the window
// is resized, and is set from the user settings once the window shows in
// the state it was stored in (maximised or not); no pane gets smaller than
// a usable minimum, and none can be dragged shut. Without a stored size
// Panel2 is as wide as the row grid with all its columns (the window
// permitting). Closing stores a pane's size only as the person left it: a
// size the window forced on it (too small for the stored one, or closed
// before its panes were set) leaves the stored size as it was.
//
// Show and close: when first shown, a window whose start-up failed to open
// the database, or that showed a report named on the command line, closes
// itself. Closing stores the placement, the stored panel sizes and the theme
// under "FormMain\" of the user settings and runs the module's Shutdown; a
// failure to commit is shown and keeps the window open, so no work is lost,
// and so does a pending line that refuses its post.
#ifndef MIROL_APP_UI_MAIN_WINDOW_H
#define MIROL_APP_UI_MAIN_WINDOW_H

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class TDBGridEh;
class QSplitter;
class QTabBar;
class QTabWidget;
class QToolBar;
class QPlainTextEdit;
class TDataLink;
class TMainModule;
class TQtDifferenceDialogs;
class TQtReadDataPort;
class TQtUiPort;

class TFormMain : public QMainWindow {
 public:
  // module and port must outlive the window; the port's boxes belong to it.
  TFormMain(TMainModule& module, TQtUiPort& port);
  // Stops listening to the module and the grids before the widgets go.
  ~TFormMain() override;

  // The action of that name (e.g. "acExit"), or nullptr.
  QAction* Action(const QString& name) const;

  // Shows what start-up left in the module: title, tabs, period, paths.
  void Refresh();

  // The busy state, progress dialog and choosers of reading data.
  TQtReadDataPort& ReadPort() { return *read_port_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  QWidget* CreateRowsArea();
  TDBGridEh* CreateRowsGrid(QWidget* parent);
  TDBGridEh* CreateParagraphValuesGrid(QWidget* parent);
  TDBGridEh* CreateDistributionGrid(QWidget* parent);
  TDBGridEh* CreateAccountValuesGrid(QWidget* parent);
  QPlainTextEdit* CreateNoteBox(QWidget* parent);
  void ConnectDifferenceActions();
  void RefreshDistributionAccounts();
  void RefreshNote();
  QWidget* CreateValuesArea();
  QWidget* CreateBottomBar();
  QWidget* CreateProfileBar();
  void CreateStatusBar();
  void ConnectModule();

  void RefreshTabs();
  void RefreshPeriod();
  void RefreshInputPaths();
  void ChoosePeriod();
  // Runs an action's flow: a silent refusal stays silent, a failure is
  // shown; the actions' states follow afterwards.
  void Guarded(const std::function<void()>& action);
  void RefreshActions();
  void QueueRefreshActions();
  void ChooseTheme(const QString& theme);

  void RestoreLayout();
  int RowsPaneWidth() const;
  void ApplyStoredPanes();
  void StoreLayout();

  TMainModule& module_;
  TQtUiPort& port_;
  std::unique_ptr<TQtReadDataPort> read_port_;
  bool shown_once_ = false;

  QSplitter* vertical_splitter_ = nullptr;    // PanelRows over the values area
  QSplitter* rows_splitter_ = nullptr;        // Panel2 beside the tab control
  QSplitter* values_splitter_ = nullptr;      // PanelParagrafiData beside the accounts
  QTabWidget* row_tabs_ = nullptr;            // "Отнесена разлика", "Причини ..."
  QTabBar* profile_tabs_ = nullptr;           // TabBar
  QLabel* paragraph_path_ = nullptr;          // eParagrafi
  QLabel* balance_path_ = nullptr;            // eSmetki
  QLabel* period_label_ = nullptr;            // "Период: ..."
  QLabel* maker_link_ = nullptr;
  TDBGridEh* rows_grid_ = nullptr;            // DBGridRows
  TDBGridEh* distribution_grid_ = nullptr;    // DBGridRazlika
  TDBGridEh* account_grid_ = nullptr;         // DBGridEh2
  QPlainTextEdit* note_ = nullptr;            // DBMemoOSNRazlika
  bool showing_note_ = false;                 // the box is being filled from the note
  bool refresh_queued_ = false;               // a RefreshActions is on its way
  bool reading_accounts_ = false;             // RefreshDistributionAccounts runs
  std::unique_ptr<TQtDifferenceDialogs> dialogs_;
  std::vector<std::unique_ptr<TDataLink>> links_;  // follow the data for the window
  std::vector<QAction*> row_steps_;           // first, prior, next, last of the rows
  QString theme_;                             // TBXSwitcher.Theme
  std::array<int, 3> stored_panes_{};         // PanelRows.Height, Panel2.Width, PanelParagrafiData.Width
  std::array<int, 3> applied_panes_{-1, -1, -1};  // the sizes ApplyStoredPanes last set, -1 none
  bool stored_maximized_ = false;             // the window closed maximised
  bool panes_pending_ = false;                // the stored panes wait for the window's stored state
};

#endif  // MIROL_APP_UI_MAIN_WINDOW_H
