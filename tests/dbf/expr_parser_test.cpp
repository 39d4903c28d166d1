// The expression core with a small word table of its own: signs in operand
// position, variables defined, replaced and undefined around a compiled
// expression, the word table's overload order and the growing buffers.
#include "dbf/expr/expr_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/text_format.h"

namespace {

using ET = TExpressionType;

// The argument is copied out as four raw bytes, so the slot need not be aligned for int32_t and no
// pointer cast breaks the aliasing rules. The argument must really hold an integer; nothing here
// checks it.
int32_t IntArg(const TExpressionRec& rec, int i) {
  int32_t v;
  std::memcpy(&v, rec.Arg(i), sizeof v);
  return v;
}

// Room is assured before the write pointer is taken, since a buffer that grows may move its
// storage. The write position stays where it was.
void SetInt(TExpressionRec& rec, int32_t v) {
  rec.result->AssureSpace(4);
  std::memcpy(rec.result->WritePointer(), &v, sizeof v);
}

// The sum is formed in uint32_t, where overflow wraps instead of being undefined: 2147483647 + 1
// becomes -2147483648.
void FuncAdd(TExpressionRec& rec) {
  SetInt(rec, static_cast<int32_t>(static_cast<uint32_t>(IntArg(rec, 0)) + static_cast<uint32_t>(IntArg(rec, 1))));
}
void FuncSub(TExpressionRec& rec) {
  SetInt(rec, static_cast<int32_t>(static_cast<uint32_t>(IntArg(rec, 0)) - static_cast<uint32_t>(IntArg(rec, 1))));
}
void FuncMul(TExpressionRec& rec) { SetInt(rec, IntArg(rec, 0) * IntArg(rec, 1)); }
void FuncNeg(TExpressionRec& rec) { SetInt(rec, -IntArg(rec, 0)); }
void FuncPos(TExpressionRec& rec) { SetInt(rec, IntArg(rec, 0)); }

// Integer arithmetic: "+", "-", "*" and the signs "-@", "+@"; unknown
// names are defined as variables reading `auto_value_` when asked to.
class TTestParser : public TCustomExpressionParser {
 public:
  // The word table is filled from this constructor's body because a virtual call made in the base
  // constructor would not reach the FillExpressList override below.
  explicit TTestParser(bool define_unknown = false) : define_unknown_(define_unknown) { FillExpressList(); }

  // Compiles, evaluates and reads the first four result bytes as an integer, so it suits
  // expressions with an integer result. A compile error leaves as an exception before anything is
  // evaluated.
  int32_t Run(std::string_view text) {
    CompileExpression(text);
    Evaluate();
    int32_t v;
    std::memcpy(&v, ResultBuffer(), sizeof v);
    return v;
  }

 protected:
  void FillExpressList() override {
    MutableWords().SetDuplicates(true);
    AddWord(std::make_unique<TLeftBracket>());
    AddWord(std::make_unique<TRightBracket>());
    AddWord(std::make_unique<TComma>(","));
    // A lower precedence number binds tighter: signs 10, "*" 30, "+" and "-" 40. So "2 * 3 + 4" is
    // 6 + 4, and "- 2 * 3" is (-2) * 3. The last argument has one letter per operand, here two
    // integers.
    AddWord(std::make_unique<TFunction>("+", 40, FuncAdd, ET::etInteger, "II"));
    AddWord(std::make_unique<TFunction>("-", 40, FuncSub, ET::etInteger, "II"));
    AddWord(std::make_unique<TFunction>("*", 30, FuncMul, ET::etInteger, "II"));
    // Signs have names of their own, so the one-operand and two-operand forms of "-" are separate
    // words with separate precedence.
    AddWord(std::make_unique<TFunction>("-@", 10, FuncNeg, ET::etInteger, "I"));
    AddWord(std::make_unique<TFunction>("+@", 10, FuncPos, ET::etInteger, "I"));
  }
  // Doing nothing leaves the name unknown, and compilation then fails with EParserException.
  // Defining it here lets the same compilation go on.
  void HandleUnknownVariable(std::string_view name) override {
    if (define_unknown_) DefineIntegerVariable(name, &auto_value_);
  }
  std::string GetExpression() const override { return std::string(); }

 private:
  bool define_unknown_;
  // The variables take this member's address, so each automatically defined name reads the same 7
  // and the parser must stay alive and in place while they are used.
  int32_t auto_value_ = 7;
};

// One parser runs all the cases, so each compilation must also fully replace the expression before
// it. "$10" is read as hexadecimal 16, which gives 17.
TEST(ExprParserTest, SignsInOperandPositionCollapse) {
  TTestParser parser;
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"2 - - 3", 5},     // a single "-" after an operator is a sign
      {"2 - - - 3", -1},  // two signs cancel into "+@"
      {"- 2 * 3", -6},    // the sign binds tighter than "*"
      {"-(2 + 3)", -5},
      {"2 * 3 + 4", 10},  // "*" binds tighter than "+"
      {"4 + 2 * 3", 10},
      {"10 - 4 - 3", 3},  // the same precedence groups from the left
      {"(10 - 4) - 3", 3},
      {"10 - (4 - 3)", 9},
      {"((5))", 5},
      {"$10 + 1", 17},
  };
  for (const auto& c : cases) EXPECT_EQ(parser.Run(c.text), c.value) << c.text;
}

TEST(ExprParserTest, UnknownNameIsReportedUnlessTheParserDefinesIt) {
  TTestParser strict;
  try {
    strict.CompileExpression("x + 1");
    // FAIL() returns from the test and does not throw by default, so the handler below cannot
    // swallow it.
    FAIL();
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "Unknown variable 'x' found.");
  }
  // A failed compilation must leave no half-built expression behind.
  EXPECT_FALSE(strict.HasExpression());
  TTestParser lenient(true);
  // The name is bound to auto_value_, so the sum is 7 + 1.
  EXPECT_EQ(lenient.Run("x + 1"), 8);
}

// The variable is bound by address, so a change to `a` shows at the next Evaluate without
// compiling again: 5 * 2, then 6 * 2. Defining "A" and using "a" also shows that case does not
// matter.
TEST(ExprParserTest, VariablesAreReadAtEveryEvaluation) {
  TTestParser parser;
  int32_t a = 5;
  parser.DefineIntegerVariable("A", &a);
  EXPECT_EQ(parser.Run("a * 2"), 10);
  a = 6;
  parser.Evaluate();
  int32_t v;
  std::memcpy(&v, parser.ResultBuffer(), sizeof v);
  EXPECT_EQ(v, 12);
}

// The expression is compiled while "a" reads the first variable, then the name is bound to the
// second. Evaluate must give 100 + 1; a list still holding the old address would give 6.
TEST(ExprParserTest, RedefiningAVariablePatchesTheCompiledList) {
  TTestParser parser;
  int32_t a = 5;
  int32_t b = 100;
  parser.DefineIntegerVariable("a", &a);
  parser.CompileExpression("a + 1");
  parser.DefineIntegerVariable("a", &b);
  parser.Evaluate();
  int32_t v;
  std::memcpy(&v, parser.ResultBuffer(), sizeof v);
  EXPECT_EQ(v, 101);
}

// A compiled expression refers to its words, so "a" cannot be removed while one is present, and a
// replacement must take the same number of arguments. Both refusals are checked before the
// expression is cleared.
TEST(ExprParserTest, ReplacingAndUndefiningAreRefusedWhereTheyWouldBreakTheList) {
  TTestParser parser;
  int32_t a = 1;
  parser.DefineIntegerVariable("a", &a);
  parser.CompileExpression("a + 1");
  try {
    parser.UndefineWord("a", nullptr);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot undefine function/variable while expression present");
  }
  // A variable may not take the place of a two-argument operator.
  try {
    parser.DefineIntegerVariable("+", &a);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot replace variable/function MaxFunctionArg doesn't match");
  }
  // Clearing comes first: the same UndefineWord call that threw above is accepted once no
  // expression is present.
  parser.ClearExpressions();
  parser.UndefineWord("a", nullptr);
  // This parser does not define unknown names, so the removed variable is an error again.
  EXPECT_THROW(parser.CompileExpression("a + 1"), EParserException);
}

// Six argument letters are the limit: the constructor throws at seven, and six are kept and
// reported by MaxArgs.
TEST(ExprParserTest, TooLongTypeSignatureIsRefused) {
  try {
    TFunction f("f", nullptr, ET::etInteger, 0, "IIIIIII", "");
    FAIL();
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "Too many arguments");
  }
  TFunction six("f", nullptr, ET::etInteger, 0, "IIIIII", "");
  EXPECT_EQ(six.MaxArgs(), 6);
}

// Names are compared without case, and a later word goes in front of its equals. After the four
// insertions the order is "a", "OP", "op", "z", so a search for "Op" stops at index 1, the newest
// overload, with the older one right behind it.
TEST(ExprParserTest, WordTableFindsTheLastAddedOverloadFirst) {
  TExpressList words(4);
  words.SetDuplicates(true);
  TExprWord* first = words.Insert(std::make_unique<TFunction>("op", 1, nullptr, ET::etInteger, "II"));
  TExprWord* second = words.Insert(std::make_unique<TFunction>("OP", 1, nullptr, ET::etFloat, "FF"));
  words.Insert(std::make_unique<TFunction>("a", 1, nullptr, ET::etFloat, "FF"));
  words.Insert(std::make_unique<TFunction>("z", 1, nullptr, ET::etFloat, "FF"));
  int index = -1;
  ASSERT_TRUE(words.Search("Op", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(words.Items(index), second);
  EXPECT_EQ(words.Items(index + 1), first);
  EXPECT_EQ(words.IndexOf(first), index + 1);
  EXPECT_FALSE(words.Search("m", index));
  EXPECT_EQ(index, 1);  // the insertion point, between "a" and "op"

  // Without SetDuplicates a name may occur once, whatever its case; the refused insertion returns
  // nullptr and the count stays at 1.
  TExpressList unique(4);
  EXPECT_NE(unique.Insert(std::make_unique<TFunction>("op", 1, nullptr, ET::etInteger, "II")), nullptr);
  EXPECT_EQ(unique.Insert(std::make_unique<TFunction>("OP", 1, nullptr, ET::etInteger, "II")), nullptr);
  EXPECT_EQ(unique.Count(), 1);
}

// The first 20 bytes fit in the initial 32. The second 20 make the buffer grow, and the bytes
// already written must survive the move.
TEST(ExprParserTest, BuffersGrowIn32ByteStepsAndKeepTheirContent) {
  TExprBuffer buffer;
  EXPECT_EQ(buffer.Size(), 32);
  const std::string text(40, 'x');
  buffer.Append(text.data(), 20);
  buffer.Append(text.data(), 20);
  EXPECT_EQ(buffer.Position(), 40);
  EXPECT_EQ(buffer.Size(), 64);  // 44 bytes needed: 44 div 32 * 32 + 32
  EXPECT_EQ(std::string(buffer.Data()), text);
  // An explicit Resize takes the size as given, 100, without rounding it to a step of 32.
  buffer.Resize(100, true);
  EXPECT_EQ(buffer.Size(), 100);
  EXPECT_EQ(std::string(buffer.Data()), text);
}

TEST(ExprParserTest, ConstantsTakeTheirValuesFromTheText) {
  EXPECT_EQ(TFloatConstant("x", "").Value(), 0.0);
  EXPECT_EQ(TFloatConstant("x", "2.5").Value(), 2.5);
  // The quotes are removed when the first and last characters are the same quote and are two
  // separate characters. A mixed pair or a lone quote stays as plain text.
  EXPECT_EQ(TStringConstant("'abc'").AsString(), "abc");
  EXPECT_EQ(TStringConstant("\"abc\"").AsString(), "abc");
  EXPECT_EQ(TStringConstant("'abc\"").AsString(), "'abc\"");
  EXPECT_EQ(TStringConstant("'").AsString(), "'");
  EXPECT_EQ(TIntegerConstant(-12).Name(), "-12");
}

TEST(ExprParserTest, LongTextResultGrowsTheResultBuffer) {
  // A text variable of 200 bytes through a parser whose only text word is
  // the variable itself.
  TTestParser parser;
  std::string long_text(200, 'q');
  // The parser gets the address of this pointer, so both the pointer and long_text must outlive
  // the evaluation.
  const char* text = long_text.c_str();
  parser.DefineStringVariable("t", &text, -1);
  parser.CompileExpression("t");
  parser.Evaluate();
  // The 200 characters do not fit in the 32 bytes a new TExprBuffer starts with, so this
  // comparison fails if growth loses or cuts the text.
  EXPECT_EQ(std::string(parser.ResultBuffer()), long_text);
  EXPECT_EQ(parser.GetResultType(), ET::etString);
}

}  // namespace
