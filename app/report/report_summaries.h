// The three trial-balance summaries of a profile in a period, which fill the
// report file's sections TBALANCE, TBALANCE2 and TBALANCE3 (and which the
// printed report shows).
//
// An account's trial-balance line is the profile's TBALANCE line of the
// period whose SMETKA is the account's chart code, the same text exactly; of
// several lines the first stored (lowest TB_ID), as the account values take
// it (app/inputs/account_values.h), so no account is counted twice.
//
// Distribution summary (TBALANCE): every distribution (RAZLIKA, TIP null) of
// a row of the profile in the period whose account has a trial-balance line
// yields one entry (amount, change) for each condition that holds for its
// line and column, all tested independently (v is the distribution's
// amount, a null trial-balance amount counts as 0):
//     condition on the line                         OBDT          OBKT         change
//   1 NSDT<>0 or KSDT<>0 or (NSKT=0 and KSKT=0)      +v            -v         OBDT-OBKT
//   2 NSKT<>0 or KSKT<>0 or (NSDT=0 and KSDT=0)      -v            +v         OBKT-OBDT
//   3 NSDT<>0, NSKT=0, KSDT=0, KSKT<>0               +v            -v         0
//   4 NSDT=0, NSKT<>0, KSDT<>0, KSKT=0               +v            -v         0
// Other columns yield nothing. Entries are summed per account (sum) with the
// largest change (izmenenie); one line per account that has entries, by
// account code.
//
// Added-accounts summary (TBALANCE2): one line per account code of the
// accounts added to the profile's rows in the period (RAZLIKA, TIP 1), by
// code: the sums of the amounts in the column OBDT and in OBKT, each null
// when the account has no entry in that column; other columns count in
// neither, so an account added only in other columns has a line with both
// sums null. The account's trial-balance line, null when it has none.
//
// Hand-entered accounts summary (TBALANCE3): one line per (account code,
// column) of the profile's accounts marked as entered by hand
// (SMETKI_USER 1), by code and column: the sum of their values for the
// period (0 where none is stored), the trial-balance amounts (0 without a
// line), and for the columns OBDT, OBKT, KSDT and KSKT (any letter case) the
// trial-balance amount of that column minus the sum; null for the others.
//
// Texts are WIN1251 as stored; amounts are exact fixed-point values. The
// queries run on the given transaction and change nothing.
#ifndef MIROL_APP_REPORT_SUMMARIES_H
#define MIROL_APP_REPORT_SUMMARIES_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/currency.h"

class TFbTransaction;

// NSDT, NSKT, OBDT, OBKT, KSDT, KSKT of a trial-balance line, in the order
// of TBAlanceCols; null where the line's amount is null.
using TBalanceAmounts = std::array<std::optional<TCurrency>, 6>;

struct TDistributionSummaryLine {
  std::string smetka;       // account code
  TCurrency sum;            // the entries' amounts summed
  TCurrency izmenenie;      // the largest change of the entries
  TBalanceAmounts balance;  // the account's trial-balance line
};

struct TAddedAccountsLine {
  std::string smetka;
  std::optional<TCurrency> sum_dt;         // column OBDT; null without entry
  std::optional<TCurrency> sum_kt;         // column OBKT; null without entry
  std::optional<TBalanceAmounts> balance;  // null without a trial-balance line
};

struct THandEnteredLine {
  std::string smetka;
  std::string col;                   // the accounts' value column, as stored
  std::optional<TCurrency> suma;     // their values for the period; null beyond the amount range
  std::array<TCurrency, 6> balance;  // the trial-balance line, 0 without one
  std::optional<TCurrency> razlika;  // trial balance of col - suma; null for NSDT, NSKT
};

std::vector<TDistributionSummaryLine> DistributionSummary(TFbTransaction& transaction, std::int64_t profile_id,
                                                          std::int64_t period_id);
std::vector<TAddedAccountsLine> AddedAccountsSummary(TFbTransaction& transaction, std::int64_t profile_id,
                                                     std::int64_t period_id);
std::vector<THandEnteredLine> HandEnteredSummary(TFbTransaction& transaction, std::int64_t profile_id,
                                                 std::int64_t period_id);

#endif  // MIROL_APP_REPORT_SUMMARIES_H
