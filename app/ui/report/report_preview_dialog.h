// The modal report preview: the pages of a filled report (app/ui/
// report_render.h) with page steps, zoom, printing through the print
// dialog, and export to PDF, HTML, RTF, ODF, a spreadsheet (.xlsx) and
// spreadsheet XML. An export asks for the file (the save dialog) and writes
// it through the application's writers (app/report/report_export.h); a failure is
// shown through the UI port and the preview stays open.
#ifndef MIROL_APP_UI_REPORT_PREVIEW_DIALOG_H
#define MIROL_APP_UI_REPORT_PREVIEW_DIALOG_H

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class TUiPort;
struct TFilledReport;

// The export formats, in the order of the export menu.
enum class TReportExportKind { kPdf, kHtml, kRtf, kOdf, kXlsx, kSpreadsheetXml };

// Writes the report in that format to `path` (UTF-8 file name).
void ExportReport(const TFilledReport& report, TReportExportKind kind, const std::string& path);

class TReportPreviewDialog : public QDialog {
 public:
  // `report` and `port` must outlive the dialog.
  TReportPreviewDialog(const TFilledReport& report, TUiPort& port, QWidget* parent);
  ~TReportPreviewDialog() override;

  QPrintPreviewWidget& Preview() { return *preview_; }
  // Asks for a file and writes the export; the tests call it directly.
  void Export(TReportExportKind kind);

 private:
  void Print();
  void RefreshPageLabel();

  const TFilledReport& report_;
  TUiPort& port_;
  std::unique_ptr<QPrinter> printer_;
  QPrintPreviewWidget* preview_ = nullptr;
  QLabel* page_label_ = nullptr;
};

#endif  // MIROL_APP_UI_REPORT_PREVIEW_DIALOG_H
