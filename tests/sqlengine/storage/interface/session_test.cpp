/*
 * Tests what the session base class does by itself: it has no number until one is given, keeps
 * sequence values by name, and refuses to create, delete or rename a database. TTestSession fills
 * in the pure virtual methods with empty answers so that the base can be instantiated.
 */
#include "sqlengine/storage/interface/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"

namespace {

// None of the overrides does any work, so whatever a test observes comes from the base class.
class TTestSession : public TTesselBaseSession {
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

TEST(SessionTest, ANewSessionHasNoNumber) {
  TTestSession session;
  EXPECT_EQ(session.SessionID(), -1);
  EXPECT_EQ(session.FindSequenceValue("S"), nullptr);
}

TEST(SessionTest, SequenceValuesAreKeptByNameWithRegardToCase) {
  TTestSession session;
  session.SetSequenceValue("Seq", 5);
  // Setting a name again replaces its value instead of adding a second entry, so the lookup below
  // gives 6.
  session.SetSequenceValue("Seq", 6);
  ASSERT_NE(session.FindSequenceValue("Seq"), nullptr);
  EXPECT_EQ(session.FindSequenceValue("Seq")->Value(), 6);
  // "SEQ" is not found while "Seq" exists, and setting it afterwards creates a separate entry that
  // leaves the 6 under "Seq" alone.
  EXPECT_EQ(session.FindSequenceValue("SEQ"), nullptr);
  session.SetSequenceValue("SEQ", 1);
  EXPECT_EQ(session.FindSequenceValue("SEQ")->Value(), 1);
  EXPECT_EQ(session.FindSequenceValue("Seq")->Value(), 6);
  EXPECT_EQ(session.FindSequenceValue("Seq")->Name(), "Seq");
}

TEST(SessionTest, DatabaseOperationsOfTheBaseAreNotSupported) {
  TTestSession session;
  struct TCase {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // The native error number differs for each operation, so comparing the whole message also proves
  // that the right method raised it.
  const TCase cases[] = {
      {"create", [&] { session.CreateDatabase(); }, "Error - operation is not supported - Native error: 10888"},
      {"delete", [&] { session.DeleteDatabase(); }, "Error - operation is not supported - Native error: 10889"},
      {"rename", [&] { session.RenameDatabase("x"); }, "Error - operation is not supported - Native error: 10890"},
  };
  for (const TCase& c : cases) {
    try {
      c.call();
      // Reached when the call did not throw. This failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.name;
    } catch (const ETesselException& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
  // These three have a base version that must return quietly; an exception from any of them would
  // fail the test.
  session.SessionHookA(1, 2);
  session.SessionHookB();
  session.ReleaseSessionData();
}

}  // namespace
