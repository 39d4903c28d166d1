// The periods: first and last day by type, and the minimal period dialog's
// rules on a temporary database.
#include "app/period_dialog.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/main_module.h"
#include "app/user_settings.h"
#include "platform/fb_database.h"
#include "platform/fb_transaction.h"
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
      {9, std::nullopt, "", ""},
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

  TTestDatabase db_;
  TTempFolder folder_{""};
  TScriptedUiPort port_;
  TUserSettings settings_{folder_.Path() + "Mirol.xml"};
  TMainModule module_{port_, settings_, {}};
};

TEST_F(PeriodDialogTest, AnEmptyPeriodTableKeepsTheDialogOpen) {
  TPeriodDialog dialog(module_);
  EXPECT_EQ(dialog.PeriodCount(), 0);
  EXPECT_EQ(dialog.Current(), -1);
  EXPECT_FALSE(dialog.Choose());
  EXPECT_FALSE(dialog.CanClose());
}

TEST_F(PeriodDialogTest, AddingWithoutATypeShowsTheMessageAndAddsNothing) {
  TPeriodDialog dialog(module_);
  EXPECT_FALSE(dialog.AddPeriod(std::nullopt, 2024));
  EXPECT_EQ(port_.Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kInformation, "Изберете период на отчета!"}}));
  EXPECT_EQ(dialog.PeriodCount(), 0);
}

TEST_F(PeriodDialogTest, AnAddedPeriodIsCurrentAndPendingUntilCommitted) {
  TPeriodDialog dialog(module_);
  int changes = 0;
  module_.Events().current_period_changed = [&] { ++changes; };
  EXPECT_TRUE(dialog.AddPeriod(12, 2023));
  EXPECT_TRUE(dialog.AddPeriod(3, 2024));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(dialog.PeriodCount(), 2);
  EXPECT_EQ(dialog.Current(), 1);
  EXPECT_EQ(dialog.Period(1).type, 3);
  EXPECT_TRUE(dialog.Choose());
  EXPECT_TRUE(dialog.CanClose());
  dialog.SetCurrent(0);
  EXPECT_EQ(PeriodEnd(*module_.CurrentPeriod()), "31.12.2023");
  EXPECT_EQ(TDbProbe(db_.Path()).Scalar("select count(*) from period"), "0");
  module_.Transaction().CommitRetaining();
  // Read back in year order.
  module_.OpenPeriods();
  EXPECT_EQ(dialog.Period(0).year, 2023);
  EXPECT_EQ(dialog.Period(1).year, 2024);
}

TEST_F(PeriodDialogTest, APeriodWithoutYearOrTypeCannotBeChosen) {
  TDbProbe(db_.Path()).Execute("insert into period (period_type) values (9)");
  TDbProbe(db_.Path()).Execute("insert into period (period_year) values (2030)");
  module_.Transaction().CommitRetaining();
  module_.OpenPeriods();
  TPeriodDialog dialog(module_);
  ASSERT_EQ(dialog.PeriodCount(), 2);
  for (int index = 0; index < 2; ++index) {
    dialog.SetCurrent(index);
    EXPECT_FALSE(dialog.Choose());
    EXPECT_FALSE(dialog.CanClose());
  }
}

TEST(PeriodDialogYearTest, ANewPeriodProposesTheCurrentYear) {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  EXPECT_EQ(TPeriodDialog::DefaultNewYear(),
            static_cast<int>(std::chrono::year_month_day(today).year()));
}

}  // namespace
