// The join order of a FROM list: FROM order unless an equality of WHERE
// would avoid a cross product by taking a later input first.
#include "sqlengine/sql/planner/join_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqlengine/sql/operator/support/operator_fixture.h"

namespace {

class JoinOrderTest : public OperatorTest {
 protected:
  // "a" (x, k), "b" (y, k), "c" (z), "d" (w): k is in two of them.
  void SetUp() override {
    OperatorTest::SetUp();
    MakeTable("a", {{"x"}, {"k"}}, {{"1", "1"}});
    MakeTable("b", {{"y"}, {"k"}}, {{"1", "1"}});
    MakeTable("c", {{"z"}}, {{"1"}});
    MakeTable("d", {{"w"}}, {{"1"}});
  }

  std::vector<std::size_t> Order(const std::vector<std::string>& tables, const std::string& where) {
    std::vector<std::unique_ptr<TTesselAOTable>> owned;
    std::vector<TTesselAO*> inputs;
    for (const std::string& table : tables) {
      owned.push_back(Table(table));
      inputs.push_back(owned.back().get());
    }
    const std::unique_ptr<TTesselExpression> condition = where.empty() ? nullptr : Condition(where);
    return ChooseJoinOrder(inputs, condition.get());
  }
};

TEST_F(JoinOrderTest, ALaterInputLinkedByAnEqualityComesBeforeACrossProduct) {
  struct TCase {
    std::vector<std::string> tables;
    std::string where;
    std::vector<std::size_t> order;
  };
  const std::vector<TCase> cases = {
      // b is linked to a, c to nothing: b comes before c.
      {{"a", "c", "b"}, "x = y", {0, 2, 1}},
      {{"a", "c", "b"}, "y = x and z = 1", {0, 2, 1}},
      // The FROM order serves already.
      {{"a", "b", "c"}, "x = y and y = z", {0, 1, 2}},
      // d reached only through c, c through b.
      {{"a", "d", "c", "b"}, "w = z and z = y and a.x = b.y", {0, 3, 2, 1}},
      // Two inputs are never reordered, nor a list without WHERE.
      {{"a", "c"}, "x = z", {0, 1}},
      {{"a", "c", "b"}, "", {0, 1, 2}},
      // k names a column of two inputs: it links none.
      {{"a", "c", "b"}, "k = x", {0, 1, 2}},
      // Only "=" of two columns of two inputs links them.
      {{"a", "c", "b"}, "x < y or x = y", {0, 1, 2}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Order(c.tables, c.where), c.order) << c.where;
  }
}

}  // namespace
