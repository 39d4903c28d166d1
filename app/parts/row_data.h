// The reconciliation rows of the current profile and what each row sums, as
// data sets of the main window:
//   - ibdsRows (detail of dsProfile; period_id = the current period): every
//     row by ROW_NUMBER with its paragraph sum SUM_PAR, stored account values
//     PRKOR, added accounts DOBAVENI and distributed sum R_SUMA (distributions
//     on "OBKT" negative), each 0 when there is nothing, and the calculated
//     SUM_SMETKA, RAZLIKA and CALC_OST of the row formulas
//     (app/parts/row_formulas.h). The amounts and the calculated fields are
//     read-only: the row's statements never write them.
//   - ibdsParagrafi (detail of dsRows): the current row's paragraphs by code,
//     the code stored trimmed; a new one takes its key from GEN_PROFILE_ID.
//     LU_PF_SHIF shows the record's own code.
//   - ibdsSmetki (detail of dsRows): the current row's accounts by chart
//     code, with the code and name looked up in the chart (LU_SMETKA,
//     LU_SMETKA_NAME); a new one takes its key from GEN_SMETKI_ID.
//   - ibdsParagrafi_data (detail of dsRows, read-only; period_id = the
//     current period): the current row's paragraphs with the period's amount
//     PD_VALUE, 0 when none is stored.
//   - ibqSmetkiList (parameter ROW_ID, opened by its user): the accounts of
//     one row, SMETKI_SIGN "*", SMETKI_VAL_COL "Колона", SM_SMETKA "Сметка",
//     SM_SMETKA_NAME "Наименование", by code.
//
// Defaults and checks (UI-port calls in brackets):
//   - a new row belongs to the current profile;
//   - deleting a row asks kDeleteRowQuestion (Confirm, warning); Cancel
//     abandons the deletion silently;
//   - before a paragraph or an account is inserted, a pending edit of the
//     current row is posted; with no row, kNoRowMessage (ShowMessage, error)
//     and the insert is abandoned silently; a new account has SMETKI_USER 0;
//   - an account without its chart account (SM_ID) is never stored: posting
//     it says kNoChartAccountMessage (ShowMessage, warning) and is abandoned
//     silently, the line staying in editing;
//   - PickParagraph takes a paragraph-list entry into the paragraph being
//     edited: its code (CALC_SHIF_TYPE, which the 5-character field cuts to
//     the code), name (50 characters) and address; so does a text edited
//     into PF_SHIF that is an entry's CALC_SHIF_TYPE, as the code column's
//     drop-down stores it. A code typed by hand changes only the code.
#ifndef MIROL_APP_ROW_DATA_H
#define MIROL_APP_ROW_DATA_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/parts/data_part.h"

class TDataContext;
class TDataSet;
class TDataSource;
class TFbDataSet;
class TFbQuery;
class TFbTransaction;
class TProfileData;
class TReferenceData;

inline constexpr const char* kDeleteRowQuestion = "Сигурни ли сте, че искате да изтриете записа?";
inline constexpr const char* kNoRowMessage = "Не в въведен ред!";
inline constexpr const char* kNoChartAccountMessage =
    "Сметката не е избрана. Изберете я от списъка на сметкоплана или откажете реда с Esc.";

// The paragraph-list entry last picked for a paragraph (WIN1251 texts): its
// name and address go into the paragraph whose code the pick sets, and only
// into that one (pending is true only while the pick writes the code).
struct TParagraphHandover {
  std::string name;  // at most 50 characters
  std::string address;
  bool pending = false;
};

class TRowData : public TDataPart {
 public:
  // `transaction` must outlive the part.
  explicit TRowData(TFbTransaction& transaction);
  ~TRowData() override;
  TRowData(const TRowData&) = delete;
  TRowData& operator=(const TRowData&) = delete;

  TFbDataSet& ibdsRows() { return *ibds_rows_; }
  TDataSource& dsRows() { return *ds_rows_; }
  TFbDataSet& ibdsParagrafi() { return *ibds_paragrafi_; }
  TDataSource& dsParagrafi() { return *ds_paragrafi_; }
  TFbDataSet& ibdsSmetki() { return *ibds_smetki_; }
  TDataSource& dsSmetki() { return *ds_smetki_; }
  TFbDataSet& ibdsParagrafi_data() { return *ibds_paragrafi_data_; }
  TDataSource& dsParagrafi_data() { return *ds_paragrafi_data_; }
  TFbQuery& ibqSmetkiList() { return *ibq_smetki_list_; }
  TDataSource& dsSmetkiList() { return *ds_smetki_list_; }
  // The paragraph-list entry being taken into a paragraph.
  TParagraphHandover& ParagraphHandover() { return paragraph_handover_; }

  // The rows, their accounts, paragraphs and paragraph values
  // (ibqSmetkiList is opened by its user); the paragraphs, the accounts and
  // the rows are edited, posted in that order.
  std::vector<TDataSet*> DataSets() override;
  std::vector<TDataSet*> EditedDataSets() override;
  // Another period became current: the rows and the paragraph values are
  // read again, on the first row.
  void ReopenForPeriod();
  // The period's stored amounts changed: the same, the current row staying
  // current.
  void ReopenAmounts();

 private:
  TParagraphHandover paragraph_handover_;
  std::unique_ptr<TFbDataSet> ibds_rows_;
  std::unique_ptr<TDataSource> ds_rows_;
  std::unique_ptr<TFbDataSet> ibds_paragrafi_;
  std::unique_ptr<TDataSource> ds_paragrafi_;
  std::unique_ptr<TFbDataSet> ibds_smetki_;
  std::unique_ptr<TDataSource> ds_smetki_;
  std::unique_ptr<TFbDataSet> ibds_paragrafi_data_;
  std::unique_ptr<TDataSource> ds_paragrafi_data_;
  std::unique_ptr<TFbQuery> ibq_smetki_list_;
  std::unique_ptr<TDataSource> ds_smetki_list_;
};

// `context`, `profile` (the rows' master) and `reference` (the look-ups of
// the paragraphs and accounts) must outlive the part.
void SetUpRowData(TRowData& data, TDataContext& context, TProfileData& profile, TReferenceData& reference);

// The key of the current row of ibdsRows; none when the rows are closed or
// empty, or the current row is not saved yet.
std::optional<std::int64_t> CurrentRowId(TDataSet& rows);

// Whether a field of ibdsRows is one of its computed amounts (the sums, the
// difference, the distributed sum and the rest), which nothing may edit;
// the name is compared without regard to case.
bool IsComputedRowField(std::string_view field_name);

// The current record of ibdsParagrafList into the paragraph being edited or
// inserted (a browsing ibdsParagrafi is put into edit mode, an empty one
// inserts). Nothing happens when the list has no current record.
void PickParagraph(TRowData& data, TFbDataSet& list);

#endif  // MIROL_APP_ROW_DATA_H
