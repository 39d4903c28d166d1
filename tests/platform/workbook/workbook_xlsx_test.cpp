// The ".xlsx" reader on workbooks that libxlsxwriter writes and on packages
// put together here part by part (for what libxlsxwriter never writes:
// cells without addresses, error and date cells, prefixed names, escapes,
// damaged parts), and on truncated and randomly changed copies.
#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"

namespace {

// A folder of its own for a test's files, removed with everything in it.
class TTempFolder {
 public:
  // mkdtemp replaces the six X's in place with characters that make the name unique, so it needs
  // the writable buffer of the string and not a literal. The finished name is kept in path_ only
  // once the folder exists.
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "workbook_xlsx_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TTempFolder() {
    // The error_code overload does not report a failed removal by throwing, which a destructor
    // must not let out. A folder that cannot be removed is left behind and the test's result
    // stands.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Each object owns its folder, and a copy would remove it a second time while the first object
  // may still be using it.
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // Only builds the path and creates nothing; the caller writes the file.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, not an error, because the stream buffer is
// then at its end from the start.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs the callable and returns the text of the EWorkbookError it throws, or an empty string when
// it throws nothing. Exceptions of other types pass through and fail the test, so a comparison
// with a message also checks the type of the error.
template <typename Read>
std::string ErrorOf(Read read) {
  try {
    read();
  } catch (const EWorkbookError& error) {
    return error.what();
  }
  return "";
}

using TParts = std::map<std::string, std::string>;

// A zip archive of the parts, made in memory.
std::vector<std::uint8_t> Zip(const TParts& parts, std::int32_t method = ZIP_CM_DEFAULT) {
  zip_error_t error;
  zip_error_init(&error);
  // A source with no initial data acts as a growing memory buffer, and the archive is written into
  // it. ZIP_TRUNCATE on the next line makes libzip start an empty archive instead of looking for
  // one in the buffer.
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // zip_close gives up the archive's reference to the source. This second reference keeps the
  // buffer alive so the finished bytes can be read below, and zip_source_free releases it at the
  // end.
  zip_source_keep(source);
  // The map hands out the parts sorted by name, so the order of entries does not depend on the
  // order in which a test sets them. With the usual parts the sheet comes last.
  for (const auto& [name, content] : parts) {
    // The final 0 tells libzip not to free the data, and it is not copied either. It is read
    // during zip_close, so the parts must stay alive and unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = data == nullptr ? -1 : zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    // The method is ZIP_CM_DEFAULT unless a caller asks for another, such as ZIP_CM_STORE to keep
    // the bytes unpacked. A failure throws std::runtime_error, which ErrorOf does not catch, so it
    // cannot pass for an error of the reader.
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0) {
      throw std::runtime_error("zip_file_add failed");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_stat_t stat;
  // The size is known only after zip_close has written the archive, and the source has to be
  // opened before it can be read.
  zip_source_open(source);
  zip_source_stat(source, &stat);
  std::vector<std::uint8_t> bytes(stat.size);
  zip_source_read(source, bytes.data(), bytes.size());
  zip_source_close(source);
  zip_source_free(source);
  zip_error_fini(&error);
  return bytes;
}

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the r:id attributes in the workbook part, and, with a slash
// and a kind added, as the Type of a relationship.
constexpr char kRelationshipTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The values are pasted in without escaping, so callers must pass text that is already valid
// inside an XML attribute.
std::string Relationship(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipTypes + "/" + type + "\" Target=\"" + target +
         "\"/>";
}

std::string Relationships(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// The second argument is placed after the closed sheetData but still inside the worksheet element,
// where merged ranges and extension lists belong. Neither argument is escaped, so tests can pass
// markup freely.
std::string Worksheet(const std::string& sheet_data, const std::string& after = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"") + kMain +
         "\"><sheetData>" + sheet_data + "</sheetData>" + after + "</worksheet>";
}

// A package of one sheet "Лист" with three shared strings and four cell
// formats: 0 General, 1 custom date, 2 built-in date 14, 3 custom number.
TParts HandMadeParts(const std::string& sheet_data) {
  // The parts form a chain: the package relationships name the workbook part, its sheet entry
  // carries rId1, and the workbook's own relationships turn rId1 into the sheet part. Tests change
  // or erase single links of this chain.
  TParts parts;
  parts["[Content_Types].xml"] = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  parts["_rels/.rels"] = Relationships(Relationship("rId1", "officeDocument", "xl/workbook.xml"));
  parts["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
                             "\"><workbookPr/><sheets><sheet name=\"Лист\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "</sheets></workbook>";
  parts["xl/_rels/workbook.xml.rels"] =
      Relationships(Relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                    Relationship("rId2", "sharedStrings", "sharedStrings.xml") +
                    Relationship("rId3", "styles", "styles.xml"));
  // Cells name these strings by position: 0 is "Сметка", 1 is "-", 2 is "  6010" with its two
  // leading spaces, which the reader must keep. Index 3 is the first that does not exist.
  parts["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + kMain +
                                  "\" count=\"3\" uniqueCount=\"3\"><si><t>Сметка</t></si><si><t>-</t></si>"
                                  "<si><t xml:space=\"preserve\">  6010</t></si></sst>";
  // A cell's s attribute counts the xf elements of cellXfs only. The one in cellStyleXfs stands
  // before them with date format 14; if it were counted too, every index would shift by one, s="1"
  // would mean General and cells without a style would turn into dates.
  parts["xl/styles.xml"] = std::string("<styleSheet xmlns=\"") + kMain +
                           "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy;@\"/>"
                           "<numFmt numFmtId=\"165\" formatCode=\"0.00\\ \\л\\в\"/></numFmts>"
                           "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
                           "<cellXfs count=\"4\"><xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"164\" xfId=\"0\">"
                           "<alignment horizontal=\"left\"/></xf><xf numFmtId=\"14\" xfId=\"0\"/>"
                           "<xf numFmtId=\"165\" xfId=\"0\"/></cellXfs></styleSheet>";
  parts["xl/worksheets/sheet1.xml"] = Worksheet(sheet_data);
  return parts;
}

struct TCellCase {
  const char* address;
  std::string text;
  TCellKind kind;
};

// Uses EXPECT and not ASSERT, so one wrong cell does not hide the others; the address in the
// message tells which one failed.
void ExpectCells(const TWorksheet& sheet, const std::vector<TCellCase>& cases) {
  for (const TCellCase& c : cases) {
    const TWorkbookCell cell = sheet.Cell(c.address);
    EXPECT_EQ(cell.Text(), c.text) << c.address;
    EXPECT_EQ(cell.kind, c.kind) << c.address;
  }
}

class WorkbookXlsxTest : public ::testing::Test {
 protected:
  // Puts back the settings as they were when the fixture was built, so a change made within one
  // test does not reach the next. The expected texts, such as "-1234,56" with its decimal comma,
  // depend on these settings.
  ~WorkbookXlsxTest() override { FormatSettings() = saved_; }

  TFormatSettings saved_ = FormatSettings();
  // Destroyed with the fixture after the test body, so files made through it stay readable for the
  // whole test.
  TTempFolder folder_;
};

// ---- Workbooks libxlsxwriter writes --------------------------------------------

// Writes the cells the reader is checked against: a trial balance with
// totals, negative amounts, blanks, "-", dates and merged cells.
void WriteTrialBalance(lxw_workbook* workbook) {
  // The library counts rows and columns from 0, while the expected cells use addresses: (1, 1) is
  // B2. Rows are written from top to bottom because constant memory mode flushes a row as soon as
  // a later one begins, after which it can no longer be added to.
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Оборотна ведомост");
  // This sheet stays empty and has a name that looks like a cell address. The test finds it as
  // "B3" and expects 0 as its last row.
  workbook_add_worksheet(workbook, "b3");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd.mm.yyyy");
  lxw_format* built_in_date = workbook_add_format(workbook);
  // A built-in format is known by its number alone and has no format code in the file, unlike the
  // custom one above, so the reader must know for itself that 14 is a date.
  format_set_num_format_index(built_in_date, 14);
  lxw_format* money = workbook_add_format(workbook);
  // The currency text and the digit grouping do not show in what the reader gives: -1234.56 in
  // this format is expected as "-1234,56". The format matters only in that it must not be taken
  // for a date.
  format_set_num_format(money, "#,##0.00\" лв.\"");
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);

  worksheet_write_string(sheet, 0, 0, "Сметка", nullptr);
  worksheet_write_number(sheet, 1, 0, 6010, nullptr);
  worksheet_write_number(sheet, 1, 1, -1234.56, money);
  worksheet_write_string(sheet, 1, 2, "-", nullptr);
  // libxlsxwriter drops a blank cell that has no format, so the format is what puts an element
  // without a value into the file. D2 must still read as empty.
  worksheet_write_blank(sheet, 1, 3, money);
  // The library does not calculate formulas; it stores the result passed here, and that stored
  // value is what the reader is expected to return.
  worksheet_write_formula_num(sheet, 2, 1, "=SUM(B2:B2)", nullptr, -1234.56);
  worksheet_write_formula_str(sheet, 2, 2, "=\"Об\"&\"що\"", nullptr, "Общо");
  worksheet_write_boolean(sheet, 3, 0, 1, nullptr);
  worksheet_write_boolean(sheet, 3, 1, 0, nullptr);
  lxw_datetime day = {2024, 1, 31, 0, 0, 0};
  worksheet_write_datetime(sheet, 4, 0, &day, date);
  worksheet_write_datetime(sheet, 4, 1, &day, built_in_date);
  // With a time of day the expected text becomes "29.02.2024 12:30:00", while the two dates at
  // midnight above give the day alone.
  lxw_datetime noon = {2024, 2, 29, 12, 30, 0};
  worksheet_write_datetime(sheet, 4, 2, &noon, date);
  // 45322 is the serial number of 31.01.2024, the same value as in A5 and B5. Under a number
  // format it must stay "45322", so the format decides and not the size of the number.
  worksheet_write_number(sheet, 4, 3, 45322, money);
  worksheet_write_number(sheet, 5, 0, 0.004, nullptr);
  worksheet_write_number(sheet, 5, 1, 0.006, nullptr);
  // The sum is 0.30000000000000004 as a double, yet the cell must read "0,3".
  worksheet_write_number(sheet, 5, 2, 0.1 + 0.2, nullptr);
  worksheet_write_number(sheet, 5, 3, 1e15, nullptr);
  worksheet_write_number(sheet, 5, 4, 123456789012.25, nullptr);
  worksheet_write_string(sheet, 6, 0, "  6010", nullptr);
  // The literal is split because a hex escape takes every hex digit that follows, and "\x01b"
  // would be a single character. XML 1.0 cannot hold the character 1 directly, so it travels as an
  // _x0001_ escape that the reader has to decode.
  worksheet_write_string(sheet, 6, 1, "a\x01" "b", nullptr);
  // Covers A8 to B9. The text belongs to A8, the top left cell, and B8 and A9 are expected empty.
  worksheet_merge_range(sheet, 7, 0, 8, 1, "Обединени", nullptr);
  lxw_rich_string_tuple first = {bold, const_cast<char*>("Rich ")};
  lxw_rich_string_tuple second = {nullptr, const_cast<char*>("текст")};
  // The library takes the fragments as an array of pointers ended by nullptr. The reader must join
  // them into the single text "Rich текст" and drop the bold format.
  lxw_rich_string_tuple* fragments[] = {&first, &second, nullptr};
  worksheet_write_rich_string(sheet, 9, 0, fragments, nullptr);
  // The last cell of the grid, XFD1048576. It checks the limits of addresses and also makes the
  // sheet's extent huge although it holds few cells, which is why ReadEverything limits its loops.
  worksheet_write_number(sheet, 1048575, 16383, 42, nullptr);
}

// Dates keep the kind kNumber and differ only in their text. Z100 is never written, so it checks
// that a cell within the sheet's extent but absent from the file reads as empty.
const std::vector<TCellCase> kTrialBalanceCells = {
    {"A1", "Сметка", TCellKind::kText},
    {"A2", "6010", TCellKind::kNumber},
    {"B2", "-1234,56", TCellKind::kNumber},
    {"C2", "-", TCellKind::kText},
    {"D2", "", TCellKind::kEmpty},
    {"B3", "-1234,56", TCellKind::kNumber},
    {"C3", "Общо", TCellKind::kText},
    {"A4", "True", TCellKind::kBoolean},
    {"B4", "False", TCellKind::kBoolean},
    {"A5", "31.01.2024", TCellKind::kNumber},
    {"B5", "31.01.2024", TCellKind::kNumber},
    {"C5", "29.02.2024 12:30:00", TCellKind::kNumber},
    {"D5", "45322", TCellKind::kNumber},
    {"A6", "0,004", TCellKind::kNumber},
    {"B6", "0,006", TCellKind::kNumber},
    {"C6", "0,3", TCellKind::kNumber},
    {"D6", "1E15", TCellKind::kNumber},
    {"E6", "123456789012,25", TCellKind::kNumber},
    {"A7", "  6010", TCellKind::kText},
    {"B7", "a\x01" "b", TCellKind::kText},
    {"A8", "Обединени", TCellKind::kText},
    {"B8", "", TCellKind::kEmpty},
    {"A9", "", TCellKind::kEmpty},
    {"A10", "Rich текст", TCellKind::kText},
    {"XFD1048576", "42", TCellKind::kNumber},
    {"Z100", "", TCellKind::kEmpty},
};

TEST_F(WorkbookXlsxTest, WorkbooksOfLibxlsxwriterReadAsTheSpreadsheetGivesThem) {
  // Shared strings in the usual mode, inline strings in constant memory mode.
  for (const std::uint8_t constant_memory : {0, 1}) {
    // Each mode gets a file of its own, so the second round cannot read what the first one wrote.
    const std::string path = folder_.File("trial" + std::to_string(constant_memory) + ".xlsx");
    lxw_workbook_options options = {constant_memory, nullptr, 0};
    lxw_workbook* writer = workbook_new_opt(path.c_str(), &options);
    WriteTrialBalance(writer);
    // Closing is what writes the file and frees the writer, so it must succeed before the file is
    // opened below, and the writer's pointers are invalid afterwards.
    ASSERT_EQ(workbook_close(writer), LXW_NO_ERROR);

    auto workbook = TWorkbook::Open(path);
    EXPECT_EQ(workbook->Format(), TWorkbookFormat::kXlsx);
    ASSERT_EQ(workbook->SheetCount(), 2);
    EXPECT_EQ(workbook->SheetName(0), "Оборотна ведомост");
    // Names are matched without regard to case, Cyrillic letters included. The result is the index
    // of the sheet, or -1 when there is none.
    EXPECT_EQ(workbook->FindSheet("ОБОРОТНА ВЕДОМОСТ"), 0);
    EXPECT_EQ(workbook->FindSheet("оборотна ведомост"), 0);
    EXPECT_EQ(workbook->FindSheet("B3"), 1);
    EXPECT_EQ(workbook->FindSheet("B4"), -1);
    const TWorksheet* sheet = workbook->FindSheetByName("оборотна ВЕДОМОСТ");
    ASSERT_NE(sheet, nullptr);
    SCOPED_TRACE(constant_memory ? "inline strings" : "shared strings");
    ExpectCells(*sheet, kTrialBalanceCells);
    // The stored serial must equal the date value that EncodeDate gives, so callers can use the
    // number of a date cell without converting it.
    EXPECT_EQ(sheet->Cell("A5").number, EncodeDate(2024, 1, 31));
    EXPECT_EQ(workbook->Sheet(1).LastRow(), 0);
  }
}

TEST_F(WorkbookXlsxTest, TheFormatIsToldByTheBytesNotTheName) {
  const std::string path = folder_.File("named like an old workbook.xls");
  lxw_workbook* writer = workbook_new(path.c_str());
  // Without a name the library calls the first sheet "Sheet1"; the lookup below relies on that and
  // on ignoring case.
  worksheet_write_number(workbook_add_worksheet(writer, nullptr), 0, 0, 7, nullptr);
  ASSERT_EQ(workbook_close(writer), LXW_NO_ERROR);
  auto workbook = TWorkbook::Open(path);
  EXPECT_EQ(workbook->Format(), TWorkbookFormat::kXlsx);
  EXPECT_EQ(workbook->FindSheetByName("sheet1")->CellText("A1"), "7");
}

TEST_F(WorkbookXlsxTest, TenThousandRowsOfSixAmountsRead) {
  const std::string path = folder_.File("large.xlsx");
  lxw_workbook* writer = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(writer, "Ведомост");
  constexpr int kRows = 10000;
  for (int row = 0; row < kRows; ++row) {
    worksheet_write_string(sheet, row, 0, std::to_string(1000 + row).c_str(), nullptr);
    for (int column = 1; column <= 6; ++column) {
      // The amounts are multiples of a quarter, which a double holds exactly, so the texts can be
      // compared with FloatToStr of the same expression without rounding differences.
      worksheet_write_number(sheet, row, column, row * 0.25 - column, nullptr);
    }
  }
  ASSERT_EQ(workbook_close(writer), LXW_NO_ERROR);
  auto workbook = TWorkbook::Open(path);
  const TWorksheet* read = workbook->FindSheetByName("ВЕДОМОСТ");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->LastRow(), kRows);
  // Reading counts from 1 while writing counted from 0: row 1 holds 1000, hence 999 + row, and the
  // amount of column 1 is found in column 2. ASSERT ends the test at the first mismatch instead of
  // reporting up to 70,000 cells.
  for (int row = 1; row <= kRows; ++row) {
    ASSERT_EQ(read->CellText(row, 1), std::to_string(999 + row));
    for (int column = 1; column <= 6; ++column) {
      ASSERT_EQ(read->CellText(row, column + 1), FloatToStr((row - 1) * 0.25 - column)) << row;
    }
  }
}

// ---- Packages made part by part ------------------------------------------------

TEST_F(WorkbookXlsxTest, CellsWithoutAddressFollowTheCellBefore) {
  // A cell without r goes one column to the right of the cell before, and a row without r goes one
  // below the row before. After E1 comes F1, not C1; the empty c element in row 3 still takes up
  // B3, so 33 lands in C3; the row after row 3 is row 4, where C4 follows the given B4.
  const TParts parts = HandMadeParts(
      "<row><c><v>1</v></c><c t=\"s\"><v>0</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
      "<row r=\"3\"><c><v>31</v></c><c/><c><v>33</v></c></row>"
      "<row><c r=\"B4\" t=\"b\"><v>1</v></c><c><v>44</v></c></row>"
      "<row><c><v>51</v></c></row>");
  auto workbook = TWorkbook::OpenBytes(Zip(parts));
  ExpectCells(workbook->Sheet(0), {
                                      {"A1", "1", TCellKind::kNumber},
                                      {"B1", "Сметка", TCellKind::kText},
                                      {"C1", "", TCellKind::kEmpty},
                                      {"E1", "5", TCellKind::kNumber},
                                      {"F1", "6", TCellKind::kNumber},
                                      {"A3", "31", TCellKind::kNumber},
                                      {"B3", "", TCellKind::kEmpty},
                                      {"C3", "33", TCellKind::kNumber},
                                      {"B4", "True", TCellKind::kBoolean},
                                      {"C4", "44", TCellKind::kNumber},
                                      {"A5", "51", TCellKind::kNumber},
                                  });
}

TEST_F(WorkbookXlsxTest, ElementsOutsideTheSheetDataAreNoCells) {
  TParts parts = HandMadeParts("");
  // The extension list repeats row and c elements. If the reader took them regardless of where
  // they stand, A1 would become 9 and B1 would appear with 8.
  parts["xl/worksheets/sheet1.xml"] =
      Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                "<extLst><ext uri=\"{0}\"><row r=\"1\"><c r=\"A1\"><v>9</v></c><c r=\"B1\"><v>8</v></c></row>"
                "</ext></extLst>");
  auto workbook = TWorkbook::OpenBytes(Zip(parts));
  ExpectCells(workbook->Sheet(0), {{"A1", "1", TCellKind::kNumber}, {"B1", "", TCellKind::kEmpty}});
}

TEST_F(WorkbookXlsxTest, EveryCellTypeGivesItsValueText) {
  // Some cells differ only slightly: D1 has a formula whose result is an empty string and is text,
  // while G2 has a formula with no stored result and is empty. In F1 the two runs are joined and
  // the phonetic text is left out. The index in I2 has spaces around it and must still find string
  // 1.
  const TParts parts = HandMadeParts(
      "<row r=\"1\">"
      "<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
      "<c r=\"B1\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"C1\" t=\"str\"><f>\"Об\"&amp;\"що\"</f><v>Общо</v></c>"
      "<c r=\"D1\" t=\"str\"><f>\"\"</f><v></v></c>"
      "<c r=\"E1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
      "<c r=\"F1\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> b</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></is></c>"
      "<c r=\"G1\" t=\"d\"><v>2024-01-31T12:00:00</v></c>"
      "<c r=\"H1\" t=\"d\"><v>2024-01-31</v></c>"
      "<c r=\"I1\" t=\"n\"><v>-1.5E-3</v></c>"
      "<c r=\"J1\" t=\"b\"><v>0</v></c>"
      "</row><row r=\"2\">"
      "<c r=\"A2\" s=\"1\"><v>45322</v></c>"
      "<c r=\"B2\" s=\"2\"><v>45322.75</v></c>"
      "<c r=\"C2\" s=\"3\"><v>45322</v></c>"
      "<c r=\"D2\" s=\"9\"><v>45322</v></c>"
      "<c r=\"E2\" s=\"1\"><v>-3</v></c>"
      "<c r=\"F2\" s=\"1\"/>"
      "<c r=\"G2\"><f>SUM(A1:A2)</f></c>"
      "<c r=\"H2\" t=\"s\"><v>2</v></c>"
      "<c r=\"I2\" t=\"s\"><v> 1 </v></c>"
      "</row>");
  auto workbook = TWorkbook::OpenBytes(Zip(parts));
  const TWorksheet& sheet = workbook->Sheet(0);
  // The time comes from the fraction of the serial: 45322.75 is three quarters into 31.01.2024,
  // thus 18:00:00. Style 9 in D2 lies beyond the four cell formats and is treated as a plain
  // number, not as damage.
  ExpectCells(sheet, {
                         {"A1", "#DIV/0!", TCellKind::kError},
                         {"B1", "#N/A", TCellKind::kError},
                         {"C1", "Общо", TCellKind::kText},
                         {"D1", "", TCellKind::kText},
                         {"E1", "inline", TCellKind::kText},
                         {"F1", "a b", TCellKind::kText},
                         {"G1", "31.01.2024 12:00:00", TCellKind::kNumber},
                         {"H1", "31.01.2024", TCellKind::kNumber},
                         {"I1", "-0,0015", TCellKind::kNumber},
                         {"J1", "False", TCellKind::kBoolean},
                         {"A2", "31.01.2024", TCellKind::kNumber},           // custom date format
                         {"B2", "31.01.2024 18:00:00", TCellKind::kNumber},  // built-in 14
                         {"C2", "45322", TCellKind::kNumber},                // custom number format
                         {"D2", "45322", TCellKind::kNumber},                // no such cell format
                         {"E2", "-3", TCellKind::kNumber},                   // no date before 1900
                         {"F2", "", TCellKind::kEmpty},
                         {"G2", "", TCellKind::kEmpty},                      // formula without a result
                         {"H2", "  6010", TCellKind::kText},
                         {"I2", "-", TCellKind::kText},
                     });
  // An error cell carries its numeric code beside its text, here 0x07 for #DIV/0! and 0x2A for
  // #N/A.
  EXPECT_EQ(sheet.Cell("A1").number, 0x07);
  EXPECT_EQ(sheet.Cell("B1").number, 0x2A);
  EXPECT_TRUE(sheet.Cell("A2").is_date);
}

TEST_F(WorkbookXlsxTest, The1904DateSystemCountsFromItsOwnFirstDay) {
  // Serial 0 is 01.01.1904 in this system, which lies 1462 days after the start of the usual
  // count: 43860 + 1462 = 45322, which is 31.01.2024. The third cell has no date format and must
  // keep 43860, so the shift applies to dates alone.
  TParts parts = HandMadeParts("<row><c s=\"2\"><v>0</v></c><c s=\"1\"><v>43860</v></c><c><v>43860</v></c></row>");
  parts["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
                             "\"><workbookPr date1904=\"true\"/><sheets><sheet name=\"Лист\" sheetId=\"1\" "
                             "r:id=\"rId1\"/></sheets></workbook>";
  auto workbook = TWorkbook::OpenBytes(Zip(parts));
  ExpectCells(workbook->Sheet(0), {{"A1", "01.01.1904", TCellKind::kNumber},
                                   {"B1", "31.01.2024", TCellKind::kNumber},
                                   {"C1", "43860", TCellKind::kNumber}});
}

TEST_F(WorkbookXlsxTest, SharedStringsJoinRunsLeaveOutPhoneticsAndDecodeEscapes) {
  TParts parts = HandMadeParts(
      "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c>"
      "<c t=\"s\"><v>4</v></c><c t=\"s\"><v>5</v></c><c t=\"s\"><v>6</v></c><c t=\"s\"><v>7</v></c></row>");
  // An escape is _x, four hex digits in either case, and an underscore; _x12_ and _xZZZZ_ do not
  // fit and stay as they are. Decoding happens once: _x005F_ gives an underscore, and the x0041_
  // after it is not read again as a letter. A surrogate pair joins into one character, and a lone
  // half becomes U+FFFD.
  parts["xl/sharedStrings.xml"] =
      std::string("<sst xmlns=\"") + kMain +
      "\"><si><r><rPr><b/></rPr><t>Оборотна</t></r><r><t xml:space=\"preserve\"> ведомост</t></r></si>"
      "<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh><phoneticPr fontId=\"1\"/></si>"
      "<si><t>line_x000D__x000A_break</t></si>"
      "<si><t>_x005F_x0041_ stays</t></si>"
      "<si><t>_xD83D__xDE00_ and _xD83D_ alone</t></si>"
      "<si><t>_x00e9_ and _x12_ and _xZZZZ_</t></si>"
      "<si><t/></si>"
      "<si><t>&lt;&amp;&gt;&#1046;</t></si></sst>";
  auto workbook = TWorkbook::OpenBytes(Zip(parts));
  ExpectCells(workbook->Sheet(0), {
                                      {"A1", "Оборотна ведомост", TCellKind::kText},
                                      {"B1", "漢字", TCellKind::kText},
                                      {"C1", "line\r\nbreak", TCellKind::kText},
                                      {"D1", "_x0041_ stays", TCellKind::kText},
                                      {"E1", "\xF0\x9F\x98\x80 and \xEF\xBF\xBD alone", TCellKind::kText},
                                      {"F1", "é and _x12_ and _xZZZZ_", TCellKind::kText},
                                      {"G1", "", TCellKind::kText},
                                      {"H1", "<&>Ж", TCellKind::kText},
                                  });
}

TEST_F(WorkbookXlsxTest, PrefixedNamesAbsoluteTargetsAndOtherSheetKindsRead) {
  TParts parts;
  // The leading slash makes the target count from the package root. The workbook part has an
  // unusual name here, so its relationships must be looked for under xl/_rels/book.xml.rels,
  // derived from that name.
  parts["_rels/.rels"] = Relationships(Relationship("rId1", "officeDocument", "/xl/book.xml"));
  parts["xl/book.xml"] =
      std::string("<x:workbook xmlns:x=\"") + kMain + "\" xmlns:rel=\"" + kRelationshipTypes +
      "\"><x:sheets><x:sheet name=\"Диаграма\" sheetId=\"3\" rel:id=\"rId9\"/>"
      "<x:sheet name=\"Втори\" sheetId=\"2\" rel:id=\"rId2\"/><x:sheet name=\"Първи\" sheetId=\"1\" rel:id=\"rId1\"/>"
      "</x:sheets></x:workbook>";
  // A relative target counts from the folder of the workbook part:
  // "./sheets/../worksheets/second%20sheet.xml" becomes "xl/worksheets/second sheet.xml" once the
  // dot steps are resolved and %20 is decoded. The chart sheet has no part in this package, so the
  // reader must leave it out without trying to open it.
  parts["xl/_rels/book.xml.rels"] =
      Relationships(Relationship("rId1", "worksheet", "/xl/worksheets/first.xml") +
                    Relationship("rId2", "worksheet", "./sheets/../worksheets/second%20sheet.xml") +
                    Relationship("rId9", "chartsheet", "chartsheets/sheet1.xml") +
                    "<Relationship Id=\"rId7\" Type=\"" + kRelationshipTypes +
                    "/hyperlink\" Target=\"http://example.invalid/\" TargetMode=\"External\"/>");
  parts["xl/worksheets/first.xml"] = std::string("<x:worksheet xmlns:x=\"") + kMain +
                                     "\"><x:sheetData><x:row x:r=\"2\"><x:c r=\"B2\"><x:v>12.5</x:v></x:c>"
                                     "</x:row></x:sheetData></x:worksheet>";
  parts["xl/worksheets/second sheet.xml"] = Worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>2</t></is></c></row>");
  auto workbook = TWorkbook::OpenBytes(Zip(parts));
  // Only the two worksheets count, in the order in which the workbook lists them and not by
  // sheetId or relationship id. Skipping the chart sheet also moves the indices, so "Втори" is 0.
  ASSERT_EQ(workbook->SheetCount(), 2);
  EXPECT_EQ(workbook->SheetName(0), "Втори");
  EXPECT_EQ(workbook->SheetName(1), "Първи");
  EXPECT_EQ(workbook->FindSheet("Диаграма"), -1);
  EXPECT_EQ(workbook->FindSheetByName("първи")->CellText("B2"), "12,5");
  EXPECT_EQ(workbook->FindSheetByName("ВТОРИ")->CellText("A1"), "2");
}

TEST_F(WorkbookXlsxTest, WithoutPackageRelationshipsTheUsualWorkbookPartReads) {
  TParts parts = HandMadeParts("<row><c><v>3</v></c></row>");
  // With no package relationships to follow, the reader has to fall back on xl/workbook.xml. The
  // shared strings are removed as well, and the workbook's relationships name neither them nor the
  // styles, so a sheet of plain numbers must read without either.
  parts.erase("_rels/.rels");
  parts.erase("xl/sharedStrings.xml");
  parts["xl/_rels/workbook.xml.rels"] = Relationships(Relationship("rId1", "worksheet", "worksheets/sheet1.xml"));
  auto workbook = TWorkbook::OpenBytes(Zip(parts));
  EXPECT_EQ(workbook->Sheet(0).CellText("A1"), "3");
}

TEST_F(WorkbookXlsxTest, MergedAwayCellsAreEmpty) {
  const TParts parts = HandMadeParts(
      "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c><c r=\"D2\"><v>3</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><v>4</v></c></row>");
  TParts merged = parts;
  // The merged range stands after the cells in the part, so it is known only once their values
  // have been met. Of B2:C3 just the top left cell keeps its value: the 2 in C2 and the 4 in B3
  // are dropped, while D2 lies outside and keeps 3.
  merged["xl/worksheets/sheet1.xml"] = Worksheet(
      "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c><c r=\"D2\"><v>3</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><v>4</v></c></row>",
      "<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>");
  auto workbook = TWorkbook::OpenBytes(Zip(merged));
  ExpectCells(workbook->Sheet(0), {{"B2", "1", TCellKind::kNumber},
                                   {"C2", "", TCellKind::kEmpty},
                                   {"D2", "3", TCellKind::kNumber},
                                   {"B3", "", TCellKind::kEmpty}});
}

// ---- Damaged packages -------------------------------------------------------------

struct TDamage {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; each
  // changes the parts it is given in place.
  void (*apply)(TParts& parts);
  // Compared as a whole, so any change in the reader's wording, or in the XML parser's words and
  // line number inside it, has to be made here too.
  const char* message;
};

void SetSheet(TParts& parts, const std::string& sheet_data) { parts["xl/worksheets/sheet1.xml"] = Worksheet(sheet_data); }

// Several cases sit just past a limit. Strings have indices 0 to 2, so 3 is refused. XFD is the
// last column and XFE the next. An empty row 1048576 is valid, but the row after it without a
// number would be 1048577; likewise the cell after XFD1 has no column left. The target "/" leaves
// an empty part name, which counts as having no part.
const TDamage kDamages[] = {
    {"no workbook part", [](TParts& p) { p.erase("xl/workbook.xml"); },
     "The file is not a workbook: the archive has no workbook part"},
    {"malformed sheet", [](TParts& p) { p["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData></worksheet>"; },
     "The workbook file is damaged: part xl/worksheets/sheet1.xml: mismatched tag at line 1"},
    {"malformed workbook", [](TParts& p) { p["xl/workbook.xml"] = "<workbook"; },
     "The workbook file is damaged: part xl/workbook.xml: unclosed token at line 1"},
    {"empty shared strings part", [](TParts& p) { p["xl/sharedStrings.xml"] = ""; },
     "The workbook file is damaged: part xl/sharedStrings.xml: no element found at line 1"},
    {"shared string index", [](TParts& p) { SetSheet(p, "<row><c t=\"s\"><v>3</v></c></row>"); },
     "The workbook file is damaged: a cell names a shared string that does not exist"},
    {"negative shared string index", [](TParts& p) { SetSheet(p, "<row><c t=\"s\"><v>-1</v></c></row>"); },
     "The workbook file is damaged: a cell names a shared string that does not exist"},
    {"number", [](TParts& p) { SetSheet(p, "<row><c><v>12,5</v></c></row>"); },
     "The workbook file is damaged: bad number '12,5'"},
    {"cell reference", [](TParts& p) { SetSheet(p, "<row><c r=\"A0\"><v>1</v></c></row>"); },
     "The workbook file is damaged: bad cell reference 'A0'"},
    {"cell beyond the grid", [](TParts& p) { SetSheet(p, "<row><c r=\"XFE1\"><v>1</v></c></row>"); },
     "The workbook file is damaged: bad cell reference 'XFE1'"},
    {"row number", [](TParts& p) { SetSheet(p, "<row r=\"0\"><c><v>1</v></c></row>"); },
     "The workbook file is damaged: bad row number"},
    {"row beyond the grid", [](TParts& p) { SetSheet(p, "<row r=\"1048576\"/><row><c><v>1</v></c></row>"); },
     "The workbook file is damaged: too many rows"},
    {"cells beyond the last column", [](TParts& p) { SetSheet(p, "<row><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>"); },
     "The workbook file is damaged: too many cells in a row"},
    {"style", [](TParts& p) { SetSheet(p, "<row><c s=\"x\"><v>1</v></c></row>"); },
     "The workbook file is damaged: bad cell style"},
    {"date", [](TParts& p) { SetSheet(p, "<row><c t=\"d\"><v>31.01.2024</v></c></row>"); },
     "The workbook file is damaged: bad date value"},
    {"merged range", [](TParts& p) { p["xl/worksheets/sheet1.xml"] = Worksheet("", "<mergeCells><mergeCell ref=\"A1:\"/></mergeCells>"); },
     "The workbook file is damaged: bad merged range 'A1:'"},
    {"sheet without part", [](TParts& p) { p["xl/_rels/workbook.xml.rels"] = Relationships(""); },
     "The workbook file is damaged: sheet \"Лист\" has no part"},
    {"sheet target empty",
     [](TParts& p) { p["xl/_rels/workbook.xml.rels"] = Relationships(Relationship("rId1", "worksheet", "/")); },
     "The workbook file is damaged: sheet \"Лист\" has no part"},
    {"sheet part missing", [](TParts& p) { p.erase("xl/worksheets/sheet1.xml"); },
     "The workbook file is damaged: part xl/worksheets/sheet1.xml is missing"},
    {"sheet without name",
     [](TParts& p) {
       // The sheet element has neither a name nor an r:id, so the r namespace need not be
       // declared.
       p["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + kMain + "\"><sheets><sheet sheetId=\"1\"/></sheets></workbook>";
     },
     "The workbook file is damaged: a sheet of the workbook has no name or no part"},
};

TEST_F(WorkbookXlsxTest, DamagedPartsAreRefusedWithTheirFault) {
  for (const TDamage& damage : kDamages) {
    // Built anew for each case, so one damage does not carry over into the next.
    TParts parts = HandMadeParts("<row><c><v>1</v></c></row>");
    damage.apply(parts);
    const std::vector<std::uint8_t> bytes = Zip(parts);
    // Both calls run inside ErrorOf, so the fault is caught whether it shows on opening the
    // workbook or on asking for the sheet.
    EXPECT_EQ(ErrorOf([&] { TWorkbook::OpenBytes(bytes)->Sheet(0); }), damage.message) << damage.name;
  }
}

TEST_F(WorkbookXlsxTest, ABrokenArchiveIsRefused) {
  std::vector<std::uint8_t> bytes = Zip(HandMadeParts("<row><c><v>1</v></c></row>"));
  // A zip archive keeps its directory at the end, so half the bytes have entries but no directory
  // to find them by.
  bytes.resize(bytes.size() / 2);
  // rfind from position 0 can match only at the start, so this tests the beginning of the message
  // and leaves the detail after the colon open. An empty result, when nothing is thrown, fails as
  // well.
  EXPECT_EQ(ErrorOf([&] { TWorkbook::OpenBytes(bytes); }).rfind("The workbook file is damaged: the zip archive cannot be read: ", 0), 0u);
  // ErrorOf returns just the text, so the archive is opened once more to look at the kind of the
  // error. That it throws at all is established by the check above.
  try {
    TWorkbook::OpenBytes(bytes);
  } catch (const EWorkbookError& error) {
    EXPECT_EQ(error.Kind(), TWorkbookErrorKind::kTruncated) << error.what();
  }
  // The signature of a local file header and nothing after it: enough to be taken for a zip
  // archive, but with no directory to read.
  const std::vector<std::uint8_t> signature_only = {'P', 'K', 3, 4};
  EXPECT_EQ(ErrorOf([&] { TWorkbook::OpenBytes(signature_only); }).rfind("The workbook file is damaged: the zip archive cannot be read: ", 0), 0u);
}

// The archive library's own texts named its calls, not the file: a part
// whose local header disagreed with the directory read "cannot be opened:
// Invalid argument". Each fault of an entry is said in words.
TEST_F(WorkbookXlsxTest, ArchiveEntryFaultsAreSaidInWords) {
  constexpr std::string_view kSheet = "xl/worksheets/sheet1.xml";
  // Patches the sheet's entry: its local header (at offset 0 of the found
  // name minus 30) and its directory record (name minus 46).
  using TPatch = void (*)(std::vector<std::uint8_t>&, std::size_t local, std::size_t central);
  // In the first case the patched byte is the highest of the four that give the local header's
  // offset, stored low byte first at 42 to 45 of the directory record. With 0x2E there the offset
  // is at least 0x2E000000, some 770 million bytes, far beyond the end of this small archive.
  const struct {
    const char* name;
    TPatch patch;
    const char* message;
  } cases[] = {
      {"local header outside the archive",
       [](std::vector<std::uint8_t>& b, std::size_t, std::size_t central) { b[central + 45] = 0x2E; },
       "cannot be opened: its entries disagree with the archive's directory"},
      {"checksum", [](std::vector<std::uint8_t>& b, std::size_t local, std::size_t central) {
         // The checksum is stored in the local header at 14 and in the directory record at 16.
         // Both get the same change so that they still agree, and the fault appears only when the
         // unpacked contents are compared with it.
         b[local + 14] ^= 0xFF;
         b[central + 16] ^= 0xFF;
       },
       "cannot be read: its contents do not match their checksum"},
      {"encrypted", [](std::vector<std::uint8_t>& b, std::size_t local, std::size_t central) {
         // Bit 0 of the flags marks an entry as encrypted. It is set in both headers, since a
         // difference between them would be reported as a disagreement and not as encryption.
         b[local + 6] |= 1;
         b[central + 8] |= 1;
       },
       "cannot be opened: it is encrypted"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = Zip(HandMadeParts("<row><c><v>1</v></c></row>"));
    const std::string text(bytes.begin(), bytes.end());
    // The name stands uncompressed in the archive twice: first in the local header in front of the
    // data, then in the directory at the end. If it were not found at all, local_name + 1 would
    // wrap round to 0 and the second search would fail too, so one check covers both.
    const std::size_t local_name = text.find(kSheet);
    const std::size_t central_name = text.find(kSheet, local_name + 1);
    ASSERT_NE(central_name, std::string::npos);
    // Confirms by the signatures that 30 and 46 bytes before the names are really the starts of
    // the two headers, before a patch writes at fixed offsets from them.
    ASSERT_EQ(text.substr(local_name - 30, 4), "PK\x03\x04");
    ASSERT_EQ(text.substr(central_name - 46, 4), "PK\x01\x02");
    c.patch(bytes, local_name - 30, central_name - 46);
    EXPECT_EQ(ErrorOf([&] { TWorkbook::OpenBytes(bytes)->Sheet(0); }),
              std::string("The workbook file is damaged: part xl/worksheets/sheet1.xml ") + c.message)
        << c.name;
  }
  EXPECT_EQ(ErrorOf([&] { TWorkbook::OpenBytes(std::vector<std::uint8_t>{'P', 'K', 3, 4}); }),
            "The workbook file is damaged: the zip archive cannot be read: it is no zip archive");
}

// A small file whose parts unpack to gigabytes would fill the memory (one
// text of them all, or cells written again and again); real sheets pack
// some twenty to one.
TEST_F(WorkbookXlsxTest, APartThatUnpacksFarBeyondItsPackedSizeIsRefused) {
  // 17 MiB of spaces. Such a run deflates to roughly a thousandth of its size, far past the 100 to
  // 1 that the reader allows.
  const std::string filler(17 << 20, ' ');
  const struct {
    const char* part;
    std::string content;
  } cases[] = {
      {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMain + "\"><si><t>" + filler + "</t></si></sst>"},
      {"xl/worksheets/sheet1.xml", Worksheet("<row><c><v>1</v></c></row>" + filler)},
  };
  for (const auto& c : cases) {
    TParts parts = HandMadeParts("<row><c><v>1</v></c></row>");
    parts[c.part] = c.content;
    const std::vector<std::uint8_t> bytes = Zip(parts);
    // Makes sure that the archive itself is small, under 1 MiB, so the refusal comes from the
    // ratio and not from a large input.
    ASSERT_LT(bytes.size(), 1u << 20) << c.part;
    EXPECT_EQ(ErrorOf([&] { TWorkbook::OpenBytes(bytes)->Sheet(0); }),
              std::string("The workbook file is damaged: part ") + c.part + " unpacks to more than 100 times its packed size");
  }
  // The same amount of text stored without packing reads.
  TParts parts = HandMadeParts("<row><c><v>1</v></c></row>");
  // Stored entries have a packed size equal to their unpacked size, a ratio of 1. This shows that
  // the limit is on the ratio and that the 17 MiB of spaces in the sheet are not refused for their
  // length alone.
  parts["xl/worksheets/sheet1.xml"] = cases[1].content;
  std::vector<std::uint8_t> stored = Zip(parts, ZIP_CM_STORE);
  EXPECT_EQ(TWorkbook::OpenBytes(stored)->Sheet(0).CellText("A1"), "1");
}

TEST_F(WorkbookXlsxTest, AnEncryptedPackageIsRefusedAsEncrypted) {
  // The fixture comes from the source tree, whose path the build supplies through the macro. The
  // message has no "damaged" prefix, so callers can tell a protected workbook from a broken one.
  EXPECT_EQ(ErrorOf([] { TWorkbook::Open(std::string(MIROL_SOURCE_DIR) + "/tests/platform/fixtures/encrypted_ooxml.xls"); }),
            "The workbook is encrypted");
}

// ---- Truncated and changed copies ------------------------------------------------

void ReadEverything(const std::vector<std::uint8_t>& bytes) {
  // Walks through the sheets and asks for cell texts without looking at them: what counts is that
  // each call returns or throws EWorkbookError.
  auto workbook = TWorkbook::OpenBytes(bytes);
  for (int index = 0; index < workbook->SheetCount(); ++index) {
    const TWorksheet& sheet = workbook->Sheet(index);
    // The limits of 20 rows and 12 columns are needed because the trial balance has a cell at
    // XFD1048576; going through its whole extent would mean about 17 billion cells.
    for (int row = 1; row <= std::min(sheet.LastRow(), 20); ++row) {
      for (int column = 1; column <= std::min(sheet.LastColumn(), 12); ++column) sheet.CellText(row, column);
    }
  }
}

TEST_F(WorkbookXlsxTest, TruncatedAndChangedArchivesGiveAnErrorOrAResult) {
  const std::string path = folder_.File("fuzz.xlsx");
  lxw_workbook* writer = workbook_new(path.c_str());
  WriteTrialBalance(writer);
  ASSERT_EQ(workbook_close(writer), LXW_NO_ERROR);
  const std::vector<std::uint8_t> whole = ReadFile(path);
  // Begins with an empty input and cuts at every seventh byte, which keeps the number of openings
  // down while still ending in headers, packed data and the directory.
  for (std::size_t size = 0; size < whole.size(); size += 7) {
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    try {
      ReadEverything(bytes);
    } catch (const EWorkbookError&) {
    }
  }
  // The fixed seed makes the same changes on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> bytes = whole;
    // The three positions may coincide and a new byte may equal the old one, so a copy can stay
    // whole or nearly so; that is why a successful reading is also accepted.
    for (int change = 0; change < 3; ++change) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    try {
      ReadEverything(bytes);
    } catch (const EWorkbookError&) {
    }
  }
}

TEST_F(WorkbookXlsxTest, ChangedPartsGiveAnErrorOrAResult) {
  // Holds each cell type once or more, escapes, phonetic text and both given and implied
  // addresses, so that a changed character can reach many branches of the sheet reader.
  const TParts original = HandMadeParts(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"inlineStr\"><is><r><t>a</t></r>"
      "<rPh><t>b</t></rPh></is></c><c s=\"1\"><v>45322</v></c><c t=\"d\"><v>2024-01-31T10:00:00</v></c>"
      "<c t=\"b\"><v>1</v></c><c t=\"str\"><v>x_x0041_</v></c></row><row><c><v>-1.5</v></c><c t=\"s\"><v>2</v></c></row>");
  std::mt19937 random(11);
  // Characters with a meaning in XML, in numbers or in escapes, together with a zero byte and
  // 0xD0, the first byte of a two-byte UTF-8 letter, which makes the text invalid when no fitting
  // byte follows. They break the syntax far more often than random bytes would.
  const char changes[] = {'<', '>', '"', '/', '0', '9', '-', 'x', '_', '&', ' ', '\0', '\xD0'};
  int read = 0;
  for (int round = 0; round < 300; ++round) {
    TParts parts = original;
    auto part = parts.begin();
    std::advance(part, random() % parts.size());
    std::string& text = part->second;
    // The change is made before zipping, so the checksums match and the damage gets through to the
    // code that parses the parts. None of the parts is empty, so the remainder is always defined;
    // sizeof gives the number of entries because each is one byte.
    for (int change = 0; change < 2; ++change) text[random() % text.size()] = changes[random() % sizeof changes];
    try {
      ReadEverything(Zip(parts));
      ++read;
    } catch (const EWorkbookError&) {
    }
  }
  // If every round were refused, the loop would have tested error paths alone, so at least one
  // changed package has to be read to the end.
  EXPECT_GT(read, 0);
}

}  // namespace
