#include "sqlengine/storage/database/database_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/base/text_utils.h"
#include "tests/sqlengine/storage/support/named_table.h"
#include "tests/sqlengine/storage/support/test_cursor.h"

namespace {

// A database whose tables are plain table objects named after the cursor.
class TTestDatabase : public TTesselDatabaseData {
 public:
  TTestDatabase() { SetName("MEMORY"); }

  TTesselTableData* CreateTableData(TTesselCursor& cursor) override {
    auto table = std::make_unique<TNamedTable>(this);
    table->SetName(cursor.TableName());
    return AddTable(std::move(table));
  }

  TTesselTableData* AddNamed(const std::string& name) {
    auto table = std::make_unique<TNamedTable>(this);
    table->SetName(name);
    return AddTable(std::move(table));
  }
};

TEST(DatabaseObjectsTest, TablesAreFoundByNameWithoutRegardToCase) {
  TTestDatabase database;
  TTesselTableData* par = database.AddNamed("Par");
  EXPECT_EQ(par->NameHash(), TableNameHash("PAR"));
  EXPECT_TRUE(database.TableExists("par"));
  EXPECT_TRUE(database.TableExists("PAR"));
  EXPECT_FALSE(database.TableExists("pa"));
  EXPECT_FALSE(database.TableExists(""));
  TTestCursor cursor({{"A", TTesselFieldType::aftInteger}});
  cursor.SetTableName("pAR");
  EXPECT_EQ(database.FindTableData(cursor), par);
  cursor.SetTableName("other");
  EXPECT_EQ(database.FindTableData(cursor), nullptr);
}

TEST(DatabaseObjectsTest, NamesWithOneHashStayTwoTables) {
  // Lookups compared only the 32-bit hash: the second of two such tables
  // could never be found, and a new name could be taken for an old one.
  const std::string first = "UABLAIJHSA";
  const std::string second = "PFCXPYTZCN";
  ASSERT_EQ(TableNameHash(first), TableNameHash(second));
  TTestDatabase database;
  TTesselTableData* table = database.AddNamed(first);
  EXPECT_FALSE(database.TableExists(second));
  TTesselTableData* other = database.AddNamed(second);
  TTestCursor cursor({{"A", TTesselFieldType::aftInteger}});
  cursor.SetTableName(second);
  EXPECT_EQ(database.FindTableData(cursor), other);
  cursor.SetTableName(first);
  EXPECT_EQ(database.FindTableData(cursor), table);
}

TEST(DatabaseObjectsTest, GetTableDataCreatesAMissingTable) {
  TTestDatabase database;
  TTestCursor cursor({{"A", TTesselFieldType::aftInteger}});
  cursor.SetTableName("dbf");
  TTesselTableData* created = database.GetTableData(cursor);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Name(), "dbf");
  EXPECT_EQ(created->Database(), &database);
  EXPECT_EQ(database.GetTableData(cursor), created);
  EXPECT_EQ(database.TableCount(), 1);
}

TEST(DatabaseObjectsTest, TableNamesComeInListOrder) {
  TTestDatabase database;
  database.AddNamed("b");
  database.AddNamed("a");
  std::vector<std::string> names{"kept"};
  database.GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "b", "a"}));
}

TEST(DatabaseObjectsTest, RemovedTablesGoToTheCaller) {
  TTestDatabase database;
  TTesselTableData* first = database.AddNamed("first");
  database.AddNamed("second");
  std::unique_ptr<TTesselTableData> removed = database.RemoveTable(first);
  EXPECT_EQ(removed.get(), first);
  EXPECT_FALSE(database.TableExists("first"));
  EXPECT_EQ(database.RemoveTable(first), nullptr);
  database.FreeAllTables();
  EXPECT_EQ(database.TableCount(), 0);
}

TEST(DatabaseObjectsTest, ObjectIdsCountFromOne) {
  TTestDatabase database;
  EXPECT_EQ(database.GetNextObjectID(), 1);
  EXPECT_EQ(database.GetNextObjectID(), 2);
  EXPECT_EQ(database.ObjectIDSequence().LastValue(), 2);
}

TEST(DatabaseObjectsTest, ObjectIdsBeyond32BitsAreARangeError) {
  TTestDatabase database;
  database.ObjectIDSequence().SetLastValue(2147483647LL - 1);
  EXPECT_EQ(database.GetNextObjectID(), 2147483647);
  EXPECT_THROW(database.GetNextObjectID(), EArithmeticError);
}

class TNullSession : public TTesselBaseSession {
 public:
  bool GetConnected() override { return false; }
  void SetConnected(bool) override {}
  void DatabaseMaintenance() override {}
  double GetDatabaseFloatValue() override { return 0; }
  std::int32_t GetDatabaseIntValueA() override { return 0; }
  std::int32_t GetDatabaseIntValueB() override { return 0; }
  bool CheckDatabaseA() override { return false; }
  bool CheckDatabaseB() override { return false; }
  bool CheckDatabaseC() override { return false; }
  bool DatabaseFileExists() override { return false; }
  void ForEachTable(std::vector<std::string>&) override {}
  bool TableExists(std::string_view) override { return false; }
  void DatabaseTextOperation(std::string_view, std::string_view) override {}
  void DatabaseOperation() override {}
  bool CheckDatabaseD() override { return false; }
  bool InTransaction() override { return false; }
  void StartTransaction() override {}
  void Commit(bool) override {}
  void Rollback() override {}
};

TEST(DatabaseObjectsTest, SessionsRegisterAndUnregister) {
  TTestDatabase database;
  TNullSession first;
  TNullSession second;
  database.RegisterSession(&first);
  database.RegisterSession(&second);
  EXPECT_EQ(database.Sessions().size(), 2u);
  database.UnregisterSession(&first);
  ASSERT_EQ(database.Sessions().size(), 1u);
  EXPECT_EQ(database.Sessions()[0], &second);
  database.UnregisterSession(&first);
  EXPECT_EQ(database.Sessions().size(), 1u);
}

TEST(DatabaseObjectsTest, NeutralAnswersOfADatabaseWithoutDisk) {
  TTestDatabase database;
  EXPECT_EQ(database.GetFloatValue(nullptr), 0);
  EXPECT_EQ(database.GetIntValueA(nullptr), 0);
  EXPECT_FALSE(database.CheckA(nullptr));
  EXPECT_TRUE(database.CheckB(nullptr));
  EXPECT_TRUE(database.CheckC(nullptr));
  EXPECT_FALSE(database.CheckD(nullptr));
  EXPECT_TRUE(database.LockTable("t", 1, 0));
  EXPECT_TRUE(database.UnlockTable("t", 1, 0));
  std::vector<std::string> locks;
  database.GetSessionTableLocks(0, locks);
  EXPECT_TRUE(locks.empty());
  EXPECT_EQ(database.PageManager(), nullptr);
  EXPECT_EQ(database.Name(), "MEMORY");
}

TEST(DatabaseObjectsTest, AccessIsReentrant) {
  TTestDatabase database;
  database.BeginAccess(false);
  database.AddNamed("t");  // write access from the reading thread
  EXPECT_TRUE(database.TableExists("t"));
  database.EndAccess();
  EXPECT_EQ(database.Lock().HoldCountOfCurrentThread(), 0);
}

}  // namespace
