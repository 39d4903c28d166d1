// Distributions and added accounts; see distributions.h.
#include "app/distributions.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "app/add_smetka_dialog.h"
#include "app/data_set_helpers.h"
#include "app/difference_dialogs.h"
#include "app/main_module.h"
#include "app/shared_statement.h"
#include "app/row_data.h"
#include "app/trial_balance_queries.h"
#include "app/ui_port.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/variant.h"

namespace {

using T = TFieldType;
constexpr int kAmountDecimals = 2;  // NUMERIC(18,2)

constexpr std::array kDistributionFields = {
    TFieldSpec{"R_ID", T::ftInteger},
    TFieldSpec{"ROW_ID", T::ftInteger},
    TFieldSpec{"SM_ID", T::ftInteger},
    TFieldSpec{"SM_VAL_KOL", T::ftString, 4, "Разпределяне на разликата|Колона"},
    TFieldSpec{"R_VALUE", T::ftBCD, kAmountDecimals, "Разпределяне на разликата|Сума"},
    TFieldSpec{"PERIOD_ID", T::ftInteger},
    TFieldSpec{"SM_SMETKA", T::ftString, 6},
    TFieldSpec{"TIP", T::ftInteger},
    TFieldSpec{"CALC_R_VALUE", T::ftFloat, 0, {}, TFieldKind::fkCalculated},
};

// A line whose account is not in the chart any more still shows, so it can
// be deleted.
constexpr std::string_view kDistributionsSelectSql =
    "select r.r_id, r.row_id, r.sm_id, r.sm_val_kol, r.r_value, r.period_id, s.SM_SMETKA, r.tip\n"
    "from razlika r left join smetkoplan s on s.sm_id = r.sm_id\n"
    "where r.row_id = :row_id and r.period_id = :period_id and r.tip is null and\n"
    "/*Filter*/ 1=1\n"
    "order by s.sm_smetka";
// TIP is left out of the insert. The select above keeps lines whose tip is null, so a line stored
// with any other TIP would vanish from the grid at the next read.
constexpr std::string_view kDistributionsInsertSql =
    "insert into RAZLIKA (PERIOD_ID, R_ID, R_VALUE, ROW_ID, SM_ID, SM_VAL_KOL)\n"
    "values (:PERIOD_ID, :R_ID, :R_VALUE, :ROW_ID, :SM_ID, :SM_VAL_KOL)";
constexpr std::string_view kDistributionsModifySql =
    "update RAZLIKA set PERIOD_ID = :PERIOD_ID, R_ID = :R_ID, R_VALUE = :R_VALUE,\n"
    "  ROW_ID = :ROW_ID, SM_ID = :SM_ID, SM_VAL_KOL = :SM_VAL_KOL\n"
    "where R_ID = :OLD_R_ID";
constexpr std::string_view kDistributionsDeleteSql = "delete from RAZLIKA where R_ID = :OLD_R_ID";

// RAZLIKA lines are tied to a profile through their row, hence the subselect. The test on tip
// spares the accounts added by AddAccount, which carry 1. ROWS is quoted because it is a keyword
// in Firebird.
constexpr std::string_view kEraseDistributionsSql =
    "delete from razlika where row_id in (select row_id from \"ROWS\" where "
    "profile_id=:profile_id) and period_id=:period_id and tip is null";

constexpr std::string_view kAddAccountSql =
    "insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) values "
    "(1, :row_id, :sm_id, :sm_val_kol, :r_value, :period_id)";

bool Empty(const TField& field) { return field.IsNull() || field.AsString().empty(); }

// Gives no value when the rows are closed or empty, or when the current row has no key yet.
// Callers test the result before they touch row fields or store a line.
std::optional<std::int64_t> CurrentRowId(TMainModule& module) {
  TFbDataSet& rows = module.ibdsRows();
  if (!rows.Active() || rows.IsEmpty()) return std::nullopt;
  const TField& row_id = rows.FieldByName("ROW_ID");
  if (row_id.IsNull()) return std::nullopt;
  return row_id.AsLargeInt();
}

// The side of a distribution to the account `sm_id`: its own trial-balance
// line decides, whichever line the drop-down shows.
void ChooseSide(TMainModule& module, TField& account) {
  // Clearing the account leaves the column as it was.
  if (account.IsNull()) return;
  TFbQuery& accounts = module.ibqTBalance_r();
  if (!accounts.Active()) return;
  const TVariant key(account.AsLargeInt());
  // No line: the person chooses the column.
  if (accounts.Lookup("SM_ID", key, "SM_ID").IsNull()) return;
  const TVariant opening_debit = accounts.Lookup("SM_ID", key, "NSDT");
  const TVariant opening_credit = accounts.Lookup("SM_ID", key, "NSKT");
  // A missing amount counts as zero. Opening debit null and credit 0.00 give "OBDT"; opening debit
  // 120.00 and credit 0.00 give "OBKT".
  const auto zero = [](const TVariant& amount) {
    return amount.IsNull() || amount.AsCurrency() == TCurrency();
  };
  account.DataSet()->FieldByName("SM_VAL_KOL")
      .SetAsString(zero(opening_debit) && zero(opening_credit) ? "OBDT" : "OBKT");
}

// Remembers the current line of a data set by the values of its key fields
// and returns to it; nothing when the line is gone.
class TLinePosition {
 public:
  // The key values are read here, so the object must be built before the data set is reopened. The
  // names are kept as bare pointers and must outlive the object, as string literals do. A closed
  // or empty data set leaves valid_ false, which turns Restore into a no-op.
  TLinePosition(TDataSet& dataset, std::initializer_list<const char*> key_fields)
      : dataset_(dataset) {
    if (!dataset.Active() || dataset.IsEmpty()) return;
    for (const char* name : key_fields) keys_.push_back({name, dataset.FieldByName(name).Value()});
    valid_ = true;
  }

  void Restore() {
    if (!valid_ || !dataset_.Active()) return;
    // The search walks the lines one by one. Controls stay off meanwhile so that grids don't
    // follow each step, and both ways out switch them on again, since a missed EnableControls
    // would leave the grids frozen.
    dataset_.DisableControls();
    try {
      for (dataset_.First(); !dataset_.Eof(); dataset_.Next()) {
        if (Matches()) break;
      }
      // The loop ran off the end, so the remembered line is gone; the first line becomes current
      // instead. A match leaves the loop by break, before Eof is set.
      if (dataset_.Eof()) dataset_.First();
    } catch (...) {
      dataset_.EnableControls();
      throw;
    }
    dataset_.EnableControls();
  }

 private:
  bool Matches() const {
    for (const auto& [name, value] : keys_) {
      const TVariant current = dataset_.FieldByName(name).Value();
      // Null matches null alone, so a key made of several fields still identifies a line when some
      // of them are empty. Other values are compared as text.
      if (current.IsNull() != value.IsNull()) return false;
      if (!value.IsNull() && current.AsString() != value.AsString()) return false;
    }
    return true;
  }

  TDataSet& dataset_;
  std::vector<std::pair<const char*, TVariant>> keys_;
  bool valid_ = false;
};

}  // namespace

// Fields come after the SQL and the master link, and the handlers after the fields they look up by
// name. The handlers hold `module` by reference, so it must outlive the data set's events.
void SetUpDistributions(TMainModule& module) {
  TFbDataSet& lines = module.ibdsRazlika();
  lines.SetName("ibdsRazlika");
  lines.SetSelectSQL(kDistributionsSelectSql);
  lines.SetInsertSQL(kDistributionsInsertSql);
  lines.SetModifySQL(kDistributionsModifySql);
  lines.SetDeleteSQL(kDistributionsDeleteSql);
  lines.SetGeneratorField("R_ID", "GEN_RAZLIKA_ID");
  module.MakeDetail(lines, module.dsRows());
  AddFields(lines, kDistributionFields);
  static_cast<TFloatField&>(lines.FieldByName("CALC_R_VALUE")).SetCurrency(true);
  // Both look-ups share the key SM_ID, so choosing an account here also changes the name shown
  // beside it. The name itself is read-only, which leaves this field as the look-up to choose by.
  AddLookupField(lines, {"LU_SMETKA", 6, "Разпределяне на разликата|Сметка",
                         &module.ibqTBalance_r(), "SM_ID", "SM_ID", "SM_SMETKA"});
  AddLookupField(lines, {"LU_SMETKA_NAME", 50, "Разпределяне на разликата|Наименование",
                         &module.ibqTBalance_r(), "SM_ID", "SM_ID", "SM_SMETKA_NAME"});
  lines.FieldByName("LU_SMETKA_NAME").SetReadOnly(true);

  GivePeriodOnOpen(module, lines);
  // A distribution without its row and period would be stored where no
  // grid ever shows it.
  AddHandler(lines.OnNewRecord, [&module](TDataSet& dataset) {
    const std::optional<std::int64_t> row = CurrentRowId(module);
    const TPeriod* period = module.CurrentPeriod();
    if (!row || period == nullptr) {
      module.Port().ShowMessage(TMessageKind::kError, kNoRowMessage);
      // Abort leaves by an exception, so the lines below can rely on a row and a period being
      // there.
      Abort();
    }
    dataset.FieldByName("ROW_ID").SetAsLargeInt(*row);
    dataset.FieldByName("PERIOD_ID").SetAsLargeInt(period->id);
  });
  // The column is set when the account changes, not when the line is posted, so a column the
  // person picks afterwards is kept.
  lines.FieldByName("SM_ID").OnChange = [&module](TField& account) { ChooseSide(module, account); };
  AddHandler(lines.BeforePost, [&module](TDataSet& dataset) {
    // An amount of 0 is not empty and passes this check.
    if (Empty(dataset.FieldByName("R_VALUE")) || Empty(dataset.FieldByName("SM_ID")) ||
        Empty(dataset.FieldByName("SM_VAL_KOL"))) {
      module.Port().ShowMessage(TMessageKind::kWarning, kEmptyFieldsMessage);
      Abort();
    }
  });
  AddHandler(lines.OnCalcFields, [](TDataSet& dataset) {
    // With R_VALUE 150.00, "OBDT" gives 150.00 and "OBKT" gives -150.00. A column not chosen yet
    // also takes the negative sign.
    const double value = dataset.FieldByName("R_VALUE").AsFloat();
    const bool debit = dataset.FieldByName("SM_VAL_KOL").AsString() == "OBDT";
    dataset.FieldByName("CALC_R_VALUE").SetAsFloat(debit ? value : -value);
  });
  AddHandler(lines.AfterPost, [&module](TDataSet&) { RereadRows(module); });
  AddHandler(lines.AfterDelete, [&module](TDataSet&) { RereadRows(module); });
}

void RereadRows(TMainModule& module) {
  // Reopening the rows reopens their details too.
  module.PostPendingEdits();
  TFbDataSet& rows = module.ibdsRows();
  // Positions are taken after the pending edits are posted, so that a line just written is
  // remembered as stored, and before Reopen loses them.
  TLinePosition row(rows, {"ROW_ID"});
  TLinePosition distribution(module.ibdsRazlika(), {"R_ID"});
  TLinePosition account(module.ibdsSmetki_data(), {"TIP", "SMETKI_ID", "RAZLIKA_ID"});
  Reopen(rows);
  // The row goes first: its details follow it, and moving it later would read them again and lose
  // their restored lines.
  row.Restore();
  distribution.Restore();
  account.Restore();
}

void FillDistribution(TMainModule& module, TDistributionFill fill) {
  TFbDataSet& rows = module.ibdsRows();
  if (!rows.Active() || rows.IsEmpty()) return;
  const char* field = fill == TDistributionFill::kDifference ? "RAZLIKA" : "CALC_OST";
  FillDistributionValue(module, rows.FieldByName(field).AsFloat());
}

void FillDistributionValue(TMainModule& module, double value) {
  TFbDataSet& lines = module.ibdsRazlika();
  if (!lines.Active()) return;
  // Remembers who began the edit. If the person was already editing, the amount is filled in and
  // posting is left to them; otherwise Post below runs the empty-field check and the re-read of
  // the rows.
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
  // Read again before RereadRows, which would otherwise remember a deleted distribution and search
  // for it in vain.
  Reopen(module.ibdsRazlika());
  RereadRows(module);
  Reopen(module.ibdsSmetki_data());
  // RereadRows does not reopen this query, which the look-ups and ChooseSide read from.
  Reopen(module.ibqTBalance_r());
}

bool CanAddAccount(TMainModule& module) {
  if (!CurrentRowId(module)) return false;
  // The row check above comes first because this field needs an open, non-empty data set. A null
  // flag reads as 0 and allows adding.
  return module.ibdsRows().FieldByName("DEN_ADD_SMETKI").AsInteger() != 1;
}

void AddAccount(TMainModule& module, TDifferenceDialogs& dialogs) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(module);
  const std::optional<std::int64_t> row = CurrentRowId(module);
  // CanAddAccount is asked again here, so a call made while the action should be disabled does
  // nothing.
  if (!keys || !row || !CanAddAccount(module)) return;
  TFbQuery& accounts = module.ibqTBalance_d();
  if (!accounts.Active() || accounts.IsEmpty()) {
    module.Port().ShowMessage(TMessageKind::kInformation, kNoDataMessage);
    return;
  }
  TAddSmetkaDialog dialog(module.Port(), accounts);
  dialog.SetButtonCaption(kAddButtonCaption);
  if (!dialogs.ShowAddSmetkaDialog(dialog)) return;
  // Other code prepares its SQL on the same shared statement, so it is prepared after the dialog
  // has closed and run without a pause.
  TFbStatement& sql = PrepareSharedSql(module, kAddAccountSql);
  sql.ParamByName("row_id").SetInteger(*row);
  sql.ParamByName("period_id").SetInteger(keys->period_id);
  // An accepted dialog must have an account chosen, since sm_id is dereferenced without a test.
  sql.ParamByName("sm_id").SetInteger(*dialog.sm_id);
  sql.ParamByName("sm_val_kol").SetString(dialog.val_col);
  sql.ParamByName("r_value").SetCurrency(dialog.Amount());
  RunAndClose(sql);
  // The line was inserted by plain SQL, past the data set and its AfterPost handler, so the
  // re-read has to be asked for here.
  RereadRows(module);
  Reopen(module.ibdsSmetki_data());
}
