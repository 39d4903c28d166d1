// The report flows' Qt port; see qt_report_port.h.
#include "app/ui/report/qt_report_port.h"

#include "app/ui/common/file_dialogs.h"
#include "app/ui/report/report_preview_dialog.h"
#include "app/ui/report/report_template_dialog.h"
#include "app/util/file_helpers.h"

// Turns the report flows' requests into modal dialogs and file helpers. A dialog lives on the
// stack for one call; the template choice gives true when accepted, while the preview's result is
// ignored. parent_.data() is null once the parent window is destroyed.
bool TQtReportPort::ShowTemplateChoice(TReportTemplateChoice& choice) {
  TReportTemplateDialog dialog(choice, parent_.data());
  return dialog.exec() == QDialog::Accepted;
}

void TQtReportPort::ShowReportPreview(const TFilledReport& report) {
  TReportPreviewDialog dialog(report, port_, parent_.data());
  dialog.exec();
}

void TQtReportPort::OpenDocument(const std::string& path) { ShellOpenFile(path); }

bool TQtReportPort::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  return RunOpenFileDialog(parent_.data(), filter, file_name);
}
