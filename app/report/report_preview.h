// The action "Преглед" (acSpravka): the reconciliation of the current
// profile and period previewed through a template the person picks.
//
// PreviewReport:
//   1. Without an open database, a current profile and period: nothing.
//   2. No rows: kNoReportDataMessage (warning) and nothing else.
//   3. CopyNotesToRows: every row's ROW_OSN_RAZLIKA takes its note for the
//      period (empty without one), posted through the rows' update and
//      committed with the next commit; the rows go back to the first.
//   4. The three trial-balance summaries are read again.
//   5. ChooseReportTemplate (app/report/report_templates.h); none: stop.
//   6. The template is loaded and filled from the live data sets: the rows
//      and, following the current row, its paragraph values, account values
//      and distributions; the profile; the audit header; the period, the
//      organisation (its name "code-name", as a saved report gives it) and
//      the summaries as one-record and in-memory tables.
//      Variables of kUserVariablesCategory: "Име на поделение" (the
//      configured organisation name) and "Версия на програмата" ("версия: "
//      + kProgramVersion).
//   7. TReportPort::ShowReportPreview.
//   8. The rows go back to their first row, also when a step fails.
// A template that cannot be loaded or filled raises ETemplateError to the
// caller's handler.
#ifndef MIROL_APP_REPORT_PREVIEW_H
#define MIROL_APP_REPORT_PREVIEW_H

#include <string>

#include "app/report/report_template.h"

struct TConfiguration;
class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TPartsContext;
class TReportPort;

inline constexpr const char* kNoReportDataMessage = "Липсват данни.";
inline constexpr const char* kOrganisationNameVariable = "Име на поделение";
inline constexpr const char* kProgramVersionVariable = "Версия на програмата";

// The user variables of step 6, which a saved report shown again gets too.
TReportVariables ReportUserVariables(const TConfiguration& configuration);

// `template_folder` is where the "*.fr3" files are looked for.
void PreviewReport(TDataContext& context, TReportPort& port, const std::string& template_folder);

// Step 3 alone.
void CopyNotesToRows(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts);

#endif  // MIROL_APP_REPORT_PREVIEW_H
