// Comma joins whose WHERE equalities become the keys of the joins, checked
// against SQLite on the same rows. A FROM list of three inputs or more files
// each "column = column" of its WHERE under the inputs it names, and the
// join that brings in the later of the two takes it as a key; what is not
// taken stays a filter. Where a comparison is taken, by which join, and in
// which order beside the other keys of that join must not change a row:
// equalities over three tables (a cycle), two keys between the same two
// tables, operands written either way round, a table named twice, inputs
// that are sub-queries or explicit joins, FROM orders the joins do not
// follow, comparisons that are no keys (of one table, with a constant, an
// expression, inside an OR), and nulls in the key columns.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

class CommaKeyCasesTest : public TSqliteCasesTest {
 protected:
  // ka and kb share "id", "a" and "b"; kc shares "id" and "b"; the other
  // names are one table's. Nulls and repeated values in every key column.
  void MakeKeyTables() {
    Both("create table ka (id integer, a integer, b integer, pa varchar(4))",
         "create table ka (id integer, a integer, b integer, pa text)");
    Both("create table kb (id integer, a integer, b integer, qb varchar(4))",
         "create table kb (id integer, a integer, b integer, qb text)");
    Both("create table kc (id integer, c integer, b integer)");
    Both("create table kd (d integer, e integer)");
    for (const char* row : {"1, 1, 2, 'p1'", "2, 2, 1, 'p2'", "3, null, 3, 'p3'", "4, 3, null, 'p4'", "5, 1, 1, 'p5'",
                            "6, 2, 2, 'p6'"}) {
      Both(std::string("insert into ka values (") + row + ")");
    }
    for (const char* row : {"1, 1, 1, 'q1'", "2, 2, 3, 'q2'", "3, 1, 2, 'q3'", "4, null, null, 'q4'", "5, 3, 2, 'q5'",
                            "6, 2, 1, 'q6'"}) {
      Both(std::string("insert into kb values (") + row + ")");
    }
    for (const char* row : {"1, 1, 1", "2, 2, 2", "3, null, 3", "4, 3, 1", "5, 2, null"}) {
      Both(std::string("insert into kc values (") + row + ")");
    }
    for (const char* row : {"1, 1", "2, 2", "3, null", "null, 1", "4, 3", "2, 3"}) {
      Both(std::string("insert into kd values (") + row + ")");
    }
  }
};

TEST_F(CommaKeyCasesTest, KeysTakenFromWhereGiveSqlitesRows) {
  MakeKeyTables();
  ExpectSameRows({
      // A cycle over three tables: the last join takes two keys.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = kb.a and kb.b = kc.b and kc.c = ka.b"},
      {"select ka.id, kb.id, kc.id from ka, kb, kc where kc.c = ka.b and kb.b = kc.b and ka.a = kb.a"},
      // Two keys between the same two tables, whose columns crossed would
      // pair other rows.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = kb.b and ka.b = kb.a and kc.id = ka.id"},
      {"select ka.id, kb.id from ka, kb, kc where kb.a = ka.b and kc.c = kb.b and kb.b = ka.a"},
      // The same key twice, once each way round.
      {"select ka.id, kb.id, c from ka, kb, kc where ka.a = kb.a and kb.a = ka.a and c = kb.b"},
      // Operands of the later table first; a key written before the one
      // that brings in its other table.
      {"select ka.id, kb.id, kc.id, d from ka, kb, kc, kd where e = c and kc.b = kb.b and kb.a = ka.a and d = ka.id"},
      // FROM names a table before anything links it to those before it.
      {"select ka.id, kb.id, kc.id from ka, kc, kb where ka.a = kb.a and kb.b = kc.b"},
      {"select * from ka, kc, kb where ka.a = kb.a and kb.b = kc.b"},
      {"select kd.d, kc.id, ka.pa from kd, kc, kb, ka where ka.id = kb.id and kc.c = kd.e and kb.b = kc.b"},
      // A table twice under two names.
      {"select x.id, y.id, kb.id from ka x, ka y, kb where x.a = y.b and y.a = kb.a"},
      {"select x.id, y.id, kc.id from ka x, kc, ka y where y.b = kc.b and x.id = y.a and kc.c = x.b"},
      // Unqualified names one table has.
      {"select pa, qb, d from ka, kb, kd where qb > pa and d = kb.a and e = ka.b"},
      // A sub-query and an explicit join among the inputs.
      {"select ka.id, s.sid, kc.id, d from ka, (select id as sid, b as sb from kb) s, kc join kd on kc.c = kd.d "
       "where s.sid = ka.id and e = ka.a"},
      {"select ka.id, s.sb, kc.id from kc, (select id as sid, b as sb from kb where a is not null) s, ka "
       "where sb = kc.b and ka.b = s.sid"},
      // No key for one of the inputs: a cross product, filtered or not.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = kc.c"},
      {"select count(*), sum(kb.id) from ka, kb, kc where ka.a = kc.c and kb.b < 2"},
  });
}

TEST_F(CommaKeyCasesTest, ComparisonsThatAreNoKeysStayFilters) {
  MakeKeyTables();
  ExpectSameRows({
      // Two columns of one table, beside keys and alone.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = ka.b and kb.a = ka.a and kc.b = kb.b"},
      {"select x.id, y.id, kc.id from ka x, ka y, kc where x.a = x.b and y.b = y.a and kc.c = y.a"},
      // A constant, an expression, a column with itself.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where kb.a = 2 and ka.a + 0 = kc.c and ka.b = kb.b"},
      {"select ka.id, kb.id, kc.id from ka, kb, kc where kc.b = kb.b + ka.a and ka.id = kb.id"},
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.b = ka.b and kb.id = ka.a and kc.id = kb.b"},
      // Inside an OR, at the root and beside keys.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = kb.a or kb.b = kc.b"},
      {"select ka.id, kb.id, kc.id from ka, kb, kc where (ka.a = kb.a or ka.b = kb.b) and kb.id = kc.id"},
      {"select ka.id, kb.id, kc.id from ka, kb, kc where kc.c = ka.a and (kb.a = kc.b or kb.b is null)"},
      // Other comparisons of two columns.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a < kb.a and kb.b = kc.b and kc.c >= ka.b"},
      // Nulls: a null key pairs with nothing, whether it is a key or not.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = kb.a and kb.b = kc.c and kc.b = ka.b"},
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = kb.a and kb.b = kc.c and ka.b is null"},
      {"select count(*) from ka, kb, kc, kd where ka.b = kb.b and kb.a = kc.c and kc.c = d and e is not null"},
      {"select ka.id, kb.id, kd.d from ka, kb, kd where ka.a = kb.b and (kb.a = d or d is null) and e = ka.a"},
  });
}

// A chain of sixteen tables named in another order than the chain runs,
// its equalities written from the end, with unqualified names and a
// filter among them: every join takes its key from a list that holds the
// keys of all the others.
TEST_F(CommaKeyCasesTest, AChainInAnotherOrderGivesSqlitesRows) {
  constexpr int kTables = 16;
  for (int table = 1; table <= kTables; ++table) {
    const std::string number = std::to_string(table);
    Both("create table kk" + number + " (x" + number + " integer, y" + number + " integer)");
    // Keys 1 .. 5 with a null for 5 in every third table and for 4 in the
    // seventh, and 2 twice in every fourth table, so that rows multiply.
    for (int row = 1; row <= 5; ++row) {
      const std::string x = row == 5 && table % 3 == 0 ? "null" : std::to_string(row);
      const std::string y = row == 4 && table == 7 ? "null" : std::to_string(row);
      Both("insert into kk" + number + " values (" + x + ", " + y + ")");
    }
    if (table % 4 == 0) Both("insert into kk" + number + " values (2, 2)");
  }
  std::string from = " from kk1";
  // 1, 9, 2, 10, ...: every other table comes before the one it links to.
  for (int step = 1; step < kTables; ++step) {
    const int table = step % 2 == 1 ? kTables / 2 + (step + 1) / 2 : 1 + step / 2;
    from += ", kk" + std::to_string(table);
  }
  std::string where;
  for (int table = kTables; table >= 2; --table) {
    where += (table == kTables ? " where x" : " and x") + std::to_string(table) + " = y" + std::to_string(table - 1);
    if (table == kTables / 2) where += " and x1 <> 3";
  }
  ExpectSameRows({
      {"select count(*), sum(x1), sum(y" + std::to_string(kTables) + ")" + from + where},
      {"select x1, x5, y9, x" + std::to_string(kTables) + from + where},
  });
}

// The conditions left once the keys are taken go down to the lowest
// operator that has every column they name, each one apart: a condition on
// one table (to that table, also among many such), on two or three tables
// (to the join that brings in the last of them), inside an OR, with no
// column at all, on a sub-query or on a table inside an explicit join; one
// on the side a LEFT JOIN fills with nulls stays above that join. Names
// two tables share are written qualified, and the joins see the second as
// renamed.
TEST_F(CommaKeyCasesTest, ConditionsLeftGoWhereTheirColumnsAreAndGiveSqlitesRows) {
  MakeKeyTables();
  ExpectSameRows({
      // One table each, several on one table, beside keys.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a = kb.a and kb.b = kc.b and ka.id > 1 and kb.id < 6 "
       "and kc.c is not null and ka.pa <> 'p5' and kb.qb >= 'q2'"},
      // Two and three tables, not as keys; a key among them.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.a < kb.b and kb.id + kc.id = ka.b + 4 and kc.c = ka.a"},
      {"select ka.id, kb.id, kc.id, d from ka, kb, kc, kd where ka.id = kb.id and ka.a + kb.b > kc.c and d = kc.c "
       "and d + ka.id <> kb.id + 3"},
      // Inside an OR: on one table, and across two.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where (ka.a = 1 or ka.b = 3) and kb.id = ka.id and "
       "(kc.c = kb.a or kc.b is null)"},
      // No column: true and false.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where 1 = 1 and ka.a = kb.a and kc.id = kb.b"},
      {"select count(*) from ka, kb, kc where ka.a = kb.a and 2 < 1 and kc.id = kb.b"},
      // A sub-query and an explicit join among the inputs, with conditions
      // on their columns.
      {"select ka.id, s.sid, kc.id, d from ka, (select id as sid, b as sb from kb) s, kc join kd on kc.c = kd.d "
       "where s.sid = ka.id and e = ka.a and s.sb > 1 and kd.e is not null and kc.b < 3"},
      // A condition on the side a LEFT JOIN fills with nulls filters the
      // joined rows, nulls and all.
      {"select ka.id, kb.id, kc.id from ka, kb left join kc on kc.c = kb.a, kd where kb.id = ka.id and "
       "kc.b is null and d = ka.a"},
      {"select ka.id, kb.id, kc.id from ka, kb left join kc on kc.c = kb.a, kd where kb.id = ka.id and "
       "kc.b > 1 and d = ka.a"},
      // Names ka, kb and kc share, qualified.
      {"select ka.id, kb.id, kc.id from ka, kb, kc where ka.id = kb.b and kc.b = kb.a and kb.id > 1 and kc.id < 5 "
       "and ka.b = kb.b"},
      // Grouped: WHERE below the grouping, HAVING above it.
      {"select ka.a, count(*) from ka, kb, kc where ka.id = kb.id and kc.c = kb.a and kb.b > 1 group by ka.a "
       "having count(*) > 0 and ka.a > 1"},
  });
}

// A table of many inputs, each with a condition of its own beside the
// chain's equalities: every condition reaches its table.
TEST_F(CommaKeyCasesTest, AConditionOnEachOfManyTablesGivesSqlitesRows) {
  constexpr int kTables = 24;
  std::string from = " from";
  std::string where;
  for (int table = 1; table <= kTables; ++table) {
    const std::string number = std::to_string(table);
    Both("create table kf" + number + " (x" + number + " integer, y" + number + " integer)");
    for (int row = 1; row <= 4; ++row) {
      Both("insert into kf" + number + " values (" + std::to_string(row) + ", " + std::to_string(row % 3 + 1) + ")");
    }
    from += (table == 1 ? " kf" : ", kf") + number;
    if (table > 1) where += " and x" + number + " = y" + std::to_string(table - 1);
    // Every third table keeps two of its rows, the others three; one
    // condition an OR of one table's columns.
    where += table % 3 == 0 ? " and y" + number + " <> 2" : table == 5 ? " and (x5 = 1 or y5 > 1)" : " and x" + number + " < 4";
  }
  where = " where" + where.substr(4);
  ExpectSameRows({
      {"select count(*), sum(x1), sum(y" + std::to_string(kTables) + ")" + from + where},
      {"select x1, y1, x" + std::to_string(kTables) + from + where},
  });
}

// A chain of twenty tables of names of their own, joined by conditions
// that are no keys, so that every join filters what it pairs: parts over
// one table, two or three tables far apart, an OR across tables, constants
// only, a sub-query among the inputs, and a LEFT JOIN's filled side. Names
// no table has are refused, qualified or not, at every depth, and so is a
// sub-query's name of a column of the query around it; a name two tables
// share, at the bottom, the middle or the top of the list, is refused as
// SQLite refuses it, also where either table alone could take the part.
class CommaChainPartsTest : public CommaKeyCasesTest {
 protected:
  static constexpr int kTables = 20;

  struct TRefusal {
    std::string sql;
    std::int32_t code = 0;
    std::string engine_says;  // a piece of the engine's message
  };

  // kg1 .. kg20 (gN, hN): gN 1..5, hN = gN % 4 + 1, so that gN = h(N-1)
  // pairs each row with one row; ks1 (s, t1) and ks2 (s, t2) share s.
  void MakeChain() {
    for (int table = 1; table <= kTables; ++table) {
      const std::string number = std::to_string(table);
      Both("create table kg" + number + " (g" + number + " integer, h" + number + " integer)");
      for (int row = 1; row <= 5; ++row) {
        Both("insert into kg" + number + " values (" + std::to_string(row) + ", " + std::to_string(row % 4 + 1) + ")");
      }
    }
    for (const char* table : {"1", "2"}) {
      Both(std::string("create table ks") + table + " (s integer, t" + table + " integer)");
      for (const char* row : {"1, 2", "2, 3", "3, 1"}) Both(std::string("insert into ks") + table + " values (" + row + ")");
    }
  }

  // " from kg1, ..., kgN where g2 = h1 + 0 and ... and gN = h(N-1) + 0",
  // kg7 under the alias q; `extra` goes into the list after table
  // `extra_after` (0: first).
  static std::string Chain(int count, const std::string& extra = "", int extra_after = -1) {
    std::string text = " from ";
    std::string where = " where ";
    if (extra_after == 0) text += extra + ", ";
    text += "kg1";
    for (int table = 2; table <= count; ++table) {
      const std::string number = std::to_string(table);
      if (extra_after == table - 1) text += ", " + extra;
      text += ", kg" + number + (table == 7 ? " q" : "");
      where += (table > 2 ? " and g" : "g") + number + " = h" + std::to_string(table - 1) + " + 0";
    }
    if (extra_after == count) text += ", " + extra;
    return text + where;
  }

  void ExpectRefused(const std::vector<TRefusal>& cases) {
    for (const TRefusal& refusal : cases) {
      EXPECT_FALSE(Lite(refusal.sql).has_value()) << "SQLite answered " << refusal.sql;
      std::string message;
      EXPECT_EQ(RunError(refusal.sql, &message), refusal.code) << refusal.sql << ": " << message;
      EXPECT_NE(message.find(refusal.engine_says), std::string::npos) << refusal.sql << ": " << message;
    }
  }
};

TEST_F(CommaChainPartsTest, PartsOverAnyTablesOfALongChainGiveSqlitesRows) {
  MakeChain();
  const std::string chain = Chain(kTables);
  ExpectSameRows({
      {"select g1, h20, q.g7" + chain + " and g3 > 1 and h13 < 5 and kg2.h2 <> 4"},
      // Two and three tables far apart, written in either order.
      {"select g1, g2, g20" + chain + " and g3 + h9 >= g15 and kg20.h20 - 1 < g1 + h12 and h19 + kg1.g1 > 2"},
      {"select count(*), sum(g5)" + chain + " and h17 * 2 > q.g7 + kg11.h11"},
      // An OR across tables, and one of one table among them.
      {"select g1, h18" + chain + " and (g2 = 1 or h18 > 2) and (h4 = 2 or h4 = 3 or q.h7 = 1)"},
      // No column at all, true and false.
      {"select g1, g20" + chain + " and 1 = 1 and 3 > 2"},
      {"select count(*)" + chain + " and 2 < 1"},
      // A sub-query among the inputs.
      {"select g1, v.p, h20" + Chain(kTables, "(select t1 as p, s as r from ks1) v", 9) + " and v.p = h9 + 0 and r > 1"},
  });
  // The filled side of a LEFT JOIN in the middle of the list.
  const std::string outer = " from kg1, kg2, kg3 left join kg4 on g4 = h3 and g4 < 3, kg5, kg6 where g2 = h1 + 0 "
                            "and g3 = h2 + 0 and g5 = g3 + 0 and g6 = h5 + 0";
  ExpectSameRows({
      {"select g1, g3, g4, h4, g6" + outer},
      {"select g1, g3, g4" + outer + " and (h4 is null or h4 > 2)"},
      {"select g1, g4, g5" + outer + " and g4 + g5 > 3 and h6 > 1"},
  });
}

TEST_F(CommaChainPartsTest, AmbiguousAndUnknownNamesAtEveryDepthAreRefused) {
  MakeChain();
  const std::string chain = Chain(kTables);
  std::vector<TRefusal> refusals = {
      // Names no table has, bare or qualified by a table that lacks it or
      // by no table at all, at the bottom, the middle and the top: no
      // operator takes the part.
      {"select g1" + chain + " and zz = 1", 30144, "not applicable"},
      {"select g1" + chain + " and kg1.h2 = 1", 30144, "not applicable"},
      {"select g1" + chain + " and kg7.g7 = 1", 30144, "not applicable"},
      {"select g1" + chain + " and g10 = kg11.g10 + 0", 30144, "not applicable"},
      {"select g1" + chain + " and nope.g20 > h19", 30144, "not applicable"},
      {"select g1" + chain + " and (g20 > 1 or zz < 2)", 30144, "not applicable"},
  };
  // The two tables that share s side by side and apart, low and high in
  // the list: each alone could take the part.
  for (const auto& [extra, after] : std::vector<std::pair<std::string, int>>{
           {"ks1, ks2", 0}, {"ks1, ks2", 10}, {"ks2, ks1", kTables}, {"ks1, kg21, ks2", 5}}) {
    const std::string from = Chain(kTables, extra, after);
    refusals.push_back({"select g1" + from + " and s = 1", 30197, "Ambiguous"});
    refusals.push_back({"select g1" + from + " and g12 = s + 0 and t1 > 0", 30197, "Ambiguous"});
    refusals.push_back({"select g1" + from + " and (g5 = 1 or s = 2)", 30197, "Ambiguous"});
    // After a name no table has.
    refusals.push_back({"select g1" + from + " and zz = 1 and s = 1", 30197, "Ambiguous"});
  }
  Both("create table kg21 (g21 integer)");
  ExpectRefused(refusals);
  // The sub-query's tables lack the column of the query around it, which
  // SQLite would read from the row outside: the part is no one's.
  const std::string inner = " from kg2, kg3, kg4, kg5, kg6 where g3 = h2 + 0 and g4 = h3 + 0 and g5 = h4 + 0 and "
                            "g6 = h5 + 0";
  for (const std::string& sql : {"select g1, h1 from kg1 where exists (select g6" + inner + " and g2 = h1 and h6 > 1)",
                                 "select g1 from kg1 where g1 > (select count(*)" + inner + " and g2 < kg1.g1)"}) {
    std::string message;
    EXPECT_EQ(RunError(sql, &message), 30144) << sql << ": " << message;
  }
}

// A join of a comma chain shows a few of the many columns below it, in the
// order the select list names them rather than the tables': each shown
// column must read its own table's value, the rest none.
TEST_F(CommaKeyCasesTest, ColumnsShownOutOfTableOrderGiveSqlitesRows) {
  MakeKeyTables();
  ExpectSameRows({
      // Last table's column first, the first table's last.
      {"select kd.e, kc.c, kb.qb, ka.pa from ka, kb, kc, kd where kb.a = ka.a and kc.b = kb.b and kd.d = kc.id"},
      // A column named twice, one shown by the WHERE alone.
      {"select kc.id, ka.id, kc.id from ka, kb, kc where kb.a = ka.a and kc.b = kb.b and kb.qb > 'q1'"},
      // Columns of the middle of the chain only, inside expressions.
      {"select kb.id * 10 + kc.c, kb.qb from ka, kb, kc, kd where kb.a = ka.a and kc.b = kb.b and kd.d = kc.id"},
      // No column shown at all.
      {"select count(*) from ka, kb, kc, kd where kb.a = ka.a and kc.b = kb.b and kd.d = kc.id"},
      {"select x.pa, y.pa, kb.id from ka x, kb, ka y where y.b = kb.b and kb.a = x.a"},
  });
}

}  // namespace
