/*
 * Checks how a database keeps its list of tables: adding, finding, renaming, removing and freeing
 * them, plus object ids, registered sessions and nested access. A small database class hands plain
 * named tables to AddTable, so look-ups run without any files. The first tests pin down single
 * rules. The later ones replay written sequences of changes and then a long random mix, and
 * compare FindTable with a plain scan of the list. Tables are held as raw pointers into the
 * database, so a pointer is good only while its table is listed or the result of RemoveTable is
 * kept.
 */
#include "sqlengine/storage/database/database_objects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/text_case.h"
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

  // GetTableData reaches this when the cursor's name is not listed yet. Ownership moves into
  // AddTable, and the pointer it gives back is only borrowed.
  TTesselTableData* CreateTableData(TTesselCursor& cursor) override {
    auto table = std::make_unique<TNamedTable>(this);
    table->SetName(cursor.TableName());
    return AddTable(std::move(table));
  }

  // Adds under a given name with no cursor and no check for a table of that name, which the cases
  // with duplicate names rely on.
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
  // The rest means something only while the two names share a hash, so the test stops here if the
  // hash function changes and they no longer do.
  ASSERT_EQ(TableNameHash(first), TableNameHash(second));
  TTestDatabase database;
  TTesselTableData* table = database.AddNamed(first);
  // Asked while only the first table is listed: a look-up that trusted the hash alone would answer
  // true.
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
  // The second call must find the table made by the first; creating another would also raise the
  // count below to 2.
  EXPECT_EQ(database.GetTableData(cursor), created);
  EXPECT_EQ(database.TableCount(), 1);
}

TEST(DatabaseObjectsTest, TableNamesComeInListOrder) {
  TTestDatabase database;
  database.AddNamed("b");
  database.AddNamed("a");
  // The entry already in the vector shows that GetTableNames appends and does not clear what the
  // caller passed.
  std::vector<std::string> names{"kept"};
  database.GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "b", "a"}));
}

TEST(DatabaseObjectsTest, RemovedTablesGoToTheCaller) {
  TTestDatabase database;
  TTesselTableData* first = database.AddNamed("first");
  database.AddNamed("second");
  // Holding the returned pointer keeps the table alive, so the second RemoveTable below is given a
  // live table that is merely no longer listed, and must answer null.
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
  // One below the largest 32-bit signed value: the next id is 2147483647 and still fits, the one
  // after it does not and must throw instead of wrapping to a negative id.
  database.ObjectIDSequence().SetLastValue(2147483647LL - 1);
  EXPECT_EQ(database.GetNextObjectID(), 2147483647);
  EXPECT_THROW(database.GetNextObjectID(), EArithmeticError);
}

// A session with fixed neutral answers; the test below needs only two distinct objects to register
// and tell apart.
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
  // Unregistering a session that is no longer listed must change nothing, least of all drop the
  // one that remains.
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
  // Read access is held across the next two calls, which take their own access on the same thread;
  // a lock that could not be re-entered would hang here.
  database.BeginAccess(false);
  database.AddNamed("t");  // write access from the reading thread
  EXPECT_TRUE(database.TableExists("t"));
  database.EndAccess();
  // A count of zero after the single EndAccess shows that the nested calls released everything
  // they took.
  EXPECT_EQ(database.Lock().HoldCountOfCurrentThread(), 0);
}

// The table a look-up should give, found the slow way: every listed table in
// list order, the name compared without regard to case.
TTesselTableData* ScanForName(const TTesselDatabaseData& database, std::string_view name) {
  for (std::int32_t i = 0; i < database.TableCount(); ++i) {
    // Returning at the first match settles which of several equal names counts, and no hash is
    // involved, so a collision cannot affect the answer.
    if (AnsiSameText(database.Table(i)->Name(), name)) return database.Table(i);
  }
  return nullptr;
}

// One step over a database: add a table under a name (it gets the next
// number, from 0), give table `table` a new name, or remove it.
struct TNameStep {
  // kAdd ignores `table` and kRemove ignores `name`.
  enum TKind { kAdd, kRename, kRemove } kind;
  int table;
  std::string name;
};
TNameStep Add(std::string name) { return {TNameStep::kAdd, -1, std::move(name)}; }
TNameStep Rename(int table, std::string name) { return {TNameStep::kRename, table, std::move(name)}; }
TNameStep Remove(int table) { return {TNameStep::kRemove, table, {}}; }

struct TNameCase {
  std::string what;
  std::vector<TNameStep> steps;
  // A name looked up afterwards and the number of the table it finds, or -1.
  std::vector<std::pair<std::string, int>> finds;
};

// Every way a name comes and goes: each case's finds are checked as written,
// and against the slow scan of the list.
TEST(DatabaseObjectsTest, LookUpsFollowCreateDropAndRename) {
  // "Сметки" and "СМЕТКИ" in code page 1251.
  const std::string accounts = "\xD1\xEC\xE5\xF2\xEA\xE8";
  // After the first letter each byte differs from its lower-case partner by 0x20, and all lie
  // above 0x7F, so folding only A to Z would miss the match.
  const std::string accounts_upper = "\xD1\xCC\xC5\xD2\xCA\xC8";
  // Two names with one hash (NamesWithOneHashStayTwoTables).
  const std::string first = "UABLAIJHSA";
  const std::string second = "PFCXPYTZCN";
  // Numbers follow the order of adding and are not reused. In the swap case A is 0 and B is 1; 0
  // becomes C, 1 becomes A, then 0 becomes B, so "a" finds 1, "b" finds 0 and "c" finds nothing.
  const std::vector<TNameCase> cases = {
      {"made, found in any case", {Add("Alpha")}, {{"alpha", 0}, {"ALPHA", 0}, {"Alph", -1}, {"Alphaa", -1}}},
      {"dropped", {Add("Alpha"), Add("Beta"), Remove(0)}, {{"Alpha", -1}, {"beta", 1}}},
      {"renamed", {Add("Alpha"), Rename(0, "Beta")}, {{"alpha", -1}, {"BETA", 0}}},
      {"renamed in case only", {Add("Alpha"), Rename(0, "ALPHA")}, {{"alpha", 0}, {"Alpha", 0}}},
      {"renamed and back", {Add("Alpha"), Rename(0, "Beta"), Rename(0, "Alpha")}, {{"ALPHA", 0}, {"Beta", -1}}},
      {"renamed in case and back", {Add("Alpha"), Rename(0, "aLPHA"), Rename(0, "Alpha")}, {{"alpha", 0}}},
      {"dropped and made again", {Add("T"), Remove(0), Add("t")}, {{"T", 1}}},
      {"renamed to a dropped table's name", {Add("A"), Add("B"), Remove(0), Rename(1, "a")}, {{"A", 1}, {"B", -1}}},
      {"renamed to a name swapped out", {Add("A"), Add("B"), Rename(0, "C"), Rename(1, "A"), Rename(0, "B")},
       {{"a", 1}, {"b", 0}, {"c", -1}}},
      {"Cyrillic in any case", {Add(accounts)}, {{accounts_upper, 0}, {accounts, 0}}},
      {"one hash, two names", {Add(first), Add("x"), Rename(1, second)}, {{first, 0}, {second, 1}, {"x", -1}}},
      {"one hash, one renamed away", {Add(first), Add(second), Rename(0, "y")},
       {{first, -1}, {second, 1}, {"Y", 0}}},
      // A name twice in the list (the database itself does not refuse it):
      // the first in list order is found, also after it went and came back.
      {"twice, the first found", {Add("dup"), Add("DUP")}, {{"dup", 0}}},
      {"twice, the first renamed away and back", {Add("dup"), Add("dup"), Rename(0, "other"), Rename(0, "Dup")},
       {{"dup", 0}, {"other", -1}}},
      {"twice, the first dropped", {Add("dup"), Add("dup"), Remove(0)}, {{"DUP", 1}}},
      {"empty name", {Add("")}, {{"", 0}, {"x", -1}}},
  };
  for (const TNameCase& test : cases) {
    SCOPED_TRACE(test.what);
    TTestDatabase database;
    // Indexed by table number, so entries stay in place after a removal; erasing one would shift
    // the numbers that later steps and finds use.
    std::vector<TTesselTableData*> tables;
    for (const TNameStep& step : test.steps) {
      switch (step.kind) {
        case TNameStep::kAdd: tables.push_back(database.AddNamed(step.name)); break;
        // The name is set on the table itself, not through the database, so look-ups must still
        // follow a change made this way.
        case TNameStep::kRename: tables[static_cast<std::size_t>(step.table)]->SetName(step.name); break;
        case TNameStep::kRemove:
          // The returned owner is a temporary, so the table is destroyed at the end of this
          // statement. Its entry in `tables` then dangles, and no later step or find of a case may
          // use that number.
          ASSERT_NE(database.RemoveTable(tables[static_cast<std::size_t>(step.table)]), nullptr);
          break;
      }
    }
    for (const auto& [name, expected] : test.finds) {
      SCOPED_TRACE(name);
      TTesselTableData* found = database.FindTable(name);
      // The written number fixes the answer independently of the scan, which would share any
      // mistake in AnsiSameText.
      EXPECT_EQ(found, expected < 0 ? nullptr : tables[static_cast<std::size_t>(expected)]);
      EXPECT_EQ(found, ScanForName(database, name));
      // The two look-ups differ on an empty name: FindTable can return a table named "", while
      // TableExists answers false for it.
      EXPECT_EQ(database.TableExists(name), !name.empty() && found != nullptr);
    }
  }
}

// Many tables and a long mix of changes: after each, names present, gone
// and never made find what the slow scan finds, in every case.
TEST(DatabaseObjectsTest, ManyTablesFindWhatAScanFinds) {
  TTestDatabase database;
  // A fixed seed repeats the same changes from run to run, so a failure reported at some step can
  // be reached again.
  std::mt19937 random(52);
  std::vector<TTesselTableData*> listed;
  std::vector<std::string> used;  // every name ever given
  const auto new_name = [&random, &used] {
    // Few letters, so that names come back and differ only in case.
    std::string name = "T";
    const int length = 1 + static_cast<int>(random() % 3);
    // One to three letters from a to f give 6 + 36 + 216 = 258 names when case is ignored, so the
    // 300 tables added first must already contain duplicates.
    for (int i = 0; i < length; ++i) name += static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 6);
    used.push_back(name);
    return name;
  };
  for (int i = 0; i < 300; ++i) listed.push_back(database.AddNamed(new_name()));
  for (int step = 0; step < 3000; ++step) {
    // 0 adds, 1 removes, 2 and 3 rename, so the list stays near its starting size. An empty list
    // forces an add, which also keeps the modulo below from dividing by zero.
    const std::uint32_t choice = random() % 4;
    if (choice == 0 || listed.empty()) {
      listed.push_back(database.AddNamed(new_name()));
    } else {
      const std::size_t which = random() % listed.size();
      if (choice == 1) {
        // The table dies with this statement and only its address is compared; the erase that
        // follows keeps later steps from picking the dangling pointer.
        ASSERT_EQ(database.RemoveTable(listed[which]).get(), listed[which]);
        listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(which));
      } else {
        listed[which]->SetName(new_name());
      }
    }
    for (int probe = 0; probe < 4; ++probe) {
      // Drawn from all names ever given, so the name may be listed now, listed twice, or gone
      // since a removal or rename.
      std::string name = used[random() % used.size()];
      if (probe % 2 == 1) name = AnsiUpperCase(name);
      // Stops at the first disagreement, so the step shown is the one whose change broke the
      // look-up.
      ASSERT_EQ(database.FindTable(name), ScanForName(database, name)) << name << " at step " << step;
    }
  }
  // The random probes may have missed some names, so each one is checked once against the final
  // list.
  for (const std::string& name : used) EXPECT_EQ(database.FindTable(name), ScanForName(database, name)) << name;
  database.FreeAllTables();
  // Once the tables are freed a look-up must not return a remembered pointer; the entries of
  // `listed` are dangling from here on.
  EXPECT_EQ(database.FindTable(used.front()), nullptr);
}

}  // namespace
