// Bad conditions end in the engine's own error, never in a crash: random
// token soups are lexed, parsed over a row and evaluated.
#include "sqlengine/sql/expression/expression.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/support/row_fixture.h"

namespace {

// Random conditions that are mostly well formed, so that evaluation is
// reached often; `depth` bounds the nesting.
class TConditionMaker {
 public:
  explicit TConditionMaker(unsigned seed) : random_(seed) {}

  // Builds a value by recursion, each step lowering the depth by one. At zero only an atom is
  // possible, so Value(3) nests at most three operators deep and holds at most 2 * 2 * 2 = 8
  // atoms.
  std::string Value(int depth) {
    static const char* const kAtoms[] = {"I", "L", "D", "V", "W", "DT", "1", "0", "-7", "2147483647", "1.5",
                                         "'x'", "'A1 '", "NULL", "TRUE"};
    static const char* const kOperators[] = {"+", "-", "*", "/", "%", "||", "&", "<<"};
    static const char* const kFunctions[] = {"TRIM", "UPPER", "LENGTH", "ABS", "ROUND", "YEAR", "HEX", "sum"};
    switch (depth <= 0 ? 0 : Pick(4)) {
      case 0: return kAtoms[Pick(std::size(kAtoms))];
      // C++ leaves the order in which the operands of + are evaluated open, so the same seed may
      // give other texts under another compiler. Checks on these texts must not count on exact
      // rounds.
      case 1: return Value(depth - 1) + " " + kOperators[Pick(std::size(kOperators))] + " " + Value(depth - 1);
      case 2: return std::string(kFunctions[Pick(std::size(kFunctions))]) + "(" + Value(depth - 1) + ")";
      default: return "CAST(" + Value(depth - 1) + (Pick(2) == 0 ? " AS INTEGER)" : " AS VARCHAR)");
    }
  }
  std::string Condition(int depth) {
    static const char* const kComparisons[] = {"=", "<>", "<", ">", "<=", ">=", "!="};
    // At depth zero the choice shrinks to cases 0 to 2, which call only Value; cases 3 to 5
    // recurse into Condition and would otherwise have no end.
    switch (depth <= 0 ? Pick(3) : Pick(7)) {
      case 0: return Value(depth) + " " + kComparisons[Pick(std::size(kComparisons))] + " " + Value(depth);
      case 1: return Value(depth) + (Pick(2) == 0 ? " IS NULL" : " IS NOT NULL");
      case 2: return Value(depth) + " IN (" + Value(depth) + ", " + Value(depth) + ")";
      case 3: return "(" + Condition(depth - 1) + ")";
      // No parentheses are added after NOT or around AND and OR, so the parser's own precedence
      // decides the tree; case 3 supplies the explicit grouping.
      case 4: return "NOT " + Condition(depth - 1);
      case 5: return Condition(depth - 1) + (Pick(2) == 0 ? " AND " : " OR ") + Condition(depth - 1);
      default: return Value(depth) + " BETWEEN " + Value(depth - 1) + " AND " + Value(depth - 1);
    }
  }
  // The result lies in 0 to count - 1, so it can index an array of that size directly; count must
  // not be zero.
  std::size_t Pick(std::size_t count) { return random_() % count; }

 private:
  std::mt19937 random_;
};

TEST(ExpressionRobustnessTest, RandomConditionsParseOrFailCleanlyAndEvaluateAlike) {
  TRowFixture row;
  row.SetInteger("I", 7);
  row.SetText("V", "A1");
  row.SetDate("DT", 2024, 1, 31);
  TConditionMaker maker(11);
  int evaluated = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string text = maker.Condition(3);
    TTesselExpression expression;
    try {
      expression.ParseFilter(&row.Cursor(), text, false, false);
    } catch (const ETesselException&) {
      // Only the engine's own exception is an accepted parse failure. Any other type leaves the
      // test body and fails the test.
      continue;
    }
    bool tree = false;
    try {
      tree = expression.Evaluate(false)->GetAsBoolean();
    } catch (const std::runtime_error&) {
      continue;  // conversion and arithmetic failures of the value type
    }
    // The flat checks, where they apply, agree with the tree.
    expression.SetRecordBuffer(row.Cursor().RecordBuffer());
    // This second evaluation stands outside the try blocks on purpose: where the tree gave a
    // result, this path must give the same one and may not throw.
    EXPECT_EQ(expression.EvaluateAsBoolean(), tree) << text;
    ++evaluated;
  }
  // Guards against a test that passes by skipping: more than a quarter of the 2000 rounds must get
  // as far as the comparison.
  EXPECT_GT(evaluated, 500);
}

TEST(ExpressionRobustnessTest, RandomTokenSoupsEndInEngineErrors) {
  const std::vector<std::string> pieces = {
      "I", "L", "D", "V", "W", "DT", "1", "0", "-7", "2147483647", "1.5", "'x'", "'A1 '", "(", ")", ",", "AND", "OR",
      "NOT", "=", "<>", "<", ">=", "+", "-", "*", "/", "%", "||", "&", "<<", "IN", "BETWEEN", "IS", "NULL", "LIKE",
      "TRUE", "UNKNOWN", "sum", "count", "(*)", "DISTINCT", "CAST", "AS", "INTEGER", "VARCHAR", "SUBSTRING", "FROM",
      "FOR", "TRIM", "UPPER", "LENGTH", "POSITION", "ISNULL", "ROUND", "HEX", "MOD", "YEAR", "EXTRACT", "TODATE",
      "TOSTRING", "'dd.mm.yyyy'", "TOBLOB", "'41'", "$1F", "!", "~", "EXISTS", "select", "[V]", "`I`", ".", "RAND"};
  std::mt19937 random(7);
  TRowFixture row;
  row.SetInteger("I", 7);
  row.SetText("V", "A1");
  row.SetDate("DT", 2024, 1, 31);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Gives 1 to 9 pieces. A piece may itself be several tokens, such as "(*)".
    const int length = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()] + " ";
    TTesselExpression expression;
    try {
      expression.ParseFilter(&row.Cursor(), text, false, false);
      ++parsed;
    } catch (const ETesselException&) {
      continue;
    }
    // Results are ignored here, since a soup has no expected value; what counts is that nothing
    // but a std::runtime_error comes out.
    try {
      expression.Evaluate(true);
      expression.SetRecordBuffer(row.Cursor().RecordBuffer());
      expression.EvaluateAsBoolean();
    } catch (const std::runtime_error&) {
      // Conversion and arithmetic failures of the value type.
    }
  }
  // Few soups are valid conditions, so one success is enough to show that the evaluation part was
  // reached.
  EXPECT_GT(parsed, 0);
}

}  // namespace
