// The account values of the current row and period (the grid "СМЕТКИ"):
// the row's own accounts with their stored values, then the accounts added
// to the row. Values derived from the trial balance cannot be edited; an
// account with SMETKI_USER 1 is entered by hand here, and added accounts
// are edited and deleted here.
//
// The lines are ibdsSmetki_data (app/parts/difference_data.h): a post writes the
// value and re-reads the rows keeping the current row and line. Nothing here
// commits, except the two "all lines" actions.
//
// Actions on the current line (UI-port and dialog calls in brackets):
//   - EditAccountLine (acEditUserSmetki, double-click): by hand: the
//     dialog TUserSmValueDialog (ShowUserSmValueDialog), on OK the value
//     rounded to four decimals is posted; derived: kCannotEditMessage
//     (information); added, when the period has accounts to add:
//     TAddSmetkaDialog with "Запис" (ShowAddSmetkaDialog), on OK the line
//     gets the account, side and sum.
//   - DeleteAccountLine (acDeleteUserSmetki, "Текущ запис"): by hand: the
//     value becomes 0 (stored); derived: kCannotDeleteMessage
//     (information); added: the line is deleted.
//   - DeleteAllAccountLines ("Всички записи"), by the kind of the current
//     line: kind 1 asks kDeleteAllValuesQuestion (Confirm, warning), since
//     every value of the profile's accounts in the period goes, those
//     entered by hand too; kind 2 asks kDeleteAllAddedQuestion and deletes
//     every added account of the profile in the period. Both commit
//     retaining.
// An empty grid does nothing; the action states are then left as they are
// (nullopt).
#ifndef MIROL_APP_HAND_VALUES_H
#define MIROL_APP_HAND_VALUES_H

#include <optional>
#include <string>

class TDataContext;
class TDatabaseContext;
class TDifferenceDialogs;
class TPartsContext;
class TUiPort;

inline constexpr const char* kCannotEditMessage = "Не може да редактирате този запис.";
inline constexpr const char* kCannotDeleteMessage = "Не може да изтриете този запис";
inline constexpr const char* kDeleteAllValuesQuestion =
    "Ще бъдат изтрити стойностите на всички сметки на профила за текущия период, "
    "включително въведените ръчно. Продължаване?";
inline constexpr const char* kDeleteAllAddedQuestion =
    "Сигурни ли сте, че искате да изтриете всички добавени сметки за текущия период?";

// The captions of acDeleteUserSmetki.
inline constexpr const char* kResetCaption = "Нулиране ";
inline constexpr const char* kDeleteCaption = "Изтриване";

struct TActionState {
  bool enabled = false;
  std::string caption;  // empty: the caption stays
};
std::optional<TActionState> EditAccountLineState(TPartsContext& context);
std::optional<TActionState> DeleteAccountLineState(TPartsContext& context);

void EditAccountLine(TDataContext& context, TDifferenceDialogs& dialogs);
void DeleteAccountLine(TUiPort& port, TDatabaseContext& database, TPartsContext& parts);
void DeleteAllAccountLines(TDataContext& context);

#endif  // MIROL_APP_HAND_VALUES_H
