// Table operations of the table component: create, rename, empty, delete,
// indexes, restructure; and key search, ranges and the master link.
#include <gtest/gtest.h>

#include "platform/data/data_source.h"
#include "platform/data/db_error.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/storage/database/memory_database.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

class TesselTableOperationsTest : public TDataSetTest {
 protected:
  // "Orders": Id (auto-increment), Cust (64-bit), Name (text 10), with an
  // index on Cust; rows (Cust, Name) as given.
  TTesselTable& Orders(const std::vector<std::pair<std::optional<std::int64_t>, std::string>>& rows) {
    // Returns the table open, with the last row given as the current one. Id is never set here, so
    // the counter numbers the rows 1, 2, 3 in the order of the list.
    TTesselTable& table = NewTable("Orders");
    TTesselAdvFieldDef& id = table.AdvFieldDefs().Add();
    id.Name = "Id";
    id.FieldType = TTesselFieldType::aftAutoIncInteger;
    TTesselAdvFieldDef& cust = table.AdvFieldDefs().Add();
    cust.Name = "Cust";
    cust.FieldType = TTesselFieldType::aftLargeInt;
    TTesselAdvFieldDef& name = table.AdvFieldDefs().Add();
    name.Name = "Name";
    name.FieldType = TTesselFieldType::aftVarchar;
    name.Size = 10;
    // The index has Cust and then Name. Key searches and ranges on it therefore work with both
    // fields, which several tests below depend on.
    table.IndexDefs().Add("ByCust", "Cust;Name");
    table.CreateTable();
    table.Open();
    for (const auto& [cust_value, name_value] : rows) {
      table.Append();
      // A missing value leaves the field untouched, so the row is stored with a null Cust.
      if (cust_value) table.FieldByName("Cust").SetAsLargeInt(*cust_value);
      // An empty name reads back as null, which the key search and the failing restructure below
      // make use of.
      table.FieldByName("Name").SetAsString(name_value);
      table.Post();
    }
    return table;
  }

  // Lists the names in the order of the active index and within the active range or master link.
  // It moves the cursor to the end, so check the current row before calling it.
  static std::vector<std::string> Names(TTesselTable& table) {
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name").AsString());
    return names;
  }
};

// Finds the first in-memory table whose name starts with `prefix`, or gives an empty string if
// there is none. The tests need it because the end of a restructure's temporary table name is
// generated.
std::string TableNamed(const std::string& prefix) {
  TTesselMemoryDatabaseData& memory = TTesselEngine::Get().MemoryDatabaseData();
  for (std::int32_t i = 0; i < memory.TableCount(); ++i) {
    const std::string& name = memory.Table(i)->Name();
    if (name.rfind(prefix, 0) == 0) return name;
  }
  return {};
}

}  // namespace

// One component is taken through a table's whole life. Each step needs the state the one before it
// left, so the order of the calls matters.
TEST_F(TesselTableOperationsTest, TableOperationsNeedAClosedTableAndAName) {
  TTesselTable& par = NewParTable();
  par.CreateTable();
  EXPECT_TRUE(MemoryTableExists("Par"));
  EXPECT_TRUE(par.Exists());
  EXPECT_EQ(par.Database(), nullptr);  // the question holds no database afterwards
  par.Open();
  EXPECT_THROW(par.DeleteTable(), EDatabaseError);
  par.AppendRecord({TVariant("1")});
  par.Close();
  // Renaming also changes the name held by the component, so EmptyTable, Open and DeleteTable
  // below act on Par2.
  par.RenameTable("Par2");
  EXPECT_FALSE(MemoryTableExists("Par"));
  EXPECT_EQ(par.TableName(), "Par2");
  par.EmptyTable();
  par.Open();
  EXPECT_EQ(par.RecordCount(), 0);
  par.Close();
  par.DeleteTable();
  EXPECT_FALSE(par.Exists());
  par.SetTableName("");
  EXPECT_THROW(par.CreateTable(), EDatabaseError);
}

TEST_F(TesselTableOperationsTest, AddIndexRefusesAnEmptyNameAndOrdersByANewIndex) {
  // The rows are given out of key order, so a listing in stored order would be c, a, b and fit
  // neither index.
  TTesselTable& table = Orders({{3, "c"}, {1, "a"}, {2, "b"}});
  EXPECT_TESSEL_ERROR(table.AddIndex("", "Name"), 20046, "Invalid index name ''");
  EXPECT_TESSEL_ERROR(table.AddIndex("X", ""), 20047, "Cannot find index field ''");
  table.AddIndex("ByName", "Name", TIndexOptions{TIndexOption::ixDescending});
  table.SetIndexName("ByName");
  EXPECT_EQ(Names(table), (std::vector<std::string>{"c", "b", "a"}));
  // An index is found by its leading fields: Cust alone selects ByCust, which is on Cust and Name.
  // No index starts with Id, so that name is refused at once while the table is open.
  table.SetIndexFieldNames("Cust");
  EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_THROW(table.SetIndexFieldNames("Id"), EDatabaseError);
  table.SetIndexName("");
  table.DeleteIndex("ByName");
  table.Close();
  // Reads the definitions back from the table, so the check sees what is stored and not what the
  // component remembers.
  table.UpdateIndexDefs();
  EXPECT_EQ(table.IndexDefs().IndexOf("ByName"), -1);
  EXPECT_NE(table.IndexDefs().IndexOf("ByCust"), -1);
}

TEST_F(TesselTableOperationsTest, GotoKeyWithOneOfTwoIndexFieldsTakesTheSecondAsNull) {
  TTesselTable& table = Orders({{1, "a"}, {2, "b"}, {2, ""}, {3, "c"}});
  table.SetIndexName("ByCust");
  table.SetKey();
  table.FieldByName("Cust").SetAsLargeInt(2);
  // The key is (2, null), not "any row with Cust 2". It matches the row whose name was given as
  // empty and passes over (2, "b").
  ASSERT_TRUE(table.GotoKey());
  EXPECT_TRUE(table.FieldByName("Name").IsNull());
  table.SetKey();
  table.FieldByName("Cust").SetAsLargeInt(3);
  table.FieldByName("Name").SetAsString("c");
  ASSERT_TRUE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("Name").AsString(), "c");
  table.SetKey();
  table.FieldByName("Cust").SetAsLargeInt(9);
  // The key (9, null) has no row. A failed search leaves the cursor on the row found before, (3,
  // "c").
  EXPECT_FALSE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("Name").AsString(), "c");
  // Only index fields take a key.
  table.SetKey();
  EXPECT_TESSEL_ERROR(table.FieldByName("Id").SetAsInteger(1), 20019, "Field Id is not in the current index");
  // Leaves the key entry state that SetKey began.
  table.Cancel();
}

TEST_F(TesselTableOperationsTest, RangeShowsItsRowsAndIsAppliedOnceWhenUnchanged) {
  TTesselTable& table = Orders({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
  // Bounds count every field of the index: on "ByCust" (Cust;Name) an end
  // of Cust 3 alone would be (3, null), before (3, "c").
  table.AddIndex("CustOnly", "Cust");
  table.SetIndexName("CustOnly");
  table.SetRangeStart();
  table.FieldByName("Cust").SetAsLargeInt(2);
  table.SetRangeEnd();
  table.FieldByName("Cust").SetAsLargeInt(3);
  // Applying the range moves the cursor to its first row, which the next check reads before Names
  // moves it. Both bounds are inclusive, so Cust 2 and 3 are shown, and RecordCount counts just
  // those two rows.
  table.ApplyRange();
  EXPECT_EQ(table.FieldByName("Name").AsString(), "b");
  EXPECT_EQ(Names(table), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(table.RecordCount(), 2);
  table.Last();
  table.ApplyRange();  // unchanged: stays where it is
  EXPECT_EQ(table.FieldByName("Name").AsString(), "c");
  table.CancelRange();
  EXPECT_EQ(Names(table).size(), 4u);
  // Index fields are numbered from 0. CustOnly has a single field, so both -1 and 1 are out of
  // range.
  EXPECT_THROW(table.GetIndexField(-1), EDatabaseError);
  EXPECT_EQ(table.GetIndexField(0).FieldName(), "Cust");
  EXPECT_THROW(table.GetIndexField(1), EDatabaseError);
}

TEST_F(TesselTableOperationsTest, DetailFollowsItsMasterAlsoOnANullKey) {
  TTesselTable& detail = Orders({{1, "a1"}, {2, "b1"}, {1, "a2"}, {std::nullopt, "n1"}});
  detail.Close();
  // This selects ByCust, which also holds Name, yet the link compares only Cust: master key 1
  // brings both a1 and a2.
  detail.SetIndexFieldNames("Cust");
  TTesselTable& master = NewTable("Customers");
  master.FieldDefs().Add("Cust", TFieldType::ftLargeint);
  master.Open();
  master.AppendRecord({TVariant(std::int64_t{1})});
  master.AppendRecord({TVariant()});
  master.AppendRecord({TVariant(std::int64_t{2})});
  TDataSource source(&master);
  detail.SetMasterSource(&source);
  detail.SetMasterFields("Cust");
  detail.Open();
  // Moving the master is enough; the detail isn't reopened or refreshed by the test.
  master.First();
  EXPECT_EQ(Names(detail), (std::vector<std::string>{"a1", "a2"}));
  master.Next();  // a null key: the rows whose key is null
  EXPECT_EQ(Names(detail), (std::vector<std::string>{"n1"}));
  master.Next();
  EXPECT_EQ(Names(detail), (std::vector<std::string>{"b1"}));
  // A new detail row starts with its master's key.
  detail.Append();
  EXPECT_EQ(detail.FieldByName("Cust").AsLargeInt(), 2);
  detail.Cancel();
  TDataSource own(&detail);
  // A data source over the detail itself would make the table its own master, so it is refused.
  EXPECT_THROW(detail.SetMasterSource(&own), EDatabaseError);
  detail.Close();
  // `source` is a local object, so the detail has to let go of it before the test returns.
  detail.SetMasterSource(nullptr);
}

TEST_F(TesselTableOperationsTest, RestructureKeepsRowsAndCounters) {
  TTesselTable& table = Orders({{1, "a"}, {2, "b"}, {3, "c"}});
  table.Close();
  // The wanted structure is described by changing the saved definitions while the table is closed.
  // RestructureTable then copies the rows into a temporary table of that structure and puts it in
  // place of the old one.
  TTesselAdvFieldDef& added = table.SavedAdvFieldDefs().Add();
  added.Name = "Note";
  added.FieldType = TTesselFieldType::aftVarchar;
  added.Size = 5;
  std::string log;
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  // The temporary table has taken over the old name, so none with the temporary prefix may remain.
  EXPECT_EQ(TableNamed("TEMP_TABLE_"), "");
  table.Open();
  EXPECT_EQ(table.Fields().Count(), 4);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "b", "c"}));
  table.AppendRecord({TVariant(), TVariant(std::int64_t{4}), TVariant("d"), TVariant("new")});
  // The null Id asks for the next counter value. Three rows were copied, so 4 shows that the
  // counter was carried over and did not restart at 1.
  EXPECT_EQ(table.FieldByName("Id").AsInteger(), 4);
}

TEST_F(TesselTableOperationsTest, RestructureWhoseCopyFailsKeepsTheOldTableAndLeavesNoReplacement) {
  TTesselTable& table = Orders({{1, "a"}, {2, ""}, {3, "c"}});
  table.Close();
  // Row 2 has a null name, so the new structure can't take it and the copy fails.
  table.SavedAdvFieldDefs().FindByName("Name")->Required = true;
  std::string log;
  EXPECT_FALSE(table.RestructureTable(log));
  EXPECT_EQ(log.rfind("Error - restructure table 'Orders' failed. Cannot copy data due to error: \r\n", 0), 0u)
      << log;
  EXPECT_EQ(TableNamed("TEMP_TABLE_"), "");
  table.Open();
  // All three rows are there, the one that could not be copied included, because the old table is
  // kept as it was.
  EXPECT_EQ(table.RecordCount(), 3);
}

// Regression: when renaming the replacement failed after the old table had
// been deleted, the rows survived only under the replacement's generated name.
TEST_F(TesselTableOperationsTest, RestructureWhoseRenameFailsKeepsTheOldTable) {
  TTesselTable& table = Orders({{1, "a"}, {2, "b"}});
  table.Close();
  TTesselTable holder;  // keeps the replacement open, so that it cannot be renamed
  table.OnProgress = [&](TTesselTable&, double progress, TTesselTableOperation, bool&) {
    // The report of 100 comes when the rows are copied but the temporary table still has its
    // generated name. That is the one moment when it can be found and opened to block the
    // renaming.
    if (progress < 100) return;
    holder.SetTableName(TableNamed("TEMP_TABLE_Orders_"));
    holder.Open();
  };
  std::string log;
  EXPECT_FALSE(table.RestructureTable(log));
  EXPECT_NE(log.find("Cannot rename temporary table"), std::string::npos) << log;
  holder.Close();
  // The handler refers to `holder`, a local variable, so it is taken off before `holder` goes out
  // of scope.
  table.OnProgress = nullptr;
  EXPECT_TRUE(MemoryTableExists("Orders"));
  table.Open();
  EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TesselTableOperationsTest, LastAutoincOfAnExpressionAsksTheTable) {
  TTesselTable& table = Orders({{1, "a"}, {2, "b"}});
  TTesselLexer lexer("LASTAUTOINC(MEMORY Orders, Id) + 0", nullptr);
  // The lexer has to be moved to the first statement before an expression can be parsed from it.
  lexer.NextStatement();
  TTesselExpression expression;
  expression.ParseValue(lexer);
  EXPECT_EQ(expression.Evaluate(false)->GetAsLargeInt(), 2);
  table.AppendRecord({TVariant(), TVariant(std::int64_t{3}), TVariant("c")});
  // The same parsed expression now gives 3, so the value is fetched at each evaluation and not
  // fixed when the text is parsed.
  EXPECT_EQ(expression.Evaluate(false)->GetAsLargeInt(), 3);

  TTesselLexer missing("LASTAUTOINC(Orders, Nope)", nullptr);
  missing.NextStatement();
  TTesselExpression refused;
  // An unknown field is reported while parsing, before any evaluation. The error concerns the
  // field, so the table was found without the MEMORY word.
  EXPECT_TESSEL_ERROR(refused.ParseValue(missing), 30337, "Field 'Nope' not found");
}

TEST_F(TesselTableOperationsTest, TemporaryTableIsNamedByTheEngineAndKeptAfterCreation) {
  // The name is left empty because a temporary table gets one when it is created; other tables
  // refuse to be created without a name.
  TTesselTable& table = NewTable("");
  table.SetTemporary(true);
  EXPECT_EQ(table.DatabaseName(), "TEMP");
  table.FieldDefs().Add("Code", TFieldType::ftString, 4);
  table.CreateTable();
  EXPECT_EQ(table.TableName().rfind("TEMPORARY_TABLE_", 0), 0u) << table.TableName();
  // The prefix is 16 characters long, so a longer name proves that something was added to it.
  EXPECT_GT(table.TableName().size(), 16u);
  table.Open();
  table.AppendRecord({TVariant("ab")});
  EXPECT_EQ(table.RecordCount(), 1);
  // The last cursor on a temporary table takes it along when it closes.
  table.Close();
  EXPECT_FALSE(table.Exists());
}

TEST_F(TesselTableOperationsTest, RefreshAfterTheCurrentRowWasDeletedElsewhereShowsItsNeighbour) {
  TTesselTable& table = Orders({{1, "a"}, {2, "b"}, {3, "c"}});
  table.Last();
  TTesselTable other;
  other.SetTableName("Orders");
  other.Open();
  other.Last();
  other.Delete();
  other.Close();
  // The cursor stood on "c", the last row, which the other component has deleted. No row follows
  // it, so the cursor falls back to "b".
  table.Refresh();
  EXPECT_EQ(table.FieldByName("Name").AsString(), "b");
  EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(TesselTableOperationsTest, CreateTableAddsPersistentFieldsTheDefinitionsLack) {
  TTesselTable& table = NewTable("Persistent");
  table.FieldDefs().Add("Code", TFieldType::ftString, 4);
  // Code is both defined and a persistent field, and must not be added twice. Amount exists only
  // as a persistent field, so the creation adds its definition and the count becomes 2.
  table.CreateField("Code", TFieldType::ftString, 4);
  table.CreateField("Amount", TFieldType::ftCurrency);
  table.CreateTable();
  table.Open();
  table.AppendRecord({TVariant("a"), TVariant(1.5)});
  EXPECT_EQ(table.FieldByName("Amount").AsFloat(), 1.5);
  EXPECT_EQ(table.FieldDefs().Count(), 2);
}

TEST_F(TesselTableOperationsTest, IndexFieldNamesNoIndexCoversFailOnlyWhenTheTableOpens) {
  TTesselTable& table = Orders({{1, "a"}});
  table.Close();
  // Name is only the second field of ByCust, and an index is chosen by its leading fields, so none
  // fits.
  table.SetIndexFieldNames("Name");  // stored silently while closed
  EXPECT_EQ(table.IndexFieldNames(), "Name");
  EXPECT_THROW(table.Open(), EDatabaseError);
  // The failed Open leaves the table closed, so another index can be set and the table opened
  // again.
  EXPECT_FALSE(table.Active());
  table.SetIndexFieldNames("Cust");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 1);
}
