// Saving the report file end to end on a started module: a fixture
// reconciliation written and compared, decompressed, with the stored copy
// tests/app/data/report_fixture.xml; what the digest covers in the written
// file; the dialog's filter and proposed name; cancelling; a profile without
// rows; the decimal separator of the format settings; failed writes; and the
// independent checker tests/app/check_report_sign.py on written files.
#include "app/report/save_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/text/format_settings.h"
#include "platform/io/memory_stream.h"
#include "platform/io/stream.h"
#include "tests/app/support/compressed_file.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/support/started_module.h"

namespace {

// The text without its content digest's line.
std::string WithoutContentSign(const std::string& text) {
  const std::size_t begin = text.rfind("  <content_sign>");
  if (begin == std::string::npos) return text;
  const std::size_t end = text.find("\r\n", begin);
  return text.substr(0, begin) + text.substr(end == std::string::npos ? text.size() : end + 2);
}

// The save dialog played from a script: records what it was shown and
// answers with a path, or cancels.
class TScriptedSavePort : public TSaveReportPort {
 public:
  explicit TScriptedSavePort(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override {
    filters.push_back(filter);
    proposed.push_back(file_name);
    if (!answer_) return false;
    file_name = *answer_;
    return true;
  }
  std::vector<std::string> filters;
  std::vector<std::string> proposed;

 private:
  std::optional<std::string> answer_;
};

std::string Decompress(const std::string& bytes) {
  TMemoryStream source;
  source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TMemoryStream text;
  ZDecompressStream(source, text);
  return std::string(text.Memory() ? text.Memory() : "", static_cast<std::size_t>(text.Size()));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool PythonAvailable() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// The exit status of the independent checker run on the files: 0 all
// valid, 1 a sign does not match, 2 a file is no report.
int RunChecker(const std::vector<std::string>& paths) {
  std::string command = std::string("python3 '") + MIROL_SOURCE_DIR +
                        "/tests/app/check_report_sign.py'";
  for (const std::string& path : paths) command += " '" + path + "'";
  const int status = std::system((command + " >/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 15.10.2024 09:05:07
TDateTime FixedNow() { return EncodeDate(2024, 10, 15) + EncodeTime(9, 5, 7, 0); }

class SaveReportTest : public ::testing::Test {
 protected:
  void TearDown() override { FormatSettings().decimal_separator = ','; }

  TMainModule& Module() { return module_.Module(); }
  std::string Period() { return std::to_string(module_.PeriodId()); }
  std::string Profile() { return std::to_string(module_.ProfileId()); }
  void Exec(const std::string& sql) { module_.Exec(sql); }

  // The fixture reconciliation: three rows with paragraphs, own, added and
  // hand-entered accounts, distributions (some to accounts the distribution
  // grid no longer offers for the period, which the file lists all the same),
  // notes with hostile text, and a trial balance that exercises every
  // condition of the distribution summary.
  void FillReconciliation() {
    const std::string period = Period();
    Exec("update profile set profile_tstamp='20241001120000' where profile_id=" + Profile());
    Exec("insert into period (period_id, period_type, period_year) values (900, 12, 2025)");
    const char* chart[] = {"1, '4011', 'KSDT'", "2, '4012', 'KSKT'", "3, '4013', 'OBDT'",
                           "4, '4014', 'KSDT'", "5, '4500', 'KSDT'", "6, '6011', 'OBDT'",
                           "7, '1011', 'KSDT'"};
    for (const char* account : chart) {
      Exec(std::string("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_value_col) values (") +
           account + ")");
    }
    // smetka, nsdt, nskt, obdt, obkt, ksdt, kskt
    const char* balance[] = {
        "'4011', 100, 0, 50, 20, 130, 0",      // debit balance: condition 1
        "'4012', 0, 200, 10.5, 30.25, 0, 219.75",  // credit balance: condition 2
        "'4013', 0, 0, 5, 0, 0, 0",            // no balance: 1 and 2, not offered
        "'4014', 10, 0, 1, 16, 0, 5",          // 1, 2 and 3
        "'4500', 1, 0, 1, 0, 0, 0",            // never offered
        "'6011', 0, 0, 200, 0, 200, 0",
        "'4011', 9, 9, 9, 9, 9, 9",            // a second line: not used
    };
    for (const char* line : balance) {
      Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
           "values (" + Profile() + ", " + period + ", " + line + ")");
    }
    Exec("insert into tbalance (profile_id, period_id, smetka, nsdt) values (" + Profile() +
         ", 900, '1011', 5)");

    AddRow(1, 1, "'P_Minis_S'", "'RAZL_Minis_RSUMA'");
    AddRow(2, 2, "'S_Minus_P'", "null");
    AddRow(3, 3, "'P_Minis_S'", "'RAZL_Minis_RSUMA'");
    // Row 1.
    Exec("insert into paragraf (pf_id, row_id, pf_shif, pf_name, pf_address, pf_sign) values "
         "(11, 1, '1-01', 'Данъци', 'C12', '+')");
    Exec("insert into paragraf (pf_id, row_id, pf_shif, pf_sign) values (12, 1, ' 2-02', '-')");
    Exec("insert into paragraf (pf_id, row_id, pf_shif) values (13, 1, '3-03')");
    Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (11, 1234.5, " + period + ")");
    Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (12, -0.25, " + period + ")");
    Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (13, 999, 900)");
    AddAccount(41, 1, 1, "KSDT", "'+'", 0, "130");
    AddAccount(42, 1, 6, "KSDT", "null", 1, "150");  // beside the added 6011 "OBDT"
    AddAccount(43, 1, 1, "NSDT", "'-'", 1, "5");
    Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, tip, period_id) values "
         "(1, 2, 'OBKT', 12.3, 1, " + period + ")");
    Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, tip, period_id) values "
         "(1, 6, 'OBDT', 4, 1, " + period + ")");
    for (const char* line : {"1, 'OBDT', 30", "2, 'OBKT', 10.5", "3, 'OBDT', 7", "5, 'OBDT', 1",
                             "4, 'OBKT', 2"}) {
      Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (1, " +
           std::string(line) + ", " + period + ")");
    }
    Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (1, 1, 'OBDT', 99, 900)");
    Exec("insert into osn_razlika_data (row_id, period_id, row_osn_razlika) values (1, " + period +
         ", 'Причина: <&>\"''\r\n\tред ]]> край')");
    Exec("insert into osn_razlika_data (row_id, period_id, row_osn_razlika) values (1, 900, 'друг период')");
    // Row 2: no note, no paragraph; hand-entered accounts, one without a value.
    AddAccount(44, 2, 6, "KSDT", "'+'", 1, "");
    AddAccount(45, 2, 6, "OBDT", "'+'", 1, "50");
    // Row 3: 0.1 of paragraphs against an account of -0.2.
    Exec("insert into paragraf (pf_id, row_id, pf_shif) values (31, 3, '4-04')");
    Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (31, 0.1, " + period + ")");
    AddAccount(46, 3, 7, "KSDT", "null", 0, "-0.2");
    Module().ReopenCurrentProfile();
  }

  void AddRow(int id, int number, const std::string& difference, const std::string& rest) {
    Exec("insert into \"ROWS\" (row_id, profile_id, row_number, difference_calc_alg, rest_calc_alg) "
         "values (" + std::to_string(id) + ", " + Profile() + ", " + std::to_string(number) + ", " +
         difference + ", " + rest + ")");
  }

  // An account of a row; `value` empty: none stored for the period.
  void AddAccount(int id, int row, int chart, const std::string& column, const std::string& sign,
                  int user, const std::string& value) {
    Exec("insert into smetki (smetki_id, row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) "
         "values (" + std::to_string(id) + ", " + std::to_string(row) + ", " + std::to_string(chart) +
         ", '" + column + "', " + sign + ", " + std::to_string(user) + ")");
    if (!value.empty()) {
      Exec("insert into smetki_data (smetki_id, period_id, sm_value) values (" + std::to_string(id) +
           ", " + Period() + ", " + value + ")");
    }
  }

  // Saves the report to `path` and gives the file's bytes.
  std::string Save(const std::string& path) {
    TScriptedSavePort port(path);
    SaveReport(Module(), port, FixedNow());
    return ReadFile(path);
  }

  TStartedModule module_;
};

TEST_F(SaveReportTest, FixtureReconciliationGivesTheStoredDocument) {
  FillReconciliation();
  std::vector<std::string> entries = FolderEntries(module_.Files());
  const std::string path = module_.Files() + "report.mrf";
  TScriptedSavePort port(path);
  SaveReport(Module(), port, FixedNow());

  EXPECT_EQ(port.filters, std::vector<std::string>{"Отчети на МИРОЛ (*.mrf)|*.mrf"});
  EXPECT_EQ(port.proposed, std::vector<std::string>{"0001_Profil 1.mrf"});
  const std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\x78\xDA");
  const std::string sealed = Decompress(bytes);
  // The content digest stands last, over the whole text; the fixture is the
  // text without it, as the format writes it.
  EXPECT_EQ(CheckContentSign(sealed), TContentSign::kMatches);
  const std::string text = WithoutContentSign(sealed);
  const std::string stored =
      ReadFile(std::string(MIROL_SOURCE_DIR) + "/tests/app/data/report_fixture.xml");
  if (text != stored) {  // for a look at the difference
    std::ofstream(testing::TempDir() + "report_fixture.actual.xml", std::ios::binary) << text;
  }
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(text, stored);

  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.LoadFromString(text);
  EXPECT_TRUE(CheckReportSign(document));
  // Building walked the rows and left them on the first.
  EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("ROW_NUMBER").AsInteger(), 1);
  // The report and nothing else: no temporary file stays.
  entries.push_back("report.mrf");
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(FolderEntries(module_.Files()), entries);
}

TEST_F(SaveReportTest, WrittenSignCoversParagraphsButNotTheTrialBalance) {
  FillReconciliation();
  const std::string text = Decompress(Save(module_.Files() + "report.mrf"));
  struct TCase {
    const char* from;
    const char* to;
    bool valid;
  };
  const TCase cases[] = {
      {"obdt=\"10,5\"", "obdt=\"10,6\"", true},           // a TBALANCE line
      {"sum_dt=\"4\"", "sum_dt=\"5\"", true},              // TBALANCE2
      {"razlika=\"150\"", "razlika=\"151\"", true},        // TBALANCE3
      {"value=\"1234,5\"", "value=\"1234,6\"", false},     // a paragraph
      {"shif=\"4012\" value=\"12,3\"", "shif=\"4012\" value=\"12,4\"", false},  // an added account
      {"\xEA\xF0\xE0\xE9]]>", "\xEA\xF0\xE0\xE0]]>", false},  // the note's last word, after "]]>"
  };
  for (const TCase& test : cases) {
    std::string changed = text;
    const std::size_t at = changed.find(test.from);
    ASSERT_NE(at, std::string::npos) << test.from;
    changed.replace(at, std::string(test.from).size(), test.to);
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    document.LoadFromString(changed);
    EXPECT_EQ(CheckReportSign(document), test.valid) << test.from;
  }
}

TEST_F(SaveReportTest, CancelWritesNothingAndShowsNothing) {
  FillReconciliation();
  const std::vector<std::string> before = FolderEntries(module_.Files());
  TScriptedSavePort port(std::nullopt);
  SaveReport(Module(), port, FixedNow());
  EXPECT_EQ(port.proposed.size(), 1u);
  EXPECT_EQ(FolderEntries(module_.Files()), before);
  EXPECT_TRUE(module_.Port().Messages().empty());
}

TEST_F(SaveReportTest, ProfileWithoutRowsStillSignsTheOrganisation) {
  const std::string text = Decompress(Save(module_.Files() + "empty"));  // no extension added
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.LoadFromString(text);
  const TXmlNode& root = document.Root();
  ASSERT_NE(root.FindElement("rows"), nullptr);
  EXPECT_EQ(root.FindElement("rows")->ChildCount(), 0u);
  for (const char* section : {"TBALANCE", "TBALANCE2", "TBALANCE3"}) {
    ASSERT_NE(root.FindElement(section), nullptr) << section;
    EXPECT_EQ(root.FindElement(section)->ChildCount(), 0u) << section;
  }
  ASSERT_GE(root.ChildCount(), 2u);
  EXPECT_EQ(root.Child(root.ChildCount() - 2).Name(), "sign");
  EXPECT_EQ(root.Child(root.ChildCount() - 1).Name(), "content_sign");
  EXPECT_EQ(root.FindElement("sign")->Text(), Md5Hex(Utf8ToAnsi("0001Община Тест")));
  EXPECT_NE(text.find("<rows/>\r\n"), std::string::npos);
  std::vector<std::string> names;
  for (const TXmlAttribute& attribute : root.Attributes()) names.push_back(attribute.name);
  EXPECT_EQ(names, (std::vector<std::string>{"profile", "created_date", "created_time",
                                             "period_begin", "period_end", "version",
                                             "profile_tstamp", "division_shif", "division_name"}));
  EXPECT_EQ(root.Attribute("period_begin"), "01.01.2024");
  EXPECT_EQ(root.Attribute("period_end"), "30.09.2024");
  EXPECT_EQ(root.Attribute("created_date"), "15.10.2024");
  EXPECT_EQ(root.Attribute("created_time"), "09:05:07");
}

TEST_F(SaveReportTest, ProposedNameTransliteratesTheProfileName) {
  Exec("update profile set profile_name='Отчет Община Юг ё' where profile_id=" + Profile());
  Module().ReopenCurrentProfile();
  EXPECT_EQ(ProposedReportFileName(Module(), Module()), "0001_Otchet Obshtina Yug ё.mrf");
}

// Without an organisation code the proposed name began with "_".
TEST(SaveReportNameTest, WithoutAnOrganisationCodeTheNameBeginsWithTheProfile) {
  TStartedModule module({"", "Община Тест", "", ""});
  module.Exec("update profile set profile_name='Равнение 2026' where profile_id=" + std::to_string(module.ProfileId()));
  module.Module().ReopenCurrentProfile();
  EXPECT_EQ(ProposedReportFileName(module.Module(), module.Module()), "Ravnenie 2026.mrf");
}

TEST_F(SaveReportTest, NumbersTakeTheDecimalSeparatorOfTheSettings) {
  FillReconciliation();
  const std::string comma = Decompress(Save(module_.Files() + "comma.mrf"));
  EXPECT_NE(comma.find("<row number=\"3\" razlika=\"0,3\" r_suma=\"0\" ostatak=\"0,3\" name=\"\" "),
            std::string::npos);
  FormatSettings().decimal_separator = '.';
  const std::string point = Decompress(Save(module_.Files() + "point.mrf"));
  EXPECT_NE(point.find("<row number=\"3\" razlika=\"0.3\" r_suma=\"0\" ostatak=\"0.3\" name=\"\" "),
            std::string::npos);
  EXPECT_NE(point.find("value=\"1234.5\""), std::string::npos);
  EXPECT_EQ(point.find("1234,5"), std::string::npos);
}

// Regression: amounts that agree gave a difference of float noise, which
// the report carried and signed as razlika="1,16415321826935E-10".
TEST_F(SaveReportTest, AmountsThatAgreeSignAZeroDifference) {
  FillReconciliation();
  AddRow(4, 4, "'P_Minis_S'", "'RAZL_Minis_RSUMA'");
  AddRow(5, 5, "null", "null");
  for (int row : {4, 5}) {
    const std::string pf_id = std::to_string(40 + row);
    Exec("insert into paragraf (pf_id, row_id, pf_shif) values (" + pf_id + ", " +
         std::to_string(row) + ", '4-0" + std::to_string(row) + "')");
    Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (" + pf_id +
         ", 1234567.89, " + Period() + ")");
  }
  AddAccount(47, 4, 7, "KSDT", "null", 0, "1234567.88");
  AddAccount(48, 4, 6, "KSDT", "null", 0, "0.01");
  AddAccount(49, 5, 7, "KSDT", "null", 0, "1234567.89");
  Module().ReopenCurrentProfile();
  const std::string text = Decompress(Save(module_.Files() + "report.mrf"));
  for (const char* row : {"4", "5"}) {
    SCOPED_TRACE(row);
    EXPECT_NE(text.find(std::string("<row number=\"") + row +
                        "\" razlika=\"0\" r_suma=\"0\" ostatak=\"0\" name=\"\" "),
              std::string::npos);
  }
  EXPECT_EQ(text.find("E-"), std::string::npos);
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.LoadFromString(text);
  EXPECT_TRUE(CheckReportSign(document));
}

// Regression: the difference and the rest went into the file through a
// double's fifteen digits, so 99 999 999 999 999,99 was written as "1E14".
TEST_F(SaveReportTest, LargeAmountsAreWrittenToTheCent) {
  FillReconciliation();
  AddRow(4, 4, "null", "null");
  Exec("insert into paragraf (pf_id, row_id, pf_shif) values (44, 4, '4-04')");
  Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (44, 99999999999999.99, " + Period() + ")");
  Module().ReopenCurrentProfile();
  const std::string text = Decompress(Save(module_.Files() + "report.mrf"));
  // No accounts and no formula: D = |P| - |S|, O = |R| - |D|.
  EXPECT_NE(text.find("<row number=\"4\" razlika=\"99999999999999,99\" r_suma=\"0\" "
                      "ostatak=\"-99999999999999,99\" name=\"\" "),
            std::string::npos)
      << text;
}

TEST_F(SaveReportTest, FailedWriteLeavesNoPartialReport) {
  FillReconciliation();
  const std::string folder = module_.Files();
  // The target is a folder: the whole file is written, and renaming it into
  // place fails.
  std::filesystem::create_directory(folder + "taken.mrf");
  const std::vector<std::string> before = FolderEntries(folder);
  TScriptedSavePort into_folder(folder + "taken.mrf");
  EXPECT_THROW(SaveReport(Module(), into_folder, FixedNow()), EStreamError);
  EXPECT_EQ(FolderEntries(folder), before);
  EXPECT_TRUE(std::filesystem::is_empty(folder + "taken.mrf"));
  // A folder that does not exist.
  TScriptedSavePort nowhere(folder + "missing/report.mrf");
  EXPECT_THROW(SaveReport(Module(), nowhere, FixedNow()), EStreamError);
  EXPECT_EQ(FolderEntries(folder), before);
  // An existing report is replaced whole.
  std::ofstream(folder + "old.mrf", std::ios::binary) << std::string(100000, 'x');
  const std::string bytes = Save(folder + "old.mrf");
  EXPECT_EQ(Decompress(bytes).substr(0, 5), "<?xml");
}

TEST_F(SaveReportTest, IndependentCheckerAcceptsTheWrittenFiles) {
  if (!PythonAvailable()) GTEST_SKIP() << "python3 is not installed: the independent checker is skipped";
  FillReconciliation();
  const std::string folder = module_.Files();
  Save(folder + "fixture.mrf");
  // Hostile values in every covered place.
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  TXmlNode& root = document.SetRoot("report");
  root.AddAttribute("division_shif", "\t<&>\"'\r\n");
  root.AddAttribute("division_name", every_byte);
  TXmlNode& row = root.AddElement("rows").AddElement("row");
  row.AddAttribute("number", "");
  row.AddElement("osn_razlika").AddCData("a]]>b]]>" + every_byte);
  TXmlNode& paragraph = row.AddElement("paragraf");
  paragraph.AddAttribute("shif", every_byte);
  paragraph.AddAttribute("value", "\r\n\t");
  row.AddElement("smetka").AddAttribute("SHIF", "\xE0\xE1");
  root.AddElement("sign").SetText(CalcReportSign(document));
  WriteReportFile(document, folder + "hostile.mrf");
  EXPECT_EQ(RunChecker({folder + "fixture.mrf", folder + "hostile.mrf"}), 0);
}

TEST_F(SaveReportTest, IndependentCheckerRefusesAChangedParagraphOnly) {
  if (!PythonAvailable()) GTEST_SKIP() << "python3 is not installed: the independent checker is skipped";
  FillReconciliation();
  const std::string folder = module_.Files();
  const std::string text = Decompress(Save(folder + "report.mrf"));
  struct TCase {
    const char* from;
    const char* to;
    int status;
  };
  const TCase cases[] = {
      {"obdt=\"10,5\"", "obdt=\"10,6\"", 0},          // a TBALANCE line
      {"value=\"1234,5\"", "value=\"1234,6\"", 1},    // a paragraph
      {"\xEA\xF0\xE0\xE9]]>", "\xEA\xF0\xE0\xE0]]>", 1},  // the note after its "]]>"
      {"<sign>", "<other>", 2},
  };
  for (const TCase& test : cases) {
    std::string changed = text;
    const std::size_t at = changed.find(test.from);
    ASSERT_NE(at, std::string::npos) << test.from;
    changed.replace(at, std::string(test.from).size(), test.to);
    if (std::string(test.to) == "<other>") changed.replace(changed.find("</sign>"), 7, "</other>");
    WriteCompressed(changed, folder + "changed.mrf");
    EXPECT_EQ(RunChecker({folder + "changed.mrf"}), test.status) << test.from;
  }
  std::ofstream(folder + "plain.mrf", std::ios::binary) << text;
  EXPECT_EQ(RunChecker({folder + "plain.mrf"}), 2);
}

}  // namespace
