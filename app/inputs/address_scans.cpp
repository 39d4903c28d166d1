// The cell-address scans; see address_scans.h.
#include "app/inputs/address_scans.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/parts/row_data.h"
#include "app/parts/shared_statement.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "app/inputs/chart_of_accounts.h"
#include "app/inputs/paragraph_list_load.h"
#include "app/inputs/workbook_readers.h"
#include "app/profiles/action_savepoint.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/text_case.h"
#include "platform/workbook/workbook.h"

namespace {

constexpr std::size_t kNameSize = 50;        // PF_NAME and the candidates' name
constexpr std::size_t kShortestAccount = 4;  // characters of a trial-balance account
constexpr std::size_t kLongestAccount = 6;
// The four begin and end pairs that the select below lists last, so bound N is field 8 + N.
constexpr int kRowBoundCount = 8;

// ReadB3Layout takes these columns by position: type, kind, sheet and the five column settings are
// fields 0 to 7, and the row bounds start at field 8. A column added or moved here shifts those
// indexes.
constexpr std::string_view kB3LayoutSql =
    "select PARAGRAF_TYPE, B3_DATA_TYPE, B3_SHEET, B3_PARAGRAF_COL, B3_NAME_COL, "
    "B3_SUBPARAGRAF_COL, B3_SUBNAME_COL, B3_VALUE_COL, B3_ROW_PRIHOD_BEGIN, B3_ROW_PRIHOD_END, "
    "B3_ROW_TRANS_BEGIN, B3_ROW_TRANS_END, B3_ROW_FIN_BEGIN, B3_ROW_FIN_END, B3_ROW_RAZH_BEGIN, "
    "B3_ROW_RAZH_END from PROFILE where PROFILE_ID = :profile_id";
// Also read by position: sheet, account and name columns are fields 0 to 2, the six value columns
// 3 to 8, the row count 9.
constexpr std::string_view kBalanceLayoutSql =
    "select BALANCE_SHEET, BALANCE_SMETKA_COL, BALANCE_NAME_COL, BALANCE_NSDT_COL, "
    "BALANCE_NSKT_COL, BALANCE_OBDT_COL, BALANCE_OBKT_COL, BALANCE_KSDT_COL, BALANCE_KSKT_COL, "
    "BALANCE_REC_COUNT from PROFILE where PROFILE_ID = :profile_id";

// ibqParagrafi: the paragraphs of the profile's rows. A code is matched
// without its blanks, so it is stored by the same rule: a paragraph whose
// code was typed with a blank would be matched and then silently skipped.
constexpr std::string_view kParagraphsSql =
    "select r.row_id,r.row_number,r.row_name, p.pf_id , p.pf_address,p.pf_shif,p.pf_sign\n"
    "from \"ROWS\" r join paragraf p on r.row_id=p.row_id and r.profile_id=:profile_id\n"
    "order by r.row_number,  p.pf_address";
// Keyed by row and code, not by pf_id, so one run updates each paragraph of the row that carries
// the code, while the same code on another row keeps its own cell.
constexpr std::string_view kSetParagraphAddressSql =
    "update PARAGRAF set PF_ADDRESS = :pf_address, PF_NAME = :pf_name "
    "where ROW_ID = :row_id and trim(PF_SHIF) = :pf_shif";

// ibqSmetki: the profile's accounts that are not entered by hand.
constexpr std::string_view kAccountsSql =
    "select s.smetki_id, sm.sm_smetka smetki_smetka, s.smetki_val_col\n"
    "from  smetki s join \"ROWS\" r  on r.row_id=s.row_id and r.profile_id=:profile_id\n"
    "join smetkoplan sm on s.sm_id=sm.sm_id\n"
    "where coalesce(s.smetki_user,0)<>1\n"
    "order by r.row_number, sm.sm_smetka";
// The column name does carry two underscores.
constexpr std::string_view kSetAccountAddressSql =
    "update SMETKI set SMETKI__ADDRESS = :address where SMETKI_ID = :smetki_id";

// One row of kParagraphsSql held in memory, so that the query is closed before the choice windows
// open and the updates of PARAGRAF run. The row number and name only feed the window's caption.
struct TScannedParagraph {
  std::int64_t row_id;
  int row_number;
  std::string row_name;  // UTF-8
  std::string shif;      // UTF-8, without its blanks
};

// A store that is decided but not yet done: MatchAccounts collects these while its query on SMETKI
// is open, and GetAddressBalance runs them after that query is closed.
struct TAddressUpdate {
  std::int64_t smetki_id;
  std::string address;  // UTF-8
};

// Null becomes an empty text before FieldText sees it, so an optional setting can be tested with
// empty(), as ScanB3Sheet does with the sub-code column.
std::string Text(const TFbValue& value) { return value.IsNull() ? std::string() : FieldText(value); }

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx, so a Cyrillic letter of
// two bytes counts once: three digits and one such letter are 5 bytes but 4 characters.
std::size_t Utf8Characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// The layout, or the message that refuses the scan.
std::optional<TB3ScanLayout> ReadB3Layout(TDatabaseContext& database, TCurrentContext& current, const char*& refusal) {
  TFbStatement query(database.Transaction());
  query.SetSQL(kB3LayoutSql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  query.ExecQuery();
  // Null means that the layout can be used. The checks below run in order: a missing profile or
  // type is reported before a wrong kind, and the bounds are looked at only when both are right.
  refusal = nullptr;
  TB3ScanLayout layout;
  // Eof is tested first because a query without a row has no field to parse. The kind is then
  // empty, but the first branch below refuses before it matters.
  const std::optional<TPDataType> kind =
      query.Eof() ? std::nullopt : ParseStoredName<TPDataType>(query.Field(1).AsString());
  if (query.Eof() || query.Field(0).IsNull()) {
    refusal = kChooseParagraphTypeMessage;
  } else if (!kind || !HasParagraphCodePattern(*kind)) {
    refusal = kParagraphKindNotLoadableMessage;
  } else {
    layout.kind = *kind;
    layout.sheet = Text(query.Field(2));
    layout.code_column = Text(query.Field(3));
    layout.name_column = Text(query.Field(4));
    layout.sub_code_column = Text(query.Field(5));
    layout.sub_name_column = Text(query.Field(6));
    layout.value_column = Text(query.Field(7));
    // A bound left empty takes no part: it would start the scan at row 0.
    std::optional<int> first;
    std::optional<int> last;
    for (int bound_idx = 0; bound_idx < kRowBoundCount; ++bound_idx) {
      const TFbValue& bound = query.Field(8 + bound_idx);
      if (bound.IsNull()) continue;
      // value_or compares the first set bound with itself. Bounds 12, 40, 55 and 90 with the other
      // four null give rows 12 to 90: one span, which takes in rows 41 to 54 between the sections
      // too.
      first = std::min(first.value_or(bound.AsInteger()), bound.AsInteger());
      last = std::max(last.value_or(bound.AsInteger()), bound.AsInteger());
    }
    if (!first) refusal = kNoB3RowBoundsMessage;
    // The fallbacks 1 and 0 make an empty range. They never leave this function, since the refusal
    // set above turns the result into nullopt.
    layout.first_row = first.value_or(1);
    layout.last_row = last.value_or(0);
  }
  query.Close();
  if (refusal) return std::nullopt;
  return layout;
}

// Refuses nothing itself: without a profile row the layout stays empty, and the sheet and column
// settings are checked when ScanTrialBalanceSheet uses them.
TBalanceScanLayout ReadBalanceLayout(TDatabaseContext& database, TCurrentContext& current) {
  TFbStatement query(database.Transaction());
  query.SetSQL(kBalanceLayoutSql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  query.ExecQuery();
  TBalanceScanLayout layout;
  if (!query.Eof()) {
    layout.sheet = Text(query.Field(0));
    layout.account_column = Text(query.Field(1));
    layout.name_column = Text(query.Field(2));
    // The order is the select's, NSDT, NSKT, OBDT, OBKT, KSDT, KSKT. AddressOfColumn picks from
    // the same positions by TBAlanceCols value, so the select, this array and the enum must keep
    // one order.
    for (int column_idx = 0; column_idx < 6; ++column_idx) {
      layout.value_columns[column_idx] = Text(query.Field(3 + column_idx));
    }
    layout.row_count = Text(query.Field(9));
  }
  query.Close();
  return layout;
}

// Appends to the candidates, so the codes of a second pass follow those of the first. Both passes
// take the address from value_column: the sub-codes have their own code and name columns but no
// value column of their own.
void ScanPass(const TWorksheet& sheet, const TB3ScanLayout& layout, bool sub_codes,
              std::vector<TParagraphCandidate>& candidates) {
  const std::string& code_column = sub_codes ? layout.sub_code_column : layout.code_column;
  const std::string& name_column = sub_codes ? layout.sub_name_column : layout.name_column;
  // Rows past the sheet's last value hold nothing: the scan stops there.
  const int last_row = std::min(layout.last_row, sheet.LastRow());
  // Sheet rows count from 1, so a smaller bound is raised to 1. Bounds 5 and 400 on a sheet whose
  // last value is in row 120 read rows 5 to 120; a first bound beyond the last row reads nothing.
  for (int row = std::max(layout.first_row, 1); row <= last_row; ++row) {
    const std::string row_text = std::to_string(row);
    std::string code = ParagraphCodeOfCell(sheet.CellText(code_column + row_text), layout.kind, sub_codes);
    // An empty code must not become a candidate: it would equal the code of a paragraph whose
    // PF_SHIF is null or blank, which ReadParagraphs also turns into an empty text.
    if (code.empty()) continue;
    // The address is only put together, such as "F17" for value column F and row 17; the amount in
    // that cell is not read here.
    candidates.push_back(
        {std::move(code), layout.value_column + row_text, CutUtf8(sheet.CellText(name_column + row_text), kNameSize)});
  }
}

std::vector<TScannedParagraph> ReadParagraphs(TDatabaseContext& database, TCurrentContext& current) {
  std::vector<TScannedParagraph> paragraphs;
  TFbStatement query(database.Transaction());
  query.SetSQL(kParagraphsSql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    paragraphs.push_back({query.FieldByName("ROW_ID").AsInt64(), query.FieldByName("ROW_NUMBER").AsInteger(),
                          Text(query.FieldByName("ROW_NAME")), TrimText(Text(query.FieldByName("PF_SHIF")))});
  }
  query.Close();
  return paragraphs;
}

// Borrows the shared ibqSmetkiList instead of running a query of its own. It is closed before the
// parameter changes so that Open runs it for this row, and it is left closed afterwards.
std::vector<TRowAccount> RowAccounts(TPartsContext& context, std::int64_t row_id) {
  TFbQuery& list = context.RowData().ibqSmetkiList();
  list.Close();
  list.ParamByName("ROW_ID").SetAsLargeInt(row_id);
  list.Open();
  std::vector<TRowAccount> accounts;
  for (; !list.Eof(); list.Next()) {
    accounts.push_back({FieldText(list.FieldByName("SM_SMETKA")), FieldText(list.FieldByName("SM_SMETKA_NAME")),
                        FieldText(list.FieldByName("SMETKI_VAL_COL")), FieldText(list.FieldByName("SMETKI_SIGN"))});
  }
  list.Close();
  return accounts;
}

// All four parameters are set on each call because the statement is shared between calls, so
// nothing is carried over from the paragraph before.
void SetParagraphAddress(TDatabaseContext& context, std::int64_t row_id, const TParagraphCandidate& candidate) {
  TFbStatement& sql = PrepareSharedSql(context, kSetParagraphAddressSql);
  SetParamText(sql.ParamByName("pf_address"), candidate.address);
  SetParamText(sql.ParamByName("pf_name"), candidate.name);
  sql.ParamByName("row_id").SetInteger(row_id);
  // The candidate's code can serve as the key because it was chosen for being equal to the
  // paragraph's trimmed code.
  SetParamText(sql.ParamByName("pf_shif"), candidate.shif);
  RunAndClose(sql);
}

// Reduces a code to what its different writings share: "01-01" and "0101" both give "0101".
std::string CodeDigits(std::string_view code) {
  std::string digits;
  for (char c : code) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// Digits as 0, the rest as it stands: "01-01" and "20-00" are one form.
std::string CodeForm(std::string_view code) {
  std::string form(code);
  // Working byte by byte is enough, since no byte of a multi-byte UTF-8 character falls between
  // '0' and '9'. The length stays, so "0101" becomes "0000" and "01-01" becomes "00-00", which
  // differ.
  for (char& c : form) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return form;
}

// When the profile writes its codes in another form than the sheet ("0101"
// against "01-01"), the list of the missing alone does not say why every
// code is missing: a line that names both forms, with a code of the sheet
// that has the same digits where there is one. Empty when the forms agree.
std::string CodeFormLine(const std::vector<std::string>& missing_codes,
                         const std::vector<TParagraphCandidate>& candidates) {
  // Without candidates there is no writing of the sheet to quote, and the front() below needs at
  // least one.
  if (candidates.empty()) return {};
  // The best example is the same code in both writings, so all missing codes are tried for one
  // before the weaker fallback: "0101" and "01-01" have equal digits but different forms, and that
  // pair is quoted.
  for (const std::string& code : missing_codes) {
    for (const TParagraphCandidate& candidate : candidates) {
      if (CodeForm(candidate.shif) != CodeForm(code) && CodeDigits(candidate.shif) == CodeDigits(code)) {
        return CodeFormText(code, candidate.shif);
      }
    }
  }
  // The fallback looks for a form that the sheet does not use at all. With only "01-01" on the
  // sheet, a missing "0203" has such a form and is quoted against the first candidate, while a
  // missing "02-03" is passed over as merely absent.
  for (const std::string& code : missing_codes) {
    const bool form_on_sheet =
        std::any_of(candidates.begin(), candidates.end(),
                    [&](const TParagraphCandidate& candidate) { return CodeForm(candidate.shif) == CodeForm(code); });
    if (!form_on_sheet) return CodeFormText(code, candidates.front().shif);
  }
  return {};
}

// Stores paragraph by paragraph, with choice windows in between, so it relies on the caller's
// savepoint to undo the earlier ones when a later window or update raises.
void SetParagraphAddresses(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                           TAddressScanPort& ui, const std::vector<TParagraphCandidate>& candidates) {
  // Entry 0 is the header. That is why a size above 1 means that something is missing, and why the
  // codes start at begin() + 1.
  std::vector<std::string> missing{kMissingParagraphsHeader};
  std::vector<TParagraphCandidate> matches;  // mdParagrafAddress1
  for (const TScannedParagraph& paragraph : ReadParagraphs(database, current)) {
    matches.clear();
    for (const TParagraphCandidate& candidate : candidates) {
      // An exact comparison: "0101" does not match "01-01", which CodeFormLine explains
      // afterwards. A paragraph with a blank code matches nothing, because no candidate has an
      // empty code.
      if (candidate.shif == paragraph.shif) matches.push_back(candidate);
    }
    if (matches.empty()) {
      missing.push_back(paragraph.shif);
      continue;
    }
    // A single match is taken without a question.
    std::size_t chosen = 0;
    if (matches.size() > 1) {
      TParagraphChoice choice;
      choice.caption =
          std::string(kChooseParagraphCaption) + std::to_string(paragraph.row_number) + "(" + paragraph.row_name + ")";
      // The window gets the matches in the same order, so the index it returns fits this list as
      // well.
      choice.candidates = matches;
      choice.accounts = RowAccounts(parts, paragraph.row_id);
      // An index past the end is brought back to the last match: with 3 matches, 7 becomes 2. The
      // subtraction cannot wrap, since there are at least two matches here.
      chosen = std::min(ui.ChooseParagraph(choice), matches.size() - 1);
    }
    SetParagraphAddress(database, paragraph.row_id, matches[chosen]);
  }
  if (missing.size() > 1) {
    // The header is left out, as it would otherwise be compared as if it were a code.
    const std::string form = CodeFormLine({missing.begin() + 1, missing.end()}, candidates);
    if (!form.empty()) {
      missing.emplace_back();
      missing.push_back(form);
    }
    ui.ShowMissing(missing);
  }
}

// The candidate's cell for a value column, empty for a column that is none
// of the six.
std::string AddressOfColumn(const TAccountCandidate& candidate, std::string_view value_column) {
  const std::optional<TBAlanceCols> column = ParseStoredName<TBAlanceCols>(value_column);
  if (!column) return {};
  // For KSDT this is the fifth entry: with value column G and the account in row 12, the result is
  // "G12".
  return candidate.addresses[static_cast<std::size_t>(*column)];
}

std::vector<TAddressUpdate> MatchAccounts(TDatabaseContext& database, TCurrentContext& current,
                                          const std::vector<TAccountCandidate>& candidates,
                                          std::vector<std::string>& missing) {
  // The candidates' codes upper-cased once, in the accounts' code page.
  std::vector<std::string> keys;
  // keys[i] belongs to candidates[i]. The position found in the one is used as the index into the
  // other, so no candidate may be skipped while the keys are built.
  keys.reserve(candidates.size());
  for (const TAccountCandidate& candidate : candidates) {
    keys.push_back(AnsiUpperCase(Utf8ToStored(candidate.smetka)));
  }
  std::vector<TAddressUpdate> updates;
  TFbStatement query(database.Transaction());
  query.SetSQL(kAccountsSql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    const std::string code = query.FieldByName("SMETKI_SMETKA").AsString();  // WIN1251
    // The search stops at the first equal key, so for a code that stands in several rows the
    // topmost row is taken without a question, unlike the paragraphs. Nothing is trimmed here:
    // "4010" and "4010 " are different codes.
    const auto found = std::find(keys.begin(), keys.end(), AnsiUpperCase(code));
    if (found == keys.end()) {
      missing.push_back(StoredToUtf8(code));
      continue;
    }
    const TAccountCandidate& candidate = candidates[static_cast<std::size_t>(found - keys.begin())];
    // An account that has a candidate but a value column outside the six is not missing: it still
    // gets an update, with an empty address.
    updates.push_back({query.FieldByName("SMETKI_ID").AsInt64(),
                       AddressOfColumn(candidate, query.FieldByName("SMETKI_VAL_COL").AsString())});
  }
  query.Close();
  return updates;
}

}  // namespace

// The order of the arguments matters: both are plain texts, so swapping them would compile and
// tell the user the reverse.
std::string CodeFormText(std::string_view profile_code, std::string_view sheet_code) {
  return "Шифрите в профила са изписани като „" + std::string(profile_code) + "“, а в касовия отчет като „" +
         std::string(sheet_code) + "“; изписването трябва да е еднакво.";
}

std::vector<TParagraphCandidate> ScanB3Sheet(const TB3ScanLayout& layout, const std::string& file_name) {
  // Has to stay alive for the whole scan, since the sheet below is a reference into the workbook.
  const std::unique_ptr<TWorkbook> workbook = OpenWorkbook(file_name, kInvalidB3FileMessage);
  const TWorksheet& sheet = FindSheet(*workbook, layout.sheet, file_name, kInvalidB3FileMessage);
  std::vector<TParagraphCandidate> candidates;
  ScanPass(sheet, layout, false, candidates);
  // Without this test the second pass would ask for cells by a bare row number, such as "17",
  // because there would be no column letters before it.
  if (!layout.sub_code_column.empty()) ScanPass(sheet, layout, true, candidates);
  return candidates;
}

std::vector<TAccountCandidate> ScanTrialBalanceSheet(const TBalanceScanLayout& layout, const std::string& file_name) {
  const std::unique_ptr<TWorkbook> workbook = OpenWorkbook(file_name, kInvalidBalanceFileMessage);
  const TWorksheet& sheet = FindSheet(*workbook, layout.sheet, file_name, kInvalidBalanceFileMessage);
  // Checked once before the loop, because each cell address below is built from these settings and
  // a row number.
  CheckColumnSetting(sheet, layout.account_column, kAccountColumnSetting, file_name);
  CheckColumnSetting(sheet, layout.name_column, kNameColumnSetting, file_name);
  std::vector<TAccountCandidate> candidates;
  // The setting limits sheet rows, not accounts: 200 reads rows 1 to 200, or fewer when the sheet
  // ends earlier, and an empty setting or 0 reads the sheet to its last row.
  const int last_row = BalanceRowsToRead(layout.row_count, sheet);
  for (int row = 1; row <= last_row; ++row) {
    const std::string row_text = std::to_string(row);
    std::string account = sheet.CellText(layout.account_column + row_text);
    const std::size_t length = Utf8Characters(account);
    // The length alone decides: "40" and "4010001" are passed over, "4010" and "401001" are kept.
    // A heading of five letters is kept too, but it matters only if an account's code equals it.
    if (length < kShortestAccount || length > kLongestAccount) continue;
    TAccountCandidate candidate;
    candidate.smetka = std::move(account);
    for (int column_idx = 0; column_idx < 6; ++column_idx) {
      candidate.addresses[column_idx] = layout.value_columns[column_idx] + row_text;
    }
    candidate.name = CutUtf8(sheet.CellText(layout.name_column + row_text), kNameSize);
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

void GetAddressB3(TDataContext& context, TAddressScanPort& ui) {
  // The layout and paragraph queries dereference CurrentProfile(), so nothing below may run
  // without one.
  if (!context.CurrentProfile()) return;
  // Layout settings still being edited have to be in the database before ReadB3Layout selects
  // them, and no paragraph edit may be open when the updates and the reopening come.
  PostPendingEdit(context.ProfileData().ibdsProfile());
  PostPendingEdit(context.RowData().ibdsParagrafi());
  const char* refusal = nullptr;
  const std::optional<TB3ScanLayout> layout = ReadB3Layout(context, context, refusal);
  if (!layout) {
    context.Port().ShowMessage(TMessageKind::kError, refusal);
    return;
  }
  std::string file_name;
  if (!ui.ChooseWorkbook(kExcelFileFilter, file_name)) return;
  const std::vector<TParagraphCandidate> candidates = ScanB3Sheet(*layout, file_name);
  // Not committed: the profile-settings dialog that runs the scan keeps or
  // drops it with the rest of its work ("Запис" or "Отказ").
  RunUnderSavepoint(context, [&] { SetParagraphAddresses(context, context, context, ui, candidates); });
  // The updates went through separate statements, past this data set, so it would go on showing
  // the old addresses.
  Reopen(context.RowData().ibdsParagrafi());
}

// Keeps the order of GetAddressB3, but has no check before the file dialog: the layout is read
// only once a file is chosen, so a wrong sheet or column setting comes up during the scan.
void GetAddressBalance(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                       TAddressScanPort& ui) {
  if (!current.CurrentProfile()) return;
  PostPendingEdit(parts.ProfileData().ibdsProfile());
  PostPendingEdit(parts.RowData().ibdsSmetki());
  std::string file_name;
  if (!ui.ChooseWorkbook(kExcelFileFilter, file_name)) return;
  const std::vector<TAccountCandidate> candidates =
      ScanTrialBalanceSheet(ReadBalanceLayout(database, current), file_name);
  RunUnderSavepoint(database, [&] {
    // As in the paragraph scan, entry 0 is the header and a size above 1 means that accounts are
    // missing.
    std::vector<std::string> missing{kMissingAccountsHeader};
    const std::vector<TAddressUpdate> updates = MatchAccounts(database, current, candidates, missing);
    if (missing.size() > 1) ui.ShowMissing(missing);
    // Empty addresses are stored too, so an account whose value column is none of the six loses
    // the address it had.
    for (const TAddressUpdate& update : updates) {
      TFbStatement& sql = PrepareSharedSql(database, kSetAccountAddressSql);
      SetParamText(sql.ParamByName("address"), update.address);
      sql.ParamByName("smetki_id").SetInteger(update.smetki_id);
      RunAndClose(sql);
    }
  });
  Reopen(parts.RowData().ibdsSmetki());
}
