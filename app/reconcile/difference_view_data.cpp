// The difference areas' lists and texts; see difference_view_data.h.
#include "app/reconcile/difference_view_data.h"

#include <iterator>
#include <utility>

#include "app/data/stored_text.h"
#include "app/parts/trial_balance_queries.h"
#include "platform/data/dataset.h"

namespace {

// The note's text in ibdsOSN_Razlica.
constexpr std::string_view kNoteField = "ROW_OSN_RAZLIKA";

}  // namespace

std::vector<TDistributionAccount> DistributionAccounts(TDataSet& accounts) {
  std::vector<TDistributionAccount> list;
  // The reference is non-const so that the strings can be moved out of each choice; only the
  // numeric key is converted, to text. The move iterators do the same for the amounts, keeping
  // their order while building the vector.
  for (TBalanceAccountChoice& choice : BalanceAccountChoices(accounts)) {
    list.push_back({std::to_string(choice.key),
                    std::move(choice.code),
                    std::move(choice.name),
                    {std::make_move_iterator(choice.amounts.begin()), std::make_move_iterator(choice.amounts.end())}});
  }
  return list;
}

std::string NoteText(const TDataSet& note) {
  // Tested first, so the field is read only from a current record.
  if (!note.Active() || note.IsEmpty()) return {};
  return FieldText(note.FieldByName(kNoteField));
}
