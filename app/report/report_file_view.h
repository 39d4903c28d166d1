// A saved report file (*.mrf) shown again: "Преглед на отчет"
// (acViewReport) and a report file named on the command line. The file's
// content fills in-memory tables (app/report/report_tables.h) that stand in for
// the database's data sets behind the template; nothing of the database's
// reconciliation data is read or changed.
//
// OpenReportFile(path):
//   1. Reads the file and inflates it (at most kMaxInflatedSize of text,
//      app/util/zlib_stream.h) into the report document. A file that cannot
//      be read raises its error to the caller's handler; one that is no
//      zlib stream, unpacks too far or is no XML is refused as in 2, with
//      what zlib or the parser found in the message's details.
//   2. A content digest (app/util/xml_sign.h) that does not match the text:
//      ReportAlteredMessage (error), nothing shown. A missing or wrong sign:
//      ReportDamagedMessage (error), nothing shown.
//   3. The first character of the root's version as a number, below 3:
//      kReportVersionWarning (warning), nothing shown. A version that is
//      empty or begins with no digit, or a row number or tip that is no
//      integer: ReportDamagedMessage (error), nothing shown.
//   4. The period and the rows' derived figures, which the sign does not
//      cover, checked against what the signed data give
//      (app/report/saved_report_figures.h): a period_begin and period_end
//      that are no period, ReportPeriodMessage; a row whose difference,
//      distributed sum or rest disagrees, ReportFigureMessage (errors);
//      nothing shown.
//   5. Fills mdProfile (profile, profile_tstamp), mdPeriod (PERIOD_ID 1,
//      period_begin, period_end), mdRowsR from the rows, each row with its
//      position as ROW_ID, its number, name, note, and the figures of
//      saved_report_figures.h: the sums of its own paragraphs (SUM_PAR) and
//      accounts (SUM_SMETKA; own ones PRKOR, added ones DOBAVENI), its
//      distributed sum, and its difference and rest (empty where the file
//      gives none and no formula decides it); the three summaries from
//      TBALANCE, TBALANCE2 and TBALANCE3, an empty amount staying empty.
//      Amounts are read exactly, with a comma or a point. An amount, or a
//      total of the rows' amounts, beyond the currency range:
//      ReportDamagedMessage (error), nothing shown.
//   6. No rows: nothing is shown, no message.
//   7. ChooseReportTemplate; none: stop.
//   8. Fills the template from the tables: the organisation's record shows
//      "division_shif-division_name" of the file as its name; the audit
//      header stays the database's (empty when closed); "Име на поделение"
//      is the configured organisation name. Every move of mdRowsR refills
//      the paragraph, account and distribution tables with that row's own
//      children (by position, so rows sharing a number keep theirs), on
//      every pass; paragraphs and accounts with their names. A file written
//      before names were stored shows them empty.
//   9. TReportPort::ShowReportPreview; a file without the content digest
//      shows kUncoveredReportNote as the report's first line.
// The messages name the file by the path given. The tables belong to the
// call: whatever fails, nothing of them outlives it, and the organisation
// the live preview shows is untouched.
#ifndef MIROL_APP_REPORT_FILE_VIEW_H
#define MIROL_APP_REPORT_FILE_VIEW_H

#include <memory>
#include <optional>
#include <string>

#include "app/report/report_tables.h"
#include "app/report/saved_report_figures.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"

class TDataContext;
class TReportData;
class TReportPort;
class TUiPort;

inline constexpr const char* kViewReportFilter = "Отчети на МИРОЛ (*.mrf)|*.mrf|Всички файлове|*.*";
inline constexpr const char* kReportVersionWarning =
    "Версията на отчета не е съвместима с версията на МИРОЛ равнение.\n\r"
    "Може да отворите отчета само с версия по-ниска от 3 на продукта.";

// The messages of a report file that is not shown (UTF-8; the path as given).
std::string ReportDamagedMessage(const std::string& path);
// A file whose content digest does not match its text.
std::string ReportAlteredMessage(const std::string& path);
// The line a file without the content digest is shown with.
inline constexpr const char* kUncoveredReportNote =
    "Този файл е записан без контролна сума на цялото съдържание (от по-стара версия или от друга програма). "
    "Подписът му удостоверява организацията, номерата и бележките на редовете и сумите на параграфите, "
    "сметките и разпределенията им; методите на изчисление на разликата и остатъка, оборотната ведомост и "
    "периодът не са защитени от промяна.";
std::string ReportFigureMessage(const std::string& path, TSavedFigure figure, const std::string& row_number);
std::string ReportPeriodMessage(const std::string& path, const std::string& period_begin,
                                const std::string& period_end);

// One saved report: its document and its tables.
class TSavedReport {
 public:
  TSavedReport();
  ~TSavedReport();
  TSavedReport(const TSavedReport&) = delete;
  TSavedReport& operator=(const TSavedReport&) = delete;

  // Steps 1 to 5; false after the message of step 1, 2, 3, 4 or 5.
  bool Load(const std::string& path, TUiPort& port);
  // Whether the file carries the content digest and it matched.
  TContentSign ContentSign() const { return content_sign_; }
  // The file's "division_shif-division_name".
  const std::string& OrganisationLabel() const { return organisation_label_; }
  TReportTables& Tables() { return tables_; }
  // Points the data sets of the report at the tables (all but the audit
  // header) with the organisation record showing the label after `shif`.
  void Bind(TReportData& data, const std::string& shif);

 private:
  // A row whose stored figure disagrees with its signed data.
  struct TRowFault {
    TSavedFigure figure;
    std::string row_number;  // its number attribute, UTF-8
  };

  // The tables, or the first row that disagrees (the tables then partly
  // filled and not to be shown).
  std::optional<TRowFault> FillTables();
  std::optional<TRowFault> FillRows();
  void FillSummaries();
  void RowMoved();
  const TXmlNode* RowsElement() const;

  TXmlDocument document_;
  TReportTables tables_;
  std::string organisation_label_;
  bool loading_ = false;  // the tables are being filled: moves refill nothing
  TContentSign content_sign_ = TContentSign::kAbsent;  // set by Load
};

void OpenReportFile(TDataContext& context, TReportPort& port, const std::string& path,
                    const std::string& template_folder);

// acViewReport: the open dialog (kViewReportFilter), then OpenReportFile.
void ViewReport(TDataContext& context, TReportPort& port, const std::string& template_folder);

#endif  // MIROL_APP_REPORT_FILE_VIEW_H
