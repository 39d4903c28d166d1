// The periods: first and last day by type, the period data set with its
// calculated days and its deletion question, and the period and new-period
// dialogs' rules, on temporary databases.
#include "app/profiles/period_dialog.h"

#include <gtest/gtest.h>

#include "app/module/main_module.h"
#include "app/profiles/new_period_dialog.h"
#include "app/parts/period_data.h"
#include "app/user/user_settings.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/scripted_ui_port.h"
#include "tests/app/support/test_database.h"

namespace {

TEST(PeriodTest, FirstAndLastDayFollowTypeAndYear) {
  struct Case {
    std::optional<int> type;
    std::optional<int> year;
    const char* begin;
    const char* end;
  };
  const Case cases[] = {
      {3, 2024, "01.01.2024", "31.03.2024"},  {6, 2024, "01.01.2024", "30.06.2024"},
      {9, 2024, "01.01.2024", "30.09.2024"},  {12, 2007, "01.01.2007", "31.12.2007"},
      {5, 2024, "01.01.2024", ""},            {std::nullopt, 2024, "01.01.2024", ""},
      {9, std::nullopt, "", ""},              {12, 2050, "01.01.2050", "31.12.2050"},
  };
  for (const auto& c : cases) {
    TPeriod period;
    period.type = c.type;
    period.year = c.year;
    EXPECT_EQ(PeriodBegin(period), c.begin);
    EXPECT_EQ(PeriodEnd(period), c.end);
  }
}

class PeriodDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.Database().SetDatabaseName(db_.Path());
    module_.Database().Open();
    module_.Transaction().StartTransaction();
    module_.OpenPeriods();
  }

  TDataSet& Periods() { return module_.PeriodData().ibdsPeriod(); }

  TTestDatabase db_;
  TTempFolder folder_{""};
  TScriptedUiPort port_;
  TUserSettings settings_{folder_.Path() + "Mirol.xml"};
  TMainModule module_{port_, settings_, {}};
};

TEST_F(PeriodDialogTest, AnEmptyPeriodTableKeepsTheDialogOpen) {
  TPeriodDialog dialog(module_.Port(), module_, module_, module_, port_);
  EXPECT_EQ(dialog.PeriodCount(), 0);
  EXPECT_EQ(dialog.Current(), -1);
  EXPECT_EQ(module_.CurrentPeriod(), nullptr);
  EXPECT_FALSE(dialog.Choose());
  EXPECT_FALSE(dialog.CanClose());
  // A record inserted in the grid and left empty does not count.
  Periods().Append();
  EXPECT_FALSE(dialog.Choose());
  EXPECT_FALSE(dialog.CanClose());
  Periods().Cancel();
}

TEST_F(PeriodDialogTest, TheNewPeriodDialogWantsATypeAndProposesTheCurrentYear) {
  TPeriodDialog dialog(module_.Port(), module_, module_, module_, port_);
  // Cancelled: nothing is added.
  port_.QueueNewPeriodDialog([](TNewPeriodDialog&) { return false; });
  EXPECT_FALSE(dialog.AddPeriod());
  EXPECT_EQ(dialog.PeriodCount(), 0);
  // "Добавяне" without a type keeps the dialog open with a message; then a
  // type is chosen.
  port_.QueueNewPeriodDialog([this](TNewPeriodDialog& add) {
    EXPECT_EQ(add.Year(), TNewPeriodDialog::CurrentYear());
    EXPECT_EQ(add.Type(), std::nullopt);
    EXPECT_FALSE(add.Add());
    EXPECT_EQ(port_.Messages(), (std::vector<TShownMessage>{
                                    {TMessageKind::kInformation, "Изберете период на отчета!"}}));
    add.SetType(6);
    add.SetYear(2031);
    return add.Add();
  });
  EXPECT_TRUE(dialog.AddPeriod());
  ASSERT_EQ(dialog.PeriodCount(), 1);
  EXPECT_EQ(module_.CurrentPeriod()->type, 6);
  EXPECT_EQ(module_.CurrentPeriod()->year, 2031);
  // The shortcut that answers the dialog at once follows the same rule.
  port_.ClearMessages();
  EXPECT_FALSE(dialog.AddPeriod(std::nullopt, 2024));
  EXPECT_EQ(port_.Messages().size(), 1u);
  EXPECT_EQ(dialog.PeriodCount(), 1);
}

TEST_F(PeriodDialogTest, AnAddedPeriodIsCurrentShownAndPendingUntilCommitted) {
  TPeriodDialog dialog(module_.Port(), module_, module_, module_, port_);
  std::vector<std::string> shown;
  module_.Events().current_period_changed = [&] {
    const TPeriod* period = module_.CurrentPeriod();
    shown.push_back(period ? PeriodBegin(*period) + " - " + PeriodEnd(*period) : "");
  };
  EXPECT_TRUE(dialog.AddPeriod(12, 2023));
  EXPECT_TRUE(dialog.AddPeriod(9, 2024));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "01.01.2024 - 30.09.2024");
  EXPECT_EQ(dialog.PeriodCount(), 2);
  EXPECT_EQ(dialog.Current(), 1);
  EXPECT_EQ(Periods().FieldByName("PERIOD_BEGIN").AsString(), "01.01.2024");
  EXPECT_EQ(Periods().FieldByName("PERIOD_END").AsString(), "30.09.2024");
  EXPECT_TRUE(dialog.Choose());
  EXPECT_TRUE(dialog.CanClose());
  dialog.SetCurrent(0);
  EXPECT_EQ(shown.back(), "01.01.2023 - 31.12.2023");
  EXPECT_EQ(TDbProbe(db_.Path()).Scalar("select count(*) from period"), "0");
  // A type typed into the grid that is no period type has no last day.
  Periods().Edit();
  Periods().FieldByName("PERIOD_TYPE").SetAsInteger(5);
  Periods().Post();
  EXPECT_EQ(Periods().FieldByName("PERIOD_END").AsString(), "");
  EXPECT_EQ(shown.back(), "01.01.2023 - ");
  module_.Transaction().CommitRetaining();
  // Read back in year order.
  module_.OpenPeriods();
  EXPECT_EQ(module_.CurrentPeriod()->year, 2023);
  EXPECT_EQ(TDbProbe(db_.Path()).Query("select period_type, period_year from period order by 2"),
            (std::vector<std::vector<std::string>>{{"5", "2023"}, {"9", "2024"}}));
}

TEST_F(PeriodDialogTest, APeriodWithoutYearOrTypeCannotBeChosenUntilTheGridCompletesIt) {
  TDbProbe(db_.Path()).Execute("insert into period (period_type) values (9)");
  TDbProbe(db_.Path()).Execute("insert into period (period_year) values (2030)");
  module_.Transaction().CommitRetaining();
  module_.OpenPeriods();
  TPeriodDialog dialog(module_.Port(), module_, module_, module_, port_);
  ASSERT_EQ(dialog.PeriodCount(), 2);
  for (int index = 0; index < 2; ++index) {
    dialog.SetCurrent(index);
    EXPECT_FALSE(dialog.Choose());
    EXPECT_FALSE(dialog.CanClose());
  }
  // The year typed into the current period's row is posted by the choice.
  dialog.SetCurrent(0);
  Periods().Edit();
  Periods().FieldByName("PERIOD_YEAR").SetAsInteger(2029);
  EXPECT_TRUE(dialog.CanClose());
  EXPECT_TRUE(dialog.Choose());
  EXPECT_EQ(Periods().State(), TDataSetState::dsBrowse);
  module_.Transaction().CommitRetaining();
  EXPECT_EQ(TDbProbe(db_.Path()).Scalar("select period_year from period where period_type = 9"), "2029");
}

// Regression: the same period could be added twice, and the two could not be
// told apart in the dialog, the status bar or a report.
TEST_F(PeriodDialogTest, APeriodThatExistsAlreadyIsRefusedWithAMessage) {
  TPeriodDialog dialog(module_.Port(), module_, module_, module_, port_);
  EXPECT_TRUE(dialog.AddPeriod(9, 2024));
  EXPECT_TRUE(dialog.AddPeriod(12, 2024));
  const std::vector<TShownMessage> exists_9 = {
      {TMessageKind::kWarning, "Този период вече съществува: Деветмесечен отчет (01.01 - 30.09), 2024 г."}};

  // The new-period dialog stays open, and then another type is taken.
  port_.QueueNewPeriodDialog([&](TNewPeriodDialog& add) {
    add.SetType(9);
    add.SetYear(2024);
    EXPECT_FALSE(add.Add());
    EXPECT_EQ(port_.Messages(), exists_9);
    add.SetType(3);
    return add.Add();
  });
  EXPECT_TRUE(dialog.AddPeriod());
  EXPECT_EQ(dialog.PeriodCount(), 3);
  port_.ClearMessages();
  EXPECT_FALSE(dialog.AddPeriod(9, 2024));
  EXPECT_EQ(port_.Messages(), exists_9);
  EXPECT_EQ(dialog.PeriodCount(), 3);
  // The same type of another year is another period.
  EXPECT_TRUE(dialog.AddPeriod(9, 2025));
  EXPECT_EQ(dialog.PeriodCount(), 4);

  // Changed in the grid into another period: the post is refused, the edit
  // stays for the person to mend.
  port_.ClearMessages();
  dialog.SetCurrent(dialog.PeriodCount() - 1);
  Periods().Edit();
  Periods().FieldByName("PERIOD_YEAR").SetAsInteger(2024);
  EXPECT_THROW(Periods().Post(), EAbort);
  EXPECT_EQ(port_.Messages(), exists_9);
  EXPECT_EQ(Periods().State(), TDataSetState::dsEdit);
  // A type without a name is named by its number.
  Periods().FieldByName("PERIOD_TYPE").SetAsInteger(5);
  Periods().Post();
  EXPECT_EQ(PeriodName(5, 2024), "тип 5, 2024 г.");
  // Posting a period again unchanged is no duplicate of itself.
  Periods().Edit();
  Periods().FieldByName("PERIOD_ZABELEJKA").SetAsString("x");
  Periods().Post();
  module_.Transaction().CommitRetaining();
  EXPECT_EQ(TDbProbe(db_.Path()).Scalar("select count(*) from period where period_type = 9 and "
                                        "period_year = 2024"),
            "1");
}

// Regression: deleting a period in the dialog's grid deleted every amount
// of it through the database's cascade without a question.
TEST_F(PeriodDialogTest, DeletingAPeriodAsksFirstBecauseItsDataGoesWithIt) {
  TDbProbe probe(db_.Path());
  probe.Execute("insert into period (period_id, period_type, period_year) values (50, 3, 2024)");
  probe.Execute("insert into \"ROWS\" (row_id, profile_id, row_number) "
                "select 7, min(profile_id), 1 from profile");
  probe.Execute("insert into paragraf (pf_id, row_id, pf_shif) values (70, 7, '1-01')");
  probe.Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (70, 12.5, 50)");
  module_.OpenPeriods();
  ASSERT_EQ(module_.PeriodCount(), 1);

  port_.QueueConfirm(false);
  EXPECT_THROW(Periods().Delete(), EAbort);
  EXPECT_EQ(module_.PeriodCount(), 1);
  EXPECT_EQ(port_.Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kWarning, kDeletePeriodQuestion}}));

  port_.QueueConfirm(true);
  Periods().Delete();
  EXPECT_EQ(module_.PeriodCount(), 0);
  EXPECT_EQ(module_.CurrentPeriod(), nullptr);
  module_.Transaction().CommitRetaining();
  EXPECT_EQ(probe.Scalar("select count(*) from paragraf_data"), "0");
  EXPECT_EQ(probe.Scalar("select count(*) from paragraf"), "1");
}

}  // namespace
