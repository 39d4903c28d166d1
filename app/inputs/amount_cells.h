// The one decision of what an input holds where an amount is read, whatever
// the input: a workbook cell (a B3 paragraph's cell, the six amount cells of
// a trial-balance row), a field of an import source, a DBF field. Every
// reader puts what it found into a TInputValue and takes ReadAmountValue's
// answer, so a date, a truth value or an error value is refused on every
// path alike, and only the text grammar may differ (an import description's
// marks).
//
// A value gives an amount when it is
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
// date or a time, "1.234,56" with two marks, groups split by a tab, groups
// with an exponent such as "1 234e2") is no amount: taking it as 0, or as
// some other number (a date's serial 45292 for 01.01.2024), would report a
// wrong figure as a complete read.
//
// Thread safety: pure functions.
#ifndef MIROL_APP_AMOUNT_CELLS_H
#define MIROL_APP_AMOUNT_CELLS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "app/data/parse_amount.h"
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

// What an input holds where an amount is read.
enum class TInputValueKind : std::uint8_t {
  kEmpty,    // nothing (an empty cell, a blank DBF field): 0
  kNumber,   // a number: a workbook number not shown as a date, a DBF number
  kText,     // text (a text cell, a CSV value, a DBF character field)
  kDate,     // a date or a time: a number shown by a date or time format,
             // a DBF date or time-stamp field
  kBoolean,  // a truth value (TRUE, a DBF logical field)
  kError,    // an error value (#N/A, #DIV/0!)
};

// One value as an input holds it. Intentionally copyable; `text` must
// outlive the object.
struct TInputValue {
  TInputValueKind kind = TInputValueKind::kEmpty;
  double number = 0;          // kNumber
  bool exact = false;         // kNumber read from its decimal digits into `amount`
  TCurrency amount;           // kNumber when `exact`
  std::string_view text;      // kText
};

// Why a value of `kind` that gave kNotAnAmount is none, for a message:
// "не е сума", "е дата или час, а не сума", ...
const char* NotAnAmountWhy(TInputValueKind kind);

// A text by the rules above (an empty text or one of blanks gives 0).
TAmountRead ReadAmountText(std::string_view text, TCurrency& value);

// The decision: a value by the rules above, its text read by `read_text`
// (ReadAmountText, or an import description's grammar).
template <typename TReadText>
TAmountRead ReadAmountValue(const TInputValue& input, TCurrency& value, TReadText&& read_text) {
  value = TCurrency();
  switch (input.kind) {
    case TInputValueKind::kEmpty:
      return TAmountRead::kAmount;
    case TInputValueKind::kNumber:
      if (input.exact) {
        value = input.amount;
      } else if (!TCurrency::TryFromDouble(input.number, value)) {
        value = TCurrency();
        return TAmountRead::kOutOfRange;
      }
      if (!InAmountRange(value)) {
        value = TCurrency();
        return TAmountRead::kOutOfRange;
      }
      return TAmountRead::kAmount;
    case TInputValueKind::kText:
      return read_text(input.text, value);
    case TInputValueKind::kDate:
    case TInputValueKind::kBoolean:
    case TInputValueKind::kError:
      break;
  }
  return TAmountRead::kNotAnAmount;
}

inline TAmountRead ReadAmountValue(const TInputValue& input, TCurrency& value) {
  return ReadAmountValue(input, value, [](std::string_view text, TCurrency& amount) {
    return ReadAmountText(text, amount);
  });
}

// A workbook cell as an input value (`cell` must outlive it).
TInputValue InputValueOfCell(const TWorkbookCell& cell);

// A cell by the rules above.
TAmountRead ReadAmountCell(const TWorkbookCell& cell, TCurrency& value);

// The amount in the cell at `address` of `sheet`, read from the workbook
// `file_name` (UTF-8). EReadDataError when it is none: kNotAnAmountMessage,
// or kAmountOutOfRangeMessage (app/inputs/reader_common.h), then the cell's text,
// the file, the sheet and the address.
TCurrency AmountOfCell(const TWorksheet& sheet, const std::string& address, const std::string& file_name);

#endif  // MIROL_APP_AMOUNT_CELLS_H
