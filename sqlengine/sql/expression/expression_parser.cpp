// Search conditions and value expressions (the productions, in the order of
// their precedence, lowest first).
#include "sqlengine/sql/expression/expression_parser.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node_arithmetic.h"
#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_comparison.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/expression/expr_node_string_function.h"
#include "sqlengine/sql/expression/expr_node_sub_query.h"
#include "sqlengine/sql/lexer/reserved_words.h"
#include "sqlengine/storage/base/exception.h"

namespace {

using K = TTokenKind;
using D = TTesselDataType;
namespace w = tessel_word;
namespace op = tessel_op;

constexpr std::string_view kOperatorStarts = "=<>!~&|+-*/%^?";

std::unique_ptr<TTesselExprNode> Binary(std::unique_ptr<TTesselExprNode> node, std::unique_ptr<TTesselExprNode> a,
                                        std::unique_ptr<TTesselExprNode> b) {
  node->ReserveChildren(2);
  node->AddChild(std::move(a));
  node->AddChild(std::move(b));
  return node;
}

// The comparison operator a token spells; 0 for none.
std::uint8_t ComparisonOperator(const TToken& token) {
  if (token.Kind != K::tktString) return 0;
  const std::string& t = token.Text;
  if (t == "=" || t == "==") return op::kEqual;
  if (t == "<>" || t == "!=") return op::kNotEqual;
  if (t == ">") return op::kGreater;
  if (t == "<") return op::kLess;
  if (t == ">=") return op::kGreaterOrEqual;
  if (t == "<=") return op::kLessOrEqual;
  return 0;
}

// The multiplicative operator a token spells; 0 for none.
std::uint8_t MultiplicativeOperator(const TToken& token) {
  if (token.Kind == K::tktReservedWord) {
    switch (token.ReservedId) {
      case w::kMod: return op::kMod;
      case w::kShl: return op::kShiftLeft;
      case w::kShr: return op::kShiftRight;
      case w::kXor: return op::kXor;
      default: return 0;
    }
  }
  if (token.Kind != K::tktString) return 0;
  const std::string& t = token.Text;
  if (t == "*") return op::kMultiply;
  if (t == "/") return op::kDivide;
  if (t == "%") return op::kMod;
  if (t == "&") return op::kBitAnd;
  if (t == "|") return op::kBitOr;
  if (t == "<<") return op::kShiftLeft;
  if (t == ">>") return op::kShiftRight;
  if (t == "^") return op::kXor;
  return 0;
}

// Drops the trailing "*" of a text constant; true when there was one.
bool DropPartialStar(TTesselExprNode& node) {
  auto* constant = node.AsConst();
  if (constant == nullptr || constant->Value().IsNull() || !constant->Value().IsText()) return false;
  std::string text = constant->Value().GetAsString();
  if (text.empty() || text.back() != '*') return false;
  text.pop_back();
  const D type = constant->Value().DataType();
  constant->Value().Clear(type);
  if (!text.empty()) constant->Value().SetAsString(text);
  return true;
}

}  // namespace

TTesselExpressionParser::TTesselExpressionParser(TTesselLexer& lexer, const TTesselParseOptions& options)
    : lexer_(lexer), options_(options), first_token_(lexer.GetCurrentTokenIndex()) {
  // Past the last token the end is reported at the last token's position.
  if (!lexer_.GetCurrentToken(token_) && lexer_.TokenCount() > 0) {
    token_ = lexer_.TokenAt(lexer_.TokenCount() - 1);
    token_.Kind = K::tktNone;
  }
}

TToken TTesselExpressionParser::Peek() const {
  TToken next;
  lexer_.PeekNextToken(next);
  return next;
}

void TTesselExpressionParser::Expected(const TTesselError& row, std::string_view expected) const {
  throw ETesselException(row, {expected, token_.Text.View(), token_.Line, token_.Column});
}

void TTesselExpressionParser::Raise(const TTesselError& row) const {
  throw ETesselException(row, {token_.Text.View(), token_.Line, token_.Column});
}

void TTesselExpressionParser::ArgumentExpected(const TTesselError& row, std::string_view function) const {
  throw ETesselException(row, {function, token_.Line, token_.Column});
}

// ---- Nesting and memo -----------------------------------------------------------------

TTesselExpressionParser::TNesting::TNesting(TTesselExpressionParser& parser, std::int32_t levels) : parser_(parser) {
  for (std::int32_t level = 0; level < levels; ++level) Deepen();
}

void TTesselExpressionParser::TNesting::Deepen() {
  if (parser_.depth_ >= kMaxNesting) {
    const TToken& token = parser_.token_;
    throw ETesselException(kExpressionTooDeep30069, {token.Line, token.Column});
  }
  ++parser_.depth_;
  ++levels_;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Memoised(TMemoProduction production,
                                                                   TNode (TTesselExpressionParser::*body)()) {
  const std::int32_t start = Save();
  const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)) << 8) |
                            static_cast<std::uint8_t>(production);
  if (const auto failure = failed_.empty() ? failed_.end() : failed_.find(key); failure != failed_.end()) {
    if (failure->second.token.has_value()) {
      lexer_.MoveToToken(failure->second.index);
      token_ = *failure->second.token;
    } else {
      Restore(failure->second.index);
    }
    return nullptr;
  }
  TNode node = (this->*body)();
  if (node == nullptr) {
    const std::int32_t stop = Save();
    failed_.emplace(key, TFailure{stop, HoldsToken(stop) ? std::nullopt : std::optional<TToken>(token_)});
  }
  return node;
}

void TTesselExpressionParser::Restore(std::int32_t index) {
  if (HoldsToken(index)) {
    lexer_.MoveToToken(index);
    return;
  }
  lexer_.SetCurrentTokenIndex(index, token_);
}

bool TTesselExpressionParser::HoldsToken(std::int32_t index) const {
  if (index < 0 || index >= lexer_.TokenCount()) return false;
  const TToken& token = lexer_.TokenAt(index);
  // Within one statement a token is known by its place; a short text is
  // compared all the same, a long one by its length.
  constexpr std::size_t kComparedText = 64;
  return token.Kind == token_.Kind && token.Line == token_.Line && token.Column == token_.Column &&
         token.ReservedId == token_.ReservedId && token.ParamPrefix == token_.ParamPrefix &&
         token.Value == token_.Value && token.Text.size() == token_.Text.size() &&
         (token.Text.size() > kComparedText || token.Text == token_.Text);
}

void TTesselExpressionParser::GiveBack(std::int32_t start, TNode node) {
  const TPrimaryRead* read = PrimaryReadAt(start);
  if (node == nullptr || read == nullptr || read->node != node.get()) return;
  kept_[start] = TKept{std::move(node), read->end};
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::ParseCondition() {
  if (Is(K::tktNone)) {
    throw ETesselException(kUnexpectedEndParse30118, {token_.Line, token_.Column});
  }
  return OrCondition();
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::ParseValue() {
  if (Is(K::tktNone)) {
    throw ETesselException(kUnexpectedEndValue30136, {token_.Line, token_.Column});
  }
  return ValueExpression();
}

// ---- Search conditions ---------------------------------------------------------------

// OR is one node over all its terms, as AND is: a chain of any length then
// neither parses nor evaluates, binds or frees one level per term.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::OrCondition() {
  TNesting nesting(*this);
  TNode first = AndCondition();
  if (!IsWord(w::kOr)) return first;
  auto list = std::make_unique<TTesselExprNodeBoolean>(op::kOr);
  list->AddChild(std::move(first));
  while (IsWord(w::kOr)) {
    Next();
    list->AddChild(AndCondition());
  }
  return list;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::AndCondition() {
  TNode first = NotCondition();
  if (!IsWord(w::kAnd) && !IsText("&&")) return first;
  auto list = std::make_unique<TTesselExprNodeBoolean>(op::kAnd);
  list->AddChild(std::move(first));
  while (IsWord(w::kAnd) || IsText("&&")) {
    Next();
    list->AddChild(NotCondition());
  }
  return list;
}

// NOT NOT x is x negated twice: each prefix reads the NOT condition after
// it, one nesting level deeper.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::NotCondition() {
  if (TNode exists = Exists()) return exists;
  const bool negated = IsWord(w::kNot) || IsText("!");
  if (!negated) return TruthTest();
  TNesting nesting(*this);
  Next();
  TNode test = NotCondition();
  auto node = std::make_unique<TTesselExprNodeBoolean>(op::kNot);
  node->AddChild(std::move(test));
  return node;
}

// ISNULL(a) alone is a truth test; ISNULL(p, 0) = 10 (or IN, BETWEEN,
// + ...) is a predicate over the function as its operand, tried first.
std::unique_ptr<TTesselExprNode> TTesselExpressionParser::TruthTest() {
  const bool is_null_function = IsWord(w::kIsnull);
  const std::int32_t start = Save();
  TNode primary = BooleanPrimary();
  if (primary == nullptr && is_null_function) {
    Restore(start);
    return IsNullFunction();
  }
  if (primary == nullptr) Raise(kBooleanExpected30066);
  if (!IsWord(w::kIs)) return primary;
  Next();
  const bool negated = IsWord(w::kNot) || IsText("!");
  if (negated) Next();
  std::uint8_t test = 0;
  if (IsWord(w::kTrue)) {
    test = op::kIsTrue;
  } else if (IsWord(w::kFalse)) {
    test = op::kIsFalse;
  } else if (IsWord(w::kUnknown)) {
    test = negated ? op::kIsNotNull : op::kIsNull;
  } else {
    Expected(kTruthValueExpected30067, "TRUE, FALSE or UNKNOWN");
  }
  Next();
  auto node = std::make_unique<TTesselExprNodeBoolean>(test);
  node->AddChild(std::move(primary));
  if (!negated || test == op::kIsNotNull || test == op::kIsNull) return node;
  auto negation = std::make_unique<TTesselExprNodeBoolean>(op::kNot);
  negation->AddChild(std::move(node));
  return negation;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::BooleanPrimary() {
  if (!Is(K::tktLeftParenthesis)) return Predicate();
  if (ParenthesisOpensValue()) {
    const std::int32_t start = Save();
    try {
      if (TNode predicate = Predicate()) return predicate;
    } catch (const ETesselException& error) {
      // "(a = 1 b) = 2": what the parentheses hold is no value, and read
      // as a search condition it names its own fault.
      if (error.NativeError() != kValueNotClosed30071) throw;
    }
    Restore(start);
  }
  Next();
  TNode condition = OrCondition();
  if (!Is(K::tktRightParenthesis)) Expected(kConditionNotClosed30068, ")");
  Next();
  return condition;
}

// "(x + 1) = 2", "(y) LIKE 'p%'", "(a) * 2 > b": the token after the
// closing parenthesis goes on with a value or makes a predicate of one.
// After a parenthesised search condition only AND, OR, IS [NOT] TRUE,
// FALSE or UNKNOWN, a ")" or the caller's own words may stand.
bool TTesselExpressionParser::ParenthesisOpensValue() {
  const std::int32_t count = lexer_.TokenCount();
  // Each "(" with the index of its ")", found once for the statement:
  // nested parentheses ask at every level.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& closing = lexer_.ParenthesisPairs();
  const std::int32_t start = Save();
  const auto pair = std::lower_bound(closing.begin(), closing.end(), std::pair<std::int32_t, std::int32_t>(start, -1));
  if (pair == closing.end() || pair->first != start) return false;
  const std::int32_t after = pair->second + 1;
  if (after >= count) return false;
  const TToken next = lexer_.TokenAt(after);
  if (ComparisonOperator(next) != 0 || MultiplicativeOperator(next) != 0) return true;
  if (next.Kind == K::tktString && (next.Text == "+" || next.Text == "-" || next.Text == "||")) return true;
  if (IsReservedWord(next, w::kLike) || IsReservedWord(next, w::kBetween) || IsReservedWord(next, w::kIn) ||
      IsReservedWord(next, w::kNot)) {
    return true;
  }
  if (!IsReservedWord(next, w::kIs) || after + 1 >= count) return false;
  // IS [NOT] NULL tests a value; IS [NOT] TRUE, FALSE, UNKNOWN a condition.
  std::int32_t word = after + 1;
  if (IsReservedWord(lexer_.TokenAt(word), w::kNot) && word + 1 < count) ++word;
  return IsReservedWord(lexer_.TokenAt(word), w::kNull);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Predicate() {
  const std::int32_t start = Save();
  if (TNode constant = BooleanConstant()) return constant;
  TNode node;
  if (TNode left = Operand()) {
    if (const std::uint8_t comparison = ComparisonOperator(token_)) {
      Next();
      node = Comparison(std::move(left), comparison);
    } else if (IsWord(w::kIs)) {
      node = IsNullTest(std::move(left));
    } else {
      node = WordPredicate(std::move(left));
    }
  }
  if (node == nullptr) Restore(start);
  return node;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::IsNullTest(TNode tested) {
  Next();
  const bool negated = IsWord(w::kNot);
  if (negated) Next();
  if (!IsWord(w::kNull)) return nullptr;
  Next();
  auto node = std::make_unique<TTesselExprNodeBoolean>(negated ? op::kIsNotNull : op::kIsNull);
  node->AddChild(std::move(tested));
  return node;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::WordPredicate(TNode tested) {
  const bool negated = IsWord(w::kNot);
  if (negated) Next();
  if (IsWord(w::kLike)) {
    Next();
    TNode pattern = Operand();
    if (pattern == nullptr) return nullptr;
    auto node = std::make_unique<TTesselExprNodeBoolean>(negated ? op::kNotLike : op::kLike, options_.CaseInsensitive);
    return Binary(std::move(node), std::move(tested), std::move(pattern));
  }
  if (IsWord(w::kBetween)) {
    Next();
    TNode lower = Operand();
    if (lower == nullptr || !IsWord(w::kAnd)) return nullptr;
    Next();
    TNode upper = Operand();
    if (upper == nullptr) return nullptr;
    auto node = std::make_unique<TTesselExprNodeBoolean>(negated ? op::kNotBetween : op::kBetween);
    node->AddChild(std::move(tested));
    node->AddChild(std::move(lower));
    node->AddChild(std::move(upper));
    return node;
  }
  if (!IsWord(w::kIn)) return nullptr;
  Next();
  return InList(std::move(tested), negated);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Operand() {
  if (TNode null = NullConstant()) return null;
  return ValueExpression();
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Comparison(TNode left, std::uint8_t comparison) {
  TNode right = Operand();
  if (right == nullptr) return nullptr;
  bool partial = false;
  if (options_.PartialCompare) {
    const bool left_star = DropPartialStar(*left);
    const bool right_star = DropPartialStar(*right);
    partial = left_star || right_star;
  }
  return std::make_unique<TTesselExprNodeComparison>(comparison, std::move(left), std::move(right),
                                                     options_.CaseInsensitive, partial, options_.DistinctNulls);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::InList(TNode tested, bool negated) {
  if (Is(K::tktLeftParenthesis) && IsReservedWord(Peek(), w::kSelect)) {
    return SubQuery(TTesselSubQueryKind::kIn, std::move(tested), negated);
  }
  if (!Is(K::tktLeftParenthesis)) return nullptr;
  Next();
  auto node = std::make_unique<TTesselExprNodeBoolean>(negated ? op::kNotIn : op::kIn);
  node->AddChild(std::move(tested));
  // Room for the items at once: a long list grown by doubling would hold
  // its old and new room together at its peak.
  std::size_t items = 1;
  {
    const std::int32_t count = lexer_.TokenCount();
    std::int32_t depth = 0;
    for (std::int32_t at = std::max(Save(), 0); at < count; ++at) {
      const K kind = lexer_.TokenAt(at).Kind;
      if (kind == K::tktLeftParenthesis) {
        ++depth;
      } else if (kind == K::tktRightParenthesis) {
        if (depth-- == 0) break;
      } else if (kind == K::tktComma && depth == 0) {
        ++items;
      }
    }
  }
  const std::int32_t first_item = Save();
  if (IntegerList(*node, items)) return node;
  Restore(first_item);
  // While every item is a constant the items are kept as values; the first
  // item of another kind turns those before it into nodes.
  std::vector<TTesselVariant> values;
  bool all_constants = true;
  values.reserve(items);
  while (true) {
    // A number or a text alone in its place, as the items of a long list
    // are, is the constant every production of a value expression would
    // come down to: it is read as one.
    bool lone_constant = false;
    if (Is(K::tktInt) || Is(K::tktFloat) || Is(K::tktQuotedString)) {
      const K after = Peek().Kind;
      lone_constant = after == K::tktComma || after == K::tktRightParenthesis;
    }
    if (lone_constant && all_constants) {
      values.push_back(Literal());
      Next();
    } else {
      TNode item = lone_constant ? Constant() : ValueExpression();
      if (item == nullptr) return nullptr;
      if (all_constants) {
        all_constants = false;
        for (const TTesselVariant& value : values) node->AddChild(std::make_unique<TTesselExprNodeConst>(value));
        values.clear();
      }
      node->AddChild(std::move(item));
    }
    if (Is(K::tktComma)) {
      Next();
    } else if (Is(K::tktRightParenthesis)) {
      Next();
      node->SetListValues(std::move(values));
      return node;
    } else if (Is(K::tktNone)) {
      return nullptr;
    }
  }
}

bool TTesselExpressionParser::IntegerList(TTesselExprNodeBoolean& node, std::size_t items) {
  std::vector<std::int64_t> integers;
  integers.reserve(items);
  bool null_item = false;
  // The token `ahead` places after the current one (0: the current).
  const auto kind_at = [this](std::int32_t ahead) {
    const std::int32_t at = Save() + ahead;
    return at < lexer_.TokenCount() ? lexer_.TokenAt(at).Kind : K::tktNone;
  };
  while (true) {
    // An item stands alone when a "," or the ")" follows it.
    std::int32_t after = 1;
    bool negative = false;
    if (IsText("-") || IsText("+")) {
      negative = IsText("-");
      after = 2;
      if (kind_at(1) != K::tktInt) return false;
    } else if (!Is(K::tktInt) && !IsWord(w::kNull)) {
      return false;
    }
    const K follower = kind_at(after);
    if (follower != K::tktComma && follower != K::tktRightParenthesis) return false;
    if (IsWord(w::kNull)) {
      null_item = true;
    } else {
      if (after == 2) Next();
      // Only the plain decimal text of a value is read here; any other
      // spelling (leading zeros, a number past the 64-bit range) is read
      // by the value's own conversion on the general path.
      const std::string_view digits = token_.Text.View();
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      char canonical[24];
      const auto printed = std::to_chars(canonical, canonical + sizeof canonical, value);
      if (error != std::errc() || end != digits.data() + digits.size() ||
          std::string_view(canonical, static_cast<std::size_t>(printed.ptr - canonical)) != digits) {
        return false;
      }
      // A signed item is the value its negated constant gives, which never
      // overflows: the digits are at most the largest 64-bit value.
      integers.push_back(negative ? -value : value);
    }
    Next();
    if (Is(K::tktComma)) {
      Next();
    } else {
      Next();  // the ")"
      break;
    }
  }
  std::sort(integers.begin(), integers.end());
  node.SetListIntegers(std::move(integers), null_item);
  return true;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Exists() {
  const std::int32_t start = Save();
  const bool negated = IsWord(w::kNot);
  if (negated) Next();
  if (!IsWord(w::kExists)) {
    Restore(start);
    return nullptr;
  }
  Next();
  TNode node = SubQuery(TTesselSubQueryKind::kExists, nullptr, negated);
  if (node == nullptr) Restore(start);
  return node;
}

// ---- Value expressions -------------------------------------------------------------------

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::ValueExpression() {
  TNesting nesting(*this);
  return Memoised(TMemoProduction::kValue, &TTesselExpressionParser::ValueAlternatives);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::ValueAlternatives() {
  const std::int32_t start = Save();
  using TProduction = TNode (TTesselExpressionParser::*)();
  // The string expression is one level with the value expression it is an
  // alternative of.
  for (TProduction production : {&TTesselExpressionParser::Additive, &TTesselExpressionParser::StringAlternative,
                                 &TTesselExpressionParser::ToBlob, &TTesselExpressionParser::DateExpression,
                                 &TTesselExpressionParser::BooleanConstant, &TTesselExpressionParser::NullConstant}) {
    if (TNode node = (this->*production)()) return node;
    Restore(start);
  }
  return nullptr;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Additive() {
  return Memoised(TMemoProduction::kAdditive, &TTesselExpressionParser::AdditiveTerms);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::AdditiveTerms() {
  const std::int32_t start = Save();
  TNode first = Term();
  if (first == nullptr) return nullptr;
  const bool summed = IsText("+") || IsText("-");
  if (summed) {
    auto sum = std::make_unique<TTesselExprNodeArithmetic>(op::kAdd);
    sum->AddChild(std::move(first));
    while (IsText("+") || IsText("-")) {
      const bool minus = IsText("-");
      TNode term = Term();
      if (term == nullptr) return nullptr;
      // The term's own signed factor took the "-": a negation at its top
      // is what was subtracted, which the sum tells from an added -b.
      if (auto* negation = dynamic_cast<TTesselExprNodeArithmetic*>(term.get());
          minus && negation != nullptr && negation->Operator() == op::kNegate) {
        negation->MarkSubtraction();
      }
      sum->AddChild(std::move(term));
    }
    first = std::move(sum);
  }
  if (IsText("||")) {
    // The string expression reads the same first operand.
    GiveBack(start, summed ? first->TakeChild(0) : std::move(first));
    return nullptr;
  }
  return first;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Term() {
  const std::int32_t start = Save();
  if (IsText("!")) {
    Next();
    if (TNode factor = SignedFactor()) {
      auto node = std::make_unique<TTesselExprNodeBoolean>(op::kNot);
      node->AddChild(std::move(factor));
      return node;
    }
    Restore(start);
  }
  if (IsText("~")) {
    Next();
    TNode factor = SignedFactor();
    if (factor == nullptr) return nullptr;
    auto node = std::make_unique<TTesselExprNodeArithmetic>(op::kBitNot);
    node->AddChild(std::move(factor));
    return node;
  }
  TNode term = SignedFactor();
  if (term == nullptr) return nullptr;
  // Each operator puts the term so far one level deeper.
  TNesting chain(*this, 0);
  while (const std::uint8_t multiplicative = MultiplicativeOperator(token_)) {
    chain.Deepen();
    Next();
    TNode factor = SignedFactor();
    if (factor == nullptr) return nullptr;
    term = Binary(std::make_unique<TTesselExprNodeArithmetic>(multiplicative), std::move(term), std::move(factor));
  }
  return term;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::SignedFactor() {
  const bool negative = IsText("-");
  if (negative || IsText("+")) Next();
  TNode factor = Factor();
  if (factor == nullptr || !negative) return factor;
  auto node = std::make_unique<TTesselExprNodeArithmetic>(op::kNegate);
  node->AddChild(std::move(factor));
  return node;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Factor() {
  const std::int32_t start = Save();
  TNode factor = Primary();
  if (factor == nullptr) {
    Restore(start);
    using TProduction = TNode (TTesselExpressionParser::*)();
    for (TProduction production : {&TTesselExpressionParser::Position, &TTesselExpressionParser::Length,
                                   &TTesselExpressionParser::LastAutoinc, &TTesselExpressionParser::IsNullFunction}) {
      factor = (this->*production)();
      if (factor != nullptr) break;
      Restore(start);
    }
  }
  if (factor == nullptr) return nullptr;
  // Text constants are read by the string expression instead; a date,
  // time or time stamp (a parameter) is an operand of arithmetic.
  if (auto* constant = factor->AsConst(); constant != nullptr &&
      !IsNumericDataType(constant->Value().DataType()) && !IsDateTimeDataType(constant->Value().DataType())) {
    GiveBack(start, std::move(factor));
    Restore(start);
    return nullptr;
  }
  return factor;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Primary() {
  const std::int32_t start = Save();
  if (const auto kept = kept_.find(start); kept != kept_.end()) {
    TNode node = std::move(kept->second.node);
    const std::int32_t end = kept->second.end;
    kept_.erase(kept);
    Restore(end);
    return node;
  }
  TNode node = Memoised(TMemoProduction::kPrimary, &TTesselExpressionParser::PrimaryAlternatives);
  if (node != nullptr && start >= first_token_) {
    const auto slot = static_cast<std::size_t>(start - first_token_);
    if (primaries_.size() <= slot) {
      // Room for a short expression's primaries at the first: grown one
      // start at a time, the list moved at each of them.
      constexpr std::size_t kFirstRoom = 16;
      if (primaries_.capacity() == 0) primaries_.reserve(std::max(kFirstRoom, slot + 1));
      primaries_.resize(slot + 1, TPrimaryRead{nullptr, 0});
    }
    primaries_[slot] = TPrimaryRead{node.get(), Save()};
  }
  return node;
}

const TTesselExpressionParser::TPrimaryRead* TTesselExpressionParser::PrimaryReadAt(std::int32_t start) const {
  if (start < first_token_) return nullptr;
  const auto slot = static_cast<std::size_t>(start - first_token_);
  if (slot >= primaries_.size() || primaries_[slot].node == nullptr) return nullptr;
  return &primaries_[slot];
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::PrimaryAlternatives() {
  const std::int32_t start = Save();
  using TProduction = TNode (TTesselExpressionParser::*)();
  for (TProduction production :
       {&TTesselExpressionParser::Constant, &TTesselExpressionParser::NullConstant,
        &TTesselExpressionParser::FieldReference,
        &TTesselExpressionParser::CountStar, &TTesselExpressionParser::Aggregate,
        &TTesselExpressionParser::MathFunction, &TTesselExpressionParser::Cast,
        &TTesselExpressionParser::DateExpression}) {
    if (TNode node = (this->*production)()) return node;
    Restore(start);
    if (production == &TTesselExpressionParser::FieldReference) {
      if (TNode sub_query = SubQuery(TTesselSubQueryKind::kScalar, nullptr, false)) {
        return sub_query;
      }
      Restore(start);
    }
  }
  if (!Is(K::tktLeftParenthesis)) return nullptr;
  Next();
  TNode value = ValueExpression();
  if (value == nullptr) {
    Restore(start);
    return nullptr;
  }
  if (!Is(K::tktRightParenthesis)) Expected(kValueNotClosed30071, ")");
  Next();
  return value;
}

TTesselVariant TTesselExpressionParser::Literal() const {
  TTesselVariant value(Is(K::tktInt) ? D::bdtLargeInt : Is(K::tktFloat) ? D::bdtDouble : D::bdtVarchar);
  if (Is(K::tktInt)) {
    // Digits that fit are the number at once; the text conversion, with
    // its settings and its checks, is for the rest (and its errors).
    const std::string_view digits = token_.Text;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() && digits[0] != '-') {
      value.SetAsLargeInt(number);
      return value;
    }
  }
  value.SetAsString(token_.Text);
  return value;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::Constant() {
  TNode node;
  if (Is(K::tktInt) || Is(K::tktFloat) || Is(K::tktQuotedString)) {
    node = std::make_unique<TTesselExprNodeConst>(Literal());
  } else if (Is(K::tktParameter) && token_.Value != nullptr) {
    const TTesselVariant& value = *token_.Value;
    const D type = value.DataType();
    if (value.IsNull()) {
      node = std::make_unique<TTesselExprNodeConst>(type);
    } else if (IsNumericDataType(type) || type == D::bdtBytes || value.IsText() || value.IsBlob()) {
      node = std::make_unique<TTesselExprNodeConst>(value);
    }
  }
  if (node != nullptr) Next();
  return node;
}

bool TTesselExpressionParser::IsColumnNameToken(const TToken& token) {
  if (token.Kind == K::tktBracketedString || token.Kind == K::tktBackQuotedString) return true;
  // Operators are tokens of the word kind too; none of them names a column.
  return token.Kind == K::tktString && !token.Text.empty() &&
         kOperatorStarts.find(token.Text[0]) == std::string_view::npos;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::FieldReference() {
  // A reserved word is read too, to be refused below once a dot may have
  // made it a table's name.
  if (!IsColumnNameToken(token_) && !Is(K::tktReservedWord)) return nullptr;
  std::string table_name;
  std::string field_name = token_.Text;
  bool reserved = Is(K::tktReservedWord);
  Next();
  if (Is(K::tktDot)) {
    Next();
    if (Is(K::tktNone)) return nullptr;
    table_name = std::move(field_name);
    field_name = token_.Text;
    reserved = Is(K::tktReservedWord);
    Next();
  }
  if (reserved || Is(K::tktLeftParenthesis)) return nullptr;
  return std::make_unique<TTesselExprNodeField>(options_.Cursor, std::move(table_name), std::move(field_name));
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::SubQuery(TTesselSubQueryKind kind, TNode operand, bool negated) {
  if (!Is(K::tktLeftParenthesis) || !IsReservedWord(Peek(), w::kSelect)) return nullptr;
  Next();
  std::string text;
  std::int32_t depth = 1;
  bool after_dot = false;
  while (true) {
    if (Is(K::tktNone)) return nullptr;
    if (Is(K::tktLeftParenthesis)) ++depth;
    if (Is(K::tktRightParenthesis) && --depth == 0) break;
    // Only the statement's own first SELECT makes a table: one made while
    // a condition is evaluated, or not at all, would be a side effect.
    if (IsWord(w::kInto)) throw ETesselException(kIntoNotInFirstSelect30944, {token_.Line, token_.Column});
    if (!text.empty() && !after_dot && !Is(K::tktDot)) text += ' ';
    switch (token_.Kind) {
      case K::tktQuotedString:
        text += '\'';
        for (char c : token_.Text) text += c == '\'' ? std::string("''") : std::string(1, c);
        text += '\'';
        break;
      case K::tktBracketedString:
        text += '[';
        for (char c : token_.Text) text += c == ']' ? std::string("]]") : std::string(1, c);
        text += ']';
        break;
      case K::tktBackQuotedString:
        text += '`';
        for (char c : token_.Text) text += c == '`' ? std::string("``") : std::string(1, c);
        text += '`';
        break;
      case K::tktParameter:
        text += ':';
        text += token_.Text;
        break;
      default: text += token_.Text; break;
    }
    after_dot = Is(K::tktDot);
    Next();
  }
  Next();
  return std::make_unique<TTesselExprNodeSubQuery>(kind, std::move(text), std::move(operand), negated);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::StringExpression() {
  TNesting nesting(*this);
  return StringAlternative();
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::StringAlternative() {
  return Memoised(TMemoProduction::kString, &TTesselExpressionParser::StringConcatenation);
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::StringConcatenation() {
  TNode first = StringPrimary();
  if (first == nullptr) return nullptr;
  if (!IsText("||") && !IsText("+")) return first;
  auto concat = std::make_unique<TTesselExprNodeStringFunction>(op::kConcat);
  concat->AddChild(std::move(first));
  while (IsText("||") || IsText("+")) {
    Next();
    // An operand that cannot be read fails the expression rather than
    // dropping out of the concatenation unnoticed.
    TNode next = StringPrimary();
    if (next == nullptr) return nullptr;
    concat->AddChild(std::move(next));
  }
  return concat;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::StringPrimary() {
  const std::int32_t start = Save();
  if (TNode primary = Primary()) return primary;
  Restore(start);
  if (TNode function = StringFunction()) return function;
  Restore(start);
  if (TNode function = Substring()) return function;
  Restore(start);
  return ToStringFunction();
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::BooleanConstant() {
  TNode node;
  if (IsWord(w::kTrue) || IsWord(w::kFalse)) {
    TTesselVariant value(D::bdtBoolean);
    value.SetAsBoolean(IsWord(w::kTrue));
    node = std::make_unique<TTesselExprNodeConst>(value);
  } else if (Is(K::tktParameter) && token_.Value != nullptr && token_.Value->DataType() == D::bdtBoolean) {
    node = std::make_unique<TTesselExprNodeConst>(*token_.Value);
  }
  if (node != nullptr) Next();
  return node;
}

std::unique_ptr<TTesselExprNode> TTesselExpressionParser::NullConstant() {
  if (!IsWord(w::kNull)) return nullptr;
  Next();
  return std::make_unique<TTesselExprNodeConst>(D::bdtInteger);
}
