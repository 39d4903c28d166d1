// Building an index over rows that are already there: the tree built from
// the sorted entries must be, in meaning, the tree one insert per row
// builds. Each case fills two tables alike, builds one index by
// CreateIndex and the other by InsertEntry in the order the rows are
// scanned, and compares the two: the entries in key order (duplicates in
// the same RecordID order), walks both ways, every seek operator over every
// key prefix, runs of equal keys and record numbers; then the same inserts,
// updates and deletes go to both and they are compared again. Keys over
// integer columns alone are also checked against an order computed here
// from the values. Unique and primary builds over duplicate keys are
// refused with the insert's error and leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/page/memory_page_manager.h"
#include "tests/sqlengine/storage/support/btree_checker.h"
#include "tests/sqlengine/storage/support/fake_index_table.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

using TOp = TTesselSeekOperator;

// Field numbers of the tables.
constexpr std::int32_t kI = 0;  // Integer
constexpr std::int32_t kT = 1;  // Char(12), compared through the collation
constexpr std::int32_t kW = 2;  // Char(400): with I, a key of 407 bytes (few entries a page)
constexpr std::int32_t kJ = 3;  // Integer
// Types whose values the build orders as numbers of their own.
constexpr std::int32_t kD = 4;   // Double
constexpr std::int32_t kL = 5;   // LargeInt
constexpr std::int32_t kS = 6;   // SmallInt
constexpr std::int32_t kG = 7;   // Single
constexpr std::int32_t kB = 8;   // Boolean
constexpr std::int32_t kTS = 9;  // TimeStamp
constexpr std::int32_t kC = 10;  // Cardinal
constexpr std::int32_t kLong = 11;  // Char(1346): with I, the longest key (three entries a page)

std::unique_ptr<TFakeIndexTable> MakeTable() {
  auto table = std::make_unique<TFakeIndexTable>();
  table->AddField("I", TTesselFieldType::aftInteger);
  table->AddField("T", TTesselFieldType::aftChar, 12);
  table->AddField("W", TTesselFieldType::aftChar, 400);
  table->AddField("J", TTesselFieldType::aftInteger);
  table->AddField("D", TTesselFieldType::aftDouble);
  table->AddField("L", TTesselFieldType::aftLargeInt);
  table->AddField("S", TTesselFieldType::aftSmallInt);
  table->AddField("G", TTesselFieldType::aftSingle);
  table->AddField("B", TTesselFieldType::aftBoolean);
  table->AddField("TS", TTesselFieldType::aftTimeStamp);
  table->AddField("C", TTesselFieldType::aftCardinal);
  table->AddField("LONG", TTesselFieldType::aftChar, 1346);
  table->Layout();
  return table;
}

// Texts whose collation order is not their byte order: cases that differ
// only in letter case, Cyrillic in the Windows-1251 bytes the engine
// stores, digits and punctuation, a prefix of another.
const std::vector<std::string> kWords = {
    "abc", "ABC", "Abc", "abd", "ab", "b", "B", "z", "Zeta", "10", "9", "a-b", "a b",
    "\xE0\xE1\xE2", "\xC0\xC1\xC2", "\xC0\xE1\xE2", "\xE1", "\xC1", "\xFF\xFE", "", "yes", "Yes"};

struct TBulkCase {
  const char* name;
  std::vector<TIndexColumnSpec> columns;
  int rows;
  int value_range;     // I and J drawn from [0, value_range)
  int null_per_mille;  // each column null this often
  bool ascending_rows = false;  // I grows with the row instead of being drawn
  int min_depth = 1;            // the bulk tree must reach this many levels
  int max_depth = 32;           // and not go beyond this many
};

void PrintTo(const TBulkCase& c, std::ostream* out) { *out << c.name; }

std::string CaseName(const ::testing::TestParamInfo<TBulkCase>& info) { return info.param.name; }

class BulkBuildTest : public ::testing::TestWithParam<TBulkCase> {
 protected:
  BulkBuildTest() : bulk_table_(MakeTable()), insert_table_(MakeTable()), random_(20261214) {}

  int Random(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  TRecord RandomRecord(int sequence) {
    const TBulkCase& c = GetParam();
    TRecord record = bulk_table_->NewRecord();
    const auto null = [&] { return Random(1000) < c.null_per_mille; };
    if (!null()) bulk_table_->SetInt32(record, kI, c.ascending_rows ? sequence : Random(std::max(1, c.value_range)));
    if (!null()) bulk_table_->SetText(record, kT, kWords[static_cast<std::size_t>(Random(static_cast<int>(kWords.size())))]);
    if (!null()) bulk_table_->SetText(record, kW, std::string(static_cast<std::size_t>(Random(4)), 'w'));
    if (!null()) bulk_table_->SetInt32(record, kJ, Random(std::max(1, c.value_range)));
    // Values the comparison treats as equal in more than one form (the two
    // zeros, every not-a-number, true as -1 and 1), infinities, and
    // numbers on both sides of zero.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> doubles{-kInf, -1e300, -2.5, -0.0, 0.0, 4.9e-324, 2.5, 1e300, kInf, kNaN, -kNaN};
    const auto signed_value = [&] { return Random(std::max(1, c.value_range)) - c.value_range / 2; };
    if (!null()) {
      const bool listed = Random(2) == 0;
      bulk_table_->SetDouble(record, kD, listed ? doubles[static_cast<std::size_t>(Random(static_cast<int>(doubles.size())))]
                                                : signed_value() / 4.0);
    }
    if (!null()) {
      const std::int64_t large = std::int64_t{signed_value()} * 1000000000007LL;
      bulk_table_->SetBytes(record, kL, &large, sizeof large);
    }
    if (!null()) {
      const auto small = static_cast<std::int16_t>(signed_value());
      bulk_table_->SetBytes(record, kS, &small, sizeof small);
    }
    if (!null()) {
      const std::vector<float> floats{-1.5f, -0.0f, 0.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(), 3.25f};
      const float single = floats[static_cast<std::size_t>(Random(static_cast<int>(floats.size())))];
      bulk_table_->SetBytes(record, kG, &single, sizeof single);
    }
    if (!null()) {
      const std::int16_t truth = static_cast<std::int16_t>(Random(3) - 1);
      bulk_table_->SetBytes(record, kB, &truth, sizeof truth);
    }
    if (!null()) {
      const std::int32_t stamp[2] = {signed_value(), (Random(3) - 1) * 1000};
      bulk_table_->SetBytes(record, kTS, stamp, sizeof stamp);
    }
    if (!null()) {
      const std::uint32_t cardinal = static_cast<std::uint32_t>(Random(std::max(1, c.value_range))) * 0x12345679u;
      bulk_table_->SetBytes(record, kC, &cardinal, sizeof cardinal);
    }
    if (!null()) bulk_table_->SetText(record, kLong, std::string(static_cast<std::size_t>(Random(3)), 'l'));
    return record;
  }

  // Row ids run in one order while the fake table scans them in another
  // (by page, then item), so the order of the scan is what decides.
  static TTesselRecordID IdOf(int row) { return TTesselRecordID{row % 97, static_cast<std::int16_t>(row / 97)}; }

  void Build(bool primary = false) {
    const TBulkCase& c = GetParam();
    for (int row = 0; row < c.rows; ++row) {
      const TRecord record = RandomRecord(row);
      bulk_table_->PutRow(IdOf(row), record);
      insert_table_->PutRow(IdOf(row), record);
      ids_.push_back(IdOf(row));
    }
    next_row_ = c.rows;
    DefineIndex(bulk_def_, "IDX", c.columns);
    bulk_def_.SetPrimary(primary);
    bulk_ = std::make_unique<TTesselBTreeIndex>(*bulk_table_);
    bulk_->CreateIndex(0, bulk_def_);
    ASSERT_EQ(bulk_def_.IndexObjectID(), bulk_->RootPageNo());

    TTesselIndexDef insert_def;
    DefineIndex(insert_def, "IDX", c.columns);
    inserted_ = std::make_unique<TTesselBTreeIndex>(*insert_table_);
    inserted_->CreateKeyRef(insert_def);
    insert_table_->ScanRecords(0, [&](const std::uint8_t* record, const TTesselRecordID& id) {
      inserted_->InsertEntry(0, record, id);
    });
    Commit();
  }

  void Commit() {
    bulk_table_->Pages().Commit(0);
    insert_table_->Pages().Commit(0);
    bulk_->FreeSessionKeyPaths(-1);
    inserted_->FreeSessionKeyPaths(-1);
  }

  // Rows in key order read the way a cursor reads them (through the key
  // path cache).
  static std::vector<TTesselRecordID> Walk(TTesselBTreeIndex& index, TFakeIndexTable& table, bool forward) {
    std::vector<TTesselRecordID> rows;
    TRecord buffer(static_cast<std::size_t>(table.RecordSize()));
    TTesselReadRecordRequest request;
    request.Buffer = buffer.data();
    request.Mode = forward ? TTesselGetRecordMode::grmNext : TTesselGetRecordMode::grmPrior;
    request.AtBegin = forward;
    request.AtEnd = !forward;
    for (;;) {
      index.GetRecord(0, request);
      if (request.Result != TTesselGetRecordResult::grOK) break;
      rows.push_back(request.RecordID);
      if (rows.size() > table.RowCount()) break;
    }
    return rows;
  }

  static std::vector<TTesselRecordID> Scan(TTesselBTreeIndex& index, bool forward, const TTesselIndexCondition* start,
                                           const TTesselIndexCondition* end, std::size_t limit) {
    std::vector<TTesselRecordID> rows;
    auto state = index.NewScanState();
    TTesselRecordID id;
    bool restart = true;
    while (index.SeekKey(0, restart, forward, start, end, nullptr, id, state.get())) {
      restart = false;
      rows.push_back(id);
      if (rows.size() > limit) break;
    }
    return rows;
  }

  static std::vector<TTesselRecordID> Ids(const TBTreeShape& shape) {
    std::vector<TTesselRecordID> ids;
    for (const TBTreeEntry& entry : shape.entries) ids.push_back(entry.id);
    return ids;
  }

  // The order of the rows computed from their values, for keys over integer
  // columns: null first, a descending column reversed (nulls included),
  // equal keys in the order the table scans them.
  std::optional<std::vector<TTesselRecordID>> IntegerOrder() {
    std::vector<std::int32_t> fields;
    for (const TIndexColumnSpec& column : GetParam().columns) {
      if (column.name == "I") {
        fields.push_back(kI);
      } else if (column.name == "J") {
        fields.push_back(kJ);
      } else {
        return std::nullopt;
      }
    }
    struct TRow {
      TTesselRecordID id;
      std::vector<std::optional<std::int32_t>> values;
    };
    std::vector<TRow> rows;
    bulk_table_->ScanRecords(0, [&](const std::uint8_t* record, const TTesselRecordID& id) {
      TRow row{id, {}};
      for (const std::int32_t field : fields) {
        const TTesselFieldDef& def = bulk_table_->Fields().GetItem(field);
        const bool null = GetBit(field, record);
        std::int32_t value = 0;
        std::memcpy(&value, record + def.DataOffset(), sizeof value);
        row.values.push_back(null ? std::nullopt : std::optional<std::int32_t>(value));
      }
      rows.push_back(row);
    });
    const std::vector<TIndexColumnSpec>& columns = GetParam().columns;
    std::stable_sort(rows.begin(), rows.end(), [&](const TRow& a, const TRow& b) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (a.values[i] == b.values[i]) continue;
        const bool less = a.values[i] < b.values[i];  // nullopt is the least
        return columns[i].descending ? !less : less;
      }
      return false;
    });
    std::vector<TTesselRecordID> ids;
    for (const TRow& row : rows) ids.push_back(row.id);
    return ids;
  }

  // Everything a reader can ask of the two trees, compared.
  void Compare(const std::string& when) {
    TBTreeShape bulk_shape;
    TBTreeShape insert_shape;
    ASSERT_EQ(CheckBTree(*bulk_, 0, &bulk_shape), "") << when;
    ASSERT_EQ(CheckBTree(*inserted_, 0, &insert_shape), "") << when;
    ASSERT_EQ(bulk_shape.entries.size(), ids_.size()) << when;
    ASSERT_EQ(Ids(bulk_shape), Ids(insert_shape)) << when;
    for (std::size_t i = 0; i < bulk_shape.entries.size(); ++i) {
      ASSERT_EQ(bulk_shape.entries[i].key, insert_shape.entries[i].key) << when << ", entry " << i;
    }

    const std::vector<TTesselRecordID> forward = Walk(*bulk_, *bulk_table_, true);
    ASSERT_EQ(forward, Ids(insert_shape)) << when;
    std::vector<TTesselRecordID> backward = Walk(*bulk_, *bulk_table_, false);
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(backward, forward) << when;

    const std::size_t n = ids_.size();
    const std::int32_t columns = static_cast<std::int32_t>(GetParam().columns.size());
    // Probes: keys of rows the index holds and keys that may be absent.
    std::vector<TRecord> probes;
    for (int i = 0; i < 6 && n > 0; ++i) {
      probes.push_back(bulk_table_->Row(ids_[static_cast<std::size_t>(Random(static_cast<int>(n)))]));
    }
    for (int i = 0; i < 3; ++i) probes.push_back(RandomRecord(Random(GetParam().rows + 1)));
    for (const TRecord& probe : probes) {
      for (std::int32_t key_count = columns; key_count >= 1; --key_count) {
        std::vector<TTesselRecordID> bulk_equal;
        std::vector<TTesselRecordID> insert_equal;
        bulk_->CollectEqualKeys(0, probe.data(), key_count, bulk_equal);
        inserted_->CollectEqualKeys(0, probe.data(), key_count, insert_equal);
        ASSERT_EQ(bulk_equal, insert_equal) << when << ", equal keys over " << key_count;
        for (TOp op : {TOp::kEqual, TOp::kLess, TOp::kGreater, TOp::kLessOrEqual, TOp::kGreaterOrEqual}) {
          const TTesselIndexCondition condition{op, probe.data(), key_count};
          for (bool forward_scan : {true, false}) {
            ASSERT_EQ(Scan(*bulk_, forward_scan, &condition, nullptr, n),
                      Scan(*inserted_, forward_scan, &condition, nullptr, n))
                << when << ", operator " << static_cast<int>(op) << ", columns " << key_count
                << (forward_scan ? ", forward" : ", backward");
          }
        }
      }
    }
    // Ranges between two probes, both ways.
    for (std::size_t i = 0; i + 1 < probes.size(); ++i) {
      const TTesselIndexCondition low{TOp::kGreaterOrEqual, probes[i].data(), columns};
      const TTesselIndexCondition high{TOp::kLessOrEqual, probes[i + 1].data(), columns};
      ASSERT_EQ(Scan(*bulk_, true, &low, &high, n), Scan(*inserted_, true, &low, &high, n)) << when;
      ASSERT_EQ(Scan(*bulk_, false, &high, &low, n), Scan(*inserted_, false, &high, &low, n)) << when;
    }
    // Every row is found again and has the same record number.
    for (std::size_t i = 0; i < n; i += std::max<std::size_t>(1, n / 200)) {
      const TTesselRecordID& id = ids_[i];
      const TRecord& record = bulk_table_->Row(id);
      ASSERT_TRUE(bulk_->FindEntry(0, id, nullptr, record.data())) << when;
      ASSERT_EQ(bulk_->GetRecNo(0, id, nullptr, record.data()), inserted_->GetRecNo(0, id, nullptr, record.data()))
          << when;
    }
  }

  // The same inserts, key changes and deletes on both, then a comparison.
  void ChangeBoth() {
    const int inserts = std::max(3, GetParam().rows / 5);
    for (int i = 0; i < inserts; ++i) {
      const int row = next_row_++;
      const TRecord record = RandomRecord(row);
      bulk_table_->PutRow(IdOf(row), record);
      insert_table_->PutRow(IdOf(row), record);
      bulk_->InsertEntry(0, record.data(), IdOf(row));
      inserted_->InsertEntry(0, record.data(), IdOf(row));
      ids_.push_back(IdOf(row));
      Commit();
    }
    ASSERT_NO_FATAL_FAILURE(Compare("after inserts"));
    for (int i = 0; i < inserts && !ids_.empty(); ++i) {
      const std::size_t at = static_cast<std::size_t>(Random(static_cast<int>(ids_.size())));
      const TTesselRecordID id = ids_[at];
      const TRecord old_record = bulk_table_->Row(id);
      const TRecord new_record = RandomRecord(next_row_++);
      bulk_->UpdateEntry(0, old_record.data(), new_record.data(), id);
      inserted_->UpdateEntry(0, old_record.data(), new_record.data(), id);
      bulk_table_->PutRow(id, new_record);
      insert_table_->PutRow(id, new_record);
      Commit();
    }
    ASSERT_NO_FATAL_FAILURE(Compare("after updates"));
    // Deleting most rows makes pages merge, down to an empty index.
    const std::size_t keep = ids_.size() / 10;
    while (ids_.size() > keep) {
      const std::size_t at = static_cast<std::size_t>(Random(static_cast<int>(ids_.size())));
      const TTesselRecordID id = ids_[at];
      bulk_->DeleteEntry(0, bulk_table_->Row(id).data(), id);
      inserted_->DeleteEntry(0, insert_table_->Row(id).data(), id);
      bulk_table_->EraseRow(id);
      insert_table_->EraseRow(id);
      ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(at));
      Commit();
    }
    ASSERT_NO_FATAL_FAILURE(Compare("after deletes"));
  }

  std::unique_ptr<TFakeIndexTable> bulk_table_;
  std::unique_ptr<TFakeIndexTable> insert_table_;
  std::unique_ptr<TTesselBTreeIndex> bulk_;
  std::unique_ptr<TTesselBTreeIndex> inserted_;
  TTesselIndexDef bulk_def_;
  std::vector<TTesselRecordID> ids_;
  int next_row_ = 0;
  std::mt19937 random_;
};

TEST_P(BulkBuildTest, BuildsTheTreeInsertsWouldBuild) {
  ASSERT_NO_FATAL_FAILURE(Build());
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(*bulk_, 0, &shape), "");
  EXPECT_GE(shape.depth, GetParam().min_depth) << "the tree stayed too low to test what it should";
  EXPECT_LE(shape.depth, GetParam().max_depth);
  // Full pages: never more of them than one insert per row makes (an
  // empty table still gets its root, as an index always has one once
  // built).
  TBTreeShape insert_shape;
  ASSERT_EQ(CheckBTree(*inserted_, 0, &insert_shape), "");
  EXPECT_LE(shape.pages, std::max(insert_shape.pages, 1));
  if (const auto expected = IntegerOrder()) {
    EXPECT_EQ(Ids(shape), *expected);
  }
  ASSERT_NO_FATAL_FAILURE(Compare("after the build"));
  ASSERT_NO_FATAL_FAILURE(ChangeBoth());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BulkBuildTest,
    ::testing::Values(
        TBulkCase{"Integer", {{"I"}}, 2000, 100000, 0, false, 2},
        TBulkCase{"IntegerRunsOfDuplicatesAcrossPages", {{"I"}}, 3000, 7, 0, false, 2},
        TBulkCase{"IntegerWithNulls", {{"I"}}, 1500, 40, 200, false, 2},
        TBulkCase{"DescendingIntegerWithNulls", {{"I", true}}, 1500, 40, 200, false, 2},
        TBulkCase{"RowsAlreadyInKeyOrder", {{"I"}}, 1200, 0, 0, true, 2},
        TBulkCase{"DescendingOverRowsInAscendingOrder", {{"I", true}}, 1200, 0, 0, true, 2},
        TBulkCase{"TextThroughTheCollation", {{"T"}}, 1500, 10, 50, false, 2},
        TBulkCase{"CaseBlindText", {{"T", false, true}}, 1500, 10, 50, false, 2},
        TBulkCase{"DescendingCaseBlindText", {{"T", true, true}}, 1500, 10, 50, false, 2},
        TBulkCase{"CompoundWithNulls", {{"I"}, {"T", true}, {"J"}}, 2000, 6, 100, false, 2},
        TBulkCase{"CompoundIntegers", {{"J", true}, {"I"}}, 2000, 30, 100, false, 2},
        TBulkCase{"ManyPagesOfWideKeys", {{"I"}, {"W"}}, 3000, 500, 20, false, 4},
        TBulkCase{"DoubleWithZerosNotANumberAndInfinities", {{"D"}}, 2000, 40, 50, false, 2},
        TBulkCase{"DescendingDouble", {{"D", true}}, 2000, 40, 50, false, 2},
        TBulkCase{"DescendingDoubleThenText", {{"D", true}, {"T"}}, 2000, 40, 50, false, 2},
        TBulkCase{"LargeInt", {{"L"}}, 2000, 200, 50, false, 2},
        TBulkCase{"DescendingSmallInt", {{"S", true}}, 2000, 200, 50, false, 2},
        TBulkCase{"Single", {{"G"}}, 2000, 10, 50, false, 2},
        TBulkCase{"BooleanTrueInTwoForms", {{"B"}}, 1500, 10, 50, false, 2},
        TBulkCase{"TimeStamp", {{"TS"}}, 2000, 100, 50, false, 2},
        TBulkCase{"CardinalAboveTheSignBit", {{"C", true}}, 2000, 30, 50, false, 2},
        TBulkCase{"LongestKeysThreeAPage", {{"I"}, {"LONG"}}, 300, 100, 20, false, 5},
        TBulkCase{"FewRowsOfDescendingDoubles", {{"D", true}}, 600, 40, 50, false, 2},
        TBulkCase{"CaseBlindTextThenDescendingInteger", {{"T", false, true}, {"I", true}}, 2000, 20, 50, false, 2},
        // Each side of a page's capacity: 370 Integer keys fill the root
        // leaf, one more makes two leaves under a root node; the longest
        // keys fill a page with three, so four rows make two levels, nine
        // still two (three leaves under the root) and ten (four leaves over
        // two nodes) three.
        TBulkCase{"IntegerKeysThatFillTheRootLeaf", {{"I"}}, 370, 100, 20, false, 1, 1},
        TBulkCase{"IntegerKeysOneMoreThanALeaf", {{"I"}}, 371, 100, 20, false, 2, 2},
        TBulkCase{"ThreeLongestKeys", {{"I"}, {"LONG"}}, 3, 100, 0, false, 1, 1},
        TBulkCase{"FourLongestKeys", {{"I"}, {"LONG"}}, 4, 100, 0, false, 2, 2},
        TBulkCase{"NineLongestKeys", {{"I"}, {"LONG"}}, 9, 100, 0, false, 2, 2},
        TBulkCase{"TenLongestKeys", {{"I"}, {"LONG"}}, 10, 100, 0, false, 3, 3},
        TBulkCase{"OneRecord", {{"I"}}, 1, 10, 0, false, 1},
        TBulkCase{"EmptyTable", {{"T"}}, 0, 10, 0, false, 1}),
    CaseName);

// A unique or primary build over rows that share a key is refused with the
// error an insert of the second row gets, wherever the two rows stand, and
// leaves no root and no page; keys with a null column never clash.
TEST(BulkBuildRefusalTest, DuplicateKeysRefuseAUniqueBuildAndLeaveNothing) {
  struct TCase {
    const char* name;
    std::vector<TIndexColumnSpec> columns;
    bool primary;
    int first;   // the row whose key the last row repeats; -1: none repeated
    bool null;   // the repeated key has a null column
    std::int32_t code;  // 0: built
    const char* text;
  };
  const std::vector<TCase> cases{
      {"UQ_FIRST_LAST", {{"I"}}, false, 0, false, 30320, "Constraint unique 'UQ_FIRST_LAST' violated. Duplicate found."},
      {"PK_MIDDLE", {{"I"}}, true, 700, false, 30319, "Primary Key constraint 'PK_MIDDLE' violated. Duplicate found."},
      {"UQ_CASE_BLIND", {{"T", false, true}}, false, 5, false, 30320,
       "Constraint unique 'UQ_CASE_BLIND' violated. Duplicate found."},
      {"UQ_NULLS", {{"I"}, {"J"}}, false, 3, true, 0, ""},
      {"UQ_DISTINCT", {{"I"}}, false, -1, false, 0, ""},
  };
  for (const TCase& test_case : cases) {
    TFakeIndexTable table;
    table.AddField("I", TTesselFieldType::aftInteger);
    table.AddField("T", TTesselFieldType::aftChar, 12);
    table.AddField("W", TTesselFieldType::aftChar, 400);
    table.AddField("J", TTesselFieldType::aftInteger);
    table.Layout();
    constexpr int kRows = 1500;
    std::vector<TRecord> records;
    for (int row = 0; row < kRows; ++row) {
      TRecord record = table.NewRecord();
      table.SetInt32(record, kI, row * 3);
      // Distinct texts, the same but for letter case in the repeated row.
      table.SetText(record, kT, "k" + std::to_string(row));
      if (!(test_case.null && row == test_case.first)) table.SetInt32(record, kJ, row);
      records.push_back(record);
    }
    if (test_case.first >= 0) {
      TRecord& last = records.back();
      table.SetInt32(last, kI, test_case.first * 3);
      table.SetText(last, kT, "K" + std::to_string(test_case.first));
      if (test_case.null) {
        table.SetNull(last, kJ);
      } else {
        table.SetInt32(last, kJ, test_case.first);
      }
    }
    for (int row = 0; row < kRows; ++row) table.PutRow(TTesselRecordID{row, 0}, records[static_cast<std::size_t>(row)]);
    TTesselIndexDef def;
    DefineIndex(def, test_case.name, test_case.columns, !test_case.primary);
    def.SetPrimary(test_case.primary);
    TTesselBTreeIndex index(table);
    if (test_case.code != 0) {
      EXPECT_TRUE(RaisesTessel([&] { index.CreateIndex(0, def); }, test_case.code, test_case.text)) << test_case.name;
      table.Pages().Commit(0);
      EXPECT_EQ(def.IndexObjectID(), -1) << test_case.name;
      EXPECT_EQ(index.RootPageNo(), -1) << test_case.name;
      EXPECT_EQ(table.Pages().GetAllocatedPageCount(), 0) << test_case.name;
      continue;
    }
    index.CreateIndex(0, def);
    table.Pages().Commit(0);
    TBTreeShape shape;
    ASSERT_EQ(CheckBTree(index, 0, &shape), "") << test_case.name;
    EXPECT_EQ(shape.entries.size(), static_cast<std::size_t>(kRows)) << test_case.name;
    // The built index still guards its keys.
    EXPECT_FALSE(index.IsKeyFree(0, records[10].data())) << test_case.name;
    TRecord fresh = table.NewRecord();
    table.SetInt32(fresh, kI, 1);
    table.SetInt32(fresh, kJ, 1);
    EXPECT_TRUE(index.IsKeyFree(0, fresh.data())) << test_case.name;
  }
}

// Pages run out part-way through the build: every page taken so far goes
// back, the index has no root, and a build with room afterwards succeeds.
// A memory page store grows by a step of pages at a time, so the build
// needs more than one step and has room for only the first.
TEST(BulkBuildRefusalTest, ABuildThatRunsOutOfMemoryPartWayLeavesNoPages) {
  TFakeIndexTable table;
  table.AddField("I", TTesselFieldType::aftInteger);
  table.Layout();
  const int rows = 370 * (kTesselPageGrowthStep + 10);  // 370 entries a leaf
  std::mt19937 random(7);
  for (int row = 0; row < rows; ++row) {
    TRecord record = table.NewRecord();
    table.SetInt32(record, 0, static_cast<std::int32_t>(random() % 1000000));
    table.PutRow(TTesselRecordID{row, 0}, record);
  }
  TTesselIndexDef def;
  DefineIndex(def, "IDX", {{"I"}});
  TTesselBTreeIndex index(table);
  TTesselMemoryManager& memory = TesselMemoryManager();
  const std::int64_t previous_limit = memory.Limit();
  {
    TScopeGuard restore_limit([&] { memory.SetLimit(previous_limit); });
    memory.SetLimit(memory.CurrentUsage() + std::int64_t{kTesselPageGrowthStep} * (kTesselPageSize + 256) +
                    kTesselPageSize);
    EXPECT_TRUE(RaisesTessel([&] { index.CreateIndex(0, def); }, kMemoryLimitExceeded30004, ""));
  }
  table.Pages().Commit(0);
  EXPECT_EQ(def.IndexObjectID(), -1);
  EXPECT_EQ(index.RootPageNo(), -1);
  EXPECT_EQ(table.Pages().GetAllocatedPageCount(), 0);
  index.CreateIndex(0, def);
  table.Pages().Commit(0);
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(index, 0, &shape), "");
  EXPECT_EQ(shape.entries.size(), static_cast<std::size_t>(rows));
}

// Memory the build's own buffers cannot get is the engine's out-of-memory
// error, not the run time's, and the index is left without a root.
TEST(BulkBuildRefusalTest, MemoryTheEntriesCannotGetIsTheEnginesOutOfMemoryError) {
  TFakeIndexTable table;
  table.AddField("I", TTesselFieldType::aftInteger);
  table.Layout();
  for (int row = 0; row < 1000; ++row) {
    TRecord record = table.NewRecord();
    table.SetInt32(record, 0, row % 17);
    table.PutRow(TTesselRecordID{row, 0}, record);
  }
  table.fail_scan_after = 600;
  table.fail_scan_for_memory = true;
  TTesselIndexDef def;
  DefineIndex(def, "IDX", {{"I"}});
  TTesselBTreeIndex index(table);
  EXPECT_TRUE(RaisesTessel([&] { index.CreateIndex(0, def); }, kGetMemError30015, "GetMem error: Out of memory"));
  table.Pages().Commit(0);
  EXPECT_EQ(def.IndexObjectID(), -1);
  EXPECT_EQ(index.RootPageNo(), -1);
  EXPECT_EQ(table.Pages().GetAllocatedPageCount(), 0);
}

}  // namespace
