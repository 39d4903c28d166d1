// Distributions of a row's difference to trial-balance accounts, and
// accounts added to a row: both are RAZLIKA lines of the current row and
// period, a distribution with TIP null, an added account with TIP 1.
//
// ibdsRazlika (detail of dsRows; period_id = the current period): the
// current row's distributions by chart code, with SM_VAL_KOL "Колона",
// R_VALUE "Сума" (NUMERIC(18,2), kept with four decimals until the server
// stores it), the look-ups LU_SMETKA and LU_SMETKA_NAME into ibqTBalance_r
// and the calculated CALC_R_VALUE: R_VALUE on "OBDT", -R_VALUE otherwise.
// A new line belongs to the current row and period and takes its key from
// GEN_RAZLIKA_ID; without a row kNoRowMessage (app/row_data.h, error) and a
// silent abort. Choosing its account (SM_ID) sets SM_VAL_KOL from that
// account's trial-balance line: "OBDT" when its opening debit and credit are
// both zero, else "OBKT". A line without amount, account or column is not
// posted: kEmptyFieldsMessage (warning), then a silent abort. Every post and
// delete re-reads the rows (RereadRows).
//
// Actions (UI-port calls in brackets); none commits unless it says so:
//   - FillDistribution (acRazlikaSuma, acRazlikaOstatyk): the current
//     distribution's amount = the row's RAZLIKA or CALC_OST, rounded to four
//     decimals half to even; a distribution the action itself put into edit
//     mode is posted, a pending one only filled in.
//   - EraseDistributions (acEraseRazlika): kEraseDistributionsQuestion
//     (Confirm, confirmation); on OK every distribution of the profile in
//     the period goes, committed retaining.
//   - AddAccount (acAddSmetki): without accounts to add (ibqTBalance_d
//     empty) kNoDataMessage (information); otherwise TAddSmetkaDialog with
//     "Добавяне" (dialogs), and on OK a TIP 1 line for the current row.
//     CanAddAccount gives its enabled state: a row is current and its
//     DEN_ADD_SMETKI is not 1.
#ifndef MIROL_APP_DISTRIBUTIONS_H
#define MIROL_APP_DISTRIBUTIONS_H

class TDifferenceDialogs;
class TMainModule;

inline constexpr const char* kEmptyFieldsMessage = "Не трябва да има празни полета!";
inline constexpr const char* kEraseDistributionsQuestion =
    "Сигурни ли сте, че искате да изтриете всички отнесени разлики?";
inline constexpr const char* kNoDataMessage = "Липсват данни.";

void SetUpDistributions(TMainModule& module);

// Posts the pending edits (TMainModule::PostPendingEdits), then closes and
// opens ibdsRows again, so the row formulas see the stored
// distributions and account values, and returns to the current row, the
// current distribution and the current account-value line.
void RereadRows(TMainModule& module);

// Which row value FillDistribution takes.
enum class TDistributionFill { kDifference, kRest };  // RAZLIKA, CALC_OST
void FillDistribution(TMainModule& module, TDistributionFill fill);
// The same with a value given: the amount the distribution gets.
void FillDistributionValue(TMainModule& module, double value);

void EraseDistributions(TMainModule& module);

bool CanAddAccount(TMainModule& module);
void AddAccount(TMainModule& module, TDifferenceDialogs& dialogs);

#endif  // MIROL_APP_DISTRIBUTIONS_H
