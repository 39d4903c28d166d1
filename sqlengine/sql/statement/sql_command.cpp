// The statement base and its token helpers.
#include "sqlengine/sql/statement/sql_command.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

TTesselSQLCommand::TTesselSQLCommand(TTesselLexer& lexer, const TTesselStatementContext& context)
    : lexer_(lexer), context_(context) {
  lexer_.GetCurrentToken(token_);
}

bool TTesselSQLCommand::ReadCurrentToken() {
  // Past the end only Kind changes: the copy keeps the last token's text
  // and position for the messages.
  if (lexer_.GetCurrentToken(next_token_)) {
    token_ = next_token_;
    return true;
  }
  token_.Kind = TTokenKind::tktNone;
  return false;
}

bool TTesselSQLCommand::ReadNextToken() {
  lexer_.GetNextToken(next_token_);
  return ReadCurrentToken();
}

void TTesselSQLCommand::ExpectNextToken(std::initializer_list<TTokenKind> kinds, const TTesselError& row) {
  if (!ReadNextToken()) RaiseAtPosition(kUnexpectedEnd30161);
  if (kinds.size() == 0) return;
  for (TTokenKind kind : kinds) {
    if (token_.Kind == kind) return;
  }
  RaiseAtToken(row);
}

void TTesselSQLCommand::ParseIdentifierList(std::vector<std::string>& list) {
  if (!IsNameToken()) RaiseAtToken(kIdentifierListStart10408);
  while (true) {
    list.push_back(token_.Text);
    ReadNextToken();
    if (!IsKind(TTokenKind::tktComma)) return;
    ReadNextToken();
    if (!IsNameToken()) RaiseAtToken(kIdentifierAfterComma10406);
  }
}

bool TTesselSQLCommand::IsNameToken() const {
  switch (token_.Kind) {
    case TTokenKind::tktString:
      // Operators are plain tokens too; none of them names anything.
      return !token_.Text.empty() && token_.Text.find_first_of("><=(),/*:|.+-!&^~%") != 0;
    case TTokenKind::tktQuotedString:
    case TTokenKind::tktBracketedString:
    case TTokenKind::tktBackQuotedString:
      return true;
    default:
      return false;
  }
}

std::string TTesselSQLCommand::TokenText() const { return token_.Text; }

void TTesselSQLCommand::RaiseAtToken(const TTesselError& row) const {
  throw ETesselException(row, {TokenText(), token_.Line, token_.Column});
}

void TTesselSQLCommand::RaiseExpected(const TTesselError& row, std::string_view expected) const {
  throw ETesselException(row, {expected, TokenText(), token_.Line, token_.Column});
}

void TTesselSQLCommand::RaiseAtPosition(const TTesselError& row) const {
  throw ETesselException(row, {token_.Line, token_.Column});
}
