// DISTINCT and UNION results: which rows are kept and the order they are
// read in, where no ORDER BY fixes it (the order of the DISTINCT index over
// the result's columns); and IN (sub-query) conditions checked on the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using T = TTesselFieldType;
using TRows = std::vector<TTextRow>;

class SqlSelectDistinctTest : public TStatementTest {
 protected:
  // Values that order in every way the index knows: nulls, negative
  // numbers, 64-bit integers at their least, texts that differ only in
  // case, trailing blanks, after their eighth character or by length.
  void MakeMixed() {
    MakeTable("d", {{"i"}, {"l", T::aftLargeInt}, {"s", T::aftVarchar, 20}},
              {Row({"3", "-9223372036854775807", "tag9"}),
               Row({"-2", "4294967297", "Tag9"}),
               Row({std::nullopt, "-9223372036854775808", "tag10"}),
               Row({"3", "-9223372036854775808", "tag9 "}),
               Row({"0", std::nullopt, "abcdefghZ"}),
               Row({"-2", "4294967297", "Tag9"}),
               Row({"3", "-9223372036854775807", "abcdefghA"}),
               Row({"0", "7", "abcdefgh"}),
               Row({"-2", "-1", std::nullopt}),
               Row({std::nullopt, "7", "abcdefgh"}),
               Row({"3", "-9223372036854775807", "tag9"}),
               Row({"0", "7", "ABCDEFGH"}),
               Row({"-2147483648", "0", "b"}),
               Row({"2147483647", "0", "B"})});
  }

  // The rows in the order of a plain ORDER BY (a sorted copy with its own
  // index), each run of equal rows once.
  TRows OrderedOnce(const std::string& sql) {
    TRows rows = Run(sql).rows;
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
  }
};

TEST_F(SqlSelectDistinctTest, DistinctRowsAreReadInTheOrderOfTheirIndex) {
  MakeMixed();
  struct TCase {
    std::string distinct;
    std::string ordered;
  };
  const std::vector<TCase> cases = {
      {"select distinct i, s from d", "select i, s from d order by i, s"},
      {"select distinct s, i from d", "select s, i from d order by s, i"},
      {"select distinct l, s from d", "select l, s from d order by l, s"},
      {"select distinct l from d", "select l from d order by l"},
      {"select distinct i, l, s from d", "select i, l, s from d order by i, l, s"},
      {"select distinct s from d order by s desc", "select s from d order by s desc"},
      {"select distinct i, s from d order by s desc", "select i, s from d order by s desc, i"},
      {"select distinct s, l from d order by l desc", "select s, l from d order by l desc, s"},
      {"select i, s from d where i < 1 union select i, s from d where i >= 0 or i is null",
       "select i, s from d order by i, s"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Run(c.distinct).rows, OrderedOnce(c.ordered)) << c.distinct;
}

TEST_F(SqlSelectDistinctTest, UnionKeepsTheFirstOfEqualRowsInKeyOrder) {
  // 0 and -0 are one number; nulls are alike and come first.
  MakeTable("z", {{"k"}, {"x", T::aftDouble}, {"t", T::aftVarchar, 12}},
            {Row({"2", "0", "b"}), Row({std::nullopt, "15", "a"}), Row({"2", "-0", "b"}), Row({"1", std::nullopt, "c"}),
             Row({"-1", "25", std::nullopt}), Row({"2", "-5", "b"})});
  EXPECT_EQ(Run("select k, x from z union select k, x from z").rows,
            (TRows{Row({std::nullopt, "15"}), Row({"-1", "25"}), Row({"1", std::nullopt}), Row({"2", "-5"}),
                   Row({"2", "0"})}));
  EXPECT_EQ(Run("select x, t from z where k = 2 union select x, t from z where k < 2").rows,
            (TRows{Row({std::nullopt, "c"}), Row({"-5", "b"}), Row({"0", "b"}), Row({"25", std::nullopt})}));
  EXPECT_EQ(Run("select t from z union select t from z where k > 5").rows,
            (TRows{Row({std::nullopt}), Row({"a"}), Row({"b"}), Row({"c"})}));
  // Rows of the right side that the left has already are not repeated.
  EXPECT_EQ(Run("select t from z where k is null union select t from z").rows,
            (TRows{Row({std::nullopt}), Row({"a"}), Row({"b"}), Row({"c"})}));
  EXPECT_EQ(Run("select k from z where k > 5 union select k from z where k > 6").rows, (TRows{}));
}

TEST_F(SqlSelectDistinctTest, DistinctWithTopKeepsTheFirstRowsThatEnter) {
  MakeTable("q", {{"v"}}, {Row({"5"}), Row({"1"}), Row({"5"}), Row({"3"}), Row({"1"}), Row({"2"})});
  // The first three distinct values to come (5, 1, 3), read in order.
  EXPECT_EQ(Run("select distinct top 3 v from q").rows, (TRows{Row({"1"}), Row({"3"}), Row({"5"})}));
  // A window from the second: 1 and 3.
  EXPECT_EQ(Run("select distinct top 2, 2 v from q").rows, (TRows{Row({"1"}), Row({"3"})}));
}

TEST_F(SqlSelectDistinctTest, InSubQueryOnTheRowMatchesWholeValuesOfEveryWidth) {
  MakeTable("w", {{"i"}, {"n", T::aftSmallInt}, {"l", T::aftLargeInt}, {"t", T::aftVarchar, 8}},
            {Row({"1", "1", "1", "a"}), Row({"5", "5", "4294967297", "A"}), Row({std::nullopt, "7", "5", "a "}),
             Row({"7", std::nullopt, "7", std::nullopt}), Row({"-3", "-3", "-3", "b"})});
  MakeTable("v", {{"big", T::aftLargeInt}, {"n", T::aftSmallInt}, {"t", T::aftVarchar, 4}},
            {Row({"4294967297", "5", "a"}), Row({"5", std::nullopt, std::nullopt}), Row({"-3", "-3", "b"}),
             Row({std::nullopt, "7", "b"})});
  struct TCase {
    std::string sql;
    TRows rows;
  };
  const std::vector<TCase> cases = {
      // 4294967297 is no 32-bit value: 1 (its low half) is not in.
      {"select i from w where i in (select big from v)", {Row({"5"}), Row({"-3"})}},
      {"select l from w where l in (select big from v)", {Row({"4294967297"}), Row({"5"}), Row({"-3"})}},
      {"select l from w where l in (select n from v)", {Row({"5"}), Row({"7"}), Row({"-3"})}},
      {"select i from w where n in (select big from v)", {Row({"5"}), Row({"-3"})}},
      // A null operand is neither in nor out; a null among the values
      // matches nothing.
      {"select l from w where i not in (select big from v)", {Row({"1"}), Row({"7"})}},
      {"select l from w where n not in (select n from v)", {Row({"1"})}},
      {"select i from w where i in (select big from v where big > 10000000000)", {}},
      {"select l from w where i not in (select big from v where big > 10000000000)",
       {Row({"1"}), Row({"4294967297"}), Row({"7"}), Row({"-3"})}},
      // Texts: whole values, case and trailing blanks counting.
      {"select i from w where t in (select t from v)", {Row({"1"}), Row({"-3"})}},
      {"select i from w where t not in (select t from v)", {Row({"5"}), Row({std::nullopt})}},
      {"select i from w where i > 0 and l in (select big from v) and t not in (select t from v where t = 'b')",
       {Row({"5"})}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Run(c.sql).rows, c.rows) << c.sql;
}

}  // namespace
