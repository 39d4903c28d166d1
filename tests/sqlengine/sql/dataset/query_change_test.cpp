// The query component running the statements that change rows: the
// application's DELETE and UPDATE through ExecSQL with RowsAffected, and
// the database's record events naming the query as their sender.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/data/db_error.h"
#include "sqlengine/sql/dataset/query.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"

namespace {

class TesselQueryChangeTest : public TDataSetTest {
 protected:
  void SetUp() override {
    TDataSetTest::SetUp();
    TTesselTable& tb = NewTBTable();
    tb.Open();
    tb.AppendRecord({" 12345 ", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    tb.AppendRecord({"ab", 10.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    tb.AppendRecord({TVariant::Null(), 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    tb.Close();
  }
  std::int32_t Exec(const std::string& sql) {
    TTesselQuery query;
    query.SetSQLText(sql);
    query.ExecSQL();
    return query.RowsAffected();
  }
  std::vector<std::string> Accounts() {
    TTesselQuery query;
    query.SetSQLText("select smetka from TB");
    query.Open();
    std::vector<std::string> values;
    for (query.First(); !query.Eof(); query.Next()) {
      values.push_back(query.FieldByName("smetka").IsNull() ? "NULL" : query.FieldByName("smetka").AsString());
    }
    return values;
  }
};

TEST_F(TesselQueryChangeTest, ApplicationStatementsRunThroughExecSql) {
  EXPECT_EQ(Exec("update TB set smetka = SUBSTRING(trim(smetka),1,4)"), 3);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"1234", "ab", "NULL"}));
  EXPECT_EQ(Exec("delete from TB"), 3);
  EXPECT_TRUE(Accounts().empty());
}

TEST_F(TesselQueryChangeTest, RecordEventsNameTheQuery) {
  TTesselSession& session = TTesselEngine::Get().DefaultSession();
  TTesselDatabase* database = session.OpenDatabase("MEMORY");
  ASSERT_NE(database, nullptr);
  std::vector<std::string> seen;
  TTesselQuery query;
  database->BeforeUpdateRecord = [&](TTesselDataSet* sender, const std::string& table, TTesselArrayOfTTesselVariant&,
                                     TTesselArrayOfTTesselVariant& new_values, bool& abort) {
    EXPECT_EQ(sender, &query);
    seen.push_back("update " + table + " " + new_values[0].GetAsString());
    abort = new_values[0].GetAsString() == "stop";
  };
  database->AfterDeleteRecord = [&](TTesselDataSet* sender, const std::string&, TTesselArrayOfTTesselVariant& values) {
    EXPECT_EQ(sender, &query);
    seen.push_back("deleted " + (values[0].IsNull() ? std::string("NULL") : values[0].GetAsString()));
  };
  query.SetSQLText("update TB set smetka = 'x' where smetka = 'ab'");
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 1);
  // A blocked row takes back the whole statement.
  query.SetSQLText("update TB set smetka = 'stop' where nach_d = 1");
  EXPECT_THROW(query.ExecSQL(), EDatabaseError);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{" 12345 ", "x", "NULL"}));
  query.SetSQLText("delete from TB where nach_d = 1");
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"update TB x", "update TB stop", "deleted  12345 ", "deleted NULL"}));
  database->BeforeUpdateRecord = nullptr;
  database->AfterDeleteRecord = nullptr;
  session.CloseDatabase(*database);
}

// Regression: a DELETE that goes row by row (the database has delete
// handlers) reported a foreign key's refusal as a database error without a
// code; it is the foreign key's own error, and the row stays.
TEST_F(TesselQueryChangeTest, ARowByRowDeleteAForeignKeyRefusesRaisesTheKeysOwnError) {
  Exec("create table p (id integer, primary key pk_p (id))");
  Exec("create table c (id integer, pid integer, foreign key fk_c (pid) references p)");
  Exec("insert into p values (1)");
  Exec("insert into c values (10, 1)");
  TTesselSession& session = TTesselEngine::Get().DefaultSession();
  TTesselDatabase* database = session.OpenDatabase("MEMORY");
  ASSERT_NE(database, nullptr);
  int asked = 0;
  database->BeforeDeleteRecord = [&](TTesselDataSet*, const std::string&, TTesselArrayOfTTesselVariant&, bool&) {
    ++asked;
  };
  try {
    Exec("delete from p where id = 1");
    ADD_FAILURE() << "the delete was not refused";
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 11455);
    EXPECT_EQ(error.Args(), (std::vector<std::string>{"p", "fk_c", "c"}));
  }
  EXPECT_EQ(asked, 1);
  database->BeforeDeleteRecord = nullptr;
  session.CloseDatabase(*database);
  TTesselQuery rows;
  rows.SetSQLText("select count(*) n from p");
  rows.Open();
  EXPECT_EQ(rows.FieldByName("n").AsInteger(), 1);
}

// A prepared INSERT runs from its first parse and keeps its parameter list
// between runs: each run must still see only its own values, whatever
// kind they have now (an integer before must not make "ab2" a number).
TEST_F(TesselQueryChangeTest, APreparedInsertTakesEachRunsValues) {
  TTesselQuery query;
  query.SetSQLText("insert into TB (smetka, nach_d) values (:s, :n)");
  query.Prepare();
  TParam& account = query.ParamByName("s");
  TParam& amount = query.ParamByName("n");
  account.SetAsInteger(5);
  amount.SetAsFloat(1.5);
  query.ExecSQL();
  account.SetAsString("ab2");
  amount.SetAsInteger(2);
  query.ExecSQL();
  account.Clear();
  amount.SetAsFloat(3.25);
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 1);
  query.UnPrepare();
  EXPECT_EQ(Accounts(), (std::vector<std::string>{" 12345 ", "ab", "NULL", "5", "ab2", "NULL"}));
  TTesselQuery amounts;
  amounts.SetSQLText("select nach_d from TB");
  amounts.Open();
  std::vector<double> values;
  for (amounts.First(); !amounts.Eof(); amounts.Next()) values.push_back(amounts.FieldByName("nach_d").AsFloat());
  EXPECT_EQ(values, (std::vector<double>{1.0, 10.0, 1.0, 1.5, 2.0, 3.25}));
}

}  // namespace

// A parameter that keeps its kind from run to run has its value written
// over in place; each run must still store its own value, and a change of
// kind or a null in between must not leave the last run's value behind.
TEST_F(TesselQueryChangeTest, APreparedInsertRunAgainWithValuesOfOneKind) {
  TTesselQuery query;
  query.SetSQLText("insert into TB (smetka, nach_d) values (:s, :n)");
  query.Prepare();
  TParam& account = query.ParamByName("s");
  TParam& amount = query.ParamByName("n");
  struct TStep {
    const char* account;  // null: a null value
    std::optional<double> amount;
    bool as_integer;
  };
  const TStep steps[] = {{"a1", 0.1, false}, {"a2", -2.75, false}, {"a3", 1e15, false}, {nullptr, std::nullopt, false},
                         {"a5", 6.0, true},  {"a6", 7.5, false},  {"a7", 7.5, false}};
  for (const TStep& step : steps) {
    if (step.account == nullptr) account.Clear(); else account.SetAsString(step.account);
    if (!step.amount.has_value()) {
      amount.Clear();
    } else if (step.as_integer) {
      amount.SetAsInteger(static_cast<int>(*step.amount));
    } else {
      amount.SetAsFloat(*step.amount);
    }
    query.ExecSQL();
  }
  query.UnPrepare();
  TTesselQuery rows;
  rows.SetSQLText("select smetka, nach_d from TB");
  rows.Open();
  std::vector<std::string> values;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const TField& account_field = rows.FieldByName("smetka");
    const TField& amount_field = rows.FieldByName("nach_d");
    values.push_back((account_field.IsNull() ? "NULL" : account_field.AsString()) + " " +
                     (amount_field.IsNull() ? "NULL" : std::to_string(amount_field.AsFloat())));
  }
  EXPECT_EQ(values, (std::vector<std::string>{" 12345  1.000000", "ab 10.000000", "NULL 1.000000", "a1 0.100000",
                                              "a2 -2.750000", "a3 1000000000000000.000000", "NULL NULL",
                                              "a5 6.000000", "a6 7.500000", "a7 7.500000"}));
}
