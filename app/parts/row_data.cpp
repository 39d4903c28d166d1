// The row, paragraph and account data sets; see row_data.h.
#include "app/parts/row_data.h"

#include <array>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/parts/reference_data.h"
#include "app/parts/row_formulas.h"
#include "app/parts/trial_balance_queries.h"
#include "app/ports/ui_port.h"
#include "platform/data/data_source.h"
#include "platform/data/db_error.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/data/numeric_fields.h"
#include "platform/text/text_case.h"

namespace {

using T = TFieldType;
constexpr TFieldKind kData = TFieldKind::fkData;
constexpr TFieldKind kCalc = TFieldKind::fkCalculated;
constexpr int kAmountDecimals = 2;  // NUMERIC(18,2)

// ---- ibdsRows ----------------------------------------------------------

constexpr std::array kRowFields = {
    TFieldSpec{"ROW_ID", T::ftInteger, 0, {}, kData, true},
    TFieldSpec{"ROW_NUMBER", T::ftInteger, 0, "РЕД №", kData, true},
    TFieldSpec{"ROW_NAME", T::ftString, 50, "Наименование"},
    TFieldSpec{"PROFILE_ID", T::ftInteger},
    TFieldSpec{"ROW_OSN_RAZLIKA", T::ftMemo, 0, "Забележка (причини за разликата)"},
    TFieldSpec{"DEN_ADD_SMETKI", T::ftInteger, 0, "Добавяне на сметки"},
    TFieldSpec{"REST_CALC_ALG", T::ftString, 20, "Метод на изчисление|Остатък"},
    TFieldSpec{"DIFFERENCE_CALC_ALG", T::ftString, 20, "Метод на изчисление|Разлика"},
    TFieldSpec{"DOBAVENI", T::ftBCD, kAmountDecimals, {}, kData, false, true},
    TFieldSpec{"PRKOR", T::ftBCD, kAmountDecimals, {}, kData, false, true},
    TFieldSpec{"SUM_PAR", T::ftBCD, kAmountDecimals, "СУМИ|Параграфи", kData, false, true},
    TFieldSpec{"R_SUMA", T::ftBCD, kAmountDecimals, "Разпределена сума", kData, false, true},
    TFieldSpec{"SUM_SMETKA", T::ftBCD, kAmountDecimals, "СУМИ|Сметки", kCalc, false, true},
    TFieldSpec{"RAZLIKA", T::ftBCD, kAmountDecimals, "Разлика", kCalc, false, true},
    TFieldSpec{"CALC_OST", T::ftBCD, kAmountDecimals, "Остатък", kCalc, false, true},
};

// The four sums are subqueries, so a row without amounts still appears, with 0 and not null. In
// r_suma the OBKT amounts count as negative: 100 on KSDT and 30 on OBKT give 70. The razlika
// records divide by tip: 1 goes to dobaveni, null to r_suma, and any other value to neither.
constexpr std::string_view kRowsSelectSql =
    "select r.row_id, r.row_number, r.row_name, r.profile_id, r.ROW_OSN_RAZLIKA,\n"
    "  coalesce(r.den_add_smetki,0) den_add_smetki, r.REST_CALC_ALG, r.DIFFERENCE_CALC_ALG,\n"
    "  (select coalesce(sum(a.r_value),0) from razlika a\n"
    "     where a.row_id=r.row_id and a.period_id=:period_id and a.tip=1) dobaveni,\n"
    "  (select coalesce(sum(s.smetka_value),0) from view_smetki_data s\n"
    "     where s.row_id=r.row_id and s.period_id=:period_id) prkor,\n"
    "  (select coalesce(sum(p.pd_value),0) from view_paragraf_data p\n"
    "     where p.row_id=r.row_id and p.period_id=:period_id) sum_par,\n"
    "  (select coalesce(sum(case when d.sm_val_kol='OBKT' then -d.r_value else d.r_value end),0)\n"
    "     from razlika d where d.row_id=r.row_id and d.period_id=:period_id and d.tip is null) r_suma\n"
    "from \"ROWS\" r\n"
    "where r.profile_id=:Profile_id and\n"
    "/*Filter*/ 1=1\n"
    "order by r.row_number";
// ROWS is a reserved word in Firebird, so the table name must stay in double quotes, which also
// makes it case-sensitive. The summed and calculated fields are absent here and from the update,
// as they are no columns of this table.
constexpr std::string_view kRowsInsertSql =
    "insert into \"ROWS\" (DEN_ADD_SMETKI, DIFFERENCE_CALC_ALG, PROFILE_ID, REST_CALC_ALG, ROW_ID,\n"
    "  ROW_NAME, ROW_NUMBER, ROW_OSN_RAZLIKA)\n"
    "values (:DEN_ADD_SMETKI, :DIFFERENCE_CALC_ALG, :PROFILE_ID, :REST_CALC_ALG, :ROW_ID,\n"
    "  :ROW_NAME, :ROW_NUMBER, :ROW_OSN_RAZLIKA)";
constexpr std::string_view kRowsModifySql =
    "update \"ROWS\" set DEN_ADD_SMETKI = :DEN_ADD_SMETKI, DIFFERENCE_CALC_ALG = :DIFFERENCE_CALC_ALG,\n"
    "  PROFILE_ID = :PROFILE_ID, REST_CALC_ALG = :REST_CALC_ALG, ROW_ID = :ROW_ID,\n"
    "  ROW_NAME = :ROW_NAME, ROW_NUMBER = :ROW_NUMBER, ROW_OSN_RAZLIKA = :ROW_OSN_RAZLIKA\n"
    "where ROW_ID = :OLD_ROW_ID";
constexpr std::string_view kRowsDeleteSql = "delete from \"ROWS\" where ROW_ID = :OLD_ROW_ID";

// ---- ibdsParagrafi -----------------------------------------------------

constexpr std::array kParagraphFields = {
    TFieldSpec{"PF_SHIF", T::ftString, 5, "ПАРАГРАФИ (F10)|Шифър"},
    TFieldSpec{"PF_NAME", T::ftString, 50, "ПАРАГРАФИ (F10)|Наименование"},
    TFieldSpec{"PF_ADDRESS", T::ftString, 10, "ПАРАГРАФИ (F10)|Адрес"},
    TFieldSpec{"PF_ID", T::ftInteger, 0, {}, kData, true},
    TFieldSpec{"ROW_ID", T::ftInteger},
    TFieldSpec{"PF_SIGN", T::ftString, 1, "Знак"},
};

constexpr std::string_view kParagraphsSelectSql =
    "select PF_ID, ROW_ID, PF_SHIF, PF_NAME, PF_ADDRESS, PF_SIGN from PARAGRAF\n"
    "where ROW_ID = :ROW_ID\n"
    "order by PF_SHIF";
// The trim removes blanks around the code before it is stored. A list entry with an empty group,
// for example, offers "101 " with a trailing blank, and "101" is what reaches the table. The
// update does the same, so both ways of writing agree.
constexpr std::string_view kParagraphsInsertSql =
    "insert into PARAGRAF (PF_ADDRESS, PF_ID, PF_NAME, PF_SHIF, PF_SIGN, ROW_ID)\n"
    "values (:PF_ADDRESS, :PF_ID, :PF_NAME, trim(:PF_SHIF), :PF_SIGN, :ROW_ID)";
constexpr std::string_view kParagraphsModifySql =
    "update PARAGRAF set PF_ADDRESS = :PF_ADDRESS, PF_ID = :PF_ID, PF_NAME = :PF_NAME,\n"
    "  PF_SHIF = trim(:PF_SHIF), PF_SIGN = :PF_SIGN, ROW_ID = :ROW_ID\n"
    "where PF_ID = :OLD_PF_ID";
constexpr std::string_view kParagraphsDeleteSql = "delete from PARAGRAF where PF_ID = :OLD_PF_ID";

// ---- ibdsSmetki --------------------------------------------------------

constexpr std::array kAccountFields = {
    TFieldSpec{"ROW_ID", T::ftInteger},
    TFieldSpec{"SMETKI_ID", T::ftInteger, 0, {}, kData, true},
    TFieldSpec{"SMETKI__ADDRESS", T::ftString, 10, "СМЕТКИ (F11)|Адрес"},
    TFieldSpec{"SMETKI_VAL_COL", T::ftString, 4, "СМЕТКИ (F11)|Колона"},
    TFieldSpec{"SMETKI_SIGN", T::ftString, 1, "Знак"},
    TFieldSpec{"SM_ID", T::ftInteger},
    TFieldSpec{"SMETKI_ID_CONTROL", T::ftInteger},
    TFieldSpec{"SMETKI_USER", T::ftInteger, 0, "Потр."},
};

// An account whose chart entry is not chosen yet still shows (the outer
// join), so it can be completed or deleted.
constexpr std::string_view kAccountsSelectSql =
    "select s.ROW_ID, s.SMETKI_ID, s.SMETKI__ADDRESS, s.SMETKI_VAL_COL, s.SMETKI_SIGN, s.SM_ID,\n"
    "  s.SMETKI_ID_CONTROL, coalesce(s.smetki_user,0) smetki_user\n"
    "from SMETKI s left join SMETKOPLAN sm on sm.SM_ID = s.SM_ID\n"
    "where s.ROW_ID = :ROW_ID and\n"
    "/*Filter*/ 1=1\n"
    "order by sm.sm_smetka";
// SMETKI_ID_CONTROL is read by the select but written by neither this statement nor the update.
constexpr std::string_view kAccountsInsertSql =
    "insert into SMETKI (ROW_ID, SM_ID, SMETKI__ADDRESS, SMETKI_ID, SMETKI_SIGN, SMETKI_USER,\n"
    "  SMETKI_VAL_COL)\n"
    "values (:ROW_ID, :SM_ID, :SMETKI__ADDRESS, :SMETKI_ID, :SMETKI_SIGN, :SMETKI_USER,\n"
    "  :SMETKI_VAL_COL)";
constexpr std::string_view kAccountsModifySql =
    "update SMETKI set ROW_ID = :ROW_ID, SM_ID = :SM_ID, SMETKI__ADDRESS = :SMETKI__ADDRESS,\n"
    "  SMETKI_ID = :SMETKI_ID, SMETKI_SIGN = :SMETKI_SIGN, SMETKI_USER = :SMETKI_USER,\n"
    "  SMETKI_VAL_COL = :SMETKI_VAL_COL\n"
    "where SMETKI_ID = :OLD_SMETKI_ID";
constexpr std::string_view kAccountsDeleteSql = "delete from SMETKI where SMETKI_ID = :OLD_SMETKI_ID";

// ---- ibdsParagrafi_data ------------------------------------------------

constexpr std::array kParagraphValueFields = {
    TFieldSpec{"PF_SHIF", T::ftString, 5, "Шифър"},
    TFieldSpec{"PF_NAME", T::ftString, 50, "Наименование"},
    TFieldSpec{"PF_SIGN", T::ftString, 1, "*"},
    TFieldSpec{"PD_VALUE", T::ftBCD, kAmountDecimals, "Стойност"},
    TFieldSpec{"ROW_ID", T::ftInteger},
    TFieldSpec{"PF_ADDRESS", T::ftString, 10},
};

// The period test belongs to the join. In the where clause it would drop the paragraphs that have
// no amount for the period; here they are listed with 0.
constexpr std::string_view kParagraphValuesSelectSql =
    "select p.pf_shif, p.pf_name, p.pf_sign, coalesce(pd.pd_value, 0) PD_VALUE, p.row_id,\n"
    "  p.pf_address\n"
    "from paragraf p\n"
    "left join paragraf_data pd on pd.pf_id = p.pf_id and pd.period_id = :period_id\n"
    "where p.row_id = :row_id\n"
    "order by p.pf_shif";

// ---- ibqSmetkiList -----------------------------------------------------

constexpr std::array kAccountListFields = {
    TFieldSpec{"SMETKI_SIGN", T::ftString, 1, "*"},
    TFieldSpec{"SMETKI_VAL_COL", T::ftString, 4, "Колона"},
    TFieldSpec{"SM_SMETKA", T::ftString, 6, "Сметка"},
    TFieldSpec{"SM_SMETKA_NAME", T::ftString, 50, "Наименование"},
};

// An inner join, unlike the one in kAccountsSelectSql: accounts without a chart entry are left
// out, as they have no code or name to show.
constexpr std::string_view kAccountListSql =
    "select s.smetki_sign, s.smetki_val_col, sm.sm_smetka, sm.sm_smetka_name\n"
    "from smetki s join smetkoplan sm on sm.sm_id = s.sm_id\n"
    "where s.row_id = :ROW_ID\n"
    "order by sm.sm_smetka";

// ---- Handlers ----------------------------------------------------------

// The row formulas over the row's amounts. The fields are persistent, so
// they are looked up once.
void SetUpRowFormulas(TFbDataSet& rows) {
  struct TRowFields {
    TField* sum_par;
    TField* prkor;
    TField* dobaveni;
    TField* r_suma;
    TField* difference;
    TField* rest;
    TField* sum_smetka;
    TField* razlika;
    TField* calc_ost;
  };
  // FieldByName needs the fields to exist, so AddFields must have run on the data set first. The
  // pointers hold only as long as the data set keeps these field objects.
  const TRowFields fields{
      &rows.FieldByName("SUM_PAR"),
      &rows.FieldByName("PRKOR"),
      &rows.FieldByName("DOBAVENI"),
      &rows.FieldByName("R_SUMA"),
      &rows.FieldByName("DIFFERENCE_CALC_ALG"),
      &rows.FieldByName("REST_CALC_ALG"),
      &rows.FieldByName("SUM_SMETKA"),
      &rows.FieldByName("RAZLIKA"),
      &rows.FieldByName("CALC_OST"),
  };
  // The struct is captured by value because the local one is gone when the handler runs; only the
  // pointers are copied. The handler works on the record being calculated, whose values these
  // fields give at that moment.
  AddHandler(rows.OnCalcFields, [fields](TDataSet&) {
    const TRowFormulaInputs inputs{fields.sum_par->AsCurrency(), fields.prkor->AsCurrency(),
                                   fields.dobaveni->AsCurrency(), fields.r_suma->AsCurrency()};
    // The two method names stored with the row choose the formulas, so editing REST_CALC_ALG or
    // DIFFERENCE_CALC_ALG changes the results without any change in the amounts.
    const TRowFormulaResults results = CalcRowFormulas(inputs, fields.difference->AsString(), fields.rest->AsString());
    const std::pair<TField*, const std::optional<TCurrency>*> outputs[] = {{fields.sum_smetka, &results.sum_smetka},
                                                                           {fields.razlika, &results.razlika},
                                                                           {fields.calc_ost, &results.calc_ost}};
    for (const auto& [field, value] : outputs) {
      // A formula without a result leaves the field null and not 0.00, so "no value" and "the
      // amounts balance" stay distinguishable.
      if (*value) {
        field->SetAsCurrency(**value);
      } else {
        field->Clear();
      }
    }
  });
  for (TField* amount : {fields.sum_smetka, fields.razlika, fields.calc_ost}) {
    // The cast is unchecked and relies on kRowFields declaring these three as ftBCD. Changing
    // their type there requires a change here.
    static_cast<TBCDField*>(amount)->SetCurrency(true);
  }
}

// A paragraph or an account needs a saved row to belong to.
void CheckCurrentRow(TUiPort& port, TFbDataSet& rows, TDataSet& detail) {
  // A closed data set and one without the field both end up as a null pointer, which the next test
  // must check before it uses row_id.
  const TField* row_id = rows.Active() ? rows.FindField("ROW_ID") : nullptr;
  if (row_id == nullptr || rows.IsEmpty() || row_id->IsNull()) {
    port.ShowMessage(TMessageKind::kError, kNoRowMessage);
    // Leaves by an exception, so the line below never runs with a missing key and the new detail
    // line is abandoned.
    Abort();
  }
  // Links the new line to its row explicitly. Both the paragraph and the account insert statements
  // write this field.
  detail.FieldByName("ROW_ID").SetAsLargeInt(row_id->AsLargeInt());
}

void SetUpRows(TRowData& data, TDataContext& context, TProfileData& profile) {
  TFbDataSet& rows = data.ibdsRows();
  rows.SetName("ibdsRows");
  rows.SetSelectSQL(kRowsSelectSql);
  rows.SetInsertSQL(kRowsInsertSql);
  rows.SetModifySQL(kRowsModifySql);
  rows.SetDeleteSQL(kRowsDeleteSql);
  rows.SetGeneratorField("ROW_ID", "GEN_ROWS_ID");
  // The two parameters of the select come from different places: the profile from this master
  // link, the period from GivePeriodOnOpen below.
  context.MakeDetail(rows, profile.dsProfile());
  AddFields(rows, kRowFields);
  // Must follow AddFields, since it looks up the fields created there.
  SetUpRowFormulas(rows);
  GivePeriodOnOpen(context, rows);
  AddHandler(rows.OnNewRecord, [&context](TDataSet& dataset) {
    if (context.CurrentProfile()) {
      dataset.FieldByName("PROFILE_ID").SetAsLargeInt(context.CurrentProfile()->id);
    }
  });
  // The question comes before anything is deleted; answering no aborts, and the row stays as it
  // was.
  AddHandler(rows.BeforeDelete, [&context](TDataSet&) {
    if (!context.Port().Confirm(TMessageKind::kWarning, kDeleteRowQuestion)) Abort();
  });
}

void SetUpParagraphs(TRowData& data, TUiPort& port, TDatabaseContext& database, TPartsContext& parts,
                     TReferenceData& reference) {
  TFbDataSet& paragraphs = data.ibdsParagrafi();
  paragraphs.SetName("ibdsParagrafi");
  paragraphs.SetSelectSQL(kParagraphsSelectSql);
  paragraphs.SetInsertSQL(kParagraphsInsertSql);
  paragraphs.SetModifySQL(kParagraphsModifySql);
  paragraphs.SetDeleteSQL(kParagraphsDeleteSql);
  paragraphs.SetGeneratorField("PF_ID", "GEN_PROFILE_ID");
  parts.MakeDetail(paragraphs, data.dsRows());
  AddFields(paragraphs, kParagraphFields);
  // The stored PF_SHIF is matched against the full entry text CALC_SHIF_TYPE, and the entry's
  // PL_SHIF is the value looked up.
  TField& lookup = AddLookupField(paragraphs, {"LU_PF_SHIF", 5, "ПАРАГРАФИ (F10)|Шифър", &reference.ibdsParagrafList(),
                                               "PF_SHIF", "CALC_SHIF_TYPE", "PL_SHIF"});
  // Shows the stored code instead of the looked-up one, so a code typed by hand that matches no
  // list entry is still visible and does not appear blank.
  lookup.OnGetText = [](TField& sender, std::string& text, bool) {
    text = sender.DataSet()->FieldByName("PF_SHIF").AsString();
  };
  // An edited text that names a list entry (its code, a blank and its
  // group, as the drop-down offers it) picks that entry.
  TFbDataSet& list = reference.ibdsParagrafList();
  paragraphs.FieldByName("PF_SHIF").OnSetText = [&data, &list](TField& code, const std::string& text) {
    // Locate also makes the entry it finds the list's current line, and that is the line
    // PickParagraph reads. An empty text skips the search, so clearing the code cannot pick an
    // entry.
    if (list.Active() && !text.empty() && list.Locate("CALC_SHIF_TYPE", TVariant(text), {})) {
      PickParagraph(data, list);
    } else {
      code.SetAsString(text);
    }
  };
  // Tells a picked code from a typed one. Only PickParagraph sets pending, so a code typed by hand
  // changes neither the name nor the address.
  paragraphs.FieldByName("PF_SHIF").OnChange = [&data](TField& code) {
    TParagraphHandover& handover = data.ParagraphHandover();
    if (!handover.pending) return;
    // Cleared before the other fields are set, so one pick is used exactly once, even if an
    // assignment below fails.
    handover.pending = false;
    code.DataSet()->FieldByName("PF_NAME").SetAsString(handover.name);
    code.DataSet()->FieldByName("PF_ADDRESS").SetAsString(handover.address);
  };
  TFbDataSet& rows = data.ibdsRows();
  // A row still being edited is posted first, so that the row exists in the database when its
  // paragraph refers to it. CheckCurrentRow then takes the key of that row in OnNewRecord, the
  // later of the two events.
  AddHandler(paragraphs.BeforeInsert, [&rows](TDataSet&) { PostPendingEdit(rows); });
  AddHandler(paragraphs.OnNewRecord, [&port, &rows](TDataSet& dataset) { CheckCurrentRow(port, rows, dataset); });
}

void SetUpAccounts(TRowData& data, TUiPort& port, TDatabaseContext& database, TPartsContext& parts,
                   TReferenceData& reference) {
  TFbDataSet& accounts = data.ibdsSmetki();
  accounts.SetName("ibdsSmetki");
  accounts.SetSelectSQL(kAccountsSelectSql);
  accounts.SetInsertSQL(kAccountsInsertSql);
  accounts.SetModifySQL(kAccountsModifySql);
  accounts.SetDeleteSQL(kAccountsDeleteSql);
  accounts.SetGeneratorField("SMETKI_ID", "GEN_SMETKI_ID");
  parts.MakeDetail(accounts, data.dsRows());
  AddFields(accounts, kAccountFields);
  // Both lookup fields use SM_ID as their key, so the code and the name shown always come from the
  // same chart line. The account stores the key alone, and a renamed chart entry needs no change
  // here.
  AddLookupField(accounts,
                 {"LU_SMETKA", 6, "СМЕТКИ (F11)|Шифър", &reference.ibdsSMETKOPLAN(), "SM_ID", "SM_ID", "SM_SMETKA"});
  AddLookupField(accounts, {"LU_SMETKA_NAME", 50, "СМЕТКИ (F11)|Наименование", &reference.ibdsSMETKOPLAN(), "SM_ID",
                            "SM_ID", "SM_SMETKA_NAME"});
  TFbDataSet& rows = data.ibdsRows();
  AddHandler(accounts.BeforeInsert, [&rows](TDataSet&) { PostPendingEdit(rows); });
  AddHandler(accounts.OnNewRecord, [&port, &rows](TDataSet& dataset) {
    CheckCurrentRow(port, rows, dataset);
    // Gives a new account the same 0 that the select's coalesce gives to stored accounts with a
    // null there.
    dataset.FieldByName("SMETKI_USER").SetAsInteger(0);
  });
  // A line without its chart account sums nothing and shows nowhere but
  // here: it is not stored.
  AddHandler(accounts.BeforePost, [&port](TDataSet& dataset) {
    if (dataset.FieldByName("SM_ID").IsNull()) {
      port.ShowMessage(TMessageKind::kWarning, kNoChartAccountMessage);
      Abort();
    }
    // An account and its column a second time in the row is refused by the
    // database itself, whatever writes it (app/schema/schema_upgrade.h).
  });
}

void SetUpParagraphValues(TRowData& data, TCurrentContext& current, TPartsContext& parts) {
  TFbDataSet& values = data.ibdsParagrafi_data();
  values.SetName("ibdsParagrafi_data");
  values.SetSelectSQL(kParagraphValuesSelectSql);
  // The lines come from a join with a computed amount and no writing statements are set, so the
  // data set serves for display only.
  values.SetReadOnly(true);
  parts.MakeDetail(values, data.dsRows());
  AddFields(values, kParagraphValueFields);
  GivePeriodOnOpen(current, values);
}

// No master and no value for ROW_ID are set here, unlike the data sets above; the parameter has to
// be given before the query is opened.
void SetUpAccountList(TRowData& data) {
  TFbQuery& list = data.ibqSmetkiList();
  list.SetName("ibqSmetkiList");
  list.SetSQL(kAccountListSql);
  AddFields(list, kAccountListFields);
}

}  // namespace

// Goes by the read_only flag in kRowFields, so a new amount field marked there is recognized
// without a change here. It covers the summed columns of the select as well as the calculated
// fields: "sum_par" gives true in any letter case, "ROW_NAME" gives false.
bool IsComputedRowField(std::string_view field_name) {
  for (const TFieldSpec& field : kRowFields) {
    if (field.read_only && SameText(field.name, field_name)) return true;
  }
  return false;
}

// Each data source takes the data set built just before it, so the class must declare every data
// set ahead of its source. Initialization follows the declarations, whatever the order written
// here.
TRowData::TRowData(TFbTransaction& transaction)
    : ibds_rows_(std::make_unique<TFbDataSet>(transaction)),
      ds_rows_(MakeDataSource(*ibds_rows_, "dsRows")),
      ibds_paragrafi_(std::make_unique<TFbDataSet>(transaction)),
      ds_paragrafi_(MakeDataSource(*ibds_paragrafi_, "dsParagrafi")),
      ibds_smetki_(std::make_unique<TFbDataSet>(transaction)),
      ds_smetki_(MakeDataSource(*ibds_smetki_, "dsSmetki")),
      ibds_paragrafi_data_(std::make_unique<TFbDataSet>(transaction)),
      ds_paragrafi_data_(MakeDataSource(*ibds_paragrafi_data_, "dsParagrafi_data")),
      ibq_smetki_list_(std::make_unique<TFbQuery>(transaction)),
      ds_smetki_list_(MakeDataSource(*ibq_smetki_list_, "dsSmetkiList")) {}

TRowData::~TRowData() = default;

// The rows come first because the other three are details of them. ibqSmetkiList is not among
// them.
std::vector<TDataSet*> TRowData::DataSets() {
  return {ibds_rows_.get(), ibds_smetki_.get(), ibds_paragrafi_.get(), ibds_paragrafi_data_.get()};
}

// Here the paragraphs and accounts stand before the rows they belong to, the reverse of DataSets.
// The paragraph values are missing because they are read-only.
std::vector<TDataSet*> TRowData::EditedDataSets() {
  return {ibds_paragrafi_.get(), ibds_smetki_.get(), ibds_rows_.get()};
}

// Only these two selects have a period parameter, which they receive anew as they open. The
// paragraph and account lists are the same in every period and are left alone.
void TRowData::ReopenForPeriod() {
  Reopen(*ibds_rows_);
  Reopen(*ibds_paragrafi_data_);
}

void TRowData::ReopenAmounts() {
  // The key has to be read before the reopening, which loses the position. It is empty when there
  // is no current row, and then no search is made.
  const std::optional<std::int64_t> row_key = CurrentRowId(*ibds_rows_);
  Reopen(*ibds_rows_);
  if (row_key) ibds_rows_->Locate("ROW_ID", TVariant(*row_key), {});
  // Comes after the search, when the rows stand on the former row again, so the values are read
  // for that row. If the row no longer exists, they belong to whichever row is current after
  // opening.
  Reopen(*ibds_paragrafi_data_);
}

// The one context object is passed in several roles: as the database, as the maker of master links
// and as the holder of the current profile and period.
void SetUpRowData(TRowData& data, TDataContext& context, TProfileData& profile, TReferenceData& reference) {
  SetUpRows(data, context, profile);
  SetUpParagraphs(data, context.Port(), context, context, reference);
  SetUpAccounts(data, context.Port(), context, context, reference);
  SetUpParagraphValues(data, context, context);
  SetUpAccountList(data);
}

// Gives no value when the data set is closed or empty or the current row has no key yet, so
// callers need only one test. The order matters: the field is read only once a record is known to
// exist.
std::optional<std::int64_t> CurrentRowId(TDataSet& rows) {
  if (!rows.Active() || rows.IsEmpty()) return std::nullopt;
  const TField& row_id = rows.FieldByName("ROW_ID");
  if (row_id.IsNull()) return std::nullopt;
  return row_id.AsLargeInt();
}

// Copies the list's current line into the current paragraph. Name and address are first laid in
// the handover, then setting the code makes its OnChange handler fetch them. With the list closed
// or empty the paragraph is not touched.
void PickParagraph(TRowData& data, TFbDataSet& list) {
  if (!list.Active() || list.IsEmpty()) return;
  TFbDataSet& paragraphs = data.ibdsParagrafi();
  // A paragraph already being added or edited keeps its state, so the pick joins that edit.
  // Nothing is posted here; the caller or the user still has to do that.
  if (!IsEditing(paragraphs)) paragraphs.Edit();
  TParagraphHandover& handover = data.ParagraphHandover();
  // The size of PF_NAME in kParagraphFields; the list allows names of 150, so a longer one is cut
  // to its first 50. The two numbers must change together.
  constexpr int kNameSize = 50;
  handover.name = list.FieldByName("PL_NAME").AsString().substr(0, kNameSize);
  handover.address = list.FieldByName("PL_ADDRESS").AsString();
  // Set only after the name and address are in place, because the handler runs during the
  // assignment below and reads them at once.
  handover.pending = true;
  try {
    paragraphs.FieldByName("PF_SHIF").SetAsString(list.FieldByName("CALC_SHIF_TYPE").AsString());
  } catch (...) {
    // If the assignment fails, the flag must not survive it, or the next code typed by hand would
    // receive this entry's name and address.
    handover.pending = false;
    throw;
  }
  // Covers an assignment that did not reach the OnChange handler, which otherwise clears the flag
  // itself.
  handover.pending = false;
}
