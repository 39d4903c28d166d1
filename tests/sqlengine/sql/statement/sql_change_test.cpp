// INSERT, UPDATE and DELETE through the processor: the rows they change,
// RowsAffected, and the refusals that must leave the table as it was.
#include <gtest/gtest.h>

#include "platform/data/db_error.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/storage/base/const.h"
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
// name.
TEST_F(SqlChangeTest, InsertSelectMapsByListOrByName) {
  MakeTable("u", {{"nsdt"}, {"other"}}, {Row({"5", "6"})});
  EXPECT_EQ(Run("insert into TB select * from u").rows_affected, 1);
  EXPECT_EQ(Run("insert into TB (nsdt, smetka) select other, nsdt from u").rows_affected, 1);
  EXPECT_EQ(Run("select smetka, nsdt from TB where nsdt > 4").rows,
            (TTextRows{Row({std::nullopt, "5"}), Row({"5", "6"})}));
  // The SELECT reads a copy, never the rows it adds.
  EXPECT_EQ(Run("insert into TB select * from TB").rows_affected, 6);
  EXPECT_EQ(TableRows("TB").size(), 12U);
}

TEST_F(SqlChangeTest, RowsAffectedAddUpOverStatements) {
  EXPECT_EQ(Run("delete from TB where nsdt = 1; update TB set nsdt = 0; insert into TB values ('z', 1)").rows_affected,
            1 + 3 + 1);
}

}  // namespace
