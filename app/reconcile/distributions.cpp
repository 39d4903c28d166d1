// Distributions and added accounts; see distributions.h.
#include "app/reconcile/distributions.h"

#include <cstdint>
#include <optional>

#include "app/reconcile/add_smetka_dialog.h"
#include "app/data/data_set_helpers.h"
#include "app/reconcile/difference_dialogs.h"
#include "app/data/main_module.h"
#include "app/data/shared_statement.h"
#include "app/data/row_data.h"
#include "app/data/trial_balance_queries.h"
#include "app/data/ui_port.h"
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

void RereadRows(TMainModule& module) {
  RereadRows(module, module.ibdsRows(), module.ibdsRazlika(), module.ibdsSmetki_data());
}

void FillDistribution(TMainModule& module, TDistributionFill fill) {
  TDataSet& rows = module.ibdsRows();
  if (!rows.Active() || rows.IsEmpty()) return;
  const char* field = fill == TDistributionFill::kDifference ? "RAZLIKA" : "CALC_OST";
  FillDistributionValue(module, rows.FieldByName(field).AsFloat());
}

void FillDistributionValue(TMainModule& module, double value) {
  TDataSet& lines = module.ibdsRazlika();
  if (!lines.Active()) return;
  const bool started = !IsEditing(lines);
  if (started) lines.Edit();
  lines.FieldByName("R_VALUE").SetAsCurrency(TCurrency::FromDouble(value));
  if (started) lines.Post();
}

void EraseDistributions(TMainModule& module) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(module);
  if (!keys) return;
  if (!module.Port().Confirm(TMessageKind::kConfirmation, kEraseDistributionsQuestion)) return;
  // A distribution being written is dropped with the rest.
  module.ibdsRazlika().Cancel();
  RunAndCommitForPeriod(module, kEraseDistributionsSql, *keys);
  Reopen(module.ibdsRazlika());
  RereadRows(module);
  Reopen(module.ibdsSmetki_data());
  Reopen(module.ibqTBalance_r());
}

bool CanAddAccount(TMainModule& module) {
  if (!CurrentRowId(module.ibdsRows())) return false;
  return module.ibdsRows().FieldByName("DEN_ADD_SMETKI").AsInteger() != 1;
}

void AddAccount(TMainModule& module, TDifferenceDialogs& dialogs) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(module);
  const std::optional<std::int64_t> row = CurrentRowId(module.ibdsRows());
  if (!keys || !row || !CanAddAccount(module)) return;
  TDataSet& accounts = module.ibqTBalance_d();
  if (!accounts.Active() || accounts.IsEmpty()) {
    module.Port().ShowMessage(TMessageKind::kInformation, kNoDataMessage);
    return;
  }
  TAddSmetkaDialog dialog(module.Port(), accounts);
  dialog.SetButtonCaption(kAddButtonCaption);
  if (!dialogs.ShowAddSmetkaDialog(dialog)) return;
  TFbStatement& sql = PrepareSharedSql(module, kAddAccountSql);
  sql.ParamByName("row_id").SetInteger(*row);
  sql.ParamByName("period_id").SetInteger(keys->period_id);
  sql.ParamByName("sm_id").SetInteger(*dialog.sm_id);
  sql.ParamByName("sm_val_kol").SetString(dialog.val_col);
  sql.ParamByName("r_value").SetCurrency(dialog.Amount());
  RunAndClose(sql);
  RereadRows(module);
  Reopen(module.ibdsSmetki_data());
}
