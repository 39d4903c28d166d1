// The readers of the two inputs that come as workbooks: the form-B3 workbook
// (paragraph kinds B3 and BO3) and the trial-balance workbook (kind
// BALANCEMAKET), for the current profile and period. Workbooks are read by
// platform/workbook/workbook.h; a cell's text is what the spreadsheet's value gave.
//
// Paragraph amounts (ReadB3FromExcel): for every paragraph of the profile's
// rows, by row number and address, the amount of the cell at PF_ADDRESS on
// the sheet B3_SHEET (app/inputs/amount_cells.h: a cell that holds no amount ends
// the read, naming it). A null address skips the paragraph. The sign
// PF_SIGN: "+" the absolute value, "-" minus it, anything else the value as
// read. Every amount that is not zero goes into PARAGRAF_DATA, which keeps
// it to the cent.
//
// Trial balance (ReadTrialBalanceFromExcel): the sheet rows BALANCE_REC_BEGIN
// to BALANCE_REC_END of the sheet BALANCE_SHEET; an end beyond the sheet's
// last row that holds a value (also beyond the rows its format has: 65 536
// in ".xls") reads to that row, as the rows past it hold nothing. A begin
// row the format does not have, and a column setting that names no column
// of it, cannot be used: the read ends saying which setting, which file and
// why (kUnusableSettingMessage). A row is read when its
// account cell (column BALANCE_SMETKA_COL) is a number text as it stands,
// blanks before it allowed; its six amounts come from the columns
// BALANCE_NSDT_COL .. BALANCE_KSKT_COL as amount cells (app/inputs/amount_cells.h).
// The rows of one account are summed into one line (MergeRepeatedAccounts,
// app/inputs/reader_common.h); a line whose six sums are all zero to the cent
// (halves to even) is skipped; any other becomes a TBALANCE line with the
// account text without its blanks (so it matches the chart of accounts).
//
// Loaders (the read-data action runs them, app/inputs/read_data.h):
//   - CheckWorkbookInput: the input path must name an existing file (a
//     folder does not count), else kNoInputFilesMessage, a line feed and
//     which file of which input (`input_name`: kParagraphInputName or
//     kBalanceInputName) is not chosen or not there (information); the
//     profile must have rows, else kNoRowsMessage (warning); false after
//     the message, with nothing changed.
//   - LoadB3FromExcel: the check, then the busy window and the progress
//     dialog ("Отваряне на работната книга", then "Прочитане на касов отчет
//     (B3)."), the paragraph amounts, and the rows and paragraph values read
//     again (TMainModule::ReopenRowAmounts). It
//     commits nothing: the action's next commit takes the amounts along.
//   - LoadTrialBalanceFromExcel: the check, then the busy window and the
//     progress dialog ("Отваряне на работната книга", then "Прочитане на Оборотна
//     ведомост (TRIAL-BALANCE)."), the lines, the account values derived
//     from them (app/inputs/account_values.h), and the rows and paragraph values
//     read again. It commits nothing either: the read-data action commits
//     once it has read everything, or undoes the whole read.
// The busy state and the progress dialog end in every case, also when the
// reader fails. Failures: EReadDataError with kInvalidB3FileMessage /
// kInvalidBalanceFileMessage, the file and the reason when the workbook
// cannot be read, the missing sheet as FindSheet says; EReadDataError by
// kUnusableSettingMessage for a trial-balance setting the workbook cannot
// take; EWorkbookError "'X' не е валиден адрес на клетка" for a paragraph
// address that names no cell;
// EReadDataError kAccountTooLongMessage + code + " (ред " + row + ")" for a
// trial-balance line whose account code does not fit; EReadDataError
// kAmountOutOfRangeMessage + file, sheet and cell for an amount the currency
// type cannot hold and kNotAnAmountMessage + its text, file, sheet and cell
// for a cell that holds no amount (every amount of a reader is checked
// before it stores the first); database errors as they come. Rows stored before a failure
// stay in the open transaction for the caller to undo.
#ifndef MIROL_APP_WORKBOOK_READERS_H
#define MIROL_APP_WORKBOOK_READERS_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "app/inputs/reader_common.h"

class TCurrentContext;
class TDatabaseContext;
class TProgressDialog;
class TReadDataPort;
class TUiPort;
class TWorkbook;
class TWorksheet;

inline constexpr const char* kNoInputFilesMessage = "Не са избрани или не съществуват файловете с отчети.";
inline constexpr const char* kNoRowsMessage = "Няма настроени редове за този профил.";
inline constexpr const char* kInvalidB3FileMessage = "Моля изберете валиден файл за форма B3.";
inline constexpr const char* kInvalidBalanceFileMessage = "Моля изберете валиден файл за форма Оборотна ведомост.";
// The inputs as the messages name them.
inline constexpr const char* kParagraphInputName = "касовия отчет";
inline constexpr const char* kBalanceInputName = "оборотната ведомост";
// The workbook at `file_name` (UTF-8); one that cannot be read is an
// EReadDataError with `invalid_message`, then, after an empty line, the
// file and why it cannot be read (truncated, not a workbook, protected with
// a password, ...).
std::unique_ptr<TWorkbook> OpenWorkbook(const std::string& file_name, const char* invalid_message);

// The sheet named `sheet_name` (UTF-8, letter case not counting) of the
// workbook read from `file_name`: EReadDataError "Листът „" + name + "“
// липсва в работната книга „" + file + "“." and, after an empty line,
// `invalid_message` when there is none; a sheet whose data is damaged
// makes the workbook invalid as OpenWorkbook says.
const TWorksheet& FindSheet(TWorkbook& workbook, const std::string& sheet_name, const std::string& file_name,
                            const char* invalid_message);

// The loaders' preconditions for `input_path` (UTF-8), with their messages.
bool CheckWorkbookInput(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                        const std::string& input_path, std::string_view input_name);

// A profile setting of a trial-balance sheet's layout, as the settings
// window names it.
struct TLayoutSetting {
  const char* caption;  // UTF-8
  const char* key;      // the PROFILE column
};
inline constexpr TLayoutSetting kAccountColumnSetting = {"Сметка", "BALANCE_SMETKA_COL"};
inline constexpr TLayoutSetting kNameColumnSetting = {"Наименование", "BALANCE_NAME_COL"};
inline constexpr TLayoutSetting kAmountColumnSettings[6] = {
    {"НС ДТ", "BALANCE_NSDT_COL"}, {"НС КТ", "BALANCE_NSKT_COL"}, {"ОБ ДТ", "BALANCE_OBDT_COL"},
    {"ОБ КТ", "BALANCE_OBKT_COL"}, {"КС ДТ", "BALANCE_KSDT_COL"}, {"КС КТ", "BALANCE_KSKT_COL"}};
inline constexpr TLayoutSetting kFirstRowSetting = {"Начален ред", "BALANCE_REC_BEGIN"};
// The columns of a B3 sheet's layout ("КОЛОНИ" of the settings window).
inline constexpr TLayoutSetting kParagraphCodeColumnSetting = {"ПАРАГРАФ, шифър", "B3_PARAGRAF_COL"};
inline constexpr TLayoutSetting kParagraphNameColumnSetting = {"ПАРАГРАФ, наименование", "B3_NAME_COL"};
inline constexpr TLayoutSetting kSubParagraphCodeColumnSetting = {"ПОД ПАРАГРАФ, шифър", "B3_SUBPARAGRAF_COL"};
inline constexpr TLayoutSetting kSubParagraphNameColumnSetting = {"ПОД ПАРАГРАФ, наименование", "B3_SUBNAME_COL"};
inline constexpr TLayoutSetting kParagraphValueColumnSetting = {"Стойност", "B3_VALUE_COL"};

// A setting that cannot be used with the workbook: "Настройката „" +
// caption + "“ (" + key + ")" + kUnusableSettingMessage + the file + "“: "
// and why, so that the person knows what to change where.
inline constexpr const char* kUnusableSettingMessage = " на профила не може да се използва за файла „";
// How a column setting is written, after a refused one.
inline constexpr const char* kColumnSettingHint =
    " Колоната се задава с букви, например C; с номера на реда тя дава адреса на клетка, например C10";

// EReadDataError by kUnusableSettingMessage when `column` (the setting's
// column letters) names no column of `sheet`'s grid, read from
// `file_name` (UTF-8); the reason ends with kColumnSettingHint.
void CheckColumnSetting(const TWorksheet& sheet, const std::string& column, const TLayoutSetting& setting,
                        const std::string& file_name);

// Each tells whether it read (after the B3 amounts the trial balance is read
// next); not when its check refused.
bool LoadB3FromExcel(TUiPort& port, TDatabaseContext& database, TCurrentContext& current, TReadDataPort& ui);
TBalanceReadResult LoadTrialBalanceFromExcel(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                                             TReadDataPort& ui);

// The readers themselves, for the current profile and period. The trial
// balance's tells how many accounts stood on several rows and which rows
// carried an amount but no account: an empty account cell (a merged one
// leaves its lower rows without) beside an amount not zero to the cent.
void ReadB3FromExcel(TDatabaseContext& database, TCurrentContext& current, const std::string& file_name,
                     TProgressDialog& progress);
TBalanceReadResult ReadTrialBalanceFromExcel(TDatabaseContext& database, TCurrentContext& current,
                                             TProgressDialog& progress);

#endif  // MIROL_APP_WORKBOOK_READERS_H
