// Differential test of the SQL engine against SQLite: for each seed, three
// small random tables (integers, floats with -0.0 among them, texts, dates,
// nulls, duplicates, random indexes) and one of LargeInt values near the
// 64-bit limits are made in both, then random queries run on both and the
// results are compared as multisets of rows (in order where ORDER BY fixes
// the order completely), integers exactly, floats with a relative
// tolerance. Besides filters, aggregates, groups (floats among the keys),
// joins, set operations and sub-queries, the queries put -0 and 0 into
// keys (DISTINCT, GROUP BY, set operations, joins, IN), date parts into
// arithmetic and set operations, and integer AVG near the limits and
// through FROM sub-queries.
//
// The dialect's decided differences are applied on SQLite's side:
// - comparisons are two-valued: "=", "<", ">", "<=", ">=" with a null are
//   false and "<>" with a null is true, so SQLite gets coalesce(x op y, 0/1);
// - integer division truncates on both; AVG of integers is the exact
//   integer sum divided by the count, truncated, and stays an integer
//   through a FROM sub-query: written so for SQLite (for LargeInt values,
//   whose sum SQLite refuses, by long division of the sum's two halves:
//   LiteExactAvg);
// - date parts are integers: SQLite takes strftime's digits as one;
// - ROUND(x, 0) rounds half away from zero, as SQLite's round does;
// - texts order by the engine's collation (a SQLite collation "engine"
//   calls the same comparison), IN, BETWEEN, MIN and MAX ignore case
//   ("engine_nocase"), "=", "<" and LIKE do not (case_sensitive_like);
// - an empty text is null: no text generated is empty;
// - EXCEPT ALL and INTERSECT ALL (which SQLite lacks) keep the rows of the
//   scanned side that have (or lack) a partner, written for SQLite as
//   EXISTS over the other side with IS on every column;
// - TOP n becomes LIMIT n, always under an ORDER BY of every result column;
// - FROM is always written; dates are dd.mm.yyyy texts to the engine and
//   yyyy-mm-dd texts in SQLite.
// Generated data keeps the rest out of sight: text values differ from each
// other in more than letter case, so grouping, DISTINCT and MIN/MAX give one
// answer under either case rule; no division by a column; no IN list holds a
// null; an IN sub-query's operand is never null (the dialect leaves that
// open). A minus sign right after an operator ("k - -1"), which the dialect
// refuses, is not written. Operands of comparisons are parenthesised now and
// then, "(a + 3) > 2", "(t.s) = 'x'": a parenthesis that opens a value is a
// value, not a nested search condition.
//
// Beside them, per seed, a few joins of 2 to 24 ten-row tables chained by
// equalities (RunChainJoins), over 48 tables made once: one set whose
// columns share their names (named qualified) and one whose names are
// their table's own (named unqualified). And per seed a table with an
// index whose keys are as wide as an index page's edges allow (or wider,
// which CREATE INDEX must refuse), over runs of many equal keys, changed
// at random and compared after each change (RunWideKeys).
//
// Usage:
//   sql_differential [--seeds FIRST COUNT] [--queries N] [--chain-queries N]
//                    [--shapes all] [--shape NAME]... [--verbose]
// The default (what CTest runs) is seeds 1..100 with 30 queries each,
// leaving out the query shapes ParseOptions switches off while the engine
// still answers them wrongly (TShapes); "--shapes all" puts them back,
// "--shape NAME" one of them (NAME as the field of TShapes). A longer run by hand:
// sql_differential --seeds 1000 5000. Each mismatch
// prints the seed, both statements, the tables' rows and both results; the
// exit status is 1 when any query differed.
//
// The sweep (TSweep, below) runs instead with "--sweep sample" or
// "--sweep whole": every pair of the dialect's column types x every
// operator and function of values x every place a value can stand, and
// each pair's two columns as the members of every set operation. CTest
// runs the sample (every 11th case) as SqlSweepSample, leaving out the
// known classes being mended (KnownClasses, each named); the whole sweep,
// by hand (sql_differential --sweep whole, under a minute with the
// sanitizers), reports every class with its count and a first example,
// known ones included. "--verbose" prints every mismatch and the refusals
// the dialect decides.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/data/field.h"
#include "platform/text/collation.h"
#include "platform/text/text_format.h"
#include "sqlengine/sql/dataset/query.h"
#include "sqlengine/sql/engine/engine.h"

namespace {

// ---- Switches for the shapes still answered wrongly -----------------------------------------

// Each switch keeps one family of query shapes out of the default run until
// the engine answers it right (then its line in ParseOptions goes); "--shapes
// all" turns every one on.
struct TShapes {
  bool unqualified_shared_names = true;   // an unqualified column of one table beside a namesake
  bool qualified_shared_names = true;     // a qualified column of one table beside a namesake
  bool outer_join_extra_conditions = true;  // ON/WHERE conditions on an outer join's sides
  bool joins_after_cross = true;          // a JOIN ... ON after a CROSS JOIN
  bool top_with_order_by = true;          // TOP n with ORDER BY
  bool repeated_result_names = true;      // two result columns of one name (a column twice, a.x and b.x)
  bool count_over_sub_query = true;       // count(*) over a FROM sub-query
};

// ---- Random choices ---------------------------------------------------------------------------

class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : engine_(seed) {}
  int Int(int low, int high) {  // inclusive
    return low + static_cast<int>(engine_() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Int(0, static_cast<int>(items.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

// ---- Schema and data --------------------------------------------------------------------------

enum class TKind { kInt, kFloat, kText, kDate };

struct TColumn {
  std::string name;
  TKind kind;
};

struct TTable {
  std::string name;
  std::vector<TColumn> columns;
};

const std::vector<TTable>& Tables() {
  static const std::vector<TTable> tables = {
      {"t1", {{"id", TKind::kInt}, {"a", TKind::kInt}, {"b", TKind::kInt}, {"f", TKind::kFloat},
              {"s", TKind::kText}, {"d", TKind::kDate}}},
      {"t2", {{"id", TKind::kInt}, {"k", TKind::kInt}, {"a", TKind::kInt}, {"f", TKind::kFloat},
              {"s", TKind::kText}}},
      {"t3", {{"id", TKind::kInt}, {"k", TKind::kInt}, {"b", TKind::kInt}, {"s", TKind::kText},
              {"d", TKind::kDate}}},
  };
  return tables;
}

// A table of LargeInt values at and near the limits of 64 bits, for the
// exact integer AVG; only the AVG shape reads it (a sum or product of its
// values leaves 64 bits, where the engine refuses and SQLite goes on in
// floating point).
const char* const kBigTable = "tb";
const std::vector<std::string> kBigValues = {
    "9223372036854775807",  "9223372036854775806",  "9223372036854775000", "4611686018427387905",
    "4611686018427387904",  "-9223372036854775807", "-9223372036854775000", "-4611686018427387905",
    "-4611686018427387904", "1",                    "-1",                   "0"};

// Distinct from each other ignoring case; constants use them in other cases.
const std::vector<std::string> kWords = {"apple", "Banana", "cherry", "Date", "elder",
                                         "fig",   "Grape",  "kiwi",   "lemon", "Mango"};

// A value as written into both engines: null, or the two literals.
struct TLiteral {
  std::string engine;
  std::string lite;
};

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Dates of January and February 2020 (few, so they repeat).
TLiteral DateLiteral(int day_number) {
  const int month = day_number < 31 ? 1 : 2;
  const int day = month == 1 ? day_number + 1 : day_number - 30;
  return {"'" + TwoDigits(day) + "." + TwoDigits(month) + ".2020'",
          "'2020-" + TwoDigits(month) + "-" + TwoDigits(day) + "'"};
}

std::string FloatText(int halves) {
  std::string text = std::to_string(halves / 2);
  if (halves < 0 && halves / 2 == 0) text = "-0";
  return text + (halves % 2 != 0 ? ".5" : ".0");
}

// A text constant: a word, in its own case or another.
std::string WordConstant(TRandom& random) {
  std::string word = random.Pick(kWords);
  if (random.Chance(30)) {
    for (char& ch : word) ch = static_cast<char>(random.Chance(50) ? std::toupper(ch) : std::tolower(ch));
  }
  return "'" + word + "'";
}

std::optional<TLiteral> RandomValue(TRandom& random, const std::string& column, TKind kind, int row, int rows) {
  if (column == "id") {
    if (random.Chance(4)) return std::nullopt;
    const int id = random.Chance(10) ? random.Int(1, rows + 1) : row + 1;
    return TLiteral{std::to_string(id), std::to_string(id)};
  }
  if (random.Chance(15)) return std::nullopt;
  std::string text;
  switch (kind) {
    case TKind::kInt:
      text = std::to_string(column == "k" ? random.Int(1, 12) : column == "b" ? random.Int(0, 3) : random.Int(-3, 6));
      return TLiteral{text, text};
    case TKind::kFloat:
      // -0.0 among them: it is one key with 0.0.
      text = random.Chance(8) ? "-0.0" : FloatText(random.Int(-20, 20));
      return TLiteral{text, text};
    case TKind::kText:
      text = "'" + random.Pick(kWords) + "'";
      return TLiteral{text, text};
    case TKind::kDate:
      return DateLiteral(random.Int(0, 40));
  }
  return std::nullopt;
}

std::string EngineType(TKind kind) {
  switch (kind) {
    case TKind::kInt: return "integer";
    case TKind::kFloat: return "float";
    case TKind::kText: return "varchar(10)";
    case TKind::kDate: return "date";
  }
  return "";
}

std::string LiteType(TKind kind) {
  switch (kind) {
    case TKind::kInt: return "integer";
    case TKind::kFloat: return "real";
    case TKind::kText: return "text collate engine";
    case TKind::kDate: return "text";
  }
  return "";
}

// ---- Results ----------------------------------------------------------------------------------

struct TNumber {
  double value;
  bool integer;
  std::int64_t exact = 0;  // an integer's own value: a double loses the last digits of 64 bits
};

TNumber IntegerNumber(std::int64_t value) { return TNumber{static_cast<double>(value), true, value}; }
using TValue = std::variant<std::monostate, TNumber, std::string>;
using TRow = std::vector<TValue>;

struct TResult {
  bool failed = false;
  std::string error;
  std::vector<TRow> rows;
};

std::string ValueText(const TValue& value) {
  if (std::holds_alternative<std::monostate>(value)) return "NULL";
  if (const auto* number = std::get_if<TNumber>(&value)) {
    char text[64];
    if (number->integer) {
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number->exact));
    } else {
      std::snprintf(text, sizeof text, "%.10g", number->value);
    }
    return text;
  }
  return "'" + std::get<std::string>(value) + "'";
}

std::string RowText(const TRow& row) {
  std::string text = "(";
  for (std::size_t i = 0; i < row.size(); ++i) text += (i > 0 ? ", " : "") + ValueText(row[i]);
  return text + ")";
}

bool SameValue(const TValue& a, const TValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<TNumber>(&a)) {
    const TNumber& other = std::get<TNumber>(b);
    if (x->integer && other.integer) return x->exact == other.exact;
    const double y = other.value;
    return std::fabs(x->value - y) <= 1e-9 * std::max({1.0, std::fabs(x->value), std::fabs(y)});
  }
  return std::holds_alternative<std::monostate>(a) || std::get<std::string>(a) == std::get<std::string>(b);
}

// A sort key for multiset comparison: floats rounded, so that values within
// the tolerance sort alike (every generated amount is a multiple of 1/2).
std::string SortKey(const TRow& row) {
  std::string key;
  for (const TValue& value : row) {
    if (std::holds_alternative<std::monostate>(value)) {
      key += "0|";
    } else if (const auto* number = std::get_if<TNumber>(&value)) {
      char text[64];
      // Whole numbers by their exact value, so that integers beyond a
      // double's 53 bits sort alike on both sides; -0 as 0.
      const double rounded = std::nearbyint(number->value);
      if (number->integer || (std::fabs(number->value - rounded) < 1e-6 && std::fabs(rounded) < 9e18)) {
        const long long whole = number->integer ? number->exact : static_cast<long long>(rounded);
        std::snprintf(text, sizeof text, "1%c%020llu|", whole < 0 ? '-' : '+',
                      whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : static_cast<unsigned long long>(whole));
      } else {
        std::snprintf(text, sizeof text, "1%+020.6f|", number->value);
      }
      key += text;
    } else {
      key += "2" + std::get<std::string>(value) + "|";
    }
  }
  return key;
}

// ---- SQLite -----------------------------------------------------------------------------------

int EngineCollation(void* ignore_case, int size_a, const void* a, int size_b, const void* b) {
  return CompareAnsiText(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(size_a)),
                         std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(size_b)),
                         ignore_case != nullptr);
}

class TLite {
 public:
  TLite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) Abort("open");
    static int ignore_case = 1;
    sqlite3_create_collation(db_, "engine", SQLITE_UTF8, nullptr, EngineCollation);
    sqlite3_create_collation(db_, "engine_nocase", SQLITE_UTF8, &ignore_case, EngineCollation);
    Exec("pragma case_sensitive_like = on");
  }
  ~TLite() { sqlite3_close(db_); }
  TLite(const TLite&) = delete;
  TLite& operator=(const TLite&) = delete;

  void Exec(const std::string& text) {
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string error = message != nullptr ? message : "";
      sqlite3_free(message);
      Abort(text + ": " + error);
    }
  }

  TResult Query(const std::string& text) {
    TResult result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      result.failed = true;
      result.error = sqlite3_errmsg(db_);
      return result;
    }
    const int columns = sqlite3_column_count(statement);
    int step = 0;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      TRow row;
      for (int column = 0; column < columns; ++column) {
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_NULL: row.emplace_back(); break;
          case SQLITE_INTEGER:
            row.emplace_back(IntegerNumber(sqlite3_column_int64(statement, column)));
            break;
          case SQLITE_FLOAT: row.emplace_back(TNumber{sqlite3_column_double(statement, column), false}); break;
          default: row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
        }
      }
      result.rows.push_back(std::move(row));
    }
    if (step != SQLITE_DONE) {
      result.failed = true;
      result.error = sqlite3_errmsg(db_);
    }
    sqlite3_finalize(statement);
    return result;
  }

 private:
  [[noreturn]] void Abort(const std::string& what) {
    std::fprintf(stderr, "SQLite failed: %s\n", what.c_str());
    std::exit(2);
  }
  sqlite3* db_ = nullptr;
};

// ---- The engine -------------------------------------------------------------------------------

void EngineExec(const std::string& text) {
  TTesselQuery query;
  query.SetSQLText(text);
  query.ExecSQL();
}

TValue FieldValue(const TField& field) {
  if (field.IsNull()) return {};
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
      return field.AsString();
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      return FormatDateTime("yyyy-mm-dd", field.AsDateTime());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      return TNumber{field.AsFloat(), false};
    default:
      return IntegerNumber(field.AsLargeInt());
  }
}

// The engine's rows of a query, each value read by `value`; a failure as
// the result's error.
TResult RunEngineQuery(const std::string& text, TValue (*value)(const TField&)) {
  TResult result;
  try {
    TTesselQuery query;
    query.SetSQLText(text);
    query.Open();
    const int columns = query.Fields().Count();
    for (query.First(); !query.Eof(); query.Next()) {
      TRow row;
      for (int column = 0; column < columns; ++column) row.push_back(value(query.Fields()[column]));
      result.rows.push_back(std::move(row));
    }
    query.Close();
  } catch (const std::exception& error) {
    result.failed = true;
    result.error = error.what();
  }
  return result;
}

TResult EngineQuery(const std::string& text) { return RunEngineQuery(text, FieldValue); }

// ---- Queries ----------------------------------------------------------------------------------

// One statement in both dialects.
struct TSql {
  std::string engine;
  std::string lite;

  TSql() = default;
  TSql(std::string both) : engine(both), lite(std::move(both)) {}  // NOLINT: same text on both
  TSql(std::string e, std::string l) : engine(std::move(e)), lite(std::move(l)) {}
};

TSql operator+(const TSql& a, const TSql& b) { return {a.engine + b.engine, a.lite + b.lite}; }
TSql operator+(const TSql& a, const std::string& b) { return {a.engine + b, a.lite + b}; }
TSql operator+(const std::string& a, const TSql& b) { return {a + b.engine, a + b.lite}; }
TSql operator+(const TSql& a, const char* b) { return a + std::string(b); }
TSql operator+(const char* a, const TSql& b) { return std::string(a) + b; }

// SQLite's side of a case-blind IN or BETWEEN on a text. The operand is
// wrapped in a unary plus: on a bare column that an equality also joins,
// SQLite 3.40.1 answers a collated IN wrongly (seed 20504 lost the row of
// 'lemon' against 'LEmon'; lower() on both sides keeps it).
std::string NoCaseOperand(const std::string& lite, TKind kind) {
  return kind == TKind::kText ? "(+" + lite + ") collate engine_nocase" : lite;
}

TSql Join(const std::vector<TSql>& parts, const std::string& separator) {
  TSql joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined = i > 0 ? joined + separator + parts[i] : joined + parts[i];
  return joined;
}

// SQLite's side of the dialect's AVG of a LargeInt column: the exact sum's
// mean, truncated toward zero. SQLite's sum() refuses a total beyond 64
// bits, so the sum is taken in halves (the high 32 bits by arithmetic shift,
// the low 32 bits) and divided by long division: with S = H * 2^32 + L and
// H = c * q1 + r1 (0 <= r1 < c), S / c = q1 * 2^32 + (r1 * 2^32 + L) / c,
// whose second part is not negative; the floor is then moved toward zero
// when S is negative and the division leaves a remainder. Null without
// values, as AVG is.
std::string LiteExactAvg(const std::string& column) {
  const std::string c = "count(" + column + ")";
  const std::string high = "sum((" + column + ") >> 32)";
  const std::string low = "sum((" + column + ") & 4294967295)";
  const std::string r1 = "(((" + high + " % " + c + ") + " + c + ") % " + c + ")";
  const std::string q1 = "((" + high + " - " + r1 + ") / " + c + ")";
  const std::string rest = "(" + r1 + " * 4294967296 + " + low + ")";
  const std::string floor = "(" + q1 + " * 4294967296 + " + rest + " / " + c + ")";
  return "(" + floor + " + (case when " + floor + " < 0 and " + rest + " % " + c + " <> 0 then 1 else 0 end))";
}

// A column the query may name: its qualifier in the FROM clause.
struct TScopeColumn {
  std::string qualifier;
  std::string name;
  TKind kind;
};

struct TScope {
  std::vector<TScopeColumn> columns;

  int Namesakes(const std::string& name) const {
    return static_cast<int>(std::count_if(columns.begin(), columns.end(),
                                          [&](const TScopeColumn& column) { return column.name == name; }));
  }
};

struct TQuery {
  TSql sql;
  bool ordered = false;  // ORDER BY fixes the order of all rows
};

class TGenerator {
 public:
  TGenerator(TRandom& random, const TShapes& shapes) : random_(random), shapes_(shapes) {}

  TQuery Next();

 private:
  // FROM clauses.
  TSql TableRef(const TTable& table, const std::string& alias, TScope& scope);
  TSql From(TScope& scope, int& kind_out);
  // Expressions.
  std::optional<TScopeColumn> PickColumn(const TScope& scope, std::optional<TKind> kind,
                                         const TScope* names = nullptr);
  TSql ColumnRef(const TScope& scope, const TScopeColumn& column);
  TSql Constant(TKind kind);
  TSql Numeric(const TScope& scope, TKind& kind_out, int depth);
  TSql Compare(const TSql& left, const std::string& op, const TSql& right);
  TSql Predicate(const TScope& scope, int depth);
  TSql Condition(const TScope& scope, int depth);
  TSql SubQueryIn(const TScope& scope);
  // Select lists.
  struct TItem {
    TSql sql;
    TKind kind;
  };
  std::vector<TItem> PlainItems(const TScope& scope, int count);
  TSql OrderAll(std::size_t columns, bool& ordered);
  // Shapes.
  TQuery Filter();
  TQuery Aggregate();
  TQuery Group();
  TQuery JoinQuery();
  TQuery SetOperation();
  TQuery SubQuery();
  TSql SimpleSelect(const std::vector<TKind>& kinds, bool& ok);
  TQuery ZeroKeys();
  TQuery DateParts();
  TQuery Averages();
  TSql ZeroExpression(const TTable& table, const std::string& qualifier);
  TSql DatePartExpression(const std::string& column);

  TRandom& random_;
  const TShapes& shapes_;
  int alias_number_ = 0;
};

TSql TGenerator::TableRef(const TTable& table, const std::string& alias, TScope& scope) {
  for (const TColumn& column : table.columns) scope.columns.push_back({alias, column.name, column.kind});
  if (alias == table.name) return TSql(table.name);
  return TSql(table.name + (random_.Chance(50) ? " as " : " ") + alias);
}

// A column of `scope`; its name may be shared by another column of `names`
// (the whole FROM clause, `scope` when not given) only where the switch
// allows.
std::optional<TScopeColumn> TGenerator::PickColumn(const TScope& scope, std::optional<TKind> kind,
                                                   const TScope* names) {
  if (names == nullptr) names = &scope;
  std::vector<TScopeColumn> fitting;
  for (const TScopeColumn& column : scope.columns) {
    if (kind && column.kind != *kind) continue;
    if (!shapes_.qualified_shared_names && names->Namesakes(column.name) > 1) continue;
    fitting.push_back(column);
  }
  if (fitting.empty()) return std::nullopt;
  return random_.Pick(fitting);
}

TSql TGenerator::ColumnRef(const TScope& scope, const TScopeColumn& column) {
  // An unqualified name present in two tables is an error on both sides.
  const bool shared = scope.Namesakes(column.name) > 1;
  if (shared ? shapes_.unqualified_shared_names && random_.Chance(5) : random_.Chance(50)) {
    return TSql(column.name);
  }
  return TSql(column.qualifier + "." + column.name);
}

TSql TGenerator::Constant(TKind kind) {
  switch (kind) {
    case TKind::kInt: return TSql(std::to_string(random_.Int(-3, 8)));
    case TKind::kFloat: return TSql(FloatText(random_.Int(-20, 20)));
    case TKind::kText: return TSql(WordConstant(random_));
    case TKind::kDate: {
      const TLiteral literal = DateLiteral(random_.Int(0, 40));
      return {literal.engine, literal.lite};
    }
  }
  return TSql("0");
}

// An integer or float expression of columns and constants.
TSql TGenerator::Numeric(const TScope& scope, TKind& kind_out, int depth) {
  const std::optional<TScopeColumn> column = PickColumn(scope, random_.Chance(70) ? TKind::kInt : TKind::kFloat);
  if (!column) {
    kind_out = TKind::kInt;
    return TSql(std::to_string(random_.Int(0, 8)));
  }
  kind_out = column->kind;
  TSql sql = ColumnRef(scope, *column);
  if (depth > 0 || !random_.Chance(35)) return sql;
  switch (random_.Int(0, 4)) {
    case 0: sql = sql + " + " + std::to_string(random_.Int(0, 8)); break;
    case 1: sql = sql + " * " + std::to_string(random_.Int(0, 8)); break;
    case 2: sql = sql + " / " + std::to_string(random_.Int(1, 4)); break;
    case 3: {
      TKind other = TKind::kInt;
      TSql right = Numeric(scope, other, depth + 1);
      if (other == TKind::kFloat) kind_out = TKind::kFloat;
      sql = sql + " - " + right;
      break;
    }
    default: sql = "-" + sql; break;
  }
  return random_.Chance(40) ? "(" + sql + ")" : sql;
}

// Two-valued on the engine: never null, "<>" true when a side is null.
TSql TGenerator::Compare(const TSql& left, const std::string& op, const TSql& right) {
  const std::string when_null = op == "<>" ? "1" : "0";
  return {left.engine + " " + op + " " + right.engine,
          "coalesce(" + left.lite + " " + op + " " + right.lite + ", " + when_null + ")"};
}

TSql TGenerator::Predicate(const TScope& scope, int depth) {
  static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
  switch (random_.Int(0, 9)) {
    case 0:
    case 1: {
      TKind kind = TKind::kInt;
      const TSql left = Numeric(scope, kind, 0);
      TSql right = Constant(kind);
      if (random_.Chance(30)) {
        TKind other = TKind::kInt;
        right = Numeric(scope, other, 1);
      }
      return Compare(left, random_.Pick(ops), right);
    }
    case 2: {  // texts and dates against constants or each other
      const TKind kind = random_.Chance(60) ? TKind::kText : TKind::kDate;
      const std::optional<TScopeColumn> column = PickColumn(scope, kind);
      if (!column) return Predicate(scope, depth);
      const std::optional<TScopeColumn> other = PickColumn(scope, kind);
      const TSql right = random_.Chance(25) && other ? ColumnRef(scope, *other) : Constant(kind);
      const TSql left = ColumnRef(scope, *column);
      return Compare(random_.Chance(20) ? "(" + left + ")" : left, random_.Pick(ops), right);
    }
    case 3: {  // IN list, no null item
      const std::optional<TScopeColumn> column =
          PickColumn(scope, random_.Chance(40) ? TKind::kText : TKind::kInt);
      if (!column) return Predicate(scope, depth);
      std::vector<TSql> items;
      const int count = random_.Int(1, 4);
      for (int i = 0; i < count; ++i) items.push_back(Constant(column->kind));
      const std::string negation = random_.Chance(30) ? " not" : "";
      const TSql ref = ColumnRef(scope, *column);
      return TSql(ref.engine, NoCaseOperand(ref.lite, column->kind)) + negation + " in (" + Join(items, ", ") + ")";
    }
    case 4: {  // BETWEEN
      const TKind kind = random_.Pick(std::vector<TKind>{TKind::kInt, TKind::kFloat, TKind::kText, TKind::kDate});
      const std::optional<TScopeColumn> column = PickColumn(scope, kind);
      if (!column) return Predicate(scope, depth);
      const std::string negation = random_.Chance(30) ? " not" : "";
      const TSql ref = ColumnRef(scope, *column);
      return TSql(ref.engine, NoCaseOperand(ref.lite, kind)) + negation + " between " + Constant(kind) + " and " +
             Constant(kind);
    }
    case 5: {  // LIKE
      const std::optional<TScopeColumn> column = PickColumn(scope, TKind::kText);
      if (!column) return Predicate(scope, depth);
      std::string word = random_.Pick(kWords);
      std::string pattern;
      switch (random_.Int(0, 3)) {
        case 0: pattern = word.substr(0, 1) + "%"; break;
        case 1: pattern = "%" + word.substr(1, 2) + "%"; break;
        case 2: pattern = "_" + word.substr(1, 1) + "%"; break;
        default: pattern = word;
      }
      if (random_.Chance(20)) pattern[0] = static_cast<char>(std::toupper(pattern[0]));
      const std::string negation = random_.Chance(25) ? " not" : "";
      return ColumnRef(scope, *column) + negation + " like '" + pattern + "'";
    }
    case 6: {  // IS [NOT] NULL
      const std::optional<TScopeColumn> column = PickColumn(scope, std::nullopt);
      if (!column) return TSql("1 = 1");
      return ColumnRef(scope, *column) + (random_.Chance(50) ? " is null" : " is not null");
    }
    case 7:
      if (depth < 2) return "not (" + Condition(scope, depth + 1) + ")";
      return Predicate(scope, depth);
    case 8:
      if (depth < 1) return SubQueryIn(scope);
      return Predicate(scope, depth);
    default: {
      TKind kind = TKind::kInt;
      const TSql left = Numeric(scope, kind, 0);
      return Compare(left, random_.Pick(ops), Constant(kind));
    }
  }
}

TSql TGenerator::Condition(const TScope& scope, int depth) {
  TSql condition = Predicate(scope, depth);
  const int more = depth < 2 ? random_.Int(0, 2) : 0;
  for (int i = 0; i < more; ++i) {
    const TSql next = Predicate(scope, depth + 1);
    condition = "(" + condition + (random_.Chance(60) ? " and " : " or ") + next + ")";
  }
  return condition;
}

// Sub-queries in conditions: IN, EXISTS, a scalar compared.
TSql TGenerator::SubQueryIn(const TScope& scope) {
  const TTable& table = random_.Pick(Tables());
  TScope inner;
  const std::string alias = "q" + std::to_string(++alias_number_);
  const TSql from = TableRef(table, alias, inner);
  const TSql where = random_.Chance(60) ? " where " + Condition(inner, 2) : TSql("");
  switch (random_.Int(0, 2)) {
    case 0: {  // IN: the engine finds the value or not, also beside nulls in the result
      const std::optional<TScopeColumn> outer = PickColumn(scope, TKind::kInt);
      const std::optional<TScopeColumn> column = PickColumn(inner, TKind::kInt);
      if (!outer || !column) break;
      const bool negated = random_.Chance(30);
      const TSql ref = ColumnRef(scope, *outer);
      const TSql select = "(select " + ColumnRef(inner, *column) + " from " + from + where + ")";
      const TSql found = TSql(ref.engine + " in " + select.engine, "coalesce(" + ref.lite + " in " + select.lite + ", 0)");
      const std::string not_null = " and " + ref.engine + " is not null";
      // A null operand is left to the engine's choice; it is kept out of sight.
      const TSql test = negated ? TSql(ref.engine + " not in " + select.engine, "not " + found.lite) : found;
      return "(" + test + TSql(not_null, not_null) + ")";
    }
    case 1: {
      const std::string negation = random_.Chance(30) ? "not " : "";
      return negation + "exists (select * from " + from + where + ")";
    }
    default: break;
  }
  // A scalar: an aggregate of the inner table.
  const std::optional<TScopeColumn> outer = PickColumn(scope, TKind::kInt);
  const std::optional<TScopeColumn> column = PickColumn(inner, TKind::kInt);
  if (!outer || !column) return TSql("1 = 1");
  const std::string aggregate = random_.Chance(50) ? "max" : "min";
  const TSql scalar = "(select " + aggregate + "(" + ColumnRef(inner, *column) + ") from " + from + where + ")";
  static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
  return Compare(ColumnRef(scope, *outer), random_.Pick(ops), scalar);
}

std::vector<TGenerator::TItem> TGenerator::PlainItems(const TScope& scope, int count) {
  std::vector<TItem> items;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (random_.Chance(20)) {
      TKind kind = TKind::kInt;
      const TSql sql = Numeric(scope, kind, 0);
      items.push_back({sql + " as e" + std::to_string(i), kind});
    } else {
      const std::optional<TScopeColumn> column = PickColumn(scope, std::nullopt);
      const bool repeated =
          column && std::find(names.begin(), names.end(), column->name) != names.end();
      if (!column || (repeated && !shapes_.repeated_result_names)) {
        items.push_back({TSql(std::to_string(i) + " as e" + std::to_string(i)), TKind::kInt});
        continue;
      }
      names.push_back(column->name);
      items.push_back({ColumnRef(scope, *column), column->kind});
    }
  }
  return items;
}

// ORDER BY every result column, by number, each way at random.
TSql TGenerator::OrderAll(std::size_t columns, bool& ordered) {
  std::vector<TSql> keys;
  std::vector<int> numbers;
  for (std::size_t i = 1; i <= columns; ++i) numbers.push_back(static_cast<int>(i));
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(static_cast<unsigned>(random_.Int(0, 1 << 30))));
  for (int number : numbers) keys.push_back(TSql(std::to_string(number) + (random_.Chance(40) ? " desc" : "")));
  ordered = true;
  return " order by " + Join(keys, ", ");
}

TSql TGenerator::From(TScope& scope, int& kind_out) {
  const std::vector<TTable>& tables = Tables();
  kind_out = random_.Int(0, 9);
  if (kind_out < 4) {  // one table, maybe aliased
    const TTable& table = random_.Pick(tables);
    const std::string alias = random_.Chance(50) ? table.name : "x" + std::to_string(++alias_number_);
    return TableRef(table, alias, scope);
  }
  if (kind_out < 5) {  // a sub-query in FROM
    const TTable& table = random_.Pick(tables);
    TScope inner;
    const TSql from = TableRef(table, table.name, inner);
    const std::string alias = "sq" + std::to_string(++alias_number_);
    std::vector<TSql> items;
    int number = 0;
    for (const TScopeColumn& column : inner.columns) {
      if (!random_.Chance(60)) continue;
      const std::string name = "c" + std::to_string(++number);
      items.push_back(ColumnRef(inner, column) + " as " + name);
      scope.columns.push_back({alias, name, column.kind});
    }
    if (items.empty()) {
      items.push_back(ColumnRef(inner, inner.columns[0]) + " as c1");
      scope.columns.push_back({alias, "c1", inner.columns[0].kind});
    }
    const TSql where = random_.Chance(50) ? " where " + Condition(inner, 1) : TSql("");
    return "(select " + Join(items, ", ") + " from " + from + where + ") " + alias;
  }
  // Two or three tables joined.
  const TTable& first = random_.Pick(tables);
  const std::string first_alias = "x" + std::to_string(++alias_number_);
  TSql sql = TableRef(first, first_alias, scope);
  const int joins = random_.Chance(25) ? 2 : 1;
  for (int j = 0; j < joins; ++j) {
    const TTable& next = random_.Pick(tables);  // the same table again is a self-join
    const std::string alias = "x" + std::to_string(++alias_number_);
    TScope right_scope;
    const TSql right = TableRef(next, alias, right_scope);
    static const std::vector<std::string> kinds = {"join", "inner join", "left join", "left outer join",
                                                   "right join", "full join", "full outer join", "cross join"};
    std::string kind = random_.Pick(kinds);
    if (joins > 1 && kind == "cross join" && !shapes_.joins_after_cross) kind = "join";
    // An equality of one column from each side, of one kind.
    TScope combined = scope;
    for (const TScopeColumn& column : right_scope.columns) combined.columns.push_back(column);
    std::optional<TScopeColumn> left_key;
    std::optional<TScopeColumn> right_key;
    for (int attempt = 0; attempt < 20 && !left_key; ++attempt) {
      const std::optional<TScopeColumn> candidate = PickColumn(right_scope, std::nullopt, &combined);
      if (!candidate) continue;
      left_key = PickColumn(scope, candidate->kind, &combined);
      if (left_key) right_key = candidate;
    }
    const bool outer = kind.find("left") != std::string::npos || kind.find("right") != std::string::npos ||
                       kind.find("full") != std::string::npos;
    for (const TScopeColumn& column : right_scope.columns) scope.columns.push_back(column);
    if (kind == "cross join" || !left_key) {
      sql = sql + " cross join " + right;
      continue;
    }
    // Qualified: a table joined later may bring a namesake, which makes an
    // unqualified name of ON ambiguous too.
    const auto qualified = [](const TScopeColumn& column) { return TSql(column.qualifier + "." + column.name); };
    TSql on = qualified(*left_key) + " = " + qualified(*right_key);
    const std::optional<TScopeColumn> extra = PickColumn(right_scope, TKind::kInt, &scope);
    if (extra && random_.Chance(25) && (!outer || shapes_.outer_join_extra_conditions)) {
      on = on + " and " + Compare(qualified(*extra), ">", Constant(TKind::kInt));
    }
    sql = sql + " " + kind + " " + right + " on " + on;
  }
  return sql;
}

TQuery TGenerator::Filter() {
  TScope scope;
  int from_kind = 0;
  const TSql from = From(scope, from_kind);
  TQuery query;
  bool thrice = false;
  for (const TScopeColumn& column : scope.columns) thrice = thrice || scope.Namesakes(column.name) > 2;
  const bool star = random_.Chance(15) && (!thrice || shapes_.repeated_result_names);
  const bool distinct = !star && random_.Chance(25);
  std::vector<TItem> items = PlainItems(scope, random_.Int(1, 4));
  std::vector<TSql> parts;
  for (const TItem& item : items) parts.push_back(item.sql);
  TSql select = "select " + TSql(distinct ? "distinct " : "") + (star ? TSql("*") : Join(parts, ", "));
  TSql sql = select + " from " + from;
  const bool outer = from.engine.find("left") != std::string::npos || from.engine.find("right") != std::string::npos ||
                     from.engine.find("full") != std::string::npos;
  if (random_.Chance(70) && (!outer || shapes_.outer_join_extra_conditions)) sql = sql + " where " + Condition(scope, 0);
  const std::size_t columns = star ? scope.columns.size() : items.size();
  if (random_.Chance(30)) sql = sql + OrderAll(columns, query.ordered);
  query.sql = sql;
  return query;
}

TQuery TGenerator::Aggregate() {
  TScope scope;
  const TTable& table = random_.Pick(Tables());
  TSql from = TableRef(table, random_.Chance(50) ? table.name : "g", scope);
  const bool sub_query = random_.Chance(20);
  if (sub_query) {  // the same rows through a sub-query in FROM
    for (TScopeColumn& column : scope.columns) column.qualifier = "g";
    from = "(select * from " + table.name + ") g";
  }
  const TSql count_star = sub_query && !shapes_.count_over_sub_query ? TSql("count(g.id)") : TSql("count(*)");
  std::vector<TSql> items;
  const int count = random_.Int(1, 4);
  for (int i = 0; i < count; ++i) {
    const TScopeColumn column = *PickColumn(scope, std::nullopt);
    const TSql ref = ColumnRef(scope, column);
    const std::string distinct = random_.Chance(15) ? "distinct " : "";
    switch (random_.Int(0, 5)) {
      case 0: items.push_back(count_star); break;
      case 1: items.push_back("count(" + distinct + ref + ")"); break;
      case 2:
      case 3: {
        const std::string name = random_.Chance(50) ? "min" : "max";
        const std::string collate = column.kind == TKind::kText ? " collate engine_nocase" : "";
        items.push_back(TSql(name + "(" + ref.engine + ")", name + "(" + ref.lite + collate + ")"));
        break;
      }
      case 4:
        if (column.kind == TKind::kInt || column.kind == TKind::kFloat) {
          items.push_back("sum(" + distinct + ref + ")");
        } else {
          items.push_back(count_star);
        }
        break;
      default:
        if (column.kind == TKind::kInt) {  // integer AVG: the sum divided by the count, truncated
          items.push_back(TSql("avg(" + ref.engine + ")", "(sum(" + ref.lite + ") / count(" + ref.lite + "))"));
        } else if (column.kind == TKind::kFloat) {
          items.push_back("avg(" + ref + ")");
        } else {
          items.push_back("count(" + ref + ")");
        }
    }
  }
  TQuery query;
  query.sql = "select " + Join(items, ", ") + " from " + from;
  if (random_.Chance(60)) query.sql = query.sql + " where " + Condition(scope, 0);
  query.ordered = true;  // one row
  return query;
}

TQuery TGenerator::Group() {
  TScope scope;
  int from_kind = 0;
  TSql from;
  do {
    scope = TScope();
    from = From(scope, from_kind);
  } while (from.engine.find("join") != std::string::npos && !shapes_.outer_join_extra_conditions &&
           (from.engine.find("left") != std::string::npos || from.engine.find("right") != std::string::npos ||
            from.engine.find("full") != std::string::npos));
  std::vector<TScopeColumn> keys;
  const int key_count = random_.Int(1, 2);
  for (int i = 0; i < key_count; ++i) {
    const std::optional<TScopeColumn> picked = PickColumn(scope, std::nullopt);
    if (!picked) continue;
    const TScopeColumn column = *picked;
    bool seen = false;
    for (const TScopeColumn& key : keys) seen = seen || (key.qualifier == column.qualifier && key.name == column.name);
    if (!seen) keys.push_back(column);
  }
  if (keys.empty()) {
    const std::optional<TScopeColumn> picked = PickColumn(scope, std::nullopt);
    if (!picked) return Aggregate();
    keys.push_back(*picked);
  }
  if (!shapes_.repeated_result_names && keys.size() == 2 && keys[0].name == keys[1].name) keys.pop_back();
  std::vector<TSql> key_refs;
  for (const TScopeColumn& key : keys) key_refs.push_back(ColumnRef(scope, key));
  const bool star_allowed = from_kind != 4 || shapes_.count_over_sub_query;
  std::vector<TSql> items = key_refs;
  const int aggregates = random_.Int(1, 3);
  for (int i = 0; i < aggregates; ++i) {
    const std::optional<TScopeColumn> column = PickColumn(scope, random_.Chance(70) ? TKind::kInt : TKind::kFloat);
    if (!column || random_.Chance(25)) {
      items.push_back(star_allowed ? TSql("count(*)") : TSql("count(" + key_refs[0].engine + ")"));
      continue;
    }
    const TSql ref = ColumnRef(scope, *column);
    switch (random_.Int(0, 3)) {
      case 0: items.push_back("sum(" + ref + ")"); break;
      case 1: items.push_back("min(" + ref + ")"); break;
      case 2: items.push_back("max(" + ref + ")"); break;
      default: items.push_back("count(" + ref + ")");
    }
  }
  // A grouped column named twice: again as written, under an alias, or
  // after the aggregates; now and then also twice in GROUP BY.
  std::vector<TSql> group_refs = key_refs;
  if (shapes_.repeated_result_names && random_.Chance(25)) {
    const TSql again = random_.Pick(key_refs);
    const TSql item = random_.Chance(40) ? again + " as again_" + std::to_string(random_.Int(1, 9)) : again;
    items.insert(items.begin() + random_.Int(0, static_cast<int>(items.size())), item);
    if (random_.Chance(30)) group_refs.push_back(again);
  }
  TQuery query;
  TSql sql = "select " + Join(items, ", ") + " from " + from;
  if (random_.Chance(50)) sql = sql + " where " + Condition(scope, 0);
  sql = sql + " group by " + Join(group_refs, ", ");
  if (random_.Chance(30)) {
    static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
    const TSql counted = star_allowed ? TSql("count(*)") : "count(" + key_refs[0] + ")";
    sql = sql + " having " + Compare(counted, random_.Pick(ops), TSql(std::to_string(random_.Int(1, 3))));
  }
  if (random_.Chance(40)) sql = sql + OrderAll(items.size(), query.ordered);
  query.sql = sql;
  return query;
}

TQuery TGenerator::JoinQuery() {
  // Comma joins: the WHERE equality makes them inner.
  TScope scope;
  const TTable& left = random_.Pick(Tables());
  const TTable& right = random_.Pick(Tables());
  const std::string la = "l" + std::to_string(++alias_number_);
  const std::string ra = "r" + std::to_string(++alias_number_);
  const TSql from = TableRef(left, la, scope) + ", " + TableRef(right, ra, scope);
  TScope left_scope;
  TScope right_scope;
  TableRef(left, la, left_scope);
  TableRef(right, ra, right_scope);
  const std::optional<TScopeColumn> key = PickColumn(right_scope, TKind::kInt, &scope);
  const std::optional<TScopeColumn> left_key = PickColumn(left_scope, TKind::kInt, &scope);
  if (!key || !left_key) return Filter();
  TSql where = ColumnRef(scope, *left_key) + " = " + ColumnRef(scope, *key);
  if (random_.Chance(50)) where = where + " and " + Condition(scope, 1);
  std::vector<TItem> items = PlainItems(scope, random_.Int(1, 4));
  std::vector<TSql> parts;
  for (const TItem& item : items) parts.push_back(item.sql);
  TQuery query;
  query.sql = "select " + Join(parts, ", ") + " from " + from + " where " + where;
  if (random_.Chance(30)) query.sql = query.sql + OrderAll(items.size(), query.ordered);
  return query;
}

// A SELECT of one table whose columns have the given kinds.
TSql TGenerator::SimpleSelect(const std::vector<TKind>& kinds, bool& ok) {
  TScope scope;
  const TTable& table = random_.Pick(Tables());
  const TSql from = TableRef(table, table.name, scope);
  std::vector<TSql> items;
  std::vector<std::string> names;
  for (TKind kind : kinds) {
    const std::optional<TScopeColumn> column = PickColumn(scope, kind);
    const bool repeated = column && std::find(names.begin(), names.end(), column->name) != names.end();
    if (!column || (repeated && !shapes_.repeated_result_names)) {
      ok = false;
      return TSql("");
    }
    names.push_back(column->name);
    items.push_back(ColumnRef(scope, *column));
  }
  TSql sql = "select " + Join(items, ", ") + " from " + from;
  if (random_.Chance(50)) sql = sql + " where " + Condition(scope, 1);
  return sql;
}

TQuery TGenerator::SetOperation() {
  std::vector<TKind> kinds;
  const int count = random_.Int(1, 3);
  for (int i = 0; i < count; ++i) {
    kinds.push_back(random_.Pick(std::vector<TKind>{TKind::kInt, TKind::kInt, TKind::kText, TKind::kDate, TKind::kFloat}));
  }
  bool ok = true;
  TSql left;
  TSql right;
  for (int attempt = 0; attempt < 20; ++attempt) {
    ok = true;
    left = SimpleSelect(kinds, ok);
    right = SimpleSelect(kinds, ok);
    if (ok) break;
  }
  if (!ok) return Filter();
  TQuery query;
  static const std::vector<std::string> ops = {"union", "union all", "intersect", "except", "except all",
                                               "intersect all"};
  const std::string op = random_.Pick(ops);
  if (op == "except all" || op == "intersect all") {
    // The rows of the left SELECT (the scanned side: a table operator) that
    // have (or lack) a partner of equal columns, nulls equal, on the right.
    std::string on;
    for (std::size_t i = 1; i <= kinds.size(); ++i) {
      on += std::string(i > 1 ? " and " : "") + "lx.c" + std::to_string(i) + " is rx.c" + std::to_string(i);
    }
    std::string names;
    for (std::size_t i = 1; i <= kinds.size(); ++i) names += std::string(i > 1 ? ", " : "") + "c" + std::to_string(i);
    const std::string exists = op == "except all" ? "not exists" : "exists";
    query.sql = TSql(left.engine + " " + op + " " + right.engine,
                     "with lx(" + names + ") as (" + left.lite + "), rx(" + names + ") as (" + right.lite +
                         ") select * from lx where " + exists + " (select 1 from rx where " + on + ")");
  } else {
    query.sql = left + " " + op + " " + right;
  }
  return query;
}

TQuery TGenerator::SubQuery() {
  TScope scope;
  const TTable& table = random_.Pick(Tables());
  const TSql from = TableRef(table, table.name, scope);
  std::vector<TItem> items = PlainItems(scope, random_.Int(1, 3));
  std::vector<TSql> parts;
  for (const TItem& item : items) parts.push_back(item.sql);
  TQuery query;
  query.sql = "select " + Join(parts, ", ") + " from " + from + " where " + SubQueryIn(scope);
  if (random_.Chance(40)) query.sql = query.sql + " and " + Condition(scope, 1);
  return query;
}

// A floating expression of one table that is -0 in some rows and 0 in
// others: a float times an integer column that is 0, or a float rounded to
// no decimals (ROUND(x, 0) rounds half away from zero, as SQLite's round
// does; -0.125 comes to 0).
TSql TGenerator::ZeroExpression(const TTable& table, const std::string& qualifier) {
  const std::string f = qualifier + ".f";
  std::vector<std::string> integers;
  for (const TColumn& column : table.columns) {
    if (column.kind == TKind::kInt && column.name != "id") integers.push_back(qualifier + "." + column.name);
  }
  if (random_.Chance(50) || integers.empty()) return TSql("round(" + f + " / 4, 0)");
  return TSql(f + " * " + random_.Pick(integers));
}

// Keys that meet -0 and 0: DISTINCT, GROUP BY, the set operations, a join
// and IN (sub-query), each on a floating expression that holds both.
TQuery TGenerator::ZeroKeys() {
  std::vector<const TTable*> floating;
  for (const TTable& table : Tables()) {
    for (const TColumn& column : table.columns) {
      if (column.name == "f") floating.push_back(&table);
    }
  }
  const TTable& first = *random_.Pick(floating);
  const TTable& second = *random_.Pick(floating);
  const TSql e1 = ZeroExpression(first, "x");
  const TSql e2 = ZeroExpression(second, "y");
  const std::string from1 = first.name + " x";
  const std::string from2 = second.name + " y";
  TQuery query;
  switch (random_.Int(0, 4)) {
    case 0: query.sql = "select distinct " + e1 + " from " + from1; break;
    case 1:
      query.sql = "select g.e, count(*) from (select " + e1 + " as e from " + from1 + ") g group by g.e";
      break;
    case 2: {
      static const std::vector<std::string> ops = {"union", "intersect", "except"};
      query.sql = "select " + e1 + " as e from " + from1 + " " + random_.Pick(ops) + " select " + e2 + " as e from " +
                  from2;
      break;
    }
    case 3:
      query.sql = "select g.e, y.f from (select " + e1 + " as e from " + from1 + ") g join " + from2 + " on g.e = y.f";
      break;
    default: {
      // The operand is never null (left open by the dialect).
      const TSql in = TSql("y.f in (select " + e1.engine + " from " + from1 + ")",
                           "coalesce(y.f in (select " + e1.lite + " from " + from1 + "), 0)");
      query.sql = "select y.id, y.f from " + from2 + " where y.f is not null and " + in;
    }
  }
  return query;
}

// A date part of a date column: an Integer in the engine, strftime's
// digits made a number in SQLite.
TSql TGenerator::DatePartExpression(const std::string& column) {
  static const std::vector<std::pair<std::string, std::string>> parts = {
      {"year", "%Y"}, {"month", "%m"}, {"day", "%d"}};
  const auto& part = random_.Pick(parts);
  return {part.first + "(" + column + ")", "cast(strftime('" + part.second + "', " + column + ") as integer)"};
}

// Date parts in arithmetic (a product of two years, a part less a larger
// number, a part negated) and in set operations beside integer columns and
// negative constants. The dialect reads a date part followed by an operator
// only in parentheses.
TQuery TGenerator::DateParts() {
  std::vector<const TTable*> dated;
  for (const TTable& table : Tables()) {
    for (const TColumn& column : table.columns) {
      if (column.kind == TKind::kDate) dated.push_back(&table);
    }
  }
  const auto part_item = [&](const std::string& column) -> TSql {
    const TSql first = "(" + DatePartExpression(column) + ")";
    switch (random_.Int(0, 4)) {
      case 0: return first + " * (" + DatePartExpression(column) + ")";
      case 1: return first + " - " + std::to_string(random_.Int(2, 2100));
      case 2: return "-" + first;
      case 3: return first + " - (" + DatePartExpression(column) + ")";
      default: return DatePartExpression(column);
    }
  };
  const TTable& table = *random_.Pick(dated);
  TQuery query;
  if (random_.Chance(40)) {
    std::vector<TSql> items;
    const int count = random_.Int(1, 3);
    for (int i = 0; i < count; ++i) items.push_back(part_item("d") + " as p" + std::to_string(i));
    query.sql = "select " + Join(items, ", ") + " from " + table.name;
    return query;
  }
  // One side a date part, the other a date part, an integer column or a
  // negative constant, in either order.
  TSql parts = "select " + part_item("d") + " as p from " + table.name;
  const TTable& other = random_.Pick(Tables());
  TSql others;
  switch (random_.Int(0, 2)) {
    case 0: {
      const TTable& second = *random_.Pick(dated);
      others = "select " + part_item("d") + " as p from " + second.name;
      break;
    }
    case 1: others = TSql("select a as p from " + (other.name == "t3" ? std::string("t1") : other.name)); break;
    default: others = TSql("select -" + std::to_string(random_.Int(1, 40)) + " as p from " + other.name);
  }
  static const std::vector<std::string> ops = {"union", "union all", "intersect", "except"};
  const std::string op = random_.Pick(ops);
  query.sql = random_.Chance(50) ? parts + " " + op + " " + others : others + " " + op + " " + parts;
  return query;
}

// Integer AVG, exact and truncated: of LargeInt values near the limits,
// alone and per group, and through a FROM sub-query whose column keeps
// the integer type (so its division by an integer truncates).
TQuery TGenerator::Averages() {
  const std::string big = kBigTable;
  TQuery query;
  // Two-valued comparisons: "<>" with a null is true.
  const auto big_where = [&]() -> TSql {
    if (random_.Chance(30)) return TSql("");
    static const std::vector<std::pair<std::string, std::string>> tests = {
        {"v", ">"}, {"v", "<"}, {"v", "<>"}, {"g", "="}, {"id", "<="}};
    const auto& test = random_.Pick(tests);
    const std::string bound = test.first == "v" ? "0" : std::to_string(random_.Int(1, 4));
    return " where " + Compare(TSql(test.first), test.second, TSql(bound));
  };
  switch (random_.Int(0, 3)) {
    case 0:
      query.sql = TSql("select avg(v), count(v) from " + big, "select " + LiteExactAvg("v") + ", count(v) from " + big) +
                  big_where();
      query.ordered = true;  // one row
      return query;
    case 1:
      query.sql = TSql("select g, avg(v) from " + big, "select g, " + LiteExactAvg("v") + " from " + big) +
                  big_where() + " group by g";
      return query;
    case 2: {
      const std::string divisor = std::to_string(random_.Int(2, 7));
      query.sql = TSql("select s.c1, s.c1 / " + divisor + " from (select avg(v) as c1 from " + big,
                       "select s.c1, s.c1 / " + divisor + " from (select " + LiteExactAvg("v") + " as c1 from " + big) +
                  big_where() + ") s";
      query.ordered = true;  // one row
      return query;
    }
    default: break;
  }
  // A small integer column's AVG through a FROM sub-query, grouped or not.
  const TTable& table = random_.Pick(Tables());
  TScope scope;
  TableRef(table, table.name, scope);
  std::vector<TScopeColumn> integers;
  for (const TScopeColumn& column : scope.columns) {
    if (column.kind == TKind::kInt) integers.push_back(column);
  }
  const TScopeColumn averaged = random_.Pick(integers);
  const TSql avg = TSql("avg(" + averaged.name + ")", "(sum(" + averaged.name + ") / count(" + averaged.name + "))");
  const TSql where = random_.Chance(40) ? " where " + Condition(scope, 1) : TSql("");
  const std::string divisor = std::to_string(random_.Int(2, 5));
  if (random_.Chance(50)) {
    query.sql = "select s.c1 / " + divisor + ", s.c1 from (select " + avg + " as c1 from " + table.name + where + ") s";
    query.ordered = true;  // one row
    return query;
  }
  const TScopeColumn key = random_.Pick(integers);
  query.sql = "select s.g, s.c1 / " + divisor + " from (select " + key.name + " as g, " + avg + " as c1 from " +
              table.name + where + " group by " + key.name + ") s";
  return query;
}

TQuery TGenerator::Next() {
  alias_number_ = 0;
  const int shape = random_.Int(0, 14);
  if (shape < 3) return Filter();
  if (shape < 5) return Aggregate();
  if (shape < 7) return Group();
  if (shape < 8) return JoinQuery();
  if (shape < 10) return SetOperation();
  if (shape < 11) return SubQuery();
  if (shape < 12) return ZeroKeys();
  if (shape < 13) return DateParts();
  if (shape < 14) return Averages();
  if (shapes_.top_with_order_by) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      TQuery query = Filter();
      if (!query.ordered || query.sql.engine.find("select distinct") == 0) continue;
      const int count = random_.Int(0, 5);
      query.sql.engine = "select top " + std::to_string(count) + query.sql.engine.substr(6);
      query.sql.lite = query.sql.lite + " limit " + std::to_string(count);
      return query;
    }
  }
  return Filter();
}

// ---- One seed ---------------------------------------------------------------------------------

struct TOptions {
  int first_seed = 1;
  int seeds = 100;
  int queries = 30;
  int chain_queries = 3;  // joins of many small tables per seed
  bool verbose = false;
  int sweep = 0;  // 0: the random queries; 1: the sweep's sample; 2: the whole sweep
  TShapes shapes;
};

// Makes the three tables in both engines; their INSERT statements for a report.
std::string MakeTables(TRandom& random, TLite& lite) {
  std::string script;
  for (const TTable& table : Tables()) {
    std::string engine_create = "create table " + table.name + " (";
    std::string lite_create = engine_create;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const std::string comma = i > 0 ? ", " : "";
      engine_create += comma + table.columns[i].name + " " + EngineType(table.columns[i].kind);
      lite_create += comma + table.columns[i].name + " " + LiteType(table.columns[i].kind);
    }
    EngineExec(engine_create + ")");
    lite.Exec(lite_create + ")");
    script += engine_create + ");\n";
    const int rows = random.Chance(8) ? 0 : random.Int(1, 14);
    for (int row = 0; row < rows; ++row) {
      std::string engine_values;
      std::string lite_values;
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::string comma = i > 0 ? ", " : "";
        const std::optional<TLiteral> value =
            RandomValue(random, table.columns[i].name, table.columns[i].kind, row, rows);
        engine_values += comma + (value ? value->engine : "null");
        lite_values += comma + (value ? value->lite : "null");
      }
      const std::string insert = "insert into " + table.name + " values (";
      EngineExec(insert + engine_values + ")");
      lite.Exec(insert + lite_values + ")");
      script += insert + engine_values + ");\n";
    }
    // Indexes at random, each on one column.
    for (const TColumn& column : table.columns) {
      if (!random.Chance(25)) continue;
      const std::string index = "create index " + table.name + "_" + column.name + " on " + table.name + " (" +
                                column.name + ")";
      EngineExec(index);
      lite.Exec(index);
      script += index + ";\n";
    }
  }
  const std::string big = kBigTable;
  EngineExec("create table " + big + " (id integer, v largeint, g integer)");
  lite.Exec("create table " + big + " (id integer, v integer, g integer)");
  script += "create table " + big + " (id integer, v largeint, g integer);\n";
  const int rows = random.Int(0, 8);
  for (int row = 0; row < rows; ++row) {
    const std::string value = random.Chance(12) ? "null" : random.Pick(kBigValues);
    const std::string insert = "insert into " + big + " values (" + std::to_string(row + 1) + ", " + value + ", " +
                               std::to_string(random.Int(1, 3)) + ")";
    EngineExec(insert);
    lite.Exec(insert);
    script += insert + ";\n";
  }
  return script;
}

void DropTables() {
  for (const TTable& table : Tables()) EngineExec("drop table " + table.name);
  EngineExec(std::string("drop table ") + kBigTable);
}

// Whether the two results agree; the rows sorted unless the order is fixed.
bool SameResult(TResult engine, TResult lite, bool ordered) {
  if (engine.failed || lite.failed) return engine.failed && lite.failed;
  if (engine.rows.size() != lite.rows.size()) return false;
  if (!ordered) {
    const auto by_key = [](const TRow& a, const TRow& b) { return SortKey(a) < SortKey(b); };
    std::sort(engine.rows.begin(), engine.rows.end(), by_key);
    std::sort(lite.rows.begin(), lite.rows.end(), by_key);
  }
  for (std::size_t row = 0; row < engine.rows.size(); ++row) {
    if (engine.rows[row].size() != lite.rows[row].size()) return false;
    for (std::size_t column = 0; column < engine.rows[row].size(); ++column) {
      if (!SameValue(engine.rows[row][column], lite.rows[row][column])) return false;
    }
  }
  return true;
}

void PrintResult(const char* who, const TResult& result) {
  if (result.failed) {
    std::printf("  %s: error: %s\n", who, result.error.c_str());
    return;
  }
  std::printf("  %s: %zu rows\n", who, result.rows.size());
  for (std::size_t row = 0; row < result.rows.size() && row < 40; ++row) {
    std::printf("    %s\n", RowText(result.rows[row]).c_str());
  }
}

// Runs one seed; the number of mismatches.
int RunSeed(int seed, const TOptions& options) {
  TRandom random(static_cast<std::uint64_t>(seed) * 7919u + 17u);
  TLite lite;
  const std::string script = MakeTables(random, lite);
  TGenerator generator(random, options.shapes);
  int mismatches = 0;
  for (int number = 0; number < options.queries; ++number) {
    const TQuery query = generator.Next();
    const TResult engine = EngineQuery(query.sql.engine);
    const TResult sqlite = lite.Query(query.sql.lite);
    if (options.verbose) std::printf("seed %d #%d: %s\n", seed, number, query.sql.engine.c_str());
    if (SameResult(engine, sqlite, query.ordered)) continue;
    ++mismatches;
    std::printf("MISMATCH seed %d query %d%s\n  engine SQL: %s\n  SQLite SQL: %s\n", seed, number,
                query.ordered ? " (ordered)" : "", query.sql.engine.c_str(), query.sql.lite.c_str());
    PrintResult("engine", engine);
    PrintResult("SQLite", sqlite);
    std::printf("  tables:\n%s\n", script.c_str());
  }
  DropTables();
  return mismatches;
}

// ---- Wide keys and many equal keys --------------------------------------------------------------

// Per seed, a table tw (id integer, w varchar(W), k integer) with an index
// on w (or on w and k) whose key width lies at an edge of what an index
// page holds (three, four, five, six or eight keys a page, a byte either
// side) or past the widest key a new index takes, where CREATE INDEX must
// refuse it with the limit in its message. Its rows repeat a few values
// (null, short words, words filled to the declared width) so that runs of
// equal keys span many pages; rows are deleted, updated and added at
// random, and after each change the whole table and queries that read
// through the index are compared.
int RunWideKeys(int seed, const TOptions& options) {
  TRandom random(static_cast<std::uint64_t>(seed) * 104723u + 31u);
  TLite lite;
  constexpr int kPage = 4096 - 18;  // bytes for entries
  constexpr int kWidest = kPage / 3 - 6;
  std::vector<int> widths;
  for (const int per_page : {3, 4, 5, 6, 8}) {
    for (const int delta : {-1, 0, 1}) widths.push_back(kPage / per_page - 6 - 2 + delta);
  }
  for (const int wide : {kWidest - 1, 1400, 2031, 2032, 2040}) widths.push_back(wide);
  const int width = random.Pick(widths);
  const bool two_columns = random.Chance(30);
  const int key_size = width + 2 + (two_columns ? 5 : 0);
  const std::string w = std::to_string(width);
  std::string script = "create table tw (id integer, w varchar(" + w + "), k integer);\n";
  EngineExec("create table tw (id integer, w varchar(" + w + "), k integer)");
  lite.Exec("create table tw (id integer, w text collate engine, k integer)");
  const std::vector<std::string> words = {"apple", "Banana", "cherry"};
  int next_id = 1;
  const auto value = [&]() -> std::string {
    if (random.Chance(20)) return "null";
    std::string text = random.Pick(words);
    if (random.Chance(30)) text += std::string(static_cast<std::size_t>(width) - text.size(), 'x');
    return "'" + text + "'";
  };
  const auto add_rows = [&](int count) {
    for (int row = 0; row < count; ++row) {
      const std::string insert = "insert into tw values (" + std::to_string(next_id++) + ", " + value() + ", " +
                                 std::to_string(random.Int(1, 4)) + ")";
      EngineExec(insert);
      lite.Exec(insert);
      script += insert + ";\n";
    }
  };
  int mismatches = 0;
  const auto report = [&](const std::string& what, const TResult& engine, const TResult& sqlite) {
    ++mismatches;
    std::printf("MISMATCH seed %d wide keys (varchar(%d), key %d bytes): %s\n", seed, width, key_size,
                what.c_str());
    PrintResult("engine", engine);
    PrintResult("SQLite", sqlite);
    if (options.verbose) std::printf("  script:\n%s\n", script.c_str());
  };
  const std::string index = std::string("create index tw_w on tw (w") + (two_columns ? ", k" : "") + ")";
  const bool index_first = random.Chance(50);
  const auto make_index = [&] {
    script += index + ";\n";
    std::string error;
    try {
      EngineExec(index);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    lite.Exec(index);
    const bool fits = key_size <= kWidest;
    const std::string limit = "exceeds the limit of " + std::to_string(kWidest) + " bytes";
    if (fits ? !error.empty() : error.find(limit) == std::string::npos) {
      TResult engine;
      engine.failed = !error.empty();
      engine.error = error.empty() ? "CREATE INDEX succeeded" : error;
      report(fits ? "the index was refused" : "the index was not refused with its limit", engine, TResult());
    }
  };
  if (index_first) make_index();
  add_rows(random.Int(20, 200));
  if (!index_first) make_index();
  const auto compare = [&](const std::string& query, bool ordered) {
    const TResult engine = EngineQuery(query);
    const TResult sqlite = lite.Query(query);
    if (!SameResult(engine, sqlite, ordered)) report(query, engine, sqlite);
  };
  const int steps = std::max(1, options.queries / 6);
  for (int step = 0; step < steps; ++step) {
    std::string change;
    switch (random.Int(0, 4)) {
      case 0: change = "delete from tw where k = " + std::to_string(random.Int(1, 4)); break;
      case 1:
        change = "delete from tw where id > " + std::to_string(random.Int(0, next_id)) + " and w = '" +
                 random.Pick(words) + "'";
        break;
      case 2:
        change = "update tw set w = " + value() + " where id % " + std::to_string(random.Int(2, 5)) + " = " +
                 std::to_string(random.Int(0, 1));
        break;
      case 3: change = "update tw set k = k + 1 where w is null"; break;
      default: add_rows(random.Int(5, 60)); break;
    }
    if (!change.empty()) {
      EngineExec(change);
      lite.Exec(change);
      script += change + ";\n";
    }
    compare("select id, w, k from tw", false);
    const std::string word = random.Pick(words);
    compare("select id from tw where w = '" + word + "'", false);
    compare("select id, k from tw where w >= '" + word + "' and w < '" + word + "y'", false);
    compare("select count(*) from tw where w is null", false);
    compare("select w, id from tw order by w, id", true);
    compare("select distinct w from tw", false);
  }
  if (random.Chance(50) && key_size <= kWidest) EngineExec("drop index tw.tw_w");
  EngineExec("drop table tw");
  return mismatches;
}

// ---- Joins of many small tables ---------------------------------------------------------------

// Two sets of 24 tables of ten rows, made once: m1 .. m24 whose columns all
// have the names a, b, c, x (named qualified, m7.a, the joins renaming the
// namesakes on the way) and u1 .. u24 whose columns carry their table's
// number (a7, b7, c7, x7: named unqualified, as SQLite's select5 suite
// writes them). a is 1..10; b is mostly a permutation of 1..10, now and
// then with a repeat or a null, so that a key meets two partners or none;
// c is 0..3 and x a text naming the row; only b is ever null.
constexpr int kChainTables = 24;
constexpr int kChainRows = 10;

std::string ChainColumn(bool unique_names, char kind, int table) {
  const std::string column(1, kind);
  return unique_names ? column + std::to_string(table) : "m" + std::to_string(table) + "." + column;
}

std::string ChainTable(bool unique_names, int table) { return (unique_names ? "u" : "m") + std::to_string(table); }

void MakeChainTables(TRandom& random, TLite& lite) {
  for (const bool unique_names : {false, true}) {
    for (int table = 1; table <= kChainTables; ++table) {
      const std::string name = ChainTable(unique_names, table);
      const std::string suffix = unique_names ? std::to_string(table) : "";
      const std::string columns = "a" + suffix + " integer, b" + suffix + " integer, c" + suffix + " integer, x" + suffix;
      EngineExec("create table " + name + " (" + columns + " varchar(20))");
      lite.Exec("create table " + name + " (" + columns + " text collate engine)");
      std::vector<std::string> b;
      for (int row = 1; row <= kChainRows; ++row) b.push_back(std::to_string(row));
      for (int row = kChainRows - 1; row > 0; --row) std::swap(b[row], b[random.Int(0, row)]);
      if (random.Chance(40)) b[random.Int(0, kChainRows - 1)] = b[random.Int(0, kChainRows - 1)];
      if (random.Chance(30)) b[random.Int(0, kChainRows - 1)] = "null";
      for (int row = 1; row <= kChainRows; ++row) {
        const std::string values = std::to_string(row) + ", " + b[row - 1] + ", " + std::to_string(random.Int(0, 3)) +
                                   ", 'row " + std::to_string(row) + " of " + name + "'";
        EngineExec("insert into " + name + " values (" + values + ")");
        lite.Exec("insert into " + name + " values (" + values + ")");
      }
    }
  }
}

void DropChainTables() {
  for (const bool unique_names : {false, true}) {
    for (int table = 1; table <= kChainTables; ++table) EngineExec("drop table " + ChainTable(unique_names, table));
  }
}

// N of the tables joined in a chain by equalities of a and b (either way
// round, either side first), FROM naming them in another order; maybe a
// further equality closing a cycle, a constant filter, a condition across
// two tables; a few columns or all of them, maybe ordered.
TQuery ChainQuery(TRandom& random) {
  static const std::vector<int> kSizes = {2, 4, 8, 16, 20, 24};
  const int count = random.Pick(kSizes);
  const bool unique_names = random.Chance(50);
  std::vector<int> tables;
  for (int table = 1; table <= kChainTables; ++table) tables.push_back(table);
  std::shuffle(tables.begin(), tables.end(), std::mt19937(static_cast<unsigned>(random.Int(0, 1 << 30))));
  tables.resize(static_cast<std::size_t>(count));
  const auto column = [&](char kind, int table) { return ChainColumn(unique_names, kind, table); };
  std::vector<std::string> conditions;
  for (int link = 1; link < count; ++link) {
    const int one = tables[static_cast<std::size_t>(link - 1)];
    const int two = tables[static_cast<std::size_t>(link)];
    const bool b_first = random.Chance(50);
    const std::string key_one = column(b_first ? 'b' : 'a', one);
    const std::string key_two = column(b_first ? 'a' : 'b', two);
    conditions.push_back(random.Chance(50) ? key_one + " = " + key_two : key_two + " = " + key_one);
  }
  if (count > 2 && random.Chance(20)) {
    conditions.push_back(column('c', tables.front()) + " = " + column('c', tables.back()));
  }
  if (random.Chance(70)) {
    const int table = random.Pick(tables);
    conditions.push_back(random.Chance(70) ? column('a', table) + " = " + std::to_string(random.Int(1, 10))
                                           : column('c', table) + " < " + std::to_string(random.Int(1, 3)));
  }
  if (count > 2 && random.Chance(30)) {
    conditions.push_back(column('c', random.Pick(tables)) + " <> " + column('c', random.Pick(tables)));
  }
  std::shuffle(conditions.begin(), conditions.end(), std::mt19937(static_cast<unsigned>(random.Int(0, 1 << 30))));
  std::vector<int> from = tables;
  std::shuffle(from.begin(), from.end(), std::mt19937(static_cast<unsigned>(random.Int(0, 1 << 30))));
  TQuery query;
  std::string items;
  std::size_t item_count = 0;
  if (count <= 8 && random.Chance(15)) {
    items = "*";
  } else {
    const int wanted = random.Int(1, 4);
    for (int i = 0; i < wanted; ++i) {
      items += (i > 0 ? ", " : "") + column(random.Chance(70) ? 'x' : 'c', random.Pick(tables));
      ++item_count;
    }
  }
  std::string sql = "select " + items + " from ";
  for (std::size_t i = 0; i < from.size(); ++i) sql += (i > 0 ? ", " : "") + ChainTable(unique_names, from[i]);
  sql += " where ";
  for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i > 0 ? " and " : "") + conditions[i];
  if (item_count > 0 && random.Chance(30)) {
    sql += " order by ";
    for (std::size_t i = 1; i <= item_count; ++i) sql += (i > 1 ? ", " : "") + std::to_string(i);
    query.ordered = true;
  }
  query.sql = TSql(sql);
  return query;
}

// Runs the chain joins of every seed over one set of tables; the number of
// mismatches.
int RunChainJoins(const TOptions& options) {
  if (options.chain_queries <= 0) return 0;
  TRandom tables_random(static_cast<std::uint64_t>(options.first_seed) * 104729u + 5u);
  TLite lite;
  MakeChainTables(tables_random, lite);
  int mismatches = 0;
  for (int seed = options.first_seed; seed < options.first_seed + options.seeds; ++seed) {
    TRandom random(static_cast<std::uint64_t>(seed) * 6151u + 3u);
    for (int number = 0; number < options.chain_queries; ++number) {
      const TQuery query = ChainQuery(random);
      const TResult engine = EngineQuery(query.sql.engine);
      const TResult sqlite = lite.Query(query.sql.lite);
      if (options.verbose) std::printf("chain seed %d #%d: %s\n", seed, number, query.sql.engine.c_str());
      if (!engine.failed && !sqlite.failed && SameResult(engine, sqlite, query.ordered)) continue;
      ++mismatches;
      std::printf("MISMATCH (chain join) seed %d query %d%s\n  SQL: %s\n", seed, number,
                  query.ordered ? " (ordered)" : "", query.sql.engine.c_str());
      PrintResult("engine", engine);
      PrintResult("SQLite", sqlite);
    }
  }
  DropChainTables();
  return mismatches;
}

// ---- The sweep ----------------------------------------------------------------------------------

// Every pair of the dialect's column types, every operator and built-in
// function of values, and every place a value can stand: a case is one
// expression over a table p (id, a, b) holding every pair of the two
// types' values (NULL, -0, each type's limits and the calendar's ends among
// them). The expression's values in the select list are the reference;
// SQLite says whether they are right where it can (numbers with numbers,
// texts with texts), and every other place must give the same values as
// the select list: stored by INTO (table r) and read back, tested in WHERE
// against that stored value, as keys of GROUP BY, DISTINCT, ORDER BY and a
// join, in IN, EXISTS and scalar sub-queries, through each set operation,
// by UPDATE SET and by INSERT ... SELECT. Conditions (the comparisons) are
// checked in WHERE against SQLite's two-valued answer, and against their
// own NOT. A mismatch is counted under its class: the place, the operator
// and the two types' families.

enum class TFamily { kInt, kFloat, kCurrency, kBool, kText, kDate, kTime, kTimeStamp };

const char* FamilyName(TFamily family) {
  switch (family) {
    case TFamily::kInt: return "int";
    case TFamily::kFloat: return "float";
    case TFamily::kCurrency: return "currency";
    case TFamily::kBool: return "bool";
    case TFamily::kText: return "text";
    case TFamily::kDate: return "date";
    case TFamily::kTime: return "time";
    case TFamily::kTimeStamp: return "timestamp";
  }
  return "";
}

bool IsNumberFamily(TFamily family) {
  return family == TFamily::kInt || family == TFamily::kFloat || family == TFamily::kCurrency;
}

struct TSweepType {
  std::string name;  // as the engine's DDL writes it
  std::string lite;  // SQLite's column type; empty where SQLite cannot say
  TFamily family;
  std::vector<TLiteral> values;  // beside NULL
};

TLiteral Same(const std::string& text) { return {text, text}; }
TLiteral EngineOnly(const std::string& text) { return {text, "null"}; }

// BCD has no column type in the dialect (its decimals are CURRENCY's).
const std::vector<TSweepType>& SweepTypes() {
  static const std::vector<TSweepType> types = {
      {"shortint", "integer", TFamily::kInt, {Same("-128"), Same("127"), Same("0"), Same("3")}},
      {"byte", "integer", TFamily::kInt, {Same("0"), Same("255"), Same("2")}},
      {"smallint", "integer", TFamily::kInt, {Same("-32768"), Same("32767"), Same("-1")}},
      {"word", "integer", TFamily::kInt, {Same("0"), Same("65535"), Same("5")}},
      {"integer", "integer", TFamily::kInt, {Same("-2147483648"), Same("2147483647"), Same("0"), Same("-7")}},
      {"cardinal", "integer", TFamily::kInt, {Same("0"), Same("4294967295"), Same("3")}},
      {"largeint", "integer", TFamily::kInt,
       {Same("-9223372036854775807"), Same("9223372036854775807"), Same("0"), Same("2")}},
      {"float", "real", TFamily::kFloat, {Same("-0.0"), Same("1.5"), Same("-2.5"), Same("123456789.25")}},
      {"single", "real", TFamily::kFloat, {Same("-0.0"), Same("0.5"), Same("16777216.0"), Same("-3.25")}},
      {"extended", "real", TFamily::kFloat, {Same("-0.0"), Same("2.5"), Same("-1.25")}},
      {"currency", "real", TFamily::kCurrency,
       {Same("-0.0"), Same("1.25"), Same("922337203685477.5807"), Same("-922337203685477.5807"), Same("-3.5")}},
      {"boolean", "", TFamily::kBool, {EngineOnly("true"), EngineOnly("false")}},
      {"varchar(12)", "text collate engine", TFamily::kText, {Same("'abc'"), Same("'ABC'"), Same("' x '"), Same("'12'")}},
      {"char(6)", "text collate engine", TFamily::kText, {Same("'abc'"), Same("'Zz'"), Same("'7'")}},
      {"date", "", TFamily::kDate, {EngineOnly("'01.01.0001'"), EngineOnly("'31.12.9999'"), EngineOnly("'29.02.2024'")}},
      {"time", "", TFamily::kTime, {EngineOnly("'00:00:00'"), EngineOnly("'23:59:59'"), EngineOnly("'12:30:15'")}},
      {"timestamp", "", TFamily::kTimeStamp,
       {EngineOnly("'01.01.0001 00:00:00'"), EngineOnly("'31.12.9999 23:59:59'"),
        EngineOnly("'29.02.2024 12:00:00'")}},
  };
  return types;
}

// An operator or function: {a} and {b} stand for the operands, {B} for the
// second type's name (CAST). `lite` is SQLite's form, empty where SQLite
// cannot say; it is asked only for the families `LiteSays` allows.
struct TSweepOp {
  std::string name;
  bool unary;      // of a alone, once per type
  bool condition;  // a search condition, not a value
  std::string engine;
  std::string lite;
};

const std::vector<TSweepOp>& SweepOps() {
  static const std::vector<TSweepOp> ops = {
      {"+", false, false, "{a} + {b}", "{a} + {b}"},
      {"-", false, false, "{a} - {b}", "{a} - {b}"},
      {"*", false, false, "{a} * {b}", "{a} * {b}"},
      {"/", false, false, "{a} / {b}", "{a} / {b}"},
      {"%", false, false, "{a} % {b}", "{a} % {b}"},
      {"||", false, false, "{a} || {b}", "{a} || {b}"},
      {"MOD", false, false, "MOD({a}, {b})", "{a} % {b}"},
      {"POWER", false, false, "POWER({a}, {b})", "pow({a}, {b})"},
      {"ROUND(x,n)", false, false, "ROUND({a}, {b})", ""},
      {"TRUNCATE(x,n)", false, false, "TRUNCATE({a}, {b})", ""},
      {"ISNULL", false, false, "ISNULL({a}, {b})", "ifnull({a}, {b})"},
      {"CAST", false, false, "CAST({a} AS {B})", ""},
      {"=", false, true, "{a} = {b}", "coalesce({a} = {b}, 0)"},
      {"<>", false, true, "{a} <> {b}", "coalesce({a} <> {b}, 1)"},
      {"<", false, true, "{a} < {b}", "coalesce({a} < {b}, 0)"},
      {"<=", false, true, "{a} <= {b}", "coalesce({a} <= {b}, 0)"},
      {">", false, true, "{a} > {b}", "coalesce({a} > {b}, 0)"},
      {">=", false, true, "{a} >= {b}", "coalesce({a} >= {b}, 0)"},
      {"neg", true, false, "-{a}", "-{a}"},
      {"ABS", true, false, "ABS({a})", "abs({a})"},
      {"CEILING", true, false, "CEILING({a})", "ceiling({a})"},
      {"FLOOR", true, false, "FLOOR({a})", "floor({a})"},
      {"SIGN", true, false, "SIGN({a})", "sign({a})"},
      {"ROUND", true, false, "ROUND({a})", ""},
      {"TRUNCATE", true, false, "TRUNCATE({a})", "trunc({a})"},
      {"UPPER", true, false, "UPPER({a})", "upper({a})"},
      {"LOWER", true, false, "LOWER({a})", "lower({a})"},
      {"TRIM", true, false, "TRIM({a})", "nullif(trim({a}), '')"},
      {"LTRIM", true, false, "LTRIM({a})", "nullif(ltrim({a}), '')"},
      {"RTRIM", true, false, "RTRIM({a})", "nullif(rtrim({a}), '')"},
      {"SUBSTRING", true, false, "SUBSTRING({a} FROM 2 FOR 2)", "nullif(substr({a}, 2, 2), '')"},
      {"LENGTH", true, false, "LENGTH({a})", "length({a})"},
      {"YEAR", true, false, "YEAR({a})", ""},
      {"MONTH", true, false, "MONTH({a})", ""},
      {"DAY", true, false, "DAY({a})", ""},
      {"HOUR", true, false, "HOUR({a})", ""},
      {"MINUTE", true, false, "MINUTE({a})", ""},
      {"SECOND", true, false, "SECOND({a})", ""},
      {"EXTRACT", true, false, "EXTRACT(YEAR FROM {a})", ""},
      {"TOSTRING", true, false, "TOSTRING({a})", ""},
      {"IS NULL", true, true, "{a} IS NULL", "{a} IS NULL"},
  };
  return ops;
}

// Whether SQLite's answer is the dialect's for these families: numbers
// with numbers, texts with texts (comparisons too); concatenation of texts.
bool LiteSays(const TSweepOp& op, const TSweepType& a, const TSweepType& b) {
  if (op.lite.empty() || a.lite.empty() || (!op.unary && b.lite.empty())) return false;
  const bool numbers = IsNumberFamily(a.family) && (op.unary || IsNumberFamily(b.family));
  const bool texts = a.family == TFamily::kText && (op.unary || b.family == TFamily::kText);
  if (op.name == "||" || op.name == "UPPER" || op.name == "LOWER" || op.name == "TRIM" || op.name == "LTRIM" ||
      op.name == "RTRIM" || op.name == "SUBSTRING" || op.name == "LENGTH") {
    return texts;
  }
  if (op.condition || op.name == "ISNULL") return numbers || texts;
  return numbers;
}

std::string Fill(std::string text, const std::string& a, const std::string& b, const std::string& type_b) {
  for (const auto& [mark, with] : {std::pair<std::string, std::string>{"{a}", a}, {"{b}", b}, {"{B}", type_b}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
      text.replace(at, mark.size(), with);
    }
  }
  return text;
}

// A value as the sweep compares it: times and time stamps to the
// millisecond, the rest as the random queries read them.
TValue SweepFieldValue(const TField& field) {
  if (field.IsNull()) return {};
  switch (field.DataType()) {
    case TFieldType::ftTime: return FormatDateTime("hh:nn:ss.zzz", field.AsDateTime());
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", field.AsDateTime());
    case TFieldType::ftBoolean: return IntegerNumber(field.AsBoolean() ? 1 : 0);
    default: return FieldValue(field);
  }
}

TResult SweepQuery(const std::string& text) { return RunEngineQuery(text, SweepFieldValue); }

// An engine statement that changes data; its error, or empty.
std::string SweepExec(const std::string& text) {
  try {
    EngineExec(text);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// A known class, being mended elsewhere: kept out of the sample that CI
// runs (the whole sweep still finds it and prints it under its class).
struct TKnownClass {
  const char* what;
  bool (*matches)(const std::string& place, const TSweepOp& op, const TSweepType& a, const TSweepType& b);
};

bool AnyNumber(const TSweepType& a, const TSweepType& b) {
  return IsNumberFamily(a.family) || IsNumberFamily(b.family);
}

// An engine error that carries its code ("error 00000" is no code).
bool CodedError(const std::string& error) {
  const std::size_t at = error.rfind("Native error: ");
  if (at == std::string::npos) return false;
  const std::string code = error.substr(at + 14);
  return !code.empty() && code.find_first_not_of('0') != std::string::npos &&
         std::isdigit(static_cast<unsigned char>(code[0])) != 0;
}

// The range of an integer column type of the sweep, by its name.
struct TSweepRange {
  double low;
  double high;
};

std::optional<TSweepRange> IntegerRange(const std::string& name) {
  if (name == "shortint") return TSweepRange{-128, 127};
  if (name == "byte") return TSweepRange{0, 255};
  if (name == "smallint") return TSweepRange{-32768, 32767};
  if (name == "word") return TSweepRange{0, 65535};
  if (name == "integer") return TSweepRange{-2147483648.0, 2147483647.0};
  if (name == "cardinal") return TSweepRange{0, 4294967295.0};
  if (name == "largeint") return TSweepRange{-9223372036854775807.0, 9223372036854775807.0};
  return std::nullopt;
}

// The dialect's common type of two integer types (its table is not
// symmetric: SHORTINT beside WORD is WORD, WORD beside SHORTINT INTEGER),
// and the type an integer's negation has (an unsigned one's is signed and
// wider).
std::string CommonIntegerType(const std::string& first, const std::string& second) {
  static const std::vector<std::string> names = {"shortint", "smallint", "integer", "largeint",
                                                 "byte",     "word",     "cardinal"};
  static const int table[7][7] = {
      {0, 1, 2, 3, 1, 5, 6}, {1, 1, 2, 3, 1, 5, 6}, {2, 2, 2, 3, 2, 2, 3}, {3, 3, 3, 3, 3, 3, 3},
      {1, 1, 2, 3, 4, 5, 6}, {2, 2, 2, 3, 5, 5, 6}, {3, 3, 3, 3, 6, 6, 6},
  };
  const auto index = [&](const std::string& name) {
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  return names[table[index(first)][index(second)]];
}

std::string NegatedIntegerType(const std::string& name) {
  if (name == "byte") return "smallint";
  if (name == "word") return "integer";
  if (name == "cardinal") return "largeint";
  return name;
}

// The integer type the dialect computes an operator of integers in: + - *
// / in the common type (a narrow one too: SHORTINT 127 + 3 of two
// SHORTINTs leaves it), - in that of the minuend and the negated
// subtrahend, unary - and ABS in the operand's own. Empty for another
// operator or type.
std::string ComputingIntegerType(const TSweepOp& op, const TSweepType& a, const TSweepType& b) {
  if (a.family != TFamily::kInt || (!op.unary && b.family != TFamily::kInt)) return {};
  if (op.name == "+" || op.name == "*" || op.name == "/") return CommonIntegerType(a.name, b.name);
  if (op.name == "-") return CommonIntegerType(a.name, NegatedIntegerType(b.name));
  if (op.name == "neg") return NegatedIntegerType(a.name);
  if (op.name == "ABS") return a.name;
  return {};
}

// Whether a column of type a holds every value of type b that the sweep
// stores, so that converting b's values to a (a set operation's second
// member, ISNULL's replacement) must not be refused.
bool Holds(const TSweepType& a, const TSweepType& b) {
  if (a.name == b.name || a.family == TFamily::kText) return true;
  if (a.family == TFamily::kInt && b.family == TFamily::kInt) {
    const TSweepRange x = *IntegerRange(a.name);
    const TSweepRange y = *IntegerRange(b.name);
    return x.low <= y.low && y.high <= x.high;
  }
  if (a.family == TFamily::kFloat) return IsNumberFamily(b.family);
  if (a.family == TFamily::kCurrency) return b.family == TFamily::kInt && b.name != "largeint";
  const auto day = [](const TSweepType& type) {
    return type.family == TFamily::kDate || type.family == TFamily::kTimeStamp;
  };
  return day(a) && day(b);
}

// SQLite's form of b's value converted to a's number type, as the dialect
// converts it (a floating value into an integer is truncated toward zero).
std::string LiteConverted(const std::string& b, const TSweepType& a) {
  return "cast(" + b + (a.family == TFamily::kInt ? " as integer)" : " as real)");
}

// None at present: every class the whole sweep found is mended, and the
// sample keeps each from coming back.
const std::vector<TKnownClass>& KnownClasses() {
  static const std::vector<TKnownClass> known;
  return known;
}

const TKnownClass* KnownClassOf(const std::string& place, const TSweepOp& op, const TSweepType& a,
                                const TSweepType& b) {
  for (const TKnownClass& known : KnownClasses()) {
    if (known.matches(place, op, a, b)) return &known;
  }
  return nullptr;
}

struct TSweepFigures {
  int cases = 0;
  int statements = 0;
  int refused = 0;           // cases whose select list the engine refuses (no place to compare)
  int lite_compared = 0;     // cases SQLite could say
  int known = 0;             // mismatches of a known class
  std::map<std::string, std::pair<int, std::string>> classes;  // class -> count, first example
  std::map<std::string, int> refusals;                         // op (families) -> cases refused
};

class TSweep {
 public:
  TSweep(bool whole, bool verbose) : whole_(whole), verbose_(verbose) {}
  void Run();
  const TSweepFigures& Figures() const { return figures_; }

 private:
  void MakeTable(const TSweepType& a, const TSweepType& b);
  void RunValueCase(const TSweepOp& op, const TSweepType& a, const TSweepType& b);
  void RunConditionCase(const TSweepOp& op, const TSweepType& a, const TSweepType& b);
  // The two columns of a pair as the members of each set operation.
  void RunColumnPairCase(const TSweepType& a, const TSweepType& b);
  // Compares one place's rows with the expected ones (multisets unless
  // `ordered`), noting a mismatch under its class.
  void Check(const std::string& place, const std::string& statement, const TResult& got,
             const std::vector<TRow>& expected, bool ordered);
  void Note(const std::string& place, const std::string& statement, const std::string& detail);
  TResult Engine(const std::string& text) {
    ++figures_.statements;
    return SweepQuery(text);
  }

  const bool whole_;
  const bool verbose_;
  TLite lite_;
  bool lite_table_ = false;  // p exists in SQLite for the current pair
  std::vector<int> ids_;     // of p's rows
  // The current case.
  const TSweepOp* op_ = nullptr;
  const TSweepType* a_ = nullptr;
  const TSweepType* b_ = nullptr;
  TSweepFigures figures_;
};

void TSweep::MakeTable(const TSweepType& a, const TSweepType& b) {
  SweepExec("drop table p");
  lite_.Exec("drop table if exists p");
  EngineExec("create table p (id integer, a " + a.name + ", b " + b.name + ")");
  lite_table_ = !a.lite.empty() && !b.lite.empty();
  if (lite_table_) lite_.Exec("create table p (id integer, a " + a.lite + ", b " + b.lite + ")");
  std::vector<std::optional<TLiteral>> left = {std::nullopt};
  for (const TLiteral& value : a.values) left.emplace_back(value);
  std::vector<std::optional<TLiteral>> right = {std::nullopt};
  for (const TLiteral& value : b.values) right.emplace_back(value);
  ids_.clear();
  int id = 0;
  for (const auto& x : left) {
    for (const auto& y : right) {
      ++id;
      const std::string engine = std::to_string(id) + ", " + (x ? x->engine : "null") + ", " + (y ? y->engine : "null");
      const std::string lite = std::to_string(id) + ", " + (x ? x->lite : "null") + ", " + (y ? y->lite : "null");
      EngineExec("insert into p values (" + engine + ")");
      if (lite_table_) lite_.Exec("insert into p values (" + lite + ")");
      ids_.push_back(id);
    }
  }
}

void TSweep::Note(const std::string& place, const std::string& statement, const std::string& detail) {
  if (!whole_ && KnownClassOf(place, *op_, *a_, *b_) != nullptr) {
    ++figures_.known;
    return;
  }
  const std::string key = place + " | " + op_->name + " | " + FamilyName(a_->family) +
                          (op_->unary ? "" : std::string(", ") + FamilyName(b_->family));
  auto& entry = figures_.classes[key];
  if (entry.first++ == 0) {
    entry.second = "(" + a_->name + (op_->unary ? "" : ", " + b_->name) + ") " + statement + "\n      " + detail;
  }
  if (verbose_) std::printf("MISMATCH %s: %s\n  %s\n", key.c_str(), statement.c_str(), detail.c_str());
}

std::string ResultText(const TResult& result) {
  if (result.failed) return "error: " + result.error;
  std::string text;
  for (std::size_t row = 0; row < result.rows.size() && row < 12; ++row) text += RowText(result.rows[row]) + " ";
  if (result.rows.size() > 12) text += "... (" + std::to_string(result.rows.size()) + " rows)";
  return text;
}

void TSweep::Check(const std::string& place, const std::string& statement, const TResult& got,
                   const std::vector<TRow>& expected, bool ordered) {
  TResult want;
  want.rows = expected;
  if (!got.failed && SameResult(got, want, ordered)) return;
  Note(place, statement, "got " + ResultText(got) + "; expected " + ResultText(want));
}

// The rows of `rows` once each, -0 and 0 as one and nulls alike, as keys
// of DISTINCT, GROUP BY and UNION are.
std::vector<TRow> DistinctRows(const std::vector<TRow>& rows) {
  std::vector<TRow> distinct;
  std::vector<std::string> seen;
  for (const TRow& row : rows) {
    const std::string key = SortKey(row);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    distinct.push_back(row);
  }
  return distinct;
}

// Whether two values stand in the order ORDER BY gives (nulls first).
bool InOrder(const TValue& first, const TValue& second) {
  if (std::holds_alternative<std::monostate>(first)) return true;
  if (std::holds_alternative<std::monostate>(second)) return false;
  if (first.index() != second.index()) return true;
  if (const auto* x = std::get_if<TNumber>(&first)) {
    const TNumber& y = std::get<TNumber>(second);
    if (x->integer && y.integer) return x->exact <= y.exact;
    return x->value <= y.value;
  }
  return CompareAnsiText(std::get<std::string>(first), std::get<std::string>(second), false) <= 0;
}

void TSweep::RunValueCase(const TSweepOp& op, const TSweepType& a, const TSweepType& b) {
  const std::string e = Fill(op.engine, "a", "b", b.name);
  const std::string base = "select id, " + e + " as v from p";
  const TResult values = Engine(base);
  if (LiteSays(op, a, b) && lite_table_) {
    ++figures_.lite_compared;
    // ISNULL's replacement takes the first argument's type.
    const bool replaced = op.name == "ISNULL" && IsNumberFamily(a.family);
    const std::string lite_b = replaced ? LiteConverted("b", a) : "b";
    TResult lite = lite_.Query("select id, " + Fill(op.lite, "a", lite_b, b.lite) + " from p");
    const auto single_or_integer = [](const TSweepType& type) {
      return type.name == "single" || type.family == TFamily::kInt;
    };
    if (((a.name == "single" || b.name == "single") && single_or_integer(a) && (op.unary || single_or_integer(b))) ||
        (replaced && a.name == "single")) {
      // The dialect computes with a SINGLE in its own precision, beside an
      // integer; beside a wider floating type or a currency, in that type.
      for (TRow& row : lite.rows) {
        if (auto* number = std::get_if<TNumber>(&row[1]); number != nullptr && !number->integer) {
          number->value = static_cast<double>(static_cast<float>(number->value));
        }
      }
    }
    if (values.failed && !lite.failed) {
      // The dialect refuses what leaves a type's range (64-bit results, an
      // INTEGER beyond 32 bits) and a division by zero; SQLite goes on in
      // floating point or gives NULL. A refusal of values that fit 32 bits
      // is none of these.
      // Nor is a narrow integer's result outside its type (the range error
      // the dialect gives where SQLite widens), nor a replacement of ISNULL
      // the first argument's type cannot hold; each with its code.
      const std::string computing = ComputingIntegerType(op, a, b);
      const std::optional<TSweepRange> range = IntegerRange(computing);
      const bool decided =
          op.name == "/" || op.name == "%" || op.name == "MOD" ||
          (replaced && !Holds(a, b) && CodedError(values.error)) ||
          std::any_of(lite.rows.begin(), lite.rows.end(), [&](const TRow& row) {
            const auto* number = std::get_if<TNumber>(&row[1]);
            if (number == nullptr) return false;
            const bool outside = range && CodedError(values.error) &&
                                 (number->value < range->low || number->value > range->high);
            return outside || std::fabs(number->value) > 2147483647.0;
          });
      if (decided) {
        ++figures_.refusals[op.name + " (" + a.name + ", " + b.name + ")"];
      } else {
        Note("select list vs SQLite", base, "engine refused: " + values.error + "; SQLite " + ResultText(lite));
      }
    } else if (!values.failed) {
      Check("select list vs SQLite", base, values, lite.rows, false);
    }
  }
  if (values.failed) {
    ++figures_.refused;
    return;
  }
  // Keys are told apart here through doubles: values an EXTENDED holds
  // apart beyond a double's 53 bits (and times apart below a millisecond)
  // cannot be, and their key places are left out.
  bool keys_comparable = true;
  std::vector<TRow> expected;          // (id, v)
  std::vector<TRow> only_values;       // (v)
  std::vector<TRow> non_null_ids;      // (id) of a non-null v
  for (const TRow& row : values.rows) {
    expected.push_back(row);
    only_values.push_back({row[1]});
    if (!std::holds_alternative<std::monostate>(row[1])) non_null_ids.push_back({row[0]});
    if (const auto* number = std::get_if<TNumber>(&row[1]);
        number != nullptr && !number->integer && std::fabs(number->value) >= 9007199254740992.0) {
      keys_comparable = false;
    }
  }
  if ((a.family == TFamily::kTime || b.family == TFamily::kTime) && (AnyNumber(a, b) || a.family != b.family)) {
    keys_comparable = false;
  }
  // ISNULL's replacement takes the first argument's type: a date made a
  // time stamp has no time, apart from a time stamp's midnight that reads
  // alike; a time made a date or time stamp has no day, which orders
  // first and reads here as 30.12.1899.
  const bool replaced_day = op.name == "ISNULL" && (a.family == TFamily::kDate || a.family == TFamily::kTimeStamp);
  if (replaced_day && a.family == TFamily::kTimeStamp && b.family == TFamily::kDate) keys_comparable = false;
  const bool text_order = !(replaced_day && b.family == TFamily::kTime);
  SweepExec("drop table r");
  SweepExec("drop table u");
  const std::string into = "select id, " + e + " as v into r from p";
  if (const TResult made = Engine(into); made.failed) {
    Note("into", into, "error: " + made.error);
    return;
  }
  Check("into", into + "; select id, v from r", Engine("select id, v from r"), expected, false);
  const std::string where = "select p.id from p, r where p.id = r.id and (" + e + ") = r.v";
  Check("where", where, Engine(where), non_null_ids, false);
  const std::string group = "select v, count(*) as n from (select " + e + " as v from p) q group by v";
  if (keys_comparable) {
  {
    std::vector<TRow> groups;
    for (const TRow& distinct : DistinctRows(only_values)) {
      const std::string key = SortKey(distinct);
      std::int64_t count = 0;
      for (const TRow& row : only_values) count += SortKey(row) == key ? 1 : 0;
      groups.push_back({distinct[0], IntegerNumber(count)});
    }
    Check("group by", group, Engine(group), groups, false);
  }
  }
  const std::string distinct = "select distinct " + e + " as v from p";
  if (keys_comparable) Check("distinct", distinct, Engine(distinct), DistinctRows(only_values), false);
  const std::string order = "select " + e + " as v from p order by 1";
  {
    const TResult ordered = Engine(order);
    bool sorted = !ordered.failed;
    for (std::size_t row = 1; sorted && text_order && row < ordered.rows.size(); ++row) {
      sorted = InOrder(ordered.rows[row - 1][0], ordered.rows[row][0]);
    }
    if (!sorted) {
      Note("order by", order, "out of order: " + ResultText(ordered));
    } else {
      Check("order by", order, ordered, only_values, false);
    }
  }
  const TResult stored = Engine("select v from r");
  if (!stored.failed && keys_comparable) {
    std::vector<TRow> pairs;
    for (const TRow& x : values.rows) {
      for (const TRow& y : values.rows) {
        if (std::holds_alternative<std::monostate>(x[1]) || std::holds_alternative<std::monostate>(y[1])) continue;
        if (SortKey({x[1]}) == SortKey({y[1]})) pairs.push_back({x[0], y[0]});
      }
    }
    const std::string join = "select x.id, y.id from r x inner join r y on x.v = y.v";
    Check("join key", join, Engine(join), pairs, false);
  }
  const std::string in = "select id from p where (" + e + ") in (select v from r)";
  Check("in-sub-query", in, Engine(in), non_null_ids, false);
  const std::string exists = "select count(*) from r where exists (select id from p where (" + e + ") is not null)";
  Check("exists", exists, Engine(exists),
        {{IntegerNumber(non_null_ids.empty() ? 0 : static_cast<std::int64_t>(ids_.size()))}}, false);
  const int middle = ids_[ids_.size() / 2];
  const std::string scalar =
      "select (select " + e + " from p where id = " + std::to_string(middle) + ") as v from r where id = 1";
  for (const TRow& row : values.rows) {
    if (std::get<TNumber>(row[0]).exact == middle) Check("scalar sub-query", scalar, Engine(scalar), {{row[1]}}, false);
  }
  const std::string select_e = "select " + e + " as v from p";
  std::vector<TRow> twice = only_values;
  twice.insert(twice.end(), only_values.begin(), only_values.end());
  if (keys_comparable) {
    Check("union", select_e + " union select v from r", Engine(select_e + " union select v from r"),
          DistinctRows(only_values), false);
    Check("intersect", select_e + " intersect select v from r", Engine(select_e + " intersect select v from r"),
          DistinctRows(only_values), false);
  }
  Check("union all", select_e + " union all select v from r", Engine(select_e + " union all select v from r"), twice,
        false);
  Check("except", select_e + " except select v from r", Engine(select_e + " except select v from r"), {}, false);
  const std::string make_u = "select id, a, b, " + e + " as v into u from p";
  if (Engine(make_u).failed) return;
  const std::string update = "update u set v = " + e;
  if (const std::string error = SweepExec("update u set v = null"); error.empty()) {
    ++figures_.statements;
    if (const std::string failed = SweepExec(update); !failed.empty()) {
      Note("update set", update, "error: " + failed);
    } else {
      Check("update set", update + "; select id, v from u", Engine("select id, v from u"), expected, false);
    }
  }
  const std::string insert = "insert into u select id, a, b, " + e + " from p";
  SweepExec("delete from u");
  ++figures_.statements;
  if (const std::string failed = SweepExec(insert); !failed.empty()) {
    Note("insert select", insert, "error: " + failed);
  } else {
    Check("insert select", insert + "; select id, v from u", Engine("select id, v from u"), expected, false);
  }
}

void TSweep::RunConditionCase(const TSweepOp& op, const TSweepType& a, const TSweepType& b) {
  const std::string c = Fill(op.engine, "a", "b", b.name);
  const std::string where = "select id from p where " + c;
  const TResult chosen = Engine(where);
  if (LiteSays(op, a, b) && lite_table_) {
    ++figures_.lite_compared;
    const TResult lite = lite_.Query("select id from p where " + Fill(op.lite, "a", "b", b.lite));
    if (!chosen.failed || !lite.failed) Check("where vs SQLite", where, chosen, lite.rows, false);
  }
  if (chosen.failed) {
    ++figures_.refused;
    return;
  }
  // Two-valued: a row is chosen by the condition or by its NOT.
  const std::string negated = "select id from p where not (" + c + ")";
  std::vector<TRow> rest;
  for (const int id : ids_) {
    const bool in = std::any_of(chosen.rows.begin(), chosen.rows.end(),
                                [&](const TRow& row) { return std::get<TNumber>(row[0]).exact == id; });
    if (!in) rest.push_back({IntegerNumber(id)});
  }
  Check("where not", negated, Engine(negated), rest, false);
}

// The columns a and b of two types as the members of a set operation:
// the result's column has a's type, b's values converted to it. Checked
// against SQLite for two numbers, b cast there to a's kind as the dialect
// converts it for UNION (a SINGLE column rounds to its precision), and b
// as it stands for INTERSECT and EXCEPT, which match a's rows by value;
// for every pair, UNION ALL against the engine's own select lists. A
// refusal with its code is the dialect's where a's type does not hold
// every value of b's (a WORD's 65535 under a SMALLINT, a text under a
// number), a mismatch where it does.
void TSweep::RunColumnPairCase(const TSweepType& a, const TSweepType& b) {
  static const TSweepOp pair_op{"column pair", false, false, "", ""};
  op_ = &pair_op;
  a_ = &a;
  b_ = &b;
  ++figures_.cases;
  const bool numbers = IsNumberFamily(a.family) && IsNumberFamily(b.family) && lite_table_;
  for (const char* operation : {"union", "union all", "intersect", "except"}) {
    const std::string statement = std::string("select a from p ") + operation + " select b from p";
    const TResult got = Engine(statement);
    if (got.failed) {
      // INTERSECT and EXCEPT match the members' values in their common
      // type, which must hold both.
      const bool matched = std::string(operation) == "intersect" || std::string(operation) == "except";
      if (CodedError(got.error) && (!Holds(a, b) || (matched && !Holds(b, a)))) {
        ++figures_.refusals[std::string(operation) + " (" + a.name + ", " + b.name + ")"];
      } else {
        Note("column pair", statement, "error: " + got.error);
      }
      continue;
    }
    if (numbers) {
      ++figures_.lite_compared;
      // UNION gives b's values as a's type holds them; INTERSECT and EXCEPT
      // give a's rows, matched by value against b's.
      const bool unite = std::string(operation).rfind("union", 0) == 0;
      TResult lite = lite_.Query(std::string("select a from p ") + operation + " select " +
                                 (unite ? LiteConverted("b", a) : std::string("b")) + " from p");
      for (TRow& row : lite.rows) {
        if (auto* number = std::get_if<TNumber>(&row[0]); a.name == "single" && number != nullptr) {
          number->value = static_cast<double>(static_cast<float>(number->value));
          number->integer = false;
        }
      }
      // SQLite gives 1 and 1.0 as the members wrote them: compared by value.
      Check("column pair vs SQLite", statement, got, lite.rows, false);
    } else if (std::string(operation) == "union all") {
      const TResult left = Engine("select a from p");
      const TResult right = Engine("select b from p");
      if (left.failed || right.failed) {
        Note("column pair", statement, "error: " + left.error + right.error);
        continue;
      }
      // Same multiset of values wherever a member's value keeps its kind
      // (a number under a text becomes its text: compared by count only).
      if (a.family == b.family) {
        std::vector<TRow> both = left.rows;
        both.insert(both.end(), right.rows.begin(), right.rows.end());
        Check("column pair", statement, got, both, false);
      } else if (got.rows.size() != left.rows.size() + right.rows.size()) {
        Note("column pair", statement, "got " + std::to_string(got.rows.size()) + " rows");
      }
    }
  }
}

void TSweep::Run() {
  // The sample takes every kSampleStride-th case, from an offset that
  // moves with the stride, so that each operator and each type is met.
  constexpr int kSampleStride = 11;
  int number = 0;
  const auto take = [&] { return whole_ || number++ % kSampleStride == 0; };
  for (const TSweepType& a : SweepTypes()) {
    for (const TSweepType& b : SweepTypes()) {
      std::vector<const TSweepOp*> cases;
      for (const TSweepOp& op : SweepOps()) {
        // An operator of one operand runs once per type, on the pair of it with itself.
        if (op.unary && &a != &b) continue;
        if (take()) cases.push_back(&op);
      }
      const bool pair = take();
      if (cases.empty() && !pair) continue;
      MakeTable(a, b);
      if (pair) RunColumnPairCase(a, b);
      for (const TSweepOp* op : cases) {
        op_ = op;
        a_ = &a;
        b_ = &b;
        ++figures_.cases;
        if (op->condition) {
          RunConditionCase(*op, a, b);
        } else {
          RunValueCase(*op, a, b);
        }
      }
    }
  }
  SweepExec("drop table p");
  SweepExec("drop table r");
  SweepExec("drop table u");
}

int RunSweep(bool whole, bool verbose) {
  TSweep sweep(whole, verbose);
  sweep.Run();
  const TSweepFigures& figures = sweep.Figures();
  int mismatches = 0;
  for (const auto& [key, entry] : figures.classes) mismatches += entry.first;
  std::printf("sweep (%s): %d cases, %d statements, %d compared with SQLite, %d refused by the engine, "
              "%d mismatches in %zu classes%s\n",
              whole ? "whole" : "sample", figures.cases, figures.statements, figures.lite_compared, figures.refused,
              mismatches, figures.classes.size(),
              whole ? "" : (", " + std::to_string(figures.known) + " of known classes left out").c_str());
  for (const auto& [key, entry] : figures.classes) {
    std::printf("  %5d  %s\n      e.g. %s\n", entry.first, key.c_str(), entry.second.c_str());
  }
  if (verbose) {
    for (const auto& [key, count] : figures.refusals) std::printf("  refused where SQLite answers: %s x%d\n", key.c_str(), count);
  }
  return mismatches;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  // The default run leaves out the shapes the engine still answers wrongly
  // (none at present).
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seeds" && i + 2 < argc) {
      options.first_seed = std::atoi(argv[i + 1]);
      options.seeds = std::atoi(argv[i + 2]);
      i += 2;
    } else if (arg == "--queries" && i + 1 < argc) {
      options.queries = std::atoi(argv[++i]);
    } else if (arg == "--chain-queries" && i + 1 < argc) {
      options.chain_queries = std::atoi(argv[++i]);
    } else if (arg == "--shapes" && i + 1 < argc && std::string_view(argv[i + 1]) == "all") {
      ++i;
      options.shapes = TShapes();
    } else if (arg == "--shape" && i + 1 < argc) {
      const std::string_view name = argv[++i];
      bool* const shapes[] = {&options.shapes.unqualified_shared_names, &options.shapes.qualified_shared_names,
                              &options.shapes.outer_join_extra_conditions, &options.shapes.joins_after_cross,
                              &options.shapes.top_with_order_by, &options.shapes.repeated_result_names,
                              &options.shapes.count_over_sub_query};
      const char* const names[] = {"unqualified_shared_names", "qualified_shared_names", "outer_join_extra_conditions",
                                   "joins_after_cross", "top_with_order_by", "repeated_result_names",
                                   "count_over_sub_query"};
      bool known = false;
      for (std::size_t shape = 0; shape < std::size(names); ++shape) {
        if (name == names[shape]) *shapes[shape] = known = true;
      }
      if (!known) {
        std::fprintf(stderr, "unknown shape %.*s\n", static_cast<int>(name.size()), name.data());
        std::exit(2);
      }
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--sweep" && i + 1 < argc && (std::string_view(argv[i + 1]) == "sample" ||
                                                    std::string_view(argv[i + 1]) == "whole")) {
      options.sweep = std::string_view(argv[++i]) == "whole" ? 2 : 1;
    } else {
      std::fprintf(stderr,
                   "usage: sql_differential [--seeds FIRST COUNT] [--queries N] [--chain-queries N] [--shapes all] "
                   "[--shape NAME]... [--verbose] [--sweep sample|whole]\n");
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  TTesselEngineScope engine;
  if (options.sweep != 0) return RunSweep(options.sweep == 2, options.verbose) == 0 ? 0 : 1;
  int mismatches = 0;
  for (int seed = options.first_seed; seed < options.first_seed + options.seeds; ++seed) {
    mismatches += RunSeed(seed, options);
    mismatches += RunWideKeys(seed, options);
  }
  mismatches += RunChainJoins(options);
  std::printf("%d seeds x %d queries and %d chain joins: %d mismatches\n", options.seeds, options.queries,
              options.chain_queries, mismatches);
  return mismatches == 0 ? 0 : 1;
}
