/*
 * Checks the database component against a running engine: how it joins a session, counts openings,
 * refuses or shares a name, and serves its data sets. The tests build components on the stack,
 * give them a name such as "MEMORY" or "TEMP", open them, and read the reference count, data set
 * count and handle. A name has to be set before opening and cannot change while references remain.
 * Errors of the component arrive as EDatabaseError and are matched by text; errors of the engine
 * also carry a number and go through RaisesTessel. Two small data set classes play the users: one
 * releases its database when closed, the other only counts.
 */
#include "sqlengine/sql/engine/database.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/data/db_error.h"
#include "sqlengine/sql/engine/data_set_database.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/sql/engine/session_list.h"
#include "sqlengine/storage/database/memory_database.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// Succeeds only on an exact match of the whole text. A different text and no exception at all give
// separate failures, and an exception of another type passes through to the test framework.
template <typename TAction>
::testing::AssertionResult RaisesDatabaseError(TAction&& action, const std::string& message) {
  try {
    action();
  } catch (const EDatabaseError& error) {
    if (error.what() == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << error.what() << "\"";
  }
  return ::testing::AssertionFailure() << "nothing was raised";
}

// A data set as the database component sees it: closing it releases the
// database.
class TFakeDataSet : public TTesselDatabaseUser {
 public:
  // Registration happens here, and only CloseDataSet undoes it: there is no destructor to do so. A
  // test must therefore close the database while its fake data sets still exist.
  explicit TFakeDataSet(TTesselDatabase& database) : database_(database) { database_.AddDataSet(*this); }
  void CloseDataSet() override {
    closed = true;
    // This runs inside the database's own Close, so the list of data sets shrinks during that
    // call.
    database_.RemoveDataSet(*this);
  }
  bool closed = false;

 private:
  TTesselDatabase& database_;
};

// A data set that only counts its closings, for the session side.
class TCountingDataSet : public TTesselDatabaseUser {
 public:
  void CloseDataSet() override { ++closings; }
  int closings = 0;
};

class DatabaseTest : public TEngineTest {};

TEST_F(DatabaseTest, ANewComponentJoinsTheDefaultSessionUnderAGeneratedName) {
  TTesselDatabase database;
  EXPECT_EQ(database.Session(), &Engine().DefaultSession());
  EXPECT_EQ(database.SessionName(), "Default");
  // "TesselTableDB_" is 14 characters long, so a size above 14 proves that something follows the
  // prefix. The search from position 14 then finds no character other than a digit.
  ASSERT_GT(database.DatabaseName().size(), 14u);
  EXPECT_EQ(database.DatabaseName().substr(0, 14), "TesselTableDB_");
  EXPECT_EQ(database.DatabaseName().find_first_not_of("0123456789", 14), std::string::npos);
  EXPECT_TRUE(database.KeepConnection());
  EXPECT_TRUE(database.LocalDatabase());
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseTest, ReferencesCountOpeningsAndCloseDropsThemAllWithTheDataSets) {
  TTesselDatabase database(nullptr, "Db1");
  database.SetDatabaseName("MEMORY");
  database.Open();
  database.Open();
  // Two openings give two references on one connection.
  EXPECT_EQ(database.RefCount(), 2);
  EXPECT_EQ(database.Handle()->SessionID(), 0);
  TFakeDataSet first(database);
  TFakeDataSet second(database);
  EXPECT_EQ(database.DataSetCount(), 2);
  // "Db1" in the message is the component name passed to the constructor, not the database name.
  EXPECT_TRUE(RaisesDatabaseError([&] { database.SetDatabaseName("TEMP"); },
                                  "Db1: Cannot perform this operation on an open database"));
  // One Close drops both references, where releasing them singly would take two calls. It also
  // calls CloseDataSet on the registered users, which take themselves off the list.
  database.Close();
  EXPECT_TRUE(first.closed);
  EXPECT_TRUE(second.closed);
  EXPECT_EQ(database.DataSetCount(), 0);
  EXPECT_EQ(database.RefCount(), 0);
  EXPECT_FALSE(database.Connected());
  // The memory database keeps its own list of connected sessions; an empty list shows that the
  // connection was really given up and not just marked closed in the component.
  EXPECT_TRUE(Engine().MemoryDatabaseData().Sessions().empty());
}

TEST_F(DatabaseTest, AComponentWithoutANameCannotOpen) {
  TTesselDatabase database(nullptr, "Db1");
  database.SetDatabaseName("");
  EXPECT_TRUE(RaisesDatabaseError([&] { database.Open(); }, "Db1: Database name missing"));
  // With a valid name in place, the local flag alone now makes opening fail, and with a different
  // message than the missing name gave.
  database.SetLocalDatabase(false);
  database.SetDatabaseName("MEMORY");
  EXPECT_TRUE(RaisesDatabaseError([&] { database.Open(); }, "Db1: Database open error"));
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseTest, ASecondComponentOfOneNameIsRefusedUnlessTheFirstIsIdleOrBothShare) {
  TTesselDatabase first(nullptr, "First");
  first.SetDatabaseName("MEMORY");
  TTesselDatabase second(nullptr, "Second");
  // Neither component has been opened: the clash of names within one session is enough to raise
  // this.
  EXPECT_TRUE(RaisesDatabaseError([&] { second.SetDatabaseName("MEMORY"); },
                                  "Second: Cannot perform this operation on an open database"));

  // An idle temporary component gives way.
  TTesselSession& session = Engine().DefaultSession();
  TTesselDatabase* temporary = session.OpenDatabase("TEMP");
  ASSERT_NE(temporary, nullptr);
  // Drops the only reference but leaves the component in the session, which now lists three:
  // first, second and the temporary one.
  session.CloseDatabase(*temporary);
  ASSERT_EQ(session.Databases().size(), 3u);
  // Taking the name removes the idle temporary component, so the list falls from three to two and
  // the pointer above must not be used again.
  second.SetDatabaseName("TEMP");
  EXPECT_EQ(session.Databases().size(), 2u);
  EXPECT_EQ(session.FindDatabase("TEMP"), &second);

  // Two that share may have one name; the second opens on the first one's
  // connection.
  first.SetHandleShared(true);
  TTesselDatabase third(nullptr, "Third");
  // Sharing must be switched on in both components before the name is set, because the clash is
  // checked in SetDatabaseName and not at opening.
  third.SetHandleShared(true);
  third.SetDatabaseName("MEMORY");
  first.Open();
  third.Open();
  EXPECT_TRUE(third.HandleBorrowed());
  EXPECT_EQ(third.Handle(), first.Handle());
  // Closing a borrower leaves the owner connected; the reverse case follows below.
  third.Close();
  EXPECT_TRUE(first.Connected());
  third.Open();
  // Closing the owner of a connection closes its borrowers with it: none
  // keeps a connection that has gone.
  first.Close();
  EXPECT_FALSE(third.Connected());
  EXPECT_EQ(third.Handle(), nullptr);
}

TEST_F(DatabaseTest, TableExistsAnswersWithoutStayingConnected) {
  {
    // The inner block destroys the cursor, but the table stays in the memory database for the
    // questions that follow.
    auto cursor = NewCursor("Present");
    OpenNew(*cursor, {{"A"}});
  }
  TTesselDatabase database;
  database.SetDatabaseName("MEMORY");
  // The table was created as "Present", so letter case does not matter here.
  EXPECT_TRUE(database.TableExists("present"));
  EXPECT_FALSE(database.TableExists("Absent"));
  EXPECT_FALSE(database.TableExists(""));
  EXPECT_FALSE(database.Connected());
  database.SetDatabaseName("NOSUCH");
  // An unknown database gives the answer false instead of an exception.
  EXPECT_FALSE(database.TableExists("present"));
}

TEST_F(DatabaseTest, KeepConnectionOffDisconnectsAnUnusedComponent) {
  TTesselDatabase database;
  database.SetDatabaseName("MEMORY");
  database.Open();
  // Gives back the only reference. The connection stays because KeepConnection is on by default,
  // and switching that off with no references left disconnects at once.
  Engine().DefaultSession().CloseDatabase(database);
  EXPECT_TRUE(database.Connected());
  database.SetKeepConnection(false);
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseTest, BeforeEventsStartUnabortedAndMayAbort) {
  TTesselDatabase database;
  TTesselArrayOfTTesselVariant values(1);
  // Starts as true so that the next check proves the call resets it to false even when no handler
  // is set.
  bool abort = true;
  database.DoBeforeInsertRecord(nullptr, "T", values, abort);
  EXPECT_FALSE(abort);
  std::string seen;
  database.BeforeDeleteRecord = [&](TTesselDataSet*, const std::string& table, TTesselArrayOfTTesselVariant&,
                                    bool& refuse) {
    seen = table;
    // The flag is passed by reference, so what the handler writes comes back to the caller as the
    // refusal.
    refuse = true;
  };
  database.DoBeforeDeleteRecord(nullptr, "Orders", values, abort);
  EXPECT_TRUE(abort);
  EXPECT_EQ(seen, "Orders");
  int after_calls = 0;
  database.AfterExecuteSQL = [&](TTesselQuery*) { ++after_calls; };
  database.DoAfterExecuteSQL(nullptr);
  database.DoAfterInsertRecord(nullptr, "T", values);  // no handler: nothing
  EXPECT_EQ(after_calls, 1);
}

TEST_F(DatabaseTest, ADataSetHoldsItsDatabaseWhileAnyFlagIsSet) {
  TCountingDataSet table_user;
  TTesselDataSetDatabase table_side(table_user);
  TCountingDataSet query_user;
  TTesselDataSetDatabase query_side(query_user);
  table_side.SetDatabaseFlag(0, true);
  // Setting a flag that is already set adds no reference: the count below is 2, one for each side,
  // not 3.
  table_side.SetDatabaseFlag(0, true);
  query_side.SetDatabaseFlag(1, true);
  ASSERT_NE(table_side.Database(), nullptr);
  // Both reach "MEMORY" through one temporary component of the default
  // session.
  EXPECT_EQ(table_side.Database(), query_side.Database());
  TTesselDatabase& shared = *table_side.Database();
  EXPECT_TRUE(shared.Temporary());
  EXPECT_EQ(shared.RefCount(), 2);
  EXPECT_EQ(shared.DataSetCount(), 2);
  EXPECT_TRUE(RaisesDatabaseError([&] { table_side.SetDatabaseName("TEMP"); },
                                  "Cannot perform this operation on an open database"));

  // Clearing the last flag gives the reference back and detaches the side from its database. The
  // user's CloseDataSet is not called on this path, as the closings count shows.
  table_side.SetDatabaseFlag(0, false);
  EXPECT_EQ(table_side.Database(), nullptr);
  query_side.SetDatabaseFlag(1, false);
  EXPECT_EQ(shared.RefCount(), 0);
  EXPECT_TRUE(shared.Connected());  // KeepConnections
  EXPECT_EQ(table_user.closings, 0);

  table_side.SetDatabaseName("memory");
  EXPECT_TRUE(table_side.InMemory());
  table_side.SetDatabaseName("TEMP");
  EXPECT_FALSE(table_side.InMemory());
}

// 11245 dropped what made opening fail.
TEST_F(DatabaseTest, ADatabaseThatCannotOpenIsRefusedWithItsCause) {
  TCountingDataSet user;
  TTesselDataSetDatabase side(user);
  side.SetDatabaseName("NOSUCH");
  // The outer error has its own number and carries the text of the inner one after the colon.
  EXPECT_TRUE(RaisesTessel([&] { side.SetDatabaseFlag(0, true); }, 11245,
                           "Cannot open database 'NOSUCH': Database 'NOSUCH' not found"));
  EXPECT_EQ(side.Database(), nullptr);
  // A failed opening leaves the flag clear, so the names can still be changed afterwards.
  EXPECT_FALSE(side.DatabaseFlag(0));
  side.SetSessionName("Nowhere");
  // The session is looked up before the database, so its own error comes through unwrapped.
  EXPECT_TRUE(RaisesTessel([&] { side.SetDatabaseFlag(0, true); }, 20002, "Invalid session name 'Nowhere'"));
}

}  // namespace
