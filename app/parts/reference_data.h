// The two reference lists behind the row editor's drop-downs, as data sets of
// the main window:
//   - ibdsSMETKOPLAN: the chart of accounts (shared by all profiles), by
//     code; fields SM_ID, SM_SMETKA "Сметка" (6, required), SM_SMETKA_NAME
//     "Наименование" (50), SM_SMETKA_VALUE_COL "Колона" (4, required); a new
//     line takes its key from GEN_SMETKOPLAN_ID. A code typed into SM_SMETKA
//     sets the value column by its first character: "7" gives "KSKT"; "6",
//     "2" and "3" give "KSDT"; any other leaves it.
//   - ibdsParagrafList: the current profile's paragraph list (detail of
//     dsProfile), by group and code; fields PL_SHIF "Шифър" (5), PL_NAME
//     "Наименование" (150), PL_TYPE "Вид" (20), PL_ADDRESS "Адрес" (10),
//     PROFILE_ID and the calculated CALC_SHIF_TYPE (26): the code, a blank
//     and the group. The table has no key: a line is changed and deleted by
//     all five of its old values, null ones included. A new line belongs to
//     the current profile.
// Both selects carry the filter line "/*Filter*/ 1=1". Their editors and the
// loads from workbooks are features of their own that build on these
// (app/inputs/chart_of_accounts.h, app/inputs/paragraph_list_load.h).
#ifndef MIROL_APP_REFERENCE_DATA_H
#define MIROL_APP_REFERENCE_DATA_H

#include <memory>
#include <string>
#include <vector>

#include "app/parts/data_part.h"

class TCurrentContext;
class TDataSet;
class TDataSource;
class TFbDataSet;
class TFbTransaction;
class TPartsContext;
class TProfileData;

class TReferenceData : public TDataPart {
 public:
  // `transaction` must outlive the part.
  explicit TReferenceData(TFbTransaction& transaction);
  ~TReferenceData() override;
  TReferenceData(const TReferenceData&) = delete;
  TReferenceData& operator=(const TReferenceData&) = delete;

  TFbDataSet& ibdsSMETKOPLAN() { return *ibds_smetkoplan_; }
  TDataSource& dsSMETKOPLAN() { return *ds_smetkoplan_; }
  TFbDataSet& ibdsParagrafList() { return *ibds_paragraf_list_; }
  TDataSource& dsParagrafList() { return *ds_paragraf_list_; }

  // The chart, then the paragraph list; the main window edits the chart
  // (the paragraph list only in its editor, which posts it).
  std::vector<TDataSet*> DataSets() override;
  std::vector<TDataSet*> EditedDataSets() override;

 private:
  std::unique_ptr<TFbDataSet> ibds_smetkoplan_;
  std::unique_ptr<TDataSource> ds_smetkoplan_;
  std::unique_ptr<TFbDataSet> ibds_paragraf_list_;
  std::unique_ptr<TDataSource> ds_paragraf_list_;
};

// `current`, `parts` and `profile` (the paragraph list's master) must
// outlive the part.
void SetUpReferenceData(TReferenceData& data, TCurrentContext& current, TPartsContext& parts, TProfileData& profile);

// A paragraph-list entry as a paragraph's code offers it (UTF-8): the
// entry's text (CALC_SHIF_TYPE), which is also what the code stores, and the
// entry's name.
struct TParagraphListChoice {
  std::string entry;
  std::string name;
};
// An account of the chart as a row's account offers it (UTF-8): the key the
// account field stores (SM_ID), the code, the name and the caption of the
// value column ("КС Дебит"; the stored text when it names no column).
struct TChartChoice {
  std::string key;
  std::string code;
  std::string name;
  std::string column;
};
// The lines of ibdsParagrafList and of ibdsSMETKOPLAN as they are now, in
// their order; empty while the data set is closed. The current line stays
// current.
std::vector<TParagraphListChoice> ParagraphListChoices(TDataSet& paragraph_list);
std::vector<TChartChoice> ChartChoices(TDataSet& chart);

#endif  // MIROL_APP_REFERENCE_DATA_H
