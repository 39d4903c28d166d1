// The main window (TFormMain) over the main module: it places its areas
// (the caption band, the row panel beside the tab control with the
// distributions and the note, the paragraph and account areas, the bottom
// bar, the profile bar and the status bar with the maker's link, the
// current period and, for a while after "Запис на отчет", where the report
// was written), runs the features' flows from its actions and keeps the
// actions' states, and owns its life cycle and stored layout. The areas are
// views of their own files (rows_area.h, distribution_area.h, note_area.h,
// paragraph_area.h, account_values_area.h, profile_bar.h); the actions and
// menus are made in main_menus.h.
//
// Every action of the window exists from the start under its own name
// (QAction::objectName, e.g. "acReadData"); an action without a handler is
// disabled. Reading data ("Прочитане на данни", "Изтриване на всички
// данни") and choosing and opening the two input paths ("Избор", "Преглед")
// run the flows of app/inputs/read_data.h and app/inputs/input_paths.h.
//
// Layout: the stored pane of each splitter (the row panel's height, the
// widths of Panel2 and PanelParagrafiData, stored_panes.h) keeps its size
// when the window is resized, and is set from the user settings once the
// window shows in the state it was stored in (maximised or not). Without a
// stored size Panel2 is as wide as the row grid with all its columns (the
// window permitting); the tab control beside it gives way down to its
// captions on two lines and the distributions' sum (row_tabs.h). Closing
// stores a pane's size only as the person left it.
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
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class TAccountValuesArea;
class TDistributionArea;
class TFollowLink;
class TMainModule;
class TNoteArea;
class TParagraphArea;
class TProfileBar;
class TQtDifferenceDialogs;
class TQtReadDataPort;
class TQtUiPort;
class TRowTabs;
class TRowsArea;
class TStoredPanes;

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
  void ConnectActions();
  void ConnectReportActions();
  void ConnectDifferenceActions();
  QWidget* CreateRowsArea();
  QWidget* CreateValuesArea();
  QWidget* CreateBottomBar();
  QWidget* CreateProfileBar();
  void CreateStatusBar();
  // The status bar says for a while where "Запис на отчет" wrote.
  void ShowReportSaved(const std::string& file_name);
  void ConnectModule();

  void SelectProfileTab(int index);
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
  void ApplyStoredPanes();
  // Puts the tab control beside the row grid where the grid's amounts and
  // the tab control both fit side by side, under it where they do not.
  void ArrangeRowPanes();
  void StoreLayout();

  TMainModule& module_;
  TQtUiPort& port_;
  std::unique_ptr<TQtReadDataPort> read_port_;
  bool shown_once_ = false;

  QSplitter* vertical_splitter_ = nullptr;     // PanelRows over the values area
  QSplitter* rows_splitter_ = nullptr;         // Panel2 beside the tab control
  QSplitter* values_splitter_ = nullptr;       // PanelParagrafiData beside the accounts
  TRowTabs* row_tabs_ = nullptr;               // "Отнесена разлика", "Причини ..."
  TRowsArea* rows_ = nullptr;                  // Panel2
  TDistributionArea* distribution_ = nullptr;  // "Отнесена разлика"
  TNoteArea* note_ = nullptr;                  // DBMemoOSNRazlika
  TParagraphArea* paragraphs_ = nullptr;       // PanelParagrafiData
  TAccountValuesArea* accounts_ = nullptr;     // "СМЕТКИ"
  TProfileBar* profile_bar_ = nullptr;         // ProfileToolbar and TabBar
  QLabel* period_label_ = nullptr;             // "Период: ..."
  QLabel* saved_label_ = nullptr;              // "Отчетът е записан: ..."
  QTimer saved_timer_;                         // clears saved_label_
  bool refresh_queued_ = false;                // a RefreshActions is on its way
  std::unique_ptr<TQtDifferenceDialogs> dialogs_;
  std::vector<std::unique_ptr<TFollowLink>> links_;  // the actions follow these data
  QString theme_;                                    // TBXSwitcher.Theme
  std::unique_ptr<TStoredPanes> panes_;              // PanelRows.Height, Panel2.Width, PanelParagrafiData.Width
  bool stored_maximized_ = false;                    // the window closed maximised
};

#endif  // MIROL_APP_UI_MAIN_WINDOW_H
