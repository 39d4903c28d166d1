// The readers of inputs in any other format, through the import description
// the profile keeps for them (app/inputs/import_description.h): the paragraph
// amounts (kind PSMI, description B3_SMI, engine table "Par") and the trial
// balance (kind SSMI, description BALANCE_SMI, engine table "TB"), for the
// current profile and period.
//
// Check phase (PrepareImportInput, before the read-data action deletes
// anything; it touches no stored data): the input path must name an
// existing file, else DbfFilesMissingText with the side's words, naming
// the file and its folder (warning); the description must be there, else kMissingB3Description /
// kMissingBalanceDescription (error); false after the message. Then the
// description is read, the table emptied and the source imported into it
// (app/inputs/import_run.h), so an unreadable source or a description that does
// not fit ends the action here (EReadDataError). Meanwhile the window is
// busy and the progress dialog counts the source's rows
// (kImportReadingText + „name“: N реда), then the rows taken into the table
// (kImportAppendingText, position of the total). For the trial balance
// every account then loses its blanks at both ends and is cut to its first
// four characters.
//
// LoadB3FromImport (REQUIRES: the check returned true for PSMI): the busy
// window and the progress dialog; for each paragraph the first "Par" row
// whose trimmed Shif is the trimmed code and whose trimmed Type is
// (expenditure paragraph) or is not (other) the trimmed B3_RPAR_MARKER; its
// Val, non-zero, with the paragraph's sign (app/inputs/paragraph_amounts.h). Only
// the first matching row counts.
//
// LoadTrialBalanceFromImport (REQUIRES: the check returned true for SSMI):
// the busy window; the lines of "TB" summed by account exactly
// (MergeRepeatedAccounts, app/inputs/reader_common.h: they are
// ten-thousandths, app/parts/import_targets.h; a sum beyond the program's
// range names the account, its column and the file); a line without an
// account or whose six sums are zero to the cent is skipped (a line
// without an account that carries an amount is named by its source row in
// the read's summary, TBalanceReadResult), any other becomes a TBALANCE
// line; then
// the account values are derived
// (app/inputs/account_values.h) and the rows read again. It tells how many
// accounts stood on several lines.
//
// Neither commits: the read-data action does.
#ifndef MIROL_APP_IMPORT_READERS_H
#define MIROL_APP_IMPORT_READERS_H

#include "app/parts/import_targets.h"
#include "app/inputs/reader_common.h"

class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TPartsContext;
class TReadDataPort;

inline constexpr const char* kMissingB3Description = "Липсва потребителска настройка за Касов отчет!";
inline constexpr const char* kMissingBalanceDescription = "Липсва потребителска настройка за оборотна ведомост!";
inline constexpr const char* kReadingBalanceImportText = "Прочитане на Оборотната ведомост.";

inline constexpr const char* kImportReadingText = "Прочитане на файла ";
inline constexpr const char* kImportAppendingText = "Зареждане на прочетените редове.";

bool PrepareImportInput(TDataContext& context, TReadDataPort& ui, TImportSide side);

// True: the trial balance is read next.
bool LoadB3FromImport(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui);
TBalanceReadResult LoadTrialBalanceFromImport(TDatabaseContext& database, TCurrentContext& current,
                                              TPartsContext& parts, TReadDataPort& ui);

#endif  // MIROL_APP_IMPORT_READERS_H
