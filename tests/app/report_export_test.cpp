// Exports of a filled report without a window (HTML, RTF, spreadsheet XML,
// .xlsx read back with the workbook reader) carrying the same row values,
// a failed write leaving nothing behind, and the reconciliation workbook of
// Ctrl+E with its header, its rows and the desktop's program.
#include "app/report/report_export.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/report/report_preview.h"
#include "app/report/report_template.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/data/currency.h"
#include "platform/io/file_access.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "platform/workbook/workbook.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/support/report_reconciliation.h"
#include "tests/dbf/support/file_size_limit.h"

namespace {

struct TSheetValues {
  std::set<std::string> texts;
  std::set<double> numbers;
};

TSheetValues ReadSheet(const std::string& path, const char* sheet_name) {
  TSheetValues values;
  std::unique_ptr<TWorkbook> workbook = TWorkbook::Open(path);
  const TWorksheet* sheet = workbook->FindSheetByName(sheet_name);
  EXPECT_NE(sheet, nullptr);
  if (sheet == nullptr) return values;
  for (int row = 1; row <= sheet->LastRow(); ++row) {
    for (int column = 1; column <= sheet->LastColumn(); ++column) {
      const TWorkbookCell cell = sheet->Cell(row, column);
      if (cell.kind == TCellKind::kNumber) values.numbers.insert(cell.number);
      if (cell.kind == TCellKind::kText) values.texts.insert(cell.text);
    }
  }
  return values;
}

class ReportExportTest : public ::testing::Test {
 protected:
  // The reconciliation filled into the shipped template.
  const TFilledReport& Filled() {
    if (r_.ReportPort().previews.empty()) {
      r_.AddShippedTemplate();
      PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
    }
    return r_.ReportPort().previews.at(0);
  }
  // The rows' five sums.
  std::vector<double> RowSums() {
    std::vector<double> sums;
    TDataSet& rows = r_.Module().RowData().ibdsRows();
    for (rows.First(); !rows.Eof(); rows.Next()) {
      for (const char* field : {"SUM_PAR", "SUM_SMETKA", "RAZLIKA", "R_SUMA", "CALC_OST"}) {
        sums.push_back(rows.FieldByName(field).AsFloat());
      }
    }
    rows.First();
    return sums;
  }
  std::string File(const std::string& name) { return r_.Started().Files() + name; }

  TReportReconciliation r_;
};

TEST_F(ReportExportTest, EveryFormatCarriesTheRowsValues) {
  const TFilledReport& report = Filled();
  WriteReportHtml(report, File("r.html"));
  WriteReportRtf(report, File("r.rtf"));
  WriteReportSpreadsheetXml(report, File("r.xml"));
  WriteReportXlsx(report, File("r.xlsx"));
  const std::string html = ReadFile(File("r.html"));
  const std::string rtf = ReadFile(File("r.rtf"));
  const std::string xml = ReadFile(File("r.xml"));
  EXPECT_EQ(html, report.html);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
  EXPECT_NE(xml.find("<Worksheet ss:Name=\"Отчет\">"), std::string::npos);
  const TSheetValues sheet = ReadSheet(File("r.xlsx"), "Отчет");
  for (const double sum : RowSums()) {
    SCOPED_TRACE(sum);
    std::string text = AnsiToUtf8(FormatFloat("#,##0.00", sum));
    // The report keeps a figure on one line: no-break spaces in its groups.
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at)) text.replace(at, 1, "\u00A0");
    EXPECT_NE(html.find(">" + text + "<"), std::string::npos) << text;
    std::string rtf_text = text;
    for (std::size_t at = rtf_text.find("\u00A0"); at != std::string::npos; at = rtf_text.find("\u00A0", at)) {
      rtf_text.replace(at, 2, "\\u160?");
    }
    EXPECT_NE(rtf.find(" " + rtf_text + "\\cell"), std::string::npos) << rtf_text;
    EXPECT_NE(xml.find("<Data ss:Type=\"Number\">" + FloatToStr(sum, '.') + "</Data>"), std::string::npos) << sum;
    EXPECT_EQ(sheet.numbers.count(sum), 1u) << sum;
  }
  for (const char* text : {"24-04", "Приходи от такси", "6010", "Разходи за материали"}) {
    EXPECT_EQ(sheet.texts.count(text), 1u) << text;
    EXPECT_NE(xml.find(text), std::string::npos) << text;
  }
  // RTF carries Cyrillic as Unicode escapes: "П" is \u1055?.
  EXPECT_NE(rtf.find("\\u1055?\\u1088?\\u1080?\\u1093?\\u1086?\\u1076?\\u1080?"), std::string::npos);
  EXPECT_NE(sheet.numbers.count(1234.5), 0u);
}

// Regression: amounts that agree gave a difference of float noise
// (1.16e-11), which the exports wrote as a number beside the zero rows.
TEST_F(ReportExportTest, AmountsThatAgreeExportAZeroDifference) {
  TStartedModule& m = r_.Started();
  m.Exec("update paragraf_data set pd_value = 1234567.89 "
         "where pf_id = (select pf_id from paragraf where pf_address = 'F10')");
  m.Exec("delete from paragraf_data where pf_id = (select pf_id from paragraf where pf_address = 'F12')");
  m.Exec("update smetki_data set sm_value = 1234567.89 where smetki_id in (select s.smetki_id from "
         "smetki s join smetkoplan sm on sm.sm_id = s.sm_id where sm.sm_smetka = '6010')");
  m.Exec("delete from razlika where sm_id = (select sm_id from smetkoplan where sm_smetka = '6010')");
  r_.Module().ReopenRowAmounts();
  const std::vector<double> sums = RowSums();
  ASSERT_GE(sums.size(), 5u);
  EXPECT_EQ(sums[0], 1234567.89);  // the first row's SUM_PAR
  EXPECT_EQ(sums[1], 1234567.89);  // SUM_SMETKA
  EXPECT_EQ(sums[2], 0);           // RAZLIKA
  EXPECT_EQ(sums[4], 0);           // CALC_OST

  const TFilledReport& report = Filled();
  WriteReportSpreadsheetXml(report, File("r.xml"));
  WriteReportXlsx(report, File("r.xlsx"));
  const std::string xml = ReadFile(File("r.xml"));
  EXPECT_NE(xml.find("<Data ss:Type=\"Number\">1234567.89</Data>"), std::string::npos);
  EXPECT_NE(xml.find("<Data ss:Type=\"Number\">0</Data>"), std::string::npos);
  EXPECT_EQ(xml.find("E-"), std::string::npos);
  const TSheetValues sheet = ReadSheet(File("r.xlsx"), "Отчет");
  EXPECT_EQ(sheet.numbers.count(0), 1u);
  for (const double number : sheet.numbers) {
    EXPECT_FALSE(number != 0 && std::fabs(number) < 0.005) << number;
  }
}

// The spreadsheet XML kept 15 significant digits (460 000 000 000 000,01
// became 460000000000000) and both workbooks wrote "%.16G" (..235,08 became
// ..235.1). A number is written only where it reads back as the very
// amount; every other amount goes as its text. The expectations are worked
// from the amounts' digits: fewer than 2^53 cents and at most 15
// significant digits always fit.
TEST(ReportExportAmounts, EveryAmountIsExportedExactlyAsANumberOrAsText) {
  struct TCase {
    const char* amount;  // plain, "." before the cents
    bool number;         // a number in both formats
    const char* text;    // otherwise the text shown in its place
  };
  const TCase cases[] = {
      {"0.01", true, ""},
      {"-0.01", true, ""},
      {"0.5", true, ""},
      {"1234567.89", true, ""},
      {"-999999999999.99", true, ""},
      {"12345678901235.08", true, ""},  // 16 digits, still exact
      {"460000000000000.01", false, "460\u00A0000\u00A0000\u00A0000\u00A0000,01"},
      {"460000000184763.5", false, "460\u00A0000\u00A0000\u00A0184\u00A0763,50"},
      {"-922337203685477.58", false, "-922\u00A0337\u00A0203\u00A0685\u00A0477,58"},
  };
  TFilledReport report;
  TReportBlock table;
  table.kind = TReportBlock::TKind::kTable;
  report.blocks.push_back(table);
  for (const TCase& c : cases) {
    TReportCell cell;
    cell.number = TCurrency::Parse(c.amount, '.');
    cell.text = c.number ? "-" : c.text;
    report.blocks.back().rows.push_back({cell});
  }
  TTempFolder folder("");
  WriteReportXlsx(report, folder.Path() + "r.xlsx");
  const std::string xml = ReportSpreadsheetXml(report);
  const std::string sheet = ZipPart(folder.Path() + "r.xlsx", "xl/worksheets/sheet1.xml");
  const std::string shared = ZipPart(folder.Path() + "r.xlsx", "xl/sharedStrings.xml");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.amount);
    const std::string plain = c.amount;
    if (c.number) {
      EXPECT_NE(xml.find("<Data ss:Type=\"Number\">" + plain + "</Data>"), std::string::npos);
      EXPECT_NE(sheet.find("<v>" + plain + "</v>"), std::string::npos);
    } else {
      EXPECT_NE(xml.find("<Data ss:Type=\"String\">" + std::string(c.text) + "</Data>"), std::string::npos);
      EXPECT_NE(shared.find(std::string(c.text)), std::string::npos);
      // No rounded figure beside it.
      const std::string whole = plain.substr(0, plain.find('.'));
      EXPECT_EQ(xml.find(">" + whole), std::string::npos);
      EXPECT_EQ(sheet.find(">" + whole), std::string::npos);
    }
  }
}

TEST_F(ReportExportTest, AWriteThatFailsLeavesNoFileBehind) {
  const TFilledReport& report = Filled();
  const std::string missing = File("няма/r");
  EXPECT_ANY_THROW(WriteReportRtf(report, missing + ".rtf"));
  EXPECT_ANY_THROW(WriteReportXlsx(report, missing + ".xlsx"));
  std::filesystem::create_directory(File("folder.xlsx"));
  EXPECT_ANY_THROW(WriteReportXlsx(report, File("folder.xlsx")));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(r_.Started().Files())) {
    files += entry.path().extension() == ".tmp";
  }
  EXPECT_EQ(files, 0u);
}

TEST_F(ReportExportTest, AFullDiskIsSaidWithTheFileAndTheReason) {
  // Ctrl+E on a full disk said "Zip generic error ZIP_ERRNO", naming
  // neither the file nor why.
  const TFilledReport& report = Filled();
  const std::string path = File("пълен.xlsx");
  std::string shown;
  {
    ScopedFileSizeLimit full(512);
    try {
      WriteReportXlsx(report, path);
    } catch (const std::exception& error) {
      shown = error.what();
    }
  }
  EXPECT_EQ(shown.substr(0, shown.find("\n\n")),
            "Файлът „" + path + "“ не може да бъде записан: файлът стана по-голям, отколкото дискът позволява.");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReportExportTest, CtrlEWritesTheHeaderAndTheRowsAndOpensTheWorkbook) {
  // "№" went into B5 before B4:B5 was merged, which kept only the empty
  // B4; and the workbook lay in the folder removed when the program ends.
  const std::string folder = File("Експорт/");
  const std::string path = ExportWorkbook(r_.Module(), r_.ReportPort(), folder);
  EXPECT_EQ(r_.ReportPort().opened, (std::vector<std::string>{path}));
  EXPECT_EQ(path.rfind(folder, 0), 0u);
  EXPECT_EQ(ExtractFileExt(path), ".xlsx");
  std::unique_ptr<TWorkbook> workbook = TWorkbook::Open(path);
  ASSERT_EQ(workbook->SheetCount(), 1);
  EXPECT_EQ(workbook->SheetName(0), "Отчет");
  const TWorksheet& sheet = workbook->Sheet(0);
  const std::pair<const char*, const char*> header[] = {
      {"B4", "№"},          {"C5", "Параграф по ЕБК"}, {"D5", "Сума по КО"}, {"E5", "Сметка от СБП"},
      {"F5", "Сума по сметка"}, {"G4", "Разпределена сума"}, {"G5", "Сметка"},
      {"H5", "Причина за неразпределената разлика"}};
  for (const auto& [address, text] : header) EXPECT_EQ(sheet.CellText(address), text) << address;
  const std::string sheet_xml = ZipPart(path, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet_xml.find("<mergeCell ref=\"B4:B5\"/>"), std::string::npos);
  // 4.43 characters, as the spreadsheet shows it, is stored with the cell
  // padding as 5.140625.
  EXPECT_NE(sheet_xml.find("<col min=\"2\" max=\"2\" width=\"5.140625\" customWidth=\"1\"/>"), std::string::npos)
      << sheet_xml.substr(0, 600);
  // The rows below: row 1's number, paragraphs, account and note.
  EXPECT_EQ(sheet.CellText("B6"), "1");
  EXPECT_EQ(sheet.CellText("C6"), "24-04");
  EXPECT_EQ(sheet.Cell("D6").number, 1234.5);
  EXPECT_EQ(sheet.CellText("C7"), "24-05");
  // The value columns as the screen names them, not their stored codes.
  EXPECT_EQ(sheet.CellText("E6"), "6010 ОБ Дебит");
  EXPECT_EQ(sheet.CellText("G6").rfind("6010 ОБ Дебит: ", 0), 0u) << sheet.CellText("G6");
  EXPECT_EQ(sheet.CellText("H6"), TReportReconciliation::kNote);
  EXPECT_EQ(sheet.CellText("B8"), "2");
  EXPECT_EQ(sheet.CellText("C8"), "10-16");
}

// Ctrl+E wrote every amount as a spreadsheet number, rounding the largest.
TEST_F(ReportExportTest, CtrlEWritesAnAmountNoNumberHoldsAsItsText) {
  r_.Started().Exec("update paragraf_data set pd_value = 460000000000000.01 where pd_value = 1234.5");
  r_.Module().ReopenRowAmounts();
  const std::string path = ExportWorkbook(r_.Module(), r_.ReportPort(), File("Експорт/"));
  std::unique_ptr<TWorkbook> workbook = TWorkbook::Open(path);
  const TWorksheet& sheet = workbook->Sheet(0);
  EXPECT_EQ(sheet.Cell("D6").kind, TCellKind::kText);
  EXPECT_EQ(sheet.CellText("D6"), "460 000 000 000 000,01");
  EXPECT_EQ(sheet.Cell("D7").number, 12.5);  // the paragraph below stays a number
}

}  // namespace
