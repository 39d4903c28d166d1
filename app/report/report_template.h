// Report templates: the program's own "*.fr3" files, and filling one with
// the report's data sets into a document that the windows lay out, preview,
// print and export. No window is needed: filling is headless.
//
// A template is a small HTML-like document (UTF-8):
//
//   <report ReportOptions.Name="Равнение" orientation="portrait" margin="10">
//     <variables category="Портебителски променливи">
//       <variable name="Име на поделение"/>
//     </variables>
//     <style> ...CSS for the document... </style>
//     <pagefooter>Страница [Page] от [TotalPages]</pagefooter>
//     <body>
//       <h1>[frxDBDataseDivision."name"]</h1>
//       <repeat data="frxDBDatasetRows">
//         <p>Ред [frxDBDatasetRows."ROW_NUMBER"]:
//            [frxDBDatasetRows."RAZLIKA"|### ### ##0.00]</p>
//         <when data="frxDBDatasetParagrafi"> ...a table... </when>
//       </repeat>
//     </body>
//   </report>
//
//   - ReportOptions.Name is the name the template list shows (found by a
//     plain text search, so it stays literal in the file).
//   - Placeholders in text: [DataSet."FIELD"] is the field of the data set's
//     current record, [Variable] a declared variable; "|format" after either
//     gives a display format (FormatFloat for numbers, FormatDateTime for
//     dates); "|column" shows a trial-balance column key ("OBDT") by its
//     name ("ОБ Дебит"). A null value, and any field of a closed data set,
//     is empty.
//     A literal "[" is written "&#91;".
//   - <repeat data="X"> repeats its content once per record of X, from the
//     first; <when data="X"> shows its content only when X has records.
//     Details follow their master as it moves.
//   - Variables belong to the category of their <variables> element; the
//     program sets those of the category it knows, the others stay empty.
//   - <pagefooter> is drawn at the foot of every page; [Page] and
//     [TotalPages] there are the page number and count.
//   - Everything else is a whitelist of HTML elements (paragraphs,
//     headings, tables, text styles) with their attributes, copied through.
//     Tables may not nest.
//
// A template is untrusted input: it is read only up to kMaxTemplateSize,
// elements may nest at most kMaxTemplateDepth deep, and every element,
// data set name and variable is checked. Faults raise ETemplateError with
// the file's name and the line: "Грешка в шаблона \"...\", ред N: ...".
//
// Filling also gives the document as a plain model (TReportBlock: text
// paragraphs and tables of cells, numbers kept exactly in the currency type),
// from which the spreadsheet, spreadsheet-XML and RTF exports are written.
#ifndef MIROL_APP_REPORT_TEMPLATE_H
#define MIROL_APP_REPORT_TEMPLATE_H

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/errors/detailed_error.h"
#include "platform/data/currency.h"

class TDataSet;

inline constexpr std::size_t kMaxTemplateSize = std::size_t{1} << 20;
inline constexpr int kMaxTemplateDepth = 40;
// The category whose variables the program sets.
inline constexpr const char* kUserVariablesCategory = "Портебителски променливи";

// The placeholder format that names a trial-balance column.
inline constexpr std::string_view kColumnCaptionFormat = "column";

class ETemplateError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

// The user names of the report's data sets, as templates name them.
inline constexpr const char* kReportDataSetNames[] = {
    "frxDBDatasetRows",     "frxDBDatasetParagrafi", "frxDBDatasetSmetki",     "frxDBDatasetRazlika",
    "frxDBDataseDivision",  "frxDBDatasetPeriod",    "frxDBDatasetProfile",    "frxDBDatasetAuditFields",
    "frxDBDatasetTBalance", "frxDBDatasetTBalance2", "frxDBDatasetUserSmetki", "frxDBDatasetTotals"};

struct TTemplateNode;

class TReportTemplate {
 public:
  // Reads and parses the file; ETemplateError for a file that cannot be
  // read, is too large or does not parse.
  static TReportTemplate Load(const std::string& path);
  // `file_name` names the template in messages.
  static TReportTemplate Parse(std::string_view text, const std::string& file_name);

  TReportTemplate(TReportTemplate&&) noexcept;
  TReportTemplate& operator=(TReportTemplate&&) noexcept;
  ~TReportTemplate();

  const std::string& FileName() const { return file_name_; }
  const std::string& Name() const { return name_; }
  // Whether the template declares a variable of that category and name.
  bool HasVariable(std::string_view category, std::string_view name) const;
  const TTemplateNode& Root() const { return *root_; }

 private:
  TReportTemplate();

  std::string file_name_;
  std::string name_;                                            // ReportOptions.Name
  std::unique_ptr<TTemplateNode> root_;                         // the <report> element
  std::vector<std::pair<std::string, std::string>> variables_;  // (category, name) declared
};

// The data sets behind a report, by user name. Data sets are borrowed: they
// must outlive every fill that uses them.
class TReportData {
 public:
  void Set(std::string_view user_name, TDataSet* dataset) { sets_[std::string(user_name)] = dataset; }
  TDataSet* Find(std::string_view user_name) const;

 private:
  std::map<std::string, TDataSet*, std::less<>> sets_;
};

struct TReportCell {
  std::string text;     // UTF-8; line breaks as "\n"
  bool header = false;  // a heading cell (<th>)
  bool bold = false;
  int colspan = 1;
  std::optional<TCurrency> number;  // the cell is one numeric value, exactly
};

struct TReportBlock {
  enum class TKind { kText, kTable };
  TKind kind = TKind::kText;
  std::string text;                            // kText
  int heading = 0;                             // kText: 1..6 for a heading, 0 for a paragraph
  bool bold = false;                           // kText
  std::vector<std::vector<TReportCell>> rows;  // kTable
};

struct TFilledReport {
  std::string name;         // the template's report name
  std::string html;         // the filled document, UTF-8
  std::string page_footer;  // the footer text with [Page] and [TotalPages]
  bool landscape = false;
  double margin_mm = 10;
  std::vector<TReportBlock> blocks;
};

// Variables by category and name, UTF-8.
using TReportVariables = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

// Fills the template with the data sets' records. Repeats move their data
// sets; nothing else is changed. ETemplateError for a field no data set
// has; the data sets' own errors pass through.
TFilledReport FillReport(const TReportTemplate& report_template, const TReportData& data,
                         const TReportVariables& variables);

#endif  // MIROL_APP_REPORT_TEMPLATE_H
