// The cell map of a worksheet: A1 addresses, the grid's limits, cells
// written twice, merged areas, and the text each kind of cell gives.
#include "platform/workbook/workbook_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"
#include "platform/workbook/workbook_error.h"

namespace {

// Checks the worksheet cell map together with the address parser and the error value tables it
// relies on. A test fills a TWorksheetBuilder, moves it into a TWorksheet with a name and the
// grid's row and column limits, and then reads cells by A1 address or by row and column, both
// counted from 1. Cell text depends on the shared FormatSettings(), which some tests change, so
// the fixture puts the saved settings back after each test. The expected texts assume settings
// with a decimal comma and dd.mm.yyyy dates.
class WorkbookSheetTest : public ::testing::Test {
 protected:
  ~WorkbookSheetTest() override { FormatSettings() = saved_; }

  // Copied while the fixture is constructed, before the test body runs, so it holds the settings
  // as they were before any change.
  TFormatSettings saved_ = FormatSettings();
};

// The row and column are compared only for a valid address; the zeros in the refused rows are
// fillers.
struct TAddressCase {
  const char* text;
  bool valid;
  int row;
  int column;
};

// Up to three letters and seven digits are read without regard to any sheet's limits: ZZZ is
// 26*676 + 26*26 + 26 = 18278, beyond the last column XFD = 24*676 + 6*26 + 4 = 16384. The sheet
// itself applies its grid later.
TEST(WorkbookCellAddress, ReadsLettersAndRowNumberOnly) {
  const TAddressCase cases[] = {
      {"A1", true, 1, 1},
      {"a1", true, 1, 1},
      {"Z9", true, 9, 26},
      {"AA10", true, 10, 27},
      {"az3", true, 3, 52},
      {"IV65536", true, 65536, 256},
      {"XFD1048576", true, 1048576, 16384},
      {"ZZZ9999999", true, 9999999, 18278},
      {"$B$2", true, 2, 2},
      {"$B2", true, 2, 2},
      {"B$2", true, 2, 2},
      {"F023", true, 23, 6},
      {"", false, 0, 0},
      {"A", false, 0, 0},
      {"1", false, 0, 0},
      {"A0", false, 0, 0},
      {"A00", false, 0, 0},
      {"AAAA1", false, 0, 0},
      {"A12345678", false, 0, 0},
      {" A1", false, 0, 0},
      {"A1 ", false, 0, 0},
      {"A-1", false, 0, 0},
      {"A1:B2", false, 0, 0},
      {"1A", false, 0, 0},
      {"$$A1", false, 0, 0},
      {"A$$1", false, 0, 0},
      {"Б1", false, 0, 0},
  };
  for (const TAddressCase& c : cases) {
    // No address gives a negative number, so -7 shows that a refused address left both outputs
    // untouched.
    int row = -7;
    int column = -7;
    EXPECT_EQ(ParseCellAddress(c.text, row, column), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(row, c.row) << c.text;
      EXPECT_EQ(column, c.column) << c.text;
    } else {
      EXPECT_EQ(row, -7) << c.text;
      EXPECT_EQ(column, -7) << c.text;
    }
  }
}

TEST(WorkbookErrorValues, TextsAndCodesMatchBothWays) {
  const struct {
    std::uint8_t code;
    const char* text;
  } cases[] = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
               {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorValueText(c.code), c.text);
    std::uint8_t code = 0xFF;
    EXPECT_TRUE(ErrorValueCode(c.text, code)) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
  // An unknown code still gets a text, "#N/A", while the way back accepts exact upper-case texts
  // only and leaves the code alone when it fails.
  EXPECT_EQ(ErrorValueText(0x99), "#N/A");
  std::uint8_t code = 0xFF;
  EXPECT_FALSE(ErrorValueCode("#div/0!", code));
  EXPECT_FALSE(ErrorValueCode("", code));
  EXPECT_EQ(code, 0xFF);
}

TEST_F(WorkbookSheetTest, CellTextFollowsTheVariantConversion) {
  TWorkbookCell cell;
  EXPECT_EQ(cell.Text(), "");
  cell.kind = TCellKind::kNumber;
  cell.number = -1234.5;
  EXPECT_EQ(cell.Text(), "-1234,5");
  // The sum is stored as slightly more than 0.3; rounding to 15 significant digits removes the
  // difference.
  cell.number = 0.1 + 0.2;
  EXPECT_EQ(cell.Text(), "0,3");
  cell.number = 1e15;
  EXPECT_EQ(cell.Text(), "1E15");
  cell.number = 100;
  EXPECT_EQ(cell.Text(), "100");
  cell.is_date = true;
  cell.number = EncodeDate(2024, 2, 29);
  EXPECT_EQ(cell.Text(), "29.02.2024");
  // Half a day is 12 hours. The time is shown because the number now has a fraction; the whole day
  // above printed the date alone.
  cell.number += 0.5;
  EXPECT_EQ(cell.Text(), "29.02.2024 12:00:00");
  // The initialisers are kind, is_date, number and text. A Boolean keeps its value as 1 or 0 in
  // the number.
  cell = TWorkbookCell{TCellKind::kBoolean, false, 1, ""};
  EXPECT_EQ(cell.Text(), "True");
  cell.number = 0;
  EXPECT_EQ(cell.Text(), "False");
  cell = TWorkbookCell{TCellKind::kError, false, 7, "#DIV/0!"};
  EXPECT_EQ(cell.Text(), "#DIV/0!");
  cell = TWorkbookCell{TCellKind::kText, false, 0, "  12,5"};
  EXPECT_EQ(cell.Text(), "  12,5");
}

TEST_F(WorkbookSheetTest, NumbersTakeTheSeparatorOfTheSettingsWhenRead) {
  TWorksheetBuilder cells;
  cells.AddNumber(1, 1, 12.25, false);
  const TWorksheet sheet("S", std::move(cells), 100, 10);
  EXPECT_EQ(sheet.CellText("A1"), "12,25");
  // The sheet is already built here, so the second reading gives "12.25" only if the text is made
  // from the stored number at each call.
  FormatSettings().decimal_separator = '.';
  EXPECT_EQ(sheet.CellText("A1"), "12.25");
  FormatSettings().short_date_format = "yyyy/mm/dd";
  // The '/' in the date format stands for the separator of the settings, which is why yyyy/mm/dd
  // comes out with dashes.
  FormatSettings().date_separator = '-';
  const TWorkbookCell date{TCellKind::kNumber, true, EncodeDate(2024, 1, 5), ""};
  EXPECT_EQ(date.Text(), "2024-01-05");
}

TEST_F(WorkbookSheetTest, ANonAsciiSeparatorComesOutAsUtf8) {
  FormatSettings().decimal_separator = '\xB7';  // middle dot in code page 1251
  const TWorkbookCell cell{TCellKind::kNumber, false, 1.5, ""};
  // The literal is in two pieces because a hex escape takes every hex digit that follows: written
  // together, the 5 would become part of \xB7.
  EXPECT_EQ(cell.Text(), "1\xC2\xB7" "5");
}

// The cells arrive out of row order and B2 is written three times, as text, number and text, so
// the last call has to win whatever the kinds are.
TEST_F(WorkbookSheetTest, KeepsTheLastValueWrittenToACell) {
  TWorksheetBuilder cells;
  cells.AddText(2, 2, "first");
  cells.AddNumber(1, 1, 1, false);
  cells.AddNumber(2, 2, 5, false);
  cells.AddBoolean(3, 1, true);
  cells.AddError(3, 2, 0x2A, "#N/A");
  cells.AddText(2, 2, "last");
  const TWorksheet sheet("S", std::move(cells), 100, 10);
  EXPECT_EQ(sheet.CellText("B2"), "last");
  EXPECT_EQ(sheet.Cell(2, 2).kind, TCellKind::kText);
  EXPECT_EQ(sheet.CellText(1, 1), "1");
  EXPECT_EQ(sheet.Cell("A3").kind, TCellKind::kBoolean);
  EXPECT_EQ(sheet.Cell("B3").kind, TCellKind::kError);
  EXPECT_EQ(sheet.Cell("B3").number, 0x2A);
  EXPECT_EQ(sheet.Cell("C3").kind, TCellKind::kEmpty);
  EXPECT_EQ(sheet.LastRow(), 3);
  EXPECT_EQ(sheet.LastColumn(), 2);
}

TEST_F(WorkbookSheetTest, MergedAreasKeepOnlyTheirTopLeftCell) {
  TWorksheetBuilder cells;
  for (std::uint32_t row = 1; row <= 6; ++row) {
    // Row * 10 + column is different for each cell of the 6 by 6 block, so a wrong text shows
    // which cell it came from: 34 is row 3, column 4.
    for (std::uint32_t column = 1; column <= 6; ++column) cells.AddNumber(row, column, row * 10 + column, false);
  }
  cells.AddMerge(4, 3, 2, 2);  // B2:C4 given corner by corner
  cells.AddMerge(6, 6, 6, 6);  // one cell: nothing to drop
  cells.AddMerge(1, 5, 1, 6);  // E1:F1
  const TWorksheet sheet("S", std::move(cells), 100, 10);
  for (int row = 1; row <= 6; ++row) {
    for (int column = 1; column <= 6; ++column) {
      const bool in_b2_c4 = row >= 2 && row <= 4 && column >= 2 && column <= 3 && !(row == 2 && column == 2);
      const bool in_e1_f1 = row == 1 && column == 6;
      const std::string expected = in_b2_c4 || in_e1_f1 ? "" : std::to_string(row * 10 + column);
      EXPECT_EQ(sheet.CellText(row, column), expected) << row << "," << column;
    }
  }
}

TEST_F(WorkbookSheetTest, AMergeBeyondTheStoredCellsDropsWhatItCovers) {
  TWorksheetBuilder cells;
  cells.AddNumber(1, 1, 1, false);
  cells.AddNumber(70000, 1, 2, false);
  // The area covers 1048576 * 16384 cells, about 17 billion, so the work has to follow the stored
  // cells and not the area. The last row becomes 1 because it counts what is left after the merge.
  cells.AddMerge(1, 1, 1048576, 16384);
  const TWorksheet sheet("S", std::move(cells), 1048576, 16384);
  EXPECT_EQ(sheet.CellText("A1"), "1");
  EXPECT_EQ(sheet.CellText("A70000"), "");
  EXPECT_EQ(sheet.LastRow(), 1);
}

// Overlapping and repeated areas, and areas whose top left cell another area
// covers, as damaged or careless writers leave them: a cell stays only when
// every area that covers it starts at it.
TEST_F(WorkbookSheetTest, OverlappingMergedAreasDropEveryCellAnotherAreaCovers) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    // Coordinates from 1 to 9 give 81 positions for 40 cells, so that repeated cells and
    // overlapping areas come up often.
    const auto pick = [&random] { return static_cast<std::uint32_t>(1 + random() % 9); };
    TWorksheetBuilder cells;
    // A plain model of the expected result: a cell starts as kept, and an area can only turn it to
    // dropped, so the order of the areas does not matter.
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> stored;  // -> kept
    for (int i = 0; i < 40; ++i) {
      const std::uint32_t row = pick();
      const std::uint32_t column = pick();
      cells.AddNumber(row, column, 1, false);
      stored[{row, column}] = true;
    }
    const int merge_count = static_cast<int>(random() % 6);
    for (int i = 0; i < merge_count; ++i) {
      const std::uint32_t rows[2] = {pick(), pick()};
      const std::uint32_t columns[2] = {pick(), pick()};
      cells.AddMerge(rows[0], columns[0], rows[1], columns[1]);
      const std::uint32_t first_row = std::min(rows[0], rows[1]), last_row = std::max(rows[0], rows[1]);
      const std::uint32_t first_column = std::min(columns[0], columns[1]), last_column = std::max(columns[0], columns[1]);
      for (auto& [key, kept] : stored) {
        const bool inside = key.first >= first_row && key.first <= last_row && key.second >= first_column &&
                            key.second <= last_column;
        // With areas A1:B2 and B2:C3, B2 starts the second but lies inside the first, so the first
        // one drops it.
        if (inside && key != std::pair(first_row, first_column)) kept = false;
      }
    }
    const TWorksheet sheet("S", std::move(cells), 100, 100);
    for (const auto& [key, kept] : stored) {
      EXPECT_EQ(sheet.Cell(static_cast<int>(key.first), static_cast<int>(key.second)).kind,
                kept ? TCellKind::kNumber : TCellKind::kEmpty)
          << "round " << round << " R" << key.first << "C" << key.second;
    }
  }
}

// A file may repeat a merged area any number of times; a cell map that
// walked every area's rows for each of them would not finish on this sheet.
TEST_F(WorkbookSheetTest, ManyRepeatedMergedAreasOverManyRowsAreHandledInOnePass) {
  // Walking 100000 rows for each of 100000 areas would take 10 billion steps.
  constexpr std::uint32_t kRows = 100000;
  TWorksheetBuilder cells;
  for (std::uint32_t row = 1; row <= kRows; ++row) cells.AddNumber(row, 1, row, false);
  // B1 is the top left cell of the repeated area and stays. The cell in column 3 lies inside the
  // area and goes, which brings the last column down from 3 to 2.
  cells.AddNumber(1, 2, -1, false);
  cells.AddNumber(kRows, 3, -2, false);
  for (std::uint32_t i = 0; i < kRows; ++i) cells.AddMerge(1, 2, 1048576, 3);  // B1:C1048576
  const TWorksheet sheet("S", std::move(cells), 1048576, 16384);
  EXPECT_EQ(sheet.CellText(kRows, 1), std::to_string(kRows));
  EXPECT_EQ(sheet.CellText(1, 2), "-1");
  EXPECT_EQ(sheet.Cell(kRows, 3).kind, TCellKind::kEmpty);
  EXPECT_EQ(sheet.LastColumn(), 2);
}

TEST_F(WorkbookSheetTest, AddressesOutsideTheGridAreRefused) {
  TWorksheetBuilder cells;
  cells.AddNumber(65536, 256, 1, false);
  const TWorksheet sheet("S", std::move(cells), 65536, 256);
  EXPECT_EQ(sheet.CellText("IV65536"), "1");
  EXPECT_EQ(sheet.CellText(65536, 256), "1");
  // IW is 9*26 + 23 = 257, one past the last column. Well-formed addresses outside the grid and
  // malformed ones such as "A1B" give the same message.
  for (const char* address : {"IW1", "A65537", "A0", "", "A1B"}) {
    try {
      sheet.Cell(address);
      ADD_FAILURE() << address;
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("'") + address + "' не е валиден адрес на клетка");
    }
  }
  EXPECT_THROW(sheet.Cell(0, 1), EWorkbookError);
  EXPECT_THROW(sheet.Cell(1, 0), EWorkbookError);
  EXPECT_THROW(sheet.Cell(65537, 1), EWorkbookError);
  EXPECT_THROW(sheet.Cell(1, 257), EWorkbookError);
  // Subtracting 1 from this value would overflow an int, so the range has to be checked before any
  // such arithmetic.
  EXPECT_THROW(sheet.Cell(std::numeric_limits<int>::min(), 1), EWorkbookError);
}

TEST_F(WorkbookSheetTest, AnEmptySheetHasNoLastRowOrColumn) {
  const TWorksheet sheet("Празен", TWorksheetBuilder(), 10, 10);
  EXPECT_EQ(sheet.Name(), "Празен");
  EXPECT_EQ(sheet.LastRow(), 0);
  EXPECT_EQ(sheet.LastColumn(), 0);
  // J10 is the last cell of the 10 by 10 grid: an unwritten cell inside the limits reads as empty
  // text and does not throw.
  EXPECT_EQ(sheet.CellText("J10"), "");
}

}  // namespace
