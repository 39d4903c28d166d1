// The chart of accounts and the paragraph list; see reference_data.h.
#include "app/parts/reference_data.h"

#include <array>
#include <optional>
#include <string>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/data/stored_enums.h"
#include "app/data/stored_text.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_dataset.h"

namespace {

using T = TFieldType;

constexpr std::array kChartFields = {
    TFieldSpec{"SM_ID", T::ftInteger, 0, {}, TFieldKind::fkData, true},
    TFieldSpec{"SM_SMETKA", T::ftString, 6, "Сметка", TFieldKind::fkData, true},
    TFieldSpec{"SM_SMETKA_NAME", T::ftString, 50, "Наименование"},
    TFieldSpec{"SM_SMETKA_VALUE_COL", T::ftString, 4, "Колона", TFieldKind::fkData, true},
};

// The condition 1=1 is true for every line and keeps the where clause valid while no filter is in
// force. The marker must stay on its own line, with the order clause after it.
constexpr std::string_view kChartSelectSql =
    "select SM_ID, SM_SMETKA, SM_SMETKA_NAME, SM_SMETKA_VALUE_COL from SMETKOPLAN\n"
    "where\n"
    "/*Filter*/ 1=1\n"
    "order by SM_SMETKA";
constexpr std::string_view kChartInsertSql =
    "insert into SMETKOPLAN (SM_ID, SM_SMETKA, SM_SMETKA_NAME, SM_SMETKA_VALUE_COL)\n"
    "values (:SM_ID, :SM_SMETKA, :SM_SMETKA_NAME, :SM_SMETKA_VALUE_COL)";
// SM_ID is itself assigned, so the line is looked up by the key it had before the edit.
constexpr std::string_view kChartModifySql =
    "update SMETKOPLAN set SM_ID = :SM_ID, SM_SMETKA = :SM_SMETKA,\n"
    "  SM_SMETKA_NAME = :SM_SMETKA_NAME, SM_SMETKA_VALUE_COL = :SM_SMETKA_VALUE_COL\n"
    "where SM_ID = :OLD_SM_ID";
constexpr std::string_view kChartDeleteSql = "delete from SMETKOPLAN where SM_ID = :OLD_SM_ID";

// CALC_SHIF_TYPE needs 26 characters: 5 for the code, 1 for the blank and 20 for the group.
// Widening PL_SHIF or PL_TYPE means widening it as well. Being calculated, it appears in none of
// the statements below.
constexpr std::array kParagraphListFields = {
    TFieldSpec{"PL_SHIF", T::ftString, 5, "Шифър"},
    TFieldSpec{"PL_NAME", T::ftString, 150, "Наименование"},
    TFieldSpec{"PL_TYPE", T::ftString, 20, "Вид"},
    TFieldSpec{"PL_ADDRESS", T::ftString, 10, "Адрес"},
    TFieldSpec{"PROFILE_ID", T::ftInteger},
    TFieldSpec{"CALC_SHIF_TYPE", T::ftString, 26, {}, TFieldKind::fkCalculated},
};

constexpr std::string_view kListSelectSql =
    "select PL_SHIF, PL_NAME, PL_TYPE, PL_ADDRESS,PROFILE_ID from PARAGRAF_LIST\n"
    "where PROFILE_ID = :PROFILE_ID and\n"
    "/*Filter*/ 1=1\n"
    "order by PL_TYPE, PL_SHIF";
constexpr std::string_view kListInsertSql =
    "insert into PARAGRAF_LIST (PL_SHIF, PL_NAME, PL_TYPE, PL_ADDRESS, PROFILE_ID)\n"
    "values (:PL_SHIF, :PL_NAME, :PL_TYPE, :PL_ADDRESS, :PROFILE_ID)";
// A line is what its five values are.
constexpr std::string_view kListLine =
    "where PL_ADDRESS is not distinct from :OLD_PL_ADDRESS\n"
    "  and PL_NAME is not distinct from :OLD_PL_NAME\n"
    "  and PL_SHIF is not distinct from :OLD_PL_SHIF\n"
    "  and PL_TYPE is not distinct from :OLD_PL_TYPE\n"
    "  and PROFILE_ID is not distinct from :OLD_PROFILE_ID";
// Only the first half of the statement: SetUpReferenceData appends kListLine. Without that where
// clause the update would change every line of the table. The final newline keeps the two halves
// apart.
constexpr std::string_view kListModifySql =
    "update PARAGRAF_LIST set PL_SHIF = :PL_SHIF, PL_NAME = :PL_NAME, PL_TYPE = :PL_TYPE,\n"
    "  PL_ADDRESS = :PL_ADDRESS, PROFILE_ID = :PROFILE_ID\n";
// Also completed by kListLine. Its "is not distinct from" matches null with null, so a line
// without an address can be deleted, where "=" would find nothing.
constexpr std::string_view kListDeleteSql = "delete from PARAGRAF_LIST\n";

// Code "101" in group "A" gives "101 A". The row editor's paragraph code is looked up by this
// exact text, so the single blank and the order of the parts must not change. The blank is there
// even when the group is empty.
void CalcShifType(TDataSet& list) {
  list.FieldByName("CALC_SHIF_TYPE")
      .SetAsString(list.FieldByName("PL_SHIF").AsString() + " " + list.FieldByName("PL_TYPE").AsString());
}

// A typed code sets the value column its first character names.
void ChartCodeChanged(TField& code) {
  const std::string text = code.AsString();
  // Guards front(), which must not be called on an empty string.
  if (text.empty()) return;
  const char* column = nullptr;
  switch (text.front()) {
    case '7':
      column = "KSKT";
      break;
    case '6':
    case '2':
    case '3':
      column = "KSDT";
      break;
    default:
      // The column keeps its earlier value: "701" sets KSKT, and correcting the code to "411"
      // leaves KSKT standing. On a new line with such a code the required column has to be filled
      // in by the user.
      return;
  }
  code.DataSet()->FieldByName("SM_SMETKA_VALUE_COL").SetAsString(column);
}

}  // namespace

// Each data source is built from the data set before it, which relies on the class declaring them
// in this alternating order; initialization follows the declarations and not this list.
TReferenceData::TReferenceData(TFbTransaction& transaction)
    : ibds_smetkoplan_(std::make_unique<TFbDataSet>(transaction)),
      ds_smetkoplan_(MakeDataSource(*ibds_smetkoplan_, "dsSMETKOPLAN")),
      ibds_paragraf_list_(std::make_unique<TFbDataSet>(transaction)),
      ds_paragraf_list_(MakeDataSource(*ibds_paragraf_list_, "dsParagrafList")) {}

TReferenceData::~TReferenceData() = default;

std::vector<TDataSet*> TReferenceData::DataSets() { return {ibds_smetkoplan_.get(), ibds_paragraf_list_.get()}; }

std::vector<TDataSet*> TReferenceData::EditedDataSets() { return {ibds_smetkoplan_.get()}; }

void SetUpReferenceData(TReferenceData& data, TCurrentContext& current, TPartsContext& parts, TProfileData& profile) {
  TFbDataSet& chart = data.ibdsSMETKOPLAN();
  chart.SetName("ibdsSMETKOPLAN");
  chart.SetSelectSQL(kChartSelectSql);
  chart.SetInsertSQL(kChartInsertSql);
  chart.SetModifySQL(kChartModifySql);
  chart.SetDeleteSQL(kChartDeleteSql);
  chart.SetGeneratorField("SM_ID", "GEN_SMETKOPLAN_ID");
  AddFields(chart, kChartFields);
  // Only the code field has the handler, so a column chosen by hand afterwards stays until the
  // code is changed again.
  chart.FieldByName("SM_SMETKA").OnChange = ChartCodeChanged;

  TFbDataSet& list = data.ibdsParagrafList();
  list.SetName("ibdsParagrafList");
  list.SetSelectSQL(kListSelectSql);
  list.SetInsertSQL(kListInsertSql);
  list.SetModifySQL(std::string(kListModifySql) + std::string(kListLine));
  list.SetDeleteSQL(std::string(kListDeleteSql) + std::string(kListLine));
  // Ties the list to the current profile, whose PROFILE_ID fills the parameter of the same name in
  // the select.
  parts.MakeDetail(list, profile.dsProfile());
  AddFields(list, kParagraphListFields);
  AddHandler(list.OnCalcFields, CalcShifType);
  AddHandler(list.OnNewRecord, [&current](TDataSet& dataset) {
    // Without a current profile the new line's PROFILE_ID is simply left unset.
    if (current.CurrentProfile()) {
      dataset.FieldByName("PROFILE_ID").SetAsLargeInt(current.CurrentProfile()->id);
    }
  });
}

// The result holds copies of the texts, so it does not follow later changes to the list; call
// again after an edit or a change of profile.
std::vector<TParagraphListChoice> ParagraphListChoices(TDataSet& paragraph_list) {
  std::vector<TParagraphListChoice> choices;
  VisitRecords(paragraph_list, [&] {
    choices.push_back(
        {FieldText(paragraph_list.FieldByName("CALC_SHIF_TYPE")), FieldText(paragraph_list.FieldByName("PL_NAME"))});
  });
  return choices;
}

std::vector<TChartChoice> ChartChoices(TDataSet& chart) {
  std::vector<TChartChoice> choices;
  VisitRecords(chart, [&] {
    const std::string column = chart.FieldByName("SM_SMETKA_VALUE_COL").AsString();
    // A stored text that is no known column name yields no value instead of an error. The line is
    // then still offered, with its raw text as the caption, so an odd entry in the chart does not
    // empty the drop-down.
    const std::optional<TBAlanceCols> known = ParseStoredName<TBAlanceCols>(column);
    choices.push_back({chart.FieldByName("SM_ID").AsString(), FieldText(chart.FieldByName("SM_SMETKA")),
                       FieldText(chart.FieldByName("SM_SMETKA_NAME")),
                       known ? std::string(StoredCaption(*known)) : StoredToUtf8(column)});
  });
  return choices;
}
