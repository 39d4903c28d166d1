// B-tree index benchmark: TTesselBTreeIndex against std::multimap (the
// standard library's red-black tree) on the same Integer keys, in one run.
//
//   insert  N random keys, one entry per row, the pages committed after
//           every insert as a table does after each row change;
//   build   an index built over a table's rows holding the same keys
//           (CreateIndex), then one commit; the peer's figure is its
//           insert's;
//   asc     N ascending keys, committed after every insert;
//   walk    every entry in key order, the way a cursor reads it: GetRecord
//           with grmNext from the cached key path (the row read is a copy
//           of five bytes);
//   seek    N random ">=" seeks (SeekKey from a fresh scan state), against
//           multimap::lower_bound;
// Each phase is run several times; the medians, the peer's medians and the
// ratio index / peer are printed. The goal: a million inserts in a few
// seconds.
//
// Usage: btree_index_bench [--rows N] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/page/memory_page_manager.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

using TClock = std::chrono::steady_clock;

// One Integer column; rows are kept as their 5-byte record buffers
// (a null byte and the value) at the RecordID's PageNo.
class TBenchTable : public TTesselIndexTable {
 public:
  TBenchTable() {
    TTesselFieldDef& field = fields_.AddFieldDef();
    field.SetName("ID");
    field.SetFieldType(TTesselFieldType::aftInteger, 0);
    fields_.UpdateRecordLayout();
  }

  void SetRows(const std::vector<std::int32_t>& keys) {
    records_.assign(keys.size() * kRecordSize, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::memcpy(records_.data() + i * kRecordSize + 1, &keys[i], 4);
    }
  }
  const std::uint8_t* Record(std::int32_t row) const {
    return records_.data() + static_cast<std::size_t>(row) * kRecordSize;
  }

  TTesselPageManager& GetPageManager() override { return pages_; }
  const TTesselFieldDefs* GetFieldDefs() override { return &fields_; }
  void ReadRecord(TTesselReadRecordRequest& request) override {
    std::memcpy(request.Buffer, Record(request.RecordID.PageNo), kRecordSize);
    request.Result = TTesselGetRecordResult::grOK;
  }
  void ScanRecords(std::int32_t /*session*/, const TRecordVisitor& visit) override {
    const auto rows = static_cast<std::int32_t>(records_.size() / kRecordSize);
    for (std::int32_t row = 0; row < rows; ++row) visit(Record(row), TTesselRecordID{row, 0});
  }
  bool IsPageStale(std::uint32_t /*stamp*/, std::int32_t /*page_no*/) override { return false; }

  static constexpr std::size_t kRecordSize = 5;

 private:
  TTesselMemoryPageManager pages_;
  TTesselFieldDefs fields_;
  std::vector<std::uint8_t> records_;
};

double Seconds(TClock::time_point from) {
  return std::chrono::duration<double>(TClock::now() - from).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One run of every phase; adds each phase's seconds to `times`.
struct TPhaseTimes {
  std::vector<double> insert, build, ascending, walk, seek;
};

void RunIndex(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& probes,
              TPhaseTimes& times) {
  const auto rows = static_cast<std::int32_t>(keys.size());
  TTesselIndexDef def;
  def.SetName("BY_ID");
  def.SetColumnCount(1);
  def.GetColumn(0).FieldName = "ID";

  {
    TBenchTable table;
    table.SetRows(keys);
    TTesselBTreeIndex index(table);
    index.CreateKeyRef(def);
    auto start = TClock::now();
    for (std::int32_t row = 0; row < rows; ++row) {
      index.InsertEntry(0, table.Record(row), TTesselRecordID{row, 0});
      table.GetPageManager().Commit(0);
    }
    times.insert.push_back(Seconds(start));

    // Walk: cursor reads through the cached key path.
    std::vector<std::uint8_t> buffer(TBenchTable::kRecordSize);
    TTesselReadRecordRequest request;
    request.Buffer = buffer.data();
    request.Mode = TTesselGetRecordMode::grmNext;
    request.AtBegin = true;
    std::int64_t seen = 0;
    start = TClock::now();
    for (;;) {
      index.GetRecord(0, request);
      if (request.Result != TTesselGetRecordResult::grOK) break;
      ++seen;
    }
    times.walk.push_back(Seconds(start));
    if (seen != rows) throw std::runtime_error("walk missed rows");

    // Seeks.
    std::vector<std::uint8_t> probe(TBenchTable::kRecordSize, 0);
    TTesselIndexCondition condition{TTesselSeekOperator::kGreaterOrEqual, probe.data(), 1};
    std::int64_t found = 0;
    start = TClock::now();
    for (std::int32_t key : probes) {
      std::memcpy(probe.data() + 1, &key, 4);
      TTesselIndexScanState state;
      TTesselRecordID id;
      found += index.SeekKey(0, true, true, &condition, nullptr, nullptr, id, &state) ? 1 : 0;
    }
    times.seek.push_back(Seconds(start));
    if (found == 0) throw std::runtime_error("no seek found anything");
  }
  {
    TBenchTable table;
    table.SetRows(keys);
    TTesselBTreeIndex index(table);
    TTesselIndexDef build_def;
    build_def.Assign(def);
    const auto start = TClock::now();
    index.CreateIndex(0, build_def);
    table.GetPageManager().Commit(0);
    times.build.push_back(Seconds(start));
  }
  {
    std::vector<std::int32_t> ascending(keys.size());
    for (std::int32_t i = 0; i < rows; ++i) ascending[static_cast<std::size_t>(i)] = i;
    TBenchTable table;
    table.SetRows(ascending);
    TTesselBTreeIndex index(table);
    index.CreateKeyRef(def);
    const auto start = TClock::now();
    for (std::int32_t row = 0; row < rows; ++row) {
      index.InsertEntry(0, table.Record(row), TTesselRecordID{row, 0});
      table.GetPageManager().Commit(0);
    }
    times.ascending.push_back(Seconds(start));
  }
}

void RunPeer(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& probes,
             TPhaseTimes& times) {
  const auto rows = static_cast<std::int32_t>(keys.size());
  std::multimap<std::int32_t, TTesselRecordID> map;
  auto start = TClock::now();
  for (std::int32_t row = 0; row < rows; ++row) map.emplace(keys[static_cast<std::size_t>(row)], TTesselRecordID{row, 0});
  times.insert.push_back(Seconds(start));
  times.build.push_back(times.insert.back());

  volatile std::int64_t sink = 0;
  start = TClock::now();
  for (const auto& [key, id] : map) sink = sink + id.PageNo;
  times.walk.push_back(Seconds(start));

  start = TClock::now();
  std::int64_t found = 0;
  for (std::int32_t key : probes) found += map.lower_bound(key) != map.end() ? 1 : 0;
  times.seek.push_back(Seconds(start));
  sink = sink + found;

  std::multimap<std::int32_t, TTesselRecordID> ascending;
  start = TClock::now();
  for (std::int32_t row = 0; row < rows; ++row) ascending.emplace_hint(ascending.end(), row, TTesselRecordID{row, 0});
  times.ascending.push_back(Seconds(start));
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 1000000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rows") rows = std::atoi(argv[i + 1]);
    if (option == "--runs") runs = std::atoi(argv[i + 1]);
  }
  try {
    std::mt19937 random(20261212);
    std::vector<std::int32_t> keys(static_cast<std::size_t>(rows));
    for (std::int32_t& key : keys) key = static_cast<std::int32_t>(random());
    std::vector<std::int32_t> probes(static_cast<std::size_t>(rows));
    for (std::int32_t& probe : probes) probe = static_cast<std::int32_t>(random());

    TPhaseTimes index;
    TPhaseTimes peer;
    for (int run = 0; run < runs; ++run) {
      RunIndex(keys, probes, index);
      RunPeer(keys, probes, peer);
    }
    std::printf("%d Integer keys, median of %d runs (seconds)\n", rows, runs);
    std::printf("%-8s %10s %10s %8s\n", "phase", "index", "multimap", "ratio");
    auto line = [](const char* name, const std::vector<double>& a, const std::vector<double>& b) {
      const double x = Median(a);
      const double y = Median(b);
      std::printf("%-8s %10.3f %10.3f %8.2f\n", name, x, y, x / y);
    };
    line("insert", index.insert, peer.insert);
    line("build", index.build, peer.build);
    line("asc", index.ascending, peer.ascending);
    line("walk", index.walk, peer.walk);
    line("seek", index.seek, peer.seek);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "btree_index_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
