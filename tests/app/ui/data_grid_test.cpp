// The data grid offscreen: a row grid with two-level titles and footer sums,
// the edit-permission hook refusing and allowing edits, the selection and
// the data set moving together, Escape, typed-ahead search, and the layout
// persistence.
#include "app/ui/grid/data_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/grid/grid_footer.h"
#include "app/ui/grid/grid_header.h"
#include "app/ui/grid/grid_persistence.h"
#include "app/ui/grid/grid_storage.h"
#include "platform/text/codepage.h"
#include "platform/data/column_filter.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/text/text_format.h"
#include "support/grid_memory_dataset.h"
#include "support/grid_test_app.h"

namespace {

constexpr const char* kAmountFormat = "### ### ##0.00";

std::string A(const char* utf8) { return Utf8ToAnsi(utf8); }

// A storage kept in a map, as a form storage would keep it.
class TMapStorage : public TGridStorage {
 public:
  std::string ReadString(std::string_view path, std::string_view default_value) override {
    auto found = values.find(std::string(path));
    return found != values.end() ? found->second : std::string(default_value);
  }
  void WriteString(std::string_view path, std::string_view value) override {
    values[std::string(path)] = std::string(value);
  }
  std::map<std::string, std::string> values;
};

// The main window's row grid over a few rows: number, two sums under the
// band "СУМИ", a difference, each amount with a footer sum.
class DataGridTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AcquireGridTestApp(); }
  static void TearDownTestSuite() { ReleaseGridTestApp(); }

  void SetUp() override {
    ds_.FieldDefs().Add("ROW_NUMBER", TFieldType::ftInteger);
    ds_.FieldDefs().Add("ROW_NAME", TFieldType::ftString, 50);
    ds_.FieldDefs().Add("SUM_PAR", TFieldType::ftBCD, 2);
    ds_.FieldDefs().Add("SUM_SMETKA", TFieldType::ftBCD, 2);
    ds_.CreateField("ROW_NUMBER", TFieldType::ftInteger).SetDisplayLabel(A("РЕД №"));
    ds_.CreateField("ROW_NAME", TFieldType::ftString, 50).SetDisplayLabel(A("Наименование"));
    ds_.CreateField("SUM_PAR", TFieldType::ftBCD, 2).SetDisplayLabel(A("СУМИ|Параграфи"));
    ds_.CreateField("SUM_SMETKA", TFieldType::ftBCD, 2).SetDisplayLabel(A("СУМИ|Сметки"));
    ds_.Open();
    ds_.AppendRecord({1, A("Абв"), TCurrency::FromRaw(1000000), TCurrency::FromRaw(600000)});
    ds_.AppendRecord({2, A("Абг"), TCurrency::FromRaw(2500000), TCurrency::FromRaw(2500000)});
    ds_.AppendRecord({3, A("Вход"), TCurrency::FromRaw(123456700), TCurrency::FromRaw(0)});
    ds_.First();
    source_.SetDataSet(&ds_);

    grid_ = std::make_unique<TDBGridEh>();
    grid_->setObjectName("DBGridRows");
    grid_->resize(500, 300);
    grid_->SetErrorHandler([this](const std::exception& error) { errors_.push_back(error.what()); });
    TColumnEh& number = grid_->AddColumn("ROW_NUMBER");
    number.Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
    grid_->AddColumn("ROW_NAME").SetWidth(120);
    for (const char* name : {"SUM_PAR", "SUM_SMETKA"}) {
      TColumnEh& column = grid_->AddColumn(name);
      column.SetDisplayFormat(kAmountFormat);
      column.SetReadOnly(true);
      column.Footers(0).ValueType = TFooterValueType::fvtSum;
    }
    grid_->Column(2).SetColor(QColor(242, 249, 255));
    grid_->SetFooterRowCount(1);
    grid_->ColumnsChanged();
    grid_->SetDataSource(&source_);
    grid_->Model().Synchronize();
    grid_->show();
    QApplication::processEvents();
  }

  void TearDown() override { grid_.reset(); }

  TGridHeader& Header() const { return static_cast<TGridHeader&>(*grid_->horizontalHeader()); }
  QWidget* Footer() const { return grid_->findChild<TGridFooter*>(); }
  void Select(int row, int column) { grid_->setCurrentIndex(grid_->Model().index(row, column)); }
  // Column 4: the row number chosen from `picks`, stored as "1", "2", "3".
  TColumnEh& AddChoiceColumn(std::vector<std::string> picks) {
    TColumnEh& choice = grid_->AddColumn("ROW_NUMBER");
    choice.SetKeyList({"1", "2", "3"});
    choice.SetPickList(std::move(picks));
    return choice;
  }
  // The columns as set, over the data.
  void ApplyColumns() {
    grid_->ColumnsChanged();
    grid_->Model().Synchronize();
  }
  // Types each character into the open editor, or the grid when none is open.
  void Type(const QString& text) {
    for (QChar ch : text) {
      QWidget* target = Editor() != nullptr ? static_cast<QWidget*>(Editor()) : grid_.get();
      int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : 0;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(target, &release);
    }
  }
  QLineEdit* Editor() const { return qobject_cast<QLineEdit*>(grid_->CellEditor()); }
  bool Editing() const { return grid_->EditorOpen(); }

  TGridMemoryDataSet ds_;
  TDataSource source_;
  std::unique_ptr<TDBGridEh> grid_;
  std::vector<std::string> errors_;
};

TEST_F(DataGridTest, ShowsTwoLevelTitlesOverTheirColumns) {
  EXPECT_TRUE(Header().HasBands());
  EXPECT_EQ(Header().Band(2), QString::fromUtf8("СУМИ"));
  EXPECT_EQ(Header().Band(1), "");
  // The band spans both sum columns, and each keeps its own title.
  EXPECT_EQ(Header().BandSpan(2), std::make_pair(2, 3));
  EXPECT_EQ(Header().BandSpan(3), std::make_pair(2, 3));
  EXPECT_EQ(Header().BandSpan(1), std::make_pair(1, 1));
  EXPECT_EQ(grid_->Model().headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Сметки"));
  // Two levels: the header is twice as high as one line of titles.
  grid_->Column(2).SetTitleCaption("Параграфи");
  grid_->Column(3).SetTitleCaption("Сметки");
  grid_->ColumnsChanged();
  int one_level = static_cast<QHeaderView&>(Header()).sizeHint().height();
  grid_->Column(2).SetTitleCaption("");
  grid_->Column(3).SetTitleCaption("");
  grid_->ColumnsChanged();
  EXPECT_EQ(static_cast<QHeaderView&>(Header()).sizeHint().height(), 2 * one_level);
  // Moving a column away splits the band.
  Header().moveSection(3, 0);
  EXPECT_EQ(Header().BandSpan(2), std::make_pair(3, 3));
  EXPECT_FALSE(grid_->grab().isNull());
}

TEST_F(DataGridTest, ShowsTheFooterSumUnderTheCells) {
  QWidget* footer = Footer();
  ASSERT_NE(footer, nullptr);
  EXPECT_TRUE(footer->isVisible());
  QRect cells = grid_->viewport()->geometry();
  EXPECT_EQ(footer->geometry().top(), cells.bottom() + 1);
  EXPECT_EQ(grid_->Model().FooterText(0, 0), QString::fromUtf8("Общо:"));
  EXPECT_EQ(grid_->Model().FooterText(0, 2).toStdString(),
            AnsiToUtf8(FormatFloat(kAmountFormat, 12695.67)));
  EXPECT_EQ(grid_->Model().FooterText(0, 3).toStdString(),
            AnsiToUtf8(FormatFloat(kAmountFormat, 310.0)));
  EXPECT_FALSE(footer->grab().isNull());
  // A posted change reaches the footer.
  ds_.Edit();
  ds_.FieldByName("SUM_SMETKA").SetAsString("10");
  ds_.Post();
  EXPECT_EQ(grid_->Model().FooterText(0, 3).toStdString(),
            AnsiToUtf8(FormatFloat(kAmountFormat, 260.0)));
}

// Regression: amounts showed through a double, so from 2^46 up a cell or a
// total was a cent off.
TEST_F(DataGridTest, LargeAmountsShowEveryCentInTheCellsAndTheFooter) {
  ds_.AppendRecord({4, A("Голям"), TCurrency::FromRaw(999999999999999900), TCurrency::FromRaw(0)});
  grid_->Model().Synchronize();
  // The format's blanks stand where it writes them: the digits before its
  // first group run together.
  EXPECT_EQ(grid_->Model().data(grid_->Model().index(3, 2)).toString().toStdString(), "99999999 999 999,99");
  // By hand: 100 + 250 + 12 345,67 + 99 999 999 999 999,99 = 100 000 000 012 695,66.
  EXPECT_EQ(grid_->Model().FooterText(0, 2).toStdString(), "100000000 012 695,66");
}

TEST_F(DataGridTest, TheLastRowScrollsIntoViewAboveTheFooter) {
  for (int i = 4; i <= 60; ++i) ds_.AppendRecord({i, "x", TCurrency(1), TCurrency(1)});
  grid_->Model().Synchronize();
  QApplication::processEvents();
  grid_->scrollToBottom();
  QRect last = grid_->visualRect(grid_->Model().index(grid_->Model().rowCount() - 1, 0));
  EXPECT_LE(last.bottom(), grid_->viewport()->height());
  EXPECT_GE(last.top(), 0);
  EXPECT_EQ(grid_->viewport()->geometry().bottom() + 1, Footer()->geometry().top());
}

// Counts what the grid and its parts are sent. Past kLimit it swallows
// everything, so a grid that lays itself out without end fails the test
// instead of hanging it.
class TEventBudget : public QObject {
 public:
  static constexpr int kLimit = 5000;
  bool eventFilter(QObject*, QEvent*) override { return ++events > kLimit; }
  int events = 0;
};

// The grid froze for good once it got short: placing the footer changed the
// viewport's margins and the scroll range, the scroll bars showed or hid,
// and each asked for another geometry pass through the event loop.
TEST_F(DataGridTest, AGridWithFootersShrunkToAFewPixelsAndBackStaysResponsive) {
  grid_->SetFooterRowCount(2);
  grid_->Column(1).Footers(1) = {TFooterValueType::fvtStaticText, "Добавени:", "", ""};
  grid_->ColumnsChanged();
  for (int row_count : {3, 40}) {
    while (ds_.RowCount() < row_count) ds_.AppendRecord({ds_.RowCount() + 1, "x", TCurrency(1), TCurrency(1)});
    grid_->Model().Synchronize();
    TEventBudget budget;
    std::vector<QObject*> watched = {grid_.get(), grid_->viewport(), Footer(),
                                     grid_->verticalScrollBar(), grid_->horizontalScrollBar()};
    for (QObject* object : watched) object->installEventFilter(&budget);
    std::vector<int> heights;
    for (int height = 160; height >= 0; height -= 1) heights.push_back(height);
    for (int height = 0; height <= 160; height += 7) heights.push_back(height);
    for (int width : {500, 260}) {
      for (int height : heights) {
        SCOPED_TRACE(testing::Message() << row_count << " rows, " << width << "x" << height);
        budget.events = 0;
        grid_->resize(width, height);
        bool timer_ran = false;
        QTimer::singleShot(0, [&timer_ran] { timer_ran = true; });
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
        ASSERT_TRUE(timer_ran);
        ASSERT_LE(budget.events, TEventBudget::kLimit);
        // Settled: nothing more comes for the grid.
        budget.events = 0;
        QApplication::processEvents();
        EXPECT_EQ(budget.events, 0);
        // The footer keeps both its rows right under the cells.
        EXPECT_TRUE(Footer()->isVisible());
        EXPECT_EQ(Footer()->geometry().top(), grid_->viewport()->geometry().bottom() + 1);
        EXPECT_EQ(Footer()->height(), 2 * static_cast<TGridFooter*>(Footer())->RowHeight());
      }
    }
    for (QObject* object : watched) object->removeEventFilter(&budget);
  }
  grid_->resize(500, 300);
  QApplication::processEvents();
  grid_->scrollToBottom();
  QRect last = grid_->visualRect(grid_->Model().index(grid_->Model().rowCount() - 1, 0));
  EXPECT_LE(last.bottom(), grid_->viewport()->height());
  EXPECT_GE(last.top(), 0);
}

// Footer captions and sums were cut ("Доба...", "123 462 227,..."): a
// column nobody sized fits its title and its footers in bold.
TEST_F(DataGridTest, AColumnNobodySizedFitsItsTitleAndFooters) {
  grid_->SetFooterRowCount(2);
  grid_->Column(0).Footers(1) = {TFooterValueType::fvtStaticText, "Добавени към реда:", "", ""};
  grid_->ColumnsChanged();
  QFont bold = grid_->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  EXPECT_GT(Header().sectionSize(0), metrics.horizontalAdvance(QString::fromUtf8("Добавени към реда:")));
  EXPECT_GT(Header().sectionSize(2), metrics.horizontalAdvance(QString::fromUtf8("999 999 999,99")));
  // A width someone set stays as set.
  EXPECT_EQ(Header().sectionSize(1), 120);
}

TEST_F(DataGridTest, ARefusingHookKeepsTheEditorHiddenAndTheFieldUnchanged) {
  grid_->OnCanEdit = [](TDBGridEh&, TColumnEh& column, bool& can_edit) {
    if (column.FieldName() == "ROW_NAME") can_edit = false;
  };
  Select(1, 1);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  EXPECT_FALSE(Editing());
  Type("Z");
  EXPECT_FALSE(Editing());
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), A("Абг"));
  EXPECT_TRUE(grid_->Model().setData(grid_->Model().index(1, 1), "Z") == false);
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), A("Абг"));
  // The other columns edit as before.
  Select(1, 0);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  EXPECT_TRUE(Editing());
}

TEST_F(DataGridTest, WithoutAHookTypingEditsTheCellThroughTheDataSet) {
  Select(1, 1);
  Type("Y");
  ASSERT_TRUE(Editing());
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);  // the first change put it in edit mode
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->text(), "Y");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();  // the delegate closes its editor queued
  EXPECT_FALSE(Editing());
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), "Y");
  // Moving to another row posts it.
  Select(2, 1);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 3);
  grid_->Model().Synchronize();
  EXPECT_EQ(grid_->Model().CellText(1, 1), "Y");
}

TEST_F(DataGridTest, AHookRefusingTheFirstChangeClosesTheEditor) {
  int asked = 0;
  grid_->OnCanEdit = [&asked](TDBGridEh&, TColumnEh&, bool& can_edit) {
    // Showing the editor is allowed; changing the field is not.
    if (++asked > 1) can_edit = false;
  };
  Select(0, 1);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  ASSERT_TRUE(Editing());
  Type("Q");
  QApplication::processEvents();
  EXPECT_FALSE(Editing());
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), A("Абв"));
}

TEST_F(DataGridTest, AChoiceListEditorStoresTheKeyOrATypedValue) {
  AddChoiceColumn({"Едно", "Две", "Три"});
  ApplyColumns();
  EXPECT_EQ(grid_->Model().CellText(2, 4), QString::fromUtf8("Три"));
  Select(0, 4);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  auto* combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), QString::fromUtf8("Едно"));
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);  // filling the editor changes nothing
  combo->setCurrentIndex(1);
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  Select(0, 0);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 2);
  // A value outside the list is stored as typed.
  Select(1, 4);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  combo->setEditText("5");
  Select(1, 0);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 5);
}

TEST_F(DataGridTest, ReadOnlyColumnsAreNotEdited) {
  Select(0, 2);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  EXPECT_FALSE(Editing());
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
}

TEST_F(DataGridTest, TheSelectionAndTheDataSetMoveTogether) {
  Select(2, 0);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 3);
  ds_.First();
  EXPECT_EQ(grid_->currentIndex().row(), 0);
  QTest::keyClick(grid_.get(), Qt::Key_Down);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 2);
}

TEST_F(DataGridTest, AFailedPostKeepsTheSelectionOnTheEditedRow) {
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").SetAsString("x");
  ds_.FailNextPost("violation of PRIMARY or UNIQUE KEY");
  Select(2, 0);
  QApplication::processEvents();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(grid_->currentIndex().row(), 0);
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
}

TEST_F(DataGridTest, ClickingASortableTitleSortsAndTurnsTheOrder) {
  auto click_title = [this](int column) {
    QRect section(Header().sectionViewportPosition(column), 0, Header().sectionSize(column),
                  Header().height());
    QTest::mouseClick(Header().viewport(), Qt::LeftButton, Qt::NoModifier, section.center());
  };
  click_title(1);
  EXPECT_EQ(grid_->Model().SortColumn(), -1);  // titles do not sort by default
  grid_->SetSortableTitles(true);
  click_title(1);
  EXPECT_EQ(grid_->Model().SortColumn(), 1);
  EXPECT_EQ(grid_->Model().CellText(0, 1), QString::fromUtf8("Абв"));
  EXPECT_TRUE(Header().isSortIndicatorShown());
  click_title(1);
  EXPECT_EQ(grid_->Model().SortOrder(), TColumnSortOrder::soDescending);
  EXPECT_EQ(grid_->Model().CellText(0, 1), QString::fromUtf8("Вход"));
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 1);  // the record stays
  EXPECT_EQ(grid_->currentIndex().row(), 2);
  grid_->Column(0).SetTitleButton(false);
  click_title(0);
  EXPECT_EQ(grid_->Model().SortColumn(), 1);
  grid_->SortBy(0, TColumnSortOrder::soNone);
  EXPECT_FALSE(Header().isSortIndicatorShown());
  EXPECT_EQ(grid_->Model().CellText(0, 1), QString::fromUtf8("Абв"));
}

TEST_F(DataGridTest, EscapeCancelsAPendingEdit) {
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").SetAsString("x");
  QTest::keyClick(grid_.get(), Qt::Key_Escape);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), A("Абв"));
}

// In a dialog Enter belongs to the grid: typed into a cell it stores the
// cell and moves on, and on a cell it moves on; the dialog's default button
// (which opened a file dialog over the typing) is never pressed.
TEST_F(DataGridTest, EnterInADialogsGridStoresTheCellAndNeverPressesTheDefaultButton) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* grid = new TDBGridEh(&dialog);
  grid->SetErrorHandler([this](const std::exception& error) { errors_.push_back(error.what()); });
  grid->AddColumn("ROW_NUMBER");
  grid->AddColumn("ROW_NAME");
  grid->ColumnsChanged();
  grid->SetDataSource(&source_);
  layout->addWidget(grid);
  auto* load = new QPushButton(QString::fromUtf8("Зареди"), &dialog);
  load->setDefault(true);
  layout->addWidget(load);
  int pressed = 0;
  QObject::connect(load, &QPushButton::clicked, [&pressed] { ++pressed; });
  dialog.show();
  grid->Model().Synchronize();
  grid->setCurrentIndex(grid->Model().index(1, 1));
  QTest::keyClick(grid, Qt::Key_F2);
  ASSERT_TRUE(grid->EditorOpen());
  auto* editor = qobject_cast<QLineEdit*>(grid->CellEditor());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Novo");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(pressed, 0);
  EXPECT_FALSE(grid->EditorOpen());
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(2, 0));  // the next cell
  grid->Model().Synchronize();
  EXPECT_EQ(grid->Model().CellText(1, 1), "Novo");
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);  // leaving the record posted it
  // On a cell without an editor Enter moves on as well.
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(2, 1));
  EXPECT_TRUE(errors_.empty());
  // A read-only grid leaves Enter to the dialog, where it confirms a choice.
  grid->SetReadOnly(true);
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(pressed, 1);
}

TEST_F(DataGridTest, EnterAsTabMovesToTheNextColumn) {
  grid_->SetEnterAsTab(true);
  Select(0, 0);
  QTest::keyClick(grid_.get(), Qt::Key_Return);
  EXPECT_EQ(grid_->currentIndex().column(), 1);
}

// ---- Typed-ahead search -----------------------------------------------------------

class DataGridSearchTest : public DataGridTest {
 protected:
  void SetUp() override {
    DataGridTest::SetUp();
    grid_->SetReadOnly(true);
    Select(0, 1);
  }
};

TEST_F(DataGridSearchTest, KeepsTheFoundCellsLettersForTheTypedOnes) {
  // Case-insensitive from the beginning: "аб" over "Абв" keeps "Аб".
  Type(QString::fromUtf8("аб"));
  EXPECT_EQ(grid_->SearchText(), QString::fromUtf8("Аб"));
  EXPECT_EQ(grid_->currentIndex().row(), 0);
  Type(QString::fromUtf8("г"));
  EXPECT_EQ(grid_->SearchText(), QString::fromUtf8("Абг"));
  EXPECT_EQ(grid_->currentIndex().row(), 1);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 2);
  // Not found: the previous text stays and so does the row.
  Type("q");
  EXPECT_EQ(grid_->SearchText(), QString::fromUtf8("Абг"));
  EXPECT_EQ(grid_->currentIndex().row(), 1);
  EXPECT_EQ(grid_->SearchHighlightStart(grid_->currentIndex()), 0);
  QTest::keyClick(grid_.get(), Qt::Key_Escape);
  EXPECT_EQ(grid_->SearchText(), "");
}

TEST_F(DataGridSearchTest, CaseCountsWithoutTheCaseInsensitiveOption) {
  grid_->SearchOptions().SetLocateTextOptionsEh({});
  Type(QString::fromUtf8("аб"));
  EXPECT_EQ(grid_->SearchText(), "");
  Type(QString::fromUtf8("А"));
  EXPECT_EQ(grid_->SearchText(), QString::fromUtf8("А"));
}

TEST_F(DataGridSearchTest, AnyPartFindsInsideAndHighlightsThere) {
  grid_->SearchOptions().SetLocateTextMatchingEh(TLocateTextMatchingEh::ltmAnyPartEh);
  Type(QString::fromUtf8("ХО"));
  EXPECT_EQ(grid_->currentIndex().row(), 2);
  EXPECT_EQ(grid_->SearchText(), QString::fromUtf8("хо"));
  EXPECT_EQ(grid_->SearchHighlightStart(grid_->currentIndex()), 1);
  EXPECT_EQ(grid_->SearchHighlightStart(grid_->Model().index(0, 1)), -1);
  EXPECT_FALSE(grid_->grab().isNull());
}

TEST_F(DataGridSearchTest, AllFieldsSearchesEveryShownColumn) {
  Type("3");
  EXPECT_EQ(grid_->SearchText(), "");
  grid_->SearchOptions().SetLocateTextOptionsEh(
      {TLocateTextOptionEh::ltoAllFieldsEh, TLocateTextOptionEh::ltoCaseInsensitiveEh});
  Type("3");
  EXPECT_EQ(grid_->currentIndex(), grid_->Model().index(2, 0));
}

TEST_F(DataGridSearchTest, TheSearchEndsAfterAPause) {
  Type(QString::fromUtf8("а"));
  ASSERT_FALSE(grid_->SearchText().isEmpty());
  QTest::qWait(TDBGridEh::kSearchTimeoutMs + 200);
  EXPECT_EQ(grid_->SearchText(), "");
}

TEST_F(DataGridSearchTest, AnEditableCellTakesTheKeyInsteadOfTheSearch) {
  grid_->SetReadOnly(false);
  Type("z");
  EXPECT_TRUE(Editing());
  EXPECT_EQ(grid_->SearchText(), "");
}

// ---- Members of the grid and layout persistence ----------------------------------------

TEST_F(DataGridTest, NewGridsHaveTheDocumentedDefaults) {
  TDBGridEh grid;
  EXPECT_TRUE(grid.ColoredCells());
  EXPECT_FALSE(grid.ColoredRows());
  EXPECT_FALSE(static_cast<bool>(grid.OnCanEdit));
  EXPECT_EQ(grid.SearchOptions().LocateTextMatchingEh(), TLocateTextMatchingEh::ltmFromBegingEh);
  EXPECT_TRUE(grid.SearchOptions().LocateTextOptionsEh() ==
              TLocateTextOptionsEh{TLocateTextOptionEh::ltoCaseInsensitiveEh});
  const TGridPersistence& persistence = grid.Persistence();
  EXPECT_EQ(persistence.SavePath(), "%Name%\\");
  EXPECT_FALSE(persistence.Active());
  EXPECT_TRUE(persistence.UseDefault());
  EXPECT_TRUE(persistence.FilterAvaible());
  EXPECT_TRUE(persistence.AutoLoadCommon());
  EXPECT_TRUE(persistence.AutoLoadColumns());
  EXPECT_TRUE(persistence.AutoLoad());
  EXPECT_EQ(persistence.Storage(), nullptr);
}

TEST_F(DataGridTest, SavePathIsTrimmedAndEndsWithABackslash) {
  struct TCase {
    const char* given;
    const char* kept;
  };
  const TCase cases[] = {
      {"  Rows  ", "Rows\\"}, {"Rows\\", "Rows\\"}, {"", ""}, {"   ", ""}, {"A\\B", "A\\B\\"}};
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.given);
    grid_->Persistence().SetSavePath(test_case.given);
    EXPECT_EQ(grid_->Persistence().SavePath(), test_case.kept);
  }
}

TEST_F(DataGridTest, ExpandSavePathPutsTheGridsName) {
  EXPECT_EQ(grid_->Persistence().ExpandSavePath(), "DBGridRows\\");
  grid_->Persistence().SetSavePath("Main\\%Name%");
  EXPECT_EQ(grid_->Persistence().ExpandSavePath(), "Main\\DBGridRows\\");
  grid_->setObjectName("");
  EXPECT_EQ(grid_->Persistence().ExpandSavePath(), "Main\\%Name%\\");
}

TEST_F(DataGridTest, SavingAndLoadingRestoresTheLayout) {
  TMapStorage storage;
  grid_->Persistence().SetStorage(&storage);
  grid_->SetColoredCells(false);
  grid_->SetColoredRows(true);
  grid_->Column(1).SetWidth(77);
  grid_->ColumnsChanged();
  grid_->SearchOptions().SetLocateTextMatchingEh(TLocateTextMatchingEh::ltmAnyPartEh);
  int saves = 0;
  grid_->Persistence().OnSave = [&saves](TGridPersistence&) { ++saves; };
  grid_->Persistence().StorageSaving();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(storage.values.at("DBGridRows\\ColoredCells"), "False");
  EXPECT_EQ(storage.values.at("DBGridRows\\Columns\\Column_1.Width"), "77");
  EXPECT_EQ(storage.values.count("DBGridRows\\Columns\\Column_1.Title"), 0u);  // the field's label
  EXPECT_EQ(storage.values.count("DBGridRows\\Columns\\Column_1.Color"), 0u);  // the grid's colour
  EXPECT_EQ(storage.values.at("DBGridRows\\Columns\\Column_2.Color"), "#f2f9ff");

  grid_->SetColoredCells(true);
  grid_->SetColoredRows(false);
  grid_->Column(1).SetWidth(200);
  grid_->ColumnsChanged();
  grid_->SearchOptions().SetLocateTextMatchingEh(TLocateTextMatchingEh::ltmWholeEh);
  grid_->Persistence().StorageLoading();
  EXPECT_FALSE(grid_->ColoredCells());
  EXPECT_TRUE(grid_->ColoredRows());
  EXPECT_EQ(grid_->horizontalHeader()->sectionSize(1), 77);
  EXPECT_EQ(grid_->SearchOptions().LocateTextMatchingEh(), TLocateTextMatchingEh::ltmAnyPartEh);
  EXPECT_FALSE(grid_->EnterAsTab());
  // A layout saved without it turns Enter-as-Tab on.
  storage.values.erase("DBGridRows\\EnterAsTab");
  grid_->Persistence().StorageLoading();
  EXPECT_TRUE(grid_->EnterAsTab());
}

TEST_F(DataGridTest, AnEmptySavePathSavesAndLoadsNothing) {
  TMapStorage storage;
  grid_->Persistence().SetStorage(&storage);
  grid_->Persistence().SetSavePath("");
  grid_->Persistence().StorageSaving();
  EXPECT_TRUE(storage.values.empty());
  storage.values["ColoredCells"] = "False";
  storage.values["UseDefault"] = "True";
  grid_->Persistence().StorageLoading();
  EXPECT_TRUE(grid_->ColoredCells());
}

TEST_F(DataGridTest, WithoutStorageNothingIsSavedOrLoaded) {
  int saves = 0;
  grid_->Persistence().OnSave = [&saves](TGridPersistence&) { ++saves; };
  grid_->Persistence().StorageSaving();
  grid_->Persistence().LoadSettings({TGridPersistencePart::gppCommon});
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(grid_->ColoredCells());
}

TEST_F(DataGridTest, AutoLoadOffOnlyFiresTheEvents) {
  TMapStorage storage;
  grid_->Persistence().SetStorage(&storage);
  grid_->Persistence().SetAutoLoad(false);
  int loads = 0;
  grid_->Persistence().OnLoad = [&loads](TGridPersistence&) { ++loads; };
  grid_->Persistence().StorageSaving();
  EXPECT_TRUE(storage.values.empty());
  storage.values["DBGridRows\\ColoredCells"] = "False";
  grid_->Persistence().StorageLoading();
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(grid_->ColoredCells());
}

TEST_F(DataGridTest, CommonSettingsLoadOnlyWithUseDefault) {
  TMapStorage storage;
  grid_->Persistence().SetStorage(&storage);
  storage.values["DBGridRows\\UseDefault"] = "False";
  storage.values["DBGridRows\\ColoredCells"] = "False";
  grid_->Persistence().StorageLoading();
  EXPECT_TRUE(grid_->ColoredCells());
  EXPECT_FALSE(grid_->Persistence().UseDefault());
}

TEST_F(DataGridTest, TheFilterRowShowsOnlyWhenAllowed) {
  TMapStorage storage;
  grid_->Persistence().SetStorage(&storage);
  storage.values["DBGridRows\\ShowFilter"] = "True";
  grid_->Persistence().StorageLoading();
  EXPECT_TRUE(grid_->ShowFilter());
  // UseDefault must be true to load at all, so FilterAvaible cannot veto it.
  grid_->Persistence().SetFilterAvaible(false);
  grid_->SetShowFilter(false);
  grid_->Persistence().StorageLoading();
  EXPECT_TRUE(grid_->ShowFilter());
}

TEST_F(DataGridTest, AFilterRowOverADataSetThatCannotFilterLeavesItAsItWas) {
  grid_->SetShowFilter(true);
  Header().SetFilterText(1, "Абв");
  grid_->ApplyFilter();
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(grid_->Model().rowCount(), 3);
  EXPECT_EQ(ds_.RecordCount(), 3);
}

TEST_F(DataGridTest, AssigningPersistenceCopiesSettingsButNotTheStorage) {
  TMapStorage storage;
  TDBGridEh other;
  other.Persistence().SetSavePath("Other");
  other.Persistence().SetActive(true);
  other.Persistence().SetUseDefault(false);
  other.Persistence().SetFilterAvaible(false);
  other.Persistence().SetAutoLoadCommon(false);
  other.Persistence().SetAutoLoadColumns(false);
  other.Persistence().SetAutoLoad(false);
  other.Persistence().SetStorage(&storage);
  grid_->SetPersistence(other.Persistence());
  const TGridPersistence& copy = grid_->Persistence();
  EXPECT_EQ(copy.SavePath(), "Other\\");
  EXPECT_TRUE(copy.Active());
  EXPECT_FALSE(copy.UseDefault());
  EXPECT_FALSE(copy.FilterAvaible());
  EXPECT_FALSE(copy.AutoLoadCommon());
  EXPECT_FALSE(copy.AutoLoadColumns());
  EXPECT_FALSE(copy.AutoLoad());
  EXPECT_EQ(copy.Storage(), nullptr);
  EXPECT_THROW(grid_->Persistence().Assign(grid_->SearchOptions()), EConvertError);
}

TEST_F(DataGridTest, ColouredFlagsRepaintButDoNotChangeTheDrawing) {
  QImage before = grid_->grab().toImage();
  grid_->SetColoredCells(false);
  grid_->SetColoredRows(true);
  QApplication::processEvents();
  EXPECT_EQ(grid_->grab().toImage(), before);
}

// A data set that takes column filters: it keeps what the grid handed it,
// or refuses a text as a data set refuses one its column cannot take.
class TFilterTakingDataSet : public TGridMemoryDataSet {
 public:
  bool ApplyColumnFilters(std::span<const TColumnFilter> filters) override {
    if (!refusal.empty()) throw std::runtime_error(refusal);
    taken.assign(filters.begin(), filters.end());
    return true;
  }

  std::vector<TColumnFilter> taken;
  std::string refusal;
};

class DataGridFilterRowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AcquireGridTestApp(); }
  static void TearDownTestSuite() { ReleaseGridTestApp(); }

  void SetUp() override {
    ds_.FieldDefs().Add("ROW_NUMBER", TFieldType::ftInteger);
    ds_.FieldDefs().Add("ROW_NAME", TFieldType::ftString, 50);
    ds_.FieldDefs().Add("SUM_PAR", TFieldType::ftBCD, 2);
    ds_.Open();
    source_.SetDataSet(&ds_);
    grid_ = std::make_unique<TDBGridEh>();
    grid_->SetErrorHandler([this](const std::exception& error) { errors_.push_back(error.what()); });
    grid_->AddColumn("ROW_NUMBER");
    grid_->AddColumn("ROW_NAME").SetFilterExpression("r.row_name");
    grid_->AddColumn("SUM_PAR");
    grid_->ColumnsChanged();
    grid_->SetDataSource(&source_);
    grid_->SetShowFilter(true);
  }

  TGridHeader& Header() const { return static_cast<TGridHeader&>(*grid_->horizontalHeader()); }

  TFilterTakingDataSet ds_;
  TDataSource source_;
  std::unique_ptr<TDBGridEh> grid_;
  std::vector<std::string> errors_;
};

TEST_F(DataGridFilterRowTest, TheTypedTextsGoToTheDataSetWithTheirColumnsExpressions) {
  Header().SetFilterText(0, " 12 ");
  Header().SetFilterText(1, "Абв*");
  Header().SetFilterText(2, "   ");
  grid_->ApplyFilter();
  EXPECT_TRUE(errors_.empty());
  ASSERT_EQ(ds_.taken.size(), 2u);
  EXPECT_EQ(ds_.taken[0].expression, "ROW_NUMBER");
  EXPECT_EQ(ds_.taken[0].field, &ds_.FieldByName("ROW_NUMBER"));
  EXPECT_EQ(ds_.taken[0].text, "12");
  EXPECT_EQ(ds_.taken[1].expression, "r.row_name");
  EXPECT_EQ(ds_.taken[1].field, &ds_.FieldByName("ROW_NAME"));
  EXPECT_EQ(ds_.taken[1].text, A("Абв*"));
  // Emptied boxes hand over no filters: every record again.
  Header().SetFilterText(0, "");
  Header().SetFilterText(1, "");
  grid_->ApplyFilter();
  EXPECT_TRUE(ds_.taken.empty());
}

// The filter row is no line of data: its boxes say what they are for and
// have a background of their own.
TEST_F(DataGridFilterRowTest, TheFilterBoxesSayTheyFilterAndLookApartFromTheCells) {
  grid_->resize(400, 200);
  grid_->show();
  QApplication::processEvents();
  QLineEdit* box = Header().FilterEditor(1);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->placeholderText(), QString::fromUtf8(TGridHeader::kFilterPlaceholder));
  EXPECT_FALSE(box->toolTip().isEmpty());
  EXPECT_NE(box->palette().color(QPalette::Base), grid_->viewport()->palette().color(QPalette::Base));
  // What it shows: the box's empty face differs from an empty cell's.
  const QImage face = box->grab().toImage();
  EXPECT_EQ(face.pixelColor(face.width() - 4, face.height() / 2), TGridHeader::kFilterBackground);
}

TEST_F(DataGridFilterRowTest, ATextTheDataSetRefusesIsShown) {
  ds_.refusal = "'x' is not a valid floating point value";
  Header().SetFilterText(2, "x");
  grid_->ApplyFilter();
  EXPECT_EQ(errors_, std::vector<std::string>{ds_.refusal});
}

}  // namespace

TEST_F(DataGridTest, AnAppendedRecordTakesTheFocusOnItsFirstEditableCell) {
  grid_->Column(0).SetReadOnly(true);
  grid_->ColumnsChanged();
  QApplication::setActiveWindow(grid_.get());
  grid_->clearFocus();
  ASSERT_NE(QApplication::focusWidget(), grid_.get());
  Select(0, 3);
  ds_.Append();
  grid_->FocusFirstEditableCell();
  QModelIndex current = grid_->currentIndex();
  EXPECT_EQ(current.row(), grid_->Model().CurrentRow());
  EXPECT_EQ(current.row(), 3);
  EXPECT_EQ(current.column(), 1);  // the number is read-only, the name is the first to type
  EXPECT_EQ(ds_.State(), TDataSetState::dsInsert);
  EXPECT_EQ(QApplication::focusWidget(), grid_.get());
}

TEST_F(DataGridTest, AChoiceListCellOpensItsListOnAClickOrOnTyping) {
  AddChoiceColumn({"Едно", "Две", "Три"});
  ApplyColumns();
  Select(0, 4);
  QRect cell = grid_->visualRect(grid_->Model().index(0, 4));
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  auto* combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->view()->isVisible());
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);  // opening the list changes nothing
  combo->hidePopup();
  QTest::keyClick(combo, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_FALSE(Editing());
  // A click on a plain cell opens no editor.
  Select(1, 1);
  cell = grid_->visualRect(grid_->Model().index(1, 1));
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_FALSE(Editing());
  // Typing on the cell offers the entries beginning with the typed text.
  Select(1, 4);
  Type(QString::fromUtf8("т"));
  combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(combo->completer(), nullptr);
  EXPECT_EQ(combo->currentText(), QString::fromUtf8("т"));
  EXPECT_TRUE(combo->completer()->popup()->isVisible());
  EXPECT_EQ(combo->completer()->currentCompletion(), QString::fromUtf8("Три"));
}

// A narrow column's list shows its entries whole: "НС Кредит" cut to
// "НС…ит" could not be told from "НС Дебит".
TEST_F(DataGridTest, AChoiceListIsAsWideAsItsLongestEntry) {
  const QString longest = QString::fromUtf8("Оборот Кредит за периода");
  TColumnEh& choice = AddChoiceColumn({"НС Дебит", "НС Кредит", longest.toStdString()});
  choice.SetWidth(40);
  ApplyColumns();
  Select(0, 4);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  auto* combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  combo->showPopup();
  const int needed = combo->view()->fontMetrics().horizontalAdvance(longest);
  EXPECT_LT(grid_->columnWidth(4), needed);
  EXPECT_GE(combo->view()->viewport()->width(), needed);
  combo->hidePopup();
}

// The cell is as narrow as its entries; the open editor adds its arrow
// beside them, over the next cell or, at the grid's edge, over the one
// before, and stays inside the grid.
TEST_F(DataGridTest, AChoiceEditorTakesTheWidthOfItsEntriesAndArrowInsideTheGrid) {
  AddChoiceColumn({"ОБ Дебит", "КС Кредит", "НС Дебит"});
  ApplyColumns();
  const int entries = grid_->fontMetrics().horizontalAdvance(QString::fromUtf8("КС Кредит"));
  EXPECT_GE(grid_->columnWidth(4), entries);
  for (const int grid_width : {900, grid_->FullWidth() - 20}) {
    SCOPED_TRACE(grid_width);
    grid_->resize(grid_width, 300);
    QApplication::processEvents();
    Select(0, 4);
    QTest::keyClick(grid_.get(), Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(grid_->CellEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_GE(combo->width(), combo->sizeHint().width());
    EXPECT_GT(combo->width(), grid_->columnWidth(4));
    EXPECT_TRUE(grid_->viewport()->rect().contains(combo->geometry()));
    QTest::keyClick(combo, Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_FALSE(Editing());
  }
}

// A title without a band under a two-level header has two lines' height:
// "Разпределена сума" beside banded amounts is measured by its longer
// line, so the column is no wider than its amounts need.
TEST_F(DataGridTest, ATitleBesideBandsMayTakeTwoLines) {
  const QString title = QString::fromUtf8("Разпределена сума");
  const QFontMetrics metrics = Header().fontMetrics();
  const int one_line = metrics.horizontalAdvance(title);
  const int longer_line = metrics.horizontalAdvance(QString::fromUtf8("Разпределена"));
  grid_->Column(0).SetTitleCaption(title.toStdString());
  grid_->ColumnsChanged();
  EXPECT_EQ(BreakInTwoLines(title, metrics), QString::fromUtf8("Разпределена\nсума"));
  EXPECT_LT(Header().sectionSize(0), one_line);
  EXPECT_GT(Header().sectionSize(0), longer_line);
  EXPECT_FALSE(grid_->grab().isNull());
  // Under a one-level header it keeps its line.
  grid_->Column(2).SetTitleCaption("Параграфи");
  grid_->Column(3).SetTitleCaption("Сметки");
  grid_->ColumnsChanged();
  EXPECT_GT(Header().sectionSize(0), one_line);
  // A title of one word stays whole.
  EXPECT_EQ(BreakInTwoLines(QString::fromUtf8("Остатък"), metrics), QString::fromUtf8("Остатък"));
}

// An account's list shows what each code stands for, under titles; the
// cell and the stored value stay the code's.
TEST_F(DataGridTest, AChoiceListWithDetailsShowsThemUnderTitlesAndStoresTheKey) {
  TColumnEh& choice = AddChoiceColumn({"4011", "4012", "4013"});
  choice.SetTitleCaption("Разпределяне|Сметка");
  choice.SetDropDownDetails({"Наименование", "ОБ Дебит"},
                            {{"Заплати", "10.00"}, {"Осигуровки", "0.00"}, {"Други", "5.00"}});
  choice.SetWidth(40);
  ApplyColumns();
  EXPECT_EQ(grid_->Model().CellText(1, 4), "4012");
  Select(0, 4);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  auto* combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  auto* table = qobject_cast<QTableView*>(combo->view());
  ASSERT_NE(table, nullptr);
  const QAbstractItemModel* entries = combo->model();
  ASSERT_EQ(entries->columnCount(), 3);
  const char* const titles[] = {"Сметка", "Наименование", "ОБ Дебит"};
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(entries->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));
  }
  EXPECT_EQ(entries->index(1, 1).data().toString(), QString::fromUtf8("Осигуровки"));
  EXPECT_EQ(entries->index(2, 2).data().toString(), "5.00");
  EXPECT_EQ(combo->currentText(), "4011");
  combo->showPopup();
  EXPECT_TRUE(table->isVisible());
  EXPECT_FALSE(table->horizontalHeader()->isHidden());
  EXPECT_GE(table->viewport()->width(), table->horizontalHeader()->length());
  combo->hidePopup();
  // Typing the code picks its entry, and the key is stored.
  combo->setEditText("4013");
  Select(0, 0);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 3);
  grid_->Model().Synchronize();
  EXPECT_EQ(grid_->Model().CellText(0, 4), "4013");
}

TEST_F(DataGridTest, AListOnlyColumnRefusesATextOutsideItsListAndSaysWhyWhenEmpty) {
  TColumnEh& choice = AddChoiceColumn({"Едно", "Две", "Три"});
  choice.SetLimitToList(true, "Списъкът е празен.");
  ApplyColumns();
  Select(0, 4);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  auto* combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  combo->setEditText("5");
  Select(0, 0);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 1);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "„5“ не е от списъка. Изберете стойност от списъка.");
  // A text of the list, in any case, stores its key.
  Select(0, 4);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  combo = qobject_cast<QComboBox*>(grid_->CellEditor());
  ASSERT_NE(combo, nullptr);
  combo->setEditText(QString::fromUtf8("три"));
  Select(0, 0);
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 3);
  EXPECT_EQ(errors_.size(), 1u);
  // An empty list opens no editor and says why.
  grid_->Column(4).SetKeyList({});
  grid_->Column(4).SetPickList({});
  grid_->ColumnsChanged();
  Select(1, 4);
  QTest::keyClick(grid_.get(), Qt::Key_F2);
  EXPECT_FALSE(Editing());
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_EQ(errors_[1], "Списъкът е празен.");
}
