// The stored names the main window's grids show their data by: the row
// grid, the current row's paragraph values and account values under it,
// and the distributions of its difference beside it. The window lays them
// out; which field of which data set each one is stays here, beside the
// parts that read them (app/parts/row_data.h, app/parts/difference_data.h)
// and what the difference areas show (difference_view_data.h).
#ifndef MIROL_APP_RECONCILE_MAIN_GRID_FIELDS_H
#define MIROL_APP_RECONCILE_MAIN_GRID_FIELDS_H

#include "app/reconcile/difference_view_data.h"

// ibdsRows, in the order of the grid's columns.
struct TRowAreaFields {
  const char* number;
  const char* name;
  const char* paragraph_sum;    // computed by the row's formulas
  const char* account_sum;      // computed
  const char* difference;       // computed
  const char* distributed_sum;  // its double-click opens the row's note
  const char* rest;
};
inline constexpr TRowAreaFields kRowAreaFields{"ROW_NUMBER", "ROW_NAME",
                                               "SUM_PAR",    "SUM_SMETKA",
                                               "RAZLIKA",    kDistributedSumField.data(),
                                               "CALC_OST"};

// The paragraph values of the current row (ibdsParagrafi_data).
struct TParagraphValueFields {
  const char* code;
  const char* name;
  const char* value;
  const char* sign;
};
inline constexpr TParagraphValueFields kParagraphValueFields{"PF_SHIF", "PF_NAME", "PD_VALUE", "PF_SIGN"};

// The account values of the current row (ibdsSmetki_data).
struct TAccountValueFields {
  const char* code;
  const char* name;
  const char* value_column;  // a TBAlanceCols name
  const char* value;
  const char* sign;
  const char* fixed_sum;  // the footer's sum of the accounts the profile names
  const char* added_sum;  // the footer's sum of the accounts added to the row
};
inline constexpr TAccountValueFields kAccountValueFields{"SMETKA_SHIF", "SMETKA_NAME", "SMETKI_VAL_COL", "SMETKA_VALUE",
                                                         "SMETKI_SIGN", "CALC_TIP1",   "CALC_TIP2"};

// The distributions of the current row's difference (ibdsRazlika).
struct TDistributionFields {
  const char* key;           // hidden
  const char* account;       // the key of an account of the period's list
  const char* name;          // looked up, read-only
  const char* value_column;  // one of kDistributionColumns
  const char* value;
  const char* total;  // the footer's sum, kept by the part
};
inline constexpr TDistributionFields kDistributionFields{"R_ID",       "SM_ID",   "LU_SMETKA_NAME",
                                                         "SM_VAL_KOL", "R_VALUE", "CALC_R_VALUE"};

#endif  // MIROL_APP_RECONCILE_MAIN_GRID_FIELDS_H
