// Binding a column name over a scope of inputs: which input and which of
// its columns a name means, or that none or several do.
#include "sqlengine/sql/planner/binder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/sqlengine/sql/operator/support/operator_fixture.h"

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

}  // namespace
