/*
 * Checks how a transaction starts, ends and continues, and what that does to open cursors,
 * savepoints, generators and stored procedures. The fixture creates a table and a generator, then
 * starts the transaction that Tr() returns. Insert and Ids work inside that transaction, while
 * CommittedIds opens a second attachment, so comparing the two separates pending changes from
 * published ones. Tests that end the transaction must start it again before using Insert or Ids.
 */
#include "platform/firebird/fb_transaction.h"

#include <gtest/gtest.h>

#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_stored_proc.h"
#include "tests/platform/support/fb_test_database.h"

// The embedded engine's threads still run when LeakSanitizer looks at exit;
// this executable holds only database tests, so run directly it needs no
// ASAN_OPTIONS of its own.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

class FbTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Execute({"create table t (id integer not null primary key, v varchar(10))",
                 "create sequence gen_t_id"});
    Tr().StartTransaction();
  }

  TFbTransaction& Tr() { return db_.Transaction(); }

  // Sets only the id and leaves v NULL. The row stays invisible to CommittedIds until the
  // transaction commits.
  void Insert(int id) {
    TFbStatement insert(Tr());
    insert.SetSQL("insert into t (id) values (:id)");
    insert.ParamByName("id").SetInteger(id);
    insert.ExecQuery();
  }

  // The ids the test's transaction sees, in order.
  std::vector<int> Ids() {
    TFbStatement query(Tr());
    query.SetSQL("select id from t order by id");
    query.ExecQuery();
    std::vector<int> ids;
    for (; !query.Eof(); query.Next()) ids.push_back(query.Field(0).AsInteger());
    return ids;
  }

  // The ids another attachment sees: what is committed.
  std::vector<int> CommittedIds() {
    // A separate attachment with its own transaction cannot see uncommitted rows. The objects are
    // declared in order of dependence, so they are destroyed in reverse: statement, transaction,
    // then database.
    TFbDatabase other;
    other.SetDatabaseName(db_.Path());
    other.Open();
    TFbTransaction transaction(other);
    transaction.StartTransaction();
    TFbStatement query(transaction);
    query.SetSQL("select id from t order by id");
    query.ExecQuery();
    std::vector<int> ids;
    for (; !query.Eof(); query.Next()) ids.push_back(query.Field(0).AsInteger());
    return ids;
  }

  TFbTestDatabase db_;
};

TEST_F(FbTransactionTest, StateChecksRaise) {
  EXPECT_TRUE(Tr().InTransaction());
  EXPECT_THROW(Tr().StartTransaction(), EFbError);
  Tr().Commit();
  EXPECT_FALSE(Tr().InTransaction());
  // Once the transaction has ended, each of the four ways to end it must raise rather than do
  // nothing, so the test calls them through member pointers.
  for (auto end : {&TFbTransaction::Commit, &TFbTransaction::CommitRetaining,
                   &TFbTransaction::Rollback, &TFbTransaction::RollbackRetaining}) {
    EXPECT_THROW((Tr().*end)(), EFbError);
  }
  EXPECT_THROW(Tr().ExecuteImmediate("savepoint a"), EFbError);
}

TEST_F(FbTransactionTest, CommitRetainingKeepsTheCursorOpenAndPublishes) {
  for (int id = 1; id <= 3; ++id) Insert(id);
  TFbStatement query(Tr());
  query.SetSQL("select id from t order by id");
  query.ExecQuery();
  ASSERT_EQ(query.Field(0).AsInteger(), 1);
  // The cursor stands on row 1 here. After the commit, Next must deliver row 2 from the same
  // cursor, without executing the query again.
  Tr().CommitRetaining();
  EXPECT_TRUE(Tr().InTransaction());
  EXPECT_TRUE(query.Open());
  ASSERT_TRUE(query.Next());
  EXPECT_EQ(query.Field(0).AsInteger(), 2);
  EXPECT_EQ(CommittedIds(), (std::vector<int>{1, 2, 3}));
}

TEST_F(FbTransactionTest, RollbackRetainingUndoesAndKeepsTheCursorOpen) {
  Insert(1);
  // Makes row 1 permanent, so that the later rollback takes back only row 2.
  Tr().CommitRetaining();
  TFbStatement query(Tr());
  query.SetSQL("select id from t order by id");
  query.ExecQuery();
  Insert(2);
  Tr().RollbackRetaining();
  EXPECT_TRUE(Tr().InTransaction());
  EXPECT_TRUE(query.Open());
  // The cursor was on row 1, and row 2 has been undone, so there is nothing left to fetch even
  // though the cursor is still open.
  EXPECT_FALSE(query.Next());
  EXPECT_EQ(Ids(), std::vector<int>{1});
}

TEST_F(FbTransactionTest, HardCommitAndRollbackCloseCursors) {
  Insert(1);
  Insert(2);
  TFbStatement query(Tr());
  query.SetSQL("select id from t");
  query.ExecQuery();
  Tr().Commit();
  // A cursor cannot outlive its transaction. After a full commit the statement reports itself
  // closed and at the end, instead of offering a stale row.
  EXPECT_FALSE(query.Open());
  EXPECT_TRUE(query.Eof());
  Tr().StartTransaction();
  query.ExecQuery();  // the prepared statement runs again in the new transaction
  EXPECT_TRUE(query.Open());
  Insert(3);
  Tr().Rollback();
  EXPECT_FALSE(query.Open());
  // Rows 1 and 2 were committed before the second transaction began, so the rollback removes only
  // row 3.
  EXPECT_EQ(CommittedIds(), (std::vector<int>{1, 2}));
}

TEST_F(FbTransactionTest, SavepointReleaseKeepsAndRollbackToUndoes) {
  Insert(1);
  Tr().ExecuteImmediate("savepoint SP_1");
  Insert(2);
  // Releasing drops the savepoint but keeps the work done since, so row 2 stays. The word "only"
  // limits the release to SP_1 itself.
  Tr().ExecuteImmediate("release savepoint SP_1 only");
  Tr().ExecuteImmediate("savepoint SP_2");
  Insert(3);
  Tr().ExecuteImmediate("savepoint SP_3");
  Insert(4);
  // Undoes everything after SP_2, which includes row 4 although it was inserted under the later
  // savepoint SP_3. Rows 1 and 2 came before SP_2 and remain.
  Tr().ExecuteImmediate("rollback to SP_2");
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  // A released savepoint is gone.
  EXPECT_THROW(Tr().ExecuteImmediate("rollback to SP_1"), EFbError);
  Tr().Commit();
  EXPECT_EQ(CommittedIds(), (std::vector<int>{1, 2}));
}

// The count of writing statements tells a reader whether anything was
// written since it looked: reading, savepoints (through a statement too),
// generators and a failed statement leave it; every insert, update, delete,
// insert with returning and procedure call moves it, and no commit or
// rollback takes it back.
TEST_F(FbTransactionTest, TheWriteCountMovesOnlyWithStatementsThatWrite) {
  const auto run = [&](const char* sql) {
    TFbStatement statement(Tr());
    statement.SetSQL(sql);
    statement.ExecQuery();
  };
  const std::uint64_t start = Tr().WriteCount();
  run("select id from t");
  run("savepoint SP_A");
  Tr().GenId("gen_t_id", 1);
  // The null id violates the not null key, so the statement fails and must not be counted.
  EXPECT_THROW(run("insert into t (id) values (null)"), EFbError);
  EXPECT_EQ(Tr().WriteCount(), start);
  run("insert into t (id) values (1)");
  run("update t set v = 'a' where id = 1");
  run("update t set v = 'b' where id = 99");  // matched nothing, may have written
  run("insert into t (id) values (2) returning id");
  run("delete from t where id = 2");
  run("execute block as begin end");
  // Six statements count: two inserts, two updates, the delete and the execute block. The update
  // that matched no row is among them.
  EXPECT_EQ(Tr().WriteCount(), start + 6);
  Tr().RollbackRetaining();
  Tr().CommitRetaining();
  EXPECT_EQ(Tr().WriteCount(), start + 6);
}

TEST_F(FbTransactionTest, GeneratorStepsFromItsValue) {
  EXPECT_EQ(Tr().GenId("gen_t_id", 1), 1);
  EXPECT_EQ(Tr().GenId("GEN_T_ID", 1), 2);
  // GenId returns the value after adding the step, so a step of 0 reads the generator without
  // moving it. The sequence here is 1, 2, 2, 12, and the case of the name does not matter.
  EXPECT_EQ(Tr().GenId("gen_t_id", 0), 2);
  EXPECT_EQ(Tr().GenId("gen_t_id", 10), 12);
  EXPECT_THROW(Tr().GenId("no_such_generator", 1), EFbError);
}

TEST_F(FbTransactionTest, NoWaitFailsAtOnceOnAConflictingUpdate) {
  Insert(1);
  // Row 1 must be committed for the second transaction to find it; otherwise its update would
  // match nothing and raise no conflict.
  Tr().CommitRetaining();
  TFbStatement update(Tr());
  update.SetSQL("update t set v = 'a' where id = 1");
  // This update stays uncommitted and holds the row. Both transactions run in one thread, so if
  // the second one waited for the first, the test would hang instead of failing.
  update.ExecQuery();
  TFbTransaction other(db_.Database());
  other.StartTransaction();
  try {
    other.ExecuteImmediate("update t set v = 'b' where id = 1");
    FAIL() << "conflicting update accepted";
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("deadlock"), std::string::npos) << e.what();
    EXPECT_EQ(e.SQLCode(), -913);
  }
}

TEST_F(FbTransactionTest, StoredProcedureTakesNamedInputsAndGivesOutputs) {
  db_.Execute({"create procedure add_row (number integer, name varchar(50), profile_id integer) "
               "returns (id integer, echo varchar(60)) as begin "
               "id = gen_id(gen_t_id, 1); insert into t (id, v) values (:id, :name); "
               "echo = coalesce(:name, '<null>') || '/' || coalesce(:number, 0) || '/' || "
               "coalesce(:profile_id, 0); end"});
  TFbStoredProc proc(Tr());
  proc.SetStoredProcName("ADD_ROW");
  // The input names are available as soon as the procedure name is set, in the order of
  // declaration and without the outputs.
  EXPECT_EQ(proc.InputNames(), (std::vector<std::string>{"NUMBER", "NAME", "PROFILE_ID"}));
  proc.ParamByName("Name").SetString("row");
  proc.ParamByName("number").SetInteger(5);
  proc.ParamByName("PROFILE_ID").SetInteger(9);
  proc.ExecProc();
  // ParamByName reaches outputs as well as inputs. The id is 1 because the procedure takes the
  // first value of the generator.
  EXPECT_EQ(proc.ParamByName("id").AsInteger(), 1);
  EXPECT_EQ(proc.OutputByName("ECHO").AsString(), "row/5/9");
  // Inputs keep their values; one cleared becomes NULL.
  proc.ParamByName("name").Clear();
  // Only the name was cleared, so number and profile_id are sent again as 5 and 9. The generator
  // moves on, and the second row gets id 2.
  proc.ExecProc();
  EXPECT_EQ(proc.OutputByName("id").AsInteger(), 2);
  EXPECT_EQ(proc.OutputByName("echo").AsString(), "<null>/5/9");
  EXPECT_THROW(proc.ParamByName("nothing"), EFbError);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
}

TEST_F(FbTransactionTest, StoredProcedureErrorKeepsTheServerText) {
  db_.Execute({"create exception e_bad 'Bad name'",
               "create procedure check_name (name varchar(10)) as begin "
               "if (name = 'x') then exception e_bad; end"});
  TFbStoredProc proc(Tr());
  proc.SetStoredProcName("check_name");
  proc.ParamByName("name").SetString("x");
  try {
    proc.ExecProc();
    FAIL();
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("Bad name"), std::string::npos) << e.what();
  }
  // 15 characters for a varchar(10) input, so the call fails before the procedure's own check of
  // the name matters.
  proc.ParamByName("name").SetString("longer than ten");
  EXPECT_THROW(proc.ExecProc(), EFbError);
  proc.ParamByName("name").SetString("fine");
  // After two failed calls the same object must still work in the same transaction; an exception
  // here would fail the test.
  proc.ExecProc();
}

}  // namespace
