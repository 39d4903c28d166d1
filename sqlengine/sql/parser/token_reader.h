// TTesselTokenReader: the token helpers every statement grammar shares,
// over the processor's lexer, which stands on the statement's first token.
//
// Error messages name the offending token's text, line and column. At the
// end of a statement (no current token) the token copy keeps the text and
// position of the last token read, so "Unexpected end" and "... found"
// messages point at the last token.
//
// Ownership: the lexer is borrowed and outlives the reader. Thread safety:
// one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_PARSER_TOKEN_READER_H
#define MIROL_SQLENGINE_SQL_PARSER_TOKEN_READER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/lexer/token.h"

class TTesselTokenReader {
 public:
  explicit TTesselTokenReader(TTesselLexer& lexer);
  TTesselTokenReader(const TTesselTokenReader&) = delete;
  TTesselTokenReader& operator=(const TTesselTokenReader&) = delete;

 protected:
  ~TTesselTokenReader() = default;

  // Copies the lexer's current token into Token(); false past the last.
  bool ReadCurrentToken();
  // Advances the lexer and copies its new current token; false at the end.
  bool ReadNextToken();
  // ReadNextToken with checks: at the end 30161 "Unexpected end"; a token
  // whose kind is not among `kinds` (when given) raises `row` with the
  // token's text, line and column.
  void ExpectNextToken(std::initializer_list<TTokenKind> kinds, const TTesselError& row);
  // ReadNextToken, raising 30161 "Unexpected end" at the end only.
  void ExpectNextToken() { ExpectNextToken({}, {}); }
  // Names separated by "," from the current token (10408, 10406); ends on
  // the first token after a name that is not ",".
  void ParseIdentifierList(std::vector<std::string>& list);

  // Raises `row` with the current token's text, line and column.
  [[noreturn]] void RaiseAtToken(const TTesselError& row) const;
  // Raises `row` ("Token '<expected>' expected, but '<token>' found at line,
  // column") with `expected`.
  [[noreturn]] void RaiseExpected(const TTesselError& row, std::string_view expected) const;
  // Raises `row` ("... at line, column") at the current token.
  [[noreturn]] void RaiseAtPosition(const TTesselError& row) const;

  bool IsWord(std::int16_t id) const { return IsReservedWord(token_, id); }
  bool IsKind(TTokenKind kind) const { return token_.Kind == kind; }
  bool AtEnd() const { return token_.Kind == TTokenKind::tktNone; }
  // A token that names something: plain, quoted, bracketed or back-quoted text.
  bool IsNameToken() const;
  // A name token or a reserved word.
  bool IsWordToken() const { return IsNameToken() || IsKind(TTokenKind::tktReservedWord); }
  // The text a message shows for the current token.
  std::string TokenText() const;

  TTesselLexer& Lexer() const { return lexer_; }
  const TToken& Token() const { return token_; }

 private:
  TTesselLexer& lexer_;  // positioned in the statement
  TToken token_;         // copy of the lexer's current token
};

#endif  // MIROL_SQLENGINE_SQL_PARSER_TOKEN_READER_H
