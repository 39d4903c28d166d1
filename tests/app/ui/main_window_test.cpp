// The main window offscreen after a start-up on a temporary database: its
// title, menu captions and shortcuts, the status-bar period, the profile
// tabs, and the period dialog refusing to close without a period.
#include "app/ui/main/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/schema/database_file.h"
#include "app/desktop/database_open_failure.h"
#include "app/module/main_module.h"
#include "app/profiles/period_dialog.h"
#include "app/desktop/startup.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/profiles/period_dialog_widget.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/ui/common/quit_signals.h"
#include "app/user/user_settings.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"
#include "platform/io/temp_files.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

using MainWindowTest = TWindowTestBase;

QStringList Captions(const QList<QAction*>& actions) {
  QStringList captions;
  for (const QAction* action : actions) captions << (action->isSeparator() ? "-" : action->text());
  return captions;
}

QMenu* MenuNamed(QMenuBar* bar, const QString& title) {
  for (QAction* action : bar->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

void Settle() {
  for (int round = 0; round < 50; ++round) QCoreApplication::processEvents();
}

TEST_F(MainWindowTest, ShowsTitleMenusPeriodAndProfilesAfterStartUp) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {"0042", "Община Тест", "https://example.test/", ""});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  window.Refresh();
  window.show();

  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("МИРОЛ Равнение - [0042] - Община Тест"));
  QMenuBar* bar = window.menuBar();
  EXPECT_EQ(Captions(bar->actions()),
            QStringList({"Файл", "Отчет", "Профил", "Помощ"}));
  EXPECT_EQ(Captions(MenuNamed(bar, "Файл")->actions()),
            QStringList({"Запис на отчет", "Преглед на отчет", "-", "Зареждане на настройки",
                         "Настройки от Интернет", "От Файл"}));
  EXPECT_EQ(Captions(MenuNamed(bar, "Отчет")->actions()),
            QStringList({"Избор на период", "Изтриване на всички забележки",
                         "Изтриване на всички отнесени разлики", "Изтриване на всички данни",
                         "Настройка", "-", "Запис на отчет", "Преглед", "Прочитане на данни"}));
  EXPECT_EQ(Captions(MenuNamed(bar, "Профил")->actions()),
            QStringList({"Изтриване", "Добавяне", "-", "Настройка"}));
  const QStringList help = Captions(MenuNamed(bar, "Помощ")->actions());
  EXPECT_EQ(help, QStringList({"Помощ за МИРОЛ Равнение", "Асоцииране", "Тема", "-",
                               "За програмата"}));
  auto* exit = qobject_cast<QToolButton*>(bar->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->text(), QString::fromUtf8("Изход"));

  struct Shortcut {
    const char* action;
    const char* keys;
  };
  for (const Shortcut& s : {Shortcut{"acRazlikaSuma", "Ctrl+S"}, Shortcut{"acRazlikaOstatyk", "Ctrl+O"},
                            Shortcut{"acExport", "Ctrl+E"}, Shortcut{"acReadData", ""}}) {
    ASSERT_NE(window.Action(s.action), nullptr) << s.action;
    EXPECT_EQ(window.Action(s.action)->shortcut(), QKeySequence(QString::fromUtf8(s.keys)))
        << s.action;
  }
  // An action whose handler has not arrived is disabled, as is help.
  EXPECT_FALSE(window.Action("acHelp")->isEnabled());
  EXPECT_TRUE(window.Action("acExit")->isEnabled());

  auto* period = window.findChild<QLabel*>("PeriodLabel");
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->text(), QString::fromUtf8("Период: 01.01.2024 - 30.09.2024"));
  auto* tabs = window.findChild<QTabBar*>("TabBar");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Профил 1"));
  EXPECT_EQ(tabs->shape(), QTabBar::RoundedSouth);
  EXPECT_EQ(window.findChild<QLabel*>("eParagrafi")->text(), QString::fromUtf8("/не е избран/"));
  EXPECT_TRUE(window.findChild<QLabel*>("MakerLink")->text().contains("https://example.test/"));
  EXPECT_TRUE(port.messages.empty());
  window.close();
}

TEST_F(MainWindowTest, ANewlyAddedPeriodShowsInTheStatusBar) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  window.Refresh();
  TPeriodDialog dialog(module.Port(), module, module, module, port);
  dialog.AddPeriod(12, 2025);
  EXPECT_EQ(window.findChild<QLabel*>("PeriodLabel")->text(),
            QString::fromUtf8("Период: 01.01.2025 - 31.12.2025"));
  window.close();
}

TEST_F(MainWindowTest, AWindowWithoutADatabaseSaysSoInItsStatusBarAndClosesCleanly) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  EXPECT_EQ(RunStartup(module, port, {}, TSettingsStore("", "")), TStartupOutcome::kNoDatabase);
  window.Refresh();
  EXPECT_EQ(port.messages, std::vector<std::string>{DatabaseNotFoundText("", TSettingsStore::UserFilePath())});
  EXPECT_EQ(window.findChild<QLabel*>("PeriodLabel")->text(), QString::fromUtf8("Период:  - "));
  EXPECT_EQ(window.findChild<QTabBar*>("TabBar")->count(), 0);
  EXPECT_TRUE(window.close());
  // The window's placement went to the settings file; its panes, never
  // shown, were given no size to store.
  EXPECT_TRUE(TUserSettings(Path("Mirol.xml")).ValueExists("FormMain\\Width"));
  EXPECT_FALSE(TUserSettings(Path("Mirol.xml")).ValueExists("FormMain\\PanelRows.Height"));
}

// Without a database the grids showed raw field names: they show their
// captions, empty, and what needs the database cannot be started.
TEST_F(MainWindowTest, WithoutADatabaseTheGridsShowTheirCaptionsAndTheDatabaseActionsAreOff) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, TSettingsStore("", "")), TStartupOutcome::kNoDatabase);
  window.Refresh();
  window.show();
  Settle();
  const auto Title = [&window](const char* grid, int column) {
    return window.findChild<TDBGridEh*>(grid)->Model().headerData(column, Qt::Horizontal).toString();
  };
  EXPECT_EQ(Title("DBGridRows", 0), QString::fromUtf8("РЕД №"));
  EXPECT_EQ(Title("DBGridRows", 1), QString::fromUtf8("Наименование"));
  EXPECT_EQ(Title("DBGridRows", 2), QString::fromUtf8("Параграфи"));
  for (TDBGridEh* grid : window.findChildren<TDBGridEh*>()) {
    SCOPED_TRACE(grid->objectName().toStdString());
    EXPECT_EQ(grid->Model().rowCount(), 0);
    for (int column = 0; column < grid->ColumnCount(); ++column) {
      if (!grid->Column(column).Visible()) continue;
      const QString title = grid->Model().headerData(column, Qt::Horizontal).toString();
      EXPECT_NE(title.toStdString(), grid->Column(column).FieldName());
    }
  }
  for (const char* name : {"acReadData", "acEraseData", "acSaveReport", "acNewProfile",
                           "acDeleteProfile", "acSettingsProfile", "acChoosePeriod", "acPathB3",
                           "acPathBalance", "acOpenB3", "acAddSmetki", "acEditUserSmetki",
                           "acDeleteUserSmetki", "acSmetkoplan", "acParagrafList", "acEraseRazlika",
                           "acRazlikaSuma"}) {
    EXPECT_FALSE(window.Action(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(window.Action("acExit")->isEnabled());
  EXPECT_TRUE(window.close());
}

// A start that could not open the database, or that showed a report named
// on the command line, ends the program: the window closes itself as soon as
// it is first shown, after its close handling ran.
TEST_F(MainWindowTest, AWindowWhoseStartEndedClosesItselfWhenFirstShown) {
  std::ofstream(Path("broken.mldb"), std::ios::binary) << std::string(4096, 'x');
  std::ofstream(Path("report.mrf"), std::ios::binary) << "report";
  struct Case {
    const char* name;
    std::string param;
    TStartupOutcome outcome;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"database cannot be opened", Path("broken.mldb"), TStartupOutcome::kOpenFailed,
       {std::string(kDatabaseUnavailableMessage) + "\n" + kNotADatabaseReason + " („" +
        Path("broken.mldb") + "“)."}},
      {"report file", Path("report.mrf"), TStartupOutcome::kReportShown, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPeriodChoosingPort port;
    TUserSettings settings(Path("Mirol.xml"));
    TMainModule module(port, settings, {});
    TFormMain window(module, port);
    ASSERT_EQ(RunStartup(module, port, {c.param}, Store()), c.outcome);
    window.Refresh();
    window.show();
    ASSERT_TRUE(window.isVisible());
    for (int round = 0; round < 100 && window.isVisible(); ++round) {
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(port.messages, c.messages);
    // The close handling ran: the window's layout went to the settings file.
    EXPECT_TRUE(TUserSettings(Path("Mirol.xml")).ValueExists("FormMain\\PanelRows.Height"));
    std::filesystem::remove(Path("Mirol.xml"));
  }
  // A start that reached the period choice keeps its window.
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  window.Refresh();
  window.show();
  for (int round = 0; round < 100; ++round) QCoreApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  window.close();
}

// The three splitters in the order of their stored keys: PanelRows.Height,
// Panel2.Width, PanelParagrafiData.Width.
std::vector<QSplitter*> StoredSplitters(const TFormMain& window) {
  std::vector<QSplitter*> splitters;
  QSplitter* vertical = nullptr;
  for (QSplitter* splitter : window.findChildren<QSplitter*>()) {
    if (splitter->orientation() == Qt::Vertical) vertical = splitter;
  }
  splitters.push_back(vertical);
  splitters.push_back(window.findChild<QSplitter*>("PanelRows"));
  splitters.push_back(window.findChild<QWidget*>("PanelParagrafiData") != nullptr
                          ? qobject_cast<QSplitter*>(window.findChild<QWidget*>("PanelParagrafiData")->parentWidget())
                          : nullptr);
  return splitters;
}

std::vector<int> FirstPanes(const TFormMain& window) {
  std::vector<int> sizes;
  for (QSplitter* splitter : StoredSplitters(window)) sizes.push_back(splitter->sizes().value(0));
  return sizes;
}

// The panes drifted at every start: sizes stored from a maximised window
// were set on the window at its normal size and scaled up again when it
// grew to its maximised size.
TEST_F(MainWindowTest, StoredPanesComeBackUnchangedAtEveryStart) {
  for (bool maximised : {true, false}) {
    SCOPED_TRACE(maximised ? "maximised" : "normal");
    // On a screen too narrow for the tab control beside the row grid, a
    // maximised window puts it under the grid, whose split is not stored.
    if (maximised && QGuiApplication::primaryScreen()->availableGeometry().width() < 1400) continue;
    std::filesystem::remove(Path("Mirol.xml"));
    std::vector<int> chosen;
    {
      TPeriodChoosingPort port;
      TUserSettings settings(Path("Mirol.xml"));
      TMainModule module(port, settings, {});
      TFormMain window(module, port);
      RunStartup(module, port, {}, TSettingsStore("", ""));
      window.Refresh();
      // Wide enough for the tab control beside the row grid.
      window.resize(1400, 700);
      if (maximised) {
        window.showMaximized();
      } else {
        window.show();
      }
      Settle();
      for (QSplitter* splitter : StoredSplitters(window)) {
        ASSERT_NE(splitter, nullptr);
        const QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // A third, or the least the pane's content takes (a grid's amounts).
        const QWidget* pane = splitter->widget(0);
        const int least = splitter->orientation() == Qt::Vertical ? pane->minimumHeight() : pane->minimumWidth();
        const int first = std::max(total / 3 + 7, least);
        splitter->setSizes({first, total - first});
        chosen.push_back(first);
      }
      ASSERT_EQ(FirstPanes(window), chosen);
      ASSERT_TRUE(window.close());
    }
    for (int start = 1; start <= 5; ++start) {
      SCOPED_TRACE(testing::Message() << "start " << start);
      TPeriodChoosingPort port;
      TUserSettings settings(Path("Mirol.xml"));
      TMainModule module(port, settings, {});
      TFormMain window(module, port);
      RunStartup(module, port, {}, TSettingsStore("", ""));
      window.Refresh();
      window.show();
      Settle();
      EXPECT_EQ(window.isMaximized(), maximised);
      EXPECT_EQ(FirstPanes(window), chosen);
      ASSERT_TRUE(window.close());
      EXPECT_EQ(TUserSettings(Path("Mirol.xml")).ReadInteger("FormMain\\PanelRows.Height", 0),
                chosen[0]);
    }
  }
}

// A pane stored too small (or larger than the window) comes back usable,
// and no pane can be dragged shut.
TEST_F(MainWindowTest, StoredPanesAreKeptToAUsableSize) {
  {
    TUserSettings settings(Path("Mirol.xml"));
    settings.WriteInteger("FormMain\\Width", 1000);
    settings.WriteInteger("FormMain\\Height", 700);
    settings.WriteInteger("FormMain\\PanelRows.Height", 3);
    settings.WriteInteger("FormMain\\Panel2.Width", 100000);
    settings.WriteInteger("FormMain\\PanelParagrafiData.Width", 0);
    settings.Flush();
  }
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  RunStartup(module, port, {}, TSettingsStore("", ""));
  window.Refresh();
  window.show();
  Settle();
  const std::vector<QSplitter*> splitters = StoredSplitters(window);
  EXPECT_GE(splitters[0]->sizes().value(0), 150);
  EXPECT_GE(splitters[1]->sizes().value(1), 200);
  EXPECT_GT(splitters[1]->sizes().value(0), splitters[1]->sizes().value(1));
  for (QSplitter* splitter : splitters) {
    EXPECT_FALSE(splitter->childrenCollapsible());
    EXPECT_GT(splitter->sizes().value(0), 0);
    EXPECT_GT(splitter->sizes().value(1), 0);
  }
  window.close();
}

// The row grid sat in a narrow pane: its sums were out of sight until the
// person widened it.
TEST_F(MainWindowTest, WithoutAStoredSizeTheRowPanelShowsEveryColumnOfTheRowGrid) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  window.Refresh();
  window.resize(1280, 900);
  window.show();
  Settle();
  auto* grid = window.findChild<TDBGridEh*>("DBGridRows");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->ColumnCount(), 7);
  for (int column = 0; column < grid->ColumnCount(); ++column) {
    SCOPED_TRACE(grid->Column(column).FieldName());
    EXPECT_GE(grid->columnViewportPosition(column), 0);
    EXPECT_LE(grid->columnViewportPosition(column) + grid->columnWidth(column), grid->viewport()->width());
  }
  // The tab control beside it keeps a usable width.
  EXPECT_GE(StoredSplitters(window)[1]->sizes().value(1), 200);
  window.close();
}

// Showing a report shrank the row panel to the window's size at that moment
// and stored it: after a few starts only the number and name showed.
TEST_F(MainWindowTest, APaneSizeTheWindowForcedIsNotStored) {
  const std::vector<int> stored = {500, 1100, 700};
  const auto store_layout = [&] {
    std::filesystem::remove(Path("Mirol.xml"));
    TUserSettings settings(Path("Mirol.xml"));
    settings.WriteInteger("FormMain\\Width", 1600);
    settings.WriteInteger("FormMain\\Height", 1000);
    settings.WriteInteger("FormMain\\PanelRows.Height", stored[0]);
    settings.WriteInteger("FormMain\\Panel2.Width", stored[1]);
    settings.WriteInteger("FormMain\\PanelParagrafiData.Width", stored[2]);
    settings.Flush();
  };
  const auto stored_now = [&] {
    TUserSettings settings(Path("Mirol.xml"));
    return std::vector<int>{settings.ReadInteger("FormMain\\PanelRows.Height", 0),
                            settings.ReadInteger("FormMain\\Panel2.Width", 0),
                            settings.ReadInteger("FormMain\\PanelParagrafiData.Width", 0)};
  };
  std::ofstream(Path("report.mrf"), std::ios::binary) << "report";
  struct Case {
    const char* name;
    std::vector<std::string> params;
  };
  const Case cases[] = {{"shown smaller than stored", {}}, {"closed when a report was shown", {Path("report.mrf")}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_layout();
    TPeriodChoosingPort port;
    TUserSettings settings(Path("Mirol.xml"));
    TMainModule module(port, settings, {});
    TFormMain window(module, port);
    RunStartup(module, port, c.params, Store());
    window.Refresh();
    window.resize(900, 640);
    window.show();
    for (int round = 0; round < 100 && window.isVisible(); ++round) QCoreApplication::processEvents();
    if (window.isVisible()) {
      EXPECT_LT(FirstPanes(window)[1], stored[1]);  // the window cut the pane to fit
      ASSERT_TRUE(window.close());
    }
    EXPECT_EQ(stored_now(), stored);
  }
  // A pane the person changes is stored as they left it.
  store_layout();
  TPeriodChoosingPort port;
  port.year = 2025;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  RunStartup(module, port, {}, Store());
  window.Refresh();
  // Wide enough for the tab control beside the row grid: a height dragged
  // with the tab control under it is not Panel2's width.
  window.resize(1400, 640);
  window.show();
  Settle();
  QSplitter* rows = StoredSplitters(window)[1];
  ASSERT_EQ(rows->orientation(), Qt::Horizontal);
  const int total = rows->sizes().value(0) + rows->sizes().value(1);
  rows->setSizes({300, total - 300});
  ASSERT_TRUE(window.close());
  EXPECT_EQ(stored_now(), (std::vector<int>{stored[0], 300, stored[2]}));
}

// SIGTERM and SIGINT were ignored: the session's end, kill or Ctrl+C left
// the program running, or ended it without storing anything.
TEST_F(MainWindowTest, AQuitSignalClosesTheWindowCommitsStoresTheSettingsAndEnds) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  int periods = 0;
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    std::filesystem::remove(Path("Mirol.xml"));
    TPeriodChoosingPort port;
    port.year = 2024 + periods;
    TUserSettings settings(Path("Mirol.xml"));
    TMainModule module(port, settings, {});
    auto window = std::make_unique<TFormMain>(module, port);
    CloseOnQuitSignals(*window);
    ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
    window->Refresh();
    window->show();
    Settle();
    // Work left pending: the period the port added at start-up.
    ++periods;
    ASSERT_TRUE(module.Transaction().InTransaction());
    ASSERT_EQ(::kill(::getpid(), signal_number), 0);
    // The event loop ends once the window has closed.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(TUserSettings(Path("Mirol.xml")).ValueExists("FormMain\\PanelRows.Height"));
    window.reset();
    // The period reached the database.
    TFbDatabase database;
    database.SetDatabaseName(Path("test.mldb"));
    database.Open();
    TFbTransaction transaction(database);
    transaction.StartTransaction();
    {
      TFbStatement count(transaction);
      count.SetSQL("select count(*) from PERIOD");
      count.ExecQuery();
      EXPECT_EQ(count.Field(0).AsInteger(), periods);
    }
    transaction.Commit();
    database.Close();
  }
  // The process's own handling of the signals is back.
  struct sigaction current {};
  sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, before.sa_handler);
}

// A quit signal while the period dialog or a start-up message was open was
// ignored: the dialog refused to close without a period, and the window
// was shown afterwards all the same.
TEST_F(MainWindowTest, AQuitSignalDuringStartUpClosesItsDialogsAndTheWindowCloses) {
  struct Case {
    const char* name;
    bool database;  // named in the settings: the period dialog; else the missing-database box
    TStartupOutcome outcome;
  };
  const Case cases[] = {{"period dialog", true, TStartupOutcome::kReady},
                        {"message box", false, TStartupOutcome::kNoDatabase}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("Mirol.xml"));
    TQtUiPort port;  // the real dialogs and boxes
    TUserSettings settings(Path("Mirol.xml"));
    TMainModule module(port, settings, {});
    TFormMain window(module, port);
    port.SetParent(&window);
    TQuitWatcher* watcher = CloseOnQuitSignals(window);
    // Sent from inside the first dialog's event loop.
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    EXPECT_EQ(RunStartup(module, port, {}, c.database ? Store() : TSettingsStore("", ""), {},
                         [watcher] { watcher->Reclaim(); }),
              c.outcome);
    watcher->EndStartUp();
    EXPECT_TRUE(watcher->QuitRequested());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(TUserSettings(Path("Mirol.xml")).ValueExists("FormMain\\Width"));
    // No period was chosen, so none was added.
    if (c.database) {
      EXPECT_EQ(module.CurrentPeriod(), nullptr);
    }
  }
}

TEST_F(MainWindowTest, ThePeriodDialogCannotBeClosedWithoutAPeriod) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  module.Database().SetDatabaseName(Path("test.mldb"));
  module.Database().Open();
  module.Transaction().StartTransaction();
  module.OpenPeriods();
  TPeriodDialog dialog(module.Port(), module, module, module, port);
  TPeriodDialogWidget widget(dialog, nullptr);
  widget.show();
  widget.reject();
  EXPECT_TRUE(widget.isVisible());
  // Nothing said why the dialog stayed.
  EXPECT_EQ(port.messages, std::vector<std::string>{kPeriodNeededMessage});
  EXPECT_FALSE(widget.close());
  EXPECT_TRUE(widget.isVisible());
  EXPECT_EQ(port.messages.size(), 2u);
  widget.ChooseCurrent();
  EXPECT_TRUE(widget.isVisible());
  dialog.AddPeriod(3, 2024);
  widget.ChooseCurrent();
  EXPECT_FALSE(widget.isVisible());
  EXPECT_EQ(widget.result(), QDialog::Accepted);
}

}  // namespace
