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
// Ownership: the parameter list is borrowed and must outlive the lexer; the
// parameter values copied into tokens belong to the lexer and live until
// the next statement is read. A token's text points into the text the lexer
// keeps (see token.h): tokens of a text lexed ahead stay valid while that
// lexed text or a lexer over it lives. Thread safety: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_LEXER_LEXER_H
#define MIROL_SQLENGINE_SQL_LEXER_LEXER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/lexer/sql_params.h"
#include "sqlengine/sql/lexer/token.h"

// The texts a lexer's tokens point into: the SQL text itself, and the
// texts of the tokens whose text is not written as such in it (a literal
// with a doubled quote, a hexadecimal number in decimal, a token a
// statement parser made). A deque, as its elements never move.
struct TTesselTokenTexts {
  std::string Text;
  std::deque<std::string> Kept;

  // Keeps `text` for the tokens that point at it.
  TTokenText Keep(std::string text) { return TTokenText::Of(Kept.emplace_back(std::move(text))); }
};

// The statements of a text that hold a token, each its tokens, parameter
// tokens without values, with the texts those tokens point into.
struct TTesselLexedText {
  std::vector<std::vector<TToken>> Statements;
  std::shared_ptr<const TTesselTokenTexts> Texts;
};

class TTesselLexer {
 public:
  // `params` may be null: parameter tokens then carry no value.
  TTesselLexer(std::string text, const TTesselSQLParams* params);
  // Over a text lexed ahead, which is borrowed and must outlive the lexer.
  TTesselLexer(const TTesselLexedText& lexed, const TTesselSQLParams* params);
  // Over a text lexed ahead that the lexer takes: each statement's tokens
  // are moved out as it becomes current instead of copied, so a long
  // statement's tokens are held once, not twice.
  TTesselLexer(TTesselLexedText&& lexed, const TTesselSQLParams* params);
  // Cuts the whole text, raising its lexical errors.
  static TTesselLexedText LexText(std::string text);
  TTesselLexer(const TTesselLexer&) = delete;
  TTesselLexer& operator=(const TTesselLexer&) = delete;

  // Reads the next statement that holds a token and makes its first token
  // current; false when the rest of the text holds none.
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
  TTokenText KeepText(std::string text) { return TTokenText::Of(kept_.emplace_back(std::move(text))); }

  std::int32_t StatementIndex() const { return statement_index_; }
  // The current statement's tokens, which statement parsers may rewrite.
  std::vector<TToken>& Tokens() { return tokens_; }
  const std::vector<TToken>& Tokens() const { return tokens_; }

 private:
  // Gives the current statement's parameter tokens their values (30358
  // for a name the list lacks).
  void BindParams();

  // The text read and the texts its tokens point into; shared with the
  // lexed text a lexer over a text lexed ahead reads.
  std::shared_ptr<TTesselTokenTexts> texts_;
  std::shared_ptr<const TTesselTokenTexts> lexed_texts_;
  std::deque<std::string> kept_;  // texts of tokens the statement parsers made
  TTesselLexedText owned_lexed_;  // taken by the moving constructor; statements read are left empty
  const bool owns_lexed_ = false;
  const TTesselLexedText* const lexed_ = nullptr;  // borrowed or owned_lexed_; null: read texts_
  const TTesselSQLParams* const params_;  // borrowed; may be null

  std::size_t position_ = 0;             // where the next statement starts (of lexed_: its index)
  std::int32_t statement_index_ = -1;    // -1 before the first statement
  std::vector<TToken> tokens_;           // of the current statement
  std::int32_t current_ = 0;             // index of the current token
  std::vector<std::unique_ptr<TTesselVariant>> values_;  // parameter values of tokens_
};

#endif  // MIROL_SQLENGINE_SQL_LEXER_LEXER_H
