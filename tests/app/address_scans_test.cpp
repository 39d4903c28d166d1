// The cell-address scans over workbooks written by the test: the codes a
// B3 sheet gives (0101 from the number 101, 05-7, the second pass), the
// choice between two rows of one code, the list of the missing, the
// refusals before the file dialog, and a failure part-way that changes
// nothing; the trial-balance scan's accounts, columns and missing list.
#include "app/inputs/address_scans.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/inputs/chart_of_accounts.h"
#include "app/module/main_module.h"
#include "app/inputs/paragraph_list_load.h"
#include "app/settings/profile_settings.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/inputs/read_data_error.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/started_module.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// The workbook chooser and the two windows played from a script.
class TScriptedScanPort : public TAddressScanPort {
 public:
  // The filter is recorded before the script is consulted, so an empty `filters` proves that the
  // chooser was never opened. Each showing uses up one queued answer; an unplanned showing throws
  // instead of passing as a cancel. On a cancel file_name is left as it was.
  bool ChooseWorkbook(const std::string& filter, std::string& file_name) override {
    filters.push_back(filter);
    if (files.empty()) throw std::logic_error("unexpected file dialog");
    const std::optional<std::string> answer = files.front();
    files.pop_front();
    if (!answer) return false;
    file_name = *answer;
    return true;
  }
  // The choice is copied before `choose` runs, so it can be inspected afterwards even when the
  // script throws. The result is an index into the candidates.
  std::size_t ChooseParagraph(const TParagraphChoice& choice) override {
    choices.push_back(choice);
    return choose(choice);
  }
  // One entry per showing, so an empty `missing` means the list was not shown at all, not that it
  // was shown empty.
  void ShowMissing(const std::vector<std::string>& lines) override { missing.push_back(lines); }

  // Answers in the order the scans ask for them: a path picks that file, nullopt cancels.
  std::deque<std::optional<std::string>> files;
  std::function<std::size_t(const TParagraphChoice&)> choose = [](const TParagraphChoice&) {
    return std::size_t{0};
  };
  std::vector<std::string> filters;
  std::vector<TParagraphChoice> choices;
  std::vector<std::vector<std::string>> missing;
};

// Sheet "Б3": codes in A (names in B), sub-codes in C (names in D), values
// in F. Row 9 and later are empty.
void WriteB3Xlsx(const std::string& path) {
  // CELL is a libxlsxwriter macro that expands to a row and a column argument, which is why the
  // calls seem to be one argument short.
  lxw_workbook* workbook = workbook_new(path.c_str());
  // The decoy sheet comes first, so a scan that took the first sheet instead of looking up the
  // name would miss the codes the tests expect. The profile names the sheet "б3" in small letters,
  // so the lookup must also ignore the case of Cyrillic letters.
  lxw_worksheet* other = workbook_add_worksheet(workbook, "Друг");
  worksheet_write_string(other, CELL("A2"), "99-99", nullptr);
  lxw_worksheet* s = workbook_add_worksheet(workbook, "Б3");
  // Row 1 lies above the first bound of 2, so its 30-30 must be reported missing although it
  // stands in the code column.
  worksheet_write_string(s, CELL("A1"), "Параграф 30-30 извън редовете", nullptr);
  // A numeric cell cannot keep a leading zero; the scan has to pad 101 to 0101 to match the
  // profile's code.
  worksheet_write_number(s, CELL("A2"), 101, nullptr);
  worksheet_write_string(s, CELL("B2"), "Данъци върху доходите на физическите лица и други-думи до 60", nullptr);
  // The code sits inside other text and its first part has one digit: the scan picks out 5-7 and
  // pads it to 05-7.
  worksheet_write_string(s, CELL("A3"), "§ 5-7 такси", nullptr);
  worksheet_write_string(s, CELL("B3"), "Такси", nullptr);
  // Column A of this row is empty, so the code can be found only through the sub-code column, with
  // its name from D and not B.
  worksheet_write_string(s, CELL("C4"), "12-34", nullptr);
  worksheet_write_string(s, CELL("D4"), "Подпараграф", nullptr);
  worksheet_write_string(s, CELL("A5"), "01-01", nullptr);
  worksheet_write_string(s, CELL("B5"), "Заплати", nullptr);
  // The same code on rows 7 and 8 gives two candidates, F7 and F8, which is what makes the scan
  // ask.
  worksheet_write_string(s, CELL("A7"), "20-00", nullptr);
  worksheet_write_string(s, CELL("B7"), "Първи", nullptr);
  worksheet_write_string(s, CELL("A8"), "20-00", nullptr);
  worksheet_write_string(s, CELL("B8"), "Втори", nullptr);
  // libxlsxwriter writes the file on close and frees the workbook with its sheets; before this
  // call there is nothing for a scan to open.
  workbook_close(workbook);
}

// Sheet "ОВ": accounts in A, names in B.
void WriteBalanceXlsx(const std::string& path) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* s = workbook_add_worksheet(workbook, "ОВ");
  worksheet_write_string(s, CELL("A1"), "Сметка", nullptr);
  worksheet_write_number(s, CELL("A2"), 6020, nullptr);
  worksheet_write_string(s, CELL("B2"), "Разходи", nullptr);
  // Small letters here against AB12 in the chart, so the match has to ignore case.
  worksheet_write_string(s, CELL("A3"), "ab12", nullptr);
  worksheet_write_string(s, CELL("A4"), "401", nullptr);      // 3 characters: skipped
  worksheet_write_string(s, CELL("A5"), "4010001", nullptr);  // 7 characters: skipped
  worksheet_write_number(s, CELL("A6"), 6020, nullptr);       // a second line: the first wins
  workbook_close(workbook);
}

// The fixture points one profile at two generated workbooks and gives it two rows. Tests add
// paragraphs and accounts whose addresses hold the markers Z1 and Z9, run a scan through the
// scripted port, and read the tables back. A marker still in place means the scan did not touch
// that line. The scans take their settings from the profile record, so a test changes that record
// before calling one.
class AddressScansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = Id(m_.ProfileId());
    // The trigger gives the kind B3 its code pattern (PARAGRAF_TYPE).
    m_.Exec("update profile set b3_data_type = 'B3', b3_sheet = 'б3', b3_paragraf_col = 'A', "
            "b3_name_col = 'B', b3_subparagraf_col = 'C', b3_subname_col = 'D', "
            "b3_value_col = 'F', b3_row_prihod_begin = 2, b3_row_prihod_end = 4, "
            "b3_row_razh_begin = 5, b3_row_razh_end = 60000, balance_sheet = 'ов', "
            "balance_smetka_col = 'A', balance_name_col = 'B', balance_nsdt_col = 'C', "
            "balance_nskt_col = 'D', balance_obdt_col = 'E', balance_obkt_col = 'F', "
            "balance_ksdt_col = 'G', balance_kskt_col = 'H', balance_rec_count = 1000000 "
            "where profile_id = " + profile_);
    row1_ = Id(m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" +
                         profile_ + ", 1, 'Приходи') returning row_id"));
    row2_ = Id(m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" +
                         profile_ + ", 2, 'Разходи') returning row_id"));
    // Committed so that a test's rollback returns to this profile and these rows rather than
    // removing them too. The reopen follows because the profile was changed by plain SQL, outside
    // the module's own datasets.
    m_.Module().Transaction().CommitRetaining();
    m_.Module().ReopenCurrentProfile();
    b3_file_ = m_.Files() + "b3.xlsx";
    balance_file_ = m_.Files() + "ов.xlsx";
    WriteB3Xlsx(b3_file_);
    WriteBalanceXlsx(balance_file_);
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }
  // The code is stored exactly as given, blanks included, and the old name "стар" shows whether a
  // scan replaced the name along with the address.
  void AddParagraph(const std::string& row, const std::string& shif) {
    m_.Exec("insert into paragraf (row_id, pf_shif, pf_address, pf_name) values (" + row + ", '" +
            shif + "', 'Z1', 'стар')");
  }
  std::string AddAccount(const std::string& row, const char* code, const char* column,
                         const char* user = "0") {
    std::string sm_id = m_.Scalar("select sm_id from smetkoplan where sm_smetka = '" +
                                  std::string(code) + "'");
    if (sm_id == "<none>") {
      sm_id = Id(m_.Insert(std::string("insert into smetkoplan (sm_smetka, sm_smetka_name, "
                                       "sm_smetka_value_col) values ('") +
                           code + "', 'С', 'KSDT') returning sm_id"));
    }
    return Id(m_.Insert("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, "
                        "smetki_user, smetki__address) values (" + row + ", " + sm_id + ", '" +
                        column + "', '+', " + user + ", 'Z9') returning smetki_id"));
  }
  // Ordered by row number and then by key, so within a row the lines come back in the order the
  // test added them.
  TRows Paragraphs() {
    return m_.Query("select r.row_number, p.pf_shif, p.pf_address, p.pf_name from paragraf p "
                    "join \"ROWS\" r on r.row_id = p.row_id order by r.row_number, p.pf_id");
  }
  TRows Accounts() {
    return m_.Query("select s.smetki_id, s.smetki__address from smetki s order by s.smetki_id");
  }

  TStartedModule m_;
  TScriptedScanPort ui_;
  std::string profile_;
  std::string row1_;
  std::string row2_;
  std::string b3_file_;
  std::string balance_file_;
};

TEST_F(AddressScansTest, B3ScanSetsAddressesAndNamesByTheCodeRules) {
  AddParagraph(row1_, "0101");
  AddParagraph(row1_, " 05-7");  // typed with a blank: still matched and stored
  AddParagraph(row1_, "1234");   // second pass: 12-34 from the sub-code column
  AddParagraph(row1_, "0101");   // the same code twice in a row: both get it
  // With the dash this is a code of its own: in the first pass it matches the text in A5 and gets
  // F5, while 0101 matches only the number in A2 and gets F2.
  AddParagraph(row2_, "01-01");
  AddParagraph(row2_, "30-30");  // on a row outside the bounds: missing
  AddParagraph(row2_, "77-77");  // on no row: missing
  m_.Module().Transaction().CommitRetaining();
  ui_.files.push_back(b3_file_);

  GetAddressB3(m_.Module(), ui_);

  // The name in B2 is longer than what is stored: the scan keeps its first 50 characters, which
  // end at the dash of "други-думи".
  const std::string long_name = "Данъци върху доходите на физическите лица и други-";
  EXPECT_EQ(Paragraphs(), (TRows{{"1", "0101", "F2", long_name},
                                 {"1", " 05-7", "F3", "Такси"},
                                 {"1", "1234", "F4", "Подпараграф"},
                                 {"1", "0101", "F2", long_name},
                                 {"2", "01-01", "F5", "Заплати"},
                                 {"2", "30-30", "Z1", "стар"},
                                 {"2", "77-77", "Z1", "стар"}}));
  EXPECT_EQ(ui_.filters, std::vector<std::string>{kExcelFileFilter});
  // 0101 stands twice in the profile but on one row of the sheet; only a code on several sheet
  // rows opens the choice.
  EXPECT_TRUE(ui_.choices.empty());
  EXPECT_EQ(ui_.missing, (std::vector<std::vector<std::string>>{
                             {kMissingParagraphsHeader, "30-30", "77-77"}}));
  // Left pending for the settings dialog's "Запис" or "Отказ": a rollback
  // takes the addresses back.
  m_.Module().Transaction().RollbackRetaining();
  EXPECT_EQ(m_.Scalar("select pf_address from paragraf where pf_shif = '1234'"), "Z1");
}

TEST_F(AddressScansTest, CodeOnTwoRowsOpensTheChoiceWithTheRowsAccounts) {
  AddParagraph(row2_, "20-00");
  AddAccount(row2_, "6020", "KSDT");
  ui_.files.push_back(b3_file_);
  // Index 1 is the second candidate, so F8 in the result shows that the answer was used and not
  // simply the first match.
  ui_.choose = [](const TParagraphChoice&) { return std::size_t{1}; };

  GetAddressB3(m_.Module(), ui_);

  ASSERT_EQ(ui_.choices.size(), 1u);
  const TParagraphChoice& choice = ui_.choices[0];
  // The caption carries the number and name of the profile's row, not of the sheet's, and the
  // candidates follow in sheet order.
  EXPECT_EQ(choice.caption, "Изберете параграф за ред:2(Разходи)");
  EXPECT_EQ(choice.candidates, (std::vector<TParagraphCandidate>{{"20-00", "F7", "Първи"},
                                                                {"20-00", "F8", "Втори"}}));
  ASSERT_EQ(choice.accounts.size(), 1u);
  EXPECT_EQ(choice.accounts[0].code, "6020");
  EXPECT_EQ(choice.accounts[0].value_column, "KSDT");
  EXPECT_EQ(choice.accounts[0].sign, "+");
  EXPECT_EQ(Paragraphs(), (TRows{{"2", "20-00", "F8", "Втори"}}));
  // Every code found: no "Липсващи".
  EXPECT_TRUE(ui_.missing.empty());
}

TEST_F(AddressScansTest, WindowClosedWithoutChoosingTakesTheFirstCandidate) {
  AddParagraph(row2_, "20-00");
  ui_.files.push_back(b3_file_);
  // The port's default answer of 0 plays the closed window, so the scan stores F7 and does not
  // leave the paragraph unchanged.
  GetAddressB3(m_.Module(), ui_);
  EXPECT_EQ(Paragraphs(), (TRows{{"2", "20-00", "F7", "Първи"}}));
}

TEST_F(AddressScansTest, KindBO3TakesOnlyDashedCodesAndKeepsThemInTheSecondPass) {
  // Under BO3 the sub-code 12-34 keeps its dash, where B3 turns it into 1234; the number 101 gives
  // no code at all.
  m_.Exec("update profile set b3_data_type = 'BO3' where profile_id = " + profile_);
  AddParagraph(row1_, "12-34");
  AddParagraph(row1_, "0101");  // the number 101 has no dash
  ui_.files.push_back(b3_file_);
  GetAddressB3(m_.Module(), ui_);
  EXPECT_EQ(Paragraphs(), (TRows{{"1", "12-34", "F4", "Подпараграф"}, {"1", "0101", "Z1", "стар"}}));
  // A blank line and an explanation follow the missing code, because A5 holds the same digits in
  // the dashed form 01-01.
  EXPECT_EQ(ui_.missing, (std::vector<std::vector<std::string>>{
                             {kMissingParagraphsHeader, "0101", "",
                              "Шифрите в профила са изписани като „0101“, а в касовия отчет като "
                              "„01-01“; изписването трябва да е еднакво."}}));
}

// Regression: with the codes written one way in the profile and another on
// the sheet, the list named the missing codes and not why they were missing.
TEST_F(AddressScansTest, AMissingCodeWrittenInAnotherFormNamesBothForms) {
  struct Case {
    const char* kind;
    // An SQL literal, so null goes without quotes. It switches the second pass off: B3 would
    // otherwise find 1234 through 12-34 in column C, and that case needs the code to be missing.
    const char* sub_column;  // B3_SUBPARAGRAF_COL
    const char* code;
    const char* found;       // the sheet's code named; nullptr: no such line
  };
  // A code with the same digits is named first, even when the missing code's form is on the sheet:
  // 2000 names 20-00 although 0101 has four plain digits as well. Without equal digits, another
  // form is named only if the missing code's own form is absent: for 5555 under BO3 that is 05-7,
  // the first code the sheet gives.
  const Case cases[] = {
      {"BO3", "'C'", "0101", "01-01"},  // the same digits, written with a dash
      {"B3", "null", "2000", "20-00"},
      {"BO3", "'C'", "5555", "05-7"},   // no code of these digits, and no code of its form
      {"B3", "null", "1234", nullptr},  // its form is on the sheet: the code is just not there
      {"BO3", "'C'", "99-9", nullptr},  // "05-7" has its form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    m_.Exec("delete from paragraf");
    m_.Exec(std::string("update profile set b3_data_type = '") + c.kind + "', b3_subparagraf_col = " +
            c.sub_column + " where profile_id = " + profile_);
    AddParagraph(row1_, c.code);
    // The port gathers lists across scans, so the earlier case's list has to go before this one is
    // compared.
    ui_.missing.clear();
    ui_.files.push_back(b3_file_);
    GetAddressB3(m_.Module(), ui_);
    std::vector<std::string> expected = {kMissingParagraphsHeader, c.code};
    if (c.found) {
      expected.push_back("");
      expected.push_back(std::string("Шифрите в профила са изписани като „") + c.code +
                         "“, а в касовия отчет като „" + c.found +
                         "“; изписването трябва да е еднакво.");
    }
    EXPECT_EQ(ui_.missing, (std::vector<std::vector<std::string>>{expected}));
  }
}

TEST_F(AddressScansTest, RefusesBeforeTheFileDialog) {
  AddParagraph(row1_, "0101");
  m_.Module().Transaction().CommitRetaining();
  struct TCase {
    const char* update;
    const char* message;
  };
  // Each refusal has a different cause: no paragraph type chosen, a kind this scan cannot load,
  // and no row bound set.
  const TCase cases[] = {
      {"paragraf_type = null, b3_data_type = 'PFSDDBF'", kChooseParagraphTypeMessage},
      {"b3_data_type = 'PSMI'", kParagraphKindNotLoadableMessage},
      {"b3_row_prihod_begin = null, b3_row_prihod_end = null, b3_row_razh_begin = null, "
       "b3_row_razh_end = null",
       kNoB3RowBoundsMessage},
  };
  for (const TCase& refused : cases) {
    SCOPED_TRACE(refused.update);
    // Takes back the previous case's update, so the refusals are tested one at a time. The
    // paragraph survives because it was committed above.
    m_.Module().Transaction().RollbackRetaining();
    m_.Exec(std::string("update profile set ") + refused.update + " where profile_id = " + profile_);
    m_.Port().ClearMessages();
    // No file is queued, so a chooser opened by mistake would throw here, besides leaving its
    // filter behind.
    GetAddressB3(m_.Module(), ui_);
    EXPECT_EQ(m_.Port().Messages(),
              (std::vector<TShownMessage>{{TMessageKind::kError, refused.message}}));
    EXPECT_TRUE(ui_.filters.empty());
  }
  EXPECT_EQ(Paragraphs(), (TRows{{"1", "0101", "Z1", "стар"}}));
}

TEST_F(AddressScansTest, OneBoundSetScansThatRowAlone) {
  // Only the last of the four bounds is set, to 3. If a missing start meant "from the top", row 2
  // would be read and 0101 found; its unchanged Z1 shows that row 3 alone was scanned.
  m_.Exec("update profile set b3_row_prihod_begin = null, b3_row_prihod_end = null, "
          "b3_row_razh_begin = null, b3_row_razh_end = 3 where profile_id = " + profile_);
  AddParagraph(row1_, "05-7");
  AddParagraph(row1_, "0101");
  ui_.files.push_back(b3_file_);
  GetAddressB3(m_.Module(), ui_);
  EXPECT_EQ(Paragraphs(), (TRows{{"1", "05-7", "F3", "Такси"}, {"1", "0101", "Z1", "стар"}}));
}

TEST_F(AddressScansTest, FailurePartWayChangesNothing) {
  AddParagraph(row1_, "0101");   // stored first
  AddParagraph(row2_, "20-00");  // then the window fails
  m_.Module().Transaction().CommitRetaining();
  ui_.files.push_back(b3_file_);
  // The throw comes while 20-00 waits for a choice, after 0101 has been handled. The test itself
  // rolls nothing back, so the Z1 on both lines shows that the scan undid its own work before
  // letting the error through.
  ui_.choose = [](const TParagraphChoice&) -> std::size_t {
    throw std::runtime_error("window failed");
  };
  EXPECT_THROW(GetAddressB3(m_.Module(), ui_), std::runtime_error);
  EXPECT_EQ(Paragraphs(), (TRows{{"1", "0101", "Z1", "стар"}, {"2", "20-00", "Z1", "стар"}}));
}

TEST_F(AddressScansTest, WorkbookFailuresComeBeforeAnyChange) {
  AddParagraph(row1_, "0101");
  ui_.files.push_back(std::nullopt);  // Cancel
  // A cancel ends the scan quietly: no exception, and the paragraph keeps its old address.
  GetAddressB3(m_.Module(), ui_);
  m_.Exec("update profile set b3_sheet = 'Няма' where profile_id = " + profile_);
  ui_.files.push_back(b3_file_);
  // Caught by hand because the text matters: it must name both the sheet and the workbook. FAIL
  // leaves the test if nothing was thrown.
  try {
    GetAddressB3(m_.Module(), ui_);
    FAIL() << "no error";
  } catch (const EReadDataError& error) {
    EXPECT_EQ(error.what(), "Листът „Няма“ липсва в работната книга „" + b3_file_ +
                              "“.\n\nМоля изберете валиден файл за форма B3.");
  }
  ui_.files.push_back(m_.Files());  // a folder is no workbook
  EXPECT_THROW(GetAddressB3(m_.Module(), ui_), EReadDataError);
  EXPECT_EQ(Paragraphs(), (TRows{{"1", "0101", "Z1", "стар"}}));
}

TEST_F(AddressScansTest, BalanceScanSetsTheCellOfEachAccountsColumn) {
  const std::string ksdt = AddAccount(row1_, "6020", "KSDT");
  const std::string nskt = AddAccount(row2_, "6020", "NSKT");
  const std::string upper = AddAccount(row2_, "AB12", "OBDT");  // letter case not counting
  // A found account with an unknown column has its old Z9 cleared to empty, unlike an account that
  // was not found, which keeps it.
  const std::string other = AddAccount(row2_, "AB12", "XX");    // no such column: empty
  const std::string by_hand = AddAccount(row2_, "6020", "KSKT", "1");
  const std::string short_code = AddAccount(row1_, "401", "KSDT");
  const std::string long_code = AddAccount(row1_, "400001", "KSDT");
  ui_.files.push_back(balance_file_);

  // The one module is passed for three of the scan's parameters.
  GetAddressBalance(m_.Module(), m_.Module(), m_.Module(), ui_);

  // The profile puts NSDT to KSKT in columns C to H, so KSDT of 6020 on row 2 is G2 and NSKT is
  // D2. G2 and not G6 also shows that the repeated 6020 on row 6 did not win. The hand-entered
  // account keeps Z9 and is not listed as missing.
  EXPECT_EQ(Accounts(), (TRows{{ksdt, "G2"},
                               {nskt, "D2"},
                               {upper, "E3"},
                               {other, ""},
                               {by_hand, "Z9"},
                               {short_code, "Z9"},
                               {long_code, "Z9"}}));
  // 401 is listed although A4 holds it, because the scan skips codes of that length. The list
  // follows the text order of the codes, 400001 before 401, and not the order in which they were
  // added.
  EXPECT_EQ(ui_.missing,
            (std::vector<std::vector<std::string>>{{kMissingAccountsHeader, "400001", "401"}}));
}

// Regression: no window set BALANCE_REC_COUNT, so on the shipped profile and
// every profile made with "Добавяне" the scan read no row and listed every
// account as missing.
TEST_F(AddressScansTest, BalanceScanWithoutARowCountReadsToTheSheetsLastRow) {
  const std::string account = AddAccount(row1_, "AB12", "KSKT");
  for (const char* count : {"null", "0"}) {
    SCOPED_TRACE(count);
    // Put back before each count, so the second pass cannot succeed on the address the first one
    // stored.
    m_.Exec("update smetki set smetki__address = 'Z9'");
    m_.Exec(std::string("update profile set balance_rec_count = ") + count +
            " where profile_id = " + profile_);
    ui_.missing.clear();
    ui_.files.push_back(balance_file_);
    GetAddressBalance(m_.Module(), m_.Module(), m_.Module(), ui_);
    EXPECT_EQ(Accounts(), (TRows{{account, "H3"}}));
    EXPECT_TRUE(ui_.missing.empty());
  }
}

TEST_F(AddressScansTest, BalanceScanWithEveryAccountFoundShowsNoList) {
  const std::string account = AddAccount(row1_, "6020", "OBKT");
  ui_.files.push_back(balance_file_);
  GetAddressBalance(m_.Module(), m_.Module(), m_.Module(), ui_);
  EXPECT_EQ(Accounts(), (TRows{{account, "F2"}}));
  EXPECT_TRUE(ui_.missing.empty());
}

// Both scans run inside the profile-settings dialog: its "Отказ" undoes them
// with the rest of its work, and its "Запис" commits them.
TEST_F(AddressScansTest, TheSettingsDialogsCancelUndoesTheScansAndItsOkKeepsThem) {
  AddParagraph(row1_, "0101");
  const std::string account = AddAccount(row1_, "6020", "KSDT");
  // The committed state is what "Отказ" must return to; without the commit a rollback would remove
  // the paragraph and the account themselves.
  m_.Module().Transaction().CommitRetaining();
  m_.Module().ReopenCurrentProfile();
  const TRows paragraphs = Paragraphs();
  const TRows accounts = Accounts();
  const std::string long_name = "Данъци върху доходите на физическите лица и други-";
  // The cancel goes first: it must leave the original addresses, which the save then replaces for
  // good.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "Запис" : "Отказ");
    // Queued in the order the dialog script runs the scans: the B3 workbook, then the trial
    // balance.
    ui_.files.push_back(b3_file_);
    ui_.files.push_back(balance_file_);
    // Only queued here; it runs when EditProfileSettings opens the dialog, so both scans work
    // inside the dialog's pending changes.
    m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog& dialog) {
      dialog.SetProfileText("PROFILE_NAME", "X");
      GetAddressB3(m_.Module(), ui_);
      GetAddressBalance(m_.Module(), m_.Module(), m_.Module(), ui_);
      EXPECT_EQ(Paragraphs(), (TRows{{"1", "0101", "F2", long_name}}));
      EXPECT_EQ(Accounts(), (TRows{{account, "G2"}}));
      // On the cancel pass Save is not called at all, and false closes the dialog as "Отказ".
      return ok && dialog.Save();
    });
    EditProfileSettings(m_.Module(), m_.Module(), m_.Port());
    m_.Module().Transaction().RollbackRetaining();  // what is left is committed
    EXPECT_EQ(Paragraphs(), (ok ? TRows{{"1", "0101", "F2", long_name}} : paragraphs));
    EXPECT_EQ(Accounts(), (ok ? TRows{{account, "G2"}} : accounts));
  }
}

// Tests the code rules without a workbook or database; an empty result means the cell holds no
// code for that kind.
TEST(ParagraphCodeOfCellTest, FollowsTheKindsCodeRules) {
  struct TCase {
    const char* text;
    TPDataType kind;
    bool sub_code;
    const char* code;
  };
  // As a main code under B3, 01-01 keeps its dash; as a sub-code it loses it and becomes 0101,
  // while BO3 keeps it in both. A sub-code takes two digits on each side of the dash, so 12-345
  // gives 1234 and the 5 is dropped. PSMI gives nothing even for a well-formed code.
  const TCase cases[] = {
      {"101", TPDataType::B3, false, "0101"},   {"5-7", TPDataType::B3, false, "05-7"},
      {"01-01", TPDataType::B3, false, "01-01"}, {"01-01", TPDataType::B3, true, "0101"},
      {"01-01", TPDataType::BO3, true, "01-01"}, {"101", TPDataType::BO3, false, ""},
      {"ал. 12-345", TPDataType::B3, true, "1234"}, {"текст", TPDataType::B3, false, ""},
      {"01-01", TPDataType::PSMI, false, ""},
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.text);
    EXPECT_EQ(ParagraphCodeOfCell(item.text, item.kind, item.sub_code), item.code);
  }
}

}  // namespace
