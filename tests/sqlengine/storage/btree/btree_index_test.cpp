// The B-tree index: building and dropping, cursor reads, record numbers,
// duplicate keys, uniqueness, range seeks and counts, regressions of the
// merge and end-seek faults, not-a-number keys, damaged pages, and saved
// pages attached again.
#include "sqlengine/storage/btree/btree_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/io/memory_stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/page/temporary_page_manager.h"
#include "tests/sqlengine/storage/support/btree_checker.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/fake_index_table.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

// Provided by the sanitizer runtime when there is one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void* memory, std::size_t size),
    void (*free_hook)(const volatile void* memory)) __attribute__((weak));

namespace {

bool counting_allocations = false;
long allocations = 0;

void CountAllocation(const volatile void*, std::size_t) {
  if (counting_allocations) ++allocations;
}

void IgnoreFree(const volatile void*) {}

// Installs the hook once per process; false without a sanitizer runtime.
bool AllocationCountingAvailable() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks != nullptr &&
      __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
  return installed;
}

// Counts the heap allocations of `action`.
template <typename TAction>
long AllocationsOf(TAction&& action) {
  allocations = 0;
  counting_allocations = true;
  action();
  counting_allocations = false;
  return allocations;
}

using TOp = TTesselSeekOperator;
using TMode = TTesselGetRecordMode;
using TResult = TTesselGetRecordResult;

// A memory page manager that counts the calls that reach it.
class CountingPageManager : public TTesselMemoryPageManager {
 public:
  void Lock(bool write) override {
    ++locks;
    TTesselMemoryPageManager::Lock(write);
  }
  int locks = 0;
};

// Rows with an Integer "ID" (field 0), a Char(1346) "PAD" (field 1) and a
// Char(992) "MID" (field 2); indexes over ID alone, or ID with one of the
// text columns for wide keys.
class IndexTest : public ::testing::Test {
 protected:
  IndexTest() {
    auto pages = std::make_unique<CountingPageManager>();
    pages_ = pages.get();
    table_ = std::make_unique<TFakeIndexTable>(std::move(pages));
    table_->AddField("ID", TTesselFieldType::aftInteger);
    table_->AddField("PAD", TTesselFieldType::aftChar, 1346);
    table_->AddField("MID", TTesselFieldType::aftChar, 992);
    table_->Layout();
    index_ = std::make_unique<TTesselBTreeIndex>(*table_);
  }

  void UseIndex(const std::vector<TIndexColumnSpec>& columns, bool unique = false) {
    DefineIndex(def_, "IDX", columns, unique);
    index_->CreateKeyRef(def_);
  }

  TRecord Record(std::int32_t value, bool null = false) const {
    TRecord record = table_->NewRecord();
    if (!null) table_->SetInt32(record, 0, value);
    table_->SetText(record, 1, "");
    table_->SetText(record, 2, "");
    return record;
  }

  // Inserts a row whose RecordID is (row, 0) and commits.
  void Add(std::int32_t row, std::int32_t value, bool null = false) {
    const TRecord record = Record(value, null);
    table_->PutRow(TTesselRecordID{row, 0}, record);
    index_->InsertEntry(0, record.data(), TTesselRecordID{row, 0});
    Commit();
  }

  void Remove(std::int32_t row) {
    const TTesselRecordID id{row, 0};
    index_->DeleteEntry(0, table_->Row(id).data(), id);
    table_->EraseRow(id);
    Commit();
  }

  void Commit() {
    table_->Pages().Commit(0);
    index_->FreeSessionKeyPaths(-1);
  }

  // Overwrites bytes of a page as damage from outside would, and commits.
  void Poke(std::int32_t page_no, std::size_t offset, const void* bytes, std::size_t size) {
    TTesselPage* page = table_->Pages().GetPage(0, page_no, nullptr);
    std::memcpy(page->Buffer() + offset, bytes, size);
    page->SetDirty(true);
    table_->Pages().ReleasePage(page);
    table_->Pages().Commit(0);
  }

  // Rows in key order, read the way a cursor reads them.
  std::vector<std::int32_t> Walk(bool forward = true) {
    std::vector<std::int32_t> rows;
    TRecord buffer(static_cast<std::size_t>(table_->RecordSize()));
    TTesselReadRecordRequest request;
    request.Buffer = buffer.data();
    request.Mode = forward ? TMode::grmNext : TMode::grmPrior;
    request.AtBegin = forward;
    request.AtEnd = !forward;
    for (;;) {
      index_->GetRecord(0, request);
      if (request.Result != TResult::grOK) break;
      rows.push_back(request.RecordID.PageNo);
      if (rows.size() > 100000) break;
    }
    return rows;
  }

  // Rows a scan delivers, from the start.
  std::vector<std::int32_t> Scan(bool forward, const TTesselIndexCondition* start,
                                 const TTesselIndexCondition* end) {
    std::vector<std::int32_t> rows;
    auto state = index_->NewScanState();
    TTesselRecordID id;
    bool restart = true;
    while (index_->SeekKey(0, restart, forward, start, end, nullptr, id, state.get())) {
      restart = false;
      rows.push_back(id.PageNo);
    }
    return rows;
  }

  CountingPageManager* pages_;
  std::unique_ptr<TFakeIndexTable> table_;
  std::unique_ptr<TTesselBTreeIndex> index_;
  TTesselIndexDef def_;
};

// ---- Building and dropping ------------------------------------------------------

TEST_F(IndexTest, CreateIndexBuildsFromTheRowsAndWritesTheRoot) {
  DefineIndex(def_, "IDX", {{"ID"}});
  for (std::int32_t row = 0; row < 1000; ++row) table_->PutRow(TTesselRecordID{row, 0}, Record((row * 37) % 1000));
  index_->CreateIndex(0, def_);
  Commit();
  EXPECT_EQ(def_.IndexObjectID(), index_->RootPageNo());
  EXPECT_GE(def_.IndexObjectID(), 0);
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(*index_, 0, &shape), "");
  EXPECT_EQ(shape.entries.size(), 1000u);
  EXPECT_EQ(shape.depth, 2);
}

TEST_F(IndexTest, FailedBuildLeavesNoPagesBehind) {
  DefineIndex(def_, "IDX", {{"ID"}});
  for (std::int32_t row = 0; row < 800; ++row) table_->PutRow(TTesselRecordID{row, 0}, Record(row));
  table_->fail_scan_after = 500;
  EXPECT_THROW(index_->CreateIndex(0, def_), std::runtime_error);
  Commit();
  EXPECT_EQ(def_.IndexObjectID(), -1);
  EXPECT_EQ(index_->RootPageNo(), -1);
  EXPECT_EQ(table_->Pages().GetAllocatedPageCount(), 0);
}

TEST_F(IndexTest, DefinitionsThatDoNotFitTheTableAreRefused) {
  DefineIndex(def_, "IDX", {{"ID"}, {"NOPE"}});
  EXPECT_TRUE(RaisesTessel([&] { index_->CreateKeyRef(def_); }, kIndexFieldNotFound20043,
                           "Cannot find index field 'NOPE'"));
  DefineIndex(def_, "IDX", {{"ID"}});
  table_->hide_fields = true;
  EXPECT_TRUE(RaisesTessel([&] { index_->CreateKeyRef(def_); }, kPointerIsNil20045, "Pointer is nil"));
  table_->hide_fields = false;
  DefineIndex(def_, "WIDE", {{"ID"}, {"PAD"}, {"MID"}});
  EXPECT_TRUE(RaisesTessel([&] { index_->CreateKeyRef(def_); }, kIndexKeyTooLong20041,
                           "Cannot create index 'WIDE' - key size 2347 exceeds the limit of 2033 bytes"));
}

// A new index leaves room for three keys a page; pages an older build
// wrote with keys of two a page are attached, read and dropped, but take
// no new key (an insert or a changed key is refused before any page
// changes; deletes and unchanged keys go through).
TEST_F(IndexTest, KeysWiderThanThreeAPageAreRefusedForNewIndexesOnly) {
  DefineIndex(def_, "TWICE", {{"MID"}, {"MID"}});
  table_->PutRow(TTesselRecordID{1, 0}, Record(1));
  EXPECT_TRUE(RaisesTessel([&] { index_->CreateIndex(0, def_); }, kIndexKeyTooLong20041,
                           "Cannot create index 'TWICE' - key size 1988 exceeds the limit of 1353 bytes"));
  EXPECT_EQ(index_->RootPageNo(), -1);
  table_->EraseRow(TTesselRecordID{1, 0});
  UseIndex({{"ID"}, {"PAD"}});
  EXPECT_EQ(index_->KeyRef().KeySize(), kTesselMaxKeySize);
  Add(1, 1);
  index_.reset();

  index_ = std::make_unique<TTesselBTreeIndex>(*table_);
  DefineIndex(def_, "TWICE", {{"MID"}, {"MID"}});
  index_->CreateKeyRef(def_);
  EXPECT_EQ(index_->KeyRef().KeySize(), 1988);
  const TRecord record = Record(2);
  const std::string refused = "Index 'TWICE' holds keys of 1988 bytes, more than the limit of 1353 bytes";
  EXPECT_TRUE(RaisesTessel([&] { index_->InsertEntry(0, record.data(), TTesselRecordID{2, 0}); },
                           kIndexKeyTooWide10972, refused));
  EXPECT_EQ(index_->RootPageNo(), -1) << "refused before a root was made";
  TRecord changed = Record(2);
  table_->SetText(changed, 2, "changed");
  EXPECT_TRUE(RaisesTessel([&] { index_->CheckNewEntry(record.data(), changed.data()); }, kIndexKeyTooWide10972,
                           refused));
  EXPECT_NO_THROW(index_->CheckNewEntry(record.data(), Record(3).data())) << "the same key";
}

TEST_F(IndexTest, ColumnFoundWithoutRegardToCase) {
  UseIndex({{"id"}});
  Add(1, 5);
  EXPECT_EQ(index_->KeyRef().KeySize(), 5);
  EXPECT_EQ(Walk(), std::vector<std::int32_t>{1});
}

TEST_F(IndexTest, DropIndexFreesEveryPage) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 2000; ++row) Add(row, row);
  EXPECT_GT(table_->Pages().GetAllocatedPageCount(), 5);
  index_->DropIndex(0);
  Commit();
  EXPECT_EQ(table_->Pages().GetAllocatedPageCount(), 0);
  EXPECT_EQ(index_->RootPageNo(), -1);
  index_->DropIndex(0);  // nothing left to drop
  Add(1, 1);
  EXPECT_EQ(Walk(), std::vector<std::int32_t>{1});
}

// ---- Entries -------------------------------------------------------------------

TEST_F(IndexTest, DeletingAMissingEntryIsRefusedAndReleasesItsPages) {
  UseIndex({{"ID"}});
  const TRecord record = Record(4);
  EXPECT_TRUE(RaisesTessel([&] { index_->DeleteEntry(0, record.data(), TTesselRecordID{4, 0}); },
                           kIndexEntryNotFound20027, "Index error: cannot delete entry. Entry not found"));
  for (std::int32_t row = 0; row < 500; ++row) Add(row, row);
  EXPECT_TRUE(RaisesTessel([&] { index_->DeleteEntry(0, record.data(), TTesselRecordID{9, 0}); },
                           kIndexEntryNotFound20027, "Index error: cannot delete entry"));
  Commit();  // would refuse a page still in use
  EXPECT_EQ(CheckBTree(*index_, 0), "");
}

TEST_F(IndexTest, UpdateThatKeepsTheKeyTouchesNoPage) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 400; ++row) Add(row, row);
  TRecord changed = Record(7);
  table_->SetText(changed, 2, "other text");
  const int before = pages_->locks;
  index_->UpdateEntry(0, table_->Row(TTesselRecordID{7, 0}).data(), changed.data(), TTesselRecordID{7, 0});
  EXPECT_EQ(pages_->locks, before);
  index_->UpdateEntry(0, table_->Row(TTesselRecordID{7, 0}).data(), Record(1000).data(), TTesselRecordID{7, 0});
  table_->PutRow(TTesselRecordID{7, 0}, Record(1000));
  Commit();
  EXPECT_GT(pages_->locks, before);
  EXPECT_EQ(Walk().back(), 7);
}

// ---- Cursor reads -----------------------------------------------------------------

TEST_F(IndexTest, GetRecordWalksInKeyOrderAndReportsBothEnds) {
  UseIndex({{"ID", true}});
  TTesselReadRecordRequest request;
  request.Mode = TMode::grmNext;
  request.AtBegin = true;
  index_->GetRecord(0, request);
  EXPECT_EQ(request.Result, TResult::grEOF) << "an index without pages has no rows";

  for (std::int32_t row = 0; row < 10; ++row) Add(row, row % 4);
  TRecord buffer(static_cast<std::size_t>(table_->RecordSize()));
  request = TTesselReadRecordRequest();
  request.Buffer = buffer.data();
  request.Mode = TMode::grmNext;
  request.AtBegin = true;
  index_->GetRecord(0, request);
  ASSERT_EQ(request.Result, TResult::grOK);
  EXPECT_FALSE(request.AtBegin);
  EXPECT_EQ(request.Mode, TMode::grmNext) << "the mode is restored after the row is read";
  EXPECT_EQ(buffer, table_->Row(request.RecordID)) << "the row itself is read";
  std::int32_t value;
  std::memcpy(&value, buffer.data() + table_->Fields().GetItem(0).DataOffset(), 4);
  EXPECT_EQ(value, 3) << "descending: the largest key first";

  const std::vector<std::int32_t> forward = Walk();
  ASSERT_EQ(forward.size(), 10u);
  std::vector<std::int32_t> backward = Walk(false);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, forward);

  request.AtBegin = false;
  request.RecordID = TTesselRecordID{forward.back(), 0};
  table_->ReadRecord(request);
  request.Mode = TMode::grmNext;
  index_->GetRecord(0, request);
  EXPECT_EQ(request.Result, TResult::grEOF);
  EXPECT_TRUE(request.AtEnd);
  EXPECT_FALSE(request.AtBegin);

  request = TTesselReadRecordRequest();
  request.Buffer = buffer.data();
  request.RecordID = TTesselRecordID{forward.front(), 0};
  table_->ReadRecord(request);
  request.Mode = TMode::grmPrior;
  index_->GetRecord(0, request);
  EXPECT_EQ(request.Result, TResult::grBOF);
  EXPECT_TRUE(request.AtBegin);
}

// Regression: an entry went wherever the bisection met an equal key, so
// the rows of one key walked in no order their insertion explains, and a
// table written out in index order and read back walked differently. Equal
// keys stand in the order of their rows' addresses: the order rows came in
// a table that gives each new row a higher address, and the place a row
// that leaves and comes back takes again.
TEST_F(IndexTest, EqualKeysWalkInTheOrderOfTheirRows) {
  UseIndex({{"ID", false}});
  constexpr std::int32_t kRows = 3000;  // several leaves under a node
  for (std::int32_t row = 0; row < kRows; ++row) Add(row, row % 3);
  Remove(5);
  Remove(7);
  Add(7, 7 % 3);
  Add(5, 5 % 3);
  std::vector<std::int32_t> expected;
  for (std::int32_t key = 0; key < 3; ++key) {
    for (std::int32_t row = 0; row < kRows; ++row) {
      if (row % 3 == key) expected.push_back(row);
    }
  }
  EXPECT_EQ(Walk(), expected);
  std::vector<std::int32_t> backward = Walk(false);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);
  EXPECT_EQ(CheckBTree(*index_, 0), "");
}

// The entry of a row among thousands of one key is found by a search: a
// delete reads a few pages per level, not every page of the key (which the
// walk through the key's entries did, so deleting all rows of a key was
// quadratic). Wide keys make many pages of few entries.
TEST_F(IndexTest, EntryAmongManyEqualKeysIsFoundBySearch) {
  UseIndex({{"ID"}, {"MID"}});
  constexpr std::int32_t kRows = 2000;  // four entries a page: about 700 pages
  for (std::int32_t row = 0; row < kRows; ++row) Add(row, 7);
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(*index_, 0, &shape), "");
  ASSERT_GT(shape.pages, 600);
  for (const std::int32_t row : {kRows - 1, 0, kRows / 2, kRows / 3}) {
    const int before = pages_->locks;
    Remove(row);
    EXPECT_LT(pages_->locks - before, 8 * shape.depth * shape.depth) << "row " << row;
  }
  Add(kRows / 2, 7);
  std::vector<std::int32_t> expected;
  for (std::int32_t row = 0; row < kRows; ++row) {
    if (row != kRows - 1 && row != 0 && row != kRows / 3) expected.push_back(row);
  }
  EXPECT_EQ(Walk(), expected);
  EXPECT_EQ(CheckBTree(*index_, 0), "");
}

// Changes made one after another without a commit go to the leaf of the
// change before them, without a descent, while no page came or went. Runs
// of changes that append, delete a key's last half, move rows to another
// key, put rows back inside and before runs, split and merge pages, and
// roll back must leave what a model of the rows gives, under small keys
// (hundreds a page) and wide ones (four a page, a deep tree).
TEST_F(IndexTest, ChangesInARunWithoutCommitsKeepTheEntriesInOrder) {
  struct TCase {
    const char* name;
    std::vector<TIndexColumnSpec> columns;
    std::int32_t rows;
    bool null_key;  // the one key of the first rows is null, else 7
    // Pages in a spill file, whose rollback restores them (memory pages
    // are the store itself); only these cases roll back.
    bool spilled;
  };
  const std::vector<TCase> cases = {
      {"small keys", {{"ID"}}, 3000, false, false},
      {"small null keys", {{"ID"}}, 3000, true, true},
      {"wide keys", {{"ID"}, {"MID"}}, 400, false, true},
      {"wide null keys", {{"ID"}, {"MID"}}, 400, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    index_.reset();
    pages_ = nullptr;
    table_ = std::make_unique<TFakeIndexTable>(
        c.spilled ? std::unique_ptr<TTesselPageManager>(std::make_unique<TTesselTemporaryPageManager>(0))
                  : std::make_unique<TTesselMemoryPageManager>());
    table_->AddField("ID", TTesselFieldType::aftInteger);
    table_->AddField("PAD", TTesselFieldType::aftChar, 1346);
    table_->AddField("MID", TTesselFieldType::aftChar, 992);
    table_->Layout();
    index_ = std::make_unique<TTesselBTreeIndex>(*table_);
    UseIndex(c.columns);

    constexpr std::int32_t kNull = std::numeric_limits<std::int32_t>::min();  // sorts first, as null does
    std::map<std::int32_t, std::int32_t> model;                                // row -> value
    auto put = [&](std::int32_t row, std::int32_t value) {
      const TRecord record = Record(value, value == kNull);
      table_->PutRow(TTesselRecordID{row, 0}, record);
      index_->InsertEntry(0, record.data(), TTesselRecordID{row, 0});
      model[row] = value;
    };
    auto take = [&](std::int32_t row) {
      const TTesselRecordID id{row, 0};
      index_->DeleteEntry(0, table_->Row(id).data(), id);
      table_->EraseRow(id);
      model.erase(row);
    };
    auto expected = [&] {
      std::vector<std::pair<std::int32_t, std::int32_t>> order;
      for (const auto& [row, value] : model) order.emplace_back(value, row);
      std::sort(order.begin(), order.end());
      std::vector<std::int32_t> rows;
      for (const auto& entry : order) rows.push_back(entry.second);
      return rows;
    };
    // Freed numbers return to the store at the commit, which the checker
    // counts on; the commit ends the run.
    auto check = [&](const char* step) {
      SCOPED_TRACE(step);
      Commit();
      EXPECT_EQ(Walk(), expected());
      EXPECT_EQ(CheckBTree(*index_, 0), "");
    };

    const std::int32_t n = c.rows;
    const std::int32_t one_key = c.null_key ? kNull : 7;
    for (std::int32_t row = 0; row < n; ++row) put(row, one_key);
    check("appended");
    for (std::int32_t row = n / 2; row < n; ++row) take(row);
    check("last half deleted");
    // As an UPDATE moves rows to another key: each delete and insert keeps
    // its own leaf. The run of 9 grows at the end of the index, the run of
    // 5 in front of the rows of 7, in the middle (the null key sorts before
    // 5: there the run of 5 grows at the end too).
    for (std::int32_t row = 0; row < n / 8; ++row) {
      take(row);
      put(row, 5);
    }
    for (std::int32_t row = n / 8; row < n / 4; ++row) {
      take(row);
      put(row, 9);
    }
    check("a quarter moved to another key");
    // Rows back inside the runs, in an order that lands before, inside and
    // after the leaf of the insert before, and before every key.
    std::mt19937 random(20261214);
    std::vector<std::int32_t> back;
    for (std::int32_t row = n / 2; row < n; row += 3) back.push_back(row);
    std::shuffle(back.begin(), back.end(), random);
    for (const std::int32_t row : back) put(row, row % 2 == 0 ? one_key : 9);
    for (std::int32_t row = n / 2 + 1; row < n; row += 6) put(row, 3);
    check("rows put back");
    if (!c.spilled) continue;
    // Changes after the commit, then rolled back: the pages return to the
    // committed tree, and the changes right after find nothing of the way
    // to the leaves the rolled-back ones took.
    const std::map<std::int32_t, std::int32_t> committed = model;
    for (std::int32_t row = n / 4; row < n / 2; ++row) take(row);
    for (std::int32_t row = n / 2 + 2; row < n; row += 3) put(row, 9);
    table_->Pages().Rollback(0);
    for (const auto& [row, value] : model) table_->EraseRow(TTesselRecordID{row, 0});
    model.clear();
    for (const auto& [row, value] : committed) {
      table_->PutRow(TTesselRecordID{row, 0}, Record(value, value == kNull));
      model[row] = value;
    }
    for (std::int32_t row = n / 2 + 2; row < n; row += 3) put(row, one_key);
    for (std::int32_t row = n / 4; row < n / 2; row += 2) take(row);
    check("changed after the rollback");
    table_->Pages().Commit(0);
  }
}

// Deletes without a commit that merge pages away, then a rollback: the
// merged pages come back with every committed entry, though the deletes
// had taken entries out of them before they were freed. Keys apart and one
// key for all rows; wide keys, so a few rows fill a page.
TEST_F(IndexTest, RollbackAfterMergesKeepsTheCommittedEntries) {
  for (const bool one_key : {false, true}) {
    SCOPED_TRACE(one_key ? "one key" : "keys apart");
    index_.reset();
    pages_ = nullptr;
    table_ = std::make_unique<TFakeIndexTable>(std::make_unique<TTesselTemporaryPageManager>(0));
    table_->AddField("ID", TTesselFieldType::aftInteger);
    table_->AddField("PAD", TTesselFieldType::aftChar, 1346);
    table_->AddField("MID", TTesselFieldType::aftChar, 992);
    table_->Layout();
    index_ = std::make_unique<TTesselBTreeIndex>(*table_);
    UseIndex({{"ID"}, {"MID"}});
    constexpr std::int32_t kRows = 60;
    for (std::int32_t row = 0; row < kRows; ++row) Add(row, one_key ? 7 : row);
    std::vector<std::int32_t> committed = Walk();
    ASSERT_EQ(committed.size(), static_cast<std::size_t>(kRows));
    TBTreeShape before;
    ASSERT_EQ(CheckBTree(*index_, 0, &before), "");

    // Rows in the middle go, leaving leaves under-filled so they merge.
    for (std::int32_t row = kRows / 4; row < 3 * kRows / 4; ++row) {
      const TTesselRecordID id{row, 0};
      index_->DeleteEntry(0, table_->Row(id).data(), id);
    }
    // The freed numbers stay allocated until a commit: the checker counts
    // only the pages it reaches.
    TBTreeShape during;
    ASSERT_EQ(CheckBTree(*index_, 0, &during, false), "");
    ASSERT_LT(during.pages, before.pages);  // pages were merged away
    table_->Pages().Rollback(0);

    EXPECT_EQ(Walk(), committed);
    EXPECT_EQ(CheckBTree(*index_, 0), "");
    // Each committed entry is there to be deleted, from the middle out.
    std::vector<std::int32_t> left = committed;
    for (std::int32_t step = 0; step < kRows; ++step) {
      const std::int32_t row = step % 2 == 0 ? kRows / 2 + step / 2 : kRows / 2 - 1 - step / 2;
      Remove(row);
      std::erase(left, row);
    }
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(Walk(), left);
    EXPECT_EQ(CheckBTree(*index_, 0), "");
  }
}

// A tree an older build wrote keeps equal keys in the order they came, not
// by their rows: its entries are still found, changed and deleted.
TEST_F(IndexTest, EqualKeysInTheOrderTheyCameAreStillFound) {
  UseIndex({{"ID"}, {"MID"}});
  constexpr std::int32_t kRows = 40;
  for (std::int32_t row = 0; row < kRows; ++row) Add(row, 7);
  // Reverse the RecordIDs of the whole run, leaf by leaf from both ends,
  // as if the rows had come last to first.
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(*index_, 0, &shape), "");
  std::vector<std::pair<std::int32_t, std::int32_t>> places;  // page, entry
  TTesselKeyPath path;
  ASSERT_TRUE(index_->First(0, path));
  do {
    places.emplace_back(path.Deepest().PageNo, path.Deepest().EntryNo);
  } while (index_->Next(0, path));
  ASSERT_EQ(places.size(), static_cast<std::size_t>(kRows));
  const std::size_t key_size = static_cast<std::size_t>(index_->KeyRef().KeySize());
  const std::size_t entry_size = key_size + kTesselRecordIDSize;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const TTesselRecordID id{static_cast<std::int32_t>(kRows - 1 - i), 0};
    std::uint8_t bytes[kTesselRecordIDSize];
    WriteRecordID(bytes, id);
    Poke(places[i].first,
         kTesselBTreeHeaderSize + static_cast<std::size_t>(places[i].second) * entry_size + key_size, bytes,
         sizeof bytes);
  }
  std::vector<std::int32_t> expected;
  for (std::int32_t row = kRows - 1; row >= 0; --row) expected.push_back(row);
  ASSERT_EQ(Walk(), expected);
  for (const std::int32_t row : {3, 36, 20}) {
    TTesselKeyPath found;
    EXPECT_TRUE(index_->FindEntry(0, TTesselRecordID{row, 0}, &found, table_->Row(TTesselRecordID{row, 0}).data()))
        << row;
    Remove(row);
  }
  std::erase_if(expected, [](std::int32_t row) { return row == 3 || row == 36 || row == 20; });
  EXPECT_EQ(Walk(), expected);
  Add(3, 7);
  EXPECT_EQ(Walk().size(), expected.size() + 1);
  EXPECT_EQ(CheckBTree(*index_, 0), "");
}

TEST_F(IndexTest, GetRecordRefusesCurrentModeAndMissesARowWithoutEntry) {
  UseIndex({{"ID"}});
  Add(1, 1);
  TTesselReadRecordRequest request;
  EXPECT_TRUE(RaisesTessel([&] { index_->GetRecord(0, request); }, kGetRecordModeCurrent20053,
                           "Invalid get record mode for index: grmCurrent"));
  TRecord stray = Record(1);
  request.Buffer = stray.data();
  request.RecordID = TTesselRecordID{55, 0};
  request.Mode = TMode::grmNext;
  index_->GetRecord(0, request);
  EXPECT_EQ(request.Result, TResult::grError);
}

// ---- Record numbers ---------------------------------------------------------------

class BitmapTable : public TTesselRecordBitmapTable {
 public:
  std::int64_t GetRecordCount() override { return 0; }
  bool ComparePageNoOnly() const override { return true; }
  bool CompareAsNumber() const override { return false; }
};

TEST_F(IndexTest, RecordNumbersCountOnlyTheBitmapsRows) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 1; row <= 5; ++row) Add(row, row * 10);
  const TRecord& fifth = table_->Row(TTesselRecordID{5, 0});
  EXPECT_EQ(index_->GetRecNo(0, TTesselRecordID{1, 0}, nullptr, table_->Row(TTesselRecordID{1, 0}).data()), 1);
  EXPECT_EQ(index_->GetRecNo(0, TTesselRecordID{5, 0}, nullptr, fifth.data()), 5);
  BitmapTable bitmap_table;
  TTesselRecordBitmap bitmap(&bitmap_table);
  for (std::int32_t row : {1, 3, 5}) bitmap.Add(TTesselRecordID{row, 0});
  EXPECT_EQ(index_->GetRecNo(0, TTesselRecordID{5, 0}, &bitmap, fifth.data()), 5)
      << "an inactive bitmap counts nothing out";
  bitmap.SetActive(true);
  EXPECT_EQ(index_->GetRecNo(0, TTesselRecordID{5, 0}, &bitmap, fifth.data()), 3);
  TTesselRecordID id;
  index_->GotoRecNo(0, &bitmap, id, 2);
  EXPECT_EQ(id.PageNo, 3);
  index_->GotoRecNo(0, nullptr, id, 4);
  EXPECT_EQ(id.PageNo, 4);
  EXPECT_EQ(index_->GetRecNo(0, TTesselRecordID{9, 0}, nullptr, Record(10).data()), -1);
}

TEST_F(IndexTest, GotoRecNoRefusesNumbersOutsideTheEntries) {
  UseIndex({{"ID"}});
  TTesselRecordID id;
  EXPECT_TRUE(RaisesTessel([&] { index_->GotoRecNo(0, nullptr, id, 1); }, kEmptyIndexRecord20074,
                           "Cannot retreive record from empty index"));
  for (std::int32_t row = 0; row < 3; ++row) Add(row, row);
  for (std::int64_t rec_no : {std::int64_t{4}, std::int64_t{0}, std::int64_t{-1}}) {
    EXPECT_TRUE(RaisesTessel([&] { index_->GotoRecNo(0, nullptr, id, rec_no); }, kRecNoBeyondCount20075,
                             "Cannot set RecNo greater than RecordCount"))
        << rec_no;
  }
}

TEST_F(IndexTest, RemoveDuplicateKeysKeepsTheFirstRowOfEachKey) {
  UseIndex({{"ID"}});
  const std::int32_t values[] = {1, 1, 2, 2, 2, 3};
  for (std::int32_t row = 0; row < 6; ++row) Add(row, values[row]);
  BitmapTable bitmap_table;
  TTesselRecordBitmap bitmap(&bitmap_table);
  bitmap.SetActive(true);
  for (std::int32_t row = 0; row < 6; ++row) bitmap.Add(TTesselRecordID{row, 0});
  index_->RemoveDuplicateKeys(0, &bitmap);
  ASSERT_EQ(bitmap.GetCount(), 3);
  const std::vector<std::int32_t> walk = Walk();
  std::vector<std::int32_t> kept;
  for (const TTesselRecordID& id : bitmap.Items()) kept.push_back(id.PageNo);
  // The first row of each key in key order.
  std::vector<std::int32_t> expected;
  std::int32_t last = -1;
  for (std::int32_t row : walk) {
    if (values[row] != last) expected.push_back(row);
    last = values[row];
  }
  std::sort(expected.begin(), expected.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, expected);
  EXPECT_TRUE(RaisesTessel([&] { index_->RemoveDuplicateKeys(0, nullptr); }, kPointerIsNil20076,
                           "Pointer is nil"));
}

// Not-a-number keys have a place in the order (after every number), so
// rows holding them are found again and deleted like any other, over
// several leaves.
TEST(IndexFloatingKeysTest, NotANumberKeysAreOrderedAndFoundAgain) {
  TFakeIndexTable table;
  table.AddField("X", TTesselFieldType::aftDouble);
  table.Layout();
  TTesselIndexDef def;
  DefineIndex(def, "BY_X", {{"X"}});
  TTesselBTreeIndex index(table);
  index.CreateKeyRef(def);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {nan, 1.5, -inf, -nan, 0.0, inf, -0.0, -2.25, nan, 1e300};
  std::vector<TTesselRecordID> rows;
  for (std::int32_t row = 0; row < 800; ++row) {
    TRecord record = table.NewRecord();
    if (row % 13 != 0) table.SetDouble(record, 0, values[(row * 7) % 10] + (row % 3 == 0 ? row : 0));
    const TTesselRecordID id{row, 0};
    table.PutRow(id, record);
    index.InsertEntry(0, record.data(), id);
    rows.push_back(id);
  }
  table.Pages().Commit(0);
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(index, 0, &shape), "");
  ASSERT_GE(shape.depth, 2);
  // Nulls first, then numbers in order, then every not-a-number.
  int stage = 0;  // 0 nulls, 1 numbers, 2 not-a-numbers
  double previous = -inf;
  for (const TBTreeEntry& entry : shape.entries) {
    double value;
    std::memcpy(&value, entry.key.data() + 1, sizeof value);
    const int kind = entry.key[0] != 0 ? 0 : std::isnan(value) ? 2 : 1;
    ASSERT_GE(kind, stage) << entry.id.PageNo;
    if (kind == 1) {
      ASSERT_GE(value, previous);
      previous = value;
    }
    stage = kind;
  }
  EXPECT_EQ(stage, 2);
  // Every row is found and deleted through its key, not-a-numbers included.
  for (const TTesselRecordID& id : rows) {
    TTesselKeyPath path;
    ASSERT_TRUE(index.FindEntry(0, id, &path, table.Row(id).data())) << id.PageNo;
  }
  for (const TTesselRecordID& id : rows) {
    index.DeleteEntry(0, table.Row(id).data(), id);
    table.Pages().Commit(0);
  }
  ASSERT_EQ(CheckBTree(index, 0, &shape), "");
  EXPECT_EQ(shape.entry_count, 0);
}

// ---- Uniqueness -------------------------------------------------------------------

TEST_F(IndexTest, KeyIsFreeOnlyWhenAUniqueIndexLacksIt) {
  UseIndex({{"ID"}}, true);
  EXPECT_TRUE(index_->IsKeyFree(0, Record(5).data())) << "no pages yet";
  Add(1, 5);
  Add(2, 0, true);
  EXPECT_FALSE(index_->IsKeyFree(0, Record(5).data()));
  EXPECT_TRUE(index_->IsKeyFree(0, Record(6).data()));
  EXPECT_FALSE(index_->IsKeyFree(0, Record(0, true).data())) << "two nulls are the same key";
  EXPECT_TRUE(index_->CheckDuplicate(0, Record(5).data(), Record(5).data()));
  EXPECT_FALSE(index_->CheckDuplicate(0, Record(6).data(), Record(5).data()));
  EXPECT_TRUE(index_->CheckDuplicate(0, Record(5).data(), Record(7).data()));

  TTesselBTreeIndex plain(*table_);
  TTesselIndexDef plain_def;
  DefineIndex(plain_def, "PLAIN", {{"ID"}});
  plain.CreateKeyRef(plain_def);
  EXPECT_TRUE(plain.IsKeyFree(0, Record(5).data())) << "any key is free in a non-unique index";
}

// ---- Ranges -----------------------------------------------------------------------

TEST_F(IndexTest, ScansDeliverTheirRangeInBothDirections) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 30; ++row) Add(row, row);
  const TRecord twelve = Record(12);
  const TRecord fifteen = Record(15);
  const TTesselIndexCondition from{TOp::kGreaterOrEqual, twelve.data(), 1};
  const TTesselIndexCondition to{TOp::kLessOrEqual, fifteen.data(), 1};
  EXPECT_EQ(Scan(true, &from, &to), (std::vector<std::int32_t>{12, 13, 14, 15}));
  EXPECT_EQ(Scan(false, &to, &from), (std::vector<std::int32_t>{15, 14, 13, 12}));
  EXPECT_EQ(Scan(true, nullptr, nullptr).size(), 30u);
}

TEST_F(IndexTest, ScanContinuesFromTheCurrentRow) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 30; ++row) Add(row, row);
  const TRecord ten = Record(10);
  const TRecord twenty = Record(20);
  const TTesselIndexCondition from{TOp::kGreaterOrEqual, ten.data(), 1};
  const TTesselIndexCondition to{TOp::kLess, twenty.data(), 1};
  struct TCase {
    std::int32_t current;
    std::vector<std::int32_t> rows;
  };
  const TCase cases[] = {
      {14, {15, 16, 17, 18, 19}},        // inside the range: the rows after it
      {3, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},  // before it: from its start
      {19, {}},
  };
  for (const TCase& c : cases) {
    auto state = index_->NewScanState();
    TTesselRecordID id{c.current, 0};
    std::vector<std::int32_t> rows;
    const TRecord current = Record(c.current);
    while (index_->SeekKey(0, false, true, &from, &to, current.data(), id, state.get())) {
      rows.push_back(id.PageNo);
    }
    EXPECT_EQ(rows, c.rows) << c.current;
  }
}

// Regression: an end bound that no entry satisfies (x > 5 AND x < 6 over
// values of 10 and more) raised "Index error: invalid params" instead of
// giving an empty range, and a start beyond the end delivered its start row.
TEST_F(IndexTest, RegressionEmptyRangeIsNoError) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 20; ++row) Add(row, 10 + row);
  const TRecord five = Record(5);
  const TRecord six = Record(6);
  const TTesselIndexCondition above{TOp::kGreater, five.data(), 1};
  const TTesselIndexCondition below{TOp::kLess, six.data(), 1};
  EXPECT_EQ(Scan(true, &above, &below), std::vector<std::int32_t>{});
  EXPECT_EQ(Scan(false, &below, &above), std::vector<std::int32_t>{});
  Add(20, 3);
  EXPECT_EQ(Scan(true, &above, &below), std::vector<std::int32_t>{}) << "start 10 lies beyond end 3";
  EXPECT_EQ(Scan(false, &below, &above), std::vector<std::int32_t>{});

  auto state = index_->NewScanState();
  TTesselRecordID id;
  EXPECT_FALSE(index_->SeekKey(0, true, true, &above, &below, nullptr, id, state.get()));
  EXPECT_FALSE(index_->SeekKey(0, false, true, &above, &below, nullptr, id, state.get()))
      << "the empty range stays empty";
}

TEST_F(IndexTest, ScanArgumentsAreChecked) {
  UseIndex({{"ID"}});
  Add(1, 1);
  TTesselRecordID id;
  EXPECT_TRUE(RaisesTessel([&] { index_->SeekKey(0, true, true, nullptr, nullptr, nullptr, id, nullptr); },
                           kPointerIsNil20077, "Pointer is nil"));
  auto state = index_->NewScanState();
  ASSERT_TRUE(index_->SeekKey(0, true, true, nullptr, nullptr, nullptr, id, state.get()));
  EXPECT_TRUE(RaisesTessel([&] { index_->SeekKey(0, true, true, nullptr, nullptr, nullptr, id, state.get()); },
                           kIndexInvalidParams20078, "Index error: invalid params"));
  index_->FreeScanState(state);
  EXPECT_EQ(state, nullptr);
}

TEST_F(IndexTest, RangeCountsStayWithinTheTotal) {
  UseIndex({{"ID"}});
  const TRecord low = Record(-100);
  const TRecord high = Record(100000);
  const TTesselIndexCondition above{TOp::kGreater, low.data(), 1};
  const TTesselIndexCondition below{TOp::kLess, high.data(), 1};
  EXPECT_EQ(index_->CountKeysInRange(0, above, below, 50), 0) << "no pages";
  for (std::int32_t row = 0; row < 2000; ++row) Add(row, row);
  const std::int64_t all = index_->CountKeysInRange(0, below, above, 2000);
  EXPECT_GE(all, 1990);
  EXPECT_LE(all, 2000);
  EXPECT_EQ(index_->CountKeysInRange(0, above, below, 10), 10) << "never above the total";
  const TRecord five_hundred = Record(500);
  const TRecord thousand = Record(1000);
  const TTesselIndexCondition from{TOp::kGreaterOrEqual, five_hundred.data(), 1};
  const TTesselIndexCondition to{TOp::kLessOrEqual, thousand.data(), 1};
  const std::int64_t half = index_->CountKeysInRange(0, from, to, 2000);
  // An estimate from two descents, not a count.
  EXPECT_GE(half, 400);
  EXPECT_LE(half, 600);
  const TTesselIndexCondition crossed_from{TOp::kGreaterOrEqual, thousand.data(), 1};
  const TTesselIndexCondition crossed_to{TOp::kLessOrEqual, five_hundred.data(), 1};
  EXPECT_EQ(index_->CountKeysInRange(0, crossed_from, crossed_to, 2000), 0) << "never below 0";
  EXPECT_EQ(index_->GetScanDirection(from), -1);
  EXPECT_EQ(index_->GetScanDirection(to), 1);
  EXPECT_EQ(index_->GetScanDirection(TTesselIndexCondition{TOp::kEqual, nullptr, 1}), 0);
}

TEST_F(IndexTest, EqualRunCountsAreTheGeneralSeeksEstimate) {
  UseIndex({{"ID"}});
  // Runs of four, one run of 700 over many leaves and nodes, and nulls;
  // each value v < 400 is 2v, so odd values lie between runs.
  std::int32_t row = 0;
  for (std::int32_t value = 0; value < 400; ++value) {
    const int copies = value == 150 ? 700 : 4;
    for (int copy = 0; copy < copies; ++copy) Add(row++, value * 2);
  }
  for (int copy = 0; copy < 30; ++copy) Add(row++, 0, true);
  const std::int64_t total = row;
  // The estimate from the paths a scan of the run positions on, its first
  // entry and its last.
  const auto seek_estimate = [&](const TTesselIndexCondition& condition) -> std::int64_t {
    auto state = index_->NewScanState();
    TTesselRecordID id;
    index_->SeekKey(0, true, true, &condition, nullptr, nullptr, id, state.get());
    if (!state->EndPath.has_value() || state->Path.Empty()) return 0;
    const double span = state->EndPath->RelativePosition() - state->Path.RelativePosition();
    return static_cast<std::int64_t>(std::max(0.0, std::nearbyint(span * static_cast<double>(total))));
  };
  struct TCase {
    const char* what;
    std::int32_t value;
    bool null;
    std::int64_t low;
    std::int64_t high;
  };
  const TCase cases[] = {
      {"a short run", 20, false, 2, 4},
      {"the long run", 300, false, 600, 800},
      {"the first run", 0, false, 2, 4},
      {"the last run", 798, false, 2, 4},
      {"a value between runs", 21, false, 0, 0},
      {"below every key", -7, false, 0, 0},
      {"above every key", 100000, false, 0, 0},
      {"the nulls", 0, true, 25, 30},
  };
  for (const TCase& test : cases) {
    const TRecord record = Record(test.value, test.null);
    const TTesselIndexCondition run{TOp::kEqual, record.data(), 1};
    const std::int64_t estimate = index_->CountKeysInRange(0, run, run, total);
    EXPECT_EQ(estimate, seek_estimate(run)) << test.what;
    // About the run's length less one, as the entries' places in their pages
    // give it: an estimate, not a count.
    EXPECT_GE(estimate, test.low) << test.what;
    EXPECT_LE(estimate, test.high) << test.what;
  }
}

// The estimate from the paths a scan of the run positions on, its first
// entry and its last.
std::int64_t SeekRunEstimate(TTesselBTreeIndex& index, const TTesselIndexCondition& run, std::int64_t total) {
  auto state = index.NewScanState();
  TTesselRecordID id;
  index.SeekKey(0, true, true, &run, nullptr, nullptr, id, state.get());
  if (!state->EndPath.has_value() || state->Path.Empty()) return 0;
  const double span = state->EndPath->RelativePosition() - state->Path.RelativePosition();
  return static_cast<std::int64_t>(std::max(0.0, std::nearbyint(span * static_cast<double>(total))));
}

class RunCountTest : public IndexTest, public ::testing::WithParamInterface<bool> {};

// Every key, in runs whose ends fall on every place of a leaf and between
// them, in either order of the index.
TEST_P(RunCountTest, EveryRunCountIsTheGeneralSeeksEstimate) {
  UseIndex({{"ID", GetParam()}});
  constexpr std::int32_t kValues = 500;
  constexpr std::int32_t kLongestRun = 9;
  std::int32_t row = 0;
  for (std::int32_t value = 0; value < kValues; ++value) {
    for (std::int32_t copy = 0; copy <= value % kLongestRun; ++copy) Add(row++, value * 2);
  }
  for (std::int32_t copy = 0; copy < 20; ++copy) Add(row++, 0, true);
  const std::int64_t total = row;
  std::vector<TRecord> keys;
  for (std::int32_t value = -2; value <= kValues * 2 + 1; ++value) keys.push_back(Record(value));
  keys.push_back(Record(0, true));
  for (const TRecord& key : keys) {
    const TTesselIndexCondition run{TOp::kEqual, key.data(), 1};
    EXPECT_EQ(index_->CountKeysInRange(0, run, run, total), SeekRunEstimate(*index_, run, total))
        << "key record " << &key - keys.data();
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, RunCountTest, ::testing::Bool());

// ---- Costs -------------------------------------------------------------------------

// Page objects are recycled, views and keys live on the stack and paths are
// held by value: once the index has warmed up, reading, seeking and
// changing entries within their pages allocates nothing. Allocations are
// counted through the sanitizer's hooks, so this runs in the sanitizer
// build only.
TEST_F(IndexTest, HotPathsAllocateNothingPerEntry) {
  if (!AllocationCountingAvailable()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 5000; ++row) Add(row, row * 2);
  Walk();
  TRecord buffer(static_cast<std::size_t>(table_->RecordSize()));
  TTesselReadRecordRequest request;
  request.Buffer = buffer.data();
  request.Mode = TMode::grmNext;
  request.AtBegin = true;
  std::int32_t rows = 0;
  EXPECT_EQ(AllocationsOf([&] {
              for (index_->GetRecord(0, request); request.Result == TResult::grOK; index_->GetRecord(0, request)) {
                ++rows;
              }
            }),
            0);
  EXPECT_EQ(rows, 5000);

  const TRecord probe = Record(4001);
  const TTesselIndexCondition from{TOp::kGreaterOrEqual, probe.data(), 1};
  TTesselIndexScanState state;
  TTesselRecordID id;
  EXPECT_EQ(AllocationsOf([&] {
              for (int i = 0; i < 1000; ++i) {
                state = TTesselIndexScanState();
                index_->SeekKey(0, true, true, &from, nullptr, nullptr, id, &state);
              }
            }),
            0);
  EXPECT_EQ(id.PageNo, 2001);

  // Odd keys fall between the even ones. A leaf that fills up splits into a
  // new page, which may allocate; an allocation per entry or per page
  // access would show as hundreds.
  std::vector<TRecord> records;
  for (std::int32_t i = 0; i < 300; ++i) records.push_back(Record(i * 32 + 1));
  EXPECT_LT(AllocationsOf([&] {
              for (std::int32_t i = 0; i < 300; ++i) {
                index_->InsertEntry(0, records[static_cast<std::size_t>(i)].data(), TTesselRecordID{10000 + i, 0});
                table_->Pages().Commit(0);
                index_->FreeSessionKeyPaths(-1);
              }
              for (std::int32_t i = 0; i < 300; ++i) {
                index_->DeleteEntry(0, records[static_cast<std::size_t>(i)].data(), TTesselRecordID{10000 + i, 0});
                table_->Pages().Commit(0);
                index_->FreeSessionKeyPaths(-1);
              }
            }),
            60);
  EXPECT_EQ(CheckBTree(*index_, 0), "");
}

// ---- Regressions of the merge faults --------------------------------------------------

// Regression: with the longest keys a few entries fill a page, so an
// emptied leaf between two full ones did not fit the byte-to-spare merge
// rule; it stayed in the tree, and a walk delivered the deleted row from
// its stale entry.
TEST_F(IndexTest, RegressionEmptiedLeafBetweenFullOnesMerges) {
  UseIndex({{"ID"}, {"PAD"}});
  ASSERT_EQ(index_->KeyRef().KeySize(), kTesselMaxKeySize);
  // Leaves (10 11 12) (20) (31 32 33) once 30 is gone.
  for (std::int32_t value : {10, 20, 30, 11, 31, 32, 33, 12}) Add(value, value);
  Remove(30);
  ASSERT_EQ(CheckBTree(*index_, 0), "");
  Remove(20);
  EXPECT_EQ(CheckBTree(*index_, 0), "");
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{10, 11, 12, 31, 32, 33}));
  EXPECT_EQ(Walk(false), (std::vector<std::int32_t>{33, 32, 31, 12, 11, 10}));
}

// Regression: at two keys a page (keys of up to 2,033 bytes were taken) a
// split left a page of one entry, so rows in key order split the right
// edge on every level each time: the tree grew a level every few rows and
// after 35 rows passed the key path's depth, after which the index could be
// neither read, changed nor dropped. At the widest key now taken the depth
// grows with the logarithm of the rows.
TEST_F(IndexTest, RegressionWidestKeysKeepTheTreeShallow) {
  UseIndex({{"ID"}, {"PAD"}});
  for (std::int32_t row = 0; row < 3000; ++row) Add(row, row % 2 == 0 ? row : 5000 - row, row % 7 == 0);
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(*index_, 0, &shape), "");
  EXPECT_LE(shape.depth, 13);  // log2(3000) + 1
  for (std::int32_t row = 0; row < 3000; row += 2) Remove(row);
  EXPECT_EQ(Walk().size(), 1500u);
  index_->DropIndex(0);
  Commit();
  EXPECT_EQ(table_->Pages().GetAllocatedPageCount(), 0);
}

// Builds pages by hand. A node lists its entries' keys (entry 0's key is
// stored but means nothing) and one child per entry; a leaf lists its keys,
// each row's RecordID being its key.
struct TPageSpec {
  std::vector<std::int32_t> keys;
  std::vector<TPageSpec> children;
};

class HandBuiltTreeTest : public IndexTest {
 protected:
  void Build(const TPageSpec& root) {
    UseIndex({{"ID"}, {"MID"}});
    std::vector<std::vector<std::int32_t>> levels;
    const std::int32_t root_no = BuildPage(root, 0, levels);
    for (const std::vector<std::int32_t>& level : levels) {
      for (std::size_t i = 0; i < level.size(); ++i) {
        TTesselBTreePage page(*index_, table_->Pages().GetPage(0, level[i], nullptr));
        page.SetPrevPage(i == 0 ? -1 : level[i - 1]);
        page.SetNextPage(i + 1 == level.size() ? -1 : level[i + 1]);
        page.SetIsRoot(level[i] == root_no);
        page.SetDirty();
        page.Release();
      }
    }
    Commit();
    def_.SetIndexObjectID(root_no);
    index_ = std::make_unique<TTesselBTreeIndex>(*table_);
    index_->CreateKeyRef(def_);
  }

  std::int32_t BuildPage(const TPageSpec& shape, std::size_t depth,
                         std::vector<std::vector<std::int32_t>>& levels) {
    std::vector<std::int32_t> children;
    for (const TPageSpec& child : shape.children) children.push_back(BuildPage(child, depth + 1, levels));
    TTesselBTreePage page(*index_, index_->NewPageObject(0));
    page.InitEmpty();
    page.SetKeySize(index_->KeyRef().KeySize());
    page.SetIsLeaf(shape.children.empty());
    std::vector<std::uint8_t> key(static_cast<std::size_t>(index_->KeyRef().KeySize()));
    for (std::size_t i = 0; i < shape.keys.size(); ++i) {
      const TRecord record = Record(shape.keys[i]);
      index_->KeyRef().MakeKey(record.data(), key.data());
      if (shape.children.empty()) {
        std::uint8_t data[6];
        WriteRecordID(data, TTesselRecordID{shape.keys[i], 0});
        page.InsertAt(key.data(), data, static_cast<std::int32_t>(i));
        table_->PutRow(TTesselRecordID{shape.keys[i], 0}, record);
      } else {
        page.InsertAt(key.data(), &children[i], static_cast<std::int32_t>(i));
      }
    }
    const std::int32_t page_no = page.GetPageNo();
    page.SetDirty();
    page.Release();
    if (levels.size() <= depth) levels.resize(depth + 1);
    levels[depth].push_back(page_no);
    return page_no;
  }

  bool Finds(std::int32_t value) {
    TTesselKeyPath path;
    return index_->FindEntry(0, TTesselRecordID{value, 0}, &path, Record(value).data());
  }
};

TPageSpec Leaf(std::vector<std::int32_t> keys) { return TPageSpec{std::move(keys), {}}; }
TPageSpec Node(std::vector<std::int32_t> keys, std::vector<TPageSpec> children) {
  return TPageSpec{std::move(keys), std::move(children)};
}

// Regression: a page that was its parent's only child merged into its next
// neighbour, and the separator above the neighbour was taken from the
// parent's entry 0, whose key means nothing (here 99): every key of the
// neighbour's subtree then lay below its separator and was lost to searches.
TEST_F(HandBuiltTreeTest, RegressionSeparatorIsNeverTakenFromEntryZero) {
  // Keys of 999 bytes: four entries a page, two or fewer are under-filled.
  Build(Node({0, 50},
             {Node({0, 5, 20}, {Node({0}, {Leaf({1, 2})}),
                                Node({0, 10}, {Leaf({5, 6}), Leaf({10, 11, 12, 13})}),
                                Node({99}, {Leaf({20, 21})})}),
              Node({0, 60, 70, 80}, {Node({0}, {Leaf({50, 51})}), Node({0}, {Leaf({60, 61})}),
                                     Node({0}, {Leaf({70, 71})}), Node({0}, {Leaf({80, 81})})})}));
  ASSERT_EQ(CheckBTree(*index_, 0), "");
  Remove(20);
  EXPECT_EQ(CheckBTree(*index_, 0), "");
  for (std::int32_t value : {1, 2, 5, 6, 10, 11, 12, 13, 21, 50, 51, 60, 61, 70, 71, 80, 81}) {
    EXPECT_TRUE(Finds(value)) << value;
  }
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{1, 2, 5, 6, 10, 11, 12, 13, 21, 50, 51, 60, 61, 70,
                                               71, 80, 81}));
}

// Regression: the first child of a one-entry node merged into its previous
// neighbour, and the new separator above the node was read from entry 1,
// past the node's only entry. The node now merges away itself instead, and
// the separator comes from a real entry.
TEST_F(HandBuiltTreeTest, RegressionNoEntryIsReadPastANodesCount) {
  Build(Node({0, 50},
             {Node({0, 10}, {Node({0}, {Leaf({1, 2, 3})}), Node({0}, {Leaf({10, 11})})}),
              Node({0, 70, 80, 90}, {Node({0}, {Leaf({50, 51})}), Node({0}, {Leaf({70, 71})}),
                                     Node({0}, {Leaf({80, 81})}), Node({0}, {Leaf({90, 91})})})}));
  ASSERT_EQ(CheckBTree(*index_, 0), "");
  Remove(50);
  EXPECT_EQ(CheckBTree(*index_, 0), "");
  for (std::int32_t value : {1, 2, 3, 10, 11, 51, 70, 71, 80, 81, 90, 91}) EXPECT_TRUE(Finds(value)) << value;
  EXPECT_FALSE(Finds(50));
}

// The model tests rely on the invariant checker: each broken invariant must
// be reported, not only a sound tree passed.
TEST_F(HandBuiltTreeTest, CheckerReportsEachBrokenInvariant) {
  const TPageSpec sound = Node({0, 10}, {Leaf({1, 2}), Leaf({10, 11})});
  // Child page number of a node's entry.
  auto child_of = [&](std::int32_t node, std::int32_t entry) {
    const std::int32_t key_size = index_->KeyRef().KeySize();
    TTesselPage* page = table_->Pages().GetPage(0, node, nullptr);
    std::int32_t child_no;
    std::memcpy(&child_no, page->Buffer() + 18 + entry * (key_size + 4) + key_size, 4);
    table_->Pages().ReleasePage(page);
    return child_no;
  };
  struct TCase {
    const char* name;
    TPageSpec tree;
    std::function<void(std::int32_t root)> damage;  // after building
    const char* report;
  };
  const TCase cases[] = {
      {"sound", sound, nullptr, ""},
      {"leaf keys out of order", Leaf({2, 1}), nullptr, "keys out of order"},
      {"key above its separator", Node({0, 10}, {Leaf({1, 12}), Leaf({10, 11})}), nullptr,
       "key outside its separators"},
      {"key below its separator", Node({0, 10}, {Leaf({1, 2}), Leaf({5, 11})}), nullptr,
       "key outside its separators"},
      {"separators out of order", Node({0, 20, 10}, {Leaf({1}), Leaf({20}), Leaf({10})}), nullptr,
       "separators out of order"},
      {"leaves at two depths", Node({0, 10}, {Leaf({1, 2}), Node({0}, {Leaf({10, 11})})}), nullptr,
       "node at leaf depth"},
      {"empty leaf beside others", Node({0, 10}, {Leaf({}), Leaf({10, 11})}), nullptr,
       "empty page beside others"},
      {"broken chain", sound,
       [&](std::int32_t root) {
         const std::int32_t none = -1;
         Poke(child_of(root, 0), 6, &none, 4);
       },
       "chain broken"},
      {"root flag on a child", sound,
       [&](std::int32_t root) {
         const std::uint8_t flag = 1;
         Poke(child_of(root, 1), 0, &flag, 1);
       },
       "root flag wrong"},
      {"child reached twice", sound,
       [&](std::int32_t root) {
         const std::int32_t first = child_of(root, 0);
         Poke(root, 18 + 2 * (index_->KeyRef().KeySize() + 4) - 4, &first, 4);
       },
       "reached twice"},
      {"page reached from nowhere", sound,
       [&](std::int32_t) {
         TTesselBTreePage page(*index_, index_->NewPageObject(0));
         page.InitLeafRoot();
         page.SetIsRoot(false);
         page.SetDirty();
         page.Release();
         Commit();
       },
       "pages reached"},
  };
  for (const TCase& c : cases) {
    index_.reset();
    auto pages = std::make_unique<CountingPageManager>();
    pages_ = pages.get();
    table_ = std::make_unique<TFakeIndexTable>(std::move(pages));
    table_->AddField("ID", TTesselFieldType::aftInteger);
    table_->AddField("PAD", TTesselFieldType::aftChar, 1346);
    table_->AddField("MID", TTesselFieldType::aftChar, 992);
    table_->Layout();
    index_ = std::make_unique<TTesselBTreeIndex>(*table_);
    Build(c.tree);
    if (c.damage) c.damage(index_->RootPageNo());
    const std::string report = CheckBTree(*index_, 0);
    if (c.report[0] == '\0') {
      EXPECT_EQ(report, "") << c.name;
    } else {
      EXPECT_NE(report.find(c.report), std::string::npos) << c.name << ": " << report;
    }
  }
}

// ---- Damaged pages ---------------------------------------------------------------------

TEST_F(IndexTest, PageThatDoesNotFitTheIndexIsRefused) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 3; ++row) Add(row, row);
  const std::int32_t root = index_->RootPageNo();
  const std::uint16_t bad_key_size = 7;
  const std::uint16_t bad_count = 0x7FFF;
  const std::uint16_t key_size = 5;
  const std::uint16_t count = 3;
  Poke(root, 12, &bad_key_size, 2);
  EXPECT_TRUE(RaisesTessel([&] { Walk(); }, kIndexPageHeader20028,
                           "Index integrity violated. Invalid page header, pageNo = 0"));
  Poke(root, 12, &key_size, 2);
  Poke(root, 14, &bad_count, 2);
  EXPECT_TRUE(RaisesTessel([&] { Walk(); }, kIndexPageHeader20028, "Index integrity violated"));
  Poke(root, 14, &count, 2);
  EXPECT_EQ(Walk().size(), 3u);
}

TEST_F(IndexTest, CircularLeafLinksEndTheWalk) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 1200; ++row) Add(row, row);
  TTesselKeyPath path;
  ASSERT_TRUE(index_->First(0, path));
  const std::int32_t first_leaf = path.Deepest().PageNo;
  ASSERT_TRUE(index_->Last(0, path));
  const std::int32_t last_leaf = path.Deepest().PageNo;
  Poke(first_leaf, 2, &last_leaf, 4);  // previous of the first
  Poke(last_leaf, 6, &first_leaf, 4);  // next of the last
  const TTesselRecordID last_row{1199, 0};
  EXPECT_TRUE(RaisesTessel([&] { index_->GetRecNo(0, last_row, nullptr, table_->Row(last_row).data()); },
                           kIndexCircularLinks20033, "Index integrity violated. Circular links"));
  TTesselRecordID id;
  EXPECT_TRUE(RaisesTessel([&] { index_->GotoRecNo(0, nullptr, id, 5000); }, kIndexCircularLinks20029,
                           "Index integrity violated. Circular links"));
  Commit();  // no page is left in use
}

TEST_F(IndexTest, EmptyPathsAndBrokenLinksAreRefused) {
  UseIndex({{"ID"}});
  TTesselKeyPath path;
  EXPECT_TRUE(RaisesTessel([&] { index_->Next(0, path); }, kIndexInvalidPosition20069,
                           "Index error: invalid position"));
  EXPECT_TRUE(RaisesTessel([&] { index_->Prior(0, path); }, kIndexInvalidPosition20069,
                           "Index error: invalid position"));
  EXPECT_TRUE(RaisesTessel([&] { index_->EntryData(0, path); }, kIndexInvalidPosition20068,
                           "Index error: invalid position"));
  EXPECT_TRUE(RaisesTessel([&] { index_->CompareKeyPaths(nullptr, &path); }, kNilPointer10384,
                           "Nil pointer occured"));
  EXPECT_TRUE(RaisesTessel([&] { index_->CompareKeyPaths(&path, nullptr); }, kNilPointer10385,
                           "Nil pointer occured"));

  for (std::int32_t row = 0; row < 500; ++row) Add(row, row);
  ASSERT_TRUE(index_->Last(0, path));
  ASSERT_EQ(path.LevelCount(), 2) << "a node over two leaves";
  const std::int32_t last_leaf = path.Deepest().PageNo;
  const auto last_count = static_cast<std::uint16_t>(path.Deepest().EntryCount);
  ASSERT_TRUE(index_->First(0, path));
  const std::int32_t first_leaf = path.Deepest().PageNo;
  auto end_of_first_leaf = [&] {
    EXPECT_TRUE(index_->First(0, path));
    path.Level(1).EntryNo = path.Level(1).EntryCount - 1;
  };
  const std::int32_t none = -1;
  const std::uint16_t no_entries = 0;

  Poke(first_leaf, 6, &none, 4);  // next of the first leaf
  end_of_first_leaf();
  EXPECT_TRUE(RaisesTessel([&] { index_->Next(0, path); }, kIndexInvalidPageNumber20070,
                           "Index error: invalid page number"));
  Poke(first_leaf, 6, &last_leaf, 4);

  Poke(last_leaf, 2, &none, 4);  // previous of the last leaf
  ASSERT_TRUE(index_->Last(0, path));
  path.Level(1).EntryNo = 0;
  EXPECT_TRUE(RaisesTessel([&] { index_->Prior(0, path); }, kIndexInvalidPageNumber20071,
                           "Index error: invalid page number"));
  Poke(last_leaf, 2, &first_leaf, 4);

  Poke(last_leaf, 14, &no_entries, 2);
  end_of_first_leaf();
  EXPECT_TRUE(RaisesTessel([&] { index_->Next(0, path); }, kIndexInvalidLeafLink20030,
                           "Index integrity violated. Invalid leaf link"));
  Poke(last_leaf, 14, &last_count, 2);

  const std::int32_t root = index_->RootPageNo();
  Poke(root, 14, &no_entries, 2);
  const TRecord record = Record(1000);
  EXPECT_TRUE(RaisesTessel([&] { index_->InsertEntry(0, record.data(), TTesselRecordID{1000, 0}); },
                           kIndexEmptyNode20031, "Index integrity violated. Empty node"));
  Commit();  // no page is left in use
}

TEST_F(IndexTest, ChildThatIsNoPageIsRefused) {
  UseIndex({{"ID"}});
  for (std::int32_t row = 0; row < 500; ++row) Add(row, row);
  const std::int32_t missing = 40;
  ASSERT_FALSE(pages_->IsAllocated(missing));
  Poke(index_->RootPageNo(), 18 + 5, &missing, 4);  // child of entry 0
  EXPECT_TRUE(RaisesTessel([&] { Walk(); }, kNotReleasedPage10392, "Not released page is allocated"));
  Commit();
}

// ---- Saved pages -----------------------------------------------------------------------

TEST_F(IndexTest, SavedPagesAttachAgainWithTheDefinition) {
  UseIndex({{"ID", true}});
  for (std::int32_t row = 0; row < 1500; ++row) Add(row, (row * 7) % 1500);
  const std::vector<std::int32_t> walk = Walk();
  TMemoryStream stream;
  table_->Pages().SaveToStream(stream);
  const std::string saved = StreamBytes(stream);
  def_.SetIndexObjectID(index_->RootPageNo());

  TFakeIndexTable loaded;
  loaded.AddField("ID", TTesselFieldType::aftInteger);
  loaded.AddField("PAD", TTesselFieldType::aftChar, 1346);
  loaded.AddField("MID", TTesselFieldType::aftChar, 992);
  loaded.Layout();
  for (std::int32_t row = 0; row < 1500; ++row) loaded.PutRow(TTesselRecordID{row, 0}, table_->Row(TTesselRecordID{row, 0}));
  stream.Seek(0, TSeekOrigin::soBeginning);
  loaded.Pages().LoadFromStream(stream);
  TTesselBTreeIndex attached(loaded);
  attached.CreateKeyRef(def_);
  EXPECT_EQ(CheckBTree(attached, 0), "");
  TRecord buffer(static_cast<std::size_t>(loaded.RecordSize()));
  TTesselReadRecordRequest request;
  request.Buffer = buffer.data();
  request.Mode = TMode::grmNext;
  request.AtBegin = true;
  std::vector<std::int32_t> again;
  for (attached.GetRecord(0, request); request.Result == TResult::grOK; attached.GetRecord(0, request)) {
    again.push_back(request.RecordID.PageNo);
  }
  EXPECT_EQ(again, walk);
  TMemoryStream resaved;
  loaded.Pages().SaveToStream(resaved);
  EXPECT_EQ(StreamBytes(resaved), saved);
}

}  // namespace
