// A saved report shown again: a file written by "Запис на отчет" previewed
// with the shipped template; hand-made files for the version warning, a
// missing or wrong sign, a zlib bomb, rows sharing a number, a second pass
// over the rows, empty amounts; the open dialog; and a report named on the
// command line, previewed with the organisation already filled.
#include "app/report/report_file_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include "app/module/main_module.h"
#include "app/parts/profile_data.h"
#include "app/parts/row_data.h"
#include "app/data/version.h"
#include "app/report/report_preview.h"
#include "app/report/report_template.h"
#include "app/report/save_report.h"
#include "app/desktop/startup.h"
#include "app/user/user_settings.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/io/memory_stream.h"
#include "platform/io/settings_store.h"
#include "platform/text/codepage.h"
#include "tests/app/support/compressed_file.h"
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
// escaping), with the given version, as a writer that named no row formulas
// wrote it: each row's paragraph and account of the same amount v (so a
// difference of 0), a distribution of v on OBKT (R = -v), no stored
// distributed sum, and a rest of v (0 - (-v)).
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
    row.AddAttribute("razlika", "0");
    row.AddAttribute("r_suma", "");
    row.AddAttribute("ostatak", saved.value);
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

std::string InflateFile(const std::string& path) {
  TMemoryStream packed;
  packed.LoadFromFile(path);
  TMemoryStream text;
  ZDecompressStream(packed, text);
  return std::string(text.Memory() ? text.Memory() : "", static_cast<std::size_t>(text.Size()));
}

// The save dialog, answered with one path.
class TFixedSavePort : public TSaveReportPort {
 public:
  explicit TFixedSavePort(std::string path) : path_(std::move(path)) {}
  bool ChooseSaveFile(const std::string&, std::string& file_name) override {
    file_name = path_;
    return true;
  }

 private:
  std::string path_;
};

// Rows 10 to 16 added to the printable reconciliation, one per pair of
// formulas (stored names in lower case, empty, unknown and null among
// them), with amounts of both signs: two paragraphs, an own account, an
// added account and distributions on OBDT and OBKT, the latter to an
// account the distribution grid does not offer.
void AddFormulaRows(TStartedModule& m) {
  const std::string profile = std::to_string(m.ProfileId());
  const std::string period = std::to_string(m.PeriodId());
  const std::string offered = std::to_string(
      m.Insert("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) "
               "values ('4911', 'Разчети', 'KSDT') returning sm_id"));
  const std::string other = std::to_string(
      m.Insert("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) "
               "values ('6911', 'Други разходи', 'OBDT') returning sm_id"));
  struct TFormulaRow {
    const char* difference;
    const char* rest;
    const char* paragraphs[2];
    const char* own;
    const char* added;
    const char* obdt;
    const char* obkt;
  };
  const TFormulaRow rows[] = {
      {"'P_Minis_S'", "'RAZL_Minis_RSUMA'", {"1234.56", "-0.06"}, "1000.01", "200", "30", "4.5"},
      {"'S_Minus_P'", "'RAZL_Plus_SUMA'", {"-500", "0.1"}, "-0.2", "0", "0", "12.34"},
      {"'P_Plus_S'", "'RSUMA_Minus_RAZL'", {"0.1", "0.2"}, "-0.3", "-0.01", "7", "0"},
      {"'ABSVALD'", "'ABSVALR'", {"-100", "0"}, "60", "-15", "20", "30"},
      {"'p_minis_s'", "null", {"99999999.99", "0.01"}, "0", "0.01", "0", "0.02"},
      {"null", "'RSUMA_Minus_RAZL'", {"-0.01", "0"}, "0.01", "0", "0.01", "0"},
      {"'unknown'", "''", {"0", "0"}, "0", "0", "0", "0"},
  };
  int number = 10;
  for (const TFormulaRow& row : rows) {
    const std::string row_id = std::to_string(m.Insert(
        "insert into \"ROWS\" (profile_id, row_number, difference_calc_alg, rest_calc_alg) values (" + profile +
        ", " + std::to_string(number++) + ", " + row.difference + ", " + row.rest + ") returning row_id"));
    for (const char* value : row.paragraphs) {
      const std::string pf_id = std::to_string(
          m.Insert("insert into paragraf (row_id, pf_shif) values (" + row_id + ", '99-01') returning pf_id"));
      m.Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (" + pf_id + ", " + value + ", " +
             period + ")");
    }
    const std::string smetki_id = std::to_string(
        m.Insert("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" + row_id +
                 ", " + other + ", 'KSDT', '-', 0) returning smetki_id"));
    m.Exec("insert into smetki_data (smetki_id, period_id, sm_value) values (" + smetki_id + ", " + period + ", " +
           row.own + ")");
    const auto distribution = [&](const std::string& account, const char* column, const char* value,
                                  const char* tip) {
      m.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, tip, period_id) values (" + row_id + ", " +
             account + ", '" + column + "', " + value + ", " + tip + ", " + period + ")");
    };
    distribution(other, "OBDT", row.added, "1");
    distribution(offered, "OBDT", row.obdt, "null");
    distribution(other, "OBKT", row.obkt, "null");
  }
  m.Module().ReopenCurrentProfile();
}

class ReportFileViewTest : public ::testing::Test {
 protected:
  void SetUp() override { r_.AddTemplate("rows.fr3", kRowsTemplate); }

  std::string File(const std::string& name) { return r_.Started().Files() + name; }
  void Open(const std::string& path) { OpenReportFile(r_.Module(), r_.ReportPort(), path, r_.Templates()); }
  const std::vector<TShownMessage>& Messages() { return r_.Started().Port().Messages(); }
  void Save(const std::string& path) {
    TFixedSavePort port(path);
    SaveReport(r_.Module(), port);
  }
  std::string Html(std::size_t index = 0) {
    return index < r_.ReportPort().previews.size() ? r_.ReportPort().previews[index].html : "";
  }

  TReportReconciliation r_;
};

TEST_F(ReportFileViewTest, ASavedReconciliationIsPreviewedWithTheShippedTemplate) {
  std::remove((r_.Templates() + "rows.fr3").c_str());
  r_.AddShippedTemplate();
  const std::string path = File("saved.mrf");
  TFixedSavePort save_port(path);
  SaveReport(r_.Module(), save_port);
  Open(path);
  ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
  const std::string html = Html();
  for (const char* text : {"<b>0001-Община Тест</b>", "Профил 1", "01.01.2024", "30.09.2024",
                           "Ред 1", "Ред 2", "24-04", "1\u00A0234,50", "24-05", "12,50", "10-16", "6010", "6020",
                           "Разлика от закръгляне &amp; &lt;курс&gt;", "<td>ОБ Дебит</td>"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  EXPECT_TRUE(Messages().empty());
  // The footer's program version, as the live preview has it: it was dropped.
  const TFilledReport& shown = r_.ReportPort().previews[0];
  EXPECT_NE(shown.page_footer.find(std::string("версия: ") + kProgramVersion), std::string::npos)
      << shown.page_footer;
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

TEST_F(ReportFileViewTest, AReportWrittenFromTheDatabaseOpensWithTheGridsFigures) {
  AddFormulaRows(r_.Started());
  const std::string path = File("written.mrf");
  Save(path);
  TSavedReport report;
  report.Tables().ShapeProfileLike(r_.Module().ProfileData().ibdsProfile());
  ASSERT_TRUE(report.Load(path, r_.Started().Port()));
  EXPECT_TRUE(Messages().empty());
  // Each row shows to the cent what the row grid works out over the database.
  TDataSet& live = r_.Module().RowData().ibdsRows();
  TMemoryDataSet& saved = report.Tables().mdRowsR;
  int rows = 0;
  for (live.First(); !live.Eof(); live.Next(), ++rows) {
    const int number = live.FieldByName("ROW_NUMBER").AsInteger();
    SCOPED_TRACE(number);
    ASSERT_TRUE(saved.Locate("ROW_NUMBER", TVariant(number), {}));
    for (const char* field : {"SUM_PAR", "R_SUMA"}) {
      EXPECT_EQ(saved.FieldByName(field).AsCurrency(), live.FieldByName(field).AsCurrency()) << field;
    }
    for (const char* field : {"SUM_SMETKA", "RAZLIKA", "CALC_OST"}) {
      EXPECT_EQ(saved.FieldByName(field).AsCurrency(), TCurrency::FromDouble(live.FieldByName(field).AsFloat()))
          << field;
    }
  }
  EXPECT_EQ(rows, 9);
  EXPECT_EQ(saved.RecordCount(), rows);
  live.First();
  OpenReportFile(r_.Module(), r_.ReportPort(), path, r_.Templates());
  EXPECT_EQ(r_.ReportPort().previews.size(), 1u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ReportFileViewTest, AFigureOrPeriodChangedAfterSavingIsRefusedNamingTheFile) {
  // A row's difference and rest and the period lie outside the sign: a
  // file changed there opened as valid and showed the changed figures. Then
  // the formula names and the trial-balance sections, which no check
  // covered: now the content digest covers the whole file.
  AddFormulaRows(r_.Started());
  const std::string saved = File("written.mrf");
  Save(saved);
  const std::string text = InflateFile(saved);
  using TEdit = std::function<std::string(const std::string&)>;
  // An edit of the document, written back in its text form.
  const auto in_document = [](std::function<void(TXmlNode&)> edit) -> TEdit {
    return [edit](const std::string& before) {
      TXmlDocument document(TXmlEscaping::kCharacterReferences);
      document.LoadFromString(before);
      edit(document.Root());
      return document.SaveToString();
    };
  };
  const auto row = [](TXmlNode& root, const char* number) -> TXmlNode& {
    TXmlNode& rows = *root.FindElement("rows");
    for (std::size_t index = 0; index < rows.ChildCount(); ++index) {
      if (rows.Child(index).Attribute("number") == number) return rows.Child(index);
    }
    throw std::logic_error(std::string("no row ") + number);
  };
  const auto next_cent = [&](const char* number, const char* attribute) {
    return in_document([=](TXmlNode& root) {
      TXmlNode& changed = row(root, number);
      changed.SetAttribute(attribute, (TCurrency::Parse(changed.Attribute(attribute)) + TCurrency::FromRaw(100)).ToString());
    });
  };
  const auto without = [](const char* pattern) -> TEdit {
    return [pattern](const std::string& before) { return std::regex_replace(before, std::regex(pattern), "$1"); };
  };
  const std::string path = File("отчет за проверка.mrf");
  struct Case {
    const char* name;
    TEdit edit;
    std::string message;  // empty: the file opens
  };
  const Case cases[] = {
      {"a difference", next_cent("10", "razlika"), ReportFigureMessage(path, TSavedFigure::kDifference, "10")},
      {"a distributed sum", next_cent("11", "r_suma"), ReportFigureMessage(path, TSavedFigure::kDistributedSum, "11")},
      {"a rest", next_cent("13", "ostatak"), ReportFigureMessage(path, TSavedFigure::kRest, "13")},
      {"the difference and rest of another formula than the row's",
       in_document([&](TXmlNode& root) {
         // P = 1234.5, S = 1200.01, R = 25.5, by S_Minus_P and RAZL_Minis_RSUMA.
         row(root, "10").SetAttribute("razlika", "-34,49");
         row(root, "10").SetAttribute("ostatak", "-59,99");
       }),
       ReportFigureMessage(path, TSavedFigure::kDifference, "10")},
      {"the row's formula",
       in_document([&](TXmlNode& root) { row(root, "10").SetAttribute("difference_calc_alg", "S_Minus_P"); }),
       ReportFigureMessage(path, TSavedFigure::kDifference, "10")},
      {"the period's end to another year",
       in_document([](TXmlNode& root) { root.SetAttribute("period_end", "30.09.2025"); }),
       ReportPeriodMessage(path, "01.01.2024", "30.09.2025")},
      {"the period's end to no last day",
       in_document([](TXmlNode& root) { root.SetAttribute("period_end", "31.09.2024"); }),
       ReportPeriodMessage(path, "01.01.2024", "31.09.2024")},
      {"the period's beginning",
       in_document([](TXmlNode& root) { root.SetAttribute("period_begin", "01.01.2023"); }),
       ReportPeriodMessage(path, "01.01.2023", "30.09.2024")},
      // How files of earlier writers look: they open.
      {"no formula names", without(R"(() (difference|rest)_calc_alg="[^"]*")"), ""},
      {"a row without its difference and rest",
       without(R"((<row number="10") razlika="[^"]*"( r_suma="[^"]*") ostatak="[^"]*")"), ""},
      // What only the content digest covers: a formula named anew with a
      // figure to match, and the trial-balance sections.
      {"another formula with its matching figure",
       in_document([&](TXmlNode& root) {
         // P = 1234.5, S = 1200.01: S - P = -34.49, and R = 25.5 gives -59.99.
         row(root, "10").SetAttribute("difference_calc_alg", "S_Minus_P");
         row(root, "10").SetAttribute("razlika", "-34,49");
         row(root, "10").SetAttribute("ostatak", "-59,99");
       }),
       ""},
      {"a trial-balance line",
       in_document([](TXmlNode& root) {
         for (const char* section : {"TBALANCE", "TBALANCE2", "TBALANCE3"}) {
           TXmlNode* lines = root.FindElement(section);
           if (lines != nullptr && lines->ChildCount() > 0) lines->Child(0).SetAttribute("nsdt", "500");
         }
       }),
       ""},
  };
  // The file as an older writer left it: without the content digest.
  const std::regex content_sign(R"(  <content_sign>[0-9A-F]{32}</content_sign>\r\n)");
  const std::string older = std::regex_replace(text, content_sign, "");
  ASSERT_NE(older, text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool sealed : {true, false}) {
      SCOPED_TRACE(sealed ? "with the content digest" : "without it");
      r_.Started().Port().ClearMessages();
      r_.ReportPort().previews.clear();
      const std::string& before = sealed ? text : older;
      const std::string changed = c.edit(before);
      ASSERT_NE(changed, before);
      // The sign alone takes each of these files.
      TXmlDocument document(TXmlEscaping::kCharacterReferences);
      document.LoadFromString(changed);
      EXPECT_TRUE(CheckReportSign(document));
      WriteCompressed(changed, path);
      Open(path);
      // A file this program wrote is refused at the first changed byte.
      const std::string message = sealed ? ReportAlteredMessage(path) : c.message;
      if (message.empty()) {
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
        EXPECT_NE(Html().find(kUncoveredReportNote), std::string::npos);
      } else {
        EXPECT_EQ(Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, message}}));
        EXPECT_TRUE(r_.ReportPort().previews.empty());
      }
    }
  }
  // Untouched, either file opens; only the older one with the line.
  for (const bool sealed : {true, false}) {
    SCOPED_TRACE(sealed ? "untouched, with the content digest" : "untouched, without it");
    r_.Started().Port().ClearMessages();
    r_.ReportPort().previews.clear();
    WriteCompressed(sealed ? text : older, path);
    Open(path);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(r_.ReportPort().previews.size(), 1u);
    EXPECT_EQ(Html().find(kUncoveredReportNote) != std::string::npos, !sealed);
  }
  EXPECT_EQ(ReportAlteredMessage(path),
            "Файлът на отчета „" + path +
                "“ е променен след записа си и не може да бъде показан: съдържанието му не отговаря на контролната "
                "сума, с която е записан.");
  EXPECT_EQ(ReportFigureMessage(path, TSavedFigure::kRest, "13"),
            "Файлът на отчета „" + path +
                "“ е променен след записа си и не може да бъде показан: остатъкът на ред 13 не отговаря на "
                "подписаните данни на реда.");
  EXPECT_EQ(ReportPeriodMessage(path, "01.01.2024", "31.09.2024"),
            "Файлът на отчета „" + path +
                "“ е променен след записа си и не може да бъде показан: „01.01.2024 – 31.09.2024“ не е период на "
                "отчет.");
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
  TFixedSavePort save_port(path);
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
  report.Tables().ShapeProfileLike(r_.Module().ProfileData().ibdsProfile());
  ASSERT_TRUE(report.Load(path, r_.Started().Port()));
  TReportData data;
  report.Bind(data, "0001");
  const TReportTemplate report_template = TReportTemplate::Parse(kRowsTemplate, "rows.fr3");
  const std::string first = FillReport(report_template, data, {}).html;
  EXPECT_NE(first.find("<p>row 1 1,25 1,25 0 бележка 11: p11=1,25 s611=1,25 r411=-1,25</p>"), std::string::npos)
      << first;
  EXPECT_NE(first.find("<p>row 2 2,5 2,5 0 бележка 22: p22=2,5 s622=2,5 r422=-2,5</p>"), std::string::npos) << first;
  EXPECT_NE(first.find("<p>row 2 3 3 0 бележка 33: p33=3 s633=3 r433=-3</p>"), std::string::npos) << first;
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
  // The profile as stored: the fixture set its sheet by SQL before the read.
  EXPECT_NE(Html().find("<p>0001|0001-Община Тест|Община Тест|Профил 1ОТЧЕТ b3|01.01.2024|30.09.2024|</p>"),
            std::string::npos)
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

// Regression: a file with version="" ended with the raw "'' is not a valid
// integer value", naming no file. Every integer the view reads from a file
// that is none makes the file damaged, named.
TEST_F(ReportFileViewTest, AnIntegerThatIsNoneSaysTheFileIsDamaged) {
  const std::string path = File("цифри.mrf");
  using TEdit = std::function<void(TXmlNode&)>;
  struct Case {
    const char* name;
    const char* version;
    TEdit edit;
  };
  const auto rows = [](TXmlNode& root) -> TXmlNode& { return root.FindElement("rows")->Child(0); };
  const Case cases[] = {
      {"an empty version", "", nullptr},
      {"a version of no digit", "v3", nullptr},
      {"a row number that is none", "3.0", [&](TXmlNode& root) { rows(root).SetAttribute("number", "x"); }},
      {"an empty row number", "3.0", [&](TXmlNode& root) { rows(root).SetAttribute("number", ""); }},
      {"an account's tip", "3.0", [&](TXmlNode& root) { rows(root).Child(2).SetAttribute("tip", "1a"); }},
      {"a distribution's tip", "3.0", [&](TXmlNode& root) { rows(root).Child(3).SetAttribute("tip", "z"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r_.Started().Port().ClearMessages();
    r_.ReportPort().previews.clear();
    WriteReport(path, c.version, {{"1", "11", "1"}});
    if (c.edit) {
      TXmlDocument document(TXmlEscaping::kCharacterReferences);
      document.LoadFromString(InflateFile(path));
      c.edit(document.Root());
      // Signed again, so only the integer is wrong.
      document.Root().FindElement("sign")->SetText(CalcReportSign(document));
      WriteReportFile(document, path);
    }
    Open(path);
    EXPECT_TRUE(r_.ReportPort().previews.empty());
    EXPECT_EQ(Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, ReportDamagedMessage(path)}}));
  }
}

TEST_F(ReportFileViewTest, ADamagedFileIsRefusedNamingIt) {
  // The preview silently showed nothing, and from the command line the
  // program just ended; later the message said a report file was damaged
  // without saying which.
  enum class TDamage { kNoSign, kChangedAfterSaving, kCut, kNoZlib, kNoXml };
  struct Case {
    const char* name;
    TDamage damage;
    const char* detail;  // what follows the sentence after a blank line; null: nothing
  };
  const Case cases[] = {
      {"no sign", TDamage::kNoSign, nullptr},
      {"a signed value changed after saving", TDamage::kChangedAfterSaving, nullptr},
      {"cut in the middle", TDamage::kCut, "Повреден компресиран файл: "},
      {"no zlib stream", TDamage::kNoZlib, "Повреден компресиран файл: "},
      {"compressed text that is no XML", TDamage::kNoXml, "Грешка в XML документа на позиция "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r_.Started().Port().ClearMessages();
    const std::string path = File("повреден отчет.mrf");
    WriteReport(path, "3.0", {{"1", "11", "1"}}, c.damage != TDamage::kNoSign, c.damage == TDamage::kChangedAfterSaving);
    if (c.damage == TDamage::kCut) std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    if (c.damage == TDamage::kNoZlib) std::ofstream(path, std::ios::binary) << "<report/>";
    if (c.damage == TDamage::kNoXml) WriteCompressed("<report><rows></report>", path);
    Open(path);
    EXPECT_TRUE(r_.ReportPort().previews.empty());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].kind, TMessageKind::kError);
    const std::string sentence =
        "Файлът на отчета „" + path + "“ е повреден или е променен след записа си и не може да бъде показан.";
    EXPECT_EQ(ReportDamagedMessage(path), sentence);
    EXPECT_EQ(Messages()[0].text, sentence);
    if (c.detail == nullptr) {
      EXPECT_EQ(Messages()[0].details, "");
    } else {
      EXPECT_TRUE(Messages()[0].details.starts_with(c.detail)) << Messages()[0].details;
    }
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
    EXPECT_EQ(Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, ReportDamagedMessage(path)}}));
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
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, TMessageKind::kError);
  EXPECT_EQ(Messages()[0].text, ReportDamagedMessage(bomb));
  EXPECT_TRUE(Messages()[0].details.starts_with("Повреден компресиран файл: разгъва се")) << Messages()[0].details;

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
      RunStartup(module, port, {path}, TSettingsStore(files.Path() + "user.ini", ""),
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
  EXPECT_EQ(RunStartup(bad_module, bad_port, {path}, TSettingsStore(files.Path() + "user.ini", ""),
                       [&](const std::string& file) { OpenReportFile(bad_module, report_port, file, files.Path()); }),
            TStartupOutcome::kReportShown);
  ASSERT_EQ(bad_port.Messages().size(), 1u);
  EXPECT_EQ(bad_port.Messages()[0].kind, TMessageKind::kError);
  EXPECT_EQ(bad_port.Messages()[0].text, ReportDamagedMessage(path));
  EXPECT_FALSE(bad_port.Messages()[0].details.empty());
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
    EXPECT_EQ(RunStartup(module, port, {path}, TSettingsStore(files.Path() + "user.ini", ""),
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
