// The processor: statement dispatch, the run of a text of several
// statements, and what a query may ask before running anything.
#include "sqlengine/sql/statement/local_sql_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

class LocalSqlProcessorTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    MakeTable("t", {{"a"}}, {Row({"1"}), Row({"2"}), Row({"3"})});
  }
};

TEST_F(LocalSqlProcessorTest, TextWithoutStatementsReturnsNothing) {
  for (const char* text : {"", "   \r\n", "-- only a comment\n", "/* c */ ; ;", ";;"}) {
    const TQueryResult result = Run(text);
    EXPECT_FALSE(result.has_cursor) << text;
    EXPECT_EQ(result.rows_affected, 0) << text;
  }
}

TEST_F(LocalSqlProcessorTest, LastStatementGivesTheResult) {
  const TQueryResult result = Run("select a from t where a = 1; select a from t where a > 1");
  ASSERT_TRUE(result.has_cursor);
  EXPECT_EQ(result.rows, (std::vector<TTextRow>{Row({"2"}), Row({"3"})}));
}

// An empty statement between ";;" used to end the run: the statements after
// it were silently not executed.
TEST_F(LocalSqlProcessorTest, EmptyStatementIsSkipped) {
  const TQueryResult result = Run("select a from t where a = 1;; ; select a from t where a = 3;");
  EXPECT_EQ(result.rows, (std::vector<TTextRow>{Row({"3"})}));
}

TEST_F(LocalSqlProcessorTest, KeywordsDispatchInAnyCase) {
  EXPECT_EQ(Run("SeLeCt a FrOm t WHERE a = 2").rows, (std::vector<TTextRow>{Row({"2"})}));
  EXPECT_EQ(Run("(select a from t where a = 2)").rows, (std::vector<TTextRow>{Row({"2"})}));
}

TEST_F(LocalSqlProcessorTest, DispatchErrorsNameTheToken) {
  struct TCase {
    const char* sql;
    std::int32_t code;
    const char* message;
  };
  const TCase cases[] = {
      {"create", 30148, "Unexpected end of SQL command found at line 1, column 1"},
      {"create view v", 30147, "Object type keyword expected, but 'view' found at line 1, column 8"},
      {"drop", 30150, "Unexpected end of SQL command found at line 1, column 1"},
      {"drop  view v", 30149, "Object type keyword expected, but 'view' found at line 1, column 7"},
      {"alter index i", 30151, "Object type keyword expected, but 'index' found at line 1, column 7"},
      {"alter", 30152, "Unexpected end of SQL command found at line 1, column 1"},
      {"rename", 30353, "Unexpected end of SQL command found at line 1, column 1"},
      {"where a = 1", 30153, "SQL token expected, but 'where' found at line 1, column 1"},
      {"\n  hello world", 30154, "SQL token expected, but 'hello' found at line 2, column 3"},
  };
  for (const TCase& test_case : cases) {
    std::string message;
    EXPECT_EQ(RunError(test_case.sql, &message), test_case.code) << test_case.sql;
    EXPECT_EQ(message.substr(0, message.find(" - Native error")), test_case.message) << test_case.sql;
  }
}

TEST_F(LocalSqlProcessorTest, RowChangesRunAndCountTheirRows) {
  EXPECT_EQ(Run("insert into t values (4)").rows_affected, 1);
  EXPECT_EQ(Run("update t set a = a * 10 where a > 2").rows_affected, 2);
  EXPECT_EQ(Run("delete from t").rows_affected, 4);
  EXPECT_FALSE(Run("select a from t; delete from t").has_cursor);
}

TEST_F(LocalSqlProcessorTest, DefinitionsAndTransactionsRun) {
  EXPECT_EQ(RunError("create table x (a integer); insert into x values (5); commit; rollback; start transaction"), 0);
  EXPECT_EQ(TableRows("x"), (std::vector<TTextRow>{Row({"5"})}));
  EXPECT_EQ(RunError("drop table x; drop table x"), 0);
  EXPECT_FALSE(TableExists("x"));
  EXPECT_EQ(RunError("alter table t add (b integer default 7); rename t to x"), 0);
  EXPECT_EQ(TableRows("x"), (std::vector<TTextRow>{Row({"1", "7"}), Row({"2", "7"}), Row({"3", "7"})}));
}

// Tokens after the end of a statement's grammar used to be dropped without
// a word: "... ORDER BY a LIMIT 2" returned every row.
TEST_F(LocalSqlProcessorTest, TokensLeftAfterAStatementAreRefused) {
  std::string message;
  EXPECT_EQ(RunError("select a from t\norder by a LIMIT 2", &message), 30941);
  EXPECT_EQ(message.substr(0, message.find(" - Native error")),
            "Unexpected token 'LIMIT' found at line 2, column 12");
  EXPECT_EQ(RunError("select a from t where a = 1 a"), 30941);
  EXPECT_EQ(RunError("select a from t t2 t3"), 30941);
  EXPECT_EQ(RunError("select a from t where a = 1 )"), 30060);  // the lexer's own check
}

// Each CURRENT_TIMESTAMP read the clock anew, so one statement over many
// rows stamped them with several times, and "current_timestamp -
// current_timestamp" was now and then a millisecond instead of 0. A
// statement reads the clock once (its sub-queries with it); the next
// statement reads it again.
TEST_F(LocalSqlProcessorTest, AStatementReadsTheClockOnce) {
  // 3 * 2^13 rows: scanning them takes several milliseconds.
  for (int i = 0; i < 13; ++i) ASSERT_EQ(RunError("insert into t select a + 3 from t"), 0);
  ASSERT_EQ(RunError("create table memory s (ts timestamp, tm time, d date, z double)"), 0);
  ASSERT_EQ(RunError("insert into memory s select current_timestamp, current_time, current_date,"
                     " current_timestamp - current_timestamp from t"), 0);
  EXPECT_EQ(Run("select count(*), count(distinct ts), count(distinct tm), count(distinct d), max(z), min(z)"
                " from memory s").rows,
            (std::vector<TTextRow>{Row({"24576", "1", "1", "1", "0", "0"})}));
  EXPECT_EQ(Run("select count(*) from t where current_timestamp <> (select max(current_timestamp) from t)").rows,
            (std::vector<TTextRow>{Row({"0"})}));
  ASSERT_EQ(RunError("create table memory m (ts timestamp)"), 0);
  ASSERT_EQ(RunError("insert into memory m select current_timestamp from t where a = 1"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(RunError("insert into memory m select current_timestamp from t where a = 1"), 0);
  EXPECT_EQ(Run("select count(distinct ts) from memory m").rows, (std::vector<TTextRow>{Row({"2"})}));
  EXPECT_EQ(Run("select count(*) from memory s where ts < current_timestamp").rows,
            (std::vector<TTextRow>{Row({"24576"})}));
}

// One processor running "insert ... values (:a, :b)" again and again, as a
// prepared query does; the parameters are set through the list it reads.
class InsertRunAgainTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    MakeTable("pairs", {{"a"}, {"b", TTesselFieldType::aftVarchar, 10}}, {});
    processor_ = std::make_unique<TTesselLocalSQLProcessor>();
    processor_->SetSQL("insert into pairs (a, b) values (:a, :b)");
    AddParam("a");
    AddParam("b");
  }
  // The processor's sessions go before the engine does.
  void TearDown() override {
    processor_.reset();
    TStatementTest::TearDown();
  }
  void AddParam(const std::string& name) { processor_->Params().AddParam().SetName(name); }
  TTesselSQLParam& Param(const std::string& name) {
    return const_cast<TTesselSQLParam&>(*processor_->Params().FindParam(name));
  }
  static void SetInteger(TTesselSQLParam& param, std::optional<std::int64_t> value) {
    param.Clear(TTesselDataType::bdtLargeInt);
    if (value.has_value()) param.SetAsLargeInt(*value);
  }
  static void SetText(TTesselSQLParam& param, std::optional<std::string> value) {
    param.Clear(TTesselDataType::bdtVarchar);
    if (value.has_value()) param.SetAsString(*value);
  }
  // Runs the text; the native code of its failure, 0 when it succeeded.
  std::int32_t Execute() {
    try {
      processor_->Execute();
    } catch (const ETesselException& error) {
      return error.NativeError();
    }
    return 0;
  }
  // Runs the text, which must fail; the failure's message.
  std::string Refusal() {
    try {
      processor_->Execute();
    } catch (const std::exception& error) {
      return error.what();
    }
    ADD_FAILURE() << "the run was not refused";
    return {};
  }

  std::unique_ptr<TTesselLocalSQLProcessor> processor_;
};

// A statement run again from its first parse must take each run's values,
// also when a value turns null or changes its type (which a parse may
// treat differently).
TEST_F(InsertRunAgainTest, EachRunTakesItsOwnParameters) {
  struct TStep {
    std::optional<std::int64_t> a;
    std::optional<std::string> b;
  };
  const TStep steps[] = {{1, "x"}, {2, "y"}, {std::nullopt, "z"}, {4, std::nullopt}, {5, "w"}, {6, "w"}};
  for (const TStep& step : steps) {
    SetInteger(Param("a"), step.a);
    SetText(Param("b"), step.b);
    ASSERT_EQ(Execute(), 0);
    EXPECT_EQ(processor_->RowsAffected(), 1);
  }
  SetInteger(Param("a"), 7);
  SetInteger(Param("b"), 70);  // an integer into the text column
  ASSERT_EQ(Execute(), 0);
  EXPECT_EQ(TableRows("pairs"),
            (std::vector<TTextRow>{Row({"1", "x"}), Row({"2", "y"}), Row({std::nullopt, "z"}),
                                   Row({"4", std::nullopt}), Row({"5", "w"}), Row({"6", "w"}), Row({"7", "70"})}));
}

TEST_F(InsertRunAgainTest, AMissingParameterOrANewTextIsParsedAfresh) {
  SetInteger(Param("a"), 1);
  SetText(Param("b"), "x");
  ASSERT_EQ(Execute(), 0);
  processor_->Params().Clear();
  AddParam("a");
  SetInteger(Param("a"), 2);
  EXPECT_EQ(Execute(), 30358);  // :b has no value
  AddParam("B");
  SetText(Param("B"), "y");
  ASSERT_EQ(Execute(), 0);
  processor_->SetSQL("insert into pairs (b, a) values (:a, :b)");
  SetInteger(Param("a"), 3);
  SetInteger(Param("B"), 30);
  ASSERT_EQ(Execute(), 0);
  EXPECT_EQ(TableRows("pairs"), (std::vector<TTextRow>{Row({"1", "x"}), Row({"2", "y"}), Row({"30", "3"})}));
}

// The table is looked up again on every run: a dropped table is an error,
// and a table made again under the name receives the next rows.
TEST_F(InsertRunAgainTest, EveryRunFindsTheTableAnew) {
  SetInteger(Param("a"), 1);
  SetText(Param("b"), "x");
  ASSERT_EQ(Execute(), 0);
  Run("drop table pairs");
  SetInteger(Param("a"), 2);
  EXPECT_EQ(Execute(), 11505);
  MakeTable("pairs", {{"b", TTesselFieldType::aftVarchar, 10}, {"a"}}, {});
  ASSERT_EQ(Execute(), 0);
  ASSERT_EQ(Execute(), 0);
  EXPECT_EQ(TableRows("pairs"), (std::vector<TTextRow>{Row({"x", "2"}), Row({"x", "2"})}));
}

// A run keeps the table's cursor for the next one; whatever changes the
// table's definitions in between must reach that next run: a new column,
// a new unique index (its duplicate refused, the refused row not stored),
// a renamed column the list names. A failed run is followed by good ones.
TEST_F(InsertRunAgainTest, DefinitionsChangedBetweenRunsReachTheNextRun) {
  SetInteger(Param("a"), 1);
  SetText(Param("b"), "x");
  ASSERT_EQ(Execute(), 0);
  Run("alter table pairs add (c integer default 9)");
  SetInteger(Param("a"), 2);
  SetText(Param("b"), "y");
  ASSERT_EQ(Execute(), 0);
  Run("create unique index pairs_b on pairs (b)");
  SetInteger(Param("a"), 3);
  EXPECT_NE(Refusal().find("pairs_b"), std::string::npos);  // "y" again
  EXPECT_EQ(processor_->RowsAffected(), 0);
  SetText(Param("b"), "z");
  ASSERT_EQ(Execute(), 0);
  EXPECT_EQ(TableRows("pairs"), (std::vector<TTextRow>{Row({"1", "x", "9"}), Row({"2", "y", "9"}),
                                                       Row({"3", "z", "9"})}));
  EXPECT_EQ(Run("select a from pairs where b = 'z'").rows, (std::vector<TTextRow>{Row({"3"})}));
  Run("alter table pairs rename a to d");
  SetText(Param("b"), "w");
  EXPECT_EQ(Refusal(), "Field 'a' not found");  // the list names a, which is gone
  Run("alter table pairs rename d to a");
  ASSERT_EQ(Execute(), 0);
  EXPECT_EQ(TableRows("pairs").size(), 4u);
}

// The values are found by their parameters' names, wherever the list has
// them: a list made again in another order still gives each its own.
TEST_F(InsertRunAgainTest, ParametersListedInAnotherOrderKeepTheirColumns) {
  SetInteger(Param("a"), 1);
  SetText(Param("b"), "x");
  ASSERT_EQ(Execute(), 0);
  processor_->Params().Clear();
  AddParam("b");
  AddParam("a");
  SetInteger(Param("a"), 2);
  SetText(Param("b"), "y");
  ASSERT_EQ(Execute(), 0);
  SetInteger(Param("a"), 3);
  SetText(Param("b"), "z");
  ASSERT_EQ(Execute(), 0);
  EXPECT_EQ(TableRows("pairs"), (std::vector<TTextRow>{Row({"1", "x"}), Row({"2", "y"}), Row({"3", "z"})}));
}

TEST(LocalSqlProcessorReturnsRowsTest, LastStatementDecidesWithoutRunning) {
  struct TCase {
    const char* sql;
    bool returns_rows;
  };
  const TCase cases[] = {
      {"select a from t", true},
      {"(select a from t)", true},
      {"  /* c */ SELECT 1", true},
      {"delete from TB", false},
      {"select a from t; delete from TB", false},
      {"delete from TB; select a from t;", true},
      {"select a from t where b = :missing", true},
      {"", false},
      {";;", false},
  };
  for (const TCase& test_case : cases) {
    EXPECT_EQ(TTesselLocalSQLProcessor::TextReturnsRows(test_case.sql), test_case.returns_rows) << test_case.sql;
  }
}

}  // namespace
