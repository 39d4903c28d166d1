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
// The fills of TB and t are timed once and printed for information.
//
// Before timing counts, the results of both engines are compared (every
// paragraph sum, every trial-balance line, several k values, every group);
// a difference aborts the run with a message and exit status 3.
//
// Usage: sql_workload_bench [--runs N] [--big-rows N]
#include <sqlite3.h>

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

#include "platform/data/memory_dataset.h"
#include "sqlengine/sql/dataset/tessel_query.h"
#include "sqlengine/sql/dataset/tessel_table.h"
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
    } else {
      std::fprintf(stderr, "usage: sql_workload_bench [--runs N] [--big-rows N]\n");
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

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  TTesselEngineScope engine;
  TSqlite lite;
  std::printf("SQL workload: engine vs SQLite %s (:memory:), median of %d runs, %d big rows\n", sqlite3_libversion(),
              options.runs, options.big_rows);
  RunParagraphPhases(options, lite);
  RunTrialBalancePhase(options, lite);
  RunBigPhases(options, lite);
  return 0;
}
