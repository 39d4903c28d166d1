// The new-profile dialog ("Нов Профил") drawn over its application object
// (app/new_profile_dialog.h): the name box and the default button "Добави".
#ifndef MIROL_APP_UI_NEW_PROFILE_DIALOG_WIDGET_H
#define MIROL_APP_UI_NEW_PROFILE_DIALOG_WIDGET_H

#include <QDialog>

class QLineEdit;
class TNewProfileDialog;

class TNewProfileDialogWidget : public QDialog {
 public:
  // dialog must outlive the widget.
  TNewProfileDialogWidget(TNewProfileDialog& dialog, QWidget* parent);

  QLineEdit* NameBox() const { return name_; }
  // "Добави".
  void Add();

 private:
  TNewProfileDialog& dialog_;
  QLineEdit* name_;
};

#endif  // MIROL_APP_UI_NEW_PROFILE_DIALOG_WIDGET_H
