// The query component: the application's statements with parameters bound
// by name, preparing, the text's parameters, and what Open refuses.
#include "sqlengine/sql/dataset/query.h"

#include <gtest/gtest.h>

#include "platform/data/db_error.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"
#include "tools/sql_statements.h"

namespace {

class TesselQueryTest : public TDataSetTest {
 protected:
  // The DBF export of paragraph sums, ob_pvalue a 32-bit integer column.
  void MakeDbf() {
    TTesselTable& dbf = NewTable("dbf");
    dbf.FieldDefs().Add("shif", TFieldType::ftString, 10);
    dbf.FieldDefs().Add("pgroup", TFieldType::ftString, 4);
    dbf.FieldDefs().Add("ob_pvalue", TFieldType::ftInteger);
    dbf.Open();
    dbf.AppendRecord({"101", "1", std::int32_t{2000000000}});
    dbf.AppendRecord({"101", "1", std::int32_t{2000000000}});
    dbf.AppendRecord({"101", "2", std::int32_t{5}});
    dbf.AppendRecord({"102", "1", std::int32_t{7}});
    dbf.Close();
  }
  void MakeTb() {
    TTesselTable& tb = NewTBTable();
    tb.Open();
    tb.AppendRecord({"602", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    tb.AppendRecord({TVariant::Null(), 10.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    tb.AppendRecord({"101", 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    tb.AppendRecord({"602", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    tb.Close();
  }
  static std::vector<std::string> Column(TTesselQuery& query, const std::string& field) {
    std::vector<std::string> values;
    query.First();
    while (!query.Eof()) {
      values.push_back(query.FieldByName(field).IsNull() ? "NULL" : query.FieldByName(field).AsString());
      query.Next();
    }
    return values;
  }
  static std::int32_t NativeError(const std::function<void()>& action) {
    try {
      action();
    } catch (const ETesselException& error) {
      return error.NativeError();
    }
    return 0;
  }
};

TEST_F(TesselQueryTest, ParagraphSumWithParametersBoundByName) {
  MakeDbf();
  TTesselQuery query;
  query.SetSQLText("select sum(ob_pvalue) as val from dbf where shif=:par and pgroup=:group");
  ASSERT_EQ(query.Params().Count(), 2);
  query.ParamByName("par").SetAsString("101");
  query.ParamByName("group").SetAsString("1");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName("val").AsLargeInt(), 4000000000LL);  // beyond 32 bits, exact
  query.Close();

  query.ParamByName("group").SetAsString("9");
  query.Open();
  EXPECT_EQ(Column(query, "val"), (std::vector<std::string>{"NULL"}));
}

// The application's trial-balance text comes in three lines.
TEST_F(TesselQueryTest, TrialBalanceGroupedInThreeLines) {
  MakeTb();
  TTesselQuery query;
  query.SetSQL({"select smetka, sum(nach_d) nsdt, sum(nach_k) nskt, sum(ob_d) obdt, sum(ob_k) obkt, "
                "sum(kr_d) ksdt, sum(kr_k) kskt",
                "from TB ", "group by smetka"});
  query.Open();
  EXPECT_EQ(Column(query, "smetka"), (std::vector<std::string>{"NULL", "101", "602"}));
  query.First();
  query.Next();
  query.Next();
  EXPECT_EQ(query.FieldByName("kskt").AsFloat(), 12.0);
  EXPECT_EQ(query.FieldByName("nsdt").AsFloat(), 2.0);
}

// Open of a statement without rows used to run it (deleting every row)
// and only then fail.
TEST_F(TesselQueryTest, OpenOfAStatementWithoutRowsRunsNothing) {
  MakeTb();
  TTesselQuery query;
  query.SetSQLText("delete from TB");
  EXPECT_EQ(NativeError([&] { query.Open(); }), 20001);
  EXPECT_FALSE(query.Active());
  TTesselQuery count;
  count.SetSQLText("select count(*) n from TB");
  count.Open();
  EXPECT_EQ(count.FieldByName("n").AsInteger(), 4);
}

TEST_F(TesselQueryTest, QuestionMarksAreRenamedAndParamsFollowTheText) {
  TTesselQuery query;
  query.SetSQLText("select a from t where a = ? and b = ?");
  ASSERT_EQ(query.SQL().size(), 1U);
  EXPECT_EQ(query.SQL()[0], "select a from t where a = :Tessel_MS_Param1 and b = :Tessel_MS_Param2 ; ");
  ASSERT_EQ(query.Params().Count(), 2);
  EXPECT_EQ(query.Params()[0].Name(), "Tessel_MS_Param1");

  query.ParamByName("Tessel_MS_Param2").SetAsInteger(5);
  query.SetSQLText("select a from t where b = :Tessel_MS_Param2 and c = :c");
  ASSERT_EQ(query.Params().Count(), 2);
  EXPECT_EQ(query.ParamByName("Tessel_MS_Param2").AsInteger(), 5);

  query.SetParamCheck(false);
  query.SetSQLText("select a from t");
  EXPECT_EQ(query.Params().Count(), 2);
}

TEST_F(TesselQueryTest, PreparingAndRowsAffected) {
  MakeTb();
  TTesselQuery query;
  EXPECT_EQ(query.RowsAffected(), -1);
  EXPECT_EQ(NativeError([&] { query.Prepare(); }), 30142);
  EXPECT_EQ(NativeError([&] { query.Open(); }), 20034);
  query.SetSQLText("select smetka from TB where nach_d > :limit");
  query.Prepare();
  EXPECT_TRUE(query.Prepared());
  EXPECT_EQ(query.RowsAffected(), 0);
  query.ParamByName("limit").SetAsFloat(5);
  query.Open();
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.RowsAffected(), 0);
  query.Close();
  EXPECT_TRUE(query.Prepared());
  // A Prepare in force does not keep the earlier result: Open runs again.
  query.ParamByName("limit").SetAsFloat(0);
  query.Open();
  EXPECT_EQ(query.RecordCount(), 4);
  query.Close();
  query.UnPrepare();
  EXPECT_FALSE(query.Prepared());
}

TEST_F(TesselQueryTest, NullParameterAndNullTypeCompare) {
  TTesselTable& par = NewParTable();
  par.Open();
  par.AppendRecord({"101", "A", 1.0});
  par.AppendRecord({"101", TVariant::Null(), 2.0});
  par.AppendRecord({"101", "B", 3.0});
  par.Close();
  TTesselQuery query;
  query.SetSQLText("select Val from Par where trim(shif)=:par and trim(type)<>:type");
  query.ParamByName("par").SetAsString("101");
  query.ParamByName("type").SetAsString("A");
  query.Open();
  EXPECT_EQ(Column(query, "Val"), (std::vector<std::string>{"2", "3"}));
}

TEST_F(TesselQueryTest, BeforeExecuteSqlMayBlockTheRun) {
  MakeTb();
  TTesselSession& session = TTesselEngine::Get().DefaultSession();
  TTesselDatabase* database = session.OpenDatabase("MEMORY");
  ASSERT_NE(database, nullptr);
  database->BeforeExecuteSQL = [](TTesselQuery*, bool& abort) { abort = true; };
  TTesselQuery query;
  query.SetSQLText("select smetka from TB");
  EXPECT_THROW(query.Open(), EDatabaseError);
  EXPECT_FALSE(query.Active());
  database->BeforeExecuteSQL = nullptr;
  query.Open();
  EXPECT_EQ(query.RecordCount(), 4);
  query.Close();
  session.CloseDatabase(*database);
}

TEST_F(TesselQueryTest, LiveRequestGivesTheTableItselfOnlyForAPlainSelect) {
  MakeTb();
  TTesselQuery live;
  live.SetRequestLive(true);
  live.SetSQLText("select * from TB where nach_d > 5");
  live.Open();
  EXPECT_FALSE(live.ReadOnly());
  EXPECT_EQ(live.RecordCount(), 1);
  live.Close();

  TTesselQuery grouped;
  grouped.SetRequestLive(true);
  grouped.SetSQLText("select smetka, sum(nach_d) s from TB group by smetka");
  grouped.Open();
  EXPECT_TRUE(grouped.ReadOnly());

  TTesselQuery snapshot;
  snapshot.SetSQLText("select * from TB");
  snapshot.Open();
  EXPECT_TRUE(snapshot.ReadOnly());
}

// Regression: a column selected twice (or an alias repeated) raised
// "Duplicate field name" when the query opened.
TEST_F(TesselQueryTest, AColumnSelectedTwiceHasAFieldOfItsOwn) {
  MakeDbf();
  for (const bool live : {false, true}) {
    TTesselQuery query;
    query.SetRequestLive(live);
    query.SetSQLText("select shif, shif, pgroup as shif from dbf where ob_pvalue = 7");
    query.Open();
    ASSERT_EQ(query.Fields().Count(), 3);
    EXPECT_EQ(query.Fields()[0].FieldName(), "shif");
    EXPECT_EQ(query.Fields()[1].FieldName(), "shif_1");
    EXPECT_EQ(query.Fields()[2].FieldName(), "shif_2");
    EXPECT_EQ(query.FieldByName("shif").AsString(), "102");
    EXPECT_EQ(query.FieldByName("shif_1").AsString(), "102");
    EXPECT_EQ(query.FieldByName("shif_2").AsString(), "1");
  }
}

// Result columns hold the bytes of their values as they stand: a BLOB
// literal keeps a trailing zero byte, a read or joined memo gains no
// terminator, a wide memo stays UTF-16.
TEST_F(TesselQueryTest, BlobAndMemoResultColumnsHoldTheirExactBytes) {
  TTesselQuery change;
  change.SetSQLText("create table memory blob_bytes (id integer, m memo, w widememo, b blob)");
  change.ExecSQL();
  change.SetSQLText("insert into memory blob_bytes values (1, 'abc', 'wx', toblob('QUJDAA==', mime64))");
  change.ExecSQL();
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"m", "abc"},
      {"m || 'x'", "abcx"},
      {"'q' || m", "qabc"},
      {"m || m", "abcabc"},
      {"upper(m)", "ABC"},
      {"length(m)", "3"},
      {"substring(m, 2, 1)", "b"},
      {"w", "w\0x\0"s},
      {"w || 'k'", "w\0x\0k\0"s},
      {"w || m", "w\0x\0a\0b\0c\0"s},
      {"length(w)", "2"},
      {"substring(w from 2)", "x\0"s},
      {"b", "ABC\0"s},
      {"toblob('QUJD', mime64)", "ABC"},
      {"toblob('AAA=', mime64)", "\0\0"s},
  };
  for (const auto& [expression, bytes] : cases) {
    TTesselQuery query;
    query.SetSQLText("select " + expression + " as r from memory blob_bytes");
    query.Open();
    EXPECT_EQ(Column(query, "r"), std::vector<std::string>{bytes}) << expression;
  }
  change.SetSQLText("drop table memory blob_bytes");
  change.ExecSQL();
}

// A date parameter whose day number does not fit the engine's 32 bits was
// clamped to the last day and compared as that date; it is refused.
TEST_F(TesselQueryTest, ADateParameterBeyondTheEnginesDaysIsRefused) {
  MakeDbf();
  TTesselQuery query;
  query.SetSQLText("select shif from dbf where ob_pvalue = 7 and :d is not null");
  query.ParamByName("d").SetAsDateTime(45000.5);
  query.Open();
  EXPECT_EQ(Column(query, "shif"), std::vector<std::string>{"102"});
  query.Close();
  for (const double beyond : {1e300, -1e300, 2147483647.0}) {
    query.ParamByName("d").SetAsDateTime(beyond);
    EXPECT_EQ(NativeError([&] { query.Open(); }), 20932) << beyond;
    EXPECT_FALSE(query.Active());
  }
}

// The text is cut into lines as the class library's string list cuts it,
// but a line break inside a quoted literal or name is part of the value and
// must come back as it was written, not as CR LF.
TEST_F(TesselQueryTest, LineBreaksInsideQuotesStayAsWritten) {
  using namespace std::string_literals;
  struct TCase {
    std::string text;
    std::vector<std::string> lines;
    std::string value;  // what "v" reads, when the text is a SELECT
  };
  const TCase cases[] = {
      {"select 'a\rb' as v from dbf", {"select 'a\rb' as v from dbf"}, "a\rb"},
      {"select 'a\nb' as v from dbf", {"select 'a\nb' as v from dbf"}, "a\nb"},
      {"select 'a\r\nb' as v from dbf", {"select 'a\r\nb' as v from dbf"}, "a\r\nb"},
      {"select 'it''s\r' as v\rfrom dbf", {"select 'it''s\r' as v", "from dbf"}, "it's\r"},
      {"-- it's\nselect 'x' as v\r\nfrom dbf\r\n", {"-- it's", "select 'x' as v", "from dbf"}, "x"},
      {"/* ' */ select 'y' as v\nfrom dbf", {"/* ' */ select 'y' as v", "from dbf"}, "y"},
      {"select\r\n\r\n'z' as v from dbf", {"select", "", "'z' as v from dbf"}, "z"},
      {"", {}, ""},
      {"\r\n", {""}, ""},
  };
  MakeDbf();
  for (const TCase& c : cases) {
    TTesselQuery query;
    query.SetSQLText(c.text);
    EXPECT_EQ(query.SQL(), c.lines) << c.text;
    if (c.value.empty()) continue;
    query.Open();
    query.First();
    EXPECT_EQ(query.FieldByName("v").AsString(), c.value) << c.text;
  }
}

// A text equal to the one held leaves an open query open; any other
// closes it, whether it comes as one line or as lines.
TEST_F(TesselQueryTest, OnlyAChangedTextClosesTheQuery) {
  struct TCase {
    std::string text;
    bool stays_open;
    std::string joined;  // SQLText afterwards
  };
  const std::string held = "select shif from dbf";
  const TCase cases[] = {
      {held, true, held + "\r\n"},
      {held + "\r\n", true, held + "\r\n"},
      {held + " ", false, held + " \r\n"},
      {"select shif from db", false, "select shif from db\r\n"},
      {"select SHIF from dbf", false, "select SHIF from dbf\r\n"},
      {"select shif\nfrom dbf", false, "select shif\r\nfrom dbf\r\n"},
      {"", false, ""},
  };
  MakeDbf();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TTesselQuery query;
    query.SetSQLText(held);
    query.Open();
    query.SetSQLText(c.text);
    EXPECT_EQ(query.Active(), c.stays_open);
    EXPECT_EQ(query.SQLText(), c.joined);
    if (!c.stays_open) continue;
    EXPECT_EQ(Column(query, "shif"), (std::vector<std::string>{"101", "101", "101", "102"}));
  }
}

// The SQL-text fuzzer's input "@@\ntB\ni 5\t5\ta\rb\nx\n": a text with a
// lone CR, written to the table's script and read back, came back with CR
// LF, because the script's literal was cut into lines at its CR.
TEST_F(TesselQueryTest, TheFuzzedLoneCarriageReturnSurvivesTheTablesScript) {
  TTesselQuery change;
  change.SetSQLText("create table B (AID integer, N integer, NAME varchar(10), primary key PK_B (AID, N))");
  change.ExecSQL();
  TTesselTable& table = NewTable("B");
  table.Open();
  table.AppendRecord({std::int32_t{5}, std::int32_t{5}, "a\rb"});
  std::string script;
  table.Cursor()->ExportToSQL(true, true, script, false, true, true, true, true);
  table.Close();
  for (const TSqlPiece& piece : SplitStatements(script)) {
    TTesselQuery statement;
    statement.SetSQLText(piece.text);
    statement.ExecSQL();
  }
  table.Open();
  ASSERT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "a\rb");
  table.Close();
}

// LASTAUTOINC of orders.id, read by a query of its own.
std::int64_t LastOrderId() {
  TTesselQuery query;
  query.SetSQLText("select lastautoinc(orders, id) as last_id from orders");
  query.Open();
  return query.FieldByName("last_id").AsLargeInt();
}

// Each query runs its statements in sessions of its own, and LASTAUTOINC
// after an INSERT of another query raised 30012 "No SequenceLastValue in
// session": the values an INSERT draws belong to the session the query
// works in.
TEST_F(TesselQueryTest, LastAutoincReadsTheValueAnInsertDrew) {
  TTesselQuery change;
  change.SetSQLText("create table orders (id autoinc, v integer)");
  change.ExecSQL();
  for (std::int64_t expected = 1; expected <= 3; ++expected) {
    change.SetSQLText("insert into orders (v) values (" + std::to_string(expected * 10) + ")");
    change.ExecSQL();
    EXPECT_EQ(LastOrderId(), expected);
  }
  change.SetSQLText("drop table orders");
  change.ExecSQL();
}

// A prepared INSERT run row by row through a database component keeps
// the values it draws in that component's session on every run, not only
// the first; once the component is closed, the runs go on without it.
TEST_F(TesselQueryTest, APreparedInsertKeepsItsDrawnValuesInTheCallersSessionOnEveryRun) {
  TTesselQuery change;
  change.SetSQLText("create table orders (id autoinc, v integer)");
  change.ExecSQL();
  TTesselSession& session = TTesselEngine::Get().DefaultSession();
  TTesselDatabase* database = session.OpenDatabase("MEMORY");
  ASSERT_NE(database, nullptr);
  TTesselQuery insert;
  insert.SetSQLText("insert into orders (v) values (:v)");
  insert.Prepare();
  for (std::int64_t expected = 1; expected <= 3; ++expected) {
    insert.ParamByName("v").SetAsInteger(static_cast<std::int32_t>(expected * 10));
    insert.ExecSQL();
    EXPECT_EQ(LastOrderId(), expected);
  }
  session.CloseDatabase(*database);
  for (std::int64_t expected = 4; expected <= 5; ++expected) {
    insert.ParamByName("v").SetAsInteger(static_cast<std::int32_t>(expected * 10));
    insert.ExecSQL();
    EXPECT_EQ(LastOrderId(), expected);
  }
  insert.Close();
  TTesselQuery count;
  count.SetSQLText("select count(*) as n, sum(v) as s from orders");
  count.Open();
  EXPECT_EQ(count.FieldByName("n").AsLargeInt(), 5);
  EXPECT_EQ(count.FieldByName("s").AsLargeInt(), 150);
  count.Close();
  change.SetSQLText("drop table orders");
  change.ExecSQL();
}

// CREATE TABLE took VARCHAR(8193), and then no data set could read the
// table ("Invalid field size"). The longest column a field can hold is
// made and read; a longer one is refused at CREATE.
TEST_F(TesselQueryTest, ColumnsLongerThanAFieldCanHoldAreRefusedAtCreate) {
  const struct {
    const char* column;
    std::int32_t code;  // 0: made and read back
  } cases[] = {
      {"varchar(8192)", 0},     {"varchar(8193)", 30963}, {"char(100000)", 30963},
      {"widevarchar(8193)", 30963}, {"varbytes(65535)", 0}, {"bytes(65536)", 30963},
  };
  for (const auto& c : cases) {
    TTesselQuery create;
    create.SetSQLText(std::string("create table wide_column (v ") + c.column + ")");
    EXPECT_EQ(NativeError([&] { create.ExecSQL(); }), c.code) << c.column;
    if (c.code != 0) continue;
    TTesselQuery read;
    read.SetSQLText("select * from wide_column");
    EXPECT_NO_THROW(read.Open()) << c.column;
    read.Close();
    create.SetSQLText("drop table wide_column");
    create.ExecSQL();
  }
}

// MINVALUE 1.5 was read as a whole number and refused ("Cannot cast").
TEST_F(TesselQueryTest, CheckBoundsKeepTheirFraction) {
  TTesselQuery change;
  change.SetSQLText("create table bounded (a double minvalue 1.5 maxvalue 2.5)");
  change.ExecSQL();
  for (const auto& [value, refused] : std::vector<std::pair<const char*, bool>>{
           {"1.4", true}, {"1.5", false}, {"2.5", false}, {"2.6", true}}) {
    change.SetSQLText(std::string("insert into bounded values (") + value + ")");
    bool raised = false;
    try {
      change.ExecSQL();
    } catch (const std::exception&) {
      raised = true;
    }
    EXPECT_EQ(raised, refused) << value;
  }
  TTesselQuery read;
  read.SetSQLText("select count(*) as n from bounded");
  read.Open();
  EXPECT_EQ(read.FieldByName("n").AsLargeInt(), 2);
  read.Close();
  change.SetSQLText("drop table bounded");
  change.ExecSQL();
}

// A result that only its query reads is a table the "TEMP" database does
// not list: opening it adds no table there and closing it leaves none, and
// it serves every read a listed one did (one row, none, a memo, nulls,
// every column type, an order, DISTINCT, a union, a sub-query in FROM),
// read twice alike, with bookmarks and Locate.
TEST_F(TesselQueryTest, ResultsOfOneReaderAreTablesTheTempDatabaseDoesNotList) {
  TTesselQuery change;
  change.SetSQLText("create table memory shapes (id integer, t varchar(10), m memo, f float, d date, "
                    "b boolean, s smallint, l largeint)");
  change.ExecSQL();
  for (const char* values : {"(1, 'one', 'memo one', 1.5, '01.02.2003', true, 3, 10000000000)",
                             "(2, 'two', 'memo two', -2.25, '31.12.1999', false, -4, -1)",
                             "(3, null, null, null, null, null, null, null)"}) {
    change.SetSQLText(std::string("insert into memory shapes values ") + values);
    change.ExecSQL();
  }
  const auto rows = [](TTesselQuery& query) {
    std::vector<std::string> read;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int field = 0; field < query.Fields().Count(); ++field) {
        const TField& value = query.Fields()[field];
        row += (field > 0 ? "|" : "") + (value.IsNull() ? std::string("NULL") : value.AsString());
      }
      read.push_back(row);
    }
    return read;
  };
  const TTesselDatabaseData& temp = TTesselEngine::Get().TemporaryDatabaseData();
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"select t from shapes where id = 2", {"two"}},
      {"select t from shapes where id = 9", {}},
      {"select id, m from shapes where id <> 2", {"1|memo one", "3|NULL"}},
      {"select id, f, s, l from shapes where id >= 2", {"2|-2,25|-4|-1", "3|NULL|NULL|NULL"}},
      {"select id, t, m, f, d, b, s, l from shapes where id = 3", {"3|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}},
      {"select id, l from shapes where b = true", {"1|10000000000"}},
      {"select t from shapes where id < 3 order by t desc", {"two", "one"}},
      {"select distinct s + 0 as v from shapes where id < 3 order by v", {"-4", "3"}},
      {"select id from shapes where id = 1 union select id + 10 from shapes where id = 2", {"1", "12"}},
      {"select q.t from (select t, id from shapes where id > 1) q where q.id = 2", {"two"}},
  };
  for (const auto& [text, expected] : cases) {
    const std::int32_t listed = temp.TableCount();
    TTesselQuery query;
    query.SetSQLText(text);
    query.Open();
    EXPECT_EQ(temp.TableCount(), listed) << text;
    EXPECT_EQ(rows(query), expected) << text;
    EXPECT_EQ(rows(query), expected) << text;
    EXPECT_EQ(query.RecordCount(), static_cast<int>(expected.size())) << text;
    if (!expected.empty()) {
      query.Last();
      const TBookmark last = query.GetBookmark();
      query.First();
      query.GotoBookmark(last);
      EXPECT_EQ(query.RecNo(), static_cast<int>(expected.size())) << text;
      const std::string first_value = query.Fields()[0].AsString();
      query.Last();
      EXPECT_TRUE(query.Locate(query.Fields()[0].FieldName(), TVariant(first_value), {})) << text;
    }
    query.Close();
    EXPECT_EQ(temp.TableCount(), listed) << text;
  }
  change.SetSQLText("drop table memory shapes");
  change.ExecSQL();
}

// A result read while its source changes keeps the rows it was made with,
// refuses editing, and its memo is read through a stream like any BLOB.
TEST_F(TesselQueryTest, AnUnlistedResultKeepsItsRowsWhileTheTableChanges) {
  TTesselQuery change;
  change.SetSQLText("create table memory kept (id integer, m memo)");
  change.ExecSQL();
  change.SetSQLText("insert into memory kept values (1, 'first memo')");
  change.ExecSQL();
  TTesselQuery query;
  query.SetSQLText("select id, m from kept where id = 1");
  query.Open();
  change.SetSQLText("update memory kept set m = 'changed', id = 2");
  change.ExecSQL();
  change.SetSQLText("insert into memory kept values (1, 'second')");
  change.ExecSQL();
  query.Refresh();
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName("id").AsInteger(), 1);
  std::unique_ptr<TStream> stream = query.CreateBlobStream(query.FieldByName("m"), TBlobStreamMode::bmRead);
  std::string memo(static_cast<std::size_t>(stream->Size()), '\0');
  stream->Read(memo.data(), static_cast<std::int64_t>(memo.size()));
  EXPECT_EQ(memo, "first memo");
  stream.reset();
  EXPECT_THROW(query.Edit(), std::exception);
  query.Close();
  change.SetSQLText("drop table memory kept");
  change.ExecSQL();
}

}  // namespace
