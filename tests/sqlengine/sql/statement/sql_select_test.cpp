// SELECT statements run through the processor over memory tables: the
// application's own statements first, then the clauses one by one.
#include "sqlengine/sql/statement/sql_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <type_traits>

#include "platform/text/collation.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/btree/btree_key_ref.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using T = TTesselFieldType;
using TRows = std::vector<TTextRow>;

class SqlSelectTest : public TStatementTest {
 protected:
  // The imported DBF export of paragraph sums: ob_pvalue is N(9,0), a
  // 32-bit integer column.
  void MakeDbf() {
    MakeTable("dbf", {{"shif", T::aftVarchar, 10}, {"pgroup", T::aftVarchar, 4}, {"ob_pvalue", T::aftInteger}},
              {Row({"101", "1", "2000000000"}), Row({"101", "1", "2000000000"}), Row({"101", "2", "5"}),
               Row({"102", "1", "7"}), Row({"101", "1", std::nullopt})});
  }
  // Trial-balance lines.
  void MakeTb() {
    MakeTable("TB",
              {{"smetka", T::aftVarchar, 10}, {"nsdt", T::aftDouble}, {"nskt", T::aftDouble}, {"obdt", T::aftDouble},
               {"obkt", T::aftDouble}, {"ksdt", T::aftDouble}, {"kskt", T::aftDouble}},
              {Row({"602", "1", "2", "3", "4", "5", "6"}), Row({"101", "1", "1", "1", "1", "1", "1"}),
               Row({std::nullopt, "10", "0", "0", "0", "0", "0"}), Row({"602", "1", "2", "3", "4", "5", "6"}),
               Row({"Abc", "1", "1", "1", "1", "1", "1"}), Row({std::nullopt, "5", "0", "0", "0", "0", "0"})});
  }
  void MakeSmall() {
    MakeTable("t", {{"a"}, {"b", T::aftVarchar, 10}},
              {Row({"3", "c"}), Row({"1", "A"}), Row({"2", "b"}), Row({"1", "a"}), Row({std::nullopt, "a"})});
  }
};

const char kParagraphSum[] = "select sum(ob_pvalue) as val from dbf where shif=:par and pgroup=:group";

TEST_F(SqlSelectTest, ParagraphSumGivesOneRowNamedVal) {
  MakeDbf();
  const TQueryResult sum = Run(kParagraphSum, {{"par", "101"}, {"group", "2"}});
  EXPECT_EQ(sum.columns, (std::vector<std::string>{"val"}));
  EXPECT_EQ(sum.rows, (TRows{Row({"5"})}));
  EXPECT_EQ(sum.rows_affected, 0);

  const TQueryResult none = Run(kParagraphSum, {{"par", "999"}, {"group", "1"}});
  EXPECT_EQ(none.rows, (TRows{Row({std::nullopt})}));
}

TEST_F(SqlSelectTest, SumOfAnIntegerColumnBeyond32BitsIsExact) {
  MakeDbf();
  EXPECT_EQ(Run(kParagraphSum, {{"par", "101"}, {"group", "1"}}).rows, (TRows{Row({"4000000000"})}));
}

// The application relies on two-valued comparisons: a null type is "<>"
// to every text.
TEST_F(SqlSelectTest, TrimNotEqualAcceptsANullType) {
  MakeTable("par", {{"shif", T::aftVarchar, 10}, {"type", T::aftVarchar, 10}, {"Val", T::aftInteger}},
            {Row({" 101", "A ", "1"}), Row({"101", "B", "2"}), Row({"101 ", std::nullopt, "3"}),
             Row({"102", "B", "4"})});
  const TQueryResult result =
      Run("select Val from par where trim(shif)=:par and trim(type)<>:type", {{"par", "101"}, {"type", "A"}});
  EXPECT_EQ(result.columns, (std::vector<std::string>{"Val"}));
  EXPECT_EQ(result.rows, (TRows{Row({"2"}), Row({"3"})}));
  EXPECT_EQ(Run("select Val from par where trim(shif)=:par and trim(type)=:type", {{"par", "101"}, {"type", "A"}}).rows,
            (TRows{Row({"1"})}));
}

TEST_F(SqlSelectTest, TrialBalanceGroupsAscendingWithOneNullGroup) {
  MakeTb();
  const TQueryResult result = Run(
      "select smetka, sum(nsdt) nsdt, sum(nskt) nskt, sum(obdt) obdt, sum(obkt) obkt, sum(ksdt) ksdt, "
      "sum(kskt) kskt\r\nfrom TB \r\ngroup by smetka");
  EXPECT_EQ(result.columns, (std::vector<std::string>{"smetka", "nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"}));
  const TRows expected = {
      Row({std::nullopt, "15", "0", "0", "0", "0", "0"}), Row({"101", "1", "1", "1", "1", "1", "1"}),
      Row({"602", "2", "4", "6", "8", "10", "12"}), Row({"Abc", "1", "1", "1", "1", "1", "1"})};
  EXPECT_EQ(result.rows, expected);
}

TEST_F(SqlSelectTest, WhereThroughAnIndexGivesTheRowsOfAScan) {
  auto indexes = PrimaryIndex("ix_a", {"a"});
  MakeTable("ix", {{"a"}, {"b"}}, {Row({"3", "30"}), Row({"1", "10"}), Row({"2", "20"})}, *indexes);
  MakeTable("noix", {{"a"}, {"b"}}, {Row({"3", "30"}), Row({"1", "10"}), Row({"2", "20"})});
  for (const char* condition : {"a = 2", "a > 1", "a >= 2 and b < 30", "2 < a", "a <> 2"}) {
    const std::string where = std::string(" where ") + condition + " order by a";
    EXPECT_EQ(Run("select b from ix" + where).rows, Run("select b from noix" + where).rows) << condition;
  }
  EXPECT_EQ(Run("select sum(b) s from ix where a >= 2").rows, (TRows{Row({"50"})}));
}

TEST_F(SqlSelectTest, StarAndQualifiedStarKeepTheColumns) {
  MakeSmall();
  const TQueryResult all = Run("select * from t where a = 3");
  EXPECT_EQ(all.columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(all.rows, (TRows{Row({"3", "c"})}));
  const TQueryResult star = Run("select t.*, a A2 from t where a = 2");
  EXPECT_EQ(star.columns, (std::vector<std::string>{"a", "b", "A2"}));
  EXPECT_EQ(star.rows, (TRows{Row({"2", "b", "2"})}));
  EXPECT_EQ(Run("select a as n1 from t where n1 = 3").rows, (TRows{Row({"3"})}));
}

TEST_F(SqlSelectTest, OrderByNumberNameDescAndNocase) {
  MakeSmall();
  EXPECT_EQ(Run("select a, b from t order by 1, 2").rows,
            (TRows{Row({std::nullopt, "a"}), Row({"1", "a"}), Row({"1", "A"}), Row({"2", "b"}), Row({"3", "c"})}));
  EXPECT_EQ(Run("select a from t order by t.a desc").rows,
            (TRows{Row({"3"}), Row({"2"}), Row({"1"}), Row({"1"}), Row({std::nullopt})}));
  const TRows nocase = Run("select b from t where a > 0 order by b desc nocase").rows;
  ASSERT_EQ(nocase.size(), 4U);
  EXPECT_EQ(nocase.front(), Row({"c"}));
  EXPECT_EQ(nocase[1], Row({"b"}));
  EXPECT_EQ(Run("select a from t order by index no_such_index").rows.size(), 5U);  // kept, no effect
  EXPECT_EQ(RunError("select a from t order by missing"), 30195);
  EXPECT_EQ(RunError("select a, b from t order by 9"), 11395);
  EXPECT_EQ(RunError("select a, b from t order by 0"), 11395);
}

// ORDER BY a text over many rows, where the texts are nearly all distinct
// and where a few texts repeat on many rows (the sort takes another way
// for each), against sorting the rows here by the code page's collation:
// case, trailing blanks, texts alike in their first eight characters,
// Cyrillic letters, nulls first (last descending), NOCASE, DESC, a second
// key, and rows of one key in the order they came.
TEST_F(SqlSelectTest, OrderByATextOfManyRowsFollowsTheCollation) {
  const std::vector<std::string> tricky = {
      "abc",       "ABC",        "Abc",       "abc ",      "abc  ",     "ab",         "abcdefghZ", "abcdefghA",
      "abcdefgh",  "ABCDEFGH",   "abcdefgha", "abcdefgh ", "\xC0\xE1\xE2", "\xE0\xE1\xE2", "\xC0\xC1", "a-b",
      "a b",       "ab-",        "Z",         "z",         "0",         "00",         "0 ",        "\xFF\xFF"};
  struct TLine {
    int k;
    std::optional<std::string> s;
  };
  const auto make_lines = [&](bool nearly_distinct) {
    std::vector<TLine> lines;
    for (int k = 0; k < 1500; ++k) {
      std::optional<std::string> s;
      if (k % 97 == 5) {
        s = std::nullopt;
      } else if (k % 61 == 7 || !nearly_distinct) {
        s = tricky[static_cast<std::size_t>(k) % tricky.size()];
      } else {
        // A text of its own: a mix of the number in letters and digits of
        // both cases and Cyrillic, 6 to 13 characters long.
        std::uint32_t mix = static_cast<std::uint32_t>(k) * 2654435761U;
        static const char kChars[] = "aAbB09zZ\xC0\xE0\xD1\xF1-x";
        std::string text;
        for (int at = 0; at < 6 + k % 8; ++at) {
          text += kChars[mix % (sizeof kChars - 1)];
          mix = mix * 1103515245U + 12345U;
        }
        s = text;
      }
      lines.push_back({k, s});
    }
    return lines;
  };
  struct TOrder {
    std::string clause;
    bool descending;
    bool no_case;
    bool k_descending;  // a second key k DESC; else ties keep the order the rows came in
  };
  const std::vector<TOrder> orders = {{"s", false, false, false},
                                      {"s desc", true, false, false},
                                      {"s nocase", false, true, false},
                                      {"s desc nocase", true, true, false},
                                      {"s, k desc", false, false, true}};
  for (const bool nearly_distinct : {true, false}) {
    const std::vector<TLine> lines = make_lines(nearly_distinct);
    std::vector<TTextRow> rows;
    for (const TLine& line : lines) rows.push_back(Row({std::to_string(line.k), line.s}));
    const std::string table = nearly_distinct ? "nd" : "rp";
    MakeTable(table, {{"k"}, {"s", T::aftVarchar, 20}}, rows);
    for (const TOrder& order : orders) {
      std::vector<TLine> sorted = lines;
      std::stable_sort(sorted.begin(), sorted.end(), [&](const TLine& a, const TLine& b) {
        // Null below every text; descending turns the whole order round.
        int sign = a.s.has_value() != b.s.has_value() ? (a.s.has_value() ? 1 : -1)
                   : a.s.has_value()                  ? CompareAnsiText(*a.s, *b.s, order.no_case)
                                                      : 0;
        if (order.descending) sign = -sign;
        if (sign != 0) return sign < 0;
        return order.k_descending && a.k > b.k;
      });
      TRows expected;
      for (const TLine& line : sorted) expected.push_back(Row({line.s, std::to_string(line.k)}));
      EXPECT_EQ(Run("select s, k from " + table + " order by " + order.clause).rows, expected)
          << table << " order by " << order.clause;
    }
  }
}

// A column selected twice is one sort column: the first key that names it
// decides its direction, a later key (through the other result column)
// changes nothing.
TEST_F(SqlSelectTest, OrderByAColumnSelectedTwiceKeepsTheFirstKeysDirection) {
  MakeSmall();
  const TRows ascending = {Row({std::nullopt, std::nullopt}), Row({"1", "1"}), Row({"1", "1"}), Row({"2", "2"}),
                           Row({"3", "3"})};
  EXPECT_EQ(Run("select a, a as a2 from t order by 1, 2 desc").rows, ascending);
  EXPECT_EQ(Run("select t.a, a as a2 from t order by a2, 1 desc").rows, ascending);
  const TRows descending(ascending.rbegin(), ascending.rend());
  EXPECT_EQ(Run("select a, a as a2 from t order by 2 desc, 1").rows, descending);
}

// ORDER BY a memo, or a text made with one, raised 20042: the order index
// cannot key a memo column. The result is ordered by the memo's text, as a
// text column orders ("a" < "b" < "C", nulls first).
TEST_F(SqlSelectTest, OrderByAMemoOrdersByItsText) {
  Run("create table memory notes (id integer, m memo, w widememo)");
  Run("insert into memory notes values (1, 'b', 'y')");
  Run("insert into memory notes values (2, 'a', 'z')");
  Run("insert into memory notes values (3, 'C', 'x')");
  Run("insert into memory notes (id) values (4)");
  struct TCase {
    std::string sql;
    TRows rows;
  };
  const TCase cases[] = {
      {"select id, m from memory notes order by m",
       {Row({"4", std::nullopt}), Row({"2", "a"}), Row({"1", "b"}), Row({"3", "C"})}},
      {"select id, m from memory notes order by m desc",
       {Row({"3", "C"}), Row({"1", "b"}), Row({"2", "a"}), Row({"4", std::nullopt})}},
      {"select id, m || 'x' as mx from memory notes where id < 4 order by mx",
       {Row({"2", "ax"}), Row({"1", "bx"}), Row({"3", "Cx"})}},
      {"select id, m || 'x' as mx from memory notes where id < 4 order by 2 desc",
       {Row({"3", "Cx"}), Row({"1", "bx"}), Row({"2", "ax"})}},
      {"select top 2 id, m from memory notes where id < 4 order by m", {Row({"2", "a"}), Row({"1", "b"})}},
      {"select distinct m from memory notes where id < 4 order by m", {Row({"a"}), Row({"b"}), Row({"C"})}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Run(c.sql).rows, c.rows) << c.sql;
  const TRows wide = Run("select id from memory notes where id < 4 order by w").rows;
  EXPECT_EQ(wide, (TRows{Row({"3"}), Row({"1"}), Row({"2"})}));
}

// The text the order keys a memo by has room for what the index's key size
// leaves: a longer memo is refused rather than ordered by a part of it.
TEST_F(SqlSelectTest, AMemoLongerThanTheOrderComparesIsRefused) {
  // One ANSI memo alone: its text takes its characters, a terminator and a
  // null flag of the key.
  const std::int32_t width = kTesselMaxKeySize - 2;
  Run("create table memory long_notes (id integer, m memo)");
  Run("insert into memory long_notes values (1, '" + std::string(static_cast<std::size_t>(width), 'a') + "')");
  Run("insert into memory long_notes values (2, 'b')");
  EXPECT_EQ(Run("select id, m from memory long_notes order by m desc").rows.front().front(), "2");
  Run("insert into memory long_notes values (3, '" + std::string(static_cast<std::size_t>(width) + 1, 'a') + "')");
  std::string message;
  EXPECT_EQ(RunError("select id, m from memory long_notes order by m", &message), 20961);
  EXPECT_NE(message.find("Cannot order by column 'm': its text of " + std::to_string(width + 1) + " characters"),
            std::string::npos)
      << message;
}

TEST_F(SqlSelectTest, TopCountsRowsOfTheResult) {
  MakeSmall();
  EXPECT_EQ(Run("select top 2 a from t order by a").rows.size(), 2U);
  EXPECT_EQ(Run("select top 0 a from t").rows.size(), 0U);
  EXPECT_EQ(Run("select top 2, 4 a from t").rows.size(), 2U);
  // TOP counts only rows that enter the result, after the filter and DISTINCT.
  EXPECT_EQ(Run("select distinct top 3 b from t").rows.size(), 3U);
  EXPECT_EQ(Run("select top 2 a from t where a = 1").rows, (TRows{Row({"1"}), Row({"1"})}));
}

// Regression: TOP took its rows in the order they were read and sorted
// only those, so "the two greatest" were the first two rows sorted.
TEST_F(SqlSelectTest, TopCountsRowsOfTheOrderedResult) {
  MakeTable("p", {{"k"}, {"a"}}, {Row({"1", "5"}), Row({"2", std::nullopt}), Row({"3", "-2"}), Row({"4", "7"})});
  struct TCase {
    std::string sql;
    TRows rows;
  };
  const std::vector<TCase> cases = {
      {"select top 2 k, a from p order by a desc", {Row({"4", "7"}), Row({"1", "5"})}},
      {"select top 2, 2 k, a from p order by a desc", {Row({"1", "5"}), Row({"3", "-2"})}},
      // A first row of 0 is the first row, as without ORDER BY (it kept one
      // row less).
      {"select top 2, 0 k, a from p order by a desc", {Row({"4", "7"}), Row({"1", "5"})}},
      {"select top 1 k from p order by a", {Row({"2"})}},
      {"select top 2 k, sum(a) s from p group by k order by s desc", {Row({"4", "7"}), Row({"1", "5"})}},
      {"select top 2 k, a from p where k > 1 order by 2 desc", {Row({"4", "7"}), Row({"3", "-2"})}},
      {"select top 0 k from p order by a", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Run(c.sql).rows, c.rows) << c.sql;
  MakeSmall();
  EXPECT_EQ(Run("select distinct top 2 a from t order by a desc").rows, (TRows{Row({"3"}), Row({"2"})}));
  // An INTO target receives the rows of the window only.
  Run("select top 1 k, a into memory best from p order by a desc");
  EXPECT_EQ(TableRows("best"), (TRows{Row({"4", "7"})}));
}

// An ordered TOP over many more rows than its window keeps only the best
// rows while reading; the window must be what sorting every row gives
// (computed here), ties and nulls included.
TEST_F(SqlSelectTest, TopOfManyRowsIsTheWindowOfTheSortedRows) {
  struct TPair {
    int k;
    std::optional<int> v;  // null sorts below every value
  };
  std::vector<TPair> pairs;
  std::vector<TTextRow> rows;
  for (int k = 1; k <= 300; ++k) {
    const std::optional<int> v = k % 17 == 0 ? std::nullopt : std::optional<int>((k * 37) % 23);
    pairs.push_back({k, v});
    rows.push_back(Row({std::to_string(k), v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt}));
  }
  MakeTable("q", {{"k"}, {"v"}}, rows);
  const auto text = [](const TPair& pair) {
    return Row({std::to_string(pair.k), pair.v ? std::optional<std::string>(std::to_string(*pair.v)) : std::nullopt});
  };
  const auto window = [&](bool v_descending, std::size_t start, std::size_t count) {
    std::vector<TPair> sorted = pairs;
    std::sort(sorted.begin(), sorted.end(), [&](const TPair& a, const TPair& b) {
      if (a.v != b.v) return v_descending ? b.v < a.v : a.v < b.v;
      return v_descending ? a.k < b.k : a.k > b.k;
    });
    TRows expected;
    for (std::size_t i = start; i < std::min(sorted.size(), start + count); ++i) expected.push_back(text(sorted[i]));
    return expected;
  };
  EXPECT_EQ(Run("select top 7 k, v from q order by v desc, k").rows, window(true, 0, 7));
  EXPECT_EQ(Run("select top 5, 20 k, v from q order by v, k desc").rows, window(false, 19, 5));
  EXPECT_EQ(Run("select top 400 k, v from q order by v desc, k").rows, window(true, 0, 400));
  // DISTINCT first, then the window: the three greatest values.
  EXPECT_EQ(Run("select distinct top 3 v from q order by v desc").rows,
            (TRows{Row({"22"}), Row({"21"}), Row({"20"})}));
}

// The window of an ordered TOP over keys of each kind the order compares
// (double, texts, 64- and 16-bit integers, an expression, nulls and ties
// among them), over a whole table, a filtered one, an outer join, a
// grouping and no rows, against sorting every row here. Of rows with one
// key the earlier ones enter the window; among themselves their order is
// the result index's, so the rows of a window are compared with the
// window's rows in k order within each key.
TEST_F(SqlSelectTest, TopKeysOfEveryKindGiveTheWindowOfTheSortedRows) {
  struct TLine {
    int k;
    std::optional<double> d;
    std::optional<std::string> t;
    std::optional<std::int64_t> g;
    int s;
    std::optional<double> e;  // of the row of r2 with this k, if any
  };
  std::vector<TLine> lines;
  std::vector<TTextRow> rows;
  std::vector<TTextRow> partners;
  const auto text = [](const auto& value) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>) {
      return *value;
    } else {
      return std::to_string(*value);
    }
  };
  for (int k = 1; k <= 400; ++k) {
    TLine line{k, std::nullopt, std::nullopt, std::nullopt, (k * 3) % 7 - 3, std::nullopt};
    if (k % 13 != 0) line.d = ((k * 7) % 11 - 5) * 0.5;
    if (k % 17 != 0) line.t = "w" + std::to_string((k * 5) % 9);
    if (k % 19 != 0) line.g = ((k * 37) % 23 - 11) * std::int64_t{1000000000};
    if (k % 3 == 0) {
      line.e = (k * 11) % 5 * 0.25;
      partners.push_back(Row({std::to_string(k), text(line.e)}));
    }
    lines.push_back(line);
    rows.push_back(Row({std::to_string(k), text(line.d), text(line.t), text(line.g), std::to_string(line.s)}));
  }
  MakeTable("r", {{"k"}, {"d", T::aftDouble}, {"t", T::aftVarchar, 8}, {"g", T::aftLargeInt}, {"s", T::aftSmallInt}},
            rows);
  MakeTable("r2", {{"k2"}, {"e", T::aftDouble}}, partners);
  // A key column: -1, 0 or 1 for two lines, nulls first (std::optional's
  // order), all reversed when descending.
  using TKey = std::function<int(const TLine&, const TLine&)>;
  const auto by = [](auto field, bool descending) -> TKey {
    return [field, descending](const TLine& a, const TLine& b) {
      const auto x = field(a);
      const auto y = field(b);
      const int order = x == y ? 0 : (x < y ? -1 : 1);
      return descending ? -order : order;
    };
  };
  const TKey d = by([](const TLine& l) { return l.d; }, false);
  const TKey d_desc = by([](const TLine& l) { return l.d; }, true);
  const TKey t = by([](const TLine& l) { return l.t; }, false);
  const TKey t_desc = by([](const TLine& l) { return l.t; }, true);
  const TKey g = by([](const TLine& l) { return l.g; }, false);
  const TKey g_desc = by([](const TLine& l) { return l.g; }, true);
  const TKey s_desc = by([](const TLine& l) { return l.s; }, true);
  const TKey e = by([](const TLine& l) { return l.e; }, false);
  const TKey e_desc = by([](const TLine& l) { return l.e; }, true);
  const TKey k = by([](const TLine& l) { return l.k; }, false);
  const auto sort = [](std::vector<TLine>& some, const std::vector<TKey>& keys) {
    std::stable_sort(some.begin(), some.end(), [&](const TLine& a, const TLine& b) {
      for (const TKey& key : keys) {
        if (const int order = key(a, b); order != 0) return order < 0;
      }
      return false;
    });
  };
  const auto all = [](const TLine&) { return true; };
  const auto over_150 = [](const TLine& l) { return l.k > 150; };
  const auto none = [](const TLine& l) { return l.k > 1000; };
  struct TCase {
    std::string sql;
    std::vector<TKey> keys;
    std::size_t start;
    std::size_t count;
    std::function<bool(const TLine&)> keep;
  };
  const std::vector<TCase> cases = {
      {"select top 7 k, d from r order by d desc, k", {d_desc, k}, 0, 7, all},
      {"select top 9 k, d from r order by d", {d}, 0, 9, all},
      {"select top 5, 30 k, d from r order by d desc", {d_desc}, 29, 5, all},
      {"select top 8 k, t, d from r order by t desc, d", {t_desc, d}, 0, 8, all},
      {"select top 6, 3 k, t, s from r order by t, s desc", {t, s_desc}, 2, 6, all},
      {"select top 7 k, g, s from r order by g, s desc", {g, s_desc}, 0, 7, all},
      {"select top 7 k, g from r where k > 150 order by g desc", {g_desc}, 0, 7, over_150},
      {"select top 450 k, g from r order by g desc", {g_desc}, 0, 450, all},
      {"select top 8 k, s * 2 as s2 from r order by s2 desc", {s_desc}, 0, 8, all},
      {"select top 3 k, d from r where k > 1000 order by d", {d}, 0, 3, none},
      {"select top 6 r.k, r2.e from r left join r2 on r2.k2 = r.k order by r2.e desc, r.k", {e_desc, k}, 0, 6, all},
      {"select top 5, 40 r.k, r2.e from r left join r2 on r2.k2 = r.k order by r2.e", {e}, 39, 5, all},
  };
  for (const TCase& c : cases) {
    std::vector<TLine> expected;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(expected), c.keep);
    sort(expected, c.keys);
    if (expected.size() > c.start + c.count) expected.resize(c.start + c.count);
    expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min(c.start, expected.size())));
    std::vector<TLine> got;
    for (const TTextRow& row : Run(c.sql).rows) got.push_back(lines.at(std::stoul(row.front().value_or("0")) - 1));
    const auto ks = [](const std::vector<TLine>& some) {
      std::vector<int> numbers;
      for (const TLine& line : some) numbers.push_back(line.k);
      return numbers;
    };
    // In the order (a stable sort changes nothing), and the window's rows.
    std::vector<TLine> got_sorted = got;
    sort(got_sorted, c.keys);
    EXPECT_EQ(ks(got), ks(got_sorted)) << c.sql;
    std::vector<TKey> keys_then_k = c.keys;
    keys_then_k.push_back(k);
    sort(expected, keys_then_k);
    sort(got, keys_then_k);
    EXPECT_EQ(ks(got), ks(expected)) << c.sql;
  }

  std::map<std::optional<std::string>, int> counts;
  for (const TLine& line : lines) ++counts[line.t];
  std::vector<std::pair<std::optional<std::string>, int>> groups(counts.begin(), counts.end());
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  TRows top_groups;
  for (std::size_t i = 0; i < 3; ++i) top_groups.push_back(Row({groups[i].first, std::to_string(groups[i].second)}));
  EXPECT_EQ(Run("select top 3 t, count(*) c from r group by t order by c desc, t").rows, top_groups);
  EXPECT_EQ(Run("select distinct top 3 t from r order by t desc").rows, (TRows{Row({"w8"}), Row({"w7"}), Row({"w6"})}));
  MakeTable("r0", {{"k"}, {"d", T::aftDouble}}, {});
  EXPECT_EQ(Run("select top 3 k, d from r0 order by d desc").rows, (TRows{}));
}

// COUNT(*) over a filtered table counts the rows without listing them; the
// count must be the filter's, whichever way the table is searched.
TEST_F(SqlSelectTest, FilteredCountCountsTheMatchingRows) {
  std::vector<TTextRow> rows;
  int over_100 = 0;
  int over_100_odd = 0;
  for (int k = 1; k <= 250; ++k) {
    rows.push_back(Row({std::to_string(k), std::to_string(k % 2)}));
    if (k > 100) ++over_100;
    if (k > 100 && k % 2 == 1) ++over_100_odd;
  }
  MakeTable("c", {{"k"}, {"odd"}}, rows);
  EXPECT_EQ(Run("select count(*) from c where k > 100").rows, (TRows{Row({std::to_string(over_100)})}));
  EXPECT_EQ(Run("select count(*) from c where k > 100 and odd = 1").rows,
            (TRows{Row({std::to_string(over_100_odd)})}));
  Run("create index c_k on c (k)");
  EXPECT_EQ(Run("select count(*) from c where k > 100").rows, (TRows{Row({std::to_string(over_100)})}));
  EXPECT_EQ(Run("select count(*) from c where k > 100 and odd = 1").rows,
            (TRows{Row({std::to_string(over_100_odd)})}));
  EXPECT_EQ(Run("select count(*) from c where k > 1000").rows, (TRows{Row({"0"})}));
}

// A LIKE of a column with a constant pattern in WHERE is matched on the
// stored rows; it must match as the expression tree does (here under an
// OR that is never true otherwise): prefixes, "_", a pattern of the whole text, case,
// NOT LIKE, and nulls matching neither.
TEST_F(SqlSelectTest, LikeInWhereMatchesAsTheExpressionDoes) {
  MakeTable("L", {{"t", T::aftVarchar, 8}, {"n"}},
            {Row({"abc", "1"}), Row({"ABC", "2"}), Row({"ab", "3"}), Row({std::nullopt, "4"}), Row({"xab", "5"}),
             Row({"a_c", "6"}), Row({"a%", "7"}), Row({"b", "8"})});
  const char* patterns[] = {"a%", "A%", "ab", "_b%", "%b%", "a_c", "%", "a%c", "abcd%", "b"};
  for (const char* pattern : patterns) {
    for (const char* like : {"like", "not like"}) {
      const std::string condition = std::string("t ") + like + " '" + pattern + "'";
      SCOPED_TRACE(condition);
      // An OR is left to the expression tree.
      EXPECT_EQ(Run("select n from L where " + condition).rows,
                Run("select n from L where " + condition + " or n < 0").rows);
    }
  }
  EXPECT_EQ(Run("select n from L where t like 'a%'").rows, (TRows{Row({"1"}), Row({"3"}), Row({"6"}), Row({"7"})}));
  EXPECT_EQ(Run("select n from L where t not like 'a%'").rows, (TRows{Row({"2"}), Row({"5"}), Row({"8"})}));
}

TEST_F(SqlSelectTest, DistinctTreatsNullsAlike) {
  MakeTable("n", {{"a"}}, {Row({std::nullopt}), Row({"1"}), Row({std::nullopt}), Row({"1"})});
  EXPECT_EQ(Run("select distinct a from n").rows.size(), 2U);
  EXPECT_EQ(Run("select distinct a from n order by a").rows, (TRows{Row({std::nullopt}), Row({"1"})}));
}

// HAVING without GROUP BY used to be dropped, returning every row.
TEST_F(SqlSelectTest, HavingWithoutGroupByFiltersTheRows) {
  MakeSmall();
  EXPECT_EQ(Run("select a from t having a > 2").rows, (TRows{Row({"3"})}));
  EXPECT_EQ(Run("select count(*) c from t having count(*) > 10").rows, (TRows{}));
  EXPECT_EQ(Run("select count(*) c from t having count(*) > 1").rows, (TRows{Row({"5"})}));
}

TEST_F(SqlSelectTest, GroupingOverNoRows) {
  MakeSmall();
  // A GROUP BY over no rows used to give one phantom group of nulls.
  EXPECT_EQ(Run("select b, sum(a) s from t where a > 100 group by b").rows, (TRows{}));
  EXPECT_EQ(Run("select sum(a) s, count(*) c from t where a > 100").rows, (TRows{Row({std::nullopt, "0"})}));
  EXPECT_EQ(Run("select count(*) from t where a > 100").rows, (TRows{Row({"0"})}));
}

TEST_F(SqlSelectTest, DistinctAggregatesCountEachValueOnce) {
  MakeSmall();
  EXPECT_EQ(Run("select count(distinct a) n, sum(distinct a) s, count(a) c from t").rows,
            (TRows{Row({"3", "6", "4"})}));
  EXPECT_EQ(Run("select b, count(distinct a) n from t group by b order by b").rows,
            (TRows{Row({"a", "1"}), Row({"A", "1"}), Row({"b", "1"}), Row({"c", "1"})}));
}

TEST_F(SqlSelectTest, CountStarBesideAnotherAggregateScans) {
  MakeSmall();
  EXPECT_EQ(Run("select count(*) + sum(a) x from t").rows, (TRows{Row({"12"})}));
}

TEST_F(SqlSelectTest, IntoMakesANewMemoryTable) {
  MakeSmall();
  const TQueryResult result = Run("select a, b into memory res from t where a = 1 order by b");
  EXPECT_EQ(result.rows.size(), 2U);
  ASSERT_TRUE(TableExists("res"));
  EXPECT_EQ(TableRows("res").size(), 2U);
}

// Regression: INTO written in a SELECT of a UNION was dropped without a
// word; the rows came back and no table was made. The first SELECT's INTO
// takes the whole query's rows; INTO in a later one is refused and makes
// nothing.
TEST_F(SqlSelectTest, IntoInTheFirstSelectOfASetOperationTakesTheWholeQuery) {
  MakeSmall();
  MakeTable("u", {{"a"}, {"b", T::aftVarchar, 10}}, {Row({"1", "a"}), Row({"9", "z"})});
  const TQueryResult result = Run("select a, b into memory res from t where a > 1 union select a, b from u");
  EXPECT_EQ(result.rows.size(), 4U);
  ASSERT_TRUE(TableExists("res"));
  TRows rows = TableRows("res");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (TRows{Row({"1", "a"}), Row({"2", "b"}), Row({"3", "c"}), Row({"9", "z"})}));
  // In parentheses and under an operation of its own: still the first
  // SELECT written.
  Run("(select a into res2 from t except select a from u) union select 7 from u");
  rows = TableRows("res2");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (TRows{Row({std::nullopt}), Row({"2"}), Row({"3"}), Row({"7"})}));

  struct TRefused {
    std::string sql;
    std::string position;
  };
  const TRefused refused[] = {
      {"select a from t union select a into res3 from u", "line 1, column 32"},
      {"select a from t\nintersect select a from u\nunion all select a into res3 from t", "line 3, column 20"},
      {"select a into res3 from t union select a into res4 from u", "line 1, column 42"},
      {"(select a from t union select a into res3 from u)", "line 1, column 33"},
  };
  for (const TRefused& c : refused) {
    SCOPED_TRACE(c.sql);
    std::string message;
    EXPECT_EQ(RunError(c.sql, &message), 30944);
    EXPECT_EQ(message.substr(0, message.find(" - Native error")),
              "INTO clause should be in the first SELECT of a query, " + c.position);
    EXPECT_FALSE(TableExists("res3"));
    EXPECT_FALSE(TableExists("res4"));
  }
}

// SELECT ... INTO an existing memory table used to replace it silently.
TEST_F(SqlSelectTest, IntoAnExistingTableIsRefused) {
  MakeSmall();
  MakeTable("keep", {{"x"}}, {Row({"42"})});
  std::string message;
  EXPECT_EQ(RunError("select a into keep from t", &message), 30247);
  EXPECT_EQ(message.substr(0, message.find(" - Native error")), "Cannot create table. Table 'keep' already exists");
  EXPECT_EQ(TableRows("keep"), (TRows{Row({"42"})}));
}

TEST_F(SqlSelectTest, SubQueryInFromServesAsATable) {
  MakeSmall();
  EXPECT_EQ(Run("select s.x, y from (select a x, b y from t where a > :low) s where x < 3 order by x",
                {{"low", std::nullopt, 1}})
                .rows,
            (TRows{Row({"2", "b"})}));
  EXPECT_EQ(Run("select sum(x) total from (select a x from t where b = 'a') s").rows, (TRows{Row({"1"})}));
  EXPECT_EQ(RunError("select a from (select a from t)"), 11658);
  EXPECT_EQ(RunError("select a from (select a from t) where a = 1"), 11655);  // a sub-query needs its alias
  EXPECT_EQ(RunError("select a from (select a from t) as s where"), 30161);
  EXPECT_EQ(RunError("select a from (select a from t order by a limit 1) s"), 30941);
}

TEST_F(SqlSelectTest, PlanErrors) {
  MakeSmall();
  EXPECT_EQ(RunError("select a from missing"), 11505);
  EXPECT_EQ(RunError("select nothing from t"), 10305);
  EXPECT_EQ(RunError("select b, sum(a) from t"), 10342);
  EXPECT_EQ(RunError("select t.a from t join t u on a = u.a"), 10404);
  EXPECT_EQ(RunError("select t.a from t join t u on u.a = a"), 10405);
  EXPECT_EQ(RunError("select a from t union corresponding select b from t"), 10339);
}

// Regression: UNION keyed its DISTINCT by column name, so a left SELECT
// naming one column twice kept one key column and dropped distinct rows.
TEST_F(SqlSelectTest, UnionKeysEachColumnByPosition) {
  MakeTable("t1", {{"a1"}}, {Row({"1"}), Row({"2"})});
  MakeTable("t2", {{"k"}, {"a2"}}, {Row({"1", "2"}), Row({"2", "1"})});
  EXPECT_EQ(Run("select a1, a1 from t1 union select k, a2 from t2").rows,
            (TRows{Row({"1", "1"}), Row({"1", "2"}), Row({"2", "1"}), Row({"2", "2"})}));
  EXPECT_EQ(Run("select a1, a1 from t1 union select k, k from t2").rows, (TRows{Row({"1", "1"}), Row({"2", "2"})}));
}

// Regression: a row's DISTINCT key was made of each value's bytes in its
// own type, so 1 and 1.0, or an integer and a 64-bit integer, stayed two.
TEST_F(SqlSelectTest, SetOperationsCompareNumbersOfDifferentTypesByValue) {
  MakeTable("t2", {{"k"}, {"a2"}}, {Row({"1", "4"}), Row({"2", "7"})});
  MakeTable("t3", {{"a"}, {"x", T::aftDouble}, {"b", T::aftLargeInt}}, {Row({"1", "1", "1"}), Row({"2", "3", "3"})});
  struct TCase {
    std::string sql;
    TRows rows;
  };
  const std::vector<TCase> cases = {
      {"select MOD(a2, 3) from t2 union select k * k from t2", {Row({"1"}), Row({"4"})}},
      {"select a from t3 union select x from t3", {Row({"1"}), Row({"2"}), Row({"3"})}},
      {"select x from t3 union select a from t3", {Row({"1"}), Row({"2"}), Row({"3"})}},
      {"select a from t3 union select b from t3", {Row({"1"}), Row({"2"}), Row({"3"})}},
      {"select a from t3 intersect select x from t3", {Row({"1"})}},
      {"select a from t3 except select x from t3", {Row({"2"})}},
      {"select b from t3 intersect select a from t3", {Row({"1"})}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Run(c.sql).rows, c.rows) << c.sql;
}

// Regression: a column selected twice raised "Duplicate field name".
TEST_F(SqlSelectTest, AColumnSelectedTwiceIsOutputTwice) {
  MakeSmall();
  struct TCase {
    std::string sql;
    std::vector<std::string> columns;
  };
  const std::vector<TCase> cases = {
      {"select a, a from t where a = 3", {"a", "a_1"}},
      {"select t.a, t.a from t where a = 3", {"a", "a_1"}},
      {"select a, a x, a a_1, a from t where a = 3", {"a", "x", "a_1", "a_2"}},
      {"select a x, a x, a from t where a = 3", {"x", "x_1", "a"}},
  };
  for (const TCase& c : cases) {
    const TQueryResult result = Run(c.sql);
    EXPECT_EQ(result.columns, c.columns) << c.sql;
    ASSERT_EQ(result.rows.size(), 1U) << c.sql;
    EXPECT_EQ(result.rows.front().size(), c.columns.size()) << c.sql;
    EXPECT_EQ(result.rows.front().front(), "3") << c.sql;
  }
  const TQueryResult aliased = Run("select a, b as a from t where b = 'c'");
  EXPECT_EQ(aliased.columns, (std::vector<std::string>{"a", "a_1"}));
  EXPECT_EQ(aliased.rows, (TRows{Row({"3", "c"})}));
}

// Regression: MIN and MAX of a text were as wide as any varying text, too
// wide for the key of an ORDER BY and for a column over them.
TEST_F(SqlSelectTest, MinAndMaxOfATextAreAsWideAsTheColumn) {
  MakeSmall();
  EXPECT_EQ(Run("select a, max(b) m from t where a > 0 group by a order by 2").rows,
            (TRows{Row({"1", "A"}), Row({"2", "b"}), Row({"3", "c"})}));
  EXPECT_EQ(Run("select min(b) || 'x' m from t where a > 1").rows, (TRows{Row({"bx"})}));
  EXPECT_EQ(Run("select m || 'x' mx from (select a, max(b) m from t where a > 0 group by a) s order by mx").rows,
            (TRows{Row({"Ax"}), Row({"bx"}), Row({"cx"})}));
}

// Regression: a column of an empty text constant was 0 characters wide and
// the result could not be opened.
TEST_F(SqlSelectTest, AnEmptyTextConstantIsAColumnOfItsOwn) {
  MakeSmall();
  EXPECT_EQ(Run("select a, '' e from t where a = 3").rows, (TRows{Row({"3", std::nullopt})}));
  EXPECT_EQ(Run("select '' || '' e, b f from t where a = 2").rows, (TRows{Row({std::nullopt, "b"})}));
  EXPECT_EQ(Run("select e from (select '' e from t where a = 2) s").rows, (TRows{Row({std::nullopt})}));
}

// Regression: COUNT(*) over a sub-query copied its rows into a table of no
// columns, which cannot be made.
TEST_F(SqlSelectTest, CountStarOverASubQueryCountsItsRows) {
  MakeSmall();
  EXPECT_EQ(Run("select count(*) from (select a as c1 from t) s").rows, (TRows{Row({"5"})}));
  EXPECT_EQ(Run("select count(*) n from (select a from t where a = 1) s").rows, (TRows{Row({"2"})}));
}

// A row store that ran out of memory refused the row, and the statement
// ended in "Error adding record" (20960 for a result), which says nothing of
// memory. The limit is the engine's own, set low for the test and put back
// at once.
TEST_F(SqlSelectTest, RowsBeyondTheMemoryLimitSayMemoryRanOut) {
  Run("create table wide (a integer, b char(8000))");
  TTesselMemoryManager& memory = TesselMemoryManager();
  const std::int64_t limit = memory.Limit();
  memory.SetLimit(memory.CurrentUsage() + 256 * 1024);
  std::int32_t code = 0;
  std::string message;
  for (int row = 0; row < 200 && code == 0; ++row) {
    code = RunError("insert into wide values (" + std::to_string(row) + ", 'x')", &message);
  }
  memory.SetLimit(limit);
  EXPECT_EQ(code, 30004) << message;
  EXPECT_NE(message.find("Memory limit exceeded"), std::string::npos) << message;
  // The rows stored before stay whole and readable.
  EXPECT_FALSE(Run("select count(*) from wide").rows.empty());
  // A result larger than the limit goes to the spill file and comes whole;
  // sorted, it needs memory the limit does not give, and says so instead of
  // "Error adding record".
  const std::size_t rows = Run("select a from wide").rows.size();
  struct TCase {
    const char* query;
    std::int32_t code;
  };
  const TCase cases[] = {
      {"select x.a, x.b, y.b from wide x cross join wide y", 0},
      {"select x.a, x.b, y.b from wide x cross join wide y order by y.a desc, x.a", 30004},
  };
  for (const TCase& c : cases) {
    memory.SetLimit(memory.CurrentUsage() + 256 * 1024);
    message.clear();
    code = RunError(c.query, &message);
    memory.SetLimit(limit);
    EXPECT_EQ(code, c.code) << c.query << ": " << message;
    if (c.code != 0) {
      EXPECT_NE(message.find("Memory limit exceeded"), std::string::npos) << message;
    }
    EXPECT_EQ(Run(c.query).rows.size(), rows * rows) << c.query;
  }
}

}  // namespace

// Regression: the type and width of a nested "||", SUBSTRING, UPPER or
// TRIM asked each part for its own more than once at every level, so the
// work doubled (for SUBSTRING quadrupled) with each level and some thirty
// levels took minutes. Each shape at a depth that would never finish so,
// as a select item and in a comparison whose left side opens with "(".
TEST_F(SqlSelectTest, DeepTextExpressionsTakeTimeInProportionToTheirLength) {
  MakeTable("t", {{"y", T::aftVarchar, 10}}, {Row({"q"})});
  struct TShape {
    const char* name;
    std::string (*wrap)(const std::string& inner);
    std::string (*value)(const std::string& inner);  // what one level makes of the value inside
    int levels;
  };
  const TShape shapes[] = {
      {"parentheses", [](const std::string& s) { return "('a'||" + s + ")"; },
       [](const std::string& v) { return "a" + v; }, 40},
      {"substring", [](const std::string& s) { return "SUBSTRING('a'||" + s + ",1,9)"; },
       [](const std::string& v) { return ("a" + v).substr(0, 9); }, 40},
      {"substring from for", [](const std::string& s) { return "SUBSTRING('a'||" + s + " FROM 1 FOR 5)"; },
       [](const std::string& v) { return ("a" + v).substr(0, 5); }, 40},
      {"upper", [](const std::string& s) { return "UPPER('a'||" + s + ")"; },
       [](const std::string& v) {
         std::string upper = "A" + v;
         std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c == 'q' ? 'Q' : c; });
         return upper;
       },
       40},
      {"trim", [](const std::string& s) { return "TRIM(' '||" + s + "||'b ')"; },
       [](const std::string& v) { return v + "b"; }, 40},
      {"scalar sub-query", [](const std::string& s) { return "('a'||(select " + s + " from t))"; },
       [](const std::string& v) { return "a" + v; }, 30},
  };
  for (const TShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::string sql = "y";
    std::string value = "q";
    for (int level = 0; level < shape.levels; ++level) {
      sql = shape.wrap(sql);
      value = shape.value(value);
    }
    EXPECT_EQ(Run("select " + sql + " v from t").rows, (TRows{Row({value})}));
    EXPECT_EQ(Run("select count(*) n from t where " + sql + " = '" + value + "'").rows, (TRows{Row({"1"})}));
  }
}

// Regression: a result column of text was as wide as its parts said, and
// a number or a scalar sub-query said nothing, so its characters were cut
// off: 'n' || 3 gave "n", a sub-query's "balance" gave "b".
TEST_F(SqlSelectTest, TextsMadeOfNumbersAndSubQueriesKeepEveryCharacter) {
  MakeSmall();
  MakeTable("w", {{"v", T::aftVarchar, 20}}, {Row({"balance"})});
  EXPECT_EQ(Run("select 'n' || a x from t where a = 3").rows, (TRows{Row({"n3"})}));
  EXPECT_EQ(Run("select (select v from w) x, a from t where a = 3").rows, (TRows{Row({"balance", "3"})}));
  EXPECT_EQ(Run("select 'a' || (select v from w) || b x from t where a = 3").rows, (TRows{Row({"abalancec"})}));
  EXPECT_EQ(Run("select SUBSTRING((select v from w), 2, 4) x from t where a = 3").rows, (TRows{Row({"alan"})}));
  EXPECT_EQ(Run("select UPPER((select v from w)) x from t where a = 3").rows, (TRows{Row({"BALANCE"})}));
}

// A number joined to a text is as wide as its longest text, so the
// extremes of each type keep every character in a result column, whether
// read straight, through a sub-query's result table, or stored by INTO
// (the float in the settings' decimal separator).
TEST_F(SqlSelectTest, NumbersJoinedToATextKeepTheirLongestTexts) {
  MakeTable("x", {{"i"}, {"l", T::aftLargeInt}, {"s", T::aftSmallInt}, {"d", T::aftDouble}},
            {Row({"-2147483648", "-9223372036854775808", "-32768", "-1.23456789012345E-300"})});
  const TRows expected = {Row({"k-2147483648", "-9223372036854775808k", "k-32768", "-1,23456789012345E-300k"})};
  const std::string items = "'k' || i a, l || 'k' b, 'k' || s c, d || 'k' e";
  EXPECT_EQ(Run("select " + items + " from x").rows, expected);
  EXPECT_EQ(Run("select a, b, c, e from (select " + items + " from x) q").rows, expected);
  Run("select " + items + " into joined from x");
  EXPECT_EQ(Run("select a, b, c, e from joined").rows, expected);
}
