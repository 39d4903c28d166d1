// The cell-address scans of the current profile: "Зареждане на адресите"
// (acGetAddressB3) fills each paragraph's PF_ADDRESS and PF_NAME from a B3
// workbook, "Вземи адресите" (acGetAddressBalance) each account's
// SMETKI__ADDRESS from a trial-balance workbook. The readers take the
// amounts from those cells, and the DBF readers take the B3 row from the
// paragraph's address.
//
// GetAddressB3 (port calls: module.Port() messages; ChooseWorkbook,
// ChooseParagraph, ShowMissing):
//   1. Pending edits of ibdsProfile and ibdsParagrafi are posted.
//   2. Refusals before the file dialog, each an error box, nothing changed:
//      PARAGRAF_TYPE null (kChooseParagraphTypeMessage); a paragraph kind
//      B3_DATA_TYPE without a code pattern, i.e. not B3 or BO3
//      (kParagraphKindNotLoadableMessage); none of the eight B3 row bounds
//      set (kNoB3RowBoundsMessage).
//   3. ChooseWorkbook (kExcelFileFilter); Cancel ends the action.
//   4. ScanB3Sheet: the candidates, before anything is stored.
//   5. Under a savepoint (app/profiles/action_savepoint.h), for every paragraph of
//      the profile's rows (row number, then address order): the candidates
//      whose code is the paragraph's PF_SHIF without its blanks. None: the
//      code goes to the list of the missing. One: it is taken. More: the
//      paragraph-choice window ("Изберете параграф за ред:" + row number +
//      "(" + row name + ")", with the row's accounts from ibqSmetkiList)
//      and the candidate current when it closed is taken. Taking sets
//      PF_ADDRESS and PF_NAME of every paragraph of that row with that code
//      (blanks around a stored code not counting).
//      Then, when a code was missing, ShowMissing with the header
//      kMissingParagraphsHeader and the codes; when a missing code is
//      written in another form than the sheet's codes ("0101" against
//      "01-01"), an empty line and CodeFormText follow, with a code of the
//      sheet of the same digits where there is one.
//   6. ibdsParagrafi is read again. Nothing is committed: the scan runs
//      inside the profile-settings dialog, whose "Запис" commits it and
//      whose "Отказ" undoes it with everything else done there.
//
// GetAddressBalance (same port):
//   1. Pending edits of ibdsProfile and ibdsSmetki are posted.
//   2. ChooseWorkbook; Cancel ends the action. ScanTrialBalanceSheet.
//   3. For every account of the profile that is not entered by hand: the
//      first candidate whose code equals the account's chart code without
//      regard to case; its cell of the account's value column (NSDT gives
//      the NSDT address, and so for the six; another column gives the empty
//      address). An account without a candidate goes to the list of the
//      missing, shown (ShowMissing, header kMissingAccountsHeader) before
//      the addresses are stored under a savepoint.
//   4. ibdsSmetki is read again; nothing is committed (as above).
//
// Failures: EReadDataError kInvalidB3FileMessage / kInvalidBalanceFileMessage
// for a workbook that cannot be read, FindSheet's message
// (app/inputs/workbook_readers.h); these come before anything is stored. Any
// failure while storing (a window that raises, a database error) rolls back
// to the savepoint: the action changes nothing, and the exception goes on.
// Without a current profile the actions do nothing.
#ifndef MIROL_APP_ADDRESS_SCANS_H
#define MIROL_APP_ADDRESS_SCANS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/inputs/address_scan_port.h"
#include "app/data/stored_enums.h"

class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TPartsContext;

inline constexpr const char* kMissingParagraphsHeader = "Не са намерени следните параграфи:";
inline constexpr const char* kMissingAccountsHeader = "Не са намерени следните сметки:";
inline constexpr const char* kChooseParagraphCaption = "Изберете параграф за ред:";
inline constexpr const char* kNoB3RowBoundsMessage = "Не са зададени редовете на касовия отчет (НАЧАЛЕН и КРАЕН).";

// Where the codes of a B3 sheet are (UTF-8 texts).
struct TB3ScanLayout {
  TPDataType kind = TPDataType::B3;  // chooses the code pattern
  std::string sheet;
  std::string code_column;      // B3_PARAGRAF_COL
  std::string name_column;      // B3_NAME_COL
  std::string sub_code_column;  // B3_SUBPARAGRAF_COL; empty: no second pass
  std::string sub_name_column;  // B3_SUBNAME_COL
  std::string value_column;     // B3_VALUE_COL
  int first_row = 1;            // the smallest and largest bound that is set
  int last_row = 0;
};

// One account code found on the trial-balance sheet (mdSmetkiAddress).
struct TAccountCandidate {
  std::string smetka;        // 4 to 6 characters
  std::string addresses[6];  // by TBAlanceCols: NSDT .. KSKT
  std::string name;          // at most 50 characters
};

// Where the accounts of a trial-balance sheet are (UTF-8 texts).
struct TBalanceScanLayout {
  std::string sheet;             // BALANCE_SHEET
  std::string account_column;    // BALANCE_SMETKA_COL
  std::string name_column;       // BALANCE_NAME_COL
  std::string value_columns[6];  // BALANCE_NSDT_COL .. BALANCE_KSKT_COL
  std::string row_count;         // BALANCE_REC_COUNT; empty: to the sheet's last row
};

// The line that names the form a code was expected in (the profile's) and
// the form the sheet writes it in (UTF-8).
std::string CodeFormText(std::string_view profile_code, std::string_view sheet_code);

void GetAddressB3(TDataContext& context, TAddressScanPort& ui);
void GetAddressBalance(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                       TAddressScanPort& ui);

// The candidates of a B3 workbook in sheet order: first pass over the code
// and name columns, then (with a sub-code column) the second pass, both over
// the rows first_row .. last_row that the sheet has (it ends at its last
// row that holds a value). Codes as ParagraphCodeOfCell gives them
// (app/inputs/paragraph_list_load.h), names cut to 50 characters, addresses
// value_column + row.
std::vector<TParagraphCandidate> ScanB3Sheet(const TB3ScanLayout& layout, const std::string& file_name);

// The candidates of a trial-balance workbook: rows 1 .. row_count
// (BalanceRowsToRead, app/inputs/chart_of_accounts.h) that the sheet has, an account text of 4 to 6 characters (as
// read, blanks counting), the six value cells of the row, the name cut to 50 characters.
std::vector<TAccountCandidate> ScanTrialBalanceSheet(const TBalanceScanLayout& layout, const std::string& file_name);

#endif  // MIROL_APP_ADDRESS_SCANS_H
