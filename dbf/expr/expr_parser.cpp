/*
 * Compiles the text of an expression into a list of operation records and runs that list on
 * demand. CompileExpression splits the text into words, checks and rewrites the token row, builds
 * a tree, picks overloads by argument type, folds constant subtrees and flattens the tree into the
 * chain that Evaluate follows. Records point at their words without owning them: the words live in
 * words_ or constants_, so a word has to be swapped out of the compiled records before it is
 * destroyed. result_ receives the final value and also serves as scratch space while folding.
 */
#include "dbf/expr/expr_parser.h"

#include <climits>
#include <cstring>

#include "dbf/base/dbf_common.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"

namespace {

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsLeftBracket(const TExprWord* w) { return w->ResultType() == TExpressionType::etLeftBracket; }
bool IsRightBracket(const TExprWord* w) { return w->ResultType() == TExpressionType::etRightBracket; }
bool IsComma(const TExprWord* w) { return w->ResultType() == TExpressionType::etComma; }

// A word as the expression wrote it: the sign and power operators the
// checks put in place of "-", "+" and "^" carry a mark of their own.
std::string ShownName(const TExprWord* w) {
  const std::string& name = w->Name();
  // The size test keeps a lone "@" whole; "-@" is shown as "-".
  if (name.size() > 1 && name.back() == '@') return name.substr(0, name.size() - 1);
  return name;
}

// A folded text: kept as it is, quotes included.
class TFoldedStringConstant : public TConstant {
 public:
  // The base is initialised before value_, so value is still intact when it is passed on and is
  // moved from last.
  explicit TFoldedStringConstant(std::string value)
      : TConstant(value, TExpressionType::etString, FuncAppendText), value_(std::move(value)) {}
  std::string AsString() const override { return value_; }
  // Points into this object's own text, so the constant has to outlive the records that refer to
  // it; constants_ sees to that.
  const void* ValueRef() const override { return value_.c_str(); }

 private:
  std::string value_;
};

}  // namespace

TCustomExpressionParser::TCustomExpressionParser() { words_.SetDuplicates(false); }

// Always throws. Callers rely on that and go on without a return, as LookUpWord and MakeTree do.
// The text being compiled comes first among the error's arguments, then the words given here.
void TCustomExpressionParser::Refuse(TDbfErrorKind kind, std::string_view message,
                                     std::initializer_list<std::string> words) const {
  std::vector<std::string> args{compiling_};
  args.insert(args.end(), words.begin(), words.end());
  throw EParserException(kind, std::move(args), std::string(message));
}

TCustomExpressionParser::~TCustomExpressionParser() = default;

TExprWord* TCustomExpressionParser::AddWord(std::unique_ptr<TExprWord> word) {
  return words_.Insert(std::move(word));
}

// Null when the name is absent. Callers use that to detect optional operators such as "++" as well
// as unknown variables.
TExprWord* TCustomExpressionParser::FindWord(std::string_view name) const {
  int index = 0;
  return words_.Search(name, index) ? words_.Items(index) : nullptr;
}

// ---- Compiling --------------------------------------------------------------

void TCustomExpressionParser::CompileExpression(std::string_view text) {
  // Only the list is cleared here: a descendant's clearing may also drop
  // the variables it is defining for this very text.
  TCustomExpressionParser::ClearExpressions();
  SetCompilingText(text);
  try {
    TTokens tokens = Tokenize(text);
    // Blank text is no error: it leaves an empty list, so Evaluate does nothing and GetResultType
    // gives etUnknown.
    if (tokens.empty()) return;
    CheckTokens(tokens);
    TRecPtr root = MakeTree(tokens, 0, static_cast<int>(tokens.size()) - 1);
    // Has to run before folding, because folding executes the operations and needs the overload
    // that fits the arguments.
    CheckArguments(*root);
    if (optimize_) RemoveConstants(root);
    // LinkTree takes position 0 as the sign that nobody writes to the buffer yet, and folding has
    // used result_ in between.
    result_.SetPosition(0);
    std::vector<TRecPtr> list;
    LinkTree(std::move(root), &result_, list);
    AppendList(list);
  } catch (...) {
    // A failure at any step leaves no half-built list behind for Evaluate.
    TCustomExpressionParser::ClearExpressions();
    throw;
  }
}

void TCustomExpressionParser::AppendList(std::vector<TRecPtr>& list) {
  for (TRecPtr& rec : list) {
    // Taken before the move, which empties rec. operations_ owns the record; the next chain and
    // the first and last pointers merely refer to it.
    TExpressionRec* raw = rec.get();
    operations_.push_back(std::move(rec));
    if (last_operation_ != nullptr) last_operation_->next = raw;
    if (first_operation_ == nullptr) first_operation_ = raw;
    last_operation_ = raw;
  }
}

// The list holds arguments ahead of the operation that uses them, so a plain walk finds the
// argument buffers already filled.
void TCustomExpressionParser::Evaluate() {
  for (TExpressionRec* rec = first_operation_; rec != nullptr; rec = rec->next) {
    // Just the first writer of a buffer rewinds it. Without this, a second Evaluate would write
    // after the previous result.
    if (rec->reset_result) rec->result->SetPosition(0);
    rec->operation(*rec);
  }
}

// LinkTree appends a record after its arguments, so the last record is the root of the tree and
// its type is the type of the whole expression.
TExpressionType TCustomExpressionParser::GetResultType() const {
  if (last_operation_ == nullptr) return TExpressionType::etUnknown;
  return last_operation_->word->ResultType();
}

// The bare pointers have to be reset together with the list, as they refer to records that clear()
// destroys. Words and constants stay.
void TCustomExpressionParser::ClearExpressions() {
  operations_.clear();
  first_operation_ = nullptr;
  last_operation_ = nullptr;
}

// ---- Step 1: tokens ---------------------------------------------------------

TCustomExpressionParser::TTokens TCustomExpressionParser::Tokenize(std::string_view text) {
  const std::string_view trimmed = TrimControls(text);
  TTokens tokens;
  size_t pos = 0;
  while (pos < trimmed.size()) {
    while (pos < trimmed.size() && IsBlank(trimmed[pos])) ++pos;
    // NextToken reads text[pos] unchecked, so the end is tested again after the blanks are
    // skipped.
    if (pos >= trimmed.size()) break;
    bool is_constant = false;
    const std::string token = NextToken(trimmed, pos, is_constant);
    // A character that the trim in NextToken removes leaves an empty token. pos has moved past it,
    // so the loop still advances.
    if (token.empty()) continue;
    tokens.push_back(is_constant ? MakeConstant(token) : LookUpWord(token));
  }
  return tokens;
}

// Needs pos inside the text. Whichever branch is taken moves pos by at least one character, which
// is what makes the loop in Tokenize end.
std::string TCustomExpressionParser::NextToken(std::string_view text, size_t& pos,
                                               bool& is_constant) const {
  const size_t start = pos;
  const size_t n = text.size();
  const char c = text[pos];
  const char next = pos + 1 < n ? text[pos + 1] : '\0';
  auto take_while = [&](auto pred) {
    while (pos < n && pred(text[pos])) ++pos;
  };
  is_constant = false;
  if (c == hex_char_[0] && IsHexDigit(next)) {
    ++pos;
    take_while(IsHexDigit);
    is_constant = true;
  } else if (c == hex_char_[0] && IsNameChar(next)) {
    // The prefix stays in the token, so such a word is looked up with its prefix.
    ++pos;
    take_while(IsNameChar);
  } else if (c == decimal_separator_[0] || IsDigit(c)) {
    take_while(IsDigit);
    // For a number such as ".5" the digit scan above took nothing, and the separator is consumed
    // here.
    if (pos < n && text[pos] == decimal_separator_[0]) {
      ++pos;
      take_while(IsDigit);
    }
    if (pos < n && text[pos] == 'e') {
      ++pos;
      // The exponent's sign belongs to the number: "2.5e-3" is one token, not a subtraction.
      if (pos < n && (text[pos] == '+' || text[pos] == '-')) ++pos;
      take_while(IsDigit);
    }
    is_constant = true;
  } else if (c == '\'' || c == '"') {
    ++pos;
    while (pos < n && text[pos] != c) ++pos;
    // A text ends at the same kind of quote that opened it, so the other kind may occur inside.
    // With no closing quote it runs to the end, and the test keeps pos within the text.
    if (pos < n) ++pos;
    is_constant = true;
  } else if ((c == '<' || c == '>' || c == '=') && (next == '<' || next == '=' || next == '>')) {
    pos += 2;
  } else if ((c == '!' || c == ':') && next == '=') {
    pos += 2;
  } else if ((c == '&' && next == '&') || (c == '|' && next == '|')) {
    pos += 2;
  } else if (c == '+' && next == '+' && FindWord("++") != nullptr) {
    // Taken as one token just when the table knows "++". Otherwise "a++b" yields two "+" tokens,
    // and CheckTokens turns the second into a sign.
    pos += 2;
  } else if (c == '-' && next == '-' && FindWord("--") != nullptr) {
    pos += 2;
  } else if (IsLetter(c) || c == '_') {
    take_while(IsNameChar);
  } else {
    // Brackets, commas and single-character operators end up here, and so does any stray
    // character, which LookUpWord then has to find in the table.
    ++pos;
  }
  // The quotes at both ends of a closed text shield its inner blanks from this trim.
  return std::string(TrimControls(text.substr(start, pos - start)));
}

TExprWord* TCustomExpressionParser::MakeConstant(const std::string& token) {
  std::unique_ptr<TExprWord> word;
  if (token[0] == hex_char_[0]) {
    // The parser's own prefix character is exchanged for the "$" given to StrToInt.
    word = std::make_unique<TIntegerConstant>(StrToInt("$" + token.substr(1)));
  } else if (token[0] == '\'' || token[0] == '"') {
    // Tested before the search for a separator, so a quoted '1.5' stays a text and does not become
    // a number.
    word = std::make_unique<TStringConstant>(token);
  } else if (token.find(decimal_separator_[0]) != std::string::npos) {
    word = std::make_unique<TFloatConstant>(token, token);
  } else {
    word = std::make_unique<TIntegerConstant>(StrToInt(token));
  }
  // constants_ owns the word; the pointer returned stays good while the container grows, since
  // just the owning pointers move.
  constants_.push_back(std::move(word));
  return constants_.back().get();
}

TExprWord* TCustomExpressionParser::LookUpWord(const std::string& token) {
  TExprWord* word = FindWord(token);
  if (word == nullptr) {
    // Gives a descendant one chance to define the name while the text is being compiled, hence the
    // second search. If the word is still absent, the text is refused.
    HandleUnknownVariable(token);
    word = FindWord(token);
  }
  if (word == nullptr) Refuse(TDbfErrorKind::kExprUnknownWord, "Unknown variable '" + token + "' found.", {token});
  return word;
}

// ---- Step 2: checks ---------------------------------------------------------

void TCustomExpressionParser::CheckTokens(TTokens& tokens) const {
  int depth = 0;
  for (const TExprWord* word : tokens) {
    if (IsLeftBracket(word)) ++depth;
    if (IsRightBracket(word)) --depth;
    // A closing bracket before its opening one would leave the tree builder
    // without a match; it is as unbalanced as a missing one.
    if (depth < 0) Refuse(TDbfErrorKind::kExprBrackets, kMsgUnbalancedBrackets);
  }
  if (depth != 0) Refuse(TDbfErrorKind::kExprBrackets, kMsgUnbalancedBrackets);

  TExprWord* const minus_at = FindWord("-@");
  TExprWord* const plus_at = FindWord("+@");
  TExprWord* const power_at = FindWord("^@");
  size_t i = 0;
  while (i < tokens.size()) {
    const TExprWord* prev = i > 0 ? tokens[i - 1] : nullptr;
    const bool after_operand_start = prev == nullptr || IsLeftBracket(prev);
    const std::string& name = tokens[i]->Name();
    if ((name == "+" || name == "-") &&
        (after_operand_start || IsComma(prev) || (prev->IsOperator() && prev->MaxArgs() == 2))) {
      // A run of signs where an operand is expected shrinks to one sign word. In "a---b" the first
      // "-" subtracts; the other two form a run with a minus count of 2, which is even, so "+@"
      // replaces them.
      size_t end = i;
      int minus_count = 0;
      while (end < tokens.size() && (tokens[end]->Name() == "+" || tokens[end]->Name() == "-")) {
        if (tokens[end]->Name() == "-") ++minus_count;
        ++end;
      }
      tokens.erase(tokens.begin() + static_cast<long>(i) + 1, tokens.begin() + static_cast<long>(end));
      if (minus_count % 2 == 1 && minus_at != nullptr) {
        tokens[i] = minus_at;
      } else if (plus_at != nullptr) {
        tokens[i] = plus_at;
      }
    } else if (name == "not" && (after_operand_start || prev->IsOperator())) {
      size_t end = i;
      while (end < tokens.size() && tokens[end]->Name() == "not") ++end;
      // An odd run keeps one "not", an even run disappears: three in a row leave one, two leave
      // none.
      const size_t run = end - i;
      tokens.erase(tokens.begin() + static_cast<long>(i) + (run % 2 == 1 ? 1 : 0),
                   tokens.begin() + static_cast<long>(end));
      if (run % 2 == 0) continue;  // the run vanished: check what now stands here
    }
    // The neighbour checks look at the row after rewriting, and the last token has no neighbour to
    // check.
    if (i + 1 < tokens.size()) {
      const TExprWord* here = tokens[i];
      const TExprWord* after = tokens[i + 1];
      if (here->IsValueWord() && after->IsValueWord()) {
        Refuse(TDbfErrorKind::kExprMissingOperator,
               "Missing operator between '" + here->Name() + "' and '" + after->Name() + "'",
               {ShownName(here), ShownName(after)});
      }
      // This also means that a function called without arguments has to be written without
      // brackets.
      if (IsLeftBracket(here) && IsRightBracket(after)) {
        Refuse(TDbfErrorKind::kExprEmptyBrackets, kMsgEmptyBrackets);
      }
      if (IsRightBracket(here) && IsLeftBracket(after)) {
        Refuse(TDbfErrorKind::kExprMissingOperator, kMsgMissingBetweenBrackets, {")", "("});
      }
      if (IsRightBracket(here) && after->IsValueWord()) {
        Refuse(TDbfErrorKind::kExprMissingOperator, kMsgMissingAfterBracket, {")", ShownName(after)});
      }
      if (here->IsValueWord() && IsLeftBracket(after)) {
        Refuse(TDbfErrorKind::kExprMissingOperator, kMsgMissingBeforeBracket, {ShownName(here), "("});
      }
      // An integer constant as exponent selects "^@", as in "x^2". In "x^-2" the next token is
      // still the "-", so "^" stays.
      if (here->Name() == "^" && power_at != nullptr &&
          after->ResultType() == TExpressionType::etInteger && after->IsValueWord() &&
          !after->IsVariable()) {
        tokens[i] = power_at;
      }
    }
    ++i;
  }
}

// ---- Step 3: the tree -------------------------------------------------------

namespace {

// The bracket closing the one at `open`, or -1.
int MatchingBracket(const std::vector<TExprWord*>& tokens, int open, int last) {
  int depth = 0;
  for (int i = open; i <= last; ++i) {
    if (IsLeftBracket(tokens[static_cast<size_t>(i)])) ++depth;
    // The depth drops just on a closing bracket, because the second test runs only if the first
    // holds.
    if (IsRightBracket(tokens[static_cast<size_t>(i)]) && --depth == 0) return i;
  }
  return -1;
}

// The first function or operator outside brackets in [from, last] whose
// precedence is at least min_precedence; -1 when none.
int FindFunction(const std::vector<TExprWord*>& tokens, int from, int last, int min_precedence) {
  int depth = 0;
  for (int i = from; i <= last; ++i) {
    const TExprWord* word = tokens[static_cast<size_t>(i)];
    if (IsLeftBracket(word)) ++depth;
    if (IsRightBracket(word)) --depth;
    if (depth == 0 && word->IsFunction() && word->Precedence() >= min_precedence) return i;
  }
  return -1;
}

}  // namespace

void TCustomExpressionParser::PutArg(TExpressionRec& rec, int& count, TRecPtr arg) const {
  // Slots are filled from the front without gaps; CheckArguments stops at the first empty one. The
  // limit is tested before the write, as arg_exprs has kMaxArgs places.
  if (count >= kMaxArgs) Refuse(TDbfErrorKind::kExprTooManyArguments, kMsgTooManyArguments, {ShownName(rec.word)});
  rec.arg_exprs[count++] = std::move(arg);
}

TCustomExpressionParser::TRecPtr TCustomExpressionParser::MakeLeaf(TExprWord* word) const {
  // Brackets and commas are words too, so a text consisting of a single "," gets this far.
  if (IsLeftBracket(word) || IsRightBracket(word) || IsComma(word)) {
    Refuse(TDbfErrorKind::kExprOperandMissing, kMsgOperandMissing);
  }
  auto rec = std::make_unique<TExpressionRec>();
  rec->word = word;
  rec->operation = word->Operation();
  // A function standing alone is also a leaf, but has no value to point at; CheckArguments decides
  // whether it may go without arguments.
  if (word->IsValueWord()) {
    rec->args[0] = word->ValueRef();
    // args[1] is set just for values of fixed length. ReplaceExprWord keeps to the same rule.
    if (word->FixedLength() >= 0) rec->args[1] = word->LengthRef();
  }
  return rec;
}

// Works on the closed range from first to last. It goes from left to right, and after each round
// built holds everything before the next operator as one subtree.
TCustomExpressionParser::TRecPtr TCustomExpressionParser::MakeTree(const TTokens& tokens, int first,
                                                                   int last) const {
  // Outer brackets are stripped just when they belong together: "((a))" becomes "a", while
  // "(a)+(b)" keeps both pairs, since the first bracket closes early.
  while (first < last && IsLeftBracket(tokens[static_cast<size_t>(first)]) &&
         MatchingBracket(tokens, first, last) == last) {
    ++first;
    --last;
  }
  // An empty range comes from a missing operand, such as the second argument in "f(a,)".
  if (first > last) Refuse(TDbfErrorKind::kExprOperandMissing, kMsgOperandMissing);
  if (first == last) return MakeLeaf(tokens[static_cast<size_t>(first)]);

  // INT_MIN lets any precedence through, so building starts at the leftmost function or operator.
  int word_pos = FindFunction(tokens, first, last, INT_MIN);
  if (word_pos < 0) Refuse(TDbfErrorKind::kExprOperandMissing, kMsgOperandMissing);
  TRecPtr built;
  int pos = first;
  while (true) {
    TExprWord* word = tokens[static_cast<size_t>(word_pos)];
    auto rec = std::make_unique<TExpressionRec>();
    rec->word = word;
    rec->operation = word->Operation();
    int count = 0;
    if (built) {
      // From the second round on, the tree built so far becomes the first argument of the next
      // operator.
      PutArg(*rec, count, std::move(built));
    } else if (word_pos > pos) {
      // Operands before a function name have no operator to join them.
      if (!word->IsOperator()) Refuse(TDbfErrorKind::kExprOperandMissing, kMsgOperandMissing);
      PutArg(*rec, count, MakeTree(tokens, pos, word_pos - 1));
    }
    int next = word_pos + 1;
    if (!word->IsOperator() && next <= last) {
      if (IsLeftBracket(tokens[static_cast<size_t>(next)])) {
        const int close = MatchingBracket(tokens, next, last);
        if (close < 0) Refuse(TDbfErrorKind::kExprBrackets, kMsgUnbalancedBrackets);
        int part_start = next + 1;
        int depth = 0;
        for (int i = next + 1; i <= close; ++i) {
          const TExprWord* t = tokens[static_cast<size_t>(i)];
          if (IsLeftBracket(t)) ++depth;
          if (IsRightBracket(t)) --depth;
          // Commas inside nested brackets are skipped: "f(a, g(b, c))" gives f two arguments. At
          // close the depth has fallen to -1, so the end needs its own test.
          if ((depth == 0 && IsComma(t)) || i == close) {
            PutArg(*rec, count, MakeTree(tokens, part_start, i - 1));
            part_start = i + 1;
          }
        }
        next = close + 1;
      } else {
        // Without brackets, a function takes just the single token after it.
        PutArg(*rec, count, MakeTree(tokens, next, next));
        ++next;
      }
    }
    // A larger precedence number binds more loosely. The right operand reaches up to the next word
    // that binds as loosely or more so: "a - b - c" becomes (a - b) - c, while in "a + b * c" a
    // "*" with a smaller number stays within the right operand.
    const int following = next <= last ? FindFunction(tokens, next, last, word->Precedence()) : -1;
    const int arg_end = following < 0 ? last : following - 1;
    // A missing right operand, as in "a +", adds nothing here; CheckArguments then finds too few
    // arguments.
    if (next <= arg_end) PutArg(*rec, count, MakeTree(tokens, next, arg_end));
    built = std::move(rec);
    if (following < 0) break;
    word_pos = following;
    pos = following;
  }
  return built;
}

// ---- Step 4: types ----------------------------------------------------------

void TCustomExpressionParser::CheckArguments(TExpressionRec& rec) const {
  enum class TState { kOk, kMismatch, kTooFew, kTooMany };
  while (true) {
    TState state = TState::kOk;
    const int max_args = rec.word->MaxArgs();
    const std::string arg_types = rec.word->TypeSpec();
    int present = 0;
    for (; present < max_args && present < kMaxArgs && rec.arg_exprs[present]; ++present) {
      TExpressionRec& arg = *rec.arg_exprs[present];
      CheckArguments(arg);
      // Types have to match exactly; nothing is converted here. TypeSpec therefore needs a letter
      // for every argument up to MaxArgs.
      if (arg.word->ResultType() != TypeOfLetter(arg_types[static_cast<size_t>(present)])) {
        state = TState::kMismatch;
        break;
      }
    }
    if (state == TState::kOk) {
      // Counts are compared just when the types fit. A filled slot at index max_args means one
      // argument too many, and the bound keeps that look within the array.
      if (present < rec.word->MinArgs()) {
        state = TState::kTooFew;
      } else if (max_args < kMaxArgs && rec.arg_exprs[max_args]) {
        state = TState::kTooMany;
      }
    }
    if (state == TState::kOk) return;
    // Overloads stand next to each other in the table, so the next candidate is the following
    // entry if its name is equal. Word and operation have to change together.
    const int index = words_.IndexOf(rec.word);
    if (index >= 0 && index + 1 < words_.Count() &&
        TExpressList::Compare(words_.Items(index + 1)->Name(), rec.word->Name()) == 0) {
      rec.word = words_.Items(index + 1);
      rec.operation = rec.word->Operation();
      continue;
    }
    // The error describes the last overload tried, not the first. Refuse throws, so the cases do
    // not run into each other.
    switch (state) {
      case TState::kTooFew:
        Refuse(TDbfErrorKind::kExprTooFewArguments, kMsgTooFewArguments, {ShownName(rec.word)});
      case TState::kMismatch:
        Refuse(TDbfErrorKind::kExprTypeMismatch, kMsgTypeMismatch, {ShownName(rec.word)});
      default:
        Refuse(TDbfErrorKind::kExprTooManyArguments, kMsgTooManyArguments, {ShownName(rec.word)});
    }
  }
}

// ---- Step 5: folding --------------------------------------------------------

namespace {

bool HasVariable(const TExpressionRec& rec) {
  if (rec.word->IsVariable()) return true;
  for (const auto& arg : rec.arg_exprs) {
    if (arg && HasVariable(*arg)) return true;
  }
  return false;
}

}  // namespace

// Works from the top down, so the largest subtree without a variable is folded in one go. A lone
// constant is already as simple as it gets.
void TCustomExpressionParser::RemoveConstants(TRecPtr& rec) {
  if (!HasVariable(*rec)) {
    if (!rec->word->IsValueWord()) FoldConstant(rec);
    return;
  }
  for (auto& arg : rec->arg_exprs) {
    if (arg) RemoveConstants(arg);
  }
}

void TCustomExpressionParser::FoldConstant(TRecPtr& rec) {
  const TExpressionType type = rec->word->ResultType();
  // Results of other types, integers among them, stay as operations and are computed at each
  // Evaluate.
  if (type != TExpressionType::etBoolean && type != TExpressionType::etFloat &&
      type != TExpressionType::etString) {
    return;
  }
  std::vector<TRecPtr> list;
  result_.SetPosition(0);
  // The subtree is linked and run like a whole expression. type had to be read beforehand, since
  // rec is empty after this move. For "1.5 + 2.5" result_ then holds the double 4, which becomes a
  // single constant.
  LinkTree(std::move(rec), &result_, list);
  for (TRecPtr& op : list) {
    if (op->reset_result) op->result->SetPosition(0);
    op->operation(*op);
  }
  std::unique_ptr<TExprWord> constant;
  if (type == TExpressionType::etBoolean) {
    const auto value = static_cast<uint8_t>(result_.Data()[0]);
    constant = std::make_unique<TBooleanConstant>(value != 0 ? "true" : "false", value);
  } else if (type == TExpressionType::etFloat) {
    double value = 0;
    // Copied byte by byte, as the character buffer gives no promise of alignment for a double.
    std::memcpy(&value, result_.Data(), sizeof value);
    constant = std::make_unique<TFloatConstant>(FloatToStr(value, '.'), value);
  } else {
    // Reads up to the terminating zero, so a text operation has to end its result with one.
    constant = std::make_unique<TFoldedStringConstant>(std::string(result_.Data()));
  }
  result_.SetPosition(0);
  constants_.push_back(std::move(constant));
  // Refers to the stored constant, so the new leaf stays valid after the folded records are gone.
  rec = MakeLeaf(constants_.back().get());
}

// ---- Step 6: linking --------------------------------------------------------

void TCustomExpressionParser::LinkTree(TRecPtr rec, TExprBuffer* dest,
                                       std::vector<TRecPtr>& list) const {
  // A word without an operation gets no place in the list; its arguments write straight into the
  // buffer meant for it.
  if (rec->operation == nullptr) {
    for (auto& arg : rec->arg_exprs) {
      if (arg) LinkTree(std::move(arg), dest, list);
    }
    return;
  }
  // Position serves as a marker while linking: the first record for a buffer sees 0 and will
  // rewind it. Moving it to 1 makes later records that share the buffer append instead.
  rec->reset_result = dest->Position() == 0;
  dest->SetPosition(dest->Position() + 1);
  for (int i = 0; i < kMaxArgs; ++i) {
    if (!rec->arg_exprs[i]) continue;
    rec->arg_buffers[i] = std::make_unique<TExprBuffer>();
    // Noted before the argument is moved into the list, after which arg_exprs no longer leads to
    // it.
    rec->arg_types[i] = rec->arg_exprs[i]->word->ResultType();
    LinkTree(std::move(rec->arg_exprs[i]), rec->arg_buffers[i].get(), list);
  }
  rec->result = dest;
  // Appended after its arguments, which gives the order that Evaluate depends on.
  list.push_back(std::move(rec));
}

// ---- Variables and replacement ------------------------------------------------

void TCustomExpressionParser::DefineVariable(std::unique_ptr<TExprWord> word) {
  TExprWord* old_word = FindWord(word->Name());
  if (old_word != nullptr) {
    // The compiled records are switched while the old word still exists, because the swap compares
    // against its references. Only then may it be removed.
    ReplaceExprWord(old_word, word.get());
    words_.Remove(old_word);
  }
  words_.Insert(std::move(word));
}

void TCustomExpressionParser::DefineFloatVariable(std::string_view name, const double* value) {
  DefineVariable(std::make_unique<TFloatVariable>(name, value));
}

void TCustomExpressionParser::DefineDateTimeVariable(std::string_view name, const double* value) {
  DefineVariable(std::make_unique<TDateTimeVariable>(name, value));
}

void TCustomExpressionParser::DefineIntegerVariable(std::string_view name, const int32_t* value) {
  DefineVariable(std::make_unique<TIntegerVariable>(name, value));
}

void TCustomExpressionParser::DefineLargeIntVariable(std::string_view name, const int64_t* value) {
  DefineVariable(std::make_unique<TLargeIntVariable>(name, value));
}

void TCustomExpressionParser::DefineBooleanVariable(std::string_view name, const uint8_t* value) {
  DefineVariable(std::make_unique<TBooleanVariable>(name, value));
}

void TCustomExpressionParser::DefineStringVariable(std::string_view name, const char* const* text,
                                                   int fixed_length) {
  DefineVariable(std::make_unique<TStringVariable>(name, text, fixed_length));
}

void TCustomExpressionParser::ReplaceExprWord(TExprWord* old_word, TExprWord* new_word) {
  // Compiled records keep the argument slots laid out for the old word, so the count has to agree.
  // This is tested before any record changes.
  if (old_word->MaxArgs() != new_word->MaxArgs()) {
    throw std::runtime_error(std::string(kMsgReplaceMismatch));
  }
  for (TRecPtr& rec : operations_) {
    if (rec->word != old_word) continue;
    rec->word = new_word;
    rec->operation = new_word->Operation();
    for (int i = 0; i < new_word->MaxArgs() && i < kMaxArgs; ++i) {
      if (rec->args[i] == old_word->ValueRef()) rec->args[i] = new_word->ValueRef();
    }
    // A leaf reads its value through args; the old word's references may
    // die with it, so a leaf takes the new word's.
    if (new_word->IsValueWord()) {
      rec->args[0] = new_word->ValueRef();
      // Cleared for a value without fixed length; otherwise the old word's length reference would
      // remain.
      rec->args[1] = new_word->FixedLength() >= 0 ? new_word->LengthRef() : nullptr;
    }
  }
}

void TCustomExpressionParser::UndefineWord(std::string_view name,
                                           std::unique_ptr<TExprWord> replacement) {
  // Compiled records point at words, so a word can't go without a successor while an expression
  // exists.
  if (!replacement && HasExpression()) throw std::runtime_error(std::string(kMsgUndefineInUse));
  TExprWord* old_word = FindWord(name);
  if (old_word != nullptr) {
    if (replacement) ReplaceExprWord(old_word, replacement.get());
    words_.Remove(old_word);
  }
  // Also reached when the old name was not found; the replacement is then simply added.
  if (replacement) words_.Insert(std::move(replacement));
}
