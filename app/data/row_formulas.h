// The formulas of a reconciliation row: its account sum S, its difference D
// and its rest O, from the paragraph sum P, the stored account values A, the
// added accounts B and the distributed sum R of the row in a period.
//
//   S = A + B, added exactly on the fixed-point values, then made a double;
//   D by the row's difference formula (TCalcDiffType):
//       P_Minis_S  P - S        S_Minus_P  S - P        P_Plus_S  S + P
//       ABSVALD, and an empty or unknown name:  |P| - |S|
//   O by the row's rest formula (TCalcRestType):
//       RAZL_Minis_RSUMA  D - R    RAZL_Plus_SUMA  D + R    RSUMA_Minus_RAZL  R - D
//       ABSVALR, and an empty or unknown name:  |R| - |D|
//
// Arithmetic: the fixed-point operand enters as its scaled integer (P x 10^4,
// R x 10^4, exact), the double operand is multiplied by 10^4, and the sum or
// difference is divided by 10^4, all in extended precision; the absolute
// forms first divide the fixed-point operand by 10^4. Each result is then
// rounded to the cent (halves away from zero), as the amounts it comes from
// are kept, and stored as a double: a zero difference is 0, not the float
// noise of the arithmetic, in the grid, the reports, the exports and the
// signed report file.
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
  double sum_smetka = 0;  // S: SUM_SMETKA
  double razlika = 0;     // D: RAZLIKA
  double calc_ost = 0;    // O: CALC_OST
};

// The formulas with the row's formula values; nullopt takes the fall-back.
TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::optional<TCalcDiffType> difference,
                                   std::optional<TCalcRestType> rest);

// The same with the names as stored in DIFFERENCE_CALC_ALG and REST_CALC_ALG.
TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::string_view difference_name,
                                   std::string_view rest_name);

#endif  // MIROL_APP_ROW_FORMULAS_H
