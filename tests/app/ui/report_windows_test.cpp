// The report windows offscreen: the shipped template filled from a saved
// report laid out into PDF (read back with pdftotext and rendered with
// pdftoppm), the same pages when painted twice, ODF and every export of the
// preview, the preview's pages, and the template list's keys.
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QPrintPreviewWidget>
#include <QTableWidget>

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/report/report_export.h"
#include "app/report/report_file_view.h"
#include "app/report/report_template.h"
#include "app/report/report_templates.h"
#include "app/module/main_module.h"
#include "app/report/save_report.h"
#include "app/desktop/startup.h"
#include "app/user/user_settings.h"
#include "app/ui/main/main_window.h"
#include "app/ui/report/report_preview_dialog.h"
#include "app/ui/report/report_render.h"
#include "app/ui/report/report_template_dialog.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

// The no-break spaces a report keeps its figures whole with, as blanks.
std::string Blanks(std::string text) {
  const std::string no_break = "\u00A0";
  // The no-break space takes two bytes in UTF-8 and its blank takes one. The next search starts at
  // the blank just written, so adjacent no-break spaces are all found and the loop ends.
  for (std::size_t at = text.find(no_break); at != std::string::npos; at = text.find(no_break, at)) {
    text.replace(at, no_break.size(), " ");
  }
  return text;
}

// The shell gives 0 only when both tools are found, so a test that needs either one is skipped
// unless both are installed.
bool HavePoppler() { return std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") == 0; }

// Names are added as they stand; values are converted from the source's UTF-8 to the ANSI code
// page, matching the encoding declared in the saved report.
void AddAttributes(TXmlNode& node, std::initializer_list<std::pair<const char*, const char*>> attributes) {
  for (const auto& [name, value] : attributes) node.AddAttribute(name, Utf8ToAnsi(value));
}

// A saved reconciliation of two rows.
void WriteSavedReport(const std::string& path) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.SetDeclarationAttribute("encoding", "Windows-1251");
  TXmlNode& root = document.SetRoot("report");
  AddAttributes(root, {{"profile", "Бюджет на общината"}, {"period_begin", "01.01.2024"}, {"period_end", "30.09.2024"},
                       {"version", "3.0"}, {"division_shif", "0001"}, {"division_name", "Община Тест"}});
  TXmlNode& rows = root.AddElement("rows");
  TXmlNode& first = rows.AddElement("row");
  // The figures agree with each other: paragraphs 1234,5 + 12,5 = 1247, less the account's 1262,5
  // gives the difference -15,5, and taking off the distributed 10 leaves -25,5. The sum 1247 is
  // not stored, so finding it in the PDF shows that filling the report adds the paragraphs up.
  // Change one figure and the others must follow.
  AddAttributes(first, {{"number", "1"}, {"razlika", "-15,5"}, {"r_suma", "10"}, {"ostatak", "-25,5"}});
  first.AddElement("osn_razlika").AddCData(Utf8ToAnsi("Неразплатена фактура от 30.09"));
  AddAttributes(first.AddElement("paragraf"), {{"shif", "24-04"}, {"value", "1234,5"}});
  AddAttributes(first.AddElement("paragraf"), {{"shif", "24-05"}, {"value", "12,5"}});
  AddAttributes(first.AddElement("smetka"), {{"val_col", "OBDT"}, {"shif", "7011"}, {"value", "1262,5"}, {"tip", "1"}});
  AddAttributes(first.AddElement("razlika"), {{"smetka", "4011"}, {"val_col", "OBDT"}, {"value", "10"}});
  TXmlNode& second = rows.AddElement("row");
  // The balanced row: 300 against 300, with an empty explanation and no distribution element, so
  // the report is also filled from a row that lacks these details.
  AddAttributes(second, {{"number", "2"}, {"razlika", "0"}, {"r_suma", "0"}, {"ostatak", "0"}});
  second.AddElement("osn_razlika").AddCData("");
  AddAttributes(second.AddElement("paragraf"), {{"shif", "10-16"}, {"value", "300"}});
  AddAttributes(second.AddElement("smetka"), {{"val_col", "OBDT"}, {"shif", "6020"}, {"value", "300"}, {"tip", "1"}});
  root.AddElement("TBALANCE");
  root.AddElement("TBALANCE2");
  root.AddElement("TBALANCE3");
  // The sign is calculated last, once the rows and the three balance elements are in place. The
  // empty sign element is already in the document by then, because C++17 evaluates the object of a
  // call before its arguments.
  root.AddElement("sign").SetText(CalcReportSign(document));
  WriteReportFile(document, path);
}

// Answers every confirmation with no and keeps message texts, so nothing waits for a person. The
// using declaration keeps the base's other ShowMessage overloads visible, which the override would
// otherwise hide.
class TSilentPort : public TUiPort {
 public:
  using TUiPort::ShowMessage;
  void ShowMessage(TMessageKind, const std::string& text, const std::string&) override { messages.push_back(text); }
  bool Confirm(TMessageKind, const std::string&) override { return false; }
  std::vector<std::string> messages;
};

// Each test gets its own folder and its own report_, filled in SetUp by the whole path from a
// saved file: load, bind to data_, fill the template. The tests then only export or show report_.
class ReportWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureOffscreenApplication(); }
  void SetUp() override {
    const std::string path = Path("saved.mrf");
    WriteSavedReport(path);
    // A failed load ends SetUp with a fatal failure, and GoogleTest then skips the test body, so
    // no test runs on an unfilled report.
    ASSERT_TRUE(saved_.Load(path, port_));
    saved_.Bind(data_, "0001");
    // The template comes from the source tree, so an edit to ravnenie.fr3 is tested directly and
    // may need the expected texts below changed.
    const TReportTemplate shipped =
        TReportTemplate::Load(std::string(MIROL_SOURCE_DIR) + "/templates/ravnenie.fr3");
    TReportVariables variables;
    variables[kUserVariablesCategory]["Име на поделение"] = "Община Тест";
    variables[kUserVariablesCategory]["Версия на програмата"] = "версия: 3.0.0";
    report_ = FillReport(shipped, data_, variables);
  }
  // Joins without a separator, so it relies on the folder's path ending in one.
  std::string Path(const std::string& name) const { return folder_.Path() + name; }

  // Declared first and so destroyed last, after the objects that were filled from its files.
  TTempFolder folder_{""};
  TSilentPort port_;
  TSavedReport saved_;
  TReportData data_;
  TFilledReport report_;
};

TEST_F(ReportWindowsTest, ThePdfReadsLikeTheReconciliation) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  ExportReport(report_, TReportExportKind::kPdf, Path("r.pdf"));
  // The -layout option keeps the columns of a line side by side, and the final dash sends the text
  // to standard output. Figures such as 1 247,00 are compared after Blanks, since their thousands
  // may be parted by no-break spaces.
  const std::string text = Blanks(Output("pdftotext -layout '" + Path("r.pdf") + "' -"));
  for (const char* expected : {"0001-Община Тест", "РАВНЕНИЕ", "Бюджет на общината", "01.01.2024", "30.09.2024",
                               "Ред 1", "Ред 2", "1 247,00", "1 262,50", "-15,50", "10,00", "-25,50", "24-04",
                               "1 234,50", "24-05", "12,50", "10-16", "300,00", "7011", "6020", "4011",
                               "Неразплатена фактура от 30.09", "Страница 1 от 1", "версия: 3.0.0"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Page 1 is drawn: far from every pixel of it is white.
  Output("pdftoppm -r 40 -f 1 -l 1 -gray '" + Path("r.pdf") + "' '" + Path("page") + "'");
  std::string image;
  // The tool adds a page number to the prefix it is given, so the image is found by how its name
  // begins. If none was written, image stays empty and the size check below stops the test.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    if (entry.path().filename().string().rfind("page", 0) == 0) image = ReadFile(entry.path().string());
  }
  ASSERT_GT(image.size(), 100u);
  std::size_t dark = 0;
  // With -gray each pixel is one byte, 0 for black and 255 for white. Skipping the first tenth
  // keeps the text header out of the count, as its ASCII bytes are all below 128 and would pass
  // for dark pixels.
  for (std::size_t i = image.size() / 10; i < image.size(); ++i) dark += static_cast<unsigned char>(image[i]) < 128;
  EXPECT_GT(dark, 500u);
}

TEST_F(ReportWindowsTest, PaintingTwiceGivesTheSamePages) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  // The byte array is held in a variable while it is copied, and its size is passed along because
  // PDF data may hold zero bytes, at which a plain C string would end.
  WriteExportFile(Path("a.pdf"), [&] { const QByteArray b = ReportPdf(report_); return std::string(b.constData(), b.size()); }());
  WriteExportFile(Path("b.pdf"), [&] { const QByteArray b = ReportPdf(report_); return std::string(b.constData(), b.size()); }());
  const std::string a = Output("pdftotext -layout '" + Path("a.pdf") + "' -");
  // Without this check two failed extractions would compare equal as empty texts. The texts are
  // compared and not the files, since a PDF can carry its time of creation.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, Output("pdftotext -layout '" + Path("b.pdf") + "' -"));
}

TEST_F(ReportWindowsTest, EveryExportOfThePreviewIsWritten) {
  const std::pair<TReportExportKind, const char*> kinds[] = {
      {TReportExportKind::kPdf, "r.pdf"},   {TReportExportKind::kHtml, "r.html"}, {TReportExportKind::kRtf, "r.rtf"},
      {TReportExportKind::kOdf, "r.odt"},   {TReportExportKind::kXlsx, "r.xlsx"},
      {TReportExportKind::kSpreadsheetXml, "r.xml"}};
  for (const auto& [kind, name] : kinds) {
    SCOPED_TRACE(name);
    ExportReport(report_, kind, Path(name));
    // A low floor that catches an empty or barely begun file in every format; only the PDF and the
    // ODF text have their contents checked in these tests.
    EXPECT_GT(std::filesystem::file_size(Path(name)), 200u);
  }
  // The ODF text carries the rows' values.
  int error = 0;
  // An ODF text is a zip archive whose body is in content.xml.
  zip_t* archive = zip_open(Path("r.odt").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  std::string content;
  // If the entry cannot be opened, content stays empty and the searches below report it, while the
  // archive is still closed.
  if (zip_file_t* file = zip_fopen(archive, "content.xml", 0)) {
    char buffer[4096];
    // Signed, because zip_fread returns -1 on an error; that ends the loop just as 0 does at the
    // end of the entry.
    zip_int64_t got = 0;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
    zip_fclose(file);
  }
  zip_close(archive);
  content = Blanks(content);
  for (const char* expected : {"1 234,50", "24-04", "7011", "Неразплатена фактура"}) {
    EXPECT_NE(content.find(expected), std::string::npos) << expected;
  }
}

TEST_F(ReportWindowsTest, ThePreviewShowsThePages) {
  TReportPreviewDialog dialog(report_, port_, nullptr);
  dialog.show();
  QApplication::processEvents();
  // The pages are painted again on request, with events handled before and after, so the count is
  // read once the preview has had its chance to lay them out.
  dialog.Preview().updatePreview();
  QApplication::processEvents();
  EXPECT_GE(dialog.Preview().pageCount(), 1);
  dialog.close();
}

TEST_F(ReportWindowsTest, ThePreviewFitsTheScreenItOpensOn) {
  // It opened 1000 pixels high whatever the screen, its bottom and buttons
  // out of reach on a 1000-pixel screen.
  TReportPreviewDialog dialog(report_, port_, nullptr);
  // The dialog is measured without being shown, so its constructor alone must have fitted it to
  // the area the desktop leaves free.
  const QSize room = dialog.screen()->availableGeometry().size();
  EXPECT_LE(dialog.width(), room.width());
  EXPECT_LE(dialog.height(), room.height());
  EXPECT_LT(dialog.height(), 1000);  // the offscreen screen is smaller than a page
}

// Declines every choice and only records the documents to open, so a test drives the template
// dialog directly and not through the port.
class TNoPort : public TReportPort {
 public:
  bool ShowTemplateChoice(TReportTemplateChoice&) override { return false; }
  void ShowReportPreview(const TFilledReport&) override {}
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  bool ChooseOpenFile(const std::string&, std::string&) override { return false; }
  std::vector<std::string> opened;
};

TEST_F(ReportWindowsTest, TheTemplateListShowsTheNamesAndEnterChooses) {
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // before the choice is built on the folder.
  std::ofstream(Path("a.fr3")) << "<report ReportOptions.Name=\"Първи\"/>";
  std::ofstream(Path("b.fr3")) << "<report ReportOptions.Name=\"&#x0412;\"/>";
  TNoPort port;
  TReportTemplateChoice choice(port, folder_.Path());
  TReportTemplateDialog dialog(choice, nullptr);
  dialog.setWindowTitle(dialog.windowTitle());
  ASSERT_EQ(dialog.Grid().rowCount(), 2);
  EXPECT_EQ(dialog.Grid().item(0, 0)->text().toStdString(), "Първи");
  // The character reference is expected just as the file spells it, not decoded to a letter.
  EXPECT_EQ(dialog.Grid().item(1, 0)->text().toStdString(), "&#x0412;");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Избор на справка");
  // Moving the grid's current cell must move the choice with it: row 1 becomes Current() 1 before
  // anything is accepted.
  dialog.Grid().setCurrentCell(1, 0);
  EXPECT_EQ(choice.Current(), 1);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers at once and leaves ownership with the caller, so the event may live on the
  // stack and the result can be read on the next line.
  QApplication::sendEvent(&dialog, &enter);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  TReportTemplateDialog closed(choice, nullptr);
  closed.show();
  closed.close();
  EXPECT_EQ(closed.result(), QDialog::Rejected);
}

}  // namespace

namespace {

using ReportActionsTest = TWindowTestBase;

TEST_F(ReportActionsTest, ThePreviewAndTheExportNeedAPeriodAndTheSavedReportNothing) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {"0042", "Община Тест", "", ""});
  TFormMain window(module, port);
  // Startup reaches kReady because Store() names the database made in SetUp and the port adds a
  // period when asked. Refresh then brings the window, built before startup, up to date.
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  window.Refresh();
  window.show();
  // Handling one event may post others, so several rounds are run; the fixed number keeps the wait
  // bounded.
  for (int round = 0; round < 50; ++round) QCoreApplication::processEvents();
  for (const char* name : {"acSpravka", "acExport", "acViewReport"}) {
    EXPECT_TRUE(window.Action(name)->isEnabled()) << name;
  }
  // The export has no menu entry: the window itself carries its shortcut.
  EXPECT_TRUE(window.actions().contains(window.Action("acExport")));
  window.close();

  TPeriodChoosingPort bare_port;
  TMainModule bare(bare_port, settings, {});
  TFormMain bare_window(bare, bare_port);
  // An empty settings store names no database, so startup stops early and there is no period to
  // report on. Viewing a saved report must stay enabled all the same.
  ASSERT_EQ(RunStartup(bare, bare_port, {}, TSettingsStore("", "")), TStartupOutcome::kNoDatabase);
  bare_window.Refresh();
  bare_window.show();
  for (int round = 0; round < 50; ++round) QCoreApplication::processEvents();
  EXPECT_FALSE(bare_window.Action("acSpravka")->isEnabled());
  EXPECT_FALSE(bare_window.Action("acExport")->isEnabled());
  EXPECT_TRUE(bare_window.Action("acViewReport")->isEnabled());
  bare_window.close();
}

}  // namespace
