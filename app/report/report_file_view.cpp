// A saved report shown again; see report_file_view.h.
#include "app/report/report_file_view.h"

#include <string_view>

#include "app/parts/audit_fields.h"
#include "app/data/configuration.h"
#include "app/data/data_context.h"
#include "app/parts/profile_data.h"
#include "app/ports/ui_port.h"
#include "app/report/report_preview.h"
#include "app/report/report_template.h"
#include "app/report/report_templates.h"
#include "app/report/saved_report_figures.h"
#include "app/util/util_error.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/io/file_stream.h"
#include "platform/io/memory_stream.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"

namespace {

// Shows a saved report from its file, taking the figures from the file and not from the database.
// TSavedReport::Load inflates the file and checks digest, signature, version, integers and period
// before it fills the in-memory tables; a failed check is told to the user and ends the load.
// Paragraphs, accounts and distributions are held for one row at a time: each scroll of mdRowsR
// makes RowMoved refill them from the XML, which therefore stays loaded. OpenReportFile shapes the
// profile table, loads, binds the tables to a template's data and sends the result to the preview,
// in that order.
constexpr int kFirstCompatibleVersion = 3;
// Paired by index with the attribute names below: entry 2 reads "obdt" into OBDT, or into LU_OBDT
// where the section has the prefix "LU_". FillSummaries loops over exactly six entries, so the two
// arrays and that bound must change together.
constexpr const char* kBalanceNames[] = {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"};
constexpr const char* kBalanceAttributes[] = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};

// Sets the field only when the attribute is not empty.
void SetAmount(TField& field, std::string_view text) {
  if (!text.empty()) field.SetAsCurrency(ReportAmount(text));
}

// Sets the field only when there is a figure.
void SetAmount(TField& field, std::optional<TCurrency> value) {
  if (value) field.SetAsCurrency(*value);
}

// The words stand in the middle of ReportFigureMessage's sentence, hence the lower case and the
// definite form.
const char* FigureName(TSavedFigure figure) {
  switch (figure) {
    case TSavedFigure::kDifference:
      return "разликата";
    case TSavedFigure::kDistributedSum:
      return "разпределената сума";
    case TSavedFigure::kRest:
      return "остатъкът";
  }
  return "";
}

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

constexpr const char* kAlteredStart = " е променен след записа си и не може да бъде показан: ";

std::string InflateFile(const std::string& path) {
  // Other programs may read the file meanwhile, but not write to it.
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  TMemoryStream text;
  ZDecompressStream(file, text);
  // An empty stream may have no buffer, and a std::string must not be built from a null pointer.
  return std::string(text.Memory() == nullptr ? "" : text.Memory(), static_cast<std::size_t>(text.Size()));
}

// The CDATA (or text) of the row's note.
std::string NoteOf(const TXmlNode& row) {
  const TXmlNode* note = row.FindElement("osn_razlika");
  if (note == nullptr) return {};
  if (note->ChildCount() == 0) return note->Text();
  return note->Child(0).Text();
}

// Every integer the view reads from the rows (a row's number, an account's
// or distribution's tip) is one, so filling the tables and moving through
// the rows later meet no conversion error.
bool IntegersReadable(const TXmlNode& root) {
  // Only receives the parsed numbers; their values are not used.
  int value = 0;
  for (std::size_t rows_idx = 0; rows_idx < root.ChildCount(); ++rows_idx) {
    const TXmlNode& rows = root.Child(rows_idx);
    if (!rows.IsElement() || rows.Name() != "rows") continue;
    for (std::size_t row_idx = 0; row_idx < rows.ChildCount(); ++row_idx) {
      const TXmlNode& row = rows.Child(row_idx);
      if (!row.IsElement()) continue;
      // The row number is required, so an empty one fails. FillRows relies on this when it calls
      // StrToInt without a guard.
      if (!TryStrToInt(row.Attribute("number"), value)) return false;
      for (std::size_t child_idx = 0; child_idx < row.ChildCount(); ++child_idx) {
        const TXmlNode& child = row.Child(child_idx);
        if (child.Name() != "smetka" && child.Name() != "razlika") continue;
        const std::string_view tip = child.Attribute("tip");
        // An empty tip is allowed, because RowMoved leaves the field unset in that case.
        if (!tip.empty() && !TryStrToInt(tip, value)) return false;
      }
    }
  }
  return true;
}

// A file without the content digest (written before it, or by another
// program) is shown, with a line saying what its signature vouches for.
void AddUncoveredNote(TFilledReport& filled) {
  const std::string line = std::string("<p>") + kUncoveredReportNote + "</p>";
  const std::size_t body = filled.html.find("<body");
  const std::size_t body_end = body == std::string::npos ? std::string::npos : filled.html.find('>', body);
  // Inserts right behind the ">" of the opening body tag, whatever attributes it has. Without such
  // a tag the note goes to the very start, so it is shown in either case.
  filled.html.insert(body_end == std::string::npos ? 0 : body_end + 1, line);
}

}  // namespace

std::string ReportDamagedMessage(const std::string& path) {
  return "Файлът на отчета " + Quoted(path) +
         " е повреден или е променен след записа си и не може да бъде показан.";
}

std::string ReportAlteredMessage(const std::string& path) {
  return "Файлът на отчета " + Quoted(path) + kAlteredStart +
         "съдържанието му не отговаря на контролната сума, с която е записан.";
}

std::string ReportFigureMessage(const std::string& path, TSavedFigure figure, const std::string& row_number) {
  return "Файлът на отчета " + Quoted(path) + kAlteredStart + FigureName(figure) + " на ред " + row_number +
         " не отговаря на подписаните данни на реда.";
}

std::string ReportPeriodMessage(const std::string& path, const std::string& period_begin,
                                const std::string& period_end) {
  return "Файлът на отчета " + Quoted(path) + kAlteredStart + Quoted(period_begin + " – " + period_end) +
         " не е период на отчет.";
}

TSavedReport::TSavedReport() : document_(TXmlEscaping::kCharacterReferences) {
  // The handler holds `this`, so it must not outlive the object; the destructor takes it off
  // again.
  tables_.mdRowsR.AfterScroll = [this](TDataSet&) { RowMoved(); };
}

// The tables are destroyed after this body has run; without the handler, a scroll during their
// teardown cannot reach RowMoved.
TSavedReport::~TSavedReport() { tables_.mdRowsR.AfterScroll = nullptr; }

// Returns true only when all checks passed and the tables are filled. After false the user has
// already been told, so the caller needs no message of its own. The checks run from the raw text
// inwards, each relying on the ones before it.
bool TSavedReport::Load(const std::string& path, TUiPort& port) {
  std::string text;
  try {
    text = InflateFile(path);
    // Taken over the inflated text before it is parsed. A missing digest does not stop the load;
    // the result is kept so that OpenReportFile can add its note.
    content_sign_ = CheckContentSign(text);
    if (content_sign_ == TContentSign::kDiffers) {
      port.ShowMessage(TMessageKind::kError, ReportAlteredMessage(path));
      return false;
    }
    document_.LoadFromString(text);
  } catch (const EUtilError& error) {
    // Damaged compressed bytes, a size no report has, or no XML: the
    // sentence names the file; what zlib or the parser found goes to the
    // details.
    port.ShowMessage(TMessageKind::kError, ReportDamagedMessage(path), error.what());
    return false;
  }
  // LoadFromString may leave no root, and the signature check and Root() below need one.
  if (!document_.HasRoot() || !CheckReportSign(document_)) {
    port.ShowMessage(TMessageKind::kError, ReportDamagedMessage(path));
    return false;
  }
  const TXmlNode& root = document_.Root();
  // The program writes every number it reads back: one that is none (an
  // empty version, a row number "x") was changed by hand, and the
  // conversion's English words would not say which file.
  int major_version = 0;
  // The first character is the major version: "3.12" gives 3. An empty attribute gives an empty
  // text, which fails the conversion without an exception.
  if (!TryStrToInt(root.Attribute("version").substr(0, 1), major_version) || !IntegersReadable(root)) {
    port.ShowMessage(TMessageKind::kError, ReportDamagedMessage(path));
    return false;
  }
  // An older format is not damage, so it gets a warning and not an error.
  if (major_version < kFirstCompatibleVersion) {
    port.ShowMessage(TMessageKind::kWarning, kReportVersionWarning);
    return false;
  }
  // The two dates are converted to UTF-8 for the message only; the tables later receive them as
  // the file has them.
  if (!IsSavedPeriod(root.Attribute("period_begin"), root.Attribute("period_end"))) {
    port.ShowMessage(TMessageKind::kError,
                     ReportPeriodMessage(path, AnsiToUtf8(root.Attribute("period_begin")),
                                         AnsiToUtf8(root.Attribute("period_end"))));
    return false;
  }
  // Not converted to UTF-8, like the other texts that go into table fields. Bind puts it in place
  // of the division's name.
  organisation_label_ =
      std::string(root.Attribute("division_shif")) + "-" + std::string(root.Attribute("division_name"));
  // While this is set RowMoved returns at once, so appending the rows does not refill the detail
  // tables for each of them.
  loading_ = true;
  try {
    const std::optional<TRowFault> fault = FillTables();
    // Cleared before the totals, so a scroll from here on fills the detail tables again.
    loading_ = false;
    if (fault) {
      port.ShowMessage(TMessageKind::kError, ReportFigureMessage(path, fault->figure, fault->row_number));
      return false;
    }
    // Inside the try block because adding up can overflow a currency even when each amount by
    // itself could be read.
    tables_.FillTotals(tables_.mdRowsR);
  } catch (const ECurrencyError&) {
    // An amount, or a total of them, no report can hold: the program never
    // writes one, so the file is as damaged as one with a wrong sign.
    loading_ = false;
    port.ShowMessage(TMessageKind::kError, ReportDamagedMessage(path));
    return false;
  } catch (...) {
    // Other failures go on to the caller, but not with the scroll handler still muted.
    loading_ = false;
    throw;
  }
  return true;
}

// Fills the single profile and period records, then the rows, then the summaries. Returns the
// first row whose figures fail their check, or nothing when all pass.
std::optional<TSavedReport::TRowFault> TSavedReport::FillTables() {
  const TXmlNode& root = document_.Root();
  TMemoryDataSet& profile = tables_.mdProfile;
  TReportTables::Reset(profile);
  profile.Append();
  profile.FieldByName("PROFILE_NAME").SetAsString(std::string(root.Attribute("profile")));
  profile.FieldByName("PROFILE_TSTAMP").SetAsString(std::string(root.Attribute("profile_tstamp")));
  profile.Post();
  TMemoryDataSet& period = tables_.mdPeriod;
  TReportTables::Reset(period);
  period.Append();
  // No id is read from the file; the one period in the table takes 1.
  period.FieldByName("PERIOD_ID").SetAsInteger(1);
  period.FieldByName("PERIOD_BEGIN").SetAsString(std::string(root.Attribute("period_begin")));
  period.FieldByName("PERIOD_END").SetAsString(std::string(root.Attribute("period_end")));
  period.Post();
  const std::optional<TRowFault> fault = FillRows();
  // With a faulty row the report is not shown, so the summaries are not filled.
  if (!fault) FillSummaries();
  return fault;
}

// Takes the first "rows" element. FillRows and RowMoved both use it, so a stored ROW_ID points
// into the same list of children.
const TXmlNode* TSavedReport::RowsElement() const {
  const TXmlNode& root = document_.Root();
  for (std::size_t index = 0; index < root.ChildCount(); ++index) {
    const TXmlNode& child = root.Child(index);
    if (child.IsElement() && child.Name() == "rows") return &child;
  }
  return nullptr;
}

std::optional<TSavedReport::TRowFault> TSavedReport::FillRows() {
  TMemoryDataSet& rows = tables_.mdRowsR;
  // The detail tables are emptied too, so nothing of an earlier load stays when the new file has
  // no rows.
  for (TMemoryDataSet* table : {&rows, &tables_.mdParagrafi_data, &tables_.mdSmetki_data, &tables_.mdRazlika_data}) {
    TReportTables::Reset(*table);
  }
  const TXmlNode* element = RowsElement();
  // Not a fault: the table stays empty, and OpenReportFile stops there.
  if (element == nullptr) return std::nullopt;
  for (std::size_t position = 0; position < element->ChildCount(); ++position) {
    const TXmlNode& row = element->Child(position);
    if (!row.IsElement()) continue;
    const TSavedRowFigures figures = CheckSavedRow(row);
    // Stops at the first faulty row. The rows before it stay in the table, but Load then returns
    // false.
    if (figures.fault) return TRowFault{*figures.fault, AnsiToUtf8(row.Attribute("number"))};
    rows.Append();
    // The position among all children, not a running row count: with a non-element between two
    // rows the ids are 0 and 2. RowMoved uses it as an index to find the row again.
    rows.FieldByName("ROW_ID").SetAsInteger(static_cast<int>(position));
    rows.FieldByName("ROW_NUMBER").SetAsInteger(StrToInt(row.Attribute("number")));
    rows.FieldByName("ROW_NAME").SetAsString(std::string(row.Attribute("name")));
    rows.FieldByName("ROW_OSN_RAZLIKA").SetAsString(NoteOf(row));
    // RAZLIKA and CALC_OST may have no figure and then stay unset, which differs from zero; the
    // sums around them are always written.
    SetAmount(rows.FieldByName("RAZLIKA"), figures.razlika);
    rows.FieldByName("R_SUMA").SetAsCurrency(figures.r_suma);
    SetAmount(rows.FieldByName("CALC_OST"), figures.calc_ost);
    rows.FieldByName("SUM_PAR").SetAsCurrency(figures.sum_par);
    rows.FieldByName("SUM_SMETKA").SetAsCurrency(figures.sum_smetka);
    rows.FieldByName("PRKOR").SetAsCurrency(figures.prkor);
    rows.FieldByName("DOBAVENI").SetAsCurrency(figures.dobaveni);
    rows.Post();
  }
  return std::nullopt;
}

void TSavedReport::FillSummaries() {
  const TXmlNode& root = document_.Root();
  // Describes how one summary element maps to one table, so that a single loop fills all three.
  // The balance columns are common to them and differ only in the field prefix.
  struct TSection {
    const char* element;
    TMemoryDataSet* table;
    std::vector<std::pair<const char*, const char*>> texts;    // field, attribute
    std::vector<std::pair<const char*, const char*>> amounts;  // field, attribute
    const char* balance_prefix;
  };
  const TSection sections[] = {
      {"TBALANCE",
       &tables_.mdCurrentRazlika,
       {{"SM_SMETKA", "smetka"}, {"SM_VAL_KOL", "value_col"}},
       {{"SUM", "sum"}, {"IZMENENIE", "IZMENENIE"}},
       "LU_"},
      {"TBALANCE2", &tables_.mdDopRazlika, {{"SM_SMETKA", "smetka"}}, {{"OBDT", "sum_dt"}, {"OBKT", "sum_kt"}}, "LU_"},
      {"TBALANCE3",
       &tables_.mdUserSmetki,
       {{"SM_SMETKA", "smetka"}, {"SMETKI_VAL_COL", "col"}},
       {{"SM_VALUE", "suma"}, {"RAZL", "razlika"}},
       ""},
  };
  for (const TSection& section : sections) {
    TMemoryDataSet& table = *section.table;
    TReportTables::Reset(table);
    const TXmlNode* element = root.FindElement(section.element);
    // A missing element leaves its table empty, since the reset has already run.
    for (std::size_t index = 0; element != nullptr && index < element->ChildCount(); ++index) {
      const TXmlNode& line = element->Child(index);
      if (!line.IsElement()) continue;
      table.Append();
      for (const auto& [field, attribute] : section.texts)
        table.FieldByName(field).SetAsString(std::string(line.Attribute(attribute)));
      for (const auto& [field, attribute] : section.amounts)
        SetAmount(table.FieldByName(field), line.Attribute(attribute));
      for (int column = 0; column < 6; ++column) {
        // An empty attribute leaves the field unset instead of writing zero.
        SetAmount(table.FieldByName(std::string(section.balance_prefix) + kBalanceNames[column]),
                  line.Attribute(kBalanceAttributes[column]));
      }
      table.Post();
    }
    // Puts the table back on its first record after the appends, so reading starts at the top.
    table.First();
  }
}

// Runs on every scroll of mdRowsR and replaces the contents of the three detail tables with the
// children of the current row. They therefore match the row only while the handler is attached and
// `loading_` is false.
void TSavedReport::RowMoved() {
  TMemoryDataSet& rows = tables_.mdRowsR;
  if (loading_ || rows.IsEmpty()) return;
  const TXmlNode* element = RowsElement();
  const int position = rows.FieldByName("ROW_ID").AsInteger();
  // The sign is tested before the cast, because a negative position would become a huge unsigned
  // index.
  if (element == nullptr || position < 0 || static_cast<std::size_t>(position) >= element->ChildCount()) return;
  const TXmlNode& row = element->Child(static_cast<std::size_t>(position));
  TMemoryDataSet& paragraphs = tables_.mdParagrafi_data;
  TMemoryDataSet& accounts = tables_.mdSmetki_data;
  TMemoryDataSet& distributions = tables_.mdRazlika_data;
  for (TMemoryDataSet* table : {&paragraphs, &accounts, &distributions}) TReportTables::Reset(*table);
  for (std::size_t index = 0; index < row.ChildCount(); ++index) {
    const TXmlNode& child = row.Child(index);
    if (child.Name() == "paragraf") {
      paragraphs.Append();
      paragraphs.FieldByName("ROW_ID").SetAsInteger(position);
      paragraphs.FieldByName("PF_SHIF").SetAsString(std::string(child.Attribute("shif")));
      paragraphs.FieldByName("PF_NAME").SetAsString(std::string(child.Attribute("name")));
      paragraphs.FieldByName("PD_VALUE").SetAsCurrency(ReportAmount(child.Attribute("value")));
      paragraphs.Post();
    } else if (child.Name() == "smetka") {
      accounts.Append();
      accounts.FieldByName("ROW_ID").SetAsInteger(position);
      accounts.FieldByName("SMETKA_SHIF").SetAsString(std::string(child.Attribute("shif")));
      accounts.FieldByName("SMETKA_NAME").SetAsString(std::string(child.Attribute("name")));
      accounts.FieldByName("SMETKI_VAL_COL").SetAsString(std::string(child.Attribute("val_col")));
      accounts.FieldByName("SMETKA_VALUE").SetAsCurrency(ReportAmount(child.Attribute("value")));
      // An empty tip stays unset. StrToInt meets no bad text here, as Load has already run
      // IntegersReadable over these attributes.
      if (!child.Attribute("tip").empty()) accounts.FieldByName("tip").SetAsInteger(StrToInt(child.Attribute("tip")));
      accounts.Post();
    } else if (child.Name() == "razlika") {
      distributions.Append();
      distributions.FieldByName("ROW_ID").SetAsInteger(position);
      // The file has one account attribute, and it feeds both this field and SM_SMETKA.
      distributions.FieldByName("LU_SMETKA").SetAsString(std::string(child.Attribute("smetka")));
      distributions.FieldByName("SM_SMETKA").SetAsString(std::string(child.Attribute("smetka")));
      distributions.FieldByName("SM_VAL_KOL").SetAsString(std::string(child.Attribute("val_col")));
      distributions.FieldByName("R_VALUE").SetAsCurrency(ReportAmount(child.Attribute("value")));
      if (!child.Attribute("tip").empty()) {
        distributions.FieldByName("tip").SetAsInteger(StrToInt(child.Attribute("tip")));
      }
      distributions.Post();
    }
  }
  // Each table is left on its first record, ready to be read from the top.
  for (TMemoryDataSet* table : {&paragraphs, &accounts, &distributions}) table->First();
}

void TSavedReport::Bind(TReportData& data, const std::string& shif) {
  // Creates the division record with an empty name, which the edit below fills with the label from
  // the file. The code comes from the caller, so only the name belongs to the saved report.
  tables_.FillDivision(shif, "");
  tables_.mdDivName.Edit();
  tables_.mdDivName.FieldByName("name").SetAsString(organisation_label_);
  tables_.mdDivName.Post();
  tables_.BindAll(data);
}

void OpenReportFile(TDataContext& context, TReportPort& port, const std::string& path,
                    const std::string& template_folder) {
  TSavedReport report;
  // Must come before Load, which writes PROFILE_NAME and PROFILE_TSTAMP into this table.
  report.Tables().ShapeProfileLike(context.ProfileData().ibdsProfile());
  if (!report.Load(path, context.Port())) return;
  // A report without rows ends here without a message.
  if (report.Tables().mdRowsR.IsEmpty()) return;
  const std::string template_path = ChooseReportTemplate(port, template_folder);
  // No template chosen: nothing is shown.
  if (template_path.empty()) return;
  const TReportTemplate report_template = TReportTemplate::Load(template_path);
  // Declared after `report`, so it is destroyed before the tables bound into it.
  TReportData data;
  const std::vector<TDivision>& division = context.Division();
  // front() needs a non-empty list, so a context without divisions gives an empty code.
  report.Bind(data, division.empty() ? std::string() : division.front().shif);
  // The audit fields come from the open context, not from the saved file.
  data.Set("frxDBDatasetAuditFields", &context.AuditFields().ibdsAuditFields());
  // The footer's organisation and program version, as the preview of the live data gives them.
  TFilledReport filled = FillReport(report_template, data, ReportUserVariables(context.Configuration()));
  // Comes after FillReport because the note is inserted into the finished HTML. A digest that
  // differs does not get this far, as Load has refused it.
  if (report.ContentSign() == TContentSign::kAbsent) AddUncoveredNote(filled);
  port.ShowReportPreview(filled);
}

void ViewReport(TDataContext& context, TReportPort& port, const std::string& template_folder) {
  std::string path;
  // When no file is chosen, nothing is loaded or shown.
  if (!port.ChooseOpenFile(kViewReportFilter, path)) return;
  OpenReportFile(context, port, path, template_folder);
}
