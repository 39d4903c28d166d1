// The period dialog ("Периоди") drawn over its application object
// (app/profiles/period_dialog.h): a toolbar with the data-set commands on the periods
// and "Избор" at the right, the button "Добавяне на период" and the grid of
// periods (the type chosen from its list only, the year from its list or
// typed, the remark). It has no close
// button in its frame and refuses every way of closing while the
// application object says so, unless the program is ending on a quit
// signal (app/ui/common/quit_signals.h).
#ifndef MIROL_APP_UI_PERIOD_DIALOG_WIDGET_H
#define MIROL_APP_UI_PERIOD_DIALOG_WIDGET_H

#include <QDialog>

#include <functional>

class QToolBar;
class TDBGridEh;
class TPeriodDialog;

class TPeriodDialogWidget : public QDialog {
 public:
  // dialog must outlive the widget.
  TPeriodDialogWidget(TPeriodDialog& dialog, QWidget* parent);

  TDBGridEh* Grid() const { return grid_; }
  // "Избор", a double-click or Enter in the grid.
  void ChooseCurrent();
  // "Добавяне на период": the new-period dialog.
  void AddPeriod();

  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolBar* CreateToolbar();
  // Whether the dialog may close now (saying why not when it must stay).
  bool MayClose();
  // Runs a command: a silent refusal stays silent, a failure is shown.
  void Guarded(const std::function<void()>& action);

  TPeriodDialog& dialog_;
  TDBGridEh* grid_;
};

#endif  // MIROL_APP_UI_PERIOD_DIALOG_WIDGET_H
