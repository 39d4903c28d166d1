// Account values of the current row; see hand_values.h.
#include "app/hand_values.h"

#include <array>
#include <cstdint>

#include "app/add_smetka_dialog.h"
#include "app/data_set_helpers.h"
#include "app/difference_dialogs.h"
#include "app/distributions.h"
#include "app/main_module.h"
#include "app/shared_statement.h"
#include "app/trial_balance_queries.h"
#include "app/ui_port.h"
#include "app/user_sm_value_dialog.h"
#include "platform/text/codepage.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/data/variant.h"

namespace {

using T = TFieldType;
// Marks a field that the select does not deliver and the OnCalcFields handler fills.
constexpr TFieldKind kCalc = TFieldKind::fkCalculated;
constexpr int kAmountDecimals = 2;  // NUMERIC(18,2)

// These are the literals 1 and 2 that open the two halves of kAccountValuesSql, so the constants
// and the select must change together.
constexpr int kOwnAccount = 1;    // TIP of a row's own account
constexpr int kAddedAccount = 2;  // TIP of an account added to the row

// Except for the two calculated fields at the end, each name here is a column of
// kAccountValuesSql. For a string the number is its length, for a ftBCD field its decimals.
constexpr std::array kAccountValueFields = {
    TFieldSpec{"TIP", T::ftInteger},
    TFieldSpec{"ROW_ID", T::ftInteger},
    TFieldSpec{"SMETKA_SHIF", T::ftString, 6, "Шифър"},
    TFieldSpec{"SMETKA_NAME", T::ftString, 50, "Наименование"},
    TFieldSpec{"SMETKI_SIGN", T::ftString, 1, "*"},
    TFieldSpec{"SMETKI_VAL_COL", T::ftString, 4, "Колона"},
    TFieldSpec{"SMETKA_VALUE", T::ftBCD, kAmountDecimals, "Стойност"},
    TFieldSpec{"SMETKI_ID_CONTROL", T::ftInteger},
    TFieldSpec{"RAZLIKA_ID", T::ftInteger},
    TFieldSpec{"SM_ID", T::ftInteger},
    TFieldSpec{"PERIOD_ID", T::ftInteger},
    TFieldSpec{"SMETKI_USER", T::ftInteger},
    TFieldSpec{"SMETKI_ID", T::ftInteger},
    TFieldSpec{"SD_ID", T::ftInteger},
    TFieldSpec{"CALC_TIP1", T::ftBCD, 4, {}, kCalc},
    TFieldSpec{"CALC_TIP2", T::ftBCD, 4, {}, kCalc},
};

// The halves of the union must agree in column order and type, hence the casts of null. The period
// is tested in the left join's condition and not in the where clause, so an account with no value
// in the period still gives a line, with amount 0 and SD_ID null. The final order puts the row's
// own accounts before the added ones, each group by chart code.
constexpr std::string_view kAccountValuesSql =
    "select 1 as tip, s.row_id, sp.sm_smetka as smetka_shif, sp.sm_smetka_name as smetka_name,\n"
    "  s.smetki_sign, s.smetki_val_col, coalesce(sd.sm_value, 0) as smetka_value,\n"
    "  s.smetki_id_control, cast(null as integer) as razlika_id, s.sm_id,\n"
    "  cast(null as integer) as period_id, coalesce(s.smetki_user, 0) as smetki_user,\n"
    "  s.smetki_id, sd.sm_id as sd_id\n"
    "from smetki s\n"
    "left join smetki_data sd on sd.smetki_id = s.smetki_id and sd.period_id = :period_id\n"
    "join smetkoplan sp on sp.sm_id = s.sm_id\n"
    "where s.row_id = :row_id\n"
    "union all\n"
    "select 2, r.row_id, sp.sm_smetka, sp.sm_smetka_name, cast(null as varchar(1)), r.sm_val_kol,\n"
    "  r.r_value, cast(null as integer), r.r_id, r.sm_id, r.period_id, 0,\n"
    "  cast(null as integer), cast(null as integer)\n"
    "from razlika r join smetkoplan sp on sp.sm_id = r.sm_id\n"
    "where r.row_id = :row_id and r.period_id = :period_id and r.tip = 1\n"
    "order by 1, 3";
// The data set's own update changes nothing: its after-post handler writes.
constexpr std::string_view kNoWriteSql = "update SMETKI_DATA set SM_VALUE = null where SM_ID = -1";

constexpr std::string_view kInsertValueSql =
    "insert into SMETKI_DATA (SMETKI_ID, PERIOD_ID, SM_VALUE) values (:SMETKI_ID, :PERIOD_ID, "
    ":SM_VALUE) ";
// SM_ID here is the key of the SMETKI_DATA row, which the select returns as SD_ID; the data set's
// SM_ID field is the chart account instead.
constexpr std::string_view kUpdateValueSql =
    "update SMETKI_DATA  set SM_VALUE=:SM_VALUE where SM_ID=:SM_ID";
// For an amount typed into the grid: the line's account and value column stay as they are.
constexpr std::string_view kUpdateAddedValueSql = "update razlika  set  r_value=:r_value where r_id=:r_id";
constexpr std::string_view kUpdateAddedSql =
    "update razlika  set  sm_id=:sm_id, sm_val_kol=:sm_val_kol, r_value=:r_value where r_id=:r_id";
constexpr std::string_view kDeleteAddedSql = "delete from razlika where r_id=:r_id";
// There is no test of smetki_user, so derived values of the profile and period go as well as those
// entered by hand.
constexpr std::string_view kDeleteAllValuesSql =
    "delete from smetki_data s where  s.smetki_id  in (select sm.smetki_id from smetki sm join "
    "\"ROWS\" r on sm.row_id=r.row_id where r.profile_id=:profile_id) and s.period_id=:period_id";
// Keeps to tip = 1, the same rows the select shows as added lines; razlika rows of another tip
// stay.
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

// Each name serves twice: as a field of the trial balance query and as the SMETKI_VAL_COL text
// that EnteredByHand compares with. The position is the index into the dialog's balance and
// entered arrays, so the order must be the dialog's.
constexpr std::array<const char*, TUserSmValueDialog::kColumns> kColumnNames = {
    "NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"};

// The kind decides what may be done to a line: a value entered by hand can be edited or reset to
// zero, a derived one can be neither edited nor deleted singly, and an added account can be edited
// or removed.
enum class TLineKind { kByHand, kDerived, kAdded };

bool HasLine(TFbDataSet& lines) { return lines.Active() && !lines.IsEmpty(); }

TLineKind KindOf(TDataSet& lines) {
  if (lines.FieldByName("TIP").AsInteger() != kOwnAccount) return TLineKind::kAdded;
  return lines.FieldByName("SMETKI_USER").AsInteger() == 1 ? TLineKind::kByHand
                                                           : TLineKind::kDerived;
}

// Runs after a post and does the real writing, choosing the statement by the line's keys. An own
// account with a null SD_ID is inserted, one with an SD_ID is updated by it, and an added account
// is updated in razlika by RAZLIKA_ID. All three then reread the rows.
void WriteAccountValue(TMainModule& module, TDataSet& line) {
  const TCurrency value = line.FieldByName("SMETKA_VALUE").AsCurrency();
  if (line.FieldByName("TIP").AsInteger() == kOwnAccount) {
    const TField& stored = line.FieldByName("SD_ID");
    // The left join leaves SD_ID null when the account has no SMETKI_DATA row for the period, so
    // there is nothing to update yet.
    if (stored.IsNull()) {
      const TPeriod* period = module.CurrentPeriod();
      // An insert needs a period id; without a current period the function ends with nothing
      // written and no reread.
      if (period == nullptr) return;
      TFbStatement& sql = PrepareSharedSql(module, kInsertValueSql);
      sql.ParamByName("SMETKI_ID").SetInteger(line.FieldByName("SMETKI_ID").AsLargeInt());
      sql.ParamByName("PERIOD_ID").SetInteger(period->id);
      sql.ParamByName("SM_VALUE").SetCurrency(value);
      RunAndClose(sql);
    } else {
      TFbStatement& sql = PrepareSharedSql(module, kUpdateValueSql);
      sql.ParamByName("SM_VALUE").SetCurrency(value);
      sql.ParamByName("SM_ID").SetInteger(stored.AsLargeInt());
      RunAndClose(sql);
    }
  } else {
    TFbStatement& sql = PrepareSharedSql(module, kUpdateAddedValueSql);
    sql.ParamByName("r_value").SetCurrency(value);
    sql.ParamByName("r_id").SetInteger(line.FieldByName("RAZLIKA_ID").AsLargeInt());
    RunAndClose(sql);
  }
  RereadRows(module);
}

// Totals the whole profile and period, not just the current row, and includes the stored value of
// the line being edited when it matches.
double EnteredByHand(TMainModule& module, const TProfilePeriodKeys& keys, std::int64_t sm_id,
                     const char* column) {
  TFbStatement query(module.Transaction());
  query.SetSQL(kEnteredSql);
  query.ParamByName("profile_id").SetInteger(keys.profile_id);
  query.ParamByName("period_id").SetInteger(keys.period_id);
  query.ParamByName("sm_id").SetInteger(sm_id);
  query.ParamByName("val_col").SetString(column);
  query.ExecQuery();
  // A sum without grouping returns one row even when nothing matches, and its value is then null;
  // that counts as 0.
  const double sum = query.Eof() || query.Field(0).IsNull() ? 0 : query.Field(0).AsDouble();
  query.Close();
  return sum;
}

// Collects the dialog's context, then stores the answer through the data set. Without a current
// profile and period no dialog appears, since the totals could not be asked for.
void EditByHand(TMainModule& module, TDifferenceDialogs& dialogs, TFbDataSet& lines) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(module);
  if (!keys) return;
  TUserSmValueDialog dialog;
  dialog.value = lines.FieldByName("SMETKA_VALUE").AsFloat();
  const std::string code = lines.FieldByName("SMETKA_SHIF").AsString();
  // The code and name are joined as stored and converted once for display; the unconverted code is
  // kept for the search in the trial balance.
  dialog.account = AnsiToUtf8(code + " " + lines.FieldByName("SMETKA_NAME").AsString());
  TFbQuery& balance = module.ibqTBalance();
  if (balance.Active()) {
    // Two steps: the chart code finds the line's TB_ID, then each amount is looked up by that key.
    // An account not found, or a null amount, leaves the dialog's initial figure.
    const TVariant found = balance.Lookup("SMETKA", TVariant(code), "TB_ID");
    if (!found.IsNull()) {
      for (int column = 0; column < TUserSmValueDialog::kColumns; ++column) {
        const TVariant amount = balance.Lookup("TB_ID", found, kColumnNames[column]);
        if (!amount.IsNull()) dialog.balance[column] = amount.AsCurrency().ToDouble();
      }
    }
  }
  const std::int64_t sm_id = lines.FieldByName("SM_ID").AsLargeInt();
  // Columns before kFirstEntered are not queried and keep the dialog's initial figures.
  for (int column = TUserSmValueDialog::kFirstEntered; column < TUserSmValueDialog::kColumns;
       ++column) {
    dialog.entered[column] = EnteredByHand(module, *keys, sm_id, kColumnNames[column]);
  }
  if (!dialogs.ShowUserSmValueDialog(dialog)) return;
  // No SQL is needed here: Post fires the AfterPost handler, and WriteAccountValue stores the
  // amount.
  lines.Edit();
  lines.FieldByName("SMETKA_VALUE").SetAsCurrency(TCurrency::FromDouble(dialog.value));
  lines.Post();
}

// The dialog picks from the accounts in ibqTBalance_d, so nothing opens when that query is closed
// or empty.
void EditAdded(TMainModule& module, TDifferenceDialogs& dialogs, TFbDataSet& lines) {
  TFbQuery& accounts = module.ibqTBalance_d();
  if (!accounts.Active() || accounts.IsEmpty()) return;
  TAddSmetkaDialog dialog(module.Port(), accounts);
  dialog.sm_id = lines.FieldByName("SM_ID").AsLargeInt();
  dialog.val_col = lines.FieldByName("SMETKI_VAL_COL").AsString();
  dialog.value = lines.FieldByName("SMETKA_VALUE").AsFloat();
  dialog.SetButtonCaption(kSaveButtonCaption);
  if (!dialogs.ShowAddSmetkaDialog(dialog)) return;
  // A value typed into the grid was the dialog's starting value; posted
  // after the dialog's own write it would undo what the dialog saved.
  lines.Cancel();
  // Written directly and not through Edit and Post, because the post handler stores only the
  // amount of an added line, while the dialog can also change its account and column.
  TFbStatement& sql = PrepareSharedSql(module, kUpdateAddedSql);
  sql.ParamByName("sm_id").SetInteger(*dialog.sm_id);
  sql.ParamByName("sm_val_kol").SetString(dialog.val_col);
  sql.ParamByName("r_value").SetCurrency(dialog.Amount());
  sql.ParamByName("r_id").SetInteger(lines.FieldByName("RAZLIKA_ID").AsLargeInt());
  RunAndClose(sql);
  RereadRows(module);
}

}  // namespace

// Wires the data set so that an edit passes BeforeEdit, is posted through an update that matches
// nothing, and is stored by AfterPost. That last handler holds the module by reference, so the
// module must outlive its calls.
void SetUpHandValues(TMainModule& module) {
  TFbDataSet& lines = module.ibdsSmetki_data();
  lines.SetName("ibdsSmetki_data");
  lines.SetSelectSQL(kAccountValuesSql);
  lines.SetModifySQL(kNoWriteSql);
  module.MakeDetail(lines, module.dsRows());
  AddFields(lines, kAccountValueFields);
  GivePeriodOnOpen(module, lines);
  AddHandler(lines.BeforeEdit, [](TDataSet& dataset) {
    // Abort raises EAbort, which stops the edit before it begins and shows no message; RunGuarded
    // treats it as a quiet refusal.
    if (KindOf(dataset) == TLineKind::kDerived) Abort();
  });
  // Puts the amount into one of two columns by origin. An own account of 12.50 sets CALC_TIP1 to
  // 12.50 and leaves CALC_TIP2 unset; an added one does the reverse, and a null amount sets
  // neither.
  AddHandler(lines.OnCalcFields, [](TDataSet& dataset) {
    const bool own = dataset.FieldByName("TIP").AsInteger() == kOwnAccount;
    const TField& value = dataset.FieldByName("SMETKA_VALUE");
    TField& own_sum = dataset.FieldByName("CALC_TIP1");
    TField& added_sum = dataset.FieldByName("CALC_TIP2");
    if (value.IsNull()) return;
    (own ? own_sum : added_sum).SetAsCurrency(value.AsCurrency());
  });
  AddHandler(lines.AfterPost, [&module](TDataSet& dataset) { WriteAccountValue(module, dataset); });
}

// No value means there is no line to act on, which differs from a disabled action on a derived
// line.
std::optional<TActionState> EditAccountLineState(TMainModule& module) {
  TFbDataSet& lines = module.ibdsSmetki_data();
  if (!HasLine(lines)) return std::nullopt;
  return TActionState{KindOf(lines) != TLineKind::kDerived, {}};
}

std::optional<TActionState> DeleteAccountLineState(TMainModule& module) {
  TFbDataSet& lines = module.ibdsSmetki_data();
  if (!HasLine(lines)) return std::nullopt;
  switch (KindOf(lines)) {
    case TLineKind::kByHand:
      return TActionState{true, kResetCaption};
    case TLineKind::kDerived:
      return TActionState{false, {}};
    case TLineKind::kAdded:
      return TActionState{true, kDeleteCaption};
  }
  // Reached only if KindOf returned something outside the enumeration.
  return std::nullopt;
}

void EditAccountLine(TMainModule& module, TDifferenceDialogs& dialogs) {
  TFbDataSet& lines = module.ibdsSmetki_data();
  if (!HasLine(lines)) return;
  switch (KindOf(lines)) {
    case TLineKind::kByHand:
      EditByHand(module, dialogs, lines);
      return;
    case TLineKind::kDerived:
      module.Port().ShowMessage(TMessageKind::kInformation, kCannotEditMessage);
      return;
    case TLineKind::kAdded:
      EditAdded(module, dialogs, lines);
      return;
  }
}

void DeleteAccountLine(TMainModule& module) {
  TFbDataSet& lines = module.ibdsSmetki_data();
  if (!HasLine(lines)) return;
  switch (KindOf(lines)) {
    case TLineKind::kByHand:
      // The value is set to zero, not deleted, and goes through the post handler. An account
      // without a stored value therefore gains a SMETKI_DATA row holding 0.
      lines.Edit();
      lines.FieldByName("SMETKA_VALUE").SetAsCurrency(TCurrency());
      lines.Post();
      return;
    case TLineKind::kDerived:
      module.Port().ShowMessage(TMessageKind::kInformation, kCannotDeleteMessage);
      return;
    case TLineKind::kAdded: {
      lines.Cancel();  // a value typed into the line goes with it
      TFbStatement& sql = PrepareSharedSql(module, kDeleteAddedSql);
      sql.ParamByName("r_id").SetInteger(lines.FieldByName("RAZLIKA_ID").AsLargeInt());
      RunAndClose(sql);
      RereadRows(module);
      return;
    }
  }
}

// The current line chooses what is cleared: on an own account, by hand or derived, the values go;
// on an added one, the added accounts go. Either way it covers the whole profile and period, not
// only the current row.
void DeleteAllAccountLines(TMainModule& module) {
  TFbDataSet& lines = module.ibdsSmetki_data();
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(module);
  if (!HasLine(lines) || !keys) return;
  if (KindOf(lines) != TLineKind::kAdded) {
    if (!module.Port().Confirm(TMessageKind::kWarning, kDeleteAllValuesQuestion)) return;
    // A value being typed goes with the others; posted after the deletion
    // it would bring a line back.
    lines.Cancel();
    RunAndCommitForPeriod(module, kDeleteAllValuesSql, *keys);
    RereadRows(module);
    return;
  }
  if (!module.Port().Confirm(TMessageKind::kWarning, kDeleteAllAddedQuestion)) return;
  // Dropped before the deletion for the same reason as in the branch above.
  lines.Cancel();
  RunAndCommitForPeriod(module, kDeleteAllAddedSql, *keys);
  Reopen(module.ibdsRazlika());
  RereadRows(module);
  Reopen(module.ibqTBalance_r());
}
