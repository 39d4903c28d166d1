// The chart of accounts and the paragraph list on a started module: the
// value column a typed code sets, the loads from generated ".xlsx"
// workbooks (codes by kind, leading zeros, sub-codes, names cut to size,
// re-loads that only rename, refusals before anything is deleted), and the
// editors under their savepoint.
#include "app/inputs/chart_of_accounts.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/parts/reference_data.h"
#include "app/profiles/new_profile.h"
#include "app/profiles/new_profile_dialog.h"
#include "app/inputs/paragraph_list_load.h"
#include "app/settings/profile_settings.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/parts/row_data.h"
#include "app/inputs/read_data_error.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/inputs/workbook_readers.h"
#include "platform/data/dataset.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/scripted_difference_dialogs.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// 60 characters, longer than an account name may be: the chart tests expect the first 50.
const std::string kLongName(60, 'x');
// 148 Latin and 4 Cyrillic letters make 152 characters but 156 bytes in UTF-8. The list keeps 150
// characters, ending in "бв"; a cut at 150 bytes would keep just "б".
const std::string kVeryLongName = std::string(148, 'a') + "бвгд";

// The name of account 6011 is a parameter so that a test can write the same sheet again with one
// name changed. A failed ASSERT leaves this function but does not stop the calling test.
void WriteChartXlsx(const std::string& path, const char* name_6011) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  ASSERT_NE(workbook, nullptr);
  // The profile spells this name with a small first letter, so the loads pass only if sheets are
  // found regardless of case, Cyrillic included.
  lxw_worksheet* s = workbook_add_worksheet(workbook, "Оборотна ведомост");
  // The heading is no integer, so its row is passed over.
  worksheet_write_string(s, CELL("A1"), "Сметка", nullptr);
  worksheet_write_number(s, CELL("A2"), 6011, nullptr);
  worksheet_write_string(s, CELL("B2"), name_6011, nullptr);
  // Row 3 blank.
  worksheet_write_string(s, CELL("A4"), "  1010", nullptr);
  // The code beside this name has two leading spaces and still loads as 1010, while the trailing
  // space in A10 makes that cell no code at all.
  worksheet_write_string(s, CELL("B4"), "Капитал", nullptr);
  // Written as text to keep the leading zero; a number cell would hold 123.
  worksheet_write_string(s, CELL("A5"), "0123", nullptr);
  worksheet_write_number(s, CELL("A6"), 8010, nullptr);
  worksheet_write_number(s, CELL("A7"), 7010, nullptr);
  worksheet_write_string(s, CELL("B7"), kLongName.c_str(), nullptr);
  // Its first digit has a value column, yet this code is expected among the skipped ones, after
  // 0123 and 8010, in the order of the sheet.
  worksheet_write_number(s, CELL("A8"), 1234567, nullptr);
  // This account is already in the database under another name, so the load has to rename it and
  // not add it.
  worksheet_write_string(s, CELL("A9"), "4010", nullptr);
  worksheet_write_string(s, CELL("B9"), "Доставчици", nullptr);
  worksheet_write_string(s, CELL("A10"), "6011 ", nullptr);  // not an integer as it stands
  worksheet_write_number(s, CELL("A11"), 9999, nullptr);     // beyond the count
  // Closing is what writes the file and frees the workbook, so nothing can read the sheet before
  // this line.
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// Each row tries another form of a code: "1-1" becomes "01-1", the number 101 becomes "0101", and
// "13-01" is picked out of the words around it. Columns C and D of row 2 hold a sub-paragraph,
// which becomes an entry of its own with the same address, F2.
void WriteB3Xlsx(const std::string& path) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  ASSERT_NE(workbook, nullptr);
  lxw_worksheet* s = workbook_add_worksheet(workbook, "B3");
  worksheet_write_string(s, CELL("A2"), "1-1", nullptr);
  worksheet_write_string(s, CELL("B2"), "Данъци", nullptr);
  worksheet_write_string(s, CELL("C2"), "Параграф 10-20", nullptr);
  worksheet_write_string(s, CELL("D2"), "Подпараграф", nullptr);
  worksheet_write_string(s, CELL("A3"), "Параграф 13-01 общо", nullptr);
  worksheet_write_string(s, CELL("B3"), "Такси", nullptr);
  // There is no code in this cell, so the row gives no entry although it lies inside the income
  // rows 2 to 4.
  worksheet_write_string(s, CELL("A4"), "текст", nullptr);
  worksheet_write_number(s, CELL("A5"), 55, nullptr);  // a transfer row: its group is skipped
  worksheet_write_number(s, CELL("A6"), 101, nullptr);
  worksheet_write_string(s, CELL("B6"), "Финансиране", nullptr);
  worksheet_write_string(s, CELL("A7"), "02-05", nullptr);
  worksheet_write_string(s, CELL("B7"), kVeryLongName.c_str(), nullptr);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

class ReferenceListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    // The row count of 10 ends the chart before row 11. For the paragraphs, rows 2 to 4 are
    // income, 6 financing and 7 expense; the transfer group gets a begin row and no end row here.
    m_.Exec("update profile set balance_sheet = 'оборотна ведомост', balance_smetka_col = 'A', "
            "balance_name_col = 'B', balance_rec_count = '10', b3_sheet = 'b3', "
            "b3_paragraf_col = 'A', b3_name_col = 'B', b3_subparagraf_col = 'C', "
            "b3_subname_col = 'D', b3_value_col = 'F', b3_row_prihod_begin = 2, "
            "b3_row_prihod_end = 4, b3_row_trans_begin = 5, b3_row_fin_begin = 6, "
            "b3_row_fin_end = 6, b3_row_razh_begin = 7, b3_row_razh_end = 7, "
            "b3_data_type = 'B3' where profile_id = " + Id(profile_));
    // The value column OBKT is not what a new 4010 would get (KSDT), so the tests can tell a
    // column that was kept from one worked out again.
    m_.Exec("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values "
            "('4010', 'Стара', 'OBKT')");
    // This entry is in neither workbook: a completed load must remove it and a refused one must
    // keep it.
    m_.Exec("insert into paragraf_list (profile_id, pl_shif, pl_name, pl_type, pl_address) values "
            "(" + Id(profile_) + ", '99-99', 'Стар', 'Приход', 'F1')");
    // The commit makes these rows visible to a second connection and keeps them through a later
    // rollback. The profile is reopened after it so that the module works with the settings just
    // written.
    m_.Module().Transaction().CommitRetaining();
    m_.Module().ReopenCurrentProfile();
    chart_file_ = m_.Files() + "оборотна.xlsx";
    b3_file_ = m_.Files() + "b3.xlsx";
    WriteChartXlsx(chart_file_, "Разходи за материали");
    WriteB3Xlsx(b3_file_);
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }
  TMainModule& Module() { return m_.Module(); }
  // Read through the module's own connection, so rows not yet committed are seen; TDbProbe is what
  // shows the committed state.
  TRows Chart() {
    return m_.Query("select sm_smetka, sm_smetka_name, sm_smetka_value_col from smetkoplan "
                    "order by sm_smetka");
  }
  TRows List() {
    return m_.Query("select pl_shif, pl_name, pl_type, pl_address from paragraf_list "
                    "order by pl_type, pl_shif");
  }
  // The trigger gives B3 and BO3 their code pattern.
  void SetParagraphKind(const char* kind) {
    // The kind is put into the statement as it stands, so callers pass an SQL literal with its
    // quotes, such as "'B3'".
    m_.Exec("update profile set b3_data_type = " + std::string(kind) +
            " where profile_id = " + Id(profile_));
  }

  TStartedModule m_;
  TScriptedDifferenceDialogs dialogs_;
  std::int64_t profile_ = 0;
  std::string chart_file_;
  std::string b3_file_;
};

TEST_F(ReferenceListsTest, TypedCodeSetsTheValueColumnByItsFirstDigit) {
  const std::pair<const char*, const char*> cases[] = {
      {"7010", "KSKT"}, {"6011", "KSDT"}, {"2010", "KSDT"}, {"3010", "KSDT"},
      {"1010", "OBDT"}, {"4010", "OBDT"}, {"9010", "OBDT"}};
  TDataSet& chart = Module().ReferenceData().ibdsSMETKOPLAN();
  for (const auto& [code, column] : cases) {
    SCOPED_TRACE(code);
    chart.Append();
    // The column is filled before the code, because setting the code is what changes it; in the
    // other order this line would overwrite the result.
    chart.FieldByName("SM_SMETKA_VALUE_COL").SetAsString("OBDT");
    chart.FieldByName("SM_SMETKA").SetAsString(code);
    EXPECT_EQ(chart.FieldByName("SM_SMETKA_VALUE_COL").AsString(), column);
    // Drops the unsaved record, so the next code starts from a new one and no test account is
    // stored.
    chart.Cancel();
  }
}

TEST_F(ReferenceListsTest, AccountListOfARowIsByCode) {
  const std::int64_t row = m_.Insert("insert into \"ROWS\" (profile_id, row_number) values (" +
                                     Id(profile_) + ", 1) returning row_id");
  // The higher code goes in first, so the order expected below can come from sorting and not from
  // the order of insertion.
  for (const char* code : {"6020", "1010"}) {
    // The account itself carries OBDT while its link to the row carries KSDT; the list has to show
    // the column of the link.
    const std::string sm_id = m_.Scalar(
        "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('" +
        std::string(code) + "', 'С', 'OBDT') returning sm_id");
    m_.Exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign) values (" + Id(row) +
            ", " + sm_id + ", 'KSDT', '-')");
  }
  TFbQuery& list = Module().RowData().ibqSmetkiList();
  // The parameter must be set before Open, which runs the query with it.
  list.ParamByName("ROW_ID").SetAsLargeInt(row);
  list.Open();
  std::vector<std::string> lines;
  for (; !list.Eof(); list.Next()) {
    // Code, sign and column are joined into one string, so "1010-KSDT" is account 1010, sign "-",
    // column KSDT.
    lines.push_back(list.FieldByName("SM_SMETKA").AsString() + list.FieldByName("SMETKI_SIGN").AsString() +
                    list.FieldByName("SMETKI_VAL_COL").AsString());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"1010-KSDT", "6020-KSDT"}));
}

TEST_F(ReferenceListsTest, NewAccountsGetTheColumnOfTheirFirstDigit) {
  // The rule differs from the one for a typed code: 1010 gives NSDT here and OBDT there, 4010
  // gives KSDT here and OBDT there. An empty result means there is no column for the code, as for
  // a first digit 0 or 8, an empty code, or one that begins with a sign.
  const std::pair<const char*, const char*> cases[] = {
      {"1010", "NSDT"}, {"2010", "KSDT"}, {"3010", "KSDT"}, {"4010", "KSDT"}, {"5010", "KSDT"},
      {"6010", "KSDT"}, {"9010", "KSDT"}, {"7010", "KSKT"}, {"0123", ""},     {"8010", ""},
      {"", ""},         {"-601", ""}};
  for (const auto& [code, column] : cases) EXPECT_EQ(ValueColumnOfNewAccount(code), column) << code;
}

// Loading stopped with a required-value error at a code beginning with 0 or
// 8; such codes are skipped and named instead.
TEST_F(ReferenceListsTest, ChartLoadAddsAndRenamesAccountsAndNamesTheSkippedOnes) {
  // The answer is queued before the call because the load asks for the file while it runs.
  m_.Ui().QueueChoice(chart_file_);
  LoadChartOfAccounts(Module(), m_.Ui());
  EXPECT_EQ(m_.Ui().Choosers(), (std::vector<std::string>{kExcelFileFilter}));
  // Of the ten rows read, 1010, 6011 and 7010 are added with the column of their first digit, and
  // 7010 has its name cut to 50. 4010 takes the name from the sheet but keeps its old column OBKT.
  const TRows chart = {{"1010", "Капитал", "NSDT"},
                       {"4010", "Доставчици", "OBKT"},
                       {"6011", "Разходи за материали", "KSDT"},
                       {"7010", std::string(50, 'x'), "KSKT"}};
  EXPECT_EQ(Chart(), chart);
  // The skipped codes are told first, as a warning, and the load still ends with its usual report.
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{
                {TMessageKind::kWarning, std::string(kSkippedAccountsMessage) + "0123, 8010, 1234567"},
                {TMessageKind::kInformation, kLoadCompleteMessage}}));

  // Again, with 6011 renamed: only the name changes.
  WriteChartXlsx(chart_file_, "Материали");
  m_.Ui().QueueChoice(chart_file_);
  LoadChartOfAccounts(Module(), m_.Ui());
  // The result is sorted by code, so index 2 is account 6011 and index 1 within it is the name.
  TRows renamed = chart;
  renamed[2][1] = "Материали";
  EXPECT_EQ(Chart(), renamed);
}

// Regression: no window set BALANCE_REC_COUNT, so on the shipped profile and
// on every profile made with "Добавяне" the load failed with "'' is not a
// valid integer value".
TEST_F(ReferenceListsTest, ChartLoadWithoutARowCountReadsToTheSheetsLastRow) {
  // The scripted dialog is queued first; NewProfile opens it and the lambda plays the person,
  // returning what Add() says.
  m_.Port().QueueNewProfileDialog([](TNewProfileDialog& dialog) {
    dialog.SetName("Нов");
    return dialog.Add();
  });
  NewProfile(Module().Port(), Module(), Module(), Module(), m_.Port());
  // The new profile has the last tab; selecting it makes it the current profile, the one whose
  // settings the load reads.
  Module().SelectTab(static_cast<int>(Module().ProfileTabs().size()) - 1);
  const std::string added = Id(Module().CurrentProfile()->id);
  // If the old profile were still current, its row count of 10 would apply and the rest of the
  // test would not try a missing count.
  ASSERT_NE(added, Id(profile_));
  // What the person sets in the settings dialog, the row count left alone.
  m_.Exec("update profile set balance_sheet = 'оборотна ведомост', balance_smetka_col = 'A', "
          "balance_name_col = 'B' where profile_id = " + added);
  // Now row 11 is read as well, so 9999 joins with an empty name and the column of the digit 9.
  const TRows whole_sheet = {{"1010", "Капитал", "NSDT"},
                             {"4010", "Доставчици", "OBKT"},
                             {"6011", "Разходи за материали", "KSDT"},
                             {"7010", std::string(50, 'x'), "KSKT"},
                             {"9999", "", "KSDT"}};
  struct Case {
    const char* count;
    std::string message;  // of the failure; empty: none
  };
  // Null and 0 both mean reading to the end of the sheet; a negative count is refused with its
  // value in the message.
  const Case cases[] = {
      {"null", ""},
      {"0", ""},
      {"-3", std::string(kBadRowCountMessage) + "„-3“."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Removes what the previous case loaded but keeps 4010, whose column OBKT a fresh insert would
    // not give.
    m_.Exec("delete from smetkoplan where sm_smetka <> '4010'");
    m_.Exec(std::string("update profile set balance_rec_count = ") + c.count +
            " where profile_id = " + added);
    // Without this, back() below could find the report of an earlier case.
    m_.Port().ClearMessages();
    m_.Ui().QueueChoice(chart_file_);
    if (c.message.empty()) {
      LoadChartOfAccounts(Module(), m_.Ui());
      EXPECT_EQ(Chart(), whole_sheet);
      EXPECT_EQ(m_.Port().Messages().back(),
                (TShownMessage{TMessageKind::kInformation, kLoadCompleteMessage}));
    } else {
      // The load is called directly and not through a guard, so the refusal arrives as an
      // exception and not as a message on the port.
      try {
        LoadChartOfAccounts(Module(), m_.Ui());
        ADD_FAILURE() << "no error";
      } catch (const EReadDataError& error) {
        EXPECT_EQ(error.what(), c.message);
      }
    }
  }
}

// Regression: a row count beyond the 65 536 rows of an ".xls" sheet failed
// with only "'A65537' не е валиден адрес на клетка".
TEST_F(ReferenceListsTest, ChartLoadWithACountBeyondTheSheetReadsToItsLastRow) {
  m_.Exec("update profile set balance_rec_count = '150010' where profile_id = " + Id(profile_));
  m_.Ui().QueueChoice(std::string(MIROL_SOURCE_DIR) + "/tests/app/fixtures/trial_balance.xls");
  LoadChartOfAccounts(Module(), m_.Ui());
  // The integer codes of column A of the fixture, down to its row 16.
  EXPECT_EQ(Chart(), (TRows{{"4010", "Стара", "OBKT"},
                            {"6010", "", "KSDT"},
                            {"6020", "", "KSDT"},
                            {"6030", "", "KSDT"},
                            {"6040", "", "KSDT"},
                            {"6050", "", "KSDT"},
                            {"6070", "", "KSDT"},
                            {"6080", "", "KSDT"}}));
  EXPECT_EQ(m_.Port().Messages().back(), (TShownMessage{TMessageKind::kInformation, kLoadCompleteMessage}));

  // A column the sheet's format does not have is named with the file.
  m_.Exec("update profile set balance_name_col = 'IW' where profile_id = " + Id(profile_));
  const std::string xls = std::string(MIROL_SOURCE_DIR) + "/tests/app/fixtures/trial_balance.xls";
  m_.Ui().QueueChoice(xls);
  try {
    LoadChartOfAccounts(Module(), m_.Ui());
    ADD_FAILURE() << "no error";
  } catch (const EReadDataError& error) {
    EXPECT_EQ(error.what(), "Настройката „Наименование“ (BALANCE_NAME_COL) на профила не може да се използва за "
                            "файла „" + xls + "“: „IW“ не е колона на листа, който в този вид файл има 256 колони. "
                            "Колоната се задава с букви, например C; с номера на реда тя дава адреса на клетка, "
                            "например C10.");
  }
}

TEST_F(ReferenceListsTest, ChartLoadFailuresChangeNothing) {
  // An empty choice stands for a cancelled file chooser: the load returns without an error, a
  // message or a change.
  m_.Ui().QueueChoice(std::nullopt);
  LoadChartOfAccounts(Module(), m_.Ui());
  std::ofstream(m_.Files() + "bad.xlsx") << "no workbook";
  m_.Ui().QueueChoice(m_.Files() + "bad.xlsx");
  try {
    LoadChartOfAccounts(Module(), m_.Ui());
    ADD_FAILURE() << "no error";
  } catch (const EReadDataError& error) {
    // For a file that cannot be read the general sentence comes first and the reason after it; for
    // a missing sheet, below, the order is the other way round.
    EXPECT_EQ(error.what(), std::string(kInvalidBalanceFileMessage) + "\n\nФайлът „" + m_.Files() +
                              "bad.xlsx“ не може да бъде прочетен: файлът не е работна книга (.xls или .xlsx).");
  }
  m_.Exec("update profile set balance_sheet = 'Няма' where profile_id = " + Id(profile_));
  m_.Ui().QueueChoice(chart_file_);
  try {
    LoadChartOfAccounts(Module(), m_.Ui());
    ADD_FAILURE() << "no error";
  } catch (const EReadDataError& error) {
    EXPECT_EQ(error.what(), "Листът „Няма“ липсва в работната книга „" + chart_file_ + "“.\n\n" +
                              std::string(kInvalidBalanceFileMessage));
  }
  // Checked once after all three attempts: the account from SetUp still has its old name, and
  // nothing was added.
  EXPECT_EQ(Chart(), (TRows{{"4010", "Стара", "OBKT"}}));
  // Both failures left as exceptions, and the cancelled choice is silent, so the port has nothing
  // to show.
  EXPECT_TRUE(m_.Port().Messages().empty());
}

TEST_F(ReferenceListsTest, ParagraphListLoadsCodesOfEachKind) {
  struct TCase {
    const char* kind;
    TRows list;
  };
  // The first 150 characters of the 152 in the long name.
  const std::string cut_name = std::string(148, 'a') + "бв";
  // The same workbook gives different lists. For B3 the sub-paragraph 10-20 is stored as "1020"
  // and the number 101 as "0101"; for BO3 the hyphen stays and the financing row gives no entry.
  const TCase cases[] = {
      {"'B3'",
       {{"01-1", "Данъци", "Приход", "F2"},
        {"1020", "Подпараграф", "Приход", "F2"},
        {"13-01", "Такси", "Приход", "F3"},
        {"02-05", cut_name, "Разход", "F7"},
        {"0101", "Финансиране", "Финансиране", "F6"}}},
      {"'BO3'",
       {{"01-1", "Данъци", "Приход", "F2"},
        {"10-20", "Подпараграф", "Приход", "F2"},
        {"13-01", "Такси", "Приход", "F3"},
        {"02-05", cut_name, "Разход", "F7"}}},
  };
  // The second run starts from the list of the first, so the missing "0101" also shows that the
  // old entries were deleted.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    SetParagraphKind(c.kind);
    m_.Ui().QueueChoice(b3_file_);
    LoadParagraphList(Module(), m_.Ui());
    EXPECT_EQ(List(), c.list);
    EXPECT_TRUE(Module().ReferenceData().ibdsParagrafList().Active());
    // The open dataset must hold the new rows too, not just the table behind it.
    EXPECT_EQ(Module().ReferenceData().ibdsParagrafList().RecordCount(), static_cast<int>(c.list.size()));
  }
  // One text for each step, in order. The transfer group has its step although it gives no
  // entries, and the deletion comes after the file has been opened.
  const std::vector<std::string> run = {"Отваряне на работната книга", "Отваряне на " + b3_file_,
                                        "Изтриване на параграфите",
                                        "Прочитане на параграфи: Приход",
                                        "Прочитане на параграфи: Трансфер",
                                        "Прочитане на параграфи: Финансиране",
                                        "Прочитане на параграфи: Разход"};
  std::vector<std::string> both_runs = run;
  both_runs.insert(both_runs.end(), run.begin(), run.end());
  EXPECT_EQ(m_.Ui().ProgressTexts(), both_runs);
  // Seven texts make seven steps, so the bar ends full at 7 of 7.
  const TProgressState& last = m_.Ui().Progress().back();
  EXPECT_EQ(last.position, 7);
  EXPECT_EQ(last.max, 7);
  // One hide for each of the two loads.
  EXPECT_EQ(m_.Ui().ProgressHides(), 2);
}

// A kind without a code pattern deleted the list and then failed.
TEST_F(ReferenceListsTest, ParagraphListLoadRefusesBeforeDeleting) {
  const TRows old_list = {{"99-99", "Стар", "Приход", "F1"}};
  // With no code pattern the first call asks for a paragraph type. The pattern set after it gets
  // the second call past that check, and the kind PSMI is then refused as one that cannot be
  // loaded.
  m_.Exec("update profile set paragraf_type = null, b3_data_type = 'PSMI' where profile_id = " +
          Id(profile_));
  LoadParagraphList(Module(), m_.Ui());
  m_.Exec("update profile set paragraf_type = '\\d+' where profile_id = " + Id(profile_));
  LoadParagraphList(Module(), m_.Ui());
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kError, kChooseParagraphTypeMessage},
                                        {TMessageKind::kError, kParagraphKindNotLoadableMessage}}));
  // Both refusals come before any file is asked for.
  EXPECT_TRUE(m_.Ui().Choosers().empty());
  SetParagraphKind("'B3'");
  // Now the kind can be loaded but the sheet is not in the workbook. This is found after the file
  // is opened, and the old list must still be there.
  m_.Exec("update profile set b3_sheet = 'Друг' where profile_id = " + Id(profile_));
  m_.Ui().QueueChoice(b3_file_);
  EXPECT_THROW(LoadParagraphList(Module(), m_.Ui()), EReadDataError);
  EXPECT_EQ(List(), old_list);
  // Fails when the progress window was shown and never hidden: the exception must not leave it on
  // the screen.
  EXPECT_FALSE(m_.Ui().ProgressShown() && m_.Ui().ProgressHides() == 0);
  EXPECT_TRUE(Module().ReferenceData().ibdsParagrafList().Active());
}

TEST_F(ReferenceListsTest, EditorUnderSavepointKeepsOrUndoesItsWork) {
  struct TCase {
    TReferenceList list;
    bool ok;
  };
  // The cancelled cases come first because they must leave the tables as they were; what the
  // accepted ones write stays for the counts at the end.
  const TCase cases[] = {{TReferenceList::kChartOfAccounts, false},
                         {TReferenceList::kParagraphList, false},
                         {TReferenceList::kChartOfAccounts, true},
                         {TReferenceList::kParagraphList, true}};
  const TRows chart_before = Chart();
  const TRows list_before = List();
  for (const TCase& c : cases) {
    // Gives each case its own number: twice the list's value, plus 1 when the work is kept.
    SCOPED_TRACE(static_cast<int>(c.list) * 2 + c.ok);
    m_.Ui().QueueChoice(c.list == TReferenceList::kChartOfAccounts ? chart_file_ : b3_file_);
    // Capturing by reference is sound here because the dialog runs inside EditReferenceList, while
    // this iteration's case still exists.
    dialogs_.QueueReferenceList([&](TReferenceListDialog& dialog) {
      dialog.Load();
      // An edit left pending: OK posts it, Cancel drops it.
      dialog.Data().First();
      dialog.Data().Edit();
      const char* name_field =
          c.list == TReferenceList::kChartOfAccounts ? "SM_SMETKA_NAME" : "PL_NAME";
      dialog.Data().FieldByName(name_field).SetAsString("EDITED");
      // For a cancelled case Accept() is not called at all, so both the load and the pending edit
      // have to be undone.
      return c.ok && dialog.Accept();
    });
    EXPECT_EQ(EditReferenceList(Module(), dialogs_, m_.Ui(), c.list), c.ok);
    // No edit may stay open after the editor, whichever way it was closed.
    EXPECT_EQ(Module().ReferenceData().ibdsSMETKOPLAN().State(), TDataSetState::dsBrowse);
    if (!c.ok) {
      EXPECT_EQ(Chart(), chart_before);
      EXPECT_EQ(List(), list_before);
    }
  }
  // The chart holds 1010, 4010, 6011 and 7010, and the list the five entries of kind B3. One
  // record in each has the new name, so the pending edit was posted on OK.
  EXPECT_EQ(Chart().size(), 4u);
  EXPECT_EQ(m_.Scalar("select count(*) from smetkoplan where sm_smetka_name = 'EDITED'"), "1");
  EXPECT_EQ(List().size(), 5u);
  EXPECT_EQ(m_.Scalar("select count(*) from paragraf_list where pl_name = 'EDITED'"), "1");
  // A second connection sees committed rows alone. It still finds the one account from SetUp, so
  // the accepted edits are waiting in the module's open transaction.
  TDbProbe probe(m_.DatabasePath());
  EXPECT_EQ(probe.Scalar("select count(*) from smetkoplan"), "1") << "nothing committed";
}

// The editor's savepoint lies inside the settings dialog's uncommitted work.
TEST_F(ReferenceListsTest, ChartEditsSavedInsideCancelledProfileSettingsAreUndone) {
  // The cancelled run goes first, since it has to end with the single account the second run
  // starts from.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog&) {
      m_.Ui().QueueChoice(chart_file_);
      dialogs_.QueueReferenceList([](TReferenceListDialog& dialog) {
        dialog.Load();
        return dialog.Accept();
      });
      // The inner editor is accepted in both runs, so its four accounts are there while the
      // settings dialog is still open.
      EXPECT_TRUE(EditReferenceList(Module(), dialogs_, m_.Ui(), TReferenceList::kChartOfAccounts));
      EXPECT_EQ(Chart().size(), 4u);
      // The answer of the outer dialog decides the fate of the accepted chart as well.
      return keep;
    });
    EditProfileSettings(Module(), Module(), m_.Port());
    TDbProbe probe(m_.DatabasePath());
    // Cancelling leaves one committed account although the chart editor had said OK; accepting
    // commits all four.
    EXPECT_EQ(probe.Scalar("select count(*) from smetkoplan"), keep ? "4" : "1");
    // The module's own dataset must agree with the database after the rollback as well as after
    // the commit.
    EXPECT_EQ(Module().ReferenceData().ibdsSMETKOPLAN().RecordCount(), keep ? 4 : 1);
  }
}

// "Зареди сметките" read the sheet name saved in the database, not the one
// just typed in the settings window ("Листът „“ липсва…"); and the editor
// then asked whether to drop changes a refused load never made.
TEST_F(ReferenceListsTest, TheLoadsUseWhatIsTypedInTheSettingsWindowAndARefusedLoadChangesNothing) {
  // With both sheet names empty and committed, a load can succeed only with the name typed in the
  // dialog.
  m_.Exec("update profile set balance_sheet = null, b3_sheet = null where profile_id = " + Id(profile_));
  m_.Module().Transaction().CommitRetaining();
  m_.Module().ReopenCurrentProfile();
  struct TCase {
    TReferenceList list;
    const char* field;
    const char* sheet;
    std::string file;
  };
  const TCase cases[] = {{TReferenceList::kChartOfAccounts, "BALANCE_SHEET", "Оборотна ведомост", chart_file_},
                         {TReferenceList::kParagraphList, "B3_SHEET", "B3", b3_file_}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.field);
    m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog& settings) {
      settings.Begin();
      // Refused before it wrote anything: the sheet is not set yet.
      m_.Ui().QueueChoice(c.file);
      dialogs_.QueueReferenceList([&](TReferenceListDialog& dialog) {
        // The error must be caught inside the dialog's code, so that the same open editor can be
        // tried again with no file chosen.
        EXPECT_THROW(dialog.Load(), EReadDataError);
        // This is what keeps the editor from asking about dropping changes after a refused load.
        EXPECT_FALSE(dialog.HasChanges());
        // No file chosen: nothing either.
        m_.Ui().QueueChoice(std::nullopt);
        dialog.Load();
        EXPECT_FALSE(dialog.HasChanges());
        return false;
      });
      settings.EditReferenceList(dialogs_, m_.Ui(), c.list);
      // Typed, not saved: the load takes it.
      settings.SetProfileText(c.field, c.sheet);
      m_.Ui().QueueChoice(c.file);
      dialogs_.QueueReferenceList([&](TReferenceListDialog& dialog) {
        dialog.Load();
        EXPECT_TRUE(dialog.HasChanges());
        return dialog.Accept();
      });
      settings.EditReferenceList(dialogs_, m_.Ui(), c.list);
      // The load and the closing of the editor must not put the stored value back over what was
      // typed.
      EXPECT_EQ(settings.ProfileText(c.field), c.sheet);
      // The settings are cancelled, so neither the typed name nor the loaded list is kept for the
      // next case.
      return false;
    });
    EditProfileSettings(Module(), Module(), m_.Port());
    // The typed sheet was found: no error, only the load's own report.
    for (const TShownMessage& shown : m_.Port().Messages()) EXPECT_NE(shown.kind, TMessageKind::kError) << shown.text;
    // Each case then checks just the messages of its own run.
    m_.Port().ClearMessages();
  }
}

// "Зареди параграфите" with the rows set and no code column failed with
// only "'10' не е валиден адрес на клетка": the setting, the file and the
// form of an address are named, before the list is emptied.
TEST_F(ReferenceListsTest, AParagraphColumnThatIsNotSetIsNamedWithTheFile) {
  const TRows old_list = List();
  struct TCase {
    const char* column;
    const char* setting;
  };
  const TCase cases[] = {{"b3_paragraf_col", "„ПАРАГРАФ, шифър“ (B3_PARAGRAF_COL)"},
                         {"b3_name_col", "„ПАРАГРАФ, наименование“ (B3_NAME_COL)"},
                         {"b3_value_col", "„Стойност“ (B3_VALUE_COL)"},
                         {"b3_subname_col", "„ПОД ПАРАГРАФ, наименование“ (B3_SUBNAME_COL)"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.column);
    // All four columns are restored first, so that exactly one of them is missing in each case and
    // the message can name just that one.
    m_.Exec("update profile set b3_paragraf_col = 'A', b3_name_col = 'B', b3_subname_col = 'D', "
            "b3_value_col = 'F' where profile_id = " + Id(profile_));
    m_.Exec(std::string("update profile set ") + c.column + " = null where profile_id = " + Id(profile_));
    m_.Ui().QueueChoice(b3_file_);
    try {
      LoadParagraphList(Module(), m_.Ui());
      ADD_FAILURE() << "no error";
    } catch (const EReadDataError& error) {
      // The message is put together from the setting's title and field name, the file, the reason
      // and a hint on how a column is given.
      EXPECT_EQ(error.what(), std::string("Настройката ") + c.setting + kUnusableSettingMessage + b3_file_ +
                                  "“: колоната не е зададена." + kColumnSettingHint + ".");
    }
    // Checked in each case: the settings are tested before the old entries are deleted.
    EXPECT_EQ(List(), old_list);
  }
}

}  // namespace
