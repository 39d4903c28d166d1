// The figures of a saved report; see saved_report_figures.h.
#include "app/report/saved_report_figures.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "app/data/parse_amount.h"
#include "app/data/period.h"
#include "app/parts/row_formulas.h"
#include "app/util/xml_document.h"

namespace {

constexpr int kCentDecimals = 2;
// The digits an older writer's double form kept.
constexpr int kWrittenSignificantDigits = 15;
constexpr int kCurrencyDecimals = 4;
constexpr std::string_view kFirstDay = "01.01.";

TCurrency ToTheCent(TCurrency value) { return value.RoundTo(kCentDecimals, TRoundingMode::kHalfAwayFromZero); }

// The row's own formula when the file names it, otherwise every formula.
template <typename E>
std::vector<std::optional<E>> FormulasOf(const TXmlNode& row, std::string_view attribute) {
  if (const TXmlAttribute* named = row.FindAttribute(attribute)) return {ParseStoredName<E>(named->value)};
  std::vector<std::optional<E>> every;
  for (const TStoredEnumValue<E>& entry : StoredEnumValues<E>()) every.push_back(entry.value);
  return every;
}

// A stored figure against the one worked out (saved_report_figures.h):
// to the cent, or within a unit of the fifteenth significant digit where
// the written form holds no cents.
bool Agrees(TCurrency stored, TCurrency expected) {
  if (ToTheCent(stored) == expected) return true;
  int whole_digits = 0;
  for (std::int64_t whole = expected.Trunc(); whole != 0; whole /= 10) ++whole_digits;
  const int unit_exponent = kCurrencyDecimals + whole_digits - kWrittenSignificantDigits;
  if (unit_exponent <= kCurrencyDecimals - kCentDecimals) return false;
  std::int64_t unit = 1;
  for (int power = 0; power < unit_exponent; ++power) unit *= 10;
  const __int128 apart = static_cast<__int128>(stored.Raw()) - expected.Raw();
  return apart <= unit && -apart <= unit;
}

// What a row shows for one derived figure, and whether its stored text
// agrees with one of the candidates worked out.
struct TSettledFigure {
  std::optional<TCurrency> shown;  // the candidate agreed with, or the one all candidates give
  bool agrees = true;
};

TSettledFigure Settle(std::string_view stored_text, const std::vector<TCurrency>& candidates) {
  if (stored_text.empty()) {
    for (const TCurrency candidate : candidates) {
      if (candidate != candidates.front()) return {};
    }
    return {candidates.front(), true};
  }
  const TCurrency stored = ReportAmount(stored_text);
  for (const TCurrency candidate : candidates) {
    if (Agrees(stored, candidate)) return {candidate, true};
  }
  return {std::nullopt, false};
}

// P, A, B, R and every smetka value of the row's children.
void SumChildren(const TXmlNode& row, TSavedRowFigures& figures) {
  for (std::size_t index = 0; index < row.ChildCount(); ++index) {
    const TXmlNode& child = row.Child(index);
    if (!child.IsElement()) continue;
    const TCurrency value = ReportAmount(child.Attribute("value"));
    if (child.Name() == "paragraf") {
      figures.sum_par += value;
    } else if (child.Name() == "smetka") {
      figures.sum_smetka += value;
      if (child.Attribute("tip") == "1") figures.prkor += value;
      if (child.Attribute("tip") == "2") figures.dobaveni += value;
    } else if (child.Name() == "razlika") {
      figures.r_suma += child.Attribute("val_col") == "OBKT" ? -value : value;
    }
  }
}

}  // namespace

TCurrency ReportAmount(std::string_view text) {
  std::string number(text);
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  if (!IsNumberText(number)) return TCurrency();
  TCurrency value;
  // The syntax is a number's, so only the range can refuse it.
  if (!TCurrency::TryParse(number, value, '.')) throw ECurrencyError("Floating point overflow");
  return value;
}

TCurrency RowDifference(TCurrency sum_par, TCurrency sum_smetka, std::optional<TCalcDiffType> formula) {
  return ToTheCent(DifferenceByFormula(sum_par, sum_smetka, formula));
}

TCurrency RowRest(TCurrency r_suma, TCurrency razlika, std::optional<TCalcRestType> formula) {
  return ToTheCent(RestByFormula(r_suma, razlika, formula));
}

TSavedRowFigures CheckSavedRow(const TXmlNode& row) {
  TSavedRowFigures figures;
  SumChildren(row, figures);
  const TCurrency sum_smetka = ToTheCent(figures.prkor + figures.dobaveni);  // S, as the writer rounds it

  std::vector<TCurrency> differences;
  for (const auto formula : FormulasOf<TCalcDiffType>(row, "difference_calc_alg")) {
    differences.push_back(RowDifference(figures.sum_par, sum_smetka, formula));
  }
  const TSettledFigure difference = Settle(row.Attribute("razlika"), differences);
  if (!difference.agrees) {
    figures.fault = TSavedFigure::kDifference;
    return figures;
  }
  figures.razlika = difference.shown;

  const std::string_view stored_r_suma = row.Attribute("r_suma");
  if (!stored_r_suma.empty() && ReportAmount(stored_r_suma) != figures.r_suma) {
    figures.fault = TSavedFigure::kDistributedSum;
    return figures;
  }

  // The rest of the difference the row shows, or of any it may have.
  const std::vector<TCurrency> rest_of = difference.shown ? std::vector<TCurrency>{*difference.shown} : differences;
  std::vector<TCurrency> rests;
  for (const auto formula : FormulasOf<TCalcRestType>(row, "rest_calc_alg")) {
    for (const TCurrency razlika : rest_of) rests.push_back(RowRest(figures.r_suma, razlika, formula));
  }
  const TSettledFigure rest = Settle(row.Attribute("ostatak"), rests);
  if (!rest.agrees) {
    figures.fault = TSavedFigure::kRest;
    return figures;
  }
  figures.calc_ost = rest.shown;
  return figures;
}

bool IsSavedPeriod(std::string_view period_begin, std::string_view period_end) {
  if (period_begin.empty()) return period_end.empty();
  if (!period_begin.starts_with(kFirstDay)) return false;
  const std::string_view year_text = period_begin.substr(kFirstDay.size());
  int year = 0;
  const char* last = year_text.data() + year_text.size();
  const auto [end, error] = std::from_chars(year_text.data(), last, year);
  if (error != std::errc() || end != last) return false;
  TPeriod period;
  period.year = year;
  // The year as the program writes it: no sign, no leading zeros.
  if (PeriodBegin(period) != period_begin) return false;
  if (period_end.empty()) return true;
  for (const TPeriodType& type : PeriodTypes()) {
    period.type = type.months;
    if (PeriodEnd(period) == period_end) return true;
  }
  return false;
}
