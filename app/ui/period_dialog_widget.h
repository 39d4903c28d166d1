// The period dialog ("Периоди") drawn over its application object
// (app/period_dialog.h): a toolbar with "Избор", the button "Добавяне на
// период" and the grid of periods. It has no close button in its frame and
// refuses every way of closing while the application object says so.
#ifndef MIROL_APP_UI_PERIOD_DIALOG_WIDGET_H
#define MIROL_APP_UI_PERIOD_DIALOG_WIDGET_H

#include <QDialog>

class QTableWidget;
class TPeriodDialog;

class TPeriodDialogWidget : public QDialog {
 public:
  // dialog must outlive the widget.
  TPeriodDialogWidget(TPeriodDialog& dialog, QWidget* parent);

  // "Избор", a double-click or Enter in the grid.
  void ChooseCurrent();
  // "Добавяне на период": the small new-period dialog.
  void AddPeriod();

  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Reload();

  TPeriodDialog& dialog_;
  QTableWidget* grid_;
};

#endif  // MIROL_APP_UI_PERIOD_DIALOG_WIDGET_H
