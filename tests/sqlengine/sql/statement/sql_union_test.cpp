// Query expressions: ORDER BY over a set operation, and chains of set
// operations as long as a generated statement makes them.
#include "sqlengine/sql/statement/sql_union.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using TRows = std::vector<TTextRow>;

class SqlUnionTest : public TStatementTest {
 protected:
  void MakeKeys() {
    MakeTable("t1", {{"k"}, {"s", TTesselFieldType::aftVarchar, 10}},
              {Row({"1", "b"}), Row({"2", "A"}), Row({"5", "c"})});
    MakeTable("t2", {{"k"}, {"s", TTesselFieldType::aftVarchar, 10}}, {Row({"3", "a"}), Row({"2", "B"})});
  }
};

TRows OneColumn(const std::vector<std::string>& values) {
  TRows rows;
  for (const std::string& value : values) rows.push_back(Row({value}));
  return rows;
}

// Regression: the ORDER BY after the last SELECT ordered that SELECT alone,
// so "union all ... order by 1 desc" gave 1 2 5 3.
TEST_F(SqlUnionTest, OrderByAfterTheLastSelectOrdersTheWholeResult) {
  MakeKeys();
  struct TCase {
    std::string sql;
    std::vector<std::string> keys;  // in the order the result must give them
  };
  const std::vector<TCase> cases = {
      {"select k from t1 union all select k from t2 order by 1 desc", {"5", "3", "2", "2", "1"}},
      {"select k from t1 union all select k from t2 order by k", {"1", "2", "2", "3", "5"}},
      {"select k from t1 union select k from t2 order by k desc", {"5", "3", "2", "1"}},
      {"select k from t1 except select k from t2 order by 1 desc", {"5", "1"}},
      {"select k from t1 minus all select k from t2 order by k desc", {"5", "1"}},
      {"select k from t1 intersect select k from t2 order by 1", {"2"}},
      {"select k from t1 union all select k from t2 union all select 4 from t2 order by 1",
       {"1", "2", "2", "3", "4", "4", "5"}},
      // INTERSECT binds first: the ORDER BY still orders the whole query.
      {"select k from t2 union all select k from t1 intersect select k from t1 order by 1 desc",
       {"5", "3", "2", "2", "1"}},
      // The first SELECT names the result's columns; an alias is one of them.
      {"select k as kk from t1 union all select k from t2 order by kk desc", {"5", "3", "2", "2", "1"}},
      // A TOP of the last SELECT still takes that SELECT's first rows in the
      // order; the whole result is then ordered too.
      {"select k from t2 union all select top 2 k from t1 order by k desc", {"5", "3", "2", "2"}},
      // A parenthesised last SELECT keeps its ORDER BY for itself.
      {"select k from t1 union all (select k from t2 order by k)", {"1", "2", "5", "2", "3"}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Run(c.sql).rows, OneColumn(c.keys)) << c.sql;
  }
}

TEST_F(SqlUnionTest, OrderByOverASetOperationKeepsDirectionsAndCase) {
  MakeKeys();
  EXPECT_EQ(Run("select s, k from t1 union all select s, k from t2 order by s nocase, k desc").rows,
            (TRows{Row({"a", "3"}), Row({"A", "2"}), Row({"B", "2"}), Row({"b", "1"}), Row({"c", "5"})}));
  // The texts in the order the collation gives them in one table.
  MakeTable("every", {{"s", TTesselFieldType::aftVarchar, 10}},
            {Row({"c"}), Row({"B"}), Row({"a"}), Row({"b"}), Row({"A"})});
  EXPECT_EQ(Run("select s from t1 union select s from t2 order by 1").rows, Run("select s from every order by s").rows);
}

TEST_F(SqlUnionTest, OrderByOverASetOperationNamesOnlyItsResultColumns) {
  MakeKeys();
  struct TCase {
    std::string sql;
    std::int32_t code;
  };
  const std::vector<TCase> cases = {
      {"select k from t1 union select k from t2 order by 2", 11395},
      {"select k from t1 union select k from t2 order by 0", 11395},
      {"select k from t1 union select s from t2 order by s", 30195},
      {"select k as kk from t1 union select k from t2 order by k", 30195},
  };
  for (const TCase& c : cases) EXPECT_EQ(RunError(c.sql), c.code) << c.sql;
}

// An ORDER BY inside a member would order rows the set operation then
// takes in its own order: it was accepted and changed nothing.
TEST_F(SqlUnionTest, OrderByInANonLastSelectIsRefusedUnlessParenthesised) {
  MakeKeys();
  std::string message;
  EXPECT_EQ(RunError("select k from t1 order by k union select k from t2", &message), 30970);
  EXPECT_NE(message.find("line 1, column 29"), std::string::npos) << message;
  for (const std::string sql : {"select k from t1 order by k union all select k from t2",
                                "select k from t1 order by 1 except select k from t2",
                                "select k from t1 order by k intersect select k from t2",
                                "select k from t2 union select k from t1 order by k minus select k from t2",
                                "(select k from t1 order by k union select k from t2)"}) {
    EXPECT_EQ(RunError(sql), 30970) << sql;
  }
  EXPECT_EQ(Run("(select k from t1 order by k) union all select k from t2").rows.size(), 5u);
}

// Every member is read before any runs, and built after the ones before it
// ran: its errors keep their codes and messages wherever it stands, a
// grammar error of a later member comes before a missing table of an
// earlier one, and no INTO table is left behind.
TEST_F(SqlUnionTest, AMembersErrorsComeBeforeAnyRowWithTheirOwnCodeAndMessage) {
  MakeKeys();
  struct TCase {
    std::string sql;
    std::string alone;  // the failing member run on its own, as it fails there; empty: see `code`
    std::int32_t code;
    const char* message;  // the part of the message the position is in
  };
  const std::string lead = "select k from t1 union all select k from t2 union select k from t1 union all ";
  const std::vector<TCase> cases = {
      {lead + "select k from missing", "select k from missing", 0, ""},
      {lead + "select nothing from t2", "select nothing from t2", 0, ""},
      {lead + "select q.k from t2", "select q.k from t2", 0, ""},
      {lead + "select k from t2 where missing = 1", "select k from t2 where missing = 1", 0, ""},
      {lead + "select k from t2 where k in (select nothing from t1)", "select k from t2 where k in (select nothing from t1)",
       0, ""},
      {"select k from missing union all select k from t2 union all select k, from t1", "", 30163, "column 70"},
      {"select k from missing union all select k into r from t2", "", 30944, "column 42"},
      {"select k from t1 union all select k into r from t2 union all select k from t1 order by k union "
       "select k from t2",
       "", 30970, "column 90"},
      {"select k into r from t1 union all select k into q from t2 union all select k, from t1", "", 30163, "column 79"},
      {"select k into r from t1 union all select k from t2 union all select k from missing", "select k from missing", 0,
       ""},
  };
  for (const TCase& c : cases) {
    std::string message;
    const std::int32_t code = RunError(c.sql, &message);
    if (c.alone.empty()) {
      EXPECT_EQ(code, c.code) << c.sql;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.sql << ": " << message;
    } else {
      std::string alone_message;
      EXPECT_EQ(code, RunError(c.alone, &alone_message)) << c.sql;
      EXPECT_NE(code, 0) << c.sql;
      EXPECT_EQ(message, alone_message) << c.sql;
    }
    EXPECT_FALSE(TableExists("r")) << c.sql;
    EXPECT_FALSE(TableExists("q")) << c.sql;
  }
}

std::string UnionChain(int members, const char* operation) {
  std::string sql;
  for (int member = 0; member < members; ++member) {
    if (member > 0) sql += operation;
    sql += "select k + " + std::to_string(member) + " from t2";
  }
  return sql;
}

// Regression: each UNION ALL of a chain copied every row gathered so far
// (quadratic), and a chain of about 40,000 overflowed the stack while the
// operators were built.
TEST_F(SqlUnionTest, LongUnionChainsAnswerEveryRow) {
  MakeKeys();
  const TQueryResult all = Run(UnionChain(2000, " union all ") + " order by 1 desc");
  ASSERT_EQ(all.rows.size(), 4000u);
  EXPECT_EQ(all.rows.front(), Row({"2002"}));
  EXPECT_EQ(all.rows.back(), Row({"2"}));
  EXPECT_EQ(Run(UnionChain(300, " union ")).rows.size(), 301u);  // 2 .. 302
  EXPECT_EQ(Run(UnionChain(100, " intersect ")).rows.size(), 0u);
}

TEST_F(SqlUnionTest, AHundredThousandMembersAnswerWithoutRunningOutOfStack) {
  MakeTable("one", {{"k"}}, {Row({"1"})});
  std::string sql;
  for (int member = 0; member < 100000; ++member) sql += member > 0 ? " union all select k from one" : "select k from one";
  const TQueryResult result = Run("select count(*) from (" + sql + ") q");
  EXPECT_EQ(result.rows, (TRows{Row({"100000"})}));
}

// Parentheses nest on the stack, as sub-queries do, and have their limit.
TEST_F(SqlUnionTest, NestedParenthesesStopAtTheSubQueryLimit) {
  MakeKeys();
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '(') + "select k from t1" +
           std::string(static_cast<std::size_t>(depth), ')');
  };
  EXPECT_EQ(Run(nested(60)).rows.size(), 3u);
  EXPECT_EQ(RunError(nested(100000)), 30070);
}

// Selecting one column many times titles each copy apart ("k", "k_1", ...)
// without rescanning every earlier title.
TEST_F(SqlUnionTest, AColumnSelectedManyTimesGetsOneTitleEach) {
  MakeTable("one", {{"k"}, {"k_2"}}, {Row({"7", "8"})});
  std::string sql = "select k_2";
  for (int copy = 0; copy < 3000; ++copy) sql += ", k";
  const TQueryResult result = Run(sql + " from one");
  ASSERT_EQ(result.columns.size(), 3001u);
  EXPECT_EQ(result.columns[0], "k_2");
  EXPECT_EQ(result.columns[1], "k");
  EXPECT_EQ(result.columns[2], "k_1");
  EXPECT_EQ(result.columns[3], "k_3");  // k_2 is taken
  EXPECT_EQ(result.columns[3000], "k_3000");
  EXPECT_EQ(result.rows[0][3000], "7");
}

}  // namespace
