// The token helpers of the statement grammars.
#include "sqlengine/sql/parser/token_reader.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// Steps a grammar through the lexer's tokens, keeping a copy of the current one that the checks
// and the raised errors read. The constructor loads the first token, so a parser can test it
// before any read. Each advance goes through ReadNextToken, which keeps copy and lexer in step.
TTesselTokenReader::TTesselTokenReader(TTesselLexer& lexer) : lexer_(lexer) { lexer_.GetCurrentToken(token_); }

bool TTesselTokenReader::ReadCurrentToken() {
  // Past the end only Kind changes: the copy keeps the last token's text
  // and position for the messages.
  TToken current;
  if (lexer_.GetCurrentToken(current)) {
    token_ = current;
    return true;
  }
  token_.Kind = TTokenKind::tktNone;
  return false;
}

bool TTesselTokenReader::ReadNextToken() {
  lexer_.MoveToToken(lexer_.GetCurrentTokenIndex() + 1);
  return ReadCurrentToken();
}

void TTesselTokenReader::ExpectNextToken(std::initializer_list<TTokenKind> kinds, const TTesselError& row) {
  if (!ReadNextToken()) RaiseAtPosition(kUnexpectedEnd30161);
  // An empty list accepts any token; the overload without arguments relies on this, and its blank
  // row is never raised.
  if (kinds.size() == 0) return;
  for (TTokenKind kind : kinds) {
    if (token_.Kind == kind) return;
  }
  RaiseAtToken(row);
}

// Appends to the list without clearing it.
void TTesselTokenReader::ParseIdentifierList(std::vector<std::string>& list) {
  if (!IsNameToken()) RaiseAtToken(kIdentifierListStart10408);
  while (true) {
    list.push_back(token_.Text);
    // The result can be ignored: at the end Kind is tktNone, which is no comma, so the list simply
    // ends.
    ReadNextToken();
    if (!IsKind(TTokenKind::tktComma)) return;
    ReadNextToken();
    // For "a," at the end this raises 10406 naming the comma, the last text kept.
    if (!IsNameToken()) RaiseAtToken(kIdentifierAfterComma10406);
  }
}

bool TTesselTokenReader::IsNameToken() const {
  switch (token_.Kind) {
    // Only the first character decides: "<=" is refused at position 0, while "a-b" matches at 1
    // and passes.
    case TTokenKind::tktString:
      // Operators are plain tokens too; none of them names anything.
      return !token_.Text.empty() && token_.Text.View().find_first_of("><=(),/*:|.+-!&^~%") != 0;
    case TTokenKind::tktQuotedString:
    case TTokenKind::tktBracketedString:
    case TTokenKind::tktBackQuotedString:
      return true;
    default:
      return false;
  }
}

std::string TTesselTokenReader::TokenText() const { return token_.Text; }

void TTesselTokenReader::RaiseAtToken(const TTesselError& row) const {
  throw ETesselException(row, {TokenText(), token_.Line, token_.Column});
}

void TTesselTokenReader::RaiseExpected(const TTesselError& row, std::string_view expected) const {
  throw ETesselException(row, {expected, TokenText(), token_.Line, token_.Column});
}

void TTesselTokenReader::RaiseAtPosition(const TTesselError& row) const {
  throw ETesselException(row, {token_.Line, token_.Column});
}
