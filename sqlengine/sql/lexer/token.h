// TToken: one token of an SQL statement as the lexer cuts it, with the line
// and column of its first character (both from 1 at the start of its
// statement). Tokens are copied by value; a parameter token's Value points
// at a copy of the parameter's value that the lexer owns until it reads the
// next statement.
//
// A token does not own its text: Text points into the statement's text, or
// into a text its lexer keeps where the token's text differs from what was
// written (a literal with a doubled quote, a hexadecimal number in decimal,
// a token a statement parser made). Tokens are copied often and a
// statement parser may hold all of a statement's, so a token is 32 bytes
// and no allocation of its own; its text is valid while its lexer (or the
// lexed text it came from) lives.
#ifndef MIROL_SQLENGINE_SQL_LEXER_TOKEN_H
#define MIROL_SQLENGINE_SQL_LEXER_TOKEN_H

#include <cstdint>
#include <string>
#include <string_view>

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

// The text of a token: a view, held as a pointer and a 32-bit length so
// that a token stays small. It reads as a std::string_view and converts to
// a std::string where a copy is kept.
class TTokenText {
 public:
  constexpr TTokenText() = default;
  // `text` must outlive every token that holds it (a literal, the
  // statement's text, a text the lexer keeps).
  static constexpr TTokenText Of(std::string_view text) {
    TTokenText result;
    result.data_ = text.data();
    result.size_ = static_cast<std::uint32_t>(text.size());
    return result;
  }

  constexpr std::string_view View() const { return {data_, size_}; }
  constexpr operator std::string_view() const { return View(); }
  operator std::string() const { return std::string(View()); }

  constexpr const char* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }
  constexpr char operator[](std::size_t index) const { return data_[index]; }

  friend constexpr bool operator==(TTokenText left, std::string_view right) { return left.View() == right; }
  friend constexpr bool operator==(TTokenText left, TTokenText right) { return left.View() == right.View(); }

 private:
  const char* data_ = "";
  std::uint32_t size_ = 0;
};

inline std::string operator+(const std::string& left, TTokenText right) { return left + std::string(right.View()); }
inline std::string operator+(TTokenText left, const std::string& right) { return std::string(left.View()) + right; }
inline std::string operator+(const char* left, TTokenText right) { return left + std::string(right.View()); }
inline std::string operator+(TTokenText left, const char* right) { return std::string(left.View()) + right; }
inline std::string& operator+=(std::string& left, TTokenText right) { return left.append(right.View()); }

// Intentionally copyable.
struct TToken {
  const TTesselVariant* Value = nullptr;      // a resolved parameter's value; the lexer's
  [[no_unique_address]] TTokenText Text;      // quoted kinds without quotes; parameters: the name
  TTokenKind Kind = TTokenKind::tktNone;
  bool ParamPrefix = false;                   // written with a leading ":"
  std::int16_t ReservedId = kNoReservedWord;  // id in the reserved-word table
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};
// The text's tail padding holds the kind and the reserved-word id.
static_assert(sizeof(TToken) == 32, "a token is kept small: long statements hold millions");

// Kind is tktReservedWord and ReservedId is `id`, or `id` is
// kNoReservedWord (any reserved word).
inline bool IsReservedWord(const TToken& token, std::int16_t id) {
  return token.Kind == TTokenKind::tktReservedWord && (id == kNoReservedWord || token.ReservedId == id);
}

#endif  // MIROL_SQLENGINE_SQL_LEXER_TOKEN_H
