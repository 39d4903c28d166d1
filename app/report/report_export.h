// Writing a filled report (app/report/report_template.h) to the export formats
// that need no window: the HTML document itself, and RTF, a spreadsheet
// (.xlsx, libxlsxwriter) and spreadsheet XML 2003 from its plain model
// (text paragraphs and tables; table cells that hold one number are
// written as numbers). PDF and ODF come from the laid-out document in the
// windows and are written here as the bytes they give (WriteExportFile).
//
// Every file goes to a temporary file beside it that is renamed into place
// only when it is whole; a failure leaves an earlier file as it was and
// raises EStreamError (or EExportError for the spreadsheet library).
//
// ExportWorkbook (acExport, Ctrl+E): a new workbook whose sheet "Отчет"
// carries the reconciliation's header in rows 4 and 5 (B4:B5 merged with
// "№", column B 4.43 wide, then "Параграф по ЕБК", "Сума по КО", "Сметка
// от СБП", "Сума по сметка", "Разпределена сума" over "Сметка", "Причина
// за неразпределената разлика") and, below it, each row of the current
// profile and period: its number and note on its first line, its
// paragraphs, accounts and distributions side by side, one per line. The
// file is made in `folder` (created when missing; a folder that outlives
// the program, since the spreadsheet program opens it after this returns)
// and opened with the desktop's program through TReportPort::OpenDocument.
#ifndef MIROL_APP_REPORT_EXPORT_H
#define MIROL_APP_REPORT_EXPORT_H

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/errors/detailed_error.h"

class TDataContext;
struct TFilledReport;
class TReportPort;
class TXmlDocument;

class EExportError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

// The sheet's name in the exported workbooks.
inline constexpr const char* kExportSheetName = "Отчет";

void WriteExportFile(const std::string& path, std::string_view bytes);
void WriteReportHtml(const TFilledReport& report, const std::string& path);
void WriteReportRtf(const TFilledReport& report, const std::string& path);
void WriteReportXlsx(const TFilledReport& report, const std::string& path);
void WriteReportSpreadsheetXml(const TFilledReport& report, const std::string& path);

// The RTF text, for the file and for tests.
std::string ReportRtf(const TFilledReport& report);
std::string ReportSpreadsheetXml(const TFilledReport& report);

// Writes the header and the rows of the report document (as
// BuildReportDocument makes it) into an .xlsx at `path`.
void WriteReconciliationWorkbook(const TXmlDocument& document, const std::string& path);

// acExport; returns the workbook's path (empty when nothing was made: no
// open database, profile or period).
std::string ExportWorkbook(TDataContext& context, TReportPort& port, const std::string& folder);

#endif  // MIROL_APP_REPORT_EXPORT_H
