// The period data set; see period_data.h.
#include "app/period_data.h"

#include <array>

#include "app/data_context.h"
#include "app/data_set_helpers.h"
#include "app/ui_port.h"
#include "platform/text/codepage.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_dataset.h"

namespace {

using T = TFieldType;

// Sets up the period data set: its fields, its four SQL statements, the generator behind its key
// and two handlers. On calculation, CalcPeriodDays reads the record through ReadPeriod and fills
// the first and last day from it. Before a deletion the other handler asks for confirmation
// through the context's port. That handler keeps a reference to the context, so the context must
// outlive the data set.
constexpr std::array kPeriodFields = {
    TFieldSpec{"PERIOD_ID", T::ftInteger, 0, {}, TFieldKind::fkData, true},
    TFieldSpec{"PERIOD_TYPE", T::ftInteger, 0, "Период"},
    TFieldSpec{"PERIOD_YEAR", T::ftInteger, 0, "Година"},
    TFieldSpec{"PERIOD_ZABELEJKA", T::ftString, 50, "Забележка"},
    TFieldSpec{"PERIOD_BEGIN", T::ftString, 10, {}, TFieldKind::fkCalculated},
    TFieldSpec{"PERIOD_END", T::ftString, 10, {}, TFieldKind::fkCalculated},
};

// The condition 1=1 keeps the where clause valid when no filter is set. The two calculated fields
// appear in none of the four statements, because they are derived from the record and not stored.
constexpr std::string_view kSelectSql =
    "select PERIOD_ID, PERIOD_TYPE, PERIOD_YEAR, PERIOD_ZABELEJKA from PERIOD\n"
    "where\n"
    "/*Filter*/ 1=1\n"
    "order by period_year";
constexpr std::string_view kInsertSql =
    "insert into PERIOD (PERIOD_ID, PERIOD_TYPE, PERIOD_YEAR, PERIOD_ZABELEJKA)\n"
    "values (:PERIOD_ID, :PERIOD_TYPE, :PERIOD_YEAR, :PERIOD_ZABELEJKA)";
// OLD_PERIOD_ID is a parameter apart from PERIOD_ID, so the row is still found when the edit
// changes the key itself.
constexpr std::string_view kModifySql =
    "update PERIOD set PERIOD_ID = :PERIOD_ID, PERIOD_TYPE = :PERIOD_TYPE,\n"
    "  PERIOD_YEAR = :PERIOD_YEAR, PERIOD_ZABELEJKA = :PERIOD_ZABELEJKA\n"
    "where PERIOD_ID = :OLD_PERIOD_ID";
constexpr std::string_view kDeleteSql = "delete from PERIOD where PERIOD_ID = :OLD_PERIOD_ID";

// Keeps null apart from 0, so a period still lacking its type or year can be recognised.
std::optional<int> OptionalInt(const TField& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsInteger();
}

// ReadPeriod touches stored fields only, so it can run here before the calculated ones have
// values.
void CalcPeriodDays(TDataSet& periods) {
  const TPeriod period = ReadPeriod(periods);
  periods.FieldByName("PERIOD_BEGIN").SetAsString(PeriodBegin(period));
  periods.FieldByName("PERIOD_END").SetAsString(PeriodEnd(period));
}

}  // namespace

TPeriod ReadPeriod(const TDataSet& periods) {
  TPeriod period;
  period.id = periods.FieldByName("PERIOD_ID").AsLargeInt();
  period.type = OptionalInt(periods.FieldByName("PERIOD_TYPE"));
  period.year = OptionalInt(periods.FieldByName("PERIOD_YEAR"));
  period.remark = AnsiToUtf8(periods.FieldByName("PERIOD_ZABELEJKA").AsString());
  return period;
}

TPeriodData::TPeriodData(TFbTransaction& transaction)
    : ibds_period_(std::make_unique<TFbDataSet>(transaction)),
      ds_period_(MakeDataSource(*ibds_period_, "dsPeriod")) {}

TPeriodData::~TPeriodData() = default;

void SetUpPeriodData(TPeriodData& data, TDataContext& context) {
  TFbDataSet& periods = data.ibdsPeriod();
  periods.SetName("ibdsPeriod");
  periods.SetSelectSQL(kSelectSql);
  periods.SetInsertSQL(kInsertSql);
  periods.SetModifySQL(kModifySql);
  periods.SetDeleteSQL(kDeleteSql);
  periods.SetGeneratorField("PERIOD_ID", "GEN_PERIOD_ID");
  AddFields(periods, kPeriodFields);
  AddHandler(periods.OnCalcFields, CalcPeriodDays);
  AddHandler(periods.BeforeDelete, [&context](TDataSet&) {
    // Abort leaves by an exception, which stops the deletion before the row is removed.
    if (!context.Port().Confirm(TMessageKind::kWarning, kDeletePeriodQuestion)) Abort();
  });
}
