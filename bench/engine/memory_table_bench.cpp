// Memory table benchmark: TTesselMemoryTableData against a std::vector of
// fixed-size rows (the plainest store a program could keep), in one run.
//
//   insert  N rows of three Integer columns, one InsertRecord per row as a
//           data set posts them (no index);
//   scan    every row read in record order through GetRecord (grmNext), each
//           tested by a predicate "A < N / 10" over the record buffer;
//   search  the same predicate as an expression, SearchRecords collecting
//           the matching rows into a record bitmap;
//   indexed N rows inserted into a table with an index on A (random keys),
//           the index pages committed after every row;
//   temp    N rows appended to a TEMP table with an order index on A, what
//           GROUP BY does with its groups, then read back along the index.
// The peer does the same work on its vector (the indexed phase against a
// std::multimap of key to row). Each phase runs several times; medians and
// the ratio table / peer are printed.
//
// Usage: memory_table_bench [--rows N] [--runs N]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "tests/sqlengine/storage/support/test_cursor.h"
#include "tests/sqlengine/storage/support/test_session.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::int32_t kColumns = 3;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(const std::function<void()>& work) {
  const auto start = TClock::now();
  work();
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// "A < limit" over a record buffer: the first column's null bit and value.
class TLessThanExpression : public TTesselBaseExpression {
 public:
  TLessThanExpression(std::int32_t offset, std::int32_t limit) : offset_(offset), limit_(limit) {}
  bool IsEmpty() const override { return false; }
  void SetRecordBuffer(std::uint8_t* record_buffer) override { record_ = record_buffer; }
  bool EvaluateAsBoolean() override {
    if (GetBit(0, record_)) return false;
    std::int32_t value = 0;
    std::memcpy(&value, record_ + offset_, sizeof(value));
    return value < limit_;
  }
  void AddCondition(TTesselExprNode*) override {}
  void GetIndexCandidates(std::vector<TTesselIndexableComparison>&) override {}
  void TakeOutCondition(TTesselExprNode*) override {}
  bool HasOverlongStringConstant() const override { return false; }
  void BuildPrimaryKeyCondition(TTesselCursor&, TTesselCursor&, const TTesselIndexDef&,
                                const TTesselConstraintDefForeignKeyAction&) override {}
  void BuildForeignKeyCondition(TTesselCursor&, TTesselCursor&, const TTesselIndexDef&,
                                const TTesselConstraintDefForeignKeyAction&) override {}

 private:
  std::int32_t offset_;
  std::int32_t limit_;
  std::uint8_t* record_ = nullptr;
};

// A memory table of columns A, B, C in a database of its own.
struct TBenchTable {
  TTesselMemoryDatabaseData database;
  TTestSession session;
  TTestCursor cursor{{{"A", TTesselFieldType::aftInteger}, {"B", TTesselFieldType::aftInteger},
                      {"C", TTesselFieldType::aftInteger}}};
  TTesselTableData* table = nullptr;

  explicit TBenchTable(bool indexed, TTesselDatabaseData* other_database = nullptr) {
    cursor.SetSession(&session);
    cursor.SetTableName("BENCH");
    TTesselDatabaseData& owner = other_database != nullptr ? *other_database : database;
    TTesselFieldDefs fields;
    fields.Assign(cursor.FieldDefs());
    TTesselIndexDefs indexes;
    if (indexed) {
      TTesselIndexDef& index = indexes.AddIndexDef();
      index.SetName("BY_A");
      index.SetColumnCount(1);
      index.GetColumn(0).FieldName = "A";
    }
    table = owner.CreateTableData(cursor);
    table->CreateTable(cursor, fields, TTesselConstraintDefs(), indexes);
  }
  void Insert(const std::vector<std::int32_t>& keys) {
    std::uint8_t* record = cursor.RecordBuffer();
    for (std::size_t row = 0; row < keys.size(); ++row) {
      const std::array<std::int32_t, kColumns> values{keys[row], static_cast<std::int32_t>(row), 7};
      for (std::int32_t column = 0; column < kColumns; ++column) {
        cursor.SetFieldData(column, &values[static_cast<std::size_t>(column)], record);
      }
      if (!table->InsertRecord(cursor)) throw std::runtime_error("insert refused");
    }
  }
};

struct TPeerRow {
  std::uint8_t nulls = 0;
  std::array<std::int32_t, kColumns> values{};
};

void PrintPhase(const char* name, const std::vector<double>& table, const std::vector<double>& peer) {
  const double table_median = Median(table);
  const double peer_median = Median(peer);
  std::printf("%-8s table %9.3f s   peer %9.3f s   ratio %7.2f\n", name, table_median, peer_median,
              table_median / peer_median);
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t rows = 1000000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  try {
    std::mt19937 random(1);
    std::vector<std::int32_t> keys(static_cast<std::size_t>(rows));
    for (auto& key : keys) key = static_cast<std::int32_t>(random() % static_cast<unsigned>(rows));
    const auto limit = static_cast<std::int32_t>(rows / 10);
    std::vector<double> insert, peer_insert, scan, peer_scan, search, indexed, peer_indexed, temp, peer_temp;
    std::int64_t matched = 0;
    for (int run = 0; run < runs; ++run) {
      TBenchTable bench(false);
      insert.push_back(Seconds([&] { bench.Insert(keys); }));
      std::vector<TPeerRow> peer;
      peer_insert.push_back(Seconds([&] {
        for (std::size_t row = 0; row < keys.size(); ++row) {
          peer.push_back(TPeerRow{0, {keys[row], static_cast<std::int32_t>(row), 7}});
        }
      }));
      const std::int32_t offset = bench.table->FieldDefs().GetItem(0).DataOffset();
      scan.push_back(Seconds([&] {
        std::int64_t count = 0;
        bench.cursor.SetToBegin();
        TLessThanExpression predicate(offset, limit);
        predicate.SetRecordBuffer(bench.cursor.RecordBuffer());
        while (bench.table->GetRecord(bench.cursor, TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
          if (predicate.EvaluateAsBoolean()) ++count;
        }
        matched = count;
      }));
      peer_scan.push_back(Seconds([&] {
        std::int64_t count = 0;
        for (const TPeerRow& row : peer) {
          if ((row.nulls & 1) == 0 && row.values[0] < limit) ++count;
        }
        if (count != matched) throw std::runtime_error("scan counts differ");
      }));
      search.push_back(Seconds([&] {
        TLessThanExpression predicate(offset, limit);
        TTesselRecordBitmap bitmap(bench.table);
        bitmap.SetActive(true);
        bench.table->SearchRecords(bench.cursor, &predicate, TTesselTableData::TSearchUse::kCollect, &bitmap, nullptr,
                                   true, true, nullptr);
        if (bitmap.GetCount() != matched) throw std::runtime_error("search count differs");
      }));
      TBenchTable with_index(true);
      indexed.push_back(Seconds([&] { with_index.Insert(keys); }));
      std::multimap<std::int32_t, std::size_t> peer_index;
      std::vector<TPeerRow> peer_rows;
      peer_indexed.push_back(Seconds([&] {
        for (std::size_t row = 0; row < keys.size(); ++row) {
          peer_rows.push_back(TPeerRow{0, {keys[row], static_cast<std::int32_t>(row), 7}});
          peer_index.emplace(keys[row], row);
        }
      }));
      TTesselTemporaryDatabaseData temp_database;
      TBenchTable grouped(true, &temp_database);
      temp.push_back(Seconds([&] {
        grouped.Insert(keys);
        grouped.cursor.SetIndexID(grouped.table->IndexDefs().GetIndexDef(0).ObjectID());
        grouped.cursor.SetToBegin();
        std::int64_t read = 0;
        while (grouped.table->GetRecord(grouped.cursor, TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
          ++read;
        }
        if (read != rows) throw std::runtime_error("temp rows differ");
      }));
      std::multimap<std::int32_t, std::size_t> peer_groups;
      std::vector<TPeerRow> peer_group_rows;
      peer_temp.push_back(Seconds([&] {
        for (std::size_t row = 0; row < keys.size(); ++row) {
          peer_group_rows.push_back(TPeerRow{0, {keys[row], static_cast<std::int32_t>(row), 7}});
          peer_groups.emplace(keys[row], row);
        }
        std::int64_t read = 0;
        for (auto it = peer_groups.begin(); it != peer_groups.end(); ++it) ++read;
        if (read != rows) throw std::runtime_error("peer rows differ");
      }));
    }
    std::printf("memory table, %lld rows of 3 Integer columns, %d runs, medians (%lld rows match A < %d)\n",
                static_cast<long long>(rows), runs, static_cast<long long>(matched), limit);
    PrintPhase("insert", insert, peer_insert);
    PrintPhase("scan", scan, peer_scan);
    PrintPhase("search", search, peer_scan);
    PrintPhase("indexed", indexed, peer_indexed);
    PrintPhase("temp", temp, peer_temp);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "memory_table_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
