// The chart of accounts (ibdsSMETKOPLAN, app/parts/reference_data.h, with the
// value column its typed codes set), as far as its loading goes.
//
// LoadChartOfAccounts ("Зареди сметките", from the chart's editor, so under
// its savepoint): posts a pending chart edit, asks for the trial-balance
// workbook (ChooseOpenFile; none: nothing happens), and reads the current
// profile's BALANCE_SHEET rows 1 to BALANCE_REC_COUNT (BalanceRowsToRead)
// into the chart as it is stored now: the code from column
// BALANCE_SMETKA_COL, the name from BALANCE_NAME_COL cut to 50 characters.
// A row is read when its code (blanks around it dropped) is an integer in
// full; a code the chart has (letter case not counting) only gets the new
// name; a new code is appended with the value column of its first digit:
// "1" NSDT; "2" to "6" and "9" KSDT; "7" KSKT. A code that cannot be an
// account (no value column for its first character, or longer than the
// chart's 6 characters) is skipped, and the skipped codes are listed in
// kSkippedAccountsMessage (warning) at the end. A complete run ends with
// kLoadCompleteMessage (information). Failures: EReadDataError
// kInvalidBalanceFileMessage, FindSheet's missing-sheet message, a
// BALANCE_REC_COUNT that is no number (kBadRowCountMessage), a column
// setting that names no column of the sheet (kUnusableSettingMessage); what was
// changed before stays under the editor's savepoint.
#ifndef MIROL_APP_CHART_OF_ACCOUNTS_H
#define MIROL_APP_CHART_OF_ACCOUNTS_H

#include <string>
#include <string_view>

class TDataContext;
class TReadDataPort;
class TWorksheet;

inline constexpr const char* kExcelFileFilter =
    "MS Excel файлове(*.xls;*.xlsx)|*.xls;*.xlsx;*.XLS;*.XLSX|Всички файлове (*.*)|*.*";
inline constexpr const char* kLoadCompleteMessage = "Прочитането на данни завърши.";
inline constexpr const char* kSkippedAccountsMessage =
    "Следните сметки не са заредени, защото колоната на стойността им не може да бъде "
    "определена: ";

inline constexpr const char* kBadRowCountMessage =
    "Броят редове на оборотната ведомост в настройките на профила не е цяло положително "
    "число: ";

// The last row that the chart load and the address scan read of a
// trial-balance sheet: BALANCE_REC_COUNT (`count`, UTF-8, null as empty),
// or the sheet's last row that holds a value when it is not set (empty,
// blank or 0): no window of a new profile sets it. A count beyond that row
// (also beyond the rows of the file's format) reads to it. EReadDataError
// kBadRowCountMessage + „text“ for a count that is no whole number or below 0.
int BalanceRowsToRead(std::string_view count, const TWorksheet& sheet);

// The value column a new account of the chart gets from its code, empty
// when the code names none.
std::string ValueColumnOfNewAccount(std::string_view code);

void LoadChartOfAccounts(TDataContext& context, TReadDataPort& ui);

#endif  // MIROL_APP_CHART_OF_ACCOUNTS_H
