// The trial balance of the current profile and period as three read-only
// queries of the main window (parameters profile_id and period_id):
//   - ibqTBalance: every TBALANCE line by account (tb_id, profile_id,
//     period_id, smetka and the six amounts, shown "0.00");
//   - ibqTBalance_d: the chart accounts whose code has a line with an
//     opening or closing balance and a turnover (sm_id, sm_smetka,
//     sm_smetka_name, sm_smetka_value_col and the six amounts), by code:
//     the accounts that can be added to a row;
//   - ibqTBalance_r: the same restricted to codes beginning with "4" other
//     than "4500": the accounts a difference can be distributed to.
// Labels: "Сметка", "Наименование", "Колона", "НС Дебит", "НС Кредит",
// "ОБ Дебит", "ОБ Кредит", "КС Дебит", "КС Кредит".
//
// The queries are details of dsProfile (read again whenever the profile
// opens) and take the current period when they open; without a profile or a
// period they are empty.
#ifndef MIROL_APP_TRIAL_BALANCE_QUERIES_H
#define MIROL_APP_TRIAL_BALANCE_QUERIES_H

#include <cstdint>
#include <optional>

class TFbDataSet;
class TMainModule;

void SetUpTrialBalanceQueries(TMainModule& module);

// Makes a data set give its select parameter period_id the current period
// (NULL when there is none) whenever it opens.
void GivePeriodOnOpen(TMainModule& module, TFbDataSet& dataset);

// The keys of the current profile and period, when both exist.
struct TProfilePeriodKeys {
  std::int64_t profile_id;
  std::int64_t period_id;
};
std::optional<TProfilePeriodKeys> CurrentProfilePeriod(TMainModule& module);

#endif  // MIROL_APP_TRIAL_BALANCE_QUERIES_H
