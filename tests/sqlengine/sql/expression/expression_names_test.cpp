// Counted expression column names.
#include "sqlengine/sql/expression/expression_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ExpressionNamesTest, CountsFromOnePassingOverTakenNames) {
  const std::set<std::string, std::less<>> taken = {"Expr2", "Expr3"};
  auto is_taken = [&](std::string_view name) { return taken.count(name) > 0; };
  TTesselExpressionNames names;
  EXPECT_EQ(names.Next(is_taken), "Expr1");
  EXPECT_EQ(names.Next(is_taken), "Expr4");
  EXPECT_EQ(names.Next(nullptr), "Expr5");
  // Another statement starts again: the names are reproducible.
  TTesselExpressionNames again;
  EXPECT_EQ(again.Next(is_taken), "Expr1");
}

}  // namespace
