// The append-only store of temporary tables: memory rows, the spill file,
// reads in append order and the saved state.
#include "sqlengine/storage/table/temporary_record_manager.h"

#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/io/memory_stream.h"
#include "sqlengine/storage/base/memory.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

// Eight bytes for the value and four of filler. The sizes and offsets of the saved state below are
// worked out from it.
constexpr std::int32_t kRecordSize = 12;

std::vector<std::uint8_t> RowOf(std::int64_t value) {
  // The filler is not zero, so bytes of the record outside the value differ from cleared memory.
  std::vector<std::uint8_t> row(kRecordSize, 0xAB);
  std::memcpy(row.data(), &value, sizeof(value));
  return row;
}

std::int64_t ValueOf(const std::uint8_t* row) {
  std::int64_t value = 0;
  // Copied byte by byte, since a row pointer need not be aligned for a 64-bit integer.
  std::memcpy(&value, row, sizeof(value));
  return value;
}

// Gives each row its own index as its value, starting from the store's current count. Repeated
// calls therefore continue the series: after 11 rows, three more hold 11, 12 and 13, and a full
// read can be compared with Numbers.
void Append(TTesselTemporaryRecordManager& store, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t index = store.GetRecordCount();
    TTesselRecordID id;
    ASSERT_TRUE(store.InsertRecord(RowOf(index).data(), id, 0));
    // The ID handed back has to lead to the index the row was given, as rows are only ever added
    // at the end.
    ASSERT_EQ(TTesselTemporaryRecordManager::RecordIndex(id), index);
  }
}

// Every row read in order, forward through next-row requests.
std::vector<std::int64_t> ReadAll(TTesselTemporaryRecordManager& store) {
  std::vector<std::int64_t> values;
  std::vector<std::uint8_t> buffer(kRecordSize);
  TTesselReadRecordRequest request;
  request.Buffer = buffer.data();
  // Set once, before the loop. Each ReadRecord call leaves its position in the request, so the
  // same request goes on to the following row.
  request.AtBegin = true;
  request.Mode = M::grmNext;
  for (store.ReadRecord(request); request.Result == R::grOK; store.ReadRecord(request)) {
    values.push_back(ValueOf(buffer.data()));
  }
  return values;
}

// The saved state of a store of `rows` rows.
std::string SavedState(std::int32_t growth_step, std::int64_t budget, std::int64_t rows) {
  // The arguments are the record size, the growth step in rows, the rows per block and the number
  // of rows that may stay in memory.
  TTesselTemporaryRecordManager store(kRecordSize, growth_step, 10, budget);
  Append(store, rows);
  TMemoryStream stream;
  store.SaveToStream(stream);
  return StreamBytes(stream);
}

// The values 0 to count - 1, which is what a store filled by Append has to return.
std::vector<std::int64_t> Numbers(std::int64_t count) {
  std::vector<std::int64_t> numbers;
  for (std::int64_t i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

TEST(TemporaryStoreTest, TheFirstRowHasIndexZeroAndExists) {
  TTesselTemporaryRecordManager store(kRecordSize, 1000, 10, 100);
  EXPECT_FALSE(store.RecordExists({0, 0}, 0));
  Append(store, 1);
  EXPECT_TRUE(store.RecordExists({0, 0}, 0));
  EXPECT_FALSE(store.RecordExists({1, 0}, 0));
  // Record numbers count from 1 while indexes count from 0, so index 0 gives 1. A row that does
  // not exist gives -1.
  EXPECT_EQ(store.GetApproximateRecNo({0, 0}, 0), 1);
  EXPECT_EQ(store.GetApproximateRecNo({1, 0}, 0), -1);
}

TEST(TemporaryStoreTest, RowsAreReadBackAcrossMemoryStepsAndTheSpillFile) {
  struct Case {
    std::int32_t budget;
    std::int32_t growth_step;
    std::int64_t rows;
  };
  // The first memory step is made for 16 rows and doubles as rows come:
  // across those doublings, past a step and below 16 rows of budget.
  for (const Case& c : {Case{0, 1000, 25}, Case{7, 3, 30}, Case{100, 1000, 40}, Case{9, 3, 9}, Case{2500, 1000, 1700},
                        Case{5, 1000, 12}, Case{40, 20, 40}}) {
    TTesselTemporaryRecordManager store(kRecordSize, c.growth_step, 10, c.budget);
    Append(store, c.rows);
    // Rows fill the memory first and only the rest goes to the file: with a budget of 7 and 30
    // rows, 7 stay in memory and 23 are spilled.
    const std::int64_t in_memory = std::min<std::int64_t>(c.rows, c.budget);
    EXPECT_EQ(store.RowsInMemory(), in_memory);
    // The capacity (saved with the store) counts whole steps all the same.
    const std::int64_t steps = (in_memory + c.growth_step - 1) / c.growth_step;
    // Steps are rounded up and then capped by the budget. With 7 rows in memory and a step of 3
    // that is (7 + 3 - 1) / 3 = 3 steps, or 9 rows, cut to 7. A budget of 0 gives 0.
    EXPECT_EQ(store.MemoryCapacity(), std::min<std::int64_t>(steps * c.growth_step, c.budget)) << "budget " << c.budget;
    // The file comes with the first row beyond the budget, so 9 rows under a budget of 9 still
    // have none.
    EXPECT_EQ(store.SpillFileName().empty(), c.rows <= c.budget);
    EXPECT_EQ(ReadAll(store), Numbers(c.rows)) << "budget " << c.budget;
    // Backwards from the end, and each row by index.
    std::vector<std::uint8_t> buffer(kRecordSize);
    TTesselReadRecordRequest request;
    request.Buffer = buffer.data();
    // From behind the last row, a prior request yields the last row first.
    request.AtEnd = true;
    request.Mode = M::grmPrior;
    std::int64_t expected = c.rows - 1;
    for (store.ReadRecord(request); request.Result == R::grOK; store.ReadRecord(request)) {
      EXPECT_EQ(ValueOf(buffer.data()), expected--);
    }
    EXPECT_EQ(request.Result, R::grBOF);
    // Counting down from the last index reaches -1 only if row 0 was read too, so a walk that
    // ended early would show here.
    EXPECT_EQ(expected, -1);
  }
}

TEST(TemporaryStoreTest, AFileRowReadsBackRightAfterItWasAppended) {
  // Two rows stay in memory and rows 2 to 5 go to the file, too few to fill a block of ten.
  TTesselTemporaryRecordManager store(kRecordSize, 1000, 10, 2);
  std::vector<std::uint8_t> buffer(kRecordSize);
  for (std::int64_t i = 0; i < 6; ++i) {
    Append(store, 1);
    // Reads between appends, so a row has to be readable at once while its block is still being
    // filled, and the read must not disturb where the next row is written.
    store.GetRow(buffer.data(), i);
    EXPECT_EQ(ValueOf(buffer.data()), i);
  }
  // Six rows end at index 5. GetRow raises for an index past the end, where ReadRecord reports a
  // result instead.
  EXPECT_TRUE(RaisesTessel([&] { store.GetRow(buffer.data(), 6); }, 10127, "Error retreiving record"));
}

TEST(TemporaryStoreTest, EmptyingDeletesTheSpillFileAndStartsAgainAtIndexZero) {
  TTesselTemporaryRecordManager store(kRecordSize, 1000, 10, 1);
  Append(store, 5);
  // The name is copied because the store is emptied before the path is checked again.
  const std::string file = store.SpillFileName();
  ASSERT_TRUE(std::filesystem::exists(file));
  store.EmptyRecords();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(store.GetRecordCount(), 0);
  // Three rows exceed the budget of 1 again, so the emptied store also has to be able to start a
  // new spill file.
  Append(store, 3);
  EXPECT_EQ(ReadAll(store), Numbers(3));
}

TEST(TemporaryStoreTest, TheSpillFileGoesWithTheStore) {
  std::string file;
  {
    // With a budget of 0 even the first row goes to the file. The inner block ends the store's
    // life before the last check.
    TTesselTemporaryRecordManager store(kRecordSize, 1000, 10, 0);
    Append(store, 2);
    file = store.SpillFileName();
    ASSERT_TRUE(std::filesystem::exists(file));
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Without an injected budget the store takes a tenth of the available
// memory, which a memory limit caps.
TEST(TemporaryStoreTest, ALowMemoryLimitMakesRowsSpill) {
  TTesselMemoryManager& memory = TesselMemoryManager();
  const std::int64_t old_limit = memory.Limit();
  // Leaves 1200 bytes available, a tenth of which is 120. The check below asks only for a budget
  // under 2000 rows, which 3000 rows are sure to exceed.
  memory.SetLimit(memory.CurrentUsage() + 1200);
  std::unique_ptr<TTesselTemporaryRecordManager> store;
  try {
    store = std::make_unique<TTesselTemporaryRecordManager>(kRecordSize, 1000, 10);
  } catch (...) {
    // The limit belongs to the shared memory manager, so it has to be put back on this path too,
    // or the tests that follow would run under it.
    memory.SetLimit(old_limit);
    throw;
  }
  // The budget was settled in the constructor, so the rows spill even though the limit is lifted
  // before they are added.
  memory.SetLimit(old_limit);
  EXPECT_LT(store->MemoryBudget(), 2000);
  Append(*store, 3000);
  EXPECT_FALSE(store->SpillFileName().empty());
  EXPECT_EQ(ReadAll(*store), Numbers(3000));
}

// Memory that runs out while the rows grow is no refusal of one row: the
// store raises the memory error, which its table passes on in place of
// "Error adding record", and keeps the rows it holds.
TEST(TemporaryStoreTest, MemoryRunningOutWhileGrowingIsRaised) {
  // The budget of 100000 rows is far away, so the memory limit alone can stop the growth.
  TTesselTemporaryRecordManager store(kRecordSize, 1000, 10, 100000);
  Append(store, 1000);
  TTesselMemoryManager& memory = TesselMemoryManager();
  const std::int64_t old_limit = memory.Limit();
  // The 1000 rows fill one growth step, so the next row needs new memory, and the limit leaves too
  // little for it.
  memory.SetLimit(memory.CurrentUsage() + 1000);
  TTesselRecordID id;
  const auto result = RaisesTessel([&] { store.InsertRecord(RowOf(1000).data(), id, 0); }, 30004,
                                   "Memory limit exceeded");
  // The outcome waits in `result`, so the limit is back before any check is made.
  memory.SetLimit(old_limit);
  EXPECT_TRUE(result);
  EXPECT_EQ(store.GetRecordCount(), 1000);
  // The failed insert must not have used up an index: the row added now gets 1000, which Append
  // checks.
  Append(store, 1);
  EXPECT_EQ(ReadAll(store), Numbers(1001));
}

TEST(TemporaryStoreTest, TheBudgetNeverPassesWhatOneMemoryBlockHolds) {
  // A budget taken from plenty of memory let one step of rows ask for a
  // block beyond the memory manager's 32-bit block size.
  constexpr std::int32_t kLargeRecord = 1000000;
  // (4294967295 - 13) / 1000000 gives 4294 whole rows in one block.
  const std::int64_t block_rows = (std::int64_t{0xFFFFFFFF} - 13) / kLargeRecord;
  // Tries 4294 itself, one more, and the largest 32-bit value. All three have to end at 4294.
  for (const std::int32_t budget : {static_cast<std::int32_t>(block_rows), static_cast<std::int32_t>(block_rows + 1),
                                    std::numeric_limits<std::int32_t>::max()}) {
    TTesselTemporaryRecordManager store(kLargeRecord, 1000000, 1, budget);
    EXPECT_EQ(store.MemoryBudget(), block_rows) << budget;
    // The requested step of 1000000 rows has to shrink as well. The product is taken in 64 bits
    // because 4294 rows of 1000000 bytes do not fit in 32 signed bits.
    EXPECT_LE(static_cast<std::int64_t>(store.GrowthStep()) * kLargeRecord, std::int64_t{0xFFFFFFFF} - 13);
  }
}

TEST(TemporaryStoreTest, RequestsAtTheEdges) {
  TTesselTemporaryRecordManager store(kRecordSize, 1000, 10, 10);
  std::vector<std::uint8_t> buffer(kRecordSize);
  TTesselReadRecordRequest request;
  request.Buffer = buffer.data();
  request.Mode = M::grmNext;
  // The store is still empty, so a request for the next row meets the end at once, even without
  // AtBegin.
  store.ReadRecord(request);
  EXPECT_EQ(request.Result, R::grEOF);
  Append(store, 2);
  struct Case {
    bool at_begin;
    bool at_end;
    std::int64_t index;
    M mode;
    R result;
  };
  // With two rows, index 1 is the last and index 2 does not exist. AtBegin and AtEnd take
  // precedence over the index: next with AtEnd gives grEOF though row 1 follows index 0, and
  // current gives grError because no row lies at either edge.
  const Case cases[] = {
      {true, false, 0, M::grmPrior, R::grBOF},   {true, false, 0, M::grmCurrent, R::grError},
      {false, true, 0, M::grmNext, R::grEOF},    {false, true, 0, M::grmCurrent, R::grError},
      {false, false, 1, M::grmNext, R::grEOF},   {false, false, 0, M::grmPrior, R::grBOF},
      {false, false, 2, M::grmCurrent, R::grError}, {false, false, 1, M::grmCurrent, R::grOK},
  };
  for (const Case& c : cases) {
    TTesselReadRecordRequest edge;
    edge.Buffer = buffer.data();
    edge.AtBegin = c.at_begin;
    edge.AtEnd = c.at_end;
    edge.RecordID = TTesselTemporaryRecordManager::IndexToRecordID(c.index);
    edge.Mode = c.mode;
    store.ReadRecord(edge);
    EXPECT_EQ(edge.Result, c.result);
  }
}

TEST(TemporaryStoreTest, RecordIdsCarryA48BitIndex) {
  // The index is 0x123489ABCDEF. Its low 32 bits go to PageNo and the next 16 to PageItemNo. The
  // low part has its top bit set, so a sign carried over while putting the index together again
  // would show.
  const std::int64_t index = (std::int64_t{0x1234} << 32) | 0x89ABCDEF;
  const TTesselRecordID id = TTesselTemporaryRecordManager::IndexToRecordID(index);
  EXPECT_EQ(static_cast<std::uint32_t>(id.PageNo), 0x89ABCDEFu);
  EXPECT_EQ(id.PageItemNo, 0x1234);
  EXPECT_EQ(TTesselTemporaryRecordManager::RecordIndex(id), index);
}

TEST(TemporaryStoreTest, SavedStateRoundTripsWithItsSpilledRows) {
  // Of the 11 rows, 6 stay in memory and 5 go to the file, so both parts of the saved state are
  // filled.
  TTesselTemporaryRecordManager store(kRecordSize, 4, 10, 6);
  Append(store, 11);
  TMemoryStream stream;
  // The bytes around the state show that saving begins at the stream's current position and that
  // loading stops right after its own data.
  stream.Write("pre", 3);
  store.SaveToStream(stream);
  stream.Write("!", 1);
  const std::string bytes = StreamBytes(stream);
  // record size, row count, rows per block, block size, rows in memory,
  // capacity, budget, growth step
  const std::string head = LittleEndian<std::int32_t>(kRecordSize) + LittleEndian<std::int64_t>(11) +
                           LittleEndian<std::int32_t>(10) + LittleEndian<std::int32_t>(10 * kRecordSize) +
                           LittleEndian<std::int32_t>(6) + LittleEndian<std::int32_t>(6) +
                           LittleEndian<std::int32_t>(6) + LittleEndian<std::int32_t>(4);
  EXPECT_EQ(bytes.substr(3, head.size()), head);
  // The head takes 36 bytes and the memory rows 6 * 12 = 72. Then comes the spill size of 5 * 12 =
  // 60, followed by that many bytes of rows.
  EXPECT_EQ(bytes.substr(3 + head.size() + 6 * kRecordSize, 8), LittleEndian<std::int64_t>(5 * kRecordSize));
  EXPECT_EQ(bytes.size(), 3 + head.size() + 6 * kRecordSize + 8 + 5 * kRecordSize + 1);

  // Built with another growth step and budget on purpose: the budget has to come from the stream.
  TTesselTemporaryRecordManager loaded(kRecordSize, 1000, 10, 100);
  stream.Seek(3, TSeekOrigin::soBeginning);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(bytes.size()) - 1);
  EXPECT_EQ(loaded.MemoryBudget(), 6);
  EXPECT_EQ(ReadAll(loaded), Numbers(11));
  // Goes on at index 11, so the loaded store must also know where its spilled rows end.
  Append(loaded, 3);
  EXPECT_EQ(ReadAll(loaded), Numbers(14));
}

TEST(TemporaryStoreTest, AFewRowsAreSavedWithTheirWholeStepAndTakeRowsAgainOnceLoaded) {
  // 20 rows: the first block holds 32 of its step of 100 so far.
  const std::string bytes = SavedState(1000, 100, 20);
  // rows in memory and capacity, after record size, row count, rows per
  // block and block size; then budget, growth step, the rows, spill size 0
  EXPECT_EQ(bytes.substr(20, 8), LittleEndian<std::int32_t>(20) + LittleEndian<std::int32_t>(100));
  // 36 bytes of head, 20 * 12 = 240 of rows and 8 for the spill size make 284. Only rows in use
  // are written, though the capacity says 100.
  EXPECT_EQ(bytes.size(), 36 + 20 * kRecordSize + 8);

  TTesselTemporaryRecordManager loaded(kRecordSize, 1000, 10, 100);
  TMemoryStream stream;
  FillStream(stream, bytes);
  loaded.LoadFromStream(stream);
  // Of the 90 new rows, 80 bring the memory up to its 100 and the last 10 go to the file.
  Append(loaded, 90);
  EXPECT_EQ(loaded.MemoryCapacity(), 100);
  EXPECT_EQ(loaded.RowsInMemory(), 100);
  EXPECT_EQ(ReadAll(loaded), Numbers(110));
}

TEST(TemporaryStoreTest, ABrokenSavedStateIsRefusedAndTheStoreKeepsItsRows) {
  // Six rows in memory and two in the file make 36 + 72 + 8 + 24 = 140 bytes.
  const std::string good = SavedState(4, 6, 8);
  TMemoryStream stream;
  struct Case {
    const char* what;
    std::size_t offset;
    std::string replacement;
    std::int32_t code;
  };
  const Case cases[] = {
      {"another record size", 0, LittleEndian<std::int32_t>(kRecordSize + 1), 11218},
      {"more rows in memory than the budget", 20, LittleEndian<std::int32_t>(7), 11218},
      {"a spill size that is not the file rows", 32 + 6 * kRecordSize, LittleEndian<std::int64_t>(1), 11227},
      {"cut in the memory rows", good.size() - 40, "", 11225},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // An empty replacement marks the case that cuts the state off at its offset. That leaves 100
    // bytes, short of the 108 at which the memory rows end.
    if (c.replacement.empty()) {
      bytes.resize(c.offset);
    } else {
      bytes.replace(c.offset, c.replacement.size(), c.replacement);
    }
    TTesselTemporaryRecordManager store(kRecordSize, 1000, 10, 100);
    // These two rows are what the store must still hold afterwards, so a failed load may not have
    // replaced them part way.
    Append(store, 2);
    FillStream(stream, bytes);
    EXPECT_TRUE(RaisesTessel([&] { store.LoadFromStream(stream); }, c.code, "")) << c.what;
    EXPECT_EQ(ReadAll(store), Numbers(2)) << c.what;
  }
}

TEST(TemporaryStoreTest, ARecordSizeOfZeroIsRefused) {
  // Raised by the constructor, so a store with rows of no length never comes into being.
  EXPECT_TRUE(RaisesTessel([] { TTesselTemporaryRecordManager store(0, 1000, 10); }, 10124,
                           "Invalid record size = 0"));
}

}  // namespace
