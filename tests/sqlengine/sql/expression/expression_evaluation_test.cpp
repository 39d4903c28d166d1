// Evaluation of expression trees over a row of every kind of engine value:
// the null rules, arithmetic types and errors, string, date and CAST cases.
#include "sqlengine/sql/expression/expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/sql/expression/expr_node.h"
#include "tests/sqlengine/sql/support/row_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

struct TCase {
  std::string text;
  std::string result;
};

void ExpectConditions(TRowFixture& row, const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    try {
      EXPECT_EQ(row.Condition(c.text), c.result) << c.text;
    } catch (const ETesselException& error) {
      ADD_FAILURE() << c.text << ": " << error.what();
    }
  }
}

void ExpectValues(TRowFixture& row, const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    try {
      EXPECT_EQ(row.ValueText(c.text), c.result) << c.text;
    } catch (const ETesselException& error) {
      ADD_FAILURE() << c.text << ": " << error.what();
    }
  }
}

struct TErrorCase {
  std::string text;
  std::int32_t code;
  std::string message;
};

// Each value raises its engine error.
void ExpectErrors(TRowFixture& row, const std::vector<TErrorCase>& cases) {
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    TTesselExpression expression;
    EXPECT_TESSEL_ERROR(row.Value(c.text, expression), c.code, c.message);
  }
}

TEST(ExpressionEvaluationTest, ComparisonsWithANullOperandAreTwoValued) {
  TRowFixture row;  // every field null
  ExpectConditions(row, {
      {"I = 1", "FALSE"}, {"I <> 1", "TRUE"}, {"I < 1", "FALSE"}, {"I > 1", "FALSE"}, {"I <= 1", "FALSE"},
      {"I >= 1", "FALSE"}, {"L = L", "FALSE"}, {"D <> 0", "TRUE"}, {"C = 0", "FALSE"}, {"V = 'a'", "FALSE"},
      {"V <> 'a'", "TRUE"}, {"W = 'a'", "FALSE"}, {"B = TRUE", "FALSE"}, {"DT < DT", "FALSE"},
      {"I = NULL", "FALSE"}, {"NULL = NULL", "FALSE"}, {"NOT (I = 1)", "TRUE"},
      {"I IS NULL AND V IS NULL AND DT IS NULL", "TRUE"}, {"I IS NOT NULL", "FALSE"},
  });
  // The application's condition on a row whose type is null.
  row.SetText("V", "A1");
  EXPECT_EQ(row.Condition("trim(V)='A1' and trim(W)<>'x'"), "TRUE");
  EXPECT_EQ(row.Condition("trim(V)='A1' and trim(W)='x'"), "FALSE");
}

TEST(ExpressionEvaluationTest, BooleanOperatorsAndPredicatesFollowThreeValuedLogic) {
  TRowFixture row;
  row.SetInteger("L", 2);
  ExpectConditions(row, {
      // I IN (...) is null for a null I.
      {"I IN (1, 2)", "NULL"}, {"I IN (1, 2) OR 1 = 1", "TRUE"}, {"I IN (1, 2) OR 1 = 2", "NULL"},
      {"I IN (1, 2) AND 1 = 2", "FALSE"}, {"I IN (1, 2) AND 1 = 1", "NULL"}, {"NOT (I IN (1, 2))", "NULL"},
      {"I BETWEEN 1 AND 2", "NULL"}, {"V LIKE 'a%'", "NULL"}, {"V NOT LIKE 'a%'", "NULL"},
      {"L IN (1, NULL)", "FALSE"}, {"L NOT IN (1, NULL)", "TRUE"}, {"L IN (1, 2)", "TRUE"},
      {"'abc' = 'ABC'", "FALSE"}, {"'abc' IN ('ABC')", "TRUE"}, {"'b' BETWEEN 'A' AND 'C'", "TRUE"},
      {"'abc' LIKE 'A%'", "FALSE"}, {"'abc' LIKE 'a_c'", "TRUE"},
      // Regression: truth tests used to stay null for a null operand.
      {"(I IN (1, 2)) IS TRUE", "FALSE"}, {"(I IN (1, 2)) IS FALSE", "FALSE"},
      {"(I IN (1, 2)) IS NOT TRUE", "TRUE"}, {"(I IN (1, 2)) IS NOT FALSE", "TRUE"},
      {"(L IN (1, 2)) IS TRUE", "TRUE"}, {"(L IN (1, 2)) IS NOT TRUE", "FALSE"},
      {"(I IN (1, 2)) IS UNKNOWN", "TRUE"},
  });
  TTesselExpression expression;
  expression.ParseFilter(&row.Cursor(), "I IN (1, 2) AND 1 = 1", false, false);
  EXPECT_FALSE(expression.EvaluateAsBoolean());
}

TEST(ExpressionEvaluationTest, ArithmeticWithANullOperandIsNull) {
  TRowFixture row;
  row.SetInteger("L", 5);
  ExpectValues(row, {
      // Regression: NULL + 5 used to be 5 (and likewise for - and ||),
      // while 5 + NULL was null.
      {"NULL + 5", "NULL"}, {"5 + NULL", "NULL"}, {"I + L", "NULL"}, {"L + I", "NULL"}, {"I - L", "NULL"},
      {"L - I", "NULL"}, {"NULL || 'a'", "NULL"}, {"'a' || NULL", "NULL"}, {"V || 'a'", "NULL"},
      {"NULL * 5", "NULL"}, {"L * I", "NULL"}, {"L / I", "NULL"}, {"-I", "NULL"},
      {"L + 1 + 2", "8"}, {"L - 7", "-2"}, {"'a' || 'b' || L", "ab5"},
  });
}

// Every function and operator of a null operand is null, on either side
// and in every argument: MOD and % of a null divisor failed with 30016
// "Value is Null", as did POWER of a null column exponent, RANDOM, HEX
// and SUBSTRING of a null argument after the first, while LENGTH and
// POSITION gave 0. (The comparisons stay two-valued and ISNULL and IS NULL
// test for null: they are not in this list.)
TEST(ExpressionEvaluationTest, EveryFunctionOfANullOperandIsNull) {
  TRowFixture row;
  row.SetInteger("L", 5);
  row.SetDouble("D", 2.5);
  row.SetText("V", "abc");
  ExpectValues(row, {
      {"L % I", "NULL"}, {"I % L", "NULL"}, {"MOD(L, I)", "NULL"}, {"MOD(I, L)", "NULL"}, {"L MOD I", "NULL"},
      {"POWER(L, I)", "NULL"}, {"POWER(I, L)", "NULL"}, {"POWER(D, I)", "NULL"}, {"POWER(L, NULL)", "NULL"},
      {"ROUND(D, I)", "NULL"}, {"ROUND(I, 1)", "NULL"}, {"TRUNCATE(I)", "NULL"}, {"ABS(I)", "NULL"},
      {"SIGN(I)", "NULL"}, {"CEILING(I)", "NULL"}, {"FLOOR(I)", "NULL"}, {"RANDOM(I)", "NULL"},
      {"HEX(I)", "NULL"}, {"HEX(L, I)", "NULL"}, {"L & I", "NULL"}, {"I | L", "NULL"}, {"L ^ I", "NULL"},
      {"L << I", "NULL"}, {"I >> L", "NULL"}, {"~I", "NULL"}, {"L / I", "NULL"}, {"I / L", "NULL"},
      {"UPPER(I)", "NULL"}, {"LOWER(I)", "NULL"}, {"TRIM(I)", "NULL"}, {"LTRIM(I)", "NULL"}, {"RTRIM(I)", "NULL"},
      {"LENGTH(I)", "NULL"}, {"POSITION(V IN I)", "NULL"}, {"POSITION(I IN V)", "NULL"},
      {"SUBSTRING(I, 1, 2)", "NULL"}, {"SUBSTRING(V, I, 2)", "NULL"}, {"SUBSTRING(V, 1, I)", "NULL"},
      {"SUBSTRING(V FROM I)", "NULL"}, {"CAST(I AS VARCHAR)", "NULL"}, {"YEAR(DT)", "NULL"},
      {"V || I", "NULL"}, {"I || V", "NULL"},
      // The same calls with values, so that the rows above are nulls of
      // working functions.
      {"L % 3", "2"}, {"POWER(L, 2)", "25"}, {"HEX(L, 1)", "$0000000000000005"}, {"LENGTH(V)", "3"},
      {"POSITION('c' IN V)", "3"}, {"SUBSTRING(V, 2, 1)", "b"},
  });
}

TEST(ExpressionEvaluationTest, ArithmeticTypesAndErrors) {
  TRowFixture row;
  row.SetInteger("I", 7);
  row.SetDouble("D", 2.5);
  ExpectValues(row, {
      {"7 / 2", "3"}, {"I / 2", "3"}, {"10 % 3", "1"}, {"10 MOD 3", "1"}, {"I * 2", "14"}, {"-2 * 3", "-6"},
      {"ROUND(2.5)", "2"}, {"ROUND(3.5)", "4"}, {"ROUND(-2.5)", "-2"}, {"TRUNCATE(2.9)", "2"}, {"ABS(-3)", "3"},
      {"SIGN(-3)", "-1"}, {"5 & 3", "1"}, {"5 | 3", "7"}, {"5 ^ 3", "6"}, {"5 XOR 3", "6"}, {"1 << 2", "4"},
      {"1 SHL 2", "4"}, {"16 >> 2", "4"}, {"POWER(2, 10)", "1024"}, {"FLOOR(2.5)", "2"}, {"CEILING(2.5)", "3"},
  });
  TTesselExpression expression;
  EXPECT_DOUBLE_EQ(row.Value("7.0 / 2", expression).GetAsDouble(), 3.5);
  EXPECT_DOUBLE_EQ(row.Value("D * 2", expression).GetAsDouble(), 5.0);
  EXPECT_DOUBLE_EQ(row.Value("ROUND(2.567, 2)", expression).GetAsDouble(), 2.57);
  EXPECT_EQ(row.ValueText("HEX(255, 2)").substr(0, 2), "0x");
  EXPECT_EQ(row.ValueText("HEX(255)").size(), 16u);
  ExpectErrors(row, {{"I / 0", 30128, "Division error: Division by zero"}});
}

// ROUND and TRUNCATE of a row without a value, or to a number of decimals
// that is null, are null of their type; they raised "Value is Null", so
// one such row failed the statement.
TEST(ExpressionEvaluationTest, RoundingANullGivesNull) {
  TRowFixture row;
  row.SetDouble("D", -0.25);
  ExpectValues(row, {
      {"ROUND(L)", "NULL"}, {"ROUND(L, 2)", "NULL"}, {"TRUNCATE(L)", "NULL"}, {"TRUNCATE(L, 1)", "NULL"},
      {"ROUND(D, I)", "NULL"}, {"TRUNCATE(D, I)", "NULL"}, {"ROUND(D, 0)", "0"}, {"ROUND(D * 0, 1)", "0"},
  });
  TTesselExpression whole;
  EXPECT_EQ(row.Value("ROUND(L)", whole).DataType(), TTesselDataType::bdtLargeInt);
  TTesselExpression decimals;
  EXPECT_EQ(row.Value("ROUND(L, 2)", decimals).DataType(), TTesselDataType::bdtDouble);
}

TEST(ExpressionEvaluationTest, IntegerSumsAndProductsRefuseToWrap) {
  // Regression: + and * between 32-bit Integer values wrapped silently.
  TRowFixture row;
  row.SetInteger("I", 2147483647);
  ExpectErrors(row, {
      {"I + I", 30122, "Integer overflow in operator '+': the result does not fit in Integer"},
      {"I * I", 30122, "Integer overflow in operator '*': the result does not fit in Integer"},
  });
  row.SetInteger("I", -2147483647);
  ExpectErrors(row, {
      {"I - CAST(2 AS INTEGER)", 30122, "Integer overflow in operator '-': the result does not fit in Integer"},
  });
  // Within the range, and with a LargeInt operand, nothing is refused.
  EXPECT_EQ(row.ValueText("I - CAST(1 AS INTEGER)"), "-2147483648");
  EXPECT_EQ(row.ValueText("I - 10"), "-2147483657");
  TTesselExpression typed;
  EXPECT_EQ(row.Value("I + CAST(1 AS INTEGER)", typed).DataType(), TTesselDataType::bdtInteger);
}

// 64-bit sums, differences and products wrapped into the opposite sign.
TEST(ExpressionEvaluationTest, LargeIntArithmeticRefusesToWrap) {
  TRowFixture row;
  row.SetInteger("L", 9223372036854775807);
  ExpectErrors(row, {
      {"L + 1", 30122, "Integer overflow in operator '+': the result does not fit in LargeInt"},
      {"9223372036854775807 + 1", 30122, "Integer overflow in operator '+': the result does not fit in LargeInt"},
      {"L * 2", 30122, "Integer overflow in operator '*': the result does not fit in LargeInt"},
      {"-L - 2", 30122, "Integer overflow in operator '-': the result does not fit in LargeInt"},
  });
  ExpectValues(row, {
      {"-L - 1", "-9223372036854775808"}, {"L - 1 + 1", "9223372036854775807"}, {"L * -1", "-9223372036854775807"},
  });
  row.SetInteger("L", std::numeric_limits<std::int64_t>::min());
  ExpectErrors(row, {{"-L", 30122, "Integer overflow in operator '-': the result does not fit in LargeInt"}});
}

// A date part is a signed Integer. As an unsigned 16-bit Word, negated or
// subtracted it wrapped (-(YEAR(d)) was 63512), ISNULL(YEAR(d), -1) gave
// 65535, and a product of two years did not fit.
TEST(ExpressionEvaluationTest, DatePartsAreSignedIntegers) {
  TRowFixture row;
  row.SetDate("DT", 2024, 5, 3);
  row.SetInteger("I", 1);
  ExpectValues(row, {
      {"I - (DAY(DT))", "-2"}, {"-(YEAR(DT))", "-2024"}, {"-(DAY(DT)) + 10", "7"}, {"(MONTH(DT)) - (DAY(DT))", "2"},
      {"(DAY(DT)) - (MONTH(DT))", "-2"}, {"ISNULL(YEAR(DT), -1)", "2024"},
      {"(YEAR(DT)) * (YEAR(DT))", "4096576"}, {"(MONTH(DT)) - 12", "-7"}, {"(YEAR(DT)) + I", "2025"},
  });
  for (const char* part : {"YEAR(DT)", "MONTH(DT)", "DAY(DT)", "QUARTER(DT)", "WEEKDAY(DT)", "HOUR(DT)"}) {
    TTesselExpression expression;
    EXPECT_EQ(row.Value(part, expression).DataType(), TTesselDataType::bdtInteger) << part;
  }
  TTesselExpression negated;
  EXPECT_EQ(row.Value("-(YEAR(DT))", negated).DataType(), TTesselDataType::bdtInteger);
  EXPECT_EQ(negated.Root()->GetFieldType(), TTesselFieldType::aftInteger);
  TRowFixture no_date;
  EXPECT_EQ(no_date.ValueText("ISNULL(YEAR(DT), -1)"), "-1");
}

TEST(ExpressionEvaluationTest, StringFunctions) {
  TRowFixture row;
  row.SetText("V", " 12345 ");
  row.SetWideText("W", u"abcd");
  ExpectValues(row, {
      {"SUBSTRING(trim(V),1,4)", "1234"}, {"SUBSTRING('ab',1,4)", "ab"}, {"SUBSTRING(trim('  '),1,4)", "NULL"},
      {"trim('A1  ')", "A1"}, {"trim('\t  ')", "NULL"}, {"ltrim(' a ')", "a "}, {"rtrim(' a ')", " a"},
      {"SUBSTRING('abcd', 0, 2)", "ab"}, {"SUBSTRING('abcdef' FROM 3)", "cdef"}, {"SUBSTRING('abc', 5, 1)", "NULL"},
      {"SUBSTRING('abc', 2, -1)", "NULL"}, {"LENGTH(W)", "4"}, {"LENGTH(B)", "NULL"}, {"LENGTH(V)", "7"},
      {"POSITION('b' IN 'abc')", "2"}, {"POSITION('B' IN 'abc')", "0"}, {"POS('x', B)", "NULL"},
      {"UPPER('abc')", "ABC"}, {"LOWER('ABC')", "abc"}, {"UPPER(W)", "ABCD"}, {"ISNULL(DT, DT)", "NULL"},
      {"ISNULL(V, 'x')", " 12345 "}, {"'a' || 5", "a5"}, {"CAST(12 AS VARCHAR)", "12"},
  });
  TRowFixture nulls;
  EXPECT_EQ(nulls.ValueText("ISNULL(V, 'x')"), "x");
  TTesselExpression upper;
  EXPECT_EQ(row.Value("UPPER(W)", upper).DataType(), TTesselDataType::bdtWideVarchar);
  TTesselExpression cast;
  const TTesselVariant& null_cast = row.Value("CAST(NULL AS INTEGER)", cast);
  EXPECT_TRUE(null_cast.IsNull());
  EXPECT_EQ(null_cast.DataType(), TTesselDataType::bdtInteger);
}

TEST(ExpressionEvaluationTest, DateFunctions) {
  TRowFixture row;
  row.SetDate("DT", 2024, 6, 2);  // a Sunday
  ExpectValues(row, {
      {"YEAR(DT)", "2024"}, {"QUARTER(DT)", "2"}, {"MONTH(DT)", "6"}, {"DAY(DT)", "2"}, {"WEEKDAY(DT)", "1"},
      {"DAYOFWEEK(DT)", "7"}, {"DAYNAME(DT)", "Sunday"}, {"MONTHNAME(DT)", "June"}, {"YEAR(I)", "NULL"},
      {"EXTRACT(YEAR FROM DT)", "2024"}, {"TOSTRING(DT, 'dd.mm.yyyy')", "02.06.2024"},
      // Before 30.12.1899 a date-time number counts its time forward from
      // the day's start: the time read is the time kept.
      {"TOSTRING(TODATE('01.01.1800 13:30', 'dd.mm.yyyy hh24:nn'), 'dd.mm.yyyy hh24:nn')", "01.01.1800 13:30"},
      {"TOSTRING(TODATE('29.12.1899 06:00', 'dd.mm.yyyy hh24:nn'), 'dd.mm.yyyy hh24:nn')", "29.12.1899 06:00"},
  });
  TTesselExpression to_date;
  EXPECT_EQ(row.Value("TODATE('31.12.2024', 'dd.mm.yyyy')", to_date).DataType(), TTesselDataType::bdtDate);
  TTesselExpression to_time;
  EXPECT_EQ(row.Value("TODATE('10:30', 'hh:nn')", to_time).DataType(), TTesselDataType::bdtTime);
  TTesselExpression blob;
  const TTesselVariant& bytes = row.Value("TOBLOB('414243', HEX)", blob);
  EXPECT_EQ(bytes.DataType(), TTesselDataType::bdtBlob);
  ASSERT_EQ(bytes.DataSize(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.Data()), 3), "ABC");
}

TEST(ExpressionEvaluationTest, ResultTypesForThePlanner) {
  TRowFixture row;
  struct TTypeCase {
    std::string text;
    TTesselFieldType type;
  };
  const std::vector<TTypeCase> cases = {
      {"10 % 3", TTesselFieldType::aftLargeInt},   {"ROUND(2.5)", TTesselFieldType::aftLargeInt},
      {"ROUND(2.5, 2)", TTesselFieldType::aftDouble}, {"I + I", TTesselFieldType::aftInteger},
      {"sum(I)", TTesselFieldType::aftLargeInt},   {"sum(C)", TTesselFieldType::aftCurrency},
      {"sum(D)", TTesselFieldType::aftDouble},     {"avg(I)", TTesselFieldType::aftLargeInt},
      {"avg(L)", TTesselFieldType::aftLargeInt},   {"avg(D)", TTesselFieldType::aftDouble},
      {"avg(C)", TTesselFieldType::aftDouble},     {"YEAR(DT)", TTesselFieldType::aftInteger},
      {"-DT", TTesselFieldType::aftInteger},       {"DT - DT", TTesselFieldType::aftInteger},
      {"count(*)", TTesselFieldType::aftInteger},  {"V", TTesselFieldType::aftVarchar},
      {"SUBSTRING(trim(V),1,4)", TTesselFieldType::aftVarchar}, {"'abc'", TTesselFieldType::aftVarchar},
  };
  for (const TTypeCase& c : cases) {
    TTesselLexer lexer(c.text, nullptr);
    lexer.NextStatement();
    TTesselExpression expression;
    expression.SetCursor(&row.Cursor());
    expression.ParseValue(lexer);
    EXPECT_EQ(expression.GetFieldType(), c.type) << c.text;
  }
  struct TSizeCase {
    std::string text;
    std::int32_t size;
  };
  for (const TSizeCase& c : std::vector<TSizeCase>{{"HEX(I)", 9}, {"HEX(L, 2)", 19}, {"HEX(V, 1)", 43},
                                                   {"V || 'ab'", 22}, {"UPPER(V)", 20}, {"LENGTH(V)", 0},
                                                   // A number, a Boolean or a date joins as its longest text,
                                                   // not as a text of unknown length (255).
                                                   {"'k' || I", 12}, {"I || L", 31}, {"V || D", 48},
                                                   {"C || B", 33}, {"'d' || DT", 65}}) {
    TTesselLexer lexer(c.text, nullptr);
    lexer.NextStatement();
    TTesselExpression expression;
    expression.SetCursor(&row.Cursor());
    expression.ParseValue(lexer);
    EXPECT_EQ(expression.GetSize(), c.size) << c.text;
  }
  TTesselLexer lexer("'abc'", nullptr);
  lexer.NextStatement();
  TTesselExpression constant;
  constant.ParseValue(lexer);
  EXPECT_EQ(constant.GetSize(), 3);
}

TEST(ExpressionEvaluationTest, SubQueryInWithANullOperandIsNull) {
  // Regression: NULL IN (sub-query) searched the result for the integer 1.
  TRowFixture row;
  TTesselExpression expression;
  expression.ParseFilter(&row.Cursor(), "I IN (select x from t)", false, false);
  EXPECT_TRUE(expression.Evaluate(true)->IsNull());
}

// An IN list of integers written out is searched as one sorted array of
// their values; a value of any type tested against it answers as against
// the same list read item by item (a parenthesised item, a copy of one of
// the others, forces that reading), errors included.
TEST(ExpressionEvaluationTest, AnIntegerListAnswersAsTheListReadItemByItem) {
  struct TTested {
    std::string field;
    std::function<void(TRowFixture&)> set;
  };
  const std::vector<TTested> tested = {
      {"I", [](TRowFixture& r) { r.SetInteger("I", 5); }},
      {"I", [](TRowFixture& r) { r.SetInteger("I", -3); }},
      {"I", [](TRowFixture& r) { r.SetNull("I"); }},
      {"L", [](TRowFixture& r) { r.SetInteger("L", std::numeric_limits<std::int64_t>::max()); }},
      {"L", [](TRowFixture& r) { r.SetInteger("L", -std::numeric_limits<std::int64_t>::max()); }},
      {"L", [](TRowFixture& r) { r.SetInteger("L", 9007199254740993); }},
      {"D", [](TRowFixture& r) { r.SetDouble("D", 5.0); }},
      {"D", [](TRowFixture& r) { r.SetDouble("D", 5.5); }},
      {"D", [](TRowFixture& r) { r.SetDouble("D", -3.0); }},
      {"D", [](TRowFixture& r) { r.SetDouble("D", 9007199254740992.0); }},
      {"C", [](TRowFixture& r) { r.SetDouble("C", 5.0); }},
      {"V", [](TRowFixture& r) { r.SetText("V", "5"); }},
      {"V", [](TRowFixture& r) { r.SetText("V", "-3"); }},
      {"V", [](TRowFixture& r) { r.SetText("V", "abc"); }},
      {"W", [](TRowFixture& r) { r.SetWideText("W", u"5"); }},
      {"B", [](TRowFixture& r) { r.SetInteger("B", 1); }},
      {"DT", [](TRowFixture& r) { r.SetDate("DT", 2024, 5, 3); }},
      {"L + 0.5", [](TRowFixture& r) { r.SetInteger("L", 4); }},
  };
  // Short lists are compared item by item, lists of eight and more
  // searched in a set on the general reading: both are here.
  const std::vector<std::string> lists = {
      "1, 5, 5, -3",
      "NULL, 5",
      "NULL",
      "-3",
      "7, 8, 9, 10, 11, 12, 13, 14, 15, 5, NULL",
      "9223372036854775807, -9223372036854775807, 0",
      "9007199254740993, 1",
      "9007199254740992, 4, 5, 6, 7, 8, 9, 10, 11",
      "739009, 0",
      "739008, -739008",
  };
  const auto outcome = [](TRowFixture& row, const std::string& text) {
    try {
      return row.Condition(text);
    } catch (const ETesselException& error) {
      return "error " + std::to_string(error.NativeError());
    }
  };
  for (const TTested& t : tested) {
    TRowFixture row;
    t.set(row);
    for (const std::string& list : lists) {
      const std::string first = list.substr(0, list.find(','));
      for (const char* in : {" IN (", " NOT IN ("}) {
        const std::string text = t.field + in + list + ")";
        const std::string item_by_item = t.field + in + list + ", (" + first + "))";
        EXPECT_EQ(outcome(row, text), outcome(row, item_by_item)) << text;
      }
    }
  }
}

TEST(ExpressionEvaluationTest, PartialAndCaseInsensitiveFilters) {
  TRowFixture row;
  row.SetText("V", "Smith");
  TTesselExpression expression;
  expression.ParseFilter(&row.Cursor(), "V = 'smi*'", true, true);
  EXPECT_TRUE(expression.EvaluateAsBoolean());
  expression.ParseFilter(&row.Cursor(), "V = 'smi*'", true, false);
  EXPECT_FALSE(expression.EvaluateAsBoolean());
  expression.ParseFilter(&row.Cursor(), "V = 'Smi*'", false, false);
  EXPECT_FALSE(expression.EvaluateAsBoolean());
  EXPECT_TESSEL_ERROR(expression.ParseFilter(&row.Cursor(), "Nosuch = 1", false, false), 30115,
                      "Field 'Nosuch' not found");
}

}  // namespace

namespace {

TEST(ExpressionEvaluationTest, FlatChecksAgreeWithTheTree) {
  // Conditions of fields with constants are checked on the record buffer
  // without the tree once a record is set; both must give the same answer.
  const std::vector<std::string> conditions = {
      "I = 7", "I <> 7", "7 < I", "I >= -3", "L <= 2147483648", "L > I", "D = 2.5", "D < 3", "2 > D",
      "V = 'A1'", "V <> 'A1'", "V = 'A1 '", "V = 'a1'", "V = NULL", "V <> NULL", "I = 7 AND V = 'A1'",
      "I = 7 AND V <> 'A1' AND D >= 0", "W = 'A1'", "V LIKE 'A%'", "I = 7 OR V = 'A1'", "V = 'A1'",
  };
  TRowFixture row;
  struct TRowValues {
    std::optional<std::int64_t> i, l;
    std::optional<double> d;
    std::optional<std::string> v;
  };
  const std::vector<TRowValues> rows = {
      {7, 2147483648LL, 2.5, "A1"}, {std::nullopt, 1, std::nullopt, std::nullopt}, {-3, -3, 3.0, "A1 "},
      {8, 0, -1.5, "a1"},           {7, std::nullopt, 2.5, "B"},
  };
  for (const TRowValues& values : rows) {
    values.i ? row.SetInteger("I", *values.i) : row.SetNull("I");
    values.l ? row.SetInteger("L", *values.l) : row.SetNull("L");
    values.d ? row.SetDouble("D", *values.d) : row.SetNull("D");
    values.v ? row.SetText("V", *values.v) : row.SetNull("V");
    for (const std::string& text : conditions) {
      TTesselExpression tree;
      tree.ParseFilter(&row.Cursor(), text, false, false);
      const bool expected = tree.Evaluate(false)->GetAsBoolean();
      TTesselExpression flat;
      flat.ParseFilter(&row.Cursor(), text, false, false);
      flat.SetRecordBuffer(row.Cursor().RecordBuffer());
      EXPECT_EQ(flat.EvaluateAsBoolean(), expected) << text;
    }
  }
}


// Regression: ABS of the least integer, MOD by zero and a floating result
// beyond its type escaped as the run time's errors, without an engine code
// ("error 00000" in the shell). ABS follows unary minus; the rest name the
// operator and keep the run time's text.
TEST(ExpressionEvaluationTest, ArithmeticFailuresAreEngineErrorsNamingTheOperator) {
  TRowFixture row;
  row.SetInteger("L", std::numeric_limits<std::int64_t>::min());
  row.SetInteger("I", 0);
  row.SetDouble("D", 1e308);
  ExpectErrors(row, {
      {"ABS(L)", 30122, "Integer overflow in operator 'ABS': the result does not fit in LargeInt"},
      {"ABS(-9223372036854775807 - 1)", 30122,
       "Integer overflow in operator 'ABS': the result does not fit in LargeInt"},
      {"MOD(5, I)", 30125, "Arithmetic error in operator 'MOD': Division by zero"},
      {"5 % 0", 30125, "Arithmetic error in operator 'MOD': Division by zero"},
      {"D * 10", 30125, "Arithmetic error in operator '*': Floating point overflow"},
      {"D + D", 30125, "Arithmetic error in operator '+': Floating point overflow"},
      {"CEILING(D)", 30125, "Arithmetic error in operator 'CEILING': Invalid floating point operation"},
  });
  // One short of the edges, nothing is refused.
  EXPECT_EQ(row.ValueText("ABS(L + 1)"), "9223372036854775807");
  EXPECT_EQ(row.ValueText("MOD(5, I + 3)"), "2");
}

}  // namespace
