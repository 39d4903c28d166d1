// The data sets that explain a row's difference, each a detail of dsRows
// filtered by the current period (period_id), as data sets of the main
// window; their actions are flows of their own (app/reconcile/distributions.h,
// app/reconcile/hand_values.h, app/reconcile/reasons.h).
//
// ibdsRazlika: the current row's distributions (RAZLIKA lines with TIP
// null) by chart code, with SM_VAL_KOL "Колона", R_VALUE "Сума"
// (NUMERIC(18,2), kept with four decimals until the server stores it), the
// look-ups LU_SMETKA and LU_SMETKA_NAME into ibqTBalance_r and the
// calculated CALC_R_VALUE: R_VALUE on "OBDT", -R_VALUE otherwise. A new line
// belongs to the current row and period and takes its key from
// GEN_RAZLIKA_ID; without a row kNoRowMessage (app/parts/row_data.h, error) and a
// silent abort. Choosing its account (SM_ID) sets SM_VAL_KOL from that
// account's trial-balance line: "OBDT" when its opening debit and credit are
// both zero, else "OBKT". A line without amount, account or column is not
// posted: kEmptyFieldsMessage (warning), then a silent abort. Every post and
// delete re-reads the rows (RereadRows).
//
// ibdsSmetki_data: the account values of the current row (the grid
// "СМЕТКИ"), by kind, then code: TIP 1, an own account (SMETKA_VALUE = the
// period's SMETKI_DATA value or 0, SD_ID = that line's key or null,
// SMETKI_ID, SMETKI_USER); TIP 2, an added account (RAZLIKA line with TIP 1:
// SMETKA_VALUE = its r_value, RAZLIKA_ID = its r_id, PERIOD_ID). CALC_TIP1 /
// CALC_TIP2 carry the value of their kind for the footers. The data set is
// only edited: a kind-1 line not entered by hand refuses the edit silently,
// and a post writes through the shared statement (insert or update of
// SMETKI_DATA, or the added line's r_value), then re-reads the rows keeping
// the current row and line. Nothing is committed.
//
// ibdsOSN_Razlica: the note of the current row and period
// (OSN_RAZLIKA_DATA), at most one line; a new one belongs to the current row
// and period and takes its key from GEN_OSN_RAZLIKA_DATA_ID. A pending note
// is posted before the row changes (the detail link).
#ifndef MIROL_APP_DIFFERENCE_DATA_H
#define MIROL_APP_DIFFERENCE_DATA_H

#include <memory>
#include <vector>

#include "app/parts/data_part.h"

class TDataContext;
class TDataSet;
class TDataSource;
class TDatabaseContext;
class TFbDataSet;
class TFbTransaction;
class TRowData;
class TTrialBalanceData;

inline constexpr const char* kEmptyFieldsMessage = "Не трябва да има празни полета!";

class TDifferenceData : public TDataPart {
 public:
  // `transaction` must outlive the part.
  explicit TDifferenceData(TFbTransaction& transaction);
  ~TDifferenceData() override;
  TDifferenceData(const TDifferenceData&) = delete;
  TDifferenceData& operator=(const TDifferenceData&) = delete;

  TFbDataSet& ibdsRazlika() { return *ibds_razlika_; }
  TDataSource& dsRazlika() { return *ds_razlika_; }
  TFbDataSet& ibdsSmetki_data() { return *ibds_smetki_data_; }
  TDataSource& dsSmetki_data() { return *ds_smetki_data_; }
  TFbDataSet& ibdsOSN_Razlica() { return *ibds_osn_razlica_; }
  TDataSource& dsOSN_Razlica() { return *ds_osn_razlica_; }

  // The distributions, the note, the account values, in this order both
  // opened and posted; the distributions' look-ups show the trial balance,
  // which opens first.
  std::vector<TDataSet*> DataSets() override;
  std::vector<TDataSet*> EditedDataSets() override;

 private:
  std::unique_ptr<TFbDataSet> ibds_razlika_;  // looks up in ibqTBalance_r
  std::unique_ptr<TDataSource> ds_razlika_;
  std::unique_ptr<TFbDataSet> ibds_smetki_data_;
  std::unique_ptr<TDataSource> ds_smetki_data_;
  std::unique_ptr<TFbDataSet> ibds_osn_razlica_;
  std::unique_ptr<TDataSource> ds_osn_razlica_;
};

// `context`, `rows` (the master) and `balance` (the distributions' look-ups)
// must outlive the part.
void SetUpDifferenceData(TDifferenceData& data, TDataContext& context, TRowData& rows, TTrialBalanceData& balance);

// Posts the pending edits (TDatabaseContext::PostPendingEdits), then closes and
// opens the rows again, so the row formulas see the stored distributions
// and account values, and returns to the current row, the current
// distribution and the current account-value line.
void RereadRows(TDatabaseContext& database, TDataSet& rows, TDataSet& distributions, TDataSet& account_values);

// The kind of an account-value line (ibdsSmetki_data's current record): an
// own account entered by hand (SMETKI_USER 1), an own account derived from
// the trial balance, or an account added to the row.
enum class TAccountLineKind { kByHand, kDerived, kAdded };
TAccountLineKind AccountLineKind(const TDataSet& lines);

#endif  // MIROL_APP_DIFFERENCE_DATA_H
