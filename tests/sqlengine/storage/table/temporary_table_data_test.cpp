/*
 * Drives the tables of a TEMP database through a cursor: appending rows, reading them in row or
 * index order, BLOB values, saving, loading, emptying and deletion. A fixture builds the database
 * and each table, and two static helpers append a row of two integers and read all rows back, so a
 * test can compare the table with a plain vector filled alongside. Closing the last cursor drops
 * the table and its files. Tests that save, load or empty a table therefore close the cursor in
 * loading mode first and delete the table by hand at the end.
 */
#include "sqlengine/storage/table/temporary_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sqlengine/storage/database/temporary_database.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "tests/sqlengine/storage/support/table_cursor.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"
#include "tests/sqlengine/storage/support/test_session.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

// A TEMP database with a private temporary folder, whose tables have an
// Integer column K, an Integer column V and optionally a BLOB column DATA.
class TTempTables {
 public:
  TTempTables() { session_.SetDatabase(&database_); }

  // A table made as the database makes one for a cursor (the budget, when
  // given, replaces the one of the available memory).
  std::unique_ptr<TTableCursor> Make(bool with_blob, bool with_order_index,
                                     std::optional<std::int32_t> budget = std::nullopt) {
    // The caller owns the cursor and the database owns the table, so both branches below keep only
    // a plain pointer to the table.
    auto cursor = std::make_unique<TTableCursor>(database_, &session_);
    TTesselTableData* table = nullptr;
    if (budget.has_value()) {
      // With a budget the table is built by hand: the database supplies a name, table and cursor
      // both take it, and ownership then moves into the database. The name is set before the move,
      // while the unique pointer still holds the table.
      auto made = std::make_unique<TTesselTemporaryTableData>(&database_, budget);
      const std::string name = database_.NewTableName();
      made->SetName(name);
      cursor->SetTableName(name);
      table = database_.AddTable(std::move(made));
    } else {
      table = database_.CreateTableData(*cursor);
    }
    TTesselFieldDefs fields;
    // The order of adding gives the field numbers used all through the tests: K is 0, V is 1 and
    // DATA is 2.
    for (const char* name : {"K", "V"}) {
      TTesselFieldDef& field = fields.AddFieldDef();
      field.SetName(name);
      field.SetFieldType(TTesselFieldType::aftInteger, 0);
    }
    if (with_blob) {
      TTesselFieldDef& field = fields.AddFieldDef();
      field.SetName("DATA");
      field.SetFieldType(TTesselFieldType::aftBlob, 0);
      // The block size is well below the longer values the tests write, such as the patterns of
      // 2000 and 3000 bytes.
      field.SetBlobBlockSize(256);
      field.SetBlobCompressionAlgorithm(1);
      field.SetBlobCompressionMode(6);
    }
    TTesselIndexDefs indexes;
    // The tests find this index by its name to get the object ID that selects it on a cursor. It
    // accepts equal keys, which several tests rely on.
    if (with_order_index) {
      TTesselIndexDef& index = indexes.AddIndexDef();
      index.SetName("ORDER_K");
      index.SetColumnCount(1);
      index.GetColumn(0).FieldName = "K";
    }
    // The definitions go to the table first. Only then can the cursor take over its field
    // definitions and open it, so these three calls keep this order.
    table->CreateTable(*cursor, fields, TTesselConstraintDefs(), indexes);
    cursor->InitFieldDefs();
    cursor->OpenTable({}, {}, {});
    return cursor;
  }

  // The record buffer is initialized anew for each row, so nothing of the previous row stays in it
  // and a DATA column is left null. A failed ASSERT here leaves only this function, and the
  // calling test goes on.
  static void Append(TTableCursor& cursor, std::int32_t key, std::int32_t value) {
    cursor.InitRecord(cursor.RecordBuffer(), false);
    cursor.SetFieldData(0, &key, cursor.RecordBuffer());
    cursor.SetFieldData(1, &value, cursor.RecordBuffer());
    ASSERT_TRUE(cursor.Table().InsertRecord(cursor));
  }
  // An index ID of -1 reads in row order, any other along that index. The loop stops at the first
  // result other than grOK, so a read that fails midway shows up as a vector that is too short.
  static std::vector<std::pair<std::int32_t, std::int32_t>> Rows(TTableCursor& cursor, std::int32_t index_id = -1) {
    cursor.SetIndexID(index_id);
    cursor.SetToBegin();
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    while (cursor.Table().GetRecord(cursor, M::grmNext) == R::grOK) {
      std::int32_t key = 0;
      std::int32_t value = 0;
      cursor.GetFieldData(0, &key, cursor.RecordBuffer());
      cursor.GetFieldData(1, &value, cursor.RecordBuffer());
      rows.emplace_back(key, value);
    }
    // Back to row order, so that a later read on the same cursor does not follow the index by
    // accident.
    cursor.SetIndexID(-1);
    return rows;
  }

  TTesselTemporaryDatabaseData& Database() { return database_; }
  TScopedEngineTempFolder& Folder() { return folder_; }

 private:
  // Members are destroyed in reverse order: the session first, then the database with its tables,
  // and the folder last, after the files in it are no longer used. The tests declare their cursors
  // after the fixture, so those go before all three.
  TScopedEngineTempFolder folder_;
  TTesselTemporaryDatabaseData database_;
  TTestSession session_;
};

TEST(TemporaryTableDataTest, TablesGetGeneratedNamesOfTheirOwn) {
  TTempTables tables;
  auto first = tables.Make(false, false);
  auto second = tables.Make(false, false);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the name begins with this prefix.
  EXPECT_EQ(first->TableName().rfind("TEMPORARY_TABLE_", 0), 0u);
  EXPECT_EQ(second->TableName().rfind("TEMPORARY_TABLE_", 0), 0u);
  EXPECT_NE(first->TableName(), second->TableName());
  // Both cursors are still open here. Closing one would drop its table and lower the count.
  EXPECT_EQ(tables.Database().TableCount(), 2);
}

TEST(TemporaryTableDataTest, RowsAreOnlyAppended) {
  TTempTables tables;
  auto cursor = tables.Make(false, false);
  TTesselTableData& table = cursor->Table();
  for (int i = 0; i < 3; ++i) TTempTables::Append(*cursor, i, i * 10);
  // Deleting or updating a single row is answered with false, while deleting all rows raises an
  // error. The read that follows shows that none of the three calls touched the rows.
  EXPECT_FALSE(table.DeleteRecord(*cursor));
  EXPECT_FALSE(table.UpdateRecord(*cursor));
  EXPECT_TRUE(RaisesTessel([&] { table.DeleteAllRecords(*cursor); }, 11301, "Error - operation is not supported"));
  EXPECT_EQ(TTempTables::Rows(*cursor),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {1, 10}, {2, 20}}));
  // Record numbers 0 and 1 both address the first row.
  for (const auto& [rec_no, index] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {1, 0}, {3, 2}}) {
    // From 1 on, record number n addresses row index n - 1, so 3 gives index 2.
    table.RecNoToRecordID(*cursor, rec_no);
    EXPECT_EQ(TTesselTemporaryRecordManager::RecordIndex(cursor->CurrentRecordID()), index) << rec_no;
  }
  // The last pass of the loop left the cursor on row index 2, so the way back gives record number
  // 3.
  EXPECT_EQ(table.RecordIDToRecNo(*cursor), 3);
}

TEST(TemporaryTableDataTest, ForeignKeysAndEmptyDefinitionsAreRefused) {
  TTempTables tables;
  TTableCursor cursor(tables.Database(), nullptr);
  TTesselTableData* table = tables.Database().CreateTableData(cursor);
  TTesselFieldDefs fields;
  // The field list is still empty. The same table object is used again below, so this refusal must
  // leave it able to take another attempt.
  EXPECT_TRUE(RaisesTessel([&] { table->CreateTable(cursor, fields, {}, {}); }, 10132,
                           "Error creating table - no fields were specified"));
  // One field is enough to get past the check for an empty list, so the second attempt reaches the
  // check for foreign keys.
  TTesselFieldDef& field = fields.AddFieldDef();
  field.SetName("K");
  field.SetFieldType(TTesselFieldType::aftInteger, 0);
  TTesselConstraintDefs constraints;
  auto& key = constraints.AddForeignKey();
  key.SetName("FK");
  key.SetTableName("OTHER");
  key.Columns().push_back({"K", -1});
  EXPECT_TRUE(RaisesTessel([&] { table->CreateTable(cursor, fields, constraints, {}); }, 11426,
                           "Foreign keys are not supported in temporary tables"));
}

TEST(TemporaryTableDataTest, AnOrderIndexOverSpilledRowsKeepsKeyOrderAndTheLastCursorRemovesTheFiles) {
  TTempTables tables;
  std::string spill_file;
  {
    // A budget of 100 rows in memory: the rest go to the spill file.
    auto cursor = tables.Make(false, true, 100);
    TTesselTemporaryTableData& table = static_cast<TTesselTemporaryTableData&>(cursor->Table());
    // A fixed seed gives the same keys on every run. With 2500 rows over 300 possible keys, equal
    // keys are certain, and the rows are 25 times what the budget keeps in memory.
    std::mt19937 random(5);
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    for (std::int32_t i = 0; i < 2500; ++i) {
      const auto key = static_cast<std::int32_t>(random() % 300);
      TTempTables::Append(*cursor, key, i);
      expected.emplace_back(key, i);
    }
    // The name is copied while the table exists, because closing the cursor below destroys the
    // table that knows it.
    spill_file = table.TemporaryRecordManager()->SpillFileName();
    ASSERT_FALSE(spill_file.empty());
    EXPECT_TRUE(std::filesystem::exists(spill_file));
    // In row order the result must match the insertion order exactly, although the rows are split
    // between memory and the file.
    EXPECT_EQ(TTempTables::Rows(*cursor), expected);
    // Along the index: keys in order (equal keys in any order), every row
    // once.
    const std::int32_t index_id = table.IndexDefs().FindIndexDef("ORDER_K")->ObjectID();
    auto ordered = TTempTables::Rows(*cursor, index_id);
    EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    // With the key order proved, both lists are sorted by key and value. Comparing them then shows
    // a lost or doubled row whatever the order among equal keys was.
    std::sort(ordered.begin(), ordered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ordered, expected);
    // This is the only cursor, so closing it drops the table, and the count falls to 0 at once.
    cursor->CloseTable();
    EXPECT_EQ(tables.Database().TableCount(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(spill_file));
  EXPECT_TRUE(tables.Folder().Files().empty());
}

TEST(TemporaryTableDataTest, BlobValuesAreAppendedAndTheFileGoesWithTheTable) {
  TTempTables tables;
  auto cursor = tables.Make(true, false);
  auto& table = static_cast<TTesselTemporaryTableData&>(cursor->Table());
  const std::string blob_file = table.BlobFileName();
  ASSERT_FALSE(blob_file.empty());
  // Opens a stream for writing on field 2, fills it, marks it as modified and hands it to
  // WriteBlob, which stores the value for the record being built in the cursor. The row itself is
  // inserted later.
  auto write = [&](const std::string& bytes) {
    auto stream = table.OpenBlobStream(*cursor, true, 2, 0);
    stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream->SetModified(true);
    table.WriteBlob(*cursor, 2, *stream);
  };
  // The string takes its length from the stream, so a value of the wrong length fails the
  // comparison too.
  auto read = [&]() {
    auto stream = table.OpenBlobStream(*cursor, false, 2, 1);
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
  };
  // The two values differ in length and content, so reading back tells clearly which one the row
  // refers to.
  const std::string first = PatternBytes(3000);
  const std::string second(700, 'z');
  cursor->InitRecord(cursor->RecordBuffer(), false);
  write(first);
  const std::int64_t after_first = table.BlobFileSize();
  write(second);
  EXPECT_GT(table.BlobFileSize(), after_first);  // a second entry; the first stays
  // Both writes come before the insert, so the stored row carries the last value written, the one
  // of 700 bytes.
  ASSERT_TRUE(table.InsertRecord(*cursor));
  // With the at-begin flag cleared the cursor counts as standing on the row just inserted, which
  // is what grmCurrent reads.
  cursor->SetAtBegin(false);
  ASSERT_EQ(table.GetRecord(*cursor, M::grmCurrent), R::grOK);
  EXPECT_EQ(read(), second);
  cursor->CloseTable();
  ASSERT_EQ(tables.Database().TableCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(blob_file));
  EXPECT_TRUE(tables.Folder().Files().empty());
}

TEST(TemporaryTableDataTest, AnEmptiedTableTakesBlobValuesAgain) {
  // Emptying closed the BLOB file for good: every later BLOB write of the
  // table failed with "Nil pointer occured".
  TTempTables tables;
  auto cursor = tables.Make(true, false);
  auto& table = static_cast<TTesselTemporaryTableData&>(cursor->Table());
  // The name is kept because emptying removes this file and gives the table another one.
  const std::string old_file = table.BlobFileName();
  // Emptying needs the table without registered cursors; a loading cursor
  // keeps the table when it unregisters.
  cursor->SetLoading(true);
  cursor->CloseTable();
  cursor->SetLoading(false);
  table.EmptyTable(cursor.get());
  EXPECT_FALSE(std::filesystem::exists(old_file));
  // The new BLOB file has its name right after emptying, before any value is written.
  ASSERT_FALSE(table.BlobFileName().empty());
  cursor->InitRecord(cursor->RecordBuffer(), false);
  auto stream = table.OpenBlobStream(*cursor, true, 2, 0);
  stream->Write("abc", 3);
  stream->SetModified(true);
  table.WriteBlob(*cursor, 2, *stream);
  ASSERT_TRUE(table.InsertRecord(*cursor));
  EXPECT_EQ(table.GetRecordCount(), 1);
  // No registered cursor is left whose closing would drop the table, so it is deleted by hand. The
  // folder must then be empty, the new BLOB file included.
  table.DeleteTable(nullptr, true, false);
  EXPECT_TRUE(tables.Folder().Files().empty());
}

TEST(TemporaryTableDataTest, ASavedTableComesBackUnderANewName) {
  TTempTables tables;
  // With 50 rows allowed in memory and 300 appended, saving has to gather rows from memory and
  // from the spill file.
  auto saved_cursor = tables.Make(true, true, 50);
  auto& saved = static_cast<TTesselTemporaryTableData&>(saved_cursor->Table());
  std::vector<std::pair<std::int32_t, std::int32_t>> rows;
  for (std::int32_t i = 0; i < 300; ++i) {
    TTableCursor& cursor = *saved_cursor;
    cursor.InitRecord(cursor.RecordBuffer(), false);
    // The keys run 0, 7, 14, 21, 28, 4 and so on. They pass through all 31 values out of order,
    // and each value comes up nine or ten times, so row order and index order differ.
    const std::int32_t key = (i * 7) % 31;
    cursor.SetFieldData(0, &key, cursor.RecordBuffer());
    cursor.SetFieldData(1, &i, cursor.RecordBuffer());
    if (i % 3 == 0) {
      auto stream = saved.OpenBlobStream(cursor, true, 2, 0);
      // Each value starts with its row number, so a value read back for the wrong row cannot pass.
      // Row 0 stores just the text \"0\" followed by an empty pattern.
      const std::string bytes = std::to_string(i) + PatternBytes(static_cast<std::size_t>(i));
      stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      stream->SetModified(true);
      saved.WriteBlob(cursor, 2, *stream);
    }
    ASSERT_TRUE(saved.InsertRecord(cursor));
    rows.emplace_back(key, i);
  }
  // Saving needs the table without registered cursors (a loading cursor
  // keeps the table when it unregisters).
  saved_cursor->SetLoading(true);
  saved_cursor->CloseTable();
  // The table is saved behind six foreign bytes and later loaded from position 6. Both directions
  // must therefore work from the current position of the stream and not from its start.
  TStringStream stream("prefix");
  stream.Seek(0, TSeekOrigin::soEnd);
  saved.SaveToStream(stream, 1, 0, 9);
  // The name is copied before the delete, after which the reference to the saved table must not be
  // used.
  const std::string saved_name = saved.Name();
  saved.DeleteTable(nullptr, true, false);
  EXPECT_EQ(stream.Position(), stream.Size());

  TTableCursor loading(tables.Database(), saved_cursor->Session());
  // CreateTable is not called on this table: its fields, index, rows and BLOB values all come from
  // the stream.
  TTesselTableData* table = tables.Database().CreateTableData(loading);
  stream.Seek(6, TSeekOrigin::soBeginning);
  table->LoadFromStream(loading, stream);
  // Loading must consume exactly what saving wrote, with no byte left over.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_NE(table->Name(), saved_name);
  // Loading gives the table a new name, so the cursor can be pointed at it only now. Its field
  // definitions follow, since Rows reads the columns through them.
  loading.SetTableName(table->Name());
  loading.InitFieldDefs();
  EXPECT_EQ(TTempTables::Rows(loading), rows);
  const std::int32_t index_id = table->IndexDefs().FindIndexDef("ORDER_K")->ObjectID();
  auto ordered = TTempTables::Rows(loading, index_id);
  EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  // Together with the key order above, the equal count shows that the loaded index lists as many
  // entries as there are rows.
  EXPECT_EQ(ordered.size(), rows.size());
  // Every third row's BLOB value reads back from the loaded BLOB file.
  auto& loaded = static_cast<TTesselTemporaryTableData&>(*table);
  // Rows left the cursor at the end, so it has to go back before the next pass.
  loading.SetToBegin();
  for (std::int32_t i = 0; loaded.GetRecord(loading, M::grmNext) == R::grOK; ++i) {
    if (i % 3 != 0) {
      // A set bit in the record buffer marks a null column, and the bit number is the field
      // number. Rows stored without a BLOB value must still be null there after loading.
      EXPECT_TRUE(GetBit(2, loading.RecordBuffer())) << i;
      continue;
    }
    auto blob = loaded.OpenBlobStream(loading, false, 2, 1);
    std::string bytes(static_cast<std::size_t>(blob->Size()), '\0');
    blob->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    ASSERT_EQ(bytes, std::to_string(i) + PatternBytes(static_cast<std::size_t>(i))) << i;
  }
  table->DeleteTable(nullptr, true, false);
}

TEST(TemporaryTableDataTest, AFailedLoadLeavesTheTableAsItWas) {
  // A load cut short used to leave the table with the saved definitions,
  // part of the saved rows or pages, and without its own BLOB file.
  TTempTables tables;
  // Stores a value in the DATA column of the record being built. The caller initializes the record
  // before and inserts it afterwards.
  auto write_blob = [](TTableCursor& cursor, const std::string& bytes) {
    auto& table = static_cast<TTesselTemporaryTableData&>(cursor.Table());
    auto stream = table.OpenBlobStream(cursor, true, 2, 0);
    stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream->SetModified(true);
    table.WriteBlob(cursor, 2, *stream);
  };
  auto append_with_blob = [&](TTableCursor& cursor, std::int32_t key, const std::string& bytes) {
    cursor.InitRecord(cursor.RecordBuffer(), false);
    cursor.SetFieldData(0, &key, cursor.RecordBuffer());
    cursor.SetFieldData(1, &key, cursor.RecordBuffer());
    write_blob(cursor, bytes);
    ASSERT_TRUE(cursor.Table().InsertRecord(cursor));
  };
  // A saved table with every section filled: rows, index pages, BLOB bytes.
  auto source_cursor = tables.Make(true, true);
  // 7 and 40 have no common factor, so the 40 rows get 40 different keys from 100 to 139 in mixed
  // order. None of them occurs in the table that is to be loaded over.
  for (std::int32_t i = 0; i < 40; ++i) TTempTables::Append(*source_cursor, 100 + (i * 7) % 40, i);
  append_with_blob(*source_cursor, 500, PatternBytes(2000));
  auto& source = static_cast<TTesselTemporaryTableData&>(source_cursor->Table());
  source_cursor->SetLoading(true);
  source_cursor->CloseTable();
  TStringStream saved;
  source.SaveToStream(saved, 0, 0, 0);
  source.DeleteTable(nullptr, true, false);
  const std::string data = saved.Data();

  auto cursor = tables.Make(true, true);
  auto& table = static_cast<TTesselTemporaryTableData&>(cursor->Table());
  // Keys go in as 3, 2, 1 and then 4, so row order starts with 3 and index order with 1. A failed
  // load that disturbed either of them would show.
  for (std::int32_t i = 3; i >= 1; --i) TTempTables::Append(*cursor, i, 10 * i);
  append_with_blob(*cursor, 4, "kept");
  cursor->SetLoading(true);
  cursor->CloseTable();
  cursor->SetLoading(false);
  const std::string name = table.Name();
  const auto rows = TTempTables::Rows(*cursor);
  const std::int32_t index_id = table.IndexDefs().FindIndexDef("ORDER_K")->ObjectID();
  const auto ordered = TTempTables::Rows(*cursor, index_id);
  ASSERT_EQ(ordered.front().first, 1);
  const std::string blob_file = table.BlobFileName();
  const std::int64_t blob_size = table.BlobFileSize();
  // The list of files is compared after each failed load, so a file begun for the new content must
  // be gone again and the table's own must still be there.
  const auto files = tables.Folder().Files();
  // The cuts fall near the start, at a quarter and at half, 2100 bytes before the end, which is a
  // little more than the 2000 pattern bytes, and one byte short of the whole. Loading thus stops
  // at different stages.
  const std::vector<std::size_t> cuts{8, data.size() / 4, data.size() / 2, data.size() - 2100, data.size() - 1};
  for (const std::size_t cut : cuts) {
    TStringStream cut_stream(data.substr(0, cut));
    EXPECT_THROW(table.LoadFromStream(*cursor, cut_stream), ETesselException) << cut;
    EXPECT_EQ(table.Name(), name) << cut;
    EXPECT_EQ(table.FieldDefs().GetCount(), 3) << cut;
    EXPECT_EQ(TTempTables::Rows(*cursor), rows) << cut;
    EXPECT_EQ(TTempTables::Rows(*cursor, index_id), ordered) << cut;
    EXPECT_EQ(table.BlobFileName(), blob_file) << cut;
    EXPECT_EQ(table.BlobFileSize(), blob_size) << cut;
    EXPECT_EQ(tables.Folder().Files(), files) << cut;
    // The last row's BLOB value still reads from the table's own file.
    cursor->SetCurrentRecordID(TTesselTemporaryRecordManager::IndexToRecordID(3));
    cursor->SetAtBegin(false);
    cursor->SetAtEnd(false);
    ASSERT_EQ(table.GetRecord(*cursor, M::grmCurrent), R::grOK) << cut;
    auto blob = table.OpenBlobStream(*cursor, false, 2, 1);
    std::string bytes(static_cast<std::size_t>(blob->Size()), '\0');
    blob->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(bytes, "kept") << cut;
  }
  // The whole stream replaces the table, and its old BLOB file goes.
  TStringStream whole(data);
  table.LoadFromStream(*cursor, whole);
  EXPECT_NE(table.Name(), name);
  // 40 rows plus the one with the BLOB value make 41. The four rows the table had before are gone.
  EXPECT_EQ(table.GetRecordCount(), 41);
  EXPECT_FALSE(std::filesystem::exists(blob_file));
  table.DeleteTable(nullptr, true, false);
  EXPECT_TRUE(tables.Folder().Files().empty());
}

TEST(TemporaryTableDataTest, AColumnMadeHugeByADamagedSaveAllocatesNothingForIt) {
  // The row store made its write block as soon as the loaded columns gave a
  // record size, so one tampered length cost a gigabyte before the stored
  // row state was read and refused.
  TTempTables tables;
  auto source_cursor = tables.Make(false, false);
  for (std::int32_t i = 0; i < 5; ++i) TTempTables::Append(*source_cursor, i, i);
  auto& source = static_cast<TTesselTemporaryTableData&>(source_cursor->Table());
  source_cursor->SetLoading(true);
  source_cursor->CloseTable();
  TStringStream saved;
  source.SaveToStream(saved, 0, 0, 0);
  source.DeleteTable(nullptr, true, false);
  // Column V as text of 0x3ff00000 characters: name, object ID (4), data
  // type, field type, length (4).
  std::string data = saved.Data();
  // A column name is stored as a length byte and its characters, so the byte 1 followed by V finds
  // the definition of column V.
  const std::size_t at = data.find("\x01V");
  ASSERT_NE(at, std::string::npos);
  // Two bytes of name and four of object ID put the data type at offset 6. The field type at
  // offset 7 stays as it was, and the length takes offsets 8 to 11.
  data[at + 2 + 4] = static_cast<char>(TTesselDataType::bdtChar);
  const std::int32_t length = 0x3ff00000;
  // The length is copied byte by byte because its place in the string need not be aligned for a
  // 32-bit integer.
  std::memcpy(data.data() + at + 2 + 4 + 2, &length, 4);

  auto cursor = tables.Make(false, false);
  TTempTables::Append(*cursor, 7, 70);
  auto& table = static_cast<TTesselTemporaryTableData&>(cursor->Table());
  cursor->SetLoading(true);
  cursor->CloseTable();
  cursor->SetLoading(false);
  const std::string name = table.Name();
  // The peak is a high-water mark, so it is read just before the load, after everything the test
  // itself has allocated.
  const std::int64_t peak = TesselMemoryManager().PeakUsage();
  TStringStream tampered(data);
  EXPECT_THROW(table.LoadFromStream(*cursor, tampered), ETesselException);
  // A block for a single row of this width would need more than 1072693248 bytes. The bound allows
  // a rise of only half of that.
  EXPECT_LT(TesselMemoryManager().PeakUsage(), peak + length / 2);
  EXPECT_EQ(table.Name(), name);
  EXPECT_EQ(TTempTables::Rows(*cursor), (std::vector<std::pair<std::int32_t, std::int32_t>>{{7, 70}}));
  table.DeleteTable(nullptr, true, false);
}

TEST(TemporaryTableDataTest, RowsSpillToAFileUnderALowMemoryLimit) {
  TTempTables tables;
  TTesselMemoryManager& memory = TesselMemoryManager();
  // The memory manager is shared by the whole process, so its limit has to be put back on both
  // ways out of this test.
  const std::int64_t previous_limit = memory.Limit();
  // A limit a megabyte above what is in use: a tenth of it holds the rows.
  memory.SetLimit(memory.CurrentUsage() + 1024 * 1024);
  try {
    auto cursor = tables.Make(false, false);
    auto& table = static_cast<TTesselTemporaryTableData&>(cursor->Table());
    const std::int32_t budget = table.TemporaryRecordManager()->MemoryBudget();
    // The budget counts rows. A tenth of the megabyte is 104857 bytes, and two Integer columns
    // take at least 8 bytes a row, so no more than 13107 rows fit.
    EXPECT_LT(budget, 20000);
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    // Going 500 rows past the budget makes sure that some rows have to leave memory, whatever the
    // budget came out as.
    for (std::int32_t i = 0; i < budget + 500; ++i) {
      TTempTables::Append(*cursor, i % 97, i);
      expected.emplace_back(i % 97, i);
    }
    EXPECT_FALSE(table.TemporaryRecordManager()->SpillFileName().empty());
    EXPECT_EQ(TTempTables::Rows(*cursor), expected);
    cursor->CloseTable();
  } catch (...) {
    memory.SetLimit(previous_limit);
    throw;
  }
  memory.SetLimit(previous_limit);
  EXPECT_TRUE(tables.Folder().Files().empty());
}

}  // namespace
