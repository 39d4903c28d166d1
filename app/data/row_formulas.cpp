// The row formulas; see row_formulas.h.
#include "app/data/row_formulas.h"

#include <cmath>

namespace {

// The extended precision the formulas are computed in: an 80-bit value with
// a 64-bit mantissa, which holds every scaled fixed-point value exactly.
using Extended = long double;

constexpr Extended kScale = 10000.0L;

Extended Scaled(TCurrency value) { return static_cast<Extended>(value.Raw()); }

Extended Unscaled(TCurrency value) { return Scaled(value) / kScale; }

// The amounts are kept to the cent, and so is every sum, difference and
// rest of them: the extended arithmetic leaves float noise (a difference of
// 1.16e-11 where the amounts agree), which the grid, the exports and the
// signed report would otherwise carry as it is. Halves go away from zero.
double ToTheCent(Extended value) {
  constexpr Extended kExactCents = 9007199254740992.0L;  // 2^53: a double holds every count below
  const Extended cents = std::round(value * 100);
  if (std::fabs(cents) < kExactCents) return static_cast<double>(cents) / 100;
  return static_cast<double>(cents / 100);
}

double Difference(TCurrency p, double s, std::optional<TCalcDiffType> formula) {
  const Extended scaled_s = static_cast<Extended>(s) * kScale;
  switch (formula.value_or(TCalcDiffType::ABSVALD)) {
    case TCalcDiffType::P_Minis_S:
      return static_cast<double>((Scaled(p) - scaled_s) / kScale);
    case TCalcDiffType::S_Minus_P:
      return static_cast<double>((scaled_s - Scaled(p)) / kScale);
    case TCalcDiffType::P_Plus_S:
      return static_cast<double>((scaled_s + Scaled(p)) / kScale);
    case TCalcDiffType::ABSVALD:
      break;
  }
  return static_cast<double>(std::fabs(Unscaled(p)) - std::fabs(static_cast<Extended>(s)));
}

double Rest(TCurrency r, double d, std::optional<TCalcRestType> formula) {
  const Extended scaled_d = static_cast<Extended>(d) * kScale;
  switch (formula.value_or(TCalcRestType::ABSVALR)) {
    case TCalcRestType::RAZL_Minis_RSUMA:
      return static_cast<double>((scaled_d - Scaled(r)) / kScale);
    case TCalcRestType::RAZL_Plus_SUMA:
      return static_cast<double>((scaled_d + Scaled(r)) / kScale);
    case TCalcRestType::RSUMA_Minus_RAZL:
      return static_cast<double>((Scaled(r) - scaled_d) / kScale);
    case TCalcRestType::ABSVALR:
      break;
  }
  return static_cast<double>(std::fabs(Unscaled(r)) - std::fabs(static_cast<Extended>(d)));
}

}  // namespace

TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::optional<TCalcDiffType> difference,
                                   std::optional<TCalcRestType> rest) {
  TRowFormulaResults results;
  // Two scaled values below 2^63 add exactly in a 64-bit mantissa, so the
  // sum cannot overflow as a 64-bit integer sum could.
  results.sum_smetka = ToTheCent((Scaled(inputs.prkor) + Scaled(inputs.dobaveni)) / kScale);
  results.razlika = ToTheCent(Difference(inputs.sum_par, results.sum_smetka, difference));
  results.calc_ost = ToTheCent(Rest(inputs.r_suma, results.razlika, rest));
  return results;
}

TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::string_view difference_name,
                                   std::string_view rest_name) {
  return CalcRowFormulas(inputs, ParseStoredName<TCalcDiffType>(difference_name),
                         ParseStoredName<TCalcRestType>(rest_name));
}
