/*
 * Tests the operations a local cursor performs on whole tables: creating, renaming, emptying and
 * deleting them, handling indexes and foreign keys, exporting to SQL, and saving to and loading
 * from a stream. Tables are mostly made through short-lived cursors and checked through fresh
 * ones, so the checks see what the database holds and not what the working cursor remembers. The
 * order of opening and closing matters throughout, because several operations are refused while
 * another cursor has the table open, and constraint changes need an exclusive one. A derived
 * fixture adds a parent and a child table joined by a foreign key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/memory_stream.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

class LocalCursorTablesTest : public TEngineTest {
 protected:
  TTesselMemoryDatabaseData& Memory() { return Engine().MemoryDatabaseData(); }

  // A memory table of integer columns with rows, its cursor closed again.
  void MakeTable(const std::string& name, const std::vector<TTestColumn>& columns, const std::vector<TIntRow>& rows,
                 const TTesselIndexDefs& indexes = TTesselIndexDefs()) {
    // The cursor is local to the helper, so the new table is no longer held open when a test goes
    // on to rename, save or delete it.
    auto cursor = NewCursor(name);
    OpenNew(*cursor, columns, indexes);
    for (const TIntRow& row : rows) Append(*cursor, row);
  }
  // Reads the stored rows through a cursor of its own, which also works while the test still has
  // the table open in shared mode. Rows come in the order of a newly opened cursor, without the
  // index or filter the test may have set elsewhere.
  std::vector<TIntRow> RowsOf(const std::string& name) {
    auto cursor = NewCursor(name);
    OpenExisting(*cursor);
    return Rows(*cursor);
  }
};

TEST_F(LocalCursorTablesTest, CreateTableReplacesAnExistingMemoryTableAndLeavesTheCursorClosed) {
  MakeTable("T", {{"A"}}, {{1}, {2}});
  auto cursor = NewCursor("T");
  cursor->CreateTable(*Fields({{"X"}, {"Y"}}), TTesselIndexDefs(), TTesselConstraintDefs());
  EXPECT_FALSE(cursor->Opened());
  auto reader = NewCursor("T");
  OpenExisting(*reader);
  EXPECT_EQ(reader->FieldDefs().GetCount(), 2);
  EXPECT_EQ(reader->GetRecordCount(), 0);
  // A count of 1 shows that the old table was replaced and that no second one was put beside it
  // under the same name.
  EXPECT_EQ(Memory().TableCount(), 1);
}

TEST_F(LocalCursorTablesTest, MissingTablesAreReportedWithTheOperationsCode) {
  auto cursor = NewCursor("Nowhere");
  TMemoryStream stream;
  const std::string text = "Table not found, table name = Nowhere";
  // The text is the same for every call, so the code is what tells the operations apart.
  EXPECT_TRUE(RaisesTessel([&] { cursor->DeleteTable(false); }, 10027, text));
  EXPECT_TRUE(RaisesTessel([&] { cursor->EmptyTable(); }, 10073, text));
  EXPECT_TRUE(RaisesTessel([&] { cursor->RenameTable("Else"); }, 10151, text));
  EXPECT_TRUE(RaisesTessel([&] { cursor->RenameField("A", "B"); }, 11166, text));
  EXPECT_TRUE(RaisesTessel([&] { cursor->SaveToStream(stream, 0, 0, 0); }, 10154, text));
  EXPECT_TRUE(RaisesTessel([&] { cursor->AddForeignKey(TTesselConstraintDefForeignKey()); }, 11582, text));
  EXPECT_TRUE(RaisesTessel([&] { cursor->DropConstraint("FK", false, false); }, 11484, text));
  // None of the failed calls may have created the table it was asked to work on.
  EXPECT_EQ(Memory().TableCount(), 0);
}

TEST_F(LocalCursorTablesTest, DeleteEmptyAndRenameRefuseATableOpenElsewhere) {
  MakeTable("T", {{"A"}}, {{1}});
  auto other = NewCursor("T");
  OpenExisting(*other);
  auto cursor = NewCursor("T");
  // The cursor making these calls is closed; it is the other one that holds the table.
  EXPECT_TRUE(RaisesTessel([&] { cursor->DeleteTable(false); }, 20017, ""));
  EXPECT_TRUE(RaisesTessel([&] { cursor->EmptyTable(); }, 10072, ""));
  EXPECT_TRUE(RaisesTessel([&] { cursor->RenameTable("U"); }, 10150, ""));
  // A refused rename must not change the name the cursor carries, or its next call would go to a
  // table that does not exist.
  EXPECT_EQ(cursor->TableName(), "T");
  other->CloseTable();

  // After the rename the cursor carries the new name, so EmptyTable and DeleteTable below act on U
  // without being told.
  cursor->RenameTable("U");
  EXPECT_EQ(cursor->TableName(), "U");
  EXPECT_EQ(RowsOf("U"), (std::vector<TIntRow>{{1}}));
  cursor->EmptyTable();
  EXPECT_EQ(RowsOf("U"), std::vector<TIntRow>{});
  cursor->DeleteTable(false);
  EXPECT_FALSE(Memory().TableExists("U"));
}

TEST_F(LocalCursorTablesTest, TheOwnOpenCursorDoesNotHoldItsTableAgainstDeletion) {
  MakeTable("T", {{"A"}}, {{1}});
  auto cursor = NewCursor("T");
  OpenExisting(*cursor);
  // The only cursor on the table is the one deleting it, so the call closes that cursor where
  // another holder would have made it fail.
  cursor->DeleteTable(false);
  EXPECT_FALSE(cursor->Opened());
  EXPECT_FALSE(Memory().TableExists("T"));
}

TEST_F(LocalCursorTablesTest, RenameFieldRenamesTheColumn) {
  MakeTable("T", {{"A"}, {"B"}}, {{1, 2}});
  auto cursor = NewCursor("T");
  // The column is found as "b" although it was created as B; the new name is stored as given.
  cursor->RenameField("b", "C");
  auto reader = NewCursor("T");
  OpenExisting(*reader);
  EXPECT_EQ(reader->FieldDefs().GetItem(1).Name(), "C");
  EXPECT_EQ(Rows(*reader), (std::vector<TIntRow>{{1, 2}}));
}

TEST_F(LocalCursorTablesTest, IndexesAreAddedFoundAndDropped) {
  MakeTable("T", {{"ID"}, {"V"}}, {{2, 20}, {1, 10}, {3, 30}});
  auto cursor = NewCursor("T");
  OpenExisting(*cursor);
  TTesselIndexDef index;
  index.SetName("BY_ID");
  index.SetColumnCount(2);
  index.GetColumn(0).FieldName = "ID";
  index.GetColumn(1).FieldName = "V";
  cursor->AddIndex(index);
  ASSERT_NE(cursor->IndexDefs().FindIndexDef("BY_ID"), nullptr);
  EXPECT_TRUE(RaisesTessel([&] { cursor->AddIndex(index); }, 20022, "Cannot create index 'BY_ID'. Index already exists"));

  std::string found;
  const std::vector<std::string> fields{"id"};
  const std::vector<std::string> ascending{"ASC"};
  const std::vector<std::string> descending{"DESC"};
  const std::vector<std::string> with_case{"CASE"};
  // The index covers ID and V, yet a search for ID alone finds it: a leading part of the index
  // columns is enough.
  cursor->FindIndexForFields(fields, ascending, found, with_case);
  EXPECT_EQ(found, "BY_ID");
  // The variable still holds BY_ID from the call before, so the empty result also shows that an
  // unsuccessful search clears it.
  cursor->FindIndexForFields(fields, descending, found, with_case);
  EXPECT_EQ(found, "");

  // The index orders the cursor.
  cursor->SetIndexName("BY_ID");
  EXPECT_EQ(Rows(*cursor), (std::vector<TIntRow>{{1, 10}, {2, 20}, {3, 30}}));
  // The cursor is taken off the index before the calls below delete it.
  cursor->SetIndexName("");

  EXPECT_TRUE(RaisesTessel([&] { cursor->DeleteIndex("NONE"); }, 20021, "Cannot delete index 'NONE'. Index not found"));
  cursor->DeleteIndex("by_id");
  EXPECT_EQ(cursor->IndexDefs().GetCount(), 0);
  // The index is added again so that DeleteAllIndexes has something to remove.
  cursor->AddIndex(index);
  cursor->DeleteAllIndexes();
  EXPECT_EQ(cursor->GetIndexDefs().GetCount(), 0);
}

TEST_F(LocalCursorTablesTest, UnsupportedOperationsAreRefused) {
  auto cursor = NewCursor("T");
  EXPECT_TRUE(RaisesTessel([&] { cursor->NotSupportedIndexOperation(0, 0); }, 11394, "Error - operation is not supported"));
  EXPECT_TRUE(RaisesTessel([&] { cursor->NotSupportedRecordOperation(0, 0); }, 11393, "Error - operation is not supported"));
}

// The rows an export writes are the rows the cursor can see, in its order;
// the index that orders them is exported too, and the cursor keeps its own
// filter and position.
TEST_F(LocalCursorTablesTest, ExportWritesTheRowsTheCursorSees) {
  TTesselIndexDefs indexes;
  TTesselIndexDef& index = indexes.AddIndexDef();
  index.SetName("BY_B");
  index.SetColumnCount(1);
  index.GetColumn(0).FieldName = "B";
  index.GetColumn(0).Descending = true;
  MakeTable("T", {{"A"}, {"B", TTesselFieldType::aftInteger, 0, 7}}, {{1, 10}, {2, std::nullopt}, {3, 30}}, indexes);
  auto cursor = NewCursor("T");
  OpenExisting(*cursor);
  cursor->SetIndexName("BY_B");
  // The filter drops row 2, whose B is null, and the descending index puts 30 before 10. The
  // script therefore has to insert row 3 first and then row 1.
  cursor->SetFilter("A <> 2", false, true);
  std::string sql;
  cursor->ExportToSQL(true, false, sql, false, false, true, false, true);
  // The whole text is compared, including the tabs, the CR LF line ends and the order of table,
  // index and rows, so any change of layout shows up here.
  EXPECT_EQ(sql,
            "CREATE TABLE MEMORY T (\r\n\tA SIGNEDINT32,\r\n\tB SIGNEDINT32 DEFAULT 7\r\n);\r\n"
            "CREATE INDEX BY_B ON MEMORY T (\r\n\tB DESC\r\n);\r\n"
            "INSERT INTO MEMORY T VALUES (\r\n\t3,\r\n\t30\r\n);\r\n"
            "INSERT INTO MEMORY T VALUES (\r\n\t1,\r\n\t10\r\n);\r\n");
  cursor->SetToBegin();
  EXPECT_EQ(Rows(*cursor), (std::vector<TIntRow>{{3, 30}, {1, 10}}));
}

// A cursor whose read fails once its first row has been read, as over a
// damaged index.
class TFailingReadCursor : public TTesselLocalCursor {
 public:
  using TTesselLocalCursor::TTesselLocalCursor;
  TTesselGetRecordResult GetRecord(TTesselGetRecordMode mode) override {
    // The counter is tested before it goes up: the first call sees 0 and reaches the real cursor,
    // and every later one sees at least 1 and reports an error.
    if (reads_++ >= 1) return TTesselGetRecordResult::grError;
    return TTesselLocalCursor::GetRecord(mode);
  }

 private:
  // Counts the GetRecord calls on this object, whoever makes them. It is never reset, so a second
  // walk would fail at its first read.
  int reads_ = 0;
};

// A script cut short by a failed read must not pass for the whole table.
TEST_F(LocalCursorTablesTest, ExportRefusesWhenARowCannotBeRead) {
  MakeTable("T", {{"A"}}, {{1}, {2}, {3}});
  // NewCursor cannot supply this class, so the table name and the in-memory flag are set by hand.
  TFailingReadCursor cursor(&Session("MEMORY"));
  cursor.SetTableName("T");
  cursor.SetInMemory(true);
  OpenExisting(cursor);
  std::string sql;
  // The table has three rows, but the error has to name row 1 as the last one read.
  EXPECT_TRUE(RaisesTessel([&] { cursor.ExportToSQL(true, false, sql, false, false, true, false, true); }, 20909,
                           "Cannot export table T. A record after row 1 cannot be read"));
}

TEST_F(LocalCursorTablesTest, MemoryTablesNeedNoRepair) {
  MakeTable("T", {{"A"}}, {{1}});
  auto cursor = NewCursor("T");
  std::string log = "before";
  EXPECT_TRUE(cursor->RepairTable(log, nullptr));
  EXPECT_EQ(log, "before");
  // With the flag off the call no longer takes the short way for memory tables and asks for
  // exclusive mode, although the table itself has not changed.
  cursor->SetInMemory(false);
  EXPECT_TRUE(RaisesTessel([&] { cursor->RepairTable(log, nullptr); }, 11165,
                           "Error - table 'T' is not opened in exclusive mode"));
  cursor->SetExclusive(true);
  EXPECT_TRUE(cursor->RepairTable(log, nullptr));
  EXPECT_EQ(RowsOf("T"), (std::vector<TIntRow>{{1}}));
}

TEST_F(LocalCursorTablesTest, SaveAndLoadRoundTripReplacesTheTable) {
  MakeTable("Saved", {{"ID"}, {"V"}}, {{1, 10}, {2, std::nullopt}}, *PrimaryIndex("PK_SAVED", {"ID"}));
  TMemoryStream stream;
  auto saver = NewCursor("Saved");
  // The other saves in these tests pass zeros; this one passes 1 and 6, so the round trip also
  // covers a stream written with those settings.
  saver->SaveToStream(stream, 1, 0, 6);

  // The open cursor refuses: a table is saved only when no cursor has it.
  auto open = NewCursor("Saved");
  OpenExisting(*open);
  TMemoryStream refused;
  EXPECT_TRUE(RaisesTessel([&] { saver->SaveToStream(refused, 0, 0, 0); }, 10153, ""));
  open->CloseTable();

  // Changed after saving; loading brings the saved rows back.
  {
    // The block ends the writer's life before the load, so no cursor has the table open when
    // LoadFromStream replaces it.
    auto writer = NewCursor("Saved");
    OpenExisting(*writer);
    Append(*writer, {3, 30});
  }
  // Saving left the position behind the last byte, and the load reads from the current position.
  stream.Seek(0, TSeekOrigin::soBeginning);
  auto loader = NewCursor("saved");
  loader->LoadFromStream(stream);
  // The loader was named in lower case and takes over the spelling kept in the stream.
  EXPECT_EQ(loader->TableName(), "Saved");
  EXPECT_FALSE(loader->KeepTableOnClose());
  EXPECT_EQ(Memory().TableCount(), 1);
  auto reader = NewCursor("Saved");
  OpenExisting(*reader);
  EXPECT_EQ(reader->IndexDefs().GetCount(), 1);
  // Row 3 was added after saving and has to be gone, and the null in row 2 has to come back as
  // null.
  EXPECT_EQ(Rows(*reader), (std::vector<TIntRow>{{1, 10}, {2, std::nullopt}}));
}

// Loading deleted the existing table before the stream was read, so a
// damaged stream cost the table.
TEST_F(LocalCursorTablesTest, ADamagedStreamLeavesTheOldTableIntact) {
  MakeTable("Kept", {{"ID"}}, {{1}, {2}, {3}});
  TMemoryStream saved;
  NewCursor("Kept")->SaveToStream(saved, 0, 0, 0);
  struct TCase {
    const char* what;
    std::int64_t keep_bytes;  // of the saved stream; the rest is cut
    bool corrupt_signature;
  };
  for (const TCase& test : {TCase{"cut in the body", saved.Size() - 5, false},
                            TCase{"cut in the header", 20, false}, TCase{"wrong signature", saved.Size(), true}}) {
    SCOPED_TRACE(test.what);
    TMemoryStream damaged;
    damaged.Write(saved.Memory(), test.keep_bytes);
    // In this case keep_bytes is the full size, so the stream differs from a good one only in its
    // first four bytes.
    if (test.corrupt_signature) {
      damaged.Seek(0, TSeekOrigin::soBeginning);
      damaged.Write("XXXX", 4);
    }
    damaged.Seek(0, TSeekOrigin::soBeginning);
    auto loader = NewCursor("Kept");
    EXPECT_THROW(loader->LoadFromStream(damaged), ETesselException);
    EXPECT_EQ(loader->TableName(), "Kept");
    // A failed load must not leave a half-read table beside the old one either.
    EXPECT_EQ(Memory().TableCount(), 1);
    EXPECT_EQ(RowsOf("Kept"), (std::vector<TIntRow>{{1}, {2}, {3}}));
  }
}

TEST_F(LocalCursorTablesTest, AQueryResultSavedAndLoadedTakesANewName) {
  auto maker = NewCursor("", "TEMP");
  maker->CreateTable(*Fields({{"A"}}), TTesselIndexDefs(), TTesselConstraintDefs());
  // The cursor was created without a name, so this is the one CreateTable gave the table.
  const std::string first_name = maker->TableName();
  {
    auto writer = NewCursor(first_name, "TEMP");
    // The table has to outlive this cursor, because it is saved only after the writer is gone.
    writer->SetKeepTableOnClose(true);
    OpenExisting(*writer);
    Append(*writer, {1});
    Append(*writer, {2});
  }
  TMemoryStream saved;
  maker->SaveToStream(saved, 0, 0, 0);
  saved.Seek(0, TSeekOrigin::soBeginning);
  maker->LoadFromStream(saved);
  EXPECT_NE(maker->TableName(), first_name);
  // The load replaces the old result, so the table under the first name must not stay behind.
  EXPECT_FALSE(Engine().TemporaryDatabaseData().TableExists(first_name));
  auto reader = NewCursor(maker->TableName(), "TEMP");
  OpenExisting(*reader);
  EXPECT_EQ(Rows(*reader), (std::vector<TIntRow>{{1}, {2}}));
}

TEST_F(LocalCursorTablesTest, LoadingUnderAnotherNameRefusesToShadowAnExistingTable) {
  MakeTable("Source", {{"ID"}}, {{1}});
  MakeTable("Target", {{"ID"}}, {{2}});
  TMemoryStream saved;
  NewCursor("Source")->SaveToStream(saved, 0, 0, 0);
  saved.Seek(0, TSeekOrigin::soBeginning);
  auto loader = NewCursor("Target");
  // The load goes by the name in the stream, Source, and not by the cursor's own, Target. As
  // Source is still there, both tables have to keep their rows.
  EXPECT_TRUE(RaisesTessel([&] { loader->LoadFromStream(saved); }, 20905,
                           "Cannot load table 'Source'. Table 'Source' already exists"));
  EXPECT_EQ(RowsOf("Target"), (std::vector<TIntRow>{{2}}));
  EXPECT_EQ(RowsOf("Source"), (std::vector<TIntRow>{{1}}));
}

TEST_F(LocalCursorTablesTest, ForeignKeysNeedAnOpenExclusiveCursor) {
  MakeTable("T", {{"A"}}, {{1}});
  auto cursor = NewCursor("T");
  OpenExisting(*cursor);
  // The cursor is open, but shared. For a missing table the same two calls gave 11582 and 11484,
  // so these codes show that the check on the mode is the one that failed.
  EXPECT_TRUE(RaisesTessel([&] { cursor->AddForeignKey(TTesselConstraintDefForeignKey()); }, 11583,
                           "Error - table 'T' is not opened in exclusive mode"));
  EXPECT_TRUE(RaisesTessel([&] { cursor->DropConstraint("FK", false, false); }, 11486,
                           "Error - table 'T' is not opened in exclusive mode"));
}

// The storage's foreign-key paths with real local cursors: the storage
// opens its private cursors on the other table through the engine's
// factory and the local session.
class LocalCursorForeignKeyTest : public LocalCursorTablesTest {
 protected:
  // Makes PARENT with rows 1 and 2, then CHILD with a foreign key to it that carries the given
  // actions. The parent has to exist first, since the child's key refers to it by name and each
  // child row needs its parent when it is added.
  void MakeKeyedTables(std::uint8_t on_delete, std::uint8_t on_update) {
    {
      auto parent = NewCursor("PARENT");
      TTesselConstraintDefs constraints;
      auto& primary = constraints.AddPrimaryKey();
      primary.SetName("PK_PARENT");
      primary.SetTargetName("PK_PARENT");
      primary.Columns().push_back({"ID", -1});
      OpenNew(*parent, {{"ID"}, {"NAME"}}, *PrimaryIndex("PK_PARENT", {"ID"}), constraints);
      Append(*parent, {1, 100});
      Append(*parent, {2, 200});
    }
    auto child = NewCursor("CHILD");
    TTesselConstraintDefs constraints;
    auto& key = constraints.AddForeignKey();
    key.SetName("FK_CHILD_PARENT");
    key.SetTableName("PARENT");
    key.SetOnDelete(on_delete);
    key.SetOnUpdate(on_update);
    key.Columns().push_back({"PARENT_ID", -1});
    OpenNew(*child, {{"ID"}, {"PARENT_ID"}}, TTesselIndexDefs(), constraints);
    // Two children belong to parent 1 and one to parent 2, so an action on parent 1 has to change
    // several rows and leave one alone.
    Append(*child, {10, 1});
    Append(*child, {11, 1});
    Append(*child, {12, 2});
    ASSERT_EQ(child->LastResult(), 0) << child->LastError();
  }
  // Positions the cursor on the parent row whose ID is `id`.
  void GoToParent(TTesselLocalCursor& parent, std::int32_t id) {
    parent.SetToBegin();
    while (parent.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      // Returning here leaves the row in the record buffer, where the key-change test copies and
      // edits it.
      if (Read(parent)[0] == id) return;
    }
    // FAIL leaves only this helper, so the calling test carries on with the cursor behind the last
    // row.
    FAIL() << "no parent " << id;
  }
};

TEST_F(LocalCursorForeignKeyTest, DeletingAParentCascadesToItsChildren) {
  MakeKeyedTables(kTesselActionCascade, kTesselActionNoAction);
  auto parent = NewCursor("PARENT");
  OpenExisting(*parent);
  GoToParent(*parent, 1);
  parent->Delete();
  ASSERT_EQ(parent->LastResult(), 0) << parent->LastError();
  // The parent cursor is still open; the helper reads beside it in shared mode.
  EXPECT_EQ(RowsOf("PARENT"), (std::vector<TIntRow>{{2, 200}}));
  EXPECT_EQ(RowsOf("CHILD"), (std::vector<TIntRow>{{12, 2}}));
}

TEST_F(LocalCursorForeignKeyTest, ChangingAParentKeySetsItsChildrenNull) {
  MakeKeyedTables(kTesselActionNoAction, kTesselActionSetNull);
  auto parent = NewCursor("PARENT");
  OpenExisting(*parent);
  GoToParent(*parent, 1);
  // Post needs the row as it was to tell that the key changed from 1 to 5 and which children held
  // the old value. The copy therefore has to be taken before SetFieldData overwrites the buffer.
  TTesselMemoryPtr old_row = parent->AllocRecordBuffer();
  std::memcpy(old_row.get(), parent->RecordBuffer(), static_cast<std::size_t>(parent->RecordBufferSize()));
  parent->SetOldRecordBuffer(old_row.get());
  const std::int32_t new_id = 5;
  parent->SetFieldData(0, &new_id, parent->RecordBuffer());
  parent->Post(false);
  // The cursor was given a bare pointer, and old_row is destroyed before the cursor at the end of
  // the test, so the pointer is withdrawn first.
  parent->SetOldRecordBuffer(nullptr);
  ASSERT_EQ(parent->LastResult(), 0) << parent->LastError();
  EXPECT_EQ(RowsOf("PARENT"), (std::vector<TIntRow>{{5, 100}, {2, 200}}));
  EXPECT_EQ(RowsOf("CHILD"), (std::vector<TIntRow>{{10, std::nullopt}, {11, std::nullopt}, {12, 2}}));
}

TEST_F(LocalCursorForeignKeyTest, AChildWithoutItsParentIsRefused) {
  MakeKeyedTables(kTesselActionNoAction, kTesselActionNoAction);
  auto child = NewCursor("CHILD");
  OpenExisting(*child);
  Append(*child, {13, 9});
  // There is no parent 9. The refusal comes back through LastResult and LastError, not as an
  // exception, so a caller has to look at them after each insert.
  EXPECT_EQ(child->LastResult(), -8);
  EXPECT_NE(child->LastError().find("FK_CHILD_PARENT"), std::string::npos) << child->LastError();
  EXPECT_EQ(child->GetRecordCount(), 3);
}

TEST_F(LocalCursorForeignKeyTest, DroppingTheForeignKeyDropsItsPartner) {
  MakeKeyedTables(kTesselActionCascade, kTesselActionNoAction);
  auto child = NewCursor("CHILD");
  // Dropping a constraint needs exclusive mode, which is set before the table is opened.
  child->SetExclusive(true);
  OpenExisting(*child);
  child->DropConstraint("FK_CHILD_PARENT", false, false);
  EXPECT_EQ(child->ConstraintDefs().IndexOfName("FK_CHILD_PARENT"), -1);
  auto parent = NewCursor("PARENT");
  OpenExisting(*parent);
  // The parent's definition held the action belonging to the child's key. Left behind, it would
  // still send the delete below on to CHILD.
  EXPECT_FALSE(parent->ConstraintDefs().HasForeignKeyActions());
  // Without the key, a parent goes alone.
  GoToParent(*parent, 1);
  parent->Delete();
  // Rows 10 and 11 stay although their parent 1 is gone.
  EXPECT_EQ(RowsOf("CHILD").size(), 3u);
}

TEST_F(LocalCursorForeignKeyTest, AForeignKeyAddedLaterGuardsTheChildAndAddsItsPartner) {
  MakeKeyedTables(kTesselActionCascade, kTesselActionNoAction);
  // The existing row points to parent 2, so the table already satisfies the key when it is added.
  MakeTable("OTHER", {{"ID"}, {"PARENT_ID"}}, {{20, 2}});
  auto other = NewCursor("OTHER");
  other->SetExclusive(true);
  OpenExisting(*other);
  TTesselConstraintDefForeignKey key;
  key.SetName("FK_OTHER_PARENT");
  key.SetTableName("PARENT");
  key.SetOnDelete(kTesselActionCascade);
  key.Columns().push_back({"PARENT_ID", -1});
  other->AddForeignKey(key);
  EXPECT_GE(other->ConstraintDefs().IndexOfName("FK_OTHER_PARENT"), 0);
  // Parent 7 does not exist, so a refusal shows that the new key works at once on the cursor that
  // added it.
  Append(*other, {21, 7});
  EXPECT_EQ(other->LastResult(), -8);
  // This cursor holds OTHER exclusively, and the cascade from PARENT has to open that table
  // itself.
  other->CloseTable();

  auto parent = NewCursor("PARENT");
  OpenExisting(*parent);
  GoToParent(*parent, 2);
  // One delete has to follow two keys, removing row 20 from OTHER and row 12 from CHILD.
  parent->Delete();
  ASSERT_EQ(parent->LastResult(), 0) << parent->LastError();
  EXPECT_EQ(RowsOf("OTHER"), std::vector<TIntRow>{});
  EXPECT_EQ(RowsOf("CHILD"), (std::vector<TIntRow>{{10, 1}, {11, 1}}));
}

// The slow way to the same answer: every table of the database in list
// order, the name compared without regard to case.
bool ListedByScan(const TTesselDatabaseData& database, const std::string& name) {
  for (std::int32_t i = 0; i < database.TableCount(); ++i) {
    if (AnsiSameText(database.Table(i)->Name(), name)) return true;
  }
  return false;
}

// Tables made, renamed, dropped and made again through cursors, in "MEMORY"
// and "TEMP": each step's names are found (in another case too) by the
// session and the database, and agree with a scan of the list.
TEST_F(LocalCursorTablesTest, NamesAreFoundAfterEveryChangeInMemoryAndTemp) {
  TTesselLocalSession& session = Session();
  const TTesselDatabaseData* memory = &Memory();
  // Checks that lookup by name and a scan of the list agree, for names that should exist and names
  // that should not. Present names are asked in three spellings, absent ones as given.
  const auto expect_names = [&session, memory](TTesselDatabaseData& database, const std::vector<std::string>& present,
                                       const std::vector<std::string>& absent) {
    for (const std::string& name : present) {
      for (const std::string& asked : {name, AnsiUpperCase(name), AnsiLowerCase(name)}) {
        SCOPED_TRACE(asked);
        EXPECT_NE(database.FindTable(asked), nullptr);
        EXPECT_TRUE(ListedByScan(database, asked));
        // The session is asked only about the memory database, which is recognised by its address.
        if (&database == memory) {
          EXPECT_TRUE(session.TableExists(asked));
        }
      }
    }
    for (const std::string& name : absent) {
      SCOPED_TRACE(name);
      EXPECT_EQ(database.FindTable(name), nullptr);
      EXPECT_FALSE(ListedByScan(database, name));
      if (&database == memory) {
        EXPECT_FALSE(session.TableExists(name));
      }
    }
  };

  MakeTable("Alpha", {{"A"}}, {{1}});
  expect_names(Memory(), {"Alpha"}, {"Beta"});
  NewCursor("alpha")->RenameTable("Beta");
  expect_names(Memory(), {"Beta"}, {"Alpha"});
  // The table is found as BETA though it is called Beta, and its first name comes back in other
  // letters. The row read below has to survive both renames.
  NewCursor("BETA")->RenameTable("ALPHA");
  expect_names(Memory(), {"ALPHA"}, {"Beta"});
  EXPECT_EQ(RowsOf("alpha"), (std::vector<TIntRow>{{1}}));
  NewCursor("Alpha")->DeleteTable(false);
  expect_names(Memory(), {}, {"Alpha"});
  MakeTable("alpha", {{"A"}}, {{2}});
  expect_names(Memory(), {"alpha"}, {});
  // The row is 2, not 1, so the name leads to the new table and not to the dropped one.
  EXPECT_EQ(RowsOf("ALPHA"), (std::vector<TIntRow>{{2}}));

  // Many tables: every third renamed, every fifth dropped.
  std::vector<std::string> present{"alpha"};
  std::vector<std::string> absent;
  for (int i = 0; i < 150; ++i) MakeTable("Many" + std::to_string(i), {{"A"}}, {{i}});
  // The test for 5 comes first, so a number such as 15 is dropped and not renamed. Of the 150
  // tables 30 are dropped, 40 renamed and 80 left alone.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "Many" + std::to_string(i);
    if (i % 5 == 0) {
      NewCursor(name)->DeleteTable(false);
      absent.push_back(name);
    } else if (i % 3 == 0) {
      NewCursor(name)->RenameTable("Moved" + std::to_string(i));
      absent.push_back(name);
      present.push_back("Moved" + std::to_string(i));
    } else {
      present.push_back(name);
    }
  }
  expect_names(Memory(), present, absent);
  // Moved3 was made as Many3 with the single row 3, so the new name has to lead to the old data.
  EXPECT_EQ(RowsOf("MOVED3"), (std::vector<TIntRow>{{3}}));

  // Query results in "TEMP" under generated names, and one renamed there.
  TTesselTemporaryDatabaseData& temp = Engine().TemporaryDatabaseData();
  // The cursors are kept because each one carries the generated name of its table and is needed
  // again to rename or delete it.
  std::vector<std::unique_ptr<TTesselLocalCursor>> makers;
  std::vector<std::string> temp_names;
  for (int i = 0; i < 20; ++i) {
    makers.push_back(NewCursor("", "TEMP"));
    makers.back()->CreateTable(*Fields({{"A"}}), TTesselIndexDefs(), TTesselConstraintDefs());
    temp_names.push_back(makers.back()->TableName());
  }
  // Alpha exists in MEMORY at this point, spelled alpha, and TEMP must not answer for it.
  expect_names(temp, temp_names, {"Alpha"});
  // The two lists run in step by index until the erase below, so both changes by position are made
  // before it.
  makers[3]->RenameTable("Result");
  temp_names[3] = "Result";
  makers[7]->DeleteTable(false);
  // The name is copied out before the erase, which moves the following names down by one place.
  const std::string dropped = temp_names[7];
  temp_names.erase(temp_names.begin() + 7);
  expect_names(temp, temp_names, {dropped});
  // A name of "MEMORY" is not one of "TEMP", nor the other way round.
  expect_names(Memory(), {}, {"Result"});
  expect_names(temp, {}, {"Moved3"});
  // The makers still exist, but CreateTable left them closed, so they do not keep their tables
  // from being deleted.
  for (const std::string& name : temp_names) NewCursor(name, "TEMP")->DeleteTable(false);
  expect_names(temp, {}, temp_names);
}

}  // namespace
