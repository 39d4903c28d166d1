// The ".xls" reader on the committed fixtures that make_xls.py writes (see
// its FIXTURES for what each holds), on fixtures damaged byte by byte at
// known places, and on truncated and randomly changed copies of them.
#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"

namespace {

// Checks the ".xls" reader from the compound file up to the cell texts. Tests open a fixture by
// path, or load its bytes, damage them with Put16 and Put32 and hand them to TWorkbook::OpenBytes.
// Opening checks the container and the workbook globals, while a sheet's own records are parsed
// when the sheet is asked for, so tests of damage also call ReadEverything to reach faults inside
// sheets. Expected failures are EWorkbookError with an exact message or kind; an exception of
// another type fails the test.
const std::string kFixtures = std::string(MIROL_SOURCE_DIR) + "/tests/platform/fixtures/";

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value. A
// fixture that cannot be opened is recorded as a failure and gives an empty vector.
std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream file(kFixtures + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Copying the bytes lets the offset be unaligned. The value is read in the byte order of the host,
// which agrees with the file on a little-endian machine, and the caller must keep offset + 4
// within the vector.
std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// Stores the low byte first, as the format does: 0xFEFF is written as FF FE. A wrong offset makes
// at() throw instead of writing past the end.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first, so 0x00FFFFFF becomes the bytes FF FF FF 00.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  Put16(bytes, offset, static_cast<std::uint16_t>(value));
  Put16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Repeats a whole string, because the std::string constructor repeats a single char and a Cyrillic
// letter takes two bytes in UTF-8.
std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// The message of the EWorkbookError that `read` raises, or "" when it
// raises none.
template <typename Read>
std::string ErrorOf(Read read) {
  // Other exception types are not caught here, so they reach the test framework and fail the test.
  try {
    read();
  } catch (const EWorkbookError& error) {
    return error.what();
  }
  return "";
}

// Reads every sheet, the text of every cell where the fixtures put theirs
// (A1:J600) and the last used row's and column's corner.
void ReadEverything(TWorkbook& workbook) {
  for (int index = 0; index < workbook.SheetCount(); ++index) {
    const TWorksheet& sheet = workbook.Sheet(index);
    // The limits keep the loop short when a cell lies far out: biff8.xls has a value in row 65536,
    // and the full 65536 by 256 grid would be almost 17 million reads.
    for (int row = 1; row <= std::min(sheet.LastRow(), 600); ++row) {
      for (int column = 1; column <= std::min(sheet.LastColumn(), 10); ++column) sheet.CellText(row, column);
    }
    // An empty sheet has last row 0, which is no valid row, so its corner is not read.
    if (sheet.LastRow() > 0 && sheet.LastRow() <= sheet.MaxRows() && sheet.LastColumn() <= sheet.MaxColumns()) {
      sheet.CellText(sheet.LastRow(), sheet.LastColumn());
    }
  }
}

// Puts the format settings back after each test, since one of the tests switches the decimal
// separator and the others expect a comma.
class WorkbookXlsTest : public ::testing::Test {
 protected:
  ~WorkbookXlsTest() override { FormatSettings() = saved_; }

  TFormatSettings saved_ = FormatSettings();
};

// Text and kind are both compared because empty text alone is ambiguous: F3 is an empty cell,
// while E5 is a formula whose result is a text of no characters.
struct TCellCase {
  const char* address;
  std::string text;
  TCellKind kind;
};

TEST_F(WorkbookXlsTest, Biff8CellsReadAsTheSpreadsheetGivesThem) {
  auto workbook = TWorkbook::Open(kFixtures + "biff8.xls");
  EXPECT_EQ(workbook->Format(), TWorkbookFormat::kBiff8);
  const TWorksheet* sheet = workbook->FindSheetByName("Оборотна");
  ASSERT_NE(sheet, nullptr);
  const TCellCase cases[] = {
      {"A1", "Сметка", TCellKind::kText},
      {"A2", "6010", TCellKind::kNumber},             // RK integer
      {"B2", "1234,56", TCellKind::kNumber},          // NUMBER
      {"C2", "1234,56", TCellKind::kNumber},          // RK integer / 100
      {"D2", "0,5", TCellKind::kNumber},              // RK double
      {"E2", "-1,5", TCellKind::kNumber},             // RK negative integer / 100
      {"F2", "123,45", TCellKind::kNumber},           // RK double / 100
      {"A3", "1", TCellKind::kNumber},                // MULRK, every form
      {"B3", "-12,34", TCellKind::kNumber},
      {"C3", "2,5", TCellKind::kNumber},
      {"D3", "-5", TCellKind::kNumber},
      {"E3", "536870911", TCellKind::kNumber},
      {"F3", "", TCellKind::kEmpty},
      {"A4", "-1234,5", TCellKind::kNumber},
      {"B4", "-", TCellKind::kText},
      {"C4", "", TCellKind::kEmpty},                  // BLANK
      {"D4", "", TCellKind::kEmpty},                  // MULBLANK
      {"A5", "2469,12", TCellKind::kNumber},          // formula, cached number
      {"B5", "Общо", TCellKind::kText},               // formula, STRING after SHRFMLA
      {"C5", "True", TCellKind::kBoolean},            // formula, cached Boolean
      {"D5", "#DIV/0!", TCellKind::kError},           // formula, cached error
      {"E5", "", TCellKind::kText},                   // formula, empty text
      {"F5", "0,3", TCellKind::kNumber},              // 0.1 + 0.2 to 15 digits
      {"G5", "", TCellKind::kText},                   // its STRING never came
      {"A6", "True", TCellKind::kBoolean},
      {"B6", "False", TCellKind::kBoolean},
      {"C6", "#N/A", TCellKind::kError},
      {"D6", "#REF!", TCellKind::kError},
      {"A7", "01.01.2024", TCellKind::kNumber},       // built-in date format
      {"B7", "31.01.2024", TCellKind::kNumber},       // custom dd.mm.yyyy
      {"C7", "01.01.2024 12:00:00", TCellKind::kNumber},
      {"D7", DateTimeToStr(0.75), TCellKind::kNumber},  // time only
      {"E7", "1234,5", TCellKind::kNumber},           // "лв." quoted
      {"F7", "12", TCellKind::kNumber},               // [Red]
      {"G7", "13", TCellKind::kNumber},               // "dd" quoted
      {"H7", "01.01.2024", TCellKind::kNumber},       // [$-402]d mmmm yyyy
      {"A8", "28.02.1900", TCellKind::kNumber},
      {"B8", "01.03.1900", TCellKind::kNumber},
      {"C8", "-1", TCellKind::kNumber},               // negative: no date
      {"A9", "Label текст", TCellKind::kText},        // LABEL
      {"B9", "Rich", TCellKind::kText},               // RSTRING
      {"C9", "0,004", TCellKind::kNumber},
      {"D9", "0,006", TCellKind::kNumber},
      {"E9", "1E15", TCellKind::kNumber},
      {"F9", "123456789012,25", TCellKind::kNumber},
      {"A10", "  6010", TCellKind::kText},
      {"B10", "Merged", TCellKind::kText},            // top left of B10:C11
      {"C10", "", TCellKind::kEmpty},                 // merged away
      {"B11", "", TCellKind::kEmpty},                 // merged away
      {"D10", "97", TCellKind::kNumber},
      {"C12", "Rich текст", TCellKind::kText},        // SST string with runs
      {"D12", "Phonetic", TCellKind::kText},          // SST string with phonetic data
      {"E12", "After", TCellKind::kText},             // the string after both
      {"A20", "", TCellKind::kEmpty},                 // inside an embedded chart
      {"A21", "21", TCellKind::kNumber},
      {"IV1", "256", TCellKind::kNumber},             // last column
      {"A65536", "65536", TCellKind::kNumber},        // last row
  };
  for (const TCellCase& c : cases) {
    const TWorkbookCell cell = sheet->Cell(c.address);
    EXPECT_EQ(cell.Text(), c.text) << c.address;
    EXPECT_EQ(cell.kind, c.kind) << c.address;
  }
  // For a date cell the number is the converted date-time value, and is_date tells it from a plain
  // amount. An error cell keeps its code there, 7 for D5.
  EXPECT_EQ(sheet->Cell("A7").number, EncodeDate(2024, 1, 1));
  EXPECT_TRUE(sheet->Cell("A7").is_date);
  EXPECT_FALSE(sheet->Cell("E7").is_date);
  EXPECT_EQ(sheet->Cell("D5").number, 0x07);
  EXPECT_EQ(sheet->Cell("A2").number, 6010);
  // The two limits come from different cells: A65536 gives the last row and IV1 the last column.
  // No cell needs to exist at the corner where they meet.
  EXPECT_EQ(sheet->LastRow(), 65536);
  EXPECT_EQ(sheet->LastColumn(), 256);
}

// A CONTINUE record that resumes a string's characters begins with a new flag for one-byte or
// two-byte characters. A reader that kept the first piece's width would garble A12, whose 150 + 60
// + 90 characters change width twice.
TEST_F(WorkbookXlsTest, SharedStringsSplitAcrossContinueRecordsReadWhole) {
  auto workbook = TWorkbook::Open(kFixtures + "biff8.xls");
  const TWorksheet& sheet = workbook->Sheet(0);
  // Compressed, then 16-bit, then compressed pieces of one string.
  EXPECT_EQ(sheet.CellText("A12"), std::string(150, 'L') + Repeat("Ж", 60) + std::string(90, 'k'));
  EXPECT_EQ(sheet.CellText("B12"), Repeat("Дълъг текст ", 20));
}

TEST_F(WorkbookXlsTest, NumbersFollowTheDecimalSeparatorOfTheSettings) {
  auto workbook = TWorkbook::Open(kFixtures + "biff8.xls");
  const TWorksheet& sheet = workbook->Sheet(0);
  // The sheet is already parsed at this point, so the new separator can only show if the text is
  // made when the cell is read.
  FormatSettings().decimal_separator = '.';
  EXPECT_EQ(sheet.CellText("B2"), "1234.56");
  EXPECT_EQ(sheet.CellText("B3"), "-12.34");
}

// The comparison ignores case for Cyrillic letters too, but nothing else: a leading or trailing
// space or a missing last letter gives -1. The chart sheet cannot be found even under its exact
// name.
TEST_F(WorkbookXlsTest, WorksheetsAreFoundByNameWithoutRegardToCase) {
  auto workbook = TWorkbook::Open(kFixtures + "biff8.xls");
  ASSERT_EQ(workbook->SheetCount(), 2);  // the chart sheet is no worksheet
  EXPECT_EQ(workbook->SheetName(0), "Оборотна");
  EXPECT_EQ(workbook->SheetName(1), "данни");
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"Оборотна", 0}, {"оборотна", 0}, {"ОБОРОТНА", 0}, {"оБОРОТНа", 0}, {"данни", 1}, {"ДАННИ", 1},
      {"ДаННи", 1},    {"Диаграма", -1}, {"Оборотна ", -1}, {" данни", -1}, {"", -1},     {"Оборотн", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(workbook->FindSheet(c.name), c.index) << c.name;
  EXPECT_EQ(workbook->FindSheetByName("Диаграма"), nullptr);
  const TWorksheet* hidden = workbook->FindSheetByName("ДАННИ");
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->Name(), "данни");
  EXPECT_EQ(hidden->CellText("A1"), "After");
  EXPECT_EQ(&workbook->Sheet(1), hidden);  // parsed once
}

// Serial 43830 counted from 1 January 1904 is the same day as 45292 in the 1900 system. A3 shows
// that the date system changes nothing for a number without a date format.
TEST_F(WorkbookXlsTest, The1904DateSystemCountsFromItsOwnFirstDay) {
  auto workbook = TWorkbook::Open(kFixtures + "biff8_1904.xls");
  const TWorksheet& sheet = workbook->Sheet(0);
  EXPECT_EQ(sheet.CellText("A1"), "01.01.1904");
  EXPECT_EQ(sheet.CellText("A2"), "01.01.2024");
  EXPECT_EQ(sheet.CellText("A3"), "43830");  // the same serial without a date format
}

// These files store text as single bytes, whose meaning depends on the code page. One file reads
// as Cyrillic and another as French letters, so the page has to come from the workbook. The sheet
// names are also looked up in another case, which takes folding after the conversion.
TEST_F(WorkbookXlsTest, Biff5TextReadsInTheWorkbooksCodePage) {
  const struct {
    const char* file;
    const char* sheet;
    std::vector<TCellCase> cells;
  } cases[] = {
      {"biff5.xls",
       "отчет b3",
       {{"A1", "Приходи", TCellKind::kText},
        {"B1", "-1234,5", TCellKind::kNumber},
        {"C1", "25", TCellKind::kNumber},
        {"A2", "7", TCellKind::kNumber},
        {"B2", "8", TCellKind::kNumber},
        {"A3", "01.01.2024", TCellKind::kNumber},
        {"B3", "01.01.2024", TCellKind::kNumber},
        {"C3", "Общо", TCellKind::kText},
        {"A4", "Бележка", TCellKind::kText},
        {"B4", "#DIV/0!", TCellKind::kError}}},
      {"biff5_cp1252.xls", "RÉSUMÉ", {{"A1", "café", TCellKind::kText}, {"C3", "Total", TCellKind::kText}}},
      // No CODEPAGE record: the ANSI page of the settings (1251).
      {"biff5_nocodepage.xls", "Отчет B3", {{"A1", "Приходи", TCellKind::kText}, {"C3", "Общо", TCellKind::kText}}},
  };
  for (const auto& c : cases) {
    auto workbook = TWorkbook::Open(kFixtures + c.file);
    EXPECT_EQ(workbook->Format(), TWorkbookFormat::kBiff5) << c.file;
    const TWorksheet* sheet = workbook->FindSheetByName(c.sheet);
    ASSERT_NE(sheet, nullptr) << c.file;
    for (const TCellCase& cell : c.cells) {
      EXPECT_EQ(sheet->CellText(cell.address), cell.text) << c.file << " " << cell.address;
      EXPECT_EQ(sheet->Cell(cell.address).kind, cell.kind) << c.file << " " << cell.address;
    }
  }
}

TEST_F(WorkbookXlsTest, ALargeStreamInRegularSectorsFollowsTheFatAndTheDifat) {
  const std::vector<std::uint8_t> bytes = ReadFixture("large.xls");
  // What the fixture is made to exercise: more than 109 FAT sectors (so a
  // DIFAT sector) and a stream too large for the mini stream.
  ASSERT_GT(Get32(bytes, 44), 109u);
  // These header fields count the FAT sectors (offset 44) and the DIFAT sectors (offset 72). The
  // header has room for 109 FAT sector numbers, so the 110th needs a DIFAT sector. The asserts
  // stop the test if a regenerated fixture no longer has this shape.
  ASSERT_GE(Get32(bytes, 72), 1u);
  auto workbook = TWorkbook::OpenBytes(bytes);
  const TWorksheet* sheet = workbook->FindSheetByName("LARGE");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->LastRow(), 500);
  EXPECT_EQ(sheet->LastColumn(), 7);
  for (int row = 1; row <= 500; ++row) {
    // ASSERT stops at the first wrong cell; one misplaced sector could otherwise report hundreds
    // of them.
    ASSERT_EQ(sheet->CellText(row, 1), std::to_string(100000 + row)) << row;
    for (int column = 0; column < 6; ++column) {
      // round(row * 1.25 - column * 100.5, 2), as the generator writes it
      const double amount = std::round((row * 1.25 - column * 100.5) * 100) / 100;
      // For row 1 the first two amounts are 1.25 and 1.25 - 100.5 = -99.25. A sector read out of
      // order would bring in the amounts of other rows.
      ASSERT_EQ(sheet->CellText(row, column + 2), FloatToStr(amount)) << row << "," << column;
    }
  }
  EXPECT_EQ(sheet->CellText(501, 1), "");
}

TEST_F(WorkbookXlsTest, FourKilobyteSectorsRead) {
  const std::vector<std::uint8_t> bytes = ReadFixture("biff8_v4.xls");
  // The shift is the power of two of the sector size: 1 << 12 is 4096, against 1 << 9 = 512 in the
  // other files.
  ASSERT_EQ(bytes.at(30), 12);  // sector shift
  auto workbook = TWorkbook::OpenBytes(bytes);
  EXPECT_EQ(workbook->Sheet(0).CellText("A1"), "4096");
  EXPECT_EQ(workbook->Sheet(0).CellText("B1"), "v4");
}

TEST_F(WorkbookXlsTest, FilesThatAreNoReadableWorkbookAreRefusedWithAReason) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "workbook_xls_test_refused";
  std::filesystem::create_directories(folder);
  const std::string text_file = (folder / "text.xls").string();
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before it is opened as a workbook.
  std::ofstream(text_file) << "Сметка;Сума\n6010;12,5\n";
  const std::string empty_file = (folder / "empty.xls").string();
  // The braces matter: with parentheses this statement would declare a variable named empty_file
  // instead of creating the file.
  std::ofstream{empty_file};
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {kFixtures + "encrypted.xls", "The workbook is encrypted"},
      {kFixtures + "biff4.xls", "The workbook is of a spreadsheet version before BIFF5, which is not supported"},
      {kFixtures + "no_workbook.xls", "The file is not a workbook: it has no workbook stream"},
      {kFixtures + "make_xls.py", "The file is not a workbook"},
      {text_file, "The file is not a workbook"},
      {empty_file, "The file is not a workbook"},
      {kFixtures + "missing.xls",
       "Cannot read the workbook \"" + kFixtures + "missing.xls\": No such file or directory"},
      {kFixtures, "Cannot read the workbook \"" + kFixtures + "\": Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { TWorkbook::Open(c.path); }), c.message) << c.path;
  }
  std::filesystem::remove_all(folder);
}

// ---- Damaged compound files ---------------------------------------------------

// biff8.xls: FAT in sector 0, directory in sector 1 (root, "Workbook",
// "\x05SummaryInformation"), mini FAT in sector 2, mini stream from sector 3
// with "Workbook" first; no_workbook.xls and large.xls alike.
constexpr std::size_t kSectorSize = 512;

// The header takes the first 512 bytes, so sector 0 begins at 512 and sector 1 at 1024.
std::size_t SectorOffset(std::uint32_t sector) { return (sector + 1) * kSectorSize; }

// The change is a plain function pointer, so the lambdas in the table cannot capture anything;
// whatever they need they read from the bytes.
struct TPatch {
  const char* name;
  const char* file;
  void (*apply)(std::vector<std::uint8_t>& bytes);
  const char* message;
};

// Each row damages one property of a good file, so its message shows which check caught it.
// Offsets below 512 are header fields. SectorOffset(0) + 4 * n is the FAT entry of sector n, and
// directory entries are 128 bytes each, so SectorOffset(1) + 128 is the second one, "Workbook".
const TPatch kCompoundPatches[] = {
    {"header cut short", "biff8.xls", [](auto& b) { b.resize(511); },
     "The workbook file is damaged: the header is truncated"},
    {"file cut in the directory", "biff8.xls", [](auto& b) { b.resize(1100); },
     "The workbook file is damaged: the file is truncated"},
    {"file cut in the mini stream", "biff8.xls", [](auto& b) { b.resize(2600); },
     "The workbook file is damaged: a stream is larger than the file"},
    {"file cut in its last sector", "biff8.xls", [](auto& b) { b.resize(b.size() - 1); },
     "The workbook file is damaged: the file is truncated"},
    {"byte order", "biff8.xls", [](auto& b) { Put16(b, 28, 0xFEFF); },
     "The workbook file is damaged: bad byte order mark"},
    {"sector size", "biff8.xls", [](auto& b) { Put16(b, 30, 10); }, "The workbook file is damaged: bad sector size"},
    {"mini sector size", "biff8.xls", [](auto& b) { Put16(b, 32, 7); },
     "The workbook file is damaged: bad mini sector size"},
    {"FAT count beyond the file", "biff8.xls", [](auto& b) { Put32(b, 44, 0x00FFFFFF); },
     "The workbook file is damaged: bad FAT size"},
    {"FAT sector beyond the file", "biff8.xls", [](auto& b) { Put32(b, 76, 5000); },
     "The workbook file is damaged: a FAT sector lies outside the file"},
    {"directory chain loops", "biff8.xls", [](auto& b) { Put32(b, SectorOffset(0) + 4 * 1, 1); },
     "The workbook file is damaged: a sector chain loops"},
    {"directory chain leaves the FAT", "biff8.xls", [](auto& b) { Put32(b, SectorOffset(0) + 4 * 1, 0x00FFFFFF); },
     "The workbook file is damaged: a sector chain leaves the allocation table"},
    {"directory sector beyond the file", "biff8.xls",
     [](auto& b) {
       // The directory now starts at sector 100, and the FAT entry of that sector is set to end of
       // chain. The chain is therefore valid, and what remains to be refused is the sector's place
       // beyond the file.
       Put32(b, 48, 100);
       Put32(b, SectorOffset(0) + 4 * 100, 0xFFFFFFFE);
     },
     "The workbook file is damaged: a directory sector lies outside the file"},
    {"no root entry", "biff8.xls", [](auto& b) { b.at(SectorOffset(1) + 66) = 1; },
     "The workbook file is damaged: the root entry is missing"},
    {"mini FAT chain loops", "biff8.xls", [](auto& b) { Put32(b, SectorOffset(2), 0); },
     "The workbook file is damaged: a sector chain loops"},
    {"mini chain ends short", "biff8.xls", [](auto& b) { Put32(b, SectorOffset(2), 0xFFFFFFFE); },
     "The workbook file is damaged: a small stream's chain ends short"},
    {"stream larger than the mini stream", "biff8.xls", [](auto& b) { Put32(b, SectorOffset(1) + 128 + 120, 4000); },
     "The workbook file is damaged: a small stream is larger than the mini stream"},
    {"stream larger than the file", "biff8.xls", [](auto& b) { Put32(b, SectorOffset(1) + 128 + 120, 0x7FFFFFFF); },
     "The workbook file is damaged: a stream is larger than the file"},
    {"child entry out of range", "no_workbook.xls", [](auto& b) { Put32(b, SectorOffset(1) + 76, 1000); },
     "The workbook file is damaged: a directory entry number is out of range"},
    {"directory tree loops", "no_workbook.xls", [](auto& b) { Put32(b, SectorOffset(1) + 128 + 72, 1); },
     "The workbook file is damaged: the directory tree loops"},
    {"DIFAT chain loops", "large.xls",
     [](auto& b) {
       // Enough sectors for a second DIFAT sector to be needed, and the
       // first naming itself as the next one.
       b.resize(b.size() + 10 * kSectorSize);
       const std::uint32_t difat = Get32(b, 68);
       // A 512-byte DIFAT sector holds 127 FAT sector numbers and a link to the next one. The
       // header and one such sector list 109 + 127 = 236, so a count of 237 makes the reader
       // follow the link.
       Put32(b, 44, 109 + 127 + 1);
       Put32(b, 72, 2);
       // The link is the last four bytes of the sector; pointing it at the sector itself closes
       // the loop.
       Put32(b, SectorOffset(difat) + kSectorSize - 4, difat);
     },
     "The workbook file is damaged: bad DIFAT chain"},
    {"DIFAT lists too few", "large.xls", [](auto& b) { Put32(b, 72, 0); },
     "The workbook file is damaged: the DIFAT lists too few FAT sectors"},
    {"large chain ends short", "large.xls",
     [](auto& b) {
       // The stream's first sector ends its chain.
       const std::uint32_t start = Get32(b, SectorOffset(Get32(b, 48)) + 128 + 116);
       // The FAT sector holding the entry of `start`.
       const std::uint32_t per_sector = kSectorSize / 4;
       // A FAT sector has 128 entries, so the quotient picks the FAT sector and the remainder the
       // slot: sector 200 is entry 72 of the second one. Reading the number from the header's own
       // list works for the first 109 FAT sectors.
       const std::uint32_t fat_sector = Get32(b, 76 + 4 * (start / per_sector));
       Put32(b, SectorOffset(fat_sector) + 4 * (start % per_sector), 0xFFFFFFFE);
     },
     "The workbook file is damaged: a stream's chain ends short"},
};

TEST_F(WorkbookXlsTest, DamagedCompoundFilesAreRefusedWithTheirFault) {
  for (const TPatch& patch : kCompoundPatches) {
    std::vector<std::uint8_t> bytes = ReadFixture(patch.file);
    patch.apply(bytes);
    // Opening and reading are both inside the call, so it makes no difference to this test which
    // of the two steps finds the damage.
    EXPECT_EQ(ErrorOf([&] {
                auto workbook = TWorkbook::OpenBytes(bytes);
                ReadEverything(*workbook);
              }),
              patch.message)
        << patch.name;
  }
}

// A version-4 compound file (4096-byte sectors) made by hand: the FAT in
// sector 0, the directory in sector 1 with the root and a "Workbook"
// stream of `size` bytes starting at sector 2, which does not exist.
std::vector<std::uint8_t> HandMadeCompoundFile(std::uint64_t size) {
  constexpr std::size_t kBig = 4096;
  // Three blocks: the header filled up to 4096 bytes, the FAT and the directory. Sector 2 would
  // begin at 12288, exactly where the file ends.
  std::vector<std::uint8_t> bytes(3 * kBig, 0);
  const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(signature), std::end(signature), bytes.begin());
  Put16(bytes, 24, 0x3E);
  Put16(bytes, 26, 4);
  Put16(bytes, 28, 0xFFFE);
  Put16(bytes, 30, 12);
  Put16(bytes, 32, 6);
  Put32(bytes, 44, 1);            // FAT sectors
  Put32(bytes, 48, 1);            // directory start
  Put32(bytes, 56, 4096);         // mini stream cutoff
  Put32(bytes, 60, 0xFFFFFFFE);   // no mini FAT
  Put32(bytes, 68, 0xFFFFFFFE);   // no DIFAT sector
  for (std::size_t i = 0; i < 109; ++i) Put32(bytes, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  const std::size_t fat = kBig;
  // All entries are marked free first; the three that are in use are written after this, since the
  // loop would overwrite them.
  for (std::size_t i = 0; i < kBig / 4; ++i) Put32(bytes, fat + 4 * i, 0xFFFFFFFF);
  Put32(bytes, fat, 0xFFFFFFFD);      // sector 0 holds the FAT
  Put32(bytes, fat + 4, 0xFFFFFFFE);  // the directory is one sector
  // Sector 2 ends its own chain at once, so the chain is well formed and the size of the stream is
  // what has to be refused.
  Put32(bytes, fat + 8, 0xFFFFFFFE);
  // Writes one 128-byte directory entry into sector 1. The name's length is stored in bytes and
  // includes the final zero character, so "Workbook" gives 2 * (8 + 1) = 18. Both sibling links
  // are set to none, which leaves the child link of the root as the way to the stream.
  const auto entry = [&](std::size_t index, std::u16string_view name, std::uint8_t type, std::uint32_t child,
                         std::uint32_t start, std::uint64_t entry_size) {
    const std::size_t at = 2 * kBig + index * 128;
    for (std::size_t i = 0; i < name.size(); ++i) Put16(bytes, at + 2 * i, name[i]);
    Put16(bytes, at + 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    bytes.at(at + 66) = type;
    Put32(bytes, at + 68, 0xFFFFFFFF);
    Put32(bytes, at + 72, 0xFFFFFFFF);
    Put32(bytes, at + 76, child);
    Put32(bytes, at + 116, start);
    // The size is split into two halves, low one first; sizes of 2^32 and above need the upper
    // half.
    Put32(bytes, at + 120, static_cast<std::uint32_t>(entry_size));
    Put32(bytes, at + 124, static_cast<std::uint32_t>(entry_size >> 32));
  };
  entry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
  entry(1, u"Workbook", 2, 0xFFFFFFFF, 2, size);
  return bytes;
}

// A stream size near 2^64 once wrapped the count of its sectors to none and
// then escaped as the library's "vector::reserve".
TEST_F(WorkbookXlsTest, AStreamSizeNoFileCanHoldIsRefusedAsDamaged) {
  // Rounding up to sectors adds 4095. For the first size, 2^64 - 16, the sum wraps to 4079, which
  // is 0 sectors; 2^64 - 4095 wraps to exactly 0 and is the smallest size that wraps. The other
  // two do not wrap, but exceed the 12288 bytes of the file, so they count as truncated and not as
  // damaged.
  const struct {
    std::uint64_t size;
    TWorkbookErrorKind kind;
    const char* message;
  } cases[] = {
      {0xFFFFFFFFFFFFFFF0u, TWorkbookErrorKind::kDamaged,
       "The workbook file is damaged: a stream's size 18446744073709551600 is larger than any compound file holds"},
      {0xFFFFFFFFFFFFF001u, TWorkbookErrorKind::kDamaged,
       "The workbook file is damaged: a stream's size 18446744073709547521 is larger than any compound file holds"},
      {std::uint64_t{1} << 40, TWorkbookErrorKind::kTruncated,
       "The workbook file is damaged: a stream is larger than the file"},
      {50000, TWorkbookErrorKind::kTruncated, "The workbook file is damaged: a stream is larger than the file"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = HandMadeCompoundFile(c.size);
    try {
      TWorkbook::OpenBytes(bytes);
      ADD_FAILURE() << c.size;
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Kind(), c.kind) << c.size;
      EXPECT_STREQ(error.what(), c.message) << c.size;
    }
  }
}

// The application says in its own words which failure it was: each has its
// kind.
TEST_F(WorkbookXlsTest, EachFailureHasItsKind) {
  using K = TWorkbookErrorKind;
  // Takes the bytes by value, so shortening them leaves the caller's fixture as it was.
  const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  // Seven bytes, fewer than the eight of the compound file signature: so short a file must still
  // count as no workbook, not as a truncated one.
  const std::vector<std::uint8_t> text = {'6', '0', '1', '0', ';', '1', '2'};
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    TWorkbookErrorKind kind;
  } cases[] = {
      {"encrypted", ReadFixture("encrypted.xls"), K::kPasswordProtected},
      {"encrypted package", ReadFixture("encrypted_ooxml.xls"), K::kPasswordProtected},
      {"text", text, K::kNotAWorkbook},
      {"no workbook stream", ReadFixture("no_workbook.xls"), K::kNotAWorkbook},
      {"header cut", cut(ReadFixture("biff8.xls"), 511), K::kTruncated},
      {"last sector cut", cut(ReadFixture("biff8.xls"), ReadFixture("biff8.xls").size() - 1), K::kTruncated},
      {"large file cut", cut(ReadFixture("large.xls"), ReadFixture("large.xls").size() / 2), K::kTruncated},
      {"BIFF4", ReadFixture("biff4.xls"), K::kUnsupportedVersion},
      {"byte order", [] { auto b = ReadFixture("biff8.xls"); Put16(b, 28, 0xFEFF); return b; }(), K::kDamaged},
  };
  for (const auto& c : cases) {
    try {
      auto workbook = TWorkbook::OpenBytes(c.bytes);
      ReadEverything(*workbook);
      ADD_FAILURE() << c.name;
    } catch (const EWorkbookError& error) {
      EXPECT_EQ(error.Kind(), c.kind) << c.name << ": " << error.what();
    }
  }
  // A missing file has no bytes to put in the table, so this kind is checked through Open with a
  // path.
  try {
    TWorkbook::Open(kFixtures + "missing.xls");
    ADD_FAILURE();
  } catch (const EWorkbookError& error) {
    EXPECT_EQ(error.Kind(), K::kCannotRead);
  }
}

// ---- Damaged records ------------------------------------------------------------

// The stream of a mini-stream fixture lies in one piece in the file; this
// finds its records by walking them from the globals' BOF.
struct TRecordAt {
  std::size_t header;  // offset of the type
  std::size_t size;    // of the data
};

// Finds the record of the given type, with nth counted from 0 over the whole stream, so the EOF
// records of the globals and of all sheets share one count. The eight bytes searched for are a BOF
// header of size 16, then version 0x0600 and the globals' kind. The walk steps by each record's
// own size, so it must run before a patch changes one.
TRecordAt FindRecord(const std::vector<std::uint8_t>& bytes, std::uint16_t type, int nth) {
  const std::uint8_t globals_bof[] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00};
  auto pos = static_cast<std::size_t>(
      std::search(bytes.begin(), bytes.end(), std::begin(globals_bof), std::end(globals_bof)) - bytes.begin());
  while (pos + 4 <= bytes.size()) {
    const std::uint16_t found = static_cast<std::uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    const std::size_t size = static_cast<std::size_t>(bytes[pos + 2] | bytes[pos + 3] << 8);
    // The count goes down only when the type matches, because && skips its right side otherwise.
    if (found == type && nth-- == 0) return {pos, size};
    pos += 4 + size;
  }
  ADD_FAILURE() << "no record " << type;
  return {0, 0};
}

struct TRecordPatch {
  const char* name;
  std::uint16_t type;
  int nth;
  void (*apply)(std::vector<std::uint8_t>& bytes, TRecordAt record);
  const char* message;
};

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kLabelSst = 0x00FD, kBoundSheet = 0x0085;
constexpr std::uint16_t kNumber = 0x0203, kFormula = 0x0006, kSst = 0x00FC, kMergedCells = 0x00E5;
constexpr std::uint16_t kMulRk = 0x00BD, kXf = 0x00E0, kRk = 0x027E, kBoolErr = 0x0205;

// In a cell record, header + 4 is the row and header + 4 + 6 the first byte after row, column and
// format index. The "short" rows change the size field and move no data: a NUMBER needs 6 + 8 = 14
// bytes, so 13 is one too few. The size has to be checked before the value is read, or bytes of
// the next record would be taken for it.
const TRecordPatch kRecordPatches[] = {
    {"unknown BIFF version", kBof, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 4, 0x0700); },
     "The workbook's BIFF version 1792 is not supported"},
    {"no globals", kBof, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 6, 0x0010); },
     "The workbook file is damaged: the workbook globals are missing"},
    {"globals without end", kEof, 0, [](auto& b, TRecordAt r) { Put16(b, r.header, 0x0001); },
     "The workbook file is damaged: the workbook globals have no end"},
    {"record past the stream", kEof, 4, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 0xFFFF); },
     "The workbook file is damaged: a record runs past the end of the stream"},
    {"last sheet without end", kEof, 4, [](auto& b, TRecordAt r) { Put16(b, r.header, 0x0001); },
     "The workbook file is damaged: a sheet has no end"},
    {"sheet offset beyond the stream", kBoundSheet, 0, [](auto& b, TRecordAt r) { Put32(b, r.header + 4, 0x7FFFFF00); },
     "The workbook file is damaged: a sheet does not begin with a BOF record"},
    {"shared string index", kLabelSst, 0, [](auto& b, TRecordAt r) { Put32(b, r.header + 4 + 6, 10); },
     "The workbook file is damaged: a cell names a shared string that does not exist"},
    {"shared string longer than its records", kSst, 0,
     [](auto& b, TRecordAt) {
       // The last string, "After", ends the last CONTINUE record.
       const std::uint8_t after[] = {0x05, 0x00, 0x00, 'A', 'f', 't', 'e', 'r'};
       const auto at = std::search(b.begin(), b.end(), std::begin(after), std::end(after));
       ASSERT_NE(at, b.end());
       // The two bytes before the flag are the string's length in characters. Claiming 100 with
       // five left, and no further CONTINUE record, runs past the end.
       Put16(b, static_cast<std::size_t>(at - b.begin()), 100);
     },
     "The workbook file is damaged: a string runs past its record"},
    {"short XF", kXf, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 3); },
     "The workbook file is damaged: an XF record is too short"},
    {"short cell", kNumber, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 4); },
     "The workbook file is damaged: a cell record is too short"},
    {"short NUMBER", kNumber, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 13); },
     "The workbook file is damaged: a NUMBER record is too short"},
    {"short RK", kRk, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 9); },
     "The workbook file is damaged: an RK record is too short"},
    {"short LABELSST", kLabelSst, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 9); },
     "The workbook file is damaged: a LABELSST record is too short"},
    {"short BOOLERR", kBoolErr, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 7); },
     "The workbook file is damaged: a BOOLERR record is too short"},
    {"short FORMULA", kFormula, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, 13); },
     "The workbook file is damaged: a FORMULA record is too short"},
    {"MULRK size", kMulRk, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 2, static_cast<std::uint16_t>(r.size - 1)); },
     "The workbook file is damaged: a MULRK record has a bad size"},
    {"formula result type", kFormula, 1, [](auto& b, TRecordAt r) { b.at(r.header + 4 + 6) = 9; },
     "The workbook file is damaged: a formula result has an unknown type"},
    {"merged areas beyond the record", kMergedCells, 0, [](auto& b, TRecordAt r) { Put16(b, r.header + 4, 2); },
     "The workbook file is damaged: a MERGEDCELLS record is too short"},
};

TEST_F(WorkbookXlsTest, DamagedRecordsAreRefusedWithTheirFault) {
  for (const TRecordPatch& patch : kRecordPatches) {
    std::vector<std::uint8_t> bytes = ReadFixture("biff8.xls");
    // Each patch starts from a fresh copy of the fixture, so the record is located in undamaged
    // bytes and the rows do not affect one another.
    patch.apply(bytes, FindRecord(bytes, patch.type, patch.nth));
    EXPECT_EQ(ErrorOf([&] {
                auto workbook = TWorkbook::OpenBytes(bytes);
                ReadEverything(*workbook);
              }),
              patch.message)
        << patch.name;
  }
}

TEST_F(WorkbookXlsTest, ADamagedSheetLeavesTheOtherSheetsReadable) {
  std::vector<std::uint8_t> bytes = ReadFixture("biff8.xls");
  const TRecordAt record = FindRecord(bytes, kLabelSst, 0);
  // Skips the record header and the cell's row, column and format index to reach its shared string
  // index.
  Put32(bytes, record.header + 4 + 6, 1000);
  // Opening succeeds although the first sheet is damaged, because the bad index is noticed only
  // when that sheet is parsed.
  auto workbook = TWorkbook::OpenBytes(bytes);
  EXPECT_THROW(workbook->Sheet(0), EWorkbookError);
  EXPECT_THROW(workbook->Sheet(0), EWorkbookError);  // again, not half-read
  EXPECT_EQ(workbook->Sheet(1).CellText("A1"), "After");
}

// ---- Truncated and changed copies -----------------------------------------------

const char* const kFuzzFixtures[] = {"biff8.xls", "biff8_1904.xls", "biff5.xls", "biff8_v4.xls", "large.xls"};

TEST_F(WorkbookXlsTest, TruncatedFilesGiveAnErrorOrWhatTheyStillHold) {
  for (const char* name : kFuzzFixtures) {
    const std::vector<std::uint8_t> whole = ReadFixture(name);
    // Gives about 400 cuts for a large file; the lower bound of 1 keeps the loop moving for a file
    // of fewer than 400 bytes.
    const std::size_t step = std::max<std::size_t>(1, whole.size() / 400);
    // Below 600 bytes every length is tried, which covers each cut within the 512-byte header and
    // the start of the first sector.
    for (std::size_t size = 0; size < whole.size(); size += size < 600 ? 1 : step) {
      std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      // There is nothing to compare: a shortened file may still open. The test fails if another
      // type of exception escapes or the program crashes.
      try {
        auto workbook = TWorkbook::OpenBytes(bytes);
        ReadEverything(*workbook);
      } catch (const EWorkbookError&) {
      }
    }
  }
}

TEST_F(WorkbookXlsTest, ChangedBytesGiveAnErrorOrAResult) {
  // The fixed seed makes each run change the same bytes, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (const char* name : kFuzzFixtures) {
    const std::vector<std::uint8_t> whole = ReadFixture(name);
    // Large fixtures take longer to copy and parse, so they get a tenth of the rounds.
    const int rounds = whole.size() > 50000 ? 150 : 1500;
    int opened = 0;
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::uint8_t> bytes = whole;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int change = 0; change < changes; ++change) {
        const std::size_t at = random() % bytes.size();
        // Small values and all-ones make sizes, counts and sector numbers
        // that are out of range more often than random bytes do.
        const std::uint8_t values[] = {0x00, 0xFF, 0x01, 0x7F, 0x80, static_cast<std::uint8_t>(random())};
        // One of the six values is a random byte, so about five in six changes write one of the
        // fixed values. A byte may also be given the value it already has.
        bytes[at] = values[random() % std::size(values)];
      }
      try {
        auto workbook = TWorkbook::OpenBytes(bytes);
        ReadEverything(*workbook);
        // Counted only after every sheet has been read, so a file that opens but fails in a sheet
        // does not count.
        ++opened;
      } catch (const EWorkbookError&) {
      }
    }
    EXPECT_GT(opened, 0) << name;  // the changes must not all hit the header
  }
}

}  // namespace
