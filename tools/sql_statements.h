// Cutting an SQL text into statements as the engine's lexer cuts it, for
// sql-shell and the SQL fuzz harness, which must run the same pieces.
//
// A piece ends at ";" outside quotes, brackets and comments; a piece of
// white space and comments only is dropped. Each piece keeps where it began
// in the text (line and column from 1), since the engine counts the
// positions of its errors from the start of the text it was given.
#ifndef MIROL_TOOLS_SQL_STATEMENTS_H
#define MIROL_TOOLS_SQL_STATEMENTS_H

#include <cstddef>
#include <string>
#include <vector>

struct TSqlPiece {
  std::string text;
  int line = 1;    // of the piece's first byte in the whole text
  int column = 1;
};

inline std::vector<TSqlPiece> SplitStatements(const std::string& text) {
  std::vector<TSqlPiece> pieces;
  TSqlPiece piece;
  bool has_token = false;
  int line = 1;
  int column = 1;
  // Moves over text[pos, stop), keeping the line and column of `stop`.
  auto take = [&](std::size_t pos, std::size_t stop) {
    for (std::size_t at = pos; at < stop; ++at) {
      if (text[at] == '\n') {
        ++line;
        column = 1;
      } else if (text[at] != '\r') {
        ++column;  // the engine counts no column for a carriage return
      }
    }
    piece.text.append(text, pos, stop - pos);
  };
  auto finish = [&] {
    if (has_token) pieces.push_back(std::move(piece));
    piece = TSqlPiece{};
    piece.line = line;
    piece.column = column;
    has_token = false;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    std::size_t stop = pos + 1;
    if (c == ';') {
      ++column;
      ++pos;
      finish();
      continue;
    }
    if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
      const std::size_t end = text.find('\n', pos);
      stop = end == std::string::npos ? text.size() : end + 1;
    } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      const std::size_t end = text.find("*/", pos + 2);
      stop = end == std::string::npos ? text.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A doubled closing character stands for one and does not close.
      const char close = c == '[' ? ']' : c;
      while (stop < text.size()) {
        if (text[stop] == close) {
          if (stop + 1 < text.size() && text[stop + 1] == close) {
            stop += 2;
            continue;
          }
          ++stop;
          break;
        }
        ++stop;
      }
      has_token = true;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      has_token = true;
    }
    take(pos, stop);
    pos = stop;
  }
  finish();
  return pieces;
}

#endif  // MIROL_TOOLS_SQL_STATEMENTS_H
