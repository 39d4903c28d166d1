// The amount of an input workbook's cell, pinned by a table of texts and
// one of cells.
#include "app/inputs/amount_cells.h"

#include <gtest/gtest.h>

#include "platform/workbook/workbook_sheet.h"
#include "tests/app/support/amount_texts.h"

namespace {

constexpr TAmountRead kAmount = TAmountRead::kAmount;
constexpr TAmountRead kNone = TAmountRead::kNotAnAmount;
constexpr TAmountRead kRange = TAmountRead::kOutOfRange;

TEST(AmountCellsTest, TextsAreAmountsInTheBulgarianOrThePlainForm) {
  struct Case {
    const char* text;
    TAmountRead read;
    std::int64_t raw;  // ten-thousandths
  };
  const Case cases[] = {
      {"", kAmount, 0},
      {" \u00a0\t", kAmount, 0},
      {"8 765,43", kAmount, 87654300},
      {"12\u00a0166,18", kAmount, 121661800},
      {"12\u202f166.18", kAmount, 121661800},
      {"-1 234 567,5", kAmount, -12345675000},
      {"+7", kAmount, 70000},
      {" 12,5 ", kAmount, 125000},
      {"1234567,891", kAmount, 12345678910},
      {"12,", kAmount, 120000},
      {"1e3", kAmount, 10000000},
      {"0,00005", kAmount, 0},       // half to even below the fourth decimal
      {"0,00015", kAmount, 2},
      {"899 999 999 999 999,99", kAmount, 8999999999999999900},
      {"99\u00a0999\u00a0999\u00a0999\u00a0999,99", kAmount, 999999999999999900},
      {"N/A", kNone, 0},
      {"сто осемдесет", kNone, 0},
      {"-", kNone, 0},
      {"1.234,56", kNone, 0},        // two decimal marks
      {"1,234.56", kNone, 0},
      {"12 34", kNone, 0},           // a group not of three
      {"1234 567", kNone, 0},        // a first group of four
      {"1  234", kNone, 0},          // two blanks
      {"1 234,5 6", kNone, 0},
      {"- 5", kNone, 0},
      {"5-", kNone, 0},
      {"1 e3", kNone, 0},
      {"1\t234", kNone, 0},         // a tab splits no groups
      {"1 234e2", kNone, 0},         // nor do groups take an exponent
      {"1 234,5E1", kNone, 0},
      {"1234e2", kAmount, 1234000000},
      {"(1 234,56)", kNone, 0},
      {"1 000 000 000 000 000", kRange, 0},
      {"1e999", kRange, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TCurrency value = 1;
    EXPECT_EQ(ReadAmountText(c.text, value), c.read);
    EXPECT_EQ(value.Raw(), c.raw);
  }
}

// Regression: ",5" was refused in a workbook cell while an import read it
// as 0,50. A text cell reads the same table as every other path.
TEST(AmountCellsTest, ATextCellReadsTheOneAmountGrammar) {
  for (const TAmountTextCase& c : kAmountTexts) {
    SCOPED_TRACE(c.text);
    TWorkbookCell cell;
    cell.kind = TCellKind::kText;
    cell.text = c.text;
    TCurrency value = 1;
    const TAmountRead read = ReadAmountCell(cell, value);
    const TAmountRead expected = c.expected == TExpectedAmount::kAmount        ? kAmount
                                 : c.expected == TExpectedAmount::kNotAnAmount ? kNone
                                                                               : kRange;
    EXPECT_EQ(read, expected);
    EXPECT_EQ(value.Raw(), c.raw);
  }
}

TEST(AmountCellsTest, NumbersKeepTheirCentsAndOtherValuesAreNoAmounts) {
  const auto cell = [](TCellKind kind, double number, const char* text, bool is_date = false) {
    TWorkbookCell result;
    result.kind = kind;
    result.number = number;
    result.text = text;
    result.is_date = is_date;
    return result;
  };
  struct Case {
    const char* name;
    TWorkbookCell cell;
    TAmountRead read;
    std::int64_t raw;  // to the cent, as the database keeps it
  };
  const Case cases[] = {
      {"empty", cell(TCellKind::kEmpty, 0, ""), kAmount, 0},
      // Through a text of 15 significant digits it would be ...234,6.
      {"large number", cell(TCellKind::kNumber, 12345678901234.56, ""), kAmount, 123456789012345600},
      {"number", cell(TCellKind::kNumber, -0.1 - 0.2, ""), kAmount, -3000},
      {"text", cell(TCellKind::kText, 0, "12 166,18"), kAmount, 121661800},
      {"beyond the currency", cell(TCellKind::kNumber, 1e15, ""), kRange, 0},
      {"date", cell(TCellKind::kNumber, 45292, "", true), kNone, 0},
      {"Boolean", cell(TCellKind::kBoolean, 1, ""), kNone, 0},
      {"error value", cell(TCellKind::kError, 42, "#N/A"), kNone, 0},
      {"word", cell(TCellKind::kText, 0, "N/A"), kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCurrency value = 1;
    EXPECT_EQ(ReadAmountCell(c.cell, value), c.read);
    EXPECT_EQ(value.RoundTo(2).Raw(), c.raw);
  }
}

}  // namespace
