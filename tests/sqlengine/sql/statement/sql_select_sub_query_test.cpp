// Sub-queries in expressions through SELECT: scalar, IN and EXISTS with the
// outer parameters, and where a sub-query may stand.
#include <gtest/gtest.h>

#include "sqlengine/sql/statement/sub_query_runner.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using T = TTesselFieldType;
using TRows = std::vector<TTextRow>;

class SqlSelectSubQueryTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    MakeTable("t", {{"a"}, {"b", T::aftVarchar, 10}},
              {Row({"3", "c"}), Row({"1", "A"}), Row({"2", "b"}), Row({"1", "a"}), Row({std::nullopt, "a"})});
  }
};

TEST_F(SqlSelectSubQueryTest, ScalarInAndExistsInConditionsAndItems) {
  EXPECT_EQ(Run("select b from t where a = (select max(a) from t)").rows, (TRows{Row({"c"})}));
  EXPECT_EQ(Run("select b, (select max(a) from t) m from t where a = 2").rows, (TRows{Row({"b", "3"})}));
  // IN compares whole values with case counting; a null operand is not in.
  EXPECT_EQ(Run("select a from t where b in (select b from t where a = 1)").rows,
            (TRows{Row({"1"}), Row({"1"}), Row({std::nullopt})}));
  EXPECT_EQ(Run("select b from t where a not in (select a from t where b = 'a')").rows,
            (TRows{Row({"c"}), Row({"b"})}));
  EXPECT_EQ(Run("select count(*) n from t where exists (select a from t where a > 2)").rows, (TRows{Row({"5"})}));
  EXPECT_EQ(Run("select count(*) n from t where not exists (select a from t where a > 2)").rows,
            (TRows{Row({"0"})}));
}

TEST_F(SqlSelectSubQueryTest, OuterParametersReachTheSubQueryByName) {
  EXPECT_EQ(Run("select b from t where a = (select max(a) from t where b = :b)", {{"b", "a", std::nullopt}}).rows,
            (TRows{Row({"A"}), Row({"a"})}));
}

TEST_F(SqlSelectSubQueryTest, ScalarSubQueryErrors) {
  EXPECT_EQ(RunError("select b from t where a = (select a from t)"), 10849);
  EXPECT_EQ(RunError("select b from t where a = (select a from t where a > 5)"), 10848);
  EXPECT_EQ(RunError("select b from t where a in (select nothing from t)"), 10305);
}

// Regression: each sub-query runs a whole statement on the stack of the one
// around it, and some thousand of them inside one another killed the
// process. Both sides of the limit, in conditions and in FROM.
TEST_F(SqlSelectSubQueryTest, SubQueriesNestBelowALimit) {
  constexpr int kLimit = TTesselSubQueryNesting::kMaxLevels;
  const auto in_conditions = [](int levels) {
    std::string sql = "select a from t where a = 3";
    for (int level = 0; level < levels; ++level) sql = "select a from t where a in (" + sql + ")";
    return sql;
  };
  const auto in_from = [](int levels) {
    std::string sql = "select a from t where a = 3";
    for (int level = 0; level < levels; ++level) sql = "select a from (" + sql + ") s" + std::to_string(level);
    return sql;
  };
  EXPECT_EQ(Run(in_conditions(kLimit)).rows, (TRows{Row({"3"})}));
  EXPECT_EQ(Run(in_from(kLimit)).rows, (TRows{Row({"3"})}));
  std::string message;
  EXPECT_EQ(RunError(in_conditions(kLimit + 1), &message), 30070);
  EXPECT_EQ(message.substr(0, message.find(" - Native error")), "Sub-queries nested too deeply");
  EXPECT_EQ(RunError(in_from(kLimit + 1)), 30070);
  EXPECT_EQ(RunError(in_conditions(1000)), 30070);
}

}  // namespace
