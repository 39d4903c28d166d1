// The figures of a saved report checked against its signed data. The
// report digest (app/util/xml_sign.h) covers a row's number, note,
// paragraphs, accounts and distributions, but not the row's difference,
// distributed sum and rest, nor the period: those are what the signed data
// give, so they are worked out again here and a file whose stored figure
// disagrees is refused rather than shown as signed.
//
// Per row (attributes of app/report/report_document.h):
//   P  the sum of its paragraf values
//   A  the sum of its smetka values with tip "1" (own accounts)
//   B  the sum of its smetka values with tip "2" (added accounts)
//   R  the sum of its razlika values, those whose val_col is "OBKT" taken
//      negative (as the row grid's R_SUMA sums them)
//   S  A + B rounded to the cent
//   D  the row's difference formula over P and S, rounded to the cent
//   O  the row's rest formula over R and D, rounded to the cent
// with the formulas of app/parts/row_formulas.h, worked exactly on the
// fixed-point amounts (for amounts of cents they give the cents the
// writer's figures hold). Halves round away from zero, as the writer's.
//
// The row's formulas are its difference_calc_alg and rest_calc_alg
// attributes as stored for the row (an empty or unknown name is the
// fall-back formula). A file written before the rows carried them names
// none: then each of the four formulas is possible, and a stored figure
// agrees when one of them gives it.
//
// A stored figure agrees when, read exactly and rounded to the cent, it is
// the one worked out (r_suma: exactly R). The writer stores the figure
// exactly, but an older one wrote it in double form with 15 significant
// digits, which holds cents only below 10^13: as a file does not tell which
// wrote it, for a larger figure one unit of the fifteenth digit is allowed.
// An empty or absent stored figure is not checked: the row shows the figure
// worked out where one formula decides it, and none otherwise, never an
// invented 0.
//
// The period: period_begin is "01.01." and a year (or empty with no year),
// period_end the last day of a period of that year ("31.03.", "30.06.",
// "30.09." or "31.12." and the year, app/data/period.h), or empty for a
// period of another type. Neither is signed, so a period of the same year
// with another end cannot be told from the saved one.
//
// Thread safety: pure functions of the document.
#ifndef MIROL_APP_REPORT_SAVED_REPORT_FIGURES_H
#define MIROL_APP_REPORT_SAVED_REPORT_FIGURES_H

#include <optional>
#include <string_view>

#include "app/data/stored_enums.h"
#include "platform/data/currency.h"

class TXmlNode;

// A derived figure of a row.
enum class TSavedFigure { kDifference, kDistributedSum, kRest };

// What a saved row shows, each amount worked out from its signed data.
struct TSavedRowFigures {
  TCurrency sum_par;                   // P
  TCurrency prkor;                     // A
  TCurrency dobaveni;                  // B
  TCurrency sum_smetka;                // every smetka value, whatever its tip
  TCurrency r_suma;                    // R
  std::optional<TCurrency> razlika;    // D; none when the file gives none and no formula decides it
  std::optional<TCurrency> calc_ost;   // O; likewise
  std::optional<TSavedFigure> fault;   // the first stored figure that disagrees
};

// An amount text of a report file, read exactly: a comma or a point as the
// decimal separator, an exponent allowed; a text that is no number is 0.
// Raises ECurrencyError for a number beyond the currency range.
TCurrency ReportAmount(std::string_view text);

// The formulas exactly on fixed-point amounts, rounded to the cent; an
// absent formula is the fall-back one (ABSVALD, ABSVALR).
TCurrency RowDifference(TCurrency sum_par, TCurrency sum_smetka, std::optional<TCalcDiffType> formula);
TCurrency RowRest(TCurrency r_suma, TCurrency razlika, std::optional<TCalcRestType> formula);

// The figures of one row element and whether its stored ones agree.
// Raises ECurrencyError when an amount or a sum leaves the currency range.
TSavedRowFigures CheckSavedRow(const TXmlNode& row);

// True when the two texts are the first and last day of a period.
bool IsSavedPeriod(std::string_view period_begin, std::string_view period_end);

#endif  // MIROL_APP_REPORT_SAVED_REPORT_FIGURES_H
