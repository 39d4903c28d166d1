// The live report preview; see report_preview.h.
#include "app/report/report_preview.h"

#include "app/parts/audit_fields.h"
#include "app/data/configuration.h"
#include "app/data/data_context.h"
#include "app/parts/difference_data.h"
#include "app/data/period.h"
#include "app/parts/profile_data.h"
#include "app/parts/row_data.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "app/data/version.h"
#include "app/report/report_tables.h"
#include "app/report/report_template.h"
#include "app/report/report_templates.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"

namespace {

// Turns the live rows of the current profile and period into a filled report and hands it to the
// port for display. The notes are first copied into the rows, because the template reads them from
// that data set, while totals and summaries go into tables local to the call. Those tables and the
// live data sets are bound by name into one TReportData, from which the template is filled. The
// rows data set is shared with the rest of the program, so a guard puts its cursor back, also
// after a failure.
constexpr std::string_view kNoteSql =
    "select ROW_OSN_RAZLIKA from osn_razlika_data\n"
    "where row_id=:row_id and period_id=:period_id order by osn_id";

// Puts the rows back on their first row however the preview ends.
class TRowsBackToFirst {
 public:
  // Keeps only a reference, so the data set must outlive the guard.
  explicit TRowsBackToFirst(TDataSet& rows) : rows_(rows) {}
  ~TRowsBackToFirst() {
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try {
      if (rows_.Active()) rows_.First();
    } catch (...) {
      // The failure that ended the preview is the one the person hears of.
    }
  }
  TRowsBackToFirst(const TRowsBackToFirst&) = delete;
  TRowsBackToFirst& operator=(const TRowsBackToFirst&) = delete;

 private:
  TDataSet& rows_;
};

// Writes the period as a single record after resetting the table. A type or year the period lacks
// is not assigned at all, rather than written as zero.
void FillCurrentPeriod(TMemoryDataSet& table, const TPeriod& period) {
  TReportTables::Reset(table);
  table.Append();
  table.FieldByName("PERIOD_ID").SetAsLargeInt(period.id);
  if (period.type) table.FieldByName("PERIOD_TYPE").SetAsInteger(*period.type);
  if (period.year) table.FieldByName("PERIOD_YEAR").SetAsInteger(*period.year);
  SetFieldText(table.FieldByName("PERIOD_ZABELEJKA"), period.remark);
  table.FieldByName("PERIOD_BEGIN").SetAsString(PeriodBegin(period));
  table.FieldByName("PERIOD_END").SetAsString(PeriodEnd(period));
  table.Post();
}

}  // namespace

void CopyNotesToRows(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts) {
  TDataSet& rows = parts.RowData().ibdsRows();
  if (!rows.Active() || current.CurrentPeriod() == nullptr) return;
  // Settles an edit still pending on the current row before the loop moves the cursor.
  rows.CheckBrowseMode();
  TFbStatement note(database.Transaction());
  note.SetSQL(kNoteSql);
  // Bound once for the whole loop; only row_id changes between executions.
  note.ParamByName("period_id").SetInteger(current.CurrentPeriod()->id);
  TField& row_id = rows.FieldByName("ROW_ID");
  TField& row_note = rows.FieldByName("ROW_OSN_RAZLIKA");
  for (rows.First(); !rows.Eof(); rows.Next()) {
    note.ParamByName("row_id").SetInteger(row_id.AsLargeInt());
    note.ExecQuery();
    // Only the first note by osn_id counts: of notes 4 and 9, number 4 is taken. The text is
    // copied out before the statement closes for the next row. A row without a note gets an empty
    // text, which replaces whatever the field held.
    const std::string text = note.Eof() ? std::string() : note.Field(0).AsString();
    note.Close();
    rows.Edit();
    row_note.SetAsString(text);
    rows.Post();
  }
  rows.First();
}

TReportVariables ReportUserVariables(const TConfiguration& configuration) {
  TReportVariables variables;
  variables[kUserVariablesCategory][kOrganisationNameVariable] = configuration.organisation_name;
  variables[kUserVariablesCategory][kProgramVersionVariable] = std::string("версия: ") + kProgramVersion;
  return variables;
}

void PreviewReport(TDataContext& context, TReportPort& port, const std::string& template_folder) {
  if (!context.DatabaseOpen() || !context.CurrentProfile() || context.CurrentPeriod() == nullptr) return;
  TDataSet& rows = context.RowData().ibdsRows();
  TRowsBackToFirst back_to_first(rows);
  if (!rows.Active() || rows.IsEmpty()) {
    context.Port().ShowMessage(TMessageKind::kWarning, kNoReportDataMessage);
    return;
  }
  CopyNotesToRows(context, context, context);
  TReportTables tables;
  tables.FillSummaries(context.Transaction(), context.CurrentProfile()->id, context.CurrentPeriod()->id);
  tables.FillTotals(rows);

  // By now the notes are already posted to the rows, so leaving without a template does not take
  // them back.
  const std::string path = ChooseReportTemplate(port, template_folder);
  if (path.empty()) return;
  const TReportTemplate report_template = TReportTemplate::Load(path);

  // The header names the organisation by code and name, as a saved
  // report shows it again (app/report/report_file_view.h).
  const std::vector<TDivision>& division = context.Division();
  // Shif "12" and name "North" give the label "12-North"; without a division both texts are empty,
  // not a lone "-".
  tables.FillDivision(division.empty() ? std::string() : division.front().shif,
                      division.empty() ? std::string() : division.front().shif + "-" + division.front().name);
  FillCurrentPeriod(tables.mdPeriod, *context.CurrentPeriod());
  TReportData data;
  // The report data points at the local tables, so they have to live until FillReport returns.
  tables.BindShared(data);
  data.Set("frxDBDatasetPeriod", &tables.mdPeriod);
  data.Set("frxDBDatasetRows", &rows);
  data.Set("frxDBDatasetParagrafi", &context.RowData().ibdsParagrafi_data());
  data.Set("frxDBDatasetSmetki", &context.DifferenceData().ibdsSmetki_data());
  data.Set("frxDBDatasetRazlika", &context.DifferenceData().ibdsRazlika());
  data.Set("frxDBDatasetProfile", &context.ProfileData().ibdsProfile());
  data.Set("frxDBDatasetAuditFields", &context.AuditFields().ibdsAuditFields());
  const TFilledReport report = FillReport(report_template, data, ReportUserVariables(context.Configuration()));
  // Rewinds before the preview is shown; the guard repeats this only on return.
  rows.First();
  port.ShowReportPreview(report);
}
