// SELECTs whose WHERE an index can serve give, statement by statement, the
// rows of the same statement over the same tables without indexes: in
// joins, sub-queries, grouping and with parameters alike.
#include "sqlengine/sql/statement/sql_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using T = TTesselFieldType;

// Builds each table twice from one set of rows, once plain and once with indexes, and uses the
// plain table's answer as the expected result for the indexed one. MakeTables must run first,
// since Rows only picks the table names, runs the statement and sorts what comes back. The test
// sends each statement through Rows twice, so a failure means that the two tables disagree,
// whatever the right rows may be.
class SqlSelectIndexTest : public TStatementTest {
 protected:
  // g: 300 rows (id 1..300 with every 7th null, grp id mod 13, tag in both
  // cases, v), s: 40 rows naming ids of g; "i" before a name means the
  // indexed twin (on id and tag, and gid).
  void MakeTables() {
    std::vector<TTextRow> g_rows;
    for (int row = 1; row <= 300; ++row) {
      const std::string tag = (row % 3 == 0 ? "Tag" : "tag") + std::to_string(row % 20);
      // Row 14, for example, becomes a null id, grp 1, 'tag14' and v 42. Rows 9 and 29 give 'Tag9'
      // and 'tag9', which differ only in case.
      g_rows.push_back(Row({row % 7 == 0 ? std::nullopt : std::optional<std::string>(std::to_string(row)),
                            std::to_string(row % 13), tag, std::to_string(row * 3)}));
    }
    const std::vector<TTestColumn> g_columns = {{"id"}, {"grp"}, {"tag", T::aftVarchar, 10}, {"v"}};
    MakeTable("g", g_columns, g_rows);
    TTesselIndexDefs g_indexes;
    // With id leading and grp second, a range on id can be narrowed by grp: id between 95 and 110
    // with grp = 3 leaves just id 107.
    AddIndex(g_indexes, "GById", {"id", "grp"}, false);
    // Ignoring case, this index treats 'Tag9' and 'tag9' as one key, so a search through it must
    // still end with the rows the plain table gives.
    AddIndex(g_indexes, "GByTag", {"tag"}, true);
    // The twin takes the same g_rows, so the indexes are the only difference between the two
    // tables.
    MakeTable("ig", g_columns, g_rows, g_indexes);
    std::vector<TTextRow> s_rows;
    for (int row = 1; row <= 40; ++row) s_rows.push_back(Row({std::to_string(row * 7 % 310), std::to_string(row)}));
    MakeTable("s", {{"gid"}, {"n"}}, s_rows);
    TTesselIndexDefs s_indexes;
    AddIndex(s_indexes, "SByGid", {"gid"}, false);
    MakeTable("is", {{"gid"}, {"n"}}, s_rows, s_indexes);
  }

  // The one case flag applies to every column of the index.
  static void AddIndex(TTesselIndexDefs& indexes, const std::string& name, const std::vector<std::string>& columns,
                       bool case_insensitive) {
    TTesselIndexDef& index = indexes.AddIndexDef();
    index.SetName(name);
    index.SetColumnCount(static_cast<std::int32_t>(columns.size()));
    for (std::size_t column = 0; column < columns.size(); ++column) {
      index.GetColumn(static_cast<std::int32_t>(column)).FieldName = columns[column];
      index.GetColumn(static_cast<std::int32_t>(column)).CaseInsensitive = case_insensitive;
    }
  }

  // The statement's rows, sorted, with "{g}" and "{s}" naming the plain or
  // the indexed tables.
  std::vector<TTextRow> Rows(std::string sql, bool indexed, const std::vector<TTestParam>& params) {
    for (const auto& [mark, table] : {std::pair{"{g}", "g"}, std::pair{"{s}", "s"}}) {
      const std::string name = indexed ? std::string("i") + table : std::string(table);
      // Each search restarts at the front and ends because neither name contains a mark; 3 is the
      // length of a mark. For the indexed run "{s}.gid" becomes "is.gid".
      for (std::size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark)) sql.replace(at, 3, name);
    }
    std::vector<TTextRow> rows = Run(sql, params).rows;
    // An index may hand rows back in another order, so only the set of rows and their repeats are
    // compared. ORDER BY cases therefore check which rows come, not their sequence.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

struct TIndexedCase {
  const char* sql;
  std::vector<TTestParam> params;
};

TEST_F(SqlSelectIndexTest, IndexedTablesGiveTheRowsOfPlainOnes) {
  MakeTables();
  // A parameter is given as text, as a number, or as neither, which makes it null. Fractions test
  // the bounds: between 2.5 and 4.5 holds ids 3 and 4, and a lower bound cut to 2 would add id 2.
  // In the list 7, 8, 9, 8, 1000 the repeated 8 must not give its row twice, and 7 and 1000 match
  // no id.
  const TIndexedCase cases[] = {
      {"select v from {g} where id = 150", {}},
      {"select v from {g} where id = :p", {{"p", std::nullopt, 151}}},
      {"select v from {g} where id = :p", {{"p", "151", std::nullopt}}},
      {"select v from {g} where id = :p", {{"p", std::nullopt, std::nullopt}}},
      {"select v from {g} where id >= :lo and id < :hi", {{"lo", std::nullopt, 40}, {"hi", std::nullopt, 52}}},
      {"select id, v from {g} where id between 95 and 110 and grp = 3", {}},
      {"select id, v from {g} where id < 8", {}},
      {"select id, v from {g} where id > 290 or id < 3", {}},
      {"select id from {g} where id in (7, 8, 9, 8, 1000)", {}},
      {"select id from {g} where id = 2.5", {}},
      {"select id from {g} where id between 2.5 and 4.5", {}},
      {"select id from {g} where id in (3, 4.0, 5.5)", {}},
      {"select id, tag from {g} where tag in ('TAG7', 'tag8')", {}},
      {"select id, tag from {g} where tag = 'Tag9'", {}},
      {"select id, tag from {g} where tag between 'TAG10' and 'tag11'", {}},
      {"select id, tag from {g} where tag = 'tag9' and id < 100", {}},
      {"select count(*), sum(v) from {g} where id between 10 and 60", {}},
      {"select grp, count(*) from {g} where id in (1, 2, 3, 14, 15, 16) group by grp", {}},
      {"select distinct grp from {g} where id < 40 and id > 20", {}},
      {"select id, v from {g} where id between 20 and 30 order by v desc", {}},
      {"select top 3 id from {g} where id > 280 order by id", {}},
      {"select {s}.n, {g}.v from {s}, {g} where {g}.id = {s}.gid and {g}.id < 100", {}},
      {"select {s}.n, {g}.v from {s} join {g} on {g}.id = {s}.gid where {s}.gid between 50 and 150", {}},
      {"select {s}.n, {g}.v from {s} left join {g} on {g}.id = {s}.gid where {s}.gid in (7, 14, 21, 300)", {}},
      {"select x.id from (select id from {g} where id between 100 and 120) x where x.id > 110", {}},
      {"select id from {g} where grp in (select n from {s} where gid < 30) and id < 50", {}},
      {"select id from {g} where id between 5 and 9 union select gid from {s} where gid = 14", {}},
  };
  for (const TIndexedCase& item : cases) {
    SCOPED_TRACE(item.sql);
    const std::vector<TTextRow> expected = Rows(item.sql, false, item.params);
    EXPECT_EQ(Rows(item.sql, true, item.params), expected);
  }
}

}  // namespace
