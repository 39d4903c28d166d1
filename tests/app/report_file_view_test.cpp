// A saved report shown again: a file written by "Запис на отчет" previewed
// with the shipped template; hand-made files for the version warning, a
// missing or wrong sign, a zlib bomb, rows sharing a number, a second pass
// over the rows, empty amounts; the open dialog; and a report named on the
// command line, previewed with the organisation already filled.
#include "app/report/report_file_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/data/main_module.h"
#include "app/report/report_preview.h"
#include "app/report/report_template.h"
#include "app/report/save_report.h"
#include "app/desktop/startup.h"
#include "app/data/user_settings.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/io/settings_store.h"
#include "platform/text/codepage.h"
#include "tests/app/support/report_reconciliation.h"
#include "tests/app/support/test_database.h"

namespace {

// A template that shows each row with its own details, on one line each.
constexpr const char* kRowsTemplate =
    "<report ReportOptions.Name=\"Редове\">"
    "<variables category=\"Портебителски променливи\"><variable name=\"Име на поделение\"/></variables><body>"
    "<p>[frxDBDataseDivision.\"shif\"]|[frxDBDataseDivision.\"name\"]|[Име на поделение]|"
    "[frxDBDatasetProfile.\"PROFILE_NAME\"][frxDBDatasetProfile.\"B3_SHEET\"]|[frxDBDatasetPeriod.\"PERIOD_BEGIN\"]|[frxDBDatasetPeriod.\"PERIOD_END\"]|"
    "[frxDBDatasetAuditFields.\"AF_FILE_NUMBER\"]</p>"
    "<repeat data=\"frxDBDatasetRows\"><p>row [frxDBDatasetRows.\"ROW_NUMBER\"] [frxDBDatasetRows.\"SUM_PAR\"] "
    "[frxDBDatasetRows.\"SUM_SMETKA\"] [frxDBDatasetRows.\"RAZLIKA\"] [frxDBDatasetRows.\"ROW_OSN_RAZLIKA\"]:"
    "<repeat data=\"frxDBDatasetParagrafi\"> p[frxDBDatasetParagrafi.\"PF_SHIF\"]=[frxDBDatasetParagrafi.\"PD_VALUE\"]</repeat>"
    "<repeat data=\"frxDBDatasetSmetki\"> s[frxDBDatasetSmetki.\"SMETKA_SHIF\"]=[frxDBDatasetSmetki.\"SMETKA_VALUE\"]</repeat>"
    "<repeat data=\"frxDBDatasetRazlika\"> r[frxDBDatasetRazlika.\"LU_SMETKA\"]=[frxDBDatasetRazlika.\"CALC_R_VALUE\"]</repeat>"
    "</p></repeat>"
    "<repeat data=\"frxDBDatasetTBalance\"><p>tb [frxDBDatasetTBalance.\"SM_SMETKA\"] ([frxDBDatasetTBalance.\"SUM\"]) "
    "[frxDBDatasetTBalance.\"LU_NSDT\"]</p></repeat>"
    "</body></report>";

struct TSavedRow {
  const char* number;
  const char* paragraph;  // shif
  const char* value;      // its amount
};

// A signed report document of these rows (WIN1251 inside, the file's
// escaping), with the given version.
void WriteReport(const std::string& path, const std::string& version, const std::vector<TSavedRow>& rows,
                 bool sign = true, bool tamper = false) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.SetDeclarationAttribute("encoding", "Windows-1251");
  TXmlNode& root = document.SetRoot("report");
  root.AddAttribute("profile", Utf8ToAnsi("Бюджет 2024"));
  root.AddAttribute("period_begin", "01.01.2024");
  root.AddAttribute("period_end", "31.03.2024");
  root.AddAttribute("version", version);
  root.AddAttribute("division_shif", "0777");
  root.AddAttribute("division_name", Utf8ToAnsi("Читалище Друго"));
  TXmlNode& rows_element = root.AddElement("rows");
  for (const TSavedRow& saved : rows) {
    TXmlNode& row = rows_element.AddElement("row");
    row.AddAttribute("number", saved.number);
    row.AddAttribute("razlika", "1,5");
    row.AddAttribute("r_suma", "");
    row.AddAttribute("ostatak", "0.5");
    row.AddElement("osn_razlika").AddCData(Utf8ToAnsi(std::string("бележка ") + saved.paragraph));
    TXmlNode& paragraph = row.AddElement("paragraf");
    paragraph.AddAttribute("shif", saved.paragraph);
    paragraph.AddAttribute("value", saved.value);
    TXmlNode& account = row.AddElement("smetka");
    account.AddAttribute("shif", std::string("6") + saved.paragraph);
    account.AddAttribute("value", saved.value);
    account.AddAttribute("tip", "1");
    TXmlNode& distribution = row.AddElement("razlika");
    distribution.AddAttribute("smetka", std::string("4") + saved.paragraph);
    distribution.AddAttribute("val_col", "OBKT");
    distribution.AddAttribute("value", saved.value);
  }
  TXmlNode& balance = root.AddElement("TBALANCE");
  TXmlNode& line = balance.AddElement("line");
  line.AddAttribute("smetka", "4011");
  line.AddAttribute("sum", "");
  line.AddAttribute("nsdt", "7,25");
  if (sign) root.AddElement("sign").SetText(CalcReportSign(document));
  if (tamper) rows_element.Child(0).Child(1).SetAttribute("value", "999");
  WriteReportFile(document, path);
}

class ReportFileViewTest : public ::testing::Test {
 protected:
  void SetUp() override { r_.AddTemplate("rows.fr3", kRowsTemplate); }

  std::string File(const std::string& name) { return r_.Started().Files() + name; }
  void Open(const std::string& path) { OpenReportFile(r_.Module(), r_.ReportPort(), path, r_.Templates()); }
  const std::vector<TShownMessage>& Messages() { return r_.Started().Port().Messages(); }
  std::string Html(std::size_t index = 0) {
    return index < r_.ReportPort().previews.size() ? r_.ReportPort().previews[index].html : "";
  }

  TReportReconciliation r_;
};

TEST_F(ReportFileViewTest, ASavedReconciliationIsPreviewedWithTheShippedTemplate) {
  std::remove((r_.Templates() + "rows.fr3").c_str());
  r_.AddShippedTemplate();
  const std::string path = File("saved.mrf");
  class TSavePort : public TSaveReportPort {
   public:
    explicit TSavePort(std::string path) : path_(std::move(path)) {}
    bool ChooseSaveFile(const std::string&, std::string& file_name) override {
      file_name = path_;
      return true;
    }

   private:
    std::string path_;
  } save_port(path);
  SaveReport(r_.Module(), save_port);
  Open(path);
  ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
  const std::string html = Html();
  for (const char* text : {"<b>0001-Община Тест</b>", "Профил 1", "01.01.2024", "30.09.2024",
                           "Ред 1", "Ред 2", "24-04", "1 234,50", "24-05", "12,50", "10-16", "6010", "6020",
                           "Разлика от закръгляне &amp; &lt;курс&gt;", "<td>ОБ Дебит</td>"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  EXPECT_TRUE(Messages().empty());
  // The grand total of the saved rows reads as the live preview's.
  const auto totals = [](const std::string& text) {
    const std::size_t at = text.find("Общо за всички редове");
    return at == std::string::npos ? std::string() : text.substr(at, text.find("</table>", at) - at);
  };
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  ASSERT_EQ(r_.ReportPort().previews.size(), 2u);
  EXPECT_FALSE(totals(html).empty());
  EXPECT_EQ(totals(html), totals(r_.ReportPort().previews[1].html));
}

// The rows of a report with every name the live preview shows beside the
// codes: rows, paragraphs, own and added accounts.
constexpr const char* kNamesTemplate =
    "<report ReportOptions.Name=\"Имена\"><body>"
    "<repeat data=\"frxDBDatasetRows\"><p>row [frxDBDatasetRows.\"ROW_NUMBER\"] [frxDBDatasetRows.\"ROW_NAME\"]:"
    "<repeat data=\"frxDBDatasetParagrafi\"> p[frxDBDatasetParagrafi.\"PF_SHIF\"] [frxDBDatasetParagrafi.\"PF_NAME\"];</repeat>"
    "<repeat data=\"frxDBDatasetSmetki\"> s[frxDBDatasetSmetki.\"SMETKA_SHIF\"] [frxDBDatasetSmetki.\"SMETKA_NAME\"];</repeat>"
    "</p></repeat></body></report>";

// A saved report showed its rows, paragraphs and accounts by code alone,
// where the live preview names them.
TEST_F(ReportFileViewTest, ASavedReportShowsTheNamesTheLivePreviewShows) {
  std::remove((r_.Templates() + "rows.fr3").c_str());
  r_.AddTemplate("names.fr3", kNamesTemplate);
  // An account added to the row for the period is named too.
  r_.Started().Exec(
      "insert into razlika (row_id, sm_id, sm_val_kol, r_value, tip, period_id) "
      "select r.row_id, sm.sm_id, 'OBKT', 3, 1, " + std::to_string(r_.Started().PeriodId()) +
      " from \"ROWS\" r, smetkoplan sm where r.row_number = 2 and sm.sm_smetka = '6010'");
  r_.Module().ReopenCurrentProfile();
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  const std::string path = File("names.mrf");
  class TSavePort : public TSaveReportPort {
   public:
    explicit TSavePort(std::string path) : path_(std::move(path)) {}
    bool ChooseSaveFile(const std::string&, std::string& file_name) override {
      file_name = path_;
      return true;
    }

   private:
    std::string path_;
  } save_port(path);
  SaveReport(r_.Module(), save_port);
  Open(path);
  ASSERT_EQ(r_.ReportPort().previews.size(), 2u);
  const std::string live = Html(0);
  for (const char* name : {"Приходи:", "Разходи:", "p24-04 Приходи от такси;", "p10-16 Вода и горива;",
                           "s6010 Разходи за материали;", "s6020 Разходи за външни услуги;"}) {
    EXPECT_NE(live.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(Html(1), live);
  EXPECT_TRUE(Messages().empty());
}

// A file written before names were stored still opens, its names empty.
TEST_F(ReportFileViewTest, AReportWithoutNamesOpensWithEmptyNames) {
  r_.AddTemplate("names.fr3", kNamesTemplate);
  std::remove((r_.Templates() + "rows.fr3").c_str());
  const std::string path = File("old.mrf");
  WriteReport(path, "3.0", {{"1", "11", "1"}});
  Open(path);
  ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
  EXPECT_NE(Html().find("row 1 : p11 ; s611 ;"), std::string::npos) << Html();
}

TEST_F(ReportFileViewTest, EachRowShowsItsOwnDetailsOnEveryPassAndRowsSharingANumberKeepTheirs) {
  // The last-row flag stopped the refill after the first pass, and rows
  // sharing a number took each other's children.
  const std::string path = File("shared.mrf");
  WriteReport(path, "3.0", {{"1", "11", "1,25"}, {"2", "22", "2.5"}, {"2", "33", "3"}});
  TSavedReport report;
  report.Tables().ShapeProfileLike(r_.Module().ibdsProfile());
  ASSERT_TRUE(report.Load(path, r_.Started().Port()));
  TReportData data;
  report.Bind(data, "0001");
  const TReportTemplate report_template = TReportTemplate::Parse(kRowsTemplate, "rows.fr3");
  const std::string first = FillReport(report_template, data, {}).html;
  EXPECT_NE(first.find("<p>row 1 1,25 1,25 1,5 бележка 11: p11=1,25 s611=1,25 r411=-1,25</p>"), std::string::npos)
      << first;
  EXPECT_NE(first.find("<p>row 2 2,5 2,5 1,5 бележка 22: p22=2,5 s622=2,5 r422=-2,5</p>"), std::string::npos) << first;
  EXPECT_NE(first.find("<p>row 2 3 3 1,5 бележка 33: p33=3 s633=3 r433=-3</p>"), std::string::npos) << first;
  // Printing after previewing walks the rows again.
  EXPECT_EQ(FillReport(report_template, data, {}).html, first);
  // An empty amount stays empty; a filled one is read with either separator.
  EXPECT_NE(first.find("<p>tb 4011 () 7,25</p>"), std::string::npos) << first;
}

TEST_F(ReportFileViewTest, TheOrganisationShowsTheFilesCodeAndNameAndTheAuditHeaderStaysTheDatabases) {
  const std::string path = File("org.mrf");
  WriteReport(path, "3.0", {{"1", "11", "1"}});
  Open(path);
  EXPECT_NE(Html().find("<p>0001|0777-Читалище Друго|Община Тест|Бюджет 2024|01.01.2024|31.03.2024|</p>"),
            std::string::npos)
      << Html();
  EXPECT_EQ(r_.Module().Division().front().name, "Община Тест");
}

TEST_F(ReportFileViewTest, AFailingTemplateLeavesTheLivePreviewItsOwnOrganisationAndData) {
  // A failed load left the file's organisation label and the switched data
  // sets behind for the next live preview.
  const std::string path = File("org.mrf");
  WriteReport(path, "3.0", {{"1", "11", "1"}});
  r_.AddTemplate("rows.fr3", "<report ReportOptions.Name=\"broken\"><body><p>[frxDBDatasetRows.\"NOPE\"]</p></body></report>");
  EXPECT_THROW(Open(path), ETemplateError);
  r_.AddTemplate("rows.fr3", kRowsTemplate);
  PreviewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
  EXPECT_NE(Html().find("<p>0001|0001-Община Тест|Община Тест|Профил 1|01.01.2024|30.09.2024|</p>"), std::string::npos)
      << Html();
  EXPECT_NE(Html().find("<p>row 1 "), std::string::npos);
  EXPECT_EQ(Html().find("бележка 11"), std::string::npos);
}

TEST_F(ReportFileViewTest, OldAndTooNewVersionsGetTheWarningAndNothingIsShown) {
  struct Case {
    const char* version;
    bool shown;
  };
  for (const Case& c : {Case{"3.0", true}, Case{"2.5", false}, Case{"10.0", false}, Case{"9", true}}) {
    SCOPED_TRACE(c.version);
    r_.ReportPort().previews.clear();
    r_.Started().Port().ClearMessages();
    const std::string path = File("v.mrf");
    WriteReport(path, c.version, {{"1", "11", "1"}});
    Open(path);
    EXPECT_EQ(r_.ReportPort().previews.size(), c.shown ? 1u : 0u);
    const std::vector<TShownMessage> expected =
        c.shown ? std::vector<TShownMessage>{} : std::vector<TShownMessage>{{TMessageKind::kWarning, kReportVersionWarning}};
    EXPECT_EQ(Messages(), expected);
  }
}

TEST_F(ReportFileViewTest, AMissingOrWrongSignSaysTheFileIsDamaged) {
  // The preview silently showed nothing, and from the command line the
  // program just ended.
  struct Case {
    const char* name;
    bool sign;
    bool tamper;
  };
  for (const Case& c : {Case{"no sign", false, false}, Case{"changed after saving", true, true},
                        Case{"cut in the middle (zlib's English was shown)", true, false}}) {
    SCOPED_TRACE(c.name);
    r_.Started().Port().ClearMessages();
    const std::string path = File("bad.mrf");
    WriteReport(path, "3.0", {{"1", "11", "1"}}, c.sign, c.tamper);
    if (std::string_view(c.name).starts_with("cut")) {
      std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    }
    Open(path);
    EXPECT_TRUE(r_.ReportPort().previews.empty());
    EXPECT_EQ(Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, kReportDamagedMessage}}));
  }
}

TEST_F(ReportFileViewTest, AnAmountBeyondTheCurrencyRangeSaysTheFileIsDamaged) {
  // The currency error escaped the reading and ended the program.
  const struct {
    const char* name;
    std::vector<TSavedRow> rows;
  } cases[] = {
      {"one amount", {{"1", "11", "50888888888888888888888888888888"}}},
      {"the rows' total", {{"1", "11", "600000000000000"}, {"2", "12", "600000000000000"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r_.Started().Port().ClearMessages();
    const std::string path = File("huge.mrf");
    WriteReport(path, "3.0", c.rows);
    Open(path);
    EXPECT_TRUE(r_.ReportPort().previews.empty());
    EXPECT_EQ(Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, kReportDamagedMessage}}));
  }
}

TEST_F(ReportFileViewTest, AZlibBombIsRefusedAndAFileWithoutRowsShowsNothing) {
  const std::string bomb = File("bomb.mrf");
  {
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    TXmlNode& root = document.SetRoot("report");
    root.AddElement("rows").SetText(std::string(kMaxInflatedSize + 1, ' '));
    WriteReportFile(document, bomb);
  }
  r_.Started().Port().ClearMessages();
  Open(bomb);
  EXPECT_TRUE(r_.ReportPort().previews.empty());
  EXPECT_EQ(Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, kReportDamagedMessage}}));

  const std::string empty = File("empty.mrf");
  WriteReport(empty, "3.0", {});
  r_.Started().Port().ClearMessages();
  Open(empty);
  EXPECT_TRUE(r_.ReportPort().previews.empty());
  EXPECT_TRUE(r_.ReportPort().lists_shown.empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ReportFileViewTest, ViewReportAsksForTheFileWithTheFilter) {
  const std::string path = File("chosen.mrf");
  WriteReport(path, "3.0", {{"1", "11", "1"}});
  ViewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  EXPECT_TRUE(r_.ReportPort().previews.empty());
  r_.ReportPort().open_file = path;
  ViewReport(r_.Module(), r_.ReportPort(), r_.Templates());
  EXPECT_EQ(r_.ReportPort().open_filters,
            (std::vector<std::string>{kViewReportFilter, kViewReportFilter}));
  EXPECT_EQ(r_.ReportPort().previews.size(), 1u);
}

TEST(ReportFileViewAtStartup, AReportOnTheCommandLineIsPreviewedWithTheOrganisationFilled) {
  // The preview ran before the organisation record was filled: its code
  // was missing from the report.
  UsePrivateFirebirdLock();
  TTempFolder files("");
  TTestDatabase db;
  std::ofstream(files.Path() + "user.ini") << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << db.Path() << "\n";
  std::ofstream(files.Path() + "rows.fr3") << kRowsTemplate;
  const std::string path = files.Path() + "saved.mrf";
  WriteReport(path, "3.0", {{"1", "11", "1"}});
  TScriptedUiPort port;
  TUserSettings settings(files.Path() + "Mirol.xml");
  TMainModule module(port, settings, {"0001", "Община Тест", ""});
  TScriptedReportPort report_port;
  const TStartupOutcome outcome =
      RunStartup(module, {path}, TSettingsStore(files.Path() + "user.ini", ""),
                 [&](const std::string& file) { OpenReportFile(module, report_port, file, files.Path()); });
  EXPECT_EQ(outcome, TStartupOutcome::kReportShown);
  EXPECT_EQ(port.PeriodDialogsShown(), 0);
  ASSERT_EQ(report_port.previews.size(), 1u);
  EXPECT_NE(report_port.previews[0].html.find("<p>0001|0777-Читалище Друго|Община Тест|"), std::string::npos)
      << report_port.previews[0].html;
  EXPECT_EQ(module.Division().size(), 1u);

  // A damaged file says so, and the window still closes when shown.
  TScriptedUiPort bad_port;
  TMainModule bad_module(bad_port, settings, {"0001", "Община Тест", ""});
  std::ofstream(path, std::ios::binary) << "not a report";
  EXPECT_EQ(RunStartup(bad_module, {path}, TSettingsStore(files.Path() + "user.ini", ""),
                       [&](const std::string& file) { OpenReportFile(bad_module, report_port, file, files.Path()); }),
            TStartupOutcome::kReportShown);
  ASSERT_EQ(bad_port.Messages().size(), 1u);
  EXPECT_EQ(bad_port.Messages()[0].kind, TMessageKind::kError);
  EXPECT_EQ(bad_port.Messages()[0].text, kReportDamagedMessage);
  module.Shutdown();
}

// A report double-clicked while the program runs was refused with "the
// database is used by another process", though showing it needs no
// database; so was one with no database configured.
TEST(ReportFileViewAtStartup, AReportOnTheCommandLineOpensWithoutTheDatabase) {
  UsePrivateFirebirdLock();
  TTempFolder files("");
  TTestDatabase db;
  std::ofstream(files.Path() + "rows.fr3") << kRowsTemplate;
  const std::string path = files.Path() + "saved.mrf";
  WriteReport(path, "3.0", {{"1", "11", "1"}});
  struct Case {
    const char* name;
    std::string settings;  // user.ini
    bool held;             // another instance has the database open
  };
  const Case cases[] = {
      {"database held by the running program", "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" + db.Path() + "\n", true},
      {"no database configured", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(files.Path() + "user.ini") << c.settings;
    std::unique_ptr<TDatabaseHolder> holder;
    if (c.held) holder = std::make_unique<TDatabaseHolder>(db.Path());
    TScriptedUiPort port;
    TUserSettings settings(files.Path() + "Mirol.xml");
    TMainModule module(port, settings, {"0001", "Община Тест", ""});
    TScriptedReportPort report_port;
    EXPECT_EQ(RunStartup(module, {path}, TSettingsStore(files.Path() + "user.ini", ""),
                         [&](const std::string& file) { OpenReportFile(module, report_port, file, files.Path()); }),
              TStartupOutcome::kReportShown);
    EXPECT_TRUE(port.Messages().empty());
    ASSERT_EQ(report_port.previews.size(), 1u);
    EXPECT_NE(report_port.previews[0].html.find("<p>0001|0777-Читалище Друго|Община Тест|"), std::string::npos)
        << report_port.previews[0].html;
    EXPECT_FALSE(module.DatabaseOpen());
    EXPECT_TRUE(module.CloseWhenShown());
    EXPECT_EQ(port.PeriodDialogsShown(), 0);
    module.Shutdown();  // no database work
  }
}

}  // namespace
