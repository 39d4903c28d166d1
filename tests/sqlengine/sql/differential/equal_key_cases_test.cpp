// Many rows of one key and long lists of keys, checked against SQLite on
// the same rows:
//   - DELETE and UPDATE of many rows whose indexed key is one value (a
//     text, an integer, null; ascending, descending and case-blind
//     indexes; a text beside the same text with a trailing blank) leave
//     the rows SQLite leaves, and the index takes every later change;
//   - IN lists and OR chains long enough to be searched in a set and
//     estimated from a sample, through ascending, descending and case-blind
//     indexes: integers, floats with both zeros, texts in other cases and
//     with trailing blanks, repeated, absent and null items;
//   - long lists of texts under the collation (Cyrillic letters in both
//     cases, letters that differ only by an accent, trailing blanks, an
//     empty text) answer as the same items tested one by one.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

class EqualKeyCasesTest : public TSqliteCasesTest {
 protected:
  // Digits 0 .. 9 in "ekd", from which rows are made by a cross join.
  void MakeDigits() {
    Both("create table ekd (n integer)");
    for (int n = 0; n < 10; ++n) Both("insert into ekd values (" + std::to_string(n) + ")");
  }

  // Rows k = 0 .. count - 1 of `table` with `value` in v.
  void FillRows(const std::string& table, int count, const std::string& value) {
    Both("insert into " + table + " select d1.n + 10 * d2.n + 100 * d3.n + 1000 * d4.n, " + value +
         " from ekd d1, ekd d2, ekd d3, ekd d4 where d1.n + 10 * d2.n + 100 * d3.n + 1000 * d4.n < " +
         std::to_string(count));
  }
};

// Wide texts make a tree of several levels from a few thousand rows, so
// that the run of one key spans many leaves and nodes.
TEST_F(EqualKeyCasesTest, ChangesAmongManyRowsOfOneKeyLeaveTheRowsOfSqlite) {
  struct TShape {
    const char* name;
    const char* type;   // of v on the engine
    const char* lite_type;  // of v on SQLite
    const char* value;  // in every row
    const char* index;  // the engine's column list; SQLite gets no index
    std::vector<std::string> changes;
  };
  constexpr int kRows = 3000;
  const std::vector<TShape> shapes = {
      {"text", "varchar(120)", "text", "'same'", "v",
       {"update ek set v = 'same ' where k < 40", "delete from ek where k >= 1500",
        "update ek set v = 'Q' where k >= 750", "delete from ek where k < 700 and k > 600"}},
      {"integer", "integer", "integer", "7", "v",
       {"delete from ek where k >= 1500", "update ek set v = 8 where k >= 750", "delete from ek where k < 100"}},
      {"null", "varchar(120)", "text", "null", "v",
       {"delete from ek where k >= 1500", "update ek set v = 'Q' where k >= 750", "delete from ek where k < 100"}},
      {"null under a descending index", "varchar(120)", "text", "null", "v desc",
       {"update ek set v = 'K' where k >= 1500", "delete from ek where k >= 2500", "update ek set v = null where k < 50"}},
      {"integer under a descending index", "integer", "integer", "-3", "v desc",
       {"update ek set v = 4 where k >= 1500", "delete from ek where k < 1000"}},
      {"case-blind text", "varchar(120)", "text", "'Same'", "v nocase",
       {"update ek set v = 'SAME' where k >= 2000", "update ek set v = 'same' where k < 500",
        "delete from ek where k >= 1000 and k < 2500"}},
  };
  MakeDigits();
  for (const TShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Both(std::string("create table ek (k integer, v ") + shape.type + ")",
         std::string("create table ek (k integer, v ") + shape.lite_type + ")");
    FillRows("ek", kRows, shape.value);
    Run(std::string("create index ek_v on ek (") + shape.index + ")");
    for (const std::string& change : shape.changes) {
      SCOPED_TRACE(change);
      Both(change);
      ExpectSameRows({{"select k, v from ek"}, {"select count(*), count(v) from ek"}});
    }
    // Every row left still has its entry: deleting them all finds each.
    Both("delete from ek");
    ExpectSameRows({{"select count(*) from ek"}});
    Both("drop table ek");
  }
}

// Past a few dozen keys a list is searched in a sorted set and its rows
// estimated from a sample of its keys; through an index its rows are read
// key by key. Each table holds 400 rows: id 1 .. 400 (null every 13th),
// f = id + 0.5 (and 0 in a few rows), s = 'k' and the id in lower case (a
// trailing blank every 9th).
TEST_F(EqualKeyCasesTest, LongListsOfKeysAnswerAsSqliteThroughEveryIndex) {
  struct TTable {
    const char* name;
    std::vector<const char*> indexes;  // column lists
  };
  const std::vector<TTable> tables = {
      {"plain", {}},
      {"rising", {"id", "f", "s nocase"}},
      {"falling", {"id desc", "f desc", "s nocase desc"}},
  };
  for (const TTable& table : tables) {
    const std::string name = table.name;
    Both("create table " + name + " (id integer, f float, s varchar(12))",
         "create table " + name + " (id integer, f real, s text collate nocase)");
    for (int row = 1; row <= 400; ++row) {
      const std::string id = row % 13 == 0 ? "null" : std::to_string(row);
      const std::string f = row % 50 == 0 ? "0.0" : std::to_string(row) + ".5";
      const std::string s = "'k" + std::to_string(row) + (row % 9 == 0 ? " '" : "'");
      Both("insert into " + name + " values (" + id + ", " + f + ", " + s + ")");
    }
    int index_no = 0;
    for (const char* columns : table.indexes) {
      Run("create index " + name + "_" + std::to_string(index_no++) + " on " + name + " (" + columns + ")");
    }
  }
  // 40 ids present (three of them null rows), each twice, 30 absent, a null.
  std::string ids;
  for (int id = 100; id < 140; ++id) ids += std::to_string(id) + ", " + std::to_string(id) + ", ";
  for (int id = 1000; id < 1030; ++id) ids += std::to_string(id) + ", ";
  ids += "null";
  // Floats present, absent (.25), repeated, and both zeros.
  std::string floats = "-0.0, 0.0, 0.0";
  for (int id = 200; id < 260; ++id) floats += ", " + std::to_string(id) + (id % 3 == 0 ? ".25" : ".5");
  // Texts in upper case, with and without their trailing blank, absent
  // ones and a null.
  std::string texts = "null";
  for (int id = 300; id < 370; ++id) {
    texts += ", 'K" + std::to_string(id) + (id % 2 == 0 ? " '" : "'");
    if (id % 10 == 0) texts += ", 'K" + std::to_string(id) + "'";
  }
  for (int id = 500; id < 520; ++id) texts += ", 'k" + std::to_string(id) + "'";
  std::string or_ids;
  std::string or_texts;
  std::string or_ranges;
  for (int id = 10; id < 90; ++id) {
    or_ids += (or_ids.empty() ? "" : " or ") + std::string("id = ") + std::to_string(id % 4 == 0 ? id + 1000 : id);
    // "=" keeps case: lower-case texts, some with a blank.
    or_texts += (or_texts.empty() ? "" : " or ") + std::string("s = 'k") + std::to_string(id) +
                (id % 3 == 0 ? " '" : "'");
    or_ranges += (or_ranges.empty() ? "" : " or ") + std::string("f between ") + std::to_string(id * 4) +
                 " and " + std::to_string(id * 4 + 1);
  }
  for (const TTable& table : tables) {
    SCOPED_TRACE(table.name);
    const std::string from = std::string(" from ") + table.name + " where ";
    ExpectSameRows({
        {"select id, f" + from + "id in (" + ids + ")"},
        // An item that is no constant, last or first, turns the list into
        // one of expressions, tested item by item.
        {"select id, f" + from + "id in (" + ids + ", 117 + 0, 3 * 50)"},
        {"select id, s" + from + "s in ('K' || '301', " + texts + ")"},
        {"select id" + from + "id not in (" + ids.substr(0, ids.size() - 6) + ", 2 * 100)"},
        {"select id, f" + from + "f in (" + floats + ")"},
        {"select id, s" + from + "s in (" + texts + ")"},
        {"select id" + from + or_ids},
        {"select id, s" + from + or_texts},
        {"select id, f" + from + or_ranges},
        {"select id" + from + or_ids + " or id between 300 and 305"},
        {"select count(*)" + from + "id in (" + ids + ") and f > 120"},
    });
  }
}

// SQLite folds only ASCII letters, so texts the collation folds beyond
// them are checked against the engine's own item-by-item answer: an IN of
// a few items, or an OR with a branch no set takes, compares each item in
// turn, while a long list is searched by the texts' keys. Texts are in the
// Cyrillic ANSI page: \xC0 and \xE0 are the two cases of one letter, \xA8
// and \xB8 of another, which differs from \xC5 and \xE5 only by an accent.
TEST_F(EqualKeyCasesTest, LongListsOfTextsFindWhatEachItemFindsUnderTheCollation) {
  const std::vector<std::string> stored = {
      "\xC0\xE1\xE2", "\xE0\xE1\xE2", "\xE0\xC1\xC2 ", "\xA8\xEB\xEA\xE0", "\xB8\xEB\xEA\xE0", "\xC5\xEB\xEA\xE0",
      "\xE5\xEB\xEA\xE0", "ab",          "AB",          "ab ",         "a",           "\xE0",
      "\xC0",          "x\xDF",       "X\xFF",       "q"};
  const std::vector<std::string> items = {
      "\xE0\xC1\xC2", "\xB8\xCB\xCA\xC0", "Ab", "ab ", "\xC0", "x\xFF", "zz", "\xE5\xEB\xEA\xE0 ", "\xE0\xE1\xE2 ", "Q", "q"};
  const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  const auto ids = [this](const std::string& sql) {
    TRows rows = Engine(sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  std::string list = "null";
  for (const std::string& item : items) list += ", " + quoted(item);
  for (const char* index : {"", "s nocase", "s", "c nocase"}) {
    SCOPED_TRACE(index);
    Run("create table cy (id integer, s varchar(20), c char(12))");
    for (std::size_t row = 0; row < stored.size(); ++row) {
      Run("insert into cy values (" + std::to_string(row) + ", " + quoted(stored[row]) + ", " +
          quoted(stored[row]) + ")");
    }
    Run("insert into cy values (100, '', 'e')");
    Run("insert into cy values (101, null, null)");
    if (*index != '\0') Run(std::string("create index cy_i on cy (") + index + ")");
    for (const char* column : {"s", "c"}) {
      SCOPED_TRACE(column);
      const std::string field = column;
      std::string one_by_one;  // IN compares without regard to case
      std::string equals;      // "=" keeps case
      std::string equal_loop;
      for (const std::string& item : items) {
        one_by_one += (one_by_one.empty() ? "" : " or ") + field + " in (" + quoted(item) + ")";
        equals += (equals.empty() ? "" : " or ") + field + " = " + quoted(item);
      }
      equal_loop = equals + " or 1 = 0";
      const std::string from = " from cy where ";
      const TRows in_loop = ids("select id" + from + one_by_one);
      ASSERT_FALSE(in_loop.empty());
      EXPECT_EQ(ids("select id" + from + field + " in (" + list + ")"), in_loop);
      EXPECT_EQ(ids("select id" + from + field + " not in (" + list + ")"),
                ids("select id" + from + field + " is not null and not (" + one_by_one + ")"));
      const TRows equal_rows = ids("select id" + from + equal_loop);
      ASSERT_FALSE(equal_rows.empty());
      EXPECT_NE(equal_rows, in_loop);
      EXPECT_EQ(ids("select id" + from + equals), equal_rows);
    }
    Run("drop table cy");
  }
}

}  // namespace
