// The SELECT grammar; see select_parser.h.
#include "sqlengine/sql/parser/select_parser.h"

#include <charconv>
#include <cstdint>

#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace w = statement_word;
using K = TTokenKind;

namespace {

// Reads as a 64-bit number first so that a value too wide for 32 bits can be clamped instead of
// wrapped: "3000000000" gives 2147483647. Text that does not start with a number leaves the
// initial 0.
std::int32_t ParseInteger(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// The text of a token inside a rebuilt sub-query: quoted kinds in their
// quotes with the closing character doubled, a parameter as :'name'.
std::string QuotedToken(const TToken& token) {
  // Only the closing character is doubled, because that is the one that would end the token early
  // when the text is read again: a bracketed a]b becomes [a]]b], and a quoted it's becomes
  // 'it''s'.
  auto quote = [&](char open, char close) {
    std::string text(1, open);
    for (char c : token.Text) {
      text += c;
      if (c == close) text += c;
    }
    text += close;
    return text;
  };
  switch (token.Kind) {
    case K::tktParameter:
      return ":" + quote('\'', '\'');
    case K::tktQuotedString:
      return quote('\'', '\'');
    case K::tktBackQuotedString:
      return quote('`', '`');
    case K::tktBracketedString:
      return quote('[', ']');
    default:
      return token.Text;
  }
}

}  // namespace

// The scope supplies what the statement's text leaves open: each table reference takes its
// session, in-memory setting and, when unqualified, its database from it, and sub-queries take its
// parameters too.
TTesselSelectParser::TTesselSelectParser(TTesselLexer& lexer, const TTesselParseScope& scope)
    : TTesselTokenReader(lexer), scope_(scope) {}

// Reads the clauses in one fixed order, each ParseXxx method starting on its clause's keyword and
// leaving the first token it does not use as the current one, which is how the next IsWord test
// finds its clause. Everything collects in syntax_, which is moved out at the end, so one parser
// object serves one statement. Whatever follows the last clause stays the current token; the end
// of the statement is not tested here.
TTesselSelectSyntax TTesselSelectParser::Parse() {
  if (!ReadCurrentToken()) throw ETesselException(kSelectBlank30155);
  if (!IsWord(w::kSelect)) RaiseAtToken(kSelectNotSelect30156);
  ReadNextToken();
  if (IsWord(w::kAll)) {
    ReadNextToken();
  } else if (IsWord(w::kDistinct)) {
    syntax_.Distinct = true;
    ReadNextToken();
  }
  if (IsWord(w::kTop)) ParseTop();
  ParseSelectList();
  if (IsWord(w::kInto)) ParseInto();
  if (!IsWord(w::kFrom)) RaiseExpected(kFromExpected30184, "FROM");
  ParseFrom();
  // INTO belongs between the select list and FROM. Testing for it here, and again after the WHERE
  // condition, gives a misplaced one its own message.
  if (IsWord(w::kInto)) RaiseAtPosition(kIntoAfterFrom11337);
  if (IsWord(w::kWhere)) {
    ReadNextToken();
    syntax_.WhereCondition = ParseCondition();
    if (IsWord(w::kInto)) RaiseAtPosition(kIntoAfterFrom11337);
  }
  if (IsWord(w::kGroup)) ParseGroupBy();
  if (IsWord(w::kHaving)) {
    ReadNextToken();
    syntax_.HavingCondition = ParseCondition();
  }
  if (IsWord(w::kOrder)) ParseOrderBy();
  return std::move(syntax_);
}

// "TOP 10, 5" gives TopCount 10 and TopFirst 5. A comma after the count is taken as the start of
// the second number, never as a select list separator, so "TOP 10, name" raises kTopFirst30159.
void TTesselSelectParser::ParseTop() {
  ExpectNextToken({K::tktInt}, kTopCount30158);
  syntax_.TopCount = ParseInteger(Token().Text);
  ReadNextToken();
  if (!IsKind(K::tktComma)) return;
  ExpectNextToken({K::tktInt}, kTopFirst30159);
  syntax_.TopFirst = ParseInteger(Token().Text);
  ReadNextToken();
}

void TTesselSelectParser::ParseSelectList() {
  // The lexer delivers a star as a tktString token, so the text has to be compared as well. A bare
  // star is the whole list: in "*, a" the comma stays unread and Parse then raises for the missing
  // FROM.
  if (IsKind(K::tktString) && Token().Text == "*") {
    syntax_.SelectAll = true;
    ReadNextToken();
    return;
  }
  ParseSelectItem(true);
  while (IsKind(K::tktComma)) {
    ReadNextToken();
    ParseSelectItem(false);
  }
}

// `first` only selects the message for a missing item: nothing after SELECT, or nothing after a
// comma.
void TTesselSelectParser::ParseSelectItem(bool first) {
  const TTesselError& missing_code = first ? kSelectListMissing30164 : kSelectItemAfterComma30163;
  if (AtEnd() || IsWord(w::kFrom) || IsWord(w::kInto)) RaiseAtToken(missing_code);
  // The short path has already stored the item when it answers true; when it answers false the
  // current token has not moved and the expression below starts from it.
  if (ReadLoneColumn()) return;
  auto expression = std::make_unique<TTesselExpression>();
  expression->ParseValue(Lexer());
  // The expression takes its tokens straight from the lexer, so this reader's current token has to
  // be refreshed before it is tested again.
  ReadCurrentToken();
  if (expression->IsEmpty()) {
    if (IsKind(K::tktReservedWord) || IsKind(K::tktComma)) RaiseAtToken(missing_code);
    RaiseAtToken(kSelectItemEmpty30160);
  }
  TTesselSelectListItem item;
  // A plain column keeps only its names, and its expression tree is freed on return. A qualified
  // star such as t.* also arrives as a field, with "*" as its field name.
  if (expression->IsField()) {
    expression->GetFieldNames(item.TableName, item.FieldName);
    item.IsStar = item.FieldName == "*";
  } else {
    item.IsExpression = true;
    item.Expression = std::move(expression);
  }
  if (IsWord(w::kAs)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(kSelectAliasAfterAs30162);
    item.Alias = Token().Text;
    ReadNextToken();
  } else if (IsNameToken()) {
    item.Alias = Token().Text;
    ReadNextToken();
  }
  syntax_.SelectList.push_back(std::move(item));
}

// A column's bare name that ends its item (a comma, FROM, INTO or the end
// follows) is the column the value expression would read, with no table
// and no alias: a wide list is read without an expression tree per item,
// which the item would drop again at once.
bool TTesselSelectParser::ReadLoneColumn() {
  if (!TTesselExpression::IsColumnNameToken(Token())) return false;
  TToken next;
  // Peeking leaves the lexer where it is, which the false answer relies on. In "a, b + 1" the
  // comma lets a through here, while the plus sends b to the expression parser. A failed peek
  // means the statement ends, which also ends the item.
  if (Lexer().PeekNextToken(next) && next.Kind != K::tktComma && !IsReservedWord(next, w::kFrom) &&
      !IsReservedWord(next, w::kInto)) {
    return false;
  }
  TTesselSelectListItem item;
  item.FieldName = Token().Text;
  ReadNextToken();
  syntax_.SelectList.push_back(std::move(item));
  return true;
}

void TTesselSelectParser::ParseInto() {
  // The position of the word INTO itself is kept, so it has to be taken before the next token is
  // read.
  syntax_.IntoLine = Token().Line;
  syntax_.IntoColumn = Token().Column;
  ExpectNextToken();
  if (!IsWordToken()) RaiseAtToken(kIntoTable30165);
  if (IsWord(w::kMemory)) {
    syntax_.IntoMemory = true;
    ExpectNextToken();
    if (!IsWordToken()) RaiseAtToken(kIntoTable30165);
  }
  std::string database;
  // The first name counts as the table until a dot shows it was the database: for "db.t" it moves
  // to `database` and t takes its place. Without a dot `database` stays empty.
  std::string table = Token().Text;
  ReadNextToken();
  if (IsKind(K::tktDot)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(kIntoTableAfterDot30166);
    database = std::move(table);
    table = Token().Text;
    ReadNextToken();
  }
  syntax_.IntoGiven = true;
  syntax_.IntoTable = std::move(table);
  syntax_.IntoDatabase = std::move(database);
}

// Each comma-separated entry includes its own joins, so "FROM a JOIN b ON x, c" gives two
// references. A null reference means that no table name was found where one was needed; the caller
// raises because only it knows which message fits the place.
void TTesselSelectParser::ParseFrom() {
  ExpectNextToken();
  if (!IsWordToken() && !IsKind(K::tktLeftParenthesis)) RaiseAtToken(kAfterFrom30180);
  std::unique_ptr<TTesselTableReference> reference = ParseTableReference();
  if (reference == nullptr) RaiseAtToken(kFirstReference30183);
  syntax_.TableReferences.push_back(std::move(reference));
  while (IsKind(K::tktComma)) {
    ExpectNextToken();
    if (!IsWordToken() && !IsKind(K::tktLeftParenthesis)) RaiseAtToken(kAfterFromComma30181);
    reference = ParseTableReference();
    if (reference == nullptr) RaiseAtToken(kReferenceAfterComma30182);
    syntax_.TableReferences.push_back(std::move(reference));
  }
}

// Shared by WHERE, HAVING and ON. Callers move past their keyword without testing for the end of
// the statement, since that is raised here, apart from the case where tokens follow but form no
// condition.
std::unique_ptr<TTesselExpression> TTesselSelectParser::ParseCondition() {
  if (AtEnd()) RaiseAtPosition(kUnexpectedEnd30161);
  auto condition = std::make_unique<TTesselExpression>();
  condition->Parse(Lexer());
  ReadCurrentToken();
  if (condition->IsEmpty()) RaiseAtToken(kConditionMissing30943);
  return condition;
}

void TTesselSelectParser::ParseGroupBy() {
  ExpectNextToken();
  if (!IsWord(w::kBy)) RaiseExpected(kGroupWithoutBy30185, "BY");
  ExpectNextToken();
  while (true) {
    // ParseValue moves the lexer past the item, so its start is remembered to let the error branch
    // go back to it.
    const std::int32_t item_start = Lexer().GetCurrentTokenIndex();
    TTesselExpression column;
    column.ParseValue(Lexer());
    // Only columns can be grouped by; a number or a computed value, as in GROUP BY 1, raises.
    if (!column.IsField()) {
      // The message names the item, not the token after it.
      TToken start;
      Lexer().SetCurrentTokenIndex(item_start, start);
      ReadCurrentToken();
      RaiseAtToken(kFieldListItem10409);
    }
    std::string table_name;
    std::string field_name;
    column.GetFieldNames(table_name, field_name);
    syntax_.GroupColumns.emplace_back(std::move(table_name), std::move(field_name));
    ReadCurrentToken();
    if (!IsKind(K::tktComma)) return;
    ExpectNextToken();
    if (!IsWordToken()) RaiseAtToken(kFieldListAfterComma10410);
  }
}

void TTesselSelectParser::ParseOrderBy() {
  ExpectNextToken();
  if (!IsWord(w::kBy)) RaiseExpected(kOrderWithoutBy30188, "BY");
  ReadNextToken();
  // ORDER BY INDEX names an index in place of sort keys, so this form returns with SortKeys
  // untouched.
  if (IsWord(w::kIndex)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(kOrderIndexName11244);
    syntax_.OrderIndexName = Token().Text;
    ReadNextToken();
    return;
  }
  ParseSortKey(true);
  while (IsKind(K::tktComma)) {
    ReadNextToken();
    // The end of the statement and reserved words are let through on purpose: ParseSortKey decides
    // on them and has its own message for a missing key.
    if (!AtEnd() && !IsNameToken() && !IsKind(K::tktInt) && !IsKind(K::tktReservedWord)) {
      RaiseAtToken(kSortKeyAfterComma30189);
    }
    ParseSortKey(false);
  }
}

void TTesselSelectParser::ParseSortKey(bool first) {
  if (AtEnd()) {
    RaiseAtToken(first ? kSortKeyMissingFirst30191 : kSortKeyMissingLater30190);
  }
  TTesselSortKey key;
  if (IsKind(K::tktInt)) {
    // The number is stored as written; whether such a column exists is not checked here.
    key.ColumnNo = ParseInteger(Token().Text);
    ReadNextToken();
  } else if (IsWordToken()) {
    key.FieldName = Token().Text;
    ReadNextToken();
    if (IsKind(K::tktDot)) {
      ExpectNextToken();
      if (!IsWordToken()) RaiseAtToken(kSortKeyAfterDot30186);
      // The name read first turns out to be the table's: "t.name" moves t to TableName before
      // FieldName is filled again.
      key.TableName = std::move(key.FieldName);
      key.FieldName = Token().Text;
      ReadNextToken();
    }
  } else {
    RaiseAtToken(kSortKeyKind30187);
  }
  // The direction comes before NOCASE: "name DESC NOCASE" is read whole, whereas in "name NOCASE
  // DESC" the DESC stays unread.
  if (IsWord(w::kAsc)) {
    ReadNextToken();
  } else if (IsWord(w::kDesc)) {
    key.Descending = true;
    ReadNextToken();
  }
  if (IsWord(w::kNocase)) {
    key.NoCase = true;
    ReadNextToken();
  }
  syntax_.SortKeys.push_back(std::move(key));
}

// ---- Table references --------------------------------------------------------------------------

std::unique_ptr<TTesselTableReference> TTesselSelectParser::ParseTableReference() {
  // ParseTablePrimary reads one operand and ParseJoins then adds to it every join that follows.
  // Null passes through for the caller to report.
  std::unique_ptr<TTesselTableReference> reference = ParseTablePrimary();
  if (reference != nullptr) ParseJoins(*reference);
  return reference;
}

std::unique_ptr<TTesselTableReference> TTesselSelectParser::ParseTablePrimary() {
  std::unique_ptr<TTesselTableReference> reference;
  if (IsKind(K::tktLeftParenthesis)) {
    // A parenthesis opens either a sub-query or a grouped table reference, and only the token
    // after it tells which. It is peeked because ParseSubQuery expects to start on the
    // parenthesis. The grouped form recurses, so it may hold joins and further parentheses.
    TToken next;
    Lexer().PeekNextToken(next);
    if (IsReservedWord(next, w::kSelect)) {
      reference = ParseSubQuery();
    } else {
      ReadNextToken();
      reference = ParseTableReference();
      if (reference == nullptr) RaiseAtToken(kParenthesisedReference30179);
      if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    }
  } else if (IsWordToken()) {
    reference = ParseNamedTable();
  }
  return reference;
}

std::unique_ptr<TTesselTableReference> TTesselSelectParser::ParseNamedTable() {
  auto reference = std::make_unique<TTesselTableReference>();
  // The scope's values are defaults: MEMORY can switch InMemory on but nothing here switches it
  // off, and a written database name replaces the scope's.
  reference->SessionName = scope_.SessionName;
  reference->InMemory = scope_.InMemory;
  TToken after_memory;
  Lexer().PeekNextToken(after_memory);
  // "memory.t" names the database: MEMORY is a keyword only before a name.
  if (IsWord(w::kMemory) && after_memory.Kind != K::tktDot) {
    reference->InMemory = true;
    ExpectNextToken();
    // Null, here and after the dot, leaves the message to the caller, which knows whether the
    // table followed FROM, a comma or JOIN.
    if (!IsWordToken()) return nullptr;
  }
  std::string name = Token().Text;
  ReadNextToken();
  if (IsKind(K::tktDot)) {
    ExpectNextToken();
    if (!IsWordToken()) return nullptr;
    reference->DatabaseName = std::move(name);
    name = Token().Text;
    ReadNextToken();
  } else {
    reference->DatabaseName = scope_.DatabaseName;
  }
  reference->TableName = std::move(name);
  ParseReferenceAlias(*reference, kReferenceAliasAfterAs30177);
  if (IsWord(w::kPassword)) {
    ExpectNextToken({K::tktQuotedString}, kPasswordText30178);
    reference->Password = Token().Text;
    ReadNextToken();
  }
  return reference;
}

// Keeps the sub-query as text instead of parsing it: the tokens up to the matching parenthesis are
// joined by single spaces, so the original spacing is lost. For "(SELECT a FROM (SELECT b FROM t)
// x) y" the text is "SELECT a FROM ( SELECT b FROM t ) x" and y becomes the alias.
std::unique_ptr<TTesselTableReference> TTesselSelectParser::ParseSubQuery() {
  ReadNextToken();  // onto SELECT
  std::string text = Token().Text;
  if (!ReadNextToken()) throw ETesselException(kSubQueryInvalid11656, {text});
  // Starts at 1 for the parenthesis already passed. Inner pairs raise and lower it and are copied;
  // the one that brings it to 0 ends the loop before it is copied. Parentheses inside quoted
  // tokens do not count, as those have another kind.
  std::int32_t depth = 1;
  while (true) {
    if (AtEnd()) RaiseAtPosition(kSubQueryNotClosed11657);
    if (IsKind(K::tktLeftParenthesis)) ++depth;
    if (IsKind(K::tktRightParenthesis) && --depth == 0) break;
    // A table made from a sub-query's rows is not the statement's result:
    // only the statement's own first SELECT takes INTO.
    if (IsWord(w::kInto)) RaiseAtPosition(kIntoNotInFirstSelect30944);
    text += ' ';
    text += QuotedToken(Token());
    ReadNextToken();
  }
  // Some token has to follow the closing parenthesis; a statement that ends right there raises.
  // That the token is an alias is not demanded.
  if (!ReadNextToken()) RaiseAtPosition(kSubQueryEnds11658);
  auto reference = std::make_unique<TTesselTableReference>();
  reference->Kind = TTesselTableReferenceKind::kSubQuery;
  reference->SubQueryText = std::move(text);
  // The text still holds its parameters by name, so the parameters have to travel with it.
  reference->Params = scope_.Params;
  reference->DatabaseName = scope_.DatabaseName;
  reference->SessionName = scope_.SessionName;
  reference->InMemory = scope_.InMemory;
  ParseReferenceAlias(*reference, kSubQueryAliasAfterAs11659);
  return reference;
}

// `as_code` is the caller's message for an AS without a name. With neither AS nor a name the alias
// is left as it was.
void TTesselSelectParser::ParseReferenceAlias(TTesselTableReference& reference, const TTesselError& as_code) {
  if (IsWord(w::kAs)) {
    ExpectNextToken();
    if (!IsNameToken()) RaiseAtToken(as_code);
    reference.Alias = Token().Text;
    ReadNextToken();
  } else if (IsNameToken()) {
    reference.Alias = Token().Text;
    ReadNextToken();
  }
}

// Demands just any reserved word, not a particular one; ParseJoins later insists on JOIN itself.
void TTesselSelectParser::ExpectReservedAfter(const TTesselError& code) { ExpectNextToken({K::tktReservedWord}, code); }

// Leaves the current token where JOIN should stand. Combinations it does not know, such as CROSS
// NATURAL or INNER OUTER, are left unread and fail at the JOIN test in ParseJoins.
bool TTesselSelectParser::ParseJoinKind(TTesselJoinKind& kind, bool& natural) {
  kind = TTesselJoinKind::kInner;
  natural = false;
  if (IsWord(w::kCross)) {
    kind = TTesselJoinKind::kCross;
    ExpectReservedAfter(kAfterCross30168);
  } else {
    bool outer_allowed = false;
    if (IsWord(w::kNatural)) {
      natural = true;
      outer_allowed = true;
      ExpectReservedAfter(kAfterNatural30169);
    }
    if (IsWord(w::kInner)) {
      ExpectReservedAfter(kAfterInner30170);
    } else if (IsWord(w::kLeft) || IsWord(w::kRight) || IsWord(w::kFull)) {
      kind = IsWord(w::kLeft) ? TTesselJoinKind::kLeft
                              : (IsWord(w::kRight) ? TTesselJoinKind::kRight : TTesselJoinKind::kFull);
      outer_allowed = true;
      ExpectReservedAfter(kind == TTesselJoinKind::kLeft    ? kAfterLeft30171
                          : kind == TTesselJoinKind::kRight ? kAfterRight30172
                                                            : kAfterFull30173);
    }
    // OUTER does not alter the kind: LEFT JOIN and LEFT OUTER JOIN both give kLeft.
    if (outer_allowed && IsWord(w::kOuter)) ExpectReservedAfter(kAfterOuter30174);
  }
  return true;
}

bool TTesselSelectParser::AtJoinKind() const {
  return IsWord(w::kCross) || IsWord(w::kNatural) || IsWord(w::kInner) || IsWord(w::kLeft) || IsWord(w::kRight) ||
         IsWord(w::kFull);
}

// Each pass reads one join and adds it to `reference`, so in "a JOIN b ON x JOIN c ON y" the
// second pass joins c to the result of the first. A bare JOIN keeps the inner kind set below.
void TTesselSelectParser::ParseJoins(TTesselTableReference& reference) {
  while (true) {
    const bool kind_word = AtJoinKind();
    if (!kind_word && !IsWord(w::kJoin)) return;
    TTesselJoinKind kind = TTesselJoinKind::kInner;
    bool natural = false;
    if (kind_word) ParseJoinKind(kind, natural);
    if (!IsWord(w::kJoin)) RaiseExpected(kJoinExpected30175, "JOIN");
    ExpectNextToken();
    // Only one operand is read, not a whole table reference, as that would always hand the
    // following joins to the right-hand side.
    std::unique_ptr<TTesselTableReference> right = ParseTablePrimary();
    if (right == nullptr) RaiseAtToken(kJoinReference30176);
    // Joins associate to the left: the next join takes everything before
    // it. Only a join still owed its ON or USING may have a join of its own
    // on the right, written before that ON ("a JOIN b JOIN c ON .. ON ..").
    if (kind != TTesselJoinKind::kCross && !natural && (AtJoinKind() || IsWord(w::kJoin))) ParseJoins(*right);
    // Neither ON nor USING is demanded: without them AddJoin gets a null condition and an empty
    // column list.
    std::unique_ptr<TTesselExpression> on_condition;
    std::vector<std::string> using_columns;
    if (IsWord(w::kOn)) {
      ReadNextToken();
      on_condition = ParseCondition();
    } else if (IsWord(w::kUsing)) {
      ExpectNextToken();
      if (!IsKind(K::tktLeftParenthesis)) RaiseExpected(kUsingParenthesis30167, "(");
      ExpectNextToken();
      ParseIdentifierList(using_columns);
      if (IsKind(K::tktRightParenthesis)) ReadNextToken();
    }
    reference.AddJoin(std::move(right), kind, std::move(on_condition), std::move(using_columns), natural);
  }
}
