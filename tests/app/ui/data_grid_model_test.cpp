// The grid's table model over an in-memory data set: rows and texts, titles,
// footer sums, the current row in both directions, the pass over the records
// (scroll events held back, position and end flags kept), inserting,
// deleting and filtering, the edit-permission steps, storing edited text,
// choice lists and colours.
#include "app/ui/grid/grid_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFont>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/data/data_source.h"
#include "platform/data/db_error.h"
#include "platform/data/field.h"
#include "platform/data/numeric_fields.h"
#include "platform/text/text_format.h"
#include "support/grid_memory_dataset.h"
#include "support/grid_test_app.h"

namespace {

// Puts a table model over a small in-memory data set and checks the traffic both ways: records
// become rows, while moves and edits in the grid act on the data set's current record. A test adds
// its columns and then attaches the model through a data source. Some changes show at once, others
// after a pass over the records, which Synchronize() runs directly and the event loop runs when it
// is pending. Errors the model reports are collected, so a shown refusal can be told from a silent
// one. A second fixture adds a scripted hook for the edit questions.
constexpr const char* kAmountFormat = "### ### ##0.00";

// Field values and labels are held in the ANSI code page while the literals here are UTF-8; cell
// texts come back as QString and are compared without this step.
std::string A(const char* utf8) { return Utf8ToAnsi(utf8); }

// Rows of a reconciliation table: number, name, paragraph sum (fixed point),
// a note and a calculated double.
class GridModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AcquireGridTestApp(); }
  static void TearDownTestSuite() { ReleaseGridTestApp(); }

  void SetUp() override {
    // The definitions describe the stored columns, the fields created below give access to them.
    // HALF has a field but no definition, because it is calculated and not stored.
    ds_.FieldDefs().Add("ROW_NUMBER", TFieldType::ftInteger, 0, true);
    ds_.FieldDefs().Add("ROW_NAME", TFieldType::ftString, 50);
    ds_.FieldDefs().Add("SUM_PAR", TFieldType::ftBCD, 2);
    ds_.FieldDefs().Add("NOTE", TFieldType::ftString, 10);
    ds_.CreateField("ROW_NUMBER", TFieldType::ftInteger).SetDisplayLabel(A("РЕД №"));
    ds_.CreateField("ROW_NAME", TFieldType::ftString, 50).SetDisplayLabel(A("Наименование"));
    ds_.CreateField("SUM_PAR", TFieldType::ftBCD, 2).SetDisplayLabel(A("СУМИ|Параграфи"));
    // Hidden, so it gives no default column, though a column can still be added for it by name.
    ds_.CreateField("NOTE", TFieldType::ftString, 10).SetVisible(false);
    ds_.CreateField("HALF", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
    ds_.OnCalcFields = [](TDataSet& dataset) {
      dataset.FieldByName("HALF").SetAsFloat(dataset.FieldByName("SUM_PAR").AsFloat() / 2);
    };
    ds_.Open();
    // Raw amounts count ten-thousandths: 1000000 / 10000 = 100.00 and -250500 / 10000 = -25.05.
    ds_.AppendRecord({1, A("Приход"), TCurrency::FromRaw(1000000), "a"});     // 100.00
    ds_.AppendRecord({2, A("Разход"), TCurrency::FromRaw(-250500), "b"});     // -25.05
    ds_.AppendRecord({3, A("Трансфер"), TCurrency::FromRaw(12345678900), "c"});  // 1234567.89
    // Appending leaves the last record current; the tests start from row 0.
    ds_.First();
    source_.SetDataSet(&ds_);
    model_.SetErrorHandler([this](const std::exception& error) { errors_.push_back(error.what()); });
  }

  // Columns as the row grid has them.
  void AddRowColumns() {
    model_.AddColumn("ROW_NUMBER");
    model_.AddColumn("ROW_NAME");
    model_.AddColumn("SUM_PAR").SetDisplayFormat(kAmountFormat);
  }

  // Reads the rows at once, so a test need not run the event loop. Calling it again with the same
  // source reads replaced records.
  void Attach() {
    model_.SetDataSource(&source_);
    model_.Synchronize();
  }

  QString Text(int row, int column) const { return model_.CellText(row, column); }

  // The order of these members matters: they are destroyed from the bottom up, so the model goes
  // before its source and the source before the data set it points to.
  TGridMemoryDataSet ds_;
  TDataSource source_;
  TGridModel model_;
  std::vector<std::string> errors_;
};

TEST_F(GridModelTest, RowsShowEveryRecordWithItsColumnsTexts) {
  AddRowColumns();
  // Made before the model gets its data, so the filling of the rows is checked too; a broken model
  // rule aborts the run.
  QAbstractItemModelTester tester(&model_, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Attach();
  ASSERT_EQ(model_.rowCount(), 3);
  ASSERT_EQ(model_.columnCount(), 3);
  EXPECT_EQ(Text(0, 0), "1");
  EXPECT_EQ(Text(1, 1), QString::fromUtf8("Разход"));
  // The expected text goes through the same formatting function, so the test does not depend on
  // which separators are set.
  EXPECT_EQ(Text(2, 2).toStdString(), AnsiToUtf8(FormatFloat(kAmountFormat, 1234567.89)));
  EXPECT_EQ(Text(1, 2).toStdString(), AnsiToUtf8(FormatFloat(kAmountFormat, -25.05)));
  // The edit text is the field's own, without the display format.
  EXPECT_EQ(model_.data(model_.index(2, 2), Qt::EditRole).toString(), "1234567,89");
  // Numbers stand to the right, text to the left.
  EXPECT_TRUE(model_.data(model_.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignRight);
  EXPECT_TRUE(model_.data(model_.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignLeft);
}

TEST_F(GridModelTest, TitlesComeFromFieldLabelsWithTwoLevelsSplitAtTheBar) {
  AddRowColumns();
  model_.AddColumn("ROW_NUMBER").SetTitleCaption("Метод на изчисление|Разлика");
  Attach();
  // The part of a label before the bar goes to the band role and the part after it to the display
  // role; a label without a bar has an empty band.
  EXPECT_EQ(model_.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("РЕД №"));
  EXPECT_TRUE(model_.headerData(0, Qt::Horizontal, TGridModel::kTitleBandRole).toString().isEmpty());
  EXPECT_EQ(model_.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("Параграфи"));
  EXPECT_EQ(model_.headerData(2, Qt::Horizontal, TGridModel::kTitleBandRole).toString(),
            QString::fromUtf8("СУМИ"));
  // An explicit caption wins over the field's label.
  EXPECT_EQ(model_.headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Разлика"));
  EXPECT_EQ(model_.headerData(3, Qt::Horizontal, TGridModel::kTitleBandRole).toString(),
            QString::fromUtf8("Метод на изчисление"));
  // The label copy stays for the title after the data set closed.
  ds_.Close();
  EXPECT_EQ(model_.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("Параграфи"));
}

TEST_F(GridModelTest, WithoutColumnsEveryVisibleFieldGivesADefaultColumn) {
  Attach();
  std::vector<std::string> names;
  for (int i = 0; i < model_.ColumnCount(); ++i) names.push_back(model_.Column(i).FieldName());
  // NOTE is missing because its field is hidden; HALF is there although it is calculated.
  EXPECT_EQ(names, (std::vector<std::string>{"ROW_NUMBER", "ROW_NAME", "SUM_PAR", "HALF"}));
  // Closing drops them; a column of the caller's replaces them for good.
  ds_.Close();
  EXPECT_EQ(model_.ColumnCount(), 0);
  // A column that names a hidden field shows it: visibility matters just for the default columns.
  model_.AddColumn("NOTE");
  ds_.Open();
  model_.Synchronize();
  ASSERT_EQ(model_.ColumnCount(), 1);
  EXPECT_EQ(Text(1, 0), "b");
}

TEST_F(GridModelTest, FooterSumsFixedPointFieldsExactlyAndShowStaticTexts) {
  AddRowColumns();
  model_.SetFooterRowCount(2);
  model_.Column(0).Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  // With no field or format of its own, this footer sums the column's field and uses the column's
  // display format.
  model_.Column(2).Footers(0).ValueType = TFooterValueType::fvtSum;
  // The second row sums another field (a calculated double) in its own format.
  model_.Column(1).Footers(1) = {TFooterValueType::fvtSum, "", "HALF", "0.000"};
  // Footers() hands out a reference, so an assignment through it makes no call to the model; this
  // call announces the changes.
  model_.ColumnsChanged();
  Attach();
  EXPECT_EQ(model_.FooterText(0, 0), QString::fromUtf8("Общо:"));
  EXPECT_EQ(model_.FooterText(0, 1), "");
  // 100.00 - 25.05 + 1234567.89 = 1234642.84. The halves in the second footer row add up to
  // 617321.42.
  EXPECT_EQ(model_.FooterText(0, 2).toStdString(),
            AnsiToUtf8(FormatFloat(kAmountFormat, 1234642.84)));
  EXPECT_EQ(model_.FooterText(1, 1).toStdString(), AnsiToUtf8(FormatFloat("0.000", 617321.42)));
  EXPECT_EQ(model_.FooterText(1, 2), "");
  EXPECT_EQ(model_.FooterText(2, 2), "");  // past the footer rows
}

TEST_F(GridModelTest, FixedPointSumHasNoBinaryRoundingError) {
  // Ten records of 0.10: a double sum would be 0.9999999999999999.
  ds_.Close();
  ds_.Open();
  while (!ds_.IsEmpty()) ds_.Delete();
  // 1000 raw is 0.10, so ten records give exactly 10000 raw, which is 1.0.
  for (int i = 0; i < 10; ++i) ds_.AppendRecord({i, "x", TCurrency::FromRaw(1000)});
  model_.AddColumn("SUM_PAR").Footers(0).ValueType = TFooterValueType::fvtSum;
  model_.SetFooterRowCount(1);
  Attach();
  EXPECT_EQ(model_.FooterText(0, 0).toStdString(), AnsiToUtf8(FloatToStr(1.0)));
}

// The distribution grid's footer, summed through a double, showed a line of
// 460 000 000 000 000,01 as ...,00. Every footer sums in the currency, and a
// total beyond the range of an amount shows empty rather than wrong.
TEST_F(GridModelTest, FooterSumsEveryCentOfTheLargestAmountsAndNothingBeyondTheRange) {
  struct TCase {
    std::vector<const char*> amounts;
    const char* footer;  // the fixed-point column's, and the double column's halves
  };
  // The range is that of a 64-bit count of ten-thousandths, which ends just above
  // 922337203685477.58. One more cent is too much, so the fourth total is empty. The fifth passes
  // the end after two amounts and comes back with the third: the final total decides, not a sum on
  // the way.
  const TCase cases[] = {
      {{"460000000000000.01"}, "460 000 000 000 000,01"},
      {{"460000000000000.01", "0.01", "-0.02"}, "460 000 000 000 000,00"},
      {{"-922337203685477.58", "0.5"}, "-922 337 203 685 477,08"},
      {{"922337203685477.58", "0.01"}, ""},
      {{"922337203685477.58", "922337203685477.58", "-922337203685477.58"}, "922 337 203 685 477,58"},
  };
  // Grouped by the settings' separator, as the application's grids show amounts.
  model_.AddColumn("SUM_PAR").Footers(0) = {TFooterValueType::fvtSum, "", "", "#,##0.00"};
  model_.SetFooterRowCount(1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.footer);
    ds_.Close();
    // The model and its column serve all the cases, so the records of the one before are removed
    // first.
    ds_.Open();
    while (!ds_.IsEmpty()) ds_.Delete();
    int number = 0;
    for (const char* amount : c.amounts) ds_.AppendRecord({++number, "x", TCurrency::Parse(amount, '.')});
    Attach();
    std::string shown = model_.FooterText(0, 0).toStdString();
    // The group separator may be a no-break space, which takes two bytes in UTF-8; hence the
    // length 2 in the replacement by a plain space.
    for (std::size_t at = shown.find("\u00A0"); at != std::string::npos; at = shown.find("\u00A0", at)) {
      shown.replace(at, 2, " ");
    }
    EXPECT_EQ(shown, c.footer);
  }
}

TEST_F(GridModelTest, FooterAndCellFollowAFieldChangeAtOnce) {
  AddRowColumns();
  model_.Column(2).Footers(0).ValueType = TFooterValueType::fvtSum;
  model_.SetFooterRowCount(1);
  Attach();
  ds_.Edit();
  ds_.FieldByName("SUM_PAR").SetAsCurrency(TCurrency::FromRaw(0));
  // No pass over the records is needed for the edited row.
  EXPECT_EQ(Text(0, 2).toStdString(), AnsiToUtf8(FormatFloat(kAmountFormat, 0)));
  // The edited record's 100.00 drops out of the total: 1234642.84 - 100.00 = 1234542.84. The edit
  // is not posted yet.
  EXPECT_EQ(model_.FooterText(0, 2).toStdString(),
            AnsiToUtf8(FormatFloat(kAmountFormat, 1234542.84)));
  ds_.Cancel();
  model_.Synchronize();
  EXPECT_EQ(Text(0, 2).toStdString(), AnsiToUtf8(FormatFloat(kAmountFormat, 100)));
}

TEST_F(GridModelTest, CurrentRowFollowsTheDataSetAndMoveToMovesIt) {
  AddRowColumns();
  Attach();
  EXPECT_EQ(model_.CurrentRow(), 0);
  std::vector<int> announced;
  QObject::connect(&model_, &TGridModel::CurrentRowChanged,
                   [&announced](int row) { announced.push_back(row); });
  ds_.Next();
  EXPECT_EQ(model_.CurrentRow(), 1);
  ds_.Last();
  EXPECT_EQ(model_.CurrentRow(), 2);
  EXPECT_TRUE(model_.MoveTo(0));
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 1);
  // Rows 1 and 2 come from moves of the data set, row 0 from MoveTo(): both directions announce
  // the new row, once per move.
  EXPECT_EQ(announced, (std::vector<int>{1, 2, 0}));
  // Rows run from 0 to 2, so 3 is the first one past the end. A refused move leaves the current
  // row as it was.
  EXPECT_FALSE(model_.MoveTo(3));
  EXPECT_FALSE(model_.MoveTo(-1));
  EXPECT_EQ(model_.CurrentRow(), 0);
}

TEST_F(GridModelTest, MoveToPostsAPendingEditFirst) {
  AddRowColumns();
  Attach();
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").SetAsString("edited");
  ASSERT_TRUE(model_.MoveTo(2));
  // Browse state shows that the edit ended with the move, and the text on row 0 below shows that
  // it was posted, not cancelled.
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  model_.Synchronize();
  EXPECT_EQ(Text(0, 1), "edited");
  EXPECT_EQ(model_.CurrentRow(), 2);
}

TEST_F(GridModelTest, MoveToShowsAFailedPostAndStays) {
  AddRowColumns();
  Attach();
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").SetAsString("edited");
  // A post that fails must hold the move back: the data set stays in edit mode on the same record
  // with the typed text in it, so nothing the user entered is lost.
  ds_.FailNextPost("Lock conflict");
  EXPECT_FALSE(model_.MoveTo(2));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("Lock conflict"), std::string::npos);
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(model_.CurrentRow(), 0);
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), "edited");
}

TEST_F(GridModelTest, AbortInBeforePostIsSilent) {
  AddRowColumns();
  Attach();
  // Abort() stops the post with an exception meant to stay silent, so MoveTo() reports failure by
  // its result alone and the error handler is not called.
  ds_.BeforePost = [](TDataSet&) { Abort(); };
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").SetAsString("edited");
  EXPECT_FALSE(model_.MoveTo(1));
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
}

TEST_F(GridModelTest, ThePassOverTheRecordsIsInvisibleToScrollHandlers) {
  AddRowColumns();
  Attach();
  int scrolls = 0;
  ds_.AfterScroll = [&scrolls](TDataSet&) { ++scrolls; };
  ds_.BeforeScroll = [&scrolls](TDataSet&) { ++scrolls; };
  ds_.Last();
  // Standing on the last record and having Eof set are two different states. A pass that just
  // returned to the record would lose the flag, so both are checked, and the same for Bof at the
  // other end.
  ASSERT_TRUE(ds_.Eof());
  // Last() has raised the events itself; counting starts afresh for the pass.
  scrolls = 0;
  model_.Synchronize();
  EXPECT_EQ(scrolls, 0);
  // Handlers are back, and the data set stands where it stood, at the end.
  EXPECT_TRUE(static_cast<bool>(ds_.AfterScroll));
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 3);
  ds_.First();
  EXPECT_TRUE(ds_.Bof());
  model_.Synchronize();
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 1);
}

TEST_F(GridModelTest, ALoopWithNextEndsWhenThePassRunsInside) {
  // A loop that lets the event loop run (a progress dialog) must still end.
  AddRowColumns();
  Attach();
  std::vector<int> seen;
  for (ds_.First(); !ds_.Eof(); ds_.Next()) {
    seen.push_back(ds_.FieldByName("ROW_NUMBER").AsInteger());
    ds_.Edit();
    ds_.FieldByName("NOTE").SetAsString("seen");
    ds_.Post();
    // The pass runs in the middle of the caller's loop. If it cleared Eof or moved the current
    // record, the loop would repeat records or not end.
    model_.Synchronize();
    // A fourth visit fails here, so a loop that misses the end stops the test instead of hanging
    // it.
    ASSERT_LE(seen.size(), 3u);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(GridModelTest, ChangesAreReadOnceTheEventLoopRuns) {
  AddRowColumns();
  Attach();
  ds_.Last();
  ds_.Delete();
  // The deletion just marks the rows as due for reading; the pass waits for the event loop, so
  // several changes in a row need not cost a pass apiece.
  EXPECT_TRUE(model_.SyncPending());
  QCoreApplication::processEvents();
  EXPECT_FALSE(model_.SyncPending());
  EXPECT_EQ(model_.rowCount(), 2);
  // With the third record gone the second becomes current, which is row 1.
  EXPECT_EQ(model_.CurrentRow(), 1);
}

TEST_F(GridModelTest, AnInsertedRecordShowsAsAnExtraRowAtItsPlace) {
  AddRowColumns();
  QAbstractItemModelTester tester(&model_, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Attach();
  ds_.Next();
  // Insert() puts the new record before the current one: it takes row 1 and "Разход" moves down to
  // row 2, before any pass has run.
  ds_.Insert();
  ASSERT_EQ(model_.rowCount(), 4);
  EXPECT_EQ(model_.CurrentRow(), 1);
  EXPECT_EQ(Text(1, 1), "");
  EXPECT_EQ(Text(2, 1), QString::fromUtf8("Разход"));
  ds_.FieldByName("ROW_NAME").SetAsString("new");
  EXPECT_EQ(Text(1, 1), "new");
  ds_.FieldByName("ROW_NUMBER").SetAsInteger(9);
  ds_.Post();
  model_.Synchronize();
  // Still four: once the record is posted, the pass reads it as an ordinary row and the extra one
  // must not remain beside it.
  ASSERT_EQ(model_.rowCount(), 4);
  EXPECT_EQ(Text(1, 0), "9");
  EXPECT_EQ(model_.CurrentRow(), 1);

  ds_.Append();
  EXPECT_EQ(model_.rowCount(), 5);
  EXPECT_EQ(model_.CurrentRow(), 4);
  ds_.Cancel();
  model_.Synchronize();
  EXPECT_EQ(model_.rowCount(), 4);
  // Which row is current after the cancel is left open; it just has to be a real one.
  EXPECT_NE(model_.CurrentRow(), -1);
}

TEST_F(GridModelTest, FilteringReadsTheRowsAgain) {
  AddRowColumns();
  Attach();
  ds_.SetOnFilterRecord([](TDataSet& dataset, bool& accept) {
    accept = dataset.FieldByName("ROW_NUMBER").AsInteger() != 2;
  });
  ds_.SetFiltered(true);
  model_.Synchronize();
  ASSERT_EQ(model_.rowCount(), 2);
  // Record 2 is filtered out, so row 1 now holds record 3: a row number is a place among the
  // accepted records, not a record number.
  EXPECT_EQ(Text(1, 0), "3");
  ds_.SetFiltered(false);
  model_.Synchronize();
  EXPECT_EQ(model_.rowCount(), 3);
}

TEST_F(GridModelTest, SortingOrdersTheRowsByValueAndKeepsTheCurrentRecord) {
  AddRowColumns();
  Attach();
  ds_.Last();  // "Трансфер", 1234567.89
  model_.SetSortColumn(2, TColumnSortOrder::soAscending);
  // By value the amounts run -25.05, 100.00, 1234567.89, which are records 2, 1 and 3.
  EXPECT_EQ(Text(0, 0), "2");
  EXPECT_EQ(Text(1, 0), "1");
  EXPECT_EQ(Text(2, 0), "3");
  // Record 3 stays current through both sorts, so its row changes from 2 to 0 as the order is
  // reversed.
  EXPECT_EQ(model_.CurrentRow(), 2);
  model_.SetSortColumn(2, TColumnSortOrder::soDescending);
  EXPECT_EQ(Text(0, 0), "3");
  EXPECT_EQ(Text(2, 0), "2");
  EXPECT_EQ(model_.CurrentRow(), 0);
  // Texts without regard to case; a null sorts first.
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").Clear();
  ds_.Post();
  model_.SetSortColumn(1, TColumnSortOrder::soAscending);
  // The edit went to record 3, the current one. Its name is now null, so it comes before the two
  // texts.
  EXPECT_EQ(Text(0, 0), "3");
  EXPECT_EQ(Text(1, 1), QString::fromUtf8("Приход"));
  EXPECT_EQ(Text(2, 1), QString::fromUtf8("Разход"));
  // Moving in the grid's order moves the data set to that record.
  ASSERT_TRUE(model_.MoveTo(2));
  // Row 2 in the sorted order is "Разход", which is record 2 in the data set.
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 2);
  // The rows read again keep the order; soNone gives the data set's back.
  ds_.AppendRecord({4, A("Ааа"), TCurrency(0), "d"});
  model_.Synchronize();
  // The new name sorts after the null and before "Приход", hence row 1 although the record was
  // appended last.
  EXPECT_EQ(Text(1, 1), QString::fromUtf8("Ааа"));
  model_.SetSortColumn(1, TColumnSortOrder::soNone);
  // Without an order there is no sort column, whatever column was passed along with soNone.
  EXPECT_EQ(model_.SortColumn(), -1);
  EXPECT_EQ(Text(3, 0), "4");
  EXPECT_EQ(Text(0, 0), "1");
}

TEST_F(GridModelTest, ClosingEmptiesTheRowsAndReopeningReadsThem) {
  AddRowColumns();
  Attach();
  ds_.Close();
  // The rows go at once, without a pass; the test runs one after reopening.
  EXPECT_EQ(model_.rowCount(), 0);
  EXPECT_EQ(model_.CurrentRow(), -1);
  EXPECT_FALSE(model_.Active());
  ds_.Open();
  model_.Synchronize();
  EXPECT_EQ(model_.rowCount(), 3);
}

TEST_F(GridModelTest, AReopeningWhileControlsAreDisabledIsFollowed) {
  // A detail data set reopens so when its master moves: only the closing is
  // announced to the links.
  AddRowColumns();
  Attach();
  ds_.DisableControls();
  ds_.Close();
  ds_.Open();
  ds_.EnableControls();
  // Two rounds, so that an event posted during the first gets its turn as well.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(model_.Active());
  EXPECT_EQ(model_.rowCount(), 3);
  EXPECT_EQ(Text(2, 1), QString::fromUtf8("Трансфер"));
}

// Counts what a data link hears of its data set.
class TCountingLink : public TDataLink {
 public:
  explicit TCountingLink(TDataSource& source) { SetDataSource(&source); }
  // Detaches while the link is still whole, so the source is not left with a pointer to a
  // destroyed object.
  ~TCountingLink() override { SetDataSource(nullptr); }
  int changes = 0;  // data-set changes and moves

 protected:
  void DataSetChanged() override { ++changes; }
  void DataSetScrolled(int) override { ++changes; }
};

// Two grids over one data set read it again after each other's pass, about
// 90 times a second while the program sat idle.
TEST_F(GridModelTest, TwoGridsOverOneDataSetDoNoWorkWhileIdle) {
  int records_read = 0;  // the calculated field is computed for every record read
  // The fixture's handler is kept and called from the counting one, so HALF still gets its value.
  const auto calc = ds_.OnCalcFields;
  ds_.OnCalcFields = [&records_read, calc](TDataSet& dataset) {
    ++records_read;
    calc(dataset);
  };
  // The source stands before the model so that it outlives it when a grid is destroyed.
  struct TGrid {
    TDataSource source;
    TGridModel model;
  };
  AddRowColumns();
  // Held by pointer because a model keeps the address of the source beside it; growth of the
  // vector must not move either.
  std::vector<std::unique_ptr<TGrid>> grids;
  for (int grid_idx = 0; grid_idx < 2; ++grid_idx) {
    grids.push_back(std::make_unique<TGrid>());
    grids.back()->source.SetDataSet(&ds_);
    grids.back()->model.AddColumn("ROW_NAME");
    grids.back()->model.AddColumn("HALF");
    grids.back()->model.SetDataSource(&grids.back()->source);
  }
  Attach();  // and a third, on the same source as a window's other link
  TCountingLink other_link(source_);
  ds_.Next();
  // Lets the work caused by attaching and by Next() settle before the counters are cleared.
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  ASSERT_EQ(grids[1]->model.rowCount(), 3);
  ASSERT_EQ(grids[1]->model.CellText(2, 0), QString::fromUtf8("Трансфер"));

  records_read = 0;
  other_link.changes = 0;
  // Nothing changes during these rounds. If one grid's pass woke another, the records read and the
  // link's changes would go on rising here.
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  EXPECT_EQ(records_read, 0);
  EXPECT_EQ(other_link.changes, 0);
  for (const auto& grid : grids) EXPECT_FALSE(grid->model.SyncPending());
  EXPECT_FALSE(model_.SyncPending());

  // A change still reaches every grid, once.
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").SetAsString("x");
  ds_.Post();
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  for (const auto& grid : grids) {
    // Next() made record 2 current, so the edit shows on row 1 in the grids.
    EXPECT_EQ(grid->model.CellText(1, 0), "x");
    EXPECT_EQ(grid->model.CurrentRow(), 1);
  }
  EXPECT_EQ(Text(1, 1), "x");
  records_read = 0;
  // The same idle check after a real change: the passes it caused must come to an end too.
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  EXPECT_EQ(records_read, 0);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(GridModelTest, ADestroyedDataSetLeavesTheModelEmpty) {
  AddRowColumns();
  auto dataset = std::make_unique<TGridMemoryDataSet>();
  dataset->FieldDefs().Add("ROW_NUMBER", TFieldType::ftInteger);
  dataset->Open();
  dataset->AppendRecord({5});
  TDataSource source(dataset.get());
  model_.SetDataSource(&source);
  model_.Synchronize();
  ASSERT_EQ(model_.rowCount(), 1);
  // The source and the model outlive the data set here; the rows must go with it, without a pass.
  dataset.reset();
  EXPECT_EQ(model_.rowCount(), 0);
  EXPECT_FALSE(model_.Active());
  // A pass with no data set behind the source has to leave the model usable, and the title can
  // still be read.
  model_.Synchronize();
  EXPECT_EQ(model_.headerData(0, Qt::Horizontal).toString(), "ROW_NUMBER");
  // The source is local and is destroyed before the fixture's model, so the model has to let go of
  // it first.
  model_.SetDataSource(nullptr);
}

// ---- Edit permission ----------------------------------------------------------

// Records every call of the hook and answers from a script.
struct THookScript {
  std::vector<bool> answers;        // answer of call n (missing: leave can_edit)
  std::vector<bool> offered;        // can_edit as the hook got it
  std::vector<std::string> fields;  // the column's field
};

// Starts with the rows attached and record 1 current in browse state. The hook notes what it was
// offered before it changes anything, so a test can check both the number of questions and the
// grid's own answer to them.
class GridEditPermissionTest : public GridModelTest {
 protected:
  void SetUp() override {
    GridModelTest::SetUp();
    AddRowColumns();
    Attach();
    model_.SetCanEditHook([this](TColumnEh& column, bool& can_edit) {
      script_.offered.push_back(can_edit);
      script_.fields.push_back(column.FieldName());
      size_t call = script_.offered.size() - 1;
      // Calls beyond the script keep the offered answer: with answers {false} the first is refused
      // and a second would pass unchanged.
      if (call < script_.answers.size()) can_edit = script_.answers[call];
    });
  }

  THookScript script_;
};

TEST_F(GridEditPermissionTest, WithoutAHookTheGridsOwnAnswerHolds) {
  model_.SetCanEditHook(nullptr);
  EXPECT_TRUE(model_.CanEditShow(1));
  // The flags after the column tell whether an editor is showing and whether that editor is
  // read-only.
  EXPECT_TRUE(model_.CanEditModify(1, true, false));
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  EXPECT_FALSE(model_.CanEditModify(1, true, true));  // a read-only editor
}

TEST_F(GridEditPermissionTest, BeforeTheEditorShowsTheHookGetsTheGridsAnswer) {
  struct TCase {
    const char* name;
    std::function<void()> arrange;
    bool offered;
  };
  const TCase cases[] = {
      {"editable", [] {}, true},
      {"column read-only", [this] { model_.Column(1).SetReadOnly(true); }, false},
      {"grid read-only", [this] { model_.SetReadOnly(true); }, false},
      {"field read-only", [this] { ds_.FieldByName("ROW_NAME").SetReadOnly(true); }, false},
      {"data set read-only", [this] { ds_.SetReadOnly(true); }, false},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // The cases share one model and data set, so the previous restriction is lifted before the
    // next is set.
    model_.SetReadOnly(false);
    model_.Column(1).SetReadOnly(false);
    ds_.FieldByName("ROW_NAME").SetReadOnly(false);
    ds_.SetReadOnly(false);
    test_case.arrange();
    script_ = {};
    EXPECT_EQ(model_.CanEditShow(1), test_case.offered);
    ASSERT_EQ(script_.offered.size(), 1u);
    EXPECT_EQ(script_.offered[0], test_case.offered);
    EXPECT_EQ(script_.fields[0], "ROW_NAME");
    // The hook's answer decides, either way.
    script_ = {{!test_case.offered}, {}, {}};
    // At this step the hook can also allow what the grid refused. That holds for showing the
    // editor, not for starting an edit.
    EXPECT_EQ(model_.CanEditShow(1), !test_case.offered);
  }
}

TEST_F(GridEditPermissionTest, ARefusalWithTheEditorShowingComesBeforeEditMode) {
  bool edit_began = false;
  ds_.BeforeEdit = [&edit_began](TDataSet&) { edit_began = true; };
  script_.answers = {false};
  EXPECT_FALSE(model_.CanEditModify(1, true, false));
  EXPECT_FALSE(edit_began);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  // One question: after a refusal the data set is not asked to edit and the hook is not asked
  // again.
  EXPECT_EQ(script_.offered, (std::vector<bool>{true}));
}

TEST_F(GridEditPermissionTest, AllowedTheDataSetEditsAndTheHookIsAskedAgain) {
  EXPECT_TRUE(model_.CanEditModify(1, true, false));
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  // The first question comes before edit mode, the second once the data set is editing.
  EXPECT_EQ(script_.offered, (std::vector<bool>{true, true}));
  // The last answer is the result, even in edit mode.
  script_ = {{true, false}, {}, {}};
  // The data set is already in edit mode here, yet the second answer, false, is what the caller
  // gets.
  EXPECT_FALSE(model_.CanEditModify(1, true, false));
}

TEST_F(GridEditPermissionTest, WithoutAnEditorOnlyTheSecondQuestionIsAsked) {
  EXPECT_TRUE(model_.CanEditModify(1, false, false));
  // The question before edit mode belongs to a showing editor; without one just the question after
  // it remains.
  EXPECT_EQ(script_.offered, (std::vector<bool>{true}));
}

TEST_F(GridEditPermissionTest, AnEditTheDataSetAbortsEndsTheQuestionsSilently) {
  ds_.BeforeEdit = [](TDataSet&) { Abort(); };
  EXPECT_FALSE(model_.CanEditModify(1, true, false));
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  // The first question was answered with yes, then the data set aborted, so the second was not
  // reached.
  EXPECT_EQ(script_.offered, (std::vector<bool>{true}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(GridEditPermissionTest, AnEditTheDataSetRefusesIsShown) {
  // Unlike Abort(), this raises an ordinary database error, which the model passes to the error
  // handler.
  ds_.BeforeEdit = [](TDataSet&) { DatabaseError("Record locked by another user"); };
  EXPECT_FALSE(model_.CanEditModify(1, true, false));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("Record locked"), std::string::npos);
}

TEST_F(GridEditPermissionTest, WithoutAutoEditTheDataSourceDoesNotEdit) {
  // The hook has no scripted answers here, so the refusal comes from the data source alone.
  source_.SetAutoEdit(false);
  EXPECT_FALSE(model_.CanEditModify(1, true, false));
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
}

TEST_F(GridEditPermissionTest, TheGridsChecksFailBeforeEditModeWhatTheHookSays) {
  model_.Column(1).SetReadOnly(true);
  script_.answers = {true, true};
  EXPECT_FALSE(model_.CanEditModify(1, true, false));
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  // The hook said yes, but the grid's own check still stopped the edit before it began, so the
  // second scripted answer was not used.
  EXPECT_EQ(script_.offered.size(), 1u);
}

// ---- Storing edited text ----------------------------------------------------------

TEST_F(GridModelTest, SetDataStoresTheTextThroughTheField) {
  AddRowColumns();
  Attach();
  ASSERT_TRUE(model_.setData(model_.index(1, 1), QString::fromUtf8("Финансиране")));
  // Storing a text leaves the record in edit mode. The amount set below joins the same edit, and
  // one post writes both.
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), A("Финансиране"));
  EXPECT_EQ(Text(1, 1), QString::fromUtf8("Финансиране"));
  ASSERT_TRUE(model_.setData(model_.index(1, 2), "12,5"));
  // The comma is the decimal separator: 12,5 is 12.5 * 10000 = 125000 raw.
  EXPECT_EQ(ds_.FieldByName("SUM_PAR").AsCurrency().Raw(), 125000);
  ds_.Post();
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), A("Финансиране"));
}

TEST_F(GridModelTest, SetDataOnAnotherRowMovesThereFirst) {
  AddRowColumns();
  Attach();
  // Record 1 is current, so the model first moves the data set to row 2; otherwise the text would
  // land in the wrong record.
  ASSERT_TRUE(model_.setData(model_.index(2, 1), "x"));
  EXPECT_EQ(ds_.FieldByName("ROW_NUMBER").AsInteger(), 3);
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), "x");
}

TEST_F(GridModelTest, AnUnchangedTextStartsNoEdit) {
  AddRowColumns();
  Attach();
  // Success without an edit: leaving an editor with the text as it was must not put the record
  // into edit mode.
  EXPECT_TRUE(model_.setData(model_.index(0, 1), QString::fromUtf8("Приход")));
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
}

TEST_F(GridModelTest, ATextTheFieldRefusesIsShownAndNothingIsStored) {
  AddRowColumns();
  Attach();
  EXPECT_FALSE(model_.setData(model_.index(0, 2), "abc"));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("abc"), std::string::npos);
  // The amount is still 100.00; the refused text has not replaced it.
  EXPECT_EQ(ds_.FieldByName("SUM_PAR").AsCurrency().Raw(), 1000000);
  // A text offered under the display role is not stored.
  EXPECT_FALSE(model_.setData(model_.index(0, 1), "x", Qt::DisplayRole));
}

TEST_F(GridModelTest, ChoiceListsShowAndStoreThePairedTexts) {
  AddRowColumns();
  TColumnEh& column = model_.AddColumn("NOTE");
  // Keys and texts are paired by position: "a" shows as the first text and "b" as the second.
  // Storing goes the other way, so choosing the second text writes "b".
  column.SetKeyList({"a", "b"});
  column.SetPickList({"ОБ Дебит", "ОБ Кредит"});
  Attach();
  EXPECT_EQ(Text(0, 3), QString::fromUtf8("ОБ Дебит"));
  EXPECT_EQ(Text(1, 3), QString::fromUtf8("ОБ Кредит"));
  EXPECT_EQ(Text(2, 3), "c");  // a value outside the list shows as it is
  ASSERT_TRUE(model_.setData(model_.index(0, 3), QString::fromUtf8("ОБ Кредит")));
  EXPECT_EQ(ds_.FieldByName("NOTE").AsString(), "b");
}

TEST_F(GridModelTest, RowAndCellEventsColourTheCells) {
  AddRowColumns();
  model_.Column(2).SetColor(QColor(242, 249, 255));
  // The handler reads the record through the data set it is given, so the colour depends on that
  // row's values and not on the record that is current in the grid.
  model_.SetOnGetRowParams([](TDataSet& dataset, TGridCellParams& params) {
    if (dataset.FieldByName("ROW_NUMBER").AsInteger() == 2) params.FontColor = QColor(51, 153, 255);
  });
  model_.SetOnGetCellParams([](TDataSet& dataset, TColumnEh& column, TGridCellParams& params) {
    // Both conditions hold for one cell, the -25.05 of record 2, which is row 1.
    if (column.FieldName() == "SUM_PAR" && dataset.FieldByName("SUM_PAR").AsFloat() < 0) {
      params.Bold = true;
    }
  });
  Attach();
  EXPECT_EQ(model_.data(model_.index(0, 2), Qt::BackgroundRole).value<QColor>(), QColor(242, 249, 255));
  // An invalid value means that nothing was set for the cell, which leaves the choice of colour to
  // the view.
  EXPECT_FALSE(model_.data(model_.index(0, 1), Qt::BackgroundRole).isValid());
  EXPECT_EQ(model_.data(model_.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(51, 153, 255));
  EXPECT_FALSE(model_.data(model_.index(0, 0), Qt::ForegroundRole).isValid());
  EXPECT_TRUE(model_.data(model_.index(1, 2), Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(model_.data(model_.index(0, 2), Qt::FontRole).isValid());
}

}  // namespace
