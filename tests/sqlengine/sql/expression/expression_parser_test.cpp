// The expression parser: accepted texts with their trees in compact form,
// refused texts with their exact errors.
#include "sqlengine/sql/expression/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlengine/sql/expression/expr_node.h"
#include "sqlengine/sql/expression/expression_parser.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "tests/sqlengine/sql/support/row_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

// The tree of a search condition over no cursor, and the token after it.
std::string ParseCondition(const std::string& text, const TTesselSQLParams* params = nullptr,
                           std::string* rest = nullptr) {
  // With params left null the text must hold no parameters; the one test that uses names such as
  // :par passes its own list.
  TTesselLexer lexer(text, params);
  // NextStatement makes the statement's first token current, which is where Parse starts reading,
  // so it has to come first. The check is an EXPECT because ASSERT macros need a function that
  // returns void.
  EXPECT_TRUE(lexer.NextStatement()) << text;
  // No cursor is set, so the field names in the texts need not exist anywhere; with a cursor an
  // unknown name is refused, as the filter tests of expression evaluation show.
  TTesselExpression expression;
  // An ETesselException raised here passes through to the caller: the tests of accepted texts turn
  // it into a failure, those of refused texts expect it.
  expression.Parse(lexer);
  if (rest != nullptr) {
    TToken token;
    // Parse leaves the first token it did not use as the current one. A token of kind tktNone
    // marks the end of the text and is reported as an empty string.
    lexer.GetCurrentToken(token);
    *rest = token.Kind == TTokenKind::tktNone ? std::string() : token.Text;
  }
  return expression.ToString();
}

// One accepted condition, paired with what the parser must make of it.
struct TTreeCase {
  std::string text;
  // Compared with ToString character by character, so spaces and parentheses count. A sub-query is
  // printed from its tokens, which is why max(v) appears as "max ( v )".
  std::string tree;
};

// The expected trees show how the parser normalises. Nested ANDs join one node, and so do chained
// ORs, but an OR inside an AND keeps its own. Subtraction becomes addition of a negated operand: a
// - b * c gives (a + (-b * c)), the sign going to the first factor. Different spellings share one
// node: % and MOD, << and SHL, POS and POSITION, NOW and SYSDATE. IS NOT TRUE becomes NOT around
// IS TRUE, while IS NOT UNKNOWN becomes IS NOT NULL. A + next to a string literal becomes ||.
const std::vector<TTreeCase> kTrees = {
    {"a = 1 && b = 2", "((a = 1) AND (b = 2))"},
    {"a = 1 AND b = 2 and c <> 'x'", "((a = 1) AND (b = 2) AND (c <> 'x'))"},
    {"a = 1 AND (b = 2 AND (c = 3 AND d = 4))", "((a = 1) AND (b = 2) AND (c = 3) AND (d = 4))"},
    {"a = 1 OR b = 2 OR c = 3", "((a = 1) OR (b = 2) OR (c = 3))"},
    {"(a = 1 OR b = 2) AND c = 3", "(((a = 1) OR (b = 2)) AND (c = 3))"},
    {"x IN (1, 2, 3)", "(x IN (1, 2, 3))"},
    {"x NOT IN (1)", "(x NOT IN (1))"},
    {"x IN (1 2)", "(x IN (1, 2))"},
    // A list of integers written out is kept sorted, duplicates and its
    // null included; a list with any other item keeps its order.
    {"x IN (3, -1, +3, NULL, 0x10)", "(x IN (-1, 3, 3, 16, NULL))"},
    {"x NOT IN (NULL)", "(x NOT IN (NULL))"},
    {"x IN (9223372036854775807, -9223372036854775807)", "(x IN (-9223372036854775807, 9223372036854775807))"},
    {"x IN (3, 007, 1)", "(x IN (3, 7, 1))"},
    {"x IN (3, 'a', 1)", "(x IN (3, 'a', 1))"},
    {"x IN (3, -1 + 2, 1)", "(x IN (3, (-1 + 2), 1))"},
    {"a - b * c > 0", "((a + (-b * c)) > 0)"},
    {"-2 * 3 = x", "((-2 * 3) = x)"},
    {"a * b / c = 1", "(((a * b) / c) = 1)"},
    {"3 < (a + b)", "(3 < (a + b))"},
    // A parenthesis that opens a value is a value, on either side.
    {"(a + b) > 3", "((a + b) > 3)"},
    {"(x + 1) = 2 AND (y) = 'p'", "(((x + 1) = 2) AND (y = 'p'))"},
    {"((x)) * 2 - 1 <= ((y))", "(((x * 2) + -1) <= y)"},
    {"(y) || 'a' = 'pa' OR (y) LIKE 'p%'", "(((y || 'a') = 'pa') OR (y LIKE 'p%'))"},
    {"(x) IS NULL AND (x) IS NOT NULL", "((x IS NULL) AND (x IS NOT NULL))"},
    {"(x) NOT IN (1, 2) AND (x) BETWEEN 1 AND 2", "((x NOT IN (1, 2)) AND (x BETWEEN 1 AND 2))"},
    {"NOT (x + 1) = 2", "NOT ((x + 1) = 2)"},
    {"(select max(v) from t) = x", "((select max ( v ) from t) = x)"},
    {"((x + 1) = 2)", "((x + 1) = 2)"},
    {"((x) = 2) IS NOT TRUE OR ((x) = 3) IS UNKNOWN", "(NOT ((x = 2) IS TRUE) OR ((x = 3) IS NULL))"},
    {"(a = 1) IS NOT UNKNOWN", "((a = 1) IS NOT NULL)"},
    {"(a = 1) IS UNKNOWN", "((a = 1) IS NULL)"},
    {"(a = 1) IS TRUE", "((a = 1) IS TRUE)"},
    {"(a = 1) IS NOT TRUE", "NOT ((a = 1) IS TRUE)"},
    {"(a = 1) IS FALSE", "((a = 1) IS FALSE)"},
    {"(a = 1) IS NOT FALSE", "NOT ((a = 1) IS FALSE)"},
    {"NOT a = 1", "NOT (a = 1)"},
    {"! a = 1", "NOT (a = 1)"},
    {"a IS NULL OR b IS NOT NULL", "((a IS NULL) OR (b IS NOT NULL))"},
    {"active = TRUE", "(active = TRUE)"},
    {"[date] = 1 AND t.[date] = 2 AND `DAY` = 3", "((date = 1) AND (t.date = 2) AND (DAY = 3))"},
    {"x = NULL", "(x = NULL)"},
    {"x BETWEEN 1 AND 2 AND y = 3", "((x BETWEEN 1 AND 2) AND (y = 3))"},
    {"x NOT BETWEEN 'a' AND 'b'", "(x NOT BETWEEN 'a' AND 'b')"},
    {"name LIKE 'A%' OR name NOT LIKE '_b'", "((name LIKE 'A%') OR (name NOT LIKE '_b'))"},
    {"a || 'x' = 'bx'", "((a || 'x') = 'bx')"},
    {"'a' + b = 'ab'", "(('a' || b) = 'ab')"},
    {"a<b AND a>2 AND s<'x' AND a!=b", "((a < b) AND (a > 2) AND (s < 'x') AND (a <> b))"},
    {"n IN (select max(v) from t where n = 'O''Brien')",
     "(n IN (select max ( v ) from t where n = 'O''Brien'))"},
    {"NOT EXISTS (select 1 from t) OR x = (select y from t.[u])",
     "(NOT EXISTS (select 1 from t) OR (x = (select y from t.[u])))"},
    {"count(*) > 1 AND sum(distinct x) = 1 AND count distinct (y) = 2 AND max(a * b) = 3",
     "((COUNT(*) > 1) AND (SUM(DISTINCT x) = 1) AND (COUNT(DISTINCT y) = 2) AND (MAX((a * b)) = 3))"},
    {"CAST(x AS varchar) = CAST(x, VARCHAR) AND CAST(NULL AS INTEGER) IS NULL",
     "((CAST(x AS STRING) = CAST(x AS STRING)) AND (CAST(NULL AS SIGNEDINT32) IS NULL))"},
    {"POSITION('a' IN s) = POS('a', s)", "(POSITION('a', s) = POSITION('a', s))"},
    {"SUBSTRING(s FROM 2 FOR 3) = SUBSTRING(s, 2, 3)", "(SUBSTRING(s, 2, 3) = SUBSTRING(s, 2, 3))"},
    {"smetka = SUBSTRING(trim(smetka),1,4)", "(smetka = SUBSTRING(TRIM(smetka), 1, 4))"},
    {"EXTRACT(YEAR FROM d) = YEAR(d) AND EXTRACT(MONTH, d) = 1", "((YEAR(d) = YEAR(d)) AND (MONTH(d) = 1))"},
    {"10 % 3 = 10 MOD 3 AND MOD(10, 3) = 1", "((MOD(10, 3) = MOD(10, 3)) AND (MOD(10, 3) = 1))"},
    {"a << 2 = a SHL 2 AND a & 1 = a ^ 1 AND a XOR 1 = a | 1",
     "(((a << 2) = (a << 2)) AND ((a & 1) = (a ^ 1)) AND ((a ^ 1) = (a | 1)))"},
    {"RAND < RAND(10)", "(RANDOM() < RANDOM(10))"},
    {"NOW = SYSDATE AND CURRENT_DATE <= CURRENT_TIMESTAMP",
     "((CURRENT_TIMESTAMP = CURRENT_TIMESTAMP) AND (CURRENT_DATE <= CURRENT_TIMESTAMP))"},
    {"TODATE('31.12.2024', 'dd.mm.yyyy') = d", "(TODATE('31.12.2024', 'dd.mm.yyyy') = d)"},
    {"ROUND(x) = ROUND(x, 2) AND HEX(255, 2) = '0xff'", "((ROUND(x) = ROUND(x, 2)) AND (HEX(255, 2) = '0xff'))"},
    {"UPPER(a) = LOWER(b) AND LENGTH(c) = 0", "((UPPER(a) = LOWER(b)) AND (LENGTH(c) = 0))"},
    // A function call is an operand like any other; these were syntax
    // errors unless the call stood in parentheses.
    {"month(d) - 12 = 0", "((MONTH(d) + -12) = 0)"},
    {"year(d) - 2000 = 24", "((YEAR(d) + -2000) = 24)"},
    {"k + year(d) > 1", "((k + YEAR(d)) > 1)"},
    {"hour(ts) + 1 = 2 AND extract(day from d) * 2 = 4", "(((HOUR(ts) + 1) = 2) AND ((DAY(d) * 2) = 4))"},
    {"current_date + n > d", "((CURRENT_DATE + n) > d)"},
    {"todate('01.01.2024', 'dd.mm.yyyy') - 1 < d", "((TODATE('01.01.2024', 'dd.mm.yyyy') + -1) < d)"},
    // ISNULL opens a predicate as its operand, and stands alone as a test.
    {"ISNULL(p, 0) = 10", "(ISNULL(p, 0) = 10)"},
    {"ISNULL(p, 0) IN (1, 2) OR ISNULL(p, 0) BETWEEN 1 AND 2",
     "((ISNULL(p, 0) IN (1, 2)) OR (ISNULL(p, 0) BETWEEN 1 AND 2))"},
    {"ISNULL(p, 0) + 1 = 10", "((ISNULL(p, 0) + 1) = 10)"},
    {"ISNULL(p) AND a = 1", "(ISNULL(p) AND (a = 1))"},
    {"NOT NOT a = 1", "NOT NOT (a = 1)"},
    {"NOT ! NOT a = 1 OR NOT NOT EXISTS (select 1 from t)", "(NOT NOT NOT (a = 1) OR NOT NOT EXISTS (select 1 from t))"},
};

TEST(ExpressionParserTest, BuildsTheTreesOfAcceptedConditions) {
  for (const TTreeCase& c : kTrees) {
    // The try stands inside the loop so that a text refused by mistake is reported with its error
    // and the remaining cases still run.
    try {
      EXPECT_EQ(ParseCondition(c.text), c.tree) << c.text;
    } catch (const ETesselException& error) {
      ADD_FAILURE() << c.text << ": " << error.what();
    }
  }
}

// Tokens left after a complete condition are no error for Parse. That lets a clause such as GROUP
// BY follow, and it leaves the check for stray tokens to the caller.
TEST(ExpressionParserTest, StopsAtTheFirstTokenItDoesNotUse) {
  std::string rest;
  // ISNULL with two arguments is accepted here as a whole condition, although nothing compares its
  // value.
  EXPECT_EQ(ParseCondition("ISNULL(a, 0) 5", nullptr, &rest), "ISNULL(a, 0)");
  EXPECT_EQ(rest, "5");
  EXPECT_EQ(ParseCondition("a = 1 group by a", nullptr, &rest), "(a = 1)");
  EXPECT_EQ(rest, "group");
}

TEST(ExpressionParserTest, ParametersBecomeConstantsOfTheirValue) {
  // Each parameter is filled in before the next AddParam, so no reference is used after the list
  // has grown.
  TTesselSQLParams params;
  TTesselSQLParam& par = params.AddParam();
  par.SetName("par");
  par.SetAsString("A1");
  TTesselSQLParam& group = params.AddParam();
  // The name is also an SQL keyword; after the colon it must still be read as a parameter name.
  group.SetName("group");
  group.SetAsInteger(7);
  TTesselSQLParam& flag = params.AddParam();
  flag.SetName("flag");
  flag.SetAsBoolean(true);
  TTesselSQLParam& none = params.AddParam();
  none.SetName("none");
  // A parameter cleared to a type holds a null of that type; the tree prints it as plain NULL,
  // without the type.
  none.Clear(TTesselDataType::bdtVarchar);
  // The value's type decides how the constant is printed: the string in quotes, the integer
  // without.
  EXPECT_EQ(ParseCondition("trim(shif)=:par and pgroup=:group", &params), "((TRIM(shif) = 'A1') AND (pgroup = 7))");
  // A Boolean constant is a condition by itself, whereas a bare field such as a is refused with
  // 30066.
  EXPECT_EQ(ParseCondition(":flag", &params), "TRUE");
  EXPECT_EQ(ParseCondition("a = :none", &params), "(a = NULL)");
}

// ParseValue reads a single value, as in a select list, and like Parse it stops at the first token
// it cannot use, here the word before the column alias.
TEST(ExpressionParserTest, ParsesOneValueExpression) {
  TTesselLexer lexer("sum(ob_pvalue) as val from dbf", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  TTesselExpression expression;
  expression.ParseValue(lexer);
  EXPECT_EQ(expression.ToString(), "SUM(ob_pvalue)");
  EXPECT_TRUE(expression.HasAggregate());
  TToken token;
  lexer.GetCurrentToken(token);
  EXPECT_EQ(token.Text, "as");
}

TEST(ExpressionParserTest, TellsWhatKindOfRootAValueHas) {
  // The expression is an output argument because ASSERT_TRUE needs a function returning void. A
  // failed ASSERT leaves only the lambda, not the test around it.
  auto parse_value = [](const std::string& text, TTesselExpression& expression) {
    // This lexer is gone when the lambda returns, while the expression is queried afterwards, so
    // the tree must not depend on it.
    TTesselLexer lexer(text, nullptr);
    ASSERT_TRUE(lexer.NextStatement());
    expression.ParseValue(lexer);
  };
  TTesselExpression field;
  parse_value("t.[smetka]", field);
  EXPECT_TRUE(field.IsField());
  std::string table_name;
  std::string field_name;
  // The table and the field come back separately, with the brackets removed: t.[smetka] gives "t"
  // and "smetka".
  field.GetFieldNames(table_name, field_name);
  EXPECT_EQ(table_name, "t");
  EXPECT_EQ(field_name, "smetka");
  TTesselExpression constant;
  parse_value("'abc'", constant);
  EXPECT_TRUE(constant.IsConst());
  EXPECT_FALSE(constant.IsField());
  // Asking a node of another kind for its field names raises an error instead of returning empty
  // names, so callers should test IsField first.
  EXPECT_TESSEL_ERROR(constant.GetFieldNames(table_name, field_name), 30198, "Node is not field");
  TTesselExpression count;
  parse_value("count(*)", count);
  EXPECT_TRUE(count.IsCountStar());
  EXPECT_TRUE(count.HasCountStar());
  // An expression that was never parsed raises an error when evaluated as a Boolean. That differs
  // from a parsed filter whose result is null, which counts as false.
  TTesselExpression empty;
  EXPECT_TESSEL_ERROR(empty.EvaluateAsBoolean(), 30110, "Value is Null");
}

struct TRefusedCase {
  std::string text;
  // The code tells apart checks with the same wording: a missing ')' is 30068 after a condition,
  // 30071 after a value and 30073 after count(*. Matching the message alone would not show which
  // check had fired.
  std::int32_t code;
  // Columns count from one. In "(a = 1 b) = 2" the unexpected b is the eighth character, hence
  // column 8.
  std::string message;
};

// Where the error points depends on how far the parser was committed. A text that forms no
// predicate at all, such as "x IN ()", is blamed on its first token with 30066. Once a function or
// a parenthesis has been recognised, the offending token is usually named; "sum(x = 1" instead
// points at the opening parenthesis in column 4. The CAST type errors and the bad BLOB value carry
// no position. An unquoted date is refused as a field name, although [date] is accepted among the
// trees above.
const std::vector<TRefusedCase> kRefused = {
    {"a", 30066, "Boolean expression expected, but 'a' found at line 1, column 1"},
    {"date = 1", 30066, "Boolean expression expected, but 'date' found at line 1, column 1"},
    {"x IN ()", 30066, "Boolean expression expected, but 'x' found at line 1, column 1"},
    // Regression: any token used to be taken as the closing parenthesis, so
    // the rest of the condition was misread without an error.
    {"(a = 1 b) = 2", 30068, "Token ')' expected, but 'b' found at line 1, column 8"},
    {"(a = 1) IS MAYBE", 30067, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 12"},
    {"a = (1 + 2 3)", 30071, "Token ')' expected, but '3' found at line 1, column 12"},
    {"count(* 1) = 1", 30073, "Token ')' expected, but '1' found at line 1, column 9"},
    {"sum x = 1", 30074, "Token '(' expected, but 'x' found at line 1, column 5"},
    {"sum() = 1", 30102, "Argument expected for function 'SUM' at line 1, column 5"},
    {"sum(x = 1", 30059, "Missing symbol ')' at line 1, column 4"},
    {"CAST(x AS BLOB) = 1", 30077, "Cannot convert an expression to specified type: 'BLOB'"},
    {"CAST(x AS NOSUCHTYPE) = 1", 30077, "Cannot convert an expression to specified type: 'Unknown'"},
    {"CAST(x AS VARCHAR(20)) = 1", 30076, "Token ')' expected, but '(' found at line 1, column 18"},
    {"TRIM() = 'a'", 30092, "String argument expected for function 'TRIM', but '=' found at line 1, column 8"},
    {"SUBSTRING(s 1) = 'a'", 30100, "Token ',' or 'from' expected, but '1' found at line 1, column 13"},
    {"SUBSTRING(s, 1 2) = 'a'", 30103, "Token ')' or ',' or 'FOR' expected, but '2' found at line 1, column 16"},
    {"POSITION('a' s) = 1", 30080, "Token ',' or 'IN' expected, but 's' found at line 1, column 14"},
    {"ISNULL a", 11597, "'(' symbol expected, but 'a' found at line 1, column 8"},
    {"ISNULL(a, 0 1)", 11599, "Missing symbol ')' at line 1, column 13"},
    {"ABS(1 2) = 1", 11644, "')' symbol expected, but '2' found at line 1, column 7"},
    {"MOD(1) = 1", 11641, "Token ',' expected, but ')' found at line 1, column 6"},
    {"EXTRACT YEAR", 11601, "Token '(' expected, but 'YEAR' found at line 1, column 9"},
    {"TOBLOB(x) IS NULL", 11346,
     "Const BLOB value as quoted string expected, but 'x' found at line 1, column 8"},
    {"TOBLOB('zz', HEX) IS NULL", 11344, "Error - cannot convert BLOB value \"zz\", format = 1"},
    {"TOSTRING(d, 5) = 'x'", 30096, "Const DateFormat string expected, but '5' found at line 1, column 13"},
    {"POSITION 'a' = 1", 30078, "Token '(' expected, but 'a' found at line 1, column 10"},
    {"POSITION(, s) = 1", 30079, "Argument expected for function 'POS' at line 1, column 10"},
    {"POSITION('a' IN ) = 1", 30081, "Argument expected for function 'POS' at line 1, column 17"},
    {"POSITION('a' IN s t) = 1", 30082, "Token ')' expected, but 't' found at line 1, column 19"},
    {"LENGTH 1", 30083, "Token '(' expected, but '1' found at line 1, column 8"},
    {"LENGTH() = 1", 30085, "Argument expected for function 'LENGTH' at line 1, column 8"},
    {"LENGTH(V W) = 1", 30084, "Token ')' expected, but 'W' found at line 1, column 10"},
    {"UPPER V = 'a'", 30090, "Token '(' expected, but 'V' found at line 1, column 7"},
    {"UPPER(V W) = 'a'", 30091, "Token ')' expected, but 'W' found at line 1, column 9"},
    {"TOSTRING DT", 30093, "Token '(' expected, but 'DT' found at line 1, column 10"},
    {"TOSTRING(, 'x') = 'a'", 30094, "Argument expected for function 'unknown' at line 1, column 10"},
    {"TOSTRING(DT 'x') = 'a'", 30095, "Token ',' expected, but 'x' found at line 1, column 13"},
    {"TOSTRING(DT, 'x' 1) = 'a'", 30097, "Token ')' expected, but '1' found at line 1, column 18"},
    {"SUBSTRING V", 30098, "Token '(' expected, but 'V' found at line 1, column 11"},
    {"SUBSTRING(, 1) = 'a'", 30099, "Argument expected for function 'unknown' at line 1, column 11"},
    {"SUBSTRING(V, ) = 'a'", 30101, "Argument expected for function 'unknown' at line 1, column 14"},
    {"SUBSTRING(V, 1, 2 3) = 'a'", 30104, "Token ')' expected, but '3' found at line 1, column 19"},
    {"TODATE 'x'", 30105, "Token '(' expected, but 'x' found at line 1, column 8"},
    {"TODATE(, 'x') = DT", 30107, "Argument expected for function 'ToDate' at line 1, column 8"},
    {"TODATE('x' 'y') = DT", 30108, "Token ',' expected, but 'y' found at line 1, column 12"},
    {"TODATE('x', 1) = DT", 30109, "Const DateFormat string expected, but '1' found at line 1, column 13"},
    {"TODATE('x', 'y' 1) = DT", 30106, "Token ')' expected, but '1' found at line 1, column 17"},
    {"TOBLOB 'x'", 11345, "Token '(' expected, but 'x' found at line 1, column 8"},
    {"TOBLOB('41', X) IS NULL", 11347, "BLOB value format expected, but 'X' found at line 1, column 14"},
    {"TOBLOB('41' 1) IS NULL", 11348, "Token ')' expected, but '1' found at line 1, column 13"},
    {"ISNULL() = 1", 11598, "Argument expected for function 'ISNULL' at line 1, column 8"},
    {"EXTRACT(YEAR DT) = 1", 11602, "FROM or ',' expected, but 'DT' found at line 1, column 14"},
    {"YEAR DT = 1", 11603, "Token '(' expected, but 'DT' found at line 1, column 6"},
    {"YEAR() = 1", 11604, "Argument expected for function 'unknown' at line 1, column 6"},
    {"YEAR(DT 1) = 1", 11605, "Token ')' expected, but '1' found at line 1, column 9"},
    {"ABS 1 = 1", 11639, "'(' symbol expected, but '1' found at line 1, column 5"},
    {"ABS() = 1", 11640, "Argument expected for function 'unknown' at line 1, column 5"},
    {"MOD(1, ) = 1", 11642, "Argument expected for function 'unknown' at line 1, column 8"},
    {"ROUND(1, ) = 1", 11643, "Argument expected for function 'unknown' at line 1, column 10"},
};

TEST(ExpressionParserTest, RefusesBadConditionsWithExactErrors) {
  for (const TRefusedCase& c : kRefused) {
    // The trace adds the condition's text to any failure below, since the code and message alone
    // may not identify the case.
    SCOPED_TRACE(c.text);
    EXPECT_TESSEL_ERROR(ParseCondition(c.text), c.code, c.message);
  }
}

TEST(ExpressionParserTest, ReportsAnEndWithoutTokens) {
  TTesselLexer lexer("where x", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  TToken token;
  // The current token is "where" at this point. The first call moves to "x" and the second moves
  // past it, so the parser starts with nothing left to read.
  lexer.GetNextToken(token);
  lexer.GetNextToken(token);
  TTesselExpression expression;
  // With no token to point at, the error gives the position of the last one: x stands in column 7.
  EXPECT_TESSEL_ERROR(expression.Parse(lexer), 30118, "Unexpected end of SQL command found at line 1, column 7");
  // The same lexer is still at its end after the failed Parse, so the position is unchanged; only
  // the code differs between the two entry points.
  EXPECT_TESSEL_ERROR(expression.ParseValue(lexer), 30136, "Unexpected end of SQL command found at line 1, column 7");
  // A text holding only a comment contains no statement, which is a different error from running
  // out of tokens within one.
  EXPECT_TESSEL_ERROR(expression.ParseFilter(nullptr, "  -- nothing\n", false, false), 30119, "Blank SQL command");
}

// ---- Nesting and length ------------------------------------------------------------

std::string Repeat(std::string_view piece, int count) {
  // A count of zero or less gives an empty string.
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// The tree of one value expression over no cursor.
std::string ParseValueTree(const std::string& text) {
  TTesselLexer lexer(text, nullptr);
  EXPECT_TRUE(lexer.NextStatement());
  TTesselExpression expression;
  // Tokens after the value go unnoticed here, so a text that is only partly read still returns the
  // tree of the part that was.
  expression.ParseValue(lexer);
  return expression.ToString();
}

// Deep enough that doubling the work per level would mean about 2^200 readings, yet it must stay
// below the parser's nesting limit, or these cases would raise 30069 instead.
constexpr int kDeep = 200;

// Regression: every alternative around a parenthesised operand read it
// again, so the time doubled with each level of parentheses; none of these
// finished.
TEST(ExpressionParserTest, DeepParenthesesReadAsOneLevelDoes) {
  // Parentheses around a single value leave no trace in the tree.
  EXPECT_EQ(ParseValueTree(Repeat("(", kDeep) + "'a'" + Repeat(")", kDeep)), "'a'");
  std::string concatenated = "a";
  std::string concatenated_tree = "a";
  std::string summed = "1";
  std::string summed_tree = "1";
  // Each pass wraps the text and its expected tree by one more level, so both grow in step.
  for (int level = 0; level < kDeep; ++level) {
    concatenated = "(" + concatenated + " || 'x')";
    concatenated_tree = "(" + concatenated_tree + " || 'x')";
    // The || in the chain turns its + into concatenation as well: "(1) + 2 || 'y'" becomes (1 || 2
    // || 'y'). At the next level that result is a parenthesised operand and keeps its own node
    // instead of joining the outer chain.
    summed = "(" + summed + ") + 2 || 'y'";
    summed_tree = "(" + summed_tree + " || 2 || 'y')";
  }
  EXPECT_EQ(ParseValueTree(concatenated), concatenated_tree);
  EXPECT_EQ(ParseValueTree(summed), summed_tree);
  // An opening parenthesis may start a value or a condition, so this text puts that choice before
  // the parser at every level.
  EXPECT_EQ(ParseCondition(Repeat("(", kDeep) + "a = 1" + Repeat(")", kDeep)), "(a = 1)");
}

TEST(ExpressionParserTest, DeepParenthesesFailAsOneLevelDoes) {
  // The outcome for one level serves as the reference, so the test fixes no particular tree for
  // the incomplete sum, only that depth does not change it.
  const std::string one = ParseValueTree("(1 +)");
  EXPECT_EQ(ParseValueTree(Repeat("(", kDeep) + "1 +" + Repeat(")", kDeep)), one);
  EXPECT_TESSEL_ERROR(ParseCondition("x = " + Repeat("(", kDeep) + "1 +" + Repeat(")", kDeep)), 30066,
                      "Boolean expression expected, but 'x' found at line 1, column 1");
  // "x = " takes four columns and the parentheses the next kDeep; then come 1, a space and 2,
  // which puts the 2 in column kDeep + 7.
  EXPECT_TESSEL_ERROR(ParseCondition("x = " + Repeat("(", kDeep) + "1 2" + Repeat(")", kDeep)), 30071,
                      "Token ')' expected, but '2' found at line 1, column " + std::to_string(kDeep + 7));
}

// Regression: thousands of nested parentheses or calls ran the parser out
// of stack and killed the process.
TEST(ExpressionParserTest, RefusesNestingBeyondTheLimit) {
  constexpr int kHuge = 20000;
  // Plain parentheses, a numeric function, a string function and ISNULL each have to count towards
  // the limit; a kind of call that did not would still exhaust the stack.
  const std::vector<std::string> values = {
      Repeat("(", 6000) + "1" + Repeat(")", 6000),
      Repeat("ABS(", kHuge) + "1" + Repeat(")", kHuge),
      Repeat("UPPER(", kHuge) + "'a'" + Repeat(")", kHuge),
      Repeat("ISNULL(", kHuge) + "1" + Repeat(")", kHuge),
  };
  for (const std::string& text : values) {
    // Only the start of the text goes into the trace, as the whole runs to many thousands of
    // characters.
    SCOPED_TRACE(text.substr(0, 10));
    // The column depends on the length of the repeated piece, so the error is caught by hand and
    // only the fixed part of its message is compared.
    try {
      ParseValueTree(text);
      ADD_FAILURE() << "no error raised";
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), 30069);
      // Calling rfind with position 0 can match only at the start, so a result of 0 means the
      // message begins with this text.
      EXPECT_EQ(MessageText(error).rfind("Expression nested too deeply at line 1, column ", 0), 0u) << error.what();
    }
  }
  // Here each parenthesis takes one column, so the first one beyond the limit stands in column
  // kMaxNesting + 1.
  EXPECT_TESSEL_ERROR(ParseCondition(Repeat("(", 6000) + "a = 1" + Repeat(")", 6000)), 30069,
                      "Expression nested too deeply at line 1, column " +
                          std::to_string(TTesselExpressionParser::kMaxNesting + 1));
}

// A chain of multiplicative operators deepens the tree by one level per
// operator: both sides of the limit.
TEST(ExpressionParserTest, LimitsAChainOfMultiplicativeOperators) {
  constexpr int kLimit = TTesselExpressionParser::kMaxNesting;
  TRowFixture row;
  // This chain has kLimit operands and one operator fewer, the longest that is accepted. It is
  // evaluated and not just parsed, so a tree of the full depth also has to be computed.
  EXPECT_EQ(row.ValueText("1" + Repeat(" * 1", kLimit - 1)), "1");
  // Without spaces the nth operator stands in column 2n, so the operator that goes over the limit,
  // number kLimit, is reported at column 2 * kLimit.
  const std::string over = "1" + Repeat("*1", kLimit);
  EXPECT_TESSEL_ERROR(ParseValueTree(over), 30069,
                      "Expression nested too deeply at line 1, column " + std::to_string(2 * kLimit));
}

// Lists are one node of any length: parsed, evaluated and freed without one
// level of stack per item.
TEST(ExpressionParserTest, ReadsLongListsIntoOneNode) {
  // Far above the nesting limit, which the 6000 parentheses of an earlier test already exceed, so
  // a list that cost one level per item would be refused.
  constexpr int kItems = 60000;
  TRowFixture row;
  // The row holds the last value of the lists, so of all the OR terms only the final one is true
  // and a left-to-right evaluation cannot stop early.
  row.SetInteger("I", kItems - 1);
  // Item 0 is written into each starting text, which is why the loop begins at 1.
  std::string ors = "I = 0";
  std::string ands = "I >= 0";
  std::string in = "I IN (0";
  std::string sum = "0";
  for (int item = 1; item < kItems; ++item) {
    ors += " OR I = " + std::to_string(item);
    // The excluded values start at kItems + 1, above the row's value, so every AND term is true
    // and none of them ends the evaluation early.
    ands += " AND I <> " + std::to_string(item + kItems);
    in += ", " + std::to_string(item);
    sum += " + 1";
  }
  in += ")";
  EXPECT_EQ(row.Condition(ors), "TRUE");
  EXPECT_EQ(row.Condition(ands), "TRUE");
  EXPECT_EQ(row.Condition(in), "TRUE");
  // Zero plus kItems - 1 ones.
  EXPECT_EQ(row.ValueText(sum), std::to_string(kItems - 1));

  TTesselExpression expression;
  // Condition returns only the result, so the text is parsed again to look at the shape of its
  // tree.
  expression.ParseFilter(&row.Cursor(), ors, false, false);
  // An ASSERT, because the lines below dereference the root.
  ASSERT_NE(expression.Root(), nullptr);
  EXPECT_EQ(expression.Root()->Operator(), tessel_op::kOr);
  // One child per comparison, the starting "I = 0" included: the chain is a single flat OR, not a
  // nest of pairs.
  EXPECT_EQ(expression.Root()->ChildCount(), kItems);
}

}  // namespace
