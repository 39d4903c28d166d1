// The reading progress dialog drawn with Qt: caption "Прочитане на данни",
// a text over a progress bar, centred on the desktop. A read has no cancel
// button and no close button. A download makes it cancellable
// (SetCancellable): the button "Отказ" and the close box show and the
// dialog holds the input of the other windows; the button, Escape and the
// close box mark it cancelled (Cancelled) until SetCancellable is called
// again.
//
// Reading runs in the user-interface thread, so the dialog paints itself
// when its state changes: only when the text or the drawn position would
// change, so a reader may report every row of a long sheet.
#ifndef MIROL_APP_UI_PROGRESS_DIALOG_WIDGET_H
#define MIROL_APP_UI_PROGRESS_DIALOG_WIDGET_H

#include <QDialog>

#include "app/ports/progress_dialog.h"

class QLabel;
class QPushButton;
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
  void SetCancellable(bool cancellable);
  bool Cancelled() const { return cancelled_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CentreOnDesktop();

  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool centred_ = false;
  bool cancelled_ = false;
};

#endif  // MIROL_APP_UI_PROGRESS_DIALOG_WIDGET_H
