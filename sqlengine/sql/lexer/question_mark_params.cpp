// "?" placeholders into named parameters.
#include "sqlengine/sql/lexer/question_mark_params.h"

#include "sqlengine/sql/lexer/lexer.h"

namespace {

// Lexes the text statement by statement and writes each token back out, so a "?" inside quotes
// stays text and only one standing as its own token is numbered. One counter runs across all
// statements and finally decides whether the rebuilt text or the input is returned.
constexpr char kQuestionMarkPrefix[] = ":Tessel_MS_Param";

// `text` between `open` and `close`, each `close` inside doubled.
std::string Enclosed(const std::string& text, char open, char close) {
  std::string out(1, open);
  for (char c : text) {
    out.push_back(c);
    // Only the closing character is doubled: a]b in brackets becomes [a]]b], while an inner [
    // stays single.
    if (c == close) out.push_back(c);
  }
  out.push_back(close);
  return out;
}

}  // namespace

std::string ReplaceQuestionMarkParams(std::string_view text) {
  TTesselLexer lexer{std::string(text), nullptr};
  std::string out;
  int question_marks = 0;
  while (lexer.NextStatement()) {
    for (std::int32_t index = 0; index < lexer.TokenCount(); ++index) {
      const TToken& token = lexer.TokenAt(index);
      switch (token.Kind) {
        case TTokenKind::tktParameter:
          out += ':';
          out += Enclosed(token.Text, '`', '`');
          break;
        // The token's text comes without its quotes, so they must be put back here.
        case TTokenKind::tktQuotedString: out += Enclosed(token.Text, '"', '"'); break;
        case TTokenKind::tktBackQuotedString: out += Enclosed(token.Text, '`', '`'); break;
        case TTokenKind::tktBracketedString: out += Enclosed(token.Text, '[', ']'); break;
        case TTokenKind::tktString:
          if (token.Text == "?") {
            out += kQuestionMarkPrefix + std::to_string(++question_marks);
            break;
          }
          out += token.Text;
          break;
        default: out += token.Text; break;
      }
      out += ' ';
    }
    out += "; ";
  }
  if (question_marks == 0) return std::string(text);
  return out;
}
