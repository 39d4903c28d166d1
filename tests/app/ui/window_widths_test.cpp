// The main window and the dialogs at the widths of common screens: the row
// grid gets its columns' width before the tab control beside it grows, no
// column title, amount or footer of the tab control and the lower grids is
// cut at 1000 pixels, and every window stays inside the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>

#include <string>

#include "app/data/main_module.h"
#include "app/data/user_settings.h"
#include "app/desktop/startup.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/ui/common/screen_fit.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/main/main_window.h"
#include "app/ui/profiles/profile_settings_widget.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

using WindowWidthsTest = TWindowTestBase;

void Settle() {
  for (int round = 0; round < 50; ++round) QCoreApplication::processEvents();
}

// Every shown column of the grid lies whole inside its cells' area.
void ExpectEveryColumnWhole(const TDBGridEh& grid) {
  SCOPED_TRACE(grid.objectName().toStdString());
  for (int column = 0; column < grid.ColumnCount(); ++column) {
    if (grid.isColumnHidden(column)) continue;
    SCOPED_TRACE(grid.Column(column).FieldName());
    EXPECT_GE(grid.columnViewportPosition(column), 0);
    EXPECT_LE(grid.columnViewportPosition(column) + grid.columnWidth(column), grid.viewport()->width());
  }
}

// The program started on the test's database, its window not shown yet.
class TStartedWindow {
 public:
  // Each start adds a period of its own `year`: the test's database keeps them.
  TStartedWindow(const WindowWidthsTest& test, const std::string& settings_file, const TSettingsStore& store,
                 int year = 2024)
      : settings_(settings_file), module_(port_, settings_, {}), window_(module_, port_) {
    port_.year = year;
    RunStartup(module_, port_, {}, store);
    window_.Refresh();
  }
  TFormMain& Window() { return window_; }
  TMainModule& Module() { return module_; }
  TPeriodChoosingPort& Port() { return port_; }
  TDBGridEh& Grid(const char* name) { return *window_.findChild<TDBGridEh*>(name); }
  QSplitter& RowsSplitter() { return *window_.findChild<QSplitter*>("PanelRows"); }

 private:
  TPeriodChoosingPort port_;
  TUserSettings settings_;
  TMainModule module_;
  TFormMain window_;
};

TEST_F(WindowWidthsTest, At1000PixelsTheTabsAndTheLowerGridsAreWholeAndTheRowGridGrowsFirstAt1280) {
  {
    TStartedWindow started(*this, Path("Mirol.xml"), Store());
    started.Window().resize(1000, 700);
    started.Window().show();
    Settle();
    // The second caption was cut to "Пр".
    auto* tabs = started.Window().findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    const QTabBar& bar = *tabs->tabBar();
    for (int tab = 0; tab < bar.count(); ++tab) {
      SCOPED_TRACE(bar.tabText(tab).toStdString());
      EXPECT_LE(bar.tabRect(tab).right(), bar.width());
      EXPECT_GT(bar.tabRect(tab).width(), bar.fontMetrics().horizontalAdvance(bar.tabText(tab)));
    }
    // The distribution's "Сума" and the paragraphs' "Стойност" with its
    // footer were cut.
    ExpectEveryColumnWhole(started.Grid("DBGridRazlika"));
    ExpectEveryColumnWhole(started.Grid("DBGridParagrafiData"));
    ExpectEveryColumnWhole(started.Grid("DBGridEh2"));

    // The window grows: the row grid takes the width first, every column
    // whole with the rest ("Остатък") that needed scrolling.
    started.Window().resize(1280, 700);
    Settle();
    ExpectEveryColumnWhole(started.Grid("DBGridRows"));
    ASSERT_TRUE(started.Window().close());
  }
  // The size the window gave the row panel is not taken for the person's:
  // the next start at 1280 shows every column of the row grid too.
  EXPECT_FALSE(TUserSettings(Path("Mirol.xml")).ValueExists("FormMain\\Panel2.Width"));
}

TEST_F(WindowWidthsTest, APanelTheWindowSizedIsSizedAgainAtTheNextStart) {
  {
    TStartedWindow started(*this, Path("Mirol.xml"), Store());
    started.Window().resize(1000, 700);
    started.Window().show();
    Settle();
    ASSERT_TRUE(started.Window().close());
  }
  {
    TUserSettings settings(Path("Mirol.xml"));
    settings.WriteInteger("FormMain\\Width", 1280);
    settings.Flush();
  }
  TStartedWindow again(*this, Path("Mirol.xml"), Store(), 2025);
  again.Window().show();
  Settle();
  ExpectEveryColumnWhole(again.Grid("DBGridRows"));
  again.Window().close();
}

TEST_F(WindowWidthsTest, TheSettingsDialogsGridsKeepTheirColumnsWhole) {
  TStartedWindow started(*this, Path("Mirol.xml"), Store());
  started.Window().resize(1000, 700);
  started.Window().show();
  Settle();
  TProfileSettingsDialog dialog(started.Module(), started.Module().Settings());
  TProfileSettingsWidget widget(dialog, started.Port(), &started.Window());
  widget.resize(1000, 650);
  widget.show();
  Settle();
  // The account grid's last column "Потр." showed as "По".
  ExpectEveryColumnWhole(*widget.findChild<TDBGridEh*>("DBGridEh2"));
  ExpectEveryColumnWhole(*widget.findChild<TDBGridEh*>("DBGridEh3"));
  ExpectEveryColumnWhole(*widget.findChild<TDBGridEh*>("DBGridEh1"));
  widget.reject();
  started.Window().close();
}

// A dialog larger than the screen, placed past its bottom edge, shows
// inside it.
TEST_F(WindowWidthsTest, ADialogShowsInsideTheScreen) {
  QObject* watcher = KeepWindowsOnScreen(*qApp);
  const QRect free = QApplication::primaryScreen()->availableGeometry();
  QDialog dialog;
  dialog.resize(free.width() + 300, free.height() + 200);
  dialog.move(free.left() + 50, free.bottom() - 20);
  dialog.show();
  Settle();
  EXPECT_TRUE(free.contains(dialog.frameGeometry())) << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y()
                                                      << " " << dialog.frameGeometry().width() << "x"
                                                      << dialog.frameGeometry().height();
  dialog.close();
  delete watcher;
}

TEST(ScreenFitTest, AWindowIsMovedInAndCutToTheScreenAsLittleAsNeeded) {
  const QRect screen(0, 0, 1000, 750);
  struct Case {
    const char* name;
    QRect frame;
    QRect fitted;
  };
  const Case cases[] = {
      {"inside: unchanged", QRect(10, 20, 600, 400), QRect(10, 20, 600, 400)},
      {"below the bottom edge: moved up", QRect(100, 500, 600, 400), QRect(100, 350, 600, 400)},
      {"taller than the screen: cut", QRect(0, 0, 900, 1000), QRect(0, 0, 900, 750)},
      {"placed for a wider screen", QRect(600, 0, 1280, 800), QRect(0, 0, 1000, 750)},
      {"left of the screen", QRect(-50, 10, 300, 200), QRect(0, 10, 300, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitToScreen(c.frame, screen), c.fitted);
  }
}

}  // namespace
