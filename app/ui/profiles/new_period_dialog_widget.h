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
  // "Отказ", Escape or the close box: a chosen type or a changed year is
  // dropped only when the person agrees (kDiscardChangesQuestion).
  void reject() override;

 private:
  TNewPeriodDialog& dialog_;
  QComboBox* type_;
  QComboBox* year_;
  QString year_opened_with_;  // the year shown when the dialog opened
};

#endif  // MIROL_APP_UI_NEW_PERIOD_DIALOG_WIDGET_H
