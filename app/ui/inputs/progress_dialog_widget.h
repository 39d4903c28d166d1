// The reading progress dialog drawn with Qt: caption "Прочитане на данни",
// a text over a progress bar, no cancel button and no close button, centred
// on the desktop.
//
// Reading runs in the user-interface thread, so the dialog paints itself
// when its state changes: only when the text or the drawn position would
// change, so a reader may report every row of a long sheet.
#ifndef MIROL_APP_UI_PROGRESS_DIALOG_WIDGET_H
#define MIROL_APP_UI_PROGRESS_DIALOG_WIDGET_H

#include <QDialog>

#include "app/data/progress_dialog.h"

class QLabel;
class QProgressBar;

class TProgressDialogWidget : public QDialog {
 public:
  explicit TProgressDialogWidget(QWidget* parent = nullptr);

  // Shows the dialog (centred on the desktop the first time) with `state`.
  void ShowState(const TProgressState& state);

  // What the dialog draws now.
  QString Text() const;
  int Minimum() const;
  int Maximum() const;
  int Value() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CentreOnDesktop();

  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  bool centred_ = false;
};

#endif  // MIROL_APP_UI_PROGRESS_DIALOG_WIDGET_H
