// The live preview ("Преглед") end to end on a reconciliation read from the
// committed workbooks: the shipped template chosen without a question, what
// the filled document shows, the notes copied into the rows, the template
// list's answers, a profile without rows, and a template that fails.
#include "app/report/report_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/report/report_template.h"
#include "app/data/version.h"
#include "platform/data/field.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "tests/app/support/report_reconciliation.h"

namespace {

// Runs PreviewReport against one module, one recording report port and one set of templates, all
// reached through r_, and then reads what the port recorded and what the database holds. A test
// adds its templates and changes its rows first, because the preview works on whatever is there
// when it is called. The port's lists and previews add up over repeated calls, so later checks in
// a test count on from earlier ones. Google Test builds a new fixture for each test, so no
// template or changed row carries over.
class ReportPreviewTest : public ::testing::Test {
 protected:
  TReportReconciliation r_;

  // The search runs over the raw markup, so the expected text must already be escaped and hold
  // no-break spaces where the document does.
  bool Shows(const TFilledReport& report, const std::string& text) {
    return report.html.find(text) != std::string::npos;
  }
  // A row's amount as the template formats it: no-break spaces between
  // the digit groups.
  std::string Amount(const char* field) {
    // Reads the row the data set stands on, so the caller has to place the cursor first. The
    // formatted text is turned into UTF-8 before the spaces are replaced, because the no-break
    // space put in is UTF-8 as well.
    return Unbroken(AnsiToUtf8(FormatFloat("#,##0.00", r_.Module().RowData().ibdsRows().FieldByName(field).AsFloat())));
  }
  static std::string Unbroken(std::string text) {
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at)) text.replace(at, 1, "\u00A0");
    return text;
  }
};

TEST_F(ReportPreviewTest, PreviewsTheReconciliationWithTheOnlyTemplateWithoutAQuestion) {
  r_.AddShippedTemplate();
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  EXPECT_TRUE(r_.ReportPort().lists_shown.empty());
  EXPECT_TRUE(r_.Started().Port().Messages().empty());
  // An assertion that stops the test, since the next line takes element 0.
  ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
  const TFilledReport& report = r_.ReportPort().previews[0];
  EXPECT_EQ(report.name, "Равнение");
  // The organisation by code and name, as the saved report shows it again.
  for (const char* text : {"<b>0001-Община Тест</b>", "Профил 1", "01.01.2024", "30.09.2024", "Ред 1 Приходи",
                           "Ред 2 Разходи", "24-04", "Приходи от такси", "1\u00A0234,50", "24-05", "12,50", "10-16",
                           "6010", "Разходи за материали", "6020", "Разпределение на разликата",
                           "<tr><td>6010</td><td>ОБ Дебит</td>",
                           "Разлика от закръгляне &amp; &lt;курс&gt;"}) {
    EXPECT_TRUE(Shows(report, text)) << text;
  }
  // The rows are back on their first row.
  TDataSet& rows = r_.Module().RowData().ibdsRows();
  // Has to be read before the loops below, which move the cursor of this same data set.
  EXPECT_EQ(rows.FieldByName("ROW_NUMBER").AsInteger(), 1);
  // Every row's five sums, as the row grid computes them.
  for (rows.First(); !rows.Eof(); rows.Next()) {
    for (const char* field : {"SUM_PAR", "SUM_SMETKA", "RAZLIKA", "R_SUMA", "CALC_OST"}) {
      SCOPED_TRACE(field);
      // The whole cell is matched and not just the figure, so that 12,50 is not found inside
      // 112,50.
      const std::string cell = "<td class=\"n\" align=\"right\">" + Amount(field) + "</td>";
      EXPECT_TRUE(Shows(report, cell)) << cell;
    }
  }
  EXPECT_NE(report.page_footer.find(std::string("версия: ") + kProgramVersion), std::string::npos);
  // The report had no grand total: every sum added up over the rows, each
  // row to the cent as it is shown.
  EXPECT_TRUE(Shows(report, "Общо за всички редове"));
  for (const char* field : {"SUM_PAR", "SUM_SMETKA", "RAZLIKA", "R_SUMA", "CALC_OST"}) {
    SCOPED_TRACE(field);
    long long cents = 0;
    // Each row is rounded to whole cents before it is added, and the sum stays an integer. Two
    // rows of 0.004 give 0 + 0 = 0 cents, where adding first would give 0.008 and show 0,01.
    for (rows.First(); !rows.Eof(); rows.Next()) cents += std::llround(rows.FieldByName(field).AsFloat() * 100);
    const std::string cell =
        "<b>" + Unbroken(AnsiToUtf8(FormatFloat("#,##0.00", static_cast<double>(cents) / 100))) + "</b>";
    EXPECT_TRUE(Shows(report, cell)) << cell;
  }
}

TEST_F(ReportPreviewTest, CopiesEachRowsNoteForThePeriodIntoTheRow) {
  r_.AddShippedTemplate();
  r_.Started().Exec("update \"ROWS\" set row_osn_razlika = 'стара' where row_number = 2");
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  // The coalesce turns a null into '<null>', so the pair {"2", ""} shows that the old note in row
  // 2 was replaced by an empty string, neither kept nor set to null.
  EXPECT_EQ(r_.Started().Query("select row_number, coalesce(row_osn_razlika, '<null>') from \"ROWS\" order by row_number"),
            (std::vector<std::vector<std::string>>{{"1", TReportReconciliation::kNote}, {"2", ""}}));
}

TEST_F(ReportPreviewTest, TheListAsksBetweenTemplatesAndClosingItPreviewsNothing) {
  r_.AddShippedTemplate();
  r_.AddTemplate("second.fr3",
                 "<report ReportOptions.Name=\"&#x0412;&#x0442;&#x043E;&#x0440;&#x0438;\"><body>"
                 "<p>[frxDBDatasetProfile.\"PROFILE_NAME\"]</p></body></report>");
  // The index counts from 0 in the order of the list, so 1 picks the second template, whose body
  // is just the profile name.
  r_.ReportPort().choose = 1;
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  ASSERT_EQ(r_.ReportPort().lists_shown.size(), 1u);
  EXPECT_EQ(r_.ReportPort().lists_shown[0],
            (std::vector<std::string>{"Равнение", "&#x0412;&#x0442;&#x043E;&#x0440;&#x0438;"}));
  ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
  EXPECT_NE(r_.ReportPort().previews[0].html.find("<p>Профил 1</p>"), std::string::npos);

  // With no choice set the port answers as if the list was closed. The list count then rises to 2
  // while the previews stay at 1.
  r_.ReportPort().choose.reset();
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  EXPECT_EQ(r_.ReportPort().lists_shown.size(), 2u);
  EXPECT_EQ(r_.ReportPort().previews.size(), 1u);
}

TEST_F(ReportPreviewTest, NoTemplateNoPreviewAndNoRowsOnlyTheMessage) {
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  EXPECT_TRUE(r_.ReportPort().previews.empty());
  EXPECT_TRUE(r_.Started().Port().Messages().empty());

  r_.AddShippedTemplate();
  r_.Started().Exec("delete from \"ROWS\"");
  // The rows were deleted by a direct statement, so the module's row data is opened again before
  // the preview looks for rows.
  r_.Module().ReopenRowAmounts();
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  EXPECT_TRUE(r_.ReportPort().previews.empty());
  // Compares the complete message list, so it also proves that the earlier call without a template
  // said nothing.
  EXPECT_EQ(r_.Started().Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kWarning, "Липсват данни."}}));
}

TEST_F(ReportPreviewTest, ATemplateWithoutTheCategoryPreviewsAndABrokenOneFailsLeavingTheRowsFirst) {
  r_.AddTemplate("plain.fr3",
                 "<report ReportOptions.Name=\"Plain\"><body><repeat data=\"frxDBDatasetRows\">"
                 "<p>[frxDBDatasetRows.\"ROW_NUMBER\"]</p></repeat></body></report>");
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
  EXPECT_NE(r_.ReportPort().previews[0].html.find("<p>1</p><p>2</p>"), std::string::npos);

  // Uses the same file name again so that there is still one template; a second one would bring up
  // the list, and with no choice set nothing would be filled.
  r_.AddTemplate("plain.fr3",
                 "<report ReportOptions.Name=\"Plain\"><body><repeat data=\"frxDBDatasetRows\">"
                 "<p>[frxDBDatasetRows.\"NOPE\"]</p></repeat></body></report>");
  // Moves off the first row beforehand. Otherwise the last check would pass even if the failing
  // preview left the cursor alone.
  r_.Module().RowData().ibdsRows().Last();
  EXPECT_THROW(PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates()), ETemplateError);
  EXPECT_EQ(r_.Module().RowData().ibdsRows().FieldByName("ROW_NUMBER").AsInteger(), 1);
}

}  // namespace
