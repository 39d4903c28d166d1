// Grouping benchmark: the application's trial-balance query, "select
// smetka, sum(nsdt) nsdt, ... from TB group by smetka" with six sums, and
// the paragraph sum "select sum(x) from t where k = :p", each run as an
// operator tree over a MEMORY table and, as the peer, as a hand loop over
// the same table's cursor (a hash map of the groups, sorted at the end;
// a counting loop for the filtered sum). Medians and the ratio
// operators / hand loop are printed.
//
// With few rows (--rows 100) the filtered sum shows the fixed cost of one
// statement's operators: opening the table, the TEMP result, one row.
//
// Usage: group_by_bench [--rows N] [--groups N] [--runs N]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/cursor/local_cursor_factory.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/operator/ao_group_by.h"
#include "sqlengine/sql/operator/ao_table.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/planner/binder.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kSums = 6;
// The order here is also the column order in TB: after smetka (field 0) and k (field 1), amount i
// is field 2 + i. MakeTable and the hand loops address the fields by these positions.
const char* const kSumNames[kSums] = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};

// Takes its argument by value, so sorting leaves the caller's list in run order. With an even
// count the upper middle is taken (four values give the third), and the list must hold at least
// one value.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The work hands its result out through captured references. Whatever it builds and destroys
// inside the call, such as an operator tree, is part of the time.
double Seconds(const std::function<void()>& work) {
  const auto start = TClock::now();
  work();
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// The offset gives every number below 900,000 six digits, so text order equals number order: 7
// becomes "100007".
std::string Account(int number) { return std::to_string(100000 + number); }

// The table TB: smetka Varchar(10), k Integer, six Double amounts.
void MakeTable(TTesselBaseSession& session, int rows, int groups) {
  TTesselLocalCursor cursor(&session);
  cursor.SetTableName("TB");
  cursor.SetInMemory(true);
  TTesselFieldDefs fields;
  TTesselFieldDef& smetka = fields.AddFieldDef();
  smetka.SetName("smetka");
  smetka.SetFieldType(TTesselFieldType::aftVarchar, 10);
  TTesselFieldDef& k = fields.AddFieldDef();
  k.SetName("k");
  k.SetFieldType(TTesselFieldType::aftInteger, 0);
  for (const char* name : kSumNames) {
    TTesselFieldDef& field = fields.AddFieldDef();
    field.SetName(name);
    field.SetFieldType(TTesselFieldType::aftDouble, 0);
  }
  // This call supplies the column definitions. The hand loops later open TB with empty ones, so
  // MakeTable has to run before them.
  cursor.OpenTable(fields, TTesselIndexDefs(), TTesselConstraintDefs());
  cursor.InitFieldDefs();
  // The smart pointer owns the buffer and the cursor is given its raw address, so record must stay
  // alive while the cursor uses it.
  TTesselMemoryPtr record = cursor.AllocRecordBuffer();
  cursor.SetRecordBuffer(record.get());
  TTesselVariant value;
  // A fixed seed gives the same accounts in every run of the program.
  std::uint32_t seed = 12345;
  for (int row = 0; row < rows; ++row) {
    seed = seed * 1103515245u + 12345u;
    cursor.InitRecord(record.get(), false);
    value.Clear(TTesselDataType::bdtVarchar);
    // The low eight bits are dropped because they repeat with a short period in a generator modulo
    // 2^32. The first seed, 3554416254, gives 13884438 after the shift; modulo 2,000 groups that
    // is 438, account "100438". groups must be at least 1.
    value.SetAsString(Account(static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(groups))));
    cursor.SetFieldValue(value, 0, record.get(), true);
    value.Clear(TTesselDataType::bdtInteger);
    // k cycles through 0..99, so a filter on one key keeps one row in a hundred.
    value.SetAsInteger(row % 100);
    cursor.SetFieldValue(value, 1, record.get(), true);
    for (int sum = 0; sum < kSums; ++sum) {
      value.Clear(TTesselDataType::bdtDouble);
      // Multiples of 1/4 are exact in binary, so a sum does not depend on the order of adding. Row
      // 7 with sum 2 stores 9 / 4 = 2.25.
      value.SetAsDouble(static_cast<double>((row + sum) % 1000) / 4);
      cursor.SetFieldValue(value, 2 + sum, record.get(), true);
    }
    cursor.Insert();
    cursor.Post(true);
  }
  cursor.CloseTable();
}

// Parses one value expression on its own, without a surrounding SELECT. The lexer must be advanced
// to its statement before the parser reads from it.
TTesselSelectListItem Expression(const std::string& text, const std::string& alias) {
  TTesselLexer lexer(text, nullptr);
  lexer.NextStatement();
  TTesselSelectListItem item;
  item.IsExpression = true;
  item.Expression = std::make_unique<TTesselExpression>();
  item.Expression->ParseValue(lexer);
  item.Alias = alias;
  return item;
}

std::int64_t OperatorGroupBy(TTesselAOEnvironment& environment) {
  auto table = std::make_unique<TTesselAOTable>(environment, "MEMORY", false, true, "TB", "");
  TTesselFields fields;
  fields.Add("", "smetka");
  // The grouping takes over the table operator, so table is empty from here on and the tree is
  // released through grouping.
  const std::unique_ptr<TTesselAOGroupBy> grouping = TTesselBinder::GroupBy(std::move(table), &fields);
  TTesselAOGroupBy& group = *grouping;
  // The first item is a plain field, the grouping column; the six sums follow as parsed
  // expressions, each under its column's name.
  std::vector<TTesselSelectListItem> items(1);
  items[0].FieldName = "smetka";
  for (const char* name : kSumNames) items.push_back(Expression(std::string("sum(") + name + ")", name));
  TTesselBinder::Project(group, items, false);
  group.BeginRead();
  group.Execute(true);
  group.EndRead();
  return group.GetRecordCount();
}

std::int64_t HandGroupBy(TTesselBaseSession& session) {
  TTesselLocalCursor cursor(&session);
  cursor.SetTableName("TB");
  cursor.SetInMemory(true);
  cursor.OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor.InitFieldDefs();
  TTesselMemoryPtr record = cursor.AllocRecordBuffer();
  cursor.SetRecordBuffer(record.get());
  std::unordered_map<std::string, std::array<double, kSums>> groups;
  std::string key;
  char text[16];
  cursor.SetToBegin();
  while (cursor.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    // The buffer has room for the ten characters of smetka and the terminator that assign relies
    // on. A null account falls into the same group as an empty one.
    key.assign(cursor.GetFieldData(0, text, record.get()) ? text : "");
    // A new account starts with six zeros; a known one keeps its sums, since try_emplace leaves an
    // existing entry alone.
    std::array<double, kSums>& sums = groups.try_emplace(key, std::array<double, kSums>{}).first->second;
    for (int sum = 0; sum < kSums; ++sum) {
      double amount = 0;
      // Null amounts are skipped, as SQL's sum does.
      if (cursor.GetFieldData(2 + sum, &amount, record.get())) sums[static_cast<std::size_t>(sum)] += amount;
    }
  }
  std::map<std::string, std::array<double, kSums>> ordered(groups.begin(), groups.end());
  return static_cast<std::int64_t>(ordered.size());
}

double OperatorFilteredSum(TTesselAOEnvironment& environment, int k) {
  auto table = std::make_unique<TTesselAOTable>(environment, "MEMORY", false, true, "TB", "");
  TTesselLexer lexer("k = " + std::to_string(k), nullptr);
  lexer.NextStatement();
  auto where = std::make_unique<TTesselExpression>();
  where->Parse(lexer);
  // The filter is attached while table still owns the operator; the next statement moves it into
  // the grouping.
  TTesselBinder::Filter(*table, std::move(where));
  TTesselAOGroupBy group(std::move(table));
  std::vector<TTesselSelectListItem> items;
  items.push_back(Expression("sum(nsdt)", "val"));
  TTesselBinder::Project(group, items, false);
  group.Execute(true);
  group.First();
  TTesselVariant value;
  group.GetFieldValue(value, group.Projection()[0], true, false);
  // A sum over no rows is null. It becomes 0 here to agree with HandFilteredSum, whose total
  // starts at 0.
  return value.IsNull() ? 0 : value.GetAsDouble();
}

double HandFilteredSum(TTesselBaseSession& session, int k) {
  TTesselLocalCursor cursor(&session);
  cursor.SetTableName("TB");
  cursor.SetInMemory(true);
  cursor.OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor.InitFieldDefs();
  TTesselMemoryPtr record = cursor.AllocRecordBuffer();
  cursor.SetRecordBuffer(record.get());
  double total = 0;
  cursor.SetToBegin();
  while (cursor.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    std::int32_t key = 0;
    // Testing the key first spares the other 99 of 100 rows the reading of the amount. A null key
    // never matches.
    if (!cursor.GetFieldData(1, &key, record.get()) || key != k) continue;
    double amount = 0;
    if (cursor.GetFieldData(2, &amount, record.get())) total += amount;
  }
  return total;
}

// The first occurrence of the name wins. A name standing last, without a value, yields the
// fallback, and text that is not a number yields 0 through atoi.
int Argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = Argument(argc, argv, "--rows", 100000);
  const int groups = Argument(argc, argv, "--groups", 2000);
  const int runs = Argument(argc, argv, "--runs", 5);
  TTesselEngineScope engine;
  TTesselLocalCursorFactory factory;
  SetTesselCursorFactory(&factory);
  TTesselAOLocalEnvironment environment;
  // The hand loops use the environment's own session, so both sides read the same TB.
  TTesselBaseSession& session = environment.TableSession("MEMORY", true);
  MakeTable(session, rows, groups);

  std::vector<double> operator_times;
  std::vector<double> hand_times;
  std::int64_t operator_groups = 0;
  std::int64_t hand_groups = 0;
  // Both sides are timed in turn within each run, so a drift in machine speed affects them alike.
  for (int run = 0; run < runs; ++run) {
    operator_times.push_back(Seconds([&] { operator_groups = OperatorGroupBy(environment); }));
    hand_times.push_back(Seconds([&] { hand_groups = HandGroupBy(session); }));
  }
  std::printf("group by: %d rows, %lld/%lld groups: operators %.4f s, hand loop %.4f s, ratio %.2f\n", rows,
              static_cast<long long>(operator_groups), static_cast<long long>(hand_groups), Median(operator_times),
              Median(hand_times), Median(operator_times) / Median(hand_times));

  operator_times.clear();
  hand_times.clear();
  double operator_sum = 0;
  double hand_sum = 0;
  for (int run = 0; run < runs; ++run) {
    // The key changes with the run, and the sums printed are those of the last one. With the
    // defaults that is k = 4: ten matches per 1,000 rows adding up to 1,135, hence 113,500 over
    // 100,000 rows.
    operator_times.push_back(Seconds([&] { operator_sum = OperatorFilteredSum(environment, run % 100); }));
    hand_times.push_back(Seconds([&] { hand_sum = HandFilteredSum(session, run % 100); }));
  }
  std::printf("filtered sum: %d rows, %.2f/%.2f: operators %.1f us, hand loop %.1f us, ratio %.2f\n", rows,
              operator_sum, hand_sum, Median(operator_times) * 1e6, Median(hand_times) * 1e6,
              Median(operator_times) / Median(hand_times));
  // The registered pointer refers to a local object, so it is withdrawn before factory is
  // destroyed.
  SetTesselCursorFactory(nullptr);
  // The exit status rests on the group counts alone; the filtered sums are printed side by side
  // for the reader to compare.
  return operator_groups == hand_groups ? 0 : 1;
}
