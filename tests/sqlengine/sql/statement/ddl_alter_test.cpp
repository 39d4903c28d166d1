// ALTER TABLE through the processor: what a restructure must keep (BLOBs
// byte for byte, auto-increment counters, constraints the statement does
// not name), what an altered column definition changes, and a failed ALTER
// that must leave the table exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/stream/blob_registry.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using TTextRows = std::vector<TTextRow>;
using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

constexpr std::uint8_t kWrite = 0;
constexpr std::uint8_t kRead = 1;
constexpr char kNull[] = "<null>";

// Binary bytes of every value, longer than one compressed block and than
// the copy's buffer.
std::string BinaryBytes(std::size_t length) {
  std::string bytes(length, '\0');
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1103515245U + 12345U;
    bytes[i] = static_cast<char>(i % 3 == 0 ? i % 256 : (state >> 16) & 0xFF);
  }
  return bytes;
}

class DdlAlterTest : public TStatementTest {
 protected:
  // A row of (id, memo text, BLOB bytes) of the table "b" made by the test;
  // kNull for a null BLOB.
  struct TBlobRow {
    std::int32_t id;
    std::string memo;
    std::string data;
    bool operator==(const TBlobRow&) const = default;
  };

  void InsertBlobRow(const TBlobRow& row) {
    std::unique_ptr<TTesselLocalCursor> cursor = NewCursor("b");
    OpenExisting(*cursor);
    const std::int32_t memo_no = cursor->FieldDefs().IndexOfName("memo");
    const std::int32_t data_no = cursor->FieldDefs().IndexOfName("data");
    cursor->InitRecord(cursor->RecordBuffer(), true);
    TTesselVariant id(TTesselDataType::bdtInteger);
    id.SetAsLargeInt(row.id);
    cursor->SetFieldValue(id, cursor->FieldDefs().IndexOfName("id"), nullptr, true);
    WriteBlob(*cursor, memo_no, row.memo);
    WriteBlob(*cursor, data_no, row.data);
    cursor->Post(true);
    ASSERT_EQ(cursor->LastResult(), 0) << cursor->LastError();
    cursor->CloseTable();
  }
  static void WriteBlob(TTesselLocalCursor& cursor, std::int32_t field_no, const std::string& bytes) {
    if (bytes == kNull) return;
    cursor.OpenBlob(true, field_no, kWrite)->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    cursor.CloseBlob(field_no);
  }
  static std::string ReadBlob(TTesselLocalCursor& cursor, std::int32_t field_no) {
    if (GetBit(field_no, cursor.RecordBuffer())) return kNull;
    TStream* stream = cursor.OpenBlob(false, field_no, kRead);
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    cursor.CloseBlob(field_no);
    return bytes;
  }
  std::vector<TBlobRow> BlobRows() {
    std::unique_ptr<TTesselLocalCursor> cursor = NewCursor("b");
    OpenExisting(*cursor);
    const TTesselFieldDefs& fields = cursor->FieldDefs();
    std::vector<TBlobRow> rows;
    TTesselVariant id;
    cursor->SetToBegin();
    while (cursor->GetRecord(M::grmNext) == R::grOK) {
      cursor->GetFieldValue(id, fields.IndexOfName("id"), true, true);
      rows.push_back({static_cast<std::int32_t>(id.GetAsLargeInt()), ReadBlob(*cursor, fields.IndexOfName("memo")),
                      ReadBlob(*cursor, fields.IndexOfName("data"))});
    }
    cursor->CloseTable();
    return rows;
  }
  // The message of a statement that a constraint refuses: the engine's own
  // error, its code at the end.
  std::string Violation(const std::string& sql) {
    try {
      Run(sql);
    } catch (const ETesselException& error) {
      return error.what();
    }
    ADD_FAILURE() << sql << " did not fail with an engine error";
    return {};
  }
  // The message of a statement that must fail, whatever the error's kind.
  std::string Refusal(const std::string& sql) {
    try {
      Run(sql);
    } catch (const std::exception& error) {
      return error.what();
    }
    ADD_FAILURE() << sql << " did not fail";
    return {};
  }
  // The constraints of a table as "kind name other-table partner", sorted.
  std::vector<std::string> Constraints(const std::string& table) {
    std::unique_ptr<TTesselLocalCursor> cursor = NewCursor(table);
    OpenExisting(*cursor);
    std::vector<std::string> lines;
    const TTesselConstraintDefs& constraints = cursor->ConstraintDefs();
    for (std::int32_t k = 0; k < constraints.GetCount(); ++k) {
      const TTesselConstraintDef& constraint = constraints.GetItem(k);
      lines.push_back(std::to_string(static_cast<int>(constraint.Kind())) + " " + constraint.Name() + " " +
                      constraint.TableName() + " " + constraint.PartnerName());
    }
    cursor->CloseTable();
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  std::vector<std::string> MemoryTables() {
    std::vector<std::string> names;
    Session("MEMORY").ForEachTable(names);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A restructure copied BLOB columns with SetFieldValue, which refuses them:
// every ALTER of a table holding BLOBs failed.
TEST_F(DdlAlterTest, EveryRestructureKeepsBlobsByteForByte) {
  Run("create table b (id integer, memo memo, data blob blobcompressionalgorithm zlib blobcompressionmode 6 "
      "blobblocksize 1000)");
  const std::vector<TBlobRow> rows = {
      {1, "first\r\nline", BinaryBytes(70000)},
      {2, kNull, std::string("\0\0\xFF\0", 4)},
      {3, std::string(70000, 'm'), kNull},
      {4, "x", "y"},
  };
  for (const TBlobRow& row : rows) InsertBlobRow(row);
  for (const char* sql : {"alter table b add (extra integer default 7)", "alter table b drop extra",
                          "alter table b modify (data blob blobcompressionalgorithm bzip blobblocksize 30000)",
                          "alter table b alter column (memo memo)", "alter table b add primary key (id)",
                          "alter table b modify (data blob blobcompressionalgorithm none)"}) {
    Run(sql);
    EXPECT_EQ(BlobRows(), rows) << sql;
  }
}

// A text column that becomes a memo, and back, keeps its text.
TEST_F(DdlAlterTest, TextAndMemoTurnIntoEachOther) {
  Run("create table t (a integer, s varchar(20))");
  Run("insert into t values (1, 'Сметка 602')");
  Run("insert into t (a) values (2)");
  Run("alter table t modify (s memo)");
  Run("alter table t modify (s varchar(30))");
  EXPECT_EQ(TableRows("t"), (TTextRows{Row({"1", "Сметка 602"}), Row({"2", std::nullopt})}));
}

// A refused ALTER leaves rows, BLOBs, indexes and constraints as they were
// and no copy behind.
TEST_F(DdlAlterTest, RefusedAlterLeavesTheTableAsItWas) {
  Run("create table b (id integer unique, memo memo, data blob)");
  const std::vector<TBlobRow> rows = {{1, "one", BinaryBytes(5000)}, {2, "two", kNull}, {3, kNull, "3"}};
  for (const TBlobRow& row : rows) InsertBlobRow(row);
  const std::vector<std::string> tables = MemoryTables();
  const std::int64_t blob_blocks = TesselBlobRegistry().Count();
  std::string message;
  EXPECT_EQ(RunError("alter table b modify (data blob not null)", &message), 30265);
  EXPECT_EQ(message.substr(0, message.find(" - Native error")),
            "Error altering teble: 'Restructure table error: 'Constraint '$C_NotNull$b$data' violated. "
            "Value in field 'data' cannot be null''");
  EXPECT_EQ(BlobRows(), rows);
  EXPECT_EQ(MemoryTables(), tables);
  EXPECT_EQ(TesselBlobRegistry().Count(), blob_blocks) << "BLOBs of the copy left behind";
  EXPECT_NE(Violation("insert into b (id) values (3)").find("Duplicate found"), std::string::npos);
  Run("insert into b (id) values (4)");
}

// NULL and DEFAULT NULL in an altered column were passed over: a NOT NULL
// or default once declared could not be dropped again.
TEST_F(DdlAlterTest, AlteredColumnChangesOnlyWhatItStates) {
  Run("create table t (a integer, b varchar(10) not null default 'x')");
  Run("insert into t values (1, 'p')");
  Run("alter table t alter column (b varchar(50))");
  Run("insert into t (a) values (2)");
  EXPECT_NE(Violation("insert into t values (3, null)").find("cannot be null"), std::string::npos);
  Run("alter table t modify (b varchar(50) null)");
  Run("insert into t values (3, null)");
  Run("insert into t (a) values (4)");
  Run("alter table t modify (b varchar(50) default null)");
  Run("insert into t (a) values (5)");
  EXPECT_EQ(TableRows("t"), (TTextRows{Row({"1", "p"}), Row({"2", "x"}), Row({"3", std::nullopt}),
                                       Row({"4", "x"}), Row({"5", std::nullopt})}));
  // NOT NULL over rows with nulls is refused and changes nothing.
  const TTextRows before = TableRows("t");
  EXPECT_EQ(RunError("alter table t modify (b varchar(50) not null default 'y')"), 30265);
  EXPECT_EQ(TableRows("t"), before);
  Run("insert into t (a) values (6)");
  Run("delete from t where b is null");
  Run("alter table t modify (b varchar(50) not null default 'y')");
  Run("insert into t (a) values (7)");
  EXPECT_EQ(TableRows("t"), (TTextRows{Row({"1", "p"}), Row({"2", "x"}), Row({"4", "x"}), Row({"7", "y"})}));
  EXPECT_EQ(Violation("insert into t values (8, null)"),
            "Constraint '$C_NotNull$t$b' violated. Value in field 'b' cannot be null - Native error: 30026");
}

// A bound an altered column restated was kept at its old value.
TEST_F(DdlAlterTest, AlteredBoundsReplaceOnlyTheBoundStated) {
  Run("create table t (a integer minvalue 0 maxvalue 10)");
  Run("alter table t modify (a integer maxvalue 5)");
  EXPECT_EQ(Violation("insert into t values (6)"),
            "Constraint '$C_Check$t$a' violated. Value in field 'a' cannot be greater then '5' - Native error: 30030");
  EXPECT_NE(Violation("insert into t values (-1)").find("cannot be lower then '0'"), std::string::npos);
  Run("alter table t modify (a integer nominvalue)");
  Run("insert into t values (-1)");
  Run("alter table t modify (a integer nomaxvalue)");
  Run("insert into t values (100)");
  EXPECT_EQ(TableRows("t"), (TTextRows{Row({"-1"}), Row({"100"})}));
}

// A restructure drew fresh numbers for the copied rows, so the counter
// ended at the row count: numbers already handed out came again.
TEST_F(DdlAlterTest, AutoincrementCountersContinueAfterARestructure) {
  struct TCase {
    const char* column;     // the counter column's declaration
    const char* alter;      // the restructure
    const char* expected;   // the counter of the row inserted afterwards
  };
  const TCase cases[] = {
      {"c autoinc", "alter table t add (z integer)", "6"},
      {"c autoinc", "alter table t drop y", "6"},
      {"c autoinc(increment -2, initialvalue 10)", "alter table t modify (x largeint)", "-2"},
      {"c autoinc(largeint, increment 5, initialvalue 100)", "alter table t add primary key (x)", "130"},
      {"c autoinc(increment -1)", "alter table t alter column (c autoinc(increment -1))", "-6"},
  };
  for (const TCase& test : cases) {
    Run("drop table t");
    Run(std::string("create table t (") + test.column + ", x integer, y integer)");
    for (int row = 1; row <= 5; ++row) Run("insert into t (x) values (" + std::to_string(row) + ")");
    Run("delete from t where x > 2");
    Run(test.alter);
    Run("insert into t (x) values (9)");
    EXPECT_EQ(Run("select c from t where x = 9").rows, (TTextRows{Row({test.expected})})) << test.alter;
  }
}

// A column that becomes auto-increment continues after the highest value
// copied (the lowest for a negative increment); one that is added numbers
// the rows and continues after them.
TEST_F(DdlAlterTest, NewAutoincrementColumnsContinueAfterTheirValues) {
  Run("create table t (c integer, x integer)");
  for (const char* values : {"(5, 1)", "(9, 2)", "(7, 3)"}) Run(std::string("insert into t values ") + values);
  Run("alter table t modify (c autoinc)");
  Run("alter table t add (n autoinc)");
  Run("insert into t (x) values (4)");
  EXPECT_EQ(Run("select c, n from t order by x").rows,
            (TTextRows{Row({"5", "1"}), Row({"9", "2"}), Row({"7", "3"}), Row({"10", "4"})}));
  Run("alter table t modify (c autoinc(increment -1))");
  Run("insert into t (x) values (5)");
  EXPECT_EQ(Run("select c from t where x = 5").rows, (TTextRows{Row({"4"})}));
}

// The sequences of a restructured table were named after its temporary
// copy, and that name stood in every overflow message afterwards.
TEST_F(DdlAlterTest, SequencesKeepNamesOfTheTableAfterARestructure) {
  Run("create table t (c autoinc(maxvalue 2), x integer)");
  Run("insert into t (x) values (1)");
  Run("insert into t (x) values (2)");
  Run("alter table t add (n autoinc(maxvalue 2))");
  std::string message;
  EXPECT_EQ(RunError("insert into t (x) values (3)", &message), 30009);
  EXPECT_EQ(message.substr(0, message.find(" - Native error")), "Sequence '$S_Autoinc$t$c' overflow");
  Run("alter table t drop c");
  EXPECT_EQ(RunError("insert into t (x) values (3)", &message), 30009);
  EXPECT_EQ(message.substr(0, message.find(" - Native error")), "Sequence '$S_Autoinc$t$n' overflow");
}

// Three tables in a chain of foreign keys: g <- p <- c, p being both a
// referencing and a referenced table; g counts its ids.
class DdlAlterKeysTest : public DdlAlterTest {
 protected:
  void SetUp() override {
    DdlAlterTest::SetUp();
    Run("create table g (id autoinc, name varchar(10), primary key pk_g (id))");
    Run("create table p (id integer, gid integer, name varchar(10), extra integer, primary key pk_p (id), "
        "foreign key fk_p (gid) references g)");
    Run("create table c (cid integer, pid integer, note varchar(10), foreign key fk_c (pid) references p)");
    Run("insert into g (name) values ('one')");
    Run("insert into g (name) values ('two')");
    Run("insert into g (name) values ('three')");
    Run("delete from g where id = 3");
    Run("insert into p values (1, 1, 'a', 5)");
    Run("insert into p values (2, 2, 'b', 6)");
    Run("insert into c values (10, 1, 'x')");
  }
  struct TState {
    std::vector<TTextRows> rows;
    std::vector<std::vector<std::string>> constraints;
    std::vector<std::string> tables;
    bool operator==(const TState&) const = default;
  };
  TState State() {
    TState state;
    for (const char* table : {"g", "p", "c"}) {
      state.rows.push_back(Run(std::string("select * from ") + table).rows);
      state.constraints.push_back(Constraints(table));
    }
    state.tables = MemoryTables();
    return state;
  }
  // Both directions of both keys still hold, and g's counter continues.
  void ExpectKeysHold(const std::string& alter) {
    EXPECT_NE(Refusal("insert into c (cid, pid) values (11, 9)").find("fk_c"), std::string::npos) << alter;
    EXPECT_NE(Refusal("insert into p (id, gid) values (9, 9)").find("fk_p"), std::string::npos) << alter;
    EXPECT_NE(Refusal("delete from p where id = 1").find("fk_c"), std::string::npos) << alter;
    EXPECT_NE(Refusal("delete from g where id = 2").find("fk_p"), std::string::npos) << alter;
    Run("insert into c (cid, pid) values (12, 2)");
    Run("delete from c where cid = 12");
    Run("insert into g (name) values ('next')");
    EXPECT_EQ(Run("select id from g where name = 'next'").rows, (TTextRows{Row({std::to_string(next_id_)})}))
        << alter;
    Run("delete from g where name = 'next'");
    ++next_id_;
  }
  // The FOREIGN KEY and FOREIGN KEY ACTION lines of Constraints.
  static std::vector<std::string> Keys(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) { return line[0] != '1' && line[0] != '5'; });
    return lines;
  }
  std::int32_t next_id_ = 4;  // the counter of g, numbers never handed out twice
};

// A restructure of a table with foreign keys failed, and a failed one
// dropped the key of the referring table: orphans went in while the
// referenced table still refused deletes.
TEST_F(DdlAlterKeysTest, RestructuresKeepForeignKeysOnBothSides) {
  const char* alters[] = {
      "alter table p add (z integer)",          "alter table p modify (extra largeint default 3 not null)",
      "alter table p modify (name varchar(30))", "alter table p drop extra",
      "alter table c add (z integer)",          "alter table c drop note",
      "alter table c modify (pid largeint)",     "alter table c add primary key (cid)",
      "alter table g add (z integer)",          "alter table g modify (name varchar(40) default 'x')",
  };
  for (const char* alter : alters) {
    const std::vector<std::vector<std::string>> constraints = State().constraints;
    const std::vector<std::string> tables = MemoryTables();
    Run(alter);
    ExpectKeysHold(alter);
    const TState after = State();
    EXPECT_EQ(after.tables, tables) << alter;
    for (std::size_t t = 0; t < constraints.size(); ++t) {
      EXPECT_EQ(Keys(after.constraints[t]), Keys(constraints[t])) << alter << ", table " << t;
      // A renamed table's own constraints named the table they were made in.
      for (const std::string& line : after.constraints[t]) {
        EXPECT_EQ(line.find("TEMP_TABLE_"), std::string::npos) << alter << ": " << line;
      }
    }
  }
  EXPECT_EQ(Run("select * from c").rows, (TTextRows{Row({"10", "1", std::nullopt})}));
}

// A key to the table itself, with a row that refers to a later one.
TEST_F(DdlAlterTest, SelfReferenceSurvivesARestructure) {
  Run("create table e (id integer, boss integer, primary key pk_e (id))");
  Run("insert into e values (1, 2)");
  Run("insert into e values (2, null)");
  Run("alter table e add foreign key fk_e (boss) references e");
  const std::vector<std::string> constraints = Constraints("e");
  Run("alter table e add (z integer)");
  EXPECT_EQ(Constraints("e"), constraints);
  EXPECT_EQ(TableRows("e"), (TTextRows{Row({"1", "2", std::nullopt}), Row({"2", std::nullopt, std::nullopt})}));
  EXPECT_NE(Refusal("insert into e (id, boss) values (3, 9)").find("fk_e"), std::string::npos);
  EXPECT_NE(Refusal("delete from e where id = 2").find("fk_e"), std::string::npos);
}

// An ALTER that fails at any step, before or after the tables were swapped,
// leaves every table, row and key as it was, and no copy behind.
TEST_F(DdlAlterKeysTest, FailedRestructureLeavesTablesAndKeysAsTheyWere) {
  struct TCase {
    const char* alter;
    const char* inner;  // a part of the inner message
  };
  const TCase cases[] = {
      {"alter table p modify (name integer)", "Cannot cast"},     // the rows do not convert
      {"alter table p drop id", "has no primary key"},            // c's key loses what it refers to
      {"alter table p drop gid", "column 'gid' does not exist"},  // its own key loses a column
      {"alter table c drop pid", "column 'pid' does not exist"},
      {"alter table g drop id", "has no primary key"},
  };
  for (const TCase& test : cases) {
    const TState before = State();
    std::string message;
    EXPECT_EQ(RunError(test.alter, &message), 30265) << test.alter;
    EXPECT_NE(message.find(test.inner), std::string::npos) << test.alter << ": " << message;
    EXPECT_EQ(State(), before) << test.alter;
    ExpectKeysHold(test.alter);
  }
}

}  // namespace
