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
// program's range (app/data/parse_amount.h), and what is computed from it,
// is none in the grid; the read that would store such a row refuses it
// naming the row and the figure (RowFigureBeyondRange), so no figure that
// did not fit is ever shown as 0,00.
#ifndef MIROL_APP_ROW_FORMULAS_H
#define MIROL_APP_ROW_FORMULAS_H

#include <optional>
#include <string>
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

// D and O by the row's formulas, unrounded, on an exact number type: the
// rows grid works them on 128-bit ten-thousandths, the check of a saved
// report (app/report/saved_report_figures.h) on the currency type, whose
// steps raise ECurrencyError beyond its range. nullopt is the fall-back.
template <typename TNumber>
TNumber DifferenceByFormula(TNumber p, TNumber s, std::optional<TCalcDiffType> formula) {
  switch (formula.value_or(TCalcDiffType::ABSVALD)) {
    case TCalcDiffType::P_Minis_S:
      return p - s;
    case TCalcDiffType::S_Minus_P:
      return s - p;
    case TCalcDiffType::P_Plus_S:
      return s + p;
    case TCalcDiffType::ABSVALD:
      break;
  }
  return (p < TNumber() ? -p : p) - (s < TNumber() ? -s : s);
}

template <typename TNumber>
TNumber RestByFormula(TNumber r, TNumber d, std::optional<TCalcRestType> formula) {
  switch (formula.value_or(TCalcRestType::ABSVALR)) {
    case TCalcRestType::RAZL_Minis_RSUMA:
      return d - r;
    case TCalcRestType::RAZL_Plus_SUMA:
      return d + r;
    case TCalcRestType::RSUMA_Minus_RAZL:
      return r - d;
    case TCalcRestType::ABSVALR:
      break;
  }
  return (r < TNumber() ? -r : r) - (d < TNumber() ? -d : d);
}

// The distributed sum R that leaves the rest by `formula` at 0 with the
// difference d: d for D - R and R - D, -d for D + R; |R| - |D| has two, |d|
// and -|d|, and the one nearer `near` is taken (the positive on a tie), so a
// fill that was right already stays as it was.
template <typename TNumber>
TNumber DistributedSumForNoRest(TNumber d, std::optional<TCalcRestType> formula, TNumber near) {
  switch (formula.value_or(TCalcRestType::ABSVALR)) {
    case TCalcRestType::RAZL_Minis_RSUMA:
    case TCalcRestType::RSUMA_Minus_RAZL:
      return d;
    case TCalcRestType::RAZL_Plus_SUMA:
      return -d;
    case TCalcRestType::ABSVALR:
      break;
  }
  const TNumber magnitude = d < TNumber() ? -d : d;
  const TNumber above = magnitude - near;
  const TNumber below = -magnitude - near;
  return (below < TNumber() ? -below : below) < (above < TNumber() ? -above : above) ? -magnitude : magnitude;
}

// The formulas with the row's formula values; nullopt takes the fall-back.
TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::optional<TCalcDiffType> difference,
                                   std::optional<TCalcRestType> rest);

// The same with the names as stored in DIFFERENCE_CALC_ALG and REST_CALC_ALG.
TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::string_view difference_name,
                                   std::string_view rest_name);

// The row's sums taken exactly, in ten-thousandths, before they are known to
// fit the currency type.
struct TExactRowSums {
  __int128 sum_par = 0;   // P
  __int128 prkor = 0;     // A
  __int128 dobaveni = 0;  // B
  __int128 r_suma = 0;    // R
};

// The first of the row's figures (P, A, B, R, then S, D and O by the
// row's formulas) beyond the program's range: its caption as the rows grid
// shows it, and its value as "-922337203685477,59"; nullopt when all fit.
struct TFigureBeyondRange {
  const char* caption;
  std::string value;
};
std::optional<TFigureBeyondRange> RowFigureBeyondRange(const TExactRowSums& sums, std::string_view difference_name,
                                                       std::string_view rest_name);

#endif  // MIROL_APP_ROW_FORMULAS_H
