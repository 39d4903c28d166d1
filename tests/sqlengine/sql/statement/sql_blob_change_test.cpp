// BLOB and memo columns written by INSERT and UPDATE: the bytes that reach
// the row, copies between BLOB columns, and refused statements that must
// leave both the rows and the BLOB blocks as they were.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sqlengine/storage/stream/blob_registry.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using TBlobColumn = std::vector<std::optional<std::string>>;

class SqlBlobChangeTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    Run("create table b (id integer not null, bl blob, me memo, wm widememo, bt bytes(4),"
        " big blob blobblocksize 16 blobcompressionalgorithm zlib)");
  }

  // The data of one column in every row, as the cursor stores it: a BLOB
  // without the terminator its read adds, a byte column whole.
  TBlobColumn Column(const std::string& table, const std::string& column) {
    std::unique_ptr<TTesselLocalCursor> cursor = NewCursor(table);
    OpenExisting(*cursor);
    const std::int32_t field_no = cursor->FieldDefs().IndexOfName(column);
    TBlobColumn values;
    TTesselVariant value;
    cursor->SetToBegin();
    while (cursor->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      cursor->GetFieldValue(value, field_no, true, true);
      TTesselCursor::DropBlobTerminator(value);
      if (value.IsNull()) {
        values.emplace_back(std::nullopt);
      } else {
        values.emplace_back(std::string(reinterpret_cast<const char*>(value.Data()),
                                        static_cast<std::size_t>(value.DataSize())));
      }
    }
    cursor->CloseTable();
    return values;
  }
};

const std::string kBinary("\x00\x01\x02\x03\x00\xFF", 6);  // TOBLOB('AAECAwD/', MIME64)

TEST_F(SqlBlobChangeTest, InsertWritesEachKindOfValueIntoBlobColumns) {
  Run("insert into b values (1, TOBLOB('AAECAwD/', MIME64), 'memo text', 'wide', TOBLOB('AP8=', MIME64), NULL)");
  Run("insert into b (id, bl, me, wm) values (2, '', NULL, 12)");
  Run("insert into b (id) values (3)");
  EXPECT_EQ(Column("b", "bl"), (TBlobColumn{kBinary, std::nullopt, std::nullopt}));
  EXPECT_EQ(Column("b", "me"), (TBlobColumn{"memo text", std::nullopt, std::nullopt}));
  // A wide memo holds UTF-16, whatever width the text came in.
  EXPECT_EQ(Column("b", "wm"), (TBlobColumn{std::string("w\0i\0d\0e\0", 8), std::string("1\0" "2\0", 4),
                                            std::nullopt}));
  EXPECT_EQ(Column("b", "bt"), (TBlobColumn{std::string("\x00\xFF\x00\x00", 4), std::nullopt, std::nullopt}));
}

// Copying a BLOB through INSERT ... SELECT or UPDATE added the terminator
// its read carries: the copy grew by a zero byte each time.
TEST_F(SqlBlobChangeTest, CopiesBetweenBlobColumnsKeepTheBytesExactly) {
  Run("insert into b (id, bl, wm) values (1, TOBLOB('AAECAwD/', MIME64), 'wide')");
  Run("create table c (id integer, bl blob, wm widememo, me memo)");
  EXPECT_EQ(Run("insert into c (id, bl, wm) select id, bl, wm from b").rows_affected, 1);
  EXPECT_EQ(Column("c", "bl"), (TBlobColumn{kBinary}));
  EXPECT_EQ(Column("c", "wm"), (TBlobColumn{std::string("w\0i\0d\0e\0", 8)}));
  EXPECT_EQ(Run("update c set me = bl, bl = wm").rows_affected, 1);
  EXPECT_EQ(Column("c", "me"), (TBlobColumn{kBinary}));
  EXPECT_EQ(Column("c", "bl"), (TBlobColumn{std::string("w\0i\0d\0e\0", 8)}));
}

TEST_F(SqlBlobChangeTest, UpdateReplacesClearsAndComputesBlobValues) {
  Run("insert into b (id, bl, me) values (1, TOBLOB('AAECAwD/', MIME64), 'one')");
  Run("insert into b (id, bl, me) values (2, NULL, 'two')");
  const std::int64_t blocks = TesselBlobRegistry().Count();
  EXPECT_EQ(Run("update b set bl = TOBLOB('QUJD', MIME64) where id = 2").rows_affected, 1);
  EXPECT_EQ(Run("update b set me = me || '!' , bl = NULL where id = 1").rows_affected, 1);
  EXPECT_EQ(Column("b", "bl"), (TBlobColumn{std::nullopt, "ABC"}));
  EXPECT_EQ(Column("b", "me"), (TBlobColumn{"one!", "two"}));
  // One block came (ABC), one went (the cleared value); the replaced memo's
  // old block went with it.
  EXPECT_EQ(TesselBlobRegistry().Count(), blocks);
  EXPECT_EQ(Run("update b set bl = 'text' where id = 1").rows_affected, 1);
  EXPECT_EQ(Column("b", "bl"), (TBlobColumn{"text", "ABC"}));
  // A value longer than the column's compression blocks.
  const std::string long_text(100, 'x');
  Run("update b set big = '" + long_text + "'");
  EXPECT_EQ(Column("b", "big"), (TBlobColumn{long_text, long_text}));
}

// A failing UPDATE of a BLOB column must put back the old rows, whose
// references name the old blocks: freeing those at once left the restored
// rows pointing at nothing.
TEST_F(SqlBlobChangeTest, AFailedUpdateLeavesBlobsAndBlocksAsTheyWere) {
  Run("insert into b (id, bl, me) values (1, TOBLOB('AAECAwD/', MIME64), 'one')");
  Run("insert into b (id, bl, me) values (0, NULL, 'two')");
  const std::int64_t blocks = TesselBlobRegistry().Count();
  EXPECT_NE(RunError("update b set bl = TOBLOB('QUJD', MIME64), me = 'new', id = 10 / id"), 0);
  EXPECT_EQ(Column("b", "bl"), (TBlobColumn{kBinary, std::nullopt}));
  EXPECT_EQ(Column("b", "me"), (TBlobColumn{"one", "two"}));
  EXPECT_EQ(TesselBlobRegistry().Count(), blocks);
  // The kept rows still read and change normally.
  EXPECT_EQ(Run("update b set me = 'last' where id = 1").rows_affected, 1);
  EXPECT_EQ(Column("b", "me"), (TBlobColumn{"last", "two"}));
}

TEST_F(SqlBlobChangeTest, ARefusedInsertFreesTheBlobsItWrote) {
  const std::int64_t blocks = TesselBlobRegistry().Count();
  EXPECT_ANY_THROW(Run("insert into b (bl, me) values (TOBLOB('AAECAwD/', MIME64), 'memo')"));
  EXPECT_TRUE(TableRows("b").empty());
  EXPECT_EQ(TesselBlobRegistry().Count(), blocks);
  Run("create table src (id integer, me memo)");
  Run("insert into src values (NULL, 'refused')");
  Run("insert into src values (5, 'kept')");
  // The statement is all or nothing: the row before the refused one goes
  // again, with its BLOB.
  EXPECT_EQ(RunError("insert into b (id, me) select id, me from src order by id desc"), 11350);
  EXPECT_EQ(Column("b", "me"), TBlobColumn{});
  EXPECT_EQ(TesselBlobRegistry().Count(), blocks + 2);  // the two rows of src
  Run("delete from b");
  Run("delete from src");
  EXPECT_EQ(TesselBlobRegistry().Count(), blocks);
}

// LENGTH of a BLOB starting with a zero byte raised 30052, "b || 'k'" and
// ISNULL(b, TOBLOB(...)) 30283, and ISNULL(b, 1) 30283 where the types
// simply do not match (11600).
TEST_F(SqlBlobChangeTest, FunctionsOverBlobValues) {
  Run("insert into b (id, bl) values (1, TOBLOB('00414243', HEX))");
  Run("insert into b (id, bl) values (2, TOBLOB('414243', HEX))");
  Run("insert into b (id) values (3)");
  EXPECT_EQ(Run("select id, length(bl) from b order by id").rows,
            (std::vector<TTextRow>{Row({"1", "4"}), Row({"2", "3"}), Row({"3", std::nullopt})}));
  EXPECT_EQ(Run("select id, bl || 'k' from b where id > 1 order by id").rows,
            (std::vector<TTextRow>{Row({"2", "ABCk"}), Row({"3", std::nullopt})}));
  EXPECT_EQ(Run("select id, 'k' || bl from b where id = 2").rows, (std::vector<TTextRow>{Row({"2", "kABC"})}));
  EXPECT_EQ(Run("select id, ISNULL(bl, TOBLOB('5A', HEX)) from b where id > 1 order by id").rows,
            (std::vector<TTextRow>{Row({"2", "ABC"}), Row({"3", "Z"})}));
  EXPECT_EQ(RunError("select ISNULL(bl, 1) from b"), 11600);
}

}  // namespace
