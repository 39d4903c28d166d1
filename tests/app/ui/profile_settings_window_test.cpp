// The profile-settings dialog on the screen (offscreen), opened from the
// main window as a person opens it: the main road on a fresh database, the
// pages the kind lists switch, the detail grids following the current row,
// renumbering under a sorted grid, and the audit page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>
#include <string>

#include "app/parts/audit_fields.h"
#include "app/data/data_set_helpers.h"
#include "app/module/main_module.h"
#include "app/parts/reference_data.h"
#include "app/parts/row_data.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/desktop/startup.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/main/main_window.h"
#include "app/ui/profiles/profile_settings_widget.h"
#include "app/user/user_settings.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

std::string Fixture(const std::string& name) {
  return std::string(MIROL_SOURCE_DIR) + "/tests/app/fixtures/" + name;
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The toolbar command with that caption among the widget's descendants that
// sit beside `near` (in the same panel).
QAction* Command(QWidget* near, const char* caption) {
  for (QToolBar* bar : near->parentWidget()->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
    for (QAction* action : bar->actions()) {
      if (action->text() == Text(caption)) return action;
    }
  }
  return nullptr;
}

void TypeInto(TDBGridEh* grid, int row, const char* field, const char* text) {
  TGridModel& model = grid->Model();
  const int column = model.ColumnIndex(field);
  ASSERT_GE(column, 0) << field;
  ASSERT_TRUE(model.setData(model.index(row, column), Text(text), Qt::EditRole)) << field;
}

class SettingsWindowTest : public TWindowTestBase {
 protected:
  void SetUp() override {
    TWindowTestBase::SetUp();
    ASSERT_EQ(RunStartup(module_, port_, {}, Store()), TStartupOutcome::kReady);
    profile_key_ = std::to_string(module_.CurrentProfile()->id);
  }

  void Execute(const std::string& sql) {
    TFbStatement statement(module_.Transaction());
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
    statement.Close();
  }
  std::string Scalar(const std::string& sql) {
    TFbStatement statement(module_.Transaction());
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
    std::string value = statement.Eof() || statement.Field(0).IsNull() ? "<null>" : AnsiToUtf8(statement.Field(0).AsString());
    statement.Close();
    return value;
  }

  // The main window over the test's module, shown; it lives as long as the
  // test.
  TFormMain& ShowWindow() {
    window_ = std::make_unique<TFormMain>(module_, port_);
    window_->Refresh();
    window_->show();
    return *window_;
  }

  // Opens the dialog from the main window's action and runs `person` in it
  // once it is shown; the dialog must be closed by then.
  void InDialog(TFormMain& window, const std::function<void(TProfileSettingsWidget&)>& person) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<TProfileSettingsWidget*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ADD_FAILURE() << "the settings dialog is not open";
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      ran = true;
      person(*dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
      }
    });
    window.Action("acSettingsProfile")->trigger();
    EXPECT_TRUE(ran);
  }

  TPeriodChoosingPort port_;
  TUserSettings settings_{Path("Mirol.xml")};
  TMainModule module_{port_, settings_, {"0001", "Тест", "", ""}};
  std::string profile_key_;
  std::unique_ptr<TFormMain> window_;  // ShowWindow's, gone before the module
};

TEST_F(SettingsWindowTest, AFreshProfileSetUpOnTheScreenReadsBothWorkbooks) {
  TFormMain& window = ShowWindow();
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    dialog.Pages()->setCurrentIndex(1);
    // Each kind shows its page.
    const std::pair<int, const char*> paragraph_pages[] = {
        {4, "spPSMI"}, {5, "spPOther"}, {2, "spPOther"}, {1, "spPExcel"}, {0, "spPExcel"}};
    for (const auto& [index, page] : paragraph_pages) {
      dialog.ParagraphKindList()->setCurrentIndex(index);
      EXPECT_EQ(dialog.ParagraphPages()->currentWidget()->objectName().toStdString(), page) << index;
    }
    const std::pair<int, const char*> balance_pages[] = {
        {3, "spSSMI"}, {1, "spSOther"}, {2, "spSOther"}, {0, "spSExcel"}};
    for (const auto& [index, page] : balance_pages) {
      dialog.BalanceKindList()->setCurrentIndex(index);
      EXPECT_EQ(dialog.BalancePages()->currentWidget()->objectName().toStdString(), page) << index;
    }
    const std::pair<const char*, const char*> fields[] = {
        {"B3_SHEET", "Отчет B3"}, {"B3_PARAGRAF_COL", "B"}, {"B3_NAME_COL", "C"}, {"B3_VALUE_COL", "F"},
        {"B3_ROW_PRIHOD_BEGIN", "10"}, {"B3_ROW_PRIHOD_END", "12"}, {"B3_ROW_TRANS_BEGIN", "13"},
        {"B3_ROW_TRANS_END", "14"}, {"B3_ROW_FIN_BEGIN", "15"}, {"B3_ROW_FIN_END", "16"},
        {"B3_ROW_RAZH_BEGIN", "17"}, {"B3_ROW_RAZH_END", "24"},
        {"BALANCE_SHEET", "Оборотна ведомост"}, {"BALANCE_REC_BEGIN", "5"}, {"BALANCE_REC_END", "15"},
        {"BALANCE_SMETKA_COL", "A"}, {"BALANCE_NAME_COL", "B"}, {"BALANCE_NSDT_COL", "C"},
        {"BALANCE_NSKT_COL", "D"}, {"BALANCE_OBDT_COL", "E"}, {"BALANCE_OBKT_COL", "F"},
        {"BALANCE_KSDT_COL", "G"}, {"BALANCE_KSKT_COL", "H"}};
    for (const auto& [field, text] : fields) {
      auto* edit = dialog.findChild<QLineEdit*>(field);
      ASSERT_NE(edit, nullptr) << field;
      edit->setText(Text(text));
    }

    dialog.Pages()->setCurrentIndex(0);
    dialog.findChild<QCheckBox*>("cbAutoNumber")->setChecked(true);
    dialog.findChild<QAction*>("acFukusRows")->trigger();  // F9
    TDBGridEh* rows = dialog.RowGrid();
    rows->Model().Synchronize();
    ASSERT_EQ(rows->Model().rowCount(), 1);
    EXPECT_EQ(rows->Model().CellText(0, 0), "1");
    // The number is the program's: the new row starts in its name, where a
    // name typed at once was refused in the number's cell.
    EXPECT_EQ(rows->CurrentColumn()->FieldName(), "ROW_NAME");
    TypeInto(rows, 0, "ROW_NAME", "Приходи");

    TDBGridEh* paragraphs = dialog.ParagraphGrid();
    const char* addresses[] = {"F10", "F11"};
    for (int paragraph = 0; paragraph < 2; ++paragraph) {
      Command(paragraphs, "Добавяне")->trigger();
      paragraphs->Model().Synchronize();
      ASSERT_EQ(paragraphs->Model().rowCount(), paragraph + 1);
      TypeInto(paragraphs, paragraph, "PF_SHIF", paragraph == 0 ? "101" : "102");
      TypeInto(paragraphs, paragraph, "PF_ADDRESS", addresses[paragraph]);
      TypeInto(paragraphs, paragraph, "PF_SIGN", "+");
      Command(paragraphs, "✓")->trigger();
    }
    // "✓" with nothing being edited is no error.
    Command(paragraphs, "✓")->trigger();
    EXPECT_TRUE(port_.messages.empty());
    dialog.findChild<QToolBar*>("ToolWindow")->actions().at(0)->trigger();  // "Запис"
  });
  EXPECT_EQ(Scalar("select b3_sheet || '/' || balance_sheet || '/' || b3_row_razh_end from profile"),
            "Отчет B3/Оборотна ведомост/24");

  module_.SetParagraphInputPath(Fixture("b3.xls"));
  module_.SetBalanceInputPath(Fixture("trial_balance.xls"));
  window.Action("acReadData")->trigger();
  // Row 11 of the trial balance carries an amount without an account.
  EXPECT_EQ(port_.messages, std::vector<std::string>{"1 ред има суми, но няма сметка, и не е прочетен: ред 11."});
  TGridModel& rows = window.findChild<TDBGridEh*>("DBGridRows")->Model();
  rows.Synchronize();
  ASSERT_EQ(rows.rowCount(), 1);
  // Column 1 is the row's name, column 2 its paragraph sum.
  EXPECT_EQ(rows.CellText(0, 2).toStdString(), AnsiToUtf8(FormatFloat("### ### ##0.00", 2469)));
  EXPECT_EQ(Scalar("select count(*) from tbalance"), "5");
  window.close();
}

TEST_F(SettingsWindowTest, TheDetailGridsFollowTheRowAndRenumberingIgnoresTheGridsOrder) {
  // Keys far from what the generator hands out to new rows.
  for (const char* row : {"101, 1, 'Г'", "102, 2, 'В'", "103, 3, 'Б'", "104, 4, 'А'"}) {
    Execute("insert into \"ROWS\" (row_id, row_number, row_name, profile_id) values (" + std::string(row) +
            ", " + profile_key_ + ")");
  }
  Execute("insert into paragraf (pf_id, row_id, pf_shif) values (11, 101, '101')");
  Execute("insert into paragraf (pf_id, row_id, pf_shif) values (12, 101, '102')");
  Execute("insert into paragraf (pf_id, row_id, pf_shif) values (21, 102, '201')");
  module_.ReopenCurrentProfile();
  TFormMain& window = ShowWindow();
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    // The address scans and the settings file are offered.
    for (const char* caption : {"Зареждане на адресите", "Вземи адресите"}) {
      bool enabled = false;
      for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == Text(caption)) enabled = button->isEnabled();
      }
      EXPECT_TRUE(enabled) << caption;
    }
    EXPECT_TRUE(dialog.findChild<QAction*>("acSaveSettings")->isEnabled());
    TGridModel& paragraphs = dialog.ParagraphGrid()->Model();
    paragraphs.Synchronize();
    EXPECT_EQ(paragraphs.rowCount(), 2);
    TGridModel& rows = dialog.RowGrid()->Model();
    rows.Synchronize();
    ASSERT_TRUE(rows.MoveTo(1));
    paragraphs.Synchronize();
    ASSERT_EQ(paragraphs.rowCount(), 1);
    EXPECT_EQ(paragraphs.CellText(0, 0), "201");

    // Insert adds a paragraph to the row; leaving the grid posts it.
    QTest::keyClick(dialog.ParagraphGrid(), Qt::Key_Insert);
    ASSERT_EQ(module_.RowData().ibdsParagrafi().State(), TDataSetState::dsInsert);
    paragraphs.Synchronize();
    TypeInto(dialog.ParagraphGrid(), 1, "PF_SHIF", "202");
    emit qApp->focusChanged(dialog.ParagraphGrid(), dialog.RowGrid());
    EXPECT_EQ(module_.RowData().ibdsParagrafi().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Scalar("select count(*) from paragraf where row_id = 102 and pf_shif = '202'"), "1");

    // Sorted by name the rows read А, Б, В, Г; "Добавяне" on row 2 (В)
    // still renumbers by number.
    dialog.RowGrid()->SortBy(rows.ColumnIndex("ROW_NAME"), TColumnSortOrder::soAscending);
    rows.Synchronize();
    EXPECT_EQ(rows.CellText(0, 1), Text("А"));
    Command(dialog.RowGrid(), "Добавяне")->trigger();
    EXPECT_EQ(Scalar("select list(row_number || row_name, ',') from (select row_number, "
                     "coalesce(row_name, '') row_name from \"ROWS\" order by row_number)"),
              "1Г,2В,3,4Б,5А");
    port_.messages.clear();
    // TPeriodChoosingPort answers Cancel: the row stays.
    Command(dialog.RowGrid(), "Изтриване")->trigger();
    EXPECT_EQ(port_.messages, std::vector<std::string>{"Сигурни ли сте, че искате да изтриете записа?"});
    EXPECT_EQ(Scalar("select count(*) from \"ROWS\""), "5");
    dialog.reject();
  });
}

TEST_F(SettingsWindowTest, TheAuditPageStoresItsHeaderWithOk) {
  TFormMain& window = ShowWindow();
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    dialog.Pages()->setCurrentIndex(2);
    auto* number = dialog.findChild<QLineEdit*>("AF_FILE_NUMBER");
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->isEnabled());
    number->setText("42");
    auto* date = dialog.findChild<QLineEdit*>("AF_CREATED_DATE");
    date->setText("31.13.2024");  // not a date: refused, the editor shows what is stored
    emit date->editingFinished();
    EXPECT_EQ(date->text(), "");
    date->setText("30.09.2024");
    emit date->editingFinished();
    dialog.findChild<QPlainTextEdit*>("AF_FINAL_CONCLUSION")->setPlainText(Text("Без забележки"));
    dialog.Save();
  });
  EXPECT_EQ(Scalar("select af_file_number || '/' || af_created_date || '/' || af_final_conclusion "
                   "from audit_fields"),
            "42/2024-09-30/Без забележки");
  window.close();
}

// A row's account points into the chart of accounts: with the chart empty
// the cell says where to fill it instead of storing a code that fails as a
// foreign key; with a chart its list shows each code with its name and
// column, and takes only codes of the chart.
TEST_F(SettingsWindowTest, AnAccountCellTakesOnlyAccountsOfTheChart) {
  Execute("insert into \"ROWS\" (row_id, row_number, row_name, profile_id) values (101, 1, 'А', " +
          profile_key_ + ")");
  module_.ReopenCurrentProfile();
  TFormMain& window = ShowWindow();
  const auto account_cell = [](TProfileSettingsWidget& dialog) {
    TDBGridEh* accounts = dialog.AccountGrid();
    Command(accounts, "Добавяне")->trigger();
    accounts->Model().Synchronize();
    accounts->setCurrentIndex(accounts->Model().index(0, accounts->Model().ColumnIndex("SM_ID")));
    return accounts;
  };
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    TDBGridEh* accounts = account_cell(dialog);
    QTest::keyClick(accounts, '6');
    EXPECT_FALSE(accounts->EditorOpen());
    ASSERT_EQ(port_.messages.size(), 1u);
    EXPECT_NE(port_.messages[0].find("Сметкопланът е празен"), std::string::npos) << port_.messages[0];
    EXPECT_NE(port_.messages[0].find("„Сметкоплан“"), std::string::npos) << port_.messages[0];
    dialog.reject();
  });
  EXPECT_EQ(Scalar("select count(*) from smetki"), "0");

  Execute("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
          "values (7, '6011', 'Разходи за материали', 'KSDT')");
  Reopen(module_.ReferenceData().ibdsSMETKOPLAN());
  port_.messages.clear();
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    TDBGridEh* accounts = account_cell(dialog);
    QTest::keyClick(accounts, Qt::Key_F2);
    auto* list = qobject_cast<QComboBox*>(accounts->CellEditor());
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* entries = list->model();
    ASSERT_EQ(entries->rowCount(), 1);
    EXPECT_EQ(entries->index(0, 0).data().toString(), "6011");
    EXPECT_EQ(entries->index(0, 1).data().toString(), Text("Разходи за материали"));
    EXPECT_EQ(entries->index(0, 2).data().toString(), Text("КС Дебит"));
    // A code outside the chart is refused and stays to be mended.
    list->setEditText("6099");
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(port_.messages, std::vector<std::string>{"„6099“ не е от списъка. Изберете стойност от списъка."});
    ASSERT_EQ(accounts->CellEditor(), list);
    list->setEditText("6011");
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(accounts->EditorOpen());
    EXPECT_EQ(port_.messages.size(), 1u);
    EXPECT_EQ(module_.RowData().ibdsSmetki().FieldByName("SM_ID").AsString(), "7");
    dialog.Save();
  });
  EXPECT_EQ(Scalar("select sm_id from smetki"), "7");
  window.close();
}

// Escape takes back the cell, then the new row, then would close the
// dialog: with a name changed it asks first, as "Отказ" and the close box
// do, and "Не" keeps the dialog with its work; "Да" drops it all. Without
// a change the dialog closes at once. F9 starts the new row in its first
// column, whichever column the row before was left in.
TEST_F(SettingsWindowTest, LeavingWithChangesAsksFirstWhicheverWayTheDialogIsLeft) {
  Execute("insert into \"ROWS\" (row_id, row_number, row_name, profile_id) values (101, 1, 'А', " +
          profile_key_ + ")");
  Execute("update profile set profile_name = 'Старо'");
  module_.Transaction().CommitRetaining();
  module_.ReopenCurrentProfile();
  TFormMain& window = ShowWindow();
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    dialog.Pages()->setCurrentIndex(1);
    auto* name = dialog.findChild<QLineEdit*>("PROFILE_NAME");
    name->setText(name->text() + "X");
    dialog.Pages()->setCurrentIndex(0);

    TDBGridEh* rows = dialog.RowGrid();
    rows->Model().Synchronize();
    rows->setCurrentIndex(rows->Model().index(0, rows->Model().ColumnIndex("DEN_ADD_SMETKI")));
    dialog.findChild<QAction*>("acFukusRows")->trigger();  // F9
    ASSERT_EQ(module_.RowData().ibdsRows().State(), TDataSetState::dsInsert);
    EXPECT_EQ(rows->CurrentColumn()->FieldName(), "ROW_NUMBER");
    QTest::keyClick(rows, Qt::Key_Tab);
    EXPECT_EQ(rows->CurrentColumn()->FieldName(), "ROW_NAME");
    QTest::keyClick(rows, 'M');
    ASSERT_TRUE(rows->EditorOpen());

    port_.yes_no_answer = false;
    QTest::keyClick(rows->CellEditor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(rows->EditorOpen());
    EXPECT_EQ(module_.RowData().ibdsRows().State(), TDataSetState::dsInsert);
    QTest::keyClick(rows, Qt::Key_Escape);
    EXPECT_EQ(module_.RowData().ibdsRows().State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(port_.questions.empty());
    QTest::keyClick(rows, Qt::Key_Escape);
    EXPECT_EQ(port_.questions, std::vector<std::string>{kDiscardChangesQuestion});
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QToolBar*>("ToolWindow")->actions().at(1)->trigger();  // "Отказ"
    EXPECT_EQ(port_.questions.size(), 2u);
    EXPECT_TRUE(dialog.isVisible());
    port_.yes_no_answer = true;
    dialog.close();  // the window's close box
    EXPECT_EQ(port_.questions.size(), 3u);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(Scalar("select profile_name from profile"), "Старо");
  EXPECT_EQ(Scalar("select count(*) from \"ROWS\""), "1");
  EXPECT_TRUE(port_.messages.empty());

  port_.questions.clear();
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    QTest::keyClick(dialog.RowGrid(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_TRUE(port_.questions.empty());
  window.close();
}

// A code typed in part and the cell's list dropped down: the list opens on
// the first entry the part begins, and the line is not posted while the
// focus is in the list or in a box over the dialog. A part that is no code
// of the chart keeps the line from being posted when the focus moves on in
// the dialog; "Запис" drops the line once no account was chosen.
TEST_F(SettingsWindowTest, ALineWhoseAccountIsBeingChosenIsNotPosted) {
  Execute("insert into \"ROWS\" (row_id, row_number, row_name, profile_id) values (101, 1, 'А', " +
          profile_key_ + ")");
  Execute("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
          "values (7, '4011', 'Клас 4', 'KSDT')");
  Execute("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
          "values (8, '6011', 'Разходи за материали', 'KSDT')");
  module_.ReopenCurrentProfile();
  Reopen(module_.ReferenceData().ibdsSMETKOPLAN());
  TFormMain& window = ShowWindow();
  InDialog(window, [&](TProfileSettingsWidget& dialog) {
    TDBGridEh* accounts = dialog.AccountGrid();
    accounts->setFocus();
    Command(accounts, "Добавяне")->trigger();
    accounts->Model().Synchronize();
    EXPECT_EQ(accounts->CurrentColumn()->FieldName(), "SM_ID");
    QTest::keyClick(accounts, '6');
    auto* list = qobject_cast<QComboBox*>(accounts->CellEditor());
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list->lineEdit(), '0');
    list->showPopup();
    EXPECT_EQ(list->view()->currentIndex().row(), 1);  // 6011
    emit qApp->focusChanged(list->lineEdit(), list->view());
    QMessageBox box(&dialog);
    emit qApp->focusChanged(list->view(), &box);
    list->hidePopup();
    EXPECT_EQ(module_.RowData().ibdsSmetki().State(), TDataSetState::dsInsert);
    EXPECT_TRUE(port_.messages.empty());
    EXPECT_EQ(Scalar("select count(*) from smetki"), "0");

    // Into the paragraphs with the part still in the cell: it cannot be
    // stored (said once) and the line waits for it, unposted.
    emit qApp->focusChanged(list->lineEdit(), dialog.ParagraphGrid());
    EXPECT_EQ(port_.messages, std::vector<std::string>{"„60“ не е от списъка. Изберете стойност от списъка."});
    EXPECT_EQ(module_.RowData().ibdsSmetki().State(), TDataSetState::dsInsert);
    // The part taken back, "Запис" drops the line no account was chosen for.
    accounts->DropCellEditor();
    dialog.Save();
  });
  EXPECT_EQ(port_.messages.size(), 1u);
  EXPECT_EQ(Scalar("select count(*) from smetki"), "0");
  window.close();
}

}  // namespace
