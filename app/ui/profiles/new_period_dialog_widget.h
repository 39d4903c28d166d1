// The new-period dialog ("Добавяне") drawn over its application object
// (app/profiles/new_period_dialog.h): the period type and the year, and the toolbar
// items "Добавяне" and "Отказ".
#ifndef MIROL_APP_UI_NEW_PERIOD_DIALOG_WIDGET_H
#define MIROL_APP_UI_NEW_PERIOD_DIALOG_WIDGET_H

#include <QDialog>

class QComboBox;
class TNewPeriodDialog;

class TNewPeriodDialogWidget : public QDialog {
 public:
  // dialog must outlive the widget.
  TNewPeriodDialogWidget(TNewPeriodDialog& dialog, QWidget* parent);

  QComboBox* TypeBox() const { return type_; }
  QComboBox* YearBox() const { return year_; }
  // "Добавяне".
  void Add();

 private:
  TNewPeriodDialog& dialog_;
  QComboBox* type_;
  QComboBox* year_;
};

#endif  // MIROL_APP_UI_NEW_PERIOD_DIALOG_WIDGET_H
