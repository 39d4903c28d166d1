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

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/parts/data_part.h"
#include "app/data/stored_enums.h"

class TCurrentContext;
class TDataSet;
class TDataSource;
class TFbDataSet;
class TFbQuery;
class TFbTransaction;
class TPartsContext;
class TProfileData;

class TTrialBalanceData : public TDataPart {
 public:
  // `transaction` must outlive the part.
  explicit TTrialBalanceData(TFbTransaction& transaction);
  ~TTrialBalanceData() override;
  TTrialBalanceData(const TTrialBalanceData&) = delete;
  TTrialBalanceData& operator=(const TTrialBalanceData&) = delete;

  TFbQuery& ibqTBalance() { return *ibq_tbalance_; }
  TFbQuery& ibqTBalance_d() { return *ibq_tbalance_d_; }
  TDataSource& dsTBalance_d() { return *ds_tbalance_d_; }
  TFbQuery& ibqTBalance_r() { return *ibq_tbalance_r_; }
  TDataSource& dsTBalance_r() { return *ds_tbalance_r_; }

  // ibqTBalance, ibqTBalance_r, ibqTBalance_d; none is edited.
  std::vector<TDataSet*> DataSets() override;
  // Another period became current or its stored amounts changed: the
  // queries are read again, in the order of DataSets.
  void ReopenForPeriod();

 private:
  std::unique_ptr<TFbQuery> ibq_tbalance_;
  std::unique_ptr<TFbQuery> ibq_tbalance_d_;
  std::unique_ptr<TDataSource> ds_tbalance_d_;
  std::unique_ptr<TFbQuery> ibq_tbalance_r_;
  std::unique_ptr<TDataSource> ds_tbalance_r_;
};

// `current`, `parts` and `profile` (the queries' master) must outlive the
// part.
void SetUpTrialBalanceQueries(TTrialBalanceData& data, TCurrentContext& current, TPartsContext& parts,
                              TProfileData& profile);

// Makes a data set give its select parameter period_id the current period
// (NULL when there is none) whenever it opens; `context` must outlive the
// data set.
void GivePeriodOnOpen(TCurrentContext& context, TFbDataSet& dataset);

// The keys of the current profile and period, when both exist.
struct TProfilePeriodKeys {
  std::int64_t profile_id;
  std::int64_t period_id;
};
std::optional<TProfilePeriodKeys> CurrentProfilePeriod(const TCurrentContext& context);

// An account of ibqTBalance_d or ibqTBalance_r as a drop-down offers it
// (UTF-8): the key the account field stores (SM_ID), the code, the name and
// the six amounts as the grids show them ("0,00").
struct TBalanceAccountChoice {
  std::int64_t key = 0;
  std::string code;
  std::string name;
  std::array<std::string, 6> amounts;  // in the order of TBAlanceCols

  const std::string& Amount(TBAlanceCols column) const { return amounts[static_cast<std::size_t>(column)]; }
};
// The accounts of one of those queries, by code; empty while it is closed.
// The current line stays current.
std::vector<TBalanceAccountChoice> BalanceAccountChoices(TDataSet& accounts);

#endif  // MIROL_APP_TRIAL_BALANCE_QUERIES_H
