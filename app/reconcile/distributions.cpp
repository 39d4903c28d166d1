// Distributions and added accounts; see distributions.h.
#include "app/reconcile/distributions.h"

#include <cstdint>
#include <optional>
#include <string>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/difference_data.h"
#include "app/data/parse_amount.h"
#include "app/parts/row_data.h"
#include "app/parts/row_formulas.h"
#include "app/data/stored_enums.h"
#include "app/parts/shared_statement.h"
#include "app/parts/trial_balance_queries.h"
#include "app/ports/ui_port.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/difference_dialogs.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_statement.h"

namespace {

constexpr std::string_view kEraseDistributionsSql =
    "delete from razlika where row_id in (select row_id from \"ROWS\" where "
    "profile_id=:profile_id) and period_id=:period_id and tip is null";

constexpr std::string_view kAddAccountSql =
    "insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) values "
    "(1, :row_id, :sm_id, :sm_val_kol, :r_value, :period_id)";

// +1 for a line on "OBDT", -1 on "OBKT", as the row's distributed sum takes
// it (app/parts/row_data.cpp).
int DistributionSide(const std::string& column) { return column == "OBKT" ? -1 : 1; }

// What the current line adds to the row's distributed sum as stored: nothing
// for a line being inserted, the amount and column it had before an edit.
__int128 StoredDistributionShare(TDataSet& lines) {
  if (lines.State() == TDataSetState::dsInsert || lines.IsEmpty()) return 0;
  const bool editing = lines.State() == TDataSetState::dsEdit;
  const TField& value = lines.FieldByName("R_VALUE");
  const TField& column = lines.FieldByName("SM_VAL_KOL");
  const TVariant amount = editing ? value.OldValue() : value.Value();
  if (amount.IsNull()) return 0;
  const TVariant side = editing ? column.OldValue() : column.Value();
  return DistributionSide(side.IsNull() ? std::string() : side.AsString()) *
         static_cast<__int128>(amount.AsCurrency().Raw());
}

}  // namespace

void RereadRows(TDatabaseContext& database, TPartsContext& parts) {
  RereadRows(database, parts.RowData().ibdsRows(), parts.DifferenceData().ibdsRazlika(),
             parts.DifferenceData().ibdsSmetki_data());
}

void FillDistribution(TUiPort& port, TPartsContext& parts, TDistributionFill fill) {
  TDataSet& rows = parts.RowData().ibdsRows();
  TDataSet& lines = parts.DifferenceData().ibdsRazlika();
  if (!rows.Active() || rows.IsEmpty() || !lines.Active()) return;
  const TField& difference_field = rows.FieldByName("RAZLIKA");
  const TField& rest_field = rows.FieldByName("CALC_OST");
  // None: beyond the currency type (app/parts/row_formulas.h), no amount to give.
  if (difference_field.IsNull() || (fill == TDistributionFill::kRest && rest_field.IsNull())) return;
  const __int128 difference = difference_field.AsCurrency().Raw();
  // "Остатък" completes the row's other distributions as stored: the row's
  // distributed sum less what this line already holds, so its own amount is
  // not counted twice. "Сума" gives this line the whole difference.
  __int128 others = 0;
  if (fill == TDistributionFill::kRest) {
    others = static_cast<__int128>(rows.FieldByName("R_SUMA").AsCurrency().Raw()) - StoredDistributionShare(lines);
  }
  const __int128 side = DistributionSide(lines.FieldByName("SM_VAL_KOL").AsString());
  // What the fill gave before it knew of the line's column and its own
  // amount: of two amounts that leave no rest, the one nearer it is taken.
  const __int128 plain = fill == TDistributionFill::kRest ? rest_field.AsCurrency().Raw() : difference;
  const __int128 target = DistributedSumForNoRest<__int128>(
      difference, ParseStoredName<TCalcRestType>(rows.FieldByName("REST_CALC_ALG").AsString()), others + side * plain);
  const __int128 amount = side * (target - others);
  if (!InAmountRange(amount)) {
    port.ShowMessage(TMessageKind::kWarning, kFillBeyondRangeMessage);
    return;
  }
  FillDistributionValue(parts, TCurrency::FromRaw(static_cast<std::int64_t>(amount)));
}

void FillDistributionValue(TPartsContext& context, TCurrency value) {
  TDataSet& lines = context.DifferenceData().ibdsRazlika();
  if (!lines.Active()) return;
  const bool started = !IsEditing(lines);
  if (started) lines.Edit();
  lines.FieldByName("R_VALUE").SetAsCurrency(value);
  if (started) lines.Post();
}

void EraseDistributions(TDataContext& context) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(context);
  if (!keys) return;
  if (!context.Port().Confirm(TMessageKind::kConfirmation, kEraseDistributionsQuestion)) return;
  // A distribution being written is dropped with the rest.
  context.DifferenceData().ibdsRazlika().Cancel();
  RunAndCommitForPeriod(context, kEraseDistributionsSql, *keys);
  Reopen(context.DifferenceData().ibdsRazlika());
  RereadRows(context, context);
  Reopen(context.DifferenceData().ibdsSmetki_data());
  Reopen(context.TrialBalanceData().ibqTBalance_r());
}

bool CanAddAccount(TPartsContext& context) {
  if (!CurrentRowId(context.RowData().ibdsRows())) return false;
  return context.RowData().ibdsRows().FieldByName("DEN_ADD_SMETKI").AsInteger() != 1;
}

void AddAccount(TDataContext& context, TDifferenceDialogs& dialogs) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(context);
  const std::optional<std::int64_t> row = CurrentRowId(context.RowData().ibdsRows());
  if (!keys || !row || !CanAddAccount(context)) return;
  TDataSet& accounts = context.TrialBalanceData().ibqTBalance_d();
  if (!accounts.Active() || accounts.IsEmpty()) {
    context.Port().ShowMessage(TMessageKind::kInformation, kNoDataMessage);
    return;
  }
  TAddSmetkaDialog dialog(context.Port(), accounts);
  dialog.SetButtonCaption(kAddButtonCaption);
  const bool stored = ShowAddSmetkaUntilStored(context.Port(), dialogs, dialog, [&] {
    TFbStatement& sql = PrepareSharedSql(context, kAddAccountSql);
    sql.ParamByName("row_id").SetInteger(*row);
    sql.ParamByName("period_id").SetInteger(keys->period_id);
    sql.ParamByName("sm_id").SetInteger(*dialog.sm_id);
    sql.ParamByName("sm_val_kol").SetString(dialog.val_col);
    sql.ParamByName("r_value").SetCurrency(dialog.Amount());
    RunAndClose(sql);
  });
  if (!stored) return;
  RereadRows(context, context);
  Reopen(context.DifferenceData().ibdsSmetki_data());
}
