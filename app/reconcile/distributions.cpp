// Distributions and added accounts; see distributions.h.
#include "app/reconcile/distributions.h"

#include <cstdint>
#include <optional>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/data/difference_data.h"
#include "app/data/row_data.h"
#include "app/data/shared_statement.h"
#include "app/data/trial_balance_queries.h"
#include "app/data/ui_port.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/difference_dialogs.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"

namespace {

constexpr std::string_view kEraseDistributionsSql =
    "delete from razlika where row_id in (select row_id from \"ROWS\" where "
    "profile_id=:profile_id) and period_id=:period_id and tip is null";

constexpr std::string_view kAddAccountSql =
    "insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) values "
    "(1, :row_id, :sm_id, :sm_val_kol, :r_value, :period_id)";

}  // namespace

void RereadRows(TDatabasePartsContext& context) {
  RereadRows(context, context.RowData().ibdsRows(), context.DifferenceData().ibdsRazlika(),
             context.DifferenceData().ibdsSmetki_data());
}

void FillDistribution(TPartsContext& context, TDistributionFill fill) {
  TDataSet& rows = context.RowData().ibdsRows();
  if (!rows.Active() || rows.IsEmpty()) return;
  const TField& value = rows.FieldByName(fill == TDistributionFill::kDifference ? "RAZLIKA" : "CALC_OST");
  // None: beyond the currency type (app/data/row_formulas.h), no amount to give.
  if (value.IsNull()) return;
  FillDistributionValue(context, value.AsCurrency());
}

void FillDistributionValue(TPartsContext& context, TCurrency value) {
  TDataSet& lines = context.DifferenceData().ibdsRazlika();
  if (!lines.Active()) return;
  const bool started = !IsEditing(lines);
  if (started) lines.Edit();
  lines.FieldByName("R_VALUE").SetAsCurrency(value);
  if (started) lines.Post();
}

void EraseDistributions(TWorkContext& context) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(context);
  if (!keys) return;
  if (!context.Port().Confirm(TMessageKind::kConfirmation, kEraseDistributionsQuestion)) return;
  // A distribution being written is dropped with the rest.
  context.DifferenceData().ibdsRazlika().Cancel();
  RunAndCommitForPeriod(context, kEraseDistributionsSql, *keys);
  Reopen(context.DifferenceData().ibdsRazlika());
  RereadRows(context);
  Reopen(context.DifferenceData().ibdsSmetki_data());
  Reopen(context.TrialBalanceData().ibqTBalance_r());
}

bool CanAddAccount(TPartsContext& context) {
  if (!CurrentRowId(context.RowData().ibdsRows())) return false;
  return context.RowData().ibdsRows().FieldByName("DEN_ADD_SMETKI").AsInteger() != 1;
}

void AddAccount(TWorkContext& context, TDifferenceDialogs& dialogs) {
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
  if (!dialogs.ShowAddSmetkaDialog(dialog)) return;
  TFbStatement& sql = PrepareSharedSql(context, kAddAccountSql);
  sql.ParamByName("row_id").SetInteger(*row);
  sql.ParamByName("period_id").SetInteger(keys->period_id);
  sql.ParamByName("sm_id").SetInteger(*dialog.sm_id);
  sql.ParamByName("sm_val_kol").SetString(dialog.val_col);
  sql.ParamByName("r_value").SetCurrency(dialog.Amount());
  RunAndClose(sql);
  RereadRows(context);
  Reopen(context.DifferenceData().ibdsSmetki_data());
}
