// The tokenizer of one statement (rules in lexer.h).
//
// Every byte first goes through a 256-entry class table and the statement
// loop is one switch over the classes: a switch on a few dense classes
// compiles to a jump table, where a switch on raw characters would become a
// chain of comparisons.
#include "sqlengine/sql/lexer/lexer.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <array>
#include <string_view>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/exception.h"

namespace {

enum class TCharClass : std::uint8_t {
  kOther,        // letters and every character not named below: part of a word
  kWhite,        // tab, line feed, carriage return, blank
  kSemicolon,
  kQuote,        // ' " `
  kLeftBracket,  // [
  kDollar,
  kBang,
  kTilde,
  kLeftParen,
  kRightParen,
  kComma,
  kDot,
  kDigit,
  kColon,
  kLess,
  kGreater,
  kEqual,
  kAmpersand,
  kPipe,
  kPlus,
  kMinus,
  kStar,
  kSlash,
};

using C = TCharClass;

constexpr std::array<TCharClass, 256> MakeClassTable() {
  std::array<TCharClass, 256> table{};
  for (auto& entry : table) entry = C::kOther;
  for (unsigned char c : std::string_view("\t\n\r ")) table[c] = C::kWhite;
  for (unsigned char c = '0'; c <= '9'; ++c) table[c] = C::kDigit;
  table[';'] = C::kSemicolon;
  table['\''] = C::kQuote;
  table['"'] = C::kQuote;
  table['`'] = C::kQuote;
  table['['] = C::kLeftBracket;
  table['$'] = C::kDollar;
  table['!'] = C::kBang;
  table['~'] = C::kTilde;
  table['('] = C::kLeftParen;
  table[')'] = C::kRightParen;
  table[','] = C::kComma;
  table['.'] = C::kDot;
  table[':'] = C::kColon;
  table['<'] = C::kLess;
  table['>'] = C::kGreater;
  table['='] = C::kEqual;
  table['&'] = C::kAmpersand;
  table['|'] = C::kPipe;
  table['+'] = C::kPlus;
  table['-'] = C::kMinus;
  table['*'] = C::kStar;
  table['/'] = C::kSlash;
  return table;
}

constexpr std::array<TCharClass, 256> kClassOf = MakeClassTable();

constexpr int kMaxHexDigits = 16;  // a 64-bit value

TCharClass ClassOf(char c) { return kClassOf[static_cast<unsigned char>(c)]; }

// A copy of the named parameter's value, kept in `values` (30358 for a name
// the list lacks).
const TTesselVariant* BoundValue(const TTesselSQLParams& params, std::string_view name,
                                 std::vector<std::unique_ptr<TTesselVariant>>& values) {
  const TTesselSQLParam* param = params.FindParam(name);
  if (param == nullptr) throw ETesselException(kParamValueNotFound30358, {std::string(name)});
  auto value = std::make_unique<TTesselVariant>();
  value->Assign(*param, true);
  values.push_back(std::move(value));
  return values.back().get();
}

// Characters that a word in progress takes: quotes, "$", "~", "&", "?" and
// every other character that does not end it.
bool ContinuesWord(char c) {
  switch (ClassOf(c)) {
    case C::kOther: case C::kQuote: case C::kLeftBracket: case C::kDollar: case C::kTilde:
    case C::kDigit: case C::kAmpersand:
      return true;
    default:
      return false;
  }
}

// Characters that end a number in progress without being part of it.
bool EndsNumber(char c) {
  switch (ClassOf(c)) {
    case C::kWhite: case C::kSemicolon: case C::kLeftParen: case C::kRightParen: case C::kComma:
    case C::kColon: case C::kLess: case C::kGreater: case C::kEqual: case C::kPipe: case C::kStar:
    case C::kSlash: case C::kBang: case C::kPlus: case C::kMinus:
      return true;
    default:
      return false;
  }
}

bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// What a reading of a statement keeps and checks.
struct TReadOptions {
  // Binds parameter values (null: parameter tokens carry none); the values
  // are looked up by where their token ends, and copied once.
  const TTesselSQLParams* params = nullptr;
  std::unordered_map<std::size_t, const TTesselVariant*>* bound = nullptr;
  std::vector<std::unique_ptr<TTesselVariant>>* values = nullptr;
  // Only the first bind_limit tokens are given values; a parameter after
  // them is only checked for being in the list.
  std::size_t bind_limit = SIZE_MAX;
  std::vector<TToken>* tokens = nullptr;  // takes the first keep_limit tokens
  std::size_t keep_limit = SIZE_MAX;
  std::vector<TTesselLexPoint>* pieces = nullptr;  // where each further piece starts
  std::size_t stop_after = SIZE_MAX;  // tokens read before it stops short of the end
  bool check = true;                  // raises the statement's errors at its end
};

// Cuts one statement into tokens, from a text position to the ";" that ends
// it or to the end of the text (or, reading a piece of it again, to the
// piece's last token).
class TStatementReader {
 public:
  TStatementReader(TTesselTokenTexts& texts, TTesselLexPoint start, const TReadOptions& options)
      : texts_(texts),
        text_(texts.Text),
        pos_(start.Position),
        options_(options),
        line_(start.Line),
        column_(start.Column) {}

  // Reads the statement; returns the position after it.
  std::size_t Read();
  std::size_t Count() const { return count_; }
  bool HasParams() const { return has_params_; }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool HasAhead(std::size_t ahead) const { return pos_ + ahead < text_.size(); }
  // The written text from `from` to here.
  TTokenText Since(std::size_t from) const { return TTokenText::Of(text_.substr(from, pos_ - from)); }
  // Moves past one character, counting lines and columns: a line feed starts
  // a new line, a carriage return does not move the column.
  void Advance();
  TToken Start(TTokenKind kind) const;
  void Finish(TToken token);
  void SingleCharacter(TTokenKind kind);
  // An operator of one character, or of two when the second is one of `seconds`.
  void Operator(std::string_view seconds);
  void LineComment();
  void BlockComment();
  void Word(TToken token);
  void Quoted(TToken token);
  // Moves to `end` (no closing quote before it): a long literal costs a
  // search, not a step per byte.
  void SkipRun(std::size_t end);
  // How often `c` stands in the text from `from` to `to`.
  std::size_t CountOf(char c, std::size_t from, std::size_t to) const;
  void Colon();
  void Number(TToken token, bool hexadecimal);
  void FinishHex(TToken token, std::string_view digits, std::int32_t line, std::int32_t column);
  void CheckEnd() const;
  // The value of the parameter token that ends here (30358 for a name the
  // list lacks).
  const TTesselVariant* Bound(std::string_view name);

  TTesselTokenTexts& texts_;  // keeps the texts that differ from what was written
  std::string_view text_;
  std::size_t pos_;
  const TReadOptions& options_;
  std::size_t count_ = 0;            // tokens read
  bool has_params_ = false;

  std::int32_t line_ = 1;
  std::int32_t column_ = 1;
  std::int32_t depth_ = 0;           // open parentheses
  std::int32_t open_line_ = 0;       // the last "("
  std::int32_t open_column_ = 0;
  std::int32_t close_line_ = 0;      // the last ")"
  std::int32_t close_column_ = 0;
  bool unterminated_ = false;        // a quoted text ran to the end
  std::int32_t quote_line_ = 0;
  std::int32_t quote_column_ = 0;
};

void TStatementReader::Advance() {
  if (text_[pos_] == '\n') {
    ++line_;
    column_ = 1;
  } else if (text_[pos_] != '\r') {
    ++column_;
  }
  ++pos_;
}

TToken TStatementReader::Start(TTokenKind kind) const {
  TToken token;
  token.Kind = kind;
  token.Line = line_;
  token.Column = column_;
  return token;
}

std::size_t TStatementReader::Read() {
  while (!AtEnd() && count_ < options_.stop_after) {
    const char c = Peek();
    switch (ClassOf(c)) {
      case C::kWhite: Advance(); break;
      case C::kSemicolon:
        Advance();
        if (options_.check) CheckEnd();
        return pos_;
      case C::kQuote: case C::kLeftBracket: Quoted(Start(TTokenKind::tktQuotedString)); break;
      case C::kDollar: { TToken token = Start(TTokenKind::tktInt); Advance(); Number(token, true); break; }
      case C::kBang: Operator("="); break;
      case C::kTilde: SingleCharacter(TTokenKind::tktString); break;
      case C::kLeftParen:
        ++depth_;
        open_line_ = line_;
        open_column_ = column_;
        SingleCharacter(TTokenKind::tktLeftParenthesis);
        break;
      case C::kRightParen:
        --depth_;
        close_line_ = line_;
        close_column_ = column_;
        SingleCharacter(TTokenKind::tktRightParenthesis);
        break;
      case C::kComma: SingleCharacter(TTokenKind::tktComma); break;
      case C::kDot:
        if (ClassOf(Peek(1)) == C::kDigit) Number(Start(TTokenKind::tktInt), false);
        else SingleCharacter(TTokenKind::tktDot);
        break;
      case C::kDigit: Number(Start(TTokenKind::tktInt), false); break;
      case C::kColon: Colon(); break;
      case C::kLess: Operator("=><"); break;
      case C::kGreater: Operator("=>"); break;
      case C::kEqual: Operator("="); break;
      case C::kAmpersand: Operator("&"); break;
      case C::kPipe: Operator("|"); break;
      case C::kPlus: case C::kStar: SingleCharacter(TTokenKind::tktString); break;
      case C::kMinus:
        if (Peek(1) == '-') LineComment();
        else SingleCharacter(TTokenKind::tktString);
        break;
      case C::kSlash:
        if (Peek(1) == '*') BlockComment();
        else SingleCharacter(TTokenKind::tktString);
        break;
      case C::kOther: Word(Start(TTokenKind::tktString)); break;
    }
  }
  if (options_.check) CheckEnd();
  return pos_;
}

void TStatementReader::SingleCharacter(TTokenKind kind) {
  TToken token = Start(kind);
  const std::size_t start = pos_;
  Advance();
  token.Text = Since(start);
  Finish(token);
}

void TStatementReader::Operator(std::string_view seconds) {
  TToken token = Start(TTokenKind::tktString);
  const std::size_t start = pos_;
  Advance();
  if (!AtEnd() && seconds.find(Peek()) != std::string_view::npos) Advance();
  token.Text = Since(start);
  Finish(token);
}

void TStatementReader::LineComment() {
  while (!AtEnd() && Peek() != '\n') Advance();
  if (!AtEnd()) Advance();
}

void TStatementReader::BlockComment() {
  Advance();
  Advance();
  while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) Advance();
  if (!AtEnd()) {
    Advance();
    Advance();
  }
}

void TStatementReader::Word(TToken token) {
  const std::size_t start = pos_;
  while (!AtEnd() && ContinuesWord(Peek())) Advance();
  token.Text = Since(start);
  Finish(token);
}

void TStatementReader::Quoted(TToken token) {
  const char open = Peek();
  const char close = open == '[' ? ']' : open;
  token.Kind = open == '[' ? TTokenKind::tktBracketedString
               : open == '`' ? TTokenKind::tktBackQuotedString
                             : TTokenKind::tktQuotedString;
  const std::int32_t line = line_;
  const std::int32_t column = column_;
  Advance();
  // The text between the quotes is the token's text, unless a doubled
  // closing character stands in it: then the lexer keeps the text with
  // each pair made one.
  const std::size_t content = pos_;
  std::string decoded;
  bool doubled = false;
  while (true) {
    const std::size_t found = text_.find(close, pos_);
    const std::size_t end = found == std::string_view::npos ? text_.size() : found;
    if (doubled) decoded.append(text_.substr(pos_, end - pos_));
    SkipRun(end);
    if (AtEnd()) {
      unterminated_ = true;
      quote_line_ = line;
      quote_column_ = column;
      return;
    }
    const std::size_t closing = pos_;
    Advance();
    if (AtEnd() || Peek() != close) {
      token.Text = doubled ? texts_.KeepAt(pos_, std::move(decoded)) : TTokenText::Of(text_.substr(content, closing - content));
      break;
    }
    if (!doubled) {
      doubled = true;
      decoded.assign(text_.substr(content, closing - content));
    }
    decoded.push_back(close);
    Advance();
  }
  Finish(token);
}

std::size_t TStatementReader::CountOf(char c, std::size_t from, std::size_t to) const {
  // Only the run itself is searched: a search to the end of the text for
  // a character the run lacks would cost every literal the rest of the text.
  return static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(from),
                                             text_.begin() + static_cast<std::ptrdiff_t>(to), c));
}

void TStatementReader::SkipRun(std::size_t end) {
  const std::string_view run = text_.substr(pos_, end - pos_);
  // Lines and columns as Advance counts them, byte by byte.
  const std::size_t last_feed = run.rfind('\n');
  if (last_feed == std::string_view::npos) {
    column_ += static_cast<std::int32_t>(run.size() - CountOf('\r', pos_, end));
  } else {
    line_ += static_cast<std::int32_t>(CountOf('\n', pos_, end));
    column_ = 1 + static_cast<std::int32_t>(run.size() - last_feed - 1 - CountOf('\r', pos_ + last_feed + 1, end));
  }
  pos_ = end;
}

void TStatementReader::Colon() {
  TToken token = Start(TTokenKind::tktString);
  const std::size_t start = pos_;
  Advance();
  if (AtEnd()) {
    token.Text = Since(start);
    Finish(token);
    return;
  }
  const char next = Peek();
  token.ParamPrefix = true;
  if (ClassOf(next) == C::kQuote || ClassOf(next) == C::kLeftBracket) {
    Quoted(std::move(token));
  } else if (ContinuesWord(next)) {
    Word(std::move(token));
  } else {
    token.ParamPrefix = false;
    token.Text = TTokenText::Of(text_.substr(start, 1));
    Finish(token);
  }
}

void TStatementReader::Number(TToken token, bool hexadecimal) {
  const std::int32_t line = token.Line;
  const std::int32_t column = token.Column;
  std::size_t start = pos_;
  while (!AtEnd()) {
    const char c = Peek();
    const bool exponent_sign = !hexadecimal && (c == '+' || c == '-') && pos_ > start &&
                               (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E');
    if (!exponent_sign && EndsNumber(c)) break;
    if (c == 'x' && !hexadecimal) {
      // "0x": the digits read so far are dropped.
      hexadecimal = true;
      Advance();
      start = pos_;
      continue;
    }
    const bool allowed = ClassOf(c) == C::kDigit || IsHexLetter(c) || exponent_sign || (c == '.' && !hexadecimal);
    if (!allowed) {
      throw ETesselException(kInvalidNumericSymbol30062, {std::string(1, c), line_, column_});
    }
    Advance();
  }
  token.Text = Since(start);
  if (hexadecimal) {
    FinishHex(token, token.Text, line, column);
    return;
  }
  if (token.Text.View().find_first_of(".eE") != std::string_view::npos) token.Kind = TTokenKind::tktFloat;
  Finish(token);
}

void TStatementReader::FinishHex(TToken token, std::string_view digits, std::int32_t line, std::int32_t column) {
  const std::size_t first = digits.find_first_not_of('0');
  const std::size_t significant = first == std::string_view::npos ? 0 : digits.size() - first;
  if (significant > static_cast<std::size_t>(kMaxHexDigits)) {
    throw ETesselException(kHexNumberTooLong30063, {std::string(digits), line, column});
  }
  std::uint64_t value = 0;
  for (char c : digits) value = (value << 4) | static_cast<std::uint64_t>(HexDigitValue(c));
  token.Text = texts_.KeepAt(pos_, std::to_string(static_cast<std::int64_t>(value)));
  Finish(token);
}

const TTesselVariant* TStatementReader::Bound(std::string_view name) {
  const auto known = options_.bound->find(pos_);
  if (known != options_.bound->end()) return known->second;
  const TTesselVariant* value = BoundValue(*options_.params, name, *options_.values);
  options_.bound->emplace(pos_, value);
  return value;
}

void TStatementReader::Finish(TToken token) {
  const bool parameter_kind = token.Kind == TTokenKind::tktString || token.Kind == TTokenKind::tktQuotedString ||
                              token.Kind == TTokenKind::tktBackQuotedString;
  if (token.ParamPrefix && parameter_kind) {
    token.Kind = TTokenKind::tktParameter;
    has_params_ = true;
    if (options_.params != nullptr) {
      if (count_ < options_.bind_limit) {
        token.Value = Bound(token.Text);
      } else if (options_.params->FindParam(token.Text) == nullptr) {
        throw ETesselException(kParamValueNotFound30358, {std::string(token.Text.View())});
      }
    }
  } else if (token.Kind == TTokenKind::tktString) {
    const int id = FindReservedWord(token.Text);
    if (id >= 0) {
      token.Kind = TTokenKind::tktReservedWord;
      token.ReservedId = static_cast<std::int16_t>(id);
    }
  }
  if (options_.tokens != nullptr && count_ < options_.keep_limit) options_.tokens->push_back(token);
  ++count_;
  // The next piece is read again from here: the blanks and comments
  // before its first token are skipped as on the first reading.
  if (options_.pieces != nullptr && count_ % TTesselLexedStatement::kTokensPerPiece == 0) {
    options_.pieces->push_back({pos_, line_, column_});
  }
}

void TStatementReader::CheckEnd() const {
  if (depth_ > 0) throw ETesselException(kMissingRightParenthesis30059, {open_line_, open_column_});
  if (depth_ < 0) {
    throw ETesselException(kUnexpectedRightParenthesis30060, {close_line_, close_column_});
  }
  if (unterminated_) throw ETesselException(kUnterminatedString30061, {quote_line_, quote_column_});
}

}  // namespace

TTokenText TTesselTokenTexts::KeepAt(std::size_t end, std::string text) {
  const auto known = KeptAt.find(end);
  if (known != KeptAt.end()) return known->second;
  const TTokenText kept = Keep(std::move(text));
  KeptAt.emplace(end, kept);
  return kept;
}

TTesselLexer::TTesselLexer(std::string text, const TTesselSQLParams* params)
    : TTesselLexer(std::make_shared<const std::string>(std::move(text)), params) {}

TTesselLexer::TTesselLexer(std::shared_ptr<const std::string> text, const TTesselSQLParams* params)
    : texts_(std::make_shared<TTesselTokenTexts>()), params_(params) {
  texts_->Source = std::move(text);
  texts_->Text = *texts_->Source;
}

TTesselLexer::TTesselLexer(const TTesselLexedText& lexed, const TTesselSQLParams* params)
    : texts_(lexed.Texts), lexed_(&lexed), params_(params) {}

TTesselLexer::TTesselLexer(TTesselLexedText&& lexed, const TTesselSQLParams* params)
    : texts_(lexed.Texts),
      owned_lexed_(std::move(lexed)),
      owns_lexed_(true),
      lexed_(&owned_lexed_),
      params_(params) {}

TTesselLexer::~TTesselLexer() = default;

TTesselLexedText TTesselLexer::LexText(std::string text) {
  return LexText(std::make_shared<const std::string>(std::move(text)));
}

TTesselLexedText TTesselLexer::LexText(std::shared_ptr<const std::string> text) {
  TTesselLexedText lexed;
  TTesselLexer lexer(std::move(text), nullptr);
  lexed.Texts = lexer.texts_;
  const std::size_t size = lexer.texts_->Text.size();
  while (lexer.position_ < size) {
    TTesselLexedStatement statement;
    lexer.ReadStatement({lexer.position_, 1, 1}, false, statement);
    if (statement.Count == 0) continue;
    // A script of many statements keeps no spare room per statement.
    statement.Head.shrink_to_fit();
    lexed.Statements.push_back(std::move(statement));
  }
  return lexed;
}

void TTesselLexer::ReadStatement(TTesselLexPoint start, bool bind, TTesselLexedStatement& statement) {
  TReadOptions options;
  if (bind && params_ != nullptr) {
    options.params = params_;
    options.bound = &bound_;
    options.values = &values_;
    options.bind_limit = TTesselLexedStatement::kTokensPerPiece;
  }
  // Room for a short statement's tokens at once: grown from none, its
  // head was allocated four or five times over.
  constexpr std::size_t kShortStatementTokens = 16;
  statement.Head.reserve(kShortStatementTokens);
  options.tokens = &statement.Head;
  options.keep_limit = TTesselLexedStatement::kTokensPerPiece;
  options.pieces = &statement.Pieces;
  TStatementReader reader(*texts_, start, options);
  position_ = reader.Read();
  statement.Start = start;
  statement.Count = static_cast<std::int32_t>(reader.Count());
  statement.HasParams = reader.HasParams();
  // A short statement's head is its last piece too: there is no piece
  // after the statement's last token to be read.
  if (!statement.Pieces.empty() &&
      static_cast<std::size_t>(statement.Count) == statement.Pieces.size() * TTesselLexedStatement::kTokensPerPiece) {
    statement.Pieces.pop_back();
  }
}

void TTesselLexer::ClearPieces() {
  for (TPiece& piece : pieces_) {
    piece.Number = -1;
    piece.Used = 0;
    piece.Tokens.clear();
  }
}

void TTesselLexer::Adopt(const TTesselLexedStatement& statement) {
  TTesselLexedStatement copy = statement;
  Adopt(std::move(copy));
}

void TTesselLexer::Adopt(TTesselLexedStatement&& statement) {
  start_ = statement.Start;
  count_ = statement.Count;
  ClearPieces();
  piece_starts_ = std::move(statement.Pieces);
  pieces_[0].Tokens = std::move(statement.Head);
  pieces_[0].Number = 0;
  pieces_[0].Used = ++uses_;
}

bool TTesselLexer::NextStatement() {
  FreeTokenValues();
  values_freed_ = false;
  ++statement_index_;
  current_ = 0;
  whole_ = false;
  tokens_.clear();
  count_ = 0;
  ClearPieces();
  parenthesis_pairs_.clear();
  parenthesis_pairs_known_ = false;
  if (lexed_ != nullptr) {
    if (position_ >= lexed_->Statements.size()) return false;
    const std::size_t at = position_++;
    const TTesselLexedStatement& statement = lexed_->Statements[at];
    if (statement.HasParams && params_ != nullptr) {
      // The values are bound as on the text itself, a missing one raising
      // 30358 before any of the statement is parsed.
      const std::size_t next = position_;
      TTesselLexedStatement bound;
      ReadStatement(statement.Start, true, bound);
      position_ = next;
      Adopt(std::move(bound));
    } else if (owns_lexed_) {
      Adopt(std::move(owned_lexed_.Statements[at]));
    } else {
      Adopt(statement);
    }
    return true;
  }
  const std::size_t size = texts_->Text.size();
  while (position_ < size) {
    TTesselLexedStatement statement;
    ReadStatement({position_, 1, 1}, true, statement);
    if (statement.Count > 0) {
      Adopt(std::move(statement));
      return true;
    }
  }
  return false;
}

const TTesselLexer::TPiece& TTesselLexer::Piece(std::int32_t number) const {
  for (TPiece& piece : pieces_) {
    if (piece.Number == number) {
      piece.Used = ++uses_;
      return piece;
    }
  }
  return ReadPiece(number);
}

// Out of line: every token read asks for its piece, which is nearly always
// kept, and the reading's frame made each of those asks pay for it.
[[gnu::noinline]] const TTesselLexer::TPiece& TTesselLexer::ReadPiece(std::int32_t number) const {
  TPiece* oldest = &pieces_[0];
  for (TPiece& piece : pieces_) {
    if (piece.Used < oldest->Used) oldest = &piece;
  }
  // Read again from where the piece starts; the statement showed its
  // errors when it was first read.
  constexpr std::size_t kPer = TTesselLexedStatement::kTokensPerPiece;
  TReadOptions options;
  if (params_ != nullptr && !values_freed_) {
    options.params = params_;
    options.bound = &bound_;
    options.values = &values_;
  }
  oldest->Number = -1;
  oldest->Tokens.clear();
  oldest->Tokens.reserve(kPer);
  options.tokens = &oldest->Tokens;
  options.stop_after = std::min(kPer, static_cast<std::size_t>(count_) - static_cast<std::size_t>(number) * kPer);
  options.check = false;
  const TTesselLexPoint start = number == 0 ? start_ : piece_starts_[static_cast<std::size_t>(number) - 1];
  TStatementReader reader(*texts_, start, options);
  reader.Read();
  oldest->Number = number;
  oldest->Used = ++uses_;
  return *oldest;
}

std::int32_t TTesselLexer::TokenCount() const {
  return whole_ ? static_cast<std::int32_t>(tokens_.size()) : count_;
}

const TToken& TTesselLexer::TokenAt(std::int32_t index) const {
  if (whole_) return tokens_[static_cast<std::size_t>(index)];
  constexpr auto kPer = static_cast<std::int32_t>(TTesselLexedStatement::kTokensPerPiece);
  return Piece(index / kPer).Tokens[static_cast<std::size_t>(index % kPer)];
}

std::vector<TToken>& TTesselLexer::Tokens() {
  // The caller may rewrite them.
  parenthesis_pairs_known_ = false;
  parenthesis_pairs_.clear();
  if (whole_) return tokens_;
  TReadOptions options;
  if (params_ != nullptr && !values_freed_) {
    options.params = params_;
    options.bound = &bound_;
    options.values = &values_;
  }
  tokens_.clear();
  tokens_.reserve(static_cast<std::size_t>(count_));
  options.tokens = &tokens_;
  options.stop_after = static_cast<std::size_t>(count_);
  options.check = false;
  TStatementReader reader(*texts_, start_, options);
  reader.Read();
  whole_ = true;
  ClearPieces();
  return tokens_;
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& TTesselLexer::ParenthesisPairs() const {
  if (parenthesis_pairs_known_) return parenthesis_pairs_;
  std::vector<std::int32_t> open;
  const std::int32_t count = TokenCount();
  for (std::int32_t index = 0; index < count; ++index) {
    const TTokenKind kind = TokenAt(index).Kind;
    if (kind == TTokenKind::tktLeftParenthesis) open.push_back(index);
    if (kind == TTokenKind::tktRightParenthesis && !open.empty()) {
      parenthesis_pairs_.emplace_back(open.back(), index);
      open.pop_back();
    }
  }
  std::sort(parenthesis_pairs_.begin(), parenthesis_pairs_.end());
  parenthesis_pairs_known_ = true;
  return parenthesis_pairs_;
}

bool TTesselLexer::GetCurrentToken(TToken& token) const {
  if (current_ < 0 || current_ >= TokenCount()) {
    token.Kind = TTokenKind::tktNone;
    return false;
  }
  token = TokenAt(current_);
  return true;
}

bool TTesselLexer::PeekNextToken(TToken& token) const {
  const std::int32_t next = current_ + 1;
  if (next < 0 || next >= TokenCount()) {
    token.Kind = TTokenKind::tktNone;
    return false;
  }
  token = TokenAt(next);
  return true;
}

bool TTesselLexer::GetNextToken(TToken& token) {
  const bool found = PeekNextToken(token);
  ++current_;
  return found;
}

bool TTesselLexer::SetCurrentTokenIndex(std::int32_t index, TToken& token) {
  current_ = index;
  return GetCurrentToken(token);
}

void TTesselLexer::FreeTokenValues() {
  for (TToken& token : tokens_) token.Value = nullptr;
  for (TPiece& piece : pieces_) {
    for (TToken& token : piece.Tokens) token.Value = nullptr;
  }
  values_.clear();
  bound_.clear();
  values_freed_ = true;
}
