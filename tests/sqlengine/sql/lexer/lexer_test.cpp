// The lexer: token lists with positions for accepted texts, codes and
// positions for refused ones, parameters and the "?" rewrite.
#include "sqlengine/sql/lexer/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlengine/sql/lexer/question_mark_params.h"
#include "platform/io/memory_stream.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

using K = TTokenKind;

// Adds a parameter holding a text to the lexer's list.
void AddTextParam(TTesselSQLParams& params, const std::string& name, const std::string& value) {
  TTesselSQLParam& param = params.AddParam();
  param.SetName(name);
  param.SetAsString(value);
}

// A token as a test writes it: kind, text, line, column.
struct TExpected {
  K kind;
  std::string text;
  std::int32_t line;
  std::int32_t column;
};

bool operator==(const TExpected& a, const TExpected& b) {
  return a.kind == b.kind && a.text == b.text && a.line == b.line && a.column == b.column;
}

std::ostream& operator<<(std::ostream& out, const TExpected& t) {
  return out << "{" << static_cast<int>(t.kind) << ", '" << t.text << "', " << t.line << ":" << t.column << "}";
}

std::vector<TExpected> FirstStatement(const std::string& text, const TTesselSQLParams* params = nullptr) {
  TTesselLexer lexer(text, params);
  std::vector<TExpected> tokens;
  if (!lexer.NextStatement()) return tokens;
  for (const TToken& token : lexer.Tokens()) tokens.push_back({token.Kind, token.Text, token.Line, token.Column});
  return tokens;
}

struct TLexCase {
  std::string text;
  std::vector<TExpected> tokens;
};

const std::vector<TLexCase> kAccepted = {
    {"select sum(IZ) as val from dbf where P1=:par and A4=2",
     {{K::tktReservedWord, "select", 1, 1}, {K::tktReservedWord, "sum", 1, 8}, {K::tktLeftParenthesis, "(", 1, 11},
      {K::tktString, "IZ", 1, 12}, {K::tktRightParenthesis, ")", 1, 14}, {K::tktReservedWord, "as", 1, 16},
      {K::tktString, "val", 1, 19}, {K::tktReservedWord, "from", 1, 23}, {K::tktString, "dbf", 1, 28},
      {K::tktReservedWord, "where", 1, 32}, {K::tktString, "P1", 1, 38}, {K::tktString, "=", 1, 40},
      {K::tktParameter, "par", 1, 41}, {K::tktReservedWord, "and", 1, 46}, {K::tktString, "A4", 1, 50},
      {K::tktString, "=", 1, 52}, {K::tktInt, "2", 1, 53}}},
    {"a != b", {{K::tktString, "a", 1, 1}, {K::tktString, "!=", 1, 3}, {K::tktString, "b", 1, 6}}},
    {"a<>b", {{K::tktString, "a", 1, 1}, {K::tktString, "<>", 1, 2}, {K::tktString, "b", 1, 4}}},
    {"a>=b", {{K::tktString, "a", 1, 1}, {K::tktString, ">=", 1, 2}, {K::tktString, "b", 1, 4}}},
    // Regression: "<", ">" and "!" used to go on into the next word, so
    // a<b read as a, <b and a!=b as a!, =, b.
    {"a<b", {{K::tktString, "a", 1, 1}, {K::tktString, "<", 1, 2}, {K::tktString, "b", 1, 3}}},
    {"a>2", {{K::tktString, "a", 1, 1}, {K::tktString, ">", 1, 2}, {K::tktInt, "2", 1, 3}}},
    {"s<'x'", {{K::tktString, "s", 1, 1}, {K::tktString, "<", 1, 2}, {K::tktQuotedString, "x", 1, 3}}},
    {"a!=b", {{K::tktString, "a", 1, 1}, {K::tktString, "!=", 1, 2}, {K::tktString, "b", 1, 4}}},
    {"a<<2 == b>>1 || c",
     {{K::tktString, "a", 1, 1}, {K::tktString, "<<", 1, 2}, {K::tktInt, "2", 1, 4}, {K::tktString, "==", 1, 6},
      {K::tktString, "b", 1, 9}, {K::tktString, ">>", 1, 10}, {K::tktInt, "1", 1, 12}, {K::tktString, "||", 1, 14},
      {K::tktString, "c", 1, 17}}},
    {"'It''s' [a]]b] `q``t` \"d\"",
     {{K::tktQuotedString, "It's", 1, 1}, {K::tktBracketedString, "a]b", 1, 9},
      {K::tktBackQuotedString, "q`t", 1, 16}, {K::tktQuotedString, "d", 1, 23}}},
    {"$1F 0x1F 1.5 2e3 1E-2 .5 12",
     {{K::tktInt, "31", 1, 1}, {K::tktInt, "31", 1, 5}, {K::tktFloat, "1.5", 1, 10}, {K::tktFloat, "2e3", 1, 14},
      {K::tktFloat, "1E-2", 1, 18}, {K::tktFloat, ".5", 1, 23}, {K::tktInt, "12", 1, 26}}},
    {"0xFFFFFFFFFFFFFFFF 0x00000000000000001", {{K::tktInt, "-1", 1, 1}, {K::tktInt, "1", 1, 20}}},
    {"1+2-3", {{K::tktInt, "1", 1, 1}, {K::tktString, "+", 1, 2}, {K::tktInt, "2", 1, 3},
               {K::tktString, "-", 1, 4}, {K::tktInt, "3", 1, 5}}},
    // A literal is taken a run at a time: a doubled quote, a CR and line
    // feeds inside it still count as they would byte by byte.
    {"'a''b\r\nc\nd''' x", {{K::tktQuotedString, "a'b\r\nc\nd'", 1, 1}, {K::tktString, "x", 3, 6}}},
    {"'\r\r' [x\ry] z", {{K::tktQuotedString, "\r\r", 1, 1}, {K::tktBracketedString, "x\ry", 1, 4},
                         {K::tktString, "z", 1, 9}}},
    {"abc--note\ndef", {{K::tktString, "abc", 1, 1}, {K::tktString, "def", 2, 1}}},
    {"a /* x\ny */ b", {{K::tktString, "a", 1, 1}, {K::tktString, "b", 2, 6}}},
    {"\r\n  t.[DATE]", {{K::tktString, "t", 2, 3}, {K::tktDot, ".", 2, 4}, {K::tktBracketedString, "DATE", 2, 5}}},
    {"Select absolute \"select\"",
     {{K::tktReservedWord, "Select", 1, 1}, {K::tktReservedWord, "absolute", 1, 8},
      {K::tktQuotedString, "select", 1, 17}}},
    {":'a b' :`c` :[d] ? x&y", {{K::tktParameter, "a b", 1, 1}, {K::tktParameter, "c", 1, 8},
                                {K::tktBracketedString, "d", 1, 13}, {K::tktString, "?", 1, 18},
                                {K::tktString, "x&y", 1, 20}}},
    {"   \n\t ", {}},
};

TEST(LexerTest, CutsTextsIntoTokensWithPositions) {
  for (const TLexCase& c : kAccepted) {
    EXPECT_EQ(FirstStatement(c.text), c.tokens) << c.text;
  }
}

// A token's text is a view of the written text where it can be, and a
// text the lexer keeps where it differs from what was written (a doubled
// quote made one, a hexadecimal number in decimal): the cases at the edges
// of that choice, with Cyrillic text in the engine's single-byte encoding.
const std::vector<TLexCase> kTextViews = {
    {"'' [] `` \"\"", {{K::tktQuotedString, "", 1, 1}, {K::tktBracketedString, "", 1, 4},
                      {K::tktBackQuotedString, "", 1, 7}, {K::tktQuotedString, "", 1, 10}}},
    {"'''' 'a''' '''b' \"x\"\"\"",
     {{K::tktQuotedString, "'", 1, 1}, {K::tktQuotedString, "a'", 1, 6}, {K::tktQuotedString, "'b", 1, 12},
      {K::tktQuotedString, "x\"", 1, 18}}},
    {"'a''b''c' [[x]]]", {{K::tktQuotedString, "a'b'c", 1, 1}, {K::tktBracketedString, "[x]", 1, 11}}},
    {"\xF1\xF3\xEC\xE0 = '\xC8\xE2''\xE0\xED' and [\xE4\xE0\xF2\xE0]",
     {{K::tktString, "\xF1\xF3\xEC\xE0", 1, 1}, {K::tktString, "=", 1, 6},
      {K::tktQuotedString, "\xC8\xE2'\xE0\xED", 1, 8}, {K::tktReservedWord, "and", 1, 17},
      {K::tktBracketedString, "\xE4\xE0\xF2\xE0", 1, 21}}},
    {":'a''b' :x1 a:=b c:",
     {{K::tktParameter, "a'b", 1, 1}, {K::tktParameter, "x1", 1, 9}, {K::tktString, "a", 1, 13},
      {K::tktString, ":", 1, 14}, {K::tktString, "=", 1, 15}, {K::tktString, "b", 1, 16}, {K::tktString, "c", 1, 18},
      {K::tktString, ":", 1, 19}}},
    {"$0 0x0 0x $ff 0x00Ab",
     {{K::tktInt, "0", 1, 1}, {K::tktInt, "0", 1, 4}, {K::tktInt, "0", 1, 8}, {K::tktInt, "255", 1, 11},
      {K::tktInt, "171", 1, 15}}},
    {"2E+3+4 1e5-x 7.",
     {{K::tktFloat, "2E+3", 1, 1}, {K::tktString, "+", 1, 5}, {K::tktInt, "4", 1, 6}, {K::tktFloat, "1e5", 1, 8},
      {K::tktString, "-", 1, 11}, {K::tktString, "x", 1, 12}, {K::tktFloat, "7.", 1, 14}}},
    {"a\n'x''\ny' b", {{K::tktString, "a", 1, 1}, {K::tktQuotedString, "x'\ny", 2, 1}, {K::tktString, "b", 3, 4}}},
};

TEST(LexerTest, TokenTextsAreTheWrittenTextOrTheDecodedOne) {
  for (const TLexCase& c : kTextViews) {
    EXPECT_EQ(FirstStatement(c.text), c.tokens) << c.text;
    // Lexed ahead, the tokens outlive the lexer that cut them and the text
    // they were cut from.
    TTesselLexedText lexed;
    {
      std::string text = c.text;
      lexed = TTesselLexer::LexText(text);
      text.assign(text.size(), '#');
    }
    std::vector<TExpected> got;
    if (!lexed.Statements.empty()) {
      EXPECT_EQ(static_cast<std::size_t>(lexed.Statements.front().Count), lexed.Statements.front().Head.size());
      for (const TToken& token : lexed.Statements.front().Head) {
        got.push_back({token.Kind, token.Text, token.Line, token.Column});
      }
    }
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

TEST(LexerTest, ReservedWordsCarryTheirIds) {
  TTesselLexer lexer("absolute XOR where nosuch", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  EXPECT_EQ(lexer.Tokens()[0].ReservedId, 0);
  EXPECT_EQ(lexer.Tokens()[1].ReservedId, 287);
  EXPECT_TRUE(IsReservedWord(lexer.Tokens()[2], kNoReservedWord));
  EXPECT_EQ(lexer.Tokens()[3].ReservedId, kNoReservedWord);
  EXPECT_FALSE(IsReservedWord(lexer.Tokens()[3], kNoReservedWord));
}

struct TRefusedCase {
  std::string text;
  std::int32_t code;
  std::string message;
};

const std::vector<TRefusedCase> kRefused = {
    {"select 'abc", 30061, "Unterminated string at line 1, column 8"},
    {"x = (a + (b)", 30059, "Missing symbol ')' at line 1, column 10"},
    {"x = (a)\n + b)", 30060, "Unexpected symbol ')' found at line 2, column 5"},
    {"12g", 30062, "Invalid numeric symbol 'g' at line 1, column 3"},
    {"\n  1'", 30062, "Invalid numeric symbol ''' at line 2, column 4"},
    // Regression: more than 16 significant hexadecimal digits used to lose
    // the leading ones silently.
    {"0x10000000000000000", 30063,
     "Hexadecimal number '10000000000000000' has more than 16 significant digits at line 1, column 1"},
    {"select 1;  $12345678901234567", 30063,
     "Hexadecimal number '12345678901234567' has more than 16 significant digits at line 1, column 3"},
};

TEST(LexerTest, RefusesBadTextsWithCodeAndPosition) {
  for (const TRefusedCase& c : kRefused) {
    TTesselLexer lexer(c.text, nullptr);
    EXPECT_TESSEL_ERROR(while (lexer.NextStatement()) {}, c.code, c.message);
  }
}

TEST(LexerTest, StatementsSplitAtSemicolonsAndPositionsRestart) {
  TTesselLexer lexer("select 1;\n;  select\n 2 ;  ", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  EXPECT_EQ(lexer.Tokens().size(), 2u);
  ASSERT_TRUE(lexer.NextStatement());
  ASSERT_EQ(lexer.Tokens().size(), 2u);
  EXPECT_EQ(lexer.Tokens()[0].Line, 1);
  EXPECT_EQ(lexer.Tokens()[0].Column, 3);
  EXPECT_EQ(lexer.Tokens()[1].Line, 2);
  EXPECT_EQ(lexer.Tokens()[1].Column, 2);
  EXPECT_FALSE(lexer.NextStatement());
}

TEST(LexerTest, TokenNavigationKeepsLastPositionPastTheEnd) {
  TTesselLexer lexer("a b", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  TToken token;
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Text, "a");
  ASSERT_TRUE(lexer.PeekNextToken(token));
  EXPECT_EQ(lexer.GetCurrentTokenIndex(), 0);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, "b");
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(lexer.GetCurrentTokenIndex(), 2);
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Kind, K::tktNone);
  EXPECT_EQ(token.Text, "b");
  EXPECT_EQ(token.Column, 3);
  ASSERT_TRUE(lexer.SetCurrentTokenIndex(0, token));
  EXPECT_EQ(token.Text, "a");
}

TEST(LexerTest, ParametersTakeACopyOfTheirValueByName) {
  TTesselSQLParams params;
  TTesselSQLParam& par = params.AddParam();
  par.SetName("Par");
  par.SetAsString("A1");
  TTesselLexer lexer("x = :PAR", &params);
  ASSERT_TRUE(lexer.NextStatement());
  const TToken& token = lexer.Tokens()[2];
  ASSERT_EQ(token.Kind, K::tktParameter);
  ASSERT_NE(token.Value, nullptr);
  par.SetAsString("B2");
  EXPECT_EQ(token.Value->GetAsString(), "A1");
  EXPECT_TESSEL_ERROR(TTesselLexer("y = :other", &params).NextStatement(), 30358,
                      "Value for parameter 'other' not found");
}

// Every statement of the text as a lexer reads it: its tokens, each with
// the value of a parameter token, or the code of the error it ends in.
struct TReadStatement {
  std::vector<TExpected> tokens;
  std::vector<std::string> values;
  int error = 0;
};

std::vector<TReadStatement> ReadAll(TTesselLexer& lexer) {
  std::vector<TReadStatement> statements;
  while (true) {
    TReadStatement read;
    try {
      if (!lexer.NextStatement()) break;
    } catch (const ETesselException& error) {
      read.error = error.NativeError();
      statements.push_back(read);
      break;
    }
    for (const TToken& token : lexer.Tokens()) {
      read.tokens.push_back({token.Kind, token.Text, token.Line, token.Column});
      read.values.push_back(token.Value != nullptr ? token.Value->GetAsString() : "-");
    }
    statements.push_back(read);
  }
  return statements;
}

TEST(LexerTest, ATextLexedAheadReadsAsTheTextItself) {
  TTesselSQLParams params;
  AddTextParam(params, "p", "A1");
  TTesselSQLParam& other = params.AddParam();
  other.SetName("q");
  other.SetAsInteger(7);
  const std::vector<std::string> texts = {
      "select a from t where b = :p and c = :q",
      "insert into t values (:p);;\n  select * from t where x = :'q' ; ",
      "select 1; select :missing; select :p",  // 30358 at the second statement
      "",
      " ; ; ",
      "update t set a = :q -- :p in a comment\n where b = ':p'",
      "x='a''b' :q",  // shorter than a string's own room
  };
  for (const std::string& text : texts) {
    TTesselLexer from_text(text, &params);
    const TTesselLexedText lexed = TTesselLexer::LexText(text);
    TTesselLexer from_tokens(lexed, &params);
    // A lexer that takes the lexed text moves each statement's tokens out
    // instead of copying them, and must read the same.
    TTesselLexer from_taken(TTesselLexer::LexText(text), &params);
    const std::vector<TReadStatement> expected = ReadAll(from_text);
    for (const std::vector<TReadStatement>& got : {ReadAll(from_tokens), ReadAll(from_taken)}) {
      ASSERT_EQ(got.size(), expected.size()) << text;
      for (std::size_t at = 0; at < got.size(); ++at) {
        EXPECT_EQ(got[at].tokens, expected[at].tokens) << text;
        EXPECT_EQ(got[at].values, expected[at].values) << text;
        EXPECT_EQ(got[at].error, expected[at].error) << text;
      }
    }
    // The borrowed text is left whole for its owner.
    EXPECT_EQ(lexed.Statements.size(), TTesselLexer::LexText(text).Statements.size()) << text;
    for (const TTesselLexedStatement& statement : lexed.Statements) EXPECT_FALSE(statement.Head.empty()) << text;
  }
  // Lexing ahead raises the text's own errors at once.
  EXPECT_TESSEL_ERROR(TTesselLexer::LexText("select 1; select 'open"), 30061,
                      "Unterminated string at line 1, column 9");
}

// A statement of many tokens is read again from its text piece by piece
// as the parser asks for its tokens, a few pieces kept at a time. Read in
// any order, through a lexer over the text, over the text lexed ahead, or
// whole, its tokens are those written, with their lines, columns, decoded
// texts and parameter values; its errors are still raised before any of
// it is read, wherever in it they stand.
struct TLongStatement {
  std::string text;
  std::vector<TExpected> tokens;
  std::int32_t line = 1;  // where the text ends
  std::int32_t column = 1;
};

TLongStatement MakeLongStatement(int lines) {
  TLongStatement statement;
  // Writes `written` as a token that reads as `kind` and `text`, then `after`.
  const auto put = [&](K kind, const std::string& written, const std::string& text, const std::string& after) {
    if (kind != K::tktNone) statement.tokens.push_back({kind, text, statement.line, statement.column});
    for (const char c : written + after) {
      if (c == '\n') {
        ++statement.line;
        statement.column = 1;
      } else if (c != '\r') {
        ++statement.column;
      }
    }
    statement.text += written + after;
  };
  for (int line = 0; line < lines; ++line) {
    put(K::tktNone, "", "", "  ");
    put(K::tktString, "w" + std::to_string(line), "w" + std::to_string(line), " ");
    put(K::tktComma, ",", ",", "\t");
    put(K::tktInt, "$1F", "31", " ");
    put(K::tktQuotedString, "'a''b'", "a'b", "");
    put(K::tktParameter, ":p", "p", " /* note */ ");
    if (line % 97 == 0) put(K::tktQuotedString, "'x\r\ny'", "x\r\ny", " ");
    put(K::tktNone, "", "", line % 2 == 0 ? "-- rest\r\n" : "\r\n");
  }
  return statement;
}

TEST(LexerTest, ALongStatementReadsPieceByPieceAsWritten) {
  TTesselSQLParams params;
  AddTextParam(params, "p", "A1");
  // Some ten pieces, more than are kept at a time.
  const TLongStatement statement = MakeLongStatement(4000);
  const std::vector<TExpected>& expected = statement.tokens;
  ASSERT_GT(expected.size(), 8 * TTesselLexedStatement::kTokensPerPiece);
  const auto read_token = [](const TToken& token) { return TExpected{token.Kind, token.Text, token.Line, token.Column}; };

  TTesselLexer from_text(statement.text, &params);
  ASSERT_TRUE(from_text.NextStatement());
  ASSERT_EQ(from_text.TokenCount(), static_cast<std::int32_t>(expected.size()));
  std::vector<const TTesselVariant*> values(expected.size(), nullptr);
  // Backwards, then by strides through the pieces: each asks for pieces
  // given up before.
  for (std::int32_t index = from_text.TokenCount() - 1; index >= 0; --index) {
    const TToken& token = from_text.TokenAt(index);
    ASSERT_EQ(read_token(token), expected[static_cast<std::size_t>(index)]) << index;
    values[static_cast<std::size_t>(index)] = token.Value;
    if (token.Kind == K::tktParameter) {
      ASSERT_NE(token.Value, nullptr) << index;
      EXPECT_EQ(token.Value->GetAsString(), "A1");
    }
  }
  for (std::int32_t start = 0; start < 7; ++start) {
    for (std::int32_t index = start; index < from_text.TokenCount(); index += 1999) {
      const TToken& token = from_text.TokenAt(index);
      EXPECT_EQ(read_token(token), expected[static_cast<std::size_t>(index)]) << index;
      // A parameter token read again points at the same value.
      EXPECT_EQ(token.Value, values[static_cast<std::size_t>(index)]) << index;
    }
  }

  TTesselLexer from_lexed(TTesselLexer::LexText(statement.text), &params);
  ASSERT_TRUE(from_lexed.NextStatement());
  std::vector<TExpected> walked;
  TToken token;
  for (bool more = from_lexed.GetCurrentToken(token); more; more = from_lexed.GetNextToken(token)) {
    walked.push_back(read_token(token));
    if (token.Kind == K::tktParameter) {
      ASSERT_NE(token.Value, nullptr);
      EXPECT_EQ(token.Value->GetAsString(), "A1");
    }
  }
  EXPECT_EQ(walked, expected);
  EXPECT_FALSE(from_lexed.NextStatement());

  std::vector<TExpected> whole;
  for (const TToken& read : from_text.Tokens()) whole.push_back(read_token(read));
  EXPECT_EQ(whole, expected);

  // An error at the end of the statement, or a parameter without a value
  // far beyond its first piece, stops it before a token is handed out.
  const std::string open_at = "Unterminated string at line " + std::to_string(statement.line) + ", column " +
                              std::to_string(statement.column);
  EXPECT_TESSEL_ERROR(TTesselLexer(statement.text + "'open", &params).NextStatement(), 30061, open_at);
  EXPECT_TESSEL_ERROR(TTesselLexer::LexText(statement.text + "'open"), 30061, open_at);
  EXPECT_TESSEL_ERROR(TTesselLexer(statement.text + ":other", &params).NextStatement(), 30358,
                      "Value for parameter 'other' not found");
  const TTesselLexedText missing = TTesselLexer::LexText(statement.text + ":other; x");
  TTesselLexer over_missing(missing, &params);
  EXPECT_TESSEL_ERROR(over_missing.NextStatement(), 30358, "Value for parameter 'other' not found");
  EXPECT_TESSEL_ERROR(TTesselLexer(statement.text + "1g", &params).NextStatement(), 30062,
                      "Invalid numeric symbol 'g' at line " + std::to_string(statement.line) + ", column " +
                          std::to_string(statement.column + 1));
}

TEST(LexerTest, ParameterStreamFormRoundTripsAndRefusesBadLengths) {
  TTesselSQLParam par;
  par.SetName("group");
  par.SetAsInteger(7);
  TMemoryStream stream;
  par.SaveToStream(stream);
  stream.Seek(0, TSeekOrigin::soBeginning);
  TTesselSQLParam read;
  read.LoadFromStream(stream);
  EXPECT_EQ(read.Name(), "group");
  EXPECT_EQ(read.GetAsInteger(), 7);

  // A name length beyond the stream's end is refused before anything is read.
  TMemoryStream broken;
  const std::int32_t length = 1000;
  broken.Write(&length, sizeof(length));
  broken.Write("ab", 2);
  broken.Seek(0, TSeekOrigin::soBeginning);
  try {
    read.LoadFromStream(broken);
    ADD_FAILURE() << "accepted a name longer than the stream";
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 11191);
  }
  EXPECT_EQ(read.Name(), "group");
}

TEST(LexerTest, QuestionMarksBecomeNumberedNamedParameters) {
  EXPECT_EQ(ReplaceQuestionMarkParams("select * from t where a=? and b = ? -- c\n and n='O''B'; delete from [x]] y]"),
            "select * from t where a = :Tessel_MS_Param1 and b = :Tessel_MS_Param2 and n = \"O'B\" ; "
            "delete from [x]] y] ; ");
  EXPECT_EQ(ReplaceQuestionMarkParams("update t set a=:`p`, b=?"), "update t set a = :`p` , b = :Tessel_MS_Param1 ; ");
  const std::string unchanged = "select  *   from t where a = :p";
  EXPECT_EQ(ReplaceQuestionMarkParams(unchanged), unchanged);
}

}  // namespace
