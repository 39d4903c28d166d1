// Amounts written as text: the cell texts of the input workbooks and the
// numbers of the report file.
//
// The number syntax, checked on the text as it stands:
//   any number of leading blanks, an optional "+" or "-", one or more digits,
//   optionally "." and any number of digits (so "12." is a number), and
//   optionally "E" or "e" with an optional sign and one or more digits.
// Nothing may follow, not even a blank: "12,5 " is no number, and neither is
// ".5", "1 234" or the empty text.
//
// An amount is read after every comma has become a point, because cell
// texts carry the decimal separator of the format settings ("1234,56").
// A number too large for a double (such as "1e999") counts as no number;
// one too small to tell from zero ("1e-999") is 0.
//
// Thread safety: pure functions.
#ifndef MIROL_APP_PARSE_AMOUNT_H
#define MIROL_APP_PARSE_AMOUNT_H

#include <string_view>

// True when `text` is a number by the syntax above (no comma replacement).
bool IsNumberText(std::string_view text);

// The amount of `text` after comma replacement; false when it is no number.
bool TryParseAmount(std::string_view text, double& value);

// The amount of `text` after comma replacement, 0 when it is no number.
double ParseAmount(std::string_view text);

#endif  // MIROL_APP_PARSE_AMOUNT_H
