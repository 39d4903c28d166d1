// An engine table shown in the grid model: the model binds to the data-set
// base, so a table of the engine's "MEMORY" database shows and takes edits
// like every other data set. The test reaches the engine directly (no
// application flow opens an engine table for a grid yet); the windows
// themselves still reach it only through app/.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "app/ui/grid/grid_model.h"
#include "platform/data/data_source.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"
#include "support/grid_test_app.h"

namespace {

class EngineTableGridTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AcquireGridTestApp(); }
  static void TearDownTestSuite() { ReleaseGridTestApp(); }

  TTesselEngineScope engine_;
};

}  // namespace

TEST_F(EngineTableGridTest, EngineTableShowsItsRowsAndTakesAnEdit) {
  TTesselTable par;
  par.SetTableName("Par");
  par.FieldDefs().Add("Shif", TFieldType::ftString, 20);
  par.FieldDefs().Add("Type", TFieldType::ftString, 20);
  par.FieldDefs().Add("Val", TFieldType::ftCurrency);
  par.Open();
  par.AppendRecord({TVariant("101"), TVariant("A"), TVariant(12.5)});
  par.AppendRecord({TVariant("102"), TVariant("B"), TVariant(-3.25)});
  par.First();

  TDataSource source(&par);
  TGridModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.AddColumn("Shif");
  model.AddColumn("Val");
  model.SetDataSource(&source);
  model.Synchronize();
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.CellText(0, 0), "101");
  EXPECT_EQ(model.CellText(1, 0), "102");
  EXPECT_EQ(model.CellText(1, 1).toStdString(), "-3,25");
  EXPECT_TRUE(model.setData(model.index(1, 0), QString("777")));
  par.CheckBrowseMode();
  EXPECT_EQ(model.CellText(1, 0), "777");
  par.Close();
  par.Open();
  par.Last();
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "777");
  model.Synchronize();
  EXPECT_EQ(model.rowCount(), 2);
  model.SetDataSource(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
}
