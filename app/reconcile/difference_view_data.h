// What the difference areas beside and under the row grid show, read from
// the module's data sets into plain values with UTF-8 texts, so a window
// only shows them: the accounts a difference can be distributed to (the
// lines of ibqTBalance_r), the note of the current row and period
// (ibdsOSN_Razlica), the columns a distribution takes its side from, and
// the row field whose double-click opens the row's own note.
#ifndef MIROL_APP_RECONCILE_DIFFERENCE_VIEW_DATA_H
#define MIROL_APP_RECONCILE_DIFFERENCE_VIEW_DATA_H

#include <string>
#include <string_view>
#include <vector>

#include "app/data/stored_enums.h"

class TDataSet;

// The value columns a distribution takes its side from (RAZLIKA.SM_VAL_KOL);
// their stored names and captions are those of TBAlanceCols.
inline constexpr TBAlanceCols kDistributionColumns[] = {TBAlanceCols::OBDT, TBAlanceCols::OBKT};

// The row field that holds the distributed sum: double-clicking it opens the
// row's own note.
inline constexpr std::string_view kDistributedSumField = "R_SUMA";

// An account a difference can go to: its key as stored in a distribution
// (SM_ID, as text), its code and name, and its six trial-balance amounts as
// displayed, in the order of TBAlanceCols.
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
