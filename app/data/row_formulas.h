// The formulas of a reconciliation row: its account sum S, its difference D
// and its rest O, from the paragraph sum P, the stored account values A, the
// added accounts B and the distributed sum R of the row in a period.
//
//   S = A + B;
//   D by the row's difference formula (TCalcDiffType):
//       P_Minis_S  P - S        S_Minus_P  S - P        P_Plus_S  S + P
//       ABSVALD, and an empty or unknown name:  |P| - |S|
//   O by the row's rest formula (TCalcRestType):
//       RAZL_Minis_RSUMA  D - R    RAZL_Plus_SUMA  D + R    RSUMA_Minus_RAZL  R - D
//       ABSVALR, and an empty or unknown name:  |R| - |D|
//
// Arithmetic is exact on the fixed-point values (ten-thousandths, in 128
// bits, so no step overflows), and each result is rounded to the cent
// (halves away from zero), as the amounts it comes from are kept, and kept
// in the currency type: a double would lose a cent from 2^46 up and show a
// difference of amounts that agree as -0 or as float noise, in the grid,
// the reports, the exports and the signed report file. A result beyond the
// currency type's range (and what is computed from it) is none: no figure
// is shown rather than a wrong one.
#ifndef MIROL_APP_ROW_FORMULAS_H
#define MIROL_APP_ROW_FORMULAS_H

#include <optional>
#include <string_view>

#include "app/data/stored_enums.h"
#include "platform/data/currency.h"

struct TRowFormulaInputs {
  TCurrency sum_par;   // P: SUM_PAR, the paragraph sum
  TCurrency prkor;     // A: PRKOR, the stored account values
  TCurrency dobaveni;  // B: DOBAVENI, the added accounts
  TCurrency r_suma;    // R: R_SUMA, the distributions ("OBKT" ones negative)
};

struct TRowFormulaResults {
  std::optional<TCurrency> sum_smetka;  // S: SUM_SMETKA
  std::optional<TCurrency> razlika;     // D: RAZLIKA
  std::optional<TCurrency> calc_ost;    // O: CALC_OST
};

// The formulas with the row's formula values; nullopt takes the fall-back.
TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::optional<TCalcDiffType> difference,
                                   std::optional<TCalcRestType> rest);

// The same with the names as stored in DIFFERENCE_CALC_ALG and REST_CALC_ALG.
TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::string_view difference_name,
                                   std::string_view rest_name);

#endif  // MIROL_APP_ROW_FORMULAS_H
