// The table operator: direct reads with the WHERE condition on the table's
// cursor, copies for the statement's result, projection titles, errors.
#include "sqlengine/sql/operator/ao_table.h"

#include <gtest/gtest.h>

#include "tests/sqlengine/sql/operator/support/operator_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

using F = TTesselFieldType;

// Tests the table operator by running small in-memory plans: a fixture table is opened, a
// condition and a projection are bound to it, then the plan runs and its rows are compared as text
// joined with "|". Binding comes before running, since the projection and order decide whether
// rows are read in place or copied. Later tests feed one operator's result into another as a
// sub-query, moving ownership along.
class TableOperatorTest : public OperatorTest {
 protected:
  // The "par" table of the application's parameter look-up, with and without an index on K.
  void MakeParTables() {
    const std::vector<TTestColumn> columns = {{"K"}, {"Shif", F::aftVarchar, 10}, {"Val"}};
    // K holds a null and repeats 2 and 3, and one Shif value ends in a space, so conditions meet
    // nulls, duplicates and padding. Val is unique and so identifies each row in the expected
    // results.
    const std::vector<std::vector<std::string>> rows = {
        {"1", "a ", "10"}, {"2", "b", "20"}, {"3", "a", "30"}, {"NULL", "a", "40"}, {"3", "c", "50"}, {"2", "a", "60"}};
    MakeTable("plain", columns, rows);
    MakeTable("indexed", columns, rows, *Index("ByK", "K"));
  }
};

TEST_F(TableOperatorTest, PushedWhereGivesTheSameRowsWithAndWithoutAnIndex) {
  MakeParTables();
  for (const char* condition : {"K = 3", "K > 1 and Val < 60", "3 <= K", "K <> 2", "trim(Shif) = 'a'"}) {
    std::vector<std::vector<std::string>> results;
    for (const char* table : {"plain", "indexed"}) {
      auto op = Table(table, true);
      std::unique_ptr<TTesselExpression> where = Condition(condition);
      PushConditions(*where, *op, false);
      // An empty remainder proves the operator took the whole condition; a part it could not
      // evaluate would stay here.
      EXPECT_TRUE(where->IsEmpty()) << condition;
      Project(*op, Column("Val"));
      results.push_back(Run(*op));
      EXPECT_FALSE(op->Copied()) << "a live result reads the table itself";
    }
    // An index may deliver rows in key order instead of insertion order, so both lists are sorted
    // and only their contents count.
    std::sort(results[0].begin(), results[0].end());
    std::sort(results[1].begin(), results[1].end());
    EXPECT_EQ(results[0], results[1]) << condition;
  }
  auto op = Table("indexed", true);
  TTesselBinder::Filter(*op, Condition("K = 3"));
  Run(*op);
  // The count covers rows passing the filter: K = 3 holds for Val 30 and 50, so 2 of the 6.
  EXPECT_EQ(op->GetRecordCount(), 2);
}

TEST_F(TableOperatorTest, StatementResultIsACopyTitledAsWritten) {
  MakeParTables();
  auto op = Table("plain");
  TTesselBinder::Filter(*op, Condition("trim(Shif) = 'a'"));
  Project(*op, Column("VAL"));
  // The row with "a " matches only through trim, which is why 10 is in the list.
  EXPECT_EQ(Run(*op), (std::vector<std::string>{"10", "30", "40", "60"}));
  EXPECT_TRUE(op->Copied());
  EXPECT_EQ(Titles(*op), "VAL");
  EXPECT_EQ(op->Source(), nullptr);
}

TEST_F(TableOperatorTest, ExpressionColumnsAreCopiedUnderGeneratedOrGivenNames) {
  MakeParTables();
  // A live read is requested here, yet the computed columns still force a copy.
  auto op = Table("plain", true);
  TTesselBinder::Filter(*op, Condition("K = 2"));
  Project(*op, Expr("Val * 2"), Expr("Val + 1"), Expr("K", "kk"), Column("Val"), Column("Val", "again"));
  // For Val 20 the row is 20 * 2, 20 + 1, K, then Val twice, giving 40|21|2|20|20.
  EXPECT_EQ(Run(*op), (std::vector<std::string>{"40|21|2|20|20", "120|61|2|60|60"}));
  EXPECT_TRUE(op->Copied());
  const std::string first = op->FieldLink(op->Projection()[0]).Name;
  const std::string second = op->FieldLink(op->Projection()[1]).Name;
  // Only the prefix and the difference between the two names are checked, so the rest of a
  // generated name may change.
  EXPECT_EQ(first.rfind("Expr", 0), 0u);
  EXPECT_EQ(second.rfind("Expr", 0), 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(Titles(*op), first + "|" + second + "|kk|Val|again");
}

TEST_F(TableOperatorTest, OrderServedByAnIndexIsReadDirectlyElseCopied) {
  MakeParTables();
  auto direct = Table("indexed");
  Project(*direct, Column("K"));
  // The lists are the order columns, the descending ones and the case-insensitive ones. ByK
  // already gives ascending K, so no copy is needed even though the read is not live.
  OrderBy(*direct, "K", "", "");
  direct->Execute(false);
  EXPECT_FALSE(direct->Copied());
  EXPECT_EQ(ResultRows(*direct), (std::vector<std::string>{"NULL", "1", "2", "2", "3", "3"}));

  auto copied = Table("plain");
  Project(*copied, Column("K"), Column("Val"));
  OrderBy(*copied, "K;Val", "K;Val");
  copied->Execute(false);
  EXPECT_TRUE(copied->Copied());
  // Descending order puts the null last, and Val breaks ties: K = 3 gives 50 before 30.
  EXPECT_EQ(ResultRows(*copied), (std::vector<std::string>{"3|50", "3|30", "2|60", "2|20", "1|10", "NULL|40"}));
}

TEST_F(TableOperatorTest, MissingTablesAndColumnsAreReported) {
  EXPECT_TESSEL_ERROR(Table("Ghost"), 11505, "Table 'Ghost' does not exist");
  try {
    // Constructing the operator directly reports a different error from the fixture's helper
    // above, with the engine's own text following the table and database names.
    TTesselAOTable op(Environment(), "TEMP", false, false, "Ghost", "");
    ADD_FAILURE() << "no error";
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 10303);
    const std::string text = MessageText(error);
    EXPECT_EQ(text.rfind("Cannot open table or sub-query. \r\nTableName = Ghost\r\nDatabaseName = TEMP\r\n", 0), 0u);
    EXPECT_NE(text.find("Table not found"), std::string::npos) << text;
  }
  MakeParTables();
  auto op = Table("plain");
  EXPECT_TESSEL_ERROR(Project(*op, Column("Nope")), 10305, "Cannot find field Nope");
  EXPECT_TESSEL_ERROR(Project(*op, Column("Val", "", "other")), 10305, "Cannot find field Val");
  // Without an alias the table's name qualifies its columns. The two rejected projections leave no
  // entry behind.
  Project(*op, Column("Val", "", "plain"), Column("K"));
  // ORDER BY positions start at 1 and follow the projection, not the table: position 2 is K, and 3
  // is out of range although the table has three columns.
  EXPECT_EQ(op->GetOrderByColumnName(2), "K");
  EXPECT_TESSEL_ERROR(op->GetOrderByColumnName(0), 11395, "Invalid column number in ORDER BY clause = 0");
  EXPECT_TESSEL_ERROR(op->GetOrderByColumnName(3), 11395, "Invalid column number in ORDER BY clause = 3");
  TTesselVariant value;
  EXPECT_TESSEL_ERROR(op->GetFieldValue(value, 9, true, false), 10307,
                      "Invalid field number - FieldNo = 9, FieldCount = 3");
  // Field numbers start at 0 and cover unprojected columns too. Shif was never projected, so it is
  // still hidden and this read is refused.
  EXPECT_TESSEL_ERROR(op->GetFieldValue(value, 1, false, false), 10310,
                      "Cannot access hidden field: table name = plain, field name = Shif, display name = , FieldNo = 1");
}

TEST_F(TableOperatorTest, MemoColumnsAreCopiedIntoTheResult) {
  MakeTable("Notes", {{"id"}, {"note", F::aftMemo}}, {{"1", "first note"}, {"2", "NULL"}, {"3", "x"}});
  auto op = Table("Notes");
  TTesselBinder::Filter(*op, Condition("id <> 3"));
  Project(*op, Column("note"), Column("id"));
  EXPECT_EQ(Run(*op), (std::vector<std::string>{"first note|1", "NULL|2"}));
  EXPECT_TRUE(op->Copied());
}

TEST_F(TableOperatorTest, StarProjectsEveryColumnOfTheTable) {
  MakeParTables();
  auto op = Table("plain", false, "p");
  TTesselBinder::Filter(*op, Condition("p.K = 1"));
  Project(*op, Column("*", "", "p"));
  // The alias replaces the table name as qualifier, and the trailing space of "a " survives the
  // copy.
  EXPECT_EQ(Run(*op), (std::vector<std::string>{"1|a |10"}));
  EXPECT_EQ(Titles(*op), "K|Shif|Val");
}

}  // namespace

namespace {

TEST_F(TableOperatorTest, SubQueryRowsServeAsATableUnderTheirTitles) {
  MakeParTables();
  auto inner = Table("plain");
  TTesselBinder::Filter(*inner, Condition("K is not null"));
  Project(*inner, Column("K", "key"), Expr("Val * 10", "big"));
  // The outer operator takes ownership of the inner one, so inner must not be used after this
  // line.
  auto outer = std::make_unique<TTesselAOTable>(std::move(inner), "s", "select K key, Val * 10 big from plain");
  TTesselFields fields;
  fields.Add("s", "key");
  const std::unique_ptr<TTesselAOGroupBy> grouping = TTesselBinder::GroupBy(std::move(outer), &fields);
  TTesselAOGroupBy& group = *grouping;
  Project(group, Column("key", "", "s"), Expr("sum(big)", "total"));
  // The sums are 100 for key 1, 200 + 600 for key 2 and 300 + 500 for key 3. The comparison is
  // strict, so key 1 drops out.
  TTesselBinder::Filter(group, Condition("sum(big) > 100"));
  EXPECT_EQ(Run(group), (std::vector<std::string>{"2|800", "3|800"}));
}

TEST_F(TableOperatorTest, SubQueryNeedsAnAliasAndReportsItsFailure) {
  MakeParTables();
  auto inner = Table("plain");
  Project(*inner, Column("K"));
  EXPECT_TESSEL_ERROR(TTesselAOTable(std::move(inner), "", "select K from plain"), 11655,
                      "Every table in sub-query must have its own alias. Sub-query SQL: \r\nselect K from plain");
  auto failing = std::make_unique<TTesselAOGroupBy>(Table("plain"));
  // Binding sum over a text column succeeds; the error appears when the table operator is
  // constructed over it, because that is when the sub-query runs.
  Project(*failing, Expr("sum(Shif)"));
  try {
    TTesselAOTable op(std::move(failing), "f", "select sum(Shif) from plain");
    ADD_FAILURE() << "no error";
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 10303);
    const std::string text = MessageText(error);
    // The message carries both the sub-query's text and the underlying cause, so each is searched
    // for separately.
    EXPECT_NE(text.find("Query SQL: \r\nselect sum(Shif) from plain\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Not numeric argument in numeric operator 'SUM'"), std::string::npos) << text;
  }
}

}  // namespace
