// The scanner that finds ":name" parameters outside quotes and comments.
#include "platform/firebird/fb_sql_params.h"

#include <algorithm>

namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Digits and '$' count only after the first character, so ":1" is no parameter and stays in the
// text as written.
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Index just past a quoted run that opens at `start` with `quote`; a doubled
// quote inside stands for the quote itself. An unterminated run ends the text.
size_t SkipQuoted(std::string_view sql, size_t start, char quote) {
  size_t pos = start + 1;
  while (pos < sql.size()) {
    if (sql[pos] != quote) {
      ++pos;
      continue;
    }
    // For 'it''s' the quotes at 3 and 4 are skipped as a pair, and the one at 6 ends the run,
    // giving 7.
    if (pos + 1 < sql.size() && sql[pos + 1] == quote) {
      pos += 2;
      continue;
    }
    return pos + 1;
  }
  return sql.size();
}

// The line feed itself is left for the caller to copy as ordinary text.
size_t SkipLineComment(std::string_view sql, size_t start) {
  const size_t end = sql.find('\n', start);
  return end == std::string_view::npos ? sql.size() : end;
}

size_t SkipBlockComment(std::string_view sql, size_t start) {
  const size_t end = sql.find("*/", start + 2);
  return end == std::string_view::npos ? sql.size() : end + 2;
}

}  // namespace

std::string FbUpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Copies quoted runs and comments unchanged and puts '?' for each parameter: "a = :id or b = :ID"
// gives "a = ? or b = ?", with names {ID} and positions {ID, ID}, one entry per '?' in order.
TFbParsedSql ParseSqlParams(std::string_view sql) {
  TFbParsedSql parsed;
  parsed.sql.reserve(sql.size());
  size_t pos = 0;
  while (pos < sql.size()) {
    const char c = sql[pos];
    size_t next = pos + 1;
    if (c == '\'' || c == '"') {
      next = SkipQuoted(sql, pos, c);
    } else if (c == '-' && pos + 1 < sql.size() && sql[pos + 1] == '-') {
      next = SkipLineComment(sql, pos);
    } else if (c == '/' && pos + 1 < sql.size() && sql[pos + 1] == '*') {
      next = SkipBlockComment(sql, pos);
    } else if (c == ':' && pos + 1 < sql.size() && IsNameStart(sql[pos + 1])) {
      size_t end = pos + 2;
      while (end < sql.size() && IsNamePart(sql[end])) ++end;
      std::string name = FbUpperName(sql.substr(pos + 1, end - pos - 1));
      if (std::find(parsed.names.begin(), parsed.names.end(), name) == parsed.names.end()) {
        parsed.names.push_back(name);
      }
      // The move must come after the search and the copy into names, which still need the text.
      parsed.positions.push_back(std::move(name));
      parsed.sql += '?';
      pos = end;
      continue;
    }
    parsed.sql.append(sql.substr(pos, next - pos));
    pos = next;
  }
  return parsed;
}
