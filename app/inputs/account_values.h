// Account values of a period derived from its trial balance.
//
// Once a trial-balance reader has stored the TBALANCE lines of the current
// profile and period, every account that a row of the profile sums, and
// that is not entered by hand (SMETKI_USER 1), gets its SMETKI_DATA value:
//   1. the account's trial-balance lines: those whose SMETKA is the
//      account's chart code, the same text exactly, summed; no line gives 0;
//   2. the amount in the account's value column SMETKI_VAL_COL (a
//      TBAlanceCols name, any letter case); an empty or unknown column gives
//      0, a null amount 0;
//   3. the sign SMETKI_SIGN: "+" the absolute value, "-" minus it, anything
//      else the value as it is;
//   4. with the profile's BALANCE_ROUND "True" (exactly), rounded to whole
//      units, halves to the even neighbour;
//   5. a value that is not zero is inserted, one SMETKI_DATA row per account
//      (two rows summing one chart account each get their own).
// Amounts are worked on as fixed-point currency and stored exactly.
//
// The caller (every trial-balance loader) has cleared the period's derived
// values first, and commits afterwards: nothing is committed here. Database
// errors pass to the caller.
#ifndef MIROL_APP_ACCOUNT_VALUES_H
#define MIROL_APP_ACCOUNT_VALUES_H

#include <cstdint>

class TFbStatement;

// `sql` is the shared statement (IBSQL) on the main transaction; its text is
// replaced.
void FillAccountValuesFromTrialBalance(TFbStatement& sql, std::int64_t profile_id, std::int64_t period_id);

#endif  // MIROL_APP_ACCOUNT_VALUES_H
