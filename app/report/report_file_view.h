// A saved report file (*.mrf) shown again: "Преглед на отчет"
// (acViewReport) and a report file named on the command line. The file's
// content fills in-memory tables (app/report/report_tables.h) that stand in for
// the database's data sets behind the template; nothing of the database's
// reconciliation data is read or changed.
//
// OpenReportFile(path):
//   1. Reads the file and inflates it (at most kMaxInflatedSize of text,
//      app/util/zlib_stream.h) into the report document. A file that cannot
//      be read or is no XML raises its error to the caller's handler; one
//      that is no zlib stream or unpacks too far is refused as in 2.
//   2. A missing or wrong sign: kReportDamagedMessage (error), nothing
//      shown.
//   3. The first character of the root's version as a number (a version
//      that is empty or begins with no digit raises the conversion error);
//      below 3: kReportVersionWarning (warning), nothing shown.
//   4. Fills mdProfile (profile, profile_tstamp), mdPeriod (PERIOD_ID 1,
//      period_begin, period_end), mdRowsR from the rows, each row with its
//      position as ROW_ID, its number, name, note, difference, distributed
//      sum and rest, and the sums of its own paragraphs (SUM_PAR) and accounts
//      (SUM_SMETKA; own ones PRKOR, added ones DOBAVENI); the three
//      summaries from TBALANCE, TBALANCE2 and TBALANCE3, an empty amount
//      staying empty. Amounts read with ParseAmount (comma or point). An
//      amount, or a total of the rows' amounts, beyond the currency range:
//      kReportDamagedMessage (error), nothing shown.
//   5. No rows: nothing is shown, no message.
//   6. ChooseReportTemplate; none: stop.
//   7. Fills the template from the tables: the organisation's record shows
//      "division_shif-division_name" of the file as its name; the audit
//      header stays the database's (empty when closed); "Име на поделение"
//      is the configured organisation name. Every move of mdRowsR refills
//      the paragraph, account and distribution tables with that row's own
//      children (by position, so rows sharing a number keep theirs), on
//      every pass; paragraphs and accounts with their names. A file written
//      before names were stored shows them empty.
//   8. TReportPort::ShowReportPreview.
// The tables belong to the call: whatever fails, nothing of them outlives
// it, and the organisation the live preview shows is untouched.
#ifndef MIROL_APP_REPORT_FILE_VIEW_H
#define MIROL_APP_REPORT_FILE_VIEW_H

#include <memory>
#include <string>

#include "app/report/report_tables.h"
#include "app/util/xml_document.h"

class TDataContext;
class TReportData;
class TReportPort;
class TUiPort;

inline constexpr const char* kViewReportFilter = "Отчети на МИРОЛ (*.mrf)|*.mrf|Всички файлове|*.*";
inline constexpr const char* kReportVersionWarning =
    "Версията на отчета не е съвместима с версията на МИРОЛ равнение.\n\r"
    "Може да отворите отчета само с версия по-ниска от 3 на продукта.";
inline constexpr const char* kReportDamagedMessage =
    "Файлът на отчета е повреден или е променен след записа си и не може да бъде показан.";

// One saved report: its document and its tables.
class TSavedReport {
 public:
  TSavedReport();
  ~TSavedReport();
  TSavedReport(const TSavedReport&) = delete;
  TSavedReport& operator=(const TSavedReport&) = delete;

  // Steps 1 to 4; false after the message of step 2 or 3.
  bool Load(const std::string& path, TUiPort& port);
  // The file's "division_shif-division_name".
  const std::string& OrganisationLabel() const { return organisation_label_; }
  TReportTables& Tables() { return tables_; }
  // Points the data sets of the report at the tables (all but the audit
  // header) with the organisation record showing the label after `shif`.
  void Bind(TReportData& data, const std::string& shif);

 private:
  void FillTables();
  void FillRows();
  void FillSummaries();
  void RowMoved();
  const TXmlNode* RowsElement() const;

  TXmlDocument document_;
  TReportTables tables_;
  std::string organisation_label_;
  bool loading_ = false;  // the tables are being filled: moves refill nothing
};

void OpenReportFile(TDataContext& context, TReportPort& port, const std::string& path,
                    const std::string& template_folder);

// acViewReport: the open dialog (kViewReportFilter), then OpenReportFile.
void ViewReport(TDataContext& context, TReportPort& port, const std::string& template_folder);

#endif  // MIROL_APP_REPORT_FILE_VIEW_H
