// The trial-balance queries; see trial_balance_queries.h.
#include "app/parts/trial_balance_queries.h"

#include <array>
#include <span>
#include <string>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/data/stored_text.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/data/numeric_fields.h"

namespace {

using T = TFieldType;
constexpr int kAmountDecimals = 2;  // NUMERIC(18,2)
// Grouped by three, as the grids and the report show amounts.
constexpr const char* kBalanceAmountFormat = "#,##0.00";

// Shared by all three queries, so each select must return these six columns. Each must stay ftBCD,
// because AddQueryFields casts the fields to TBCDField.
constexpr std::array kAmountFields = {
    TFieldSpec{"NSDT", T::ftBCD, kAmountDecimals, "НС Дебит"},
    TFieldSpec{"NSKT", T::ftBCD, kAmountDecimals, "НС Кредит"},
    TFieldSpec{"OBDT", T::ftBCD, kAmountDecimals, "ОБ Дебит"},
    TFieldSpec{"OBKT", T::ftBCD, kAmountDecimals, "ОБ Кредит"},
    TFieldSpec{"KSDT", T::ftBCD, kAmountDecimals, "КС Дебит"},
    TFieldSpec{"KSKT", T::ftBCD, kAmountDecimals, "КС Кредит"},
};

constexpr std::array kBalanceFields = {
    TFieldSpec{"TB_ID", T::ftInteger},
    TFieldSpec{"PROFILE_ID", T::ftInteger},
    TFieldSpec{"PERIOD_ID", T::ftInteger},
    TFieldSpec{"SMETKA", T::ftString, 4, "Сметка"},
};

constexpr std::array kChartAccountFields = {
    TFieldSpec{"SM_ID", T::ftInteger},
    TFieldSpec{"SM_SMETKA", T::ftString, 6, "Сметка"},
    TFieldSpec{"SM_SMETKA_NAME", T::ftString, 50, "Наименование"},
    TFieldSpec{"SM_SMETKA_VALUE_COL", T::ftString, 4, "Колона"},
};

constexpr std::string_view kBalanceSql =
    "select tb_id, profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt\n"
    "from tbalance\n"
    "where profile_id=:profile_id and period_id=:period_id\n"
    "order by smetka";

// The accounts of the chart that the period's trial balance moved: a
// balance at the opening or the closing, and a turnover.
constexpr std::string_view kMovedAccountsSql =
    "select s.sm_id, s.sm_smetka, s.sm_smetka_name, s.sm_smetka_value_col,\n"
    "  t.nsdt, t.nskt, t.obdt, t.obkt, t.ksdt, t.kskt\n"
    "from tbalance t join smetkoplan s on t.smetka=s.sm_smetka\n"
    "where t.profile_id=:profile_id and t.period_id=:period_id\n"
    "  and (t.nsdt<>0.00 or t.nskt<>0.00 or t.ksdt<>0.00 or t.kskt<>0.00)\n"
    "  and (t.obdt<>0 or t.obkt<>0)\n";
// Begins with "and", so it can only follow the where clause of kMovedAccountsSql. Code 4110
// passes; 4500 and 5010 do not.
constexpr std::string_view kDistributableCondition = "  and s.sm_smetka like '4%' and s.sm_smetka<>'4500'\n";
// Kept apart from kMovedAccountsSql so that the condition can be put between them; it must come
// last.
constexpr std::string_view kByCode = "order by s.sm_smetka";

// The fields must exist before FieldByName can find them, so the formats are set after both lists
// are added.
void AddQueryFields(TFbDataSet& query, std::span<const TFieldSpec> key_fields) {
  AddFields(query, key_fields);
  AddFields(query, kAmountFields);
  for (const TFieldSpec& amount : kAmountFields) {
    static_cast<TBCDField&>(query.FieldByName(amount.name)).SetDisplayFormat(kBalanceAmountFormat);
  }
}

// GivePeriodOnOpen fills only period_id; the profile side comes from making the query a detail of
// dsProfile.
void SetUpQuery(TCurrentContext& current, TPartsContext& parts, TProfileData& profile, TFbQuery& query,
                const char* name, std::string_view sql, std::span<const TFieldSpec> key_fields) {
  query.SetName(name);
  query.SetSQL(sql);
  AddQueryFields(query, key_fields);
  GivePeriodOnOpen(current, query);
  parts.MakeDetail(query, profile.dsProfile());
}

}  // namespace

// Each data source is built from its query, so the query members must be declared before their
// sources: members are initialized in declaration order, whatever the order of this list.
TTrialBalanceData::TTrialBalanceData(TFbTransaction& transaction)
    : ibq_tbalance_(std::make_unique<TFbQuery>(transaction)),
      ibq_tbalance_d_(std::make_unique<TFbQuery>(transaction)),
      ds_tbalance_d_(MakeDataSource(*ibq_tbalance_d_, "dsTBalance_d")),
      ibq_tbalance_r_(std::make_unique<TFbQuery>(transaction)),
      ds_tbalance_r_(MakeDataSource(*ibq_tbalance_r_, "dsTBalance_r")) {}

TTrialBalanceData::~TTrialBalanceData() = default;

// ReopenForPeriod walks this list, so a query missing from it would keep showing the previous
// period.
std::vector<TDataSet*> TTrialBalanceData::DataSets() {
  return {ibq_tbalance_.get(), ibq_tbalance_r_.get(), ibq_tbalance_d_.get()};
}

// The new period needs no passing here: the BeforeOpen handler added by GivePeriodOnOpen reads it
// as each query opens.
void TTrialBalanceData::ReopenForPeriod() {
  for (TDataSet* query : DataSets()) Reopen(*query);
}

// Gives both keys or none, so a caller never gets a profile without its period.
std::optional<TProfilePeriodKeys> CurrentProfilePeriod(const TCurrentContext& context) {
  const TPeriod* period = context.CurrentPeriod();
  if (!context.CurrentProfile() || period == nullptr) return std::nullopt;
  return TProfilePeriodKeys{context.CurrentProfile()->id, period->id};
}

// The period is looked up at every open, not when the handler is added. The handler holds
// references to the context and the data set, so both must still exist whenever the data set
// opens.
void GivePeriodOnOpen(TCurrentContext& context, TFbDataSet& dataset) {
  AddHandler(dataset.BeforeOpen, [&context, &dataset](TDataSet&) {
    TParam& param = dataset.ParamByName("period_id");
    const TPeriod* period = context.CurrentPeriod();
    if (period != nullptr) {
      param.SetAsLargeInt(period->id);
    } else {
      // Clearing removes the period of the previous open. A null parameter equals nothing in SQL,
      // so the queries here then return no rows.
      param.Clear();
    }
  });
}

// The two account queries differ only in kDistributableCondition. Their joined texts are
// temporaries that last until SetUpQuery returns, which is after SetSQL has been given them.
void SetUpTrialBalanceQueries(TTrialBalanceData& data, TCurrentContext& current, TPartsContext& parts,
                              TProfileData& profile) {
  SetUpQuery(current, parts, profile, data.ibqTBalance(), "ibqTBalance", kBalanceSql, kBalanceFields);
  SetUpQuery(current, parts, profile, data.ibqTBalance_d(), "ibqTBalance_d",
             std::string(kMovedAccountsSql) + std::string(kByCode), kChartAccountFields);
  SetUpQuery(current, parts, profile, data.ibqTBalance_r(), "ibqTBalance_r",
             std::string(kMovedAccountsSql) + std::string(kDistributableCondition) + std::string(kByCode),
             kChartAccountFields);
}

// Gives one entry per record in the data set's order, and an empty list for an empty set. The set
// needs the chart fields and the amount columns, as ibqTBalance_d and ibqTBalance_r have them.
std::vector<TBalanceAccountChoice> BalanceAccountChoices(TDataSet& accounts) {
  std::vector<TBalanceAccountChoice> choices;
  VisitRecords(accounts, [&] {
    // The entry is filled in place; the reference holds because the vector grows only at the next
    // record.
    TBalanceAccountChoice& choice = choices.emplace_back();
    choice.key = accounts.FieldByName("SM_ID").AsLargeInt();
    choice.code = FieldText(accounts.FieldByName("SM_SMETKA"));
    choice.name = FieldText(accounts.FieldByName("SM_SMETKA_NAME"));
    // The stored name of each TBAlanceCols value serves as the field name and its number as the
    // index into amounts, so a new value needs both a column in the query and room in amounts.
    for (const auto& column : StoredEnumValues<TBAlanceCols>()) {
      // DisplayText gives the amount as formatted by kBalanceAmountFormat, grouped and with two
      // decimals: text to show, not to calculate with.
      choice.amounts[static_cast<std::size_t>(column.value)] =
          StoredToUtf8(accounts.FieldByName(column.name).DisplayText());
    }
  });
  return choices;
}
