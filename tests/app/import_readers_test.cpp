// The import-description readers through the read-data action: sources in
// any format read into the engine's Par and TB tables by the profile's
// description, and what they leave in PARAGRAF_DATA, TBALANCE and
// SMETKI_DATA; every refusal of the check phase, which deletes nothing.
#include "app/inputs/import_readers.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/inputs/import_description.h"
#include "app/inputs/read_data.h"
#include "app/ports/ui_port.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/codepage.h"
#include "tests/app/support/read_data_failure.h"
#include "tests/app/support/started_module.h"
#include "tests/support/dbf_bytes.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

class ImportReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_ = m_.PeriodId();
    m_.Exec("update profile set b3_row_razh_begin = 20, b3_row_razh_end = 30, b3_rpar_marker = ' R ', "
            "b3_data_type = 'PSMI', balance_data_type = 'SSMI' where profile_id = " + Id(profile_));
    const std::int64_t row = m_.Insert(
        "insert into \"ROWS\" (profile_id, row_number, row_name) values (" + Id(profile_) +
        ", 1, 'Ред') returning row_id");
    paragraphs_.push_back(AddParagraph(row, "0101", "F20"));  // expenditure
    paragraphs_.push_back(AddParagraph(row, "0101", "F10"));
    paragraphs_.push_back(AddParagraph(row, "0102", "AB30"));  // expenditure
    paragraphs_.push_back(AddParagraph(row, "101", "F11"));
    const std::int64_t chart = m_.Insert(
        "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values "
        "('6010', 'Сметка', 'KSKT') returning sm_id");
    account_ = m_.Insert("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign) values (" +
                         Id(row) + ", " + Id(chart) + ", 'KSKT', '+') returning smetki_id");
    SetDescription("b3_smi", ParDescription());
    SetDescription("balance_smi", TbDescription());
    m_.Module().Transaction().CommitRetaining();
  }

  std::int64_t AddParagraph(std::int64_t row, const char* code, const char* address) {
    return m_.Insert("insert into paragraf (row_id, pf_shif, pf_address, pf_sign) values (" + Id(row) +
                     ", '" + code + "', '" + address + "', '+') returning pf_id");
  }
  static std::string Id(std::int64_t id) { return std::to_string(id); }

  static TImportDescription ParDescription() {
    TImportDescription d;
    d.mappings = {{"Параграф", "A"}, {"Type", "B"}, {"Val", "3"}};
    return d;
  }
  static TImportDescription TbDescription() {
    TImportDescription d;
    d.header_rows = 1;
    d.first_row = 2;
    d.mappings = {{"smetka", "A"}, {"НС Дебит", "B"}, {"kskt", "C"}};
    return d;
  }
  void SetDescription(const char* column, const TImportDescription& description) {
    SetDescriptionText(column, ImportDescriptionText(description));
  }
  void SetDescriptionText(const char* column, const std::string& text) {
    TFbStatement statement(m_.Module().Transaction());
    statement.SetSQL(std::string("update profile set ") + column + " = :d where profile_id = :p");
    statement.ParamByName("d").SetString(text);
    statement.ParamByName("p").SetInteger(profile_);
    statement.ExecQuery();
  }
  // A Windows-1251 text file of `lines`.
  std::string WriteText(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = m_.Files() + name;
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << Utf8ToAnsi(line) << "\r\n";
    return path;
  }

  TRows ParagraphValues() {
    return m_.Query("select pf_id, pd_value from paragraf_data where period_id = " + Id(period_) +
                    " order by pf_id");
  }
  TRows BalanceLines() {
    return m_.Query("select smetka, nsdt, nskt, obdt, obkt, ksdt, kskt from tbalance where period_id = " +
                    Id(period_) + " order by smetka");
  }
  TRows AccountValues() {
    return m_.Query("select smetki_id, sm_value from smetki_data where period_id = " + Id(period_));
  }
  // A read of one paragraph amount and one trial-balance line from text
  // files par.csv and tb.csv, what it stored in `paragraphs` and `lines`:
  // the state a failed read must leave as it is.
  void ReadOneParagraphAndLine(TRows& paragraphs, TRows& lines) {
    m_.Module().SetParagraphInputPath(WriteText("par.csv", {"0101;R;10"}));
    m_.Module().SetBalanceInputPath(WriteText("tb.csv", {"h", "6010;1;1"}));
    ReadData(m_.Module(), m_.Ui());
    paragraphs = ParagraphValues();
    lines = BalanceLines();
    ASSERT_EQ(paragraphs.size(), 1U);
    ASSERT_EQ(lines.size(), 1U);
  }
  std::string Committed() {
    TDbProbe probe(m_.DatabasePath());
    return probe.Scalar("select count(*) from paragraf_data") + "/" +
           probe.Scalar("select count(*) from tbalance");
  }

  TStartedModule m_;
  std::int64_t profile_ = 0;
  std::int64_t period_ = 0;
  std::vector<std::int64_t> paragraphs_;
  std::int64_t account_ = 0;
};

TEST_F(ImportReadersTest, ParagraphsAndTrialBalanceComeFromTheirDescriptions) {
  m_.Module().SetParagraphInputPath(WriteText("par.csv", {
      "0101;R;10", "0101;P;20", "0102; r ;5", "0102;R;7", "0102;R;6"}));
  m_.Module().SetBalanceInputPath(WriteText("tb.csv", {
      "Сметка;НС Дебит;КС Кредит", "6010;10;1", "60101;5;2", "6010  ;1,5;0", " 601;3;0",
      ";7;0", "6020;0,004;0"}));
  ReadData(m_.Module(), m_.Ui());

  // The line without an account is left out and named by its row in the file.
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{
                {TMessageKind::kInformation,
                 "1 сметка е на няколко реда; сумирани са всичките ѝ редове.\n\n"
                 "1 ред има суми, но няма сметка, и не е прочетен: ред 6."}}));
  // The marker tells the lines apart, only the first matching line counts,
  // and the code 101 finds no line 0101.
  EXPECT_EQ(ParagraphValues(), (TRows{{Id(paragraphs_[0]), "10"}, {Id(paragraphs_[1]), "20"},
                                      {Id(paragraphs_[2]), "7"}}));
  // 6010, 60101 and "6010  " are one line; the line without an account and
  // the one below half a cent are none.
  EXPECT_EQ(BalanceLines(), (TRows{{"601", "3", "0", "0", "0", "0", "0"},
                                   {"6010", "16,5", "0", "0", "0", "0", "3"}}));
  EXPECT_EQ(AccountValues(), (TRows{{Id(account_), "3"}}));
  EXPECT_EQ(Committed(), "3/2");
  EXPECT_EQ(m_.Ui().BusyDepth(), 0);
}

// Regression: a source of 150 000 lines was imported with no progress shown
// and the window frozen for seconds.
TEST_F(ImportReadersTest, ALongSourceShowsItsProgressWhileItIsImported) {
  m_.Module().SetParagraphInputPath(WriteText("par.csv", {"0101;R;10"}));
  std::vector<std::string> lines = {"Сметка;НС Дебит;КС Кредит"};
  for (int line = 0; line < 2500; ++line) lines.push_back("6010;1;0");
  m_.Module().SetBalanceInputPath(WriteText("tb.csv", lines));
  ReadData(m_.Module(), m_.Ui());

  EXPECT_EQ(BalanceLines(), (TRows{{"6010", "2500", "0", "0", "0", "0", "0"}}));
  // The rows read are counted by the thousand, then the rows taken into the
  // table advance the bar over their number.
  std::vector<std::string> read_texts;
  std::vector<int> appended;
  for (const TProgressState& state : m_.Ui().Progress()) {
    if (state.text.rfind("Прочитане на файла „tb.csv“: ", 0) == 0) read_texts.push_back(state.text);
    if (state.text == kImportAppendingText && state.max == 2500 &&
        (appended.empty() || appended.back() != state.position)) {
      appended.push_back(state.position);
    }
  }
  // The source's rows with its header line.
  EXPECT_EQ(read_texts, (std::vector<std::string>{"Прочитане на файла „tb.csv“: 0 реда",
                                                  "Прочитане на файла „tb.csv“: 1000 реда",
                                                  "Прочитане на файла „tb.csv“: 2000 реда",
                                                  "Прочитане на файла „tb.csv“: 2501 реда"}));
  EXPECT_EQ(appended, (std::vector<int>{0, 1000, 2000, 2500}));
  EXPECT_FALSE(m_.Ui().ProgressShown());
  EXPECT_EQ(m_.Ui().BusyDepth(), 0);
}

// Regression: Par was never emptied, so a line of an earlier file was found
// before the lines of the file being read.
TEST_F(ImportReadersTest, ASecondReadSeesOnlyItsOwnFile) {
  m_.Module().SetParagraphInputPath(WriteText("par1.csv", {"0101;R;10", "0102;R;5"}));
  m_.Module().SetBalanceInputPath(WriteText("tb1.csv", {"h", "6010;1;1", "6030;2;2"}));
  ReadData(m_.Module(), m_.Ui());
  ASSERT_EQ(ParagraphValues().size(), 2U);
  m_.Module().SetParagraphInputPath(WriteText("par2.csv", {"0102;R;8"}));
  m_.Module().SetBalanceInputPath(WriteText("tb2.csv", {"h", "6030;4;4"}));
  ReadData(m_.Module(), m_.Ui());
  EXPECT_EQ(ParagraphValues(), (TRows{{Id(paragraphs_[2]), "8"}}));
  EXPECT_EQ(BalanceLines(), (TRows{{"6030", "4", "0", "0", "0", "0", "4"}}));
}

TEST_F(ImportReadersTest, WorkbookAndDbfSourcesReadTheMappedRows) {
  const std::string workbook_path = m_.Files() + "tb.xlsx";
  lxw_workbook* workbook = workbook_new(workbook_path.c_str());
  workbook_add_worksheet(workbook, "Първи");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Оборотна");
  worksheet_write_string(sheet, 0, 0, "Сметка", nullptr);
  worksheet_write_string(sheet, 1, 0, "6010", nullptr);
  worksheet_write_number(sheet, 1, 1, 12.5, nullptr);
  worksheet_write_number(sheet, 1, 2, 4, nullptr);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  TImportDescription excel = TbDescription();
  excel.source = TImportSourceKind::kExcel;
  excel.sheet = "оборотна";

  const std::string dbf_path = m_.Files() + "tb.dbf";
  DbfBytes().LanguageId(0xC9).Field("SM", 'C', 8).Field("NS", 'N', 10, 2).Field("KS", 'N', 10, 2)
      .Record({" 60101", "     12.50", "      4.00"}).WriteTo(dbf_path);
  TImportDescription dbf;
  dbf.source = TImportSourceKind::kDbf;
  dbf.mappings = {{"smetka", "SM"}, {"nsdt", "NS"}, {"kskt", "KS"}};

  m_.Module().SetParagraphInputPath(WriteText("par.csv", {"0101;R;10"}));
  for (const auto& [name, description, path] :
       {std::tuple{"workbook", excel, workbook_path}, std::tuple{"DBF", dbf, dbf_path}}) {
    SCOPED_TRACE(name);
    SetDescription("balance_smi", description);
    m_.Module().SetBalanceInputPath(path);
    const std::string before = ReadFileBytes(path);
    ReadData(m_.Module(), m_.Ui());
    EXPECT_TRUE(m_.Port().Messages().empty());
    EXPECT_EQ(BalanceLines(), (TRows{{"6010", "12,5", "0", "0", "0", "0", "4"}}));
    EXPECT_EQ(ReadFileBytes(path), before);
  }
}

// A DBF source whose amount is no number read it as 0: the account's line
// or the paragraph's value came out short without a word. The read ends
// naming the file, the record, the field and the text; nothing changes.
TEST_F(ImportReadersTest, ADbfAmountThatIsNoNumberEndsTheReadNamingIt) {
  TRows paragraphs;
  TRows lines;
  ASSERT_NO_FATAL_FAILURE(ReadOneParagraphAndLine(paragraphs, lines));

  const std::string tb_path = m_.Files() + "tb.dbf";
  DbfBytes().LanguageId(0xC9).Field("SM", 'C', 8).Field("NS", 'N', 10, 2).Field("KS", 'N', 10, 2)
      .Record({"6000", "      1.00", "      2.00"}).Record({"6010", "  1 000.00", "      4.00"}).WriteTo(tb_path);
  TImportDescription tb;
  tb.source = TImportSourceKind::kDbf;
  tb.mappings = {{"smetka", "SM"}, {"nsdt", "NS"}, {"kskt", "KS"}};
  const std::string par_path = m_.Files() + "par.dbf";
  DbfBytes().LanguageId(0xC9).Field("SHIF", 'C', 4).Field("TYPE", 'C', 1).Field("VAL", 'N', 15, 2)
      .Record({"0101", "R", "***************"}).WriteTo(par_path);
  TImportDescription par;
  par.source = TImportSourceKind::kDbf;
  par.mappings = {{"Shif", "SHIF"}, {"Type", "TYPE"}, {"Val", "VAL"}};
  struct Case {
    const char* name;
    bool paragraphs;
    TImportDescription description;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"trial balance", false, tb, tb_path,
       "Стойност в DBF файла не е число: „1 000.00“ (файл „" + tb_path + "“, запис 2, поле NS)."},
      {"paragraphs", true, par, par_path,
       "Стойност в DBF файла не е число: „***************“ (файл „" + par_path + "“, запис 1, поле VAL)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDescription("b3_smi", c.paragraphs ? c.description : ParDescription());
    SetDescription("balance_smi", c.paragraphs ? TbDescription() : c.description);
    if (c.paragraphs) {
      m_.Module().SetParagraphInputPath(c.path);
    } else {
      m_.Module().SetBalanceInputPath(c.path);
    }
    EXPECT_EQ(ReadDataFailure(m_), c.message);
    EXPECT_EQ(ParagraphValues(), paragraphs);
    EXPECT_EQ(BalanceLines(), lines);
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
    m_.Module().SetParagraphInputPath(m_.Files() + "par.csv");
    m_.Module().SetBalanceInputPath(m_.Files() + "tb.csv");
  }
}

// Regression: amounts went through doubles on their way into Par and TB, and
// TB's sums were doubles, so from 2^46 up each lost or gained a cent; and
// ThousandSeparator=Space refused the no-break spaces that a spreadsheet
// with Bulgarian settings writes between the digit groups.
TEST_F(ImportReadersTest, AmountsFromTextAndDbfSourcesKeepTheirLastCent) {
  TImportDescription par = ParDescription();
  par.thousand_separator = ' ';
  SetDescription("b3_smi", par);
  // A no-break space is the byte A0 in Windows-1251.
  m_.Module().SetParagraphInputPath(WriteText("par.csv", {"0101;R;99\u00a0999\u00a0999\u00a0999\u00a0999,99",
                                                          "0101;P;70 368 744 177 664,01"}));
  TImportDescription text = TbDescription();
  text.thousand_separator = ' ';
  text.encoding = TTextEncoding::kUtf8;
  const std::string utf8_path = m_.Files() + "tb.csv";
  WriteFileBytes(utf8_path,
                 "Сметка;НС Дебит;КС Кредит\r\n"
                 "6010;460\u202f000\u202f000\u202f000\u202f000,01;99\u00a0999\u00a0999\u00a0999\u00a0999,99\r\n"
                 "60101;460 000 000 000 000,02;0\r\n");
  const std::string dbf_path = m_.Files() + "tb.dbf";
  DbfBytes()
      .LanguageId(0xC9)
      .Field("SM", 'C', 8)
      .Field("NS", 'N', 19, 2)
      .Field("KS", 'N', 19, 2)
      .Record({"6010", " 460000000000000.01", "  99999999999999.99"})
      .Record({"6010", " 460000000000000.02", "               0.00"})
      .WriteTo(dbf_path);
  TImportDescription dbf;
  dbf.source = TImportSourceKind::kDbf;
  dbf.mappings = {{"smetka", "SM"}, {"nsdt", "NS"}, {"kskt", "KS"}};
  for (const auto& [name, description, path] :
       {std::tuple{"UTF-8 text, no-break spaces", text, utf8_path}, std::tuple{"DBF", dbf, dbf_path}}) {
    SCOPED_TRACE(name);
    SetDescription("balance_smi", description);
    m_.Module().SetBalanceInputPath(path);
    ReadData(m_.Module(), m_.Ui());
    EXPECT_EQ(ParagraphValues(), (TRows{{Id(paragraphs_[0]), "99999999999999,99"},
                                        {Id(paragraphs_[1]), "70368744177664,01"}}));
    // By hand: 460 000 000 000 000,01 + 460 000 000 000 000,02 = 920 000 000 000 000,03.
    EXPECT_EQ(BalanceLines(), (TRows{{"6010", "920000000000000,03", "0", "0", "0", "0", "99999999999999,99"}}));
    EXPECT_EQ(AccountValues(), (TRows{{Id(account_), "99999999999999,99"}}));
  }

  // A sum beyond the range ends the read naming the account and the file;
  // nothing changes.
  const TRows lines = BalanceLines();
  SetDescription("balance_smi", TbDescription());
  m_.Module().SetBalanceInputPath(WriteText("big.csv", {"h", "6010;500000000000000;0", "6010;500000000000000;0"}));
  EXPECT_EQ(ReadDataFailure(m_),
            "Сумата е извън допустимите граници (по абсолютна стойност до 922 337 203 685 477,58): "
            "сборът на сметка 6010, колона НС Дебит, файл „" + m_.Files() + "big.csv“.");
  EXPECT_EQ(BalanceLines(), lines);

  // Regression: lines that pass the limit and come back were refused, as
  // the engine's SUM checked every step. By hand: 922 337 203 685 477,58
  // + 0,01 - 0,01 = 922 337 203 685 477,58.
  m_.Module().SetBalanceInputPath(
      WriteText("back.csv", {"h", "6010;922337203685477,58;0", "6010;0,01;0", "6010;-0,01;0"}));
  ReadData(m_.Module(), m_.Ui());
  EXPECT_EQ(BalanceLines(), (TRows{{"6010", "922337203685477,58", "0", "0", "0", "0", "0"}}));
}

// Regression: a missing description returned success after its message, and
// the read went on with the period's values already deleted.
TEST_F(ImportReadersTest, WhatCannotBeReadIsFoundBeforeAnythingIsDeleted) {
  TRows paragraphs;
  TRows lines;
  ASSERT_NO_FATAL_FAILURE(ReadOneParagraphAndLine(paragraphs, lines));
  TImportDescription excel = TbDescription();
  excel.source = TImportSourceKind::kExcel;
  excel.sheet = "Липсващ";
  const std::string workbook_path = m_.Files() + "tb.xlsx";
  lxw_workbook* workbook = workbook_new(workbook_path.c_str());
  workbook_add_worksheet(workbook, "Оборотна");
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  struct Case {
    const char* name;
    const char* column;       // the description changed
    std::string text;         // its new text; "<null>" for none
    std::string input;        // the trial-balance input path; empty: unchanged
    std::optional<TShownMessage> shown;  // else the failure's start below
    std::string failure;
  };
  const std::string not_understood = "Описанието за зареждане не може да бъде прочетено: ";
  const Case cases[] = {
      {"no paragraph description", "b3_smi", "<null>", "",
       TShownMessage{TMessageKind::kError, "Липсва потребителска настройка за Касов отчет!"}, ""},
      {"no trial-balance description", "balance_smi", "<null>", "",
       TShownMessage{TMessageKind::kError, "Липсва потребителска настройка за оборотна ведомост!"}, ""},
      {"no trial-balance file", "balance_smi", ImportDescriptionText(TbDescription()),
       m_.Files() + "няма.csv",
       TShownMessage{TMessageKind::kWarning,
                     "Избраният път до \"Оборотна ведомост\" не съдържа нужните файлове!\n"
                     "Файлът „няма.csv“ липсва в папка „" + m_.Files() + "“."}, ""},
      {"an unknown source kind", "balance_smi",
       "[Common]\r\nFormat=MirolImport\r\nVersion=1\r\nSourceType=Access\r\n", "", std::nullopt,
       not_understood},
      {"a description of another program", "b3_smi", "[Options]\r\nWizard=1\r\n", "", std::nullopt,
       not_understood},
      {"a missing sheet", "balance_smi", ImportDescriptionText(excel), workbook_path, std::nullopt,
       "Листът „Липсващ“ липсва в работната книга"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDescription("b3_smi", ParDescription());
    SetDescription("balance_smi", TbDescription());
    m_.Module().SetBalanceInputPath(c.input.empty() ? m_.Files() + "tb.csv" : c.input);
    if (c.text == "<null>") {
      m_.Exec(std::string("update profile set ") + c.column + " = null");
    } else {
      SetDescriptionText(c.column, c.text);
    }
    const std::size_t shown = m_.Port().Messages().size();
    if (c.shown) {
      ReadData(m_.Module(), m_.Ui());
      ASSERT_EQ(m_.Port().Messages().size(), shown + 1);
      EXPECT_EQ(m_.Port().Messages().back(), *c.shown);
    } else {
      const std::string failure = ReadDataFailure(m_);
      EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << failure;
    }
    EXPECT_EQ(ParagraphValues(), paragraphs);
    EXPECT_EQ(BalanceLines(), lines);
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
  }
}

}  // namespace
