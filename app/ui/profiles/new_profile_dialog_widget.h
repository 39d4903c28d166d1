// The new-profile dialog ("Нов Профил") drawn over its application object
// (app/profiles/new_profile_dialog.h): the name box and the default button "Добави",
// and under them a line shown while the box is full.
#ifndef MIROL_APP_UI_NEW_PROFILE_DIALOG_WIDGET_H
#define MIROL_APP_UI_NEW_PROFILE_DIALOG_WIDGET_H

#include <QDialog>

class QLabel;
class QLineEdit;
class TNewProfileDialog;

class TNewProfileDialogWidget : public QDialog {
 public:
  // dialog must outlive the widget.
  TNewProfileDialogWidget(TNewProfileDialog& dialog, QWidget* parent);

  QLineEdit* NameBox() const { return name_; }
  // The line that says the box is full.
  QLabel* NameLimit() const { return limit_; }
  // "Добави".
  void Add();
  // Escape or the close box: a name typed in is dropped only when the
  // person agrees (kDiscardChangesQuestion).
  void reject() override;

 private:
  void ShowLimit();

  TNewProfileDialog& dialog_;
  QLineEdit* name_;
  QLabel* limit_;
  QString opened_with_;  // the name proposed when the dialog opened
};

#endif  // MIROL_APP_UI_NEW_PROFILE_DIALOG_WIDGET_H
