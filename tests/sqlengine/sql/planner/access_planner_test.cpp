// The choice of a table's access path: which conditions an index serves,
// how many rows the chosen path reads, and that every path gives the rows a
// scan of the same table without indexes gives.
#include "sqlengine/sql/planner/access_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/sqlengine/sql/operator/support/operator_fixture.h"

namespace {

using F = TTesselFieldType;
using K = TTesselAccessKind;

constexpr int kRowCount = 200;

class AccessPlannerTest : public OperatorTest {
 protected:
  // Table "plain" without indexes and the same rows in "indexed" (ascending
  // id, name by case, name without regard to case) and "falling" (a
  // descending id, amount). Every 10th id is null; names repeat, even rows
  // capitalised ("Name4", "name3"); amount is twice the row number.
  void MakeTables() {
    const std::vector<TTestColumn> columns = {{"id"}, {"name", F::aftVarchar, 8}, {"amount", F::aftDouble}};
    std::vector<std::vector<std::string>> rows;
    for (int row = 1; row <= kRowCount; ++row) {
      const std::string name = (row % 2 == 0 ? "Name" : "name") + std::to_string(row % 50);
      rows.push_back({row % 10 == 0 ? "NULL" : std::to_string(row), name, std::to_string(row * 2)});
    }
    MakeTable("plain", columns, rows);
    TTesselIndexDefs indexes;
    AddIndex(indexes, "ById", "id", false, false);
    AddIndex(indexes, "ByName", "name", false, false);
    AddIndex(indexes, "ByNameNoCase", "name", false, true);
    MakeTable("indexed", columns, rows, indexes);
    TTesselIndexDefs falling;
    AddIndex(falling, "ByIdDown", "id", true, false);
    AddIndex(falling, "ByAmount", "amount", false, false);
    MakeTable("falling", columns, rows, falling);
  }

  static void AddIndex(TTesselIndexDefs& indexes, const std::string& name, const std::string& column, bool descending,
                       bool case_insensitive) {
    TTesselIndexDef& index = indexes.AddIndexDef();
    index.SetName(name);
    index.SetColumnCount(1);
    index.GetColumn(0).FieldName = column;
    index.GetColumn(0).Descending = descending;
    index.GetColumn(0).CaseInsensitive = case_insensitive;
  }

  struct TRun {
    std::vector<std::string> rows;  // sorted
    K kind = K::kScan;
    std::int64_t rows_read = 0;
  };

  // The rows of "select id, name from <table> where <condition>", planned
  // as the SELECT plans them.
  TRun Select(const std::string& table, const std::string& condition) {
    auto op = Table(table);
    std::unique_ptr<TTesselExpression> where = Condition(condition);
    PushConditions(*where, *op, false);
    EXPECT_TRUE(where->IsEmpty()) << condition;
    Project(*op, Column("id"), Column("name"));
    PlanAccessPaths(*op);
    TRun run;
    run.kind = op->AccessPath().Kind();
    run.rows = Run(*op);
    run.rows_read = op->RowsRead();
    std::sort(run.rows.begin(), run.rows.end());
    return run;
  }
};

struct TPathCase {
  const char* table;
  const char* condition;
  K kind;
  std::optional<std::int64_t> rows_read;  // for an index path: the rows of its ranges
};

TEST_F(AccessPlannerTest, IndexPathsReadTheirRangesAndGiveTheRowsOfAScan) {
  MakeTables();
  const TPathCase cases[] = {
      {"indexed", "id = 57", K::kIndexEqual, 1},
      {"indexed", "57 = id", K::kIndexEqual, 1},
      {"indexed", "id = 60", K::kIndexEqual, 0},  // a null key is no match
      {"indexed", "id between 11 and 15", K::kIndexRange, 5},
      {"indexed", "id >= 11 and id < 16", K::kIndexRange, 5},
      {"indexed", "16 > id and 10 < id", K::kIndexRange, 5},
      // The tighter of two lower bounds is taken.
      {"indexed", "id > 3 and id > 190 and id <= 195", K::kIndexRange, 5},
      // The open lower end walks the null keys too; the filter drops them.
      {"indexed", "id < 5", K::kIndexRange, 24},
      {"indexed", "id in (3, 77, 3, 150)", K::kIndexEqual, 2},
      {"indexed", "id in (3, NULL)", K::kIndexEqual, 1},
      // The index narrows, the rest of the filter is checked on each row.
      {"indexed", "id between 1 and 30 and name = 'name3'", K::kIndexEqual, 4},
      {"indexed", "id between 1 and 9 and amount > 4", K::kIndexRange, 9},
      {"falling", "amount = 3", K::kIndexEqual, 0},
      {"indexed", "name = 'Name4'", K::kIndexEqual, 4},
      // IN compares texts without regard to case: only the case-blind index serves it.
      {"indexed", "name in ('NAME4', 'name5')", K::kIndexEqual, 8},
      {"indexed", "name between 'NAME40' and 'name41'", K::kIndexRange, 8},
      {"falling", "id between 11 and 15", K::kIndexRange, 5},
      {"falling", "id > 185", K::kIndexRange, 13},  // null keys sort last here
      {"falling", "id <= 5 and id >= 2", K::kIndexRange, 4},
      {"falling", "amount < 5", K::kIndexRange, 2},
      // What no index can serve exactly is scanned.
      {"indexed", "id = 1.5", K::kScan, std::nullopt},
      {"indexed", "id + 0 = 57", K::kScan, std::nullopt},
      {"indexed", "id <> 57", K::kScan, std::nullopt},
      // An OR of terms on the indexed column reads the union of their
      // ranges; one on another column, or of two columns, scans.
      {"indexed", "id = 57 or id = 58", K::kIndexEqual, 2},
      {"indexed", "id = 57 or id between 100 and 102 or id in (7, 8)", K::kIndexRange, 5},
      {"indexed", "id = 57 or (id between 195 and 199 or id between 1 and 2)", K::kIndexRange, 8},
      {"indexed", "id = 57 or id + 0 = 58", K::kScan, std::nullopt},
      {"indexed", "not (id between 2 and 199)", K::kScan, std::nullopt},
      {"indexed", "name like 'Name4%'", K::kScan, std::nullopt},
      // Most of the table: a scan reads it faster.
      {"indexed", "id > 20", K::kScan, std::nullopt},
      {"falling", "amount > 20", K::kScan, std::nullopt},
  };
  for (const TPathCase& item : cases) {
    SCOPED_TRACE(std::string(item.table) + ": " + item.condition);
    const TRun expected = Select("plain", item.condition);
    EXPECT_EQ(expected.kind, K::kScan);
    EXPECT_EQ(expected.rows_read, kRowCount);
    const TRun run = Select(item.table, item.condition);
    EXPECT_EQ(run.rows, expected.rows);
    EXPECT_EQ(run.kind, item.kind);
    EXPECT_EQ(run.rows_read, item.rows_read.value_or(kRowCount));
  }
}

// Lists of many keys (past the number whose rows are estimated one by one)
// read just the rows of their keys through the index, as a scan finds them:
// keys that are absent, repeated or null, texts without regard to case, a
// descending index, floats, and an OR of equalities with a range.
TEST_F(AccessPlannerTest, LongListsOfKeysReadTheirKeysRowsThroughTheIndex) {
  MakeTables();
  // Ids 1 .. 40 (36 rows: every tenth id is null), each twice, then 40
  // absent ids and a null.
  std::string ids;
  for (int id = 1; id <= 40; ++id) ids += std::to_string(id) + ", " + std::to_string(id) + ", ";
  for (int id = 1001; id <= 1040; ++id) ids += std::to_string(id) + ", ";
  ids += "NULL";
  // Ten names of four rows each, in other cases, and 60 absent names.
  std::string names;
  for (int n = 1; n <= 10; ++n) names += std::string(n % 2 == 0 ? "'NAME" : "'nAmE") + std::to_string(n) + "', ";
  for (int n = 100; n < 160; ++n) names += "'name" + std::to_string(n) + "', ";
  names += "'Name1'";
  // Amounts are twice the row: 2 .. 60 and 2.5 .. 60.5 (absent), and 0.0.
  std::string amounts = "0.0";
  for (int row = 1; row <= 30; ++row) amounts += ", " + std::to_string(2 * row) + ".0, " + std::to_string(2 * row) + ".5";
  std::string or_ids;
  for (int id = 101; id <= 180; ++id) or_ids += (or_ids.empty() ? "id = " : " or id = ") + std::to_string(id % 2 == 0 ? id : id + 1000);
  struct TLongCase {
    std::string table;
    std::string condition;
    K kind;
    std::int64_t rows_read;
  };
  const std::vector<TLongCase> cases = {
      {"indexed", "id in (" + ids + ")", K::kIndexEqual, 36},
      {"falling", "id in (" + ids + ")", K::kIndexEqual, 36},
      {"indexed", "name in (" + names + ")", K::kIndexEqual, 40},
      {"falling", "amount in (" + amounts + ")", K::kIndexEqual, 30},
      // 40 even ids, eight of them null.
      {"indexed", or_ids, K::kIndexEqual, 32},
      {"falling", or_ids, K::kIndexEqual, 32},
      {"indexed", or_ids + " or id between 3 and 5", K::kIndexRange, 35},
  };
  for (const TLongCase& item : cases) {
    SCOPED_TRACE(item.table + ": " + item.condition.substr(0, 60));
    const TRun expected = Select("plain", item.condition);
    ASSERT_FALSE(expected.rows.empty());
    const TRun run = Select(item.table, item.condition);
    EXPECT_EQ(run.rows, expected.rows);
    EXPECT_EQ(run.kind, item.kind);
    EXPECT_EQ(run.rows_read, item.rows_read);
  }
}

TEST_F(AccessPlannerTest, LiveTablesKeepTheirOwnSearch) {
  MakeTables();
  auto op = Table("indexed", true);
  TTesselBinder::Filter(*op, Condition("id = 57"));
  PlanAccessPaths(*op);
  EXPECT_EQ(op->AccessPath().Kind(), K::kScan);
}

TEST_F(AccessPlannerTest, EmptyTableAndNoFilterAreScanned) {
  MakeTables();
  MakeTable("empty", {{"id"}}, {}, *Index("ById", "id"));
  auto empty = Table("empty");
  TTesselBinder::Filter(*empty, Condition("id = 1"));
  PlanAccessPaths(*empty);
  EXPECT_EQ(empty->AccessPath().Kind(), K::kScan);
  EXPECT_TRUE(Run(*empty).empty());

  auto whole = Table("indexed");
  PlanAccessPaths(*whole);
  EXPECT_EQ(whole->AccessPath().Kind(), K::kScan);
}

}  // namespace
