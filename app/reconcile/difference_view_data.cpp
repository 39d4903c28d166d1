// The difference areas' lists and texts; see difference_view_data.h.
#include "app/reconcile/difference_view_data.h"

#include "platform/data/dataset.h"
#include "platform/data/variant.h"
#include "platform/text/codepage.h"

namespace {

// The key, code and name of an account line of ibqTBalance_r.
constexpr std::string_view kAccountKeyField = "SM_ID";
constexpr std::string_view kAccountCodeField = "SM_SMETKA";
constexpr std::string_view kAccountNameField = "SM_SMETKA_NAME";
// The note's text in ibdsOSN_Razlica.
constexpr std::string_view kNoteField = "ROW_OSN_RAZLIKA";

}  // namespace

std::vector<TDistributionAccount> DistributionAccounts(TDataSet& accounts) {
  std::vector<TDistributionAccount> list;
  if (!accounts.Active()) return list;
  const TVariant current = accounts.IsEmpty() ? TVariant() : accounts.FieldByName(kAccountKeyField).Value();
  accounts.DisableControls();
  for (accounts.First(); !accounts.Eof(); accounts.Next()) {
    TDistributionAccount& account = list.emplace_back();
    account.key = accounts.FieldByName(kAccountKeyField).AsString();
    account.code = AnsiToUtf8(accounts.FieldByName(kAccountCodeField).AsString());
    account.name = AnsiToUtf8(accounts.FieldByName(kAccountNameField).AsString());
    for (const TValueColumn& column : kValueColumns) {
      account.amounts.push_back(AnsiToUtf8(accounts.FieldByName(column.key).DisplayText()));
    }
  }
  if (!current.IsNull()) accounts.Locate(kAccountKeyField, current, {});
  accounts.EnableControls();
  return list;
}

std::string NoteText(const TDataSet& note) {
  if (!note.Active() || note.IsEmpty()) return {};
  return AnsiToUtf8(note.FieldByName(kNoteField).AsString());
}
