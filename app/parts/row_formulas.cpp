// The row formulas; see row_formulas.h.
#include "app/parts/row_formulas.h"

#include <limits>

#include "app/data/parse_amount.h"

namespace {

// Ten-thousandths; 128 bits hold every sum and difference of a few
// fixed-point values.
using Int128 = __int128;

// One cent in raw units: 100 ten-thousandths, the step ToTheCent rounds to.
constexpr Int128 kCent = TCurrency::kScale / 100;

// To the cent, halves away from zero.
Int128 ToTheCent(Int128 raw) {
  // Integer division cuts toward zero, so a negative value is negated, rounded and negated back:
  // 12350 gives 12400 and -12350 gives -12400, where adding the half directly to -12350 would give
  // -12300.
  const Int128 half = kCent / 2;
  const Int128 cents = raw < 0 ? -((-raw + half) / kCent) : (raw + half) / kCent;
  return cents * kCent;
}

// The range is tested before the cast, since narrowing an oversized 128-bit value would silently
// drop its high bits.
std::optional<TCurrency> Fitting(Int128 raw) {
  if (!InAmountRange(raw)) return std::nullopt;
  return TCurrency::FromRaw(static_cast<std::int64_t>(raw));
}

// `raw` ten-thousandths as a person reads an amount: "-12,5", "7".
std::string ExactText(Int128 raw) {
  // The sign is set aside and the digits are worked on the magnitude; -125000 becomes 12 and 5000,
  // hence "-12,5".
  const bool negative = raw < 0;
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-raw) : static_cast<unsigned __int128>(raw);
  std::string whole;
  unsigned __int128 units = magnitude / TCurrency::kScale;
  // The lowest digit comes first, so each goes in front; the loop runs at least once to give "0"
  // for amounts below one unit.
  do {
    whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
    units /= 10;
  } while (units != 0);
  // Adding kScale puts a 1 before the four decimals, which substr drops again, so leading zeros
  // survive: 500 becomes "10500", then "0500", then "05".
  std::string fraction = std::to_string(static_cast<int>(magnitude % TCurrency::kScale) + TCurrency::kScale).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "," + fraction);
}

}  // namespace

// S feeds D and D feeds O, each rounded before its use; a figure out of range ends the chain and
// leaves the later ones none. With A 100, B 20, P 150, R 30 and the formulas P - S and D - R: S is
// 120, D is 30, O is 0.
TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::optional<TCalcDiffType> difference,
                                   std::optional<TCalcRestType> rest) {
  TRowFormulaResults results;
  const Int128 s = ToTheCent(Int128{inputs.prkor.Raw()} + inputs.dobaveni.Raw());
  results.sum_smetka = Fitting(s);
  if (!results.sum_smetka) return results;
  const Int128 d = ToTheCent(DifferenceByFormula<Int128>(inputs.sum_par.Raw(), s, difference));
  results.razlika = Fitting(d);
  if (!results.razlika) return results;
  results.calc_ost = Fitting(ToTheCent(RestByFormula<Int128>(inputs.r_suma.Raw(), d, rest)));
  return results;
}

TRowFormulaResults CalcRowFormulas(const TRowFormulaInputs& inputs, std::string_view difference_name,
                                   std::string_view rest_name) {
  return CalcRowFormulas(inputs, ParseStoredName<TCalcDiffType>(difference_name),
                         ParseStoredName<TCalcRestType>(rest_name));
}

// Repeats the steps of CalcRowFormulas on sums that may not fit TCurrency yet. Order, rounding and
// formulas must stay the same in both, or a row passed here could still have an empty figure in
// the grid.
std::optional<TFigureBeyondRange> RowFigureBeyondRange(const TExactRowSums& sums, std::string_view difference_name,
                                                       std::string_view rest_name) {
  const std::pair<const char*, Int128> stored[] = {
      {"Параграфи", sums.sum_par}, {"Сметки", sums.prkor}, {"Добавени сметки", sums.dobaveni},
      {"Разпределена сума", sums.r_suma}};
  for (const auto& [caption, raw] : stored) {
    if (!InAmountRange(raw)) return TFigureBeyondRange{caption, ExactText(raw)};
  }
  const Int128 s = ToTheCent(sums.prkor + sums.dobaveni);
  // Two account sums that fit singly can exceed the range together; S then carries the same
  // caption as A.
  if (!InAmountRange(s)) return TFigureBeyondRange{"Сметки", ExactText(s)};
  const Int128 d = ToTheCent(DifferenceByFormula(sums.sum_par, s, ParseStoredName<TCalcDiffType>(difference_name)));
  if (!InAmountRange(d)) return TFigureBeyondRange{"Разлика", ExactText(d)};
  const Int128 o = ToTheCent(RestByFormula(sums.r_suma, d, ParseStoredName<TCalcRestType>(rest_name)));
  if (!InAmountRange(o)) return TFigureBeyondRange{"Остатък", ExactText(o)};
  return std::nullopt;
}
