// Grouping: groups in ascending key order with nulls first (texts in the
// engine's collation, where "a" sorts before "A" and each is its own group), aggregates with
// and without DISTINCT, HAVING, rows over no input, the COUNT(*) shortcut,
// and the errors of GROUP BY lists.
#include "sqlengine/sql/operator/ao_group_by.h"

#include <gtest/gtest.h>

#include "tests/sqlengine/sql/operator/support/operator_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

using F = TTesselFieldType;

class GroupByTest : public OperatorTest {
 protected:
  // Trial-balance lines: account, debit, credit.
  void MakeTb() {
    MakeTable("TB", {{"smetka", F::aftVarchar, 10}, {"nsdt"}, {"nskt"}},
              {{"602", "10", "1"},
               {"101", "5", "NULL"},
               {"NULL", "7", "2"},
               {"602", "3", "4"},
               {"a", "1", "1"},
               {"A", "2", "2"},
               {"101", "NULL", "NULL"},
               {"NULL", "1", "1"}});
  }
  // GROUP BY over the table "TB" with the WHERE condition (none when empty).
  std::unique_ptr<TTesselAOGroupBy> GroupTb(const std::vector<std::string>& columns, const std::string& where = "") {
    auto table = Table("TB");
    if (!where.empty()) TTesselBinder::Filter(*table, Condition(where));
    TTesselFields fields;
    for (const std::string& column : columns) fields.Add("", column);
    return TTesselBinder::GroupBy(std::move(table), &fields);
  }
};

TEST_F(GroupByTest, GroupsComeInAscendingKeyOrderWithOneNullGroupFirst) {
  MakeTb();
  auto group = GroupTb({"smetka"});
  Project(*group, Column("smetka"), Expr("sum(nsdt)", "nsdt"), Expr("sum(nskt)", "nskt"), Expr("count(*)"),
          Expr("count(nskt)"));
  EXPECT_EQ(Run(*group), (std::vector<std::string>{"NULL|8|3|2|2", "101|5|NULL|2|0", "602|13|5|2|2", "a|1|1|1|1",
                                                  "A|2|2|1|1"}));
  EXPECT_EQ(Titles(*group).substr(0, 17), "smetka|nsdt|nskt|");
}

TEST_F(GroupByTest, GroupsComeInTheOrderAnIndexOnTheGroupColumnGives) {
  std::vector<std::vector<std::string>> rows;
  for (const char* text : {"b", "a", "B", "\xE0\xE1", "\xC0", "a ", "", "10", "9", "NULL", "-1", "\xE0", "_x", "A"}) {
    rows.push_back({text, "1"});
    rows.push_back({text, "2"});
  }
  MakeTable("W", {{"w", F::aftVarchar, 10}, {"n"}}, rows);
  auto ordered = Table("W");
  ProjectDistinct(*ordered, Column("w"));
  OrderBy(*ordered, "w", "", "");
  const std::vector<std::string> by_index = Run(*ordered);
  TTesselFields fields;
  fields.Add("", "w");
  auto group = TTesselBinder::GroupBy(Table("W"), &fields);
  Project(*group, Column("w"));
  EXPECT_EQ(Run(*group), by_index);
  EXPECT_EQ(by_index.front(), "NULL");
}

// Groups of one number column are ordered by images of their values: the
// order must be the one an index on the column gives, with negative
// values, the extremes of the type, nulls first, and 0 and -0 one group.
TEST_F(GroupByTest, NumberGroupsComeInTheOrderAnIndexOnTheGroupColumnGives) {
  const struct {
    const char* table;
    TTesselFieldType type;
    std::vector<const char*> values;
    std::size_t groups;
  } cases[] = {
      {"I", F::aftInteger, {"5", "-5", "NULL", "2147483647", "-2147483648", "0", "-1", "1"}, 8},
      {"S", F::aftSmallInt, {"-32768", "32767", "7", "-7", "NULL", "0"}, 6},
      {"D", F::aftDouble, {"0.0", "-0.0", "2.5", "-2.5", "1e300", "-1e300", "NULL", "0.1", "-0.1"}, 8},
  };
  for (const auto& one : cases) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t row = 0; row < one.values.size() * 3; ++row) {
      rows.push_back({one.values[(row * 5) % one.values.size()], std::to_string(row)});
    }
    MakeTable(one.table, {{"v", one.type}, {"n"}}, rows);
    auto ordered = Table(one.table);
    ProjectDistinct(*ordered, Column("v"));
    OrderBy(*ordered, "v", "", "");
    const std::vector<std::string> by_index = Run(*ordered);
    TTesselFields fields;
    fields.Add("", "v");
    auto group = TTesselBinder::GroupBy(Table(one.table), &fields);
    Project(*group, Column("v"), Expr("count(*)"));
    const std::vector<std::string> grouped = Run(*group);
    ASSERT_EQ(grouped.size(), one.groups) << one.table;
    ASSERT_EQ(by_index.size(), one.groups) << one.table;
    for (std::size_t at = 0; at < grouped.size(); ++at) {
      EXPECT_EQ(grouped[at].substr(0, grouped[at].find('|')), by_index[at]) << one.table;
    }
    EXPECT_EQ(by_index.front(), "NULL") << one.table;
  }
}

TEST_F(GroupByTest, TopAndOrderActOnTheGroups) {
  MakeTb();
  auto group = GroupTb({"smetka"});
  group->SetTopRows(2, 3);
  Project(*group, Column("smetka"), Expr("sum(nsdt)", "s"));
  OrderBy(*group, "s", "s", "");
  // TOP 3 from the second row counts the groups in the order asked for.
  EXPECT_EQ(Run(*group), (std::vector<std::string>{"NULL|8", "101|5", "A|2"}));

  auto distinct = GroupTb({"smetka"});
  ProjectDistinct(*distinct, Expr("count(*)", "n"));
  EXPECT_FALSE(distinct->Distinct()) << "DISTINCT has no effect on groups";
  EXPECT_EQ(Run(*distinct), (std::vector<std::string>{"2", "2", "2", "1", "1"}));
}

TEST_F(GroupByTest, HavingFiltersGroupsOnAggregatesAndGroupColumns) {
  MakeTb();
  auto group = GroupTb({"smetka"});
  Project(*group, Column("smetka"), Expr("sum(nsdt)", "s"));
  TTesselBinder::Filter(*group, Condition("sum(nsdt) > 4 and smetka <> '602'"));
  EXPECT_EQ(Run(*group), (std::vector<std::string>{"NULL|8", "101|5"}));
}

TEST_F(GroupByTest, DistinctAggregatesCountEachValueOncePerGroup) {
  MakeTable("T", {{"g"}, {"x"}}, {{"1", "1"}, {"1", "1"}, {"1", "2"}, {"2", "2"}, {"2", "2"}, {"2", "NULL"}});
  TTesselFields fields;
  fields.Add("", "g");
  auto group = TTesselBinder::GroupBy(Table("T"), &fields);
  Project(*group, Column("g"), Expr("sum(distinct x)"), Expr("count(distinct x)"), Expr("sum(x)"), Expr("avg(x)"),
          Expr("min(x)"), Expr("max(x)"));
  EXPECT_EQ(Run(*group), (std::vector<std::string>{"1|3|2|4|1|1|2", "2|2|1|4|2|2|2"}));
}

TEST_F(GroupByTest, AggregatesWithoutGroupByGiveOneRowEvenOverNoRows) {
  MakeTb();
  struct TCase {
    const char* where;
    const char* expected;
  };
  for (const TCase& test : {TCase{"smetka = '602'", "13|2|3"}, TCase{"smetka = 'none'", "NULL|0|NULL"}}) {
    auto group = GroupTb({}, test.where);
    Project(*group, Expr("sum(nsdt)", "val"), Expr("count(*)"), Expr("min(nsdt)"));
    EXPECT_EQ(Run(*group), std::vector<std::string>{test.expected}) << test.where;
    EXPECT_EQ(Titles(*group).substr(0, 4), "val|");
  }
}

// GROUP BY over no rows used to give one row of nulls, a phantom group that
// the application stored as a trial-balance line without an account.
TEST_F(GroupByTest, GroupByOverNoRowsGivesNoRows) {
  MakeTb();
  auto group = GroupTb({"smetka"}, "nsdt > 100");
  Project(*group, Column("smetka"), Expr("sum(nsdt)"));
  EXPECT_EQ(Run(*group), std::vector<std::string>{});
}

// COUNT(*) + SUM(x) used to take the row-count shortcut and feed SUM once.
TEST_F(GroupByTest, OnlyALoneCountStarIsAnsweredFromTheRowCount) {
  MakeTb();
  auto lone = GroupTb({}, "nsdt >= 3");
  Project(*lone, Expr("count(*)"));
  EXPECT_EQ(Run(*lone), std::vector<std::string>{"4"});
  EXPECT_TRUE(lone->CountStarShortcut());

  auto combined = GroupTb({}, "nsdt >= 3");
  Project(*combined, Expr("count(*) + sum(nsdt)"));
  EXPECT_EQ(Run(*combined), std::vector<std::string>{"29"});
  EXPECT_FALSE(combined->CountStarShortcut());

  auto with_having = GroupTb({});
  Project(*with_having, Expr("count(*)"));
  TTesselBinder::Filter(*with_having, Condition("sum(nsdt) > 1000"));
  EXPECT_EQ(Run(*with_having), std::vector<std::string>{});

  MakeTable("Empty", {{"x"}}, {});
  auto empty = std::make_unique<TTesselAOGroupBy>(Table("Empty"));
  Project(*empty, Expr("count(*)"));
  EXPECT_EQ(Run(*empty), std::vector<std::string>{"0"});
}

TEST_F(GroupByTest, GroupColumnsAndPlainSelectColumnsAreChecked) {
  MakeTb();
  TTesselFields missing;
  missing.Add("", "konto");
  EXPECT_TESSEL_ERROR(TTesselBinder::GroupBy(Table("TB"), &missing), 10343,
                      "Invalid field for join operation. Table name = '', FieldName = 'konto', i = 0, FieldExists = 0");
  auto group = GroupTb({"smetka"});
  EXPECT_TESSEL_ERROR(Project(*group, Column("smetka"), Column("nsdt")), 10342,
                      "Field is not included in GROUP BY list. Table name = '', Field name = 'nsdt', FieldNo = 1, "
                      "Found field name = 'nsdt'");
  auto ungrouped = GroupTb({});
  EXPECT_TESSEL_ERROR(Project(*ungrouped, Column("smetka"), Expr("sum(nsdt)")), 10342,
                      "Field is not included in GROUP BY list. Table name = '', Field name = 'smetka', FieldNo = 0, "
                      "Found field name = 'smetka'");
  auto absent = GroupTb({"smetka"});
  EXPECT_TESSEL_ERROR(Project(*absent, Column("konto")), 10305, "Cannot find field konto");
}

// COUNT and SUM of plain columns are computed on the records themselves;
// the same aggregates over expressions go through the tree. Both must give
// the same values and types, also past 2^31 and with nulls.
TEST_F(GroupByTest, ColumnAggregatesAgreeWithTheirExpressionForms) {
  MakeTable("V", {{"g"}, {"i"}, {"d", F::aftDouble}, {"s", F::aftSmallInt}},
            {{"1", "2147483647", "0.1", "-3"},
             {"1", "2147483647", "0.2", "NULL"},
             {"1", "NULL", "NULL", "7"},
             {"2", "-5", "-0.0", "1"},
             {"3", "NULL", "NULL", "NULL"}});
  TTesselFields fields;
  fields.Add("", "g");
  auto group = TTesselBinder::GroupBy(Table("V"), &fields);
  Project(*group, Column("g"), Expr("sum(i)"), Expr("sum(i * 1)"), Expr("sum(d)"), Expr("sum(d * 1)"),
          Expr("count(d)"), Expr("count(d * 1)"), Expr("sum(s)"), Expr("sum(s + 0)"), Expr("count(*)"));
  const std::vector<std::string> rows = Run(*group);
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& row : rows) {
    std::vector<std::string> values;
    std::size_t start = 0;
    for (std::size_t bar = row.find('|'); ; bar = row.find('|', start)) {
      values.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    ASSERT_EQ(values.size(), 10u);
    for (std::size_t pair = 1; pair < 9; pair += 2) EXPECT_EQ(values[pair], values[pair + 1]) << row;
  }
  EXPECT_EQ(rows[0].substr(0, 13), "1|4294967294|");
  EXPECT_EQ(rows[2], "3|NULL|NULL|NULL|NULL|0|0|NULL|NULL|1");
  const TTesselFieldDefs& result = group->ResultCursor()->FieldDefs();
  EXPECT_EQ(result.GetItem(1).FieldType(), F::aftLargeInt);
  EXPECT_EQ(result.GetItem(3).FieldType(), F::aftDouble);
}

// MIN and MAX of plain number columns are computed on the records
// themselves: they must agree with the tree's values and types, with
// nulls, negative values, 64-bit values and 0 beside -0.
TEST_F(GroupByTest, MinAndMaxOfColumnsAgreeWithTheirExpressionForms) {
  MakeTable("M", {{"g"}, {"i"}, {"l", F::aftLargeInt}, {"d", F::aftDouble}},
            {{"1", "7", "9223372036854775807", "-0.0"},
             {"1", "-2147483648", "-9223372036854775807", "0.0"},
             {"1", "NULL", "NULL", "NULL"},
             {"2", "NULL", "NULL", "NULL"},
             {"3", "4", "-3", "0.0"},
             {"3", "4", "5", "-0.0"},
             {"3", "-4", "5", "-1e300"}});
  TTesselFields fields;
  fields.Add("", "g");
  auto group = TTesselBinder::GroupBy(Table("M"), &fields);
  Project(*group, Column("g"), Expr("min(i)"), Expr("min(i + 0)"), Expr("max(i)"), Expr("max(i + 0)"),
          Expr("min(l)"), Expr("min(l + 0)"), Expr("max(l)"), Expr("max(l + 0)"), Expr("min(d)"), Expr("min(d + 0)"),
          Expr("max(d)"), Expr("max(d + 0)"));
  EXPECT_EQ(Run(*group),
            (std::vector<std::string>{
                "1|-2147483648|-2147483648|7|7|-9223372036854775807|-9223372036854775807|9223372036854775807|"
                "9223372036854775807|0|0|0|0",
                "2|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                "3|-4|-4|4|4|-3|-3|5|5|-1E300|-1E300|0|0"}));
  const TTesselFieldDefs& result = group->ResultCursor()->FieldDefs();
  EXPECT_EQ(result.GetItem(1).FieldType(), F::aftInteger);
  EXPECT_EQ(result.GetItem(5).FieldType(), F::aftLargeInt);
  EXPECT_EQ(result.GetItem(9).FieldType(), F::aftDouble);
}

// COUNT(DISTINCT) finds a value met before by its bytes; values of other
// bytes that compare the same (0 and -0) still count once, and texts of
// another case count apart.
TEST_F(GroupByTest, CountDistinctCountsValuesThatCompareTheSameOnce) {
  MakeTable("C", {{"d", F::aftDouble}, {"t", F::aftVarchar, 5}},
            {{"0.0", "a"}, {"-0.0", "A"}, {"0.0", "a"}, {"1.5", "b"}, {"NULL", "NULL"}, {"1.5", "a"}, {"-0.0", "B"}});
  auto group = std::make_unique<TTesselAOGroupBy>(Table("C"));
  Project(*group, Expr("count(distinct d)"), Expr("count(distinct t)"), Expr("sum(distinct d)"));
  EXPECT_EQ(Run(*group), (std::vector<std::string>{"2|4|1,5"}));
}

TEST_F(GroupByTest, SumOfANonNumericColumnIsRefused) {
  MakeTb();
  auto group = GroupTb({});
  Project(*group, Expr("sum(smetka)"));
  EXPECT_TESSEL_ERROR(Run(*group), 30132, "Not numeric argument in numeric operator 'SUM'");
}

}  // namespace
