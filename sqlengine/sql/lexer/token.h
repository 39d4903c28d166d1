// TToken: one token of an SQL statement as the lexer cuts it, with the line
// and column of its first character (both from 1 at the start of its
// statement). Tokens are copied by value; a parameter token's Value points
// at a copy of the parameter's value that the lexer owns until it reads the
// next statement.
#ifndef MIROL_SQLENGINE_SQL_LEXER_TOKEN_H
#define MIROL_SQLENGINE_SQL_LEXER_TOKEN_H

#include <cstdint>
#include <string>

class TTesselVariant;

enum class TTokenKind : std::uint8_t {
  tktNone = 0,              // no token (past the end)
  tktString = 1,            // unquoted word, operator or other text
  tktQuotedString = 2,      // text in single or double quotes
  tktBracketedString = 3,   // text in [ ]
  tktInt = 4,               // integer (decimal or hexadecimal)
  tktFloat = 5,             // number with a point or an exponent
  tktReservedWord = 6,      // word of the reserved-word table
  tktParameter = 7,         // parameter reference
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
  tktBackQuotedString = 12,  // text in back quotes
};

// The reserved-word id of a token that is no reserved word; given to
// IsReservedWord it stands for any reserved word.
inline constexpr std::int16_t kNoReservedWord = 288;

// Intentionally copyable.
struct TToken {
  TTokenKind Kind = TTokenKind::tktNone;
  bool ParamPrefix = false;                   // written with a leading ":"
  std::int16_t ReservedId = kNoReservedWord;  // id in the reserved-word table
  std::string Text;                           // quoted kinds without quotes; parameters: the name
  const TTesselVariant* Value = nullptr;      // a resolved parameter's value; the lexer's
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};

// Kind is tktReservedWord and ReservedId is `id`, or `id` is
// kNoReservedWord (any reserved word).
inline bool IsReservedWord(const TToken& token, std::int16_t id) {
  return token.Kind == TTokenKind::tktReservedWord && (id == kNoReservedWord || token.ReservedId == id);
}

#endif  // MIROL_SQLENGINE_SQL_LEXER_TOKEN_H
