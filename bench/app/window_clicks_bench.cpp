// Window clicks: how long a person waits, on this machine, for the program's
// first window after start, and for the windows the main window opens: the
// profile settings ("Настройка"), the period choice ("Избор на период") and
// the chart of accounts ("Сметкоплан"). The profile is a large one (rows
// with paragraphs and accounts, a full chart, a paragraph list and a trial
// balance), so the windows have much to show. Each click is timed from the
// action to the window shown and painted, then the window is left unchanged.
// The peer is Qt's own floor: a modal dialog holding a table of as many
// lines as the chart, shown the same way; the ratio says how much of a click
// is the program's own.
//
// Usage: window_clicks_bench [--rows N] [--accounts N] [--repeats N]
// (QT_QPA_PLATFORM=offscreen unless a display is set).
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/schema/database_file.h"
#include "app/module/main_module.h"
#include "app/user/user_settings.h"
#include "app/desktop/startup.h"
#include "app/profiles/period_dialog.h"
#include "app/ui/main/main_window.h"
#include "app/ui/main/qt_ui_port.h"
#include "bench/app/bench_options.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"

namespace {

// The first start, on a fresh database, adds the period the later starts
// offer.
class TFirstStartPort : public TQtUiPort {
 public:
  void ShowPeriodDialog(TPeriodDialog& dialog) override {
    dialog.AddPeriod(9, 2024);
    dialog.Choose();
  }
};

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Runs `open` (which opens a modal window) and returns the milliseconds
// until that window shows and has painted; `leave` then closes it.
double TimeModal(const std::function<void()>& open, const std::function<void(QWidget&)>& leave) {
  QElapsedTimer timer;
  double shown = -1;
  std::function<void()> poll = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
      QTimer::singleShot(0, poll);
      return;
    }
    modal->repaint();
    shown = Milliseconds(timer);
    leave(*modal);
  };
  QTimer::singleShot(0, poll);
  timer.start();
  open();
  return shown;
}

// "Избор" of the period dialog.
void ChooseOffered(QWidget& dialog) {
  for (QAction* action : dialog.findChildren<QAction*>()) {
    if (action->text() == QString::fromUtf8("Избор")) {
      action->trigger();
      return;
    }
  }
}

void Leave(QWidget& dialog) {
  if (auto* modal = qobject_cast<QDialog*>(&dialog)) modal->reject();
}

void Exec(TMainModule& module, const std::string& sql) {
  TFbStatement statement(module.Transaction());
  statement.SetParamCheck(false);
  statement.SetSQL(Utf8ToAnsi(sql));
  statement.ExecQuery();
}

struct TFigures {
  std::vector<double> values;
  void Add(double value) { values.push_back(value); }
  double Median() {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
  }
  double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const int rows = IntOption(argc, argv, "--rows", 80);
  const int accounts = IntOption(argc, argv, "--accounts", 1500);
  const int repeats = IntOption(argc, argv, "--repeats", 5);
  QApplication application(argc, argv);
  TTempFolder folder("");
  const std::string lock = folder.Path() + "lock";
  std::filesystem::create_directories(lock);
  setenv("FIREBIRD_LOCK", lock.c_str(), 1);
  const std::string database = folder.Path() + "bench.mldb";
  CreateDatabaseFile(database);
  std::ofstream(folder.Path() + "user.ini") << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << database << "\n";
  const TSettingsStore store(folder.Path() + "user.ini", "");
  const std::string settings_file = folder.Path() + "Mirol.xml";

  // The first start makes the period and the profile's content.
  {
    TFirstStartPort port;
    TUserSettings settings(settings_file);
    TMainModule module(port, settings, {});
    RunStartup(module, port, {}, store);
    if (!module.CurrentPeriod()) {
      std::fprintf(stderr, "window_clicks_bench: no period was chosen\n");
      return 1;
    }
    const std::string profile = std::to_string(module.CurrentProfile()->id);
    const std::string period = std::to_string(module.CurrentPeriod()->id);
    for (int account = 0; account < accounts; ++account) {
      const std::string code = std::to_string(1000 + account * 5);
      Exec(module, "insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) values (" +
                       std::to_string(10000 + account) + ", '" + code + "', 'Сметка " + code + "', 'KSDT')");
      Exec(module, "insert into tbalance (profile_id, period_id, smetka, nsdt, obdt, ksdt) values (" + profile +
                       ", " + period + ", '" + code + "', 1000, 250.5, 1250.5)");
    }
    for (int paragraph = 0; paragraph < 400; ++paragraph) {
      Exec(module, "insert into paragraf_list (profile_id, pl_shif, pl_name, pl_type, pl_address) values (" +
                       profile + ", '" + std::to_string(1000 + paragraph) + "', 'Параграф', 'Разход', 'F" +
                       std::to_string(10 + paragraph) + "')");
    }
    for (int row = 1; row <= rows; ++row) {
      const std::string row_id = std::to_string(100000 + row);
      Exec(module, "insert into \"ROWS\" (row_id, profile_id, row_number, row_name) values (" + row_id + ", " +
                       profile + ", " + std::to_string(row) + ", 'Заплати и възнаграждения')");
      for (int line = 0; line < 5; ++line) {
        Exec(module, "insert into paragraf (row_id, pf_shif, pf_name, pf_address, pf_sign) values (" + row_id +
                         ", '" + std::to_string(1000 + (row * 5 + line) % 400) + "', 'Параграф', 'F10', '+')");
        Exec(module, "insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" +
                         row_id + ", " + std::to_string(10000 + (row * 5 + line) % accounts) + ", 'KSDT', '+', 0)");
      }
    }
    module.Transaction().CommitRetaining();
    module.Shutdown();
  }

  TFigures first_dialog, startup, settings_window, period_choice, chart_editor, peer;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    QElapsedTimer start;
    start.start();
    TQtUiPort port;
    TUserSettings settings(settings_file);
    TMainModule module(port, settings, {});
    TFormMain window(module, port);
    double first_window = -1;  // the period dialog: the first window a person sees
    TimeModal([&] { RunStartup(module, port, {}, store); },
              [&](QWidget& dialog) {
                first_window = Milliseconds(start);
                ChooseOffered(dialog);
              });
    first_dialog.Add(first_window);
    window.Refresh();
    window.resize(1280, 900);
    window.show();
    window.repaint();
    QApplication::processEvents();
    startup.Add(Milliseconds(start));

    settings_window.Add(TimeModal([&] { window.Action("acSettingsProfile")->trigger(); }, Leave));
    period_choice.Add(TimeModal([&] { window.Action("acChoosePeriod")->trigger(); }, ChooseOffered));
    chart_editor.Add(TimeModal([&] { window.Action("acSmetkoplan")->trigger(); }, Leave));
    window.close();

    // The peer: a modal table of as many lines, no database behind it.
    QDialog dialog;
    auto* model = new QStandardItemModel(accounts, 3, &dialog);
    for (int line = 0; line < accounts; ++line) {
      model->setItem(line, 0, new QStandardItem(QString::number(1000 + line * 5)));
      model->setItem(line, 1, new QStandardItem(QString::fromUtf8("Сметка")));
      model->setItem(line, 2, new QStandardItem(QString::fromUtf8("КС Дебит")));
    }
    auto* table = new QTableView(&dialog);
    table->setModel(model);
    (new QVBoxLayout(&dialog))->addWidget(table);
    peer.Add(TimeModal([&] { dialog.exec(); }, Leave));
  }

  const double floor = std::max(peer.Median(), 0.001);
  std::printf("window clicks over %d rows, %d accounts, median (max) of %d runs, in milliseconds\n", rows, accounts,
              repeats);
  const auto line = [floor](const char* name, TFigures& figures) {
    const double median = figures.Median();
    std::printf("  %-36s %8.1f (%8.1f)  %6.1f x the peer\n", name, median, figures.Max(), median / floor);
  };
  line("start to the period dialog", first_dialog);
  line("start to the main window", startup);
  line("\"Настройка\" (profile settings)", settings_window);
  line("\"Избор на период\"", period_choice);
  line("\"Сметкоплан\" (chart of accounts)", chart_editor);
  line("peer: a modal table of the chart", peer);
  return 0;
}
