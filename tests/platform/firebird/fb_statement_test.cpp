/*
 * Runs SQL statements against a real Firebird test database and checks what comes back:
 * parameters, column descriptions, typed values, NULLs, text encoding and error details. The
 * fixture creates one table with a column for each type under test and starts a transaction, and
 * the statements in a test share it through Tr(). A test usually writes with one statement and
 * reads back with a second, so a value passes through the server both ways. The call order is
 * SetSQL, then parameter values, then ExecQuery, which already stands on the first row; Next moves
 * on from there.
 */
#include "platform/firebird/fb_statement.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/firebird/fb_error.h"
#include "tests/platform/support/fb_test_database.h"

namespace {

class FbStatementTest : public ::testing::Test {
 protected:
  // The table is created before StartTransaction, because starting a transaction that is already
  // active raises an error. Each test therefore begins with an empty table t and an active
  // transaction.
  void SetUp() override {
    db_.Execute({"create table t (id integer not null primary key, s smallint, b bigint, "
                 "n numeric(18,2), d4 decimal(9,4), f float, dp double precision, dt date, "
                 "tm time, ts timestamp, c char(5), v varchar(20), mt blob sub_type text, "
                 "mb blob sub_type 0)"});
    db_.Transaction().StartTransaction();
  }

  TFbTransaction& Tr() { return db_.Transaction(); }

  // Statements are locals of the test bodies, so they are destroyed before this member and the
  // transaction it hands out.
  TFbTestDatabase db_;
};

// ExecQuery fetches the first row itself, so Eof is known without calling Next. With no current
// row, Field raises instead of returning an empty value.
TEST_F(FbStatementTest, SelectOnEmptyTableIsAtEofAtOnce) {
  TFbStatement query(Tr());
  query.SetSQL("select id from t");
  query.ExecQuery();
  EXPECT_TRUE(query.Eof());
  EXPECT_FALSE(query.Next());
  EXPECT_THROW(query.Field(0), EFbError);
}

TEST_F(FbStatementTest, RepeatedParameterTakesOneValue) {
  TFbStatement insert(Tr());
  // The three uses differ in case but share one value. With 7 set once, the row becomes id 7, s =
  // 7 + 1 = 8 and b = 7 * 10 = 70.
  insert.SetSQL("insert into t (id, s, b) values (:id, :id + 1, :ID * 10)");
  ASSERT_EQ(insert.ParamNames(), std::vector<std::string>{"ID"});
  insert.ParamByName("Id").SetInteger(7);
  insert.ExecQuery();
  EXPECT_EQ(insert.RowsAffected(), 1);

  TFbStatement query(Tr());
  // Only the last :id before the line comment is a parameter. The quoted ':id' has to come back as
  // plain text in column Q, and the names inside both comments must not be listed.
  query.SetSQL("select id, s, b, ':id' as q from t /* :no */ where id = :id -- :none");
  ASSERT_EQ(query.ParamNames(), std::vector<std::string>{"ID"});
  query.ParamByName("id").SetInteger(7);
  query.ExecQuery();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldByName("S").AsInteger(), 8);
  EXPECT_EQ(query.FieldByName("b").AsInt64(), 70);
  EXPECT_EQ(query.FieldByName("Q").AsString(), ":id");
  EXPECT_FALSE(query.Next());
  EXPECT_TRUE(query.Eof());
}

TEST_F(FbStatementTest, UnknownParameterOrColumnRaises) {
  TFbStatement query(Tr());
  query.SetSQL("select id from t where id = :id");
  // ParamByName raises for an unknown name, while FindParam reports the same case with a null
  // pointer.
  EXPECT_THROW(query.ParamByName("other"), EFbError);
  EXPECT_EQ(query.FindParam("other"), nullptr);
  // The parameter was never set, so it is NULL and the comparison matches no row. Column names can
  // still be looked up, since they belong to the statement and not to a row.
  query.ExecQuery();
  EXPECT_EQ(query.FieldIndex("nope"), -1);
  EXPECT_THROW(query.FieldByName("nope"), EFbError);
  // A bare "?" is a parameter the statement cannot name.
  query.SetSQL("select cast(? as integer) from rdb$database");
  // The server counts one parameter where the text gave no names, and the mismatch has to surface
  // at ExecQuery rather than run with an unbound value.
  try {
    query.ExecQuery();
    FAIL();
  } catch (const EFbError& e) {
    EXPECT_STREQ(e.what(), "The statement has 1 parameters but names 0");
  }
}

TEST_F(FbStatementTest, EveryTypeRoundTripsExactly) {
  TFbStatement insert(Tr());
  insert.SetSQL("insert into t (id, s, b, n, d4, f, dp, dt, tm, ts, c, v, mt, mb) values "
                "(:id, :s, :b, :n, :d4, :f, :dp, :dt, :tm, :ts, :c, :v, :mt, :mb)");
  // The length is passed explicitly because the data starts with a zero byte; built from the
  // pointer alone, the string would be empty.
  const std::string binary("\x00\x01\xff\x80 end", 8);
  // 70000 bytes do not fit a 16-bit length, whose maximum is 65535, so the blob cannot be written
  // or read as a single segment.
  const std::string long_text(70000, 'x');
  insert.ParamByName("id").SetInteger(1);
  insert.ParamByName("s").SetInteger(-32768);
  insert.ParamByName("b").SetInteger(INT64_C(9223372036854775807));
  insert.ParamByName("n").SetScaled(INT64_C(1234567890123456), 2);  // 12345678901234.56
  // An unscaled integer plus a count of decimals: -12345 with scale 4 is -1.2345. No floating
  // point is involved, so the digits stay exact.
  insert.ParamByName("d4").SetScaled(-12345, 4);
  // 1.5 has an exact binary form, so it survives the single precision column and can be compared
  // with EXPECT_EQ below.
  insert.ParamByName("f").SetDouble(1.5);
  insert.ParamByName("dp").SetDouble(0.1);
  insert.ParamByName("dt").SetDate(45292);                   // 2024-01-01
  insert.ParamByName("tm").SetTime(0.5 + 1.0 / 86400);       // 12:00:01
  insert.ParamByName("ts").SetDateTime(45292.75);            // 2024-01-01 18:00
  insert.ParamByName("c").SetString("ab");
  insert.ParamByName("v").SetString("text");
  insert.ParamByName("mt").SetString(long_text);
  insert.ParamByName("mb").SetBinary(binary);
  insert.ExecQuery();

  TFbStatement query(Tr());
  query.SetSQL("select * from t");
  query.ExecQuery();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldByName("s").AsInteger(), -32768);
  EXPECT_EQ(query.FieldByName("b").AsInt64(), INT64_C(9223372036854775807));
  // The numeric is read back as an integer with a scale, not as a double, which is what keeps all
  // 16 digits.
  const TFbValue& n = query.FieldByName("n");
  EXPECT_EQ(n.Kind(), TFbValueKind::kInteger);
  EXPECT_EQ(n.Unscaled(), INT64_C(1234567890123456));
  EXPECT_EQ(n.Scale(), 2);
  EXPECT_EQ(query.FieldByName("d4").Unscaled(), -12345);
  EXPECT_EQ(query.FieldByName("d4").Scale(), 4);
  EXPECT_DOUBLE_EQ(query.FieldByName("d4").AsDouble(), -1.2345);
  EXPECT_EQ(query.FieldByName("f").AsDouble(), 1.5);
  EXPECT_EQ(query.FieldByName("dp").AsDouble(), 0.1);
  EXPECT_EQ(query.FieldByName("dt").Kind(), TFbValueKind::kDate);
  EXPECT_EQ(query.FieldByName("dt").AsDateTime(), 45292);
  EXPECT_EQ(query.FieldByName("tm").Kind(), TFbValueKind::kTime);
  // A second is not an exact fraction of a day in binary, hence the tolerance. 1e-9 of a day is
  // about 86 microseconds, less than the server's time step of 100 microseconds, so an error of
  // one step would still fail.
  EXPECT_NEAR(query.FieldByName("tm").AsDateTime(), 0.5 + 1.0 / 86400, 1e-9);
  EXPECT_EQ(query.FieldByName("ts").AsDateTime(), 45292.75);
  // A char(5) column pads with blanks, and the value is returned untrimmed: "ab" plus three
  // spaces.
  EXPECT_EQ(query.FieldByName("c").AsString(), "ab   ");
  EXPECT_EQ(query.FieldByName("v").AsString(), "text");
  EXPECT_EQ(query.FieldByName("mt").Kind(), TFbValueKind::kText);
  EXPECT_EQ(query.FieldByName("mt").AsString(), long_text);
  EXPECT_EQ(query.FieldByName("mb").Kind(), TFbValueKind::kBinary);
  EXPECT_EQ(query.FieldByName("mb").AsString(), binary);
}

TEST_F(FbStatementTest, ColumnsDescribeTypesAndSizes) {
  TFbStatement query(Tr());
  query.SetSQL("select id, s, b, n, d4, f, dp, dt, tm, ts, c, v, mt, mb, id + 1 as e from t");
  // Prepare alone is enough to describe the columns; nothing is executed, and the table holds no
  // rows.
  query.Prepare();
  struct Expected {
    const char* name;
    TFbColumnType type;
    int scale;
    int size;
  };
  // The entries follow the order of the select list, since the loop compares by index. Size is the
  // declared length for char and varchar and 0 for the rest. The expression id + 1 is a bigint
  // because the server widens the sum of two integers.
  const Expected expected[] = {
      {"ID", TFbColumnType::kInteger, 0, 0},     {"S", TFbColumnType::kSmallint, 0, 0},
      {"B", TFbColumnType::kBigint, 0, 0},       {"N", TFbColumnType::kNumeric, 2, 0},
      {"D4", TFbColumnType::kNumeric, 4, 0},     {"F", TFbColumnType::kFloat, 0, 0},
      {"DP", TFbColumnType::kDouble, 0, 0},      {"DT", TFbColumnType::kDate, 0, 0},
      {"TM", TFbColumnType::kTime, 0, 0},        {"TS", TFbColumnType::kTimeStamp, 0, 0},
      {"C", TFbColumnType::kChar, 0, 5},         {"V", TFbColumnType::kVarchar, 0, 20},
      {"MT", TFbColumnType::kTextBlob, 0, 0},    {"MB", TFbColumnType::kBinaryBlob, 0, 0},
      {"E", TFbColumnType::kBigint, 0, 0},
  };
  // A fatal check, because the loop below uses FieldCount as its bound and would read past the
  // array if it were larger.
  ASSERT_EQ(query.FieldCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < query.FieldCount(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(query.Column(i).name, expected[i].name);
    EXPECT_EQ(query.Column(i).type, expected[i].type);
    EXPECT_EQ(query.Column(i).scale, expected[i].scale);
    EXPECT_EQ(query.Column(i).size, expected[i].size);
  }
  // Column 0 is the not null primary key and column 1 a plain column. Column 14 is the expression,
  // which belongs to no table and so has an empty relation name.
  EXPECT_FALSE(query.Column(0).nullable);
  EXPECT_TRUE(query.Column(1).nullable);
  EXPECT_EQ(query.Column(1).relation, "T");
  EXPECT_EQ(query.Column(14).relation, "");
}

TEST_F(FbStatementTest, NullsRoundTripInEveryType) {
  TFbStatement insert(Tr());
  // The id is a literal because its column refuses NULL; every other column gets a parameter that
  // is left unset.
  insert.SetSQL("insert into t (id, s, b, n, d4, f, dp, dt, tm, ts, c, v, mt, mb) values "
                "(1, :s, :b, :n, :d4, :f, :dp, :dt, :tm, :ts, :c, :v, :mt, :mb)");
  insert.ExecQuery();  // every parameter never set is NULL
  TFbStatement query(Tr());
  query.SetSQL("select s, b, n, d4, f, dp, dt, tm, ts, c, v, mt, mb from t");
  query.ExecQuery();
  ASSERT_FALSE(query.Eof());
  for (int i = 0; i < query.FieldCount(); ++i) {
    SCOPED_TRACE(query.Column(i).name);
    EXPECT_TRUE(query.Field(i).IsNull());
    // Reading a NULL does not raise: it gives an empty string or 0. Only IsNull tells it apart
    // from a real empty or zero value.
    EXPECT_EQ(query.Field(i).AsString(), "");
    EXPECT_EQ(query.Field(i).AsInt64(), 0);
  }
}

TEST_F(FbStatementTest, TextIsConvertedByTheServerToTheParameterType) {
  TFbStatement insert(Tr());
  insert.SetSQL("insert into t (id, n, dt, v) values (:id, :n, :dt, :v)");
  insert.ParamByName("id").SetString("3");
  insert.ParamByName("n").SetString("12345678901234.56");
  // Dots make the server read the text as day, month, year. The date is 59 days after 2024-01-01,
  // so 45292 + 59 = 45351.
  insert.ParamByName("dt").SetString("29.02.2024");
  // The conversion is also checked in the other direction: -1005 with scale 2 goes into a varchar
  // column and arrives as "-10.05".
  insert.ParamByName("v").SetScaled(-1005, 2);
  insert.ExecQuery();
  TFbStatement query(Tr());
  query.SetSQL("select id, n, dt, v from t");
  query.ExecQuery();
  EXPECT_EQ(query.Field(0).AsInteger(), 3);
  EXPECT_EQ(query.Field(1).Unscaled(), INT64_C(1234567890123456));
  EXPECT_EQ(query.Field(2).AsDateTime(), 45351);  // 2024-02-29
  EXPECT_EQ(query.Field(3).AsString(), "-10.05");
}

TEST_F(FbStatementTest, CyrillicWin1251TextRoundTripsUnchanged) {
  // "Профил Ёё №" and all 128 upper bytes that WIN1251 defines.
  std::string all_upper;
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would never
  // end.
  for (int c = 0x80; c <= 0xFF; ++c) {
    if (c != 0x98) all_upper.push_back(static_cast<char>(c));  // 0x98 is unassigned
  }
  const std::string words = "\xcf\xf0\xee\xf4\xe8\xeb \xa8\xb8 \xb9";
  db_.Execute({"create table names (id integer, v varchar(200), m blob sub_type text)"});
  TFbStatement insert(Tr());
  // One value of :v feeds both a varchar and a text blob, so the two storage paths are tested with
  // identical bytes.
  insert.SetSQL("insert into names (id, v, m) values (:id, :v, :v)");
  insert.ParamByName("id").SetInteger(1);
  insert.ParamByName("v").SetString(words);
  insert.ExecQuery();
  insert.ParamByName("id").SetInteger(2);
  insert.ParamByName("v").SetString(all_upper);
  insert.ExecQuery();

  TFbStatement query(Tr());
  query.SetSQL("select v, m, upper(v) as u from names where v = :v");
  query.ParamByName("v").SetString(words);
  query.ExecQuery();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.Field(0).AsString(), words);
  EXPECT_EQ(query.Field(1).AsString(), words);
  // The server knows the text as WIN1251: upper() maps Cyrillic letters.
  EXPECT_EQ(query.Field(2).AsString(), "\xcf\xd0\xce\xd4\xc8\xcb \xa8\xa8 \xb9");
  // The same statement is run again with a new value while its previous cursor has not been closed
  // explicitly; the results must come from the new value.
  query.ParamByName("v").SetString(all_upper);
  query.ExecQuery();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.Field(0).AsString(), all_upper);
  EXPECT_EQ(query.Field(1).AsString(), all_upper);
}

TEST_F(FbStatementTest, ServerErrorsCarryTheInterpretedText) {
  TFbStatement insert(Tr());
  insert.SetSQL("insert into t (id) values (:id)");
  insert.ParamByName("id").SetInteger(1);
  insert.ExecQuery();
  // The parameter keeps its value after the first run, so executing again inserts id 1 a second
  // time and breaks the primary key.
  try {
    insert.ExecQuery();
    FAIL() << "duplicate key accepted";
  } catch (const EFbError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("violation of PRIMARY or UNIQUE KEY constraint"), std::string::npos) << text;
    EXPECT_NE(text.find("\nProblematic key value is (\"ID\" = 1)"), std::string::npos) << text;
    EXPECT_EQ(e.SQLCode(), -803);
    EXPECT_EQ(e.IBErrorCode(), 335544665);  // isc_unique_key_violation
  }
  TFbStatement bad(Tr());
  bad.SetSQL("selec 1 from rdb$database");
  try {
    bad.ExecQuery();
    FAIL() << "syntax error accepted";
  } catch (const EFbError& e) {
    const std::string text = e.what();
    // rfind with position 0 matches only at the start of the text, so this is a prefix check. It
    // also fixes the line breaks between the parts of the message.
    EXPECT_EQ(text.rfind("Dynamic SQL Error\nSQL error code = -104\nToken unknown", 0), 0u) << text;
    EXPECT_EQ(e.SQLCode(), -104);
  }
  // The statement can take a good text afterwards.
  bad.SetSQL("select 1 from rdb$database");
  // This runs in the same transaction as the two failures above, so a failed statement must not
  // end the transaction.
  bad.ExecQuery();
  EXPECT_EQ(bad.Field(0).AsInteger(), 1);
}

// The codes of the status vector in their order, each with its arguments:
// texts as the server gave them, numbers in decimal.
std::vector<TFbStatusCode> CodesOf(TFbTransaction& tr, const char* sql) {
  TFbStatement statement(tr);
  statement.SetSQL(sql);
  try {
    statement.ExecQuery();
  } catch (const EFbError& e) {
    // IBErrorCode has to equal the first code of the list, or 0 when the list is empty.
    EXPECT_EQ(e.IBErrorCode(), e.Codes().empty() ? 0 : e.Codes().front().code);
    return e.Codes();
  }
  // FAIL() returns without a value and cannot be used in a function that returns one. The empty
  // list returned next then fails the caller's size check as well.
  ADD_FAILURE() << "accepted";
  return {};
}

TEST_F(FbStatementTest, ServerErrorsKeepEveryCodeWithItsOwnArguments) {
  db_.Execute({"create table p (id integer not null constraint pk_p primary key)",
               "create table c (id integer, p_id integer constraint fk_c_p references p (id))",
               "insert into p values (1)", "insert into c values (1, 1)"});
  constexpr std::int64_t kKeyValue = 335545072;  // Problematic key value is @1
  struct Case {
    const char* sql;
    std::vector<TFbStatusCode> codes;
  };
  // Table p holds id 1 and table c one row pointing to it. Inserting p_id 9 finds no parent, and
  // deleting id 1 finds a child still there. Each statement fails and changes nothing, so the
  // cases do not affect each other.
  const Case cases[] = {
      {"insert into c values (2, 9)",
       {{kFbForeignKey, {"FK_C_P", "C"}}, {kFbForeignKeyTargetMissing, {}}, {kKeyValue, {"(\"P_ID\" = 9)"}}}},
      {"delete from p",
       {{kFbForeignKey, {"FK_C_P", "C"}}, {kFbForeignKeyReferencesPresent, {}}, {kKeyValue, {"(\"ID\" = 1)"}}}},
      {"insert into p values (1)", {{kFbUniqueKey, {"PK_P", "P"}}, {kKeyValue, {"(\"ID\" = 1)"}}}},
      {"insert into p values (null)", {{kFbNotValid, {"\"P\".\"ID\"", "*** null ***"}}}},
      // Dynamic SQL Error / SQL error code = -104 / Token unknown - line 1,
      // column 1 / selec: numbers among the arguments.
      {"selec 1 from rdb$database",
       {{335544569, {}}, {335544436, {"-104"}}, {335544634, {"1", "1"}}, {335544382, {"selec"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<TFbStatusCode> codes = CodesOf(Tr(), c.sql);
    // Fatal, so that the loop never indexes beyond the shorter list.
    ASSERT_EQ(codes.size(), c.codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      EXPECT_EQ(codes[i].code, c.codes[i].code) << i;
      EXPECT_EQ(codes[i].args, c.codes[i].args) << i;
    }
  }
}

TEST_F(FbStatementTest, TextTooLongForTheColumnIsRefusedByTheServer) {
  TFbStatement insert(Tr());
  insert.SetSQL("insert into t (id, v) values (1, :v)");
  // One character more than the varchar(20) column accepts.
  insert.ParamByName("v").SetString(std::string(21, 'a'));
  try {
    insert.ExecQuery();
    FAIL() << "truncation accepted";
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("string right truncation"), std::string::npos) << e.what();
  }
  // 40000 bytes is beyond the 32765 that a Firebird varchar can hold at all, so this value cannot
  // even be passed as one. Only the error is checked, not its text.
  insert.ParamByName("v").SetString(std::string(40000, 'a'));
  EXPECT_THROW(insert.ExecQuery(), EFbError);
}

TEST_F(FbStatementTest, StatementNeedsAnActiveTransaction) {
  // Ends the transaction begun in SetUp. SetSQL below still succeeds without one; the error is
  // raised by ExecQuery.
  Tr().Commit();
  TFbStatement query(Tr());
  query.SetSQL("select 1 from rdb$database");
  try {
    query.ExecQuery();
    FAIL();
  } catch (const EFbError& e) {
    EXPECT_STREQ(e.what(), "Transaction is not active");
  }
}

TEST_F(FbStatementTest, RawModeSendsProcedureBodiesUnchanged) {
  TFbStatement ddl(Tr());
  // Must come before SetSQL. In the procedure body :x is a variable of the procedure, and
  // replacing it with "?" would break the body.
  ddl.SetParamCheck(false);
  ddl.SetSQL("create procedure twice (x integer) returns (y integer) as begin y = :x * 2; end");
  EXPECT_TRUE(ddl.ParamNames().empty());
  ddl.ExecQuery();
  // New metadata takes effect at commit. The retaining form makes the procedure callable and
  // leaves the transaction active for the call.
  Tr().CommitRetaining();
  TFbStatement call(Tr());
  call.SetSQL("execute procedure twice(:x)");
  call.ParamByName("x").SetInteger(21);
  call.ExecQuery();
  EXPECT_EQ(call.StatementType(), TFbStatementType::kExecProcedure);
  // The output values of a procedure are presented as a single row, read like the row of a select.
  ASSERT_FALSE(call.Eof());
  EXPECT_EQ(call.FieldByName("Y").AsInteger(), 42);
}

TEST_F(FbStatementTest, SettingTheTextKeepsValuesOfNamesStillUsed) {
  TFbStatement query(Tr());
  query.SetSQL("select :a as a, :b as b from rdb$database");
  query.ParamByName("a").SetInteger(1);
  query.ParamByName("b").SetInteger(2);
  // Name b appears in both texts and keeps 2, a is gone, and c is new and so NULL. The casts give
  // the server a type for parameters that are not compared with a column.
  query.SetSQL("select cast(:b as integer) as b, cast(:c as integer) as c from rdb$database");
  query.ExecQuery();
  EXPECT_EQ(query.FieldByName("b").AsInteger(), 2);
  EXPECT_TRUE(query.FieldByName("c").IsNull());
}

TEST_F(FbStatementTest, FetchesManyRowsInOrder) {
  TFbStatement insert(Tr());
  insert.SetSQL("insert into t (id) values (:id)");
  for (int id = 1; id <= 500; ++id) {
    insert.ParamByName("id").SetInteger(id);
    insert.ExecQuery();
  }
  TFbStatement query(Tr());
  query.SetSQL("select id from t order by id");
  query.ExecQuery();
  int expected = 1;
  // The loop tests Eof before the first Next because ExecQuery has already fetched row 1; calling
  // Next first would skip it.
  for (; !query.Eof(); query.Next()) EXPECT_EQ(query.Field(0).AsInteger(), expected++);
  EXPECT_EQ(expected, 501);
  // For a select, the count is that of the rows fetched, so it reaches 500 only after the loop has
  // read to the end.
  EXPECT_EQ(query.RowsAffected(), 500);
}

}  // namespace
