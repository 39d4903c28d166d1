// The lists the windows' drop-downs offer, read by the data parts from the
// reference lists and the trial balance on a started module: UTF-8 texts,
// the stored keys, the value column's caption, the six amounts in their
// order, and the current line left where it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/parts/reference_data.h"
#include "app/parts/trial_balance_queries.h"
#include "platform/data/dataset.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/started_module.h"

namespace {

// Fills a started module's database with three accounts, three trial-balance lines and two
// paragraph entries, then compares what ChartChoices, ParagraphListChoices and
// BalanceAccountChoices make of the datasets with values written out by hand. SetUp commits and
// reopens the data before a test body runs, so the tests start from one known state and themselves
// only move the current line or close a dataset. The keys the database returns are kept in keys_
// for the comparisons.
class ChoiceListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string profile = Id(m_.ProfileId());
    const std::string period = Id(m_.PeriodId());
    // 4012 has no turnover, so the trial-balance queries leave it out.
    const char* accounts[][3] = {
        {"6010", "Разходи за материали", "KSDT"}, {"4011", "Доставчици", "KSKT"}, {"4012", "Клиенти", "OBDT"}};
    for (const auto& account : accounts) {
      // The accounts go in out of code order, so keys_[0] belongs to 6010 and keys_[1] to 4011; a
      // list left in insertion order would fail the tests.
      keys_.push_back(m_.Insert("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) "
                                "values ('" + std::string(account[0]) + "', '" + account[1] + "', '" +
                                account[2] + "') returning sm_id"));
    }
    // Six different amounts, so that two columns read in the wrong order show up in the
    // comparison.
    m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
            "values (" + profile + ", " + period + ", '4011', 1, 2, 3, 4, 5, 6)");
    m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
            "values (" + profile + ", " + period + ", '6010', 0, 0, 7.5, 0, 7.5, 0)");
    // NSDT and KSDT are 9 here, yet OBDT and OBKT are 0: amounts in the other columns must not
    // bring the account into the list.
    m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
            "values (" + profile + ", " + period + ", '4012', 9, 0, 0, 0, 9, 0)");
    m_.Exec("insert into paragraf_list (profile_id, pl_shif, pl_name, pl_type, pl_address) values (" +
            profile + ", '01-00', 'Приходи от данъци', 'П', 'A1')");
    m_.Exec("insert into paragraf_list (profile_id, pl_shif, pl_name, pl_type, pl_address) values (" +
            profile + ", '10-00', 'Заплати', 'Р', 'A2')");
    Module().Transaction().CommitRetaining();
    // Has to follow the inserts: the trial-balance test reopens nothing itself and relies on this
    // call to see the lines.
    Module().ReopenPeriodData();
    Reopen(Reference().ibdsSMETKOPLAN());
    Reopen(Reference().ibdsParagrafList());
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }
  static void Reopen(TDataSet& dataset) {
    dataset.Close();
    dataset.Open();
  }
  TMainModule& Module() { return m_.Module(); }
  TReferenceData& Reference() { return Module().ReferenceData(); }

  TStartedModule m_;
  std::vector<std::int64_t> keys_;  // 6010, 4011, 4012
};

TEST_F(ChoiceListsTest, TheChartOffersKeyCodeNameAndTheColumnsCaptionInCodeOrder) {
  TDataSet& chart = Reference().ibdsSMETKOPLAN();
  // 6010 is last in code order, so a reading that went back to the first line and stayed there
  // would leave 4011 current and fail the check at the end.
  ASSERT_TRUE(chart.Locate("SM_SMETKA", TVariant(std::string("6010")), {}));
  const std::vector<TChartChoice> choices = ChartChoices(chart);
  // Stops the test on a wrong count, as the loop below uses the same index for the three expected
  // entries.
  ASSERT_EQ(choices.size(), 3u);
  const struct {
    std::int64_t key;
    const char* code;
    const char* name;
    const char* column;
  } expected[] = {{keys_[1], "4011", "Доставчици", "КС Кредит"},
                  {keys_[2], "4012", "Клиенти", "ОБ Дебит"},
                  {keys_[0], "6010", "Разходи за материали", "КС Дебит"}};
  for (std::size_t i = 0; i < choices.size(); ++i) {
    SCOPED_TRACE(expected[i].code);
    // The chart's key is offered as text, while the trial balance's choices carry theirs as a
    // number.
    EXPECT_EQ(choices[i].key, std::to_string(expected[i].key));
    EXPECT_EQ(choices[i].code, expected[i].code);
    EXPECT_EQ(choices[i].name, expected[i].name);
    EXPECT_EQ(choices[i].column, expected[i].column);
  }
  // Reading the list moved no grid off the line it showed.
  EXPECT_EQ(chart.FieldByName("SM_SMETKA").AsString(), "6010");
}

TEST_F(ChoiceListsTest, TheParagraphListOffersTheStoredEntryTextAndTheName) {
  TDataSet& list = Reference().ibdsParagrafList();
  // Makes 10-00 the current line, which the last check expects to find again after the list was
  // read from its start.
  list.Last();
  const std::vector<TParagraphListChoice> choices = ParagraphListChoices(list);
  ASSERT_EQ(choices.size(), 2u);
  // The entry is the code, a blank and the group, as the code field stores it.
  EXPECT_EQ(choices[0].entry, "01-00 П");
  EXPECT_EQ(choices[0].name, "Приходи от данъци");
  EXPECT_EQ(choices[1].entry, "10-00 Р");
  EXPECT_EQ(choices[1].name, "Заплати");
  EXPECT_EQ(list.FieldByName("PL_SHIF").AsString(), "10-00");
}

TEST_F(ChoiceListsTest, AClosedListOffersNothing) {
  Reference().ibdsSMETKOPLAN().Close();
  Reference().ibdsParagrafList().Close();
  // A closed dataset is a valid argument: the result is an empty list, not an exception.
  EXPECT_TRUE(ChartChoices(Reference().ibdsSMETKOPLAN()).empty());
  EXPECT_TRUE(ParagraphListChoices(Reference().ibdsParagrafList()).empty());
}

TEST_F(ChoiceListsTest, TheTrialBalanceOffersTheMovedAccountsWithTheirSixAmountsInColumnOrder) {
  TDataSet& accounts = Module().TrialBalanceData().ibqTBalance_d();
  ASSERT_TRUE(accounts.Locate("SM_SMETKA", TVariant(std::string("6010")), {}));
  const std::vector<TBalanceAccountChoice> choices = BalanceAccountChoices(accounts);
  // 4012 has no turnover; the amounts are shown with the decimal comma.
  ASSERT_EQ(choices.size(), 2u);
  // 4011 comes first although 6010 was inserted before it, so this list is in code order too.
  EXPECT_EQ(choices[0].key, keys_[1]);
  EXPECT_EQ(choices[0].code, "4011");
  EXPECT_EQ(choices[0].name, "Доставчици");
  EXPECT_EQ(choices[0].amounts, (std::array<std::string, 6>{"1,00", "2,00", "3,00", "4,00", "5,00", "6,00"}));
  // Amount picks by column what the array holds by position: OBKT is the fourth amount, inserted
  // as 4.
  EXPECT_EQ(choices[0].Amount(TBAlanceCols::OBKT), "4,00");
  EXPECT_EQ(choices[1].key, keys_[0]);
  // 7.5 is filled up to two decimals, and a zero below is written out as 0,00 and not left blank.
  EXPECT_EQ(choices[1].Amount(TBAlanceCols::OBDT), "7,50");
  EXPECT_EQ(choices[1].Amount(TBAlanceCols::NSKT), "0,00");
  EXPECT_EQ(accounts.FieldByName("SM_SMETKA").AsString(), "6010");
}

}  // namespace
