// An amount a person types into an editor: a hand-entered account value, an
// added account's sum, a distribution, any amount cell of a grid. It has the
// grammar of an amount written as text in an input (app/inputs/amount_cells.h,
// ReadAmountText): blanks around it, an optional sign, the digits plain or in
// groups of three split by a space or a no-break space, a comma or a point
// before the decimals. It goes to the currency type from its digits, never
// through a double, so 460 000 000 000 000,01 keeps its cent up to the type's
// limit of 922 337 203 685 477,58 either way.
//
// Thread safety: pure functions.
#ifndef MIROL_APP_TYPED_AMOUNT_H
#define MIROL_APP_TYPED_AMOUNT_H

#include <string>
#include <string_view>

#include "platform/data/currency.h"

enum class TTypedAmount {
  kEmpty,        // nothing but blanks was typed; value is 0
  kAmount,       // value holds it
  kNotAnAmount,  // value is 0
  kOutOfRange,   // beyond the currency type; value is 0
};

// `typed` is UTF-8.
TTypedAmount ReadTypedAmount(std::string_view typed, TCurrency& value);

// The Bulgarian sentence for a refused text (kNotAnAmount or kOutOfRange),
// naming what was typed.
std::string TypedAmountError(TTypedAmount read, std::string_view typed);

// The text an editor starts with for `value`: grouped as the grids show
// amounts, every cent of it, so reading it back gives `value` again.
std::string TypedAmountText(TCurrency value);

#endif  // MIROL_APP_TYPED_AMOUNT_H
