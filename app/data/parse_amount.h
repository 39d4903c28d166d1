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
// An amount written as text (AmountFromText) has one grammar wherever a
// person or an input writes one: a workbook cell, an import source's field
// once its description's separators are made plain, a typed amount. Blanks
// around it (spaces, tabs, the no-break spaces) go; an optional sign; the
// digits plain or in groups of three split by a space or no-break space; a
// comma or a point as the decimal mark, which may lead (",5" is 0,50); or
// the number syntax above with its exponent. It becomes the currency from
// its digits, never through a double, which loses a cent from 2^46 up.
//
// The program's one range for an amount, a sum, a difference and a rest:
// up to 922 337 203 685 477,58 in absolute value (the currency type's range
// to the cent, the same on both sides, so a sign may always be turned).
//
// Thread safety: pure functions.
#ifndef MIROL_APP_PARSE_AMOUNT_H
#define MIROL_APP_PARSE_AMOUNT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/currency.h"

// The largest amount in absolute value, in ten-thousandths.
inline constexpr std::int64_t kAmountLimitRaw = 9223372036854775800;

// The range as the messages state it.
inline constexpr const char* kAmountLimitText = "922 337 203 685 477,58";

// True when `value` lies within the range above.
inline bool InAmountRange(TCurrency value) { return value.Raw() >= -kAmountLimitRaw && value.Raw() <= kAmountLimitRaw; }

// True when `raw` ten-thousandths (a sum taken exactly) lie within the range.
inline bool InAmountRange(__int128 raw) { return raw >= -kAmountLimitRaw && raw <= kAmountLimitRaw; }

enum class TAmountText : std::uint8_t {
  kAmount,       // value holds it; a text of blanks only is 0
  kNotAnAmount,  // value is 0
  kOutOfRange,   // a number beyond the range above; value is 0
};

// An amount written as text, by the grammar above.
TAmountText AmountFromText(std::string_view text, TCurrency& value);

// A plain number text: an optional sign, digits with "." as the decimal
// point (which may lead), an optional exponent, nothing around it.
TAmountText AmountFromPlainText(std::string_view plain, TCurrency& value);

// `text` without the blanks around it (spaces, tabs, U+00A0, U+202F).
std::string_view TrimAmountBlanks(std::string_view text);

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

// `text` (UTF-8) as a refusal shows it: a character that looks like a space
// or nothing but is none (a tab, the no-break spaces U+00A0 and U+202F, the
// thin space U+2009 and the other spaces of U+2000..U+200B, U+3000, the
// byte-order mark U+FEFF, a control character) as "[U+XXXX]", so that
// "12[U+00A0]166,18" does not look like the amount it would be with a
// space. One way in every message that quotes a value.
std::string ShownValue(std::string_view text);

// A whole amount's digits in groups of three split by spaces, as the
// messages write the limit ("-1000000000000000" gives
// "-1 000 000 000 000 000"); any other text stays as it is.
std::string GroupedFigure(std::string_view text);

#endif  // MIROL_APP_PARSE_AMOUNT_H
