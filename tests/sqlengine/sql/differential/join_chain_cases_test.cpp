// Long chains of joins, checked against SQLite on the same rows: every
// table has the columns "id", "x" and one of its own, so that a chain of
// forty holds forty columns named "x" and as many named "id". Through LEFT
// JOIN chains (rows missing on the way read as nulls further up), inner
// chains and comma joins chained by WHERE, the values of columns of every
// depth, qualified, a table's star, and the titles SQLite gives where its
// titles are unique; a star over the whole chain, whose titles the engine
// makes unique, keeps SQLite's titles apart from the suffixes.
//
// Results are compared as multisets of rows; numbers by their value to 12
// significant digits.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/text/text_case.h"
#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

constexpr int kTables = 40;
constexpr int kRows = 7;

class JoinChainCasesTest : public TSqliteCasesTest {
 protected:
  // t1 .. t40 (id, x, wK): ids 1..7, every third table and every fifth
  // without one of them, so that a LEFT JOIN chain by id loses rows on the
  // way (an inner chain of a dozen keeps two); x from a sequence with
  // nulls; wK a text.
  void MakeChainTables() {
    std::uint32_t seed = 977;
    const auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % 1000u;
    };
    for (int table = 1; table <= kTables; ++table) {
      const std::string name = "t" + std::to_string(table);
      const std::string own = "w" + std::to_string(table);
      Both("create table " + name + " (id integer, x integer, " + own + " varchar(8))",
           "create table " + name + " (id integer, x integer, " + own + " text)");
      for (int id = 1; id <= kRows; ++id) {
        if ((table % 3 == 0 && id == 1 + table % kRows) || (table % 5 == 0 && id == 1 + table % 4)) continue;
        const std::string x = next() % 6 == 0 ? "null" : std::to_string(next() % 50);
        Both("insert into " + name + " values (" + std::to_string(id) + ", " + x + ", 'w" + std::to_string(table) +
             "_" + std::to_string(id) + "')");
      }
    }
  }

  // "from t1 <kind> join t2 on t2.id = t1.id ..." up to t`count`.
  static std::string Chain(const std::string& kind, int count) {
    std::string text = " from t1";
    for (int table = 2; table <= count; ++table) {
      const std::string name = "t" + std::to_string(table);
      text += " " + kind + " join " + name + " on " + name + ".id = t" + std::to_string(table - 1) + ".id";
    }
    return text;
  }

  // "from t1, t2, ... where t2.id = t1.id and ..." up to t`count`.
  static std::string CommaChain(int count) {
    std::string from = " from t1";
    std::string where;
    for (int table = 2; table <= count; ++table) {
      const std::string name = "t" + std::to_string(table);
      from += ", " + name;
      where += (table == 2 ? " where " : " and ") + name + ".id = t" + std::to_string(table - 1) + ".id";
    }
    return from + where;
  }

  std::vector<std::string> LiteTitles(const std::string& sql) {
    std::vector<std::string> titles;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "SQLite refused: " << sql << ": " << sqlite3_errmsg(lite_);
      return titles;
    }
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      titles.emplace_back(sqlite3_column_name(statement, column));
    }
    sqlite3_finalize(statement);
    return titles;
  }
};

// Values of columns from every depth of the chain, with the nulls a row
// lost on the way leaves; "x" of several tables side by side.
TEST_F(JoinChainCasesTest, ColumnsOfEveryDepthGiveSqlitesRows) {
  MakeChainTables();
  const std::string left = Chain("left", kTables);
  const std::string inner = Chain("inner", 12);
  const std::string comma = CommaChain(12);
  ExpectSameRows({
      {"select t1.id, t1.x, t2.x, t9.x, t23.x, t40.x, w40, t40.id" + left},
      {"select w1, w17, w31, t31.id, t39.x" + left + " where t39.x is not null or t39.id is null"},
      {"select count(*), count(t40.id), count(t20.x), sum(t33.x)" + left},
      {"select t3.*, t38.*" + left},
      {"select t1.id, t2.x, t12.x, w7" + inner},
      {"select t12.*, t1.x" + inner},
      {"select t1.id, t6.x, t12.x, w11" + comma},
  });
}

// Titles: a column chosen alone from among many of its name is titled by
// its own name, and a table's star by its own columns; a star over the
// whole chain titles every column uniquely, each SQLite's title with or
// without a suffix, in SQLite's order.
TEST_F(JoinChainCasesTest, TitlesThroughTheChainAreSqlites) {
  MakeChainTables();
  const std::string left = Chain("left", kTables);
  for (const std::string& select : {"select t30.x, t2.id, w40" + left, "select t26.*" + left,
                                    "select t10.x, t1.id, w2" + Chain("inner", 10), "select t7.x, w3" + CommaChain(9)}) {
    EXPECT_EQ(Run(select).columns, LiteTitles(select)) << select;
  }
  const std::string star = "select *" + Chain("left", 25);
  const std::vector<std::string> titles = Run(star).columns;
  const std::vector<std::string> lite = LiteTitles(star);
  ASSERT_EQ(titles.size(), lite.size());
  std::set<std::string> seen;
  for (std::size_t column = 0; column < titles.size(); ++column) {
    EXPECT_TRUE(seen.insert(AnsiUpperCase(titles[column])).second) << titles[column] << " twice";
    const std::string& title = titles[column];
    const std::string& own = lite[column];
    bool suffixed = title.size() > own.size() + 1 && title.compare(0, own.size(), own) == 0 && title[own.size()] == '_';
    for (std::size_t at = own.size() + 1; suffixed && at < title.size(); ++at) {
      suffixed = std::isdigit(static_cast<unsigned char>(title[at])) != 0;
    }
    EXPECT_TRUE(title == own || suffixed) << title << " for " << own;
  }
  ExpectSameRows({{star}});
}

// Chains whose tables share no column name, as a query names its columns
// unqualified: each join's links are its inputs', named as they are.
// Columns of every depth by their bare name, qualified by table or alias,
// a table's star and the whole star, with SQLite's values and titles; one
// table that repeats a name makes it ambiguous above it, and qualified it
// is found on either side.
TEST_F(JoinChainCasesTest, ChainsOfDistinctNamesFindEveryColumnAsSqlite) {
  constexpr int kDistinctTables = 30;
  for (int table = 1; table <= kDistinctTables; ++table) {
    const std::string number = std::to_string(table);
    Both("create table u" + number + " (a" + number + " integer, b" + number + " integer)");
    for (int row = 1; row <= 6; ++row) {
      // Every fourth table lacks a row, which a LEFT chain carries up as nulls.
      if (table % 4 == 0 && row == 1 + table % 6) continue;
      Both("insert into u" + number + " values (" + std::to_string(row) + ", " + std::to_string(row + (table % 3 == 0 ? 1 : 0)) + ")");
    }
  }
  Both("create table d (a1 integer, e integer)");
  Both("insert into d values (2, 20)");
  Both("insert into d values (3, 30)");
  // "from u1 left join u2 on a2 = b1 ...", u7 under the alias q.
  const auto chain = [](const std::string& kind, int count) {
    std::string text = " from u1";
    for (int table = 2; table <= count; ++table) {
      const std::string number = std::to_string(table);
      text += " " + kind + " join u" + number + (table == 7 ? " as q" : "") + " on a" + number + " = b" +
              std::to_string(table - 1);
    }
    return text;
  };
  const std::string left = chain("left", kDistinctTables);
  const std::string inner = chain("inner", 8);
  ExpectSameRows({
      {"select a1, b1, a2, b7, a8, a16, b23, a30, b30" + left},
      {"select u3.a3, q.a7, q.b7, u29.b29, a29" + left + " where b28 is not null or a30 is null"},
      {"select count(*), count(a30), count(b12), sum(a25)" + left},
      {"select u4.*, q.*, u30.*" + left},
      {"select *" + chain("left", 12)},
      {"select a1, b8, u5.a5, q.b7" + inner},
      {"select *" + inner},
      {"select u1.a1, d.a1, e, b8" + chain("left", 8) + " left join d on d.a1 = a8"},
  });
  for (const std::string& select :
       {"select a1, b14, q.a7, u20.b20" + left, "select u6.*, b30" + left, "select *" + chain("left", 10)}) {
    EXPECT_EQ(Run(select).columns, LiteTitles(select)) << select;
  }
  // Unqualified, the name two tables of the chain have is no one column.
  const std::string ambiguous = "select a1" + chain("left", 8) + " left join d on d.a1 = a8";
  EXPECT_FALSE(Lite(ambiguous).has_value());
  EXPECT_THROW(Run(ambiguous), ETesselException);
}

// Chains of distinct names whose joins change under them: a comma chain
// whose joins each make a table, a WHERE that moves into the chain, a
// grouping, DISTINCT and expressions over it, a derived table in it, and
// a NATURAL chain over one shared name; SQLite's rows and titles.
TEST_F(JoinChainCasesTest, DistinctNameChainsThatMaterialiseGroupOrMergeGiveSqlitesRows) {
  constexpr int kDistinctTables = 12;
  for (int table = 1; table <= kDistinctTables; ++table) {
    const std::string number = std::to_string(table);
    Both("create table u" + number + " (a" + number + " integer, b" + number + " integer)");
    Both("create table v" + number + " (k integer, c" + number + " integer)");
    for (int row = 1; row <= 6; ++row) {
      if (table % 4 == 0 && row == 1 + table % 6) continue;
      const std::string values = std::to_string(row) + ", " + std::to_string(row + (table % 3 == 0 ? 1 : 0));
      Both("insert into u" + number + " values (" + values + ")");
      if (table % 5 != 0 || row % 2 == 0) {
        Both("insert into v" + number + " values (" + std::to_string(row % 5) + ", " + std::to_string(row * table) +
             ")");
      }
    }
  }
  const auto chain = [](const std::string& kind, int count) {
    std::string text = " from u1";
    for (int table = 2; table <= count; ++table) {
      const std::string number = std::to_string(table);
      text += " " + kind + " join u" + number + " on a" + number + " = b" + std::to_string(table - 1);
    }
    return text;
  };
  const auto comma = [](int count) {
    std::string text = " from u1";
    std::string where;
    for (int table = 2; table <= count; ++table) {
      const std::string number = std::to_string(table);
      text += ", u" + number;
      where += (table == 2 ? " where a" : " and a") + number + " = b" + std::to_string(table - 1);
    }
    return text + where;
  };
  const auto natural = [](int count) {
    std::string text = " from v1";
    for (int table = 2; table <= count; ++table) text += " natural join v" + std::to_string(table);
    return text;
  };
  const std::string left = chain("left", kDistinctTables);
  ExpectSameRows({
      {"select a1, b4, a9, u6.*" + comma(9)},
      {"select *" + comma(6)},
      {"select b1, count(*), count(a12), sum(b9)" + left + " group by b1"},
      {"select distinct b3, a12" + left},
      {"select a1, a10, b12" + left + " where b3 > 2"},
      {"select a1 + b9 as s, b9, a12 * 2" + left},
      {"select s.c, a3, b3 from (select a1, b1 + 1 as c from u1) s left join u2 on a2 = s.c left join u3 on a3 = b2"},
      {"select k, c1, c4, c6" + natural(6)},
      {"select v2.k, c2, c5" + natural(5) + " where c3 > 4"},
  });
  for (const std::string& select : {"select a1, b4, u6.*" + comma(9), "select *" + comma(5),
                                    "select b1, count(a12) as n" + left + " group by b1", "select k, c4, c1" + natural(4)}) {
    EXPECT_EQ(Run(select).columns, LiteTitles(select)) << select;
  }
}

// Chains of distinct names in every place a join can stand: a condition
// at the top that names the first table, a column chosen twice, a chain
// inside a derived table, nested to the right (the larger input on the
// right) or both ways, under a UNION and a grouping; a name no table has
// and one two tables have are refused as SQLite refuses them.
TEST_F(JoinChainCasesTest, ChainsInEveryPlaceReadTheirColumnsAsSqlite) {
  constexpr int kDistinctTables = 24;
  for (int table = 1; table <= kDistinctTables; ++table) {
    const std::string number = std::to_string(table);
    Both("create table u" + number + " (a" + number + " integer, b" + number + " integer)");
    for (int row = 1; row <= 6; ++row) {
      if (table % 4 == 0 && row == 1 + table % 6) continue;
      Both("insert into u" + number + " values (" + std::to_string(row) + ", " +
           std::to_string(row + (table % 3 == 0 ? 1 : 0)) + ")");
    }
  }
  Both("create table d (a1 integer, e integer)");
  Both("insert into d values (2, 20)");
  Both("insert into d values (5, 50)");
  const auto chain = [](const std::string& kind, int from, int to) {
    std::string text = "u" + std::to_string(from);
    for (int table = from + 1; table <= to; ++table) {
      const std::string number = std::to_string(table);
      text += " " + kind + " join u" + number + " on a" + number + " = b" + std::to_string(table - 1);
    }
    return text;
  };
  // "u1 left join (u2 left join (... u`to`) on a3 = b2) on a2 = b1".
  const auto nested = [](int from, int to) {
    std::string text = "u" + std::to_string(to);
    for (int table = to - 1; table >= from; --table) {
      const std::string number = std::to_string(table);
      const std::string right = table + 1 == to ? text : "(" + text + ")";
      text = "u" + number + " left join " + right + " on a" + std::to_string(table + 1) + " = b" + number;
    }
    return text;
  };
  const std::string left = " from " + chain("left", 1, kDistinctTables);
  const std::string right = " from " + nested(1, kDistinctTables);
  const std::string bushy = " from (" + chain("left", 1, 12) + ") left join (" + chain("left", 13, 24) + ") on a13 = b12";
  ExpectSameRows({
      {"select a1, b1, a24, b24" + left + " and b1 > 2"},
      {"select a1, b23, a24" + left + " and a1 < b23 + a24 - 4"},
      {"select a1, a24, b12, a1, b12, a24, b1 as b" + left},
      {"select s.a1, s.b20, a21, b22 from (select a1, b20" + left.substr(0, left.find(" left join u21")) +
       ") s left join u21 on a21 = s.b20 left join u22 on a22 = b21"},
      {"select a1, b12, a6, u20.a20, b24" + right},
      {"select count(*), count(a24), sum(b13)" + right},
      {"select d.a1, u1.a1, e, b24 from d left join (" + nested(1, kDistinctTables) + ") on u1.a1 = d.a1"},
      {"select a1, b12, a13, b24" + bushy + " where b12 is not null or a24 is null"},
      {"select a1, b10 from " + chain("left", 1, 10) + " union select a3, b5 from " + chain("inner", 3, 5)},
      {"select a20, count(*), sum(b1) from " + chain("left", 1, 20) + " group by a20"},
      {"select a1, b10 from " + chain("inner", 1, 10) + " where b1 > 1 and a10 < 6"},
  });
  for (const std::string& select : {"select b23, a1, a24" + left, "select u2.*, b24" + right,
                                    "select a13, b1" + bushy}) {
    EXPECT_EQ(Run(select).columns, LiteTitles(select)) << select;
  }
  for (const std::string& refused :
       {"select zz" + left, "select zz" + right, "select a1 from d left join (" + nested(1, 8) + ") on e = b8",
        "select a1 from (" + nested(1, 8) + ") left join d on e = b8"}) {
    EXPECT_FALSE(Lite(refused).has_value()) << refused;
    EXPECT_THROW(Run(refused), ETesselException) << refused;
  }
}


// A comma chain whose every join makes a table of its rows, the join above
// taking over the columns of the one below: columns of inner tables that
// only the top reads, columns that only a condition above the join reads,
// a star over the chain, an order by inner columns, a count that reads no
// column, and the chain listed against the order it runs in; SQLite's rows
// (ordered where the query fixes the order) and titles.
TEST_F(JoinChainCasesTest, CommaChainsWhoseJoinsMakeTablesReadEveryColumnAsSqlite) {
  constexpr int kCommaTables = 40;
  for (int table = 1; table <= kCommaTables; ++table) {
    const std::string number = std::to_string(table);
    Both("create table u" + number + " (a" + number + " integer, b" + number + " integer)");
    for (int row = 1; row <= 6; ++row) {
      // Every third table turns the rows round, every eleventh lacks one.
      if (table % 11 == 0 && row == 1 + table % 6) continue;
      const int b = table % 3 == 0 ? row % 6 + 1 : row;
      Both("insert into u" + number + " values (" + std::to_string(row) + ", " + std::to_string(b) + ")");
    }
  }
  // "from u1, u2, ... where a2 = b1 and ...", the FROM list forwards or
  // backwards.
  const auto comma = [](int count, bool backwards) {
    std::string from;
    std::string where;
    for (int table = 1; table <= count; ++table) {
      const std::string name = "u" + std::to_string(backwards ? count + 1 - table : table);
      from += (from.empty() ? " from " : ", ") + name;
      if (table == 1) continue;
      where += (table == 2 ? " where a" : " and a") + std::to_string(table) + " = b" + std::to_string(table - 1);
    }
    return from + where;
  };
  const std::string chain = comma(kCommaTables, false);
  const std::string backwards = comma(kCommaTables, true);
  ExpectSameRows({
      {"select a1, b7, a17, b29, a33, b40" + chain},
      {"select a1, b40" + chain + " and a5 + b30 > 7"},
      {"select a1, b40" + chain + " and (b12 < 3 or a38 > 4)"},
      {"select *" + comma(24, false)},
      {"select u9.*, u31.*, b2" + chain},
      {"select b20, a1, b40" + chain + " order by b20 desc, a1", "", true},
      {"select a1, a25 * 10 + b3 as v" + chain + " order by v", "", true},
      {"select count(*), sum(b40), sum(a13)" + chain},
      {"select a1, b19, b40" + backwards},
      {"select *" + comma(16, true)},
  });
  for (const std::string& select : {"select u9.*, b2, a40" + chain, "select *" + comma(12, true)}) {
    EXPECT_EQ(Run(select).columns, LiteTitles(select)) << select;
  }
}

}  // namespace
