// The main window's areas for explaining differences, offscreen after a
// start-up on a temporary database: the distribution grid, the note box and
// the account-value grid show the current row's data, and the actions
// follow the current row and account line.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/parts/difference_data.h"
#include "app/parts/trial_balance_queries.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/grid_model.h"
#include "app/data/data_set_helpers.h"
#include "platform/text/trim.h"

#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/blob_edit_dialog.h"
#include "app/reconcile/user_sm_value_dialog.h"
#include "app/schema/database_file.h"
#include "app/reconcile/distributions.h"
#include "app/reconcile/hand_values.h"
#include "app/module/main_module.h"
#include "app/profiles/period_dialog.h"
#include "app/desktop/startup.h"
#include "app/ui/main/main_window.h"
#include "app/ui/reconcile/qt_difference_dialogs.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/user/user_settings.h"
#include "platform/text/codepage.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"
#include "platform/io/temp_files.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

class DifferenceWindowsTest : public TWindowTestBase {
 protected:
  static void Exec(TMainModule& module, const std::string& sql) {
    TFbStatement statement(module.Transaction());
    statement.SetParamCheck(false);
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
  }

  // Row 1 of the current profile with account 4011 in the chart and the
  // trial balance, and one distribution of 5,00 on its closing debit
  // (`distribution_id` empty: the generator numbers it).
  static void SeedRowWithDistribution(TMainModule& module, const std::string& distribution_id = {}) {
    const std::string profile = std::to_string(module.CurrentProfile()->id);
    const std::string period = std::to_string(module.CurrentPeriod()->id);
    Exec(module, "insert into \"ROWS\" (row_id, profile_id, row_number) values (1001, " + profile + ", 1)");
    Exec(module, "insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
                 "values (2001, '4011', 'Доставчици', 'KSDT')");
    Exec(module, "insert into tbalance (profile_id, period_id, smetka, nsdt, obdt) values (" + profile + ", " +
                 period + ", '4011', 1, 2)");
    if (distribution_id.empty()) {
      Exec(module, "insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values "
                   "(1001, 2001, 'OBDT', 5, " + period + ")");
    } else {
      Exec(module, "insert into razlika (r_id, row_id, sm_id, sm_val_kol, r_value, period_id) values (" +
                   distribution_id + ", 1001, 2001, 'OBDT', 5, " + period + ")");
    }
  }

  // Lets the grids take in what their data sets did (they re-read on a
  // zero timer) and the actions follow.
  static void Settle(QWidget& window) {
    for (int round = 0; round < 10; ++round) {
      QApplication::processEvents();
      bool pending = false;
      for (const TDBGridEh* grid : window.findChildren<TDBGridEh*>()) pending |= grid->Model().SyncPending();
      if (!pending) return;
    }
  }
};

TEST_F(DifferenceWindowsTest, GridsAndNoteShowTheCurrentRowAndActionsFollowIt) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  const std::string profile = std::to_string(module.CurrentProfile()->id);
  const std::string period = std::to_string(module.CurrentPeriod()->id);
  Exec(module, "insert into \"ROWS\" (row_id, profile_id, row_number, den_add_smetki) values "
               "(1001, " + profile + ", 1, 1)");
  Exec(module, "insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
               "values (2001, '4011', 'Сметка', 'KSDT')");
  Exec(module, "insert into tbalance (profile_id, period_id, smetka, nsdt, obdt) values (" +
               profile + ", " + period + ", '4011', 1, 2)");
  Exec(module, "insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values "
               "(1001, 2001, 'OBKT', 5, " + period + ")");
  Exec(module, "insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) "
               "values (1001, 2001, 'OBDT', '+', 1)");
  Exec(module, "insert into osn_razlika_data (row_id, period_id, row_osn_razlika) values (1001, " +
               period + ", 'Причина')");
  module.ReopenPeriodData();
  window.Refresh();
  window.show();
  Settle(window);

  auto* distributions = window.findChild<QTableView*>("DBGridRazlika");
  ASSERT_NE(distributions, nullptr);
  EXPECT_EQ(distributions->model()->rowCount(), 1);
  auto* note = window.findChild<QPlainTextEdit*>("DBMemoOSNRazlika");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->toPlainText(), QString::fromUtf8("Причина"));
  auto* accounts = window.findChild<QTableView*>("DBGridEh2");
  ASSERT_NE(accounts, nullptr);
  EXPECT_EQ(accounts->model()->rowCount(), 1);

  EXPECT_FALSE(window.Action("acAddSmetki")->isEnabled()) << "the row forbids added accounts";
  EXPECT_TRUE(window.Action("acEditUserSmetki")->isEnabled());
  EXPECT_EQ(window.Action("acDeleteUserSmetki")->text(), QString::fromUtf8(kResetCaption));
  EXPECT_TRUE(window.Action("acEraseRazlika")->isEnabled());

  auto* delete_all = window.findChild<QAction*>("DeleteAllUserSmetki");
  ASSERT_NE(delete_all, nullptr);
  delete_all->trigger();
  EXPECT_EQ(port.messages, std::vector<std::string>{kDeleteAllValuesQuestion});
  window.close();
}

// A typed 460 000 000 000 000,01 was stored as 460 000 000 000 000,00: the
// editors read the text through a double, and the hand value's spin box
// stopped at 10^14. Every editor of an amount now reads the digits, up to the
// currency type's limit either way, and refuses, naming it, what it cannot
// hold; the grids then show the value whole, grouped by three.
TEST_F(DifferenceWindowsTest, EveryAmountEditorKeepsTheLastCentUpToTheCurrencysLimit) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  SeedRowWithDistribution(module, "3001");
  // The row's own 4011 from its closing debit: "Добавяне" below adds 4011
  // "Дебит", which beside an own "ОБ Дебит" would be the same line twice.
  Exec(module, "insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) "
               "values (1001, 2001, 'KSDT', '+', 1)");
  module.ReopenPeriodData();
  window.Refresh();
  window.resize(1280, 900);
  window.show();
  Settle(window);

  const auto stored = [&](const std::string& sql) {
    TFbStatement query(module.Transaction());
    query.SetSQL(sql);
    query.ExecQuery();
    const std::optional<TCurrency> value =
        query.Eof() || query.Field(0).IsNull() ? std::nullopt : std::optional(query.Field(0).AsCurrency());
    query.Close();
    return value;
  };
  // Plays a dialog of the window: `type` types into it and presses its
  // default button; a dialog still open after that (a refused text) is
  // left with "Отказ", and leaving drops the text.
  const auto in_dialog = [&](const QString& action, const std::function<void(QDialog&)>& type) {
    bool played = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      played = true;
      type(*dialog);
      if (dialog->isVisible()) {
        port.yes_no_answer = true;
        dialog->reject();
      }
    });
    window.Action(action)->trigger();
    EXPECT_TRUE(played);
    Settle(window);
  };
  const auto default_button = [](QDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->isDefault()) return button;
    }
    return static_cast<QPushButton*>(nullptr);
  };
  const auto type_into_grid = [&](const char* grid_name, const char* field, const QString& text) {
    auto* grid = window.findChild<TDBGridEh*>(grid_name);
    TGridModel& model = grid->Model();
    const int column = model.ColumnIndex(field);
    model.setData(model.index(0, column), text);
  };
  // Where each editor keeps what it was given, and how the text goes in.
  struct TEditor {
    const char* name;
    std::string stored_sql;
    std::function<void(const QString&)> type;
    const char* grid;  // the grid that shows the value, and its field
    const char* field;
  };
  const TEditor editors[] = {
      {"Добавяне на сметка", "select r_value from razlika where tip = 1",
       [&](const QString& text) {
         in_dialog("acAddSmetki", [&](QDialog& dialog) {
           dialog.findChild<QComboBox*>("Account")->setCurrentIndex(0);
           dialog.findChild<QComboBox*>("Side")->setCurrentIndex(0);
           dialog.findChild<QLineEdit*>("Sum")->setText(text);
           default_button(dialog)->click();
         });
       },
       "DBGridEh2", "SMETKA_VALUE"},
      {"Редакция на стойност на ръка", "select sm_value from smetki_data",
       [&](const QString& text) {
         in_dialog("acEditUserSmetki", [&](QDialog& dialog) {
           dialog.findChild<QLineEdit*>("eValue")->setText(text);
           default_button(dialog)->click();
         });
       },
       "DBGridEh2", "SMETKA_VALUE"},
      {"клетка на разпределение", "select r_value from razlika where r_id = 3001",
       [&](const QString& text) {
         type_into_grid("DBGridRazlika", "R_VALUE", text);
         TDataSet& data = module.DifferenceData().ibdsRazlika();
         if (IsEditing(data) && port.messages.empty()) data.Post();
         data.Cancel();
         Settle(window);
       },
       "DBGridRazlika", "R_VALUE"},
      {"клетка на стойност на сметка", "select sm_value from smetki_data",
       [&](const QString& text) {
         type_into_grid("DBGridEh2", "SMETKA_VALUE", text);
         TDataSet& data = module.DifferenceData().ibdsSmetki_data();
         if (IsEditing(data) && port.messages.empty()) data.Post();
         data.Cancel();
         Settle(window);
       },
       "DBGridEh2", "SMETKA_VALUE"},
  };
  struct TAmount {
    const char* typed;
    const char* value;  // as the currency reads it; null: refused
    const char* shown;  // in the grid
  };
  const TAmount amounts[] = {
      {"70 368 744 177 664,01", "70368744177664.01", "70 368 744 177 664,01"},  // 2^46 and a cent
      {"460 000 000 000 000,01", "460000000000000.01", "460 000 000 000 000,01"},
      {"460000000000000.01", "460000000000000.01", "460 000 000 000 000,01"},
      {"922 337 203 685 477,58", "922337203685477.58", "922 337 203 685 477,58"},
      {"-922 337 203 685 477,58", "-922337203685477.58", "-922 337 203 685 477,58"},
      {" 1 234,5 ", "1234.5", "1 234,50"},
      {"922 337 203 685 477,59", nullptr, nullptr},
      {"12а", nullptr, nullptr},
  };
  for (const TEditor& editor : editors) {
    for (const TAmount& amount : amounts) {
      SCOPED_TRACE(std::string(editor.name) + ": " + amount.typed);
      Exec(module, "delete from razlika where tip = 1");
      Exec(module, "update razlika set r_value = 5 where r_id = 3001");
      Exec(module, "delete from smetki_data");
      module.ReopenPeriodData();
      Settle(window);
      port.messages.clear();
      editor.type(QString::fromUtf8(amount.typed));
      const std::optional<TCurrency> value = stored(editor.stored_sql);
      if (amount.value == nullptr) {
        ASSERT_EQ(port.messages.size(), 1u);
        EXPECT_NE(port.messages[0].find("„" + std::string(TrimBlanks(amount.typed)) + "“"), std::string::npos)
            << port.messages[0];
        EXPECT_TRUE(!value || *value == TCurrency(5)) << "nothing of the refused text is stored";
        continue;
      }
      EXPECT_TRUE(port.messages.empty()) << (port.messages.empty() ? "" : port.messages[0]);
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, TCurrency::Parse(amount.value, '.'));
      // The grid shows it whole, grouped by three, in a column wide enough.
      Settle(window);
      auto* grid = window.findChild<TDBGridEh*>(editor.grid);
      const int column = grid->Model().ColumnIndex(editor.field);
      QStringList shown;
      for (int row = 0; row < grid->Model().rowCount(); ++row) shown << grid->Model().CellText(row, column);
      ASSERT_TRUE(shown.contains(QString::fromUtf8(amount.shown))) << shown.join('|').toStdString();
      EXPECT_GT(grid->columnWidth(column), grid->fontMetrics().horizontalAdvance(QString::fromUtf8(amount.shown)));
    }
  }
  module.DifferenceData().ibdsRazlika().Cancel();
  module.DifferenceData().ibdsSmetki_data().Cancel();
  window.close();
}

// The distribution's account list shows each account's name and its six
// trial-balance amounts under their names; while it is empty, the cell
// says what the list holds and which action fills it.
TEST_F(DifferenceWindowsTest, TheDistributionsAccountListShowsNamesAndAmountsOrWhatFillsIt) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  const std::string profile = std::to_string(module.CurrentProfile()->id);
  const std::string period = std::to_string(module.CurrentPeriod()->id);
  Exec(module, "insert into \"ROWS\" (row_id, profile_id, row_number) values (1001, " + profile + ", 1)");
  module.ReopenPeriodData();
  window.Refresh();
  window.show();
  Settle(window);
  auto* grid = window.findChild<TDBGridEh*>("DBGridRazlika");
  ASSERT_NE(grid, nullptr);
  TDataSet& distributions = module.DifferenceData().ibdsRazlika();
  const auto open_account_cell = [&] {
    distributions.Append();
    Settle(window);
    grid->setCurrentIndex(grid->Model().index(grid->Model().CurrentRow(), grid->Model().ColumnIndex("SM_ID")));
    QTest::keyClick(grid, Qt::Key_F2);
  };
  open_account_cell();
  EXPECT_FALSE(grid->EditorOpen());
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_NE(port.messages[0].find("„Прочитане на данни“"), std::string::npos) << port.messages[0];
  EXPECT_NE(port.messages[0].find("клас 4"), std::string::npos) << port.messages[0];
  distributions.Cancel();

  Exec(module, "insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
               "values (2001, '4011', 'Доставчици', 'KSDT')");
  Exec(module, "insert into tbalance (profile_id, period_id, smetka, nsdt, obdt, kskt) values (" +
               profile + ", " + period + ", '4011', 1, 2, 3)");
  module.ReopenPeriodData();
  Settle(window);
  open_account_cell();
  auto* list = qobject_cast<QComboBox*>(grid->CellEditor());
  ASSERT_NE(list, nullptr);
  const QAbstractItemModel* entries = list->model();
  ASSERT_EQ(entries->rowCount(), 1);
  const char* const titles[] = {"Сметка", "Наименование", "НС Дебит", "НС Кредит",
                                "ОБ Дебит", "ОБ Кредит", "КС Дебит", "КС Кредит"};
  ASSERT_EQ(entries->columnCount(), 8);
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(entries->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));
  }
  EXPECT_EQ(entries->index(0, 0).data().toString(), "4011");
  EXPECT_EQ(entries->index(0, 1).data().toString(), QString::fromUtf8("Доставчици"));
  TDataSet& balance = module.TrialBalanceData().ibqTBalance_r();
  const char* const amounts[] = {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"};
  for (int amount = 0; amount < 6; ++amount) {
    EXPECT_EQ(entries->index(0, 2 + amount).data().toString().toStdString(),
              AnsiToUtf8(balance.FieldByName(amounts[amount]).DisplayText()))
        << amounts[amount];
  }
  EXPECT_NE(entries->index(0, 4).data().toString().indexOf('2'), -1);  // ОБ Дебит 2
  // The amounts line up at the right, the code and the name at the left.
  for (int column = 0; column < 8; ++column) {
    const auto alignment = Qt::Alignment(entries->index(0, column).data(Qt::TextAlignmentRole).toInt());
    EXPECT_EQ(bool(alignment & Qt::AlignRight), column >= 2) << column;
  }
  distributions.Cancel();
  window.close();
}

// Closing the window with a distribution left without its amount kept
// nothing of it and gave no chance to complete it.
TEST_F(DifferenceWindowsTest, AnIncompleteDistributionKeepsTheWindowOpen) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  Exec(module, "insert into \"ROWS\" (profile_id, row_number) values (" +
               std::to_string(module.CurrentProfile()->id) + ", 1)");
  module.ReopenPeriodData();
  window.Refresh();
  window.show();
  TDataSet& distributions = module.DifferenceData().ibdsRazlika();
  distributions.Append();
  EXPECT_FALSE(window.close());
  EXPECT_EQ(port.messages, std::vector<std::string>{kEmptyFieldsMessage});
  distributions.Cancel();
  EXPECT_TRUE(window.close());
}

TEST_F(DifferenceWindowsTest, AddAccountDialogAcceptsOnlyACompleteLineAndKeepsItsPlacement) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  Exec(module, "insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
               "values (2001, '4011', 'Сметка', 'KSDT')");
  Exec(module, "insert into tbalance (profile_id, period_id, smetka, nsdt, obdt) values (" +
               std::to_string(module.CurrentProfile()->id) + ", " +
               std::to_string(module.CurrentPeriod()->id) + ", '4011', 1, 2)");
  module.ReopenPeriodData();
  TQtDifferenceDialogs dialogs(port, nullptr, &settings);
  TAddSmetkaDialog dialog(port, module.TrialBalanceData().ibqTBalance_d());
  int presses = 0;
  // Plays the person once the dialog is up: OK with no sum, then with one.
  std::function<void()> play = [&] {
    QWidget* widget = QApplication::activeModalWidget();
    if (widget == nullptr) {
      QTimer::singleShot(0, play);
      return;
    }
    auto* account = widget->findChild<QComboBox*>("Account");
    auto* side = widget->findChild<QComboBox*>("Side");
    auto* ok = widget->findChild<QPushButton*>("SpTBXButton1");
    ASSERT_TRUE(account && side && ok);
    EXPECT_EQ(account->count(), 1);
    // Which accounts the list offers, said under it.
    auto* hint = widget->findChild<QLabel*>("Hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QString::fromUtf8(kAddSmetkaHint));
    EXPECT_TRUE(hint->isVisible());
    // Code, name and the two turnovers under their titles, the amounts at
    // the right; the box shows the code.
    const QAbstractItemModel* entries = account->model();
    ASSERT_EQ(entries->columnCount(), 4);
    EXPECT_EQ(entries->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("ОБ Дебит"));
    EXPECT_EQ(entries->index(0, 1).data().toString(), QString::fromUtf8("Сметка"));
    EXPECT_TRUE(Qt::Alignment(entries->index(0, 2).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
    EXPECT_TRUE(Qt::Alignment(entries->index(0, 3).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
    account->setCurrentIndex(0);
    EXPECT_EQ(account->currentText(), "4011");
    side->setCurrentIndex(1);
    ok->click();
    ++presses;
    widget->findChild<QLineEdit*>("Sum")->setText("1 234,565");
    ok->click();
    ++presses;
  };
  QTimer::singleShot(0, play);
  EXPECT_TRUE(dialogs.ShowAddSmetkaDialog(dialog));
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(port.messages, std::vector<std::string>{kFillAllFieldsMessage});
  EXPECT_EQ(dialog.sm_id, 2001);
  EXPECT_EQ(dialog.val_col, kCreditTurnover);
  EXPECT_EQ(dialog.Amount(), TCurrency::Parse("1234,565"));
  EXPECT_TRUE(settings.ValueExists("FormAddSmetka\\Width"));
}

// The small editors hold what was typed into them until "Запис": leaving
// with a change asks first and "Не" keeps the editor; left unchanged, they
// close at once.
TEST_F(DifferenceWindowsTest, TheNoteAndTheHandValueAskBeforeDroppingAChange) {
  TPeriodChoosingPort port;
  TQtDifferenceDialogs dialogs(port, nullptr);
  struct Case {
    const char* what;
    std::function<bool()> show;            // the dialog's flow; true for "Запис"
    std::function<void(QWidget&)> change;  // what the person types
  };
  TBlobEditDialog note;
  note.text = "Причина";
  TUserSmValueDialog value;
  value.account = "6010 Материали";
  value.value = TCurrency::Parse("12,5");
  const Case cases[] = {
      {"the note", [&] { return dialogs.ShowBlobEditDialog(note); },
       [](QWidget& widget) { widget.findChild<QPlainTextEdit*>()->setPlainText("Друга причина"); }},
      {"the hand value", [&] { return dialogs.ShowUserSmValueDialog(value); },
       [](QWidget& widget) { widget.findChild<QLineEdit*>("eValue")->setText("13"); }},
  };
  for (const Case& c : cases) {
    for (const bool changed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (changed ? ", changed" : ", unchanged"));
      port.questions.clear();
      bool played = false;
      QTimer::singleShot(0, [&] {
        auto* widget = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(widget, nullptr);
        played = true;
        if (changed) {
          c.change(*widget);
          port.yes_no_answer = false;
          QTest::keyClick(widget, Qt::Key_Escape);
          EXPECT_TRUE(widget->isVisible());
          port.yes_no_answer = true;
        }
        QTest::keyClick(widget, Qt::Key_Escape);
        if (widget->isVisible()) {
          ADD_FAILURE() << "the editor stayed open";
          widget->done(QDialog::Rejected);
        }
      });
      EXPECT_FALSE(c.show());
      EXPECT_TRUE(played);
      EXPECT_EQ(port.questions.size(), changed ? 2u : 0u);
    }
  }
  EXPECT_EQ(note.text, "Причина");
  EXPECT_EQ(value.value, TCurrency::Parse("12,5"));
}

// "Запис" with no line being edited said "Стойността не е записана…" with
// an English detail ("Dataset not in edit or insert mode"), also right
// after "Сума" had posted its own fill. With nothing pending it does
// nothing, as every navigator bar; a pending line it posts.
TEST_F(DifferenceWindowsTest, TheDistributionBarsPostAndCancelDoNothingWithNothingPending) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {});
  TFormMain window(module, port);
  ASSERT_EQ(RunStartup(module, port, {}, Store()), TStartupOutcome::kReady);
  SeedRowWithDistribution(module);
  module.ReopenPeriodData();
  window.Refresh();
  window.show();
  Settle(window);
  auto* grid = window.findChild<TDBGridEh*>("DBGridRazlika");
  ASSERT_NE(grid, nullptr);
  QToolBar* bar = nullptr;
  for (QWidget* parent = grid->parentWidget(); parent != nullptr && bar == nullptr; parent = parent->parentWidget()) {
    bar = parent->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
  }
  ASSERT_NE(bar, nullptr);
  const auto step = [&](const char* tip) -> QAction* {
    for (QAction* action : bar->actions()) {
      if (action->toolTip() == QString::fromUtf8(tip)) return action;
    }
    return nullptr;
  };
  ASSERT_NE(step("Запис"), nullptr);
  ASSERT_NE(step("Отказ"), nullptr);
  TDataSet& distributions = module.DifferenceData().ibdsRazlika();

  step("Запис")->trigger();
  step("Отказ")->trigger();
  Settle(window);
  EXPECT_TRUE(port.messages.empty()) << port.messages.front();
  // "Сума" posts the edit it started; "Запис" after it finds none.
  window.Action("acRazlikaSuma")->trigger();
  Settle(window);
  ASSERT_FALSE(IsEditing(distributions));
  step("Запис")->trigger();
  Settle(window);
  EXPECT_TRUE(port.messages.empty()) << port.messages.front();
  EXPECT_TRUE(port.details.empty());

  // A line being edited is posted.
  distributions.Edit();
  distributions.FieldByName("R_VALUE").SetAsCurrency(TCurrency::FromRaw(70000));
  step("Запис")->trigger();
  Settle(window);
  EXPECT_FALSE(IsEditing(distributions));
  EXPECT_TRUE(port.messages.empty()) << port.messages.front();
  TFbStatement stored(module.Transaction());
  stored.SetSQL("select r_value from razlika where row_id = 1001");
  stored.ExecQuery();
  EXPECT_EQ(stored.Field(0).AsCurrency(), TCurrency::FromRaw(70000));
  stored.Close();
  window.close();
}

}  // namespace
