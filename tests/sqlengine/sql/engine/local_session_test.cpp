/*
 * Checks the engine-side session, which links a database of the registry to its users.
 * SetConnected(true) looks the database up, holds it and registers the session in it;
 * SetConnected(false) undoes this. Questions such as TableExists may be asked without connecting
 * and must leave the session as it was. Transactions need a connection first and are then refused,
 * because the database is in memory.
 */
#include "sqlengine/sql/engine/local_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

class LocalSessionTest : public TEngineTest {
 protected:
  // Looks for this very object by address in the memory database's list, independently of what the
  // session reports about itself.
  bool Registered(TTesselLocalSession& session) {
    const auto& sessions = Engine().MemoryDatabaseData().Sessions();
    return std::find(sessions.begin(), sessions.end(), &session) != sessions.end();
  }
};

TEST_F(LocalSessionTest, ConnectsToTheNamedDatabaseOfTheRegistry) {
  TTesselLocalSession memory(Engine().DatabaseDataList(), "MEMORY");
  memory.SetConnected(true);
  EXPECT_TRUE(memory.GetConnected());
  EXPECT_EQ(memory.HeldDatabase(), &Engine().MemoryDatabaseData());
  EXPECT_EQ(memory.SessionID(), 0);
  EXPECT_TRUE(Registered(memory));
  // Were the session registered twice here, one disconnection would leave an entry behind and the
  // check after it would fail.
  memory.SetConnected(true);  // again: nothing
  memory.SetConnected(false);
  EXPECT_FALSE(Registered(memory));
  memory.SetConnected(false);  // again: nothing

  TTesselLocalSession temp(Engine().DatabaseDataList(), "TEMP");
  temp.SetConnected(true);
  EXPECT_EQ(temp.HeldDatabase(), static_cast<TTesselDatabaseData*>(&Engine().TemporaryDatabaseData()));

  // "memory" is not the name "MEMORY": the file name is compared instead.
  TTesselLocalSession lower(Engine().DatabaseDataList(), "memory");
  EXPECT_TRUE(RaisesTessel([&] { lower.SetConnected(true); }, 20903, "Database 'memory' not found"));
  EXPECT_FALSE(lower.GetConnected());
  // No database is called "Anything", so the third argument, the file name, has to find it.
  TTesselLocalSession by_file(Engine().DatabaseDataList(), "Anything", "memory");
  by_file.SetConnected(true);
  EXPECT_EQ(by_file.HeldDatabase(), &Engine().MemoryDatabaseData());
}

TEST_F(LocalSessionTest, TransactionsAreRefusedOnMemoryDatabases) {
  TTesselLocalSession session(Engine().DatabaseDataList(), "MEMORY");
  // Without a connection there is no database to work on. Each call reports that with its own
  // number, so the number tells which operation failed although the text is the same.
  EXPECT_TRUE(RaisesTessel([&] { session.StartTransaction(); }, 10813, "Nil pointer occured"));
  EXPECT_TRUE(RaisesTessel([&] { session.Commit(false); }, 10815, "Nil pointer occured"));
  EXPECT_TRUE(RaisesTessel([&] { session.Rollback(); }, 10817, "Nil pointer occured"));
  EXPECT_TRUE(RaisesTessel([&] { session.DatabaseMaintenance(); }, 11235, "Nil pointer occured"));
  session.SetConnected(true);
  EXPECT_TRUE(RaisesTessel([&] { session.StartTransaction(); }, 10831,
                           "Cannot start transaction. Only disk databases are allowed for this"));
  // The refused start leaves no transaction behind, which is why Commit and Rollback below
  // complain that none was started.
  EXPECT_FALSE(session.InTransaction());
  EXPECT_TRUE(RaisesTessel([&] { session.Commit(true); }, 10816, "Transaction is not started in database 'MEMORY'"));
  EXPECT_TRUE(RaisesTessel([&] { session.Rollback(); }, 10818, "Transaction is not started in database 'MEMORY'"));
  EXPECT_TRUE(RaisesTessel([&] { session.CreateDatabase(); }, 20092,
                           "Cannot create database. Database is already open"));
  // The same call raised 11235 while disconnected; with a database held it passes, and an
  // exception here would fail the test.
  session.DatabaseMaintenance();
}

// Questions left the database in the session, which then reported itself
// connected without being registered.
TEST_F(LocalSessionTest, QuestionsWhileDisconnectedLeaveTheSessionDisconnected) {
  {
    // The table outlives the cursor, which is gone at the end of the block.
    auto cursor = NewCursor("Present");
    OpenNew(*cursor, {{"A"}});
  }
  TTesselLocalSession session(Engine().DatabaseDataList(), "MEMORY");
  // Found although it was created as "Present", while ForEachTable below gives back the spelling
  // used at creation.
  EXPECT_TRUE(session.TableExists("PRESENT"));
  EXPECT_FALSE(session.TableExists("Absent"));
  std::vector<std::string> names;
  session.ForEachTable(names);
  EXPECT_EQ(names, std::vector<std::string>{"Present"});
  // The memory database's answers: False, True, True, False, zeros.
  EXPECT_FALSE(session.CheckDatabaseA());
  EXPECT_TRUE(session.CheckDatabaseB());
  EXPECT_TRUE(session.CheckDatabaseC());
  EXPECT_FALSE(session.CheckDatabaseD());
  EXPECT_EQ(session.GetDatabaseIntValueA(), 0);
  EXPECT_EQ(session.GetDatabaseFloatValue(), 0.0);
  // These two calls return nothing to compare; they are made so that the checks below also cover
  // them.
  session.DatabaseOperation();
  session.DatabaseTextOperation("a", "b");
  // Both views must agree: the session says it is disconnected, and the database does not list it.
  EXPECT_FALSE(session.GetConnected());
  EXPECT_FALSE(Registered(session));
  EXPECT_FALSE(session.DatabaseFileExists());

  TTesselLocalSession unknown(Engine().DatabaseDataList(), "Elsewhere");
  // A question still has to find the database, so an unknown name raises the same error as
  // connecting would.
  EXPECT_TRUE(RaisesTessel([&] { unknown.TableExists("Present"); }, 20903, "Database 'Elsewhere' not found"));
}

}  // namespace
