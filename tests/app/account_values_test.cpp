// Account values derived from stored trial-balance lines: the value column,
// the sign, rounding to whole units, accounts without a line, hand-entered
// accounts, several lines of one account, and what is left uncommitted.
#include "app/inputs/account_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Each test stores chart accounts, rows, row accounts and trial-balance lines by plain SQL, runs
// Fill and reads smetki_data back as text. An account reaches its line through the chart: smetki
// points by sm_id at a smetkoplan code, and tbalance carries that code as text. So a case needs
// Line and ChartAccount with the same code, and Account with the key that ChartAccount returned.
// The helpers leave their inserts pending, which the first test relies on for its last check.
class AccountValuesTest : public ::testing::Test {
 protected:
  // The chart's own value column is OBDT for each account made here, while the cases name others
  // on the smetki line. 6010 with NSDT yields 100,5 and not the 300 of OBDT, so the column of the
  // smetki line decides.
  std::int64_t ChartAccount(const std::string& code) {
    return m_.Insert("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) "
                     "values ('" + code + "', 'Сметка " + code + "', 'OBDT') returning sm_id");
  }

  std::int64_t Row(int number, std::int64_t profile_id) {
    return m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" +
                     std::to_string(profile_id) + ", " + std::to_string(number) +
                     ", 'Ред') returning row_id");
  }

  // A null pointer becomes the SQL word null and an empty string becomes '', so a case can tell a
  // missing column from an empty one. Quotes inside the value are not doubled, so pass none.
  static std::string Text(const char* value) {
    return value == nullptr ? "null" : "'" + std::string(value) + "'";
  }

  std::int64_t Account(std::int64_t row_id, std::int64_t sm_id, const char* val_col,
                       const char* sign, int user = 0) {
    return m_.Insert("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) "
                     "values (" + std::to_string(row_id) + ", " + std::to_string(sm_id) + ", " +
                     Text(val_col) + ", " + Text(sign) + ", " + std::to_string(user) +
                     ") returning smetki_id");
  }

  // The amounts are six SQL literals in the order nsdt, nskt, obdt, obkt, ksdt, kskt, with a
  // decimal point or the word null. A tb_id is given only where a test has to fix the key order of
  // the lines.
  void Line(const std::string& code, const std::string& amounts, std::int64_t period_id,
            std::int64_t profile_id, const std::string& tb_id = "null") {
    m_.Exec("insert into tbalance (tb_id, profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, "
            "ksdt, kskt) values (" + tb_id + ", " + std::to_string(profile_id) + ", " +
            std::to_string(period_id) + ", '" + code + "', " + amounts + ")");
  }

  // The stored values of an account, in key order.
  std::vector<std::string> Values(std::int64_t smetki_id) {
    // A vector rather than one text keeps three outcomes apart: nothing stored, one value, and a
    // value stored twice.
    std::vector<std::string> values;
    for (const auto& row : m_.Query("select sm_value from smetki_data where smetki_id = " +
                                    std::to_string(smetki_id) + " order by sm_id")) {
      values.push_back(row[0]);
    }
    return values;
  }

  void Fill() {
    FillAccountValuesFromTrialBalance(m_.Module().Sql(), m_.ProfileId(), m_.PeriodId());
  }

  TStartedModule m_;
};

TEST_F(AccountValuesTest, ValueColumnSignAndRoundingChooseTheStoredValue) {
  const std::int64_t profile = m_.ProfileId();
  const std::int64_t period = m_.PeriodId();
  const std::int64_t row1 = Row(1, profile);
  const std::int64_t row2 = Row(2, profile);
  // An account and its column stand once in a row: the cases that repeat
  // one take rows of their own.
  const std::int64_t row3 = Row(3, profile);
  const std::int64_t row4 = Row(4, profile);
  // The six columns hold different amounts, so reading the wrong one shows. The halves test the
  // rounding: 100.5 and 1234.5 go down to the even 100 and 1234, while 1235.5 goes up to the even
  // 1236.
  Line("6010", "100.5, -200.25, 300, 400, 1234.5, 1235.5", period, profile);
  Line("6030", "0, 0, 0, 0, 0, 0.4", period, profile);
  Line("6060", "null, null, null, null, null, 7", period, profile);
  // Another period's and another profile's lines are not this read's.
  m_.Exec("insert into period (period_type, period_year) values (12, 2023)");
  const std::string other_period = m_.Scalar("select max(period_id) from period");
  // Account 6050 gets lines only outside the current pair of profile and period; a read that
  // forgot one of the two conditions would store a value for it instead of nothing.
  Line("6050", "1, 1, 1, 1, 1, 1", std::stoll(other_period), profile);
  m_.Exec("insert into profile (profile_name) values ('Друг')");
  const std::string other_profile = m_.Scalar("select max(profile_id) from profile");
  Line("6050", "2, 2, 2, 2, 2, 2", period, std::stoll(other_profile));

  const std::int64_t a6010 = ChartAccount("6010");
  const std::int64_t a6020 = ChartAccount("6020");
  const std::int64_t a6030 = ChartAccount("6030");
  const std::int64_t a6050 = ChartAccount("6050");
  const std::int64_t a6060 = ChartAccount("6060");

  struct Case {
    const char* name;
    std::int64_t row;
    std::int64_t sm_id;
    const char* val_col;  // nullptr: null
    const char* sign;     // nullptr: null
    const char* unrounded;  // nullptr: no value stored
    const char* rounded;
  };
  // The sign replaces the amount's own sign and does not multiply it: -200.25 gives 200,25 under +
  // and stays -200,25 under -, where a product would turn it positive. Null or another character
  // leaves the amount as stored. A zero result stores no line, and that is judged after rounding:
  // 0.4 is kept unrounded but vanishes once it rounds to 0.
  const Case cases[] = {
      {"opening debit, +", row1, a6010, "NSDT", "+", "100,5", "100"},
      {"negative credit, +", row1, a6010, "NSKT", "+", "200,25", "200"},
      {"negative credit, -", row3, a6010, "NSKT", "-", "-200,25", "-200"},
      {"no sign leaves the value", row4, a6010, "NSKT", nullptr, "-200,25", "-200"},
      {"another sign leaves the value", row1, a6010, "KSDT", "*", "1234,5", "1234"},
      {"turnover debit, -", row1, a6010, "OBDT", "-", "-300", "-300"},
      {"column in small letters", row1, a6010, "obkt", "+", "400", "400"},
      {"half to even upwards", row2, a6010, "KSKT", "+", "1235,5", "1236"},
      {"unknown column", row2, a6010, "XXXX", "+", nullptr, nullptr},
      {"empty column", row2, a6010, "", "+", nullptr, nullptr},
      {"null column", row3, a6010, nullptr, "+", nullptr, nullptr},
      {"no trial-balance line", row2, a6020, "OBDT", "+", nullptr, nullptr},
      {"below a half rounds to nothing", row2, a6030, "KSKT", "+", "0,4", nullptr},
      {"zero amount", row2, a6030, "NSDT", "+", nullptr, nullptr},
      {"null amount", row2, a6060, "NSDT", "+", nullptr, nullptr},
      {"another column of a line with nulls", row2, a6060, "KSKT", "-", "-7", "-7"},
      {"lines of another period or profile", row2, a6050, "NSDT", "+", nullptr, nullptr},
      {"the same account in another row", row2, a6010, "NSDT", "+", "100,5", "100"},
  };
  std::vector<std::int64_t> ids;
  // The ids are gathered in the order of the cases, so one index pairs a case with its account in
  // the checks below.
  for (const Case& c : cases) ids.push_back(Account(c.row, c.sm_id, c.val_col, c.sign));

  // An account entered by hand keeps its value whatever its column.
  const std::int64_t by_hand = Account(row3, a6010, "NSDT", "+", 1);
  m_.Exec("insert into smetki_data (smetki_id, sm_value, period_id) values (" +
          std::to_string(by_hand) + ", 55, " + std::to_string(period) + ")");

  for (const bool round : {false, true}) {
    SCOPED_TRACE(round ? "rounded" : "not rounded");
    // Derived values go before each pass, so the rounded pass cannot be satisfied by what the
    // unrounded one left. The hand-entered value stays, because the fill would not put it back.
    m_.Exec("delete from smetki_data where smetki_id <> " + std::to_string(by_hand));
    m_.Exec(std::string("update profile set balance_round = ") + (round ? "'True'" : "'False'") +
            " where profile_id = " + std::to_string(profile));
    Fill();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].name);
      const char* expected = round ? cases[i].rounded : cases[i].unrounded;
      // A null expectation means no line at all; a stored 0 would fail here.
      EXPECT_EQ(Values(ids[i]),
                expected ? std::vector<std::string>{expected} : std::vector<std::string>{});
    }
    EXPECT_EQ(Values(by_hand), std::vector<std::string>{"55"});
  }
  // Nothing is committed: another connection sees no derived value.
  TDbProbe probe(m_.DatabasePath());
  // The hand-entered 55 is pending too, so a count of 0 also shows that the fill did not commit
  // the work its caller had open.
  EXPECT_EQ(probe.Scalar("select count(*) from smetki_data"), "0");
}

TEST_F(AccountValuesTest, RoundingIsOnOnlyForTheExactTextTrue) {
  const std::int64_t profile = m_.ProfileId();
  const std::int64_t row = Row(1, profile);
  // 2.5 tells the outcomes apart: half to even gives 2, no rounding leaves 2,5, and rounding half
  // up would give 3.
  Line("6010", "0, 0, 2.5, 0, 0, 0", m_.PeriodId(), profile);
  const std::int64_t id = Account(row, ChartAccount("6010"), "OBDT", "+");
  struct Case {
    // Pasted into the update as it stands, so the text settings carry their own quotes and null
    // goes without.
    const char* setting;  // SQL literal
    const char* expected;
  };
  const Case cases[] = {
      {"'True'", "2"}, {"'true'", "2,5"}, {"'TRUE'", "2,5"}, {"'False'", "2,5"},
      {"null", "2,5"}, {"''", "2,5"}, {"'1'", "2,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    m_.Exec("delete from smetki_data");
    m_.Exec(std::string("update profile set balance_round = ") + c.setting +
            " where profile_id = " + std::to_string(profile));
    Fill();
    EXPECT_EQ(Values(id), std::vector<std::string>{c.expected});
  }
}

// Regression: of several lines of one account only the first stored gave
// the value, so a budget trial balance that repeats a synthetic account on
// its analytic lines gave a wrong figure.
TEST_F(AccountValuesTest, EveryLineOfAnAccountCounts) {
  const std::int64_t profile = m_.ProfileId();
  const std::int64_t row = Row(1, profile);
  // The first line inserted (20.10) and the one with the lowest key (10.20) differ, so neither
  // choice of a single line can pass for the sum. The negative line shows that the lines are added
  // before the sign is applied: 20.10 + 10.20 - 0.05 = 30.25, while + taken line by line would
  // give 30.35.
  Line("6040", "20.10, 0, 0, 0, 0, 0", m_.PeriodId(), profile, "1000");
  Line("6040", "10.20, 0, 0, 0, 0, 0", m_.PeriodId(), profile, "999");
  Line("6040", "-0.05, 0, 0, 0, 0, 0", m_.PeriodId(), profile, "1001");
  const std::int64_t id = Account(row, ChartAccount("6040"), "NSDT", "+");
  Fill();
  EXPECT_EQ(Values(id), std::vector<std::string>{"30,25"});
}

}  // namespace
