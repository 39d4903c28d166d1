// What the difference areas beside and under the row grid show, read from
// the module's data sets into plain values with UTF-8 texts, so a window
// only shows them: the accounts a difference can be distributed to (the
// lines of ibqTBalance_r), the note of the current row and period
// (ibdsOSN_Razlica), the trial-balance value columns and their captions, and
// the row field whose double-click opens the row's own note.
#ifndef MIROL_APP_RECONCILE_DIFFERENCE_VIEW_DATA_H
#define MIROL_APP_RECONCILE_DIFFERENCE_VIEW_DATA_H

#include <string>
#include <string_view>
#include <vector>

class TDataSet;

// A trial-balance value column: the key a row stores ("NSDT") and its
// caption ("НС Дебит").
struct TValueColumn {
  std::string_view key;
  std::string_view caption;
};

// The six value columns of a trial-balance line, in the order of the lines.
inline constexpr TValueColumn kValueColumns[] = {{"NSDT", "НС Дебит"},  {"NSKT", "НС Кредит"}, {"OBDT", "ОБ Дебит"},
                                                 {"OBKT", "ОБ Кредит"}, {"KSDT", "КС Дебит"},  {"KSKT", "КС Кредит"}};

// The columns a distribution takes its side from (RAZLIKA.SM_VAL_KOL).
inline constexpr TValueColumn kDistributionColumns[] = {{"OBDT", "ОБ Дебит"}, {"OBKT", "ОБ Кредит"}};

// The row field that holds the distributed sum: double-clicking it opens the
// row's own note.
inline constexpr std::string_view kDistributedSumField = "R_SUMA";

// An account a difference can go to: its key as stored in a distribution
// (SM_ID, as text), its code and name, and its six trial-balance amounts as
// displayed, in the order of kValueColumns.
struct TDistributionAccount {
  std::string key;
  std::string code;
  std::string name;
  std::vector<std::string> amounts;
};

// Every line of `accounts` (ibqTBalance_r), none while it is closed. The
// walk leaves the data set's current line where it was, and its links hear
// one change when it ends.
std::vector<TDistributionAccount> DistributionAccounts(TDataSet& accounts);

// The text of the note in `note` (ibdsOSN_Razlica), empty while the data set
// is closed or holds no note.
std::string NoteText(const TDataSet& note);

#endif  // MIROL_APP_RECONCILE_DIFFERENCE_VIEW_DATA_H
