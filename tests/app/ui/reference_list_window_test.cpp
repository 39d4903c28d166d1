// The chart-of-accounts editor ("Сметкоплан") on the screen (offscreen), as
// a person types into it: lines typed with Enter and Tab and posted with
// the toolbar, Escape taking back the cell, then the line, then asking
// before the editor drops the lines it holds.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QToolBar>

#include <functional>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/ports/read_data_port.h"
#include "app/parts/reference_data.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/desktop/startup.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/reconcile/qt_difference_dialogs.h"
#include "app/user/user_settings.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/codepage.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The editor's file chooser: every call is recorded and cancelled.
class TRecordingReadPort : public TReadDataPort {
 public:
  void BeginBusy() override {}
  void EndBusy() override {}
  void ShowProgress(const TProgressState&) override {}
  void HideProgress() override {}
  bool ChooseOpenFile(const std::string& filter, std::string&) override {
    choosers.push_back(filter);
    return false;
  }
  bool ChooseFolder(std::string&) override {
    choosers.emplace_back("<folder>");
    return false;
  }
  void OpenDocument(const std::string&) override {}

  std::vector<std::string> choosers;
};

class ReferenceListWindowTest : public TWindowTestBase {
 protected:
  void SetUp() override {
    TWindowTestBase::SetUp();
    ASSERT_EQ(RunStartup(module_, port_, {}, Store()), TStartupOutcome::kReady);
  }

  std::string Chart() {
    TFbStatement statement(module_.Transaction());
    statement.SetSQL("select sm_smetka, sm_smetka_name, sm_smetka_value_col from smetkoplan "
                     "order by sm_smetka");
    statement.ExecQuery();
    std::string lines;
    for (; !statement.Eof(); statement.Next()) {
      for (int field = 0; field < 3; ++field) {
        lines += AnsiToUtf8(statement.Field(field).AsString()) + (field < 2 ? "/" : ";");
      }
    }
    statement.Close();
    return lines;
  }

  // Opens the chart editor as the settings dialog does and runs `person` in
  // it once it shows; the editor must be closed by then. The editor's
  // answer: true for "Запис".
  bool InChart(const std::function<void(QDialog&)>& person,
               TReferenceList list = TReferenceList::kChartOfAccounts) {
    TQtDifferenceDialogs dialogs(port_, nullptr);
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ADD_FAILURE() << "the chart editor is not open";
        return;
      }
      ran = true;
      person(*dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the editor stayed open";
        dialog->done(QDialog::Rejected);
      }
    });
    const bool accepted =
        EditReferenceList(module_, dialogs, reading_, list);
    EXPECT_TRUE(ran);
    return accepted;
  }

  static TDBGridEh& Grid(QDialog& dialog) { return *dialog.findChild<TDBGridEh*>("Grid"); }
  static QAction* Tool(QDialog& dialog, const char* tip) {
    for (QToolBar* bar : dialog.findChildren<QToolBar*>()) {
      for (QAction* action : bar->actions()) {
        if (action->toolTip() == Text(tip)) return action;
      }
    }
    ADD_FAILURE() << "no tool " << tip;
    return nullptr;
  }
  static QPushButton* Button(QDialog& dialog, const char* caption) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == Text(caption)) return button;
    }
    return nullptr;
  }
  // A new line, its code cell current and the grid in the focus.
  static void NewLine(QDialog& dialog) {
    Tool(dialog, "Нов ред")->trigger();
    TDBGridEh& grid = Grid(dialog);
    grid.FocusFirstEditableCell();
  }
  // Keys typed as a person types them: the first opens the cell's editor.
  static void Type(TDBGridEh& grid, const QString& text) {
    for (QChar ch : text) {
      QWidget* target = grid.CellEditor() != nullptr ? grid.CellEditor() : &grid;
      QTest::keyClick(target, ch.toLatin1() != 0 ? ch.toLatin1() : 'x', Qt::NoModifier);
    }
  }
  static void Press(TDBGridEh& grid, Qt::Key key) {
    QWidget* target = grid.CellEditor() != nullptr ? grid.CellEditor() : &grid;
    QTest::keyClick(target, key);
    QApplication::processEvents();  // the editor closes queued
  }

  TPeriodChoosingPort port_;
  TRecordingReadPort reading_;
  TUserSettings settings_{Path("Mirol.xml")};
  TMainModule module_{port_, settings_, {"0001", "Тест", "", ""}};
};

// Typing a line with Enter, then one with Tab through the column's list,
// posting each with the toolbar: nothing fails, no file dialog opens, and
// "Запис" keeps both.
TEST_F(ReferenceListWindowTest, LinesTypedWithEnterAndTabPostAndAreKept) {
  const bool accepted = InChart([&](QDialog& dialog) {
    TDBGridEh& grid = Grid(dialog);
    NewLine(dialog);
    Type(grid, "6011");
    Press(grid, Qt::Key_Return);  // stored; on to the name
    EXPECT_FALSE(grid.EditorOpen());
    EXPECT_EQ(grid.CurrentColumn()->FieldName(), "SM_SMETKA_NAME");
    Type(grid, "R");
    Press(grid, Qt::Key_Return);
    Tool(dialog, "Запис на реда")->trigger();
    // Posting again with nothing being edited is no error.
    Tool(dialog, "Запис на реда")->trigger();

    NewLine(dialog);
    Type(grid, "2000");
    Press(grid, Qt::Key_Tab);  // on to the name, its editor open
    ASSERT_TRUE(grid.EditorOpen());
    Press(grid, Qt::Key_Tab);  // on to the column's list
    auto* list = qobject_cast<QComboBox*>(grid.CellEditor());
    ASSERT_NE(list, nullptr);
    list->setCurrentIndex(list->findText(Text("ОБ Дебит")));
    Press(grid, Qt::Key_Tab);  // past the last column: the line is posted
    Tool(dialog, "Запис на реда")->trigger();
    Button(dialog, "Запис")->click();
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(port_.messages, std::vector<std::string>{});
  EXPECT_EQ(reading_.choosers, std::vector<std::string>{});
  EXPECT_EQ(Chart(), "2000//OBDT;6011/R/KSDT;");
}

// The keys of the chart's lines: Insert adds a line as the toolbar does,
// Down on the last line stores it and adds the next, Down on a line added
// and left untouched drops it and adds none; every new line is typed from
// its code, whichever column the line before was left in.
TEST_F(ReferenceListWindowTest, InsertAndDownOnTheLastLineAddLinesFromTheirFirstCell) {
  const bool accepted = InChart([&](QDialog& dialog) {
    TDBGridEh& grid = Grid(dialog);
    TDataSet& chart = module_.ReferenceData().ibdsSMETKOPLAN();
    grid.setFocus();
    Press(grid, Qt::Key_Insert);
    ASSERT_EQ(chart.State(), TDataSetState::dsInsert);
    Type(grid, "6011");
    Press(grid, Qt::Key_Return);
    Type(grid, "A");
    Press(grid, Qt::Key_Return);  // left in the column's cell
    EXPECT_EQ(grid.CurrentColumn()->FieldName(), "SM_SMETKA_VALUE_COL");
    Press(grid, Qt::Key_Down);
    EXPECT_EQ(chart.State(), TDataSetState::dsInsert);
    EXPECT_EQ(grid.CurrentColumn()->FieldName(), "SM_SMETKA");
    Type(grid, "6012");
    Press(grid, Qt::Key_Return);
    Type(grid, "B");
    Press(grid, Qt::Key_Return);
    Press(grid, Qt::Key_Down);
    EXPECT_EQ(chart.State(), TDataSetState::dsInsert);
    Press(grid, Qt::Key_Down);  // the untouched line goes, no other comes
    EXPECT_EQ(chart.State(), TDataSetState::dsBrowse);
    Button(dialog, "Запис")->click();
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(port_.messages, std::vector<std::string>{});
  EXPECT_EQ(Chart(), "6011/A/KSDT;6012/B/KSDT;");
}

// A cell typed and then dropped with Escape leaves the line; the next Escape
// drops the line; the next asks before the editor throws away what it
// holds, and "Не" there keeps the editor open.
TEST_F(ReferenceListWindowTest, EscapeDropsTheCellThenTheLineThenAsksBeforeLeaving) {
  std::string question;
  const bool accepted = InChart([&](QDialog& dialog) {
    TDBGridEh& grid = Grid(dialog);
    TDataSet& chart = module_.ReferenceData().ibdsSMETKOPLAN();
    NewLine(dialog);
    Type(grid, "6011");
    Tool(dialog, "Запис на реда")->trigger();  // the open cell is stored first
    EXPECT_EQ(chart.State(), TDataSetState::dsBrowse);

    NewLine(dialog);
    Type(grid, "7");
    ASSERT_TRUE(grid.EditorOpen());
    Press(grid, Qt::Key_Escape);
    EXPECT_FALSE(grid.EditorOpen());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(chart.State(), TDataSetState::dsInsert);  // only the cell went
    Press(grid, Qt::Key_Escape);
    EXPECT_EQ(chart.State(), TDataSetState::dsBrowse);  // then the line
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(port_.messages.empty());

    port_.yes_no_answer = false;
    Press(grid, Qt::Key_Escape);
    ASSERT_EQ(port_.questions.size(), 1u);
    question = port_.questions[0];
    EXPECT_TRUE(dialog.isVisible());
    port_.yes_no_answer = true;
    Press(grid, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(question, kDiscardChangesQuestion);
  EXPECT_TRUE(port_.messages.empty());
  EXPECT_EQ(Chart(), "");
}

// Nothing typed: Escape closes the editor without a question.
TEST_F(ReferenceListWindowTest, EscapeWithNothingTypedClosesWithoutAsking) {
  const bool accepted = InChart([&](QDialog& dialog) {
    Grid(dialog).setFocus();
    Press(Grid(dialog), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(port_.messages.empty());
}

// The code column's title, "Сметка" or "Шифър", was cut by the sort arrow
// beside it: the column leaves the arrow its room and the title whole.
TEST_F(ReferenceListWindowTest, TheSortedCodeTitleShowsWholeBesideItsArrow) {
  for (const auto& [list, title] : {std::pair{TReferenceList::kChartOfAccounts, "Сметка"},
                                    std::pair{TReferenceList::kParagraphList, "Шифър"}}) {
    SCOPED_TRACE(title);
    InChart(
        [&, title = title](QDialog& dialog) {
          TDBGridEh& grid = Grid(dialog);
          QHeaderView* header = grid.horizontalHeader();
          ASSERT_TRUE(header->isSortIndicatorShown());
          ASSERT_EQ(header->sortIndicatorSection(), 0);
          EXPECT_EQ(header->model()->headerData(0, Qt::Horizontal).toString(), Text(title));
          QStyleOptionHeader option;
          option.initFrom(header);
          option.rect = QRect(0, 0, header->sectionSize(0), header->height());
          option.orientation = Qt::Horizontal;
          option.state |= QStyle::State_Horizontal;
          option.sortIndicator = QStyleOptionHeader::SortDown;
          const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
          EXPECT_GE(label.width(), header->fontMetrics().horizontalAdvance(Text(title)))
              << "column " << header->sectionSize(0) << " px";
          dialog.done(QDialog::Rejected);
        },
        list);
  }
}

}  // namespace
