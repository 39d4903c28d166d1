// Joins through SELECT: every kind against a nested-loop reference over
// random small tables (nulls, duplicates, every placement of indexes), the
// row order of the driving side, names, errors, and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

using T = TTesselFieldType;
using TRows = std::vector<TTextRow>;

// One ascending index over the column; none for an empty name.
std::unique_ptr<TTesselIndexDefs> IndexOn(const std::string& name, const std::string& column) {
  auto indexes = std::make_unique<TTesselIndexDefs>();
  if (name.empty()) return indexes;
  TTesselIndexDef& index = indexes->AddIndexDef();
  index.SetName(name);
  index.SetColumnCount(1);
  index.GetColumn(0).FieldName = column;
  return indexes;
}

class SqlSelectJoinTest : public TStatementTest {
 protected:
  void MakeSmall() {
    MakeTable("a", {{"k"}, {"v", T::aftVarchar, 5}},
              {Row({"1", "a1"}), Row({"2", "a2"}), Row({std::nullopt, "an"}), Row({"4", "a4"})});
    MakeTable("b", {{"k"}, {"w", T::aftVarchar, 5}},
              {Row({"2", "b2"}), Row({"3", "b3"}), Row({"2", "b2x"}), Row({std::nullopt, "bn"})});
  }
};

// ---- The reference -----------------------------------------------------------------------

using TKey = std::optional<int>;
struct TRandomRow {
  TKey k;
  std::string text;
};

TTextRow Joined(const TRandomRow* left, const TRandomRow* right) {
  const auto key = [](const TRandomRow* row) -> std::optional<std::string> {
    if (row == nullptr || !row->k) return std::nullopt;
    return std::to_string(*row->k);
  };
  const auto text = [](const TRandomRow* row) -> std::optional<std::string> {
    if (row == nullptr) return std::nullopt;
    return row->text;
  };
  return TTextRow{key(left), text(left), key(right), text(right)};
}

// The rows of a join by nested loops, in the order of the driving side
// (each driving row's partners in the other side's order; then, for FULL,
// the other side's rows without partner).
TRows Reference(const std::vector<TRandomRow>& left, const std::vector<TRandomRow>& right, const std::string& kind,
                bool left_drives) {
  const auto& driving = left_drives ? left : right;
  const auto& lookup = left_drives ? right : left;
  const auto row_of = [&](const TRandomRow* d, const TRandomRow* l) {
    return left_drives ? Joined(d, l) : Joined(l, d);
  };
  TRows rows;
  if (kind == "cross") {
    for (const TRandomRow& l : left) {
      for (const TRandomRow& r : right) rows.push_back(Joined(&l, &r));
    }
    return rows;
  }
  std::vector<bool> matched(lookup.size(), false);
  for (const TRandomRow& d : driving) {
    bool any = false;
    for (std::size_t i = 0; i < lookup.size(); ++i) {
      if (!d.k || !lookup[i].k || *d.k != *lookup[i].k) continue;
      rows.push_back(row_of(&d, &lookup[i]));
      matched[i] = true;
      any = true;
    }
    if (!any && kind != "inner") rows.push_back(row_of(&d, nullptr));
  }
  if (kind == "full") {
    for (std::size_t i = 0; i < lookup.size(); ++i) {
      if (!matched[i]) rows.push_back(row_of(nullptr, &lookup[i]));
    }
  }
  return rows;
}

std::vector<TRandomRow> RandomRows(std::mt19937& random, std::size_t count, const std::string& prefix) {
  std::vector<TRandomRow> rows;
  std::uniform_int_distribution<int> key(0, 4);  // 0 stands for null; few values give duplicates
  for (std::size_t i = 0; i < count; ++i) {
    const int value = key(random);
    rows.push_back({value == 0 ? TKey() : TKey(value), prefix + std::to_string(i)});
  }
  return rows;
}

TRows ToTextRows(const std::vector<TRandomRow>& rows) {
  TRows text;
  for (const TRandomRow& row : rows) {
    text.push_back(TTextRow{row.k ? std::optional<std::string>(std::to_string(*row.k)) : std::nullopt, row.text});
  }
  return text;
}

TRows Sorted(TRows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Every kind of join, with indexes on neither, either or both sides, gives
// the rows of nested loops, in the order of its driving side: LEFT the
// left, RIGHT the right, INNER and FULL the side without an index when only
// the other has one, else the smaller side (the left on a tie).
TEST_F(SqlSelectJoinTest, EveryKindMatchesNestedLoopsWithEveryIndexPlacement) {
  std::mt19937 random(20261212);
  struct TKind {
    std::string name;      // of the reference
    std::string sql;       // FROM ... of the statement
  };
  const std::vector<TKind> kinds = {
      {"inner", "{L} join {R} on l.k = r.k"},
      {"inner", "{L} inner join {R} on r.k = l.k"},
      {"inner", "{L}, {R} where l.k = r.k"},
      {"inner", "{L} cross join {R} where l.k = r.k"},
      {"left", "{L} left join {R} on l.k = r.k"},
      {"left", "{L} left outer join {R} on l.k = r.k"},
      {"right", "{L} right join {R} on l.k = r.k"},
      {"full", "{L} full outer join {R} on l.k = r.k"},
      {"cross", "{L} cross join {R}"},
      {"cross", "{L}, {R}"},
  };
  // Rounds 12 on join a side of one or two rows to one of 70 or more, which
  // is searched through its index per driving row when it has one.
  for (int round = 0; round < 16; ++round) {
    std::size_t left_count = static_cast<std::size_t>(round % 4 == 0 ? 0 : 1 + random() % 7);
    std::size_t right_count = static_cast<std::size_t>(round % 5 == 1 ? 0 : 1 + random() % 7);
    if (round >= 12) {
      left_count = 1 + random() % 2;
      right_count = 70 + random() % 10;
      if (round % 2 == 1) std::swap(left_count, right_count);
    }
    const std::vector<TRandomRow> left = RandomRows(random, left_count, "l");
    const std::vector<TRandomRow> right = RandomRows(random, right_count, "r");
    for (int placement = 0; placement < 4; ++placement) {
      const bool left_index = (placement & 1) != 0;
      const bool right_index = (placement & 2) != 0;
      const std::string suffix = std::to_string(round) + "_" + std::to_string(placement);
      MakeTable("l" + suffix, {{"k"}, {"t", T::aftVarchar, 8}}, ToTextRows(left),
                *IndexOn(left_index ? "lk" : "", "k"));
      MakeTable("r" + suffix, {{"k"}, {"u", T::aftVarchar, 8}}, ToTextRows(right),
                *IndexOn(right_index ? "rk" : "", "k"));
      for (const TKind& kind : kinds) {
        bool left_drives = kind.name != "right";
        if (kind.name == "inner" || kind.name == "full") {
          left_drives = left_index != right_index ? right_index : left.size() <= right.size();
        }
        const TRows expected = Reference(left, right, kind.name, left_drives);
        std::string from = kind.sql;
        for (const auto& [mark, table] : {std::pair{std::string("{L}"), "l" + suffix + " l"},
                                          std::pair{std::string("{R}"), "r" + suffix + " r"}}) {
          for (std::size_t at = from.find(mark); at != std::string::npos; at = from.find(mark)) {
            from.replace(at, mark.size(), table);
          }
        }
        const std::string sql = "select l.k, t, r.k, u from " + from;
        SCOPED_TRACE(sql + " round " + std::to_string(round) + " indexes " + std::to_string(placement));
        const TQueryResult result = Run(sql);
        EXPECT_EQ(Sorted(result.rows), Sorted(expected));
        EXPECT_EQ(result.rows, expected);
      }
    }
  }
}

TEST_F(SqlSelectJoinTest, UsingAndNaturalPairTheNamedColumns) {
  MakeSmall();
  const TRows inner = {Row({"2", "a2", "b2"}), Row({"2", "a2", "b2x"})};
  EXPECT_EQ(Run("select a.k, v, w from a join b using (k)").rows, inner);
  EXPECT_EQ(Run("select a.k, v, w from a natural join b").rows, inner);
  EXPECT_EQ(Run("select v, w from a natural left join b").rows,
            (TRows{Row({"a1", std::nullopt}), Row({"a2", "b2"}), Row({"a2", "b2x"}), Row({"an", std::nullopt}),
                   Row({"a4", std::nullopt})}));
}

TEST_F(SqlSelectJoinTest, SameColumnNamesBecomeXAndX1AndALoneOneKeepsItsTitle) {
  MakeSmall();
  TQueryResult both = Run("select * from a join b on a.k = b.k");
  EXPECT_EQ(both.columns, (std::vector<std::string>{"k", "v", "k_1", "w"}));
  EXPECT_EQ(Run("select b.k from a join b on a.k = b.k").columns, (std::vector<std::string>{"k"}));
  // A join of three: a chain with ON nests to the left.
  MakeTable("c", {{"k"}, {"z", T::aftVarchar, 5}}, {Row({"2", "c2"})});
  EXPECT_EQ(Run("select v, w, z from a join b on a.k = b.k join c on c.k = b.k where w = 'b2x'").rows,
            (TRows{Row({"a2", "b2x", "c2"})}));
}

TEST_F(SqlSelectJoinTest, ExpressionsAndConditionsReadBothSides) {
  MakeSmall();
  EXPECT_EQ(Run("select a.k + b.k s, v || w vw from a join b on a.k = b.k where w <> 'b2x'").rows,
            (TRows{Row({"4", "a2b2"})}));
  EXPECT_EQ(Run("select count(*) n, sum(b.k) s from a, b where a.k = b.k").rows, (TRows{Row({"2", "4"})}));
  // A condition on the null-extended side sees the nulls.
  EXPECT_EQ(Run("select v from a left join b on a.k = b.k where w is null").rows,
            (TRows{Row({"a1"}), Row({"an"}), Row({"a4"})}));
  EXPECT_EQ(Run("select v, w from a, b where a.k < b.k and b.k = 3").rows,
            (TRows{Row({"a1", "b3"}), Row({"a2", "b3"})}));
}

// An outer join's ON remainder was pushed into the preserved side, so left
// rows were dropped instead of null-extended.
TEST_F(SqlSelectJoinTest, OuterJoinOnRemainderIsAMatchConditionNotAFilter) {
  MakeSmall();
  EXPECT_EQ(Run("select v, w from a left join b on a.k = b.k and a.k > 1 and w <> 'b2'").rows,
            (TRows{Row({"a1", std::nullopt}), Row({"a2", "b2x"}), Row({"an", std::nullopt}),
                   Row({"a4", std::nullopt})}));
  EXPECT_EQ(Run("select v, w from a right join b on a.k = b.k and v = 'none'").rows,
            (TRows{Row({std::nullopt, "b2"}), Row({std::nullopt, "b3"}), Row({std::nullopt, "b2x"}),
                   Row({std::nullopt, "bn"})}));
}

// "=" pairs of WHERE became outer-join keys, turning a filter into a match
// condition that keeps rows the WHERE removes.
TEST_F(SqlSelectJoinTest, WherePairsAreNotOuterJoinKeys) {
  MakeSmall();
  EXPECT_EQ(Run("select v, w from a left join b on a.k = b.k where a.v = b.w").rows, TRows{});
  EXPECT_EQ(Run("select v, w from a left join b on a.k = b.k where a.k = b.k").rows,
            (TRows{Row({"a2", "b2"}), Row({"a2", "b2x"})}));
}

// The matched-records step of a FULL join was the driving count / 10,
// which is 0 below ten driving rows.
TEST_F(SqlSelectJoinTest, FullJoinWithFewDrivingRowsRemembersItsMatches) {
  MakeSmall();
  EXPECT_EQ(Run("select v, w from a full join b on a.k = b.k").rows,
            (TRows{Row({"a1", std::nullopt}), Row({"a2", "b2"}), Row({"a2", "b2x"}), Row({"an", std::nullopt}),
                   Row({"a4", std::nullopt}), Row({std::nullopt, "b3"}), Row({std::nullopt, "bn"})}));
}

TEST_F(SqlSelectJoinTest, JoinErrors) {
  MakeSmall();
  EXPECT_EQ(RunError("select v from a join b on a.k > b.k"), 10333);
  // An outer join needs a pair to tell partners (a NATURAL JOIN without
  // one is a cross join).
  EXPECT_EQ(RunError("select v from a natural left join (select v x from a) s"), 10333);
  EXPECT_EQ(RunError("select v from a join b on a.k = a.k"), 10333);
  EXPECT_EQ(RunError("select v from a join b using (nothing)"), 10331);
  EXPECT_EQ(RunError("select v from a join b on k = b.k"), 10404);
  EXPECT_EQ(RunError("select v from a join b on a.k = k"), 10405);
}

// Tables whose columns share names: a qualified column must be read from
// its own table, an unqualified shared one is refused.
class SqlSelectSharedNamesTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    MakeTable("t1", {{"k"}, {"a"}, {"s", T::aftVarchar, 5}}, {Row({"1", "10", "a"})});
    MakeTable("t2", {{"k"}, {"a"}, {"s", T::aftVarchar, 5}}, {Row({"7", "5", "a"}), Row({"3", "6", "z"})});
  }
};

// A qualified column bound through a grouping or a join above its own was
// looked up by its bare name in the result below, which holds the other
// table's column of that name (or none: "Field 'k' not found").
TEST_F(SqlSelectSharedNamesTest, AQualifiedColumnReadsItsOwnTable) {
  const struct {
    std::string sql;
    TRows rows;
  } cases[] = {
      {"select sum(q.k), sum(p.k) from t2 p join t1 q on p.s = q.s", {Row({"1", "7"})}},
      {"select sum(p.k), sum(q.k) from t2 p join t1 q on p.s = q.s", {Row({"7", "1"})}},
      {"select min(q.k) from t2 p join t1 q on p.s = q.s", {Row({"1"})}},
      {"select count(distinct q.k) from t2 p left join t1 q on p.s = q.s", {Row({"1"})}},
      {"select max(q.k + 0) from t2 p left join t1 q on p.s = q.s", {Row({"1"})}},
      {"select p.s from t2 p join t1 q on p.s = q.s group by p.s having max(q.k) = 1", {Row({"a"})}},
      {"select p.s, max(q.a) from t2 p left join t1 q on p.s = q.s group by p.s",
       {Row({"a", "10"}), Row({"z", std::nullopt})}},
      {"select - q.k from t2, t2 as q group by q.k", {Row({"-3"}), Row({"-7"})}},
      {"select q.k from t2 p join t2 q on p.s = q.s group by q.k", {Row({"3"}), Row({"7"})}},
      // An alias hides the table's name: "t2" is only the reference without one.
      {"select t2.k, q.a from t2, t2 as q where t2.k = q.k and q.a > 5", {Row({"3", "6"})}},
      {"select sum(t2.k) from t2 join t2 q on t2.s = q.s having min(q.a) = 5", {Row({"10"})}},
      {"select p.k, q.k + 1 from t1 p join t2 q on p.s = q.s where q.k > p.k", {Row({"1", "8"})}},
      // The middle table's "a" is "a_1" in the first join's result.
      {"select p.k, r.k from t1 p left join t2 q on p.s = q.s left join t2 r on q.a = r.a", {Row({"1", "7"})}},
      {"select p.k, r.k from t1 p left join t2 q on p.s = q.s left join t2 r on q.k = r.k and q.a > 5",
       {Row({"1", std::nullopt})}},
      {"select p.k, r.k from t1 p left join t2 q on p.s = q.s left join t2 r on q.k = r.k and q.a < 6",
       {Row({"1", "7"})}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.sql);
    EXPECT_EQ(Sorted(Run(item.sql).rows), Sorted(item.rows));
  }
  EXPECT_EQ(Run("select p.k, q.k from t2 p cross join t2 q order by q.k desc, p.k").rows,
            (TRows{Row({"3", "7"}), Row({"7", "7"}), Row({"3", "3"}), Row({"7", "3"})}));
}

// An unqualified name both sides have was taken from the first table.
TEST_F(SqlSelectSharedNamesTest, AnUnqualifiedSharedNameIsRefused) {
  for (const std::string sql : {"select k from t2 p join t1 q on p.s = q.s",
                                "select sum(k) from t2 p join t1 q on p.s = q.s",
                                "select k + 1 from t2 p join t1 q on p.s = q.s",
                                "select p.s from t2 p join t1 q on p.s = q.s group by p.s having max(k) = 1",
                                "select count(*) from t2 p left join t1 q on p.s = q.s where k > 0"}) {
    SCOPED_TRACE(sql);
    std::string message;
    EXPECT_EQ(RunError(sql, &message), 30197);
    EXPECT_EQ(message.substr(0, message.find(" - Native error")), "Ambiguous field reference to 'k'");
  }
  // A column USING or NATURAL pairs is one column; a name one side has is not shared.
  EXPECT_EQ(Run("select s, q.k from t2 p join t1 q using (s)").rows, (TRows{Row({"a", "1"})}));
  EXPECT_EQ(Sorted(Run("select s from t2 p natural join t2 q").rows), (TRows{Row({"a"}), Row({"z"})}));
}

// Joined one by one in FROM order, an equality whose unqualified column two
// of three tables have was a key of the first join when the second table
// came last, and bound to the first table without a word.
TEST_F(SqlSelectSharedNamesTest, AnUnqualifiedSharedNameIsRefusedInEveryFromOrder) {
  MakeTable("pa", {{"x"}, {"y"}}, {Row({"1", "1"}), Row({"2", "2"})});
  MakeTable("pc", {{"z"}}, {Row({"1"}), Row({"2"})});
  MakeTable("pb", {{"x"}}, {Row({"1"}), Row({"5"})});
  for (const std::string from : {"pa, pc, pb", "pa, pb, pc", "pc, pa, pb", "pb, pc, pa"}) {
    SCOPED_TRACE(from);
    std::string message;
    EXPECT_EQ(RunError("select pc.z from " + from + " where x = z", &message), 10404);
    EXPECT_NE(message.find("Ambiguous field reference to 'x'"), std::string::npos) << message;
    EXPECT_EQ(RunError("select pc.z from " + from + " where y = 1 and z = x", &message), 10405);
    // Qualified, each is its table's (pa, not named, pairs with every row).
    EXPECT_EQ(Sorted(Run("select pc.z, pb.x from " + from + " where pb.x = z").rows),
              (TRows{Row({"1", "1"}), Row({"1", "1"})}));
    EXPECT_EQ(Sorted(Run("select pc.z, y from " + from + " where pa.x = z and pb.x = 1").rows),
              Sorted({Row({"1", "1"}), Row({"2", "2"})}));
  }
}

// A join after a CROSS or NATURAL join took only the table before it as its
// left side.
TEST_F(SqlSelectSharedNamesTest, JoinsAssociateToTheLeft) {
  MakeTable("a", {{"x"}}, {Row({"1"}), Row({"2"})});
  MakeTable("b", {{"x"}}, {Row({"1"}), Row({"2"})});
  MakeTable("c", {{"y"}}, {Row({"1"}), Row({"9"})});
  EXPECT_EQ(Sorted(Run("select a.x, b.x, y from a cross join b full join c on b.x = c.y").rows),
            Sorted({Row({"1", "1", "1"}), Row({"2", "1", "1"}), Row({"1", "2", std::nullopt}),
                    Row({"2", "2", std::nullopt}), Row({std::nullopt, std::nullopt, "9"})}));
  EXPECT_EQ(Sorted(Run("select p.k, w.k from t1 p natural join t1 q right join t2 w on p.s = w.s").rows),
            Sorted({Row({"1", "7"}), Row({std::nullopt, "3"})}));
  EXPECT_EQ(Sorted(Run("select a.x, y from a cross join b join c on a.x = c.y").rows),
            Sorted({Row({"1", "1"}), Row({"1", "1"})}));
  // A join still owed its ON takes the join written before that ON.
  EXPECT_EQ(Run("select a.x, b.x, y from a join b join c on b.x = c.y on a.x = b.x").rows,
            (TRows{Row({"1", "1", "1"})}));
}

// A WHERE equality became a key of the inner join under the side a RIGHT or
// FULL join fills with nulls, so that rows were null-extended which the
// WHERE removes. Expected rows from SQLite.
TEST_F(SqlSelectJoinTest, WhereEqualityUnderANullFilledSideFiltersTheJoinedRows) {
  MakeTable("t1", {{"s1"}, {"a1"}}, {Row({"1", "10"}), Row({"2", "5"}), Row({"4", "7"})});
  MakeTable("t3", {{"s3"}, {"a3"}}, {Row({"1", "20"}), Row({"2", "5"}), Row({"4", "7"}), Row({"4", "8"})});
  MakeTable("t2", {{"s2"}}, {Row({"1"}), Row({"2"}), Row({"3"})});
  struct TCase {
    std::string from;
    TRows rows;
  };
  const std::vector<TCase> cases = {
      {"t1 p join t3 q on p.s1 = q.s3 right join t2 w on p.s1 = w.s2 where q.a3 = p.a1", {Row({"2", "5", "5"})}},
      {"t1 p join t3 q on p.s1 = q.s3 full join t2 w on p.s1 = w.s2 where q.a3 = p.a1",
       {Row({"2", "5", "5"}), Row({std::nullopt, "7", "7"})}},
      {"t2 w left join (t1 p join t3 q on p.s1 = q.s3) on p.s1 = w.s2 where q.a3 = p.a1", {Row({"2", "5", "5"})}},
      {"t1 p join t3 q on p.s1 = q.s3 right join t2 w on p.s1 = w.s2 where q.a3 = p.a1 or q.a3 is null",
       {Row({"2", "5", "5"}), Row({"3", std::nullopt, std::nullopt})}},
      // The preserved side of an outer join may take it as a key.
      {"t1 p join t3 q on p.s1 = q.s3 left join t2 w on p.s1 = w.s2 where q.a3 = p.a1",
       {Row({"2", "5", "5"}), Row({std::nullopt, "7", "7"})}},
  };
  for (const TCase& c : cases) {
    const std::string sql = "select w.s2, p.a1, q.a3 from " + c.from;
    SCOPED_TRACE(sql);
    EXPECT_EQ(Sorted(Run(sql).rows), Sorted(c.rows));
  }
}

// Tables of a comma list were joined in the FROM order, each to the ones
// before it, so a chain listed out of its order made cross products (a
// 20-table chain did not finish). Each table i has k<i> = 0..9 and
// n<i> = (k<i> + 1) mod 10, linked by n<i> = k<i+1>: the row of t0 with
// k0 = x reaches the row of the last table with k = (x + tables - 1) mod 10.
TEST_F(SqlSelectJoinTest, ACommaChainInAnyFromOrderIsJoinedThroughItsEqualities) {
  constexpr int kTables = 64;
  for (int table = 0; table < kTables; ++table) {
    TRows rows;
    for (int k = 0; k < 10; ++k) rows.push_back(Row({std::to_string(k), std::to_string((k + 1) % 10)}));
    const std::string no = std::to_string(table);
    MakeTable("t" + no, {{"k" + no}, {"n" + no}}, rows);
  }
  std::mt19937 random(20261213);
  std::vector<int> from_order(kTables);
  for (int table = 0; table < kTables; ++table) from_order[static_cast<std::size_t>(table)] = table;
  std::vector<int> link_order(kTables - 1);
  for (int link = 0; link + 1 < kTables; ++link) link_order[static_cast<std::size_t>(link)] = link;
  for (int round = 0; round < 2; ++round) {
    std::shuffle(from_order.begin(), from_order.end(), random);
    std::shuffle(link_order.begin(), link_order.end(), random);
    std::string from;
    for (const int table : from_order) from += (from.empty() ? "t" : ", t") + std::to_string(table);
    std::string where;
    for (const int link : link_order) {
      const std::string n = "n" + std::to_string(link);
      const std::string k = "k" + std::to_string(link + 1);
      where += (where.empty() ? "" : " and ") + (random() % 2 == 0 ? n + " = " + k : k + " = " + n);
    }
    const std::string last = "k" + std::to_string(kTables - 1);
    SCOPED_TRACE(from);
    TRows expected;
    for (int k = 0; k < 10; ++k) expected.push_back(Row({std::to_string(k), std::to_string((k + kTables - 1) % 10)}));
    EXPECT_EQ(Run("select k0, " + last + " from " + from + " where " + where + " order by k0").rows, expected);
    // Two chains with no equality between them: a true cross product.
    std::string split_where;
    for (const int link : link_order) {
      if (link == kTables / 2 - 1) continue;
      split_where += std::string(split_where.empty() ? "" : " and ") + "n" + std::to_string(link) + " = k" +
                     std::to_string(link + 1);
    }
    EXPECT_EQ(Run("select count(*) n, sum(k0) s, sum(" + last + ") l from " + from + " where " + split_where).rows,
              (TRows{Row({"100", "450", "450"})}));
  }
}

// Joined out of the FROM order, "*" still lists the tables' columns in it.
TEST_F(SqlSelectJoinTest, StarKeepsTheFromOrderWhenTheJoinsRunInAnother) {
  MakeTable("x", {{"xa"}, {"xb"}}, {Row({"1", "2"}), Row({"3", "4"})});
  MakeTable("y", {{"ya"}}, {Row({"2"}), Row({"3"})});
  MakeTable("z", {{"za"}}, {Row({"1"}), Row({"5"})});
  const TQueryResult chained = Run("select * from z, y, x where xb = ya and xa = za");
  EXPECT_EQ(chained.columns, (std::vector<std::string>{"za", "ya", "xa", "xb"}));
  EXPECT_EQ(chained.rows, (TRows{Row({"1", "2", "1", "2"})}));
}

// A few driving rows against an indexed table many times larger read the
// partners straight off the index: every row of a run of equal keys that
// spans many index pages, none for a null or absent key, and none for a
// text longer than the indexed column (it must not match the value it would
// be cut to in a key).
TEST_F(SqlSelectJoinTest, ProbesThroughAnIndexFindEveryPartnerOfALongRunOfEqualKeys) {
  TRows big;
  for (int n = 0; n < 6000; ++n) {
    big.push_back(Row({std::to_string(n % 3), std::to_string(n), n % 1000 == 1 ? "abcde" : "t" + std::to_string(n % 7)}));
  }
  MakeTable("big", {{"k"}, {"n"}, {"s", T::aftVarchar, 5}}, big, *IndexOn("bk", "k"));
  MakeTable("big_s", {{"k"}, {"n"}, {"s", T::aftVarchar, 5}}, big, *IndexOn("bs", "s"));
  MakeTable("few", {{"id"}, {"k"}, {"s", T::aftVarchar, 10}},
            {Row({"1", "1", "abcdefgh"}), Row({"2", "1", "abcde"}), Row({"3", "5", "t3"}),
             Row({"4", std::nullopt, std::nullopt})});
  // n = 1, 4, .., 5998 for k = 1: 2,000 rows summing to 5,999,000, twice.
  EXPECT_EQ(Run("select count(*) c, sum(n) s from few join big on big.k = few.k").rows,
            (TRows{Row({"4000", "11998000"})}));
  EXPECT_EQ(Run("select count(*) c, count(n) m from few left join big on big.k = few.k").rows,
            (TRows{Row({"4002", "4000"})}));
  // Record order within the run, the driving rows in theirs.
  EXPECT_EQ(Run("select top 3 id, n from few join big on big.k = few.k").rows,
            (TRows{Row({"1", "1"}), Row({"1", "4"}), Row({"1", "7"})}));
  // "abcde" is in six rows; "t3" in 856 (n mod 7 = 3, less those of n mod 1000 = 1).
  EXPECT_EQ(Run("select few.id, count(*) c from few join big_s on big_s.s = few.s group by few.id").rows,
            (TRows{Row({"2", "6"}), Row({"3", "856"})}));
}

// A chain of joins carries a key column up only when something above it
// names the column again: in the select list, WHERE or a later ON.
TEST_F(SqlSelectJoinTest, AChainOfJoinsGivesTheKeyColumnsNamedAbove) {
  MakeTable("a", {{"k"}, {"n"}}, {Row({"1", "10"}), Row({"2", "20"}), Row({"3", "30"})});
  MakeTable("b", {{"k"}, {"n"}}, {Row({"10", "100"}), Row({"20", "200"}), Row({"30", "999"})});
  MakeTable("c", {{"k"}, {"n"}}, {Row({"100", "7"}), Row({"200", "8"}), Row({"999", "9"})});
  MakeTable("d", {{"k"}, {"v", T::aftVarchar, 5}}, {Row({"7", "x"}), Row({"8", "y"}), Row({"9", "z"})});
  const std::string chain = " from a join b on b.k = a.n join c on c.k = b.n join d on d.k = c.n";
  EXPECT_EQ(Run("select a.k, b.k, c.n, d.v" + chain + " where b.n < 500 order by a.k").rows,
            (TRows{Row({"1", "10", "7", "x"}), Row({"2", "20", "8", "y"})}));
  EXPECT_EQ(Run("select count(*) n, sum(c.k) s" + chain).rows, (TRows{Row({"3", "1299"})}));
  EXPECT_EQ(Run("select d.v" + chain + " where a.n = 30").rows, (TRows{Row({"z"})}));
}

// A chain of joins, each table looked up through an index on its key, runs
// as one nested loop: the rows of nested loops over the tables, in the
// order of the first table with each row's partners in record order, for
// inner and left joins in every mix (a left join's null row going on into
// the next lookups with a null key), null and repeated keys, empty tables,
// a WHERE that holds a middle step back and one over the whole chain, and
// an index on a streamed side's own key.
TEST_F(SqlSelectJoinTest, AChainOfIndexedLookupsGivesTheRowsOfNestedLoops) {
  constexpr int kChain = 4;
  struct TChainRow {
    TKey k;
    TKey nxt;
    std::string s;
  };
  const auto text = [](const TKey& key) -> std::optional<std::string> {
    return key ? std::optional<std::string>(std::to_string(*key)) : std::nullopt;
  };
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> key(0, 6);  // 0 stands for null
  for (int round = 0; round < 24; ++round) {
    std::vector<std::vector<TChainRow>> tables(kChain);
    for (int t = 0; t < kChain; ++t) {
      // The first table small, the others now and then empty, mostly large
      // enough against it to be searched per row.
      const std::size_t count = t == 0 ? 1 + random() % 6 : (round + t) % 7 == 0 ? 0 : 1 + random() % 40;
      for (std::size_t i = 0; i < count; ++i) {
        const int k = key(random);
        const int nxt = key(random);
        tables[t].push_back({k == 0 ? TKey() : TKey(k), nxt == 0 ? TKey() : TKey(nxt),
                             "t" + std::to_string(t) + "_" + std::to_string(i)});
      }
      TRows rows;
      for (const TChainRow& row : tables[t]) rows.push_back(TTextRow{text(row.k), text(row.nxt), row.s});
      const std::string name = "t" + std::to_string(t) + "_" + std::to_string(round);
      auto indexes = IndexOn(t > 0 ? name + "_k" : "", "k");
      if (round % 3 == 0) {
        // An index on the key a streamed step looks up with changes nothing.
        TTesselIndexDef& index = indexes->AddIndexDef();
        index.SetName(name + "_nxt");
        index.SetColumnCount(1);
        index.GetColumn(0).FieldName = "nxt";
      }
      MakeTable(name, {{"k"}, {"nxt"}, {"s", T::aftVarchar, 8}}, rows, *indexes);
    }
    std::vector<bool> left(kChain, false);  // per table from the second: joined by LEFT
    std::string from = " from t0_" + std::to_string(round) + " t0";
    for (int t = 1; t < kChain; ++t) {
      left[t] = ((round >> (t - 1)) & 1) != 0;
      from += std::string(left[t] ? " left join " : " join ") + "t" + std::to_string(t) + "_" + std::to_string(round) +
              " t" + std::to_string(t) + " on t" + std::to_string(t) + ".k = t" + std::to_string(t - 1) + ".nxt";
    }
    // Nested loops; a WHERE keeps the rows it holds for.
    const auto reference = [&](const std::function<bool(const std::vector<const TChainRow*>&)>& where) {
      TRows rows;
      std::vector<const TChainRow*> chain(kChain, nullptr);
      std::function<void(int)> step = [&](int t) {
        if (t == kChain) {
          if (!where(chain)) return;
          TTextRow row;
          for (const TChainRow* link : chain) row.push_back(link != nullptr ? std::optional(link->s) : std::nullopt);
          rows.push_back(row);
          return;
        }
        bool any = false;
        for (const TChainRow& row : tables[t]) {
          if (t > 0 && (chain[t - 1] == nullptr || !chain[t - 1]->nxt || !row.k || *row.k != *chain[t - 1]->nxt)) {
            continue;
          }
          any = true;
          chain[t] = &row;
          step(t + 1);
        }
        if (!any && t > 0 && left[t]) {
          chain[t] = nullptr;
          step(t + 1);
        }
      };
      step(0);
      return rows;
    };
    const std::string select = "select t0.s, t1.s, t2.s, t3.s";
    SCOPED_TRACE(select + from + " round " + std::to_string(round));
    EXPECT_EQ(Run(select + from).rows, reference([](const auto&) { return true; }));
    // Over the first two steps (it stays above them when the second is
    // inner) and over the whole chain. A null operand makes "<>" hold.
    const auto differs = [](const TChainRow* a, const TChainRow* b) {
      return a == nullptr || b == nullptr || !a->k || !b->nxt || *a->k != *b->nxt;
    };
    EXPECT_EQ(Run(select + from + " where t0.k <> t1.nxt").rows,
              reference([&](const auto& chain) { return differs(chain[0], chain[1]); }));
    EXPECT_EQ(Run(select + from + " where t0.k <> t3.nxt").rows,
              reference([&](const auto& chain) { return differs(chain[0], chain[3]); }));
  }
}

// A long chain of LEFT JOINs on unqualified names runs as one nested loop:
// each column is read from the table holding it, a row that loses its
// partner half-way goes on with nulls, and every table's columns are there.
TEST_F(SqlSelectJoinTest, ALongLeftJoinChainOnUnqualifiedNamesKeepsEveryRow) {
  constexpr int kTables = 80;
  constexpr int kBroken = 50;  // this table lacks the key 3
  std::string from = " from u1";
  for (int table = 1; table <= kTables; ++table) {
    TRows rows;
    for (int key = 1; key <= 5; ++key) {
      if (table == kBroken && key == 3) continue;
      rows.push_back(Row({std::to_string(key), std::to_string(key)}));
    }
    const std::string number = std::to_string(table);
    MakeTable("u" + number, {{"a" + number}, {"b" + number}}, rows);
    if (table > 1) from += " left join u" + number + " on a" + number + " = b" + std::to_string(table - 1);
  }
  EXPECT_EQ(Run("select a1, a49, a50, b80" + from + " order by a1").rows,
            (TRows{Row({"1", "1", "1", "1"}), Row({"2", "2", "2", "2"}), Row({"3", "3", std::nullopt, std::nullopt}),
                   Row({"4", "4", "4", "4"}), Row({"5", "5", "5", "5"})}));
  EXPECT_EQ(Run("select count(*) n, count(a49) m, count(a50) k, sum(b80) s" + from).rows,
            (TRows{Row({"5", "5", "4", "12"})}));
}

// A join's result row takes each column as the table holds it, of every
// kind, null or not, on the side a left join fills with nulls too; beside a
// computed column, a column given twice and a memo (written the general
// way). The reference: the tables read alone, paired by nested loops.
TEST_F(SqlSelectJoinTest, JoinedRowsCarryEveryKindOfColumnAsTheTablesHoldIt) {
  const std::string kinds =
      "c char(5), vc varchar(20), wc widestring(6), si smallint, li largeint, db double, cu currency, bo boolean, "
      "da date, ti time, ts timestamp, sg single";
  Run("create table p (k integer, " + kinds + ", m memo)");
  Run("create table q (k integer, " + kinds + ", m memo)");
  Run("create index q_k on q (k)");
  const std::string values[] = {
      "'ab', 'a longer text', 'wide', -7, 9000000000, 2.5, 1.25, true, TODATE('01.03.2024', 'dd.mm.yyyy'), "
      "TODATE('10:11:12', 'hh24:nn:ss'), TODATE('02.03.2024 10:11:12', 'dd.mm.yyyy hh24:nn:ss'), 0.75, 'memo one'",
      "null, null, null, null, null, null, null, null, null, null, null, null, null",
      "'xyzzy', '', 'w', 32000, -1, -0.5, 0, false, TODATE('29.02.2000', 'dd.mm.yyyy'), "
      "TODATE('00:00:01', 'hh24:nn:ss'), TODATE('31.12.1999 23:59:59', 'dd.mm.yyyy hh24:nn:ss'), -8, 'memo two'",
  };
  // p: keys 1, 2, null, 4; q: keys 2, 1, 2, 5.
  const char* p_keys[] = {"1", "2", "null", "4"};
  const char* q_keys[] = {"2", "1", "2", "5"};
  for (int row = 0; row < 4; ++row) {
    Run(std::string("insert into p values (") + p_keys[row] + ", " + values[row % 3] + ")");
    Run(std::string("insert into q values (") + q_keys[row] + ", " + values[(row + 1) % 3] + ")");
  }
  const TRows p_rows = Run("select * from p").rows;
  const TRows q_rows = Run("select * from q").rows;
  ASSERT_EQ(p_rows.size(), 4u);
  ASSERT_EQ(q_rows.size(), 4u);
  const std::size_t width = p_rows.front().size();
  const std::size_t without_memo = width - 1;
  const auto reference = [&](bool left, bool memo) {
    TRows rows;
    const std::size_t columns = memo ? width : without_memo;
    for (const TTextRow& p_row : p_rows) {
      bool any = false;
      for (const TTextRow& q_row : q_rows) {
        if (!p_row[0] || !q_row[0] || *p_row[0] != *q_row[0]) continue;
        any = true;
        TTextRow row(p_row.begin(), p_row.begin() + static_cast<std::ptrdiff_t>(columns));
        row.insert(row.end(), q_row.begin(), q_row.begin() + static_cast<std::ptrdiff_t>(columns));
        rows.push_back(row);
      }
      if (!any && left) {
        TTextRow row(p_row.begin(), p_row.begin() + static_cast<std::ptrdiff_t>(columns));
        row.resize(2 * columns);
        rows.push_back(row);
      }
    }
    return rows;
  };
  std::string p_list = "p.k";
  std::string q_list = "q.k";
  for (const char* name : {"c", "vc", "wc", "si", "li", "db", "cu", "bo", "da", "ti", "ts", "sg"}) {
    p_list += std::string(", p.") + name;
    q_list += std::string(", q.") + name;
  }
  for (const bool left : {false, true}) {
    const std::string from = std::string(" from p ") + (left ? "left join" : "join") + " q on q.k = p.k";
    SCOPED_TRACE(from);
    EXPECT_EQ(Run("select " + p_list + ", " + q_list + from).rows, reference(left, false));
    EXPECT_EQ(Run("select " + p_list + ", p.m, " + q_list + ", q.m" + from).rows, reference(left, true));
    // A computed column and one given twice beside the copied ones; a WHERE
    // over both sides.
    TRows expected;
    for (const TTextRow& row : reference(left, false)) {
      const std::optional<std::string>& q_c = row[without_memo + 1];
      if (q_c && *q_c == "xyzzy") continue;  // a null one is unequal
      const std::optional<std::string> next =
          row[0] ? std::optional(std::to_string(std::stoi(*row[0]) + 1)) : std::nullopt;
      expected.push_back(TTextRow{row[0], next, row[2], row[2], row[without_memo + 2]});
    }
    EXPECT_EQ(Run("select p.k, p.k + 1, p.vc, p.vc, q.vc" + from + " where q.c <> 'xyzzy'").rows, expected);
  }
}

// A few driving rows probe a larger table through its index with keys of
// every fixed-size kind: each finds the rows of its value, a null or absent
// key none, and a left join keeps those driving rows.
TEST_F(SqlSelectJoinTest, ProbesWithKeysOfEveryFixedSizeKindFindTheirRows) {
  const std::vector<std::pair<std::string, std::function<std::string(int)>>> kinds = {
      {"smallint", [](int v) { return std::to_string(v - 3); }},
      {"largeint", [](int v) { return std::to_string(v * 4000000000LL); }},
      {"double", [](int v) { return std::to_string(v) + ".25"; }},
      {"currency", [](int v) { return std::to_string(v) + ".5"; }},
      {"date", [](int v) { return "TODATE('0" + std::to_string(v) + ".01.2020', 'dd.mm.yyyy')"; }},
      {"boolean", [](int v) { return v % 2 == 0 ? std::string("true") : std::string("false"); }},
  };
  for (const auto& [kind, literal] : kinds) {
    SCOPED_TRACE(kind);
    const std::string d = "d_" + kind;
    const std::string l = "l_" + kind;
    Run("create table " + d + " (k " + kind + ", n integer)");
    Run("create table " + l + " (k " + kind + ", m integer)");
    Run("create index " + l + "_k on " + l + " (k)");
    // The lookup: 40 rows, values 1 to 5 in turn, every seventh null.
    std::vector<std::optional<std::string>> lookup;
    for (int row = 0; row < 40; ++row) {
      const std::optional<std::string> key = row % 7 == 0 ? std::nullopt : std::optional(literal(row % 5 + 1));
      lookup.push_back(key);
      Run("insert into " + l + " values (" + key.value_or("null") + ", " + std::to_string(row) + ")");
    }
    // Driving: value 2, null, a value the lookup lacks (but a boolean has
    // only two), value 2 again.
    const std::vector<std::optional<std::string>> driving = {literal(2), std::nullopt, literal(9), literal(2)};
    for (std::size_t row = 0; row < driving.size(); ++row) {
      Run("insert into " + d + " values (" + driving[row].value_or("null") + ", " + std::to_string(row) + ")");
    }
    std::int64_t pairs = 0;
    std::int64_t sum = 0;
    std::int64_t alone = 0;
    for (const auto& key : driving) {
      std::int64_t found = 0;
      for (std::size_t row = 0; row < lookup.size(); ++row) {
        if (!key || !lookup[row] || *key != *lookup[row]) continue;
        ++found;
        sum += static_cast<std::int64_t>(row);
      }
      pairs += found;
      if (found == 0) ++alone;
    }
    EXPECT_EQ(Run("select count(*) c, sum(m) s from " + d + " join " + l + " on " + l + ".k = " + d + ".k").rows,
              (TRows{Row({std::to_string(pairs), std::to_string(sum)})}));
    EXPECT_EQ(Run("select count(*) c, count(m) s from " + d + " left join " + l + " on " + l + ".k = " + d + ".k").rows,
              (TRows{Row({std::to_string(pairs + alone), std::to_string(pairs)})}));
  }
}

}  // namespace
