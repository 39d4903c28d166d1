// TFormSPR ("Избор на справка"): the template list drawn over its
// application object (app/report/report_templates.h) as a read-only grid with the
// one column "Наименование" and the number of entries at its foot. Enter,
// a double click and "Избор" choose the current entry (OK); "Редакция"
// opens its template with the desktop's program and shows the list read
// again; closing the window cancels.
#ifndef MIROL_APP_UI_REPORT_TEMPLATE_DIALOG_H
#define MIROL_APP_UI_REPORT_TEMPLATE_DIALOG_H

#include <QDialog>

class QLabel;
class QTableWidget;
class TReportTemplateChoice;

class TReportTemplateDialog : public QDialog {
 public:
  // `choice` must outlive the dialog.
  TReportTemplateDialog(TReportTemplateChoice& choice, QWidget* parent);

  QTableWidget& Grid() { return *grid_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();
  void Choose();

  TReportTemplateChoice& choice_;
  QTableWidget* grid_ = nullptr;
  QLabel* footer_ = nullptr;
};

#endif  // MIROL_APP_UI_REPORT_TEMPLATE_DIALOG_H
