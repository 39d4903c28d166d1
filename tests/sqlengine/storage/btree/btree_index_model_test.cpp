// Seeded random inserts, deletes and updates on B-tree indexes against a
// model, with the invariant checker after every step: wide keys (few
// entries a page, deep trees, cascaded splits and merges), Integer keys for
// a long run, and two-column, case-insensitive, descending, null and
// duplicate keys. Seeks in both directions, ranges, runs of equal keys,
// record numbers and walks are compared with the model along the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/page/temporary_page_manager.h"
#include "tests/sqlengine/storage/support/btree_checker.h"
#include "tests/sqlengine/storage/support/fake_index_table.h"

namespace {

using TOp = TTesselSeekOperator;
using TKey = std::vector<std::uint8_t>;

enum class TKeyKind { kInteger, kWide, kLongest, kTwoColumn, kCaseInsensitiveText };
enum class TOrder { kRandom, kAscending, kDescending };

struct TModelCase {
  const char* name;
  TKeyKind kind;
  bool descending;
  TOrder order;
  int operations;
  int check_every;  // entries compared with their rows every this many steps
  int seek_every;   // seeks, ranges, record numbers and walks
  int value_range;
  int null_per_mille;
  unsigned seed;
  bool spill_all_pages = false;  // a temporary page manager with budget 0
  int grow_inserts = 70;         // per cent of steps that insert while the tree grows
  int shrink_inserts = 25;       // and while it shrinks
  int peak_depth = 1;            // levels the tree must reach at some check
  int invariants_every = 1;      // the invariant checker every this many steps
};

// Field numbers of the fake table.
constexpr std::int32_t kA = 0;     // Integer
constexpr std::int32_t kWideB = 1; // Char(990): with A, a key of 997 bytes
constexpr std::int32_t kB = 2;     // Char(8)
constexpr std::int32_t kT = 3;     // Varchar(6)
constexpr std::int32_t kLong = 4;  // Char(1346): with A, the longest key (three entries a page)

std::unique_ptr<TTesselPageManager> MakePages(bool spill_all) {
  if (spill_all) return std::make_unique<TTesselTemporaryPageManager>(0);
  return std::make_unique<TTesselMemoryPageManager>();
}

class IndexModel {
 public:
  explicit IndexModel(const TModelCase& c)
      : case_(c), table_(MakePages(c.spill_all_pages)), random_(c.seed) {
    table_.AddField("A", TTesselFieldType::aftInteger);
    table_.AddField("WIDE", TTesselFieldType::aftChar, 990);
    table_.AddField("B", TTesselFieldType::aftChar, 8);
    table_.AddField("T", TTesselFieldType::aftVarchar, 6);
    table_.AddField("LONG", TTesselFieldType::aftChar, 1346);
    table_.Layout();
    TTesselIndexDef def;
    switch (c.kind) {
      case TKeyKind::kInteger:
        DefineIndex(def, "BY_A", {{"A", c.descending}});
        break;
      case TKeyKind::kWide:
        DefineIndex(def, "WIDE", {{"A", c.descending}, {"WIDE"}});
        break;
      case TKeyKind::kLongest:
        DefineIndex(def, "LONGEST", {{"A", c.descending}, {"LONG"}});
        break;
      case TKeyKind::kTwoColumn:
        DefineIndex(def, "A_B", {{"A"}, {"B", c.descending}});
        break;
      case TKeyKind::kCaseInsensitiveText:
        DefineIndex(def, "BY_T", {{"T", c.descending, true}});
        break;
    }
    index_.CreateKeyRef(def);
  }

  void Run() {
    for (int step = 1; step <= case_.operations; ++step) {
      Step(step);
      if (step % case_.invariants_every == 0) {
        ASSERT_NO_FATAL_FAILURE(CheckInvariants(step));
      }
      if (step % case_.check_every == 0 || step == case_.operations) {
        ASSERT_NO_FATAL_FAILURE(CheckTree(step));
      }
      if (step % case_.seek_every == 0 || step == case_.operations) {
        ASSERT_NO_FATAL_FAILURE(CheckSeeks(step));
      }
    }
    EXPECT_GE(peak_depth_, case_.peak_depth) << "the tree stayed too low to test what it should";
  }

 private:
  int Random(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  TRecord RandomRecord(int sequence) {
    TRecord record = table_.NewRecord();
    int value = case_.value_range > 0 ? Random(case_.value_range) : 0;
    if (case_.order == TOrder::kAscending) value = sequence;
    if (case_.order == TOrder::kDescending) value = case_.operations - sequence;
    const bool null = Random(1000) < case_.null_per_mille;
    switch (case_.kind) {
      case TKeyKind::kInteger:
        if (!null) table_.SetInt32(record, kA, value);
        break;
      case TKeyKind::kWide:
      case TKeyKind::kLongest:
        if (!null) table_.SetInt32(record, kA, value / 3);
        table_.SetText(record, case_.kind == TKeyKind::kWide ? kWideB : kLong,
                       std::string(1 + value % 3, static_cast<char>('a' + value % 5)));
        break;
      case TKeyKind::kTwoColumn:
        if (!null) table_.SetInt32(record, kA, value % 17);
        table_.SetText(record, kB, std::to_string(value % 11));
        break;
      case TKeyKind::kCaseInsensitiveText: {
        static const char* const kWords[] = {"abc", "ABD", "Abe", "b", "B", "cat", "CAT", "Cat", "d"};
        std::string word = kWords[value % 9];
        if (Random(2) == 0) std::transform(word.begin(), word.end(), word.begin(), ::toupper);
        if (!null) table_.SetText(record, kT, word);
        break;
      }
    }
    return record;
  }

  // Live rows drift between a few and several hundred, so that the tree grows
  // and shrinks through cascaded splits and merges.
  int TargetRows(int step) const {
    if (case_.order != TOrder::kRandom) {
      const int grow_steps = case_.grow_inserts == 100 ? case_.operations / 2 : case_.operations * 3 / 4;
      return step <= grow_steps ? 1 << 30 : 0;
    }
    // Wide keys hold four entries a page, the longest two: a few hundred rows
    // make deep trees.
    if (case_.kind == TKeyKind::kWide || case_.kind == TKeyKind::kLongest) {
      return static_cast<int>(160 + 150 * std::sin(step / 400.0));
    }
    return static_cast<int>(450 + 440 * std::sin(step / 700.0));
  }

  void Step(int step) {
    const bool grow = static_cast<int>(rows_.size()) < TargetRows(step);
    const int roll = Random(100);
    if (rows_.empty() || roll < (grow ? case_.grow_inserts : case_.shrink_inserts)) {
      const TTesselRecordID id{next_id_++, static_cast<std::int16_t>(Random(3))};
      const TRecord record = RandomRecord(step);
      index_.InsertEntry(0, record.data(), id);
      table_.PutRow(id, record);
      rows_.push_back(id);
    } else if (roll < 85 || case_.order != TOrder::kRandom) {
      const std::size_t at = static_cast<std::size_t>(Random(static_cast<int>(rows_.size())));
      const TTesselRecordID id = rows_[at];
      index_.DeleteEntry(0, table_.Row(id).data(), id);
      table_.EraseRow(id);
      rows_[at] = rows_.back();
      rows_.pop_back();
    } else {
      const TTesselRecordID id = rows_[static_cast<std::size_t>(Random(static_cast<int>(rows_.size())))];
      const TRecord record = RandomRecord(step);
      index_.UpdateEntry(0, table_.Row(id).data(), record.data(), id);
      table_.PutRow(id, record);
    }
    table_.Pages().Commit(0);
    index_.FreeSessionKeyPaths(-1);
  }

  TKey KeyOf(const TRecord& record) const {
    TKey key(static_cast<std::size_t>(index_.KeyRef().KeySize()));
    index_.KeyRef().MakeKey(record.data(), key.data());
    return key;
  }

  // The tree's invariants and its number of entries.
  void CheckInvariants(int step) {
    ASSERT_EQ(CheckBTree(index_, 0, &counted_, true, TBTreeCheckEntries::kCountOnly), "")
        << "after step " << step;
    ASSERT_EQ(counted_.entry_count, static_cast<std::int64_t>(rows_.size())) << "after step " << step;
    peak_depth_ = std::max(peak_depth_, counted_.depth);
  }

  // The invariants, and every entry against its row.
  void CheckTree(int step) {
    const std::string error = CheckBTree(index_, 0, &shape_);
    ASSERT_EQ(error, "") << "after step " << step;
    ASSERT_EQ(shape_.entries.size(), rows_.size()) << "after step " << step;
    positions_.clear();
    for (const TBTreeEntry& entry : shape_.entries) {
      const auto position = static_cast<std::int64_t>(positions_.size());
      ASSERT_TRUE(positions_.emplace(IdKey(entry.id), position).second)
          << "a row has two entries, step " << step;
      ASSERT_EQ(index_.KeyRef().Compare(entry.key.data(), KeyOf(table_.Row(entry.id)).data()), 0)
          << "entry key differs from its row, step " << step;
    }
  }

  // Positions in the model's key order, over the first `columns` columns.
  struct TBounds {
    std::int64_t lower;  // entries below the key
    std::int64_t upper;  // entries not above the key
  };
  TBounds ModelBounds(const TKey& key, std::int32_t columns) const {
    const TTesselBTreeKeyRef& ref = index_.KeyRef();
    auto less = [&](const TKey& a, const TKey& b) { return ref.Compare(a.data(), b.data(), columns) < 0; };
    std::multiset<TKey, decltype(less)> model(less);
    for (const TTesselRecordID& id : rows_) model.insert(KeyOf(table_.Row(id)));
    return {std::distance(model.begin(), model.lower_bound(key)),
            std::distance(model.begin(), model.upper_bound(key))};
  }

  // The entries a seek of one operator must walk through, as positions in
  // the tree's key order.
  static std::pair<std::int64_t, std::int64_t> Range(TOp op, TBounds b, std::int64_t n) {
    switch (op) {
      case TOp::kEqual: return {b.lower, b.upper};
      case TOp::kLess: return {0, b.lower};
      case TOp::kGreater: return {b.upper, n};
      case TOp::kLessOrEqual: return {0, b.upper};
      case TOp::kGreaterOrEqual: return {b.lower, n};
      case TOp::kNone: break;
    }
    return {0, n};
  }

  static std::int64_t IdKey(const TTesselRecordID& id) {
    return (std::int64_t{id.PageNo} << 16) | static_cast<std::uint16_t>(id.PageItemNo);
  }

  std::int64_t PositionOf(const TTesselRecordID& id) const {
    const auto found = positions_.find(IdKey(id));
    return found != positions_.end() ? found->second : -1;
  }

  // Walks a scan and returns the positions it delivered.
  std::vector<std::int64_t> Scan(bool forward, const TTesselIndexCondition* start,
                                 const TTesselIndexCondition* end) {
    std::vector<std::int64_t> positions;
    auto state = index_.NewScanState();
    TTesselRecordID id;
    bool restart = true;
    while (index_.SeekKey(0, restart, forward, start, end, nullptr, id, state.get())) {
      restart = false;
      positions.push_back(PositionOf(id));
      if (positions.size() > shape_.entries.size()) break;
    }
    return positions;
  }

  // The count of an equality's run as the general seek gives it: a scan
  // positions on the run's first entry and keeps its last as the end.
  std::int64_t SeekEstimate(const TTesselIndexCondition& condition, std::int64_t total) {
    auto state = index_.NewScanState();
    TTesselRecordID id;
    index_.SeekKey(0, true, true, &condition, nullptr, nullptr, id, state.get());
    if (!state->EndPath.has_value() || state->Path.Empty()) return 0;
    const double estimate =
        std::nearbyint((state->EndPath->RelativePosition() - state->Path.RelativePosition()) * static_cast<double>(total));
    return static_cast<std::int64_t>(std::clamp(estimate, 0.0, static_cast<double>(total)));
  }

  static std::vector<std::int64_t> Expected(std::int64_t from, std::int64_t to, bool forward) {
    std::vector<std::int64_t> positions;
    for (std::int64_t i = from; i < to; ++i) positions.push_back(i);
    if (!forward) std::reverse(positions.begin(), positions.end());
    return positions;
  }

  void CheckSeeks(int step) {
    ASSERT_NO_FATAL_FAILURE(CheckTree(step));
    const std::int64_t n = static_cast<std::int64_t>(shape_.entries.size());
    const std::int32_t columns = index_.KeyRef().GetColumnCount();
    // Every probe walks its ranges whole, so big trees get one.
    const int probes = n > 5000 ? 1 : 3;
    for (int probe = 0; probe < probes; ++probe) {
      const TRecord record = RandomRecord(Random(case_.operations + 1));
      const TKey key = KeyOf(record);
      for (std::int32_t key_count = columns; key_count >= 1; --key_count) {
        const TBounds bounds = ModelBounds(key, key_count);
        // The run of equal keys a join's probe reads: one descent, then
        // along the leaves, in key order.
        std::vector<TTesselRecordID> equal;
        index_.CollectEqualKeys(0, record.data(), key_count, equal);
        std::vector<std::int64_t> equal_positions;
        for (const TTesselRecordID& id : equal) equal_positions.push_back(PositionOf(id));
        ASSERT_EQ(equal_positions, Expected(bounds.lower, bounds.upper, true))
            << "step " << step << ", equal keys over " << key_count << " columns";
        const TTesselIndexCondition run{TOp::kEqual, record.data(), key_count};
        ASSERT_EQ(index_.CountKeysInRange(0, run, run, n), SeekEstimate(run, n))
            << "step " << step << ", count of equal keys over " << key_count << " columns";
        for (TOp op : {TOp::kNone, TOp::kEqual, TOp::kLess, TOp::kGreater, TOp::kLessOrEqual,
                       TOp::kGreaterOrEqual}) {
          const TTesselIndexCondition condition{op, record.data(), key_count};
          const auto [from, to] = Range(op, bounds, n);
          for (bool forward : {true, false}) {
            ASSERT_EQ(Scan(forward, &condition, nullptr), Expected(from, to, forward))
                << "step " << step << ", operator " << static_cast<int>(op) << ", columns "
                << key_count << (forward ? ", forward" : ", backward");
          }
        }
      }
      // A range between two keys, empty when they are the wrong way round.
      const TRecord other = RandomRecord(Random(case_.operations + 1));
      const TBounds low = ModelBounds(key, columns);
      const TBounds high = ModelBounds(KeyOf(other), columns);
      const TTesselIndexCondition above{TOp::kGreater, record.data(), columns};
      const TTesselIndexCondition below{TOp::kLess, other.data(), columns};
      const std::int64_t from = low.upper;
      const std::int64_t to = std::max(high.lower, from);
      ASSERT_EQ(Scan(true, &above, &below), Expected(from, to, true)) << "step " << step;
      ASSERT_EQ(Scan(false, &below, &above), Expected(from, to, false)) << "step " << step;
      const std::int64_t estimate = index_.CountKeysInRange(0, above, below, n);
      ASSERT_GE(estimate, 0);
      ASSERT_LE(estimate, n);
    }
    ASSERT_NO_FATAL_FAILURE(CheckRecordNumbers(step));
    ASSERT_NO_FATAL_FAILURE(CheckWalks(step));
  }

  void CheckRecordNumbers(int step) {
    if (rows_.empty()) return;
    FakeBitmapTable bitmap_table;
    TTesselRecordBitmap bitmap(&bitmap_table);
    bitmap.SetActive(true);
    std::vector<TTesselRecordID> held;
    for (const TBTreeEntry& entry : shape_.entries) {
      if (Random(3) == 0) {
        bitmap.Insert(entry.id, entry.id, true, false);
        held.push_back(entry.id);
      }
    }
    for (int probe = 0; probe < 5; ++probe) {
      const std::size_t at = static_cast<std::size_t>(Random(static_cast<int>(shape_.entries.size())));
      const TTesselRecordID id = shape_.entries[at].id;
      const TRecord& record = table_.Row(id);
      ASSERT_EQ(index_.GetRecNo(0, id, nullptr, record.data()), static_cast<std::int64_t>(at) + 1)
          << "step " << step;
      TTesselRecordID found;
      index_.GotoRecNo(0, nullptr, found, static_cast<std::int64_t>(at) + 1);
      ASSERT_EQ(found, id) << "step " << step;
      std::int64_t held_before = 0;
      for (std::size_t i = 0; i <= at; ++i) held_before += bitmap.Contains(shape_.entries[i].id);
      ASSERT_EQ(index_.GetRecNo(0, id, &bitmap, record.data()), held_before) << "step " << step;
      if (!held.empty()) {
        const std::size_t nth = static_cast<std::size_t>(Random(static_cast<int>(held.size())));
        index_.GotoRecNo(0, &bitmap, found, static_cast<std::int64_t>(nth) + 1);
        ASSERT_EQ(found, held[nth]) << "step " << step;
      }
    }
    TTesselRecordID found;
    EXPECT_THROW(index_.GotoRecNo(0, nullptr, found, static_cast<std::int64_t>(rows_.size()) + 1),
                 ETesselException);
  }

  void CheckWalks(int step) {
    for (bool forward : {true, false}) {
      TRecord buffer(static_cast<std::size_t>(table_.RecordSize()));
      TTesselReadRecordRequest request;
      request.Buffer = buffer.data();
      request.Mode = forward ? TTesselGetRecordMode::grmNext : TTesselGetRecordMode::grmPrior;
      request.AtBegin = forward;
      request.AtEnd = !forward;
      std::vector<TTesselRecordID> walked;
      for (;;) {
        index_.GetRecord(0, request);
        if (request.Result != TTesselGetRecordResult::grOK) break;
        walked.push_back(request.RecordID);
        ASSERT_LE(walked.size(), shape_.entries.size());
      }
      std::vector<TTesselRecordID> expected;
      for (const TBTreeEntry& entry : shape_.entries) expected.push_back(entry.id);
      if (!forward) std::reverse(expected.begin(), expected.end());
      ASSERT_EQ(walked, expected) << "step " << step << (forward ? " forward" : " backward");
      ASSERT_EQ(request.Result, forward ? TTesselGetRecordResult::grEOF : TTesselGetRecordResult::grBOF);
    }
  }

  class FakeBitmapTable : public TTesselRecordBitmapTable {
   public:
    std::int64_t GetRecordCount() override { return 0; }
    bool ComparePageNoOnly() const override { return false; }
    bool CompareAsNumber() const override { return false; }
  };

  const TModelCase case_;
  TFakeIndexTable table_;
  TTesselBTreeIndex index_{table_};
  std::mt19937 random_;
  std::vector<TTesselRecordID> rows_;
  std::int32_t next_id_ = 1;
  TBTreeShape shape_;
  TBTreeShape counted_;  // of the check after every step, without entries
  std::unordered_map<std::int64_t, std::int64_t> positions_;  // RecordID -> place in key order
  std::int32_t peak_depth_ = 0;
};

class IndexModelTest : public ::testing::TestWithParam<TModelCase> {};

TEST_P(IndexModelTest, AgreesWithTheModelAndKeepsItsInvariants) {
  IndexModel model(GetParam());
  model.Run();
}

const TModelCase kModelCases[] = {
    // name, kind, descending, order, operations, entries checked every,
    // seeks every, value range, nulls per mille, seed, spill, grow inserts
    // %, shrink inserts %, peak depth, invariants checked every
    {"WideKeys", TKeyKind::kWide, false, TOrder::kRandom, 10000, 100, 1000, 400, 20, 11, false, 70, 25, 5},
    {"WideKeysDescending", TKeyKind::kWide, true, TOrder::kRandom, 3000, 100, 1000, 60, 50, 12, false, 70, 25, 5},
    {"WideKeysAscendingInserts", TKeyKind::kWide, false, TOrder::kAscending, 1500, 50, 750, 0, 0, 13, false, 70, 25, 5},
    {"WideKeysDescendingInserts", TKeyKind::kWide, false, TOrder::kDescending, 1500, 50, 750, 0, 0, 14, false, 70, 25, 5},
    // Two entries a page: every page but the root at most one removal from
    // under-filled, fan-out two, trees of eight levels and more.
    {"LongestKeys", TKeyKind::kLongest, false, TOrder::kRandom, 3000, 100, 1000, 400, 20, 15, false, 70, 25, 7},
    {"IntegerKeys", TKeyKind::kInteger, false, TOrder::kRandom, 100000, 10000, 25000, 600, 10, 21, false, 70, 25, 2},
    // A hundred thousand ascending rows split the root node (three levels),
    // then deleting them all in random order merges back down; a tree this
    // big is checked at intervals.
    {"IntegerThreeLevels", TKeyKind::kInteger, false, TOrder::kAscending, 200000, 20000, 100000, 0, 0, 25, false, 100, 0, 3, 20000},
    {"IntegerKeysDescending", TKeyKind::kInteger, true, TOrder::kRandom, 100000, 10000, 25000, 300, 30, 22, false, 70, 25, 2},
    {"IntegerAscendingInserts", TKeyKind::kInteger, false, TOrder::kAscending, 10000, 2000, 5000, 0, 0, 23, false, 70, 25, 2},
    {"IntegerDescendingInserts", TKeyKind::kInteger, true, TOrder::kDescending, 10000, 2000, 5000, 0, 0, 24, false, 70, 25, 2},
    {"TwoColumns", TKeyKind::kTwoColumn, true, TOrder::kRandom, 6000, 500, 2000, 1000, 40, 31, false, 70, 25, 2},
    {"CaseInsensitiveText", TKeyKind::kCaseInsensitiveText, false, TOrder::kRandom, 6000, 500, 2000, 1000, 40, 41, false, 70, 25, 2},
    {"EveryPageSpilled", TKeyKind::kInteger, false, TOrder::kRandom, 4000, 500, 2000, 2000, 10, 51, true, 70, 25, 2},
};

INSTANTIATE_TEST_SUITE_P(Keys, IndexModelTest, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<TModelCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
