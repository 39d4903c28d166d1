// The two reference lists behind the row editor's drop-downs, as data sets of
// the main window:
//   - ibdsSMETKOPLAN: the chart of accounts (shared by all profiles), by
//     code; fields SM_ID, SM_SMETKA "Сметка" (6, required), SM_SMETKA_NAME
//     "Наименование" (50), SM_SMETKA_VALUE_COL "Колона" (4, required); a new
//     line takes its key from GEN_SMETKOPLAN_ID.
//   - ibdsParagrafList: the current profile's paragraph list (detail of
//     dsProfile), by group and code; fields PL_SHIF "Шифър" (5), PL_NAME
//     "Наименование" (150), PL_TYPE "Вид" (20), PL_ADDRESS "Адрес" (10),
//     PROFILE_ID and the calculated CALC_SHIF_TYPE (26): the code, a blank
//     and the group. The table has no key: a line is changed and deleted by
//     all five of its old values, null ones included. A new line belongs to
//     the current profile.
// Both selects carry the filter line "/*Filter*/ 1=1". Their editors and the
// loads from workbooks are features of their own that build on these.
#ifndef MIROL_APP_REFERENCE_DATA_H
#define MIROL_APP_REFERENCE_DATA_H

class TMainModule;

void SetUpReferenceData(TMainModule& module);

#endif  // MIROL_APP_REFERENCE_DATA_H
