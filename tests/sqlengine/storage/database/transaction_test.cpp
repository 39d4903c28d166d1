/*
 * Runs a TTesselTransaction against a database whose lock manager is scripted, and checks what
 * starting, locking, committing and rolling back do to tables, cursors and locks. The tables,
 * cursors and database used here are recorders: they note the hooks, state saves and lock requests
 * the transaction sends them, and the tests compare those notes. TTransactionFixture ties one
 * table to session 7 and one to session 8, so a test can see that a transaction of session 7
 * leaves the other session's table and cursor alone when it starts. Refusals are set after the
 * transaction exists, so that its start goes through.
 */
#include "sqlengine/storage/database/transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/storage/database/database_objects.h"
#include "sqlengine/storage/page/memory_page_manager.h"
#include "tests/sqlengine/storage/support/named_table.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"
#include "tests/sqlengine/storage/support/test_cursor.h"
#include "tests/sqlengine/storage/support/test_session.h"

namespace {

// Records the transaction hooks it receives.
class THookTable : public TNamedTable {
 public:
  using TNamedTable::TNamedTable;

  void DoStartTransaction(std::int32_t session) override { hooks.push_back("start " + std::to_string(session)); }
  // Throws after recording, so each commit in these tests also shows that a failing table hook
  // neither escapes from Commit nor stops the locks from being released.
  void DoCommitTransaction(std::int32_t session) override {
    hooks.push_back("commit " + std::to_string(session));
    throw std::runtime_error("a failing hook");
  }
  void DoRollbackTransaction(std::int32_t session) override {
    hooks.push_back("rollback " + std::to_string(session));
  }

  std::vector<std::string> hooks;
};

// A database whose lock manager records every request and refuses those it
// is told to.
class TLockingDatabase : public TTesselDatabaseData {
 public:
  using TTesselDatabaseData::SetPageManager;
  TTesselTableData* CreateTableData(TTesselCursor&) override { return nullptr; }
  // Hands back the same names whatever session asks. The transaction reads them when it starts,
  // and a name in the list makes the start fail.
  void GetSessionTableLocks(std::int32_t, std::vector<std::string>& names) override { names = held; }
  bool LockTable(std::string_view name, std::int32_t mode, std::int32_t) override {
    requests.push_back("lock " + std::string(name) + " " + std::to_string(mode));
    // The pair must match the name exactly as the transaction spells it. LockTable passes on the
    // caller's spelling, "orders", while Commit asks with the table's own name, "ORDERS"; a
    // refusal in the wrong case would never apply.
    return refused.count({std::string(name), mode}) == 0;
  }
  bool UnlockTable(std::string_view name, std::int32_t mode, std::int32_t) override {
    requests.push_back("unlock " + std::string(name) + " " + std::to_string(mode));
    return !refuse_unlock;
  }
  // The database takes ownership of the table. The returned pointer is for looking at the recorded
  // hooks and is valid as long as the database keeps the table; the cast holds because the object
  // was created as a THookTable just above.
  THookTable* Add(const std::string& name) {
    auto table = std::make_unique<THookTable>(this);
    table->SetName(name);
    return static_cast<THookTable*>(AddTable(std::move(table)));
  }

  std::vector<std::string> held;
  std::set<std::pair<std::string, std::int32_t>> refused;
  bool refuse_unlock = false;
  std::vector<std::string> requests;
};

// Counts the state saves and restores the transaction asks for.
class TStateCursor : public TTestCursor {
 public:
  // The session has to be set before the cursor is registered with a table, because the
  // transaction picks the tables to hook and the cursors to save by the session of their cursors.
  explicit TStateCursor(TTesselBaseSession* session) : TTestCursor({{"A", TTesselFieldType::aftInteger}}) {
    SetSession(session);
  }
  void SaveState() override { ++saves; }
  void RestoreState() override { ++restores; }
  int saves = 0;
  int restores = 0;
};

// Two tables: ORDERS with a cursor of session 7, OTHER with one of session 8.
struct TTransactionFixture {
  // Members are built in this order: the cursors take the addresses of the sessions, and the two
  // table pointers come from the finished database.
  TLockingDatabase database;
  TTestSession session{7};
  TTestSession other_session{8};
  TStateCursor own{&session};
  TStateCursor foreign{&other_session};
  THookTable* orders = database.Add("orders");
  THookTable* other = database.Add("other");

  TTransactionFixture() {
    orders->RegisterCursor(own);
    other->RegisterCursor(foreign);
  }
  // The destructor body runs before any member is destroyed, so the cursors leave their tables
  // while both still exist.
  ~TTransactionFixture() {
    orders->UnregisterCursor(own);
    other->UnregisterCursor(foreign);
  }
};

TEST(TransactionTest, StartingHooksTheSessionsTablesAndSavesItsCursors) {
  TTransactionFixture fixture;
  TTesselTransaction transaction(fixture.session, fixture.database);
  EXPECT_EQ(fixture.orders->hooks, (std::vector<std::string>{"start 7"}));
  EXPECT_TRUE(fixture.other->hooks.empty());
  EXPECT_EQ(fixture.own.saves, 1);
  EXPECT_EQ(fixture.foreign.saves, 0);
  // Close refuses a transaction that has been neither committed nor rolled back. The refusal
  // leaves it usable, so the rollback below can finish it and the second Close succeeds.
  EXPECT_TRUE(RaisesTessel([&] { transaction.Close(); }, 10819, "Transaction is not finished"));
  transaction.Rollback();
  transaction.Close();
}

TEST(TransactionTest, LocksLeftFromBeforeRefuseTheStart) {
  TTransactionFixture fixture;
  // Session 7 seems to hold a lock already. The constructor throws, so no transaction object comes
  // into being and there is nothing to roll back or close.
  fixture.database.held = {"ORDERS"};
  EXPECT_TRUE(RaisesTessel([&] { TTesselTransaction transaction(fixture.session, fixture.database); }, 10824,
                           "Cannot start transaction due to remaining table locks in table 'ORDERS'"));
}

// An exclusive lock asks for mode 5 (X) alone. A shared lock asks for mode 0 (IS) and then mode 1
// (S), and each refused step has an error code of its own.
TEST(TransactionTest, TableLocksAskForTheirModesAndNameTheRefusedOne) {
  struct TCase {
    bool exclusive;
    std::int32_t refused_mode;
    std::int32_t code;
    const char* text;
  };
  for (const TCase& test_case : std::vector<TCase>{
           {true, 5, 10827, "Error - cannot lock table in 'X' mode, table name = 'orders'"},
           {false, 0, 10828, "Error - cannot lock table in 'IS' mode, table name = 'orders'"},
           {false, 1, 10829, "Error - cannot lock table in 'S' mode, table name = 'orders'"}}) {
    // Each case gets its own database, so that a refusal or a granted lock from one case cannot
    // reach the next.
    TTransactionFixture fixture;
    TTesselTransaction transaction(fixture.session, fixture.database);
    fixture.database.refused = {{"orders", test_case.refused_mode}};
    EXPECT_TRUE(RaisesTessel([&] { transaction.LockTable("orders", test_case.exclusive); }, test_case.code,
                             test_case.text));
    transaction.Rollback();
  }
  TTransactionFixture fixture;
  TTesselTransaction transaction(fixture.session, fixture.database);
  transaction.LockTable("orders", false);
  transaction.LockTable("other", true);
  transaction.Commit(false);
  // A shared lock takes two requests but one release: "orders" is locked in modes 0 and 1, and
  // mode 1 alone is unlocked. The releases come in the order of locking and use the upper-case
  // table names.
  EXPECT_EQ(fixture.database.requests, (std::vector<std::string>{"lock orders 0", "lock orders 1", "lock other 5",
                                                                 "unlock ORDERS 1", "unlock OTHER 5"}));
  // The commit hook threw after writing its entry, yet Commit returned normally and the unlocks
  // above were sent.
  EXPECT_EQ(fixture.orders->hooks, (std::vector<std::string>{"start 7", "commit 7"}));
  // Saved cursor state is put back by a rollback, not by a commit.
  EXPECT_EQ(fixture.own.restores, 0);
  transaction.Close();
}

TEST(TransactionTest, ACommitOfAChangedTableLockedElsewhereRollsBack) {
  TTransactionFixture fixture;
  TTesselTransaction transaction(fixture.session, fixture.database);
  transaction.LockTable("orders", false);
  // Spelled differently from the locked "orders" on purpose: the change must still be found for
  // the same table.
  transaction.MarkTableChanged("Orders");
  // Committing a changed table asks for mode 3 on it first. Refusing that request stands for
  // another session holding the table, and it turns the commit into a rollback.
  fixture.database.refused = {{"ORDERS", 3}};
  EXPECT_TRUE(RaisesTessel([&] { transaction.Commit(true); }, 10826,
                           "Commit operation failed - rollback called. Some of modified tables are locked by other "
                           "sessions"));
  // The exception reports a rollback that has already been carried out, so the caller must not
  // roll back again.
  EXPECT_TRUE(transaction.Finished());
  EXPECT_EQ(fixture.orders->hooks, (std::vector<std::string>{"start 7", "rollback 7"}));
  EXPECT_EQ(fixture.own.restores, 1);
  // The shared lock taken before the commit is released even though the commit failed.
  EXPECT_EQ(fixture.database.requests.back(), "unlock ORDERS 1");
}

TEST(TransactionTest, ARollbackThePagesRefuseStillRestoresTheCursorsAndReleasesTheLocks) {
  TTransactionFixture fixture;
  TTesselMemoryPageManager pages;
  fixture.database.SetPageManager(&pages);
  TTesselTransaction transaction(fixture.session, fixture.database);
  transaction.LockTable("orders", true);
  // A page the session still uses cannot be rolled back.
  TTesselPage* page = pages.AllocatePage(7);
  // The error of the page manager reaches the caller, but after the rest of the rollback is done:
  // the transaction is finished, the cursor restored and the exclusive lock released.
  EXPECT_TRUE(RaisesTessel([&] { transaction.Rollback(); }, 10821, "Cannot remove used page"));
  EXPECT_TRUE(transaction.Finished());
  EXPECT_EQ(fixture.own.restores, 1);
  EXPECT_EQ(fixture.database.requests.back(), "unlock ORDERS 5");
  // Session 7 still has the new page in its dirty list. Commit refuses pages in use, so the
  // release has to come first.
  pages.ReleasePage(page);
  pages.Commit(7);
  // The page manager is declared after the fixture and is destroyed before it, so the database
  // must let go of its address here.
  fixture.database.SetPageManager(nullptr);
}

TEST(TransactionTest, ARefusedUnlockIsReportedAfterTheRollback) {
  TTransactionFixture fixture;
  TTesselTransaction transaction(fixture.session, fixture.database);
  transaction.LockTable("orders", true);
  // Set after the lock was granted, so that the release at the end of the rollback is what fails.
  fixture.database.refuse_unlock = true;
  EXPECT_TRUE(RaisesTessel([&] { transaction.Rollback(); }, 10825, "Cannot unlock table 'ORDERS' in transaction"));
  EXPECT_TRUE(transaction.Finished());
  EXPECT_EQ(fixture.own.restores, 1);
}

}  // namespace
