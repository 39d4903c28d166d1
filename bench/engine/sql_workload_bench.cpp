// SQL workload benchmark: the application's statements run through the
// engine's public components (a TTesselTable of "MEMORY" filled by import
// or appended rows, a TTesselQuery with SQL text and parameters bound by
// name) and, as the peer, through SQLite's C API on ":memory:", in one run.
// Each phase prints the median of its runs on both and the ratio
// engine / SQLite (goal: at most 1.0).
//
// Phases:
//   import   20,000 DBF-like rows (shif, pgroup, ob_pvalue) into table dbf;
//            the engine imports a data set with ImportTable, SQLite inserts
//            the same rows with one prepared INSERT in one transaction.
//   par-sum  800 x "select sum(ob_pvalue) as val from dbf where shif=:par
//            and pgroup=:group", each prepared, bound, read and closed.
//   tb-group 100,000 trial-balance lines, "select smetka, sum(nsdt) nsdt,
//            ... from TB group by smetka" (2,000 groups), every row read.
//   big-sum  1,000,000 rows, "select sum(x) from t where k = :p".
//   big-group the same rows, a 5,000-group GROUP BY with six sums.
//   insert   N trial-balance lines (N = 100,000 and the big-row count,
//            1,000,000 by default) into an emptied TB, one row per run of
//            "insert into TB (smetka, nsdt, ...) values (:smetka, :nsdt,
//            ...)". The engine: one TTesselQuery with that text, prepared
//            once, its seven parameters looked up once, then per row the
//            values set and ExecSQL called (each ExecSQL a statement of
//            its own, as the application runs them). SQLite: the same text
//            prepared once, per row seven values bound by position, step
//            and reset, all rows inside one BEGIN ... COMMIT (SQLite's own
//            fast way; without it each row would be a transaction).
//   update   "update TB set smetka = SUBSTRING(trim(smetka),1,4)" once over
//            those N rows (accounts as ' 12345 ', 'ab', '1234567', blanks).
//            SQLite runs "update TB set smetka = substr(trim(smetka),1,4)"
//            as one autocommitted statement. The engine stores an empty
//            text as null where SQLite keeps '', so the check counts both
//            as the same value; SQLite does not pay for making them equal.
//   delete   "delete from TB" over the N rows, as one autocommitted
//            statement on SQLite (its delete-all shortcut) and through
//            ExecSQL on the engine (its delete-all path without record
//            handlers).
// General shapes beside the application's, over a table g of 100,000 rows
// (id indexed, grp 0..999, tag one of 500 texts, v, flag), a table small of
// 1,000 rows (gid: an id of g, 2% of them absent) and ten chain tables c0..c9
// of 10,000 rows (id indexed, nxt an id of the next one); every row of each
// result is read, SQLite with the same indexes:
//   count      select count(*) from g where v > 500 and flag = 1
//   group-int  select grp, count(*), sum(v) from g group by grp
//   group-text select tag, count(*), sum(v) from g group by tag
//   distinct   select distinct grp from g
//   join       small inner join g on g.id = small.gid
//   left-join  the same as a left join
//   chain10    c0 joined through nxt to c1 .. c9, for the 1,000 first ids of c0
//   union      two ranges of g by v, union of (grp, tag)
//   in-sub     count(*) of g whose grp is in a sub-query on small
//   top        the 10 rows of g of the largest v (TOP 10 / LIMIT 10)
// Many small tables, as SQLite's select5 suite joins them: tables t1 .. t64
// of ten rows (aK 1..10, bK a permutation of 1..10, xK a text), no index:
//   manyN      20 statements per N (N = 4, 8, 16, 32, 64), each a chain of N
//              tables by equalities bK = aJ in a random order, FROM in
//              another, one constant filter aK = c, every xK selected
//              (columns unqualified: every name is its table's own); the
//              growth of the time per statement with N is fitted and printed
//   join2      1,000 x "select x1, x2 from t1, t2 where b1 = a2"
//   point      1,000 x "select x7 from t7 where a7 = k"
// Long statements over t1, each of a few lengths, with the growth of its
// time with the length fitted and printed:
//   union-all  N members of UNION ALL, "select a1, x1 from t1 where a1 = c"
//              (N = 1,000, 4,000, 16,000)
//   columns    "select a1, a1, ... from t1", N copies (500, 1,000, 2,000:
//              SQLite's most)
//   in-list    "select x1 from t1 where a1 in (...)", N numbers (10^4, 10^5)
// Access paths, grouping and ordering, over g and a table gm of 1,000,000
// rows made alike (id indexed on both engines), and a table gb of 400,000
// rows (g3 .. g6: 1,000, 10,000, 100,000 and 400,000 distinct values):
//   idx-point  200 x "select v from g where id = k" (idx-point6 over gm)
//   idx-range  50 x a BETWEEN of 100 ids (idx-range6), idx-lege the same
//              as id >= a and id <= b, idx-in 100 x an IN list of four ids
//              (idx-in6), in-scan 5 x an IN list of 1,000 numbers tested on
//              every row of the unindexed grp (in-scan6)
//   groupN     select gN, count(*), sum(v) from gb group by gN; beside the
//              time, the growth of the peak resident memory of a process
//              running the statement once (each engine in a child of its
//              own, from the same tables); the ratio is taken against
//              SQLite keeping its temporary data in memory, as the engine
//              does, and SQLite's default (which sorts through temporary
//              files beyond its cache) is printed beside it
//   idx-first  the first point select through an index made just before
//              it, on a table fi of 100,000 rows (CREATE and DROP INDEX
//              not timed; see RunFirstIndexSelectPhase)
//   order-text every row of g ordered by tag (order-text6 over gm)
//   order-distinct-text  rows ordered by a text nearly all distinct, at
//              10,000, 100,000 and 1,000,000 rows, with the growth
//   count-dist count(distinct tag) of g; minmax min(v), max(v) of g;
//              like-pre a count of tags like 'tag1%'
//   lchainN    a LEFT JOIN chain of N = 256, 512 and 1,024 tables of ten rows on
//              unqualified names; the engine alone (SQLite joins at most
//              64 tables), with the growth exponent; commaN the same
//              tables comma-joined and chained by WHERE equalities (the
//              sizes of a shape timed in turn in each run)
// Shapes that must grow at most as N^1.2, each at two or three sizes N
// with the growth fitted and printed (RunScaleShapes):
//   flood-group, flood-distinct, flood-union  GROUP BY, DISTINCT and UNION
//              of N integers that share their low 12 bits
//   like-long  'a' x N LIKE '%a%a%b'; like-many '%a' x N + '%b' against
//              'a' x 2N
//   in-text, in-float  IN lists of N texts or floats on every row of g;
//              in-text-idx, in-float-idx the same through an index of hx
//   or-eq-idx, or-range-idx  N "id = c" or "id BETWEEN a AND a + 4" ORed,
//              through the index of hx (for SQLite nested in pairs: its
//              parser takes no deeper expression than 1,000)
// Each statement is prepared, read whole and closed on both sides.
// Their results are compared by row count and a checksum of the values; a
// difference is printed and, after all figures, ends the run with status 3.
//
// Both sides keep the update all or nothing: SQLite through its journal,
// the engine through its copy of the old rows.
// Each run of these three refills TB by its insert; the insert, update and
// delete of a run are timed apart.
// The fills of TB and t are timed once and printed for information.
//
// Before timing counts, the results of both engines are compared (every
// paragraph sum, every trial-balance line, several k values, every group,
// the rows affected and row counts and a checksum of smetka and nsdt after
// each data change);
// a difference aborts the run with a message and exit status 3.
//
// Usage: sql_workload_bench [--runs N] [--big-rows N] [--general-only 1] [--shape NAME]
// (--shape: of the general shapes only the one named, for profiling it; also
// many4 .. many64, join2, point, union-all, columns, in-list; lchain and
// comma name all three sizes of a chain)
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/growth_exponent.h"
#include "platform/data/memory_dataset.h"
#include "platform/data/params.h"
#include "sqlengine/sql/dataset/query.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kImportRows = 20000;
constexpr int kParagraphs = 100;  // distinct shif values
constexpr int kGroups = 8;        // pgroup 1..8; rows use 1..7, so 8 sums to null
constexpr int kTbRows = 100000;
constexpr int kTbGroups = 2000;
constexpr int kBigGroups = 5000;
constexpr int kBigKeys = 1000;  // distinct k values of t
constexpr int kSums = 6;
const char* const kSumNames[kSums] = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};
constexpr int kExitMismatch = 3;

const char kParSumText[] = "select sum(ob_pvalue) as val from dbf where shif=:par and pgroup=:group";
const char kBigSumText[] = "select sum(x) as val from t where k = :p";

std::string GroupText(const char* table) {
  std::string text = "select smetka";
  for (const char* name : kSumNames) text += std::string(", sum(") + name + ") " + name;
  return text + " from " + table + " group by smetka";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Milliseconds(const std::function<void()>& work) {
  const auto start = TClock::now();
  work();
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

[[noreturn]] void Mismatch(const std::string& what) {
  std::fprintf(stderr, "\n*** RESULTS DIFFER: %s ***\n", what.c_str());
  std::exit(kExitMismatch);
}

// A sum as both engines give it: null or a value.
using TSum = std::optional<double>;

std::string SumText(const TSum& sum) { return sum ? std::to_string(*sum) : std::string("NULL"); }

// Every amount is a multiple of 1/4 well below 2^40, so both engines' sums
// are exact and must be equal to the bit.
void CheckSum(const TSum& engine, const TSum& sqlite, const std::string& what) {
  if (engine.has_value() != sqlite.has_value() || (engine && *engine != *sqlite)) {
    Mismatch(what + ": engine " + SumText(engine) + ", SQLite " + SumText(sqlite));
  }
}

std::uint32_t NextSeed(std::uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

std::string Paragraph(int number) { return std::to_string(101 + number); }
std::string Account(int number) { return std::to_string(1000000 + number); }

// ---- The rows, generated once and fed to both engines ----------------------------------------

struct TDbfRow {
  std::string shif;
  std::int32_t pgroup;
  double ob_pvalue;
};

struct TAmountRow {
  std::string smetka;
  std::int32_t k;
  double x;
  double sums[kSums];
};

std::vector<TDbfRow> MakeDbfRows() {
  std::vector<TDbfRow> rows;
  rows.reserve(kImportRows);
  std::uint32_t seed = 4711;
  for (int row = 0; row < kImportRows; ++row) {
    const int paragraph = static_cast<int>(NextSeed(seed) % kParagraphs);
    const int group = 1 + static_cast<int>(NextSeed(seed) % (kGroups - 1));
    rows.push_back({Paragraph(paragraph), group, static_cast<double>(NextSeed(seed) % 4000000) / 4});
  }
  return rows;
}

std::vector<TAmountRow> MakeAmountRows(int count, int groups) {
  std::vector<TAmountRow> rows;
  rows.reserve(count);
  std::uint32_t seed = 12345;
  for (int row = 0; row < count; ++row) {
    TAmountRow line;
    line.smetka = Account(static_cast<int>(NextSeed(seed) % static_cast<std::uint32_t>(groups)));
    line.k = row % kBigKeys;
    line.x = static_cast<double>(NextSeed(seed) % 400000) / 4;
    for (double& sum : line.sums) sum = static_cast<double>(NextSeed(seed) % 40000) / 4;
    rows.push_back(std::move(line));
  }
  return rows;
}

// A trial-balance line for the data changes: accounts in the shapes the
// imports give (' 12345 ', 'ab', '1234567', '  7021', blanks).
struct TChangeRow {
  std::string smetka;
  double sums[kSums];
};

std::string ChangeAccount(std::uint32_t& seed) {
  const std::uint32_t shape = NextSeed(seed) % 10;
  const std::uint32_t number = NextSeed(seed);
  std::string text;
  if (shape < 4) {
    text = ' ';
    text += std::to_string(10000 + number % 90000);
    text += ' ';
  } else if (shape == 4) {
    text += static_cast<char>('a' + number % 26);
    text += static_cast<char>('a' + number / 26 % 26);
  } else if (shape < 7) {
    text = std::to_string(1000000 + number % 9000000);
  } else if (shape == 7) {
    text = "   ";
  } else {
    text = "  ";
    text += std::to_string(1000 + number % 9000);
  }
  return text;
}

std::vector<TChangeRow> MakeChangeRows(int count) {
  std::vector<TChangeRow> rows;
  rows.reserve(count);
  std::uint32_t seed = 2718;
  for (int row = 0; row < count; ++row) {
    TChangeRow line;
    line.smetka = ChangeAccount(seed);
    for (double& sum : line.sums) sum = static_cast<double>(NextSeed(seed) % 40000) / 4;
    rows.push_back(std::move(line));
  }
  return rows;
}

// What both engines must agree on after a data change, independent of the
// order of the rows: the row count, the rows whose smetka is null or empty,
// a sum of the hashes of the other smetka texts, and the sum of nsdt (exact:
// multiples of 1/4).
struct TTableCheck {
  std::int64_t rows = 0;
  std::int64_t empty = 0;
  std::uint64_t text_hash = 0;
  double nsdt = 0;

  void Add(const char* text, std::size_t size, double amount) {
    ++rows;
    nsdt += amount;
    if (text == nullptr || size == 0) {
      ++empty;
      return;
    }
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    text_hash += hash;
  }
  bool operator==(const TTableCheck&) const = default;
  std::string Text() const {
    return std::to_string(rows) + " rows, " + std::to_string(empty) + " empty, hash " + std::to_string(text_hash) +
           ", nsdt " + std::to_string(nsdt);
  }
};

void CheckTable(const TTableCheck& engine, const TTableCheck& sqlite, const std::string& what) {
  if (!(engine == sqlite)) Mismatch(what + ": engine " + engine.Text() + "; SQLite " + sqlite.Text());
}

void CheckCount(std::int64_t engine, std::int64_t sqlite, const std::string& what) {
  if (engine != sqlite) Mismatch(what + ": engine " + std::to_string(engine) + ", SQLite " + std::to_string(sqlite));
}

const char kChangeInsertText[] =
    "insert into TB (smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
    "values (:smetka, :nsdt, :nskt, :obdt, :obkt, :ksdt, :kskt)";
const char kChangeUpdateText[] = "update TB set smetka = SUBSTRING(trim(smetka),1,4)";
const char kSqliteUpdateText[] = "update TB set smetka = substr(trim(smetka),1,4)";
const char kChangeDeleteText[] = "delete from TB";
const char kChangeCheckText[] = "select smetka, nsdt from TB";

// ---- SQLite -------------------------------------------------------------------------------------

class TSqlite {
 public:
  TSqlite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) Fail("open");
  }
  ~TSqlite() { sqlite3_close(db_); }
  TSqlite(const TSqlite&) = delete;
  TSqlite& operator=(const TSqlite&) = delete;

  void Exec(const std::string& text) {
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(text);
  }
  sqlite3_stmt* Prepare(const std::string& text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(text);
    return statement;
  }
  std::int64_t Changes() { return sqlite3_changes(db_); }
  [[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "SQLite failed (%s): %s\n", what.c_str(), sqlite3_errmsg(db_));
    std::exit(1);
  }

 private:
  sqlite3* db_ = nullptr;
};

void SqliteImport(TSqlite& lite, const std::vector<TDbfRow>& rows) {
  lite.Exec("drop table if exists dbf");
  lite.Exec("create table dbf (shif text, pgroup integer, ob_pvalue real)");
  lite.Exec("begin");
  sqlite3_stmt* insert = lite.Prepare("insert into dbf values (?, ?, ?)");
  for (const TDbfRow& row : rows) {
    sqlite3_bind_text(insert, 1, row.shif.data(), static_cast<int>(row.shif.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, row.pgroup);
    sqlite3_bind_double(insert, 3, row.ob_pvalue);
    if (sqlite3_step(insert) != SQLITE_DONE) lite.Fail("insert into dbf");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  lite.Exec("commit");
}

// TB has the account and the six amounts; t also the key k and amount x.
void SqliteFill(TSqlite& lite, const char* table, bool with_key, const std::vector<TAmountRow>& rows) {
  std::string create = std::string("create table ") + table + " (smetka text";
  std::string insert_text = std::string("insert into ") + table + " values (?";
  if (with_key) {
    create += ", k integer, x real";
    insert_text += ", ?, ?";
  }
  for (const char* name : kSumNames) {
    create += std::string(", ") + name + " real";
    insert_text += ", ?";
  }
  lite.Exec(create + ")");
  lite.Exec("begin");
  sqlite3_stmt* insert = lite.Prepare(insert_text + ")");
  const int first_sum = with_key ? 4 : 2;
  for (const TAmountRow& row : rows) {
    sqlite3_bind_text(insert, 1, row.smetka.data(), static_cast<int>(row.smetka.size()), SQLITE_STATIC);
    if (with_key) {
      sqlite3_bind_int(insert, 2, row.k);
      sqlite3_bind_double(insert, 3, row.x);
    }
    for (int sum = 0; sum < kSums; ++sum) sqlite3_bind_double(insert, first_sum + sum, row.sums[sum]);
    if (sqlite3_step(insert) != SQLITE_DONE) lite.Fail("insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  lite.Exec("commit");
}

TSum SqliteColumnSum(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement, column);
}

// One prepared, bound, read and finalized statement per call, as the
// application's query component does per paragraph.
TSum SqliteParSum(TSqlite& lite, const std::string& par, int group) {
  sqlite3_stmt* statement = lite.Prepare(kParSumText);
  sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":par"), par.data(),
                    static_cast<int>(par.size()), SQLITE_STATIC);
  sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":group"), group);
  if (sqlite3_step(statement) != SQLITE_ROW) lite.Fail(kParSumText);
  const TSum sum = SqliteColumnSum(statement, 0);
  sqlite3_finalize(statement);
  return sum;
}

TSum SqliteBigSum(TSqlite& lite, int key) {
  sqlite3_stmt* statement = lite.Prepare(kBigSumText);
  sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":p"), key);
  if (sqlite3_step(statement) != SQLITE_ROW) lite.Fail(kBigSumText);
  const TSum sum = SqliteColumnSum(statement, 0);
  sqlite3_finalize(statement);
  return sum;
}

void SqliteInsertRows(TSqlite& lite, const std::vector<TChangeRow>& rows) {
  lite.Exec("begin");
  sqlite3_stmt* insert = lite.Prepare(kChangeInsertText);
  for (const TChangeRow& row : rows) {
    sqlite3_bind_text(insert, 1, row.smetka.data(), static_cast<int>(row.smetka.size()), SQLITE_STATIC);
    for (int sum = 0; sum < kSums; ++sum) sqlite3_bind_double(insert, 2 + sum, row.sums[sum]);
    if (sqlite3_step(insert) != SQLITE_DONE) lite.Fail("insert into TB");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  lite.Exec("commit");
}

// One statement on its own; the rows it changed.
std::int64_t SqliteChange(TSqlite& lite, const char* text) {
  lite.Exec(text);
  return lite.Changes();
}

TTableCheck SqliteCheck(TSqlite& lite) {
  TTableCheck check;
  sqlite3_stmt* statement = lite.Prepare(kChangeCheckText);
  int step = 0;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    check.Add(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)), sqlite3_column_double(statement, 1));
  }
  if (step != SQLITE_DONE) lite.Fail(kChangeCheckText);
  sqlite3_finalize(statement);
  return check;
}

// The grouped lines: account -> six sums.
using TGroupLines = std::map<std::string, std::vector<TSum>>;

TGroupLines SqliteGroup(TSqlite& lite, const char* table) {
  TGroupLines lines;
  sqlite3_stmt* statement = lite.Prepare(GroupText(table));
  int step = 0;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    std::vector<TSum>& sums = lines[text != nullptr ? text : "NULL"];
    for (int sum = 0; sum < kSums; ++sum) sums.push_back(SqliteColumnSum(statement, 1 + sum));
  }
  if (step != SQLITE_DONE) lite.Fail("group by");
  sqlite3_finalize(statement);
  return lines;
}

// ---- The engine ---------------------------------------------------------------------------------

// The DBF-like source the application imports: a data set with its rows.
void FillSource(TMemoryDataSet& source, const std::vector<TDbfRow>& rows) {
  source.FieldDefs().Add("shif", TFieldType::ftString, 10);
  source.FieldDefs().Add("pgroup", TFieldType::ftInteger);
  source.FieldDefs().Add("ob_pvalue", TFieldType::ftFloat);
  source.Open();
  for (const TDbfRow& row : rows) source.AppendRecord({TVariant(row.shif), TVariant(row.pgroup), TVariant(row.ob_pvalue)});
}

void EngineImport(TMemoryDataSet& source) {
  TTesselTable table;
  table.SetTableName("dbf");
  if (!table.ImportTable(source)) {
    std::fprintf(stderr, "engine import failed\n");
    std::exit(1);
  }
}

void EngineFill(const char* name, bool with_key, const std::vector<TAmountRow>& rows) {
  TTesselTable table;
  table.SetTableName(name);
  table.FieldDefs().Add("smetka", TFieldType::ftString, 20);
  if (with_key) {
    table.FieldDefs().Add("k", TFieldType::ftInteger);
    table.FieldDefs().Add("x", TFieldType::ftCurrency);
  }
  for (const char* column : kSumNames) table.FieldDefs().Add(column, TFieldType::ftCurrency);
  table.Open();
  const int first_sum = with_key ? 3 : 1;
  std::vector<TVariant> values(first_sum + kSums);
  for (const TAmountRow& row : rows) {
    values[0] = TVariant(row.smetka);
    if (with_key) {
      values[1] = TVariant(row.k);
      values[2] = TVariant(row.x);
    }
    for (int sum = 0; sum < kSums; ++sum) values[first_sum + sum] = TVariant(row.sums[sum]);
    table.AppendRecord(values);
  }
  table.Close();
}

TSum FieldSum(TField& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsFloat();
}

TSum EngineParSum(TTesselQuery& query, const std::string& par, int group) {
  query.ParamByName("par").SetAsString(par);
  query.ParamByName("group").SetAsInteger(group);
  query.Open();
  const TSum sum = FieldSum(query.FieldByName("val"));
  query.Close();
  return sum;
}

TSum EngineBigSum(TTesselQuery& query, int key) {
  query.ParamByName("p").SetAsInteger(key);
  query.Open();
  const TSum sum = FieldSum(query.FieldByName("val"));
  query.Close();
  return sum;
}

TGroupLines EngineGroup(const char* table) {
  TGroupLines lines;
  TTesselQuery query;
  query.SetSQLText(GroupText(table));
  query.Open();
  TField& smetka = query.FieldByName("smetka");
  std::vector<TField*> sum_fields;
  for (const char* name : kSumNames) sum_fields.push_back(&query.FieldByName(name));
  for (query.First(); !query.Eof(); query.Next()) {
    std::vector<TSum>& sums = lines[smetka.IsNull() ? "NULL" : smetka.AsString()];
    for (TField* field : sum_fields) sums.push_back(FieldSum(*field));
  }
  query.Close();
  return lines;
}

// The prepared query runs once per row; its parameters are looked up by
// name once, before the loop, as a caller that cares for speed does.
void EngineInsertRows(TTesselQuery& insert, const std::vector<TChangeRow>& rows) {
  TParam& smetka = insert.ParamByName("smetka");
  TParam* sums[kSums];
  for (int sum = 0; sum < kSums; ++sum) sums[sum] = &insert.ParamByName(kSumNames[sum]);
  for (const TChangeRow& row : rows) {
    smetka.SetAsString(row.smetka);
    for (int sum = 0; sum < kSums; ++sum) sums[sum]->SetAsFloat(row.sums[sum]);
    insert.ExecSQL();
  }
}

std::int64_t EngineChange(const char* text) {
  TTesselQuery query;
  query.SetSQLText(text);
  query.ExecSQL();
  return query.RowsAffected();
}

TTableCheck EngineCheck() {
  TTableCheck check;
  TTesselQuery query;
  query.SetSQLText(kChangeCheckText);
  query.Open();
  TField& smetka = query.FieldByName("smetka");
  TField& nsdt = query.FieldByName("nsdt");
  for (query.First(); !query.Eof(); query.Next()) {
    const std::string text = smetka.IsNull() ? std::string() : smetka.AsString();
    check.Add(text.data(), text.size(), nsdt.AsFloat());
  }
  query.Close();
  return check;
}

void CheckGroups(const TGroupLines& engine, const TGroupLines& sqlite, const std::string& what) {
  if (engine.size() != sqlite.size()) {
    Mismatch(what + ": engine " + std::to_string(engine.size()) + " groups, SQLite " + std::to_string(sqlite.size()));
  }
  for (const auto& [account, sums] : sqlite) {
    const auto found = engine.find(account);
    if (found == engine.end()) Mismatch(what + ": engine lacks group " + account);
    for (int sum = 0; sum < kSums; ++sum) {
      CheckSum(found->second[sum], sums[sum], what + " group " + account + " " + kSumNames[sum]);
    }
  }
}

// ---- Report -------------------------------------------------------------------------------------

void PrintPhase(const char* name, double engine_ms, double sqlite_ms, const char* unit_note) {
  std::printf("%-10s engine %10.3f ms   SQLite %10.3f ms   ratio %6.2fx  %s\n", name, engine_ms, sqlite_ms,
              engine_ms / sqlite_ms, unit_note);
  std::fflush(stdout);
}

struct TOptions {
  int runs = 5;
  int big_rows = 1000000;
  bool general_only = false;
  std::string shape;  // empty: every general shape
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int arg_idx = 1; arg_idx + 1 < argc; arg_idx += 2) {
    const std::string_view arg = argv[arg_idx];
    const int value = std::atoi(argv[arg_idx + 1]);
    if (arg == "--runs" && value > 0) {
      options.runs = value;
    } else if (arg == "--big-rows" && value > 0) {
      options.big_rows = value;
    } else if (arg == "--general-only") {
      options.general_only = value != 0;
    } else if (arg == "--shape") {
      options.shape = argv[arg_idx + 1];
    } else {
      std::fprintf(stderr, "usage: sql_workload_bench [--runs N] [--big-rows N] [--general-only 1] [--shape NAME]\n");
      std::exit(2);
    }
  }
  return options;
}

void RunParagraphPhases(const TOptions& options, TSqlite& lite) {
  const std::vector<TDbfRow> rows = MakeDbfRows();
  TMemoryDataSet source;
  FillSource(source, rows);

  std::vector<double> engine_ms;
  std::vector<double> sqlite_ms;
  for (int run = 0; run < options.runs; ++run) {
    engine_ms.push_back(Milliseconds([&] { EngineImport(source); }));
    sqlite_ms.push_back(Milliseconds([&] { SqliteImport(lite, rows); }));
  }
  PrintPhase("import", Median(engine_ms), Median(sqlite_ms), "(20,000 rows)");

  TTesselQuery query;
  query.SetSQLText(kParSumText);
  constexpr int kQueries = kParagraphs * kGroups;
  std::vector<TSum> engine_sums(kQueries);
  std::vector<TSum> sqlite_sums(kQueries);
  engine_ms.clear();
  sqlite_ms.clear();
  for (int run = 0; run < options.runs; ++run) {
    engine_ms.push_back(Milliseconds([&] {
      for (int q = 0; q < kQueries; ++q) engine_sums[q] = EngineParSum(query, Paragraph(q / kGroups), 1 + q % kGroups);
    }));
    sqlite_ms.push_back(Milliseconds([&] {
      for (int q = 0; q < kQueries; ++q) sqlite_sums[q] = SqliteParSum(lite, Paragraph(q / kGroups), 1 + q % kGroups);
    }));
    for (int q = 0; q < kQueries; ++q) {
      CheckSum(engine_sums[q], sqlite_sums[q],
               "par-sum shif=" + Paragraph(q / kGroups) + " pgroup=" + std::to_string(1 + q % kGroups));
    }
  }
  char note[64];
  std::snprintf(note, sizeof note, "(800 queries; %.1f / %.1f us each)", Median(engine_ms) * 1000 / kQueries,
                Median(sqlite_ms) * 1000 / kQueries);
  PrintPhase("par-sum", Median(engine_ms), Median(sqlite_ms), note);
}

void RunGroupPhase(const TOptions& options, TSqlite& lite, const char* table, const char* name, const char* note) {
  std::vector<double> engine_ms;
  std::vector<double> sqlite_ms;
  TGroupLines engine_lines;
  TGroupLines sqlite_lines;
  for (int run = 0; run < options.runs; ++run) {
    engine_ms.push_back(Milliseconds([&] { engine_lines = EngineGroup(table); }));
    sqlite_ms.push_back(Milliseconds([&] { sqlite_lines = SqliteGroup(lite, table); }));
  }
  CheckGroups(engine_lines, sqlite_lines, name);
  PrintPhase(name, Median(engine_ms), Median(sqlite_ms), note);
}

void RunTrialBalancePhase(const TOptions& options, TSqlite& lite) {
  const std::vector<TAmountRow> rows = MakeAmountRows(kTbRows, kTbGroups);
  const double engine_fill = Milliseconds([&] { EngineFill("TB", false, rows); });
  const double sqlite_fill = Milliseconds([&] { SqliteFill(lite, "TB", false, rows); });
  PrintPhase("tb-fill", engine_fill, sqlite_fill, "(100,000 rows appended, once; information)");
  RunGroupPhase(options, lite, "TB", "tb-group", "(100,000 rows, 2,000 groups)");
}

void RunBigPhases(const TOptions& options, TSqlite& lite) {
  const std::vector<TAmountRow> rows = MakeAmountRows(options.big_rows, kBigGroups);
  const double engine_fill = Milliseconds([&] { EngineFill("t", true, rows); });
  const double sqlite_fill = Milliseconds([&] { SqliteFill(lite, "t", true, rows); });
  PrintPhase("big-fill", engine_fill, sqlite_fill, "(rows appended, once; information)");

  // A few keys, one of them absent (its sum is null on both).
  const std::vector<int> keys = {0, 7, kBigKeys / 2, kBigKeys - 1, kBigKeys + 5};
  TTesselQuery query;
  query.SetSQLText(kBigSumText);
  std::vector<double> engine_ms;
  std::vector<double> sqlite_ms;
  for (int run = 0; run < options.runs; ++run) {
    for (int key : keys) {
      TSum engine_sum;
      TSum sqlite_sum;
      engine_ms.push_back(Milliseconds([&] { engine_sum = EngineBigSum(query, key); }));
      sqlite_ms.push_back(Milliseconds([&] { sqlite_sum = SqliteBigSum(lite, key); }));
      CheckSum(engine_sum, sqlite_sum, "big-sum k=" + std::to_string(key));
    }
  }
  PrintPhase("big-sum", Median(engine_ms), Median(sqlite_ms), "(one query, 1 of 1,000 keys)");
  RunGroupPhase(options, lite, "t", "big-group", "(5,000 groups, six sums)");
}

struct TChangeTimes {
  std::vector<double> insert_engine, insert_sqlite;
  std::vector<double> update_engine, update_sqlite;
  std::vector<double> delete_engine, delete_sqlite;
};

// One run: TB (empty) filled by the prepared insert, updated, emptied; each
// step checked on both sides before the next.
void RunChangeRound(TSqlite& lite, TTesselQuery& insert, const std::vector<TChangeRow>& rows, TChangeTimes& times,
                    const std::string& what) {
  const auto count = static_cast<std::int64_t>(rows.size());
  times.insert_engine.push_back(Milliseconds([&] { EngineInsertRows(insert, rows); }));
  times.insert_sqlite.push_back(Milliseconds([&] { SqliteInsertRows(lite, rows); }));
  const TTableCheck inserted = EngineCheck();
  CheckTable(inserted, SqliteCheck(lite), what + " insert");
  CheckCount(inserted.rows, count, what + " insert: rows against rows given");

  std::int64_t engine_rows = 0;
  std::int64_t sqlite_rows = 0;
  times.update_engine.push_back(Milliseconds([&] { engine_rows = EngineChange(kChangeUpdateText); }));
  times.update_sqlite.push_back(Milliseconds([&] { sqlite_rows = SqliteChange(lite, kSqliteUpdateText); }));
  CheckCount(engine_rows, sqlite_rows, what + " update: rows affected");
  CheckCount(engine_rows, count, what + " update: rows affected against rows");
  const TTableCheck updated = EngineCheck();
  CheckTable(updated, SqliteCheck(lite), what + " update");
  if (updated == inserted) Mismatch(what + " update changed nothing");

  times.delete_engine.push_back(Milliseconds([&] { engine_rows = EngineChange(kChangeDeleteText); }));
  times.delete_sqlite.push_back(Milliseconds([&] { sqlite_rows = SqliteChange(lite, kChangeDeleteText); }));
  CheckCount(engine_rows, sqlite_rows, what + " delete: rows affected");
  CheckCount(engine_rows, count, what + " delete: rows affected against rows");
  CheckTable(EngineCheck(), SqliteCheck(lite), what + " delete");
  CheckCount(EngineCheck().rows, 0, what + " delete: rows left");
}

void RunChangePhases(const TOptions& options, TSqlite& lite, int row_count) {
  const std::vector<TChangeRow> rows = MakeChangeRows(row_count);
  const std::string what = std::to_string(row_count) + " rows";
  // TB holds the trial balance of the grouping phase; both start empty.
  EngineChange(kChangeDeleteText);
  SqliteChange(lite, kChangeDeleteText);
  TTesselQuery insert;
  insert.SetSQLText(kChangeInsertText);
  insert.Prepare();
  TChangeTimes times;
  for (int run = 0; run < options.runs; ++run) RunChangeRound(lite, insert, rows, times, what);
  char note[96];
  std::snprintf(note, sizeof note, "(%s, prepared, one ExecSQL per row; goal 1.0)", what.c_str());
  PrintPhase("insert", Median(times.insert_engine), Median(times.insert_sqlite), note);
  std::snprintf(note, sizeof note, "(%s, SUBSTRING(trim(smetka),1,4); goal 1.5)", what.c_str());
  PrintPhase("update", Median(times.update_engine), Median(times.update_sqlite), note);
  std::snprintf(note, sizeof note, "(%s; goal 2.0)", what.c_str());
  PrintPhase("delete", Median(times.delete_engine), Median(times.delete_sqlite), note);
}


// ---- General shapes ----------------------------------------------------------------------------

constexpr int kGeneralRows = 100000;
constexpr int kSmallRows = 1000;
constexpr int kChainTables = 10;
constexpr int kChainRows = 10000;
constexpr int kTags = 500;

// What both engines must agree on for a result read whole: the rows, the
// nulls, the sum of the numbers (multiples of 1/4: exact in any order) and
// a sum of the hashes of the texts.
struct TResultCheck {
  std::int64_t rows = 0;
  std::int64_t nulls = 0;
  double numbers = 0;
  std::uint64_t text_hash = 0;

  void AddText(const char* text, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    text_hash += hash;
  }
  bool operator==(const TResultCheck&) const = default;
  std::string Text() const {
    return std::to_string(rows) + " rows, " + std::to_string(nulls) + " nulls, numbers " + std::to_string(numbers) +
           ", text hash " + std::to_string(text_hash);
  }
};

struct TShape {
  const char* name;
  std::string engine_text;
  std::string sqlite_text;
  const char* note;
};

std::vector<TShape> GeneralShapes() {
  std::string chain_select = "select c0.id, c9.val from c0";
  for (int table = 1; table < kChainTables; ++table) {
    const std::string name = "c" + std::to_string(table);
    chain_select += " join " + name + " on " + name + ".id = c" + std::to_string(table - 1) + ".nxt";
  }
  chain_select += " where c0.id <= 1000";
  const std::string join = "select small.id, small.v, g.v, g.tag from small join g on g.id = small.gid";
  const std::string left_join = "select small.id, small.v, g.v, g.tag from small left join g on g.id = small.gid";
  return {
      {"count", "select count(*) as n from g where v > 500 and flag = 1",
       "select count(*) as n from g where v > 500 and flag = 1", "(100,000 rows, filtered COUNT)"},
      {"group-int", "select grp, count(*) as n, sum(v) as s from g group by grp",
       "select grp, count(*) as n, sum(v) as s from g group by grp", "(1,000 groups)"},
      {"group-text", "select tag, count(*) as n, sum(v) as s from g group by tag",
       "select tag, count(*) as n, sum(v) as s from g group by tag", "(500 groups)"},
      {"distinct", "select distinct grp from g", "select distinct grp from g", "(1,000 values)"},
      {"join", join, join, "(1,000 rows to 100,000 on an index)"},
      {"left-join", left_join, left_join, "(the same, LEFT)"},
      {"chain10", chain_select, chain_select, "(10 tables of 10,000 rows, 1,000 rows out)"},
      {"union", "select grp, tag from g where v < 100 union select grp, tag from g where v > 900",
       "select grp, tag from g where v < 100 union select grp, tag from g where v > 900", "(two ranges)"},
      {"in-sub", "select count(*) as n from g where grp in (select gid from small where v < 200)",
       "select count(*) as n from g where grp in (select gid from small where v < 200)", "(IN sub-query)"},
      {"top", "select top 10 id, v from g order by v desc, id", "select id, v from g order by v desc, id limit 10",
       "(TOP 10 of 100,000 by v)"},
  };
}

void GeneralCreate(TSqlite& lite, const std::string& create, const std::vector<std::string>& indexes) {
  EngineChange(create.c_str());
  lite.Exec(create);
  for (const std::string& index : indexes) {
    EngineChange(index.c_str());
    lite.Exec(index);
  }
}

// Rows into both: the engine through a table component, SQLite by one
// prepared INSERT in one transaction. `kinds` has a letter per column: i an
// integer, f a float (both from the numbers made), t the text made.
void GeneralFill(TSqlite& lite, const char* table, std::string_view kinds,
                 const std::function<void(int row, std::vector<double>&, std::string&)>& make, int rows) {
  const int columns = static_cast<int>(kinds.size());
  TTesselTable engine_table;
  engine_table.SetTableName(table);
  engine_table.Open();
  std::string insert_text = std::string("insert into ") + table + " values (?";
  for (int column = 1; column < columns; ++column) insert_text += ", ?";
  lite.Exec("begin");
  sqlite3_stmt* insert = lite.Prepare(insert_text + ")");
  std::vector<double> numbers(columns);
  std::string text;
  std::vector<TVariant> values(columns);
  for (int row = 0; row < rows; ++row) {
    make(row, numbers, text);
    for (int column = 0; column < columns; ++column) {
      if (kinds[column] == 't') {
        values[column] = TVariant(text);
        sqlite3_bind_text(insert, column + 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      } else {
        values[column] = kinds[column] == 'i' ? TVariant(static_cast<std::int32_t>(numbers[column]))
                                              : TVariant(numbers[column]);
        sqlite3_bind_double(insert, column + 1, numbers[column]);
      }
    }
    engine_table.AppendRecord(values);
    if (sqlite3_step(insert) != SQLITE_DONE) lite.Fail(insert_text);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  lite.Exec("commit");
  engine_table.Close();
}

void MakeGeneralTables(TSqlite& lite) {
  GeneralCreate(lite, "create table g (id integer, grp integer, tag varchar(12), v float, flag integer)",
                {"create index g_id on g (id)"});
  std::uint32_t seed = 31337;
  GeneralFill(lite, "g", "iitfi", [&](int row, std::vector<double>& numbers, std::string& text) {
    numbers[0] = row + 1;
    numbers[1] = NextSeed(seed) % 1000;
    text = "tag" + std::to_string(NextSeed(seed) % kTags);
    numbers[3] = static_cast<double>(NextSeed(seed) % 4000) / 4;
    numbers[4] = NextSeed(seed) % 2;
  }, kGeneralRows);
  GeneralCreate(lite, "create table small (id integer, gid integer, v float)", {});
  GeneralFill(lite, "small", "iif", [&](int row, std::vector<double>& numbers, std::string&) {
    numbers[0] = row + 1;
    numbers[1] = 1 + NextSeed(seed) % (kGeneralRows + kGeneralRows / 50);
    numbers[2] = static_cast<double>(NextSeed(seed) % 4000) / 4;
  }, kSmallRows);
  for (int table = 0; table < kChainTables; ++table) {
    const std::string name = "c" + std::to_string(table);
    GeneralCreate(lite, "create table " + name + " (id integer, nxt integer, val integer)",
                  {"create index " + name + "_id on " + name + " (id)"});
    GeneralFill(lite, name.c_str(), "iii", [&](int row, std::vector<double>& numbers, std::string&) {
      numbers[0] = row + 1;
      numbers[1] = 1 + NextSeed(seed) % kChainRows;
      numbers[2] = NextSeed(seed) % 100;
    }, kChainRows);
  }
}

TResultCheck EngineRead(const std::string& text) {
  TResultCheck check;
  TTesselQuery query;
  query.SetSQLText(text);
  query.Open();
  std::vector<TField*> fields;
  for (int field = 0; field < query.Fields().Count(); ++field) fields.push_back(&query.Fields()[field]);
  for (query.First(); !query.Eof(); query.Next()) {
    ++check.rows;
    for (TField* field : fields) {
      if (field->IsNull()) {
        ++check.nulls;
      } else if (field->DataType() == TFieldType::ftString) {
        const std::string value = field->AsString();
        check.AddText(value.data(), value.size());
      } else {
        check.numbers += field->AsFloat();
      }
    }
  }
  query.Close();
  return check;
}

TResultCheck SqliteRead(TSqlite& lite, const std::string& text) {
  TResultCheck check;
  sqlite3_stmt* statement = lite.Prepare(text);
  const int columns = sqlite3_column_count(statement);
  int step = 0;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    ++check.rows;
    for (int column = 0; column < columns; ++column) {
      switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL: ++check.nulls; break;
        case SQLITE_TEXT:
          check.AddText(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                        static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
          break;
        default: check.numbers += sqlite3_column_double(statement, column);
      }
    }
  }
  if (step != SQLITE_DONE) lite.Fail(text);
  sqlite3_finalize(statement);
  return check;
}

// Every shape timed on both; the differences found, printed once all
// figures are out.
// Shapes over tables of their own: profiling one of them alone need not
// wait for the general and planner tables to be made.
bool NeedsOnlyOwnTables(const TOptions& options) {
  const std::string& shape = options.shape;
  return shape == "point" || shape == "join2" || shape == "idx-first" || shape.rfind("many", 0) == 0;
}

std::vector<std::string> RunGeneralPhases(const TOptions& options, TSqlite& lite) {
  std::vector<std::string> differences;
  if (NeedsOnlyOwnTables(options)) return differences;
  const double fill = Milliseconds([&] { MakeGeneralTables(lite); });
  std::printf("general    tables made in %.0f ms (both engines; information)\n", fill);
  for (const TShape& shape : GeneralShapes()) {
    if (!options.shape.empty() && options.shape != shape.name) continue;
    std::vector<double> engine_ms;
    std::vector<double> sqlite_ms;
    TResultCheck engine_check;
    TResultCheck sqlite_check;
    std::string engine_error;
    for (int run = 0; run < options.runs; ++run) {
      engine_ms.push_back(Milliseconds([&] {
        try {
          engine_check = EngineRead(shape.engine_text);
        } catch (const std::exception& error) {
          engine_error = error.what();
        }
      }));
      sqlite_ms.push_back(Milliseconds([&] { sqlite_check = SqliteRead(lite, shape.sqlite_text); }));
    }
    if (!engine_error.empty()) {
      differences.push_back(std::string(shape.name) + ": engine failed: " + engine_error);
    } else if (!(engine_check == sqlite_check)) {
      differences.push_back(std::string(shape.name) + ": engine " + engine_check.Text() + "; SQLite " +
                            sqlite_check.Text());
    }
    PrintPhase(shape.name, Median(engine_ms), Median(sqlite_ms), shape.note);
  }
  return differences;
}

// ---- Many small tables -------------------------------------------------------------------------

// Tables t1 .. t64 of ten rows each: aK = 1 .. 10, bK a permutation of
// 1 .. 10, xK a text naming the table and row. Every column name is the
// table's own, so the statements name columns without qualifier.
constexpr int kManyTables = 64;
constexpr int kManyRows = 10;
constexpr int kManyQueries = 20;          // statements per N and run, each its own
constexpr int kSmallStatements = 1000;    // of the small join and the point select per run
const int kManySizes[] = {4, 8, 16, 32, 64};

std::string ManyColumn(char kind, int table) { return std::string(1, kind) + std::to_string(table); }

void MakeManyTables(TSqlite& lite) {
  std::uint32_t seed = 8191;
  for (int table = 1; table <= kManyTables; ++table) {
    const std::string name = std::string(1, 't').append(std::to_string(table));
    GeneralCreate(lite, "create table " + name + " (" + ManyColumn('a', table) + " integer, " +
                            ManyColumn('b', table) + " integer, " + ManyColumn('x', table) + " varchar(40))",
                  {});
    std::vector<int> b(kManyRows);
    for (int row = 0; row < kManyRows; ++row) b[row] = row + 1;
    for (int row = kManyRows - 1; row > 0; --row) std::swap(b[row], b[NextSeed(seed) % (row + 1)]);
    GeneralFill(lite, name.c_str(), "iit", [&](int row, std::vector<double>& numbers, std::string& text) {
      numbers[0] = row + 1;
      numbers[1] = b[row];
      text = "table " + name + " row " + std::to_string(row + 1);
    }, kManyRows);
  }
}

template <typename T>
void Shuffle(std::vector<T>& items, std::uint32_t& seed) {
  for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[NextSeed(seed) % i]);
}

// N tables out of the 64 joined in a chain, as the equality tests of
// SQLite's select5 suite join them: the chain runs through the tables in
// one random order, FROM names them in another, the equalities and one
// constant filter come in a third; every table's x is selected.
std::string ManyTableQuery(int count, std::uint32_t& seed) {
  std::vector<int> tables(kManyTables);
  for (int table = 0; table < kManyTables; ++table) tables[table] = table + 1;
  Shuffle(tables, seed);
  tables.resize(count);
  std::vector<std::string> conditions;
  for (int link = 1; link < count; ++link) {
    const bool forward = NextSeed(seed) % 2 == 0;
    const int one = tables[link - 1];
    const int two = tables[link];
    conditions.push_back(forward ? ManyColumn('b', one) + " = " + ManyColumn('a', two)
                                 : ManyColumn('a', two) + " = " + ManyColumn('b', one));
  }
  conditions.push_back(ManyColumn('a', tables[NextSeed(seed) % count]) + " = " +
                       std::to_string(1 + NextSeed(seed) % kManyRows));
  Shuffle(conditions, seed);
  std::vector<int> from = tables;
  Shuffle(from, seed);
  std::string text = "select ";
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + ManyColumn('x', from[i]);
  text += " from ";
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", t" : "t") + std::to_string(from[i]);
  text += " where ";
  for (std::size_t i = 0; i < conditions.size(); ++i) text += (i > 0 ? " and " : "") + conditions[i];
  return text;
}

// The statements run one after the other on both, each prepared, read
// whole and closed; the checks of all of them summed.
double RunStatements(const std::vector<std::string>& texts, bool engine, TSqlite& lite, TResultCheck& total) {
  total = TResultCheck();
  return Milliseconds([&] {
    for (const std::string& text : texts) {
      const TResultCheck check = engine ? EngineRead(text) : SqliteRead(lite, text);
      total.rows += check.rows;
      total.nulls += check.nulls;
      total.numbers += check.numbers;
      total.text_hash += check.text_hash;
    }
  });
}

// `lite_texts`, when given, are SQLite's own forms of the texts.
void TimeStatements(const TOptions& options, TSqlite& lite, const char* name, const std::vector<std::string>& texts,
                    const char* what, std::vector<std::string>& differences, double* engine_us = nullptr,
                    double* sqlite_us = nullptr, const std::vector<std::string>* lite_texts = nullptr) {
  std::vector<double> engine_ms;
  std::vector<double> sqlite_ms;
  TResultCheck engine_check;
  TResultCheck sqlite_check;
  std::string engine_error;
  for (int run = 0; run < options.runs && engine_error.empty(); ++run) {
    try {
      engine_ms.push_back(RunStatements(texts, true, lite, engine_check));
    } catch (const std::exception& error) {
      engine_error = error.what();
      engine_ms.push_back(0);
    }
    sqlite_ms.push_back(RunStatements(lite_texts != nullptr ? *lite_texts : texts, false, lite, sqlite_check));
  }
  if (!engine_error.empty()) {
    differences.push_back(std::string(name) + ": engine failed: " + engine_error);
  } else if (!(engine_check == sqlite_check)) {
    differences.push_back(std::string(name) + ": engine " + engine_check.Text() + "; SQLite " + sqlite_check.Text());
  }
  const double each_engine = Median(engine_ms) * 1000 / static_cast<double>(texts.size());
  const double each_sqlite = Median(sqlite_ms) * 1000 / static_cast<double>(texts.size());
  if (engine_us != nullptr) *engine_us = each_engine;
  if (sqlite_us != nullptr) *sqlite_us = each_sqlite;
  char note[128];
  std::snprintf(note, sizeof note, "(%zu x %s; %.1f / %.1f us each)", texts.size(), what, each_engine, each_sqlite);
  PrintPhase(name, Median(engine_ms), Median(sqlite_ms), note);
}

// Joins of N ten-row tables (N = 4 .. 64), a join of two of them and a
// point select on one: statements whose cost is the planning and the
// making of small results, not the rows.
void RunManyTablePhases(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  MakeManyTables(lite);
  std::uint32_t seed = 65537;
  std::vector<double> sizes;
  std::vector<double> engine_times;
  std::vector<double> sqlite_times;
  for (const int count : kManySizes) {
    const std::string name = "many" + std::to_string(count);
    std::vector<std::string> texts;
    for (int query = 0; query < kManyQueries; ++query) texts.push_back(ManyTableQuery(count, seed));
    if (!options.shape.empty() && options.shape != name) continue;
    char what[64];
    std::snprintf(what, sizeof what, "%d tables of 10 rows", count);
    double engine_us = 0;
    double sqlite_us = 0;
    TimeStatements(options, lite, name.c_str(), texts, what, differences, &engine_us, &sqlite_us);
    sizes.push_back(count);
    engine_times.push_back(engine_us);
    sqlite_times.push_back(sqlite_us);
  }
  if (sizes.size() > 1) {
    std::printf("many-N     growth: engine N^%.2f, SQLite N^%.2f (goal: engine at most N^2)\n",
                GrowthExponent(sizes, engine_times), GrowthExponent(sizes, sqlite_times));
  }
  if (options.shape.empty() || options.shape == "join2") {
    const std::vector<std::string> texts(kSmallStatements, "select x1, x2 from t1, t2 where b1 = a2");
    TimeStatements(options, lite, "join2", texts, "2 tables of 10 rows, 10 rows out", differences);
  }
  if (options.shape.empty() || options.shape == "point") {
    std::vector<std::string> texts;
    for (int statement = 0; statement < kSmallStatements; ++statement) {
      texts.push_back("select x7 from t7 where a7 = " + std::to_string(1 + statement % kManyRows));
    }
    TimeStatements(options, lite, "point", texts, "a row of 10 by a1 = k", differences);
  }
}

// ---- Long statements -----------------------------------------------------------------------------

// Statements whose cost is their length, over the ten-row tables t1 ..:
// their time per statement for two or three lengths, with the growth with
// the length fitted and printed (goal: linear, an exponent near 1).
void RunLongStatementPhases(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  struct TLong {
    const char* name;
    std::vector<int> lengths;
    std::string (*text)(int length, bool for_sqlite);
    const char* what;
  };
  const std::vector<TLong> shapes = {
      {"union-all", {1000, 4000, 16000},
       [](int length, bool for_sqlite) {
         // SQLite takes at most 500 members in one compound SELECT: its
         // form unites sub-queries of 400 members each.
         constexpr int kLiteChunk = 400;
         std::string text;
         for (int member = 0; member < length; ++member) {
           const bool chunk_start = for_sqlite && member % kLiteChunk == 0;
           if (member > 0) text += chunk_start ? ") union all " : " union all ";
           if (chunk_start) text += "select * from (";
           text += "select a1, x1 from t1 where a1 = " + std::to_string(1 + member % kManyRows);
         }
         return for_sqlite ? text + ")" : text;
       },
       "members of UNION ALL, one row each"},
      // SQLite takes at most 2,000 result columns.
      {"columns", {500, 1000, 2000},
       [](int length, bool) {
         std::string text = "select a1";
         for (int column = 1; column < length; ++column) text += ", a1";
         return text + " from t1";
       },
       "copies of one column in the select list"},
      {"in-list", {10000, 100000},
       [](int length, bool) {
         std::string text = "select x1 from t1 where a1 in (";
         for (int item = 0; item < length; ++item) text += (item > 0 ? ", " : "") + std::to_string(item * 7 % 1000);
         return text + ")";
       },
       "numbers in an IN list"},
  };
  for (const TLong& shape : shapes) {
    if (!options.shape.empty() && options.shape != shape.name) continue;
    std::vector<double> sizes;
    std::vector<double> engine_times;
    std::vector<double> sqlite_times;
    for (const int length : shape.lengths) {
      const std::string name = std::string(shape.name) + "-" + std::to_string(length);
      char what[96];
      std::snprintf(what, sizeof what, "%d %s", length, shape.what);
      double engine_us = 0;
      double sqlite_us = 0;
      const std::vector<std::string> lite_texts = {shape.text(length, true)};
      TimeStatements(options, lite, name.c_str(), {shape.text(length, false)}, what, differences, &engine_us,
                     &sqlite_us, &lite_texts);
      sizes.push_back(length);
      engine_times.push_back(engine_us);
      sqlite_times.push_back(sqlite_us);
    }
    std::printf("%-10s growth: engine N^%.2f, SQLite N^%.2f (goal: engine linear)\n", shape.name,
                GrowthExponent(sizes, engine_times), GrowthExponent(sizes, sqlite_times));
  }
}

// ---- Many rows of one key ------------------------------------------------------------------------

// A table ek (k integer, v) of N rows whose indexed v holds one value in
// every row (a text, an integer, or null), and a statement that changes
// the last half of the rows, each index entry found among all the others
// of its key: its time for N = 10,000, 20,000 and 40,000, with the growth
// fitted and printed (goal: at most N^1.2, and at most twice SQLite's time
// at the largest N). Each run fills the table anew (not timed).
//   eqkey-del-text  varchar v = 'same', delete from ek where k >= N/2
//   eqkey-del-int   integer v = 7, the same delete
//   eqkey-del-null  v null, the same delete
//   eqkey-upd       varchar v = 'same', update ek set v = 'Q' where k >= N/2
//   eqkey-desc-upd  v null under a descending index,
//                   update ek set v = 'K' where k >= N/2
void RunEqualKeyPhases(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  struct TEqualKey {
    const char* name;
    const char* type;        // of v, on the engine; SQLite takes it as it is
    const char* value;       // of v in every row
    const char* index;       // the index's column list
    const char* statement;   // with N2 for N / 2
  };
  const std::vector<TEqualKey> shapes = {
      {"eqkey-del-text", "varchar(20)", "'same'", "v", "delete from ek where k >= N2"},
      {"eqkey-del-int", "integer", "7", "v", "delete from ek where k >= N2"},
      {"eqkey-del-null", "varchar(20)", "null", "v", "delete from ek where k >= N2"},
      {"eqkey-upd", "varchar(20)", "'same'", "v", "update ek set v = 'Q' where k >= N2"},
      {"eqkey-desc-upd", "varchar(20)", "null", "v desc", "update ek set v = 'K' where k >= N2"},
  };
  const int sizes_of_n[] = {10000, 20000, 40000};
  bool digits_made = false;
  for (const TEqualKey& shape : shapes) {
    if (!options.shape.empty() && options.shape != shape.name) continue;
    if (!digits_made) {
      // The rows come from a cross join of digits, on both engines.
      EngineChange("create table ekd (n integer)");
      lite.Exec("create table ekd (n integer)");
      for (int n = 0; n < 10; ++n) {
        const std::string insert = "insert into ekd values (" + std::to_string(n) + ")";
        EngineChange(insert.c_str());
        lite.Exec(insert);
      }
      digits_made = true;
    }
    std::vector<double> sizes;
    std::vector<double> engine_times;
    std::vector<double> sqlite_times;
    for (const int n : sizes_of_n) {
      std::string statement = shape.statement;
      statement.replace(statement.find("N2"), 2, std::to_string(n / 2));
      const std::string fill = "insert into ek select d1.n + 10 * d2.n + 100 * d3.n + 1000 * d4.n + 10000 * d5.n, " +
                               std::string(shape.value) +
                               " from ekd d1, ekd d2, ekd d3, ekd d4, ekd d5 where d1.n + 10 * d2.n + 100 * d3.n + "
                               "1000 * d4.n + 10000 * d5.n < " + std::to_string(n);
      const std::string create = std::string("create table ek (k integer, v ") + shape.type + ")";
      const std::string index = std::string("create index ek_v on ek (") + shape.index + ")";
      const std::string check = "select count(*), count(v), min(v), max(v) from ek";
      std::vector<double> engine_ms;
      std::vector<double> sqlite_ms;
      std::string engine_error;
      TResultCheck engine_check;
      TResultCheck sqlite_check;
      for (int run = 0; run < options.runs; ++run) {
        try {
          for (const std::string& text : {create, fill, index}) EngineChange(text.c_str());
          engine_ms.push_back(Milliseconds([&] { EngineChange(statement.c_str()); }));
          engine_check = EngineRead(check);
          EngineChange("drop table ek");
        } catch (const std::exception& error) {
          engine_error = error.what();
          break;
        }
        for (const std::string& text : {create, fill, index}) lite.Exec(text);
        sqlite_ms.push_back(Milliseconds([&] { lite.Exec(statement); }));
        sqlite_check = SqliteRead(lite, check);
        lite.Exec("drop table ek");
      }
      const std::string name = std::string(shape.name) + "-" + std::to_string(n / 1000) + "k";
      if (!engine_error.empty()) {
        differences.push_back(name + ": engine failed: " + engine_error);
        continue;
      }
      if (!(engine_check == sqlite_check)) {
        differences.push_back(name + ": engine " + engine_check.Text() + "; SQLite " + sqlite_check.Text());
      }
      char note[96];
      std::snprintf(note, sizeof note, "(%d rows of one key, the last half changed)", n);
      PrintPhase(name.c_str(), Median(engine_ms), Median(sqlite_ms), note);
      sizes.push_back(n);
      engine_times.push_back(Median(engine_ms));
      sqlite_times.push_back(Median(sqlite_ms));
    }
    if (sizes.size() > 1) {
      std::printf("%-10s growth: engine N^%.2f, SQLite N^%.2f (goal: engine at most N^1.2)\n", shape.name,
                  GrowthExponent(sizes, engine_times), GrowthExponent(sizes, sqlite_times));
    }
  }
}

// ---- Shapes that must grow linearly -------------------------------------------------------------

// Statements that once grew with the square of their size or worse, each
// at two or three sizes with its growth fitted and printed (goal: at most
// N^1.2, and the largest size within 2x of SQLite), over tables made here:
// hx of 100,000 rows (id and f = id + 0.5 indexed, s = 'k<id>' indexed
// without regard to case on both), gf of 200,000 rows (n = 0 .., v = n x
// 4096: values sharing their low bits, which an unmixed hash places in a
// few runs of slots) and one of one row.
constexpr int kScaleRows = 100000;
constexpr int kFloodRows = 200000;

// The OR of the branches for the engine; for SQLite nested in pairs, since
// its parser refuses an expression deeper than 1,000 and an OR list is a
// chain of pairs there.
std::string OrChain(const std::vector<std::string>& branches, bool for_sqlite, std::size_t from = 0,
                    std::size_t to = static_cast<std::size_t>(-1)) {
  if (to == static_cast<std::size_t>(-1)) to = branches.size();
  if (!for_sqlite) {
    std::string text;
    for (std::size_t at = from; at < to; ++at) text += (at > from ? " or " : "") + branches[at];
    return text;
  }
  if (to - from == 1) return branches[from];
  const std::size_t middle = from + (to - from) / 2;
  return "(" + OrChain(branches, true, from, middle) + ") or (" + OrChain(branches, true, middle, to) + ")";
}

void MakeScaleTables(TSqlite& lite) {
  EngineChange("create table hx (id integer, f float, s varchar(12))");
  lite.Exec("create table hx (id integer, f real, s text collate nocase)");
  GeneralFill(lite, "hx", "ift", [](int row, std::vector<double>& numbers, std::string& text) {
    numbers[0] = row + 1;
    numbers[1] = row + 1.5;
    text = "k" + std::to_string(row + 1);
  }, kScaleRows);
  for (const char* index : {"create index hx_id on hx (id)", "create index hx_f on hx (f)"}) {
    EngineChange(index);
    lite.Exec(index);
  }
  EngineChange("create index hx_s on hx (s nocase)");
  lite.Exec("create index hx_s on hx (s)");
  GeneralCreate(lite, "create table gf (n integer, v integer)", {});
  GeneralFill(lite, "gf", "ii", [](int row, std::vector<double>& numbers, std::string&) {
    numbers[0] = row;
    numbers[1] = static_cast<double>(row) * 4096;
  }, kFloodRows);
  GeneralCreate(lite, "create table one (a integer)", {});
  GeneralFill(lite, "one", "i", [](int, std::vector<double>& numbers, std::string&) { numbers[0] = 1; }, 1);
}

void RunScaleShapes(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  struct TScale {
    const char* name;
    std::vector<int> sizes;
    std::string (*text)(int size, bool for_sqlite);
    const char* what;
  };
  const std::vector<TScale> shapes = {
      {"flood-group", {50000, 100000, 200000},
       [](int size, bool) {
         return "select v, count(*) as n from gf where n < " + std::to_string(size) + " group by v";
       },
       "groups of integers sharing their low 12 bits"},
      {"flood-distinct", {25000, 50000, 100000},
       [](int size, bool) { return "select distinct v from gf where n < " + std::to_string(size); },
       "distinct integers sharing their low 12 bits"},
      {"flood-union", {25000, 50000, 100000},
       [](int size, bool) {
         return "select v from gf where n < " + std::to_string(size) + " union select v from gf where n < " +
                std::to_string(size / 2);
       },
       "union of integers sharing their low 12 bits"},
      {"like-long", {25000, 50000, 100000},
       [](int size, bool) {
         return "select count(*) as n from one where '" + std::string(static_cast<std::size_t>(size), 'a') +
                "' like '%a%a%b'";
       },
       "'a' x N like '%a%a%b'"},
      {"like-many", {1000, 2000, 4000},
       [](int size, bool) {
         std::string pattern;
         for (int i = 0; i < size; ++i) pattern += "%a";
         return "select count(*) as n from one where '" + std::string(static_cast<std::size_t>(2 * size), 'a') +
                "' like '" + pattern + "%b'";
       },
       "'%a' x N + '%b' against 'a' x 2N"},
      {"in-text", {1000, 3000, 10000},
       [](int size, bool) {
         std::string items;
         for (int i = 0; i < size; ++i) items += (i > 0 ? ", 'tag" : "'tag") + std::to_string(i * 7 % 5000) + "'";
         return "select count(*) as n from g where tag in (" + items + ")";
       },
       "texts in an IN list on every row of 100,000"},
      {"in-float", {1000, 3000, 10000},
       [](int size, bool) {
         std::string items;
         for (int i = 0; i < size; ++i) items += (i > 0 ? ", " : "") + std::to_string(i * 7 % 4000) + ".25";
         return "select count(*) as n from g where v in (" + items + ")";
       },
       "floats in an IN list on every row of 100,000"},
      {"in-text-idx", {1000, 10000, 100000},
       [](int size, bool) {
         std::string items;
         for (int i = 0; i < size; ++i) items += (i > 0 ? ", 'K" : "'K") + std::to_string(1 + i * 7 % 150000) + "'";
         return "select count(*) as n from hx where s in (" + items + ")";
       },
       "texts in an IN list through a case-blind index"},
      {"in-float-idx", {1000, 10000, 100000},
       [](int size, bool) {
         std::string items;
         for (int i = 0; i < size; ++i) items += (i > 0 ? ", " : "") + std::to_string(1 + i * 7 % 150000) + ".5";
         return "select count(*) as n from hx where f in (" + items + ")";
       },
       "floats in an IN list through an index"},
      {"or-eq-idx", {1000, 3000, 10000},
       [](int size, bool for_sqlite) {
         std::vector<std::string> branches;
         for (int i = 0; i < size; ++i) branches.push_back("id = " + std::to_string(1 + i * 7 % 150000));
         return "select count(*) as n from hx where " + OrChain(branches, for_sqlite);
       },
       "ORed id = c through the index"},
      {"or-range-idx", {1000, 3000, 10000},
       [](int size, bool for_sqlite) {
         std::vector<std::string> branches;
         for (int i = 0; i < size; ++i) {
           const int low = 1 + i * 9;
           branches.push_back("id between " + std::to_string(low) + " and " + std::to_string(low + 4));
         }
         return "select count(*) as n from hx where " + OrChain(branches, for_sqlite);
       },
       "ORed BETWEENs of 5 ids through the index"},
  };
  bool wanted = options.shape.empty();
  for (const TScale& shape : shapes) wanted = wanted || options.shape == shape.name;
  if (!wanted) return;
  const double fill = Milliseconds([&] { MakeScaleTables(lite); });
  std::printf("scale      tables made in %.0f ms (both engines; information)\n", fill);
  for (const TScale& shape : shapes) {
    if (!options.shape.empty() && options.shape != shape.name) continue;
    std::vector<double> sizes;
    std::vector<double> engine_times;
    std::vector<double> sqlite_times;
    for (const int size : shape.sizes) {
      const std::string name = std::string(shape.name) + "-" + std::to_string(size);
      char what[96];
      std::snprintf(what, sizeof what, "N = %d: %s", size, shape.what);
      double engine_us = 0;
      double sqlite_us = 0;
      const std::vector<std::string> lite_texts = {shape.text(size, true)};
      TimeStatements(options, lite, name.c_str(), {shape.text(size, false)}, what, differences, &engine_us,
                     &sqlite_us, &lite_texts);
      sizes.push_back(size);
      engine_times.push_back(engine_us);
      sqlite_times.push_back(sqlite_us);
    }
    std::printf("%-14s growth: engine N^%.2f, SQLite N^%.2f (goal: engine at most N^1.2)\n", shape.name,
                GrowthExponent(sizes, engine_times), GrowthExponent(sizes, sqlite_times));
  }
}

// ---- Access paths, grouping and ordering ---------------------------------------------------------

constexpr int kMillionRows = 1000000;
constexpr int kGroupRows = 400000;
constexpr int kPointStatements = 200;
constexpr int kRangeStatements = 50;
constexpr int kInStatements = 100;
constexpr int kRangeWidth = 100;
const int kGroupSizes[] = {1000, 10000, 100000, 400000};
const int kLeftChainSizes[] = {256, 512, 1024};

void MakePlannerTables(TSqlite& lite) {
  GeneralCreate(lite, "create table gm (id integer, grp integer, tag varchar(12), v float)",
                {"create index gm_id on gm (id)"});
  std::uint32_t seed = 271828;
  GeneralFill(lite, "gm", "iitf", [&](int row, std::vector<double>& numbers, std::string& text) {
    numbers[0] = row + 1;
    numbers[1] = NextSeed(seed) % 1000;
    text = "tag" + std::to_string(NextSeed(seed) % kTags);
    numbers[3] = static_cast<double>(NextSeed(seed) % 4000) / 4;
  }, kMillionRows);
  GeneralCreate(lite, "create table gb (g3 integer, g4 integer, g5 integer, g6 integer, v float)", {});
  GeneralFill(lite, "gb", "iiiif", [&](int row, std::vector<double>& numbers, std::string&) {
    const std::uint32_t key = NextSeed(seed);
    for (int size = 0; size < 4; ++size) numbers[size] = key % static_cast<std::uint32_t>(kGroupSizes[size]);
    numbers[3] = row;  // every row its own group
    numbers[4] = static_cast<double>(NextSeed(seed) % 4000) / 4;
  }, kGroupRows);
}

// Statements over `table` of `rows` rows: point, BETWEEN, >= and <=, IN.
void TimeIndexShapes(const TOptions& options, TSqlite& lite, const char* table, int rows, const char* suffix,
                     std::vector<std::string>& differences) {
  std::uint32_t seed = 1618;
  const std::string from = std::string(" from ") + table + " where ";
  auto key = [&] { return 1 + static_cast<int>(NextSeed(seed) % static_cast<std::uint32_t>(rows - kRangeWidth)); };
  std::vector<std::string> point;
  for (int statement = 0; statement < kPointStatements; ++statement) {
    point.push_back("select v" + from + "id = " + std::to_string(key()));
  }
  std::vector<std::string> between;
  std::vector<std::string> le_ge;
  for (int statement = 0; statement < kRangeStatements; ++statement) {
    const int low = key();
    const std::string high = std::to_string(low + kRangeWidth - 1);
    between.push_back("select id, v" + from + "id between " + std::to_string(low) + " and " + high);
    le_ge.push_back("select id, v" + from + "id >= " + std::to_string(low) + " and id <= " + high);
  }
  std::vector<std::string> in_list;
  for (int statement = 0; statement < kInStatements; ++statement) {
    in_list.push_back("select id, v" + from + "id in (" + std::to_string(key()) + ", " + std::to_string(key()) +
                      ", " + std::to_string(key()) + ", " + std::to_string(key()) + ")");
  }
  // A long list tested on every row: its cost per row is a look-up, not
  // a walk through the list.
  std::vector<std::string> in_scan;
  for (int statement = 0; statement < 5; ++statement) {
    std::string items;
    for (int item = 0; item < 1000; ++item) items += (item > 0 ? ", " : "") + std::to_string(key() % 2000);
    in_scan.push_back("select count(*) as n" + from + "grp in (" + items + ")");
  }
  const std::string size = std::to_string(rows) + " rows";
  const struct {
    const char* name;
    const std::vector<std::string>& texts;
    std::string what;
  } shapes[] = {
      {"idx-point", point, "a row by id of " + size},
      {"idx-range", between, "BETWEEN 100 ids of " + size},
      {"idx-lege", le_ge, ">= and <= 100 ids of " + size},
      {"idx-in", in_list, "IN of 4 ids of " + size},
      {"in-scan", in_scan, "IN of 1,000 numbers on every row of " + size},
  };
  for (const auto& shape : shapes) {
    const std::string name = shape.name + std::string(suffix);
    if (!options.shape.empty() && options.shape != name) continue;
    TimeStatements(options, lite, name.c_str(), shape.texts, shape.what.c_str(), differences);
  }
}

// A line "<name> <number> kB" of /proc/self/status, in KiB; -1 without it.
long StatusKiB(const char* name) {
  long kib = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, name, length) == 0) kib = std::strtol(line + length, nullptr, 10);
    }
    std::fclose(status);
  }
  return kib;
}

// How far the peak resident memory of a child running `work` once rose
// above the memory it started with, in KiB; -1 when it failed. The child
// measures itself: after the fork it resets its peak to what it holds
// (the peak counted from the parent's would hide the work's), after
// giving the memory the parent freed back to the system.
long PeakGrowthKiB(const std::function<void()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    // Memory the parent freed goes back to the system first, so that what
    // the work allocates shows as growth instead of reusing it.
    malloc_trim(0);
    if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", clear);
      std::fclose(clear);
    }
    const long before = StatusKiB("VmRSS:");
    work();
    const long after = StatusKiB("VmHWM:");
    const long growth = before < 0 || after < 0 ? -1 : after - before;
    const bool written = write(pipe_ends[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  long growth = -1;
  if (child < 0 || read(pipe_ends[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return growth;
}

void TimeGroupShapes(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  for (std::size_t size = 0; size < std::size(kGroupSizes); ++size) {
    const std::string name = "group" + std::to_string(kGroupSizes[size]);
    if (!options.shape.empty() && options.shape != name) continue;
    const std::string column = "g" + std::to_string(size + 3);
    const std::string text = "select " + column + ", count(*) as n, sum(v) as s from gb group by " + column;
    char what[64];
    std::snprintf(what, sizeof what, "%d groups of 400,000 rows", kGroupSizes[size]);
    TimeStatements(options, lite, name.c_str(), {text}, what, differences);
    const long engine_kib = PeakGrowthKiB([&] { EngineRead(text); });
    const long sqlite_kib = PeakGrowthKiB([&] {
      lite.Exec("pragma temp_store = memory");
      SqliteRead(lite, text);
    });
    const long sqlite_files_kib = PeakGrowthKiB([&] { SqliteRead(lite, text); });
    std::printf("%-10s peak memory growth: engine %ld KiB, SQLite in memory %ld KiB, ratio %.2fx "
                "(SQLite by default %ld KiB, %.2fx)\n",
                name.c_str(), engine_kib, sqlite_kib,
                static_cast<double>(engine_kib) / static_cast<double>(std::max(sqlite_kib, 1L)), sqlite_files_kib,
                static_cast<double>(engine_kib) / static_cast<double>(std::max(sqlite_files_kib, 1L)));
  }
}

void TimeOrderAndAggregateShapes(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  const struct {
    const char* name;
    std::string engine_text;
    std::string sqlite_text;
    const char* what;
  } shapes[] = {
      {"order-text", "select tag, id from g order by tag, id", "select tag, id from g order by tag, id",
       "100,000 rows by a text"},
      {"order-text6", "select tag, id from gm order by tag, id", "select tag, id from gm order by tag, id",
       "1,000,000 rows by a text"},
      {"count-dist", "select count(distinct tag) as n from g", "select count(distinct tag) as n from g",
       "500 texts of 100,000 rows"},
      {"minmax", "select min(v) as lo, max(v) as hi from g", "select min(v) as lo, max(v) as hi from g",
       "100,000 rows"},
      {"like-pre", "select count(*) as n from g where tag like 'tag1%'",
       "select count(*) as n from g where tag like 'tag1%'", "100,000 rows"},
  };
  for (const auto& shape : shapes) {
    if (!options.shape.empty() && options.shape != shape.name) continue;
    std::vector<double> engine_ms;
    std::vector<double> sqlite_ms;
    TResultCheck engine_check;
    TResultCheck sqlite_check;
    for (int run = 0; run < options.runs; ++run) {
      engine_ms.push_back(Milliseconds([&] { engine_check = EngineRead(shape.engine_text); }));
      sqlite_ms.push_back(Milliseconds([&] { sqlite_check = SqliteRead(lite, shape.sqlite_text); }));
    }
    if (!(engine_check == sqlite_check)) {
      differences.push_back(std::string(shape.name) + ": engine " + engine_check.Text() + "; SQLite " +
                            sqlite_check.Text());
    }
    PrintPhase(shape.name, Median(engine_ms), Median(sqlite_ms), shape.what);
  }
}

// Times one chain shape at each size: the sizes in turn within each run,
// so that a drift of the machine's speed meets every size alike and the
// fitted growth is the statement's, not the machine's.
void TimeChainSizes(const TOptions& options, const std::string& shape, std::int64_t expected, const char* what,
                    const std::function<std::string(int)>& make_text, std::vector<std::string>& differences) {
  std::vector<int> counts;
  std::vector<std::string> texts;
  for (const int count : kLeftChainSizes) {
    const std::string name = shape + std::to_string(count);
    if (!options.shape.empty() && options.shape != name && options.shape != shape) continue;
    counts.push_back(count);
    texts.push_back(make_text(count));
  }
  std::vector<std::vector<double>> engine_ms(counts.size());
  for (int run = 0; run < options.runs; ++run) {
    for (std::size_t size = 0; size < counts.size(); ++size) {
      const std::string name = shape + std::to_string(counts[size]);
      engine_ms[size].push_back(Milliseconds([&] {
        try {
          const TResultCheck check = EngineRead(texts[size]);
          if (check.numbers != expected) differences.push_back(name + ": engine counts " + check.Text());
        } catch (const std::exception& error) {
          differences.push_back(name + ": engine failed: " + error.what());
        }
      }));
    }
  }
  std::vector<double> sizes;
  std::vector<double> times;
  for (std::size_t size = 0; size < counts.size(); ++size) {
    const std::string name = shape + std::to_string(counts[size]);
    std::printf("%-10s engine %10.3f ms   (%s of %d ten-row tables; no SQLite peer)\n", name.c_str(),
                Median(engine_ms[size]), what, counts[size]);
    sizes.push_back(counts[size]);
    times.push_back(Median(engine_ms[size]));
  }
  if (sizes.size() > 1) std::printf("%-10s growth: engine N^%.2f\n", shape.c_str(), GrowthExponent(sizes, times));
}

// LEFT JOIN chains of N ten-row tables u1 .. uN (aK 1..10, bK = aK + 1),
// columns named without qualifier; the engine alone. --shape lchain (or
// comma) times the three sizes of one shape alone.
void TimeLeftChains(const TOptions& options, std::vector<std::string>& differences) {
  const int largest = kLeftChainSizes[std::size(kLeftChainSizes) - 1];
  bool wanted = options.shape.empty() || options.shape == "lchain" || options.shape == "comma";
  for (const int count : kLeftChainSizes) {
    const std::string size = std::to_string(count);
    wanted = wanted || options.shape == "lchain" + size || options.shape == "comma" + size;
  }
  if (!wanted) return;
  for (int table = 1; table <= largest; ++table) {
    const std::string name = "u" + std::to_string(table);
    EngineChange(("create table " + name + " (a" + std::to_string(table) + " integer, b" + std::to_string(table) +
                  " integer)")
                     .c_str());
    TTesselTable engine_table;
    engine_table.SetTableName(name);
    engine_table.Open();
    for (int row = 1; row <= kManyRows; ++row) engine_table.AppendRecord({TVariant(row), TVariant(row + 1)});
    engine_table.Close();
  }
  TimeChainSizes(options, "lchain", kManyRows, "LEFT JOIN chain", [](int count) {
    std::string text = "select count(*) as n from u1";
    for (int table = 2; table <= count; ++table) {
      text += " left join u" + std::to_string(table) + " on a" + std::to_string(table) + " = b" +
              std::to_string(table - 1);
    }
    return text;
  }, differences);
  // The same tables comma-joined, chained by WHERE: a2 = b1 and ... (ten
  // steps in, no row is left; the cost is the binding and ordering).
  TimeChainSizes(options, "comma", 0, "a comma join", [](int count) {
    std::string text = "select count(*) as n from u1";
    std::string where;
    for (int table = 2; table <= count; ++table) {
      text += ", u" + std::to_string(table);
      where += (table > 2 ? " and a" : " where a") + std::to_string(table) + " = b" + std::to_string(table - 1);
    }
    return text + where;
  }, differences);
}

void RunPlannerPhases(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  if (NeedsOnlyOwnTables(options)) return;
  const double fill = Milliseconds([&] { MakePlannerTables(lite); });
  std::printf("planner    tables made in %.0f ms (both engines; information)\n", fill);
  TimeIndexShapes(options, lite, "g", kGeneralRows, "", differences);
  TimeIndexShapes(options, lite, "gm", kMillionRows, "6", differences);
  TimeGroupShapes(options, lite, differences);
  TimeOrderAndAggregateShapes(options, lite, differences);
  TimeLeftChains(options, differences);
}

// ---- Ordering nearly distinct texts --------------------------------------------------------------

// A table od (id integer, tag varchar(16)) of N rows whose tag is a hash
// of the id in hexadecimal (nearly every text its own), every row ordered
// by tag, id: its time for N = 10,000, 100,000 and 1,000,000, with the
// growth fitted and printed (goal: at most SQLite's time at every N).
//   order-distinct-text  select tag, id from od order by tag, id
void RunOrderDistinctPhases(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  const char* const name = "order-distinct-text";
  if (!options.shape.empty() && options.shape != name) return;
  const std::string statement = "select tag, id from od order by tag, id";
  std::vector<double> sizes;
  std::vector<double> engine_times;
  std::vector<double> sqlite_times;
  for (const int n : {10000, 100000, 1000000}) {
    GeneralCreate(lite, "create table od (id integer, tag varchar(16))", {});
    GeneralFill(lite, "od", "it", [](int row, std::vector<double>& numbers, std::string& text) {
      numbers[0] = row;
      // A 64-bit mix of the id, of which 12 hex digits are kept.
      std::uint64_t hash = static_cast<std::uint64_t>(row) * 0x9E3779B97F4A7C15ULL;
      hash ^= hash >> 31;
      hash *= 0xBF58476D1CE4E5B9ULL;
      hash ^= hash >> 29;
      char digits[17];
      std::snprintf(digits, sizeof digits, "%012llx", static_cast<unsigned long long>(hash >> 16));
      text = digits;
    }, n);
    std::vector<double> engine_ms;
    std::vector<double> sqlite_ms;
    TResultCheck engine_check;
    TResultCheck sqlite_check;
    for (int run = 0; run < options.runs; ++run) {
      engine_ms.push_back(Milliseconds([&] { engine_check = EngineRead(statement); }));
      sqlite_ms.push_back(Milliseconds([&] { sqlite_check = SqliteRead(lite, statement); }));
    }
    EngineChange("drop table od");
    lite.Exec("drop table od");
    const std::string size_name = std::string(name) + "-" + std::to_string(n / 1000) + "k";
    if (!(engine_check == sqlite_check)) {
      differences.push_back(size_name + ": engine " + engine_check.Text() + "; SQLite " + sqlite_check.Text());
    }
    char note[96];
    std::snprintf(note, sizeof note, "(%d rows by a text nearly all distinct)", n);
    PrintPhase(size_name.c_str(), Median(engine_ms), Median(sqlite_ms), note);
    sizes.push_back(n);
    engine_times.push_back(Median(engine_ms));
    sqlite_times.push_back(Median(sqlite_ms));
  }
  std::printf("%-10s growth: engine N^%.2f, SQLite N^%.2f (goal: at most SQLite's time at every N)\n", name,
              GrowthExponent(sizes, engine_times), GrowthExponent(sizes, sqlite_times));
}

// ---- The first select through a fresh index --------------------------------------------------

// A table fi of 100,000 rows (id, v) without a standing index. Each round
// makes an index on id (not timed), times one point select through it
// ("select v from fi where id = k") and drops the index again (not timed),
// on both engines; the time of a run is the sum of its rounds' selects.
// What it shows is what a statement pays for the first use of an index
// that no statement has read yet.
//   idx-first  20 rounds of CREATE INDEX, one timed point select, DROP INDEX
//   idx-cold   the same rounds with 8 MB of other data written just before
//              each timed select on both sides (information): each engine
//              then reads its code and data from beyond the core's own
//              caches. SQLite's CREATE INDEX ends by parsing statements of
//              its own, which leaves much of a select's code warm; this
//              line shows the two engines from the same cold start.
void RunFirstIndexSelectPhase(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  const char* const name = "idx-first";
  if (!options.shape.empty() && options.shape != name) return;
  constexpr int kRounds = 20;
  constexpr int kRows = 100000;
  constexpr std::size_t kOtherData = std::size_t{8} << 20;
  GeneralCreate(lite, "create table fi (id integer, v float)", {});
  std::uint32_t seed = 4242;
  GeneralFill(lite, "fi", "if", [&](int row, std::vector<double>& numbers, std::string&) {
    numbers[0] = row + 1;
    numbers[1] = static_cast<double>(NextSeed(seed) % 4000) / 4;
  }, kRows);
  const char* const create = "create index fi_id on fi (id)";
  const char* const drop = "drop index fi.fi_id";
  const char* const lite_drop = "drop index fi_id";
  std::vector<unsigned char> other_data(kOtherData);
  const auto write_other_data = [&] {
    for (std::size_t at = 0; at < other_data.size(); at += 64) ++other_data[at];
  };
  const auto measure = [&](const char* shape, bool cold) {
    std::vector<double> engine_ms;
    std::vector<double> sqlite_ms;
    TResultCheck engine_total;
    TResultCheck sqlite_total;
    for (int run = 0; run < options.runs; ++run) {
      double engine_run = 0;
      double sqlite_run = 0;
      engine_total = TResultCheck();
      sqlite_total = TResultCheck();
      for (int round = 0; round < kRounds; ++round) {
        const std::string text = "select v from fi where id = " + std::to_string(1 + NextSeed(seed) % kRows);
        TResultCheck engine_check;
        TResultCheck sqlite_check;
        EngineChange(create);
        if (cold) write_other_data();
        engine_run += Milliseconds([&] { engine_check = EngineRead(text); });
        EngineChange(drop);
        lite.Exec(create);
        if (cold) write_other_data();
        sqlite_run += Milliseconds([&] { sqlite_check = SqliteRead(lite, text); });
        lite.Exec(lite_drop);
        engine_total.rows += engine_check.rows;
        engine_total.numbers += engine_check.numbers;
        sqlite_total.rows += sqlite_check.rows;
        sqlite_total.numbers += sqlite_check.numbers;
      }
      engine_ms.push_back(engine_run);
      sqlite_ms.push_back(sqlite_run);
    }
    if (!(engine_total == sqlite_total)) {
      differences.push_back(std::string(shape) + ": engine " + engine_total.Text() + "; SQLite " + sqlite_total.Text());
    }
    char note[160];
    std::snprintf(note, sizeof note, "(%d x the first point select of %d rows after CREATE INDEX%s; %.1f / %.1f us each)",
                  kRounds, kRows, cold ? ", caches emptied; information" : "",
                  Median(engine_ms) * 1000 / kRounds, Median(sqlite_ms) * 1000 / kRounds);
    PrintPhase(shape, Median(engine_ms), Median(sqlite_ms), note);
  };
  measure(name, false);
  measure("idx-cold", true);
  EngineChange("drop table fi");
  lite.Exec("drop table fi");
}

// ---- Memory per value and whole-process peak ---------------------------------------------------

// The growth of the peak resident memory of a child running one statement
// once (PeakGrowthKiB), each engine in a child of its own, SQLite keeping
// its temporary data in memory ("pragma temp_store = memory"). A computed
// value, an IN list's item and a UNION member should cost about their own
// size and a small fixed part: each statement is printed beside the same
// one with constants of the same length in place of the computed values
// (goal: at most 4x), or beside its own text (goal: at most 4x). Over a
// table mt (id integer) of 1,000,000 rows:
//   mem-text     select count(*) from (select 'k' || id as s from mt)
//   mem-insert   insert into mi select six concatenations 'a' || id ...
//                from mt (mi of six varchar(12) columns, emptied before)
//   mem-in-list  count(*) of mt whose id is in a list of 10^6 numbers
//   mem-union    10^6 members "select N as a from one" by UNION ALL (the
//                engine alone: SQLite takes at most 500 members)
//   mem-process  a child that makes a table pw (id, grp, tag, v), loads
//                10^6 rows, then runs a GROUP BY of 1,000 groups and an
//                ORDER BY of every row by tag, id: the whole growth of
//                the process, against SQLite doing the same (goal: 1.5x)
// Each statement's result is compared between the engines once, in the
// parent, before its memory is measured.
constexpr int kMemoryRows = 1000000;

void PrintMemory(const char* name, long engine_kib, long peer_kib, const char* peer, const char* what) {
  std::printf("%-11s peak memory growth: engine %ld KiB, %s %ld KiB, ratio %.2fx %s\n", name, engine_kib, peer,
              peer_kib, static_cast<double>(engine_kib) / static_cast<double>(std::max(peer_kib, 1L)), what);
}

// The rows of pw, the same on both engines.
void MakeProcessRow(int row, std::uint32_t& seed, std::int32_t& grp, std::string& tag, double& v) {
  (void)row;
  grp = static_cast<std::int32_t>(NextSeed(seed) % 1000);
  tag = "tag" + std::to_string(NextSeed(seed) % 100000);
  v = static_cast<double>(NextSeed(seed) % 4000) / 4;
}

const char kProcessGroupText[] = "select grp, count(*) as n, sum(v) as s from pw group by grp";
const char kProcessOrderText[] = "select id, grp, tag, v from pw order by tag, id";

TResultCheck EngineProcessWork() {
  EngineChange("create table pw (id integer, grp integer, tag varchar(12), v float)");
  {
    TTesselTable table;
    table.SetTableName("pw");
    table.Open();
    std::uint32_t seed = 4242;
    std::vector<TVariant> values(4);
    std::int32_t grp = 0;
    std::string tag;
    double v = 0;
    for (int row = 0; row < kMemoryRows; ++row) {
      MakeProcessRow(row, seed, grp, tag, v);
      values[0] = TVariant(static_cast<std::int32_t>(row));
      values[1] = TVariant(grp);
      values[2] = TVariant(tag);
      values[3] = TVariant(v);
      table.AppendRecord(values);
    }
    table.Close();
  }
  TResultCheck check = EngineRead(kProcessGroupText);
  const TResultCheck order = EngineRead(kProcessOrderText);
  check.rows += order.rows;
  check.numbers += order.numbers;
  check.text_hash += order.text_hash;
  EngineChange("drop table pw");
  return check;
}

TResultCheck SqliteProcessWork() {
  TSqlite lite;
  lite.Exec("pragma temp_store = memory");
  lite.Exec("create table pw (id integer, grp integer, tag varchar(12), v float)");
  lite.Exec("begin");
  sqlite3_stmt* insert = lite.Prepare("insert into pw values (?, ?, ?, ?)");
  std::uint32_t seed = 4242;
  std::int32_t grp = 0;
  std::string tag;
  double v = 0;
  for (int row = 0; row < kMemoryRows; ++row) {
    MakeProcessRow(row, seed, grp, tag, v);
    sqlite3_bind_int(insert, 1, row);
    sqlite3_bind_int(insert, 2, grp);
    sqlite3_bind_text(insert, 3, tag.data(), static_cast<int>(tag.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 4, v);
    if (sqlite3_step(insert) != SQLITE_DONE) lite.Fail("insert into pw");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  lite.Exec("commit");
  TResultCheck check = SqliteRead(lite, kProcessGroupText);
  const TResultCheck order = SqliteRead(lite, kProcessOrderText);
  check.rows += order.rows;
  check.numbers += order.numbers;
  check.text_hash += order.text_hash;
  return check;
}

void RunMemoryShapes(const TOptions& options, TSqlite& lite, std::vector<std::string>& differences) {
  const auto wanted = [&](const char* name) { return options.shape.empty() || options.shape == name; };
  if (!wanted("mem-text") && !wanted("mem-insert") && !wanted("mem-in-list") && !wanted("mem-union") &&
      !wanted("mem-process")) {
    return;
  }
  GeneralCreate(lite, "create table mt (id integer)", {});
  GeneralFill(lite, "mt", "i", [](int row, std::vector<double>& numbers, std::string&) { numbers[0] = row + 1; },
              kMemoryRows);
  GeneralCreate(lite, "create table mone (a integer)", {});
  GeneralFill(lite, "mone", "i", [](int, std::vector<double>& numbers, std::string&) { numbers[0] = 1; }, 1);
  const auto compare = [&](const char* name, const TResultCheck& engine, const TResultCheck& sqlite) {
    if (!(engine == sqlite)) differences.push_back(std::string(name) + ": engine " + engine.Text() + "; SQLite " + sqlite.Text());
  };
  const auto sqlite_peak = [&](const std::string& text) {
    return PeakGrowthKiB([&] {
      lite.Exec("pragma temp_store = memory");
      SqliteRead(lite, text);
    });
  };
  if (wanted("mem-text")) {
    const std::string computed = "select count(*) as n from (select 'k' || id as s from mt) d";
    const std::string constant = "select count(*) as n from (select 'k1000000' as s from mt) d";
    compare("mem-text", EngineRead(computed), SqliteRead(lite, computed));
    const long engine_kib = PeakGrowthKiB([&] { EngineRead(computed); });
    const long constant_kib = PeakGrowthKiB([&] { EngineRead(constant); });
    PrintMemory("mem-text", engine_kib, constant_kib, "constants", "('k' || id of 10^6 rows; goal 4x)");
    PrintMemory("mem-text", engine_kib, sqlite_peak(computed), "SQLite", "(information)");
  }
  if (wanted("mem-insert")) {
    GeneralCreate(lite,
                  "create table mi (a varchar(12), b varchar(12), c varchar(12), d varchar(12), e varchar(12), "
                  "f varchar(12))",
                  {});
    std::string computed = "insert into mi select";
    std::string constant = computed;
    for (const char letter : std::string_view("abcdef")) {
      const std::string quoted = std::string("'") + letter;
      computed += std::string(letter == 'a' ? " " : ", ") + quoted + "' || id";
      constant += std::string(letter == 'a' ? " " : ", ") + quoted + "1000000'";
    }
    computed += " from mt";
    constant += " from mt";
    const std::int64_t engine_rows = EngineChange(computed.c_str());
    lite.Exec(computed);
    const std::int64_t sqlite_rows = lite.Changes();
    compare("mem-insert", EngineRead("select * from mi"), SqliteRead(lite, "select * from mi"));
    if (engine_rows != sqlite_rows) differences.push_back("mem-insert: rows affected differ");
    EngineChange("delete from mi");
    lite.Exec("delete from mi");
    const long engine_kib = PeakGrowthKiB([&] { EngineChange(computed.c_str()); });
    const long constant_kib = PeakGrowthKiB([&] { EngineChange(constant.c_str()); });
    const long sqlite_kib = PeakGrowthKiB([&] {
      lite.Exec("pragma temp_store = memory");
      lite.Exec(computed);
    });
    PrintMemory("mem-insert", engine_kib, constant_kib, "constants", "(six concatenations of 10^6 rows; goal 4x)");
    PrintMemory("mem-insert", engine_kib, sqlite_kib, "SQLite", "(information)");
  }
  if (wanted("mem-in-list")) {
    std::string text = "select count(*) as n from mt where id in (";
    for (int item = 0; item < kMemoryRows; ++item) text += (item > 0 ? ", " : "") + std::to_string(item * 3 + 1);
    text += ")";
    compare("mem-in-list", EngineRead(text), SqliteRead(lite, text));
    const long engine_kib = PeakGrowthKiB([&] { EngineRead(text); });
    const long text_kib = static_cast<long>(text.size() / 1024);
    PrintMemory("mem-in-list", engine_kib, text_kib, "its text", "(10^6 numbers in an IN list; goal 4x)");
    PrintMemory("mem-in-list", engine_kib, sqlite_peak(text), "SQLite", "(information)");
  }
  if (wanted("mem-union")) {
    std::string text;
    for (int member = 0; member < kMemoryRows; ++member) {
      if (member > 0) text += " union all ";
      text += "select " + std::to_string(member) + " as a from mone";
    }
    const TResultCheck check = EngineRead(text);
    // 0 + 1 + ... + (N - 1), exact in a double.
    const double sum = static_cast<double>(kMemoryRows) * (kMemoryRows - 1) / 2;
    if (check.rows != kMemoryRows || check.numbers != sum) differences.push_back("mem-union: " + check.Text());
    const long engine_kib = PeakGrowthKiB([&] { EngineRead(text); });
    const long text_kib = static_cast<long>(text.size() / 1024);
    PrintMemory("mem-union", engine_kib, text_kib, "its text", "(10^6 members of UNION ALL; goal 4x)");
  }
  if (wanted("mem-process")) {
    TResultCheck engine_check;
    TResultCheck sqlite_check;
    const long engine_kib = PeakGrowthKiB([&] { engine_check = EngineProcessWork(); });
    const long sqlite_kib = PeakGrowthKiB([&] { sqlite_check = SqliteProcessWork(); });
    compare("mem-process", EngineProcessWork(), SqliteProcessWork());
    PrintMemory("mem-process", engine_kib, sqlite_kib, "SQLite", "(load 10^6 rows, GROUP BY, ORDER BY; goal 1.5x)");
  }
  EngineChange("drop table mt");
  EngineChange("drop table mone");
  lite.Exec("drop table mt");
  lite.Exec("drop table mone");
  if (wanted("mem-insert")) {
    EngineChange("drop table mi");
    lite.Exec("drop table mi");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  TTesselEngineScope engine;
  TSqlite lite;
  std::printf("SQL workload: engine vs SQLite %s (:memory:), median of %d runs, %d big rows\n", sqlite3_libversion(),
              options.runs, options.big_rows);
  if (!options.general_only) {
    RunParagraphPhases(options, lite);
    RunTrialBalancePhase(options, lite);
    RunBigPhases(options, lite);
    RunChangePhases(options, lite, kTbRows);
    RunChangePhases(options, lite, options.big_rows);
  }
  std::vector<std::string> differences = RunGeneralPhases(options, lite);
  RunPlannerPhases(options, lite, differences);
  RunManyTablePhases(options, lite, differences);
  RunLongStatementPhases(options, lite, differences);
  RunEqualKeyPhases(options, lite, differences);
  RunScaleShapes(options, lite, differences);
  RunOrderDistinctPhases(options, lite, differences);
  RunFirstIndexSelectPhase(options, lite, differences);
  RunMemoryShapes(options, lite, differences);
  for (const std::string& difference : differences) {
    std::fprintf(stderr, "*** RESULTS DIFFER: %s ***\n", difference.c_str());
  }
  return differences.empty() ? 0 : kExitMismatch;
}
