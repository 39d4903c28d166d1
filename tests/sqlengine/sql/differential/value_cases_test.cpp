// Tables of cases for the engine's values, each checked against SQLite on
// the same rows: DISTINCT and SELECT INTO under aliases that name source
// columns, ROUND with decimals against FLOAT columns, IN between floats and
// integers, || of numbers, POWER, SUM over every integer width, ambiguous
// columns in ORDER BY and GROUP BY, INTO inside sub-queries, NATURAL JOIN
// without a common column, and functions of a null operand. Where SQLite
// has no answer (TRUNCATE, the INTO table's columns, the engine's error
// codes) the expected value is written out, computed by hand.
//
// Results are compared as multisets of rows unless the case fixes the
// order; numbers by their value to 12 significant digits (the engine
// prints the settings' decimal separator, SQLite ".").
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/format_settings.h"
#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

class ValueCasesTest : public TSqliteCasesTest {
 protected:
  // Some cases here answer no rows on purpose (a condition no row meets).
  void ExpectSameRows(const std::vector<TCase>& cases) { TSqliteCasesTest::ExpectSameRows(cases, true); }

  // The engine refuses with `code`, and SQLite refuses the same text.
  void ExpectBothRefuse(const std::string& sql, std::int32_t code) {
    EXPECT_EQ(RunError(sql), code) << sql;
    EXPECT_FALSE(Lite(sql).has_value()) << "SQLite answered: " << sql;
  }

  std::vector<std::string> Columns(const std::string& sql) { return Run(sql).columns; }

  // (1, 5), (2, 5) twice, (3, null), (null, 4).
  void MakeT() {
    Both("create table t (a integer, b integer)");
    for (const char* row : {"1, 5", "2, 5", "2, 5", "3, null", "null, 4"}) {
      Both(std::string("insert into t values (") + row + ")");
    }
  }

  // Floats near tenths, on either side of their rounding, and integers.
  void MakeFloats() {
    Both("create table fl (x float, c currency, s single)", "create table fl (x real, c real, s real)");
    for (const char* row : {"0.3, 0.3, 0.3", "0.26, 0.26, 0.26", "0.34, 0.34, 0.34", "1.26, 1.26, 1.26",
                            "1.5, 1.5, 1.5", "1.0, 1.0, 1.0", "-0.26, -0.26, -0.26", "null, null, null"}) {
      Both(std::string("insert into fl values (") + row + ")");
    }
    Both("create table g (y float, k integer)", "create table g (y real, k integer)");
    for (const char* row : {"0.3, 1", "1.3, 0", "-0.3, 2"}) Both(std::string("insert into g values (") + row + ")");
  }

};

// DISTINCT told rows apart by the names of the result's columns: with an
// alias naming a source column, "select distinct a + 1 as b, b as c" over
// (1,5), (2,5) keyed on the source column b and kept one row.
TEST_F(ValueCasesTest, DistinctTellsRowsApartByTheResultsColumns) {
  MakeT();
  ExpectSameRows({
      {"select distinct a + 1 as b, b as c from t"},
      {"select distinct b as a, a as b from t"},
      {"select distinct a as b from t"},
      {"select distinct a + 1 as b, b from t"},
      {"select distinct a * 0 as a, b from t"},
      {"select distinct a + 1 as b, b as c from t order by b desc", "", true},
      {"select distinct a + 1 as b, b as c from t order by 2, 1", "", true},
      {"select a + 1 as b, b as c from t union select b, a from t"},
      {"select a + 1 as b, count(*) from t group by a"},
      {"select s.b, s.c from (select distinct a + 1 as b, b as c from t) s"},
  });
}

// SELECT ... INTO made the table of the operator's own columns (the
// source's first, under their own names): "select a as b, b as a into d"
// stored each value under the other name.
TEST_F(ValueCasesTest, SelectIntoMakesTheResultsColumns) {
  MakeT();
  struct TIntoCase {
    std::string into;                  // the SELECT ... INTO d
    std::vector<std::string> columns;  // of the table made
    std::string same_as;               // a query SQLite answers with its rows
  };
  const std::vector<TIntoCase> cases = {
      {"select a as b, b as a into d from t", {"b", "a"}, "select a as b, b as a from t"},
      {"select distinct a + 1 as b, b as c into d from t", {"b", "c"}, "select distinct a + 1, b from t"},
      {"select b, a + 1 as x into d from t order by x desc", {"b", "x"}, "select b, a + 1 from t"},
      {"select a into d from t order by b", {"a"}, "select a from t"},
      {"select b, b into d from t where a > 1", {"b", "b_1"}, "select b, b from t where a > 1"},
      {"select a * 2 as m, 'x' || a as s into d from t", {"m", "s"}, "select a * 2, 'x' || a from t"},
      {"select top 2 a into d from t order by a desc", {"a"}, "select a from t order by a desc limit 2"},
      {"select a as b into d from t union select b from t", {"b"}, "select a from t union select b from t"},
      {"select count(*) as n, b into d from t group by b", {"n", "b"}, "select count(*), b from t group by b"},
  };
  for (const TIntoCase& c : cases) {
    Run(c.into);
    EXPECT_EQ(Columns("select * from d"), c.columns) << c.into;
    TRows rows = Engine("select * from d");
    TRows expected = *Lite(c.same_as);
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << c.into;
    Run("drop table d");
  }
  // An existing table is never replaced, and keeps its rows.
  Run("select a into d from t where a = 1");
  EXPECT_EQ(RunError("select b into d from t"), 30247);
  EXPECT_EQ(TableRows("d"), (std::vector<TTextRow>{Row({"1"})}));
}

// ROUND(x, n) gave an extended value beside the decimal: round(0.3, 1) was
// not 0.3, DISTINCT kept two keys of 0.3, and joins and IN missed. It is
// now the double a FLOAT column holding the decimal holds.
TEST_F(ValueCasesTest, RoundWithDecimalsEqualsTheFloatOfItsDecimal) {
  MakeFloats();
  ExpectSameRows({
      {"select count(*) from fl where round(0.3, 1) = 0.3"},
      {"select x from fl where round(x, 1) = 0.3"},
      {"select x from fl where round(c, 1) = 0.3"},
      {"select x from fl where round(s, 1) = 0.3"},
      {"select distinct round(x, 1) from fl"},
      {"select distinct round(c, 1) from fl"},
      {"select r, count(*) from (select round(x, 1) as r from fl) q group by r"},
      {"select round(x, 1) from fl union select y from g"},
      {"select round(x, 1) from fl intersect select y from g"},
      {"select x from fl where round(x, 1) in (select y from g)"},
      {"select x from fl where round(x, 1) in (0.3, 1.3, -0.3)"},
      {"select q.r, g.k from (select round(x, 1) as r from fl) q join g on q.r = g.y"},
      {"select q.r, g.k from (select round(x, 1) as r from fl) q, g where q.r = g.y"},
      {"select round(x, 2), round(x, 0), round(-x, 1) from fl"},
      // Halves of the decimal a FLOAT stands for, whose binary value lies
      // just below it.
      {"select round(0.285, 2), round(2.675, 2), round(1.005, 2), round(-2.675, 2) from g"},
  });
  // TRUNCATE, which SQLite lacks, by hand: 0.39 and 0.34 cut to 0.3.
  Run("insert into fl values (0.39, 0.39, 0.39)");
  EXPECT_EQ(Engine("select x from fl where truncate(x, 1) = 0.3 order by x"), (TRows{{"0.3"}, {"0.34"}, {"0.39"}}));
  EXPECT_EQ(Engine("select count(*) from fl where truncate(-x, 1) = -0.3"), (TRows{{"3"}}));
  EXPECT_EQ(Engine("select distinct truncate(x, 1) from fl where x > 0 and x < 1"), (TRows{{"0.2"}, {"0.3"}}));
}

// A float tested with IN against an integer sub-query was cut to the
// integer: 1.5 in (select 1) was true.
TEST_F(ValueCasesTest, InComparesInTheWiderType) {
  MakeFloats();
  Both("create table ik (k integer, l largeint, w word)", "create table ik (k integer, l integer, w integer)");
  Both("insert into ik values (1, 1, 1)");
  Both("insert into ik values (0, 0, 0)");
  ExpectSameRows({
      {"select x from fl where x in (select k from ik)"},
      {"select x from fl where x not in (select k from ik)"},
      {"select x from fl where c in (select l from ik)"},
      {"select x from fl where s in (select w from ik)"},
      {"select x from fl where x + 0.5 in (select k from ik)"},
      {"select count(*) from fl where 1.5 in (select 1 from ik)"},
      {"select count(*) from fl where 1.0 in (select 1 from ik)"},
      {"select k from ik where k in (select x from fl)"},
      {"select k from ik where k + 0.5 in (select x from fl)"},
      {"select x from fl where x in (1, 0)"},
  });
}

// A long IN list of constants is searched in a sorted set; it must answer
// as the items compared one by one do: texts without regard to case,
// numbers in the wider type (an integer column against fractions, a float
// against integers, a currency), dates, and lists of mixed kinds, which
// stay compared one by one.
TEST_F(ValueCasesTest, LongInListsAnswerAsTheirItemsOneByOne) {
  MakeFloats();
  Both("create table tx (s varchar(10), k integer, d date)", "create table tx (s text, k integer, d text)");
  const char* const rows[] = {"'Apple', 1, '01.02.2020'", "'apple', 2, '02.02.2020'", "'PEAR', 3, null",
                              "'Plum', 4, '03.02.2020'",  "'fig', 5, '01.02.2020'",   "null, 6, '05.05.2021'",
                              "'kiwi', -7, '31.12.1999'", "'Lime', 0, '29.02.2000'"};
  for (const char* row : rows) Run(std::string("insert into tx values (") + row + ")");
  for (const char* row : {"'Apple', 1, '2020-02-01'", "'apple', 2, '2020-02-02'", "'PEAR', 3, null",
                          "'Plum', 4, '2020-02-03'", "'fig', 5, '2020-02-01'", "null, 6, '2021-05-05'",
                          "'kiwi', -7, '1999-12-31'", "'Lime', 0, '2000-02-29'"}) {
    ASSERT_EQ(sqlite3_exec(lite_, (std::string("insert into tx values (") + row + ")").c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  const std::string fruits = "'APPLE', 'pear', 'x1', 'x2', 'x3', 'x4', 'x5', 'LIME', null";
  const std::string lower_fruits = "'apple', 'pear', 'x1', 'x2', 'x3', 'x4', 'x5', 'lime', null";
  ExpectSameRows({
      {"select s from tx where s in (" + fruits + ")", "select s from tx where lower(s) in (" + lower_fruits + ")"},
      // Without the null item, which SQLite makes NOT IN null with.
      {"select s from tx where s not in (" + fruits.substr(0, fruits.size() - 6) + ")",
       "select s from tx where lower(s) not in (" + lower_fruits.substr(0, lower_fruits.size() - 6) + ")"},
      {"select k from tx where k in (1.0, 2.5, 3.0, -7.0, 9.5, 10.5, 11.5, 12.5, 0.0)"},
      {"select k from tx where k in (1, 2.5, 3, -7, 9.5, 10.5, 11.5, 12.5)"},
      {"select k from tx where k not in (1, 2.5, 3, -7, 9.5, 10.5, 11.5, 12.5)"},
      {"select x from fl where x in (0.3, 1, 1.5, 0.26, 7, 8, 9, 10, -0.26)"},
      {"select x from fl where c in (0.3, 1, 1.5, 0.26, 7, 8, 9, 10, -0.26)"},
      {"select x from fl where x in (1, 2, 3, 4, 5, 6, 7, 8, 9)"},
      {"select x from fl where x + 0.5 in (1, 2, 3, 4, 5, 6, 7, 8, 9)"},
  });
  // Where SQLite has no like: the same list split into short ones, which
  // are compared item by item.
  const auto split = [](const std::string& tested, const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t at = 0; at < items.size(); at += 3) {
      if (!text.empty()) text += " or ";
      text += tested + " in (";
      for (std::size_t i = at; i < std::min(items.size(), at + 3); ++i) text += (i > at ? ", " : "") + items[i];
      text += ")";
    }
    return text;
  };
  const std::vector<std::vector<std::string>> lists = {
      {"'01.02.2020'", "'29.02.2000'", "'01.01.1990'", "'02.01.1990'", "'03.01.1990'", "'04.01.1990'",
       "'05.01.1990'", "'06.01.1990'"},
      {"'Apple'", "1", "'fig'", "2.5", "'LIME'", "3", "'x'", "'y'"},
      {"'PLUM'", "'kiwi'", "'a'", "'b'", "'c'", "'d'", "'e'", "'f'", "'g'"},
  };
  for (const std::string tested : {"d", "s", "k"}) {
    for (const std::vector<std::string>& items : lists) {
      std::string whole;
      for (const std::string& item : items) whole += (whole.empty() ? "" : ", ") + item;
      std::string message;
      const std::string long_text = "select k from tx where " + tested + " in (" + whole + ")";
      const std::string short_text = "select k from tx where " + split(tested, items);
      const std::int32_t long_error = RunError(long_text, &message);
      const std::int32_t short_error = RunError(short_text);
      EXPECT_EQ(long_error, short_error) << long_text << ": " << message;
      if (long_error == 0 && short_error == 0) {
        TRows by_set = Engine(long_text);
        TRows by_item = Engine(short_text);
        std::sort(by_set.begin(), by_set.end());
        std::sort(by_item.begin(), by_item.end());
        EXPECT_EQ(by_set, by_item) << long_text;
      }
    }
  }
}

// A long OR of "=" and BETWEEN on one column is searched in a sorted set
// of its constants and ranges; it must answer as its branches one by one:
// "=" by its case rule, BETWEEN without regard to case, a null column false
// for "=" and null (so NOT keeps it out too) for BETWEEN.
TEST_F(ValueCasesTest, LongOrChainsOfOneColumnAnswerAsTheirBranches) {
  MakeFloats();
  Both("create table oc (k integer, s varchar(10))", "create table oc (k integer, s text)");
  for (int k = -3; k < 40; ++k) {
    const std::string s = k % 5 == 0 ? "null" : (k % 2 == 0 ? "'Ab" : "'ab") + std::to_string(k % 7) + "'";
    Both("insert into oc values (" + (k % 11 == 0 ? std::string("null") : std::to_string(k)) + ", " + s + ")");
  }
  const auto chain = [](const std::string& column, const std::vector<std::string>& branches) {
    std::string text;
    for (const std::string& branch : branches) text += (text.empty() ? "" : " or ") + column + branch;
    return "(" + text + ")";
  };
  std::vector<std::string> equal_ints;
  std::vector<std::string> ranges;
  for (const int k : {1, 4, 9, 16, 25, 36, 49, -2, 7, 7}) equal_ints.push_back(" = " + std::to_string(k));
  for (const int k : {1, 5, 12, 30, 31, -3, 20, 9}) {
    ranges.push_back(" between " + std::to_string(k) + " and " + std::to_string(k + k % 4));
  }
  std::vector<std::string> mixed = ranges;
  mixed.insert(mixed.end(), equal_ints.begin(), equal_ints.end());
  const std::vector<std::string> equal_texts = {" = 'ab1'", " = 'Ab2'", " = 'AB3'", " = 'ab4'", " = 'Ab5'",
                                                " = 'ab0'", " = 'x'",   " = 'y'",   " = 'Ab6'"};
  std::vector<std::string> equal_floats;
  for (const char* x : {"0.3", "1", "1.5", "0.26", "7", "8", "9", "10", "-0.26"}) {
    equal_floats.push_back(std::string(" = ") + x);
  }
  ExpectSameRows({
      {"select k from oc where " + chain("k", equal_ints)},
      // "=" is two-valued here: NOT of it keeps a null column.
      {"select k from oc where not " + chain("k", equal_ints),
       "select k from oc where not coalesce(" + chain("k", equal_ints) + ", 0)"},
      {"select k from oc where " + chain("k", ranges)},
      {"select k from oc where not " + chain("k", ranges)},
      {"select k from oc where " + chain("k", mixed)},
      {"select k from oc where not " + chain("k", mixed)},
      {"select s from oc where " + chain("s", equal_texts)},
      {"select s from oc where not " + chain("s", equal_texts),
       "select s from oc where not coalesce(" + chain("s", equal_texts) + ", 0)"},
      {"select x from fl where " + chain("x", equal_floats)},
      {"select x from fl where " + chain("c", equal_floats)},
  });
  // BETWEEN of texts, which SQLite compares by case: the same branches in
  // ORs too short for the set, compared one by one.
  std::vector<std::string> text_ranges;
  for (const char* bounds : {"'AB1' and 'ab2'", "'ab4' and 'AB4'", "'x' and 'z'", "'a' and 'AB0'", "'Ab6' and 'ab6'",
                             "'c' and 'd'", "'e' and 'f'", "'g' and 'h'"}) {
    text_ranges.push_back(std::string(" between ") + bounds);
  }
  std::vector<std::string> text_mixed = text_ranges;
  text_mixed.push_back(" = 'ab3'");
  for (const std::vector<std::string>& branches : {text_ranges, text_mixed}) {
    for (const std::string negation : {"", "not "}) {
      const std::string whole = "select s from oc where " + negation + chain("s", branches);
      std::string halves;
      const std::size_t half = branches.size() / 2;
      halves = "(" + chain("s", {branches.begin(), branches.begin() + half}) + " or " +
               chain("s", {branches.begin() + half, branches.end()}) + ")";
      TRows by_set = Engine(whole);
      TRows by_branch = Engine("select s from oc where " + negation + halves);
      std::sort(by_set.begin(), by_set.end());
      std::sort(by_branch.begin(), by_branch.end());
      EXPECT_EQ(by_set, by_branch) << whole;
      EXPECT_FALSE(by_set.empty()) << whole;
    }
  }
}

// "0 || 5" gave 5 and "k || k" failed with 30051: the result was typed as
// the common type of its numbers. It is text, a date joining as its text.
TEST_F(ValueCasesTest, ConcatenationOfNumbersIsText) {
  MakeT();
  ExpectSameRows({
      {"select 0 || 5 from t"},
      {"select a || a from t"},
      {"select a || b || a from t"},
      {"select 'x' || a, a || 'x' from t"},
      {"select distinct b || a from t"},
      {"select a from t where a || b = '25'"},
      {"select a || b as s from t union select 'x' || a from t"},
  });
  Both("create table big (k integer)");
  Both("insert into big values (123456)");
  ExpectSameRows({{"select k || k, length(k || k) from big"}});
  Run("select a || b as s into joined from t");
  EXPECT_EQ(TableRows("joined"),
            (std::vector<TTextRow>{Row({"15"}), Row({"25"}), Row({"25"}), Row({std::nullopt}), Row({std::nullopt})}));
  // A float joins in the settings' decimal form; a date as the settings
  // write it (not refused as a date that is no date).
  const std::string separator(1, FormatSettings().decimal_separator);
  EXPECT_EQ(Run("select 2.5 || 'x', cast('31.12.2024' as date) || '!' from big").rows,
            (std::vector<TTextRow>{Row({"2" + separator + "5x", "31.12.2024!"})}));
}

// POWER of an integer was typed LargeInt whatever the exponent, so the
// select list showed power(2, 0.5) as 1 where WHERE saw 1.414.
TEST_F(ValueCasesTest, PowerGivesTheFloatOfAFractionalExponent) {
  MakeT();
  ExpectSameRows({
      {"select power(a + 1, 0.5) from t"},
      {"select power(a, 2), power(a, 0) from t"},
      {"select power(2.0, a) from t"},
      {"select a from t where power(a, 0.5) > 1.4"},
      {"select distinct power(b, 0.5) from t"},
  });
}

// SUM of a Cardinal column stopped at 2^32 with 30122 where the other
// integer widths widen.
TEST_F(ValueCasesTest, SumOfEveryIntegerWidthWidens) {
  Both("create table w (c cardinal, i integer, s smallint, y byte, d word, h shortint, l largeint)",
       "create table w (c integer, i integer, s integer, y integer, d integer, h integer, l integer)");
  for (int row = 0; row < 3; ++row) {
    Both("insert into w values (4294967295, 2147483647, 32767, 255, 65535, 127, 4294967296)");
  }
  Both("insert into w values (null, -2147483648, -32768, 0, 0, -128, null)");
  ExpectSameRows({
      {"select sum(c), sum(i), sum(s), sum(y), sum(d), sum(h), sum(l) from w"},
      {"select sum(distinct c), count(c) from w"},
      {"select sum(c + 1) from w"},
      {"select s, sum(c) from w group by s"},
  });
  EXPECT_EQ(Run("select avg(c) from w").rows, (std::vector<TTextRow>{Row({"4294967295"})}));
}

// An ambiguous unqualified column was ordered by silently (the first
// table's) and refused in GROUP BY as 10343; it is 30197 as in the select
// list, WHERE and HAVING. A select alias or a column number names its
// result column and is no ambiguity.
TEST_F(ValueCasesTest, AmbiguousColumnsAreRefusedInOrderByAndGroupBy) {
  Both("create table t1 (k integer, a integer)");
  Both("create table t2 (k integer, b integer)");
  for (const char* row : {"1, 5", "2, 4"}) {
    Both(std::string("insert into t1 values (") + row + ")");
    Both(std::string("insert into t2 values (") + row + ")");
  }
  ExpectBothRefuse("select t1.k from t1, t2 where t1.k = t2.k order by k", 30197);
  ExpectBothRefuse("select a from t1 join t2 on t1.k = t2.k order by k desc", 30197);
  ExpectBothRefuse("select t1.k, count(*) from t1, t2 where t1.k = t2.k group by k", 30197);
  ExpectBothRefuse("select count(*) from t1 cross join t2 group by k", 30197);
  ExpectSameRows({
      {"select t1.k from t1, t2 where t1.k = t2.k order by t1.k desc", "", true},
      {"select t1.k as k from t1, t2 where t1.k = t2.k order by k desc", "", true},
      {"select a + 1 as k from t1, t2 where t1.k = t2.k order by k desc", "", true},
      {"select t1.k, t2.k from t1, t2 order by 2 desc, 1", "", true},
      {"select t2.k, count(*) from t1, t2 where t1.k = t2.k group by t2.k"},
  });
}

// INTO inside a FROM sub-query was dropped; inside IN, EXISTS or a scalar
// sub-query it made a table as a side effect. Refused (30944) where it is
// written, with no table made.
TEST_F(ValueCasesTest, IntoStandsOnlyInTheStatementsFirstSelect) {
  MakeT();
  Run("create table u (k integer)");
  const std::vector<std::string> refused = {
      "select * from (select a into q from t) s",
      "select a from t where a in (select b into q from t)",
      "select a from t where exists (select b into q from t)",
      "select a, (select max(b) into q from t) from t",
      "select a from t where a > (select min(b) into q from t where 1 = 0)",
      "select a into p from t where a in (select b into q from t)",
      "select a from t union select a into q from t",
      "insert into u select a into q from t",
  };
  for (const std::string& sql : refused) {
    EXPECT_EQ(RunError(sql), 30944) << sql;
    EXPECT_FALSE(TableExists("q")) << sql;
    EXPECT_FALSE(TableExists("p")) << sql;
  }
  EXPECT_TRUE(TableRows("u").empty());
  // INTO in the first member takes the whole result and changes no row:
  // INTERSECT ALL kept the duplicates of the other side once the INTO
  // wrapped its first member.
  Both("create table i1 (k integer)");
  Both("create table i2 (k integer)");
  for (int row = 0; row < 2; ++row) Both("insert into i1 values (2)");
  for (int row = 0; row < 3; ++row) Both("insert into i2 values (2)");
  const std::vector<std::string> queries = {"select k from i1 intersect all select k from i2",
                                            "select k from i2 intersect all select k from i1",
                                            "select k from i1 except all select k from i2",
                                            "select k from i1 union all select k from i2"};
  for (const std::string& sql : queries) {
    const std::vector<TTextRow> rows = Run(sql).rows;
    Run("select k into r " + sql.substr(9));
    EXPECT_EQ(TableRows("r"), rows) << sql;
    Run("drop table r");
  }
  EXPECT_EQ(Run(queries[0]).rows.size(), 2u);
  EXPECT_EQ(Run(queries[1]).rows.size(), 3u);
}

// A NATURAL JOIN of tables without a common column raised 10333: it pairs
// every row with every row.
TEST_F(ValueCasesTest, NaturalJoinWithoutACommonColumnIsACrossJoin) {
  Both("create table n1 (x integer, s varchar(5))", "create table n1 (x integer, s text)");
  Both("create table n2 (y integer)");
  Both("create table n3 (x integer, z integer)");
  for (const char* row : {"1, 'a'", "2, 'b'"}) Both(std::string("insert into n1 values (") + row + ")");
  for (const char* row : {"7", "8", "9"}) Both(std::string("insert into n2 values (") + row + ")");
  Both("insert into n3 values (2, 20)");
  ExpectSameRows({
      {"select * from n1 natural join n2"},
      {"select x, y from n1 natural inner join n2 where y > 7"},
      {"select x, s, z from n1 natural join n3"},
      {"select x, y, z from n1 natural join n3 natural join n2"},
  });
  Both("create table n0 (y integer)");
  ExpectSameRows({{"select * from n1 natural join n0"}});
}

// MOD and % of a null operand failed with 30016 while ROUND, ABS and POWER
// gave null: every function and operator of a null operand gives null.
TEST_F(ValueCasesTest, FunctionsOfANullOperandAreNull) {
  MakeT();
  ExpectSameRows({
      {"select a % b, b % a, mod(a, b), mod(b, a) from t"},
      {"select power(a, b), power(b, a), abs(b), round(b, a) from t"},
      {"select a + b, a - b, a * b, b / a, -b from t"},
      {"select a & b, a | b, a << b, b >> a from t"},
      {"select length(b), upper(b), lower(b), trim(b), ltrim(b), rtrim(b) from t"},
      {"select substring('abcdefgh', b), substring('abcdefgh', 1, b), substring(b, 1, 1) from t",
       "select substr('abcdefgh', b), substr('abcdefgh', 1, b), substr(b, 1, 1) from t"},
      {"select a || b, b || 'x', 'x' || b from t"},
      {"select cast(b as varchar), ceiling(b), floor(b) from t", "select cast(b as text), ceiling(b), floor(b) from t"},
  });
}

// + - * / of integers narrower than 32 bits, unary minus and ABS stay in
// the narrow type: a result inside its range is the value, one outside it
// the range error (SHORTINT 127 + 3 is refused, as a SMALLINT column of
// PostgreSQL refuses 32767 + 1). A float less a SHORTINT is a float: the
// subtrahend's negation is not bound to the SHORTINT's range.
TEST_F(ValueCasesTest, NarrowIntegersStayInTheirType) {
  Both("create table w (h shortint, y byte, s smallint, d word, n shortint, f float)",
       "create table w (h integer, y integer, s integer, d integer, n integer, f real)");
  for (const char* row : {"3, 2, -1, 5, 1, 2.0", "-60, 100, -100, 300, -1, -0.5", "60, 0, 150, 0, 2, 1.5"}) {
    Both(std::string("insert into w values (") + row + ")");
  }
  ExpectSameRows({
      {"select h + 3, h + h, h - 3, h * n, h - h from w"},
      {"select y + y, y - 0, s + s, s - 1, s * s, d + d, d - 0 from w"},
      {"select h / n, s / n, y / n, s / h from w"},
      {"select -h, -s, -d, abs(h), abs(s) from w"},
      {"select h + y, s * y, d + h from w"},
      {"select h from w where h + h > 100"},
      {"select distinct h + h from w"},
      {"select h + 3 from w union select h - 3 from w"},
  });
  Run("select h + 3 as v into r from w");
  EXPECT_EQ(Engine("select v from r order by v"), (TRows{{"-57"}, {"6"}, {"63"}}));

  // Of two narrow integers (a literal 3 is an INTEGER, and SHORTINT beside
  // INTEGER computes in INTEGER).
  Both("create table e (h shortint, y byte, s smallint, d word, n shortint, t shortint, f float)",
       "create table e (h integer, y integer, s integer, d integer, n integer, t integer, f real)");
  Both("insert into e values (127, 255, -32768, 65535, -1, 3, 1.5)");
  Both("insert into e values (-128, 0, 32767, 0, -1, 3, -0.5)");
  for (const char* sql : {"select h + t from e", "select h + h from e", "select h * t from e", "select y + y from e",
                          "select y * y from e", "select s - t from e", "select s * s from e", "select d + d from e",
                          "select -h from e", "select -s from e", "select abs(h) from e", "select abs(s) from e",
                          "select h + t as v into r2 from e", "select h from e where h + t > 127"}) {
    EXPECT_EQ(RunError(sql), 30122) << sql;
  }
  ExpectSameRows({{"select h + 3, s - 1, d + 1, y * 2 from e"}});
  // -128 / -1 leaves the SHORTINT: the division's own error.
  EXPECT_EQ(RunError("select h / n from e"), 30128);

  // The float's type, in the select list and in WHERE, for every SHORTINT.
  ExpectSameRows({
      {"select f - h, h - f, f + h, f * h, f - y, f - s from e"},
      {"select h from e where f - h > 100"},
  });
}

// A signed integer compared with an unsigned one failed with 30051
// (SMALLINT -1 was converted to WORD): they compare by their values.
TEST_F(ValueCasesTest, SignedAndUnsignedIntegersCompareByValue) {
  Both("create table su (s smallint, d word, h shortint, c cardinal, l largeint)",
       "create table su (s integer, d integer, h integer, c integer, l integer)");
  for (const char* row : {"-1, 65535, -128, 4294967295, -9223372036854775807", "5, 5, 5, 5, 5", "0, 7, 127, 0, 7"}) {
    Both(std::string("insert into su values (") + row + ")");
  }
  ExpectSameRows({
      {"select s, d from su where s < d"},
      {"select s, d from su where s = d"},
      {"select s, d from su where d > s"},
      {"select h, c from su where h <> c"},
      {"select h, c from su where c >= h"},
      {"select l, c from su where l < c"},
      {"select s from su where s in (select d from su)"},
      {"select count(*) from su a, su b where a.s = b.d"},
  });
}

// ISNULL(a, b) of an INTEGER a and a text b was the integer where a had a
// value and the text otherwise, so WHERE and the select list saw
// different values. The result has the first argument's type wherever it
// stands: b converted to it, and a b that type cannot hold refused with
// the conversion's error 30051, never given as another type's value.
TEST_F(ValueCasesTest, IsNullTakesItsFirstArgumentsTypeEverywhere) {
  Both("create table n (h shortint, d word, k integer, s varchar(5))",
       "create table n (h integer, d integer, k integer, s text)");
  for (const char* row : {"-128, 65535, null, 'ab'", "null, 5, 7, null", "5, null, null, 'x'", "null, null, 3, null"}) {
    Both(std::string("insert into n values (") + row + ")");
  }
  ExpectSameRows({
      {"select isnull(h, d), isnull(d, h), isnull(k, h) from n", "select ifnull(h, d), ifnull(d, h), ifnull(k, h) from n"},
      {"select isnull(s, k) from n", "select ifnull(s, cast(k as text)) from n"},
      {"select isnull(k, '12') + 1 from n", "select ifnull(k, 12) + 1 from n"},
      {"select k from n where isnull(h, d) = 5", "select k from n where ifnull(h, d) = 5"},
      {"select k from n where isnull(k, '12') > 5", "select k from n where ifnull(k, 12) > 5"},
      {"select v, count(*) from (select isnull(h, d) as v from n) q group by v",
       "select v, count(*) from (select ifnull(h, d) as v from n) q group by v"},
      {"select distinct isnull(d, h) from n", "select distinct ifnull(d, h) from n"},
      {"select isnull(h, d) as v from n order by 1", "select ifnull(h, d) as v from n order by 1", true},
      {"select isnull(k, '12') from n union select k from n", "select ifnull(k, 12) from n union select k from n"},
  });
  Run("select isnull(k, '12') as v into r from n");
  EXPECT_EQ(Engine("select v + 1 from r order by 1"), (TRows{{"4"}, {"8"}, {"13"}, {"13"}}));
  // A replacement the first argument's type cannot hold is refused in every
  // place: a text that is no number, a WORD beyond a SHORTINT.
  Both("create table ne (h shortint, d word, k integer)");
  Both("insert into ne values (null, 65535, null)");
  for (const char* sql : {"select isnull(h, d) from ne", "select k from ne where isnull(h, d) > 0",
                          "select isnull(k, 'x') from ne", "select k from ne where isnull(k, 'x') = 'x'",
                          "select distinct isnull(k, 'x') from ne", "select isnull(h, d) as v from ne order by 1",
                          "select isnull(k, 'x') as v into r2 from ne"}) {
    EXPECT_EQ(RunError(sql), 30051) << sql;
  }
  // A number made a date must be a day of the calendar, as when stored.
  Run("create table nd (d date, k integer)");
  Run("insert into nd values (null, 1)");
  Run("insert into nd values ('31.12.2024', 0)");
  EXPECT_EQ(Engine("select year(isnull(d, k)) from nd order by 1"), (TRows{{"1"}, {"2024"}}));
  Run("insert into nd values (null, 0)");
  EXPECT_EQ(RunError("select isnull(d, k) from nd"), 30125);
  EXPECT_EQ(RunError("select k from nd where isnull(d, k) is not null"), 30125);
}

// LOWER of a BOOLEAN and SUBSTRING of a CURRENCY worked on the text of the
// value but were typed as the argument, so WHERE found no row: they are
// texts, as || of a number is.
TEST_F(ValueCasesTest, CaseAndPiecesOfANonTextAreText) {
  Run("create table bz (z boolean, c currency, k integer)");
  Run("insert into bz values (true, 1.25, 42)");
  Run("insert into bz values (false, -3.5, -7)");
  const std::string separator(1, FormatSettings().decimal_separator);
  EXPECT_EQ(Run("select lower(z), upper(z), substring(c from 2 for 2), trim(k) from bz order by k").rows,
            (std::vector<TTextRow>{Row({"false", "FALSE", "3" + separator, "-7"}),
                                   Row({"true", "TRUE", separator + "2", "42"})}));
  EXPECT_EQ(Engine("select k from bz where lower(z) = 'true'"), (TRows{{"42"}}));
  EXPECT_EQ(Engine("select k from bz where substring(c from 2 for 2) = '" + separator + "2'"), (TRows{{"42"}}));
  EXPECT_EQ(Engine("select k from bz where upper(z) in (select upper(z) from bz where k < 0)"), (TRows{{"-7"}}));
  Run("select upper(z) as u, substring(c from 2 for 2) as p into r from bz");
  EXPECT_EQ(TableRows("r"), (std::vector<TTextRow>{Row({"TRUE", separator + "2"}), Row({"FALSE", "3" + separator})}));
}

// A text plus a number was typed as a text of 8 KB, a key too long for
// DISTINCT, ORDER BY and the set operations (20041): the result is as wide
// as the texts of its parts.
TEST_F(ValueCasesTest, TextPlusANumberIsAsWideAsItsParts) {
  Both("create table tx (s varchar(12), k integer, l largeint, h shortint)",
       "create table tx (s text, k integer, l integer, h integer)");
  for (const char* row : {"'abc', 5, -9223372036854775807, -128", "'xyz', -2147483648, 7, 3", "'abc', 5, 7, 3"}) {
    Both(std::string("insert into tx values (") + row + ")");
  }
  ExpectSameRows({
      {"select distinct s + k from tx", "select distinct s || k from tx"},
      {"select distinct k + s + l from tx", "select distinct k || s || l from tx"},
      {"select distinct s - h from tx", "select distinct s || (-h) from tx"},
      {"select s + k as v from tx order by 1", "select s || k from tx order by 1", true},
      {"select s + l from tx union select s from tx", "select s || l from tx union select s from tx"},
      {"select s + h from tx intersect select s + h from tx", "select s || h from tx"},
      {"select s + k from tx except select s from tx", "select distinct s || k from tx"},
  });
  // The whole of the widest values is kept when stored.
  Run("select s + l + k as v into r from tx");
  EXPECT_EQ(Engine("select v from r where v like 'abc-9223372036854775807%'"),
            (TRows{{"abc-92233720368547758075"}}));
}

// An IN list of 100,000 constants took seconds to build (each item was
// taken out of the list from its front): a long list answers as a short
// one does, integers, negative items, nulls and non-integer operands
// included.
TEST_F(ValueCasesTest, ALongInListAnswersAsAShortOne) {
  Both("create table lk (k integer, l largeint, x float, s varchar(8))",
       "create table lk (k integer, l integer, x real, s text)");
  for (int row = -20; row < 40; ++row) {
    const std::string k = std::to_string(row * 1733);
    Both("insert into lk values (" + k + ", " + k + "000000, " + std::to_string(row) + ".5, 'w" + k + "')");
  }
  Both("insert into lk values (null, null, null, null)");
  std::string items;
  for (int item = 0; item < 100000; ++item) items += (item > 0 ? ", " : "") + std::to_string((item - 50000) * 3);
  const std::string list = "(" + items + ")";
  ExpectSameRows({
      {"select k from lk where k in " + list},
      {"select k from lk where k not in " + list},
      {"select k from lk where l / 1000000 in " + list},
      {"select k from lk where x in " + list},
      {"select k from lk where x - 0.5 in " + list},
      {"select count(*) from lk where k in (" + items + ", null)"},
      {"select k from lk where k in (-1733, 0, 1733, 3466, -34660, 5199, 99999, 1, 2, 3)"},
      // The statement is read again piece by piece: a parser that goes
      // back over the list (a parenthesised operand, an item that is no
      // constant after thousands that are) reads the same tokens.
      {"select k from lk where (k) in " + list + " and (x - 0.5) < 10"},
      {"select k from lk where (k in " + list + ") or (x + 0.5) in " + list},
      {"select k from lk where k in (" + items + ", (1733), 2 * 1733, -(-5199))"},
      {"select k from lk a where k in (select b.k from lk b where b.k in " + list + ") and (x + 0.5) in " + list},
  });
  // A statement parser that rewrites the statement's tokens takes all of
  // them at once.
  Both("delete from lk where k in " + list);
  ExpectSameRows({{"select k, l, x, s from lk"}});
}

// An IN list of integers written out is kept as one sorted array of their
// values: it answers as SQLite does with duplicates, nulls, negative items,
// values at the 64-bit limits, columns of other types, lists that mix
// integers with other items or a parameter, through an index and without,
// in a sub-query, an UPDATE and a DELETE.
TEST_F(ValueCasesTest, AnIntegerListAnswersAsSQLiteDoes) {
  Both("create table il (k integer, l largeint, x float, s varchar(24))",
       "create table il (k integer, l integer, x real, s text)");
  const char* const limits[] = {"9223372036854775807", "-9223372036854775807", "9007199254740993",
                                "-9007199254740993", "4294967296", "-2147483648"};
  for (int row = -6; row < 14; ++row) {
    const std::string k = std::to_string(row * 3);
    const std::string l = row >= 0 && row < 6 ? limits[row] : k;
    Both("insert into il values (" + k + ", " + l + ", " + k + (row % 2 == 0 ? ".5" : "") + ", '" + k + "')");
  }
  Both("insert into il values (null, null, null, null)");
  // The first item of each spelling differs; the items repeat and run
  // either way.
  const std::string list = "(9, -3, 21, 9, 0, -18, 33, 4, 39, 12, 12, -9)";
  const std::string with_null = "(9, -3, 21, null, 0, -18, 33, 4, 39, 12, 12, -9)";
  const std::string limit_list =
      "(9223372036854775807, -9223372036854775807, 9007199254740993, 4294967296, -2147483648, 3, 7, 8, 9)";
  const std::vector<TCase> cases = {
      {"select k from il where k in " + list},
      {"select k from il where k not in " + list},
      {"select k from il where k in (5, 9, 9, 9)"},
      {"select k from il where k in (-9)"},
      {"select k from il where k in (+9, - 12)", "select k from il where k in (9, -12)"},
      {"select k from il where k in " + with_null},
      {"select k from il where k in (null)"},
      // A null item matches nothing and, the comparisons being two-valued,
      // leaves NOT IN true for the values it does not hold.
      {"select k from il where k not in " + with_null, "select k from il where k not in " + list},
      {"select k from il where k not in (null, 3)", "select k from il where k not in (3)"},
      {"select k from il where l in " + limit_list},
      {"select k from il where l not in " + limit_list},
      {"select k from il where l in (-9223372036854775807, 3)"},
      {"select k from il where x in " + list},
      {"select k from il where x not in " + list},
      {"select k from il where x - 0.5 in " + list},
      {"select k from il where s in " + list},
      {"select k from il where k * 2 in " + list},
      {"select k from il where k in (9, -3, 21, 0, 1.5, 33, 4, 39)"},
      {"select k from il where k in (9, -3, 21, 0, k - k, 2 * 6, 33, (39), -(-18))"},
      {"select k from il where k in (9, 8, 7, -9223372036854775807, 12, 11, 10, 21)"},
      {"select k from (select k from il where k in " + list + ") d where k in (0, 12, 33)"},
      {"select k from il where k in (select k from il where l in " + limit_list + ")"},
      {"select k from il where l in (select k from il where k in " + list + ") or k in (6, 3)"},
      {"select count(*), sum(k) from il where k in " + list + " or x in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)"},
  };
  ExpectSameRows(cases);
  // A parameter among the items reads the list item by item.
  const TQueryResult counted = Run("select count(*) from il where k in (9, :p, -3, 0)", {{"p", std::nullopt, 21}});
  ASSERT_EQ(counted.rows.size(), 1u);
  EXPECT_EQ(Canonical(counted.rows[0][0]), Lite("select count(*) from il where k in (9, 21, -3, 0)")->at(0).at(0));
  // The index path reads the list as keys.
  Both("create index il_k on il (k)");
  Both("create index il_l on il (l)");
  ExpectSameRows(cases);
  Both("update il set s = 'u' where k in " + with_null);
  Both("update il set x = 0 where l in " + limit_list);
  Both("delete from il where k in (-18, 33, 33, 100)");
  ExpectSameRows({{"select k, l, x, s from il"}});
}

// A set operation's columns take the first member's types: the second
// member's values are converted to them as a stored column would convert
// them (a FLOAT under an INTEGER truncated toward zero, an INTEGER under a
// text its text), and one the type cannot hold (a WORD 65535 under a
// SMALLINT) is refused with the conversion's error, never given wrong.
TEST_F(ValueCasesTest, SetOperationsTakeTheFirstMembersTypes) {
  Both("create table m (k integer, f float, h smallint, w word, c cardinal, s varchar(2))",
       "create table m (k integer, f real, h integer, w integer, c integer, s text)");
  for (const char* row : {"1, 1.5, 3, 255, 7, 'ab'", "-2147483648, 1.0, -4, 3, 0, '1'",
                          "7, -0.5, 127, 0, 2147483647, 'x'"}) {
    Both(std::string("insert into m values (") + row + ")");
  }
  ExpectSameRows({
      {"select k from m union select f from m", "select k from m union select cast(f as integer) from m"},
      {"select k from m union all select f from m", "select k from m union all select cast(f as integer) from m"},
      {"select k from m intersect select f from m", "select k from m intersect select cast(f as integer) from m"},
      {"select f from m union select k from m", "select f from m union select cast(k as real) from m"},
      {"select f from m except select k from m"},
      {"select h from m union select w from m"},
      {"select k from m union select c from m"},
      {"select c from m intersect select k from m"},
  });
  // The first member's type holds the second's values: a number under a
  // text is its whole text, a fraction under an integer is cut.
  EXPECT_EQ(Engine("select s from m union select k from m"), (TRows{{"-2147483648"}, {"1"}, {"7"}, {"ab"}, {"x"}}));
  EXPECT_EQ(Engine("select k + 1 from m where k > 0 union all select f from m where f > 1"), (TRows{{"2"}, {"8"}, {"1"}}));
  // A value the first member's type cannot hold is refused.
  Run("insert into m values (0, 0.5, 0, 65535, 4294967295, 'y')");
  for (const char* sql : {"select h from m union select w from m", "select h from m union all select w from m",
                          "select k from m union select c from m", "select h from m except select w from m"}) {
    EXPECT_EQ(RunError(sql), 30051) << sql;
  }
}

}  // namespace
