// The operator base: result rows with filter, DISTINCT, TOP and order, the
// INTO target, and the binder's column resolution and push-down over
// operator trees.
#include "sqlengine/sql/operator/ao.h"

#include <gtest/gtest.h>

#include "tests/sqlengine/sql/operator/support/operator_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

using F = TTesselFieldType;

class OperatorBaseTest : public OperatorTest {
 protected:
  void MakeNumbers() {
    MakeTable("N", {{"x"}, {"t", F::aftVarchar, 5}},
              {{"1", "b"}, {"NULL", "a"}, {"2", "B"}, {"1", "c"}, {"NULL", "A"}, {"3", "a"}, {"4", "b"}, {"5", "c"},
               {"6", "a"}});
  }
  std::unique_ptr<TTesselAOSQLTopRowCount> Top(std::unique_ptr<TTesselAO> input, std::int64_t start,
                                               std::int64_t count) {
    auto top = std::make_unique<TTesselAOSQLTopRowCount>(std::move(input));
    top->SetTopRows(start, count);
    return top;
  }
};

// Ordered DISTINCT treated nulls as different, unordered DISTINCT as equal.
TEST_F(OperatorBaseTest, DistinctTakesNullsAsAlikeWithAndWithoutOrder) {
  MakeNumbers();
  MakeTable("Indexed", {{"x"}}, {{"1"}, {"NULL"}, {"2"}, {"1"}, {"NULL"}}, *Index("ByX", "x"));
  for (const char* table : {"N", "Indexed"}) {
    for (const bool ordered : {false, true}) {
      auto op = Table(table);
      ProjectDistinct(*op, Column("x"));
      if (ordered) OrderBy(*op, "x", "x", "");
      std::vector<std::string> rows = Run(*op);
      const std::size_t nulls = std::count(rows.begin(), rows.end(), "NULL");
      EXPECT_EQ(nulls, 1u) << table << (ordered ? " ordered" : "");
      if (ordered && std::string(table) == "Indexed") {
        EXPECT_EQ(rows, (std::vector<std::string>{"2", "1", "NULL"}));
      }
    }
  }
}

TEST_F(OperatorBaseTest, DistinctKeepsTheFirstOfEqualRowsInIndexOrder) {
  MakeNumbers();
  auto op = Table("N");
  TTesselBinder::Filter(*op, Condition("x is not null"));
  ProjectDistinct(*op, Column("t"));
  EXPECT_EQ(Run(*op), (std::vector<std::string>{"a", "b", "B", "c"}));
}

// TOP n, first counted rows that the filter or DISTINCT of the same
// operator dropped afterwards.
TEST_F(OperatorBaseTest, TopCountsOnlyRowsThatEnterTheResult) {
  MakeNumbers();
  auto filtered = Top(Table("N"), 2, 2);
  Project(*filtered, Column("x"));
  TTesselBinder::Filter(*filtered, Condition("x > 2"));
  EXPECT_EQ(Run(*filtered), (std::vector<std::string>{"4", "5"}));

  auto distinct = Top(Table("N"), 2, 3);
  ProjectDistinct(*distinct, Column("t"));
  EXPECT_EQ(Run(*distinct), (std::vector<std::string>{"a", "B", "c"}));

  struct TCase {
    std::int64_t start;
    std::int64_t count;
    std::vector<std::string> expected;
  };
  for (const TCase& test : {TCase{1, 0, {}}, TCase{-1, 2, {"1", "NULL"}}, TCase{8, 5, {"5", "6"}},
                            TCase{20, 5, {}}}) {
    auto top = Top(Table("N"), test.start, test.count);
    Project(*top, Column("x"));
    EXPECT_EQ(Run(*top), test.expected) << test.start << "," << test.count;
  }
}

// HAVING without GROUP BY was not applied: pushed onto the root alone, it
// filters the result rows.
TEST_F(OperatorBaseTest, HavingPushedOntoTheRootFiltersResultRows) {
  MakeNumbers();
  auto root = Top(Table("N"), 1, 100);
  Project(*root, Column("x"), Expr("x * 10", "big"));
  std::unique_ptr<TTesselExpression> having = Condition("x * 10 > 30");
  PushConditions(*having, *root, true);
  EXPECT_TRUE(having->IsEmpty());
  EXPECT_NE(root->Filter(), nullptr);
  EXPECT_EQ(root->Left()->Filter(), nullptr);
  EXPECT_EQ(Run(*root), (std::vector<std::string>{"4|40", "5|50", "6|60"}));

  auto single = std::make_unique<TTesselAOGroupBy>(Table("N"));
  Project(*single, Expr("sum(x)", "s"));
  std::unique_ptr<TTesselExpression> no_row = Condition("sum(x) > 100");
  PushConditions(*no_row, *single, true);
  EXPECT_EQ(Run(*single), std::vector<std::string>{});
}

TEST_F(OperatorBaseTest, WherePartsGoToTheLowestOperatorThatCanEvaluateThem) {
  MakeNumbers();
  auto group = std::make_unique<TTesselAOGroupBy>(Table("N"));
  std::unique_ptr<TTesselExpression> where = Condition("x > 1 and t = 'a' and nope = 1");
  PushConditions(*where, *group, false);
  EXPECT_EQ(where->ToString(), "((nope = 1))");  // what no operator took stays
  ASSERT_NE(group->Left()->Filter(), nullptr);
  EXPECT_EQ(group->Left()->Filter()->ToString(), "((x > 1) AND (t = 'a'))");
  EXPECT_EQ(group->Filter(), nullptr);
}

TEST_F(OperatorBaseTest, ResultIsReadInTheOrderOfItsOrderLists) {
  MakeNumbers();
  auto op = Table("N");
  TTesselBinder::Filter(*op, Condition("x is not null"));
  Project(*op, Column("t"), Column("x"));
  OrderBy(*op, "t;x", "x", "t");
  EXPECT_EQ(Run(*op), (std::vector<std::string>{"a|6", "a|3", "b|4", "B|2", "b|1", "c|5", "c|1"}));
}

// An ordered result is sorted in memory. It must read as the table's own
// index on the order column gives the rows: texts of either case and of
// both alphabets, nulls, the empty text, rows of one key in the order they
// were added, a descending and a case-insensitive order, and the same for
// a number column with negative values and -0 beside 0.
TEST_F(OperatorBaseTest, OrderedResultReadsAsAnIndexOnTheOrderColumnGivesIt) {
  const char* texts[] = {"b", "a", "B", "\xE0\xE1", "\xC0", "a ", "", "10", "9", "NULL", "-1", "\xE0", "_x", "A", "ab"};
  const char* numbers[] = {"2.5", "-1", "0", "NULL", "-0.0", "1e300", "-2.5", "0.0", "-1e300", "3"};
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < 60; ++row) {
    rows.push_back({texts[(row * 7) % std::size(texts)], numbers[(row * 3) % std::size(numbers)], std::to_string(row)});
  }
  const struct {
    const char* column;
    bool descending;
    bool case_insensitive;
  } orders[] = {{"w", false, false}, {"w", true, false}, {"w", false, true}, {"d", false, false}, {"d", true, false}};
  int table_no = 0;
  for (const auto& order : orders) {
    const std::string name = "O" + std::to_string(++table_no);
    TTesselIndexDefs indexes;
    TTesselIndexDef& index = indexes.AddIndexDef();
    index.SetName(name + "_ix");
    index.SetColumnCount(1);
    index.GetColumn(0).FieldName = order.column;
    index.GetColumn(0).Descending = order.descending;
    index.GetColumn(0).CaseInsensitive = order.case_insensitive;
    MakeTable(name, {{"w", F::aftVarchar, 10}, {"d", F::aftDouble}, {"k"}}, rows, indexes);
    std::vector<std::string> results[2];
    for (const bool live : {true, false}) {
      // Read live, the table is read through its index; else the rows are
      // copied and sorted.
      auto op = Table(name, live);
      Project(*op, Column("w"), Column("d"), Column("k"));
      OrderBy(*op, order.column, order.descending ? order.column : "",
                   order.case_insensitive ? order.column : "");
      results[live ? 0 : 1] = Run(*op);
    }
    EXPECT_EQ(results[1], results[0]) << name;
    EXPECT_EQ(results[1].size(), rows.size()) << name;
  }
}

// Texts alike in their first eight characters but for case or accents,
// which the sort must not let decide before a later letter does, and
// texts that begin others, ordered as the index orders them.
TEST_F(OperatorBaseTest, OrderOfLongTextsAlikeAtTheStartReadsAsTheIndexGivesIt) {
  const char* texts[] = {"abcdefgh1", "Abcdefgh0", "ABCDEFGH", "abcdefgh", "abcdefg", "abcdefgh ", "abcdefgH1",
                         "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7z", "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7a",
                         "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7", "a-bcdefgh", "a'bcdefgh", "abcdefgh10", "abcdefgh9",
                         "\xE1bcdefgh", "\xE0bcdefgh2", "abcdefgh-", "abcdefghabcdefgh", "abcdefghABCDEFGh", "NULL"};
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < 60; ++row) rows.push_back({texts[(row * 7) % std::size(texts)], std::to_string(row)});
  const struct {
    bool descending;
    bool case_insensitive;
  } orders[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  int table_no = 0;
  for (const auto& order : orders) {
    const std::string name = "L" + std::to_string(++table_no);
    TTesselIndexDefs indexes;
    TTesselIndexDef& index = indexes.AddIndexDef();
    index.SetName(name + "_ix");
    index.SetColumnCount(1);
    index.GetColumn(0).FieldName = "w";
    index.GetColumn(0).Descending = order.descending;
    index.GetColumn(0).CaseInsensitive = order.case_insensitive;
    MakeTable(name, {{"w", F::aftVarchar, 16}, {"k"}}, rows, indexes);
    std::vector<std::string> results[2];
    for (const bool live : {true, false}) {
      auto op = Table(name, live);
      Project(*op, Column("w"), Column("k"));
      OrderBy(*op, "w", order.descending ? "w" : "", order.case_insensitive ? "w" : "");
      results[live ? 0 : 1] = Run(*op);
    }
    EXPECT_EQ(results[1], results[0]) << name;
    EXPECT_EQ(results[1].size(), rows.size()) << name;
  }
}

TEST_F(OperatorBaseTest, IntoWritesANewTableAndNeverReplacesOne) {
  MakeNumbers();
  auto group = std::make_unique<TTesselAOGroupBy>(Table("N"));
  Project(*group, Expr("count(x)", "n"), Expr("max(t)", "m"));
  group->SetIntoTable(true, "Totals", "MEMORY");
  EXPECT_EQ(Run(*group), (std::vector<std::string>{"7|c"}));
  auto reader = NewCursor("Totals");
  OpenExisting(*reader);
  EXPECT_EQ(reader->GetRecordCount(), 1);
  EXPECT_EQ(reader->FieldDefs().GetItem(0).Name(), "n");
  reader->CloseTable();

  auto again = std::make_unique<TTesselAOGroupBy>(Table("N"));
  Project(*again, Expr("count(*)", "n"));
  again->SetIntoTable(true, "N", "MEMORY");
  EXPECT_TESSEL_ERROR(Run(*again), 30247, "Cannot create table. Table 'N' already exists");
  auto original = NewCursor("N");
  OpenExisting(*original);
  EXPECT_EQ(original->GetRecordCount(), 9);
}

TEST_F(OperatorBaseTest, ColumnsResolveThroughTheTreeAndStayHiddenUntilNamed) {
  MakeNumbers();
  auto top = Top(Table("N", false, "n1"), 1, 10);
  std::vector<std::int32_t> found;
  EXPECT_EQ(TTesselBinder::Find(*top, "T", "N1", false, &found, false), 1);
  EXPECT_EQ(found, std::vector<std::int32_t>{1});
  EXPECT_TRUE(top->FieldLink(1).Hidden);
  EXPECT_EQ(TTesselBinder::Find(*top, "t", "other", false, nullptr, true), 0);
  found.clear();
  EXPECT_EQ(TTesselBinder::Find(*top, "*", "", false, &found, true), 2);
  EXPECT_FALSE(top->FieldLink(0).Hidden);
  EXPECT_EQ(top->GetFieldName(1, false), "t");
  EXPECT_TESSEL_ERROR(top->GetFieldName(5, false), 10306, "Invalid field number - FieldNo = 5, FieldCount = 2");
  EXPECT_TESSEL_ERROR(top->GetFieldType(-1), 10376, "Invalid field number - FieldNo = -1, FieldCount = 2");
  EXPECT_EQ(top->GetFieldSize(1), 5);
}

// A two-input operator as a join makes one: the links of both inputs.
class TPairOperator : public TTesselAO {
 public:
  TPairOperator(std::unique_ptr<TTesselAO> left, std::unique_ptr<TTesselAO> right)
      : TTesselAO(std::move(left), std::move(right)) {
    for (TTesselAO* input : {Left(), Right()}) {
      for (std::int32_t link_no = 0; link_no < input->FieldLinkCount(); ++link_no) {
        TTesselFieldLink link = input->FieldLink(link_no).CopyWithoutExpression();
        link.SourceOperator = input;
        link.SourceCursor = nullptr;
        link.SourceFieldNo = link_no;
        MutableFieldLinks().push_back(std::move(link));
      }
    }
    MakeFieldNamesUnique();
  }
  using TTesselAO::SetNullRight;
};

TEST_F(OperatorBaseTest, JoinedColumnsOfOneNameAreMadeUniqueInLinkOrder) {
  MakeTable("A", {{"X"}, {"x_1"}}, {{"1", "2"}});
  MakeTable("B", {{"x"}, {"Y"}}, {{"3", "4"}});
  TPairOperator pair(Table("A"), Table("B"));
  std::vector<std::string> names;
  for (std::int32_t link_no = 0; link_no < pair.FieldLinkCount(); ++link_no) names.push_back(pair.FieldLink(link_no).Name);
  EXPECT_EQ(names, (std::vector<std::string>{"X", "x_1", "x_2", "Y"}));
  EXPECT_EQ(TTesselBinder::Find(pair, "*", "B", false, nullptr, true), 2);
  pair.Left()->First();
  pair.Right()->First();
  TTesselVariant value;
  pair.GetFieldValue(value, 2, true, false);
  EXPECT_EQ(value.GetAsInteger(), 3);
  pair.SetNullRight(true);
  pair.GetFieldValue(value, 2, true, false);
  EXPECT_TRUE(value.IsNull());
  pair.GetFieldValue(value, 0, true, false);
  EXPECT_EQ(value.GetAsInteger(), 1);
}

// A suffix goes to the first name free among those before it, whatever
// case the names are in and whether an input already holds a suffixed name.
TEST_F(OperatorBaseTest, JoinedNamesTakeTheFirstFreeSuffix) {
  const struct {
    std::vector<std::string> left, right, expected;
  } cases[] = {
      {{"X", "X_2"}, {"x", "X_1"}, {"X", "X_2", "x_1", "X_1_1"}},
      {{"X", "X_1"}, {"x_1", "x"}, {"X", "X_1", "x_1_1", "x_2"}},
      {{"A", "B"}, {"b", "a"}, {"A", "B", "b_1", "a_1"}},
  };
  int table_no = 0;
  for (const auto& c : cases) {
    std::vector<TTestColumn> left_columns, right_columns;
    for (const std::string& name : c.left) left_columns.emplace_back(name);
    for (const std::string& name : c.right) right_columns.emplace_back(name);
    const std::string left = "L" + std::to_string(table_no), right = "R" + std::to_string(table_no++);
    MakeTable(left, left_columns, {{"1", "2"}});
    MakeTable(right, right_columns, {{"3", "4"}});
    TPairOperator pair(Table(left), Table(right));
    std::vector<std::string> names;
    for (std::int32_t link_no = 0; link_no < pair.FieldLinkCount(); ++link_no) {
      names.push_back(pair.FieldLink(link_no).Name);
    }
    EXPECT_EQ(names, c.expected) << left;
  }
}

// Answers kept from one question to the next follow the tree as it
// changes: a name asked before its alias exists, visibility asked after a
// plain question, and a renamed column below.
TEST_F(OperatorBaseTest, ColumnResolutionFollowsChangesAfterAQuestion) {
  MakeTable("A", {{"x"}, {"k"}}, {{"1", "2"}});
  MakeTable("B", {{"x"}, {"y"}}, {{"3", "4"}});
  MakeTable("C", {{"z"}}, {{"5"}});
  auto lower = std::make_unique<TPairOperator>(Table("A"), Table("B"));
  TPairOperator& inner = *lower;
  TPairOperator upper(std::move(lower), Table("C"));
  std::vector<std::int32_t> found;
  // Twice each: the second answer is the kept one.
  for (int round = 0; round < 2; ++round) {
    found.clear();
    EXPECT_EQ(TTesselBinder::Find(upper, "X", "", true, &found, false), 2) << round;
    EXPECT_EQ(found, (std::vector<std::int32_t>{0, 2})) << round;
    found.clear();
    EXPECT_EQ(TTesselBinder::Find(upper, "x", "b", true, &found, false), 1) << round;
    EXPECT_EQ(found, std::vector<std::int32_t>{2}) << round;
    // B's x is "x_1" in the lower pair, and again in the upper one.
    EXPECT_EQ(TTesselBinder::Find(upper, "x_1", "", true, nullptr, false), 1) << round;
    found.clear();
    EXPECT_EQ(TTesselBinder::Find(upper, "x_1", "", true, &found, false), 1) << round;
    EXPECT_EQ(found, std::vector<std::int32_t>{2}) << round;
    EXPECT_EQ(TTesselBinder::Find(upper, "total", "", true, nullptr, false), 0) << round;
    EXPECT_EQ(TTesselBinder::Find(upper, "x", "c", true, nullptr, false), 0) << round;
  }
  // Only asked without making visible so far: now down to the table.
  EXPECT_TRUE(inner.Right()->FieldLink(1).Hidden);
  found.clear();
  EXPECT_EQ(TTesselBinder::Find(upper, "y", "", false, &found, true), 1);
  EXPECT_FALSE(inner.Right()->FieldLink(1).Hidden);
  EXPECT_FALSE(inner.FieldLink(3).Hidden);
  EXPECT_FALSE(upper.FieldLink(3).Hidden);
  // An alias given afterwards is found under it; its column keeps its name.
  Project(upper, Column("z", "x", "c"), Column("k", "total"));
  found.clear();
  EXPECT_EQ(TTesselBinder::Find(upper, "x", "c", true, &found, false), 1);
  EXPECT_EQ(found, std::vector<std::int32_t>{4});
  found.clear();
  EXPECT_EQ(TTesselBinder::Find(upper, "total", "", true, &found, false), 1);
  EXPECT_EQ(found, std::vector<std::int32_t>{1});
  found.clear();
  EXPECT_EQ(TTesselBinder::Find(upper, "z", "", true, &found, false), 1);
  EXPECT_EQ(found, std::vector<std::int32_t>{4});
}

}  // namespace
