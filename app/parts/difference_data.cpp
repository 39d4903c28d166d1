// The data sets that explain a row's difference; see difference_data.h.
#include "app/parts/difference_data.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/row_data.h"
#include "app/parts/shared_statement.h"
#include "app/data/stored_text.h"
#include "app/parts/trial_balance_queries.h"
#include "app/ports/ui_port.h"
#include "platform/data/currency.h"
#include "platform/data/data_source.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"

namespace {

using T = TFieldType;
constexpr TFieldKind kCalc = TFieldKind::fkCalculated;
constexpr int kAmountDecimals = 2;  // NUMERIC(18,2)

// ---- ibdsRazlika -------------------------------------------------------

constexpr std::array kDistributionFields = {
    TFieldSpec{"R_ID", T::ftInteger},
    TFieldSpec{"ROW_ID", T::ftInteger},
    TFieldSpec{"SM_ID", T::ftInteger},
    TFieldSpec{"SM_VAL_KOL", T::ftString, 4, "Разпределяне на разликата|Колона"},
    TFieldSpec{"R_VALUE", T::ftBCD, kAmountDecimals, "Разпределяне на разликата|Сума"},
    TFieldSpec{"PERIOD_ID", T::ftInteger},
    TFieldSpec{"SM_SMETKA", T::ftString, 6},
    TFieldSpec{"TIP", T::ftInteger},
    TFieldSpec{"CALC_R_VALUE", T::ftBCD, kAmountDecimals, {}, TFieldKind::fkCalculated},
};

// A line whose account is not in the chart any more still shows, so it can
// be deleted.
constexpr std::string_view kDistributionsSelectSql =
    "select r.r_id, r.row_id, r.sm_id, r.sm_val_kol, r.r_value, r.period_id, s.SM_SMETKA, r.tip\n"
    "from razlika r left join smetkoplan s on s.sm_id = r.sm_id\n"
    "where r.row_id = :row_id and r.period_id = :period_id and r.tip is null and\n"
    "/*Filter*/ 1=1\n"
    "order by s.sm_smetka";
// TIP is left out and so stays null, which is what the select above asks for. RAZLIKA also holds
// the accounts added to a row, with TIP 1; those show in ibdsSmetki_data instead.
constexpr std::string_view kDistributionsInsertSql =
    "insert into RAZLIKA (PERIOD_ID, R_ID, R_VALUE, ROW_ID, SM_ID, SM_VAL_KOL)\n"
    "values (:PERIOD_ID, :R_ID, :R_VALUE, :ROW_ID, :SM_ID, :SM_VAL_KOL)";
// R_ID is written too, so the line is found by the key it had before the edit. SM_SMETKA comes
// from the joined chart and is not written.
constexpr std::string_view kDistributionsModifySql =
    "update RAZLIKA set PERIOD_ID = :PERIOD_ID, R_ID = :R_ID, R_VALUE = :R_VALUE,\n"
    "  ROW_ID = :ROW_ID, SM_ID = :SM_ID, SM_VAL_KOL = :SM_VAL_KOL\n"
    "where R_ID = :OLD_R_ID";
constexpr std::string_view kDistributionsDeleteSql = "delete from RAZLIKA where R_ID = :OLD_R_ID";

// ---- ibdsSmetki_data ---------------------------------------------------

constexpr int kOwnAccount = 1;    // TIP of a row's own account
// These two numbers are the union's own and differ from the column RAZLIKA.TIP: the second half of
// kAccountValuesSql picks lines with r.tip = 1 and labels them 2.
constexpr int kAddedAccount = 2;  // TIP of an account added to the row

// Three keys are easily mixed up here. SM_ID is the account in the chart, SD_ID is the key of the
// stored value in SMETKI_DATA, and RAZLIKA_ID is the key of an added account's line. SD_ID is null
// while an own account has no value for the period, and RAZLIKA_ID is null for every own account.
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

// The period is tested in the join of SMETKI_DATA, not in the where clause, so an own account
// without a value for the period still shows, with 0 from coalesce. Added accounts bring their
// value straight from RAZLIKA. Both halves must keep the same columns in the same order; the sort
// puts own accounts first, then goes by account code.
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

// For an own account that has no value line in the period yet. The key of the new line is not read
// back here; the reread after the write brings it in as SD_ID.
constexpr std::string_view kInsertValueSql =
    "insert into SMETKI_DATA (SMETKI_ID, PERIOD_ID, SM_VALUE) values (:SMETKI_ID, :PERIOD_ID, "
    ":SM_VALUE) ";
// SM_ID is the key of the value line in SMETKI_DATA here, so it takes the line's SD_ID, not its
// SM_ID.
constexpr std::string_view kUpdateValueSql = "update SMETKI_DATA  set SM_VALUE=:SM_VALUE where SM_ID=:SM_ID";
constexpr std::string_view kUpdateAddedValueSql = "update razlika  set  r_value=:r_value where r_id=:r_id";
// ---- ibdsOSN_Razlica ---------------------------------------------------

constexpr std::array kNoteFields = {
    TFieldSpec{"OSN_ID", T::ftInteger},
    TFieldSpec{"ROW_ID", T::ftInteger},
    TFieldSpec{"PERIOD_ID", T::ftInteger},
    TFieldSpec{"ROW_OSN_RAZLIKA", T::ftMemo},
};

constexpr std::string_view kNotesSelectSql =
    "select osn_id, row_id, period_id,  ROW_OSN_RAZLIKA from osn_razlika_data\n"
    "where row_id = :row_id and period_id = :period_id";
constexpr std::string_view kNotesInsertSql =
    "insert into OSN_RAZLIKA_DATA (OSN_ID, PERIOD_ID, ROW_ID, ROW_OSN_RAZLIKA)\n"
    "values (:OSN_ID, :PERIOD_ID, :ROW_ID, :ROW_OSN_RAZLIKA)";
constexpr std::string_view kNotesModifySql =
    "update OSN_RAZLIKA_DATA set OSN_ID = :OSN_ID, PERIOD_ID = :PERIOD_ID, ROW_ID = :ROW_ID,\n"
    "  ROW_OSN_RAZLIKA = :ROW_OSN_RAZLIKA\n"
    "where OSN_ID = :OLD_OSN_ID";
constexpr std::string_view kNotesDeleteSql = "delete from OSN_RAZLIKA_DATA where OSN_ID = :OLD_OSN_ID";

// ---- Handlers ----------------------------------------------------------

bool Empty(const TField& field) { return field.IsNull() || field.AsString().empty(); }

// A distribution attributes part of a row's difference to an account of the
// period's trial balance; one outside it explains nothing the reports can
// show. Every distribution is written through ibdsRazlika, so its post
// checks it: the account's code and whether the trial balance of the row's
// profile holds it for the line's period.
constexpr std::string_view kDistributionAccountSql =
    "select trim(s.sm_smetka), (select count(*) from tbalance t join \"ROWS\" r on r.profile_id = t.profile_id\n"
    "  where r.row_id = :row_id and t.period_id = :period_id and t.smetka = s.sm_smetka)\n"
    "from smetkoplan s where s.sm_id = :sm_id";

// The account's code (WIN1251) when the line's account is not in the trial
// balance of its period; none when it is.
std::optional<std::string> AccountOutsideTrialBalance(TDatabaseContext& context, TDataSet& line) {
  // Row, period and account all come from the line being posted, not from what is current, so the
  // check fits the line even if the two differ. The count is taken per profile of the row, through
  // ROWS.
  TFbStatement query(context.Transaction());
  query.SetSQL(kDistributionAccountSql);
  query.ParamByName("row_id").SetInteger(line.FieldByName("ROW_ID").AsLargeInt());
  query.ParamByName("period_id").SetInteger(line.FieldByName("PERIOD_ID").AsLargeInt());
  query.ParamByName("sm_id").SetInteger(line.FieldByName("SM_ID").AsLargeInt());
  query.ExecQuery();
  std::optional<std::string> outside;
  // No result line means the account is missing from the chart. It has no code then, so its id
  // stands in for it in the message.
  if (query.Eof()) {
    // For example, SM_ID 57 without a chart line returns "57"; with code 411 in the chart but a
    // count of 0, "411" is returned; with a count of 1, none.
    outside = line.FieldByName("SM_ID").AsString();
  } else if (query.Field(1).AsInt64() == 0) {
    outside = query.Field(0).AsString();
  }
  query.Close();
  return outside;
}

// The text is UTF-8, so the code has to be converted from the stored encoding before it is passed
// in.
std::string NotInTrialBalanceMessage(const std::string& code) {
  return "Сметка " + code +
         " я няма в оборотната ведомост на периода: разлика се отнася само към сметка от нея. Изберете сметка "
         "от списъка или откажете реда с Esc.";
}

// A distribution or an account value was stored: the rows' sums change.
void RereadAfterWrite(TDatabaseContext& database, TRowData& rows, TDifferenceData& data) {
  RereadRows(database, rows.ibdsRows(), data.ibdsRazlika(), data.ibdsSmetki_data());
}

// The side of a distribution to the account `sm_id`: its own trial-balance
// line decides, whichever line the drop-down shows.
void ChooseSide(TFbQuery& accounts, TField& account) {
  // The handler also runs when the account is emptied; the column chosen before is left alone
  // then.
  if (account.IsNull()) return;
  if (!accounts.Active()) return;
  const TVariant key(account.AsLargeInt());
  // No line: the person chooses the column.
  if (accounts.Lookup("SM_ID", key, "SM_ID").IsNull()) return;
  const TVariant opening_debit = accounts.Lookup("SM_ID", key, "NSDT");
  const TVariant opening_credit = accounts.Lookup("SM_ID", key, "NSKT");
  // A null balance counts as zero.
  const auto zero = [](const TVariant& amount) { return amount.IsNull() || amount.AsCurrency() == TCurrency(); };
  // With both opening balances zero the column becomes OBDT, otherwise OBKT. So NSDT 0.00 with
  // NSKT null gives OBDT, and NSDT 150.00 with NSKT 0.00 gives OBKT. A column picked by hand
  // earlier is overwritten whenever the account changes to one that is found.
  account.DataSet()
      ->FieldByName("SM_VAL_KOL")
      .SetAsString(zero(opening_debit) && zero(opening_credit) ? "OBDT" : "OBKT");
}

// Remembers the current line of a data set by the values of its key fields
// and returns to it; nothing when the line is gone.
class TLinePosition {
 public:
  // The key values are taken now, so an object has to be made before the data set is reopened. A
  // closed or empty data set leaves valid_ false, and Restore then does nothing. Only the pointers
  // to the field names are kept; they must outlive the object, as string literals do.
  TLinePosition(TDataSet& dataset, std::initializer_list<const char*> key_fields) : dataset_(dataset) {
    if (!dataset.Active() || dataset.IsEmpty()) return;
    for (const char* name : key_fields) keys_.push_back({name, dataset.FieldByName(name).Value()});
    valid_ = true;
  }

  // Walks the data set from the start until the keys match. Controls are off during the walk, so
  // grids don't follow every step, and they are switched on again on the way out of an exception
  // too, because the calls must stay paired.
  void Restore() {
    if (!valid_ || !dataset_.Active()) return;
    dataset_.DisableControls();
    try {
      for (dataset_.First(); !dataset_.Eof(); dataset_.Next()) {
        if (Matches()) break;
      }
      // Past the end no line matched, so the first line becomes current. A match on the last line
      // does not get here, since Eof is set only by a Next beyond it.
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
      // Null has to match null, because one of the keys of an account line is empty by design: an
      // added account has no SMETKI_ID and an own account no RAZLIKA_ID.
      if (current.IsNull() != value.IsNull()) return false;
      if (!value.IsNull() && current.AsString() != value.AsString()) return false;
    }
    return true;
  }

  TDataSet& dataset_;
  std::vector<std::pair<const char*, TVariant>> keys_;
  bool valid_ = false;
};

// Stores an edited account value where it belongs: an own account's in SMETKI_DATA, inserted or
// updated depending on SD_ID, and an added account's in RAZLIKA. It runs after the data set's own
// post, whose update statement writes nothing, so without this call the typed value would be lost
// at the next read.
void WriteAccountValue(TDatabaseContext& database, TCurrentContext& current, TRowData& rows, TDifferenceData& data,
                       TDataSet& line) {
  // Read before anything is written, while the posted line is still current.
  const TCurrency value = line.FieldByName("SMETKA_VALUE").AsCurrency();
  if (line.FieldByName("TIP").AsInteger() == kOwnAccount) {
    const TField& stored = line.FieldByName("SD_ID");
    if (stored.IsNull()) {
      // The period comes from the context because the select returns a null PERIOD_ID for own
      // accounts. Without a current period nothing is written and the rows are not read again.
      const TPeriod* period = current.CurrentPeriod();
      if (period == nullptr) return;
      TFbStatement& sql = PrepareSharedSql(database, kInsertValueSql);
      sql.ParamByName("SMETKI_ID").SetInteger(line.FieldByName("SMETKI_ID").AsLargeInt());
      sql.ParamByName("PERIOD_ID").SetInteger(period->id);
      sql.ParamByName("SM_VALUE").SetCurrency(value);
      RunAndClose(sql);
    } else {
      TFbStatement& sql = PrepareSharedSql(database, kUpdateValueSql);
      sql.ParamByName("SM_VALUE").SetCurrency(value);
      sql.ParamByName("SM_ID").SetInteger(stored.AsLargeInt());
      RunAndClose(sql);
    }
  } else {
    TFbStatement& sql = PrepareSharedSql(database, kUpdateAddedValueSql);
    sql.ParamByName("r_value").SetCurrency(value);
    // RAZLIKA_ID is filled for added accounts, the only lines that reach this branch.
    sql.ParamByName("r_id").SetInteger(line.FieldByName("RAZLIKA_ID").AsLargeInt());
    RunAndClose(sql);
  }
  // Has to stay last: it reopens the rows and with them the data set that `line` refers to. After
  // an insert it also fills SD_ID, so the next edit of the same account updates the stored value
  // and does not insert a second one.
  RereadAfterWrite(database, rows, data);
}

// The fields are added before anything below looks one up by name, and the lookup fields need the
// trial-balance query of `balance`. The handlers keep references to the context, the rows, the
// data and that query, so all of them must live as long as events of this data set can fire.
void SetUpDistributions(TDifferenceData& data, TDataContext& context, TRowData& rows, TTrialBalanceData& balance) {
  TFbDataSet& lines = data.ibdsRazlika();
  lines.SetName("ibdsRazlika");
  lines.SetSelectSQL(kDistributionsSelectSql);
  lines.SetInsertSQL(kDistributionsInsertSql);
  lines.SetModifySQL(kDistributionsModifySql);
  lines.SetDeleteSQL(kDistributionsDeleteSql);
  lines.SetGeneratorField("R_ID", "GEN_RAZLIKA_ID");
  context.MakeDetail(lines, rows.dsRows());
  AddFields(lines, kDistributionFields);
  // The cast relies on the table above declaring CALC_R_VALUE as ftBCD; with another type there it
  // would be wrong without any error.
  static_cast<TBCDField&>(lines.FieldByName("CALC_R_VALUE")).SetCurrency(true);
  // Both lookups share the key SM_ID. Picking a code here sets SM_ID, and its OnChange then
  // chooses the debit or credit column.
  AddLookupField(lines, {"LU_SMETKA", 6, "Разпределяне на разликата|Сметка", &balance.ibqTBalance_r(), "SM_ID", "SM_ID",
                         "SM_SMETKA"});
  AddLookupField(lines, {"LU_SMETKA_NAME", 50, "Разпределяне на разликата|Наименование", &balance.ibqTBalance_r(),
                         "SM_ID", "SM_ID", "SM_SMETKA_NAME"});
  // The name only follows the code, so the account is chosen in one column.
  lines.FieldByName("LU_SMETKA_NAME").SetReadOnly(true);

  GivePeriodOnOpen(context, lines);
  // A distribution without its row and period would be stored where no
  // grid ever shows it.
  AddHandler(lines.OnNewRecord, [&context, &rows](TDataSet& dataset) {
    const std::optional<std::int64_t> row = CurrentRowId(rows.ibdsRows());
    const TPeriod* period = context.CurrentPeriod();
    // Abort leaves the insert without a further message, the reason having just been shown.
    if (!row || period == nullptr) {
      context.Port().ShowMessage(TMessageKind::kError, kNoRowMessage);
      Abort();
    }
    dataset.FieldByName("ROW_ID").SetAsLargeInt(*row);
    dataset.FieldByName("PERIOD_ID").SetAsLargeInt(period->id);
  });
  TFbQuery& accounts = balance.ibqTBalance_r();
  // Assigned directly, not added to a list like the data set's events, so another assignment to
  // this OnChange would replace the choice of the side.
  lines.FieldByName("SM_ID").OnChange = [&accounts](TField& account) { ChooseSide(accounts, account); };
  AddHandler(lines.BeforePost, [&context](TDataSet& dataset) {
    // Empty fields are refused first because the trial-balance check below reads SM_ID as a number
    // and would look for a wrong account if it were null.
    if (Empty(dataset.FieldByName("R_VALUE")) || Empty(dataset.FieldByName("SM_ID")) ||
        Empty(dataset.FieldByName("SM_VAL_KOL"))) {
      context.Port().ShowMessage(TMessageKind::kWarning, kEmptyFieldsMessage);
      Abort();
    }
    // The query runs at every post, also when only the amount changed, so an older line whose
    // account has left the trial balance can't be posted again until another account is chosen.
    if (const std::optional<std::string> code = AccountOutsideTrialBalance(context, dataset)) {
      context.Port().ShowMessage(TMessageKind::kWarning, NotInTrialBalanceMessage(StoredToUtf8(*code)));
      Abort();
    }
  });
  // In the currency like the amount itself: the footer sums it, and a
  // double would drop the cent of an amount from 2^46 up.
  AddHandler(lines.OnCalcFields, [](TDataSet& dataset) {
    const TField& value = dataset.FieldByName("R_VALUE");
    // A new line without an amount keeps its calculated value null, so the sum skips it.
    if (value.IsNull()) return;
    // OBDT counts as positive and any other column as negative: 100.00 on OBDT gives 100.00, and
    // 100.00 on OBKT gives -100.00.
    const bool debit = dataset.FieldByName("SM_VAL_KOL").AsString() == "OBDT";
    dataset.FieldByName("CALC_R_VALUE").SetAsCurrency(debit ? value.AsCurrency() : -value.AsCurrency());
  });
  // A delete changes the row's sums just as a post does, so both end in the same reread.
  const auto reread = [&context, &rows, &data](TDataSet&) { RereadAfterWrite(context, rows, data); };
  AddHandler(lines.AfterPost, reread);
  AddHandler(lines.AfterDelete, reread);
}

// Sets up the list of a row's accounts with their values. Lines come only from the union select,
// so no insert or delete statement is given, and editing a value goes round the data set's own
// update to WriteAccountValue.
void SetUpAccountValues(TDifferenceData& data, TDatabaseContext& database, TCurrentContext& current,
                        TPartsContext& parts, TRowData& rows) {
  TFbDataSet& lines = data.ibdsSmetki_data();
  lines.SetName("ibdsSmetki_data");
  lines.SetSelectSQL(kAccountValuesSql);
  lines.SetModifySQL(kNoWriteSql);
  parts.MakeDetail(lines, rows.dsRows());
  AddFields(lines, kAccountValueFields);
  GivePeriodOnOpen(current, lines);
  AddHandler(lines.BeforeEdit, [](TDataSet& dataset) {
    // A derived value is not typed in, so its edit is abandoned silently; values entered by hand
    // and added accounts pass.
    if (AccountLineKind(dataset) == TAccountLineKind::kDerived) Abort();
  });
  AddHandler(lines.OnCalcFields, [](TDataSet& dataset) {
    const bool own = dataset.FieldByName("TIP").AsInteger() == kOwnAccount;
    const TField& value = dataset.FieldByName("SMETKA_VALUE");
    TField& own_sum = dataset.FieldByName("CALC_TIP1");
    TField& added_sum = dataset.FieldByName("CALC_TIP2");
    if (value.IsNull()) return;
    (own ? own_sum : added_sum).SetAsCurrency(value.AsCurrency());
  });
  AddHandler(lines.AfterPost, [&database, &current, &rows, &data](TDataSet& dataset) {
    WriteAccountValue(database, current, rows, data, dataset);
  });
}

void SetUpNote(TDifferenceData& data, TCurrentContext& current, TPartsContext& parts, TRowData& rows) {
  TFbDataSet& note = data.ibdsOSN_Razlica();
  note.SetName("ibdsOSN_Razlica");
  note.SetSelectSQL(kNotesSelectSql);
  note.SetInsertSQL(kNotesInsertSql);
  note.SetModifySQL(kNotesModifySql);
  note.SetDeleteSQL(kNotesDeleteSql);
  note.SetGeneratorField("OSN_ID", "GEN_OSN_RAZLIKA_DATA_ID");
  parts.MakeDetail(note, rows.dsRows());
  AddFields(note, kNoteFields);
  GivePeriodOnOpen(current, note);
  TFbDataSet& row_set = rows.ibdsRows();
  // The note gets the same two keys that the select filters on, so it is found again when the same
  // row and period are read.
  AddHandler(note.OnNewRecord, [&current, &row_set](TDataSet& dataset) {
    if (row_set.Active() && !row_set.IsEmpty()) {
      dataset.FieldByName("ROW_ID").SetAsLargeInt(row_set.FieldByName("ROW_ID").AsLargeInt());
    }
    if (const TPeriod* period = current.CurrentPeriod()) {
      dataset.FieldByName("PERIOD_ID").SetAsLargeInt(period->id);
    }
  });
}

}  // namespace

// Each source is made from its data set, and members are initialised in the order the class
// declares them, so every data set must be declared ahead of its source.
TDifferenceData::TDifferenceData(TFbTransaction& transaction)
    : ibds_razlika_(std::make_unique<TFbDataSet>(transaction)),
      ds_razlika_(MakeDataSource(*ibds_razlika_, "dsRazlika")),
      ibds_smetki_data_(std::make_unique<TFbDataSet>(transaction)),
      ds_smetki_data_(MakeDataSource(*ibds_smetki_data_, "dsSmetki_data")),
      ibds_osn_razlica_(std::make_unique<TFbDataSet>(transaction)),
      ds_osn_razlica_(MakeDataSource(*ibds_osn_razlica_, "dsOSN_Razlica")) {}

TDifferenceData::~TDifferenceData() = default;

std::vector<TDataSet*> TDifferenceData::DataSets() {
  return {ibds_razlika_.get(), ibds_osn_razlica_.get(), ibds_smetki_data_.get()};
}

// The opening order also serves for posting because all three are details of the rows and none is
// a detail of another.
std::vector<TDataSet*> TDifferenceData::EditedDataSets() { return DataSets(); }

void SetUpDifferenceData(TDifferenceData& data, TDataContext& context, TRowData& rows, TTrialBalanceData& balance) {
  SetUpDistributions(data, context, rows, balance);
  // The one context is passed in several roles: as the database, the current profile and period,
  // and the parts.
  SetUpAccountValues(data, context, context, context, rows);
  SetUpNote(data, context, context, rows);
}

void RereadRows(TDatabaseContext& database, TDataSet& rows, TDataSet& distributions, TDataSet& account_values) {
  // Reopening the rows reopens their details too.
  database.PostPendingEdits();
  // The positions are noted after the pending edits are posted, so that a line just inserted has
  // its key, and before the reopen, which loses the current lines.
  TLinePosition row(rows, {"ROW_ID"});
  TLinePosition distribution(distributions, {"R_ID"});
  // Own accounts are told apart by SMETKI_ID and added ones by RAZLIKA_ID, so it takes all three:
  // TIP 2, null, 15 finds the added account 15 and nothing else.
  TLinePosition account(account_values, {"TIP", "SMETKI_ID", "RAZLIKA_ID"});
  Reopen(rows);
  // The row goes first. Moving the rows reads the details again, which would undo a position
  // already restored in them.
  row.Restore();
  distribution.Restore();
  account.Restore();
}

// An added account is recognised by TIP alone, whatever SMETKI_USER holds. For an own account, 1
// means by hand and anything else derived; the select turns a null SMETKI_USER into 0, so such an
// account counts as derived and can't be edited.
TAccountLineKind AccountLineKind(const TDataSet& lines) {
  if (lines.FieldByName("TIP").AsInteger() != kOwnAccount) return TAccountLineKind::kAdded;
  return lines.FieldByName("SMETKI_USER").AsInteger() == 1 ? TAccountLineKind::kByHand : TAccountLineKind::kDerived;
}
