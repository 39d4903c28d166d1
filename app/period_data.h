// The period data set of the main window, ibdsPeriod: every period in year
// order, editable, with the first and last day as calculated text fields.
//
//   fields: PERIOD_ID, PERIOD_TYPE "Период", PERIOD_YEAR "Година",
//   PERIOD_ZABELEJKA (50) "Забележка", PERIOD_BEGIN and PERIOD_END
//   (calculated, 10 characters; see app/period.h).
//
// The select carries the filter line "/*Filter*/ 1=1". A new period takes
// its key from GEN_PERIOD_ID. Deleting a period deletes every amount,
// distribution and note of it with it (the database cascades), so the
// deletion first asks kDeletePeriodQuestion (warning, OK and Cancel); Cancel
// abandons it silently.
//
// The module's own handlers (the current-period snapshot and the status
// bar) are added by TMainModule.
#ifndef MIROL_APP_PERIOD_DATA_H
#define MIROL_APP_PERIOD_DATA_H

#include "app/period.h"

class TDataSet;
class TMainModule;

inline constexpr const char* kDeletePeriodQuestion =
    "Сигурни ли сте, че искате да изтриете периода?\nВсички данни за периода ще бъдат изтрити.";

void SetUpPeriodData(TMainModule& module);

// The period of the data set's current record (in any state that has one).
TPeriod ReadPeriod(const TDataSet& periods);

#endif  // MIROL_APP_PERIOD_DATA_H
