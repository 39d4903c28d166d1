// The stored names the period dialog's grid shows the periods by
// (ibdsPeriod), in the order of its columns. The window lays them out; the
// rules of choosing and adding stay with the dialog (period_dialog.h).
#ifndef MIROL_APP_PROFILES_PERIOD_DIALOG_FIELDS_H
#define MIROL_APP_PROFILES_PERIOD_DIALOG_FIELDS_H

struct TPeriodGridFields {
  const char* type;  // the period's months, one of PeriodTypes()
  const char* year;
  const char* note;
};
inline constexpr TPeriodGridFields kPeriodGridFields{"PERIOD_TYPE", "PERIOD_YEAR", "PERIOD_ZABELEJKA"};

#endif  // MIROL_APP_PROFILES_PERIOD_DIALOG_FIELDS_H
