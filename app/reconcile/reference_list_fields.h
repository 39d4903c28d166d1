// The stored names the editors of the two reference lists show their data
// by, in the order of their grids' columns: the chart of accounts
// (ibdsSMETKOPLAN) and the current profile's paragraph list
// (ibdsParagrafList). The editor's window lays them out; the rules of the
// lists stay with the dialog (reference_list_dialog.h).
#ifndef MIROL_APP_RECONCILE_REFERENCE_LIST_FIELDS_H
#define MIROL_APP_RECONCILE_REFERENCE_LIST_FIELDS_H

struct TChartOfAccountsFields {
  const char* code;
  const char* name;
  const char* value_column;  // a TBAlanceCols name
};
inline constexpr TChartOfAccountsFields kChartOfAccountsFields{"SM_SMETKA", "SM_SMETKA_NAME", "SM_SMETKA_VALUE_COL"};

struct TParagraphListFields {
  const char* code;
  const char* name;
  const char* type;     // the part of the report ("Разход", ...)
  const char* address;  // the A1 address of its amount on the form-B3 sheet
};
inline constexpr TParagraphListFields kParagraphListFields{"PL_SHIF", "PL_NAME", "PL_TYPE", "PL_ADDRESS"};

#endif  // MIROL_APP_RECONCILE_REFERENCE_LIST_FIELDS_H
