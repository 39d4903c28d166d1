// FormOBSC offscreen: the balances' columns with their titles and the
// footer sums, and the main window's acSC_OB showing it over the copied
// tables (acSC_READ and acSC_OB need the database).
#include "app/ui/inputs/opening_balances_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "app/module/main_module.h"
#include "app/desktop/startup.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/grid_model.h"
#include "app/ui/main/main_window.h"
#include "app/user/user_settings.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_statement.h"
#include "platform/io/settings_store.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

// Gives these tests a suite name of their own while taking Path and Store from the shared base.
// The first test hands the window a record set filled in memory, the second goes through a started
// module and the main window's action, and the third starts without a database.
class OpeningBalancesWindowTest : public TWindowTestBase {};

// Reads the captions through the grid's model, in column order, so a column added, dropped or
// moved fails the comparison too.
QStringList Titles(const TDBGridEh& grid) {
  QStringList titles;
  for (int column = 0; column < grid.ColumnCount(); ++column) {
    titles << grid.Model().headerData(column, Qt::Horizontal).toString();
  }
  return titles;
}

TEST_F(OpeningBalancesWindowTest, ShowsTheBalancesWithTheirSumsInTheFooter) {
  TPeriodChoosingPort port;
  // Declared before the window, which is built on its record set, so it is destroyed after it.
  TScOpeningBalances balances;
  TMemoryDataSet& lines = balances.mdOBSC();
  lines.Open();
  // Raw currency counts ten-thousandths: 3505000 is 350.50 and 11000000 is 1100.00. The records
  // stop short of the last columns, and the second has a null opening debit, so that column's
  // footer must come to 350,50 from the first record alone.
  lines.AppendRecord({"501", "Kasa", 2, TCurrency::FromRaw(3505000), TCurrency::FromRaw(0)});
  lines.AppendRecord({"101", "Kapital", 1, TVariant::Null(), TCurrency::FromRaw(11000000), 2.5});
  lines.First();

  TFormOBSC window(lines, port, nullptr);
  EXPECT_EQ(window.windowTitle(), "FormOBSC");
  const TDBGridEh& grid = window.Grid();
  EXPECT_EQ(Titles(grid), QStringList({"Сметка", "Наименование", "Тип", "НС Дебит", "НС Кредит", "ОБ Дебит",
                                       "ОБ Кредит"}));
  EXPECT_EQ(grid.Model().rowCount(), 2);
  EXPECT_EQ(grid.FooterRowCount(), 1);
  EXPECT_EQ(grid.Model().FooterText(0, 0), "");
  EXPECT_EQ(grid.Model().FooterText(0, 3), QString::fromUtf8("350,50"));
  EXPECT_EQ(grid.Model().FooterText(0, 4), QString::fromUtf8("1 100,00"));
  EXPECT_EQ(grid.Model().FooterText(0, 5), QString::fromUtf8("2,50"));
  EXPECT_TRUE(port.messages.empty());
}

TEST_F(OpeningBalancesWindowTest, TheMainWindowShowsTheBalancesOfTheCopiedTables) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  window.Refresh();
  for (const char* sql : {"insert into sc_smetplan values (1, '501', 'Kasa', 2, null, null)",
                          "insert into sc_smetplan values (2, '101', 'Kapital', 1, null, null)",
                          "insert into sc_sal values (1, 1, 12.5, 0)",
                          "insert into sc_dnevnik (dnevnik, datav) values (1, '2005-06-30')",
                          "insert into sc_kontir values (1, 1, '501', '101', 100)"}) {
    // Runs in the module's own transaction and nothing here commits, so only reads within that
    // transaction can see the rows.
    TFbStatement statement(module.Transaction());
    statement.SetSQL(sql);
    statement.ExecQuery();
  }
  for (const char* name : {"acSC_READ", "acSC_OB"}) EXPECT_TRUE(window.Action(name)->isEnabled()) << name;

  // Stays -1 if the callback never runs or finds another window, so the check for 2 rows fails
  // then.
  int rows = -1;
  QString debit_sum;
  // Queued before the trigger because the action returns only once the modal window closes; the
  // callback runs inside that window's event loop. A failed ASSERT leaves just the lambda, not the
  // test.
  QTimer::singleShot(0, [&] {
    auto* shown = dynamic_cast<TFormOBSC*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    rows = shown->Grid().Model().rowCount();
    debit_sum = shown->Grid().Model().FooterText(0, 3);
    // Ends the modal loop, letting the trigger below return.
    shown->accept();
  });
  window.Action("acSC_OB")->trigger();
  EXPECT_EQ(rows, 2);
  // 12.5 from sc_sal plus the 100 posted in sc_kontir.
  EXPECT_EQ(debit_sum, QString::fromUtf8("112,50"));
  EXPECT_TRUE(port.messages.empty());
  window.close();
}

TEST_F(OpeningBalancesWindowTest, WithoutADatabaseTheOtherProgramsActionsAreOff) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, TSettingsStore("", "")), TStartupOutcome::kNoDatabase);
  window.Refresh();
  for (const char* name : {"acSC_READ", "acSC_OB"}) EXPECT_FALSE(window.Action(name)->isEnabled()) << name;
  window.close();
}

}  // namespace
