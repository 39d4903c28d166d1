// The period data set; see period_data.h.
#include "app/parts/period_data.h"

#include <array>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"

namespace {

using T = TFieldType;

// PERIOD_BEGIN and PERIOD_END are calculated fields: CalcPeriodDays fills them, and they must stay
// out of the SQL statements below.
constexpr std::array kPeriodFields = {
    TFieldSpec{"PERIOD_ID", T::ftInteger, 0, {}, TFieldKind::fkData, true},
    TFieldSpec{"PERIOD_TYPE", T::ftInteger, 0, "Период"},
    TFieldSpec{"PERIOD_YEAR", T::ftInteger, 0, "Година"},
    TFieldSpec{"PERIOD_ZABELEJKA", T::ftString, 50, "Забележка"},
    TFieldSpec{"PERIOD_BEGIN", T::ftString, 10, {}, TFieldKind::fkCalculated},
    TFieldSpec{"PERIOD_END", T::ftString, 10, {}, TFieldKind::fkCalculated},
};

// Only the year is ordered, so the order of periods within one year is not fixed here.
constexpr std::string_view kSelectSql =
    "select PERIOD_ID, PERIOD_TYPE, PERIOD_YEAR, PERIOD_ZABELEJKA from PERIOD\n"
    "where\n"
    "/*Filter*/ 1=1\n"
    "order by period_year";
constexpr std::string_view kInsertSql =
    "insert into PERIOD (PERIOD_ID, PERIOD_TYPE, PERIOD_YEAR, PERIOD_ZABELEJKA)\n"
    "values (:PERIOD_ID, :PERIOD_TYPE, :PERIOD_YEAR, :PERIOD_ZABELEJKA)";
// The row is found by OLD_PERIOD_ID, the key before the edit, so it is still found when PERIOD_ID
// itself changes.
constexpr std::string_view kModifySql =
    "update PERIOD set PERIOD_ID = :PERIOD_ID, PERIOD_TYPE = :PERIOD_TYPE,\n"
    "  PERIOD_YEAR = :PERIOD_YEAR, PERIOD_ZABELEJKA = :PERIOD_ZABELEJKA\n"
    "where PERIOD_ID = :OLD_PERIOD_ID";
constexpr std::string_view kDeleteSql = "delete from PERIOD where PERIOD_ID = :OLD_PERIOD_ID";
constexpr std::string_view kExistsSql =
    "select first 1 PERIOD_ID from PERIOD where PERIOD_TYPE = :period_type and "
    "PERIOD_YEAR = :period_year and PERIOD_ID <> :period_id";

// Keeps an empty field apart from a stored 0.
std::optional<int> OptionalInt(const TField& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsInteger();
}

void CalcPeriodDays(TDataSet& periods) {
  const TPeriod period = ReadPeriod(periods);
  periods.FieldByName("PERIOD_BEGIN").SetAsString(PeriodBegin(period));
  periods.FieldByName("PERIOD_END").SetAsString(PeriodEnd(period));
}

// Runs before each post, for new and edited periods alike. When another row has the same type and
// year, the user gets a warning naming that period, and Abort stops the post.
void RefuseExistingPeriod(TUiPort& port, TDatabaseContext& database, TDataSet& periods) {
  const TField& type = periods.FieldByName("PERIOD_TYPE");
  const TField& year = periods.FieldByName("PERIOD_YEAR");
  // Without both values there is nothing to compare, so an incomplete period passes this check.
  if (type.IsNull() || year.IsNull()) return;
  const TField& id = periods.FieldByName("PERIOD_ID");
  // A null key becomes 0 because "PERIOD_ID <> null" is never true in SQL, and the query would
  // then find no duplicate at all. With a key, the row is left out of its own check: saving period
  // 7 with its type and year unchanged does not find itself.
  const std::int64_t own_id = id.IsNull() ? 0 : id.AsLargeInt();
  if (!PeriodExists(database, type.AsInteger(), year.AsInteger(), own_id)) return;
  port.ShowMessage(TMessageKind::kWarning, kPeriodExistsMessage + PeriodName(type.AsInteger(), year.AsInteger()));
  Abort();
}

}  // namespace

// The query runs in the module's own transaction, so it also sees periods posted there but not yet
// committed.
bool PeriodExists(TDatabaseContext& module, int type, int year, std::int64_t except_id) {
  TFbStatement query(module.Transaction());
  query.SetSQL(kExistsSql);
  query.ParamByName("period_type").SetInteger(type);
  query.ParamByName("period_year").SetInteger(year);
  query.ParamByName("period_id").SetInteger(except_id);
  query.ExecQuery();
  const bool exists = !query.Eof();
  query.Close();
  return exists;
}

// The type is looked up by its number of months; an unlisted type keeps the numeric form, so an
// unlisted 5 in 2024 gives "тип 5, 2024 г.".
std::string PeriodName(int type, int year) {
  std::string name = "тип " + std::to_string(type);
  for (const TPeriodType& known : PeriodTypes()) {
    if (known.months == type) name = known.caption;
  }
  return name + ", " + std::to_string(year) + " г.";
}

TPeriod ReadPeriod(const TDataSet& periods) {
  TPeriod period;
  period.id = periods.FieldByName("PERIOD_ID").AsLargeInt();
  period.type = OptionalInt(periods.FieldByName("PERIOD_TYPE"));
  period.year = OptionalInt(periods.FieldByName("PERIOD_YEAR"));
  period.remark = FieldText(periods.FieldByName("PERIOD_ZABELEJKA"));
  return period;
}

// The data source is made from *ibds_period_, so the class must declare ibds_period_ before
// ds_period_: members are initialised in declaration order.
TPeriodData::TPeriodData(TFbTransaction& transaction)
    : ibds_period_(std::make_unique<TFbDataSet>(transaction)), ds_period_(MakeDataSource(*ibds_period_, "dsPeriod")) {}

TPeriodData::~TPeriodData() = default;

std::vector<TDataSet*> TPeriodData::DataSets() { return {ibds_period_.get()}; }

// The handlers keep references to `port` and `database`, so both must outlive the data set's use.
void SetUpPeriodData(TPeriodData& data, TUiPort& port, TDatabaseContext& database) {
  TFbDataSet& periods = data.ibdsPeriod();
  periods.SetName("ibdsPeriod");
  periods.SetSelectSQL(kSelectSql);
  periods.SetInsertSQL(kInsertSql);
  periods.SetModifySQL(kModifySql);
  periods.SetDeleteSQL(kDeleteSql);
  periods.SetGeneratorField("PERIOD_ID", "GEN_PERIOD_ID");
  AddFields(periods, kPeriodFields);
  AddHandler(periods.OnCalcFields, CalcPeriodDays);
  AddHandler(periods.BeforePost,
             [&port, &database](TDataSet& dataset) { RefuseExistingPeriod(port, database, dataset); });
  // Declining the question aborts before the delete statement runs, and the period stays.
  AddHandler(periods.BeforeDelete, [&port](TDataSet&) {
    if (!port.Confirm(TMessageKind::kWarning, kDeletePeriodQuestion)) Abort();
  });
}
