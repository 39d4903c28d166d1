// Laying out a filled report (app/report/report_template.h) with Qt's rich-text
// document and painting it page by page: on the preview's and the
// printer's pages, and into PDF. Each page shows its share of the document
// and, at its foot, the template's page footer with [Page] and [TotalPages]
// put in. Painting is a pure function of the filled report, so printing
// after previewing, or twice, gives the same pages.
//
// ODF is the same document through Qt's document writer.
#ifndef MIROL_APP_UI_REPORT_RENDER_H
#define MIROL_APP_UI_REPORT_RENDER_H

#include <QByteArray>
#include <QPageLayout>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;
struct TFilledReport;

// A4 in the template's orientation with its margins.
QPageLayout ReportPageLayout(const TFilledReport& report);

// The filled HTML as a rich-text document.
std::unique_ptr<QTextDocument> ReportDocument(const TFilledReport& report);

// Paints every page onto `device`, whose page layout is used as it is (set
// it with ReportPageLayout first unless a print dialog chose one). Returns
// the number of pages.
int PaintReport(const TFilledReport& report, QPagedPaintDevice& device);

QByteArray ReportPdf(const TFilledReport& report);
QByteArray ReportOdf(const TFilledReport& report);

#endif  // MIROL_APP_UI_REPORT_RENDER_H
