// The DBF expression parser over a small table: one table of expressions
// with their results or errors, then the single-field results, result
// lengths, folding and the lifetime of field variables.
#include "dbf/expr/dbf_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text_format.h"
#include "tests/dbf/support/fake_field_source.h"

namespace {

using ET = TExpressionType;

// The parsers get a pointer to source_, which as a member outlives the parsers that the tests
// create as locals. record_ is the common sample; a test that needs other values copies it or
// takes a new record, so the sample stays as set up here.
class DbfParserTest : public ::testing::Test {
 protected:
  DbfParserTest() {
    source_.AddField("NAME", ET::etString, 10);
    source_.AddField("CODE", ET::etString, 5);
    source_.AddField("AMOUNT", ET::etFloat);
    source_.AddField("QTY", ET::etInteger);
    source_.AddField("BIG", ET::etLargeInt);
    source_.AddField("FLAG", ET::etBoolean);
    source_.AddField("DAY", ET::etDateTime);
    source_.AddField("NOTES", ET::etUnknown, 10);
    source_.AddField("STR", ET::etString, 3);  // a field named like a function
    record_ = source_.NewRecord();
    source_.SetText(record_, "NAME", "Smith");
    source_.SetText(record_, "CODE", "ab");
    source_.SetFloat(record_, "AMOUNT", 12.25);
    source_.SetInteger(record_, "QTY", 42);
    // The value needs more than 32 bits: cut to an int32_t it would read 705032704, so a lost
    // upper half shows in the results.
    source_.SetLargeInt(record_, "BIG", 5000000000LL);
    source_.SetBoolean(record_, "FLAG", true);
    source_.SetFloat(record_, "DAY", EncodeDate(2024, 3, 5));
    source_.SetText(record_, "STR", "xyz");
  }

  // The result as "<type letter>:<value>", or "error:<message>".
  std::string Run(const std::string& expression, const std::vector<uint8_t>& record) {
    // Each call has its own parser, so no case depends on the one before. Only the parse is inside
    // the try: an exception while evaluating is not turned into an "error:" text but fails the
    // test.
    TDbfParser parser(&source_);
    try {
      parser.ParseExpression(expression);
    } catch (const std::exception& e) {
      return std::string("error:") + e.what();
    }
    const char* result = parser.ExtractFromBuffer(record.data());
    switch (parser.GetResultType()) {
      case ET::etBoolean: return std::string("B:") + (result[0] != 0 ? "T" : "F");
      case ET::etInteger: {
        int32_t v;
        std::memcpy(&v, result, sizeof v);
        return "I:" + std::to_string(v);
      }
      case ET::etLargeInt: {
        int64_t v;
        std::memcpy(&v, result, sizeof v);
        return "L:" + std::to_string(v);
      }
      case ET::etFloat:
      case ET::etDateTime: {
        double v;
        std::memcpy(&v, result, sizeof v);
        return std::string(parser.GetResultType() == ET::etFloat ? "F:" : "D:") + FloatToStr(v, '.');
      }
      case ET::etString:
        // A computed text ends in a null character, but a single field points into the record,
        // where other field bytes may follow at once; there the length must come from ResultLen.
        // For NAME that is 10 bytes, padding included.
        return parser.IsExpression() ? "S:" + std::string(result)
                                     : "S:" + std::string(result, static_cast<size_t>(parser.ResultLen()));
      default: return "?";
    }
  }
  std::string Run(const std::string& expression) { return Run(expression, record_); }

  TFakeFieldSource source_;
  std::vector<uint8_t> record_;
};

struct TCase {
  const char* expression;
  std::string expected;
};

// The grouping cases use values that another grouping would change. QTY = 42 OR QTY = 1 AND QTY =
// 2 is true because AND binds tighter: true OR (false AND false); read from left to right it would
// be false. NOT takes in the whole comparison, so NOT QTY = 1 is true.
TEST_F(DbfParserTest, ExpressionsGiveTheirResultsOrErrors) {
  // Ten times 10 bytes for NAME and 5 for CODE make the 105 in the message; the limit is on the
  // length of the result, not of the expression.
  const std::string kTooLong = "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+CODE";
  // Integer sums stay in 32 bits until a float joins them. In QTY + 2147483647 + AMOUNT, 42 +
  // 2147483647 wraps to -2147483607, and 12.25 more gives -2147483594.75; with the right-hand pair
  // in brackets the float comes first and nothing wraps. $FFFFFFFF is read as -1, hence 41 when
  // added to 42. When the width is short, STR keeps the first characters of a float (12.25 in 3
  // gives "12.") but the last of an integer (42 in 1 gives "2"). SUBSTR gives no text when its
  // range leaves the 10 bytes of NAME.
  const TCase cases[] = {
      // Every compile message.
      {"(NAME", "error:Unbalanced brackets"},
      {"UPPER(NAME))", "error:Unbalanced brackets"},
      {")NAME(", "error:Unbalanced brackets"},
      {"UPPER()", "error:Empty brackets ()"},
      {"NAME CODE", "error:Missing operator between 'name' and 'code'"},
      {"(NAME)(CODE)", "error:Missing operator between )("},
      {"(NAME) CODE", "error:Missing operator between ) and constant/variable"},
      {"NAME (CODE)", "error:Missing operator between constant/variable and ("},
      {"QTY 1", "error:Missing operator between 'qty' and '1'"},
      {"NAME + 1", "error:Argument type mismatch"},
      {"DAY = DAY", "error:Argument type mismatch"},
      {"FLAG = FLAG", "error:Argument type mismatch"},
      {"SUBSTR(NAME, 1)", "error:Function or operand has too few arguments"},
      {"AND", "error:Function or operand has too few arguments"},
      {"NAME +", "error:Function or operand has too few arguments"},
      {"UPPER(NAME, CODE)", "error:Function or operand has too many arguments"},
      {"STR(AMOUNT, 1, 2, 3, 4, 5, 6)", "error:Function or operand has too many arguments"},
      {",", "error:Operand/function missing"},
      {"UPPER(NAME,)", "error:Operand/function missing"},
      {"NAME UPPER(CODE)", "error:Operand/function missing"},
      {"NOPE", "error:Index based on unknown field \"NOPE\"."},
      {"UPPER(nope)", "error:Index based on unknown field \"nope\"."},
      // Operators the expressions lack once read as unknown fields.
      {"NAME - CODE", "error:Unknown operator \"-\"."},
      {"NAME <> CODE", "error:Unknown operator \"<>\"."},
      {"DTOC(DAY)", "error:Index based on unknown field \"DTOC\"."},
      {"NOTES", "error:Field \"NOTES\" is an invalid field type to base index on."},
      {"UPPER(NOTES)", "error:Field \"NOTES\" is an invalid field type to base index on."},
      {"1e5 + QTY", "error:'1e5' is not a valid integer value"},
      {"99999999999 + QTY", "error:'99999999999' is not a valid integer value"},
      {kTooLong.c_str(),
       "error:Index result for \"" + kTooLong + "\" too long, >100 characters (105)."},
      // Precedence and grouping.
      {"QTY + 1 = 43", "B:T"},
      {"QTY = 42 OR QTY = 1 AND QTY = 2", "B:T"},
      {"QTY = 1 AND QTY = 2 OR QTY = 42", "B:T"},
      {"NOT QTY = 1", "B:T"},
      {"NOT QTY = 42 OR FLAG", "B:T"},
      {"QTY = 42 AND NOT FLAG", "B:F"},
      {"QTY + 2147483647 + AMOUNT", "F:-2147483594.75"},
      {"(QTY + 2147483647) + AMOUNT", "F:-2147483594.75"},
      {"QTY + (2147483647 + AMOUNT)", "F:2147483701.25"},
      {"((QTY + 1))", "I:43"},
      // Runs of NOT in operand position.
      {"NOT FLAG", "B:F"},
      {"NOT NOT FLAG", "B:T"},
      {"NOT NOT NOT FLAG", "B:F"},
      {"NOT NOT NOT NOT FLAG", "B:T"},
      {"QTY = 42 AND NOT NOT FLAG", "B:T"},
      {"(NOT NOT FLAG)", "B:T"},
      // A "+" in operand position stays the operator; the last overload
      // tried (text + text) reports the mismatch.
      {"+ QTY", "error:Argument type mismatch"},
      // Names without regard to case.
      {"upper(name)", "S:SMITH     "},
      {"Qty + 1", "I:43"},
      {"qty", "I:42"},
      // Arithmetic of every signature.
      {"AMOUNT + AMOUNT", "F:24.5"},
      {"AMOUNT + QTY", "F:54.25"},
      {"AMOUNT + BIG", "F:5000000012.25"},
      {"QTY + QTY", "I:84"},
      {"QTY + AMOUNT", "F:54.25"},
      {"QTY + BIG", "L:5000000042"},
      {"BIG + BIG", "L:10000000000"},
      {"BIG + AMOUNT", "F:5000000012.25"},
      {"BIG + QTY", "L:5000000042"},
      {"1.5 + AMOUNT", "F:13.75"},
      {".5 + AMOUNT", "F:12.75"},
      {"1.5e2 + AMOUNT", "F:162.25"},
      {"$1F + QTY", "I:73"},
      {"$FFFFFFFF + QTY", "I:41"},
      {"NAME + CODE", "S:Smith     ab   "},
      {"'<' + NAME + \">\"", "S:<Smith     >"},
      {"'it''s'", "error:Missing operator between ''it'' and ''s''"},
      // Comparisons.
      {"NAME = 'smith'", "B:T"},
      {"NAME = ' SMITH '", "B:T"},
      {"NAME < 'Z'", "B:T"},
      {"NAME > 'Z'", "B:F"},
      {"CODE >= 'AB'", "B:T"},
      {"CODE <= 'AA'", "B:F"},
      {"AMOUNT > QTY", "B:F"},
      {"AMOUNT < 13", "B:T"},
      {"AMOUNT = 12.25", "B:T"},
      {"QTY >= 42", "B:T"},
      {"QTY <= 41", "B:F"},
      {"QTY < AMOUNT", "B:F"},
      {"BIG > AMOUNT", "B:T"},
      {"BIG = BIG", "B:T"},
      {"BIG > QTY", "B:T"},
      {"AMOUNT < BIG", "B:T"},
      {"QTY = BIG", "B:F"},
      {"FLAG AND FLAG", "B:T"},
      {"FLAG OR NOT FLAG", "B:T"},
      // STR of a float.
      {"STR(AMOUNT, 8, 2)", "S:   12.25"},
      {"STR(AMOUNT, 3, 2)", "S:12."},
      {"STR(AMOUNT, 5)", "S:   12"},
      {"STR(AMOUNT + 0.5, 0)", "S:"},
      {"STR(AMOUNT, 8, 2) + NAME", "S:   12.25Smith     "},
      // STR of an integer.
      {"STR(QTY)", "S:42"},
      {"STR(QTY, 5)", "S:00042"},
      {"STR(QTY, 1)", "S:2"},
      {"STR(QTY, 5, 2)", "S:00042.00"},
      {"STR(QTY, 0)", "S:"},
      {"STR(QTY, $FFFFFFFF)", "S:"},
      {"STR(BIG)", "error:Argument type mismatch"},
      // DTOS.
      {"DTOS(DAY)", "S:20240305"},
      {"DTOS(DAY) + NAME", "S:20240305Smith     "},
      // SUBSTR.
      {"SUBSTR(NAME, 2, 3)", "S:mit"},
      {"SUBSTR(NAME, 1, 0)", "S:"},
      {"SUBSTR(NAME, 10, 1)", "S: "},
      {"SUBSTR(NAME, 10, 2)", "S:"},
      {"SUBSTR(NAME, 0, 2)", "S:"},
      {"SUBSTR(NAME, 1, $FFFFFFFF)", "S:"},
      {"SUBSTR(NAME, 2147483647, 2147483647)", "S:"},
      // Case.
      {"UPPER(CODE)", "S:AB   "},
      {"UPPERCASE(NAME + CODE)", "S:SMITH     AB   "},
      {"LOWER(NAME)", "S:smith     "},
      {"LOWERCASE('MiX')", "S:mix"},
      // A field named like a function.
      {"STR", "S:xyz"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Run(c.expression), c.expected) << c.expression;
  }
}

TEST_F(DbfParserTest, IntegerResultsAndNegativeValues) {
  std::vector<uint8_t> record = record_;
  source_.SetInteger(record, "QTY", -42);
  source_.SetLargeInt(record, "BIG", INT64_MAX);
  // The sign counts as one of the characters in the width: -42 in 5 gives -0042, in 2 the sign and
  // the last digit, in 1 the sign alone. Decimals come on top of the width, so 5 and 1 give seven
  // characters.
  const TCase cases[] = {
      {"STR(QTY)", "S:-42"},
      {"STR(QTY, 5)", "S:-0042"},
      {"STR(QTY, 2)", "S:-2"},
      {"STR(QTY, 1)", "S:-"},
      {"STR(QTY, 5, 1)", "S:-0042.0"},
      // 64-bit sums wrap.
      {"BIG + QTY", "L:9223372036854775765"},
      {"BIG + BIG", "L:-2"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Run(c.expression, record), c.expected) << c.expression;
  }
  // INT32_MIN has no positive counterpart in 32 bits, so STR cannot get its digits by a plain
  // 32-bit negation. Doubled, it is -4294967296, whose low 32 bits are 0.
  source_.SetInteger(record, "QTY", INT32_MIN);
  EXPECT_EQ(Run("STR(QTY)", record), "S:-2147483648");
  EXPECT_EQ(Run("QTY + QTY", record), "I:0");
}

TEST_F(DbfParserTest, FieldsWithoutValueReadAsZero) {
  const std::vector<uint8_t> blank = source_.NewRecord();
  EXPECT_EQ(Run("AMOUNT", blank), "F:0");
  EXPECT_EQ(Run("QTY + 1", blank), "I:1");
  EXPECT_EQ(Run("BIG", blank), "L:0");
  EXPECT_EQ(Run("FLAG", blank), "B:F");
  // Day 0 of the date-time scale.
  EXPECT_EQ(Run("DTOS(DAY)", blank), "S:18991230");
}

TEST_F(DbfParserTest, StrOfALongFloatKeepsItsFirst18Characters) {
  // At 1e21 neighbouring doubles lie 131072 apart, so the 12.25 vanishes in the sum; the expected
  // text therefore comes from the same sum through the formatter, not from digits typed by hand.
  const std::string full = FloatToStrF(1e21 + 12.25, TFloatFormat::kFixed, 18, 0);
  ASSERT_GT(full.size(), 18u);
  // The constant is written out with ".0" because a plain run of digits is read as an integer, and
  // so is the form 1e5, as the error for 1e5 + QTY shows.
  EXPECT_EQ(Run("STR(AMOUNT + 1000000000000000000000.0)"), "S:" + full.substr(0, 18));
}

TEST_F(DbfParserTest, SingleFieldResultsComeFromTheRecord) {
  TDbfParser parser(&source_);
  parser.ParseExpression("NAME");
  EXPECT_FALSE(parser.IsExpression());
  EXPECT_EQ(parser.GetResultType(), ET::etString);
  EXPECT_EQ(parser.ResultLen(), 10);
  const char* result = parser.ExtractFromBuffer(record_.data());
  // The addresses are compared, not the text: a lone field is handed out without a copy, so the
  // result is valid only as long as the record buffer and changes with it.
  EXPECT_EQ(result, reinterpret_cast<const char*>(record_.data()) + source_.Field("NAME").offset);
  EXPECT_EQ(parser.GetExpression(), "NAME");

  parser.ParseExpression("UPPER(NAME)");
  EXPECT_TRUE(parser.IsExpression());
  EXPECT_EQ(parser.ResultLen(), 10);
  EXPECT_STREQ(parser.ExtractFromBuffer(record_.data()), "SMITH     ");

  // Lengths of numbers are the bytes of their binary form, not their digits: 8 for a float, 4 for
  // an integer. For STR the length follows from the constant width, 12 here, before any record is
  // read.
  const struct {
    const char* expression;
    ET type;
    int length;
  } lengths[] = {
      {"AMOUNT", ET::etFloat, 8},  {"QTY", ET::etInteger, 4},   {"BIG", ET::etLargeInt, 8},
      {"FLAG", ET::etBoolean, 1},  {"DAY", ET::etDateTime, 8},  {"QTY = 1", ET::etBoolean, 1},
      {"QTY + 1", ET::etInteger, 4}, {"DTOS(DAY)", ET::etString, 8}, {"STR(AMOUNT, 12, 3)", ET::etString, 12},
  };
  for (const auto& c : lengths) {
    parser.ParseExpression(c.expression);
    EXPECT_EQ(parser.GetResultType(), c.type) << c.expression;
    EXPECT_EQ(parser.ResultLen(), c.length) << c.expression;
  }
}

TEST_F(DbfParserTest, AFailedParseLeavesNoExpression) {
  TDbfParser parser(&source_);
  parser.ParseExpression("QTY + 1");
  // A failed parse does not keep the expression compiled before it: QTY + 1 is gone as well. The
  // exception class depends on what fails, EDbfFile for an unknown field and EParserException for
  // a missing operand.
  EXPECT_THROW(parser.ParseExpression("NOPE + 1"), EDbfFile);
  EXPECT_EQ(parser.GetResultType(), ET::etUnknown);
  EXPECT_EQ(parser.GetExpression(), "");
  EXPECT_THROW(parser.ParseExpression("QTY +"), EParserException);
  EXPECT_EQ(parser.GetResultType(), ET::etUnknown);
  EXPECT_THROW(parser.ParseExpression(""), EParserException);
  // The parser is still usable, and the field words of the failed attempts
  // are gone with them.
  parser.ParseExpression("QTY + 1");
  int32_t value = 0;
  std::memcpy(&value, parser.ExtractFromBuffer(record_.data()), sizeof value);
  EXPECT_EQ(value, 43);
}

TEST_F(DbfParserTest, ResultLengthOver100IsRefusedAt101) {
  TDbfParser parser(&source_);
  // 10 names = 100 bytes: allowed; one more byte is refused.
  const std::string hundred = "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME";
  parser.ParseExpression(hundred);
  EXPECT_EQ(parser.ResultLen(), 100);
  EXPECT_THROW(parser.ParseExpression(hundred + "+'x'"), EDbfError);
}

TEST_F(DbfParserTest, ReevaluatesForEveryRecord) {
  TDbfParser parser(&source_);
  // Parsing happens once; field values are fetched at each ExtractFromBuffer. A value kept from
  // the first record would give SMITH for the second one too.
  parser.ParseExpression("UPPER(NAME) + STR(QTY, 3)");
  std::vector<uint8_t> other = record_;
  source_.SetText(other, "NAME", "jones");
  source_.SetInteger(other, "QTY", 7);
  EXPECT_STREQ(parser.ExtractFromBuffer(record_.data()), "SMITH     042");
  EXPECT_STREQ(parser.ExtractFromBuffer(other.data()), "JONES     007");
}

// Counts the records of the compiled list.
int OperationCount(const TCustomExpressionParser& parser) {
  // Folding is seen from outside by this count, since a folded subtree leaves a single record in
  // its place.
  int count = 0;
  for (const TExpressionRec* rec = parser.FirstOperation(); rec != nullptr; rec = rec->next) ++count;
  return count;
}

TEST_F(DbfParserTest, ConstantSubtreesFoldExceptIntegerOnes) {
  TDbfParser parser(&source_);
  // A text + adds no record of its own to these counts: UPPER('ab') + NAME leaves the folded AB
  // and NAME, 2 in all. STR(1.5 + 2.25, 6, 2) folds completely, as integer arguments do not
  // prevent it while its own result is text.
  const struct {
    const char* expression;
    int operations;
    std::string result;
  } cases[] = {
      {"'ab' + 'cd'", 1, "abcd"},
      {"UPPER('ab') + NAME", 2, "ABSmith     "},
      {"STR(1.5 + 2.25, 6, 2)", 1, "  3.75"},
      {"UPPER(\"'q'\")", 1, "'Q'"},
  };
  for (const auto& c : cases) {
    parser.ParseExpression(c.expression);
    EXPECT_EQ(OperationCount(parser), c.operations) << c.expression;
    EXPECT_EQ(std::string(parser.ExtractFromBuffer(record_.data())), c.result) << c.expression;
  }
  // An Integer-valued constant expression is run every time: 1, 2, +.
  parser.ParseExpression("1 + 2");
  EXPECT_EQ(OperationCount(parser), 3);
  EXPECT_EQ(Run("1 + 2"), "I:3");
  // The switch must be set before ParseExpression, where the folding is done. Without it 'ab' and
  // 'cd' stay apart, and the float comparison keeps all five records: 1.5, 2.25, +, AMOUNT and =.
  parser.SetOptimize(false);
  parser.ParseExpression("'ab' + 'cd'");
  EXPECT_EQ(OperationCount(parser), 2);
  EXPECT_STREQ(parser.ExtractFromBuffer(record_.data()), "abcd");
  parser.ParseExpression("1.5 + 2.25 = AMOUNT");
  EXPECT_EQ(OperationCount(parser), 5);
}

// A refused expression says what is wrong by its kind and names the
// expression and the word at fault, whichever step of the compiler found it,
// so a person can be told without reading the English message.
TEST_F(DbfParserTest, ARefusedExpressionNamesItselfAndTheWordAtFault) {
  using K = TDbfErrorKind;
  struct TCase {
    std::string expression;
    K kind;
    std::vector<std::string> words;  // after the expression
  };
  // Words that the parser knows come back in lower case, as qty and substr, while a field it
  // cannot find or use is named as NOPE or NOTES. A missing operator names both neighbours, the
  // left one first, and a bracket counts as a neighbour.
  const TCase cases[] = {
      {"NOPE + 1", K::kExprUnknownField, {"NOPE"}},
      {"QTY # 1", K::kExprUnknownOperator, {"#"}},
      {"NOTES + 'a'", K::kExprFieldType, {"NOTES"}},
      {"(QTY + 1", K::kExprBrackets, {}},
      {"QTY + 1)", K::kExprBrackets, {}},
      {"QTY + ()", K::kExprEmptyBrackets, {}},
      {"QTY 1", K::kExprMissingOperator, {"qty", "1"}},
      {"(QTY)(1)", K::kExprMissingOperator, {")", "("}},
      {"(QTY) 1", K::kExprMissingOperator, {")", "1"}},
      {"QTY (1)", K::kExprMissingOperator, {"qty", "("}},
      {"SUBSTR(NAME, 1)", K::kExprTooFewArguments, {"substr"}},
      {"QTY + 'a'", K::kExprTypeMismatch, {"+"}},
      {"UPPER(NAME, NAME)", K::kExprTooManyArguments, {"upper"}},
      {"", K::kExprOperandMissing, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.expression);
    TDbfParser parser(&source_);
    try {
      parser.ParseExpression(c.expression);
      // Reaching this line means the expression was accepted; without it such a case would pass
      // unnoticed, as the checks sit in the handler.
      ADD_FAILURE() << "compiled";
    } catch (const EDbfError& error) {
      EXPECT_EQ(error.DbfKind(), c.kind) << error.what();
      std::vector<std::string> args = {c.expression};
      args.insert(args.end(), c.words.begin(), c.words.end());
      EXPECT_EQ(error.Args(), args) << error.what();
    }
  }
}

}  // namespace
