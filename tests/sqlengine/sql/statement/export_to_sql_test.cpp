// A table exported as an SQL script (TTesselLocalCursor::ExportToSQL): the
// script's text, and the script run through the processor giving back a
// table with the same definitions and the same bytes in every row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/format_settings.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/compress/compression.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

// One field of a row as stored: null, or its type and data bytes.
struct TStoredValue {
  // The type is kept even for a null, since Snapshot fills it before it looks at null; only the
  // bytes stay empty then.
  bool null = true;
  TTesselDataType type = TTesselDataType::bdtNone;
  std::string bytes;
  // Compares null, type and bytes together, so the same number stored under another type counts as
  // a difference.
  bool operator==(const TStoredValue&) const = default;
};
using TStoredRow = std::vector<TStoredValue>;

// What the round trip must keep of a table.
struct TTableSnapshot {
  // The three lists hold one text key per definition, in the order the cursor numbers them, so a
  // definition that moves to another place fails the comparison as well.
  std::vector<std::string> fields;
  std::vector<std::string> indexes;
  std::vector<std::string> constraints;
  // In the order the cursor returns them, with no sorting: the script has to bring the rows back
  // in the same sequence.
  std::vector<TStoredRow> rows;
};

// The type number goes in front of the raw data, so equal bytes of two types give different keys.
// The length is passed explicitly because binary data may hold zero bytes, which would end a plain
// C string.
std::string ValueKey(const TTesselVariant& value) {
  // A null is written without its type, so nulls of different types give the same key.
  if (value.IsNull()) return "null";
  return std::to_string(static_cast<int>(value.DataType())) + ":" +
         std::string(reinterpret_cast<const char*>(value.Data()), static_cast<std::size_t>(value.DataSize()));
}

// Covers the column's own definition only. Bounds are compared through ConstraintKey, and the
// counter's current value is not part of the key, so equal keys say nothing about where numbering
// goes on.
std::string FieldKey(const TTesselFieldDef& field) {
  return field.Name() + " type=" + std::to_string(static_cast<int>(field.FieldType())) +
         " size=" + std::to_string(field.Size()) + " default=" + ValueKey(field.DefaultValue()) +
         " blob=" + std::to_string(field.BlobBlockSize()) + "/" + std::to_string(field.BlobCompressionAlgorithm()) +
         "/" + std::to_string(field.BlobCompressionMode()) + " autoinc=" +
         std::to_string(field.AutoincInitialValue()) + "/" + std::to_string(field.AutoincIncrement()) + "/" +
         std::to_string(field.AutoincMinValue()) + "/" + std::to_string(field.AutoincMaxValue()) + "/" +
         std::to_string(field.AutoincCycled());
}

// Columns are added in index order with their flags. An index by_name on (vc desc, c nocase) ends
// in " vc desc c nocase", so swapped columns or a lost flag change the key.
std::string IndexKey(const TTesselIndexDef& index) {
  std::string key = index.Name() + " unique=" + std::to_string(index.Unique()) +
                    " primary=" + std::to_string(index.Primary());
  for (std::int32_t column = 0; column < index.GetColumnCount(); ++column) {
    const TTesselIndexColumn& item = index.GetColumn(column);
    key += " " + item.FieldName + (item.Descending ? " desc" : "") + (item.CaseInsensitive ? " nocase" : "");
  }
  return key;
}

// Builds a common part from kind and target, then adds what only that kind has. The name goes in
// for foreign keys alone; constraints of other kinds may be named differently in the two tables
// and still match.
std::string ConstraintKey(const TTesselConstraintDef& constraint) {
  std::string key = std::to_string(static_cast<int>(constraint.Kind())) + " target=" + constraint.TargetName();
  if (constraint.Kind() == TTesselConstraintKind::ckCheck) {
    // The cast is unchecked, so it is valid only behind the test of Kind(); the same holds for the
    // foreign key below.
    const auto& check = static_cast<const TTesselConstraintDefCheck&>(constraint);
    key += " min=" + ValueKey(check.MinValue()) + " max=" + ValueKey(check.MaxValue());
  }
  if (constraint.Kind() == TTesselConstraintKind::ckForeignKey) {
    const auto& foreign = static_cast<const TTesselConstraintDefForeignKey&>(constraint);
    key += " name=" + constraint.Name() + " table=" + constraint.TableName() +
           " match=" + std::to_string(foreign.MatchType()) + " delete=" + std::to_string(foreign.OnDelete()) +
           " update=" + std::to_string(foreign.OnUpdate());
    for (const TTesselConstraintColumn& column : foreign.Columns()) key += " " + column.FieldName;
  }
  return key;
}

// Snapshot turns a table into comparable text and bytes, Export gives its script, and
// ExpectRoundTrip joins the two for a single table. Tables tied by a foreign key have to be
// dropped and rebuilt in a fixed order, so their test calls the helpers itself.
class ExportToSqlTest : public TStatementTest {
 protected:
  // The separator is a setting shared by the whole process. Without putting it back, a test that
  // sets a comma would change how later tests read and write numbers.
  void TearDown() override {
    FormatSettings().decimal_separator = saved_separator_;
    TStatementTest::TearDown();
  }

  std::string Export(const std::string& table, bool drop_table = true, bool bracketed = false,
                     bool blob_data = true) {
    std::unique_ptr<TTesselLocalCursor> cursor = NewCursor(table);
    OpenExisting(*cursor);
    // ExportToSQL must replace the string, not append to it. If this text survived, it would stand
    // in front of the script and break the run or the exact comparison.
    std::string sql = "left over";
    // The first flag asks for the CREATE TABLE part and the sixth for the rows; with the first one
    // off, only INSERT statements come out.
    cursor->ExportToSQL(true, drop_table, sql, bracketed, blob_data, true, true, true);
    cursor->CloseTable();
    return sql;
  }

  TTableSnapshot Snapshot(const std::string& table) {
    std::unique_ptr<TTesselLocalCursor> cursor = NewCursor(table);
    OpenExisting(*cursor);
    TTableSnapshot snapshot;
    for (std::int32_t field_no = 0; field_no < cursor->FieldDefs().GetCount(); ++field_no) {
      snapshot.fields.push_back(FieldKey(cursor->FieldDefs().GetItem(field_no)));
    }
    for (std::int32_t index_no = 0; index_no < cursor->IndexDefs().GetCount(); ++index_no) {
      snapshot.indexes.push_back(IndexKey(cursor->IndexDefs().GetIndexDef(index_no)));
    }
    for (std::int32_t constraint_no = 0; constraint_no < cursor->ConstraintDefs().GetCount(); ++constraint_no) {
      snapshot.constraints.push_back(ConstraintKey(cursor->ConstraintDefs().GetItem(constraint_no)));
    }
    // Places the cursor before the first row, so that the first grmNext below returns it rather
    // than skipping it.
    cursor->SetToBegin();
    TTesselVariant value;
    while (cursor->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      TStoredRow row;
      for (std::int32_t field_no = 0; field_no < cursor->FieldDefs().GetCount(); ++field_no) {
        // One variant serves all fields and is overwritten by each call, which is why its bytes
        // are copied into stored before the next field is read.
        cursor->GetFieldValue(value, field_no, true, true);
        TStoredValue stored;
        stored.null = value.IsNull();
        stored.type = value.DataType();
        if (!stored.null) {
          stored.bytes.assign(reinterpret_cast<const char*>(value.Data()), static_cast<std::size_t>(value.DataSize()));
        }
        row.push_back(stored);
      }
      snapshot.rows.push_back(std::move(row));
    }
    cursor->CloseTable();
    return snapshot;
  }

  // Exports the table, drops it, runs the script and compares.
  void ExpectRoundTrip(const std::string& table) {
    // Snapshot and script must both be taken before the drop, while the table still exists.
    const TTableSnapshot before = Snapshot(table);
    const std::string script = Export(table);
    // Dropping here ensures that whatever is found later was built by the script. The script still
    // opens with its own DROP TABLE, from Export's default flags, so that statement has to cope
    // with a table that is already gone.
    Run("drop table " + table + " cascade");
    ASSERT_FALSE(TableExists(table));
    try {
      Run(script);
    } catch (const ETesselException& error) {
      // FAIL leaves this helper at once, so no snapshot is taken of a table that may not exist;
      // the script is printed to show which statement was refused.
      FAIL() << error.what() << "\n" << script;
    }
    const TTableSnapshot after = Snapshot(table);
    EXPECT_EQ(after.fields, before.fields) << script;
    EXPECT_EQ(after.indexes, before.indexes) << script;
    EXPECT_EQ(after.constraints, before.constraints) << script;
    // The count is checked on its own so that a lost row can be told from a changed one. The rows
    // themselves go through EXPECT_TRUE, because gtest has no readable form for TStoredValue.
    EXPECT_EQ(after.rows.size(), before.rows.size()) << script;
    EXPECT_TRUE(after.rows == before.rows) << script;
  }

  // Read when the fixture is constructed, before the test body can change the setting. gtest
  // builds a new fixture for each test, so each one saves its own starting value.
  char saved_separator_ = FormatSettings().decimal_separator;
};

TEST_F(ExportToSqlTest, EveryColumnKindSurvivesTheScript) {
  // SQL needs a point whatever the setting is. Written with this comma, 12.5 would become "12,5"
  // and be read as two values of the list.
  FormatSettings().decimal_separator = ',';
  // One column per type, with defaults and bounds mixed in. The values inserted below must stay
  // inside the bounds: sm takes -7 within -10 to 10, db takes -0.000125 within -2.5 to 0.75.
  Run("create table kinds (c char(5), vc varchar(20) not null default 'it''s', wc widechar(4), ws widestring(6),"
      " si shortint default -3, sm smallint minvalue -10 maxvalue 10, i integer, li largeint, by byte, wo word,"
      " ca cardinal, sg single, db double default -1.25 minvalue -2.5 maxvalue 0.75, ex extended, bo boolean default true, cu currency,"
      " da date default TODATE('01.03.2024', 'dd.mm.yyyy'), ti time, dt datetime, ts timestamp, bt bytes(4), vb varbytes(6),"
      " bl blob blobblocksize 4096 blobcompressionalgorithm zlib blobcompressionmode 6, gr graphic,"
      " me memo, fm formattedmemo, wm widememo blobcompressionalgorithm bzip, un integer unique,"
      " primary key pk_kinds (i desc, vc nocase))");
  // Gives 27 values for 28 columns: un, the last one, gets none here or in the two rows below.
  // Several numbers sit at the end of their range, such as 255 for a byte and 4294967295 for a
  // cardinal.
  Run("insert into kinds values ('ab', 'O''Brien', 'wx', 'wide', -128, -7, -2147483647, -9223372036854775807,"
      " 255, 65535, 4294967295, 1.5, -0.000125, 12345.678, false, -12.3456,"
      " TODATE('29.02.2024', 'dd.mm.yyyy'), TODATE('23:59:58', 'hh24:nn:ss'),"
      " TODATE('31.12.1999 12:30', 'dd.mm.yyyy hh24:nn'), TODATE('01.01.2000 00:00:01', 'dd.mm.yyyy hh24:nn:ss'),"
      " TOBLOB('AAEC/w==', MIME64), TOBLOB('AP8A', MIME64), TOBLOB('AAECAwD/', MIME64), TOBLOB('R0lG', MIME64),"
      " 'first line\r\nsecond', 'formatted', 'wide memo')");
  // Rows are compared by their bytes, so the script must write enough digits: 0.30000000000000004
  // needs all 17 to come back as the same double. The text holds a line break, a tab and a closing
  // quote, which must survive inside a quoted literal.
  Run("insert into kinds (i, vc, sg, db, ex, cu) values (2, 'x\r\n\ty''', 0.1, 0.30000000000000004, 1e-300, 1.0 / 3)");
  // Covers the edges of a four-digit year, 0999 with its leading zero and 9999, together with an
  // empty memo.
  Run("insert into kinds (i, vc, bl, me, dt, ts) values (3, 'y', TOBLOB('AA==', MIME64), '',"
      " TODATE('02.01.0999', 'dd.mm.yyyy'), TODATE('31.12.9999', 'dd.mm.yyyy'))");
  // Mixes a descending and a case-insensitive column, since IndexKey records both flags for each
  // column.
  Run("create index by_name on kinds (vc desc, c nocase)");
  Run("create unique index by_number on kinds (li)");
  ExpectRoundTrip("kinds");
}

TEST_F(ExportToSqlTest, NegativeCountersAndForeignKeysSurviveTheScript) {
  // The counter steps before it hands out a number: from -1 with increment -2 the first row gets
  // -3 and the second -5. The child rows below refer to exactly these ids.
  Run("create table parent (id autoinc(integer, initialvalue -1, increment -2, minvalue -100, maxvalue 10, cycled),"
      " big autoinclargeint(initialvalue 0, increment 1), name varchar(10), primary key pk_parent (id))");
  Run("insert into parent (name) values ('a')");
  Run("insert into parent (name) values ('b')");
  Run("create table child (id integer, parent_id integer, note varchar(10),"
      " foreign key fk_child (parent_id) references parent match full on delete cascade on update set null)");
  Run("insert into child values (1, -3, 'x')");
  Run("insert into child values (2, -5, 'y')");
  // ExpectRoundTrip handles one table at a time, but here both must be gone before either is
  // rebuilt, so both snapshots and both scripts are taken first.
  const TTableSnapshot parent = Snapshot("parent");
  const TTableSnapshot child = Snapshot("child");
  const std::string parent_script = Export("parent", false);
  const std::string child_script = Export("child", false);
  Run("drop table child cascade");
  Run("drop table parent cascade");
  // The parent has to come first, because the child's script declares a key to it and inserts rows
  // that refer to -3 and -5.
  Run(parent_script);
  Run(child_script);
  const TTableSnapshot parent_after = Snapshot("parent");
  const TTableSnapshot child_after = Snapshot("child");
  EXPECT_EQ(parent_after.fields, parent.fields) << parent_script;
  EXPECT_EQ(parent_after.constraints, parent.constraints) << parent_script;
  EXPECT_TRUE(parent_after.rows == parent.rows) << parent_script;
  EXPECT_EQ(child_after.constraints, child.constraints) << child_script;
  EXPECT_TRUE(child_after.rows == child.rows) << child_script;
  // The foreign key works again: its delete action reaches the child.
  EXPECT_EQ(Run("delete from parent where id = -3").rows_affected, 1);
  // Child 1 referred to -3 and went with it, while child 2 refers to -5 and stays. The affected
  // count of 1 covers the parent's row alone, not the one removed by the cascade.
  EXPECT_EQ(TableRows("child"), (std::vector<TTextRow>{Row({"2", "-5", "y"})}));
}

// The script's exact form: the memory table of paragraph values.
TEST_F(ExportToSqlTest, AMemoryTableGivesTheTemplatesText) {
  // The fixture's "12,5" is written with this separator, yet the script below must show 12.5.
  FormatSettings().decimal_separator = ',';
  MakeTable("Par", {{"Shif", TTesselFieldType::aftVarchar, 20}, {"Type", TTesselFieldType::aftVarchar, 20},
                    {"Val", TTesselFieldType::aftCurrency}},
            {Row({"101", "O'Brien", "12,5"}), Row({"102", std::nullopt, "-3"})});
  std::unique_ptr<TTesselLocalCursor> cursor = NewCursor("Par");
  OpenExisting(*cursor);
  std::string sql = "left over";
  cursor->ExportToSQL(true, false, sql, false, false, true, false, false);
  EXPECT_EQ(sql,
            "CREATE TABLE MEMORY Par (\r\n"
            "\tShif STRING (20),\r\n"
            "\tType STRING (20),\r\n"
            "\tVal CURRENCY\r\n"
            ");\r\n"
            "INSERT INTO MEMORY Par VALUES (\r\n"
            "\t'101',\r\n"
            "\t'O''Brien',\r\n"
            "\t12.5\r\n"
            ");\r\n"
            "INSERT INTO MEMORY Par VALUES (\r\n"
            "\t'102',\r\n"
            "\tNULL,\r\n"
            "\t-3\r\n"
            ");\r\n");
  // With both the CREATE part and the rows switched off the result is empty, although the drop
  // flag is on: DROP TABLE is written only along with the CREATE part. The earlier script in sql
  // must be cleared too.
  cursor->SetInMemory(false);
  cursor->ExportToSQL(false, true, sql, true, false, false, true, true);
  EXPECT_EQ(sql, "");
  cursor->CloseTable();
}

TEST_F(ExportToSqlTest, KeysIndexesAndCountersFollowTheirTemplates) {
  Run("create table p (id autoinc(smallint, initialvalue -1, increment -2, minvalue -100, maxvalue 10, cycled),"
      " code varchar(5) not null minvalue 1, primary key pk_p (id desc, code nocase))");
  // Both keys name two columns to match the two-column primary key of p. The actions of fk1 are
  // given update first, but the script puts ON DELETE first; fk2 states no action and gets none in
  // the script.
  Run("create table c (id autoincword, pid smallint, pcode varchar(5), note memo, n integer default 7,"
      " foreign key fk1 (pid, pcode) references p on update no action on delete set default,"
      " foreign key fk2 (pid, pcode) references p match partial, primary key pk_c (id))");
  Run("create index by_note on c (n desc)");
  Run("create unique index by_pid on c (pid nocase)");
  std::unique_ptr<TTesselLocalCursor> cursor = NewCursor("p");
  OpenExisting(*cursor);
  std::string sql;
  cursor->ExportToSQL(true, true, sql, true, true, false, true, true);
  cursor->CloseTable();
  EXPECT_EQ(sql,
            "DROP TABLE MEMORY [p] CASCADE;\r\n"
            "CREATE TABLE MEMORY [p] (\r\n"
            "\t[id]  AUTOINC (AUTOINCSMALLINT INITIALVALUE -1 INCREMENT -2 MINVALUE -100 MAXVALUE 10 CYCLED),\r\n"
            "\t[code] STRING (5) NOT NULL MINVALUE 1,\r\n"
            "PRIMARY KEY [pk_p] ([id] DESC, [code] NOCASE)\r\n"
            ");\r\n");
  cursor = NewCursor("c");
  // Takes the word MEMORY out of the script: compare "CREATE TABLE c" below with "CREATE TABLE
  // MEMORY [p]" above.
  cursor->SetInMemory(false);
  OpenExisting(*cursor);
  // The drop flag is off, so no DROP TABLE appears, yet each index still gets its own DROP INDEX
  // IF EXISTS. Counter and BLOB settings that the statement left out are spelled out in full.
  cursor->ExportToSQL(true, false, sql, false, true, false, true, true);
  cursor->CloseTable();
  EXPECT_EQ(sql,
            "CREATE TABLE c (\r\n"
            "\tid  AUTOINC (AUTOINCWORD INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),\r\n"
            "\tpid SIGNEDINT16,\r\n"
            "\tpcode STRING (5),\r\n"
            "\tnote MEMO BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,\r\n"
            "\tn SIGNEDINT32 DEFAULT 7,\r\n"
            "PRIMARY KEY pk_c (id),\r\n"
            "FOREIGN KEY fk1 (pid, pcode) REFERENCES p  ON DELETE SET DEFAULT ON UPDATE NO ACTION,\r\n"
            "FOREIGN KEY fk2 (pid, pcode) REFERENCES p MATCH PARTIAL\r\n"
            ");\r\n"
            "DROP INDEX IF EXISTS c.by_note;\r\n"
            "CREATE INDEX by_note ON c (\r\n"
            "\tn DESC\r\n"
            ");\r\n"
            "DROP INDEX IF EXISTS c.by_pid;\r\n"
            "CREATE UNIQUE INDEX by_pid ON c (\r\n"
            "\tpid NOCASE\r\n"
            ");\r\n");
}

TEST_F(ExportToSqlTest, BlobColumnsAreListedOrLeftOutByTheBlobFlag) {
  Run("create table b (bl blob, id integer, me memo)");
  Run("insert into b values (TOBLOB('AAECAwD/', MIME64), 1, '')");
  Run("insert into b values (NULL, NULL, 'text')");
  std::unique_ptr<TTesselLocalCursor> cursor = NewCursor("b");
  OpenExisting(*cursor);
  // The caller's buffer and position survive the walk over the rows.
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetRecord(TTesselGetRecordMode::grmNext), TTesselGetRecordResult::grOK);
  std::uint8_t* const buffer = cursor->RecordBuffer();
  std::string sql;
  // Without BLOB columns the INSERT has to name the remaining ones; otherwise the value of id
  // would land in bl, the first column.
  cursor->ExportToSQL(false, false, sql, false, false, true, false, false);
  EXPECT_EQ(sql,
            "INSERT INTO MEMORY b (id) VALUES (\r\n\t1\r\n);\r\n"
            "INSERT INTO MEMORY b (id) VALUES (\r\n\tNULL\r\n);\r\n");
  // With every column present no list is needed. The empty memo of the first row comes out as
  // NULL, and the memo 'text' is written as MIME64 like any binary value.
  cursor->ExportToSQL(false, false, sql, false, true, true, false, false);
  EXPECT_EQ(sql,
            "INSERT INTO MEMORY b VALUES (\r\n\tTOBLOB ('AAECAwD/',MIME64),\r\n\t1,\r\n\tNULL\r\n);\r\n"
            "INSERT INTO MEMORY b VALUES (\r\n\tNULL,\r\n\tNULL,\r\n\tTOBLOB ('dGV4dA==',MIME64)\r\n);\r\n");
  // The same pointer is expected, not just equal contents, since a caller may hold on to the
  // buffer across the export.
  EXPECT_EQ(cursor->RecordBuffer(), buffer);
  // The cursor stood on the first row before two full exports, so the next one must be the second,
  // whose id is null. A cursor left at the end would return no row, and one sent back to the start
  // would return id 1.
  ASSERT_EQ(cursor->GetRecord(TTesselGetRecordMode::grmNext), TTesselGetRecordResult::grOK);
  TTesselVariant id;
  cursor->GetFieldValue(id, 1, true, true);
  EXPECT_TRUE(id.IsNull());
  cursor->CloseTable();
  // Rows need an open cursor.
  EXPECT_THROW(cursor->ExportToSQL(false, false, sql, false, true, true, false, false), ETesselException);
}

}  // namespace
