// INSERT, UPDATE and DELETE through the processor: the rows they change,
// RowsAffected, and the refusals that must leave the table as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/db_error.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using TTextRows = std::vector<TTextRow>;

class SqlChangeTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    MakeTable("TB", {{"smetka", TTesselFieldType::aftVarchar, 10}, {"nsdt"}},
              {Row({" 12345 ", "1"}), Row({"ab", "2"}), Row({"  ", "3"}), Row({"602", "4"})});
  }
};

TEST(ChangeWordsTest, IdsNameTheirWords) {
  namespace c = change_word;
  const std::vector<std::pair<std::int16_t, std::string_view>> ids = {
      {c::kAction, "ACTION"}, {c::kAdd, "ADD"}, {c::kBlobBlockSize, "BLOBBLOCKSIZE"},
      {c::kBlobCompressionAlgorithm, "BLOBCOMPRESSIONALGORITHM"}, {c::kBlobCompressionMode, "BLOBCOMPRESSIONMODE"},
      {c::kCascade, "CASCADE"}, {c::kCase, "CASE"}, {c::kColumn, "COLUMN"}, {c::kConstraint, "CONSTRAINT"},
      {c::kCycled, "CYCLED"}, {c::kDefault, "DEFAULT"}, {c::kDelete, "DELETE"}, {c::kExists, "EXISTS"},
      {c::kForeign, "FOREIGN"}, {c::kIf, "IF"}, {c::kIncrement, "INCREMENT"}, {c::kInitialValue, "INITIALVALUE"},
      {c::kKey, "KEY"}, {c::kMatch, "MATCH"}, {c::kMaxValue, "MAXVALUE"}, {c::kMinValue, "MINVALUE"},
      {c::kModify, "MODIFY"}, {c::kNo, "NO"}, {c::kNoCycled, "NOCYCLED"}, {c::kNoMaxValue, "NOMAXVALUE"},
      {c::kNoMinValue, "NOMINVALUE"}, {c::kNot, "NOT"}, {c::kNull, "NULL"}, {c::kOn, "ON"},
      {c::kPartial, "PARTIAL"}, {c::kPrimary, "PRIMARY"}, {c::kReferences, "REFERENCES"},
      {c::kRestrict, "RESTRICT"}, {c::kSet, "SET"}, {c::kTo, "TO"}, {c::kTransaction, "TRANSACTION"},
      {c::kValues, "VALUES"},
  };
  for (const auto& [id, word] : ids) EXPECT_EQ(ReservedWordText(id), word) << id;
}

// The application's clean-up of a trial balance.
TEST_F(SqlChangeTest, DeleteFromTableRemovesEveryRowAndCountsThem) {
  EXPECT_EQ(Run("delete from TB").rows_affected, 4);
  EXPECT_TRUE(TableRows("TB").empty());
  EXPECT_EQ(Run("delete from TB").rows_affected, 0);
}

// An emptied table keeps its row memory for the next rows: what is
// inserted then must be all the table holds, found also by an index made
// before the delete, and the refill may grow beyond the old rows.
TEST_F(SqlChangeTest, RowsInsertedAfterDeletingAllAreTheOnlyRows) {
  Run("create index tb_nsdt on TB (nsdt)");
  Run("delete from TB");
  Run("insert into TB values ('new', 7)");
  EXPECT_EQ(TableRows("TB"), (std::vector<TTextRow>{Row({"new", "7"})}));
  EXPECT_EQ(Run("select smetka from TB where nsdt = 7").rows, (std::vector<TTextRow>{Row({"new"})}));
  EXPECT_TRUE(Run("select smetka from TB where nsdt = 1").rows.empty());
  Run("delete from TB");
  std::vector<TTextRow> expected;
  for (int i = 0; i < 6; ++i) {
    Run("insert into TB values ('r" + std::to_string(i) + "', " + std::to_string(i) + ")");
    expected.push_back(Row({"r" + std::to_string(i), std::to_string(i)}));
  }
  EXPECT_EQ(TableRows("TB"), expected);
  EXPECT_EQ(Run("select count(*) from TB").rows, (std::vector<TTextRow>{Row({"6"})}));
}

TEST_F(SqlChangeTest, DeleteWithWhereRemovesOnlyMatchingRows) {
  EXPECT_EQ(Run("delete from TB where nsdt >= 3").rows_affected, 2);
  EXPECT_EQ(TableRows("TB"), (TTextRows{Row({" 12345 ", "1"}), Row({"ab", "2"})}));
}

// The application's account cut: a value computed from each row.
TEST_F(SqlChangeTest, UpdateWithSubstringOfTrimCutsEachRow) {
  EXPECT_EQ(Run("update TB set smetka = SUBSTRING(trim(smetka),1,4)").rows_affected, 4);
  EXPECT_EQ(TableRows("TB"),
            (TTextRows{Row({"1234", "1"}), Row({"ab", "2"}), Row({std::nullopt, "3"}), Row({"602", "4"})}));
}

TEST_F(SqlChangeTest, UpdateOfConstantsSetsMatchingRows) {
  EXPECT_EQ(Run("update TB set nsdt = 0, smetka = 'x' where nsdt > 2").rows_affected, 2);
  EXPECT_EQ(TableRows("TB"), (TTextRows{Row({" 12345 ", "1"}), Row({"ab", "2"}), Row({"x", "0"}), Row({"x", "0"})}));
  EXPECT_EQ(Run("update TB set nsdt = 7 where nsdt > 100").rows_affected, 0);
}

TEST_F(SqlChangeTest, UpdateTakesAValueFromASubQuery) {
  EXPECT_EQ(Run("update TB set nsdt = (select max(nsdt) from TB) where nsdt < 2").rows_affected, 1);
  EXPECT_EQ(TableRows("TB"),
            (TTextRows{Row({" 12345 ", "4"}), Row({"ab", "2"}), Row({"  ", "3"}), Row({"602", "4"})}));
}

// A row-by-row UPDATE that failed on a later row left the earlier rows
// changed.
TEST_F(SqlChangeTest, UpdateFailingOnALaterRowLeavesTheTableUnchanged) {
  const TTextRows before = TableRows("TB");
  EXPECT_NE(RunError("update TB set nsdt = 12 / (nsdt - 3)"), 0);
  EXPECT_EQ(TableRows("TB"), before);
  EXPECT_EQ(RunError("update TB set nothing = 1"), 11590);
  EXPECT_EQ(TableRows("TB"), before);
}

// An UPDATE walking the index whose key it changes could meet a row again.
TEST_F(SqlChangeTest, UpdateOfAnIndexedKeyVisitsEachRowOnce) {
  MakeTable("k", {{"a"}}, {Row({"1"}), Row({"2"}), Row({"3"})}, *[] {
    auto indexes = std::make_unique<TTesselIndexDefs>();
    TTesselIndexDef& index = indexes->AddIndexDef();
    index.SetName("ix_a");
    index.SetColumnCount(1);
    index.GetColumn(0).FieldName = "a";
    return indexes;
  }());
  EXPECT_EQ(Run("update k set a = a + 10 where a > 0").rows_affected, 3);
  EXPECT_EQ(Run("select a from k order by a").rows, (TTextRows{Row({"11"}), Row({"12"}), Row({"13"})}));
}

// DELETE and UPDATE over a TEMP copy changed the copy and reported rows the
// table never lost.
TEST_F(SqlChangeTest, ChangesOverATemporaryCopyAreRefusedBeforeAnyRowChanges) {
  const TTextRows before = TableRows("TB");
  for (const char* sql : {"delete from TB order by nsdt", "delete from (select * from TB) s",
                          "delete from TB where nsdt > 1 order by smetka desc"}) {
    try {
      Run(sql);
      ADD_FAILURE() << sql << " ran";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "Cannot delete record in temporary mode") << sql;
    }
  }
  EXPECT_EQ(TableRows("TB"), before);
}

// "INSERT INTO t VALUS (1,2)" inserted a row of defaults and reported 1.
TEST_F(SqlChangeTest, TokensTheGrammarDoesNotTakeAreRefused) {
  std::string message;
  EXPECT_EQ(RunError("INSERT INTO TB VALUS (1,2)", &message), 30941);
  EXPECT_EQ(message.substr(0, message.find(" - Native error")), "Unexpected token 'VALUS' found at line 1, column 16");
  EXPECT_EQ(RunError("update TB set nsdt = 1 whre nsdt = 2"), 30222);
  EXPECT_EQ(RunError("delete from TB WHRE smetka = 'ab'"), 30941);
  EXPECT_EQ(TableRows("TB").size(), 4U);
}

TEST_F(SqlChangeTest, InsertValuesFillListedOrLeadingColumns) {
  EXPECT_EQ(Run("insert into TB values ('a', 10)").rows_affected, 1);
  EXPECT_EQ(Run("insert into TB (nsdt, smetka) values (11, 'b')").rows_affected, 1);
  EXPECT_EQ(Run("insert into TB (nsdt) values (12)").rows_affected, 1);
  EXPECT_EQ(Run("insert into TB default values").rows_affected, 1);
  EXPECT_EQ(Run("select smetka, nsdt from TB where nsdt >= 10 or nsdt is null").rows,
            (TTextRows{Row({"a", "10"}), Row({"b", "11"}), Row({std::nullopt, "12"}), Row({std::nullopt, std::nullopt})}));
}

// "INSERT INTO t (b, a) VALUES (1)" wrote 1 into the first field.
TEST_F(SqlChangeTest, ColumnListOfAnotherLengthIsRefused) {
  EXPECT_EQ(RunError("insert into TB (nsdt, smetka) values (1)"), 30960);
  EXPECT_EQ(RunError("insert into TB (nsdt) values (1, 'x')"), 30960);
  EXPECT_EQ(RunError("insert into TB (smetka, nsdt) select nsdt from TB"), 30960);
  EXPECT_EQ(TableRows("TB").size(), 4U);
}

// "INSERT INTO t (a, b) SELECT x, y FROM u" ignored the list and copied by
// name; "insert into u (a, b) select a + 1, a from s" stored a = s.a and
// b = null, and "insert into t select a + 20, b from t" a = null. The
// result columns go by position, with or without a list.
TEST_F(SqlChangeTest, InsertSelectPairsColumnsByPosition) {
  MakeTable("u", {{"nsdt"}, {"other"}}, {Row({"5", "6"})});
  EXPECT_EQ(Run("insert into TB select other, nsdt from u").rows_affected, 1);
  EXPECT_EQ(Run("insert into TB (nsdt, smetka) select other + 1, nsdt + 1 from u").rows_affected, 1);
  EXPECT_EQ(Run("insert into u select nsdt + 20, nsdt from TB where nsdt = 1").rows_affected, 1);
  EXPECT_EQ(Run("select smetka, nsdt from TB where nsdt > 4").rows,
            (TTextRows{Row({"6", "5"}), Row({"6", "7"})}));
  EXPECT_EQ(TableRows("u"), (TTextRows{Row({"5", "6"}), Row({"21", "1"})}));
  // The SELECT reads a copy, never the rows it adds.
  EXPECT_EQ(Run("insert into TB select * from TB").rows_affected, 6);
  EXPECT_EQ(TableRows("TB").size(), 12U);
}

// The counts must agree: values that land in no column, or columns left
// out without a word, are refused, and the message says what was counted.
TEST_F(SqlChangeTest, InsertCountsThatDoNotMatchAreRefused) {
  MakeTable("u", {{"nsdt"}, {"other"}, {"third"}}, {Row({"5", "6", "7"})});
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"insert into TB select nsdt from u", "Table TB has 2 columns, but 1 values are given"},
      {"insert into TB select * from u", "Table TB has 2 columns, but 3 values are given"},
      {"insert into TB (nsdt) select nsdt, other from u", "Column list names 1 columns, but 2 values are given"},
      {"insert into TB values ('a', 1, 2)", "Table TB has 2 columns, but 3 values are given"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(RunError(c.sql, &message), 30960) << c.sql;
    EXPECT_EQ(message.substr(0, message.find(" - Native error")), c.message) << c.sql;
  }
  EXPECT_EQ(TableRows("TB").size(), 4U);
}

// A refused row of INSERT ... SELECT left the rows before and after it in
// the table.
TEST_F(SqlChangeTest, InsertSelectIsAllOrNothing) {
  MakeTable("s", {{"a"}}, {Row({"1"}), Row({"2"}), Row({"3"})});
  MakeTable("t", {{"a"}}, {Row({"2"})});
  Run("create unique index t_a on t (a)");
  std::string message;
  EXPECT_EQ(RunError("insert into t select a from s", &message), 11350);
  EXPECT_NE(message.find("t_a"), std::string::npos) << message;
  EXPECT_EQ(TableRows("t"), (TTextRows{Row({"2"})}));
  // A value that does not fit the column is refused the same way.
  MakeTable("wide", {{"a", TTesselFieldType::aftLargeInt}}, {Row({"7"}), Row({"5000000000"})});
  EXPECT_EQ(RunError("insert into t select a from wide"), 11350);
  EXPECT_EQ(TableRows("t"), (TTextRows{Row({"2"})}));
  // The rows taken back leave the index as it was.
  EXPECT_EQ(Run("insert into t select a from s where a <> 2").rows_affected, 2);
  EXPECT_EQ(Run("select a from t order by a").rows, (TTextRows{Row({"1"}), Row({"2"}), Row({"3"})}));
}

// Regression: a row INSERT ... VALUES put into a table against one of its
// constraints was refused as a database error without a code ("error
// 00000" in the shell), the constraint's code only in the text. The
// refusal is now the constraint's own error: its code, its text and its
// arguments, which the application maps to its sentences.
TEST_F(SqlChangeTest, ARowAConstraintRefusesRaisesTheConstraintsOwnError) {
  Run("create table p (id integer, name varchar(10), n integer minvalue 0, primary key pk_p (id))");
  Run("create unique index p_name on p (name)");
  Run("create table c (id integer, pid integer, foreign key fk_c (pid) references p)");
  Run("insert into p values (1, 'one', 5)");
  Run("insert into c values (10, 1)");
  const struct {
    const char* sql;
    std::int32_t code;
    const char* message;
    std::vector<std::string> args;
  } cases[] = {
      {"insert into p values (1, 'two', 5)", 30319, "Primary Key constraint 'pk_p' violated. Duplicate found.",
       {"pk_p"}},
      {"insert into p values (2, 'one', 5)", 30320, "Constraint unique 'p_name' violated. Duplicate found.",
       {"p_name"}},
      {"insert into p (name) values ('three')", 30330,
       "Constraint 'pk_p' violated. Value in field 'id' cannot be null", {"pk_p", "id"}},
      {"insert into p values (3, 'three', -1)", 30029,
       "Constraint '$C_Check$p$n' violated. Value in field 'n' cannot be lower then '0'",
       {"$C_Check$p$n", "n", "0"}},
      {"insert into c values (11, 7)", 11420, "Constraint foreign key 'fk_c' violated in table 'c'", {"fk_c", "c"}},
  };
  const TTextRows parents = TableRows("p");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      Run(c.sql);
      ADD_FAILURE() << "not refused";
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), c.code);
      EXPECT_EQ(error.Message().substr(0, error.Message().find(" - Native error")), c.message);
      EXPECT_EQ(error.Args(), c.args);
    }
  }
  EXPECT_EQ(TableRows("p"), parents);
  EXPECT_EQ(TableRows("c"), (TTextRows{Row({"10", "1"})}));
}

// Integers wrapped: 2,000,000,000 * 2 stored -294,967,296 and reported
// success; 5,000,000,000 into an Integer stored 705,032,704.
TEST_F(SqlChangeTest, ValuesBeyondAnIntegerColumnAreRefused) {
  MakeTable("t", {{"k"}, {"a"}}, {Row({"1", "5"}), Row({"2", "2000000000"})});
  MakeTable("one", {{"x"}}, {Row({"2147483647"})});
  const TTextRows before = TableRows("t");
  const struct {
    const char* sql;
    std::int32_t code;
  } cases[] = {
      {"update t set a = a * 2", 30051},
      {"update t set a = a + 1000000000", 30051},
      {"update one set x = x + 1", 30051},
      {"update one set x = x + cast(1 as integer)", 30122},
      {"insert into t values (3, 5000000000)", 30051},
      {"insert into t (k, a) values (4, 3000000000)", 30051},
      {"insert into t (k, a) values (4, -2147483649)", 30051},
  };
  for (const auto& c : cases) EXPECT_EQ(RunError(c.sql), c.code) << c.sql;
  EXPECT_EQ(TableRows("t"), before);
  EXPECT_EQ(TableRows("one"), (TTextRows{Row({"2147483647"})}));
  EXPECT_EQ(RunError("select cast(9223372036854775807 as integer) from one"), 30051);
  // At the edges of the range nothing is refused.
  EXPECT_EQ(Run("update one set x = x - 1 + 1").rows_affected, 1);
  EXPECT_EQ(Run("insert into t values (5, -2147483648)").rows_affected, 1);
}

// An explicit NULL for an AutoInc column stored null; it asks for the next
// value, as leaving the column out does.
TEST_F(SqlChangeTest, NullIntoAnAutoIncColumnTakesTheNextValue) {
  Run("create table ai (id autoinc, v integer)");
  Run("insert into ai values (null, 5)");
  Run("insert into ai (id, v) values (null, 6)");
  Run("insert into ai (v) values (7)");
  MakeTable("src", {{"v"}}, {Row({"8"})});
  Run("insert into ai select null, v from src");
  EXPECT_EQ(TableRows("ai"), (TTextRows{Row({"1", "5"}), Row({"2", "6"}), Row({"3", "7"}), Row({"4", "8"})}));
}

// An AutoInc counter past its column's range was cut to the column's bytes.
TEST_F(SqlChangeTest, AutoIncCounterBeyondItsColumnIsRefused) {
  Run("create table small (id autoinc(shortint initialvalue 126), v integer)");
  Run("insert into small (v) values (1)");
  std::string message;
  EXPECT_EQ(RunError("insert into small (v) values (2)", &message), 30009);
  EXPECT_EQ(TableRows("small"), (TTextRows{Row({"127", "1"})}));
}

TEST_F(SqlChangeTest, RowsAffectedAddUpOverStatements) {
  EXPECT_EQ(Run("delete from TB where nsdt = 1; update TB set nsdt = 0; insert into TB values ('z', 1)").rows_affected,
            1 + 3 + 1);
}

}  // namespace
