// The report flows' port drawn with Qt: the template list, the preview,
// the desktop's program for a file, and the open dialog.
#ifndef MIROL_APP_UI_QT_REPORT_PORT_H
#define MIROL_APP_UI_QT_REPORT_PORT_H

#include <QPointer>
#include <QWidget>

#include "app/report/report_templates.h"

class TUiPort;

class TQtReportPort : public TReportPort {
 public:
  // `port` shows the preview's failures; both must outlive this.
  TQtReportPort(TUiPort& port, QWidget* parent) : port_(port), parent_(parent) {}

  bool ShowTemplateChoice(TReportTemplateChoice& choice) override;
  void ShowReportPreview(const TFilledReport& report) override;
  void OpenDocument(const std::string& path) override;
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;

 private:
  TUiPort& port_;
  QPointer<QWidget> parent_;
};

#endif  // MIROL_APP_UI_QT_REPORT_PORT_H
