// The main window and the dialogs at the widths of common screens: the row
// grid shows every column whole at 1000 and 1280 pixels, its name giving way
// first; the tab control beside it keeps its captions and its sum whole; no
// column title, amount or footer of the lower grids is cut at 1000 pixels;
// and every window stays inside the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMargins>
#include <QScrollBar>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/module/main_module.h"
#include "app/user/user_settings.h"
#include "app/desktop/startup.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/ui/common/screen_fit.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/grid_footer.h"
#include "app/ui/grid/grid_header.h"
#include "app/ui/main/main_window.h"
#include "app/ui/main/qt_translations.h"
#include "app/ui/main/row_tabs.h"
#include "app/ui/profiles/profile_settings_widget.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/codepage.h"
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

// The widest total the test's footers show, as the user reported it.
const QString kWidestTotal = QStringLiteral("267 901 122,77");

// Every shown column whole, and no scroll bar to reach any of them.
void ExpectEveryColumnWholeWithoutScrolling(const TDBGridEh& grid) {
  ExpectEveryColumnWhole(grid);
  EXPECT_FALSE(grid.horizontalScrollBar()->isVisible()) << grid.objectName().toStdString();
}

// A column that sums shows the widest total whole in its bold footer,
// measured with the grid's own font.
void ExpectTotalWhole(const TDBGridEh& grid, int column) {
  SCOPED_TRACE(grid.Column(column).FieldName());
  QFont bold = grid.font();
  bold.setBold(true);
  EXPECT_GE(grid.columnWidth(column) - 2 * TGridFooter::kCellPadding - 1,
            QFontMetrics(bold).horizontalAdvance(kWidestTotal));
}

// Both captions of the tab control whole, as they are shown (on one line
// or two), beside each other.
void ExpectCaptionsWhole(const TFormMain& window) {
  auto* tabs = window.findChild<TRowTabs*>();
  ASSERT_NE(tabs, nullptr);
  const TRowTabBar& bar = tabs->Bar();
  for (int tab = 0; tab < bar.count(); ++tab) {
    SCOPED_TRACE(bar.tabText(tab).toStdString());
    const QSize text = bar.fontMetrics().size(0, bar.ShownText(tab));
    EXPECT_LE(bar.tabRect(tab).right(), bar.width());
    EXPECT_GT(bar.tabRect(tab).width(), text.width());
    EXPECT_GT(bar.tabRect(tab).height(), text.height());
    // Each word of the caption stays whole on its line.
    EXPECT_EQ(QString(bar.ShownText(tab)).replace('\n', ' '), bar.tabText(tab));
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
  // Shows the window at that size, once it has settled.
  void ShowAt(int width, int height) {
    window_.resize(width, height);
    window_.show();
    Settle();
  }
  TMainModule& Module() { return module_; }
  TPeriodChoosingPort& Port() { return port_; }
  TDBGridEh& Grid(const char* name) { return *window_.findChild<TDBGridEh*>(name); }
  QSplitter& RowsSplitter() { return *window_.findChild<QSplitter*>("PanelRows"); }
  void Exec(const std::string& sql) {
    TFbStatement statement(module_.Transaction());
    statement.SetParamCheck(false);
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
  }

 private:
  TPeriodChoosingPort port_;
  TUserSettings settings_;
  TMainModule module_;
  TFormMain window_;
};

TEST_F(WindowWidthsTest, At1000PixelsTheTabsAndTheLowerGridsAreWholeAndTheRowGridGrowsFirstAt1280) {
  {
    TStartedWindow started(*this, Path("Mirol.xml"), Store());
    started.ShowAt(1000, 700);
    // The second caption was cut to "Пр".
    ExpectCaptionsWhole(started.Window());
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

// Twenty rows with a long name (more than the panel shows, so the grid
// has its vertical scroll bar) and one distribution of a large amount,
// then the window shown on them.
void ShowLongRowsAndADistribution(TStartedWindow& started) {
  const std::string profile = std::to_string(started.Module().CurrentProfile()->id);
  const std::string period = std::to_string(started.Module().CurrentPeriod()->id);
  for (int row = 1; row <= 20; ++row) {
    started.Exec("insert into \"ROWS\" (row_id, profile_id, row_number, row_name) values (" +
                 std::to_string(1000 + row) + ", " + profile + ", " + std::to_string(row) +
                 ", 'Заплати и възнаграждения за персонала')");
  }
  started.Exec("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
               "values (2001, '4010', 'Доставчици от страната', 'KSKT')");
  started.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, obdt) values (" + profile + ", " +
               period + ", '4010', 1, 2)");
  started.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (1001, 2001, 'KSKT', "
               "267901122.77, " + period + ")");
  started.Module().ReopenPeriodData();
  started.Window().Refresh();
  started.Window().show();
}

// "Остатък" needed scrolling at both widths: the tab control took the width
// the row grid's amounts needed.
TEST_F(WindowWidthsTest, AtBothWidthsEveryColumnOfTheRowGridAndTheDistributedSumAreWhole) {
  TStartedWindow started(*this, Path("Mirol.xml"), Store());
  ShowLongRowsAndADistribution(started);
  for (const int width : {1000, 1280}) {
    SCOPED_TRACE(width);
    started.Window().resize(width, 700);
    Settle();
    const TDBGridEh& rows = started.Grid("DBGridRows");
    ASSERT_GT(rows.Model().rowCount(), 5);
    EXPECT_TRUE(rows.verticalScrollBar()->isVisible());
    ExpectEveryColumnWholeWithoutScrolling(rows);
    for (int column = 2; column < rows.ColumnCount(); ++column) ExpectTotalWhole(rows, column);
    ExpectCaptionsWhole(started.Window());
    // The distributions keep their sum whole, its title and its total.
    const TDBGridEh& distributions = started.Grid("DBGridRazlika");
    const int sum = distributions.ColumnCount() - 1;
    ASSERT_EQ(distributions.Column(sum).FieldName(), "R_VALUE");
    EXPECT_GE(distributions.columnViewportPosition(sum), 0);
    EXPECT_LE(distributions.columnViewportPosition(sum) + distributions.columnWidth(sum),
              distributions.viewport()->width());
    ExpectTotalWhole(distributions, sum);
  }
  // At 1280 the name has its own width again.
  EXPECT_GE(started.Grid("DBGridRows").columnWidth(1), started.Grid("DBGridRows").Column(1).Width());
  started.Window().close();
}

// Amounts of 460 000 000 000 000,01 read after the window showed widened
// their columns, but the panes kept their widths: the row grid scrolled
// sideways at 1280 pixels ("Остатък" out of view) and the distributions cut
// their sum. The panes are shared out again, the row name giving way first.
// A row with amounts of 460 000 000 000 000,01 in its paragraph and its
// distribution, read while the window shows.
void ReadBigAmounts(TStartedWindow& started) {
  const std::string profile = std::to_string(started.Module().CurrentProfile()->id);
  const std::string period = std::to_string(started.Module().CurrentPeriod()->id);
  started.Exec("insert into \"ROWS\" (row_id, profile_id, row_number, row_name) values (1001, " + profile +
               ", 1, 'Заплати и възнаграждения за персонала')");
  started.Exec("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
               "values (2001, '4010', 'Доставчици от страната', 'KSKT')");
  started.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, obdt) values (" + profile + ", " + period +
               ", '4010', 1, 2)");
  started.Exec("insert into paragraf (pf_id, row_id, pf_shif, pf_address, pf_sign) values (3001, 1001, '1-01', "
               "'F10', '+')");
  started.Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (3001, 460000000000000.01, " + period +
               ")");
  started.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (1001, 2001, 'OBDT', "
               "460000000000000.01, " + period + ")");
  started.Module().ReopenPeriodData();
  Settle();
}

// The row grid shows its number, its name as far as it shows and every
// amount up to the rest in its cells' area: nothing to scroll sideways to.
void ExpectAmountsInView(const TDBGridEh& rows) {
  int needed = 0;
  for (int column = 0; column < rows.ColumnCount(); ++column) {
    if (!rows.isColumnHidden(column)) needed += rows.columnWidth(column);
  }
  EXPECT_GE(rows.viewport()->width(), needed);
  EXPECT_FALSE(rows.horizontalScrollBar()->isVisible());
  ExpectEveryColumnWhole(rows);
}

TEST_F(WindowWidthsTest, BigAmountsReadAfterTheWindowShowedStayWholeAt1280) {
  TStartedWindow started(*this, Path("Mirol.xml"), Store());
  started.ShowAt(1280, 900);
  ReadBigAmounts(started);
  const TDBGridEh& rows = started.Grid("DBGridRows");
  ExpectEveryColumnWholeWithoutScrolling(rows);
  const TDBGridEh& distributions = started.Grid("DBGridRazlika");
  const int sum = distributions.ColumnCount() - 1;
  ASSERT_EQ(distributions.Column(sum).FieldName(), "R_VALUE");
  EXPECT_LE(distributions.columnViewportPosition(sum) + distributions.columnWidth(sum),
            distributions.viewport()->width());
  QFont bold = distributions.font();
  bold.setBold(true);
  EXPECT_GE(distributions.columnWidth(sum) - 2 * TGridFooter::kCellPadding - 1,
            QFontMetrics(bold).horizontalAdvance(QStringLiteral("460 000 000 000 000,01")));
  started.Window().close();
}

// At 1000×750 the row grid's big amounts and the tab control did not fit
// side by side: the grid scrolled sideways ("Разпр…" cut, "Остатък" out of
// view). The tab control goes under the grid there, and back beside it when
// the window is wide enough; the width stored for the row panel is neither
// applied to the stacked panes nor replaced by their height.
TEST_F(WindowWidthsTest, At1000By750TheTabsGoUnderTheRowGridWhoseBigAmountsAllShow) {
  constexpr int kStoredWidth = 1100;
  {
    TUserSettings settings(Path("Mirol.xml"));
    settings.WriteInteger("FormMain\\Panel2.Width", kStoredWidth);
    settings.Flush();
  }
  {
    TStartedWindow started(*this, Path("Mirol.xml"), Store());
    started.ShowAt(1000, 750);
    ReadBigAmounts(started);
    const TDBGridEh& rows = started.Grid("DBGridRows");
    ExpectAmountsInView(rows);
    QSplitter& panes = started.RowsSplitter();
    EXPECT_EQ(panes.orientation(), Qt::Vertical);
    // Both panes usable, the grid over the tab control.
    EXPECT_GE(panes.sizes().value(1), 150);
    EXPECT_GT(panes.sizes().value(0), panes.sizes().value(1));
    ExpectCaptionsWhole(started.Window());

    // Wide enough: beside the grid again, at the stored width.
    started.Window().resize(1900, 900);
    Settle();
    EXPECT_EQ(panes.orientation(), Qt::Horizontal);
    EXPECT_EQ(panes.sizes().value(0), kStoredWidth);
    ExpectAmountsInView(rows);

    // And under it once more, then closed there.
    started.Window().resize(1000, 750);
    Settle();
    EXPECT_EQ(panes.orientation(), Qt::Vertical);
    ExpectAmountsInView(rows);
    ASSERT_TRUE(started.Window().close());
  }
  EXPECT_EQ(TUserSettings(Path("Mirol.xml")).ReadInteger("FormMain\\Panel2.Width", 0), kStoredWidth);
}

TEST_F(WindowWidthsTest, APanelTheWindowSizedIsSizedAgainAtTheNextStart) {
  {
    TStartedWindow started(*this, Path("Mirol.xml"), Store());
    started.ShowAt(1000, 700);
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
  started.ShowAt(1000, 700);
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
  // With the title bar and border a window manager adds once the dialog
  // shows: on X11 the frame comes after the window is shown, and a window
  // fitted by its own size ran below the screen by its title bar.
  const QMargins decoration = WindowDecoration(dialog);
  const QRect framed = dialog.geometry().marginsAdded(decoration);
  EXPECT_TRUE(free.contains(framed)) << framed.y() << " " << framed.height();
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

// "Наименование" showed as "Наим…" in the row grid and the distributions at
// 1000 pixels. The row grid's name keeps its title whole (on two lines,
// hyphenated where it must be), every amount whole without scrolling; the
// distributions show their name whole or, where the page has no room for
// its title, not at all, each line's name then over its account.
TEST_F(WindowWidthsTest, AtBothSizesTheNameTitlesReadWholeAndEveryAmountStaysWhole) {
  TStartedWindow started(*this, Path("Mirol.xml"), Store());
  ShowLongRowsAndADistribution(started);
  const struct {
    int width;
    int height;
    bool distribution_name_shown;
  } sizes[] = {{1000, 750, false}, {1280, 900, true}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    started.Window().resize(size.width, size.height);
    Settle();
    const TDBGridEh& rows = started.Grid("DBGridRows");
    ASSERT_EQ(rows.Column(1).FieldName(), "ROW_NAME");
    EXPECT_GE(rows.columnWidth(1), rows.NarrowestTitleWidth(1));
    ExpectEveryColumnWholeWithoutScrolling(rows);
    const TDBGridEh& distributions = started.Grid("DBGridRazlika");
    ASSERT_EQ(distributions.Column(2).FieldName(), "LU_SMETKA_NAME");
    ExpectEveryColumnWholeWithoutScrolling(distributions);
    EXPECT_EQ(!distributions.isColumnHidden(2), size.distribution_name_shown);
    if (!distributions.isColumnHidden(2)) {
      EXPECT_GE(distributions.columnWidth(2), distributions.TextColumnWidth(distributions.Column(2).TitleText(), false));
      continue;
    }
    // The name shows over the account instead.
    ASSERT_GT(distributions.Model().rowCount(), 0);
    const QRect account = distributions.visualRect(distributions.Model().index(0, 1));
    QHelpEvent help(QEvent::ToolTip, account.center(), distributions.viewport()->mapToGlobal(account.center()));
    QApplication::sendEvent(distributions.viewport(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), "Доставчици от страната");
    QToolTip::hideText();
  }
  started.Window().close();
}

TEST_F(WindowWidthsTest, AOneWordTitleBreaksAfterAVowelIntoTwoLinesThatReadAsTheWord) {
  const QFontMetrics metrics(QApplication::font());
  const QString vowels = QString::fromUtf8("аеиоуъюяѝ");
  for (const char* word : {"Наименование", "Стойност", "Колона", "Разпределена"}) {
    SCOPED_TRACE(word);
    const QString text = QString::fromUtf8(word);
    // Wide enough: as it is.
    EXPECT_EQ(HyphenateInTwoLines(text, metrics, metrics.horizontalAdvance(text)), text);
    const QString broken = HyphenateInTwoLines(text, metrics, 1);
    const QStringList lines = broken.split('\n');
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[0].endsWith('-'));
    const QString first = lines[0].chopped(1);
    EXPECT_EQ(first + lines[1], text);
    EXPECT_GE(first.size(), 2);
    EXPECT_GE(lines[1].size(), 2);
    EXPECT_TRUE(vowels.contains(first.back().toLower()));
    EXPECT_FALSE(vowels.contains(lines[1].front().toLower()));
    // The narrowest width is that of the longer line, below the whole word.
    const int longer = std::max(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));
    EXPECT_EQ(NarrowestTwoLineWidth(text, metrics), longer);
    EXPECT_LT(longer, metrics.horizontalAdvance(text));
  }
  // Two words break at the blank; a word too short to break stays.
  EXPECT_EQ(HyphenateInTwoLines(QString::fromUtf8("Разпределена сума"), metrics, 1),
            QString::fromUtf8("Разпределена\nсума"));
  EXPECT_EQ(HyphenateInTwoLines(QString::fromUtf8("Знак"), metrics, 1), QString::fromUtf8("Знак"));
}

// The add-account dialog's title showed as "Добав… метка": a window opens
// wide enough for its whole title, within the screen, and one wide enough
// keeps its width.
TEST_F(WindowWidthsTest, ADialogOpensWideEnoughForItsWholeTitle) {
  QObject* watcher = KeepWindowsOnScreen(*qApp);
  QDialog narrow;
  narrow.setWindowTitle(QString::fromUtf8(kAddSmetkaCaption));
  narrow.resize(60, 80);
  narrow.show();
  Settle();
  EXPECT_GE(narrow.width(), TitleBarWidth(narrow));
  EXPECT_GT(TitleBarWidth(narrow), QFontMetrics(QApplication::font()).horizontalAdvance(narrow.windowTitle()));
  narrow.close();
  QDialog wide;
  wide.setWindowTitle(QString::fromUtf8(kAddSmetkaCaption));
  wide.resize(TitleBarWidth(wide) + 100, 80);
  const int width = wide.width();
  wide.show();
  Settle();
  EXPECT_EQ(wide.width(), width);
  wide.close();
  delete watcher;
}

// The settings window ran past the bottom of a 1000×750 screen: on every
// page it needs no more than that screen gives, its title bar included.
TEST_F(WindowWidthsTest, TheSettingsWindowFitsA1000By750ScreenOnEveryPage) {
  TStartedWindow started(*this, Path("Mirol.xml"), Store());
  started.ShowAt(1000, 750);
  TProfileSettingsDialog dialog(started.Module(), started.Module().Settings());
  TProfileSettingsWidget widget(dialog, started.Port(), &started.Window());
  // The window manager's frame counts: the window's own height plus its
  // title bar and border (as estimated before the window has its frame),
  // placed where the screen fit puts it.
  const QMargins decoration = WindowDecoration(widget);
  EXPECT_GT(decoration.top(), QFontMetrics(QApplication::font()).height());
  widget.show();
  Settle();
  auto* pages = widget.findChild<QTabWidget*>();
  ASSERT_NE(pages, nullptr);
  const QRect screen(0, 0, 1000, 750);
  for (int page = 0; page < pages->count(); ++page) {
    SCOPED_TRACE(pages->tabText(page).toStdString());
    pages->setCurrentIndex(page);
    Settle();
    EXPECT_LE(widget.minimumSizeHint().width() + decoration.left() + decoration.right(), screen.width());
    EXPECT_LE(widget.minimumSizeHint().height() + decoration.top() + decoration.bottom(), screen.height());
    const QRect framed = FitToScreen(widget.geometry().marginsAdded(decoration), screen);
    EXPECT_TRUE(screen.contains(framed));
    EXPECT_GE(framed.height() - decoration.top() - decoration.bottom(), widget.minimumSizeHint().height());
  }
  widget.reject();
  started.Window().close();
}

// The file dialog showed "14 Dec": the dates Qt writes by the desktop's
// settings are Bulgarian whatever its language, and a Bulgarian setting or
// one that overrides every category is left as it is.
TEST(BulgarianDatesTest, TheDateCategoryBecomesBulgarianUnlessItIsOrIsOverridden) {
  const auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string(text == nullptr ? "" : text);
  };
  const std::string saved_all = value("LC_ALL");
  const std::string saved_time = value("LC_TIME");
  const struct {
    const char* all;
    const char* time;
    const char* expected_time;
  } cases[] = {
      {"", "", "bg_BG.UTF-8"},
      {"", "en_US.UTF-8", "bg_BG.UTF-8"},
      {"", "bg_BG.CP1251", "bg_BG.CP1251"},
      {"C", "en_US.UTF-8", "en_US.UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.all) + "/" + c.time);
    setenv("LC_ALL", c.all, 1);
    setenv("LC_TIME", c.time, 1);
    PreferBulgarianDates();
    EXPECT_EQ(value("LC_TIME"), c.expected_time);
  }
  setenv("LC_ALL", saved_all.c_str(), 1);
  setenv("LC_TIME", saved_time.c_str(), 1);
}

}  // namespace
