// The period data set of the main window, ibdsPeriod: every period in year
// order, editable, with the first and last day as calculated text fields.
//
//   fields: PERIOD_ID, PERIOD_TYPE "Период", PERIOD_YEAR "Година",
//   PERIOD_ZABELEJKA (50) "Забележка", PERIOD_BEGIN and PERIOD_END
//   (calculated, 10 characters; see app/data/period.h).
//
// The select carries the filter line "/*Filter*/ 1=1". A new period takes
// its key from GEN_PERIOD_ID. Deleting a period deletes every amount,
// distribution and note of it with it (the database cascades), so the
// deletion first asks kDeletePeriodQuestion (warning, OK and Cancel); Cancel
// abandons it silently.
//
// Two periods of the same type and year could not be told apart anywhere:
// a period posted with the type and year of another (added, or changed in
// the grid) is refused with kPeriodExistsMessage + PeriodName (warning) and
// the post abandoned silently, the record staying in its edit.
//
// The part owns ibdsPeriod and dsPeriod; the module's own handlers (the
// current-period snapshot and the status bar) are added by TMainModule.
#ifndef MIROL_APP_PERIOD_DATA_H
#define MIROL_APP_PERIOD_DATA_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/parts/data_part.h"
#include "app/data/period.h"

class TDataSet;
class TDataSource;
class TDatabaseContext;
class TFbDataSet;
class TFbTransaction;
class TUiPort;

inline constexpr const char* kDeletePeriodQuestion =
    "Сигурни ли сте, че искате да изтриете периода?\nВсички данни за периода ще бъдат изтрити.";

inline constexpr const char* kPeriodExistsMessage = "Този период вече съществува: ";

class TPeriodData : public TDataPart {
 public:
  // `transaction` must outlive the part.
  explicit TPeriodData(TFbTransaction& transaction);
  ~TPeriodData() override;
  TPeriodData(const TPeriodData&) = delete;
  TPeriodData& operator=(const TPeriodData&) = delete;

  TFbDataSet& ibdsPeriod() { return *ibds_period_; }
  TDataSource& dsPeriod() { return *ds_period_; }

  // ibdsPeriod; the period dialog posts its own edits.
  std::vector<TDataSet*> DataSets() override;

 private:
  std::unique_ptr<TFbDataSet> ibds_period_;
  std::unique_ptr<TDataSource> ds_period_;
};

// `port` and `database` must outlive the part.
void SetUpPeriodData(TPeriodData& data, TUiPort& port, TDatabaseContext& database);

// True when a period other than `except_id` has this type and year; what the
// transaction has not committed counts.
bool PeriodExists(TDatabaseContext& context, int type, int year, std::int64_t except_id);

// "Деветмесечен отчет (01.01 - 30.09), 2024 г." ("тип 5" for a type that has
// no name).
std::string PeriodName(int type, int year);

// The period of the data set's current record (in any state that has one).
TPeriod ReadPeriod(const TDataSet& periods);

#endif  // MIROL_APP_PERIOD_DATA_H
