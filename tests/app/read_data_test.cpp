// The read-data and erase-data actions end to end on a started module: B3
// and trial-balance workbooks in ".xlsx" (written here with libxlsxwriter)
// and ".xls" (tests/app/fixtures, made by make_read_xls.py with the same
// cells), what they leave in PARAGRAF_DATA, TBALANCE, SMETKI_DATA and
// RAZLIKA, the progress texts, every message, and what is committed.
#include "app/inputs/read_data.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/data/data_set_helpers.h"
#include "app/errors/error_text.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/parts/trial_balance_queries.h"
#include "app/inputs/read_data_error.h"
#include "app/report/report_document.h"
#include "app/util/xml_document.h"
#include "app/inputs/workbook_readers.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

constexpr const char* kNone = nullptr;

// The paragraphs of the profile: where each reads its amount, its sign, and
// the amount the B3 workbook gives it (kNone: nothing stored).
struct TParagraphCase {
  const char* address;  // kNone: null
  const char* sign;     // kNone: null
  const char* stored;
};
const TParagraphCase kParagraphs[] = {
    {"F10", "+", "1234,5"},      // -1234.5 made positive
    {"F11", "-", "-1234,5"},
    {"F12", "+", "12,5"},        // " 12,5": blanks before are allowed
    {"F13", "+", "12,5"},        // "12,5 ": and so is a blank after
    {"F14", "+", "1234,56"},     // "1 234,56": thousands split by a blank
    {"F15", kNone, "2469,12"},   // a formula total: its cached result
    {"F16", "+", kNone},         // blank cell
    {"F17", "+", "12166,18"},    // "12 166,18", split by a no-break space
    {"F18", "+", "8765,43"},     // "8 765,43", split by a narrow no-break space
    {"F19", "+", "1,5"},         // "-1.5": a point as the decimal mark
    {"F20", "+", "0"},           // 0.004: not zero, kept to the cent
    {"F21", "+", "0,01"},        // 0.006
    {"F22", "+", "1000"},        // "1e3"
    {"F23", "-", "-0,25"},       // "  -0,25"
    {"F24", "+", kNone},         // a no-break space alone
    {kNone, "+", kNone},         // no address
    {"f10", "*", "-1234,5"},     // small letters; another sign keeps the value
    {"$F$15", "-", "-2469,12"},
};

// The trial-balance lines the workbook gives (rows 5 to 15 of the sheet).
const TRows kBalanceLines = {
    {"6010", "100,5", "0", "250", "20", "330,5", "0"},
    {"6020", "-50,25", "0", "1234", "100", "1000", "12"},  // "  6020": stored trimmed
    {"6040", "0,01", "0", "0", "0", "0", "0"},             // 0.006
    {"6050", "-201", "-0,5", "0", "0", "0", "7,25"},
    {"6080", "1", "0", "0", "0", "0", "0"},                // account from a formula
};

// The accounts of the rows, with the value each gets without and with
// rounding to whole units.
struct TAccountCase {
  int row;  // 1 or 2
  const char* code;
  const char* val_col;
  const char* sign;
  int user;
  const char* value;
  const char* rounded;
};
const TAccountCase kAccounts[] = {
    {1, "6010", "OBDT", "+", 0, "250", "250"},
    {1, "6020", "NSDT", "+", 0, "50,25", "50"},
    {1, "6050", "NSDT", "-", 0, "-201", "-201"},
    {1, "6090", "OBDT", "+", 0, kNone, kNone},   // no trial-balance line
    {2, "6010", "OBDT", "-", 0, "-250", "-250"},
    {2, "6040", "NSDT", "+", 0, "0,01", kNone},
    {2, "6020", "KSKT", "-", 0, "-12", "-12"},
    {2, "6030", "OBDT", "+", 1, "77", "77"},     // entered by hand
};

void WriteB3Xlsx(const std::string& path) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  ASSERT_NE(workbook, nullptr);
  lxw_worksheet* other = workbook_add_worksheet(workbook, "Друг лист");
  worksheet_write_number(other, CELL("F10"), 1, nullptr);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Отчет B3");
  worksheet_write_number(sheet, CELL("F10"), -1234.5, nullptr);
  worksheet_write_number(sheet, CELL("F11"), 1234.5, nullptr);
  worksheet_write_string(sheet, CELL("F12"), " 12,5", nullptr);
  worksheet_write_string(sheet, CELL("F13"), "12,5 ", nullptr);
  worksheet_write_string(sheet, CELL("F14"), "1 234,56", nullptr);
  worksheet_write_formula_num(sheet, CELL("F15"), "=F11+1234.62", nullptr, 2469.12);
  worksheet_write_string(sheet, CELL("F17"), "12\u00a0166,18", nullptr);
  worksheet_write_string(sheet, CELL("F18"), "8\u202f765,43", nullptr);
  worksheet_write_string(sheet, CELL("F19"), "-1.5", nullptr);
  worksheet_write_number(sheet, CELL("F20"), 0.004, nullptr);
  worksheet_write_number(sheet, CELL("F21"), 0.006, nullptr);
  worksheet_write_string(sheet, CELL("F22"), "1e3", nullptr);
  worksheet_write_string(sheet, CELL("F23"), "  -0,25", nullptr);
  worksheet_write_string(sheet, CELL("F24"), "\u00a0", nullptr);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

void WriteTrialBalanceXlsx(const std::string& path) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  ASSERT_NE(workbook, nullptr);
  lxw_worksheet* s = workbook_add_worksheet(workbook, "Оборотна ведомост");
  worksheet_write_string(s, CELL("A5"), "Сметка", nullptr);
  worksheet_write_string(s, CELL("C5"), "НС Дебит", nullptr);
  worksheet_write_string(s, CELL("A6"), "Клас 6", nullptr);
  const double row7[] = {100.5, 0, 250, 20, 330.5, 0};
  worksheet_write_number(s, CELL("A7"), 6010, nullptr);
  for (int column = 0; column < 6; ++column) worksheet_write_number(s, 6, 2 + column, row7[column], nullptr);
  worksheet_write_string(s, CELL("A8"), "  6020", nullptr);
  worksheet_write_string(s, CELL("C8"), "-50,25", nullptr);
  worksheet_write_string(s, CELL("E8"), "1 234", nullptr);
  worksheet_write_string(s, CELL("F8"), "1e2", nullptr);
  worksheet_write_string(s, CELL("G8"), "1\u00a0000", nullptr);
  worksheet_write_string(s, CELL("H8"), "12,", nullptr);
  worksheet_write_number(s, CELL("A9"), 6030, nullptr);
  worksheet_write_number(s, CELL("C9"), 0.004, nullptr);
  for (int column = 1; column < 6; ++column) worksheet_write_number(s, 8, 2 + column, 0, nullptr);
  worksheet_write_number(s, CELL("A10"), 6040, nullptr);
  worksheet_write_number(s, CELL("C10"), 0.006, nullptr);
  worksheet_write_number(s, CELL("C11"), 5, nullptr);
  worksheet_write_string(s, CELL("A12"), "Общо клас 6", nullptr);
  worksheet_write_formula_num(s, CELL("C12"), "=C7+C9-1", nullptr, 99.5);
  worksheet_write_formula_num(s, CELL("H12"), "=H13", nullptr, 7.25);
  worksheet_write_number(s, CELL("A13"), 6050, nullptr);
  worksheet_write_formula_num(s, CELL("C13"), "=-C7*2", nullptr, -201);
  worksheet_write_number(s, CELL("D13"), -0.5, nullptr);
  worksheet_write_formula_num(s, CELL("H13"), "=29/4", nullptr, 7.25);
  worksheet_write_string(s, CELL("A14"), "6060 ", nullptr);
  worksheet_write_number(s, CELL("C14"), 9, nullptr);
  worksheet_write_formula_num(s, CELL("A15"), "=6000+80", nullptr, 6080);
  worksheet_write_number(s, CELL("C15"), 1, nullptr);
  worksheet_write_string(s, CELL("D15"), " ", nullptr);
  // Beside row 7, in a column no profile reads: a code too long for the
  // trial-balance lines.
  worksheet_write_number(s, CELL("J7"), 60101, nullptr);
  worksheet_write_number(s, CELL("A16"), 6070, nullptr);
  worksheet_write_number(s, CELL("C16"), 1, nullptr);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

std::string Fixture(const std::string& name) {
  return std::string(MIROL_SOURCE_DIR) + "/tests/app/fixtures/" + name;
}

std::string Quoted(const char* text) {
  return text == nullptr ? "null" : "'" + std::string(text) + "'";
}

class ReadDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_ = m_.PeriodId();
    m_.Exec("update profile set b3_data_type = 'B3', balance_data_type = 'BALANCEMAKET', "
            "b3_sheet = 'ОТЧЕТ b3', balance_sheet = 'оборотна ВЕДОМОСТ', "
            "balance_smetka_col = 'A', balance_nsdt_col = 'C', balance_nskt_col = 'D', "
            "balance_obdt_col = 'E', balance_obkt_col = 'F', balance_ksdt_col = 'G', "
            "balance_kskt_col = 'H', balance_rec_begin = 5, balance_rec_end = 15 "
            "where profile_id = " + Id(profile_));
    rows_[0] = m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" +
                         Id(profile_) + ", 1, 'Приходи') returning row_id");
    rows_[1] = m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" +
                         Id(profile_) + ", 2, 'Разходи') returning row_id");
    for (const TParagraphCase& p : kParagraphs) {
      paragraphs_.push_back(m_.Insert(
          "insert into paragraf (row_id, pf_shif, pf_address, pf_sign) values (" +
          Id(rows_[paragraphs_.size() % 2]) + ", '1-01', " + Quoted(p.address) + ", " +
          Quoted(p.sign) + ") returning pf_id"));
    }
    for (const char* code : {"6010", "6020", "6030", "6040", "6050", "6090"}) {
      chart_[code] = m_.Insert(
          "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('" +
          std::string(code) + "', 'Сметка', 'OBDT') returning sm_id");
    }
    for (const TAccountCase& a : kAccounts) {
      accounts_.push_back(m_.Insert(
          "insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" +
          Id(rows_[a.row - 1]) + ", " + Id(chart_[a.code]) + ", '" + a.val_col + "', '" + a.sign +
          "', " + std::to_string(a.user) + ") returning smetki_id"));
    }
    // What an earlier read and the person left for the period.
    m_.Exec("insert into smetki_data (smetki_id, sm_value, period_id) values (" +
            Id(accounts_[7]) + ", 77, " + Id(period_) + ")");
    m_.Exec("insert into smetki_data (smetki_id, sm_value, period_id) values (" +
            Id(accounts_[3]) + ", 88, " + Id(period_) + ")");
    m_.Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (" +
            Id(paragraphs_[3]) + ", 999, " + Id(period_) + ")");
    m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt) values (" + Id(profile_) +
            ", " + Id(period_) + ", '6999', 1)");
    m_.Exec("insert into period (period_type, period_year) values (12, 2023)");
    other_period_ = std::stoll(m_.Scalar("select max(period_id) from period"));
    Distribution(rows_[0], "6010", "null", period_);           // its account has a line
    Distribution(rows_[0], "6090", "null", period_);           // no line: goes
    // An added account, no line ("OBKT": the row's own 6030 is "OBDT").
    Distribution(rows_[1], "6030", "1", period_, "OBKT");
    Distribution(rows_[1], "6050", "1", period_);              // an added account with a line
    Distribution(rows_[0], "6090", "null", other_period_);     // another period's
    m_.Module().Transaction().CommitRetaining();

    WriteB3Xlsx(m_.Files() + "b3.xlsx");
    WriteTrialBalanceXlsx(m_.Files() + "оборотна.xlsx");
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }

  // What the first read of these data says beyond reading: the distribution
  // and the added account whose accounts its trial balance lacks went.
  // Row 11 of the trial balance carries an amount without an account: it is
  // left out, and every read of it says so.
  static constexpr const char* kAccountlessNote = "1 ред има суми, но няма сметка, и не е прочетен: ред 11.";
  static std::vector<TShownMessage> FirstReadWords() {
    return {{TMessageKind::kInformation, DroppedDistributionsText(2) + "\n\n" + kAccountlessNote}};
  }
  static std::vector<TShownMessage> LaterReadWords() { return {{TMessageKind::kInformation, kAccountlessNote}}; }

  void Distribution(std::int64_t row, const char* code, const char* tip, std::int64_t period,
                    const char* column = "OBDT") {
    m_.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id, tip) values (" +
            Id(row) + ", " + Id(chart_[code]) + ", '" + column + "', 10, " + Id(period) + ", " + tip + ")");
  }

  void UsePaths(const std::string& b3, const std::string& balance) {
    m_.Module().SetParagraphInputPath(b3);
    m_.Module().SetBalanceInputPath(balance);
  }

  // The period's stored paragraph amounts, by paragraph.
  TRows ParagraphValues() {
    return m_.Query("select pf_id, pd_value from paragraf_data where period_id = " + Id(period_) +
                    " order by pf_id");
  }
  TRows ExpectedParagraphValues() const {
    TRows rows;
    for (std::size_t i = 0; i < std::size(kParagraphs); ++i) {
      if (kParagraphs[i].stored) rows.push_back({Id(paragraphs_[i]), kParagraphs[i].stored});
    }
    return rows;
  }
  TRows BalanceLines() {
    return m_.Query("select smetka, nsdt, nskt, obdt, obkt, ksdt, kskt from tbalance "
                    "where profile_id = " + Id(profile_) + " and period_id = " + Id(period_) +
                    " order by tb_id");
  }
  TRows AccountValues() {
    return m_.Query("select smetki_id, sm_value from smetki_data where period_id = " +
                    Id(period_) + " order by smetki_id");
  }
  TRows ExpectedAccountValues(bool rounded) const {
    TRows rows;
    for (std::size_t i = 0; i < std::size(kAccounts); ++i) {
      const char* value = rounded ? kAccounts[i].rounded : kAccounts[i].value;
      if (value) rows.push_back({Id(accounts_[i]), value});
    }
    return rows;
  }
  // The distributions left: row number, account, tip, period.
  TRows Distributions() {
    return m_.Query("select r.row_number, s.sm_smetka, coalesce(d.tip, 0), d.period_id "
                    "from razlika d join \"ROWS\" r on r.row_id = d.row_id "
                    "join smetkoplan s on s.sm_id = d.sm_id order by d.r_id");
  }
  TRows AllDistributions() const {
    return {{"1", "6010", "0", Id(period_)},
            {"1", "6090", "0", Id(period_)},
            {"2", "6030", "1", Id(period_)},
            {"2", "6050", "1", Id(period_)},
            {"1", "6090", "0", Id(other_period_)}};
  }
  TRows DistributionsAfterRead() const {
    return {{"1", "6010", "0", Id(period_)},
            {"2", "6050", "1", Id(period_)},
            {"1", "6090", "0", Id(other_period_)}};
  }

  // Counts of the period's stored data, as a connection of its own sees them.
  std::string Committed() {
    TDbProbe probe(m_.DatabasePath());
    return probe.Scalar("select (select count(*) from paragraf_data) || '/' || "
                        "(select count(*) from tbalance) || '/' || "
                        "(select count(*) from smetki_data) || '/' || "
                        "(select count(*) from razlika) from rdb$database");
  }
  std::string Pending() {
    return m_.Scalar("select (select count(*) from paragraf_data) || '/' || "
                     "(select count(*) from tbalance) || '/' || "
                     "(select count(*) from smetki_data) || '/' || "
                     "(select count(*) from razlika) from rdb$database");
  }

  TStartedModule m_;
  std::int64_t profile_ = 0;
  std::int64_t period_ = 0;
  std::int64_t other_period_ = 0;
  std::int64_t rows_[2] = {};
  std::vector<std::int64_t> paragraphs_;
  std::map<std::string, std::int64_t> chart_;
  std::vector<std::int64_t> accounts_;
};

TEST_F(ReadDataTest, ReadsBothWorkbooksOfEitherFormatEndToEnd) {
  struct Case {
    const char* name;
    std::string b3;
    std::string balance;
    bool rounded;
  };
  const Case cases[] = {
      {"xlsx", m_.Files() + "b3.xlsx", m_.Files() + "оборотна.xlsx", false},
      {"xls, rounded to whole units", Fixture("b3.xls"), Fixture("trial_balance.xls"), true},
  };
  int reads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_.Exec(std::string("update profile set balance_round = ") + (c.rounded ? "'True'" : "null"));
    UsePaths(c.b3, c.balance);
    ReadData(m_.Module(), m_.Ui());
    ++reads;

    // The first read drops the distribution and the added account whose
    // accounts the trial balance lacks, and says how many; the second finds
    // none to drop.
    EXPECT_EQ(m_.Port().Messages(), reads == 1 ? FirstReadWords() : LaterReadWords());
    m_.Port().ClearMessages();
    EXPECT_EQ(ParagraphValues(), ExpectedParagraphValues());
    EXPECT_EQ(BalanceLines(), kBalanceLines);
    EXPECT_EQ(AccountValues(), ExpectedAccountValues(c.rounded));
    EXPECT_EQ(Distributions(), DistributionsAfterRead());
    // A completed read ends committed.
    EXPECT_EQ(Committed(), Pending());

    EXPECT_EQ(m_.Ui().BusyCount(), 2 * reads);
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
    EXPECT_FALSE(m_.Ui().ProgressShown());
    EXPECT_EQ(m_.Ui().ProgressHides(), 2 * reads);
    std::vector<std::string> texts;
    for (int i = 0; i < reads; ++i) {
      for (const char* text : {"Отваряне на работната книга", "Прочитане на касов отчет (B3).",
                               "Отваряне на работната книга",
                               "Прочитане на Оборотна ведомост (TRIAL-BALANCE)."}) {
        texts.push_back(text);
      }
    }
    EXPECT_EQ(m_.Ui().ProgressTexts(), texts);
    const TProgressState& last = m_.Ui().Progress().back();
    EXPECT_EQ(last.min, 5);
    EXPECT_EQ(last.max, 15);
    EXPECT_EQ(last.position, 15);
  }
  // The B3 part ran over every paragraph: its range is their number.
  bool b3_range_seen = false;
  for (const TProgressState& state : m_.Ui().Progress()) {
    if (state.text == "Прочитане на касов отчет (B3)." && state.max == 18) b3_range_seen = true;
  }
  EXPECT_TRUE(b3_range_seen);
}

// Regression: a loader that refused (no file, no rows) still let the action
// delete the period's data and every distribution and added account.
TEST_F(ReadDataTest, AnInputThatCannotBeReadChangesNothing) {
  const std::string b3 = m_.Files() + "b3.xlsx";
  const std::string balance = m_.Files() + "оборотна.xlsx";
  const std::string missing = m_.Files() + "няма.xlsx";
  const std::string no_files = "Не са избрани или не съществуват файловете с отчети.";
  const std::string no_rows = "Няма настроени редове за този профил.";
  const std::string no_exports = "Избраният път до \"Касов отчет\" не съдържа нужните файлове!";
  struct Case {
    const char* name;
    std::string b3_path;
    std::string balance_path;
    const char* kinds;  // SQL assignments; empty: the workbook kinds
    bool no_rows;
    TShownMessage message;
  };
  const Case cases[] = {
      {"no paragraph file chosen", "/не е избран/", balance, "", false,
       {TMessageKind::kInformation,
        no_files + "\nНе е избран файл за касовия отчет. Изберете го с бутона „Избор“."}},
      {"paragraph file missing", missing, balance, "", false,
       {TMessageKind::kInformation, no_files + "\nФайлът за касовия отчет „" + missing +
                                        "“ не съществува или не е файл."}},
      {"paragraph path a folder", m_.Files(), balance, "", false,
       {TMessageKind::kInformation, no_files + "\nФайлът за касовия отчет „" + m_.Files() +
                                        "“ не съществува или не е файл."}},
      {"trial-balance file missing", b3, missing, "", false,
       {TMessageKind::kInformation, no_files + "\nФайлът за оборотната ведомост „" + missing +
                                        "“ не съществува или не е файл."}},
      {"trial-balance path a folder", b3, m_.Files(), "", false,
       {TMessageKind::kInformation, no_files + "\nФайлът за оборотната ведомост „" + m_.Files() +
                                        "“ не съществува или не е файл."}},
      {"no rows in the profile", b3, balance, "", true, {TMessageKind::kWarning, no_rows}},
      {"paragraphs from DBF, a workbook chosen in place of the folder", b3, balance,
       "b3_data_type = 'PFSDDBF'", false,
       {TMessageKind::kWarning, no_exports + "\nИзбраният път „" + b3 +
                                    "“ е файл, а трябва да е папката, в която са „BSPPR3.DBF“ и „BSPR3.DBF“."}},
      // A new profile: the action did nothing and said nothing.
      {"no input kind chosen", b3, balance, "b3_data_type = null, balance_data_type = null", false,
       {TMessageKind::kInformation,
        std::string("Не е избран видът на данните за касовия отчет и за оборотната ведомост. ") +
            kChooseInputKindHint}},
      {"no paragraph kind chosen", b3, balance, "b3_data_type = ' '", false,
       {TMessageKind::kInformation, std::string("Не е избран видът на данните за касовия отчет. ") +
                                        kChooseInputKindHint}},
      {"trial balance from an import description that is not there", b3, balance,
       "balance_data_type = 'ssmi', balance_smi = null", false,
       {TMessageKind::kError, "Липсва потребителска настройка за оборотна ведомост!"}},
  };
  const TRows paragraphs = ParagraphValues();
  const TRows lines = BalanceLines();
  const TRows values = AccountValues();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_.Exec("update profile set b3_data_type = 'B3', balance_data_type = 'BALANCEMAKET'");
    if (*c.kinds) m_.Exec(std::string("update profile set ") + c.kinds);
    if (c.no_rows) m_.Exec("update \"ROWS\" set profile_id = null");
    UsePaths(c.b3_path, c.balance_path);
    const std::size_t shown = m_.Port().Messages().size();
    ReadData(m_.Module(), m_.Ui());
    ASSERT_EQ(m_.Port().Messages().size(), shown + 1);
    EXPECT_EQ(m_.Port().Messages().back(), c.message);
    if (c.no_rows) m_.Exec("update \"ROWS\" set profile_id = " + Id(profile_));

    EXPECT_EQ(ParagraphValues(), paragraphs);
    EXPECT_EQ(BalanceLines(), lines);
    EXPECT_EQ(AccountValues(), values);
    EXPECT_EQ(Distributions(), AllDistributions());
    EXPECT_EQ(m_.Ui().BusyCount(), 0);
    EXPECT_TRUE(m_.Ui().Progress().empty());
  }
}

TEST_F(ReadDataTest, UnrecognisedKindsReadNothingOfTheirInputAndKeepTheDistributions) {
  UsePaths(m_.Files() + "b3.xlsx", m_.Files() + "оборотна.xlsx");
  {
    SCOPED_TRACE("unrecognised paragraph kind");
    m_.Exec("update profile set b3_data_type = 'XLS'");
    ReadData(m_.Module(), m_.Ui());
    EXPECT_TRUE(m_.Port().Messages().empty());
    // The period's data are cleared, values entered by hand stay.
    EXPECT_TRUE(ParagraphValues().empty());
    EXPECT_TRUE(BalanceLines().empty());
    EXPECT_EQ(AccountValues(), (TRows{{Id(accounts_[7]), "77"}}));
    EXPECT_EQ(Distributions(), AllDistributions());
    EXPECT_EQ(m_.Ui().BusyCount(), 0);
    EXPECT_EQ(Committed(), Pending());
  }
  {
    SCOPED_TRACE("unrecognised trial-balance kind");
    m_.Exec("update profile set b3_data_type = 'bo3', balance_data_type = null");
    ReadData(m_.Module(), m_.Ui());
    EXPECT_TRUE(m_.Port().Messages().empty());
    EXPECT_EQ(ParagraphValues(), ExpectedParagraphValues());
    EXPECT_TRUE(BalanceLines().empty());
    EXPECT_EQ(AccountValues(), (TRows{{Id(accounts_[7]), "77"}}));
    EXPECT_EQ(Distributions(), AllDistributions());
    EXPECT_EQ(m_.Ui().BusyCount(), 1);
    EXPECT_EQ(Committed(), Pending());
  }
}

// Regression: a reader that failed after the period's data were deleted left
// them deleted and half read, while the rows still showed the old sums.
TEST_F(ReadDataTest, AFailingReaderUndoesTheWholeRead) {
  const std::string b3 = m_.Files() + "b3.xlsx";
  const std::string balance = m_.Files() + "оборотна.xlsx";
  const std::string text_file = m_.Files() + "бележка.xls";
  std::ofstream(text_file) << "Това не е работна книга.\n";
  const std::string truncated = m_.Files() + "truncated.xlsx";
  {
    std::ifstream in(balance, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string encrypted =
      std::string(MIROL_SOURCE_DIR) + "/tests/platform/fixtures/encrypted.xls";
  const std::string invalid_b3 = "Моля изберете валиден файл за форма B3.";
  const std::string invalid_balance = "Моля изберете валиден файл за форма Оборотна ведомост.";
  // A workbook that cannot be read names the file and the reason after the
  // form's sentence; a missing sheet names the sheet and the file first.
  const auto unreadable = [](const std::string& form, const std::string& path, const std::string& reason) {
    return form + "\n\nФайлът „" + path + "“ не може да бъде прочетен: " + reason + ".";
  };
  const auto no_sheet = [](const std::string& sheet, const std::string& path, const std::string& form) {
    return "Листът „" + sheet + "“ липсва в работната книга „" + path + "“.\n\n" + form;
  };
  const std::string not_workbook = "файлът не е работна книга (.xls или .xlsx)";
  // A layout setting the workbook cannot take names the setting, the file and why.
  const auto unusable = [](const char* setting, const std::string& path, const char* why) {
    return std::string("Настройката ") + setting + " на профила не може да се използва за файла „" + path +
           "“: " + why + ".";
  };
  const std::string xls = Fixture("trial_balance.xls");
  const auto bad_address = [](const char* address) {
    return std::string("Невалиден адрес на параграф в касовия отчет: „") + address +
           "“ (ред 1 „Приходи“, параграф 1-01). Адресът е клетката със сумата на параграфа: буквите на колоната "
           "и след тях номерът на реда, например F23.";
  };
  struct Case {
    const char* name;
    std::string b3_path;
    std::string balance_path;
    const char* change;   // SQL run before the read, undone after
    const char* undo;
    std::string message;
  };
  const Case cases[] = {
      {"B3 file is no workbook", text_file, balance, "", "", unreadable(invalid_b3, text_file, not_workbook)},
      {"B3 file encrypted", encrypted, balance, "", "",
       unreadable(invalid_b3, encrypted, "работната книга е защитена с парола")},
      {"B3 sheet missing", b3, balance, "update profile set b3_sheet = 'Отчет Б3'",
       "update profile set b3_sheet = 'ОТЧЕТ b3'", no_sheet("Отчет Б3", b3, invalid_b3)},
      // The first address of the first row, so nothing is stored before it.
      // The address, its row and paragraph, and what a valid one looks
      // like: "10C" ended in "Възникна неочаквана грешка".
      {"B3 address names no cell", b3, balance,
       "update paragraf set pf_address = 'F' where pf_address = 'F10'",
       "update paragraf set pf_address = 'F10' where pf_address = 'F'",
       bad_address("F")},
      {"B3 address with its row first", b3, balance,
       "update paragraf set pf_address = '10C' where pf_address = 'F10'",
       "update paragraf set pf_address = 'F10' where pf_address = '10C'",
       bad_address("10C")},
      {"B3 address of row 0", b3, balance,
       "update paragraf set pf_address = 'F0' where pf_address = 'F10'",
       "update paragraf set pf_address = 'F10' where pf_address = 'F0'",
       bad_address("F0")},
      {"trial-balance file truncated", b3, truncated, "", "",
       unreadable(invalid_balance, truncated, "файлът е непълен (прекъснат)")},
      {"trial-balance file is no workbook", b3, text_file, "", "",
       unreadable(invalid_balance, text_file, not_workbook)},
      {"trial-balance sheet missing", b3, balance, "update profile set balance_sheet = null",
       "update profile set balance_sheet = 'оборотна ВЕДОМОСТ'", no_sheet("", balance, invalid_balance)},
      {"trial-balance rows from 0", b3, balance, "update profile set balance_rec_begin = 0",
       "update profile set balance_rec_begin = 5",
       unusable("„Начален ред“ (BALANCE_REC_BEGIN)", balance, "редовете на листа започват от 1")},
      {"trial-balance rows from one beyond the .xls format", b3, xls,
       "update profile set balance_rec_begin = 65537, balance_rec_end = 150010",
       "update profile set balance_rec_begin = 5, balance_rec_end = 15",
       unusable("„Начален ред“ (BALANCE_REC_BEGIN)", xls,
                "ред 65537 е извън листа, който в този вид файл има 65536 реда")},
      {"an amount column beyond the .xls format", b3, xls, "update profile set balance_kskt_col = 'IW'",
       "update profile set balance_kskt_col = 'H'",
       unusable("„КС КТ“ (BALANCE_KSKT_COL)", xls, "„IW“ не е колона на листа, който в този вид файл има 256 колони. Колоната се задава с букви, например C; с номера на реда тя дава адреса на клетка, например C10")},
      {"an account column that is no column", b3, balance, "update profile set balance_smetka_col = 'A1'",
       "update profile set balance_smetka_col = 'A'",
       unusable("„Сметка“ (BALANCE_SMETKA_COL)", balance, "„A1“ не е колона на листа, който в този вид файл има 16384 колони. Колоната се задава с букви, например C; с номера на реда тя дава адреса на клетка, например C10")},
      {"no account column", b3, balance, "update profile set balance_smetka_col = null",
       "update profile set balance_smetka_col = 'A'",
       unusable("„Сметка“ (BALANCE_SMETKA_COL)", balance, "колоната не е зададена. Колоната се задава с букви, например C; с номера на реда тя дава адреса на клетка, например C10")},
  };
  const std::string committed = Committed();
  const TRows paragraphs = ParagraphValues();
  const TRows lines = BalanceLines();
  const TRows values = AccountValues();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.change) m_.Exec(c.change);
    UsePaths(c.b3_path, c.balance_path);
    try {
      ReadData(m_.Module(), m_.Ui());
      ADD_FAILURE() << "no failure";
    } catch (const std::exception& error) {
      // What the error box says.
      EXPECT_EQ(ExceptionText(error), c.message);
    }
    if (*c.undo) m_.Exec(c.undo);
    EXPECT_TRUE(m_.Port().Messages().empty());
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
    EXPECT_FALSE(m_.Ui().ProgressShown());
    // The period's data are as before the read, and nothing was committed.
    EXPECT_EQ(ParagraphValues(), paragraphs);
    EXPECT_EQ(BalanceLines(), lines);
    EXPECT_EQ(AccountValues(), values);
    EXPECT_EQ(Distributions(), AllDistributions());
    EXPECT_EQ(Committed(), committed);
    EXPECT_EQ(Pending(), committed);
  }
}

TEST_F(ReadDataTest, AFailedReadKeepsWhatWasPendingBeforeIt) {
  const std::string committed = Committed();
  m_.Port().QueueConfirm(true);
  EraseData(m_.Module().Port(), m_.Module(), m_.Module());
  const std::string erased = Pending();
  ASSERT_NE(erased, committed);
  UsePaths(m_.Files() + "b3.xlsx", m_.Files() + "оборотна.xlsx");
  m_.Exec("update profile set balance_sheet = 'Друг'");
  EXPECT_THROW(ReadData(m_.Module(), m_.Ui()), EReadDataError);
  // Undone back to the erase, which stays pending until the next commit.
  EXPECT_EQ(Pending(), erased);
  EXPECT_TRUE(ParagraphValues().empty());
  EXPECT_EQ(Committed(), committed);
}

TEST_F(ReadDataTest, AnAccountCodeTooLongForTheLinesEndsTheReadWithItsRow) {
  UsePaths(m_.Files() + "b3.xlsx", m_.Files() + "оборотна.xlsx");
  m_.Exec("update profile set balance_smetka_col = 'J'");
  try {
    ReadData(m_.Module(), m_.Ui());
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Сметката в оборотната ведомост е по-дълга от 4 знака: 60101 (ред 7)");
  }
  EXPECT_EQ(m_.Ui().BusyDepth(), 0);
  EXPECT_FALSE(m_.Ui().ProgressShown());
  // The read was undone: the line of before is back, no clean-up ran.
  EXPECT_EQ(BalanceLines(), (TRows{{"6999", "1", "<null>", "<null>", "<null>", "<null>", "<null>"}}));
  EXPECT_EQ(Distributions(), AllDistributions());
}

// Regression: the rows kept the sums the B3 part had read when the trial
// balance then failed, so a report saved afterwards contradicted its own
// paragraphs and accounts.
TEST_F(ReadDataTest, AfterAFailedReadTheGridsAndTheReportShowWhatIsStored) {
  const std::string text_file = m_.Files() + "бележка.xls";
  std::ofstream(text_file) << "Това не е работна книга.\n";
  UsePaths(m_.Files() + "b3.xlsx", text_file);
  const TDateTime now = 45580.5;
  // The rows as stored before the read (the fixture wrote them behind the grid's back).
  m_.Module().ReopenRowAmounts();
  TXmlDocument before(TXmlEscaping::kCharacterReferences);
  BuildReportDocument(m_.Module(), now, before);
  const auto row_sums = [this] {
    TRows sums;
    TDataSet& rows = m_.Module().RowData().ibdsRows();
    for (rows.First(); !rows.Eof(); rows.Next()) {
      sums.push_back({rows.FieldByName("SUM_PAR").AsString(), rows.FieldByName("RAZLIKA").AsString()});
    }
    return sums;
  };
  const TRows sums_before = row_sums();

  EXPECT_THROW(ReadData(m_.Module(), m_.Ui()), EReadDataError);
  EXPECT_EQ(row_sums(), sums_before);
  TXmlDocument after(TXmlEscaping::kCharacterReferences);
  BuildReportDocument(m_.Module(), now, after);
  EXPECT_EQ(after.SaveToString(), before.SaveToString());
}

TEST_F(ReadDataTest, EveryB3AmountThatIsNotZeroIsStoredToTheCent) {
  const std::string path = m_.Files() + "cents.xlsx";
  {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Отчет B3");
    worksheet_write_number(sheet, CELL("F10"), 0.005, nullptr);
    worksheet_write_number(sheet, CELL("F11"), -0.005, nullptr);
    worksheet_write_number(sheet, CELL("F12"), 0.0049, nullptr);
    worksheet_write_number(sheet, CELL("F13"), 0, nullptr);
    worksheet_write_string(sheet, CELL("F14"), "-0,005", nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }
  m_.Exec("update paragraf set pf_sign = null");
  UsePaths(path, m_.Files() + "оборотна.xlsx");
  ReadData(m_.Module(), m_.Ui());
  EXPECT_EQ(m_.Port().Messages(), FirstReadWords());
  const TRows stored = m_.Query(
      "select p.pf_address, d.pd_value from paragraf_data d join paragraf p on p.pf_id = d.pf_id "
      "where d.period_id = " + Id(period_) + " order by p.pf_address");
  // "f10" reads F10 too.
  EXPECT_EQ(stored, (TRows{{"F10", "0,01"}, {"F11", "-0,01"}, {"F12", "0"}, {"F14", "-0,01"},
                           {"f10", "0,01"}}));
  // The trial balance keeps its own rule: 0.004 is no line, 0.006 is.
  std::vector<std::string> accounts;
  for (const auto& line : BalanceLines()) accounts.push_back(line[0]);
  EXPECT_EQ(std::count(accounts.begin(), accounts.end(), "6030"), 0);
  EXPECT_EQ(std::count(accounts.begin(), accounts.end(), "6040"), 1);
}

// Regression: an amount beyond the currency range was stored and then failed
// in English at every start, when the grids read it back.
TEST_F(ReadDataTest, AnAmountTheCurrencyCannotHoldEndsTheReadNamingItsCell) {
  const std::string b3 = m_.Files() + "big_b3.xlsx";
  {
    lxw_workbook* workbook = workbook_new(b3.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Отчет B3");
    worksheet_write_number(sheet, CELL("F11"), 900000000000000.0, nullptr);
    worksheet_write_number(sheet, CELL("F23"), -1e15, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }
  const std::string balance = m_.Files() + "big_balance.xlsx";
  {
    lxw_workbook* workbook = workbook_new(balance.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Оборотна ведомост");
    worksheet_write_number(sheet, CELL("A7"), 6010, nullptr);
    worksheet_write_number(sheet, CELL("C7"), 1, nullptr);
    worksheet_write_number(sheet, CELL("A8"), 6020, nullptr);
    worksheet_write_number(sheet, CELL("G8"), 922337203685478.0, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }
  const std::string range =
      "Сумата е извън допустимите граници (по абсолютна стойност до 922 337 203 685 477,58): ";
  struct Case {
    const char* name;
    std::string b3;
    std::string balance;
    std::string message;
  };
  const Case cases[] = {
      {"B3 cell", b3, m_.Files() + "оборотна.xlsx",
       range + "файл „" + b3 + "“, лист „Отчет B3“, клетка F23."},
      {"trial-balance cell", m_.Files() + "b3.xlsx", balance,
       range + "файл „" + balance + "“, лист „Оборотна ведомост“, клетка G8."},
  };
  const TRows paragraphs = ParagraphValues();
  const TRows lines = BalanceLines();
  const TRows values = AccountValues();
  const std::string committed = Committed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsePaths(c.b3, c.balance);
    try {
      ReadData(m_.Module(), m_.Ui());
      ADD_FAILURE() << "no failure";
    } catch (const EReadDataError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(ParagraphValues(), paragraphs);
    EXPECT_EQ(BalanceLines(), lines);
    EXPECT_EQ(AccountValues(), values);
    EXPECT_EQ(Committed(), committed);
  }
  // Amounts the currency holds whose row sum it cannot hold: the read is
  // refused naming the row before the rows are read again, so no start
  // after it fails.
  const std::string halves = m_.Files() + "halves_b3.xlsx";
  {
    lxw_workbook* workbook = workbook_new(halves.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Отчет B3");
    worksheet_write_number(sheet, CELL("F10"), 6e14, nullptr);
    worksheet_write_number(sheet, CELL("F12"), 6e14, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }
  UsePaths(halves, m_.Files() + "оборотна.xlsx");
  try {
    ReadData(m_.Module(), m_.Ui());
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& error) {
    // The figure as the database's own sum gave it before the read named
    // the row: 1 800 000 000 000 000.
    EXPECT_EQ(ExceptionText(error).substr(0, ExceptionText(error).find("\n\n")),
              "Сума на ред от равнението е извън допустимите граници (по абсолютна стойност до "
              "922 337 203 685 477,58): ред 1, „Параграфи“ = 1 800 000 000 000 000.");
  }
  EXPECT_EQ(ParagraphValues(), paragraphs);
  EXPECT_EQ(Committed(), committed);
  EXPECT_TRUE(m_.Module().RowData().ibdsRows().Active());

  // A large amount the currency holds is read.
  UsePaths(b3, m_.Files() + "оборотна.xlsx");
  m_.Exec("update paragraf set pf_address = null where pf_address = 'F23'");
  ReadData(m_.Module(), m_.Ui());
  EXPECT_EQ(m_.Port().Messages(), FirstReadWords());
  EXPECT_EQ(m_.Scalar("select pd_value from paragraf_data d join paragraf p on p.pf_id = d.pf_id "
                      "where p.pf_address = 'F11'"),
            "-900000000000000");
}

TEST_F(ReadDataTest, TheTrialBalanceRowRangeIsInclusive) {
  UsePaths(m_.Files() + "b3.xlsx", m_.Files() + "оборотна.xlsx");
  struct Case {
    int first;
    int last;
    std::vector<std::string> accounts;
  };
  const Case cases[] = {
      {7, 7, {"6010"}},
      {8, 7, {}},
      {5, 6, {}},
      {15, 16, {"6080", "6070"}},
      {16, 16, {"6070"}},
      {17, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    m_.Exec("update profile set balance_rec_begin = " + std::to_string(c.first) +
            ", balance_rec_end = " + std::to_string(c.last));
    ReadData(m_.Module(), m_.Ui());
    std::vector<std::string> accounts;
    for (const auto& line : BalanceLines()) accounts.push_back(line[0]);
    EXPECT_EQ(accounts, c.accounts);
    const TProgressState& last = m_.Ui().Progress().back();
    EXPECT_EQ(last.min, c.first);
    EXPECT_EQ(last.max, c.last);
  }
  // Nothing failed: the reads only said which distributions went and
  // which row had no account.
  for (const TShownMessage& message : m_.Port().Messages()) {
    EXPECT_EQ(message.kind, TMessageKind::kInformation);
    EXPECT_TRUE(message.text.rfind(kDroppedDistributionsMessage, 0) == 0 ||
                message.text.rfind(kAccountlessNote, 0) == 0)
        << message.text;
  }
}

// Regression: an ".xls" trial balance whose last row was set beyond the
// 65 536 rows of its format failed with only "'A65537' не е валиден адрес
// на клетка". The rows past the sheet's last value are empty, in either
// format: the read ends there.
TEST_F(ReadDataTest, ALastRowBeyondTheSheetReadsToItsLastRow) {
  struct Case {
    const char* name;
    std::string balance;
    int last_row;
  };
  const Case cases[] = {
      {".xls, beyond its 65 536 rows", Fixture("trial_balance.xls"), 150010},
      {".xlsx, beyond its 1 048 576 rows", m_.Files() + "оборотна.xlsx", 1048577},
  };
  // Rows 5 to 16 of either fixture: the lines of rows 5 to 15, and 6070 on row 16.
  TRows expected = kBalanceLines;
  expected.push_back({"6070", "1", "0", "0", "0", "0", "0"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_.Exec("update profile set balance_rec_end = " + std::to_string(c.last_row));
    UsePaths(m_.Files() + "b3.xlsx", c.balance);
    ReadData(m_.Module(), m_.Ui());
    for (const TShownMessage& message : m_.Port().Messages()) {
      EXPECT_EQ(message.kind, TMessageKind::kInformation) << message.text;
    }
    EXPECT_EQ(BalanceLines(), expected);
    EXPECT_EQ(m_.Ui().Progress().back().max, c.last_row);
  }
}

// Regression: the rows kept the amounts they were opened with, so after a
// read or an erase the row grid showed the sums of before.
TEST_F(ReadDataTest, TheRowsShowWhatAReadStoredAndWhatAnEraseLeftOnTheSameRow) {
  UsePaths(m_.Files() + "b3.xlsx", m_.Files() + "оборотна.xlsx");
  TDataSet& rows = m_.Module().RowData().ibdsRows();
  TDataSet& values = m_.Module().RowData().ibdsParagrafi_data();
  Reopen(rows);
  ASSERT_TRUE(rows.Locate("ROW_ID", TVariant(rows_[1]), {}));
  const auto expect_row = [&](double sum_par, double prkor, double razlika) {
    EXPECT_EQ(rows.FieldByName("ROW_ID").AsLargeInt(), rows_[1]);
    EXPECT_DOUBLE_EQ(rows.FieldByName("SUM_PAR").AsFloat(), sum_par);
    EXPECT_DOUBLE_EQ(rows.FieldByName("PRKOR").AsFloat(), prkor);
    EXPECT_NEAR(rows.FieldByName("RAZLIKA").AsFloat(), razlika, 1e-9);
    double shown = 0;
    for (values.First(); !values.Eof(); values.Next()) shown += values.FieldByName("PD_VALUE").AsFloat();
    EXPECT_NEAR(shown, sum_par, 1e-9);
  };
  {
    SCOPED_TRACE("before");
    expect_row(999, 77, 999 - (77 + 20));
  }
  ReadData(m_.Module(), m_.Ui());
  {
    // Row 2: -1234.5 + 12.5 + 2469.12 + 12166.18 + 1.5 + 0.01 - 0.25
    // - 2469.12; accounts -250 + 0.01 - 12 and 77 by hand; the added account
    // on 6050 (10) stays, so |P| - |A + B| = 10945.44 - 174.99.
    SCOPED_TRACE("after the read");
    expect_row(10945.44, -184.99, 10770.45);
    // The trial-balance lists that the distributions and the account
    // dialogs pick from show the lines just read.
    TDataSet& balance = m_.Module().TrialBalanceData().ibqTBalance();
    int shown = 0;
    for (balance.First(); !balance.Eof(); balance.Next()) ++shown;
    EXPECT_EQ(std::to_string(shown),
              m_.Scalar("select count(*) from tbalance where period_id = " +
                        m_.Scalar("select max(period_id) from tbalance")));
    EXPECT_GT(shown, 0);
  }
  m_.Port().QueueConfirm(true);
  EraseData(m_.Module().Port(), m_.Module(), m_.Module());
  {
    SCOPED_TRACE("after the erase");
    expect_row(0, 77, -87);
  }
}

TEST_F(ReadDataTest, EraseDataAsksAndLeavesItsDeletionsPending) {
  UsePaths(m_.Files() + "b3.xlsx", m_.Files() + "оборотна.xlsx");
  ReadData(m_.Module(), m_.Ui());
  const std::string after_read = Committed();
  const TRows paragraphs = ParagraphValues();
  m_.Port().ClearMessages();
  const TShownMessage question{TMessageKind::kConfirmation,
                               "Сигурни ли сте че искате да изтриете данните за текущия период?"};

  m_.Port().QueueConfirm(false);
  EraseData(m_.Module().Port(), m_.Module(), m_.Module());
  EXPECT_EQ(m_.Port().Messages(), std::vector<TShownMessage>{question});
  EXPECT_EQ(ParagraphValues(), paragraphs);

  m_.Port().QueueConfirm(true);
  EraseData(m_.Module().Port(), m_.Module(), m_.Module());
  EXPECT_EQ(m_.Port().Messages(), (std::vector<TShownMessage>{question, question}));
  EXPECT_TRUE(ParagraphValues().empty());
  EXPECT_TRUE(BalanceLines().empty());
  EXPECT_EQ(AccountValues(), (TRows{{Id(accounts_[7]), "77"}}));
  // Distributions are not the erase's business, and nothing is committed.
  EXPECT_EQ(Distributions(), DistributionsAfterRead());
  EXPECT_EQ(Committed(), after_read);
  m_.Module().Shutdown();
  EXPECT_EQ(Committed(), Pending());
}

// Regression: a text in an amount cell that was no number read as 0 (or
// skipped the paragraph), and the read reported success with a wrong figure.
TEST_F(ReadDataTest, AnAmountCellThatHoldsNoAmountEndsTheReadNamingIt) {
  struct Case {
    const char* name;
    bool balance;  // in the trial balance's E7, else in the B3's F11
    std::function<void(lxw_worksheet*, lxw_row_t, lxw_col_t, lxw_format*)> write;
    const char* shown;
  };
  const auto text = [](const char* value) {
    return [value](lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, lxw_format*) {
      worksheet_write_string(sheet, row, column, value, nullptr);
    };
  };
  const Case cases[] = {
      {"N/A", false, text("N/A"), "N/A"},
      {"words", false, text("сто осемдесет"), "сто осемдесет"},
      {"a dash", false, text("-"), "-"},
      {"two decimal marks", false, text("1.234,56"), "1.234,56"},
      {"groups not of three", false, text("12 34,5"), "12 34,5"},
      // Read as 1234 and 123400 before.
      {"groups split by a tab", false, text("1\t234"), "1[U+0009]234"},  // the tab shown
      {"groups with an exponent in the trial balance", true, text("1 234e2"), "1 234e2"},
      {"a blank in the decimals", false, text("1 234,5 6"), "1 234,5 6"},
      {"an error value", false,
       [](lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, lxw_format*) {
         worksheet_write_formula_str(sheet, row, column, "=1/0", nullptr, "#DIV/0!");
       },
       "#DIV/0!"},
      {"a Boolean", false,
       [](lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, lxw_format*) {
         worksheet_write_boolean(sheet, row, column, 1, nullptr);
       },
       "True"},
      {"a date", false,
       [](lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, lxw_format* date) {
         worksheet_write_number(sheet, row, column, 45292, date);
       },
       "01.01.2024"},
      {"N/A in the trial balance", true, text("N/A"), "N/A"},
      {"words in the trial balance", true, text("сто осемдесет"), "сто осемдесет"},
  };
  const std::string committed = Committed();
  const TRows paragraphs = ParagraphValues();
  const TRows lines = BalanceLines();
  const TRows values = AccountValues();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_.Files() + (c.balance ? "ов_текст.xlsx" : "b3_текст.xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_worksheet* sheet =
        workbook_add_worksheet(workbook, c.balance ? "Оборотна ведомост" : "Отчет B3");
    if (c.balance) {
      worksheet_write_number(sheet, CELL("A7"), 6010, nullptr);
      worksheet_write_number(sheet, CELL("C7"), 1, nullptr);
      c.write(sheet, 6, 4, date);  // E7
    } else {
      worksheet_write_number(sheet, CELL("F10"), 5, nullptr);
      c.write(sheet, 10, 5, date);  // F11
    }
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    UsePaths(c.balance ? m_.Files() + "b3.xlsx" : path,
             c.balance ? path : m_.Files() + "оборотна.xlsx");
    const std::string where = c.balance ? "“, лист „Оборотна ведомост“, клетка E7."
                                        : "“, лист „Отчет B3“, клетка F11.";
    try {
      ReadData(m_.Module(), m_.Ui());
      ADD_FAILURE() << "no failure";
    } catch (const EReadDataError& error) {
      EXPECT_EQ(error.what(), std::string("Стойността не е сума: „") + c.shown + "“, файл „" +
                                  path + where);
    }
    EXPECT_TRUE(m_.Port().Messages().empty());
    EXPECT_EQ(ParagraphValues(), paragraphs);
    EXPECT_EQ(BalanceLines(), lines);
    EXPECT_EQ(AccountValues(), values);
    EXPECT_EQ(Committed(), committed);
  }
}

// Regression: a numeric cell went through a text of 15 significant digits
// and a text amount through a double, so the largest amounts lost cents.
TEST_F(ReadDataTest, LargeAmountsKeepTheirCents) {
  const std::string b3 = m_.Files() + "големи_b3.xlsx";
  {
    lxw_workbook* workbook = workbook_new(b3.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Отчет B3");
    worksheet_write_number(sheet, CELL("F10"), 12345678901234.56, nullptr);
    worksheet_write_string(sheet, CELL("F11"), "899 999 999 999 999,99", nullptr);
    worksheet_write_string(sheet, CELL("F12"), "-899999999999999.97", nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }
  const std::string balance = m_.Files() + "големи_ов.xlsx";
  {
    lxw_workbook* workbook = workbook_new(balance.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Оборотна ведомост");
    worksheet_write_number(sheet, CELL("A7"), 6010, nullptr);
    worksheet_write_number(sheet, CELL("C7"), 12345678901234.56, nullptr);
    worksheet_write_string(sheet, CELL("D7"), "899\u00a0999\u00a0999\u00a0999\u00a0999,99", nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }
  m_.Exec("update paragraf set pf_sign = null");
  m_.Exec("update paragraf set pf_address = null where pf_address not in ('F10', 'F11', 'F12')");
  UsePaths(b3, balance);
  ReadData(m_.Module(), m_.Ui());
  // Its trial balance has 6010 alone: 6090, 6030 and 6050 go.
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kInformation, DroppedDistributionsText(3)}}));
  EXPECT_EQ(m_.Query("select p.pf_address, d.pd_value from paragraf_data d join paragraf p "
                     "on p.pf_id = d.pf_id where d.period_id = " + Id(period_) +
                     " order by p.pf_address"),
            (TRows{{"F10", "12345678901234,56"},
                   {"F11", "899999999999999,99"},
                   {"F12", "-899999999999999,97"}}));
  EXPECT_EQ(m_.Query("select smetka, nsdt, nskt from tbalance where period_id = " + Id(period_)),
            (TRows{{"6010", "12345678901234,56", "899999999999999,99"}}));
}

}  // namespace
