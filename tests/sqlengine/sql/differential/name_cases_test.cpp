// Names and indexes, checked against SQLite on the same rows: NATURAL and
// USING joins and qualified stars (t.*) over joins of three and four
// tables, names written in another letter case than they were declared in,
// names that more than one table holds (refused by both when unqualified),
// and an index made on a table already filled, read through point and
// range conditions, then kept up by later changes.
//
// A NATURAL join here pairs every left column with every right column of
// its name and keeps both: over inner joins that gives SQLite's rows, and
// the result columns are named, never a star over a NATURAL join (SQLite
// shows the paired columns once). Text values of a column differ in more
// than letter case wherever the order of texts or IN decides, since both
// ignore case there and SQLite does not.
//
// Results are compared as multisets of rows unless ORDER BY fixes the
// order; numbers by their value to 12 significant digits.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

class NameCasesTest : public TSqliteCasesTest {
 protected:
  // Both refuse the text: SQLite at preparing, the engine with an error
  // whose message holds `engine_says`.
  void ExpectBothRefuse(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [sql, engine_says] : cases) {
      std::string lite_error;
      EXPECT_FALSE(Lite(sql, &lite_error).has_value()) << "SQLite answered " << sql;
      std::string message;
      EXPECT_NE(RunError(sql, &message), 0) << "the engine answered " << sql;
      EXPECT_NE(message.find(engine_says), std::string::npos) << sql << ": " << message;
    }
  }

  // Rows the same on both sides, from a fixed linear congruential sequence.
  std::uint32_t Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) % 1000003u;
  }

  // a(Id, X, S, Nm): 300 rows, ids 0..149 twice, X a few values with
  // nulls; b(ID, x, T): 200 rows, ids 100..299, x partly a's; c(id, Y, s):
  // 120 rows, ids 0..239 by twos, s partly a's; d(iD, w): 40 rows. The
  // declared letter case differs from table to table.
  void MakeJoinTables() {
    Both("create table A (Id integer, X integer, S varchar(10), Nm varchar(10))",
         "create table A (Id integer, X integer, S text, Nm text)");
    Both("create table b (ID integer, x integer, T varchar(10))", "create table b (ID integer, x integer, T text)");
    Both("create table C (id integer, Y integer, s varchar(10))", "create table C (id integer, Y integer, s text)");
    Both("create table d (iD integer, w float)", "create table d (iD integer, w real)");
    for (int row = 0; row < 300; ++row) {
      const std::string x = Next() % 9 == 0 ? "null" : std::to_string(Next() % 6);
      const std::string s = Next() % 11 == 0 ? "null" : "'s" + std::to_string(Next() % 25) + "'";
      Both("insert into a values (" + std::to_string(row % 150) + ", " + x + ", " + s + ", 'n" +
           std::to_string(row) + "')");
    }
    for (int row = 0; row < 200; ++row) {
      const std::string x = Next() % 7 == 0 ? "null" : std::to_string(Next() % 6);
      Both("insert into B values (" + std::to_string(100 + row) + ", " + x + ", 't" + std::to_string(Next() % 40) +
           "')");
    }
    for (int row = 0; row < 120; ++row) {
      const std::string s = Next() % 5 == 0 ? "null" : "'s" + std::to_string(Next() % 25) + "'";
      Both("insert into c values (" + std::to_string(row * 2) + ", " + std::to_string(Next() % 50) + ", " + s + ")");
    }
    for (int row = 0; row < 40; ++row) {
      Both("insert into D values (" + std::to_string(row * 7) + ", " + std::to_string(Next() % 100) + ".5)");
    }
  }

  sqlite3* lite_ = nullptr;
  std::uint32_t seed_ = 20261214u;
};

TEST_F(NameCasesTest, NaturalAndUsingJoinsOfSeveralTablesGiveSqlitesRows) {
  MakeJoinTables();
  ExpectSameRows({
      // a and b share id and x; c shares id with both and s with a.
      {"select a.id, a.x, b.t, a.nm from a natural join b"},
      {"select a.nm, b.t, d.w from a natural join b natural join d"},
      {"select a.nm, b.t, d.w from d natural join a natural join b"},
      {"select a.nm, c.y, d.w from a natural join c natural join d"},
      {"select a.nm, c.y from a natural inner join c where c.y > 20"},
      {"select a.nm, b.t from a natural left join b", "select a.nm, b.t from a natural left join b"},
      // USING, one and two columns, and beside ON joins of further tables.
      {"select a.nm, b.t from a join b using (id, x)"},
      {"select a.nm, c.y from a join c using (s)"},
      {"select a.nm, b.t from a left join b using (id)"},
      {"select a.nm, c.y, d.w from a join c on a.id = c.id join d on d.id = c.id where d.w > 20"},
      {"select a.nm, b.t, c.y from c join (a join b using (id)) on c.id = a.id"},
      // Aggregates over them.
      {"select count(*) as n, sum(c.y) as s from a natural join c"},
      {"select a.x, count(*) as n from a natural join b natural join d group by a.x"},
  });
}

TEST_F(NameCasesTest, QualifiedStarsOverJoinsGiveSqlitesColumnsAndRows) {
  MakeJoinTables();
  ExpectSameRows({
      {"select a.*, c.y from a join b on a.id = b.id join c on c.id = b.id"},
      {"select b.*, a.* from a, b, c where a.id = b.id and b.x = c.y"},
      {"select c.*, d.* from a join c on a.id = c.id join d on d.id = c.id"},
      {"select d.*, b.t, a.* from a join b on a.id = b.id join c on b.id = c.id join d on c.id = d.id"},
      {"select a.*, b.* from a left join b on a.id = b.id and a.x = b.x"},
      {"select q.*, c.* from (select id, s from a where x > 2) q join c on q.id = c.id"},
      {"select p.*, q.* from a p join a q on p.id = q.id join c on c.id = q.id where p.nm < q.nm"},
      {"select b.*, c.* from c join (a join b using (id)) on c.id = a.id"},
      {"select c.*, a.nm from a natural join c"},
      {"select Q.*, B.T from a q join b on Q.ID = b.id join c on c.id = q.id"},
      {"select * from a join b on a.id = b.id join c on c.id = b.id join d on d.id = c.id"},
      {"select * from c, d, b where c.id = d.id and b.id = c.id + 1"},
  });
  // The columns of the stars in their tables' order.
  EXPECT_EQ(Run("select c.*, d.* from a join c on a.id = c.id join d on d.id = c.id").columns.size(), 5u);
  EXPECT_EQ(Run("select b.*, a.* from a, b, c where a.id = b.id and b.x = c.y").columns.size(), 7u);
  EXPECT_EQ(Run("select * from a join b on a.id = b.id join c on c.id = b.id join d on d.id = c.id").columns.size(),
            12u);
}

// A name given twice (a column selected again, an alias repeated or equal
// to a name made for an earlier column, a star over the same table twice)
// is titled as it always was: the first keeps it, a later one takes the
// first free "_N" after the last this name was given, letter case ignored;
// the values are SQLite's, nulls among them.
TEST_F(NameCasesTest, RepeatedNamesKeepTheirTitlesAndGiveSqlitesRows) {
  MakeJoinTables();
  struct TTitled {
    std::string sql;
    std::vector<std::string> titles;
  };
  const std::vector<TTitled> cases = {
      {"select id, id, ID, x, x as id_1, id from a", {"id", "id_1", "ID_2", "x", "id_1_1", "id_3"}},
      {"select x, x as X_1, X from a", {"x", "X_1", "X_2"}},
      {"select id, nm as ID, id as id_2, id from a", {"id", "ID_1", "id_2", "id_3"}},
      {"select a.*, a.* from a", {"Id", "X", "S", "Nm", "Id_1", "X_1", "S_1", "Nm_1"}},
      {"select a.*, b.*, a.* from a join b on a.id = b.id",
       {"Id", "X", "S", "Nm", "ID_1", "x_1", "T", "Id_2", "X_2", "S_1", "Nm_1"}},
      {"select a.id, b.id, a.x, b.x from a join b on a.id = b.id", {"id", "ID_1", "x", "x_1"}},
      {"select nm, nm as nm_1, nm as nm_1, nm from a", {"nm", "nm_1", "nm_1_1", "nm_2"}},
      {"select distinct x, x, s, s from a", {"x", "x_1", "s", "s_1"}},
      {"select s, s as S_1, s from a where id = 2", {"s", "S_1", "s_2"}},
  };
  for (const TTitled& c : cases) {
    EXPECT_EQ(Run(c.sql).columns, c.titles) << c.sql;
    ExpectSameRows({{c.sql}});
  }
  // Wide: one column many times over, its titles numbered in turn.
  constexpr int kCopies = 300;
  std::string sql = "select x";
  std::vector<std::string> titles = {"x"};
  for (int copy = 1; copy < kCopies; ++copy) {
    sql += ", x";
    titles.push_back("x_" + std::to_string(copy));
  }
  sql += " from a";
  EXPECT_EQ(Run(sql).columns, titles);
  ExpectSameRows({{sql}});
}

// Wide lists of several columns over and over: integers, texts and nulls
// read straight from the table's rows into the result, each copy titled in
// turn after its column.
TEST_F(NameCasesTest, WideListsOfSeveralColumnsGiveSqlitesRowsAndTitles) {
  MakeJoinTables();
  const std::vector<std::vector<std::string>> patterns = {{"x", "s"}, {"nm", "id", "x"}, {"s", "S", "nm", "X"}};
  const std::vector<std::string> wheres = {"", " where x is null", " where id between 20 and 60"};
  constexpr int kCopies = 120;
  for (const std::vector<std::string>& pattern : patterns) {
    std::string list;
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, int>> seen;  // upper-cased name, copies so far
    for (int copy = 0; copy < kCopies; ++copy) {
      for (const std::string& column : pattern) {
        list += (list.empty() ? "" : ", ") + column;
        std::string upper = column;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto found = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == upper; });
        if (found == seen.end()) {
          seen.emplace_back(upper, 1);
          titles.push_back(column);
        } else {
          titles.push_back(column + "_" + std::to_string(found->second++));
        }
      }
    }
    // The second input of a set operation is read through the same links.
    std::vector<std::string> tails = wheres;
    tails.push_back(" where id < 10 union all select " + list + " from a where id > 140");
    tails.push_back(" where id < 30 union select " + list + " from a where x is null");
    for (const std::string& where : tails) {
      const std::string sql = "select " + list + " from a" + where;
      EXPECT_EQ(Run(sql).columns, titles) << pattern.size() << where;
      ExpectSameRows({{sql}});
    }
  }
}

TEST_F(NameCasesTest, NamesInAnotherLetterCaseGiveSqlitesRows) {
  MakeJoinTables();
  ExpectSameRows({
      {"select A.ID, B.T from a join B on A.iD = b.Id where B.X > 1"},
      {"select NM, y from A join c on a.ID = C.ID where Y < 30"},
      {"select Q.Nm, q.s from a q where Q.X = 3 order by q.NM", "", true},
      {"select a.x, COUNT(*) as n from A a group by A.X having count(*) > 1"},
      {"select w, D.ID from d where D.W > 50 order by D.id", "", true},
      {"select a.nm, b.t from a JOIN b USING (iD, X)"},
      {"select a.nm, c.Y from a natural join C where C.S = 's3'"},
      {"select sub.K, sub.N from (select X as k, count(*) as n from a group by x) Sub where SUB.n > 10"},
  });
}

TEST_F(NameCasesTest, UnqualifiedNamesOfSeveralTablesAreRefused) {
  MakeJoinTables();
  ExpectBothRefuse({
      {"select id from a join b on a.id = b.id", "Ambiguous"},
      {"select a.nm from a join c on a.id = c.id where s = 's1'", "Ambiguous"},
      {"select a.nm from a, b, c where a.id = b.id and c.id = b.id and X > 1", "Ambiguous"},
      {"select a.nm, b.t from a join b on id = b.id", "Ambiguous"},
      {"select count(*) from a join b on a.id = b.id group by x", ""},
      {"select a.nm from a join c on a.id = c.id join d on d.id = c.id order by ID", ""},
  });
}

// A name in a sub-query is its own tables': the same names outside, in
// another letter case or hidden behind an alias, do not reach into it.
TEST_F(NameCasesTest, SubQueryNamesAreTheirOwnTables) {
  MakeJoinTables();
  ExpectSameRows({
      {"select a.nm from a where a.x in (select x from b where id > 250)"},
      {"select nm from a where S in (select s from c where ID > 100) and X > 2"},
      {"select nm from a where id in (select id from c where s in (select S from a where x = 1))"},
      {"select a.nm, q.n from a join (select id, count(*) as n from c group by id) q on q.id = a.id"},
      {"select A.NM, Q.ID from a join (select ID, x from b where X = 1) q on Q.Id = a.iD"},
      {"select q.nm from (select a.nm, a.x from a join c on a.id = c.id) q where q.x = (select max(x) from a)"},
      {"select nm from a where exists (select * from b where x = 3) and x = (select min(X) from b)"},
      {"select b.t from b where b.x > (select avg(x) from b where id < 150)",
       "select b.t from b where b.x > (select sum(x) / count(x) from b where id < 150)"},
  });
}

// An index made over a filled table, read through point and range
// conditions; nulls and duplicate keys among the entries, then rows added,
// changed and removed after it is made.
TEST_F(NameCasesTest, IndexMadeOnAFilledTableGivesSqlitesRows) {
  Both("create table big (k integer, s varchar(12), v float, c varchar(12))",
       "create table big (k integer, s text, v real, c text)");
  // The first and last keys, each a few times.
  for (int row = 0; row < 3; ++row) {
    Both("insert into big values (-300, 'w5', 0.5, 'abc0')");
    Both("insert into big values (2199, 'w6', 1.5, 'ABC0')");
  }
  for (int row = 0; row < 6000; ++row) {
    const std::uint32_t r = Next();
    const std::string k = r % 53 == 0 ? "null" : std::to_string(static_cast<int>(r % 2500) - 300);
    const std::string s = r % 61 == 0 ? "null" : "'w" + std::to_string(Next() % 900) + "'";
    const std::string v = std::to_string(static_cast<int>(Next() % 4000) - 2000) + ".25";
    static const char* const cases[] = {"abc", "ABC", "Abc", "xyz", "XYZ"};
    Both("insert into big values (" + k + ", " + s + ", " + v + ", '" + cases[Next() % 5] + std::to_string(row % 3) +
         "')");
  }
  const std::vector<TCase> reads = {
      {"select k, s, v from big where k = 17"},
      {"select k, s, v from big where k = -300"},
      {"select k, s, v from big where k = 2199"},
      {"select count(*) as n from big where k = 2200"},
      {"select k, v from big where k between 100 and 140"},
      {"select k, v from big where k > 2190"},
      {"select k, v from big where k >= 2190 and k < 2195"},
      {"select k, v from big where k < -290"},
      {"select k, v from big where k <= -295 or k >= 2198"},
      {"select k, v from big where k in (5, 77, 1999, -1)"},
      {"select k, v from big where k > 10 and k < 12"},
      {"select count(*) as n from big where k is null"},
      {"select k, v from big where k between 40 and 60 and v > 0"},
      {"select k, s from big where s = 'w123'"},
      {"select k, s from big where s > 'w898'"},
      {"select k, s from big where s between 'w10' and 'w11'"},
      {"select k, c from big where c = 'Abc1'"},
      {"select k, c from big where c = 'XYZ0' and k < 0"},
      {"select k, s from big where k = 500 order by s, v", "", false},
      {"select count(*) as n, min(k) as lo, max(k) as hi from big where k > 1000"},
  };
  ExpectSameRows(reads);
  Both("create index big_k on big (k)");
  Both("create index big_s on big (s)");
  Both("create index big_c on big (c)");
  Both("create index big_kv on big (k, v)");
  ExpectSameRows(reads);
  Both("insert into big values (17, 'w1', 1.5, 'ABC1')");
  Both("insert into big values (null, null, 2.5, 'abc1')");
  Both("update big set k = k + 1 where k between 100 and 120");
  Both("update big set c = 'Abc1' where k = 17");
  Both("delete from big where k in (2198, 2197, 18) or s = 'w124'");
  ExpectSameRows(reads);
  // A descending index and a unique one made on the filled table.
  Both("create table u (k integer, t varchar(12))", "create table u (k integer, t text)");
  for (int row = 0; row < 3000; ++row) {
    Both("insert into u values (" + std::to_string(row * 7 % 3001) + ", 'u" + std::to_string(row) + "')");
  }
  Both("create unique index u_k on u (k desc)", "create unique index u_k on u (k desc)");
  ExpectSameRows({
      {"select k, t from u where k = 0"},
      {"select k, t from u where k = 3000"},
      {"select k, t from u where k between 1500 and 1510"},
      {"select k, t from u where k > 2990"},
      {"select k, t from u where k < 5"},
      {"select k from u where k >= 100 and k <= 120 order by k desc", "", true},
  });
  // The unique index refuses a key it holds, on both sides.
  std::string lite_error;
  EXPECT_NE(RunError("insert into u values (21, 'again')"), 0);
  char* message = nullptr;
  EXPECT_NE(sqlite3_exec(lite_, "insert into u values (21, 'again')", nullptr, nullptr, &message), SQLITE_OK);
  sqlite3_free(message);
  ExpectSameRows({{"select k, t from u where k = 21"}});
}

// Changes whose condition an index answers touch each row once, though
// they move the rows within that index, and a table read by its own INSERT
// gets the rows it held before.
TEST_F(NameCasesTest, ChangesThroughAnIndexTouchEachRowOnce) {
  Both("create table m (k integer, v integer)");
  for (int row = 0; row < 2000; ++row) {
    Both("insert into m values (" + std::to_string(static_cast<int>(Next() % 1000)) + ", " + std::to_string(row) + ")");
  }
  Both("create index m_k on m (k)");
  Both("create index m_v on m (v desc)");
  const std::vector<TCase> reads = {
      {"select k, v from m"},
      {"select count(*) as n, sum(k) as s, sum(v) as t from m where k > 500"},
      {"select k, v from m where k between 1000 and 1100"},
  };
  Both("update m set k = k + 7 where k >= 300");
  ExpectSameRows(reads);
  Both("update m set k = k - 5 where k < 700");
  ExpectSameRows(reads);
  Both("update m set v = v + 3000 where v > 100 and v < 1500");
  ExpectSameRows(reads);
  Both("insert into m select k + 1, v + 10000 from m where k > 900");
  ExpectSameRows(reads);
  Both("delete from m where k between 200 and 400 or v > 11500");
  ExpectSameRows(reads);
}

// Indexes made over a table whose rows were removed and added before (so
// its rows no longer lie in the order they came), over descending columns
// with nulls and equal keys, single and over two columns, then kept up
// through removals and changes of rows with equal keys.
TEST_F(NameCasesTest, IndexesMadeAfterChurnKeepEveryRowFindable) {
  Both("create table r (k integer, f float, t varchar(8), n integer)", "create table r (k integer, f real, t text, n integer)");
  const auto value = [](std::uint32_t r, int modulo, int nulls) {
    return r % nulls == 0 ? std::string("null") : std::to_string(static_cast<int>(r % modulo) - modulo / 2);
  };
  for (int row = 0; row < 3000; ++row) {
    const std::string f = value(Next(), 40, 11);
    Both("insert into r values (" + value(Next(), 300, 17) + ", " + (f == "null" ? f : f + ".5") + ", 'v" +
         std::to_string(Next() % 30) + "', " + std::to_string(row) + ")");
  }
  Both("delete from r where n % 3 = 1");
  for (int row = 3000; row < 4000; ++row) {
    const std::string f = value(Next(), 40, 11);
    Both("insert into r values (" + value(Next(), 300, 17) + ", " + (f == "null" ? f : f + ".5") + ", 'v" +
         std::to_string(Next() % 30) + "', " + std::to_string(row) + ")");
  }
  Both("create index r_kd on r (k desc)");
  Both("create index r_fk on r (f, k desc)");
  Both("create index r_tk on r (t, k)");
  const std::vector<TCase> reads = {
      {"select k, n from r where k = 7"},
      {"select k, n from r where k = -150"},
      {"select k, n from r where k between -3 and 3"},
      {"select k, n from r where k > 140"},
      {"select count(*) as c from r where k is null"},
      {"select f, k, n from r where f = 0.5 and k > 100"},
      {"select f, k, n from r where f < -18"},
      {"select t, k, n from r where t = 'v7' and k < 0"},
      {"select k, n from r where k >= 140 order by k desc, n", "", true},
  };
  ExpectSameRows(reads);
  Both("delete from r where k = 7 and n % 2 = 0");
  Both("update r set k = -k where k between 100 and 120");
  Both("update r set f = null where f = 0.5 and n % 3 = 0");
  Both("delete from r where t = 'v7' and k is null");
  ExpectSameRows(reads);
}

// Groupings and orders over joins whose tables share column names: each
// qualified name is its own table's column, as a group column, inside an
// aggregate and as a sort key left out of the select list.
TEST_F(NameCasesTest, SharedNamesOverJoinsStayApartInGroupsAndOrders) {
  MakeJoinTables();
  ExpectSameRows({
      {"select a.x, b.x, count(*) as n from a join b on a.id = b.id group by a.x, b.x"},
      {"select b.x, a.x, count(*) as n, sum(a.id) as s from a join b on a.id = b.id group by b.x, a.x"},
      {"select a.id, sum(a.x) as sa, sum(b.x) as sb, max(b.t) as mt from a join b on a.id = b.id group by a.id"},
      {"select a.s, c.s, count(*) as n from a join c on a.id = c.id group by a.s, c.s"},
      {"select c.s, a.s, min(c.y) as lo from a join c on a.id = c.id group by c.s, a.s having count(*) > 1"},
      {"select p.x, q.x, count(*) as n from a p join a q on p.id = q.id group by p.x, q.x"},
      {"select a.x, count(distinct b.x) as n, count(distinct a.s) as m from a join b on a.id = b.id group by a.x"},
      {"select a.nm from a join b on a.id = b.id order by b.x, a.nm", "", true},
      {"select a.nm, b.t from a join b on a.id = b.id order by b.id desc, a.nm", "", true},
      {"select a.nm, c.s from a join c on a.id = c.id order by c.y, a.nm", "", true},
  });
}

}  // namespace
