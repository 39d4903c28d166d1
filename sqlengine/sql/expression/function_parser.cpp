// The productions of function calls: aggregates, CAST, the string, date,
// BLOB and mathematical functions. Each fails quietly until it has read
// its own keyword (and whatever else commits it); after that a missing
// piece raises its own code.
#include "sqlengine/sql/expression/expression_parser.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node_aggregated.h"
#include "sqlengine/sql/expression/expr_node_arithmetic.h"
#include "sqlengine/sql/expression/expr_node_blob_function.h"
#include "sqlengine/sql/expression/expr_node_cast.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_date_function.h"
#include "sqlengine/sql/expression/expr_node_is_null_function.h"
#include "sqlengine/sql/expression/expr_node_string_function.h"
#include "sqlengine/sql/expression/expr_node_system.h"
#include "sqlengine/sql/lexer/reserved_words.h"
#include "sqlengine/storage/base/exception.h"

namespace {

using K = TTokenKind;
using D = TTesselDataType;
namespace w = tessel_word;
namespace op = tessel_op;

// Pairs a reserved word with the operator code its node is built with. WordOperator returns 0 for
// "not in the table", so an entry's op must never be 0 or its function would go unrecognised.
struct TWordOperator {
  std::int16_t word;
  std::uint8_t op;
};

// COUNT is listed for COUNT(expression) only; COUNT(*) has a production of its own, CountStar.
constexpr TWordOperator kAggregates[] = {
    {w::kCount, op::kCount}, {w::kAvg, op::kAvg}, {w::kMax, op::kMax}, {w::kMin, op::kMin}, {w::kSum, op::kSum}};

constexpr TWordOperator kStringFunctions[] = {{w::kUpper, op::kUpper}, {w::kLower, op::kLower}, {w::kTrim, op::kTrim},
                                              {w::kLtrim, op::kLTrim}, {w::kRtrim, op::kRTrim}};

// Serves both spellings in DatePart: the word inside EXTRACT(...) and the word used as a function
// name.
constexpr TWordOperator kDateParts[] = {
    {w::kYear, op::kYear},           {w::kQuarter, op::kQuarter},     {w::kMonth, op::kMonth},
    {w::kDay, op::kDay},             {w::kWeekday, op::kWeekDay},     {w::kDayofweek, op::kDayOfWeek},
    {w::kDayname, op::kDayName},     {w::kMonthname, op::kMonthName}, {w::kHour, op::kHour},
    {w::kMinute, op::kMinute},       {w::kSecond, op::kSecond},       {w::kMsecond, op::kMSecond}};

// Synonyms share one operator: CEIL and CEILING, POW and POWER, RAND and RANDOM, TRUNC and
// TRUNCATE. MathFunction tests the operator and not the word, so a rule for op::kPower covers POW
// too, and error texts name the operator whichever word was written.
constexpr TWordOperator kMathFunctions[] = {
    {w::kAbs, op::kAbs},       {w::kCeiling, op::kCeiling}, {w::kCeil, op::kCeiling},   {w::kFloor, op::kFloor},
    {w::kMod, op::kMod},       {w::kPower, op::kPower},     {w::kPow, op::kPower},      {w::kRandom, op::kRandom},
    {w::kRand, op::kRandom},   {w::kRound, op::kRound},     {w::kSign, op::kSign},      {w::kTruncate, op::kTruncate},
    {w::kTrunc, op::kTruncate}, {w::kHex, op::kHex}};

// The operator of the reserved word the token is, in `table`; 0 for none.
template <std::size_t N>
std::uint8_t WordOperator(const TToken& token, const TWordOperator (&table)[N]) {
  // The kind is tested first, so a token that is no reserved word never matches, whatever its
  // ReservedId holds.
  if (token.Kind != K::tktReservedWord) return 0;
  for (const TWordOperator& entry : table) {
    if (entry.word == token.ReservedId) return entry.op;
  }
  return 0;
}

std::string_view StringFunctionName(std::uint8_t function) { return OperatorName(function); }

}  // namespace

// Commits only once COUNT, "(" and "*" have all been read. Before that it returns null with the
// position already moved, as on COUNT(a), where it stops at a; the caller has to restore the index
// before trying Aggregate. It has to be tried ahead of Aggregate, which commits on the word COUNT
// alone and wants an expression inside the parentheses.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::CountStar() {
  if (!IsWord(w::kCount)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) return nullptr;
  Next();
  // IsText accepts unquoted tokens only, so COUNT('*') does not match here and is left to
  // Aggregate as a count of a text constant.
  if (!IsText("*")) return nullptr;
  Next();
  if (!Is(K::tktRightParenthesis)) Expected(kCountStarNotClosed30073, ")");
  Next();
  return std::make_unique<TTesselExprNodeAggregated>();
}

// Committed as soon as the function word is read: from there a missing piece raises an error and
// no other alternative gets the word. The argument is a full value expression, so it may itself
// hold function calls.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Aggregate() {
  const std::uint8_t function = WordOperator(token_, kAggregates);
  if (function == 0) return nullptr;
  Next();
  // DISTINCT is taken on either side of the parenthesis: SUM DISTINCT (a) and SUM(DISTINCT a) set
  // the same flag and build the same node.
  bool distinct = IsWord(w::kDistinct);
  if (distinct) Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kAggregateNoParenthesis30074, "(");
  Next();
  if (IsWord(w::kDistinct)) {
    distinct = true;
    Next();
  }
  TNode argument = ValueExpression();
  if (argument == nullptr) ArgumentExpected(kAggregateNoArgument30102, OperatorName(function));
  if (!Is(K::tktRightParenthesis)) Expected(kAggregateNotClosed30075, ")");
  Next();
  return std::make_unique<TTesselExprNodeAggregated>(function, std::move(argument), distinct);
}

// Commits later than its neighbours: without "(", an operand, or the "," or AS after it, it
// returns null and the operand is freed. From the separator on, errors are raised. CAST(a, type)
// and CAST(a AS type) give the same node.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Cast() {
  if (!IsWord(w::kCast)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) return nullptr;
  Next();
  TNode operand = Operand();
  if (operand == nullptr || !(Is(K::tktComma) || IsWord(w::kAs))) return nullptr;
  Next();
  // The type is a single token looked up by its text, whatever the token's kind. Nothing may
  // follow it but ")", so a length in parentheses after the type name raises 30076 at its "(".
  const TTesselFieldType target = FieldTypeByTypeName(token_.Text);
  if (target == kNoFieldType || !IsSimpleFieldType(target)) {
    throw ETesselException(kCastBadType30077, {FieldTypeToSQLName(target)});
  }
  Next();
  if (!Is(K::tktRightParenthesis)) Expected(kCastNotClosed30076, ")");
  Next();
  return std::make_unique<TTesselExprNodeCast>(std::move(operand), target);
}

// POS and POSITION are the same function, and error texts say POS for both. The two arguments may
// be separated by "," or IN.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Position() {
  if (!IsWord(w::kPosition) && !IsWord(w::kPos)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kPositionNoParenthesis30078, "(");
  Next();
  TNode searched = StringExpression();
  if (searched == nullptr) ArgumentExpected(kPositionNoFirstArgument30079, "POS");
  // Expected puts quotes around this text, so the unbalanced quotes inside it close up in the
  // message: Token ',' or 'IN' expected.
  if (!Is(K::tktComma) && !IsWord(w::kIn)) Expected(kPositionNoSeparator30080, ",' or 'IN");
  Next();
  TNode text = StringExpression();
  if (text == nullptr) ArgumentExpected(kPositionNoSecondArgument30081, "POS");
  if (!Is(K::tktRightParenthesis)) Expected(kPositionNotClosed30082, ")");
  Next();
  auto node = std::make_unique<TTesselExprNodeStringFunction>(op::kPosition);
  // The order of the children is the order written: for POS('b' IN 'abc'), child 0 is 'b' and
  // child 1 is 'abc'.
  node->AddChild(std::move(searched));
  node->AddChild(std::move(text));
  return node;
}

// Takes names and not expressions: the table and the column are one token each, kept as text in
// the node together with the place to look the table up.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::LastAutoinc() {
  if (!IsWord(w::kLastautoinc)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kLastAutoincNoParenthesis30086, "(");
  Next();
  TTesselLastAutoincPlace place{options_.DatabaseName, options_.SessionName, options_.InMemory};
  if (IsWord(w::kMemory)) {
    place.InMemory = true;
    Next();
  }
  // The database name from the options survives only when they are not in-memory and the word
  // MEMORY was not written; in the other cases the name becomes "MEMORY", so that flag and name
  // agree.
  if (place.InMemory) place.DatabaseName = "MEMORY";
  // Copied out because the following Next() overwrites token_; the column name is treated the same
  // way.
  const std::string table_name = token_.Text;
  Next();
  if (!Is(K::tktComma)) Expected(kLastAutoincNoComma30334, ",");
  Next();
  const std::string column_name = token_.Text;
  Next();
  if (!Is(K::tktRightParenthesis)) Expected(kLastAutoincNotClosed30089, ")");
  Next();
  return std::make_unique<TTesselExprNodeSystem>(place, table_name, column_name);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Length() {
  if (!IsWord(w::kLength)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kLengthNoParenthesis30083, "(");
  Next();
  TNode text = StringExpression();
  if (text == nullptr) ArgumentExpected(kLengthNoArgument30085, "LENGTH");
  if (!Is(K::tktRightParenthesis)) Expected(kLengthNotClosed30084, ")");
  Next();
  auto node = std::make_unique<TTesselExprNodeStringFunction>(op::kLength);
  node->AddChild(std::move(text));
  return node;
}

// Builds one child for ISNULL(a) and two for ISNULL(a, b), the tested value first. It is a
// function call, apart from the IS NULL predicate, which IsNullTest reads.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::IsNullFunction() {
  if (!IsWord(w::kIsnull)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Raise(kIsNullNoParenthesis11597);
  Next();
  auto node = std::make_unique<TTesselExprNodeIsNullFunction>();
  TNode first = ValueExpression();
  if (first == nullptr) ArgumentExpected(kIsNullNoArgument11598, "ISNULL");
  node->AddChild(std::move(first));
  if (Is(K::tktComma)) {
    Next();
    if (TNode replacement = ValueExpression()) node->AddChild(std::move(replacement));
  }
  if (!Is(K::tktRightParenthesis)) {
    // Thrown directly because this row takes only line and column, whereas Raise would pass the
    // token's text ahead of them.
    throw ETesselException(kIsNullNotClosed11599, {token_.Line, token_.Column});
  }
  Next();
  return node;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::StringFunction() {
  const std::uint8_t function = WordOperator(token_, kStringFunctions);
  if (function == 0) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kStringFunctionNoParenthesis30090, "(");
  Next();
  TNode argument = StringExpression();
  // The parenthesis is checked before the missing argument. TRIM() therefore gets past this line
  // and raises 30092 below, with the position of the token after ")", while anything
  // StringExpression left unread raises 30091 here.
  if (!Is(K::tktRightParenthesis)) Expected(kStringFunctionNotClosed30091, ")");
  Next();
  if (argument == nullptr) {
    throw ETesselException(kStringFunctionNoArgument30092,
                           {StringFunctionName(function), token_.Text.View(), token_.Line, token_.Column});
  }
  auto node = std::make_unique<TTesselExprNodeStringFunction>(function);
  node->AddChild(std::move(argument));
  return node;
}

// The value may be any value expression, but the format must be a quoted constant, since it is
// stored in the node at parse time and not evaluated as a child.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::ToStringFunction() {
  if (!IsWord(w::kTostring)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kToStringNoParenthesis30093, "(");
  Next();
  TNode value = ValueExpression();
  if (value == nullptr) ArgumentExpected(kToStringNoArgument30094, OperatorName(op::kToString));
  if (!Is(K::tktComma) && !IsWord(w::kFrom)) Expected(kToStringNoSeparator30095, ",");
  Next();
  if (!Is(K::tktQuotedString)) Raise(kToStringNoFormat30096);
  // The node is made before Next() because the format is still in token_; the value joins it once
  // the call is closed. If the check between them throws, both are freed by their unique_ptr.
  auto node = std::make_unique<TTesselExprNodeDateFunction>(op::kToString, token_.Text);
  Next();
  if (!Is(K::tktRightParenthesis)) Expected(kToStringNotClosed30097, ")");
  Next();
  node->AddChild(std::move(value));
  return node;
}

// Builds children in the order text, start and, if given, length. The separators mix freely:
// SUBSTRING('abcdef' FROM 2 FOR 3) and SUBSTRING('abcdef', 2, 3) both give 'abcdef', 2, 3, and
// without a length there are just two children.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Substring() {
  if (!IsWord(w::kSubstring)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kSubstringNoParenthesis30098, "(");
  Next();
  auto node = std::make_unique<TTesselExprNodeStringFunction>(op::kSubstring);
  TNode text = StringExpression();
  if (text == nullptr) ArgumentExpected(kSubstringNoText30099, OperatorName(op::kSubstring));
  node->AddChild(std::move(text));
  if (!Is(K::tktComma) && !IsWord(w::kFrom)) Expected(kSubstringNoSeparator30100, ",' or 'from");
  Next();
  TNode start = Additive();
  if (start == nullptr) ArgumentExpected(kSubstringNoStart30101, OperatorName(op::kSubstring));
  node->AddChild(std::move(start));
  if (Is(K::tktComma) || IsWord(w::kFor)) {
    Next();
    TNode length = Additive();
    // A missing length raises the same code, 30101, as a missing start.
    if (length == nullptr) ArgumentExpected(kSubstringNoStart30101, OperatorName(op::kSubstring));
    node->AddChild(std::move(length));
    if (!Is(K::tktRightParenthesis)) Expected(kSubstringNotClosed30104, ")");
  } else if (!Is(K::tktRightParenthesis)) {
    Expected(kSubstringBadAfterStart30103, ")' or ',' or 'FOR");
  }
  Next();
  return node;
}

// Accepts a quoted constant only, no expression, so the node has its text and format at parse time
// and no children. TOBLOB('...') with no format means MIME64, the same as writing it out; a word
// other than HEX or MIME64 after the comma raises 11347.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::ToBlob() {
  if (!IsWord(w::kToblob)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kBlobNoParenthesis11345, "(");
  Next();
  if (!Is(K::tktQuotedString)) Raise(kBlobNoText11346);
  const std::string text = token_.Text;
  Next();
  std::int32_t format = TTesselExprNodeBLOBFunction::kMime64;
  if (Is(K::tktComma)) {
    Next();
    if (IsWord(w::kHex)) {
      format = TTesselExprNodeBLOBFunction::kHex;
    } else if (!IsWord(w::kMime64)) {
      Raise(kBlobNoFormat11347);
    }
    Next();
  }
  if (!Is(K::tktRightParenthesis)) Expected(kBlobNotClosed11348, ")");
  Next();
  return std::make_unique<TTesselExprNodeBLOBFunction>(text, format);
}

// Tries in turn the current-moment words, TODATE, the date parts and a date-valued parameter. The
// moment words take no parentheses: a "(" after NOW is left unread for the caller.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::DateExpression() {
  std::uint8_t moment = 0;
  if (IsWord(w::kCurrentTimestamp) || IsWord(w::kSysdate) || IsWord(w::kNow)) moment = op::kCurrentTimestamp;
  if (IsWord(w::kCurrentTime)) moment = op::kCurrentTime;
  if (IsWord(w::kCurrentDate)) moment = op::kCurrentDate;
  if (moment != 0) {
    Next();
    return std::make_unique<TTesselExprNodeDateFunction>(moment);
  }
  const std::int32_t start = Save();
  if (TNode node = ToDate()) return node;
  Restore(start);
  if (TNode node = DatePart()) return node;
  // Needed because DatePart can give up after reading EXTRACT and "("; the parameter test below
  // must look at the starting token again.
  Restore(start);
  // A parameter counts as a date expression only if it already has a value of a date or time type
  // during the parse. Others return null here and are left to the caller's remaining alternatives.
  if (Is(K::tktParameter) && token_.Value != nullptr && IsDateTimeDataType(token_.Value->DataType())) {
    auto node = std::make_unique<TTesselExprNodeConst>(*token_.Value);
    Next();
    return node;
  }
  return nullptr;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::ToDate() {
  if (!IsWord(w::kTodate)) return nullptr;
  Next();
  if (!Is(K::tktLeftParenthesis)) Expected(kToDateNoParenthesis30105, "(");
  Next();
  TNode text = StringExpression();
  if (text == nullptr) ArgumentExpected(kToDateNoArgument30107, "ToDate");
  if (!Is(K::tktComma)) Expected(kToDateNoSeparator30108, ",");
  Next();
  if (!Is(K::tktQuotedString)) Raise(kToDateNoFormat30109);
  // Made while token_ still holds the format, as in ToStringFunction; the text to convert becomes
  // the only child.
  auto node = std::make_unique<TTesselExprNodeDateFunction>(op::kToDate, token_.Text);
  Next();
  if (!Is(K::tktRightParenthesis)) Expected(kToDateNotClosed30106, ")");
  Next();
  node->AddChild(std::move(text));
  return node;
}

// Reads two spellings into one node: EXTRACT(YEAR FROM d), or with a comma, and YEAR(d). Both
// branches stop just before the value, so the argument and the closing parenthesis are handled
// once below.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::DatePart() {
  std::uint8_t part = 0;
  if (IsWord(w::kExtract)) {
    Next();
    if (!Is(K::tktLeftParenthesis)) Expected(kExtractNoParenthesis11601, "(");
    Next();
    part = WordOperator(token_, kDateParts);
    // Still a quiet failure, although EXTRACT and "(" have been read: the call commits only when a
    // known part follows.
    if (part == 0) return nullptr;
    Next();
    if (!IsWord(w::kFrom) && !Is(K::tktComma)) Raise(kExtractNoSeparator11602);
    Next();
  } else {
    part = WordOperator(token_, kDateParts);
    if (part == 0) return nullptr;
    Next();
    if (!Is(K::tktLeftParenthesis)) Expected(kDatePartNoParenthesis11603, "(");
    Next();
  }
  TNode value = ValueExpression();
  if (value == nullptr) ArgumentExpected(kDatePartNoArgument11604, OperatorName(part));
  if (!Is(K::tktRightParenthesis)) Expected(kDatePartNotClosed11605, ")");
  Next();
  auto node = std::make_unique<TTesselExprNodeDateFunction>(part);
  node->AddChild(std::move(value));
  return node;
}

// The number of arguments depends on the operator: none or one for RANDOM, two for MOD and POWER,
// one or two for ROUND, TRUNCATE and HEX, and one for the rest.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::MathFunction() {
  const std::uint8_t function = WordOperator(token_, kMathFunctions);
  if (function == 0) return nullptr;
  Next();
  auto node = std::make_unique<TTesselExprNodeArithmetic>(function);
  // RANDOM may stand without parentheses; the token after it then belongs to the caller. RANDOM
  // and RANDOM() both give a node with no children.
  if (function == op::kRandom && !Is(K::tktLeftParenthesis)) return node;
  if (!Is(K::tktLeftParenthesis)) Raise(kMathNoParenthesis11639);
  Next();
  if (function == op::kRandom && Is(K::tktRightParenthesis)) {
    Next();
    return node;
  }
  TNode first = ValueExpression();
  if (first == nullptr) ArgumentExpected(kMathNoArgument11640, OperatorName(function));
  node->AddChild(std::move(first));
  if (function == op::kMod || function == op::kPower) {
    if (!Is(K::tktComma)) Expected(kMathNoComma11641, ",");
    Next();
    TNode second = ValueExpression();
    if (second == nullptr) ArgumentExpected(kMathNoSecondArgument11642, OperatorName(function));
    // The second operand has to follow the first: for MOD(7, 3), child 0 is 7 and child 1 is 3.
    node->AddChild(std::move(second));
  } else if ((function == op::kRound || function == op::kTruncate || function == op::kHex) && Is(K::tktComma)) {
    Next();
    TNode second = ValueExpression();
    if (second == nullptr) ArgumentExpected(kMathOptionalNoSecond11643, OperatorName(function));
    node->AddChild(std::move(second));
  }
  // Also catches surplus arguments: in ABS(a, b) no branch above takes the comma, so 11644 is
  // raised at it.
  if (!Is(K::tktRightParenthesis)) Raise(kMathNotClosed11644);
  Next();
  return node;
}
