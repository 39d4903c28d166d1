// Every paragraph kind with every trial-balance kind, end to end through the
// read-data action in one table: each pair stores the paragraph's amount and
// the account's line and value, committed, and leaves every input file as
// it was.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/inputs/import_description.h"
#include "app/inputs/read_data.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/workbook_bytes.h"
#include "tests/support/dbf_bytes.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Pads with spaces on the left, so Num("5", 15) is fourteen spaces and a 5, the right-aligned form
// the numeric DBF fields get here. The text must not be longer than the width: the subtraction is
// unsigned and would wrap to a huge count.
std::string Num(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// Starts a module on a one-row profile and writes input files for the paragraph and balance kinds.
// The files agree on the answers, 5 for paragraph 101 and 7 for account 6010, so one set of
// expectations serves all pairs. Tests then switch only the profile's data types and the two input
// paths before calling ReadData.
class ReadDataKindsTest : public ::testing::Test {
 protected:
  // The ids and the folder must be set before WriteInputs, which puts the profile id into its SQL
  // and writes into the folder. The commit comes last so that it also takes the import
  // descriptions stored there.
  void SetUp() override {
    profile_ = std::to_string(m_.ProfileId());
    period_ = std::to_string(m_.PeriodId());
    SetUpOneRowProfile(m_, 1);
    folder_ = m_.Files() + "износ/";
    std::filesystem::create_directory(folder_);
    WriteInputs();
    m_.Module().Transaction().CommitRetaining();
  }

  // Several inputs hold a second amount of 9 for the same paragraph under another file, group or
  // type. The tests expect exactly 5, so a reader that took the wrong one, or summed both to 14,
  // would be noticed.
  void WriteInputs() {
    const std::string b3 = m_.Files() + "b3.xlsx";
    lxw_workbook* workbook = workbook_new(b3.c_str());
    // CELL("F20") expands to two arguments, the row and the column, which is why the call seems to
    // be one short.
    worksheet_write_number(workbook_add_worksheet(workbook, "B3"), CELL("F20"), 5, nullptr);
    // Closing writes the workbook to disk and frees it, so the same pointer can then take the next
    // workbook.
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    const std::string balance = m_.Files() + "ов.xlsx";
    workbook = workbook_new(balance.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "ОВ");
    worksheet_write_string(sheet, 0, 0, "6010", nullptr);
    // Columns count from 0, so 6 is column G. It holds the same amount as the seventh DBF field
    // and the kskt column of the text file.
    worksheet_write_number(sheet, 0, 6, 7, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    DbfBytes fsd;
    fsd.LanguageId(0x26).Field("PAR", 'N', 6).Field("OTTR", 'N', 15, 2).Record({Num("101", 6), Num("5", 15)});
    fsd.WriteTo(folder_ + "bspr3.dbf");
    // Same structure and paragraph as the file before, but with 9. Both lie in the folder given to
    // PFSDDBF, and only the 5 may reach paragraf_data.
    DbfBytes fsd_other;
    fsd_other.LanguageId(0x26).Field("PAR", 'N', 6).Field("OTTR", 'N', 15, 2).Record({Num("101", 6), Num("9", 15)});
    fsd_other.WriteTo(folder_ + "bsppr3.dbf");
    DbfBytes bcom;
    // Paragraph 101 stands twice, with 5 in group 2 and 9 in group 1. The expected 5 means that
    // the group decides which record counts, whatever their order.
    bcom.LanguageId(0xC9).Field("SHIF", 'N', 6).Field("PGROUP", 'N', 1).Field("OB_PVALUE", 'N', 15, 2)
        .Record({Num("101", 6), "2", Num("5", 15)}).Record({Num("101", 6), "1", Num("9", 15)});
    bcom.WriteTo(folder_ + "otchet.dbf");
    DbfBytes fsd2;
    fsd2.LanguageId(0xC9).Field("P1", 'N', 6).Field("A4", 'N', 1).Field("IZ", 'N', 15, 2)
        .Record({Num("101", 6), "2", Num("5", 15)}).Record({Num("101", 6), "1", Num("9", 15)});
    fsd2.WriteTo(m_.Files() + "p2.dbf");
    // The two balance exports differ only in file and field names. The first field is the account
    // as text and the six after it are amounts in the same order, so one loop builds both.
    for (const auto& [name, fields] :
         std::map<std::string, std::vector<std::string>>{
             {"OBRTMF.DBF", {"SM", "NSD1", "NSK1", "DO1", "KO1", "KSD1", "KSK1"}},
             {"Oborotna.dbf", {"SHIF", "NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}}}) {
      DbfBytes bytes;
      bytes.LanguageId(0xC9).Field(fields[0], 'C', 8);
      std::vector<std::string> values = {"6010"};
      for (std::size_t i = 1; i < fields.size(); ++i) {
        bytes.Field(fields[i], 'N', 15, 2);
        // Only the last amount, index 6 (KSK1 or KSKT), is 7; the others are 0. A value taken from
        // a neighbouring column would therefore show up as 0.
        values.push_back(Num(i == 6 ? "7" : "0", 15));
      }
      bytes.Record(values).WriteTo(folder_ + name);
    }
    // Binary mode keeps the written \r\n as it is on every platform. The type in the second column
    // separates the wanted 5 (R) from the 9 (P), and the code has a leading zero that the DBF
    // files lack.
    std::ofstream(m_.Files() + "par.csv", std::ios::binary) << "0101;R;5\r\n0101;P;9\r\n";
    std::ofstream(m_.Files() + "tb.csv", std::ios::binary) << "6010;7\r\n";
    TImportDescription par;
    // Each mapping pairs a target field with the column letter it is read from.
    par.mappings = {{"Shif", "A"}, {"Type", "B"}, {"Val", "C"}};
    TImportDescription tb;
    tb.mappings = {{"smetka", "A"}, {"kskt", "B"}};
    TFbStatement statement(m_.Module().Transaction());
    // Both descriptions are stored once, because the tests select a kind by changing the data type
    // columns. They go in as parameters, so quotes in the text cannot break the statement.
    statement.SetSQL("update profile set b3_smi = :p, balance_smi = :b where profile_id = " + profile_);
    statement.ParamByName("p").SetString(ImportDescriptionText(par));
    statement.ParamByName("b").SetString(ImportDescriptionText(tb));
    statement.ExecQuery();
  }

  // Every file of the test's folders with its bytes.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    // The walk is recursive so that the DBF folder is covered too. With paths as keys, comparing
    // two results shows added and removed files as well as changed bytes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_.Files())) {
      if (entry.is_regular_file()) files[entry.path().string()] = ReadFileBytes(entry.path().string());
    }
    return files;
  }

  TStartedModule m_;
  // The ids are kept as text because they are joined into SQL strings.
  std::string profile_;
  std::string period_;
  std::string folder_;
};

// Runs 6 paragraph kinds by 4 balance kinds, 24 reads in one database and period. Since exactly
// one row is expected after each read, a later read must replace what the earlier one stored and
// not add to it.
TEST_F(ReadDataKindsTest, EveryPairOfKindsReadsEndToEndAndEndsCommitted) {
  struct TKind {
    const char* name;
    std::string path;
  };
  const TKind paragraph_kinds[] = {
      {"B3", m_.Files() + "b3.xlsx"},   {"BO3", m_.Files() + "b3.xlsx"},
      {"PFSDDBF", folder_},             {"PBcomS2001", folder_},
      {"PSMI", m_.Files() + "par.csv"}, {"PFSDDBF2", m_.Files() + "p2.dbf"},
  };
  const TKind balance_kinds[] = {
      {"BALANCEMAKET", m_.Files() + "ов.xlsx"},
      {"SFSDDBF", folder_},
      {"SBcomS2001", folder_},
      {"SSMI", m_.Files() + "tb.csv"},
  };
  // Taken after SetUp has written the inputs and before the first read, so the comparison at the
  // end covers all the reads together.
  const std::map<std::string, std::string> before = Files();
  for (const TKind& paragraph : paragraph_kinds) {
    for (const TKind& balance : balance_kinds) {
      SCOPED_TRACE(std::string(paragraph.name) + " with " + balance.name);
      m_.Exec(std::string("update profile set b3_data_type = '") + paragraph.name +
              "', balance_data_type = '" + balance.name + "'");
      m_.Module().SetParagraphInputPath(paragraph.path);
      m_.Module().SetBalanceInputPath(balance.path);
      ReadData(m_.Module(), m_.Ui());
      EXPECT_TRUE(m_.Port().Messages().empty());
      // The probe sees only committed data, so these queries fail if ReadData leaves its work
      // pending in the module's transaction.
      TDbProbe committed(m_.DatabasePath());
      EXPECT_EQ(committed.Query("select pd_value from paragraf_data where period_id = " + period_),
                (TRows{{"5"}}));
      EXPECT_EQ(committed.Query("select smetka, kskt from tbalance where period_id = " + period_),
                (TRows{{"6010", "7"}}));
      EXPECT_EQ(committed.Query("select sm_value from smetki_data where period_id = " + period_),
                (TRows{{"7"}}));
      // A depth other than 0 would mean that the read had entered the busy state without leaving
      // it.
      EXPECT_EQ(m_.Ui().BusyDepth(), 0);
    }
  }
  EXPECT_EQ(Files(), before);
}

// Budget trial balances repeat a synthetic account on its analytic lines:
// each kind must count every line of an account, not its first alone.
TEST_F(ReadDataKindsTest, EveryLineOfARepeatedAccountCountsInEveryKind) {
  // Account, NSDT, KSKT: 6010 on four lines, 6020 on two, 6030 on one.
  const std::vector<std::vector<std::string>> lines = {
      {"6010", "0", "100.10"}, {"6020", "10.05", "0"}, {"6010", "0", "200.20"},
      {"6030", "0", "5"},      {"6010", "0", "0.75"},  {"6020", "20.10", "0"},
      {"6010", "0", "41.40"},
  };
  // The sums over the lines: 6010 has 100.10 + 200.20 + 0.75 + 41.40 = 342.45 and 6020 has 10.05 +
  // 20.10 = 30.15. The database text shows them with a decimal comma, although the inputs are
  // written with a point.
  const TRows expected_lines = {{"6010", "0", "342,45"}, {"6020", "30,15", "0"}, {"6030", "0", "5"}};

  const std::string workbook_path = m_.Files() + "повторени.xlsx";
  lxw_workbook* workbook = workbook_new(workbook_path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "ОВ");
  std::string csv;
  // Both DBF exports are kept open for records here, so that the single loop over the lines can
  // fill them along with the workbook and the text.
  std::map<std::string, DbfBytes> exports;
  for (const auto& [name, fields] :
       std::map<std::string, std::vector<std::string>>{
           {"OBRTMF.DBF", {"SM", "NSD1", "NSK1", "DO1", "KO1", "KSD1", "KSK1"}},
           {"Oborotna.dbf", {"SHIF", "NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}}}) {
    DbfBytes& bytes = exports[name];
    bytes.LanguageId(0xC9).Field(fields[0], 'C', 8);
    for (std::size_t i = 1; i < fields.size(); ++i) bytes.Field(fields[i], 'N', 15, 2);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string>& line = lines[i];
    const auto row = static_cast<lxw_row_t>(i);
    worksheet_write_string(sheet, row, 0, line[0].c_str(), nullptr);
    worksheet_write_number(sheet, row, 1, std::stod(line[1]), nullptr);
    worksheet_write_number(sheet, row, 6, std::stod(line[2]), nullptr);
    for (auto& [name, bytes] : exports) {
      // The values must follow the field order declared above: the account, NSDT, four zero
      // amounts, then KSKT.
      bytes.Record({line[0], Num(line[1], 15), Num("0", 15), Num("0", 15), Num("0", 15),
                    Num("0", 15), Num(line[2], 15)});
    }
    // The text puts KSKT before NSDT, so the first line is "6010;100.10;0". The mappings below,
    // kskt from B and nsdt from C, depend on this order.
    csv += line[0] + ";" + line[2] + ";" + line[1] + "\r\n";
  }
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  const std::string folder = m_.Files() + "повторени/";
  std::filesystem::create_directory(folder);
  for (auto& [name, bytes] : exports) bytes.WriteTo(folder + name);
  std::ofstream(m_.Files() + "повторени.csv", std::ios::binary) << csv;
  TImportDescription tb;
  tb.mappings = {{"smetka", "A"}, {"kskt", "B"}, {"nsdt", "C"}};
  tb.decimal_separator = '.';
  TFbStatement statement(m_.Module().Transaction());
  // The end of 7 matches the seven lines, so the last 6010 line, with 41.40, is within the range.
  // The paragraph kind stays B3 for all the balance kinds.
  statement.SetSQL("update profile set balance_smi = :b, balance_rec_end = 7, b3_data_type = 'B3' "
                   "where profile_id = " + profile_);
  statement.ParamByName("b").SetString(ImportDescriptionText(tb));
  statement.ExecQuery();
  m_.Module().SetParagraphInputPath(m_.Files() + "b3.xlsx");

  const std::pair<const char*, std::string> kinds[] = {
      {"BALANCEMAKET", workbook_path},
      {"SFSDDBF", folder},
      {"SBcomS2001", folder},
      {"SSMI", m_.Files() + "повторени.csv"},
  };
  for (const auto& [kind, path] : kinds) {
    SCOPED_TRACE(kind);
    // Messages pile up in the port, so without this the exact comparison below would also see the
    // previous kind's message.
    m_.Port().ClearMessages();
    m_.Exec(std::string("update profile set balance_data_type = '") + kind + "'");
    m_.Module().SetBalanceInputPath(path);
    ReadData(m_.Module(), m_.Ui());
    // The count is of accounts, not lines: 6010 and 6020 repeat, while 6030 has a single line and
    // is left out of it.
    EXPECT_EQ(m_.Port().Messages(),
              (std::vector<TShownMessage>{
                  {TMessageKind::kInformation,
                   "2 сметки са на по няколко реда; сумирани са всичките им редове."}}));
    TDbProbe committed(m_.DatabasePath());
    EXPECT_EQ(committed.Query("select smetka, nsdt, kskt from tbalance where period_id = " +
                              period_ + " order by smetka"),
              expected_lines);
    // The stored row value must use the whole account, 342,45, and not its first line's 100,10.
    EXPECT_EQ(committed.Query("select sm_value from smetki_data where period_id = " + period_),
              (TRows{{"342,45"}}));
  }
}

// Regression: with the account cells A2:A3 merged (holding 6020), row 3
// has no account and its amounts were left out without a word, on every
// path. They are still left out, but the read's information box names them;
// a line without an account and without amounts is not named.
TEST_F(ReadDataKindsTest, LinesWithAmountsButNoAccountAreNamedInEveryKind) {
  // Account (empty: none), KSKT.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"6010", "7"}, {"6020", "3"}, {"", "4"}, {"", "0"}, {"6030", "0"}, {"", "0.25"}};
  // The last member lists the merged areas. Rows 2 and 3 share the account cell, but only A2 will
  // hold a value.
  TFixtureSheet sheet{"ОВ", {}, {"A2:A3"}};
  // This header line moves the data down by one, so the line in sheet row 3 becomes row 4 of the
  // text.
  std::string csv = "Сметка;КС\r\n";
  std::map<std::string, DbfBytes> exports;
  for (const auto& [name, fields] :
       std::map<std::string, std::vector<std::string>>{
           {"OBRTMF.DBF", {"SM", "NSD1", "NSK1", "DO1", "KO1", "KSD1", "KSK1"}},
           {"Oborotna.dbf", {"SHIF", "NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}}}) {
    DbfBytes& bytes = exports[name];
    bytes.LanguageId(0xC9).Field(fields[0], 'C', 8);
    for (std::size_t i = 1; i < fields.size(); ++i) bytes.Field(fields[i], 'N', 15, 2);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& [account, amount] = lines[i];
    const std::string row = std::to_string(i + 1);
    // The merged area keeps 6020 in A2 only, as a spreadsheet does.
    if (!account.empty()) sheet.cells.push_back({"A" + row, TFixtureCellKind::kSharedText, 0, account});
    // The amount is written for lines without an account too, since those are the ones the read
    // has to report.
    sheet.cells.push_back({"G" + row, TFixtureCellKind::kNumber, std::stod(amount), ""});
    // A merged export or text leaves the line's account empty.
    const std::string written = i == 2 ? "" : account;
    for (auto& [name, bytes] : exports) {
      bytes.Record({written, Num("0", 15), Num("0", 15), Num("0", 15), Num("0", 15), Num("0", 15), Num(amount, 15)});
    }
    csv += written + ";" + amount + "\r\n";
  }
  // One sheet description feeds both workbook formats, so any difference in the result comes from
  // how they are read.
  WriteXlsx(m_.Files() + "слети.xlsx", {sheet});
  WriteXls(m_.Files() + "слети.xls", {sheet});
  const std::string folder = m_.Files() + "слети/";
  std::filesystem::create_directory(folder);
  for (auto& [name, bytes] : exports) bytes.WriteTo(folder + name);
  std::ofstream(m_.Files() + "слети.csv", std::ios::binary) << csv;
  TImportDescription csv_description;
  csv_description.mappings = {{"smetka", "A"}, {"kskt", "B"}};
  csv_description.encoding = TTextEncoding::kUtf8;
  csv_description.decimal_separator = '.';
  // One header row and data from row 2: the first account, 6010, is then read and the header is
  // not taken for an account.
  csv_description.header_rows = 1;
  csv_description.first_row = 2;
  TImportDescription sheet_description;
  sheet_description.source = TImportSourceKind::kExcel;
  // The sheet has its amounts in column G, while the text has them in B, hence a separate
  // description for the same import kind.
  sheet_description.mappings = {{"smetka", "A"}, {"kskt", "G"}};
  m_.Exec("update profile set balance_rec_begin = 1, balance_rec_end = 6, b3_data_type = 'B3' "
          "where profile_id = " + profile_);
  m_.Module().SetParagraphInputPath(m_.Files() + "b3.xlsx");

  // Of the three lines without an account, the third has 4 and the sixth 0.25, so they are named.
  // The fourth has 0 and is not.
  const std::string rows = "2 реда имат суми, но нямат сметка, и не са прочетени: редове 3, 6.";
  const std::string records = "2 записа имат суми, но нямат сметка, и не са прочетени: записи 3, 6.";
  struct Case {
    const char* kind;
    std::string path;
    // Null for the kinds that need no import description; the loop then leaves the profile's
    // stored one as it is.
    const TImportDescription* description;
    std::string message;
  };
  const Case cases[] = {
      {"BALANCEMAKET", m_.Files() + "слети.xlsx", nullptr, rows},
      {"BALANCEMAKET", m_.Files() + "слети.xls", nullptr, rows},
      {"SFSDDBF", folder, nullptr, records},
      {"SBcomS2001", folder, nullptr, records},
      // The text's rows count its header line, as the source numbers them.
      {"SSMI", m_.Files() + "слети.csv", &csv_description,
       "2 реда имат суми, но нямат сметка, и не са прочетени: редове 4, 7."},
      {"SSMI", m_.Files() + "слети.xlsx", &sheet_description, rows},
      {"SSMI", m_.Files() + "слети.xls", &sheet_description, rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.path);
    m_.Port().ClearMessages();
    // Runs before the read because the SSMI cases switch from the text's description to the
    // sheet's, and each must be in the profile when its file is read.
    if (c.description != nullptr) {
      TFbStatement statement(m_.Module().Transaction());
      statement.SetSQL("update profile set balance_smi = :b where profile_id = " + profile_);
      statement.ParamByName("b").SetString(ImportDescriptionText(*c.description));
      statement.ExecQuery();
    }
    m_.Exec(std::string("update profile set balance_data_type = '") + c.kind + "'");
    m_.Module().SetBalanceInputPath(c.path);
    ReadData(m_.Module(), m_.Ui());
    EXPECT_EQ(m_.Port().Messages(), (std::vector<TShownMessage>{{TMessageKind::kInformation, c.message}}));
    TDbProbe committed(m_.DatabasePath());
    // Account 6030 is missing from the expected rows because its only amount is 0. The 4 from row
    // 3 must not be added to 6020 above it, which stays at 3.
    EXPECT_EQ(committed.Query("select smetka, kskt from tbalance where period_id = " + period_ + " order by smetka"),
              (TRows{{"6010", "7"}, {"6020", "3"}}));
  }
}

}  // namespace
