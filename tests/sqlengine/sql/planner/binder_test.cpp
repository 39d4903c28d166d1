// Binding a column name over a scope of inputs: which input and which of
// its columns a name means, or that none or several do.
#include "sqlengine/sql/planner/binder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/ao_join.h"
#include "sqlengine/sql/operator/fields.h"
#include "tests/sqlengine/sql/operator/support/operator_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

using F = TTesselFieldType;

class BinderTest : public OperatorTest {
 protected:
  // "people" (id, name) and "sums" (id, amount), the latter read as "s".
  void SetUp() override {
    OperatorTest::SetUp();
    MakeTable("people", {{"id"}, {"name", F::aftVarchar, 8}}, {{"1", "Ana"}});
    MakeTable("sums", {{"id"}, {"amount", F::aftDouble}}, {{"1", "2.5"}});
    people_ = Table("people");
    sums_ = Table("sums", false, "s");
  }
  void TearDown() override {
    people_.reset();
    sums_.reset();
    OperatorTest::TearDown();
  }

  std::unique_ptr<TTesselAOTable> people_;
  std::unique_ptr<TTesselAOTable> sums_;
};

TEST_F(BinderTest, ResolvesANameToTheOneInputAndColumnThatHasIt) {
  const TTesselBinder binder({people_.get(), sums_.get()});
  struct TCase {
    std::string name;
    std::string qualifier;
    std::int32_t input;     // -1: not bound
    std::int32_t matches;
    std::string column;     // the bound column's name, upper-cased
  };
  const std::vector<TCase> cases = {
      {"name", "", 0, 1, "NAME"},       {"AMOUNT", "", 1, 1, "AMOUNT"}, {"id", "people", 0, 1, "ID"},
      {"id", "S", 1, 1, "ID"},          {"id", "", -1, 2, ""},          {"amount", "people", -1, 0, ""},
      {"missing", "", -1, 0, ""},       {"id", "sums", -1, 0, ""},
  };
  TTesselAO* scope[] = {people_.get(), sums_.get()};
  for (const TCase& c : cases) {
    const TTesselBoundColumn bound = binder.Resolve(c.name, c.qualifier);
    EXPECT_EQ(bound.input, c.input) << c.qualifier << "." << c.name;
    EXPECT_EQ(bound.matches, c.matches) << c.qualifier << "." << c.name;
    if (c.input < 0) {
      EXPECT_EQ(bound.link, -1) << c.qualifier << "." << c.name;
      continue;
    }
    ASSERT_GE(bound.link, 0) << c.qualifier << "." << c.name;
    std::string column = scope[c.input]->GetFieldName(bound.link, true);
    for (char& ch : column) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(column, c.column) << c.qualifier << "." << c.name;
  }
}

TEST_F(BinderTest, OwningInputIsTheInputOfAColumnNodeOnly) {
  const TTesselBinder binder({people_.get(), sums_.get()});
  const std::unique_ptr<TTesselExpression> keys = Condition("s.amount = name");
  EXPECT_EQ(binder.OwningInput(keys->Root()->Child(0)), 1);
  EXPECT_EQ(binder.OwningInput(keys->Root()->Child(1)), 0);
  const std::unique_ptr<TTesselExpression> others = Condition("id = amount + 1");
  EXPECT_EQ(binder.OwningInput(others->Root()->Child(0)), -1);  // both inputs have it
  EXPECT_EQ(binder.OwningInput(others->Root()->Child(1)), -1);  // no column
  EXPECT_EQ(binder.OwningInput(*others->Root()), -1);
}

TEST_F(BinderTest, AConditionBindsWhollyOnlyWhereEachColumnMeansOne) {
  EXPECT_TRUE(TTesselBinder::BindsWholly(*people_, *Condition("id = 1 and name = 'Ana'")->Root()));
  EXPECT_FALSE(TTesselBinder::BindsWholly(*people_, *Condition("id = 1 and amount = 2")->Root()));
  EXPECT_TRUE(TTesselBinder::BindsWholly(*sums_, *Condition("s.id = amount")->Root()));
}

// The join of people and sums on their ids, as the statement builds it.
std::unique_ptr<TTesselAOJoin> JoinOnId(std::unique_ptr<TTesselAO> left, std::unique_ptr<TTesselAO> right) {
  TTesselFields first;
  TTesselFields second;
  first.Add("people", "id");
  second.Add("s", "id");
  return TTesselBinder::Join(std::move(left), &first, &second, false, TTesselJoinType::kInner, std::move(right));
}

// Each column node of a bound expression carries the link its name means
// in the operator it is bound to, and the operator's name for that link
// (a join's second "id" is "id_1"); a name none has is left without link,
// a name two columns have is refused where it is bound.
TEST_F(BinderTest, BindingLeavesEachColumnNodeTheLinkItsNameMeans) {
  std::unique_ptr<TTesselAOJoin> join = JoinOnId(std::move(people_), std::move(sums_));
  const struct {
    std::string column;
    std::string link_name;  // empty: no link
  } cases[] = {
      {"name", "name"}, {"s.amount", "amount"}, {"people.id", "id"}, {"s.id", "id_1"},
      {"AMOUNT", "amount"}, {"missing", ""}, {"people.amount", ""},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<TTesselExpression> condition = Condition(c.column + " is null");
    const auto& field = dynamic_cast<const TTesselExprNodeField&>(condition->Root()->Child(0));
    TTesselBinder::BindExpression(*join, *condition);
    if (c.link_name.empty()) {
      EXPECT_EQ(field.Link(), -1) << c.column;
      continue;
    }
    ASSERT_GE(field.Link(), 0) << c.column;
    EXPECT_EQ(join->FieldLink(field.Link()).Name, c.link_name) << c.column;
  }
  const std::unique_ptr<TTesselExpression> ambiguous = Condition("id = 1");
  EXPECT_TESSEL_ERROR(TTesselBinder::BindExpression(*join, *ambiguous), 30197, "Ambiguous field reference to 'id'");
}

// An operator reads the column the binder bound a node to and never asks
// the node's name again: a node written "id" but bound to the link of
// "amount" filters by the amount.
TEST_F(BinderTest, OperatorsReadTheLinkTheBinderLeftNotTheName) {
  MakeTable("pairs", {{"id"}, {"amount"}}, {{"1", "2"}, {"2", "5"}, {"5", "1"}});
  const struct {
    std::string bound_to;  // the column whose link the node "id" gets
    std::vector<std::string> rows;
  } cases[] = {{"id", {"2"}}, {"amount", {"1"}}};
  for (const auto& c : cases) {
    std::unique_ptr<TTesselAOTable> table = Table("pairs");
    std::unique_ptr<TTesselExpression> condition = Condition("id = 2");
    TTesselBinder::BindExpression(*table, *condition);
    std::vector<std::int32_t> found;
    ASSERT_EQ(TTesselBinder::ResolveIn(*table, c.bound_to, "", false, found), 1);
    dynamic_cast<TTesselExprNodeField&>(condition->Root()->Child(0)).SetLink(found.front());
    table->SetFilter(std::move(condition));
    Project(*table, Column("id"));
    EXPECT_EQ(Run(*table), c.rows) << c.bound_to;
  }
}

// A table's own condition is taken whole, its columns bound to the links
// their names mean, only when every column it names is the table's; else
// the table is left unfiltered and the condition as it was.
TEST_F(BinderTest, ATablesOwnConditionIsTakenWholeOrLeftWhole) {
  MakeTable("pairs", {{"id"}, {"amount"}}, {{"1", "2"}, {"2", "5"}, {"5", "1"}});
  const struct {
    std::string condition;
    bool taken;
    std::vector<std::string> rows;  // the ids the table gives after
  } cases[] = {
      {"id = 2", true, {"2"}},
      {"amount = 2", true, {"1"}},
      {"amount > id", true, {"1", "2"}},
      {"pairs.id = 5", true, {"5"}},
      {"other.id = 5", false, {"1", "2", "5"}},
      {"missing = 1", false, {"1", "2", "5"}},
      {"missing = id", false, {"1", "2", "5"}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TTesselAOTable> table = Table("pairs");
    std::unique_ptr<TTesselExpression> condition = Condition(c.condition);
    EXPECT_EQ(TTesselBinder::FilterOwnCondition(*table, *condition), c.taken) << c.condition;
    EXPECT_EQ(condition->IsEmpty(), c.taken) << c.condition;
    EXPECT_EQ(table->Filter() != nullptr, c.taken) << c.condition;
    Project(*table, Column("id"));
    EXPECT_EQ(Run(*table), c.rows) << c.condition;
  }
}

// The names the operators once checked themselves are refused by the
// binder with the same errors: join key lists and columns, grouping
// columns, select columns.
TEST_F(BinderTest, RefusesWhatTheOperatorsCannotTakeWithTheirErrors) {
  TTesselFields one;
  one.Add("", "id");
  TTesselFields none;
  EXPECT_TESSEL_ERROR(TTesselBinder::Join(Table("people"), &one, &none, false, TTesselJoinType::kInner, Table("sums")),
                      10330, "Error - different lists length. L1 = 0, L2 = 1");
  TTesselFields missing_left;
  missing_left.Add("people", "amount");
  TTesselFields right_id;
  right_id.Add("sums", "id");
  EXPECT_TESSEL_ERROR(
      TTesselBinder::Join(Table("people"), &missing_left, &right_id, false, TTesselJoinType::kInner, Table("sums")),
      10332, "Invalid field for join operation. Table name = 'people', FieldName = 'amount', i = 0, FieldExists = 0");
  TTesselFields bare_id;
  bare_id.Add("", "id");
  EXPECT_TESSEL_ERROR(
      TTesselBinder::Join(Table("people"), &right_id, &bare_id, false, TTesselJoinType::kInner, Table("sums")),
      10331, "Invalid field for join operation. Table name = '', FieldName = 'id', i = 0, FieldExists = 2");
  TTesselFields by_name;
  by_name.Add("", "name");
  std::unique_ptr<TTesselAOGroupBy> group = TTesselBinder::GroupBy(Table("people"), &by_name);
  EXPECT_TESSEL_ERROR(Project(*group, Column("nothing")), 10305, "Cannot find field nothing");
  std::unique_ptr<TTesselAOGroupBy> grouped = TTesselBinder::GroupBy(Table("people"), &by_name);
  EXPECT_TESSEL_ERROR(Project(*grouped, Column("id")), 10342,
                      "Field is not included in GROUP BY list. Table name = '', Field name = 'id', FieldNo = 0, "
                      "Found field name = 'id'");
  std::unique_ptr<TTesselAOJoin> join = JoinOnId(Table("people"), Table("sums", false, "s"));
  EXPECT_TESSEL_ERROR(Project(*join, Column("id")), 30197, "Ambiguous field reference to 'id'");
}

// NATURAL pairs the columns of one name and makes each pair one column:
// "id" names the left one alone, and "*" lists it once per side.
TEST_F(BinderTest, NaturalJoinPairsTheColumnsOfOneNameAsOne) {
  std::unique_ptr<TTesselAOJoin> join =
      TTesselBinder::Join(std::move(people_), nullptr, nullptr, true, TTesselJoinType::kInner, std::move(sums_));
  ASSERT_EQ(join->PairCount(), 1);
  EXPECT_EQ(join->FieldLink(join->LeftKey(0)).Name, "id");
  EXPECT_EQ(join->FieldLink(join->RightKey(0)).Name, "id_1");
  std::vector<std::int32_t> found;
  EXPECT_EQ(TTesselBinder::ResolveIn(*join, "id", "", false, found), 1);
  EXPECT_EQ(found, std::vector<std::int32_t>{join->LeftKey(0)});
  Project(*join, Column("id"), Column("name"), Column("amount"));
  EXPECT_EQ(Run(*join), (std::vector<std::string>{"1|Ana|2,5"}));
}

}  // namespace
