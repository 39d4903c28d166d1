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
// Digit groups, as people write amounts: a group separator splits the whole
// part into groups of three digits ("12 166,18", "1.234,56"), the first of
// one to three digits, every other of three. A blank separator stands also
// for the no-break spaces U+00A0 and U+202F (UTF-8), which spreadsheets with
// Bulgarian settings write between the groups; a tab never separates groups.
// A grouped number has no exponent: "1 234e2" is no way to write an amount.
//
// Thread safety: pure functions.
#ifndef MIROL_APP_PARSE_AMOUNT_H
#define MIROL_APP_PARSE_AMOUNT_H

#include <cstddef>
#include <string>
#include <string_view>

// True when `text` is a number by the syntax above (no comma replacement).
bool IsNumberText(std::string_view text);

// The amount of `text` after comma replacement; false when it is no number.
bool TryParseAmount(std::string_view text, double& value);

// The amount of `text` after comma replacement, 0 when it is no number.
double ParseAmount(std::string_view text);

// The length of the group separator `separator` at `pos` of `text` (for a
// blank, also of a no-break space), 0 for none.
std::size_t GroupSeparatorAt(std::string_view text, std::size_t pos, char separator);

// `text` (an optional sign, then the digits) without the separators between
// its digit groups into `plain` ("-12 166,18" gives "-12166,18"); false when a
// separator stands anywhere else, a group is not of three digits, or a
// grouped number has an exponent. A text without separators stays as it is.
bool DropGroupSeparators(std::string_view text, char separator, std::string& plain);

#endif  // MIROL_APP_PARSE_AMOUNT_H
