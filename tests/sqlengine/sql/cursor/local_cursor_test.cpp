/*
 * Exercises the local cursor directly, against memory and temporary tables: opening and creating,
 * moving, changing rows, table lifetime, saved state and table holds. A test takes a cursor from
 * NewCursor, opens it with OpenNew or OpenExisting, adds rows with Append and reads them back with
 * Rows or Read. Rows pass through the record buffer set on the cursor, so tests that swap buffers
 * must watch which one is in force. Refused row changes show up in LastResult and LastError, while
 * failed opens and use of a closed cursor raise engine errors, caught by RaisesTessel.
 */
#include "sqlengine/sql/cursor/local_cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/table/table_data.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

class LocalCursorTest : public TEngineTest {
 protected:
  // Reaches the database data of the same engine the cursors work on, so a table registered by a
  // cursor can be looked up here.
  TTesselMemoryDatabaseData& Memory() { return Engine().MemoryDatabaseData(); }
};

TEST_F(LocalCursorTest, OpeningAMissingMemoryTableCreatesItAndASecondCursorFindsIt) {
  auto first = NewCursor("Orders");
  OpenNew(*first, {{"ID"}, {"AMOUNT"}}, *PrimaryIndex("PK_ORDERS", {"ID"}));
  Append(*first, {1, 10});
  Append(*first, {2, 20});
  // The table was made as "Orders", is looked up as "ORDERS" and is opened below as "orders":
  // names match without regard to case.
  ASSERT_TRUE(Memory().TableExists("ORDERS"));
  EXPECT_EQ(first->IndexDefs().GetCount(), 1);

  auto second = NewCursor("orders");
  OpenExisting(*second);
  EXPECT_EQ(second->GetRecordCount(), 2);
  EXPECT_EQ(Rows(*second), (std::vector<TIntRow>{{1, 10}, {2, 20}}));
  // Still one table: the second cursor joined the existing one instead of making another under the
  // differently cased name.
  EXPECT_EQ(Memory().TableCount(), 1);
}

// A look-up of a missing table made and registered an empty table without
// managers under the name whenever the cursor was not flagged in-memory.
TEST_F(LocalCursorTest, AMissingTableFailsWithoutLeavingATableBehind) {
  auto not_in_memory = NewCursor("Ghost");
  // With the flag off the name must exist already, so the field list given to OpenNew does not
  // lead to a new table.
  not_in_memory->SetInMemory(false);
  EXPECT_TRUE(RaisesTessel([&] { OpenNew(*not_in_memory, {{"ID"}}); }, 10028,
                           "Table not found, table name = Ghost"));
  EXPECT_FALSE(Memory().TableExists("Ghost"));

  auto in_temp = NewCursor("Ghost", "TEMP");
  EXPECT_TRUE(RaisesTessel([&] { OpenNew(*in_temp, {{"ID"}}); }, 10028, "Table not found, table name = Ghost"));
  // The temporary database does not create a named table on opening either, and the failed open
  // registers nothing there.
  EXPECT_EQ(Engine().TemporaryDatabaseData().TableCount(), 0);

  // Creating without fields is refused by the storage, and the half-made
  // table does not stay either.
  auto without_fields = NewCursor("Ghost");
  EXPECT_TRUE(RaisesTessel([&] { OpenNew(*without_fields, {}); }, 10025,
                           "Error creating table - no fields were specified"));
  EXPECT_FALSE(Memory().TableExists("Ghost"));
  // The raise also leaves the cursor closed, not half open on a table that was dropped.
  EXPECT_FALSE(without_fields->Opened());
}

TEST_F(LocalCursorTest, OpenTableDataReadsATableWithoutRegistering) {
  auto owner = NewCursor("T");
  OpenNew(*owner, {{"A"}});
  Append(*owner, {3});
  TTesselTableData& table = *owner->TableData();
  ASSERT_EQ(table.CursorCount(), 1);
  auto reader = NewCursor("T");
  // The table is passed in directly, so no look-up by name takes place and the reader does not
  // join the table's cursors.
  reader->OpenTableData(table);
  EXPECT_TRUE(reader->OpenedOnTableData());
  // The 1 is the owner. The reader is not counted, so the count does not tell that it is still
  // reading, and the owner has to keep the table open meanwhile.
  EXPECT_EQ(table.CursorCount(), 1);
  TTesselMemoryPtr buffer = reader->AllocRecordBuffer();
  // The cursor gets a raw pointer while the smart pointer keeps ownership, so the buffer must
  // outlive the reads that follow.
  reader->SetRecordBuffer(buffer.get());
  EXPECT_EQ(Rows(*reader), (std::vector<TIntRow>{{3}}));
  reader->CloseTable();
  // Closing must not take back a count that opening never added; 0 here would mean the owner's own
  // count was lost.
  EXPECT_EQ(table.CursorCount(), 1);
}

TEST_F(LocalCursorTest, OpenTableOnAnOpenCursorChangesNothing) {
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}});
  Append(*cursor, {7});
  // The definitions name a different field on purpose: on an open cursor they are neither applied
  // nor refused, so field A and its row remain.
  cursor->OpenTable(*Fields({{"OTHER"}}), TTesselIndexDefs(), TTesselConstraintDefs());
  EXPECT_EQ(cursor->FieldDefs().GetCount(), 1);
  EXPECT_EQ(cursor->FieldDefs().GetItem(0).Name(), "A");
  EXPECT_EQ(cursor->GetRecordCount(), 1);
}

TEST_F(LocalCursorTest, RecordLayoutFollowsTheFields) {
  struct TCase {
    int fields;
    std::int32_t null_bytes;
  };
  // 8 and 9 fields lie on both sides of a byte boundary: one null bit per field, rounded up to
  // whole bytes, gives 1 byte and then 2.
  for (const TCase& test : {TCase{8, 1}, TCase{9, 2}}) {
    std::vector<TTestColumn> columns;
    for (int i = 0; i < test.fields; ++i) columns.push_back({"F" + std::to_string(i)});
    auto cursor = NewCursor("Layout" + std::to_string(test.fields));
    OpenNew(*cursor, columns);
    EXPECT_EQ(cursor->DataOffset(), test.null_bytes);
    // Each column takes 4 bytes behind the null bytes: 1 + 32 = 33 for 8 fields, 2 + 36 = 38 for
    // 9.
    EXPECT_EQ(cursor->DataSize(), test.null_bytes + 4 * test.fields);
    // The extra bytes hold the record ID, which starts at DataSize(), and a flag byte at offset 6
    // from there. With 8 fields the record buffer has 33 + 7 = 40 bytes, and the key buffer, one
    // byte shorter, has 39.
    EXPECT_EQ(cursor->RecordBufferSize(), cursor->DataSize() + 7);
    EXPECT_EQ(cursor->KeyBufferSize(), cursor->DataSize() + 6);
    EXPECT_EQ(cursor->ProjectedFieldDefs().GetCount(), test.fields);
  }
}

TEST_F(LocalCursorTest, InitRecordMakesEveryFieldNullOrItsDefault) {
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}, {"B", TTesselFieldType::aftInteger, 0, 42}});
  // Gives the buffer known contents, so the nulls read below are put there by InitRecord and are
  // not left from earlier use.
  std::memset(cursor->RecordBuffer(), 0, static_cast<std::size_t>(cursor->RecordBufferSize()));
  cursor->InitRecord(cursor->RecordBuffer(), false);
  EXPECT_EQ(Read(*cursor), (TIntRow{std::nullopt, std::nullopt}));
  // The second argument decides whether defaults are filled in: B turns from null into 42, while
  // A, which has no default, is null both times.
  cursor->InitRecord(cursor->RecordBuffer(), true);
  EXPECT_EQ(Read(*cursor), (TIntRow{std::nullopt, 42}));
}

TEST_F(LocalCursorTest, PostedRowCarriesItsRecordIDAndTheInsertedBookmark) {
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}});
  Append(*cursor, {1});
  Append(*cursor, {2});
  EXPECT_EQ(cursor->LastResult(), 0);
  const std::uint8_t* record = cursor->RecordBuffer();
  // The ID stored behind the data must agree with the cursor's position, since a copied buffer is
  // later identified by it.
  EXPECT_EQ(ReadRecordID(record + cursor->DataSize()), cursor->CurrentRecordID());
  // The bookmark flag sits 6 bytes past the data; an appended row leaves 3 in it.
  EXPECT_EQ(record[cursor->DataSize() + 6], 3);

  // Navigation both ways, record numbers and validity.
  cursor->SetToEnd();
  // SetToEnd stands behind the last row, so the first step back reads row 2, not row 1.
  ASSERT_EQ(cursor->GetRecord(M::grmPrior), R::grOK);
  EXPECT_EQ(Read(*cursor), (TIntRow{2}));
  EXPECT_TRUE(cursor->IsRecordValid());
  ASSERT_EQ(cursor->GetRecord(M::grmPrior), R::grOK);
  // Both rows have been read, so the third step back runs off the front.
  EXPECT_EQ(cursor->GetRecord(M::grmPrior), R::grBOF);
  cursor->SetRecNo(2);
  // Record numbers count from 1, so 2 is the last row, and grmCurrent reads it without moving on.
  ASSERT_EQ(cursor->GetRecord(M::grmCurrent), R::grOK);
  EXPECT_EQ(Read(*cursor), (TIntRow{2}));
  EXPECT_EQ(cursor->GetRecNo(), 2);
}

TEST_F(LocalCursorTest, EditPostsTheChangedRowAndDeleteRemovesIt) {
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}, {"B"}});
  Append(*cursor, {1, 1});
  Append(*cursor, {2, 2});
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  cursor->Edit();
  EXPECT_EQ(cursor->LastResult(), 0);
  const std::int32_t value = 100;
  // Field numbers count from 0, so 1 is column B, and the value is handed over by address.
  cursor->SetFieldData(1, &value, cursor->RecordBuffer());
  // The cursor moves on before the post: the row posted is the buffer's.
  TTesselMemoryPtr buffer = cursor->AllocRecordBuffer();
  // Copies the whole record buffer, not just DataSize() bytes, so the record ID goes along. That
  // is how row 1 can still be posted after the cursor has read on to row 2.
  std::memcpy(buffer.get(), cursor->RecordBuffer(), static_cast<std::size_t>(cursor->RecordBufferSize()));
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  std::uint8_t* own = cursor->RecordBuffer();
  cursor->SetRecordBuffer(buffer.get());
  // False posts the buffer as a change to an existing row, not as a new one.
  cursor->Post(false);
  EXPECT_EQ(cursor->LastResult(), 0);
  // Rows reads into the buffer that is set, so the cursor gets its own back before the scan.
  cursor->SetRecordBuffer(own);
  EXPECT_EQ(Rows(*cursor), (std::vector<TIntRow>{{1, 100}, {2, 2}}));

  // The scan above left the cursor past the rows, so it has to be placed on row 1 again before
  // Delete.
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  cursor->Delete();
  EXPECT_EQ(cursor->LastResult(), 0);
  EXPECT_EQ(Rows(*cursor), (std::vector<TIntRow>{{2, 2}}));
}

TEST_F(LocalCursorTest, RefusedChangesLeaveTheirLastResult) {
  TTesselConstraintDefs constraints;
  TTesselConstraintDef& not_null = constraints.AddNotNull();
  not_null.SetName("NN_B");
  // AddNotNull returns a reference to the definition inside the collection, so these setters
  // complete it before the table is created from it.
  not_null.SetTargetName("B");
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}, {"B"}}, TTesselIndexDefs(), constraints);
  Append(*cursor, {1, 1});

  // -8: the constraint's message; the table is unchanged.
  Append(*cursor, {2, std::nullopt});
  EXPECT_EQ(cursor->LastResult(), -8);
  // rfind from position 0 matches at the very start alone, which makes this a prefix check; the
  // message may go on after it.
  EXPECT_EQ(cursor->LastError().rfind("Constraint 'NN_B' violated. Value in field 'B' cannot be null", 0), 0u)
      << cursor->LastError();
  EXPECT_EQ(cursor->GetRecordCount(), 1);

  // -3 and -2: a row that is gone cannot be deleted or updated.
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  TTesselMemoryPtr stale = cursor->AllocRecordBuffer();
  // The copy keeps the record ID of a row that the next call deletes, so the later calls address a
  // row that no longer exists.
  std::memcpy(stale.get(), cursor->RecordBuffer(), static_cast<std::size_t>(cursor->RecordBufferSize()));
  cursor->Delete();
  ASSERT_EQ(cursor->LastResult(), 0);
  cursor->SetRecordBuffer(stale.get());
  cursor->Delete();
  EXPECT_EQ(cursor->LastResult(), -3);
  EXPECT_EQ(cursor->LastError(), "");
  // The same vanished row gives -2 for an update and -3 for a delete, so the number tells which
  // operation failed.
  cursor->Post(false);
  EXPECT_EQ(cursor->LastResult(), -2);
  EXPECT_EQ(cursor->LastError(), "Error updating record: ");
}

// A memory table whose row store refuses every new row.
class TRefusingTable : public TTesselMemoryTableData {
 public:
  using TTesselMemoryTableData::TTesselMemoryTableData;
  // False tells the caller that the row was not stored. The rest, including creation, is inherited
  // from the ordinary memory table.
  bool InsertRecord(TTesselCursor&) override { return false; }
};

TEST_F(LocalCursorTest, AnInsertTheStoreRefusesGivesMinusOne) {
  auto maker = NewCursor("Refusing");
  auto table = std::make_unique<TRefusingTable>(&Memory(), 1000);
  // The table is made ready before it is registered, because the move below hands over ownership
  // and leaves the local pointer null.
  table->CreateTable(*maker, *Fields({{"A"}}), TTesselConstraintDefs(), TTesselIndexDefs());
  Memory().AddTable(std::move(table));
  auto cursor = NewCursor("Refusing");
  OpenExisting(*cursor);
  Append(*cursor, {1});
  EXPECT_EQ(cursor->LastResult(), -1);
  EXPECT_EQ(cursor->LastError(), "Error adding record");
}

TEST_F(LocalCursorTest, QueryResultsRefuseEditDeleteAndCancel) {
  // With no name given, CreateTable in the temporary database picks one and leaves it in
  // TableName(), through which other cursors open the table.
  auto maker = NewCursor("", "TEMP");
  maker->CreateTable(*Fields({{"A"}}), TTesselIndexDefs(), TTesselConstraintDefs());
  ASSERT_FALSE(maker->TableName().empty());
  auto cursor = NewCursor(maker->TableName(), "TEMP");
  OpenExisting(*cursor);
  Append(*cursor, {5});
  // Adding rows is still allowed on such a table; the refusals below concern changing what is
  // there.
  ASSERT_EQ(cursor->LastResult(), 0);
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  struct TCase {
    void (*operation)(TTesselLocalCursor&);
    std::int32_t result;
  };
  // Lambdas without captures convert to plain function pointers, so one loop runs all three
  // operations. Each refusal has its own number: -9 for Edit, -10 for Delete, -11 for Cancel.
  for (const TCase& test : {TCase{[](TTesselLocalCursor& c) { c.Edit(); }, -9},
                            TCase{[](TTesselLocalCursor& c) { c.Delete(); }, -10},
                            TCase{[](TTesselLocalCursor& c) { c.Cancel(true); }, -11}}) {
    test.operation(*cursor);
    EXPECT_EQ(cursor->LastResult(), test.result);
  }
  EXPECT_EQ(Rows(*cursor), (std::vector<TIntRow>{{5}}));
}

TEST_F(LocalCursorTest, TemporaryTableGoesWithItsLastCursorUnlessKept) {
  auto maker = NewCursor("", "TEMP");
  // Creating the table does not make the maker one of its cursors: the maker lives to the end of
  // the test, yet the table goes when the last opened cursor closes.
  maker->CreateTable(*Fields({{"A"}}), TTesselIndexDefs(), TTesselConstraintDefs());
  const std::string name = maker->TableName();
  {
    auto keeper = NewCursor(name, "TEMP");
    // The wish to keep the table belongs to this cursor and holds for its own close; the next
    // cursor does not set it, and the table then goes.
    keeper->SetKeepTableOnClose(true);
    OpenExisting(*keeper);
    keeper->CloseTable();
  }
  EXPECT_TRUE(Engine().TemporaryDatabaseData().TableExists(name));
  {
    auto last = NewCursor(name, "TEMP");
    // Leaving the block destroys the cursor, which closes it and thereby drops the table.
    OpenExisting(*last);
  }
  EXPECT_FALSE(Engine().TemporaryDatabaseData().TableExists(name));
}

TEST_F(LocalCursorTest, AMemoryTableMarkedToDropGoesWithItsLastCursor) {
  auto first = NewCursor("Scratch");
  first->SetDropMemoryTableOnClose(true);
  OpenNew(*first, {{"A"}});
  auto second = NewCursor("Scratch");
  OpenExisting(*second);
  first->CloseTable();
  EXPECT_TRUE(Memory().TableExists("Scratch")) << "another cursor still has it";
  second->CloseTable();
  EXPECT_TRUE(Memory().TableExists("Scratch")) << "the last cursor did not ask for it";
  // The flag survives the earlier close, so reopening first as the sole cursor and closing it
  // again removes the table.
  OpenExisting(*first);
  first->CloseTable();
  EXPECT_FALSE(Memory().TableExists("Scratch"));
}

TEST_F(LocalCursorTest, RestoreStatePutsBackPositionAndBuffer) {
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}});
  Append(*cursor, {1});
  Append(*cursor, {2});
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  const TTesselRecordID first = cursor->CurrentRecordID();
  cursor->SaveState();
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  EXPECT_EQ(Read(*cursor), (TIntRow{2}));
  cursor->RestoreState();
  // No read follows the restore: the position and the buffer's contents both come back from the
  // saved state.
  EXPECT_EQ(cursor->CurrentRecordID(), first);
  EXPECT_EQ(Read(*cursor), (TIntRow{1}));
  // The saved state is gone: a second restore changes nothing.
  ASSERT_EQ(cursor->GetRecord(M::grmNext), R::grOK);
  cursor->RestoreState();
  EXPECT_EQ(Read(*cursor), (TIntRow{2}));
}

TEST_F(LocalCursorTest, TableLocksAreGrantedOutsideATransaction) {
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}});
  // Nothing is asserted for the S and RW locks; the test fails if a call raises. Each lock is
  // given back before the next kind is taken.
  cursor->LockTableS(kUpdateLockIRW10677);
  cursor->UnlockTableS(kUpdateUnlockIRW10678);
  cursor->LockTableRW(kUpdateLockIRW10677);
  cursor->UnlockTableRW(kUpdateUnlockIRW10678);
  EXPECT_TRUE(cursor->TryLockTableIRW());
  EXPECT_TRUE(cursor->TryUnlockTableIRW());
  cursor->BeginTableRead();
  cursor->EndTableRead();
}

// A scan that holds its table (BeginTableRead on a memory table) reads its
// rows without taking the table for each: every way of moving must read
// the rows a cursor reads without the hold, filtered or not, empty or not,
// and the hold must be given back whole however deep it was.
TEST_F(LocalCursorTest, RowsReadWhileTheTableIsHeldAreTheRowsReadWithoutIt) {
  auto cursor = NewCursor("T");
  OpenNew(*cursor, {{"A"}, {"B"}});
  // B is 1 for rows 1, 3 and 5 and 0 for 2 and 4, so the filter used below leaves gaps in the
  // scan.
  for (std::int32_t row = 1; row <= 5; ++row) Append(*cursor, {row, row % 2});
  auto empty = NewCursor("E");
  OpenNew(*empty, {{"A"}});

  // Each walk: the rows the moves read, then the result that ended it.
  using TWalk = std::vector<TIntRow> (*)(TTesselLocalCursor&);
  const struct {
    const char* name;
    TWalk walk;
  } walks[] = {
      {"forward", [](TTesselLocalCursor& c) { return Rows(c); }},
      {"backward",
       [](TTesselLocalCursor& c) {
         std::vector<TIntRow> rows;
         c.SetToEnd();
         while (c.GetRecord(M::grmPrior) == R::grOK) rows.push_back(Read(c));
         // The loop has already used up one failing read, so this asks once more and stores the
         // result as a one-value row. Comparing walks then compares how they ended too.
         rows.push_back({static_cast<std::int32_t>(c.GetRecord(M::grmPrior))});
         return rows;
       }},
      {"by number",
       [](TTesselLocalCursor& c) {
         std::vector<TIntRow> rows;
         // On an empty table the body does not run, and the walk consists of the end result alone.
         for (std::int64_t rec_no = 1; rec_no <= c.GetRecordCount(); ++rec_no) {
           c.SetRecNo(rec_no);
           rows.push_back({static_cast<std::int32_t>(c.GetRecord(M::grmCurrent))});
           rows.push_back(Read(c));
         }
         c.SetToEnd();
         rows.push_back({static_cast<std::int32_t>(c.GetRecord(M::grmNext))});
         return rows;
       }},
  };
  const struct {
    const char* name;
    TTesselLocalCursor* cursor;
    const char* filter;  // null: none
  } scans[] = {
      {"every row", cursor.get(), nullptr},
      {"filtered", cursor.get(), "B = 1"},
      {"empty table", empty.get(), nullptr},
  };
  for (const auto& scan : scans) {
    if (scan.filter != nullptr) scan.cursor->SetFilter(scan.filter, false, true);
    for (const auto& walk : walks) {
      SCOPED_TRACE(std::string(scan.name) + ", " + walk.name);
      // The walk without a hold is the reference, taken anew for each scan and walk.
      const std::vector<TIntRow> unheld = walk.walk(*scan.cursor);
      // Holds nest. After two begins and one end the table is still held, so held_once also reads
      // under a hold; the second end releases it for the final walk.
      scan.cursor->BeginTableRead();
      scan.cursor->BeginTableRead();
      const std::vector<TIntRow> held_twice = walk.walk(*scan.cursor);
      scan.cursor->EndTableRead();
      const std::vector<TIntRow> held_once = walk.walk(*scan.cursor);
      scan.cursor->EndTableRead();
      EXPECT_EQ(held_twice, unheld);
      EXPECT_EQ(held_once, unheld);
      EXPECT_EQ(walk.walk(*scan.cursor), unheld);
    }
    // The first two scans share a cursor, so a filter left on would hide rows from the count of 5
    // below.
    if (scan.filter != nullptr) scan.cursor->CancelFilter();
  }
  EXPECT_EQ(Rows(*cursor).size(), 5U);

  // Given back whole: another thread can change the table afterwards.
  std::thread writer([&] {
    // The change comes from a second thread, because a hold left over on this thread need not stop
    // its own writes.
    auto other = NewCursor("T");
    OpenExisting(*other);
    Append(*other, {6, 0});
  });
  writer.join();
  // The join above makes sure the new row is in before it is counted through the cursor that did
  // the held scans.
  EXPECT_EQ(Rows(*cursor).size(), 6U);
}

TEST_F(LocalCursorTest, RowOperationsOnAClosedCursorAreRefused) {
  auto cursor = NewCursor("T");
  EXPECT_TRUE(RaisesTessel([&] { cursor->GetRecordCount(); }, 20908, "Nil pointer occured"));
  EXPECT_TRUE(RaisesTessel([&] { cursor->Post(true); }, 20908, "Nil pointer occured"));
}

TEST_F(LocalCursorTest, ACursorWithoutADatabaseSessionIsRefused) {
  TTesselLocalCursor cursor(nullptr);
  cursor.SetTableName("T");
  cursor.SetInMemory(true);
  // The constructor and the setters accept a null session; the refusal comes on opening, with
  // 20904 where row operations on a closed cursor give 20908.
  EXPECT_TRUE(RaisesTessel([&] { cursor.OpenTable(*Fields({{"A"}}), {}, {}); }, 20904, "Nil pointer occured"));
}

}  // namespace
