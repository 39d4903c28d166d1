// Account values of the current row; see hand_values.h.
#include "app/reconcile/hand_values.h"

#include <array>
#include <cstdint>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/difference_data.h"
#include "app/parts/shared_statement.h"
#include "app/data/stored_text.h"
#include "app/parts/trial_balance_queries.h"
#include "app/ports/ui_port.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/difference_dialogs.h"
#include "app/reconcile/distributions.h"
#include "app/reconcile/user_sm_value_dialog.h"
#include "platform/data/currency.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

namespace {

// The key r_id picks the line; row, period and tip are not in the set list, so an edited line
// stays an added account of the same row and period.
constexpr std::string_view kUpdateAddedSql =
    "update razlika  set  sm_id=:sm_id, sm_val_kol=:sm_val_kol, r_value=:r_value where r_id=:r_id";
constexpr std::string_view kDeleteAddedSql = "delete from razlika where r_id=:r_id";
// Values carry no profile of their own, so the subquery reaches them through smetki and its row.
// Only smetki_data loses records: the accounts stay defined on their rows, and other periods keep
// their values. "ROWS" is quoted because it is a keyword in Firebird.
constexpr std::string_view kDeleteAllValuesSql =
    "delete from smetki_data s where  s.smetki_id  in (select sm.smetki_id from smetki sm join "
    "\"ROWS\" r on sm.row_id=r.row_id where r.profile_id=:profile_id) and s.period_id=:period_id";
// The tip = 1 condition spares the distributions, which lie in the same table for the same rows
// and period but have a null tip.
constexpr std::string_view kDeleteAllAddedSql =
    "delete from razlika where row_id in (select row_id from \"ROWS\" where "
    "profile_id=:profile_id) and period_id=:period_id and tip = 1";

// What the profile's rows hold by hand for one chart account and column.
constexpr std::string_view kEnteredSql =
    "select sum(sd.sm_value) from smetki_data sd\n"
    "join smetki s on s.smetki_id = sd.smetki_id\n"
    "join \"ROWS\" r on r.row_id = s.row_id\n"
    "where r.profile_id = :profile_id and sd.period_id = :period_id and s.sm_id = :sm_id\n"
    "  and s.smetki_user = 1 and s.smetki_val_col = :val_col";

// The position here is the index into the dialog's balance and entered arrays, so the order must
// match theirs. Each name serves twice: as a field of the trial balance and as the smetki_val_col
// value bound in kEnteredSql. For example, index 2 is OBDT in both.
constexpr std::array<const char*, TUserSmValueDialog::kColumns> kColumnNames = {"NSDT", "NSKT", "OBDT",
                                                                                "OBKT", "KSDT", "KSKT"};

// Active is tested first, so IsEmpty is not asked of a closed data set.
bool HasLine(TDataSet& lines) { return lines.Active() && !lines.IsEmpty(); }

// Runs in the context's current transaction, so values posted but not yet committed are counted
// too. A sum over no matching records still returns one record holding null, which becomes zero
// here, as does an empty result.
TCurrency EnteredByHand(TDatabaseContext& context, const TProfilePeriodKeys& keys, std::int64_t sm_id,
                        const char* column) {
  TFbStatement query(context.Transaction());
  query.SetSQL(kEnteredSql);
  query.ParamByName("profile_id").SetInteger(keys.profile_id);
  query.ParamByName("period_id").SetInteger(keys.period_id);
  query.ParamByName("sm_id").SetInteger(sm_id);
  query.ParamByName("val_col").SetString(column);
  query.ExecQuery();
  const TCurrency sum = query.Eof() || query.Field(0).IsNull() ? TCurrency() : query.Field(0).AsCurrency();
  query.Close();
  return sum;
}

// Gathers what the dialog shows beside the value: the account's trial-balance amounts and what the
// whole profile already holds by hand for it. Without a current profile and period nothing opens.
// The data set is touched only after OK, and the value goes through its Edit and Post, not through
// SQL as in EditAdded.
void EditByHand(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TDifferenceDialogs& dialogs,
                TDataSet& lines) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(current);
  if (!keys) return;
  TUserSmValueDialog dialog;
  dialog.value = lines.FieldByName("SMETKA_VALUE").AsCurrency();
  const std::string code = lines.FieldByName("SMETKA_SHIF").AsString();
  // Only the caption is converted to UTF-8. The code itself stays in its stored form, because the
  // lookup below compares it with SMETKA as stored.
  dialog.account = StoredToUtf8(code + " " + lines.FieldByName("SMETKA_NAME").AsString());
  TDataSet& balance = parts.TrialBalanceData().ibqTBalance();
  if (balance.Active()) {
    // Two steps: the account code gives a TB_ID, then that key gives each column's amount. An
    // account missing from the trial balance, or a column that is null, leaves the dialog's
    // initial amount in place.
    const TVariant found = balance.Lookup("SMETKA", TVariant(code), "TB_ID");
    if (!found.IsNull()) {
      for (int column = 0; column < TUserSmValueDialog::kColumns; ++column) {
        const TVariant amount = balance.Lookup("TB_ID", found, kColumnNames[column]);
        if (!amount.IsNull()) dialog.balance[column] = amount.AsCurrency();
      }
    }
  }
  const std::int64_t sm_id = lines.FieldByName("SM_ID").AsLargeInt();
  // Columns before kFirstEntered are not queried and keep the dialog's initial amounts. Each
  // remaining column costs one query, and its sum includes the current line's own stored value
  // when that line uses the column.
  for (int column = TUserSmValueDialog::kFirstEntered; column < TUserSmValueDialog::kColumns; ++column) {
    dialog.entered[column] = EnteredByHand(database, *keys, sm_id, kColumnNames[column]);
  }
  if (!dialogs.ShowUserSmValueDialog(dialog)) return;
  lines.Edit();
  lines.FieldByName("SMETKA_VALUE").SetAsCurrency(dialog.value);
  lines.Post();
}

// Changes the line's account, column and amount together by SQL on its key. Without accounts to
// choose from it returns silently, before any dialog.
void EditAdded(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TDifferenceDialogs& dialogs,
               TDataSet& lines) {
  TDataSet& accounts = parts.TrialBalanceData().ibqTBalance_d();
  if (!accounts.Active() || accounts.IsEmpty()) return;
  TAddSmetkaDialog dialog(port, accounts);
  dialog.sm_id = lines.FieldByName("SM_ID").AsLargeInt();
  dialog.val_col = lines.FieldByName("SMETKI_VAL_COL").AsString();
  dialog.value = lines.FieldByName("SMETKA_VALUE").AsCurrency();
  dialog.SetButtonCaption(kSaveButtonCaption);
  // The callback does the write, so the dialog's choices are read at the moment of storing. When
  // the result is false, nothing is read again.
  const bool stored = ShowAddSmetkaUntilStored(port, dialogs, dialog, [&] {
    // A value typed into the grid was the dialog's starting value; posted
    // after the dialog's own write it would undo what the dialog saved.
    lines.Cancel();
    TFbStatement& sql = PrepareSharedSql(database, kUpdateAddedSql);
    sql.ParamByName("sm_id").SetInteger(*dialog.sm_id);
    sql.ParamByName("sm_val_kol").SetString(dialog.val_col);
    sql.ParamByName("r_value").SetCurrency(dialog.Amount());
    sql.ParamByName("r_id").SetInteger(lines.FieldByName("RAZLIKA_ID").AsLargeInt());
    RunAndClose(sql);
  });
  if (!stored) return;
  // The update went past the data set, so the grid would show the old account and sum until the
  // rows are read again.
  RereadRows(database, parts);
}

}  // namespace

// Both hand-entered and added lines can be edited, so only a derived line disables the action. The
// caption is left empty, which keeps the present one.
std::optional<TActionState> EditAccountLineState(TPartsContext& context) {
  TDataSet& lines = context.DifferenceData().ibdsSmetki_data();
  if (!HasLine(lines)) return std::nullopt;
  return TActionState{AccountLineKind(lines) != TAccountLineKind::kDerived, {}};
}

// The caption follows what DeleteAccountLine will do: a hand-entered value is reset, an added line
// is deleted. The two switches must stay in step.
std::optional<TActionState> DeleteAccountLineState(TPartsContext& context) {
  TDataSet& lines = context.DifferenceData().ibdsSmetki_data();
  if (!HasLine(lines)) return std::nullopt;
  switch (AccountLineKind(lines)) {
    case TAccountLineKind::kByHand:
      return TActionState{true, kResetCaption};
    case TAccountLineKind::kDerived:
      return TActionState{false, {}};
    case TAccountLineKind::kAdded:
      return TActionState{true, kDeleteCaption};
  }
  // Reached only if the kind is none of the three above; the action then keeps its state.
  return std::nullopt;
}

void EditAccountLine(TDataContext& context, TDifferenceDialogs& dialogs) {
  TDataSet& lines = context.DifferenceData().ibdsSmetki_data();
  if (!HasLine(lines)) return;
  switch (AccountLineKind(lines)) {
    case TAccountLineKind::kByHand:
      EditByHand(context, context, context, dialogs, lines);
      return;
    case TAccountLineKind::kDerived:
      context.Port().ShowMessage(TMessageKind::kInformation, kCannotEditMessage);
      return;
    case TAccountLineKind::kAdded:
      EditAdded(context.Port(), context, context, dialogs, lines);
      return;
  }
}

// A hand-entered account belongs to the profile's row definition, so only its value is set to zero
// through the data set. An added account exists only as its razlika record, which is deleted by
// key.
void DeleteAccountLine(TUiPort& port, TDatabaseContext& database, TPartsContext& parts) {
  TDataSet& lines = parts.DifferenceData().ibdsSmetki_data();
  if (!HasLine(lines)) return;
  switch (AccountLineKind(lines)) {
    case TAccountLineKind::kByHand:
      lines.Edit();
      lines.FieldByName("SMETKA_VALUE").SetAsCurrency(TCurrency());
      lines.Post();
      return;
    case TAccountLineKind::kDerived:
      port.ShowMessage(TMessageKind::kInformation, kCannotDeleteMessage);
      return;
    case TAccountLineKind::kAdded: {
      lines.Cancel();  // a value typed into the line goes with it
      TFbStatement& sql = PrepareSharedSql(database, kDeleteAddedSql);
      // The key is read after Cancel and before the rows are read again, while the line is still
      // the current one.
      sql.ParamByName("r_id").SetInteger(lines.FieldByName("RAZLIKA_ID").AsLargeInt());
      RunAndClose(sql);
      RereadRows(database, parts);
      return;
    }
  }
}

// The current line's kind picks the scope for the whole profile and period. On a derived or
// hand-entered line all account values go and added accounts stay; on an added line it is the
// reverse.
void DeleteAllAccountLines(TDataContext& context) {
  TDataSet& lines = context.DifferenceData().ibdsSmetki_data();
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(context);
  if (!HasLine(lines) || !keys) return;
  if (AccountLineKind(lines) != TAccountLineKind::kAdded) {
    if (!context.Port().Confirm(TMessageKind::kWarning, kDeleteAllValuesQuestion)) return;
    // A value being typed goes with the others; posted after the deletion
    // it would bring a line back.
    lines.Cancel();
    RunAndCommitForPeriod(context, kDeleteAllValuesSql, *keys);
    RereadRows(context, context);
    return;
  }
  if (!context.Port().Confirm(TMessageKind::kWarning, kDeleteAllAddedQuestion)) return;
  lines.Cancel();
  RunAndCommitForPeriod(context, kDeleteAllAddedSql, *keys);
  // Added accounts are razlika records, so this data set is read again along with the rows; the
  // deletion bypassed it.
  Reopen(context.DifferenceData().ibdsRazlika());
  RereadRows(context, context);
  Reopen(context.TrialBalanceData().ibqTBalance_r());
}
