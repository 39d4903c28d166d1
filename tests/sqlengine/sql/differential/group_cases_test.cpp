// GROUP BY over many groups, checked against SQLite on the same rows: a
// group per row and a few rows a group, number, text, float and date group
// columns with nulls, several group columns, expressions of the group
// columns, HAVING (also with a sub-query), DISTINCT aggregates, ORDER BY on
// the result, a grouped FROM sub-query read by the query around it, and a
// GROUP BY over a sub-query. The many groups cross the ends of the chunks
// the groups' keys, records and states are kept in.
//
// Results are compared as multisets of rows unless ORDER BY fixes the
// order; numbers by their value to 12 significant digits.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

class GroupCasesTest : public TSqliteCasesTest {
 protected:
  // g: 20,000 rows, k 0 .. 19,999 (a group per row); m = k % 7000 (about
  // three rows a group) but null where k % 997 = 0; t a text of k % 3000,
  // null where k % 1009 = 0; v = k / 4 (floats with halves and quarters),
  // null where k % 13 = 0; w = k % 40 / 8 (five float groups).
  void MakeG() {
    Both("create table d (n integer)");
    for (int n = 0; n < 10; ++n) Both("insert into d values (" + std::to_string(n) + ")");
    Both("create table h (n integer)");
    for (int n = 0; n < 2; ++n) Both("insert into h values (" + std::to_string(n) + ")");
    Both("create table g (k integer, m integer, t varchar(12), v float, w float)",
         "create table g (k integer, m integer, t text, v real, w real)");
    const std::string k = "(d1.n + 10 * d2.n + 100 * d3.n + 1000 * d4.n + 10000 * h.n)";
    Both("insert into g select " + k + ", " + k + " % 7000, 't' || (" + k + " % 3000), " + k + " / 4.0, (" + k +
         " % 40) / 8 from d d1, d d2, d d3, d d4, h");
    Both("update g set m = null where k % 997 = 0");
    Both("update g set t = null where k % 1009 = 0");
    Both("update g set v = null where k % 13 = 0");
  }

};

TEST_F(GroupCasesTest, ManyGroupsGiveSqlitesRows) {
  MakeG();
  ASSERT_EQ(Lite("select count(*), count(distinct k) from g"), (TRows{{"20000", "20000"}}));
  ExpectSameRows({
      // A group per row, and a few rows a group with a null group.
      {"select k, count(*) as n, sum(v) as s from g group by k"},
      {"select m, count(*) as n, sum(v) as s, min(v) as lo, max(v) as hi, count(v) as c from g group by m"},
      {"select m, sum(k) as s, avg(v) as a from g group by m"},
      // Text and float group columns, and two columns of both kinds.
      {"select t, count(*) as n, sum(k) as s from g group by t"},
      {"select w, count(*) as n, min(t) as lo from g group by w"},
      {"select m, t, count(*) as n from g group by m, t"},
      {"select t, w, max(k) as hi from g group by w, t"},
      // The select list reads the group columns through expressions.
      {"select m + 1 as p, m * 2 as q, count(*) as n from g group by m"},
      {"select t || '-' as u, count(*) as n from g group by t"},
      {"select k, k - 1 as j from g group by k"},
      {"select count(*) as n from g group by m"},
      // DISTINCT aggregates keep their values a group.
      {"select m, count(distinct t) as n, count(distinct k % 5) as r from g group by m"},
      {"select w, count(distinct t) as n, sum(distinct k % 11) as s from g group by w"},
      // HAVING reads aggregates and group columns; one with a sub-query.
      {"select m, count(*) as n from g group by m having count(*) > 2 and m > 100"},
      {"select k, sum(v) as s from g group by k having sum(v) > 4000"},
      {"select t, count(*) as n from g group by t having t < 't2'"},
      {"select m, count(*) as n from g group by m having count(*) > (select count(*) from d) / 4"},
      // ORDER BY on the result.
      {"select m, count(*) as n from g group by m order by n desc, m", "", true},
      {"select k, sum(v) as s from g group by k order by s desc, k", "", true},
      {"select t, count(*) as n from g group by t order by n"},
      // A grouped FROM sub-query read by the query around it, and a
      // grouping over a sub-query.
      {"select x.m, x.n from (select m, count(*) as n from g group by m) x where x.n > 2"},
      {"select s.m, count(*) as n, sum(s.k) as t from (select m, k from g where k < 9000) s group by s.m"},
  });
}

// Dates as group columns, nulls among them; the engine takes dd.mm.yyyy,
// SQLite keeps yyyy-mm-dd texts and gives the parts through strftime.
TEST_F(GroupCasesTest, DateGroupsGiveSqlitesRows) {
  Both("create table dt (d date, x integer)", "create table dt (d text, x integer)");
  const char* days[][2] = {{"01.02.2020", "2020-02-01"}, {"29.02.2020", "2020-02-29"}, {"31.12.1999", "1999-12-31"},
                           {"01.01.2000", "2000-01-01"}, {"15.06.2024", "2024-06-15"}};
  for (int row = 0; row < 40; ++row) {
    const std::string x = std::to_string(row);
    if (row % 7 == 3) {
      Both("insert into dt values (null, " + x + ")");
      continue;
    }
    const auto& day = days[row * 3 % 5];
    Both(std::string("insert into dt values ('") + day[0] + "', " + x + ")",
         std::string("insert into dt values ('") + day[1] + "', " + x + ")");
  }
  const std::string year = "cast(strftime('%Y', d) as integer)";
  const std::string month = "cast(strftime('%m', d) as integer)";
  const std::string day = "cast(strftime('%d', d) as integer)";
  ExpectSameRows({
      {"select year(d) as y, month(d) as m, day(d) as dd, count(*) as n, sum(x) as s from dt group by d",
       "select " + year + ", " + month + ", " + day + ", count(*), sum(x) from dt group by d"},
      {"select year(d) as y, count(*) as n from dt group by d having count(*) > 6",
       "select " + year + ", count(*) from dt group by d having count(*) > 6"},
      {"select year(d) as y, x, count(*) as n from dt group by x, d",
       "select " + year + ", x, count(*) from dt group by x, d"},
  });
}

// Keys of one length for thousands of rows and then, late, of another (a
// null among number keys, a text of another length), and text keys of a
// few hundred bytes sharing all but their last bytes, enough of them to
// fill many of the chunks keys are kept in, alone and beside other
// columns.
TEST_F(GroupCasesTest, LongTextKeysAndLateOtherLengthsGiveSqlitesRows) {
  MakeG();
  const std::string head(300, 'q');
  Both("create table lk (k integer, a varchar(320), b varchar(320), n integer, f float)",
       "create table lk (k integer, a text, b text, n integer, f real)");
  Both("insert into lk select k, '" + head + "' || (k % 4000), '" + head.substr(0, 150) +
       "' || (k % 7), k % 13, (k % 5) / 2.0 from g");
  Both("update lk set n = null where k > 12000 and k % 101 = 0");
  Both("update lk set b = 'short' where k > 15000 and k % 89 = 0");
  Both("update lk set a = null where k % 1013 = 5");
  ExpectSameRows({
      {"select a, count(*) as c, sum(k) as s from lk group by a"},
      {"select a, b, count(*) as c from lk group by a, b"},
      {"select b, n, f, count(*) as c, min(k) as lo from lk group by b, n, f"},
      {"select n, count(*) as c, count(distinct a) as da from lk group by n"},
      {"select k, n, count(*) as c from lk group by k, n"},
      {"select x.n, x.r, count(*) as c from (select n, k % 3 as r from lk) x group by x.n, x.r"},
      {"select b, n, f, count(*) as c, count(distinct a) as da from lk group by f, n, b having count(*) > 40"},
      {"select b, count(*) as c from lk group by b order by c desc, b", "", true},
      {"select x.b, count(*) as c from (select a, b, count(*) as m from lk group by a, b) x group by x.b"},
  });
}

// Columns the grouping reads only for HAVING or ORDER BY, or only inside
// aggregates, or group columns left out of the select list.
TEST_F(GroupCasesTest, ColumnsReadOnlyByHavingOrOrderGiveSqlitesRows) {
  MakeG();
  ExpectSameRows({
      {"select m, count(*) as n from g group by m having max(v) > 4990"},
      {"select count(*) as n from g group by m, t having t > 't2990'"},
      {"select count(*) as n, sum(k) as s from g group by t, w having min(v) < 2 or max(k) > 19990"},
      {"select t, count(*) as n from g group by t, m order by t, m", "", true},
      {"select max(k) as hi from g group by w, t having count(v) > 5"},
      {"select t, sum(v) as s from g group by t having count(distinct m) > 3"},
      {"select w, count(*) as n from g where t > 't29' group by w having sum(k) > 1000"},
  });
}

// A grouped column named twice in the select list was refused with 10342
// ("Field is not included in GROUP BY list"): the copy made for the second
// mention was not seen as the grouped column it repeats.
TEST_F(GroupCasesTest, GroupedColumnNamedTwiceGivesSqlitesRows) {
  Both("create table r (a integer, b varchar(8), v float)", "create table r (a integer, b text, v real)");
  Both("insert into r values (5, 'x', 1.5)");
  Both("insert into r values (5, 'y', 2)");
  Both("insert into r values (7, 'x', null)");
  Both("insert into r values (null, 'y', 4)");
  Both("create table q (a integer, c integer)");
  Both("insert into q values (5, 1)");
  Both("insert into q values (7, 2)");
  ExpectSameRows({
      {"select a, a from r group by a"},
      {"select a, a, a from r group by a"},
      {"select a as x, a as y from r group by a"},
      {"select a, a as y from r group by a"},
      {"select r.a, a from r group by a"},
      {"select a, r.a from r group by r.a"},
      {"select a, count(*) as n, a from r group by a"},
      {"select a, sum(v) as s, a as again from r group by a"},
      {"select a, a from r group by a, a"},
      {"select a, b, a, b from r group by a, b"},
      {"select b, a, b from r group by a, b"},
      {"select a, a from r where v > 1 group by a having count(*) > 0"},
      {"select a, a from r group by a order by 1", "select a, a from r group by a order by 1", true},
      {"select r.a, q.c, r.a from r, q where r.a = q.a group by r.a, q.c"},
      // Beside what already answered: an expression of it, and DISTINCT.
      {"select a, a + 0 as e from r group by a"},
      {"select distinct a, a from r"},
  });
}

}  // namespace
