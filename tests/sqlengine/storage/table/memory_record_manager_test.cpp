// The slot store of memory tables: slot numbers, record numbers, reads in
// record order, and its saved state.
#include "sqlengine/storage/table/memory_record_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "platform/io/memory_stream.h"
#include "sqlengine/storage/stream/memory_stream.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

// Rows of `size` bytes whose first 4 bytes carry a number.
class MemoryStoreTest : public ::testing::Test {
 protected:
  // Sizes the scratch row to the same record size as the store, so a whole record fits in it. The
  // size must be at least 4, since Insert and ValueAt copy a 4-byte number at its start.
  explicit MemoryStoreTest(std::int32_t record_size = 16, std::int32_t step = 1000)
      : store_(nullptr, step, record_size), row_(static_cast<std::size_t>(record_size)) {}

  // Returns the slot the store chose, which it reports in PageNo. The bytes behind the number keep
  // whatever the last read or insert left in row_, so tests compare just the number.
  std::int32_t Insert(std::int32_t value) {
    std::memcpy(row_.data(), &value, sizeof(value));
    TTesselRecordID id;
    EXPECT_TRUE(store_.InsertRecord(row_.data(), id, 0));
    return id.PageNo;
  }
  // Passes a local copy of the id, so a move of the id made by the store is lost here. The result
  // is returned unchecked because some tests expect a refusal.
  bool Delete(std::int32_t slot) {
    TTesselRecordID id{slot, 0};
    return store_.DeleteRecord(id, 0);
  }
  // The value in a slot, read through a current-row request.
  std::int32_t ValueAt(std::int32_t slot) {
    // Mode stays at its default for this read. The row lands in row_, so a value a test has
    // prepared there is overwritten.
    TTesselReadRecordRequest request;
    request.RecordID = {slot, 0};
    request.Buffer = row_.data();
    store_.ReadRecord(request);
    EXPECT_EQ(request.Result, R::grOK);
    std::int32_t value = 0;
    std::memcpy(&value, row_.data(), sizeof(value));
    return value;
  }
  // The slots in record order, walked forward from the beginning.
  std::vector<std::int32_t> WalkForward() {
    std::vector<std::int32_t> slots;
    // One request serves the whole walk: a successful read stores the slot it found in RecordID
    // and clears AtBegin, and the next read continues from there.
    TTesselReadRecordRequest request;
    request.Buffer = row_.data();
    request.AtBegin = true;
    request.Mode = M::grmNext;
    for (store_.ReadRecord(request); request.Result == R::grOK; store_.ReadRecord(request)) {
      slots.push_back(request.RecordID.PageNo);
    }
    // Without this check a walk broken off by an error would look like a shorter list of rows.
    EXPECT_EQ(request.Result, R::grEOF);
    return slots;
  }
  // Puts each slot at the front while walking from the end, so the result is ascending and can be
  // compared directly with that of WalkForward.
  std::vector<std::int32_t> WalkBackward() {
    std::vector<std::int32_t> slots;
    TTesselReadRecordRequest request;
    request.Buffer = row_.data();
    request.AtEnd = true;
    request.Mode = M::grmPrior;
    for (store_.ReadRecord(request); request.Result == R::grOK; store_.ReadRecord(request)) {
      slots.insert(slots.begin(), request.RecordID.PageNo);
    }
    EXPECT_EQ(request.Result, R::grBOF);
    return slots;
  }

  TTesselMemoryRecordManager store_;
  std::vector<std::uint8_t> row_;
};

// Once both rows are gone there is no last slot to continue from, so the third row gets slot 0 and
// not 2.
TEST_F(MemoryStoreTest, FirstRowTakesSlotZeroAndAnEmptiedStoreStartsAgainAtZero) {
  EXPECT_EQ(Insert(1), 0);
  EXPECT_EQ(Insert(2), 1);
  EXPECT_TRUE(Delete(0));
  EXPECT_TRUE(Delete(1));
  EXPECT_EQ(store_.GetRecordCount(), 0);
  EXPECT_EQ(Insert(3), 0);
  EXPECT_EQ(ValueAt(0), 3);
}

// Slot 1 becomes a hole while slot 2 stays the last used one, so the next row goes to 2 + 1 = 3.
// The used slots 0, 2 and 3 then carry the record numbers 1, 2 and 3.
TEST_F(MemoryStoreTest, HolesBelowTheLastSlotAreNotReusedAndRecordNumbersSkipThem) {
  Insert(10);
  Insert(11);
  Insert(12);
  ASSERT_TRUE(Delete(1));
  EXPECT_EQ(Insert(13), 3);
  EXPECT_EQ(WalkForward(), (std::vector<std::int32_t>{0, 2, 3}));
  EXPECT_EQ(WalkBackward(), (std::vector<std::int32_t>{0, 2, 3}));
  EXPECT_EQ(store_.RecNoToSlot(1), 0);
  EXPECT_EQ(store_.RecNoToSlot(2), 2);
  EXPECT_EQ(store_.RecNoToSlot(3), 3);
  EXPECT_EQ(store_.SlotToRecNo(3), 3);
  // A free slot has the number of the used slot below it.
  EXPECT_EQ(store_.SlotToRecNo(1), 1);
  // Record numbers run from 1 to the row count, here 3, so 0 and 4 have no slot and give -1.
  EXPECT_EQ(store_.RecNoToSlot(0), -1);
  EXPECT_EQ(store_.RecNoToSlot(4), -1);
}

// With slot 1 already free, deleting slot 2 has to step over the hole to find the new last row,
// slot 0. The next insert takes the slot after that, which is 1 although slot 2 was in use before.
TEST_F(MemoryStoreTest, DeletingTheLastRowReusesItsSlotAndMovesTheIdToTheNewLast) {
  Insert(1);
  Insert(2);
  Insert(3);
  Delete(1);
  // Calls the store directly instead of the Delete helper, because the id written back is part of
  // what is tested.
  TTesselRecordID id{2, 0};
  ASSERT_TRUE(store_.DeleteRecord(id, 0));
  EXPECT_EQ(id.PageNo, 0);
  EXPECT_EQ(store_.Last(), 0);
  EXPECT_EQ(Insert(4), 1);
}

// Covers a slot that was already freed, one past the last row and a negative one. None of them may
// lower the count, which stays at 1 after the single valid delete.
TEST_F(MemoryStoreTest, DeletingAFreeOrOutsideSlotIsRefused) {
  Insert(1);
  Insert(2);
  EXPECT_TRUE(Delete(0));
  EXPECT_FALSE(Delete(0));
  EXPECT_FALSE(Delete(5));
  EXPECT_FALSE(Delete(-1));
  EXPECT_EQ(store_.GetRecordCount(), 1);
}

// Updating a row that was deleted in the meantime used to write into the
// free slot and report success although no row holds the data.
TEST_F(MemoryStoreTest, UpdatingADeletedRowIsRefused) {
  Insert(1);
  Insert(2);
  Insert(3);
  Delete(1);
  // The same prepared row is offered to a free slot, a slot past the end and a used slot. Only the
  // last call may store 99, and the hole at slot 1 must stay a hole.
  std::int32_t value = 99;
  std::memcpy(row_.data(), &value, sizeof(value));
  EXPECT_FALSE(store_.UpdateRecord(row_.data(), {1, 0}, 0));
  EXPECT_FALSE(store_.UpdateRecord(row_.data(), {7, 0}, 0));
  EXPECT_TRUE(store_.UpdateRecord(row_.data(), {2, 0}, 0));
  EXPECT_EQ(ValueAt(2), 99);
  EXPECT_EQ(WalkForward(), (std::vector<std::int32_t>{0, 2}));
}

// The fixture's step is 1000 slots: 1000 rows fill the first step exactly, and the next row brings
// a whole second step.
TEST_F(MemoryStoreTest, CapacityGrowsByWholeAllocationSteps) {
  for (int i = 0; i < 1000; ++i) Insert(i);
  EXPECT_EQ(store_.Capacity(), 1000);
  Insert(1000);
  EXPECT_EQ(store_.Capacity(), 2000);
}

TEST_F(MemoryStoreTest, ReadsAtTheEdgesFollowTheRequestFlags) {
  TTesselReadRecordRequest request;
  request.Buffer = row_.data();
  request.Mode = M::grmNext;
  store_.ReadRecord(request);
  EXPECT_EQ(request.Result, R::grEOF) << "an empty store";
  Insert(5);
  Insert(6);
  struct Case {
    bool at_begin;
    bool at_end;
    M mode;
    R result;
    std::int32_t slot;
  };
  // At either edge there is no current row, so a current read is an error there. Moving inward
  // finds the first or last row, and moving outward reports the edge again. A slot of -1 means
  // that the id is not compared.
  const Case cases[] = {
      {true, false, M::grmNext, R::grOK, 0},    {true, false, M::grmPrior, R::grBOF, -1},
      {true, false, M::grmCurrent, R::grError, -1}, {false, true, M::grmPrior, R::grOK, 1},
      {false, true, M::grmNext, R::grEOF, -1},  {false, true, M::grmCurrent, R::grError, -1},
  };
  for (const Case& c : cases) {
    TTesselReadRecordRequest edge;
    edge.Buffer = row_.data();
    edge.AtBegin = c.at_begin;
    edge.AtEnd = c.at_end;
    edge.Mode = c.mode;
    store_.ReadRecord(edge);
    EXPECT_EQ(edge.Result, c.result);
    if (c.slot >= 0) {
      EXPECT_EQ(edge.RecordID.PageNo, c.slot);
    }
    // A successful read has to clear both flags, or the walks above would start over at the edge
    // on every call.
    if (c.result == R::grOK) {
      EXPECT_FALSE(edge.AtBegin || edge.AtEnd);
    }
  }
  // With both flags cleared the move is relative to RecordID: nothing follows slot 1, nothing
  // precedes slot 0, and slot 9 holds no row to read as the current one.
  request = {};
  request.Buffer = row_.data();
  request.RecordID = {1, 0};
  request.Mode = M::grmNext;
  store_.ReadRecord(request);
  EXPECT_EQ(request.Result, R::grEOF);
  request.RecordID = {0, 0};
  request.Mode = M::grmPrior;
  store_.ReadRecord(request);
  EXPECT_EQ(request.Result, R::grBOF);
  request.RecordID = {9, 0};
  request.Mode = M::grmCurrent;
  store_.ReadRecord(request);
  EXPECT_EQ(request.Result, R::grError);
}

// Approximate record numbers used to leave 1..count for slots near the
// ends of a store with holes.
TEST_F(MemoryStoreTest, ApproximateRecordNumbersStayWithinTheRows) {
  // Leaves just slots 0 and 9 in use, so the count is 2. Slot 9 must then give 2 rather than
  // something near 10, the free slots between may give 1 or 2, and slot 12 past the last row gives
  // -1.
  for (int i = 0; i < 10; ++i) Insert(i);
  for (int slot = 1; slot < 9; ++slot) Delete(slot);
  EXPECT_EQ(store_.GetApproximateRecNo({0, 0}, 0), 1);
  EXPECT_EQ(store_.GetApproximateRecNo({9, 0}, 0), 2);
  EXPECT_EQ(store_.GetApproximateRecNo({12, 0}, 0), -1);
  for (int slot = 0; slot <= 9; ++slot) {
    const std::int64_t rec_no = store_.GetApproximateRecNo({slot, 0}, 0);
    EXPECT_GE(rec_no, 1);
    EXPECT_LE(rec_no, store_.GetRecordCount());
  }
}

// The constructor itself raises the error, so the store is built inside the checked call.
TEST_F(MemoryStoreTest, ARecordSizeOfZeroIsRefused) {
  EXPECT_TRUE(RaisesTessel([] { TTesselMemoryRecordManager store(nullptr, 10, 0); }, 10011,
                           "Invalid record size = 0"));
}

// Large rows make small chunks, so random changes cross many chunk and
// bit-map word boundaries; every mapping is checked against a model.
class MemoryStoreModelTest : public MemoryStoreTest {
 protected:
  // A step of 7 slots makes most capacities end inside a byte of the bit map, for example at 7, 14
  // or 21 slots.
  MemoryStoreModelTest() : MemoryStoreTest(4096, 7) {}
};

// The fixed seed makes a failing run repeatable. With about 60 inserts to 40 deletes in 100 steps,
// some 600 rows remain after 3000 steps, with holes between them.
TEST_F(MemoryStoreModelTest, RandomInsertsAndDeletesAgreeWithAModel) {
  std::mt19937 random(12345);
  std::map<std::int32_t, std::int32_t> model;  // slot -> value
  std::int32_t next_value = 0;
  for (int step = 0; step < 3000; ++step) {
    const bool insert = model.empty() || random() % 100 < 60;
    if (insert) {
      const std::int32_t slot = Insert(next_value);
      // The map is ordered by slot, so its last key is the highest used slot. With slots 0 and 3
      // in use the next row must go to 4, and an empty model means slot 0.
      ASSERT_EQ(slot, model.empty() ? 0 : model.rbegin()->first + 1);
      model[slot] = next_value++;
    } else {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      ASSERT_TRUE(Delete(it->first));
      model.erase(it);
    }
  }
  ASSERT_EQ(store_.GetRecordCount(), static_cast<std::int64_t>(model.size()));
  std::vector<std::int32_t> slots;
  for (const auto& [slot, value] : model) slots.push_back(slot);
  EXPECT_EQ(WalkForward(), slots);
  EXPECT_EQ(WalkBackward(), slots);
  // Iterating the model in slot order while counting from 1 yields the expected record number of
  // each slot, which is then checked in both directions.
  std::int64_t rec_no = 0;
  for (const auto& [slot, value] : model) {
    ++rec_no;
    EXPECT_EQ(store_.RecNoToSlot(rec_no), slot);
    EXPECT_EQ(store_.SlotToRecNo(slot), rec_no);
    EXPECT_EQ(ValueAt(slot), value);
  }
}

// The state is a 4-byte capacity, a flag byte that is 0 when there are holes, the first and last
// used slot, and then the bit map. Rows are not part of it. The map has one bit per slot, so 1000
// slots take 125 bytes, and a set bit marks a free slot.
TEST_F(MemoryStoreTest, SavedStateWritesItsFieldsInOrder) {
  Insert(1);
  Insert(2);
  Insert(3);
  Delete(1);
  TMemoryStream stream;
  store_.SaveToStream(stream);
  std::string expected = LittleEndian<std::int32_t>(1000) + Bytes({0}) + LittleEndian<std::int32_t>(0) +
                         LittleEndian<std::int32_t>(2);
  std::string map(125, '\xFF');
  map[0] = static_cast<char>(0xFA);  // slots 0 and 2 used: bits 0 and 2 clear
  EXPECT_EQ(StreamBytes(stream), expected + map);
}

TEST_F(MemoryStoreTest, RowsSavedWithHolesComeBackInTheirSlots) {
  for (int i = 0; i < 20; ++i) Insert(i);
  for (int slot : {0, 3, 4, 19}) Delete(slot);
  TMemoryStream stream;
  store_.SaveToStream(stream);
  std::vector<std::int32_t> slots = WalkForward();

  TTesselMemoryRecordManager loaded(nullptr, 1000, 16);
  stream.Seek(0, TSeekOrigin::soBeginning);
  loaded.LoadFromStream(stream);
  // The id tells PutRecord where to continue: starting at -1, each call moves it to the next slot
  // the loaded map marks as used. The rows must therefore be put back in record order.
  TTesselRecordID id{-1, 0};
  for (std::int32_t slot : slots) {
    std::int32_t value = ValueAt(slot);
    std::memcpy(row_.data(), &value, sizeof(value));
    loaded.PutRecord(row_.data(), id);
    EXPECT_EQ(id.PageNo, slot);
  }
  // The count and both ends are checked after this call, which closes the loading. Of 20 rows four
  // were deleted, leaving 16, and because slots 0 and 19 were among them the ends are 1 and 18.
  loaded.FinishLoading();
  EXPECT_EQ(loaded.GetRecordCount(), 16);
  EXPECT_EQ(loaded.First(), 1);
  EXPECT_EQ(loaded.Last(), 18);
  EXPECT_FALSE(loaded.NoHoles());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(loaded.RecNoToSlot(static_cast<std::int64_t>(i) + 1), slots[i]);
  }
}

TEST(MemoryStoreLoadTest, BrokenStatesAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t code;
  };
  const std::string holes_flag = Bytes({0});
  // Each state breaks one rule: a capacity field of two bytes, a capacity below zero, a map of
  // 500000 bytes with 3 in the stream, and a last slot of 8 where a capacity of 8 allows at most
  // 7.
  const Case cases[] = {
      {"cut in the capacity", Bytes({1, 0}), 10449},
      {"negative capacity", LittleEndian<std::int32_t>(-8) + holes_flag + LittleEndian<std::int32_t>(0) +
                                LittleEndian<std::int32_t>(0), 10453},
      {"bit map beyond the stream", LittleEndian<std::int32_t>(4000000) + holes_flag +
                                         LittleEndian<std::int32_t>(0) + LittleEndian<std::int32_t>(0) +
                                         std::string(3, '\0'), 10453},
      {"last beyond the capacity", LittleEndian<std::int32_t>(8) + holes_flag + LittleEndian<std::int32_t>(0) +
                                        LittleEndian<std::int32_t>(8) + Bytes({0}), 10847},
  };
  for (const Case& c : cases) {
    TTesselMemoryRecordManager store(nullptr, 10, 8);
    TMemoryStream stream;
    FillStream(stream, c.bytes);
    EXPECT_TRUE(RaisesTessel([&] { store.LoadFromStream(stream); }, c.code, "")) << c.what;
    // A refused state must leave the store without any slots, as it was after construction.
    EXPECT_EQ(store.Capacity(), 0) << c.what;
  }
}

TEST(MemoryStoreLoadTest, MoreRowsThanTheBitMapHoldsAreRefusedAndUnplacedSlotsBecomeFree) {
  TTesselMemoryRecordManager store(nullptr, 10, 8);
  TMemoryStream stream;
  // Capacity 8, slots 0..3 marked used, last 3.
  FillStream(stream, LittleEndian<std::int32_t>(8) + Bytes({0}) + LittleEndian<std::int32_t>(0) +
                         LittleEndian<std::int32_t>(3) + Bytes({0xF0}));
  store.LoadFromStream(stream);
  std::uint8_t row[8] = {};
  TTesselRecordID id{-1, 0};
  // The map byte 0xF0 has its low four bits clear, which marks slots 0 to 3 as used. Two rows
  // arrive, so FinishLoading frees slots 2 and 3 and moves the last slot back to 1.
  store.PutRecord(row, id);
  store.PutRecord(row, id);
  store.FinishLoading();
  EXPECT_EQ(store.GetRecordCount(), 2);
  EXPECT_EQ(store.Last(), 1);
  EXPECT_FALSE(store.IsSlotUsed(2));
  EXPECT_EQ(store.RecNoToSlot(3), -1);

  // Here 0xFC marks slots 0 and 1 of a capacity of 2. Two rows fill them, and the third finds no
  // marked slot left, so it is refused instead of being written past the end.
  TTesselMemoryRecordManager full(nullptr, 10, 8);
  FillStream(stream, LittleEndian<std::int32_t>(2) + Bytes({0}) + LittleEndian<std::int32_t>(0) +
                         LittleEndian<std::int32_t>(1) + Bytes({0xFC}));
  full.LoadFromStream(stream);
  TTesselRecordID next{-1, 0};
  full.PutRecord(row, next);
  full.PutRecord(row, next);
  EXPECT_TRUE(RaisesTessel([&] { full.PutRecord(row, next); }, 10847, "Invalid record No = 2"));
}

}  // namespace
