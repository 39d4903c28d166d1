// The amount cells of the input workbooks: a B3 paragraph's cell and the six
// amount cells of a trial-balance row.
//
// A cell gives an amount when it is
//   - empty, or a text of blanks only: 0;
//   - a number (not one shown as a date): the number rounded to four
//     decimals as it is, never through a text of 15 digits, so
//     12 345 678 901 234,56 keeps its cents;
//   - a text that is an amount as people write one: blanks (spaces, tabs,
//     the no-break spaces U+00A0 and U+202F) around it, an optional "+" or
//     "-", the digits either plain or in groups of three split by one space
//     or no-break space ("12 166,18"), and the decimal mark a comma or a
//     point; or the plain number syntax of app/data/parse_amount.h with its
//     exponent ("1e3"). The text is read exactly, to four decimals.
// Anything else (a word, "N/A", "-", an error value such as #N/A, TRUE, a
// date, "1.234,56" with two marks, groups split by a tab, groups with an
// exponent such as "1 234e2") is no amount: taking it as 0, or as some other
// number, would report a wrong figure as a complete read.
//
// Thread safety: pure functions.
#ifndef MIROL_APP_AMOUNT_CELLS_H
#define MIROL_APP_AMOUNT_CELLS_H

#include <string>
#include <string_view>

#include "platform/data/currency.h"

struct TWorkbookCell;
class TWorksheet;

// The first words of the failures; where the cell stands follows.
inline constexpr const char* kNotAnAmountMessage = "Стойността не е сума: ";

enum class TAmountRead {
  kAmount,       // value holds it
  kNotAnAmount,  // value is 0
  kOutOfRange,   // a number the currency type cannot hold; value is 0
};

// A text by the rules above (an empty text or one of blanks gives 0).
TAmountRead ReadAmountText(std::string_view text, TCurrency& value);

// A cell by the rules above.
TAmountRead ReadAmountCell(const TWorkbookCell& cell, TCurrency& value);

// The amount in the cell at `address` of `sheet`, read from the workbook
// `file_name` (UTF-8). EReadDataError when it is none: kNotAnAmountMessage,
// or kAmountOutOfRangeMessage (app/inputs/reader_common.h), then the cell's text,
// the file, the sheet and the address.
TCurrency AmountOfCell(const TWorksheet& sheet, const std::string& address, const std::string& file_name);

#endif  // MIROL_APP_AMOUNT_CELLS_H
