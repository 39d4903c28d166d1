// Named parameters in SQL text: ":name" becomes the positional marker "?"
// that the server understands, and the names are kept in their order.
//
// A name starts with a letter or "_" and goes on with letters, digits, "_"
// and "$"; names are compared without regard to case (kept upper-cased) and
// one name may stand several times. Nothing inside a quoted string ('...'),
// a double-quoted identifier ("..."), a line comment (-- to the line end) or
// a block comment (/* ... */) is a parameter. A ":" followed by anything else
// stays as it is.
#ifndef MIROL_PLATFORM_FB_SQL_PARAMS_H
#define MIROL_PLATFORM_FB_SQL_PARAMS_H

#include <string>
#include <string_view>
#include <vector>

struct TFbParsedSql {
  std::string sql;                       // the text with "?" for every parameter
  std::vector<std::string> positions;    // upper-cased name of each "?", in order
  std::vector<std::string> names;        // each name once, in order of first use
};

TFbParsedSql ParseSqlParams(std::string_view sql);

// The name as parameters and columns are compared: ASCII letters upper-cased.
std::string FbUpperName(std::string_view name);

#endif  // MIROL_PLATFORM_FB_SQL_PARAMS_H
