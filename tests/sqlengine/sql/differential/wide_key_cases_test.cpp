// Keys as wide as a column may be declared, checked against SQLite on the
// same rows:
//   - an index is either refused by CREATE INDEX with the limit in its
//     message, or takes any number of rows and keeps answering, changing
//     and dropping (widths on both sides of the limit of three keys a
//     page, unique, case-blind and two-column keys, an index built over a
//     filled table);
//   - ORDER BY, DISTINCT, UNION and TOP over texts declared wider than an
//     index may be answer for short and long values alike;
//   - a saved table whose index an older build made with keys of two a
//     page (so deep that reading it failed) loads, is read, loses rows and
//     its index; a new key is refused with a coded error that changes
//     nothing.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io/memory_stream.h"
#include "sqlengine/storage/btree/btree_key_ref.h"
#include "tests/sqlengine/sql/differential/support/sqlite_cases.h"

namespace {

class WideKeyCasesTest : public TSqliteCasesTest {
 protected:
  // A value of row `i`: null every seventh, else "v" and i % 50 (so
  // values repeat), filled with "x" to `length` characters on every fifth
  // row. Lower-case letters and digits order alike by bytes and by the
  // engine's collation.
  static std::string Value(int i, int length) {
    if (i % 7 == 0) return "null";
    std::string text = "v" + std::to_string(i % 50);
    if (i % 5 == 0) text += std::string(static_cast<std::size_t>(length) - text.size(), 'x');
    return "'" + text + "'";
  }

  void Fill(const std::string& table, int from, int to, int length) {
    for (int i = from; i < to; ++i) {
      Both("insert into " + table + " (k, c1) values (" + std::to_string(i) + ", " + Value(i, length) + ")");
    }
  }
};

// An index over (c1) of VARCHAR(width): each width either refused at once
// with the limit, or taking rows past many splits and answering as SQLite
// does. The widest accepted text column gives a key of exactly
// kTesselMaxKeySize bytes (value + terminator + null flag).
TEST_F(WideKeyCasesTest, WideIndexesTakeRowsOrAreRefusedUpFront) {
  constexpr int kWidest = kTesselMaxKeySize - 2;
  struct TWidth {
    int width;
    const char* kind;  // "", "unique", "nocase", "two" (two columns of half the width), "late" (built when filled)
  };
  const std::vector<TWidth> widths = {
      {kWidest - 1, ""}, {kWidest, ""},        {kWidest + 1, ""},   {kWidest + 3, ""},       {1400, ""},
      {2026, ""},        {2031, ""},           {2032, ""},          {kWidest, "unique"},     {kWidest + 1, "unique"},
      {kWidest, "nocase"}, {1400, "nocase"},   {kWidest / 2 - 1, "two"}, {700, "two"},       {kWidest, "late"},
      {kWidest + 1, "late"}, {1400, "late"},
  };
  int table_no = 0;
  for (const TWidth& w : widths) {
    const std::string kind = w.kind;
    const std::string table = "w" + std::to_string(table_no++);
    SCOPED_TRACE(table + " varchar(" + std::to_string(w.width) + ") " + kind);
    const std::string width = std::to_string(w.width);
    Both("create table " + table + " (k integer, c1 varchar(" + width + "), c2 varchar(" + width + "))",
         "create table " + table + " (k integer, c1 text, c2 text)");
    const int key_size = kind == "two" ? 2 * (w.width + 2) : w.width + 2;
    const bool fits = key_size <= kTesselMaxKeySize;
    std::string columns = kind == "nocase" ? "c1 nocase" : kind == "two" ? "c1, c2" : "c1";
    const std::string create =
        std::string("create ") + (kind == "unique" ? "unique " : "") + "index " + table + "_u on " + table + " (" +
        columns + ")";
    const int rows = 260;
    if (kind == "late") Fill(table, 0, rows, w.width);
    if (kind == "unique") {
      // Unique texts: the row's number, long on every fifth row.
      for (int i = 0; i < rows; ++i) {
        std::string text = "u" + std::to_string(i);
        if (i % 5 == 0) text += std::string(static_cast<std::size_t>(w.width) - text.size(), 'x');
        Both("insert into " + table + " (k, c1) values (" + std::to_string(i) + ", '" + text + "')");
      }
    }
    std::string message;
    const std::int32_t code = RunError(create, &message);
    if (!fits) {
      EXPECT_EQ(code, 20041);
      EXPECT_NE(message.find("key size " + std::to_string(key_size) + " exceeds the limit of " +
                             std::to_string(kTesselMaxKeySize) + " bytes"),
                std::string::npos)
          << message;
    } else {
      EXPECT_EQ(code, 0) << message;
    }
    if (kind != "late" && kind != "unique") Fill(table, 0, rows, w.width);
    if (kind == "two") Both("update " + table + " set c2 = c1 where k % 3 = 0");
    const std::string t = table;
    ExpectSameRows({
        {"select count(*) from " + t},
        {"select k from " + t + " where c1 = 'v4'", "", false},
        {"select k from " + t + " where c1 >= 'v3' and c1 < 'v4'"},
        {"select count(*) from " + t + " where c1 is null"},
    }, true);
    Both("delete from " + t + " where k % 3 = 1");
    // A unique index takes one 'Q'.
    Both("update " + t + " set c1 = 'Q' where " + (kind == "unique" ? "k = 8" : "k % 4 = 0 and k % 3 <> 1"));
    Both("update " + t + " set c1 = null where k % 11 = 2");
    if (kind != "unique") Fill(t, rows, rows + 40, w.width);
    ExpectSameRows({
        {"select count(*) from " + t},
        {"select k from " + t + " where c1 = 'Q'"},
        {"select k, c1 from " + t + " where c1 >= 'v3' and c1 < 'v4'", "", false},
        {"select k from " + t + " where c1 is null"},
    }, true);
    if (fits) Run("drop index " + t + "." + t + "_u");
    Both("delete from " + t);
    ExpectSameRows({{"select count(*) from " + t}});
  }
}

// ORDER BY, DISTINCT, UNION, TOP and SELECT INTO over texts declared wider
// than an index takes (up to 4,000), with values of one letter and of the
// whole width: sorted by the values, not refused for the declaration.
TEST_F(WideKeyCasesTest, SortsAndDistinctSetsTakeWideDeclaredTexts) {
  for (const int width : {kTesselMaxKeySize - 3, kTesselMaxKeySize - 2, 2031, 2032, 2033, 4000}) {
    SCOPED_TRACE("varchar(" + std::to_string(width) + ")");
    const std::string w = std::to_string(width);
    Both("create table s (k integer, c1 varchar(" + w + "), c2 varchar(" + w + "))",
         "create table s (k integer, c1 text, c2 text)");
    for (int i = 0; i < 60; ++i) {
      std::string text = std::string(1, static_cast<char>('a' + i % 9));
      if (i % 6 == 0) text += std::string(static_cast<std::size_t>(width) - 1, static_cast<char>('a' + i % 4));
      const std::string value = i % 13 == 0 ? "null" : "'" + text + "'";
      Both("insert into s (k, c1, c2) values (" + std::to_string(i) + ", " + value + ", " + value + ")");
    }
    ExpectSameRows({
        {"select c1, k from s order by c1, k", "", true},
        {"select c1, k from s order by c1 desc, k", "", true},
        {"select distinct c1 from s"},
        {"select distinct c1, c2 from s"},
        {"select c1 from s union select c2 from s"},
        {"select top 5 c1, k from s order by c1, k", "select c1, k from s order by c1, k limit 5", true},
        {"select count(distinct c1) from s"},
        {"select c1, count(*) from s group by c1"},
    });
    Run("select c1, k into s_copy from s order by c1, k");
    ExpectSameRows({{"select c1, k from s_copy", "select c1, k from s", false}});
    Run("drop table s_copy");
    Both("drop table s");
  }
}

// A table an older build saved with an index of 1,402-byte keys (two a
// page) after 35 rows: the 36th insert failed, and so did every read of
// the index and DROP INDEX, since the tree had grown a level every few
// rows. Rows k 1..35, c1 null for k 1..10, else 'v' and k in three digits.
TEST_F(WideKeyCasesTest, IndexOfAnOlderBuildWithTooWideKeysLoadsAndDrops) {
  const std::filesystem::path file =
      std::filesystem::path(MIROL_SOURCE_DIR) / "tests/sqlengine/storage/btree/data/wide_key_index_older_build.tbl";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TMemoryStream saved;
  saved.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  saved.Seek(0, TSeekOrigin::soBeginning);
  NewCursor("legacy")->LoadFromStream(saved);

  EXPECT_EQ(Engine("select count(*), count(c1) from legacy"), (TRows{{"35", "25"}}));
  EXPECT_EQ(Engine("select k from legacy where c1 = 'v020'"), (TRows{{"20"}}));
  EXPECT_EQ(Engine("select count(*) from legacy where c1 is null"), (TRows{{"10"}}));
  // A new key, by insert or update, is refused before anything changes.
  std::string message;
  EXPECT_EQ(RunError("insert into legacy (k, c1) values (36, 'v036')", &message), 10972);
  EXPECT_NE(message.find("holds keys of 1402 bytes"), std::string::npos) << message;
  EXPECT_EQ(RunError("update legacy set c1 = 'w' where k = 12"), 10972);
  EXPECT_EQ(Engine("select count(*), min(c1) from legacy"), (TRows{{"35", "v011"}}));
  // What leaves keys alone, and deletes, work.
  Run("update legacy set k = k + 100 where k > 30");
  Run("delete from legacy where k < 5 or c1 = 'v020'");
  EXPECT_EQ(Engine("select count(*), sum(k) from legacy"), (TRows{{"30", "1100"}}));
  Run("drop index legacy.u");
  Run("insert into legacy (k, c1) values (36, 'v036')");
  Run("create index u on legacy (k)");
  EXPECT_EQ(Engine("select k from legacy where c1 = 'v036'"), (TRows{{"36"}}));
}

}  // namespace
