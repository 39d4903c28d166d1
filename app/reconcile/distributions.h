// Distributions of a row's difference to trial-balance accounts, and
// accounts added to a row: both are RAZLIKA lines of the current row and
// period, a distribution with TIP null, an added account with TIP 1.
//
// The distribution lines are ibdsRazlika (app/parts/difference_data.h).
//
// Actions (UI-port calls in brackets); none commits unless it says so:
//   - FillDistribution (acRazlikaSuma, acRazlikaOstatyk): the current
//     distribution's amount, on its own column ("OBKT" counts negative), is
//     the one for which the row's rest by its rest formula is 0,00: with
//     "Остатък" beside the row's other distributions as stored (this line's
//     stored amount taken out first, so it is not counted twice), with "Сума"
//     alone, taking the whole difference. Where |R| - |D| allows two amounts,
//     the one nearer the row's CALC_OST (RAZLIKA) is taken. A distribution
//     the action itself put into edit mode is posted, a pending one only
//     filled in. An amount beyond the program's range is not filled:
//     kFillBeyondRangeMessage (warning).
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

#include "app/parts/difference_data.h"
#include "platform/data/currency.h"

class TDataContext;
class TDatabaseContext;
class TDifferenceDialogs;
class TPartsContext;
class TUiPort;

inline constexpr const char* kEraseDistributionsQuestion =
    "Сигурни ли сте, че искате да изтриете всички отнесени разлики?";
inline constexpr const char* kNoDataMessage = "Липсват данни.";
inline constexpr const char* kFillBeyondRangeMessage =
    "Сумата, която нулира остатъка на реда, е извън допустимите граници на сумите "
    "(по абсолютна стойност до 922 337 203 685 477,58).";

// The module's rows read again (RereadRows of app/parts/difference_data.h).
void RereadRows(TDatabaseContext& database, TPartsContext& parts);

// Which row value FillDistribution takes.
enum class TDistributionFill { kDifference, kRest };  // RAZLIKA, CALC_OST
void FillDistribution(TUiPort& port, TPartsContext& parts, TDistributionFill fill);
// The same with a value given: the amount the distribution gets.
void FillDistributionValue(TPartsContext& context, TCurrency value);

void EraseDistributions(TDataContext& context);

bool CanAddAccount(TPartsContext& context);
void AddAccount(TDataContext& context, TDifferenceDialogs& dialogs);

#endif  // MIROL_APP_DISTRIBUTIONS_H
