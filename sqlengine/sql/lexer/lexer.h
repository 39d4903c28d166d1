// TTesselLexer: cuts an SQL text into statements (at ";") and each
// statement into tokens with their line and column, for the statement
// parsers and the expression parser, which read the tokens by position.
//
// Tokens. Words end at white space, ";", comments ("--" to the end of the
// line, "/* ... */"), and at > < = ( ) , / * : | . + - !, so a<b, a!=b and
// s<'x' read as three tokens each. Texts in single or double quotes, in
// [ ] and in back quotes keep their content (a doubled closing character
// stands for one). Numbers: decimal integers, "0x" and "$" hexadecimal
// integers (at most 16 significant digits; the token's text becomes the
// decimal value) and floats (a point or, for decimals, an exponent). A word
// or quoted text after ":" is a parameter; with a parameter list the lexer
// copies its value into the token, and a name the list lacks raises 30358.
// Words of the reserved-word table become reserved words (case ignored);
// quoting lets a keyword serve as a name.
//
// Errors (ETesselException), raised when the statement is read: 30059
// "Missing symbol ')'" at the last unclosed "(", 30060 "Unexpected symbol
// ')'" at the last ")", 30061 "Unterminated string" at the opening quote,
// 30062 "Invalid numeric symbol", 30063 a hexadecimal number of more than
// 16 significant digits, 30358 a parameter without a value.
//
// A text may also be cut once ahead (LexText), parameters unbound, and
// read later by a lexer over those tokens, which binds the parameter values
// as it makes each statement current: a caller that must look at the whole
// text before running it (does its last statement return rows?) lexes it
// once. Such a text has shown its lexical errors already, so the only error
// left to a lexer over it is 30358, at the same statement as on the text.
//
// Memory. A statement is cut once as it becomes current, which raises its
// errors and counts its tokens, but only its first tokens are kept, with
// the place where each further piece of kTokensPerPiece tokens starts: a
// token asked for by its index is read again from the text with its piece,
// and a few pieces are kept at a time. A statement of a million tokens
// then costs its text and some KB, not 32 bytes a token; its parameter
// values and the texts it does not hold as written are made once and found
// again by where their token ends.
//
// Ownership: the parameter list is borrowed and must outlive the lexer; the
// parameter values copied into tokens belong to the lexer and live until
// the next statement is read. A token's text points into the text the lexer
// keeps (see token.h): tokens of a text lexed ahead stay valid while that
// lexed text or a lexer over it lives. Thread safety: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_LEXER_LEXER_H
#define MIROL_SQLENGINE_SQL_LEXER_LEXER_H

#include <array>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sqlengine/sql/lexer/sql_params.h"
#include "sqlengine/sql/lexer/token.h"

// The texts a lexer's tokens point into: the SQL text itself, and the
// texts of the tokens whose text is not written as such in it (a literal
// with a doubled quote, a hexadecimal number in decimal, a token a
// statement parser made). A list, as its elements never move; most
// statements keep none, and an empty list, unlike a deque, allocates
// nothing.
struct TTesselTokenTexts {
  // The SQL text, shared with its owner where it has one (a query).
  std::shared_ptr<const std::string> Source;
  std::string_view Text;  // *Source
  std::forward_list<std::string> Kept;
  // The kept texts of the tokens of Text, by the position where the token
  // ends: a token read again finds its text instead of keeping another.
  std::unordered_map<std::size_t, TTokenText> KeptAt;

  // Keeps `text` for the tokens that point at it.
  TTokenText Keep(std::string text) { return TTokenText::Of(Kept.emplace_front(std::move(text))); }
  // Keeps `text` for the token of Text that ends at `end`, once.
  TTokenText KeepAt(std::size_t end, std::string text);
};

// Where the lexer stands in a text: the statements count lines and columns
// from their own start.
struct TTesselLexPoint {
  std::size_t Position = 0;
  std::int32_t Line = 1;
  std::int32_t Column = 1;
};

// One statement that holds a token, as cut ahead. Its tokens are not all
// kept: a statement of millions of tokens is read again piece by piece
// when it runs. Head holds its first tokens (all of a short statement's),
// Pieces where each further run of kTokensPerPiece tokens starts.
struct TTesselLexedStatement {
  static constexpr std::size_t kTokensPerPiece = 2048;

  TTesselLexPoint Start;
  std::int32_t Count = 0;          // tokens of the statement
  bool HasParams = false;          // a parameter token stands in it
  std::vector<TToken> Head;        // its first min(Count, kTokensPerPiece) tokens
  std::vector<TTesselLexPoint> Pieces;  // the start of piece n + 1 at n
};

// The statements of a text that hold a token, parameter tokens without
// values, with the texts those tokens point into.
struct TTesselLexedText {
  std::vector<TTesselLexedStatement> Statements;
  std::shared_ptr<TTesselTokenTexts> Texts;
};

class TTesselLexer {
 public:
  // `params` may be null: parameter tokens then carry no value.
  TTesselLexer(std::string text, const TTesselSQLParams* params);
  // Over a text that the lexer shares with its owner instead of copying it.
  TTesselLexer(std::shared_ptr<const std::string> text, const TTesselSQLParams* params);
  // Over a text lexed ahead, which is borrowed and must outlive the lexer.
  TTesselLexer(const TTesselLexedText& lexed, const TTesselSQLParams* params);
  // Over a text lexed ahead that the lexer takes.
  TTesselLexer(TTesselLexedText&& lexed, const TTesselSQLParams* params);
  // Cuts the whole text, raising its lexical errors.
  static TTesselLexedText LexText(std::string text);
  static TTesselLexedText LexText(std::shared_ptr<const std::string> text);
  TTesselLexer(const TTesselLexer&) = delete;
  TTesselLexer& operator=(const TTesselLexer&) = delete;
  ~TTesselLexer();

  // Reads the next statement that holds a token and makes its first token
  // current; false when the rest of the text holds none. The statement's
  // lexical errors are raised here, before any of it is parsed.
  bool NextStatement();
  // Copies the current token. Past the last token only Kind is set (to
  // tktNone), so a caller that reports an unexpected end still has the last
  // token's position, and the result is false.
  bool GetCurrentToken(TToken& token) const;
  // PeekNextToken, then the current index moves on by one (also past the end).
  bool GetNextToken(TToken& token);
  bool PeekNextToken(TToken& token) const;
  std::int32_t GetCurrentTokenIndex() const { return current_; }
  bool SetCurrentTokenIndex(std::int32_t index, TToken& token);
  // Moves the current index without copying a token, for a caller that
  // holds that token's copy already.
  void MoveToToken(std::int32_t index) { current_ = index; }
  // Frees the parameter values held by the current statement's tokens.
  void FreeTokenValues();
  // A text for a token a statement parser makes, kept while the lexer lives.
  TTokenText KeepText(std::string text) { return TTokenText::Of(kept_.emplace_front(std::move(text))); }

  std::int32_t StatementIndex() const { return statement_index_; }
  // The current statement's number of tokens, and its token at `index`
  // (0 <= index < TokenCount()); the reference holds until the next call.
  // A long statement's tokens are read again from its text as they are
  // asked for, a few pieces of them kept at a time.
  std::int32_t TokenCount() const;
  const TToken& TokenAt(std::int32_t index) const;
  // The current statement's tokens, all of them, which statement parsers
  // may rewrite: the statement is then held token by token.
  std::vector<TToken>& Tokens();
  // Each "(" of the current statement that is closed, with the index of
  // its ")", in the order of the "(": found once for all the parsers that
  // ask, as each question would otherwise read the whole statement.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& ParenthesisPairs() const;

 private:
  struct TPiece {
    std::int32_t Number = -1;  // of the statement's pieces; -1 for none
    std::uint64_t Used = 0;    // when last asked for, to give up the oldest
    std::vector<TToken> Tokens;
  };
  static constexpr std::size_t kPiecesKept = 4;

  // Cuts the statement at `start` to its end, raising its errors, keeping
  // its head and where its pieces start; values are bound when `bind`.
  void ReadStatement(TTesselLexPoint start, bool bind, TTesselLexedStatement& statement);
  // Makes a statement cut ahead the current one.
  void Adopt(const TTesselLexedStatement& statement);
  void Adopt(TTesselLexedStatement&& statement);
  // The piece of tokens `number`, read again from the text when no longer kept.
  const TPiece& Piece(std::int32_t number) const;
  // Piece's reading of a piece no longer kept, in place of the oldest.
  const TPiece& ReadPiece(std::int32_t number) const;
  void ClearPieces();

  // The text read and the texts its tokens point into; shared with the
  // lexed text a lexer over a text lexed ahead reads.
  std::shared_ptr<TTesselTokenTexts> texts_;
  std::forward_list<std::string> kept_;  // texts of tokens the statement parsers made
  TTesselLexedText owned_lexed_;  // taken by the moving constructor
  const bool owns_lexed_ = false;
  const TTesselLexedText* const lexed_ = nullptr;  // borrowed or owned_lexed_; null: read texts_
  const TTesselSQLParams* const params_;  // borrowed; may be null

  std::size_t position_ = 0;             // where the next statement starts (of lexed_: its index)
  std::int32_t statement_index_ = -1;    // -1 before the first statement
  std::int32_t current_ = 0;             // index of the current token
  // The current statement: where it and its pieces start, its number of
  // tokens, the pieces kept; or, once Tokens() was asked for, all its tokens.
  TTesselLexPoint start_;
  std::vector<TTesselLexPoint> piece_starts_;
  std::int32_t count_ = 0;
  mutable std::array<TPiece, kPiecesKept> pieces_;
  mutable std::uint64_t uses_ = 0;
  bool whole_ = false;
  std::vector<TToken> tokens_;           // when whole_
  bool values_freed_ = false;            // FreeTokenValues was called for this statement
  mutable std::vector<std::pair<std::int32_t, std::int32_t>> parenthesis_pairs_;
  mutable bool parenthesis_pairs_known_ = false;
  // Parameter values of the current statement, by the position where the
  // token ends, so that a token read again points at the same value.
  mutable std::unordered_map<std::size_t, const TTesselVariant*> bound_;
  mutable std::vector<std::unique_ptr<TTesselVariant>> values_;
};

#endif  // MIROL_SQLENGINE_SQL_LEXER_LEXER_H
