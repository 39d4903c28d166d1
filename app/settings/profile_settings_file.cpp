// The profile-settings file's export and loader; see profile_settings_file.h.
#include "app/settings/profile_settings_file.h"

#include <cstdint>
#include <string_view>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/parts/row_data.h"
#include "app/ports/ui_port.h"
#include "app/profiles/action_savepoint.h"
#include "app/report/save_report.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_stored_proc.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/memory_stream.h"

namespace {

// Writes the current profile, with its rows, paragraphs and accounts, into a signed XML document
// and loads such a document over the current profile. Both directions first post the datasets'
// pending edits and then work by SQL on the database's transaction, so the statements meet what
// the dialog shows. The export walks from the profile to its rows and from each row to its
// details; the loader updates the profile, deletes its rows and builds them anew, each row before
// its details. The helpers use CurrentProfile() unchecked, so the entry points test it first.
constexpr std::string_view kRowsSql =
    "select row_id, row_number, row_name, den_add_smetki, rest_calc_alg, difference_calc_alg "
    "from \"ROWS\" where profile_id = :profile_id order by row_number, row_id";
// AddRowDetails reads these columns by position, so their order here must match its Field numbers.
// The last sort key, pf_id, settles equal codes, so that repeated exports list them alike.
constexpr std::string_view kParagraphsSql =
    "select pf_shif, pf_name, pf_address, pf_sign from paragraf where row_id = :row_id "
    "order by pf_shif, pf_id";
// The left join keeps an account that has no chart entry; its code and name then come as NULL and
// are written as empty texts.
constexpr std::string_view kAccountsSql =
    "select sm.sm_smetka, sm.sm_smetka_name, s.smetki__address, s.smetki_val_col, "
    "s.smetki_sign, s.smetki_id_control, s.smetki_user "
    "from smetki s left join smetkoplan sm on sm.sm_id = s.sm_id where s.row_id = :row_id "
    "order by sm.sm_smetka, s.smetki_id";

// ROWS is a reserved word in Firebird, so the table's name has to stay quoted.
constexpr std::string_view kDeleteRowsSql = "delete from \"ROWS\" where profile_id = :profile_id";
constexpr std::string_view kInsertParagraphSql =
    "insert into paragraf (pf_shif, pf_name, pf_address, row_id) "
    "values (:pf_shif, :pf_name, :pf_address, :row_id)";
// Several entries may differ only in letter case, such as "501a" and "501A"; the one with the
// lowest sm_id is taken.
constexpr std::string_view kFindChartEntrySql =
    "select first 1 sm_id from smetkoplan where upper(sm_smetka) = upper(:smetka) order by sm_id";
// RETURNING hands back the new key as a result field, so ChartEntry reads it just as it reads the
// key of a found entry.
constexpr std::string_view kInsertChartEntrySql =
    "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) "
    "values (:smetka, :name, :val_col) returning sm_id";
constexpr std::string_view kInsertAccountSql =
    "insert into smetki (sm_id, smetki__address, smetki_val_col, row_id, smetki_sign) "
    "values (:sm_id, :address, :val_col, :row_id, :sign)";

// A column as the file writes it: WIN1251 text or decimal digits, empty for
// NULL; `when_null` stands for NULL where the file wants a flag.
std::string FileText(const TFbValue& value, const char* when_null = "") {
  // Only NULL is replaced by `when_null`; a stored empty text stays empty even where the default
  // is "0".
  return value.IsNull() ? std::string(when_null) : value.AsString();
}

// An edit in which nothing changed stays pending: posting it writes the
// record again, and the settings dialog, which counts the writes made since
// it opened, would then ask to drop changes there are none of.
void PostChangedEdit(TDataSet& dataset) {
  if (IsEditing(dataset) && dataset.Modified()) dataset.Post();
}

// The rows are posted before the paragraphs and accounts, which refer to them by row_id.
void PostDialogEdits(TPartsContext& context) {
  PostChangedEdit(context.ProfileData().ibdsProfile());
  PostChangedEdit(context.RowData().ibdsRows());
  PostChangedEdit(context.RowData().ibdsParagrafi());
  PostChangedEdit(context.RowData().ibdsSmetki());
}

// Builds one SELECT from kProfileFileAttributes, so result column n belongs to attribute n. Only
// the constant names are joined into the text; the profile's id goes in as a parameter.
void AddRootAttributes(TDatabaseContext& database, TCurrentContext& current, TXmlNode& root) {
  std::string sql = "select ";
  for (const char* name : kProfileFileAttributes) {
    // "select " has 7 characters, so a longer text already holds a name and needs a comma before
    // the next one.
    if (sql.size() > 7) sql += ", ";
    sql += name;
  }
  sql += " from PROFILE where PROFILE_ID = :profile_id";
  TFbStatement query(database.Transaction());
  query.SetSQL(sql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  query.ExecQuery();
  for (std::size_t column = 0; column < kProfileFileAttributes.size(); ++column) {
    // If the query finds no record, each attribute is still added with an empty text, which keeps
    // the root's attribute list complete.
    root.AddAttribute(kProfileFileAttributes[column],
                      query.Eof() ? std::string() : FileText(query.Field(static_cast<int>(column))));
  }
  query.Close();
}

// Runs both detail queries through one statement, closing it before it gets the second text.
// Paragraphs therefore stand before accounts in the row, whatever order they were entered in.
void AddRowDetails(TFbTransaction& transaction, std::int64_t row_id, TXmlNode& row) {
  TFbStatement query(transaction);
  query.SetSQL(kParagraphsSql);
  query.ParamByName("row_id").SetInteger(row_id);
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    TXmlNode& paragraph = row.AddElement("paragraf");
    paragraph.AddAttribute("shif", TrimText(FileText(query.Field(0))));
    paragraph.AddAttribute("name", FileText(query.Field(1)));
    paragraph.AddAttribute("address", FileText(query.Field(2)));
    paragraph.AddAttribute("sign", FileText(query.Field(3)));
  }
  query.Close();
  query.SetSQL(kAccountsSql);
  query.ParamByName("row_id").SetInteger(row_id);
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    TXmlNode& account = row.AddElement("smetka");
    account.AddAttribute("shif", FileText(query.Field(0)));
    account.AddAttribute("name", FileText(query.Field(1)));
    account.AddAttribute("address", FileText(query.Field(2)));
    account.AddAttribute("value_col", FileText(query.Field(3)));
    account.AddAttribute("sign", FileText(query.Field(4)));
    account.AddAttribute("smetki_id", FileText(query.Field(5)));
    account.AddAttribute("smetki_user", FileText(query.Field(6), "0"));
  }
  query.Close();
}

// The row query stays open while AddRowDetails reads each row's details, which is why that method
// has a statement of its own.
void AddRows(TDatabaseContext& database, TCurrentContext& current, TXmlNode& root) {
  TXmlNode& rows = root.AddElement("rows");
  TFbStatement query(database.Transaction());
  query.SetSQL(kRowsSql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    TXmlNode& row = rows.AddElement("row");
    row.AddAttribute("number", FileText(query.Field(1)));
    row.AddAttribute("name", FileText(query.Field(2)));
    row.AddAttribute("den_add_smetki", FileText(query.Field(3), "0"));
    row.AddAttribute("rest_calc_alg", FileText(query.Field(4)));
    row.AddAttribute("difference_calc_alg", FileText(query.Field(5)));
    // The row's id only finds the details and is not written to the file; a loaded row gets a new
    // one from AddRow.
    AddRowDetails(database.Transaction(), query.Field(0).AsInt64(), row);
  }
  query.Close();
}

// ---- Loading ----

void SetTextParam(TFbValue& param, std::string_view text) {
  // NULL instead of an empty text lets an integer column be cleared, where the server would refuse
  // '' as a number.
  if (text.empty()) {
    param.Clear();
  } else {
    param.SetString(text);
  }
}

// Sets the columns in one UPDATE whose text is built from kLoadedProfileAttributes, giving
// "B3_SHEET = :B3_SHEET, B3_PARAGRAF_COL = :B3_PARAGRAF_COL" and so on. One name serves as column,
// parameter and attribute.
void LoadProfileColumns(TDatabaseContext& database, TCurrentContext& current, const TXmlNode& root) {
  std::string sql = "update PROFILE set ";
  for (const char* name : kLoadedProfileAttributes) {
    // The text ends in a blank only right after "set ", so the first assignment gets no comma and
    // each later one does.
    if (sql.back() != ' ') sql += ", ";
    sql += std::string(name) + " = :" + name;
  }
  sql += " where PROFILE_ID = :profile_key";
  TFbStatement update(database.Transaction());
  update.SetSQL(sql);
  // An integer column gets the text, so the server refuses one that is no
  // number with its conversion error.
  for (const char* name : kLoadedProfileAttributes) {
    // The export writes b3_sheet while this list asks for B3_SHEET, so the attribute lookup has to
    // ignore letter case.
    SetTextParam(update.ParamByName(name), root.Attribute(name));
  }
  update.ParamByName("profile_key").SetInteger(current.CurrentProfile()->id);
  update.ExecQuery();
  update.Close();
}

// Adds the row through PROC_ADD_ROW and returns the id the procedure reports, which the row's
// paragraphs and accounts are then stored under.
std::int64_t AddRow(TDatabaseContext& database, TCurrentContext& current, const TXmlNode& row) {
  TFbStoredProc& procedure = database.StoredProc();
  procedure.SetStoredProcName("PROC_ADD_ROW");
  // The procedure object belongs to the database context and is used again for each row, so the
  // parameters are cleared before they are set.
  procedure.ClearParams();
  procedure.ParamByName("number").SetString(row.Attribute("number"));
  procedure.ParamByName("name").SetString(row.Attribute("name"));
  procedure.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  procedure.ExecProc();
  return procedure.OutputByName("id").AsInt64();
}

// Finds the chart entry by its code or inserts it. An entry that exists keeps its own name and
// column, whatever the file says. If a new code occurs twice in the file, the first account
// inserts the entry and the second finds it. The statement comes back closed but with its text
// replaced, so the caller must set its own afterwards.
std::int64_t ChartEntry(TFbStatement& sql, const TXmlNode& account) {
  sql.SetSQL(kFindChartEntrySql);
  sql.ParamByName("smetka").SetString(account.Attribute("shif"));
  sql.ExecQuery();
  if (!sql.Eof()) {
    // The key is copied out before Close, which ends the result it is read from.
    const std::int64_t sm_id = sql.Field(0).AsInt64();
    sql.Close();
    return sm_id;
  }
  sql.Close();
  sql.SetSQL(kInsertChartEntrySql);
  sql.ParamByName("smetka").SetString(account.Attribute("shif"));
  sql.ParamByName("name").SetString(account.Attribute("name"));
  sql.ParamByName("val_col").SetString(account.Attribute("value_col"));
  sql.ExecQuery();
  const std::int64_t sm_id = sql.Field(0).AsInt64();
  sql.Close();
  return sm_id;
}

// Stores the row's children in file order under `row_id`, which must come from AddRow. Children of
// other names, and text between the elements, are passed over.
void AddRowDetails(TFbStatement& sql, std::int64_t row_id, const TXmlNode& row) {
  for (std::size_t child_idx = 0; child_idx < row.ChildCount(); ++child_idx) {
    const TXmlNode& child = row.Child(child_idx);
    if (child.Name() == "paragraf") {
      sql.SetSQL(kInsertParagraphSql);
      sql.ParamByName("pf_shif").SetString(child.Attribute("shif"));
      sql.ParamByName("pf_name").SetString(child.Attribute("name"));
      sql.ParamByName("pf_address").SetString(child.Attribute("address"));
      sql.ParamByName("row_id").SetInteger(row_id);
      sql.ExecQuery();
      sql.Close();
    } else if (child.Name() == "smetka") {
      // This must come before the account's SetSQL, since ChartEntry puts its own texts into the
      // same statement.
      const std::int64_t sm_id = ChartEntry(sql, child);
      sql.SetSQL(kInsertAccountSql);
      sql.ParamByName("sm_id").SetInteger(sm_id);
      sql.ParamByName("address").SetString(child.Attribute("address"));
      sql.ParamByName("val_col").SetString(child.Attribute("value_col"));
      sql.ParamByName("row_id").SetInteger(row_id);
      sql.ParamByName("sign").SetString(child.Attribute("sign"));
      sql.ExecQuery();
      sql.Close();
    }
  }
}

// Replaces the profile's rows by those of the file. The delete has to come first: it goes by
// profile_id and would take the new rows too. An element without children leaves the profile with
// no rows.
void LoadRows(TDatabaseContext& database, TCurrentContext& current, const TXmlNode& rows) {
  TFbStatement sql(database.Transaction());
  sql.SetSQL(kDeleteRowsSql);
  sql.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  sql.ExecQuery();
  sql.Close();
  for (std::size_t row_idx = 0; row_idx < rows.ChildCount(); ++row_idx) {
    const TXmlNode& row = rows.Child(row_idx);
    // Text nodes, such as the line breaks of an indented file, are no rows. The element's name is
    // not compared.
    if (!row.IsElement()) continue;
    // The argument AddRow is evaluated before the call, so the row exists when its details are
    // inserted.
    AddRowDetails(sql, AddRow(database, current, row), row);
  }
}

// The root's first child element: the rows.
const TXmlNode* RowsElement(const TXmlDocument& document) {
  // The pointer returned at the end leads into `document`, which must outlive its use.
  if (!document.HasRoot()) return nullptr;
  const TXmlNode& root = document.Root();
  for (std::size_t child_idx = 0; child_idx < root.ChildCount(); ++child_idx) {
    if (root.Child(child_idx).IsElement()) return &root.Child(child_idx);
  }
  return nullptr;
}

}  // namespace

// Needs a current profile. Clearing first lets the caller pass a document that was used before.
void BuildProfileSettingsDocument(TDatabaseContext& database, TCurrentContext& current, TXmlDocument& document) {
  document.Clear();
  document.SetDeclarationAttribute("encoding", "Windows-1251");
  TXmlNode& root = document.SetRoot("profile");
  AddRootAttributes(database, current, root);
  AddRows(database, current, root);
  // The digest is taken before the sign element exists.
  const std::string sign = CalcProfileSign(document);
  root.AddElement("sign").SetText(sign);
}

// The one context object serves as the parts, the database and the current-profile context of the
// helpers. Edits are posted before the save dialog opens, so they stay posted when the person
// cancels.
void SaveProfileSettings(TDataContext& context, TProfileSettingsFilePort& ui) {
  if (!context.CurrentProfile()) return;
  PostDialogEdits(context);
  TXmlDocument document(TXmlEscaping::kEntities);
  BuildProfileSettingsDocument(context, context, document);
  std::string file_name = kProposedProfileSettingsFile;
  if (!ui.ChooseSaveFile(kProfileSettingsFileFilter, file_name)) return;
  WriteReportFile(document, file_name);
  context.Port().ShowMessage(TMessageKind::kInformation, "Файлът „" + file_name + "“ е успешно записан.");
}

void LoadProfileSettings(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                         TProfileSettingsFilePort& ui) {
  if (!current.CurrentProfile()) return;
  std::string file_name;
  if (!ui.ChooseOpenFile(kPlainSettingsFileFilter, file_name)) return;
  TMemoryStream file;
  file.LoadFromFile(file_name);
  TXmlDocument document(TXmlEscaping::kEntities);
  // When the stream has no memory block, the view is made over an empty literal instead of a null
  // pointer.
  document.LoadFromString(std::string_view(file.Memory() ? file.Memory() : "", static_cast<std::size_t>(file.Size())));
  // `rows` points into `document`, so the document has to live until LoadRows is done.
  const TXmlNode* rows = RowsElement(document);
  if (!rows) throw EProfileSettingsFileError(kInvalidSettingsFileMessage);

  // Posting before the savepoint keeps the person's own edits if the load is rolled back. Posted
  // after the load, they would write old values over the loaded ones.
  PostDialogEdits(parts);
  // One savepoint spans the profile's columns and its rows, so a row that fails also takes back
  // the column update.
  RunUnderSavepoint(database, [&] {
    LoadProfileColumns(database, current, document.Root());
    LoadRows(database, current, *rows);
  });
  // Not committed: the profile-settings dialog keeps or drops it.
  current.ReopenCurrentProfile();
}
