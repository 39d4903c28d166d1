/*
 * Checks the session component and the list that owns the names: lookup, unique and automatic
 * names, and the database components a session makes, keeps and frees. OpenDatabase activates the
 * session, finds or creates a component and adds a reference, and CloseDatabase gives that
 * reference back. Whether an unused temporary component then stays depends on KeepConnections. A
 * session needs a name before it starts and cannot be renamed while active.
 */
#include "sqlengine/sql/engine/session.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/data/db_error.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/sql/engine/session_list.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// Success when `action` raises the class library's database error with
// exactly `message`.
template <typename TAction>
::testing::AssertionResult RaisesDatabaseError(TAction&& action, const std::string& message) {
  try {
    action();
  } catch (const EDatabaseError& error) {
    // The whole text has to match, including the component name in front, so a message from the
    // wrong component fails too.
    if (error.what() == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << error.what() << "\"";
  }
  return ::testing::AssertionFailure() << "nothing was raised";
}

class SessionTest : public TEngineTest {
 protected:
  TTesselSessionList& Sessions() { return Engine().Sessions(); }
};

TEST_F(SessionTest, SessionsAreFoundByNameWithoutRegardToCase) {
  TTesselSession& second = Sessions().AddSession("Session1");
  second.SetSessionName("Reports");
  EXPECT_EQ(&Sessions().GetSession("default"), &Engine().DefaultSession());
  // An empty name stands for the default session and is not an error.
  EXPECT_EQ(&Sessions().GetSession(""), &Engine().DefaultSession());
  EXPECT_EQ(&Sessions().GetSession("REPORTS"), &second);
  EXPECT_TRUE(RaisesTessel([&] { Sessions().GetSession("Nowhere"); }, 20002, "Invalid session name 'Nowhere'"));
  Sessions().RemoveSession(second);
  // FindSession answers null for an unknown name, where GetSession raises 20002.
  EXPECT_EQ(Sessions().FindSession("Reports"), nullptr);
}

TEST_F(SessionTest, NamesAreUniqueAndFixedWhileActive) {
  TTesselSession& second = Sessions().AddSession("Session1");
  // The comparison ignores case, so "DEFAULT" collides with "Default". The refused name is not
  // kept: the session remains unnamed. The prefix "Session1" is the component name, which is
  // separate from the session name.
  EXPECT_TRUE(RaisesDatabaseError([&] { second.SetSessionName("DEFAULT"); }, "Session1: Duplicate session name 'DEFAULT'"));
  EXPECT_EQ(second.SessionName(), "");
  // An unnamed session cannot start.
  EXPECT_TRUE(RaisesDatabaseError([&] { second.SetActive(true); }, "Session1: Session name missing"));
  second.SetSessionName("Second");
  second.SetActive(true);
  // The default session starts first.
  EXPECT_TRUE(Engine().DefaultSession().Active());
  EXPECT_TRUE(RaisesDatabaseError([&] { second.SetSessionName("Third"); },
                                  "Session1: Cannot perform this operation on an active session"));
}

TEST_F(SessionTest, AutomaticNamesFollowTheComponentName) {
  TTesselSession& first = Sessions().AddSession("Session1");
  first.SetAutoSessionName(true);
  // The automatic name is the component name, an underscore and a number. The second session gets
  // 2 because 1 is still in use.
  EXPECT_EQ(first.SessionName(), "Session1_1");
  TTesselSession& second = Sessions().AddSession("Session2");
  second.SetAutoSessionName(true);
  EXPECT_EQ(second.SessionName(), "Session2_2");
  EXPECT_TRUE(RaisesDatabaseError([&] { first.SetSessionName("Manual"); },
                                  "Session1: Cannot modify SessionName while AutoSessionName is enabled"));
  // Only the front part follows the new component name; the number 1 stays with the session.
  first.SetName("Renamed");
  EXPECT_EQ(first.SessionName(), "Renamed_1");
  // A number given back is taken again.
  first.SetAutoSessionName(false);
  TTesselSession& third = Sessions().AddSession("Session3");
  third.SetAutoSessionName(true);
  EXPECT_EQ(third.SessionName(), "Session3_1");
}

TEST_F(SessionTest, OpenDatabaseMakesOneKeptComponentForMemory) {
  TTesselSession& session = Engine().DefaultSession();
  // The session was not started beforehand; opening a database activates it.
  TTesselDatabase* table_database = session.OpenDatabase("MEMORY");
  ASSERT_NE(table_database, nullptr);
  EXPECT_TRUE(table_database->Temporary());
  EXPECT_TRUE(table_database->Connected());
  EXPECT_TRUE(session.Active());
  // The name is matched without regard to case, so the existing component is handed out again and
  // its count rises to 2.
  TTesselDatabase* query_database = session.OpenDatabase("memory");
  EXPECT_EQ(query_database, table_database);
  EXPECT_EQ(table_database->RefCount(), 2);
  // Each OpenDatabase needs its own CloseDatabase; after two of each the count is back at 0.
  session.CloseDatabase(*table_database);
  session.CloseDatabase(*query_database);
  // KeepConnections: the component stays, connected, for the next user.
  ASSERT_EQ(session.Databases().size(), 1u);
  EXPECT_TRUE(table_database->Connected());
  EXPECT_EQ(table_database->RefCount(), 0);
}

TEST_F(SessionTest, WithoutKeepConnectionsTheLastReleaseFreesTheComponent) {
  TTesselSession& session = Sessions().AddSession("S");
  session.SetSessionName("S");
  // Set before opening, because the component made by OpenDatabase takes its KeepConnection from
  // the session.
  session.SetKeepConnections(false);
  TTesselDatabase* database = session.OpenDatabase("MEMORY");
  ASSERT_NE(database, nullptr);
  EXPECT_FALSE(database->KeepConnection());
  // Frees the component, so `database` must not be touched afterwards and the check looks only at
  // the session's list.
  session.CloseDatabase(*database);
  EXPECT_TRUE(session.Databases().empty());
}

TEST_F(SessionTest, DeactivatingFreesTemporaryComponentsAndClosesOthers) {
  TTesselSession& session = Sessions().AddSession("S");
  session.SetSessionName("S");
  // This component belongs to the test, not to the session, so deactivation may close it but must
  // not free it.
  TTesselDatabase named(&session, "NamedDb");
  named.SetDatabaseName("TEMP");
  named.Open();
  TTesselDatabase* temporary = session.OpenDatabase("MEMORY");
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(session.Databases().size(), 2u);
  session.SetActive(false);
  // The temporary component is gone and its pointer with it; the one entry left has to be `named`,
  // now disconnected.
  ASSERT_EQ(session.Databases().size(), 1u);
  EXPECT_EQ(session.Databases()[0], &named);
  EXPECT_FALSE(named.Connected());
}

TEST_F(SessionTest, ADatabaseThatCannotOpenGivesNoneAndTheCause) {
  TTesselSession& session = Engine().DefaultSession();
  std::string failure;
  EXPECT_EQ(session.OpenDatabase("NOSUCH", &failure), nullptr);
  // rfind with position 0 tests only the beginning of the text, so more may follow the expected
  // cause.
  EXPECT_EQ(failure.rfind("Database 'NOSUCH' not found", 0), 0u) << failure;
  // The component made for the attempt must not remain in the list after the failure.
  EXPECT_TRUE(session.Databases().empty());
}

TEST_F(SessionTest, AComponentOutlivingItsSessionMovesToTheDefaultSession) {
  TTesselSession& session = Sessions().AddSession("S");
  session.SetSessionName("S");
  TTesselDatabase database(&session);
  database.SetDatabaseName("MEMORY");
  database.Open();
  // The component is still open here. Removing its session closes it and hands it to the default
  // session, so it is not left pointing at a session that has gone.
  Sessions().RemoveSession(session);
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Session(), &Engine().DefaultSession());
  // The name "MEMORY" survived the move, so the component opens again without further setup.
  database.Open();
  EXPECT_TRUE(database.Connected());
}

}  // namespace
