// The read-data action ("Прочитане на данни") and the erase-data action
// ("Изтриване на всички данни") of the main window, for the current profile
// and period.
//
// Both post the main window's pending edits first
// (TMainModule::PostPendingEdits): they read the rows and their details again.
//
// ReadData:
//   1. The profile's input kinds (app/inputs/input_kinds.h) choose the loaders.
//      A profile that has chosen no paragraph kind (a new one) reads nothing:
//      NoInputKindText says which kinds are not chosen and where to choose
//      them (information), and nothing is deleted.
//   2. Both inputs are checked before anything is deleted: a loader that
//      would refuse (no input file, no rows, no import description) shows
//      its message and the action ends with the period's data as they were.
//      The DBF exports and the import-description sources are taken into
//      the engine's tables here (app/inputs/dbf_paragraph_readers.h,
//      app/inputs/import_readers.h): an input that cannot be read ends the action
//      with its failure, nothing deleted.
//   3. A savepoint, then DeletePeriodData.
//   4. The paragraph loader; when it read, the trial-balance loader, which
//      derives the account values. An unrecognised
//      paragraph kind reads nothing and the trial balance is not read; an
//      unrecognised trial-balance kind reads no trial balance.
//   5. DeleteOrphanDistributions, only when a trial balance was read, so
//      distributions and added accounts never go because an input was
//      missing. It commits retaining; without it the action commits
//      retaining itself. This is the read's only commit.
//   6. The read ends with one box (information) that says what it did
//      beyond reading, when it did: how many distributions and added
//      accounts step 5 deleted (DroppedDistributionsText), and, when
//      accounts of the trial balance stood on several lines (their lines
//      are summed, app/inputs/reader_common.h), RepeatedAccountsText, and,
//      when lines of the trial balance carried amounts but no account (they
//      are left out), AccountlessLinesText.
// Exceptions of steps 3 to 5 end the action at once (no further loader, no
// clean-up): the transaction goes back to the savepoint, so the period's
// data are as they were before the read (work pending from before it stays
// pending), the rows and their details are read again so the grids show
// what is stored, and the exception passes to the caller, whose handler
// shows it.
//
// EraseData asks kEraseDataQuestion (Confirm, information); on OK it runs
// DeletePeriodData and reads the rows and paragraph values again
// (TMainModule::ReopenRowAmounts). It commits nothing: the deletions
// stay pending until the next commit.
//
// DeletePeriodData: PROC_DELETE_DATA for the current profile and period with
// DELETEUSERSMETKI 0 (paragraph amounts, derived account values and
// trial-balance lines go; values entered by hand stay). No commit.
//
// DeleteOrphanDistributions: deletes the distributions and added accounts
// (RAZLIKA) of the profile's rows in the period whose chart account has no
// trial-balance line of the profile in the period; commits retaining and
// reads the rows again, whose sums count the distributions. Returns how
// many lines it deleted.
//
// Without an open database, a current profile and a current period the
// actions do nothing.
#ifndef MIROL_APP_READ_DATA_H
#define MIROL_APP_READ_DATA_H

#include <cstdint>
#include <string>

class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TReadDataPort;
class TUiPort;

inline constexpr const char* kEraseDataQuestion = "Сигурни ли сте че искате да изтриете данните за текущия период?";
inline constexpr const char* kDroppedDistributionsMessage =
    "Изтрити са отнесените разлики и добавените сметки, чиито сметки ги няма в прочетената оборотна ведомост. "
    "Изтрити записи: ";

// "Не е избран видът на данните за " + the inputs not chosen + ". " + kChooseInputKindHint.
inline constexpr const char* kChooseInputKindHint =
    "Изберете го от „Профил“ → „Настройка“, раздел „Настройки“ (КАСОВ ОТЧЕТ и ОБОРОТНА ВЕДОМОСТ).";
std::string NoInputKindText(bool paragraph_chosen, bool balance_chosen);

void ReadData(TDataContext& context, TReadDataPort& ui);
void EraseData(TUiPort& port, TDatabaseContext& database, TCurrentContext& current);

void DeletePeriodData(TDatabaseContext& database, TCurrentContext& current);
std::int64_t DeleteOrphanDistributions(TDatabaseContext& database, TCurrentContext& current);
// kDroppedDistributionsMessage with the count.
std::string DroppedDistributionsText(std::int64_t count);

#endif  // MIROL_APP_READ_DATA_H
