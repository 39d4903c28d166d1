// One table of amounts written as text, for every path that reads one (the
// grammar of app/data/parse_amount.h): a workbook cell, an import source's
// field, the function the editors call. Each path runs the whole table, so
// the paths cannot drift apart again (",5" was 0,50 in an import and no
// amount in a workbook). The decimal mark is the comma and the groups are
// split by spaces, as every path reads them by default.
//
// The expected ten-thousandths were worked out with Python's decimal module
// from the texts, not by this program.
#ifndef MIROL_TESTS_APP_SUPPORT_AMOUNT_TEXTS_H
#define MIROL_TESTS_APP_SUPPORT_AMOUNT_TEXTS_H

#include <cstdint>

enum class TExpectedAmount : unsigned char { kAmount, kNotAnAmount, kOutOfRange };

struct TAmountTextCase {
  const char* text;  // UTF-8
  TExpectedAmount expected;
  std::int64_t raw;  // ten-thousandths, for kAmount
};

inline constexpr TAmountTextCase kAmountTexts[] = {
    {"1234,56", TExpectedAmount::kAmount, 12345600},
    {"1 234,56", TExpectedAmount::kAmount, 12345600},
    {"1\u00a0234,56\u00a0", TExpectedAmount::kAmount, 12345600},  // a no-break space after it too
    {"\u00a0-1 234,5 ", TExpectedAmount::kAmount, -12345000},
    {"8\u202f765,43", TExpectedAmount::kAmount, 87654300},
    {"+7", TExpectedAmount::kAmount, 70000},
    {",5", TExpectedAmount::kAmount, 5000},  // a leading separator
    {"-,5", TExpectedAmount::kAmount, -5000},
    {"+,05", TExpectedAmount::kAmount, 500},
    {"12,", TExpectedAmount::kAmount, 120000},
    {"0,01", TExpectedAmount::kAmount, 100},
    {"1e3", TExpectedAmount::kAmount, 10000000},
    // 2^46 and up, where a double loses the cent.
    {"70 368 744 177 664,01", TExpectedAmount::kAmount, 703687441776640100},
    {"70 368 744 177 664,03", TExpectedAmount::kAmount, 703687441776640300},
    {"140 737 488 355 328,07", TExpectedAmount::kAmount, 1407374883553280700},
    {"460 000 000 000 000,01", TExpectedAmount::kAmount, 4600000000000000100},
    // The limits, and one cent (or less) past them.
    {"922 337 203 685 477,58", TExpectedAmount::kAmount, 9223372036854775800},
    {"-922 337 203 685 477,58", TExpectedAmount::kAmount, -9223372036854775800},
    {"922337203685477,58", TExpectedAmount::kAmount, 9223372036854775800},
    {"922 337 203 685 477,59", TExpectedAmount::kOutOfRange, 0},
    {"-922 337 203 685 477,59", TExpectedAmount::kOutOfRange, 0},
    {"922337203685477,5807", TExpectedAmount::kOutOfRange, 0},   // fits the type, not the range
    {"-922337203685477,5808", TExpectedAmount::kOutOfRange, 0},  // its sign could not be turned
    {"1 000 000 000 000 000", TExpectedAmount::kOutOfRange, 0},
    // Junk.
    {"12а", TExpectedAmount::kNotAnAmount, 0},
    {",", TExpectedAmount::kNotAnAmount, 0},
    {"-", TExpectedAmount::kNotAnAmount, 0},
    {",,5", TExpectedAmount::kNotAnAmount, 0},
    {"1,2,3", TExpectedAmount::kNotAnAmount, 0},
    {"1 2 3", TExpectedAmount::kNotAnAmount, 0},
    {"- 5", TExpectedAmount::kNotAnAmount, 0},
    {"5-", TExpectedAmount::kNotAnAmount, 0},
    {"1 234e2", TExpectedAmount::kNotAnAmount, 0},
    {"сто", TExpectedAmount::kNotAnAmount, 0},
    {"(1 234,56)", TExpectedAmount::kNotAnAmount, 0},
};

#endif  // MIROL_TESTS_APP_SUPPORT_AMOUNT_TEXTS_H
