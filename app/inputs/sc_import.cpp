// The other accounting program's data: the copy and the opening balances;
// see sc_import.h.
#include "app/inputs/sc_import.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/data/data_context.h"
#include "app/ports/progress_dialog.h"
#include "app/ports/read_data_port.h"
#include "app/parts/shared_statement.h"
#include "app/ports/ui_port.h"
#include "app/profiles/action_savepoint.h"
#include "app/profiles/new_profile.h"
#include "dbf/table/dbf_table.h"
#include "platform/data/db_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/file_access.h"
#include "platform/text/codepage.h"
#include "platform/text/text_case.h"
#include "platform/text/text_format.h"

namespace {

// Replaces the database's copy of four DBF tables and, separately, works out opening balances per
// account from the database. ReadScData opens and checks every source before the first delete,
// keeps them open, then empties and refills the tables inside one savepoint and commits.
// TScOpeningBalances::Build never touches the DBF files: it reads accounts and postings by SQL,
// adds them up in memory and fills a memory data set for the window. The two actions therefore
// meet only in the database.
constexpr const char* kDeletes[] = {"delete from sc_sal", "delete from sc_smetplan", "delete from sc_kontir",
                                    "delete from sc_dnevnik"};

// The left join keeps accounts that have no balance, with both sums null. Build reads the columns
// by position, so their order must stay, and the sort decides which line counts as the first for a
// code.
constexpr const char* kAccountsSql =
    "select s.nomer,s.name, s.tips, sc_sal.dsum,sc_sal.ksum from sc_smetplan s left join sc_sal on "
    "s.Splan=sc_sal.Splan order by s.nomer";
// The comparison is strict: with the date 3 January 2006 a posting of 2 January counts and one of
// 3 January does not. A posting without a date fails the comparison and is left out.
constexpr const char* kPostingsSql =
    "select datav,  kontir, dnevnik,  dt ,  kt, suma from view_sc_kontir  k where k.datav<:date";

// mdOBSC's fields in their order.
constexpr int kSmetkaSize = 6;
constexpr int kNameSize = 40;
constexpr int kAmountDecimals = 4;

// A source table opened for the copy, with its fields looked up once, one
// per parameter of its insert.
struct TScSource {
  const TScCopy* copy = nullptr;
  std::unique_ptr<TDbfTable> table;
  // These point at fields of `table`. The table sits behind a unique_ptr, so moving a TScSource
  // into or within a vector leaves it in place and the pointers stay valid.
  std::vector<const TField*> fields;  // in the order of the insert's parameters
};

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// The reader's own text, for the details: the table's 8-bit bytes in it are
// its code page's.
std::string ReaderDetail(const std::exception& error) {
  const std::string_view text = error.what();
  for (const char c : text) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and the test always
    // false; hence the cast. Pure ASCII reads the same in both encodings and is returned
    // unchanged.
    if (static_cast<unsigned char>(c) >= 0x80) return AnsiToUtf8(text);
  }
  return std::string(text);
}

// The table's file in the folder, found without regard to case.
std::string FindTable(const std::string& folder, const TScCopy& copy) {
  const std::string file_name = std::string(copy.table) + ".dbf";
  const std::string path = FindFileCaseInsensitive(folder, file_name);
  if (path.empty()) throw EScDataError(kScTableMissing + Quoted(file_name) + ":\r\n" + folder);
  return path;
}

// Opens a source read-only, so the other program's files stay as they are,
// and finds every field its insert reads.
TScSource OpenSource(const std::string& folder, const TScCopy& copy, const std::vector<std::string>& params) {
  TScSource source;
  source.copy = &copy;
  const std::string path = FindTable(folder, copy);
  source.table = std::make_unique<TDbfTable>();
  source.table->SetReadOnly(true);
  // Numbers without decimals are read as integers, so a code or number that
  // lands in a text column reads "7", not "7.000000000000000".
  source.table->SetUseFloatFields(false);
  source.table->SetTableName(path);
  try {
    source.table->Open();
  } catch (const EAbort&) {
    // A header of size 0: the reader ends the open without a word.
    throw EScDataError(kScTableUnreadable + path);
  } catch (const std::exception& error) {
    throw EScDataError(kScTableUnreadable + path, ReaderDetail(error));
  }
  // Open can also come back without an exception and without an open table; that counts as
  // unreadable too.
  if (!source.table->Active()) throw EScDataError(kScTableUnreadable + path);
  // Keeping the parameters' order is what lets CopySource pair fields[i] with params[i] without
  // looking names up for each record.
  for (const std::string& param : params) {
    const TField* field = source.table->FindField(param);
    if (field == nullptr) throw EScDataError(kScFieldMissing + Quoted(LowerCase(param)) + ":\r\n" + path);
    source.fields.push_back(field);
  }
  return source;
}

// The value of a source field as the insert's parameter.
void FieldToParam(const TField& field, TFbValue& value) {
  if (field.IsNull()) {
    // The parameters are reused from record to record, so without this a null field would store
    // the previous record's value.
    value.Clear();
    return;
  }
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      value.SetInteger(field.AsLargeInt());
      return;
    case TFieldType::ftFloat:
      value.SetDouble(field.AsFloat());
      return;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      value.SetCurrency(field.AsCurrency());
      return;
    case TFieldType::ftDate:
      value.SetDate(field.AsDateTime());
      return;
    case TFieldType::ftTime:
      value.SetTime(field.AsDateTime());
      return;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      value.SetDateTime(field.AsDateTime());
      return;
    case TFieldType::ftBoolean:
      value.SetBoolean(field.AsBoolean());
      return;
    default:
      value.SetString(field.AsString());
      return;
  }
}

void CopySource(TDatabaseContext& context, TScSource& source, TProgressDialog& progress) {
  TDbfTable& table = *source.table;
  TFbStatement& insert = PrepareSharedSql(context, source.copy->insert);
  // Looked up once for the whole table; the insert must not be prepared anew while these pointers
  // are in use.
  std::vector<TFbValue*> params;
  for (const std::string& name : insert.ParamNames()) params.push_back(&insert.ParamByName(name));
  progress.SetMin(0);
  progress.SetMax(table.RecordCount());
  progress.SetText(std::string(source.copy->caption));
  progress.Show();
  int number = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    for (std::size_t i = 0; i < params.size(); ++i) FieldToParam(*source.fields[i], *params[i]);
    insert.ExecQuery();
    progress.SetPosition(++number);
  }
  insert.Close();
}

// The code as the case-blind comparison sees it.
std::string CaseKey(std::string_view code) { return AnsiUpperCase(code); }

}  // namespace

void ReadScData(TUiPort& port, TDatabaseContext& database, TReadDataPort& ui) {
  if (!database.DatabaseOpen()) return;
  std::string folder;
  // An empty folder name is treated like Cancel.
  if (!ui.ChooseFolder(folder) || folder.empty()) return;
  if (!DirectoryExists(folder)) throw EScDataError(kScFolderMissing + folder);
  folder = IncludeTrailingPathDelimiter(folder);

  // Filled completely before anything is deleted, so a table that is missing or lacks a field ends
  // the action with the database untouched.
  std::vector<TScSource> sources;
  for (const TScCopy& copy : kScCopies) {
    // Prepared here only to learn the parameter names that OpenSource must find as fields;
    // CopySource prepares the insert again to run it.
    const std::vector<std::string> params = PrepareSharedSql(database, copy.insert).ParamNames();
    sources.push_back(OpenSource(folder, copy, params));
  }
  database.Sql().Close();

  TProgressDialog progress(ui);
  // The deletes and all the copies share one savepoint: if the last table fails, the earlier
  // copies and the deletes are undone with it.
  RunUnderSavepoint(database, [&] {
    for (const char* sql : kDeletes) RunSharedSql(database, sql);
    for (TScSource& source : sources) CopySource(database, source, progress);
  });
  progress.Hide();
  // Committed before the message, so the person reads "OK" only once the new data is kept.
  database.Transaction().CommitRetaining();
  port.ShowMessage(TMessageKind::kInformation, kScDoneMessage);
}

TScOpeningBalances::TScOpeningBalances() {
  balances_.SetName("mdOBSC");
  // The order matters: Build appends its records by position and gives values for the first five
  // fields only.
  TFieldDefs& defs = balances_.FieldDefs();
  defs.Add("smetka", TFieldType::ftString, kSmetkaSize);
  defs.Add("name", TFieldType::ftString, kNameSize);
  defs.Add("type", TFieldType::ftInteger);
  defs.Add("nsdt", TFieldType::ftBCD, kAmountDecimals);
  defs.Add("nskt", TFieldType::ftBCD, kAmountDecimals);
  for (const char* name : {"obdt", "obkt", "ksdt", "kskt"}) defs.Add(name, TFieldType::ftFloat);
}

// Collects the accounts first, then adds the postings to them, and only then writes the data set.
// An account 501 with an opening debit of 100, a posting of 20 to its debit and one of 30 to its
// credit ends with nsdt 120 and, having had no opening credit, nskt 30.
void TScOpeningBalances::Build(TDatabaseContext& context) {
  struct TLine {
    TVariant smetka, name, type;
    std::optional<TCurrency> nsdt, nskt;  // empty: no value
  };
  std::vector<TLine> lines;
  // The first line of each code, exactly and case-blind.
  std::unordered_map<std::string, std::size_t> by_code;
  // Two maps because the sides compare differently. With accounts "12a" and "12A" on separate
  // lines, a debit to "12A" finds its own line, while a credit to "12A" goes to whichever of them
  // comes first.
  std::unordered_map<std::string, std::size_t> by_case_key;

  TFbStatement query(context.Transaction());
  query.SetSQL(kAccountsSql);
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    const auto amount = [&](int column) -> std::optional<TCurrency> {
      const TFbValue& value = query.Field(column);
      if (value.IsNull()) return std::nullopt;
      return value.AsCurrency();
    };
    const TFbValue& code = query.Field(0);
    TLine line;
    if (!code.IsNull()) line.smetka = code.AsString();
    if (!query.Field(1).IsNull()) line.name = query.Field(1).AsString();
    if (!query.Field(2).IsNull()) line.type = query.Field(2).AsInteger();
    line.nsdt = amount(3);
    line.nskt = amount(4);
    if (!code.IsNull()) {
      // lines.size() is the index this line gets when it is appended below. emplace does not
      // replace an existing entry, so a code on several lines keeps pointing to the first.
      by_code.emplace(code.AsString(), lines.size());
      by_case_key.emplace(CaseKey(code.AsString()), lines.size());
    }
    lines.push_back(std::move(line));
  }
  query.Close();

  query.SetSQL(kPostingsSql);
  // Prepared ahead of the execution so that the parameter can be set and the column positions
  // looked up once, outside the loop.
  query.Prepare();
  query.ParamByName("date").SetDate(EncodeDate(kScOpeningYear, kScOpeningMonth, kScOpeningDay));
  const int debit = query.FieldIndex("dt");
  const int credit = query.FieldIndex("kt");
  const int amount = query.FieldIndex("suma");
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    const TCurrency suma = query.Field(amount).AsCurrency();
    const TFbValue& debit_code = query.Field(debit);
    const TFbValue& credit_code = query.Field(credit);
    // The null test keeps a posting without a debit account from matching a line by whatever text
    // a null reads as. The two sides are independent: one may be added while the other finds no
    // line.
    if (const auto found = by_code.find(debit_code.AsString()); !debit_code.IsNull() && found != by_code.end()) {
      std::optional<TCurrency>& side = lines[found->second].nsdt;
      // An empty sum starts from zero at its first posting; one that gets none stays empty.
      side = side.value_or(TCurrency()) + suma;
    }
    if (const auto found = by_case_key.find(CaseKey(credit_code.AsString()));
        !credit_code.IsNull() && found != by_case_key.end()) {
      std::optional<TCurrency>& side = lines[found->second].nskt;
      side = side.value_or(TCurrency()) + suma;
    }
  }
  query.Close();

  if (!balances_.Active()) balances_.Open();
  // Clears what an earlier Build left, so a second call replaces the lines instead of adding to
  // them.
  balances_.EmptyTable();
  // Bound controls stay still while the lines are appended, and follow again after EnableControls.
  balances_.DisableControls();
  for (const TLine& line : lines) {
    const auto amount_value = [](const std::optional<TCurrency>& value) {
      // Absent sums are stored as null, so an account without balance or postings shows blanks and
      // not zeros.
      return value ? TVariant(*value) : TVariant::Null();
    };
    balances_.AppendRecord({line.smetka, line.name, line.type, amount_value(line.nsdt), amount_value(line.nskt)});
  }
  balances_.EnableControls();
  balances_.First();
}

void ShowScOpeningBalances(TDatabaseContext& context, TOpeningBalancesPort& port) {
  if (!context.DatabaseOpen()) return;
  // A local is enough because the port returns only after its window is closed; a port that
  // returned earlier would be left with a destroyed data set.
  TScOpeningBalances balances;
  balances.Build(context);
  port.ShowOpeningBalances(balances.mdOBSC());
}
