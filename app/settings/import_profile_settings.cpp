// A new profile from a profile-settings file; see import_profile_settings.h.
#include "app/settings/import_profile_settings.h"

#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/data/data_context.h"
#include "app/parts/period_data.h"
#include "app/data/profile_session.h"
#include "app/ports/read_data_port.h"
#include "app/parts/shared_statement.h"
#include "app/ports/ui_port.h"
#include "app/profiles/action_savepoint.h"
#include "app/settings/profile_settings_file.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_stored_proc.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/memory_stream.h"
#include "platform/io/scope_guard.h"
#include "platform/io/stream.h"
#include "platform/io/whole_file.h"
#include "platform/text/codepage.h"
#include "platform/text/text_case.h"
#include "platform/text/text_format.h"

namespace {

// Turns a compressed, signed XML settings file into a stored profile with its rows, paragraphs and
// accounts. ImportProfileSettings inflates and parses the file and checks its sign, numbers and
// name before it changes a table, then deletes, inserts and adds the rows under one savepoint. Ids
// flow downwards: the profile's key goes into AddRow, and the row id that returns goes into the
// row's paragraphs and accounts. The helpers work through shared statements and the context's
// stored procedure object, so each binds and runs its SQL before the next is prepared.
// FinishProfileImport has to follow, since the import commits nothing.
constexpr std::string_view kFindProfileSql = "select profile_id from profile p where p.profile_name=:profile_name";
constexpr std::string_view kDeleteProfileSql = "delete from profile where profile_name=:profile_name";
constexpr std::string_view kInsertParagraphSql =
    "insert into paragraf  (pf_shif, pf_name, pf_address, row_id,pf_sign) "
    "values (:pf_shif, :pf_name, :pf_address, :row_id, :pf_sign)";
// Two parameters are named unlike their columns: val_col fills smetki_val_col, and smetki_id fills
// smetki_id_control. AddAccount binds by the parameter names, so a rename has to be made in both
// places.
constexpr std::string_view kInsertAccountSql =
    "insert into smetki (sm_id, smetki__address,smetki_val_col, row_id, "
    "smetki_sign,smetki_id_control,smetki_user) values (:sm_id, :smetki__address,:val_col, "
    ":row_id, :smetki_sign,:smetki_id,:smetki_user)";

// The inserted columns, each from the root attribute of its name.
constexpr std::array<const char*, 35> kInsertedColumns = {
    "profile_name",       "b3_sheet",         "b3_paragraf_col",     "b3_subparagraf_col", "b3_value_col",
    "b3_name_col",        "b3_subname_col",   "b3_rec_count",        "balance_sheet",      "balance_smetka_col",
    "balance_nsdt_col",   "balance_nskt_col", "balance_obdt_col",    "balance_obkt_col",   "balance_ksdt_col",
    "balance_kskt_col",   "balance_name_col", "balance_rec_count",   "balance_rec_begin",  "balance_rec_end",
    "balance_round",      "profile_tstamp",   "B3_ROW_PRIHOD_BEGIN", "B3_ROW_PRIHOD_END",  "B3_ROW_TRANS_BEGIN",
    "B3_ROW_TRANS_END",   "B3_ROW_FIN_BEGIN", "B3_ROW_FIN_END",      "B3_ROW_RAZH_BEGIN",  "B3_ROW_RAZH_END",
    "READ_DATA_FROM_DBF", "PARAGRAF_TYPE",    "B3_DATA_TYPE",        "BALANCE_DATA_TYPE",  "B3_RPAR_MARKER",
};

// The integer columns among them: an empty text stores NULL there.
constexpr std::array<std::string_view, 12> kIntegerColumns = {
    "B3_REC_COUNT",        "BALANCE_REC_COUNT", "BALANCE_REC_BEGIN",  "BALANCE_REC_END",
    "B3_ROW_PRIHOD_BEGIN", "B3_ROW_PRIHOD_END", "B3_ROW_TRANS_BEGIN", "B3_ROW_TRANS_END",
    "B3_ROW_FIN_BEGIN",    "B3_ROW_FIN_END",    "B3_ROW_RAZH_BEGIN",  "B3_ROW_RAZH_END",
};

// A text to store where the file gives an empty one or none.
struct TColumnDefault {
  std::string_view column;
  const char* value;
};
// InsertProfile applies these before its NULL test: an empty BALANCE_REC_BEGIN stores 14, while an
// empty BALANCE_REC_COUNT, which has no entry here, stores NULL.
constexpr TColumnDefault kColumnDefaults[] = {
    {"BALANCE_REC_BEGIN", "14"},
    {"BALANCE_REC_END", "721"},
    {"B3_DATA_TYPE", "B3"},
    {"BALANCE_DATA_TYPE", "BALANCEMAKET"},
};

// Letter case has to be ignored because the two tables differ in it: b3_rec_count in
// kInsertedColumns must match B3_REC_COUNT in kIntegerColumns.
bool IsIntegerColumn(std::string_view column) {
  for (std::string_view integer : kIntegerColumns) {
    if (SameText(integer, column)) return true;
  }
  return false;
}

// Takes `step` over every row element of the root's "rows" elements, in
// their order, up to the first step that returns false; false then.
bool EveryRow(const TXmlNode& root, const std::function<bool(const TXmlNode& row)>& step) {
  // Several "rows" elements are walked as if they were one list, and a root without any gives
  // true, so a profile with no rows is accepted.
  for (std::size_t rows_idx = 0; rows_idx < root.ChildCount(); ++rows_idx) {
    const TXmlNode& rows = root.Child(rows_idx);
    if (rows.Name() != "rows") continue;
    for (std::size_t row_idx = 0; row_idx < rows.ChildCount(); ++row_idx) {
      const TXmlNode& row = rows.Child(row_idx);
      // Nodes that are not elements, such as text between the rows, are passed over before the
      // step is called and do not end the walk.
      if (row.IsElement() && !step(row)) return false;
    }
  }
  return true;
}

// Every integer the import stores is one: the root's integer columns (empty
// stores NULL), a row's number, an account's user mark. The program writes
// them so; one that is none was changed by hand, and storing it would end
// in the conversion's English words naming no file.
bool IntegersReadable(const TXmlNode& root) {
  // Receives the parsed numbers and is not read afterwards; what counts is whether the parse
  // succeeds.
  std::int64_t value = 0;
  for (const char* column : kInsertedColumns) {
    const std::string_view text = root.Attribute(column);
    // For B3_REC_COUNT the text "12" passes, "12a" refuses the whole file, and an empty text
    // passes because InsertProfile has a default or NULL for it.
    if (IsIntegerColumn(column) && !text.empty() && !TryStrToInt64(text, value)) return false;
  }
  int number = 0;
  return EveryRow(root, [&](const TXmlNode& row) {
    // Tested at the width of int because AddRow reads the same text with StrToInt; smetki_id and
    // the profile's integer columns are tested as 64-bit numbers.
    if (!TryStrToInt(row.Attribute("number"), number)) return false;
    for (std::size_t child_idx = 0; child_idx < row.ChildCount(); ++child_idx) {
      const TXmlNode& child = row.Child(child_idx);
      if (child.Name() != "smetka") continue;
      // An empty text gets no exemption here, unlike smetki_id below: AddAccount passes it
      // straight to StrToInt and has no NULL branch for it.
      if (!TryStrToInt(child.Attribute("smetki_user"), number)) return false;
      const std::string_view control = child.Attribute("smetki_id");
      if (!control.empty() && !TryStrToInt64(control, value)) return false;
    }
    return true;
  });
}

// Fills the caller's document in three stages: read, inflate, parse. A failure leaves by
// exception, and the caller must not use the document then.
void LoadDocument(const std::string& path, TXmlDocument& document) {
  std::vector<std::uint8_t> bytes;
  if (const int error = ReadWholeFile(path, kMaxProfileFileBytes, bytes); error != 0) {
    throw EFOpenError(path, error);
  }
  TMemoryStream packed;
  // The data pointer of an empty vector may be null, so nothing is written for an empty file and
  // the decompressor is given an empty stream.
  if (!bytes.empty()) packed.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TMemoryStream text;
  ZDecompressStream(packed, text);
  // The view needs a valid pointer even when no text came out, hence the empty literal in place of
  // a null buffer.
  document.LoadFromString(std::string_view(text.Memory() ? text.Memory() : "", static_cast<std::size_t>(text.Size())));
}

// Called twice by the import: first to learn whether the name is taken, then to fetch the key of
// the profile just inserted. It runs in the context's own transaction, so the second call sees the
// insert although it is not committed yet.
std::optional<std::int64_t> FindProfile(TDatabaseContext& context, std::string_view name) {
  TFbStatement query(context.Transaction());
  query.SetSQL(kFindProfileSql);
  query.ParamByName("profile_name").SetString(name);
  query.ExecQuery();
  std::optional<std::int64_t> key;
  // Takes the first match and ignores others. After DeleteProfiles and one insert there is a
  // single match, so the key is the new profile's.
  if (!query.Eof()) key = query.Field(0).AsInt64();
  query.Close();
  return key;
}

// Deletes by name and not by key, so duplicates of one name go together. It has to run before
// InsertProfile, or it would delete the new profile too.
void DeleteProfiles(TDatabaseContext& context, std::string_view name) {
  TFbStatement& sql = PrepareSharedSql(context, kDeleteProfileSql);
  sql.ParamByName("profile_name").SetString(name);
  RunAndClose(sql);
}

// Builds the statement from kInsertedColumns and binds from the same table, so a column added
// there reaches the column list, the parameter list and the binding at once. Texts from the file
// enter through parameters and never become part of the SQL.
void InsertProfile(TDatabaseContext& context, const TXmlNode& root) {
  std::string columns;
  std::string values;
  for (const char* column : kInsertedColumns) {
    if (!columns.empty()) {
      columns += ", ";
      values += ", ";
    }
    // After two columns the lists read "profile_name, b3_sheet" and ":profile_name, :b3_sheet";
    // both must keep the same order.
    columns += column;
    values += std::string(":") + column;
  }
  TFbStatement& sql = PrepareSharedSql(context, "insert into profile (" + columns + ") values (" + values + ")");
  for (const char* column : kInsertedColumns) {
    std::string_view text = root.Attribute(column);
    for (const TColumnDefault& fallback : kColumnDefaults) {
      // The text is no longer empty once a default is taken, so the NULL branch below is not
      // reached for that column.
      if (text.empty() && SameText(fallback.column, column)) text = fallback.value;
    }
    TFbValue& param = sql.ParamByName(column);
    if (text.empty() && IsIntegerColumn(column)) {
      // The parameter is cleared explicitly because an empty text cannot be converted to an
      // integer.
      param.Clear();
    } else {
      param.SetString(text);
    }
  }
  RunAndClose(sql);
}

// Stores one row and returns its new id, which AddRows needs for the row's children. The number is
// parsed before the procedure is touched, so a bad one throws with nothing executed for this row.
std::int64_t AddRow(TDatabaseContext& database, std::int64_t profile_id, const TXmlNode& row) {
  const int number = StrToInt(row.Attribute("number"));
  TFbStoredProc& procedure = database.StoredProc();
  procedure.SetStoredProcName("PROC_ADD_ROW");
  // AddAccount uses the stored procedure object of the same context with other parameters, so
  // those of the previous call are dropped before binding.
  procedure.ClearParams();
  procedure.ParamByName("number").SetInteger(number);
  procedure.ParamByName("name").SetString(row.Attribute("name"));
  procedure.ParamByName("profile_id").SetInteger(profile_id);
  procedure.ExecProc();
  // Copied out at once, since the next use of the procedure object replaces its outputs.
  const std::int64_t row_id = procedure.OutputByName("id").AsInt64();

  // The flag and the formulas are not parameters of PROC_ADD_ROW, so they are set by updates on
  // the new id. ROWS is a keyword in Firebird SQL, hence the quotes.
  if (row.Attribute("den_add_smetki") == "1") {
    RunAndClose(
        PrepareSharedSql(database, "update \"ROWS\" set den_add_smetki=1 where row_id=" + std::to_string(row_id)));
  }
  // A column name cannot be a parameter, so it is joined into the SQL; it comes from this fixed
  // list, and the formula text from the file is bound as val.
  for (const char* formula : {"rest_calc_alg", "difference_calc_alg"}) {
    const std::string_view value = row.Attribute(formula);
    if (value.empty()) continue;
    TFbStatement& sql = PrepareSharedSql(
        database, "update \"ROWS\" set " + std::string(formula) + "=:val where row_id=" + std::to_string(row_id));
    sql.ParamByName("val").SetString(value);
    RunAndClose(sql);
  }
  return row_id;
}

void AddParagraph(TDatabaseContext& context, std::int64_t row_id, const TXmlNode& paragraph) {
  TFbStatement& sql = PrepareSharedSql(context, kInsertParagraphSql);
  sql.ParamByName("pf_shif").SetString(paragraph.Attribute("shif"));
  sql.ParamByName("pf_name").SetString(paragraph.Attribute("name"));
  sql.ParamByName("pf_address").SetString(paragraph.Attribute("address"));
  sql.ParamByName("row_id").SetInteger(row_id);
  sql.ParamByName("pf_sign").SetString(paragraph.Attribute("sign"));
  RunAndClose(sql);
}

// Works in two steps: the procedure gives the chart entry's id, then the insert ties that entry to
// the row. The value_col attribute goes to both.
void AddAccount(TDatabaseContext& context, std::int64_t row_id, const TXmlNode& account) {
  const int user = StrToInt(account.Attribute("smetki_user"));
  TFbStoredProc& procedure = context.StoredProc();
  procedure.SetStoredProcName("PROC_ADD_SMETKA");
  procedure.ClearParams();
  procedure.ParamByName("smetka").SetString(account.Attribute("shif"));
  procedure.ParamByName("name").SetString(account.Attribute("name"));
  procedure.ParamByName("val_col").SetString(account.Attribute("value_col"));
  procedure.ExecProc();
  const std::int64_t sm_id = procedure.OutputByName("sm_id").AsInt64();

  TFbStatement& sql = PrepareSharedSql(context, kInsertAccountSql);
  sql.ParamByName("sm_id").SetInteger(sm_id);
  sql.ParamByName("smetki__address").SetString(account.Attribute("address"));
  sql.ParamByName("val_col").SetString(account.Attribute("value_col"));
  sql.ParamByName("row_id").SetInteger(row_id);
  sql.ParamByName("smetki_sign").SetString(account.Attribute("sign"));
  // Accounts made in the program have no control id, and the export writes
  // the empty text for it: the empty text is no integer, NULL is what it
  // stood for.
  const std::string_view control = account.Attribute("smetki_id");
  if (control.empty()) {
    sql.ParamByName("smetki_id").Clear();
  } else {
    sql.ParamByName("smetki_id").SetString(control);
  }
  sql.ParamByName("smetki_user").SetInteger(user);
  RunAndClose(sql);
}

// Parents come before children: the row is stored first because its id is written into each
// paragraph and account. Children of other names are skipped, and the step returns true throughout
// so that the walk reaches the last row.
void AddRows(TDatabaseContext& database, std::int64_t profile_id, const TXmlNode& root) {
  EveryRow(root, [&](const TXmlNode& row) {
    const std::int64_t row_id = AddRow(database, profile_id, row);
    for (std::size_t child_idx = 0; child_idx < row.ChildCount(); ++child_idx) {
      const TXmlNode& child = row.Child(child_idx);
      if (child.Name() == "paragraf") {
        AddParagraph(database, row_id, child);
      } else if (child.Name() == "smetka") {
        AddAccount(database, row_id, child);
      }
    }
    return true;
  });
}

// An empty text counts as blank too, because the search then finds no character at all.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

void RefuseFile(TUiPort& port) { port.ShowMessage(TMessageKind::kError, kInvalidSettingsFileMessage); }

}  // namespace

// Expects the name in UTF-8, as it is joined to UTF-8 text; the import converts it with AnsiToUtf8
// first.
std::string SameNameQuestion(const std::string& profile_name) {
  return "ВНИМАНИЕ! Вече съществува профил със същото наименование - " + profile_name +
         "\nВсички данни от текущия профил ще бъдат изтрити!\n"
         "Ако желаете да продължите, натиснете „Добре“, в противен случай натиснете „Отказ“.";
}

std::string ProfileAddedMessage(const std::string& profile_name) {
  return "Профилът „" + profile_name + "“ е успешно добавен.";
}

std::string SettingsFileChangedMessage(const std::string& path) {
  return "Файлът с настройки „" + path + "“ е повреден или е променен след записа си и не може да бъде зареден.";
}

bool ImportProfileSettings(TUiPort& port, TDatabaseContext& database, const std::string& path,
                           const std::string& source) {
  const std::string& shown = source.empty() ? path : source;
  TXmlDocument document(TXmlEscaping::kEntities);
  try {
    LoadDocument(path, document);
  } catch (const ECompressionError&) {
    // The compressed bytes are damaged: the same for the person as a file
    // whose sign does not match, and zlib's words would tell them nothing.
    port.ShowMessage(TMessageKind::kError, SettingsFileChangedMessage(shown));
    return false;
  }
  if (!document.HasRoot()) {
    RefuseFile(port);
    return false;
  }
  // A file without its sign vouches for nothing, as one whose sign does
  // not match: both are refused alike, before any question.
  const TXmlNode* sign = document.Root().FindElement("sign");
  // The null test must come first, as the next one reads the sign's text. The numbers are tested
  // even when the sign matches, since AddRow and AddAccount throw on a bad one.
  if (sign == nullptr || CalcProfileSign(document) != sign->Text() || !IntegersReadable(document.Root())) {
    port.ShowMessage(TMessageKind::kError, SettingsFileChangedMessage(shown));
    return false;
  }
  const TXmlNode& root = document.Root();
  // Kept in the file's own encoding for the lookup, the delete and the insert, so that the three
  // compare the same bytes; the messages get a UTF-8 copy.
  const std::string name(root.Attribute("profile_name"));
  if (IsBlank(name)) {
    RefuseFile(port);
    return false;
  }
  // Remembered for the savepoint block, where the delete runs only if the person was asked and
  // agreed.
  const bool exists = FindProfile(database, name).has_value();
  if (exists && !port.Confirm(TMessageKind::kWarning, SameNameQuestion(AnsiToUtf8(name)))) {
    return false;
  }
  RunUnderSavepoint(database, [&] {
    if (exists) DeleteProfiles(database, name);
    InsertProfile(database, root);
    const std::optional<std::int64_t> profile_id = FindProfile(database, name);
    // The insert above stored it; only a trigger of a changed database
    // could take it away.
    if (!profile_id) throw EProfileSettingsFileError(kInvalidSettingsFileMessage);
    AddRows(database, *profile_id, root);
  });
  // Reached only when the block ended without an exception, so success is not reported for a
  // profile that was rolled back.
  port.ShowMessage(TMessageKind::kInformation, ProfileAddedMessage(AnsiToUtf8(name)));
  return true;
}

void FinishProfileImport(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                         TProfileSession& session, TReadDataPort& ui) {
  std::optional<std::int64_t> period;
  // The id is copied before the commit, because the periods are opened anew below and the pointer
  // should not be relied on after that.
  if (const TPeriod* chosen = current.CurrentPeriod()) period = chosen->id;
  if (database.Transaction().InTransaction()) database.Transaction().Commit();
  ui.BeginBusy();
  // Set up right after BeginBusy, so that the two calls stay paired on each way out. The commit
  // stands before both: if it throws, the window was never made busy.
  const TScopeGuard release([&] { ui.EndBusy(); });
  database.Transaction().StartTransaction();
  // The new transaction would open the periods on the first one; the
  // person's period stays chosen.
  session.OpenPeriods();
  // Must stand between the two opening calls: the periods have to be open to be searched, and the
  // other data sets open afterwards on the period found.
  if (period) parts.PeriodData().ibdsPeriod().Locate("PERIOD_ID", TVariant(*period), {});
  session.OpenAllDatasets();
}

void AddProfileFromFile(TDataContext& context, TProfileSession& session, TReadDataPort& ui) {
  if (!context.DatabaseOpen()) return;
  // Posted before the file is chosen, so the edits are in the transaction that FinishProfileImport
  // commits. After Cancel they stay posted but are not committed here.
  context.PostPendingEdits();
  std::string path;
  if (!ui.ChooseOpenFile(kProfileSettingsFileFilter, path)) return;
  // The result is not used: a refused file also goes on to the commit and reopening. An exception
  // skips both.
  ImportProfileSettings(context.Port(), context, path);
  FinishProfileImport(context, context, context, session, ui);
}
