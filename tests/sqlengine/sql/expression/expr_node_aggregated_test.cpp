// Aggregates over groups of rows: null rules, result types, DISTINCT, and
// integer sums that must not wrap.
#include "sqlengine/sql/expression/expr_node_aggregated.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/sqlengine/sql/support/row_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

// One group of rows over a row fixture: each Add accumulates the row as it stands.
class TGroup {
 public:
  // The order counts: the lexer must stand on the statement before parsing, the cursor is set
  // first so that the parser can resolve column names, and the aggregates are reset before the
  // first row is added.
  TGroup(TRowFixture& row, const std::string& text) {
    TTesselLexer lexer(text, nullptr);
    lexer.NextStatement();
    expression_.SetCursor(&row.Cursor());
    expression_.ParseValue(lexer);
    expression_.ResetAggregates();
  }
  void Add() { expression_.AccumulateAggregates(1); }
  // Returns a reference to a value that Evaluate supplies by pointer, not a copy, so the group
  // must still exist when it is read.
  const TTesselVariant& Result() { return *expression_.Evaluate(true); }
  std::string Text() {
    // Null becomes the word "NULL", which keeps it apart from a total of 0 or an empty text.
    const TTesselVariant& value = Result();
    return value.IsNull() ? "NULL" : value.GetAsString();
  }

 private:
  TTesselExpression expression_;
};

// Runs `text` over one row for each entry, placed in column I, where an empty optional becomes a
// null. With no entries Add is never called, which gives the result of a group without rows.
std::string OverIntegers(const std::string& text, const std::vector<std::optional<std::int64_t>>& values) {
  TRowFixture row;
  TGroup group(row, text);
  for (const auto& value : values) {
    if (value.has_value()) {
      row.SetInteger("I", *value);
    } else {
      row.SetNull("I");
    }
    group.Add();
  }
  return group.Text();
}

TEST(AggregateTest, NullsAreSkippedOnlyByTheAccumulators) {
  // Four rows, one of them null: the sum is 1 + 2 + 2 = 5, count(I) sees three values, count(*)
  // sees all four rows, and the distinct values are 1 and 2.
  const std::vector<std::optional<std::int64_t>> values = {1, std::nullopt, 2, 2};
  EXPECT_EQ(OverIntegers("sum(I)", values), "5");
  EXPECT_EQ(OverIntegers("count(I)", values), "3");
  EXPECT_EQ(OverIntegers("count(*)", values), "4");
  EXPECT_EQ(OverIntegers("min(I)", values), "1");
  EXPECT_EQ(OverIntegers("max(I)", values), "2");
  EXPECT_EQ(OverIntegers("avg(I)", {1, 2}), "1");  // integer division: the dialect
  EXPECT_EQ(OverIntegers("sum(distinct I)", {1, 1, 2}), "3");
  EXPECT_EQ(OverIntegers("count(distinct I)", values), "2");
  // A group without rows, or with nulls only.
  EXPECT_EQ(OverIntegers("sum(I)", {}), "NULL");
  EXPECT_EQ(OverIntegers("avg(I)", {std::nullopt}), "NULL");
  EXPECT_EQ(OverIntegers("count(I)", {std::nullopt}), "0");
  EXPECT_EQ(OverIntegers("count(*)", {}), "0");
}

TEST(AggregateTest, IntegerSumsDoNotWrapPastTwoToTheThirtyOne) {
  // Regression: SUM over Integer values wrapped at 2^31 although the result
  // column is LargeInt; DBF amount columns import as Integer.
  EXPECT_EQ(OverIntegers("sum(I)", {2147483647, 2147483647, 10}), "4294967304");
  // The total 4294967294 is already beyond 32 bits; dividing by 2 gives back the input value only
  // if it did not wrap on the way.
  EXPECT_EQ(OverIntegers("avg(I)", {2147483647, 2147483647}), "2147483647");
  TRowFixture row;
  TGroup group(row, "sum(I)");
  row.SetInteger("I", 5);
  group.Add();
  // The type has to be LargeInt even for a small total such as 5, so it does not depend on the
  // size of the values.
  EXPECT_EQ(group.Result().DataType(), TTesselDataType::bdtLargeInt);
}

// SUM and AVG over LargeInt maxima wrapped into negative totals.
TEST(AggregateTest, LargeIntSumsRefuseToWrapAndTheirMeanIsExact) {
  constexpr std::int64_t kMax = 9223372036854775807;
  // Written as a subtraction because 9223372036854775808 does not fit in a signed 64-bit integer,
  // so the minimum cannot be formed by negating a literal.
  constexpr std::int64_t kMin = -kMax - 1;
  const auto over = [](const std::string& text, const std::vector<std::int64_t>& values) {
    TRowFixture row;
    TGroup group(row, text);
    for (std::int64_t value : values) {
      row.SetInteger("L", value);
      group.Add();
    }
    return group.Text();
  };
  TRowFixture row;
  TGroup sum(row, "sum(L)");
  for (std::int64_t value : {kMax, std::int64_t{1}}) {
    row.SetInteger("L", value);
    if (value == kMax) {
      sum.Add();
    } else {
      // The overflow is reported by the Add that causes it, not later when the result is read.
      EXPECT_TESSEL_ERROR(sum.Add(), 30122, "Integer overflow in operator 'SUM': the result does not fit in LargeInt");
    }
  }
  // Goes up to the limit, down by one and back again: reaching the maximum exactly is not an
  // overflow.
  EXPECT_EQ(over("sum(L)", {kMax, -1, 1}), "9223372036854775807");
  // The total of three maxima is far beyond 64 bits, yet the mean fits. So AVG must not refuse
  // where SUM would, nor lose digits.
  EXPECT_EQ(over("avg(L)", {kMax, kMax, kMax}), "9223372036854775807");
  EXPECT_EQ(over("avg(L)", {kMin, kMin}), "-9223372036854775808");
  // The total is -1, and -1 divided by 2 is cut toward zero, giving 0 and not -1.
  EXPECT_EQ(over("avg(L)", {kMax, kMin}), "0");
  EXPECT_EQ(over("avg(L)", {7, 8}), "7");  // integer division: the dialect
}

TEST(AggregateTest, TextAndFloatingAggregates) {
  TRowFixture row;
  // Both groups read the same row fixture, so one SetText serves the two Add calls that follow it.
  TGroup min(row, "min(V)");
  TGroup max(row, "max(V)");
  for (const char* text : {"b", "A", "c"}) {
    row.SetText("V", text);
    min.Add();
    max.Add();
  }
  EXPECT_EQ(min.Text(), "A");
  EXPECT_EQ(max.Text(), "c");

  TGroup distinct(row, "count(distinct V)");
  for (const char* text : {"a", "A", "a", "b"}) {
    row.SetText("V", text);
    distinct.Add();
  }
  EXPECT_EQ(distinct.Text(), "3");  // DISTINCT tells 'a' from 'A'

  TRowFixture empty;
  TGroup nulls(empty, "max(V)");
  // The row's V was never set and counts as null. The result is null too, but still carries the
  // column's type.
  nulls.Add();
  EXPECT_TRUE(nulls.Result().IsNull());
  EXPECT_EQ(nulls.Result().DataType(), TTesselDataType::bdtVarchar);

  TRowFixture amounts;
  TGroup sum(amounts, "sum(C)");
  for (double amount : {1.25, 2.5}) {
    amounts.SetDouble("C", amount);
    sum.Add();
  }
  EXPECT_EQ(sum.Result().DataType(), TTesselDataType::bdtCurrency);
  // 1.25 + 2.5 = 3.75, and these values are exact in binary, so rounding cannot blur the
  // comparison.
  EXPECT_DOUBLE_EQ(sum.Result().GetAsDouble(), 3.75);

  TRowFixture texts;
  texts.SetText("V", "x");
  TGroup bad(texts, "sum(V)");
  // The text is refused when the row is added, since parsing the expression raised nothing. SUM
  // and AVG use different numbers and name themselves in the message.
  EXPECT_TESSEL_ERROR(bad.Add(), 30132, "Not numeric argument in numeric operator 'SUM'");
  TGroup bad_avg(texts, "avg(V)");
  EXPECT_TESSEL_ERROR(bad_avg.Add(), 30133, "Not numeric argument in numeric operator 'AVG'");
}

}  // namespace
