// The SELECT grammar: the clauses it keeps and the errors it raises, with
// the offending token's text and position.
#include "sqlengine/sql/statement/sql_select.h"

#include <gtest/gtest.h>

#include "sqlengine/sql/statement/sql_union.h"
#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

// Parses one query; the lexer and the context live with the fixture.
class SqlSelectParseTest : public ::testing::Test {
 protected:
  // The returned reference points into query_, which the next parse replaces, so a test must
  // finish with one result before it parses again. EXPECT_TRUE is used because the ASSERT macros
  // return from the function without a value and so fit only void functions.
  const TTesselSQLUnion& ParseQuery(const std::string& sql) {
    lexer_ = std::make_unique<TTesselLexer>(sql, &params_);
    EXPECT_TRUE(lexer_->NextStatement());
    // If Create throws, the assignment never happens: lexer_ is already the new one while query_
    // still holds the query of an earlier parse, or null on the first. ParseError therefore reads
    // only the exception.
    query_ = TTesselSQLCommand::Create<TTesselSQLUnion>(*lexer_, context_);
    return *query_;
  }
  // The query's expression as the grammar reads it.
  const TTesselQueryExprNode& ParseTree(const std::string& sql) {
    ParseQuery(sql);
    // The fixture owns the tree, so the node handed out and everything below it die with the next
    // ParseTree or ParseSelect.
    tree_ = query_->ReadExpressionTree();
    return *tree_;
  }
  // For texts with a single SELECT at the root. EXPECT_EQ records a wrong kind but does not stop,
  // so the dereference after it runs even when the root is a set operation.
  const TTesselSQLSelect& ParseSelect(const std::string& sql) {
    const TTesselQueryExprNode& root = ParseTree(sql);
    EXPECT_EQ(root.Kind, TTesselQueryExprKind::kSelect);
    return *root.Select;
  }
  // The message of a failing parse without its code suffix; its code in `code`.
  std::string ParseError(const std::string& sql, std::int32_t& code) {
    // Only the engine's own exception is turned into a code and text; any other type escapes and
    // fails the test. The expression tree is not read here, so the errors compared are those
    // raised while the query object is made.
    try {
      ParseQuery(sql);
    } catch (const ETesselException& error) {
      code = error.NativeError();
      const std::string message = error.what();
      // Without the suffix, find gives npos and substr returns the whole message, so an error of
      // another layout shows up complete in the failed comparison.
      return message.substr(0, message.find(" - Native error"));
    }
    // Reached only when the parse succeeds. Code 0 with an empty text lets a table of error cases
    // also hold a query that must be accepted.
    code = 0;
    return {};
  }
  // True once the lexer has no current token, which means the grammar consumed the text to its
  // end. ParseQuery does not check this itself, so a test that cares about leftovers has to ask
  // after its parse.
  bool AllTokensRead() const {
    TToken token;
    return !lexer_->GetCurrentToken(token);
  }

  // Members are destroyed in reverse order, so params_, whose address each lexer is given, goes
  // last. Keep it above lexer_.
  TTesselSQLParams params_;
  TTesselStatementContext context_;
  std::unique_ptr<TTesselLexer> lexer_;
  std::unique_ptr<TTesselSQLUnion> query_;
  std::unique_ptr<TTesselQueryExprNode> tree_;
};

TEST_F(SqlSelectParseTest, ApplicationSumKeepsItsClauses) {
  params_.AddParam().SetName("par");
  params_.AddParam().SetName("group");
  const TTesselSQLSelect& select =
      ParseSelect("select sum(ob_pvalue) as val from dbf where shif=:par and pgroup=:group");
  ASSERT_EQ(select.SelectList().size(), 1U);
  EXPECT_TRUE(select.SelectList()[0].IsExpression);
  EXPECT_EQ(select.SelectList()[0].Alias, "val");
  ASSERT_EQ(select.TableReferences().size(), 1U);
  EXPECT_EQ(select.TableReferences()[0]->TableName, "dbf");
  // No database is written before dbf, yet the reference carries MEMORY in capitals. A written
  // prefix keeps its own spelling, as "memory" does in the test of order keys.
  EXPECT_EQ(select.TableReferences()[0]->DatabaseName, "MEMORY");
  EXPECT_TRUE(select.TableReferences()[0]->InMemory);
  ASSERT_NE(select.WhereCondition(), nullptr);
  EXPECT_EQ(select.WhereCondition()->Root()->ChildCount(), 2);
  EXPECT_TRUE(AllTokensRead());
}

TEST_F(SqlSelectParseTest, AliasesWithAndWithoutAs) {
  const TTesselSQLSelect& select = ParseSelect(
      "select smetka, sum(nsdt) nsdt, sum(nskt) as nskt, t.x \"quoted\", y from TB t\r\ngroup by smetka\r\n");
  const auto& items = select.SelectList();
  ASSERT_EQ(items.size(), 5U);
  EXPECT_FALSE(items[0].IsExpression);
  EXPECT_EQ(items[0].FieldName, "smetka");
  // A column without an alias leaves Alias empty instead of repeating its field name, so code that
  // needs a result name has to fall back to FieldName.
  EXPECT_EQ(items[0].Alias, "");
  EXPECT_EQ(items[1].Alias, "nsdt");
  EXPECT_EQ(items[2].Alias, "nskt");
  // The qualifier is kept as written: "t" is the alias of TB, not a table name, and is not
  // resolved while parsing.
  EXPECT_EQ(items[3].TableName, "t");
  EXPECT_EQ(items[3].FieldName, "x");
  EXPECT_EQ(items[3].Alias, "quoted");
  EXPECT_EQ(items[4].Alias, "");  // FROM is a reserved word: never an alias
  EXPECT_EQ(select.TableReferences()[0]->Alias, "t");
  ASSERT_EQ(select.GroupFields().Count(), 1);
  EXPECT_EQ(select.GroupFields().Item(0).FieldName, "smetka");
}

TEST_F(SqlSelectParseTest, ModifiersIntoAndOrderKeys) {
  const TTesselSQLSelect& select =
      ParseSelect("select distinct top 5, 10 t.*, a into memory res from memory.t order by 2 desc, t.a nocase, b asc");
  EXPECT_TRUE(select.Distinct());
  // The count comes first and the starting row second: "top 5, 10" is five rows from the tenth on.
  // Swapped, it would ask for ten rows from the fifth.
  EXPECT_EQ(select.TopCount(), 5);
  EXPECT_EQ(select.TopFirst(), 10);
  EXPECT_TRUE(select.SelectList()[0].IsStar);
  EXPECT_EQ(select.SelectList()[0].TableName, "t");
  EXPECT_EQ(select.IntoTableName(), "res");
  EXPECT_TRUE(select.IntoMemory());
  EXPECT_EQ(select.TableReferences()[0]->DatabaseName, "memory");
  const auto& keys = select.SortKeys();
  ASSERT_EQ(keys.size(), 3U);
  // A key given by number fills ColumnNo, while the keys after it fill FieldName. DESC and NOCASE
  // belong to the one key they follow, so the DESC here does not carry over to the last key.
  EXPECT_EQ(keys[0].ColumnNo, 2);
  EXPECT_TRUE(keys[0].Descending);
  EXPECT_EQ(keys[1].TableName, "t");
  EXPECT_EQ(keys[1].FieldName, "a");
  EXPECT_TRUE(keys[1].NoCase);
  EXPECT_FALSE(keys[2].Descending);
  EXPECT_EQ(query_->IntoTableName(), "res");  // the query of one SELECT takes its INTO target
}

// An item is the same column or expression whatever ends it: a comma, FROM,
// INTO, the end of the text, an alias or an operator that goes on with it.
TEST_F(SqlSelectParseTest, AnItemReadsTheSameWhateverFollowsIt) {
  // The expected reading of one item. For an expression, table and field stay empty even when the
  // text opens with a column: "a1 + 1" must not leave "a1" behind as the field.
  struct TItem {
    std::string text;
    bool expression;
    std::string table;
    std::string field;
    std::string alias;
  };
  // Brackets and backticks quote a name and are stripped, so "[a b]" is the column "a b", while
  // single quotes make a text constant and hence an expression. "a1 x" and "a1 + 1" open alike,
  // and only the token after the column tells them apart.
  const std::vector<TItem> items = {
      {"a1", false, "", "a1", ""},
      {"[a b]", false, "", "a b", ""},
      {"`Tick`", false, "", "Tick", ""},
      {"t.a1", false, "t", "a1", ""},
      {"a1 x", false, "", "a1", "x"},
      {"a1 as x", false, "", "a1", "x"},
      {"'a1'", true, "", "", ""},
      {"a1 + 1", true, "", "", ""},
      {"a1-1", true, "", "", ""},
      {"a1 || 'z'", true, "", "", ""},
      {"upper(a1)", true, "", "", ""},
      {"a1 * 2 as y", true, "", "", "y"},
  };
  // Each form holds the item twice, so it is read once before a comma and once before FROM or
  // INTO. The last form also drops the blank after the comma.
  const std::vector<std::string> forms = {"select {}, {} from t", "select {}, {} into r from t",
                                          "select {},{} from t where k = 1"};
  for (const TItem& item : items) {
    // The form is taken by value because the placeholders are replaced in place; a reference would
    // spoil the pattern for the next item.
    for (std::string form : forms) {
      // Each search starts again at the front, which ends because no item contains "{}". With "a1
      // x" the first form becomes "select a1 x, {} from t" and then "select a1 x, a1 x from t".
      for (std::size_t at = form.find("{}"); at != std::string::npos; at = form.find("{}")) {
        form.replace(at, 2, item.text);
      }
      const TTesselSQLSelect& select = ParseSelect(form);
      // This has to stop the test: over an empty list the loop below would check nothing and pass.
      ASSERT_EQ(select.SelectList().size(), 2U) << form;
      for (const TTesselSelectListItem& read : select.SelectList()) {
        EXPECT_EQ(read.IsExpression, item.expression) << form;
        // The flag and the pointer must agree: a plain column has a null Expression.
        EXPECT_EQ(read.Expression != nullptr, item.expression) << form;
        EXPECT_FALSE(read.IsStar) << form;
        EXPECT_EQ(read.TableName, item.table) << form;
        EXPECT_EQ(read.FieldName, item.field) << form;
        EXPECT_EQ(read.Alias, item.alias) << form;
      }
      EXPECT_TRUE(AllTokensRead()) << form;
    }
  }
}

TEST_F(SqlSelectParseTest, SelectStarAndOrderIndex) {
  const TTesselSQLSelect& select = ParseSelect("select all * from t order by index ix");
  EXPECT_TRUE(select.SelectAll());
  EXPECT_FALSE(select.Distinct());
  // -1 stands for no TOP at all, which keeps it apart from a written "top 0".
  EXPECT_EQ(select.TopCount(), -1);
  EXPECT_EQ(select.OrderIndexName(), "ix");
  EXPECT_TRUE(select.SortKeys().empty());
}

TEST_F(SqlSelectParseTest, JoinsNestToTheLeft) {
  const TTesselSQLSelect& select =
      ParseSelect("select * from a join b on a.x = b.y left outer join c using (k, l), d natural full join e");
  // The comma separates whole references, so five tables give two entries: ((a join b) left join
  // c) and (d full join e).
  ASSERT_EQ(select.TableReferences().size(), 2U);
  const TTesselTableReference& outer = *select.TableReferences()[0];
  ASSERT_EQ(outer.Kind, TTesselTableReferenceKind::kJoin);
  // The root of a join tree is the join written last; earlier joins sit in its Left.
  EXPECT_EQ(outer.JoinKind, TTesselJoinKind::kLeft);
  EXPECT_EQ(outer.UsingColumns, (std::vector<std::string>{"k", "l"}));
  EXPECT_EQ(outer.Right->TableName, "c");
  const TTesselTableReference& inner = *outer.Left;
  EXPECT_EQ(inner.Kind, TTesselTableReferenceKind::kJoin);
  EXPECT_EQ(inner.JoinKind, TTesselJoinKind::kInner);
  EXPECT_NE(inner.OnCondition, nullptr);
  EXPECT_EQ(inner.Left->TableName, "a");
  EXPECT_EQ(inner.Right->TableName, "b");
  const TTesselTableReference& second = *select.TableReferences()[1];
  EXPECT_TRUE(second.Natural);
  EXPECT_EQ(second.JoinKind, TTesselJoinKind::kFull);
}

TEST_F(SqlSelectParseTest, SubQueryTextIsRebuiltWithItsQuotes) {
  const TTesselSQLSelect& select = ParseSelect("select * from (select a from t where b = 'it''s' and (c > 1)) s");
  const TTesselTableReference& reference = *select.TableReferences()[0];
  EXPECT_EQ(reference.Kind, TTesselTableReferenceKind::kSubQuery);
  // The text is put together from tokens, hence the blanks inside the parentheses. The quote in
  // 'it''s' has to be doubled again, or the text could not be parsed a second time. The enclosing
  // parentheses and the alias are not part of it.
  EXPECT_EQ(reference.SubQueryText, "select a from t where b = 'it''s' and ( c > 1 )");
  EXPECT_EQ(reference.Alias, "s");
}

TEST_F(SqlSelectParseTest, SetOperationsBindIntersectFirst) {
  const TTesselQueryExprNode& query = ParseTree("select a from x union select a from y intersect all select a from z");
  ASSERT_EQ(query.Kind, TTesselQueryExprKind::kUnion);
  EXPECT_EQ(query.Left->Kind, TTesselQueryExprKind::kSelect);
  ASSERT_EQ(query.Right->Kind, TTesselQueryExprKind::kIntersect);
  // ALL belongs to the INTERSECT it follows, now the right branch: x union (y intersect all z).
  EXPECT_TRUE(query.Right->All);

  // UNION and MINUS rank alike and group from the left: (x union y) minus z, with MINUS read as
  // kExcept. This parse frees the tree behind the earlier reference.
  const TTesselQueryExprNode& chain = ParseTree("select a from x union select a from y minus select a from z");
  ASSERT_EQ(chain.Kind, TTesselQueryExprKind::kExcept);
  EXPECT_EQ(chain.Left->Kind, TTesselQueryExprKind::kUnion);

  const TTesselQueryExprNode& by = ParseTree("(select a into r from x) except corresponding by (a) select a from y");
  EXPECT_TRUE(by.Corresponding);
  EXPECT_EQ(by.CorrespondingColumns, (std::vector<std::string>{"a"}));
  EXPECT_EQ(query_->IntoTableName(), "r");  // the first SELECT's INTO is the query's
}

TEST_F(SqlSelectParseTest, ErrorsNameTheOffendingToken) {
  struct TCase {
    const char* sql;
    std::int32_t code;
    const char* message;
  };
  // Lines and columns count from 1. Where the text ends too early, the last token is named:
  // "select a, b" reports 'b' at column 11. One wording can carry different codes by place, such
  // as 30180 for the first table and 30181 for one after a comma.
  const TCase cases[] = {
      {"select a\nwhere a = 1", 30184, "Token 'FROM' expected, but 'where' found at line 2, column 1"},
      {"select a, b", 30184, "Token 'FROM' expected, but 'b' found at line 1, column 11"},
      {"select top x a from t", 30158, "Integer expected, but 'x' found at line 1, column 12"},
      {"select top 1, y a from t", 30159, "Integer expected, but 'y' found at line 1, column 15"},
      {"select from t", 30164, "Field list expected, but 'from' found at line 1, column 8"},
      {"select a, from t", 30163, "Field name expected, but 'from' found at line 1, column 11"},
      {"select a as from from t", 30162, "Field pseudonym expected, but 'from' found at line 1, column 13"},
      {"select a as \"from\" from t", 0, ""},
      {"select a into , from t", 30165, "Table name expected, but ',' found at line 1, column 15"},
      {"select a into d., from t", 30166, "Table name expected, but ',' found at line 1, column 17"},
      {"select a from ,", 30180, "Table name expected, but ',' found at line 1, column 15"},
      {"select a from t, ,", 30181, "Table name expected, but ',' found at line 1, column 18"},
      {"select a from t where a = 1 into x", 11337, "INTO clause should be before FROM, line 1, column 29"},
      {"select a from t into x", 11337, "INTO clause should be before FROM, line 1, column 17"},
      {"select a from t group a", 30185, "Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"select a from t group by a + 1", 10409, "Field name expected, but 'a' found at line 1, column 26"},
      {"select a from t group by a, 1", 10410, "Unexpected token '1' found at line 1, column 29"},
      {"select a from t order a", 30188, "Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"select a from t order by index 1", 11244, "Unexpected token '1' found at line 1, column 32"},
      {"select a from t order by t.,", 30186, "Unexpected token ',' found at line 1, column 28"},
      {"select a from t order by (a)", 30187, "Field name expected, but '(' found at line 1, column 26"},
      {"select a from t order by a, (b)", 30189, "Unexpected token '(' found at line 1, column 29"},
      {"select a from t order by", 30191, "Sort specification expected, but 'by' found at line 1, column 23"},
      {"select a from t order by a,", 30190, "Sort specification expected, but ',' found at line 1, column 27"},
      {"select a from t t cross t2", 30168, "Unexpected token 't2' found at line 1, column 25"},
      {"select a from t left t2", 30171, "Unexpected token 't2' found at line 1, column 22"},
      {"select a from t left outer t2", 30174, "Unexpected token 't2' found at line 1, column 28"},
      {"select a from t inner on", 30175, "Token 'JOIN' expected, but 'on' found at line 1, column 23"},
      {"select a from t join ,", 30176, "Table name expected, but ',' found at line 1, column 22"},
      {"select a from t join u using k", 30167, "Token '(' expected, but 'k' found at line 1, column 30"},
      {"select a from t as where", 30177, "Field pseudonym expected, but 'where' found at line 1, column 20"},
      {"select a from t password x", 30178,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 26"},
      {"select a from (select a from t)", 11658, "Missing symbol ')' at line 1, column 31"},
      {"select a from (select a from t) as ,", 11659, "Field pseudonym expected, but ',' found at line 1, column 36"},
      {"select a from t where", 30161, "Unexpected end of SQL command found at line 1, column 17"},
      {"select a from t where order by a", 30066, "Boolean expression expected, but 'order' found at line 1, column 23"},
      {"select a from t having", 30161, "Unexpected end of SQL command found at line 1, column 17"},
      {"select a from x union all corresponding by a select a from y", 30193,
       "Token '(' expected, but 'a' found at line 1, column 44"},
      {"select a from x union from", 30194, "Token 'SELECT' expected, but 'from' found at line 1, column 23"},
      {"(from)", 30194, "Token 'SELECT' expected, but 'from' found at line 1, column 2"},
  };
  for (const TCase& test_case : cases) {
    // No case expects -1, so a code left unset could not pass for a right one.
    std::int32_t code = -1;
    const std::string message = ParseError(test_case.sql, code);
    // EXPECT lets the remaining cases run after a mismatch, and the query printed with it tells
    // which one failed.
    EXPECT_EQ(code, test_case.code) << test_case.sql;
    EXPECT_EQ(message, test_case.message) << test_case.sql;
  }
}

}  // namespace
