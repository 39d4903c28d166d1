// The B3 and trial-balance workbook readers; see workbook_readers.h.
#include "app/inputs/workbook_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/data/data_context.h"
#include "app/errors/error_text.h"
#include "app/data/parse_amount.h"
#include "app/ports/progress_dialog.h"
#include "app/ports/read_data_port.h"
#include "app/parts/shared_statement.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "app/inputs/account_values.h"
#include "app/inputs/amount_cells.h"
#include "app/inputs/paragraph_amounts.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/trim.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbook_sheet.h"

namespace {

constexpr const char* kStartingText = "Отваряне на работната книга";
constexpr const char* kReadingB3Text = "Прочитане на касов отчет (B3).";
constexpr const char* kReadingBalanceText = "Прочитане на Оборотна ведомост (TRIAL-BALANCE).";

// Existence is all that matters here, so the query stops at the first row. The table name is
// quoted because ROWS is a keyword in Firebird's SQL.
constexpr std::string_view kHasRowsSql = "select first 1 row_id from \"ROWS\" where profile_id = :profile_id";

// ibqParagrafi.
constexpr std::string_view kParagraphsSql =
    "select r.row_id,r.row_number,r.row_name, p.pf_id , p.pf_address,p.pf_shif,p.pf_sign\n"
    "from \"ROWS\" r join paragraf p on r.row_id=p.row_id and r.profile_id=:profile_id\n"
    "order by r.row_number,  p.pf_address";

// A plain insert: the statement itself neither looks for nor replaces a value that the paragraph
// already has in the period.
constexpr std::string_view kInsertParagraphValueSql =
    "insert into paragraf_data(pf_id, pd_value, period_id) values (:pf_id, :pd_value, :period_id)";

constexpr std::string_view kB3SettingsSql = "select B3_SHEET from PROFILE where PROFILE_ID = :profile_id";

// ReadBalanceLayout reads the result by position, so the order of this list is part of its
// contract: 0 the sheet, 1 the account column, 2 to 7 the six amount columns, 8 and 9 the first
// and last row. A column added in the middle shifts everything after it.
constexpr std::string_view kBalanceSettingsSql =
    "select BALANCE_SHEET, BALANCE_SMETKA_COL, BALANCE_NSDT_COL, BALANCE_NSKT_COL, "
    "BALANCE_OBDT_COL, BALANCE_OBKT_COL, BALANCE_KSDT_COL, BALANCE_KSKT_COL, "
    "BALANCE_REC_BEGIN, BALANCE_REC_END from PROFILE where PROFILE_ID = :profile_id";

bool ProfileHasRows(TFbTransaction& transaction, std::int64_t profile_id) {
  TFbStatement query(transaction);
  query.SetSQL(kHasRowsSql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ExecQuery();
  // Right after the execution Eof means that no row came back. The answer is taken before Close,
  // while the result is still there to ask.
  const bool has_rows = !query.Eof();
  query.Close();
  return has_rows;
}

// Runs `sql`, which must take :profile_id and give the sheet name as its first column. A profile
// that is not found gives an empty name, which FindSheet then has to look up like any other.
std::string ReadSheetName(TFbTransaction& transaction, std::string_view sql, std::int64_t profile_id) {
  TFbStatement query(transaction);
  query.SetSQL(sql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ExecQuery();
  std::string name = query.Eof() ? std::string() : FieldText(query.Field(0));
  query.Close();
  return name;
}

struct TParagraph {
  std::int64_t pf_id;
  std::optional<std::string> address;  // UTF-8
  std::string sign;
};

// Keeps the order of the query, by row number and then address, so ReadB3FromExcel reads the cells
// and stores the amounts in that order.
std::vector<TParagraph> ReadParagraphs(TFbTransaction& transaction, std::int64_t profile_id) {
  std::vector<TParagraph> paragraphs;
  TFbStatement query(transaction);
  query.SetSQL(kParagraphsSql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ExecQuery();
  for (; !query.Eof(); query.Next()) {
    TParagraph paragraph;
    paragraph.pf_id = query.FieldByName("PF_ID").AsInt64();
    const TFbValue& address = query.FieldByName("PF_ADDRESS");
    // A NULL address stays nullopt and is kept apart from an empty text: ReadB3FromExcel skips the
    // first, but takes the second as an address to be checked and read.
    if (!address.IsNull()) paragraph.address = FieldText(address);
    paragraph.sign = query.FieldByName("PF_SIGN").AsString();
    paragraphs.push_back(std::move(paragraph));
  }
  query.Close();
  return paragraphs;
}

// The profile's settings for the trial-balance sheet, as stored and not yet checked.
// ReadTrialBalanceFromExcel checks the columns and the first row against the sheet before it reads
// a cell through them.
struct TBalanceLayout {
  std::string sheet;           // UTF-8
  std::string account_column;  // column letters
  // In the order opening debit and credit columns are selected by kBalanceSettingsSql: the same
  // index picks the setting's name in kAmountColumnSettings and the amount in TBalanceLine, so the
  // three must stay in step.
  std::string amount_columns[6];
  int first_row = 0;
  int last_row = 0;
};

TBalanceLayout ReadBalanceLayout(TFbTransaction& transaction, std::int64_t profile_id) {
  TBalanceLayout layout;
  TFbStatement query(transaction);
  query.SetSQL(kBalanceSettingsSql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ExecQuery();
  if (!query.Eof()) {
    layout.sheet = FieldText(query.Field(0));
    layout.account_column = FieldText(query.Field(1));
    // The amount columns start at field 2: index 0 comes from BALANCE_NSDT_COL in field 2, index 5
    // from BALANCE_KSKT_COL in field 7.
    for (int column = 0; column < 6; ++column) {
      layout.amount_columns[column] = FieldText(query.Field(2 + column));
    }
    layout.first_row = query.Field(8).AsInteger();
    layout.last_row = query.Field(9).AsInteger();
  }
  query.Close();
  return layout;
}

}  // namespace

namespace {

// The input's own message, then which file and why, so that a person can
// tell a truncated file from a protected one or from no workbook at all.
[[noreturn]] void RaiseInvalidWorkbook(const char* invalid_message, const std::string& file_name,
                                       const EWorkbookError& error) {
  // The text for the person is built here from the kind of the failure; the workbook reader's own
  // text goes along as the separate second argument.
  throw EReadDataError(std::string(invalid_message) + "\n\nФайлът „" + file_name +
                       "“ не може да бъде прочетен: " + WorkbookFailureReason(error.Kind()) + ".",
                       error.what());
}

[[noreturn]] void RaiseUnusableSetting(const TLayoutSetting& setting, const std::string& file_name,
                                       const std::string& why) {
  // kUnusableSettingMessage ends with the opening quotation mark of the file name, so the closing
  // one follows right after `file_name`.
  throw EReadDataError(std::string("Настройката „") + setting.caption + "“ (" + setting.key + ")" +
                       kUnusableSettingMessage + file_name + "“: " + why + ".");
}

// The first row of the trial balance's range, when a read will happen.
void CheckFirstRowSetting(const TWorksheet& sheet, int row, const std::string& file_name) {
  if (row < 1) RaiseUnusableSetting(kFirstRowSetting, file_name, "редовете на листа започват от 1");
  // The limit is the size of the format's grid, not the rows in use. With 65 536 rows in the grid,
  // row 70 000 is refused, while row 500 of a sheet filled to row 200 passes and the read simply
  // finds no lines.
  if (row > sheet.MaxRows()) {
    RaiseUnusableSetting(kFirstRowSetting, file_name,
                         "ред " + std::to_string(row) + " е извън листа, който в този вид файл има " +
                             std::to_string(sheet.MaxRows()) + " реда");
  }
}

}  // namespace

void CheckColumnSetting(const TWorksheet& sheet, const std::string& column, const TLayoutSetting& setting,
                        const std::string& file_name) {
  if (column.empty()) RaiseUnusableSetting(setting, file_name, std::string("колоната не е зададена.") + kColumnSettingHint);
  // The letters are tested before the address is built, because digits would slip through: "C1"
  // with "1" appended is "C11", a well-formed address. The test takes Latin letters alone, so a
  // Cyrillic "С" that looks the same on screen is refused too.
  const bool letters = std::all_of(column.begin(), column.end(),
                                   [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
  int row = 0;
  int index = 0;
  // Row 1 is appended just to make an address that ParseCellAddress can take; the row it gives
  // back is not used. The column index is compared last, once the parse has set it.
  if (!letters || !ParseCellAddress(column + "1", row, index) || index > sheet.MaxColumns()) {
    RaiseUnusableSetting(setting, file_name,
                         "„" + column + "“ не е колона на листа, който в този вид файл има " +
                             std::to_string(sheet.MaxColumns()) + " колони." + kColumnSettingHint);
  }
}

// Turns EWorkbookError into the readers' own error; other exceptions pass through. Nothing follows
// the catch because RaiseInvalidWorkbook does not return.
std::unique_ptr<TWorkbook> OpenWorkbook(const std::string& file_name, const char* invalid_message) {
  try {
    return TWorkbook::Open(file_name);
  } catch (const EWorkbookError& error) {
    RaiseInvalidWorkbook(invalid_message, file_name, error);
  }
}

// The sheet belongs to `workbook`, so the reference must not outlive it; both readers therefore
// hold the workbook in a local for as long as they read cells. A failure while the sheet is looked
// up and a name that is not found are reported differently: the first as an invalid workbook, the
// second as a missing sheet.
const TWorksheet& FindSheet(TWorkbook& workbook, const std::string& sheet_name, const std::string& file_name,
                            const char* invalid_message) {
  const TWorksheet* sheet = nullptr;
  try {
    sheet = workbook.FindSheetByName(sheet_name);
  } catch (const EWorkbookError& error) {
    RaiseInvalidWorkbook(invalid_message, file_name, error);
  }
  if (sheet == nullptr) {
    throw EReadDataError("Листът „" + sheet_name + "“ липсва в работната книга „" + file_name + "“.\n\n" +
                         invalid_message);
  }
  return *sheet;
}

// The file is tested first, so the database is asked for rows only when there is something to
// read. Each refusal shows one message and returns false.
bool CheckWorkbookInput(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                        const std::string& input_path, std::string_view input_name) {
  if (!IsExistingFile(input_path)) {
    // Which file is missing, and of which input: with two inputs to choose
    // the person would otherwise look for it in both.
    std::string text = std::string(kNoInputFilesMessage) + "\n";
    // kNoPathCaption is the text that TMainModule keeps in place of a path when none is chosen, so
    // here it means the same as an empty path and is not shown as a file name.
    if (input_path.empty() || input_path == kNoPathCaption) {
      text += "Не е избран файл за " + std::string(input_name) + ". Изберете го с бутона „Избор“.";
    } else {
      text += "Файлът за " + std::string(input_name) + " „" + input_path + "“ не съществува или не е файл.";
    }
    port.ShowMessage(TMessageKind::kInformation, text);
    return false;
  }
  if (!ProfileHasRows(database.Transaction(), CurrentKeys(current).profile_id)) {
    port.ShowMessage(TMessageKind::kWarning, kNoRowsMessage);
    return false;
  }
  return true;
}

bool LoadB3FromExcel(TUiPort& port, TDatabaseContext& database, TCurrentContext& current, TReadDataPort& ui) {
  const std::string path = current.ParagraphInputPath();
  // The check comes before the busy window and the progress dialog are created, so a refusal shows
  // its message without them.
  if (!CheckWorkbookInput(port, database, current, path, kParagraphInputName)) return false;
  TBusyWindow busy(ui);
  TProgressDialog progress(ui);
  // A range of one step serves until ReadB3FromExcel knows how many paragraphs there are and sets
  // the real maximum.
  progress.SetMax(1);
  progress.SetText(kStartingText);
  progress.SetPosition(0);
  progress.Show();
  progress.SetPosition(1);
  progress.SetText(kReadingB3Text);
  progress.SetPosition(0);
  ReadB3FromExcel(database, current, path, progress);
  // Comes after the inserts, since the data sets on screen were opened before them and must be
  // read again to show the new amounts.
  ReopenCheckedRowAmounts(database, current);
  return true;
}

void ReadB3FromExcel(TDatabaseContext& database, TCurrentContext& current, const std::string& file_name,
                     TProgressDialog& progress) {
  const TCurrentKeys keys = CurrentKeys(current);
  TFbTransaction& transaction = database.Transaction();
  // Owns the sheet used below, so it has to stay in scope until the last cell is read.
  std::unique_ptr<TWorkbook> workbook = OpenWorkbook(file_name, kInvalidB3FileMessage);
  const TWorksheet& sheet = FindSheet(*workbook, ReadSheetName(transaction, kB3SettingsSql, keys.profile_id), file_name,
                                      kInvalidB3FileMessage);

  const std::vector<TParagraph> paragraphs = ReadParagraphs(transaction, keys.profile_id);
  progress.SetMax(static_cast<int>(paragraphs.size()));
  // Every amount is read and checked before the first is stored.
  struct TAmount {
    std::int64_t pf_id;
    TCurrency value;
  };
  std::vector<TAmount> amounts;
  // Every address is checked before the first cell is read: the sheet's
  // own refusal names neither the paragraph nor its row.
  for (const TParagraphLine& paragraph : ReadParagraphLines(database, current)) {
    // Called for the error it raises on a bad address; the row it returns is not needed here.
    // Paragraphs without an address are left out, as in the loop that reads the cells.
    if (paragraph.address) ParagraphB3Row(paragraph);
  }
  for (const TParagraph& paragraph : paragraphs) {
    if (!paragraph.address) continue;
    TCurrency value = AmountOfCell(sheet, *paragraph.address, file_name);
    // With "+", -12.50 becomes 12.50 and 12.50 stays. With "-", 12.50 becomes -12.50 and -12.50
    // stays as it is, so the sign is forced and not flipped. With another sign, both values stay
    // as read.
    if (paragraph.sign == "+") {
      value = value < TCurrency() ? -value : value;
    } else if (paragraph.sign == "-") {
      value = value < TCurrency() ? value : -value;
    }
    // Every amount that is not zero counts, also one below half a cent: the
    // database keeps it to the cent, so 0.005 is stored as 0.01.
    if (value != TCurrency()) amounts.push_back({paragraph.pf_id, value});
    progress.SetPosition(progress.State().position + 1);
  }
  // The statement is shared through the database context and not owned here. It is prepared once,
  // the loop sets all three parameters for each amount, and Close ends this use of it.
  TFbStatement& sql = PrepareSharedSql(database, kInsertParagraphValueSql);
  for (const TAmount& amount : amounts) {
    sql.ParamByName("pf_id").SetInteger(amount.pf_id);
    sql.ParamByName("pd_value").SetCurrency(amount.value);
    sql.ParamByName("period_id").SetInteger(keys.period_id);
    sql.ExecQuery();
  }
  sql.Close();
}

TBalanceReadResult LoadTrialBalanceFromExcel(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                                             TReadDataPort& ui) {
  // A refused check returns the default result, by which the caller can tell that nothing was
  // read.
  if (!CheckWorkbookInput(port, database, current, current.BalanceInputPath(), kBalanceInputName)) return {};
  TBusyWindow busy(ui);
  TProgressDialog progress(ui);
  progress.SetMax(1);
  progress.SetText(kStartingText);
  progress.SetPosition(0);
  progress.Show();
  progress.SetText(kReadingBalanceText);
  const TBalanceReadResult result = ReadTrialBalanceFromExcel(database, current, progress);
  const TCurrentKeys keys = CurrentKeys(current);
  // Derives the account values from the lines that ReadTrialBalanceFromExcel has just stored, so
  // it must come after that call, and before the data sets are reopened to show both.
  FillAccountValuesFromTrialBalance(database.Sql(), keys.profile_id, keys.period_id);
  ReopenCheckedRowAmounts(database, current);
  return result;
}

namespace {

// Whether a row whose account cell is empty carries an amount: one of its
// amount cells holds one that is not zero to the cent. A cell that holds no
// amount does not count; the row is left out either way.
bool CarriesAmount(const TWorksheet& sheet, const TBalanceLayout& layout, const std::string& row_text) {
  for (const std::string& column : layout.amount_columns) {
    TCurrency value;
    // ReadAmountCell reports what it found instead of raising an error as AmountOfCell does, so a
    // text in such a row does not end the read. An amount of 0.004 is zero to the cent and does
    // not count; 0.01 does.
    if (ReadAmountCell(sheet.Cell(column + row_text), value) == TAmountRead::kAmount && !ZeroToTheCent(value)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Works in stages: open the workbook, check the layout, collect the lines in memory, merge them by
// account and store them. An error up to the merge therefore leaves the database without a line
// from this read.
TBalanceReadResult ReadTrialBalanceFromExcel(TDatabaseContext& database, TCurrentContext& current,
                                             TProgressDialog& progress) {
  const TCurrentKeys keys = CurrentKeys(current);
  TFbTransaction& transaction = database.Transaction();
  const std::string file_name = current.BalanceInputPath();
  std::unique_ptr<TWorkbook> workbook = OpenWorkbook(file_name, kInvalidBalanceFileMessage);
  const TBalanceLayout layout = ReadBalanceLayout(transaction, keys.profile_id);
  const TWorksheet& sheet = FindSheet(*workbook, layout.sheet, file_name, kInvalidBalanceFileMessage);

  progress.SetMax(layout.last_row);
  progress.SetMin(layout.first_row);
  progress.SetPosition(layout.first_row);
  TBalanceReadResult result;
  result.read = true;
  // An empty range, such as rows 10 to 5, counts as read with no lines. It returns before the row
  // and column settings are checked, though the workbook and the sheet must already have been
  // found.
  if (layout.last_row < layout.first_row) return result;
  CheckFirstRowSetting(sheet, layout.first_row, file_name);
  CheckColumnSetting(sheet, layout.account_column, kAccountColumnSetting, file_name);
  for (int column = 0; column < 6; ++column) {
    CheckColumnSetting(sheet, layout.amount_columns[column], kAmountColumnSettings[column], file_name);
  }
  // The rows past the last that holds a value are empty: a range set for a
  // longer sheet, or beyond the rows the format has, ends there.
  const int last_row = std::min(layout.last_row, sheet.LastRow());

  // Every line is read and checked before the first is stored.
  std::vector<TBalanceLine> lines;
  for (std::int64_t row = layout.first_row; row <= last_row; ++row) {
    const std::string row_text = std::to_string(row);
    const std::string account = sheet.CellText(layout.account_column + row_text);
    if (!IsNumberText(account)) {
      // Rows without an account number, such as headings and totals, are passed over. Just those
      // whose account cell is really empty and that carry an amount are noted for the caller; a
      // cell with a text in it is skipped without a note.
      if (TrimAmountBlanks(TrimControls(account)).empty() && CarriesAmount(sheet, layout, row_text)) {
        result.accountless_lines.push_back(static_cast<int>(row));
      }
      continue;
    }

    TBalanceLine line;
    for (int column = 0; column < 6; ++column) {
      // Reached for rows with an account number alone, so a text in an amount column matters here:
      // it ends the read, while in a heading row it is ignored.
      line.amounts[column] = AmountOfCell(sheet, layout.amount_columns[column] + row_text, file_name);
    }
    progress.SetPosition(static_cast<int>(row));
    // Converted to the database's encoding before its length is tested, because kAccountCodeSize
    // counts the stored form. A Cyrillic letter takes two bytes in UTF-8, so the length of the
    // UTF-8 text would be a different number.
    line.code = Utf8ToStored(TrimControls(account));
    // The column holds kAccountCodeSize characters: a longer code would
    // end the read with the database's own truncation text. A line that
    // is zero to the cent was never stored, whatever its code.
    if (line.code.size() > kAccountCodeSize) {
      const TCurrency* amounts = line.amounts;
      if (std::all_of(amounts, amounts + 6, [](TCurrency a) { return ZeroToTheCent(a); })) continue;
      throw EReadDataError(std::string(kAccountTooLongMessage) + std::string(TrimControls(account)) + " (ред " +
                           row_text + ")");
    }
    lines.push_back(std::move(line));
  }

  // Must come before the lines are stored: it works on `lines` itself, so that StoreBalanceLines
  // gets one line for an account that stood on several rows.
  result.repeated_accounts = MergeRepeatedAccounts(lines, file_name);
  StoreBalanceLines(database, current, lines);
  return result;
}
