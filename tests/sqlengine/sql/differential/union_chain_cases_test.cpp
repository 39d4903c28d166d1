// Query expressions whose members are read once for their errors and built
// one after the other, checked against SQLite on the same rows: chains that
// mix UNION, UNION ALL, EXCEPT and INTERSECT, parentheses, ORDER BY over
// the whole chain, members that run sub-queries of their own, a chain
// inside a sub-query, and chains of a few hundred members (SQLite takes at
// most 500) whose later members widen a text column. The result's titles
// are the first member's, as SQLite gives them.
//
// Results are compared as multisets of rows unless ORDER BY fixes the
// order; numbers by their value to 12 significant digits.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

class UnionChainCasesTest : public TSqliteCasesTest {
 protected:
  // t (a, b): (1, 5), (2, 5) twice, (3, null), (null, 4); one (k): (7).
  void MakeTables() {
    Both("create table t (a integer, b integer)");
    for (const char* row : {"1, 5", "2, 5", "2, 5", "3, null", "null, 4"}) {
      Both(std::string("insert into t values (") + row + ")");
    }
    Both("create table one (k integer)");
    Both("insert into one values (7)");
  }

  // The titles SQLite gives a query's columns.
  std::vector<std::string> LiteTitles(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> titles;
    if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return titles;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      titles.emplace_back(sqlite3_column_name(statement, column));
    }
    sqlite3_finalize(statement);
    return titles;
  }
};

// `members` SELECTs of one, joined in turn by the given operations.
std::string Chain(int members, const std::vector<std::string>& operations,
                  const std::string& (*member)(int, std::string&)) {
  std::string sql;
  std::string text;
  for (int member_no = 0; member_no < members; ++member_no) {
    if (member_no > 0) sql += " " + operations[static_cast<std::size_t>(member_no) % operations.size()] + " ";
    sql += member(member_no, text);
  }
  return sql;
}

TEST_F(UnionChainCasesTest, MixedChainsAnswerAsSqlite) {
  MakeTables();
  ExpectSameRows({
      {"select a from t union all select b from t union select a from t"},
      {"select a from t union select b from t union all select a from t"},
      {"select a from t union all select b from t union all select a + b from t"},
      {"select a from t except select b from t union all select a + 1 from t"},
      {"select a from t union all select b from t except select 2 from one"},
      // INTERSECT binds first, also in the middle of a chain; SQLite's
      // operations all bind alike, and it writes a parenthesised operand as
      // a sub-query.
      {"select a from t union all select b from t intersect select a + 3 from t union all select k from one",
       "select a from t union all select * from (select b from t intersect select a + 3 from t) union all "
       "select k from one"},
      {"select b from t intersect select b from t union all select a from t intersect select a from t",
       "select b from t intersect select b from t union all select * from (select a from t intersect "
       "select a from t)"},
      {"(select a from t union select b from t) union all select a from t",
       "select * from (select a from t union select b from t) union all select a from t"},
      {"select a from t union all (select b from t except select a + 4 from t)",
       "select a from t union all select * from (select b from t except select a + 4 from t)"},
      {"select a from t union all (select b from t union all select k from one) union select 9 from one",
       "select a from t union all select * from (select b from t union all select k from one) union "
       "select 9 from one"},
      // ORDER BY after the last member orders the whole chain.
      {"select a from t union all select b from t union all select k from one order by 1", "", true},
      {"select a, b from t union select b, a from t union all select k, k from one order by 2 desc, 1", "", true},
      {"select a from t union all select b from t intersect select b from t order by 1 desc",
       "select a from t union all select * from (select b from t intersect select b from t) order by 1 desc", true},
  });
}

// A member's SELECT is freed once the set operation above took its rows:
// members with sub-queries of their own, and chains inside sub-queries.
TEST_F(UnionChainCasesTest, MembersWithSubQueriesAndChainsInSubQueriesAnswerAsSqlite) {
  MakeTables();
  ExpectSameRows({
      {"select a from t union all select b from t where b in (select a + 3 from t) union all select a from t "
       "where a > 1"},
      {"select a from t union all select x from (select b as x from t) s union all select k from one"},
      {"select k from one union all select a from t where a > (select min(b) - 5 from t) union all "
       "select a from t where exists (select k from one where k > 6)"},
      {"select count(*), sum(x) from (select a as x from t union all select b from t union all select k from one) q"},
      {"select x from (select a as x from t union select b from t except select k from one) q"},
      {"select a from t where a in (select b - 3 from t union all select k - 6 from one union select 3 from one)"},
      {"select a, (select max(k) from one) from t union all select b, a from t"},
  });
}

const std::string& CountingMember(int member_no, std::string& text) {
  text = "select a + " + std::to_string(member_no) + " from t";
  return text;
}

// Each member a text of its own length: the column must become as wide as
// its widest member, wherever that stands in the chain.
const std::string& WideningMember(int member_no, std::string& text) {
  text = "select '" + std::string(static_cast<std::size_t>(member_no % 37 + 1), 'x') + std::to_string(member_no) +
         "' as s from one";
  return text;
}

TEST_F(UnionChainCasesTest, ChainsOfHundredsOfMembersAnswerAsSqlite) {
  MakeTables();
  const std::string all = Chain(450, {"union all"}, CountingMember);
  const std::string mixed = Chain(450, {"union all", "union", "union all", "except"}, CountingMember);
  const std::string wide = Chain(300, {"union all"}, WideningMember);
  ExpectSameRows({
      {all},
      {mixed},
      {all + " order by 1 desc", "", true},
      {wide},
      {"select count(*) from (" + wide + ") q"},
  });
}

// The first member titles the result's columns; a later member's alias
// names nothing.
TEST_F(UnionChainCasesTest, TheFirstMemberTitlesTheColumns) {
  MakeTables();
  for (const std::string& sql : {
           std::string("select a as fst, b from t union all select b as snd, a as other from t"),
           std::string("select a, b as bb from t union select b, a from t union all select k, k as kk from one"),
           "select a as x from t union all " + Chain(200, {"union all"}, CountingMember),
           Chain(200, {"union", "union all"}, WideningMember),
       }) {
    const std::vector<std::string> lite = LiteTitles(sql);
    ASSERT_FALSE(lite.empty()) << sql;
    EXPECT_EQ(Run(sql).columns, lite) << sql;
  }
}

}  // namespace
