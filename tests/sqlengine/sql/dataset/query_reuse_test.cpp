// What a query keeps between its runs (its prepared processor) and what a
// statement leaves for the next (its connected sessions) never shows an
// earlier answer: a query opened again after a change answers as a new
// query with the same text and parameters does, and as worked out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/dataset/query.h"
#include "sqlengine/sql/engine/database_registry.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"

namespace {

using TRows = std::vector<std::string>;

class QueryReuseTest : public TDataSetTest {
 protected:
  void SetUp() override {
    TDataSetTest::SetUp();
    MakeR();
  }

  static void MakeR() {
    Exec("create table R (k integer, v varchar(5))");
    Exec("insert into R values (1, 'a')");
    Exec("insert into R values (2, 'b')");
    Exec("insert into R values (3, 'c')");
  }

  static void Exec(const std::string& sql) {
    TTesselQuery query;
    query.SetSQLText(sql);
    query.ExecSQL();
  }

  // Every row of the open query, its columns joined by "|".
  static TRows Rows(TTesselQuery& query) {
    TRows rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int field = 0; field < query.Fields().Count(); ++field) {
        if (field > 0) row += "|";
        row += query.Fields()[field].IsNull() ? "NULL" : query.Fields()[field].AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  static TRows OpenAndRead(TTesselQuery& query) {
    query.Open();
    TRows rows = Rows(query);
    query.Close();
    return rows;
  }

  // A new query of the text with the parameter `lo`.
  static TRows Fresh(const std::string& sql, int lo) {
    TTesselQuery query;
    query.SetSQLText(sql);
    if (query.Params().Count() > 0) query.ParamByName("lo").SetAsInteger(lo);
    return OpenAndRead(query);
  }
};

constexpr char kSelect[] = "select k, v from R where k >= :lo order by k";

struct TReuseCase {
  const char* what;
  // Changes the data, the schema, the query's parameter or its text.
  std::function<void(TTesselQuery&)> change;
  TRows expected;  // worked out by hand from the three rows of SetUp
};

TEST_F(QueryReuseTest, AKeptQueryOpenedAgainAnswersAsANewOne) {
  const std::vector<TReuseCase> cases = {
      {"a row updated", [](TTesselQuery&) { Exec("update R set v = 'z' where k = 2"); }, {"2|z", "3|c"}},
      {"a row inserted", [](TTesselQuery&) { Exec("insert into R values (4, 'd')"); }, {"2|b", "3|c", "4|d"}},
      {"a row deleted", [](TTesselQuery&) { Exec("delete from R where k = 3"); }, {"2|b"}},
      {"the parameter changed", [](TTesselQuery& query) { query.ParamByName("lo").SetAsInteger(3); }, {"3|c"}},
      {"the table made anew with other columns",
       [](TTesselQuery&) {
         Exec("drop table R");
         Exec("create table R (v varchar(5), k integer, w integer)");
         Exec("insert into R values ('x', 7, 70)");
         Exec("insert into R values ('y', 1, 10)");
       },
       {"7|x"}},
      {"the table made anew with the same columns",
       [](TTesselQuery&) {
         Exec("drop table R");
         Exec("create table R (k integer, v varchar(5))");
         Exec("insert into R values (5, 'e')");
       },
       {"5|e"}},
      {"an index added", [](TTesselQuery&) { Exec("create index RK on R (k)"); }, {"2|b", "3|c"}},
      {"the text changed",
       [](TTesselQuery& query) {
         query.SetSQLText("select v, k from R where k >= :lo and v <> 'c' order by k");
         query.ParamByName("lo").SetAsInteger(2);
       },
       {"b|2"}},
  };
  for (const TReuseCase& reuse : cases) {
    SCOPED_TRACE(reuse.what);
    Exec("drop table R");
    MakeR();  // the three rows again, on a fresh table
    TTesselQuery kept;
    kept.SetSQLText(kSelect);
    kept.ParamByName("lo").SetAsInteger(2);
    kept.Prepare();
    EXPECT_EQ(OpenAndRead(kept), (TRows{"2|b", "3|c"}));
    reuse.change(kept);
    const int lo = kept.ParamByName("lo").AsInteger();
    const std::string text = kept.SQLText();
    EXPECT_EQ(OpenAndRead(kept), reuse.expected);
    EXPECT_EQ(Fresh(text, lo), reuse.expected);
    kept.UnPrepare();
  }
}

TEST_F(QueryReuseTest, AKeptQueryOpensAgainAfterAFailedOpen) {
  TTesselQuery kept;
  kept.SetSQLText(kSelect);
  kept.ParamByName("lo").SetAsInteger(1);
  kept.Prepare();
  EXPECT_EQ(OpenAndRead(kept), (TRows{"1|a", "2|b", "3|c"}));
  Exec("drop table R");
  EXPECT_THROW(kept.Open(), ETesselException);
  EXPECT_FALSE(kept.Active());
  Exec("create table R (k integer, v varchar(5))");
  Exec("insert into R values (8, 'h')");
  Exec("insert into R values (9, 'i')");
  EXPECT_EQ(OpenAndRead(kept), (TRows{"8|h", "9|i"}));
  EXPECT_EQ(Fresh(kSelect, 1), (TRows{"8|h", "9|i"}));
  // A statement that fails half-way through its rows (the second divides
  // by zero) leaves nothing of its own for the statements after it.
  std::vector<std::string> before;
  TTesselEngine::Get().TemporaryDatabaseData().GetTableNames(before);
  TTesselQuery failing;
  failing.SetSQLText("select k, 6 / (k - 9) from R order by k");
  EXPECT_THROW(OpenAndRead(failing), ETesselException);
  std::vector<std::string> after;
  TTesselEngine::Get().TemporaryDatabaseData().GetTableNames(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(OpenAndRead(kept), (TRows{"8|h", "9|i"}));
  EXPECT_EQ(Fresh(kSelect, 9), (TRows{"9|i"}));
}

// A statement's sessions go on to the next statement; its result tables do
// not, and the idle sessions kept stay few however many queries ran.
TEST_F(QueryReuseTest, SessionsPassedOnHoldNoResultTableAndStayFew) {
  TTesselDatabaseRegistry& registry = TTesselEngine::Get().DatabaseDataList();
  TTesselTemporaryDatabaseData& temp = TTesselEngine::Get().TemporaryDatabaseData();
  std::vector<std::string> before;
  temp.GetTableNames(before);
  {
    // More queries open at once than are kept idle afterwards.
    std::vector<std::unique_ptr<TTesselQuery>> open;
    for (std::size_t i = 0; i < 2 * TTesselDatabaseRegistry::kMaxIdleSessions; ++i) {
      auto query = std::make_unique<TTesselQuery>();
      query->SetSQLText("select distinct v from R where k <> " + std::to_string(i % 3 + 1));
      query->Open();
      EXPECT_EQ(Rows(*query).size(), 2u);
      open.push_back(std::move(query));
    }
    // Each open result is a table of its cursor alone, which the database
    // does not list.
    std::vector<std::string> during;
    temp.GetTableNames(during);
    EXPECT_EQ(during, before);
  }
  EXPECT_LE(registry.IdleSessionsCount(), TTesselDatabaseRegistry::kMaxIdleSessions);
  EXPECT_GT(registry.IdleSessionsCount(), 0u);
  std::vector<std::string> after;
  temp.GetTableNames(after);
  EXPECT_EQ(after, before);
  // One after the other, each query takes the sessions the last one left.
  const std::size_t idle = registry.IdleSessionsCount();
  for (int lo = 1; lo <= 3; ++lo) EXPECT_EQ(Fresh(kSelect, lo).size(), static_cast<std::size_t>(4 - lo));
  EXPECT_EQ(registry.IdleSessionsCount(), idle);
}

}  // namespace
