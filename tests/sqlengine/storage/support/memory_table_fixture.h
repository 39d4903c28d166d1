// Memory tables for storage tests: a table of integer columns A, B, C...
// (or of given columns) in a memory database of its own, with a test cursor
// and session, and helpers that insert, update, delete and scan rows the
// way a data set does (constraints checked before each post).
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_MEMORY_TABLE_FIXTURE_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_MEMORY_TABLE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "tests/sqlengine/storage/support/test_cursor.h"
#include "tests/sqlengine/storage/support/test_session.h"

// A row of integer columns; nullopt is SQL null.
using TRow = std::vector<std::optional<std::int32_t>>;

// A memory table of integer columns A, B, C... with a cursor on it.
class TMemoryTableFixture {
 public:
  explicit TMemoryTableFixture(std::int32_t column_count, std::int32_t allocation_step = 1000)
      : TMemoryTableFixture(Fields(column_count), allocation_step) {}
  TMemoryTableFixture(const std::vector<TTestField>& fields, std::int32_t allocation_step)
      : cursor_(fields) {
    cursor_.SetSession(&session_);
    cursor_.SetTableName("T");
    cursor_.SetMemoryTableAllocBy(allocation_step);
    field_defs_.Assign(cursor_.FieldDefs());
  }

  // Adds an index over the named columns; returns its definition to adjust.
  TTesselIndexDef& AddIndex(const std::string& name, const std::vector<std::string>& columns) {
    TTesselIndexDef& def = index_defs_.AddIndexDef();
    def.SetName(name);
    def.SetColumnCount(static_cast<std::int32_t>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) def.GetColumn(static_cast<std::int32_t>(i)).FieldName = columns[i];
    return def;
  }
  TTesselConstraintDefs& Constraints() { return constraint_defs_; }
  TTesselFieldDefs& Fields() { return field_defs_; }

  TTesselMemoryTableData& Create() {
    table_ = static_cast<TTesselMemoryTableData*>(database_.CreateTableData(cursor_));
    table_->CreateTable(cursor_, field_defs_, constraint_defs_, index_defs_);
    return *table_;
  }
  // A table of this database read from a saved table.
  TTesselMemoryTableData& Load(TStream& stream) {
    table_ = static_cast<TTesselMemoryTableData*>(database_.CreateTableData(cursor_));
    table_->LoadFromStream(cursor_, stream);
    return *table_;
  }

  TTesselMemoryTableData& Table() { return *table_; }
  TTestSession& Session() { return session_; }
  TTestCursor& Cursor() { return cursor_; }
  TTesselMemoryDatabaseData& Database() { return database_; }

  void Fill(const TRow& row) {
    std::uint8_t* record = cursor_.RecordBuffer();
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::int32_t field_no = static_cast<std::int32_t>(i);
      if (row[i].has_value()) {
        const std::int32_t value = *row[i];
        cursor_.SetFieldData(field_no, &value, record);
      } else {
        cursor_.SetFieldData(field_no, nullptr, record);
      }
    }
  }
  TRow Read(const std::uint8_t* record) const {
    TRow row;
    for (std::int32_t i = 0; i < cursor_.FieldDefs().GetCount(); ++i) {
      std::int32_t value = 0;
      if (cursor_.GetFieldData(i, &value, record)) {
        row.emplace_back(value);
      } else {
        row.emplace_back(std::nullopt);
      }
    }
    return row;
  }
  TRow Current() const { return Read(cursor_.RecordBuffer()); }

  // Checks the constraints as the cursor does before a post, then inserts.
  TTesselRecordID Insert(const TRow& row) {
    Fill(row);
    table_->CheckConstraints(cursor_, 0, false, TTesselRecordID{}, true, nullptr, cursor_.RecordBuffer());
    EXPECT_TRUE(table_->InsertRecord(cursor_));
    return cursor_.CurrentRecordID();
  }
  // Reads the row at `id`, checks and writes the new values.
  bool Update(const TTesselRecordID& id, const TRow& row) {
    old_ = TesselGetMem(cursor_.RecordBufferSize());
    cursor_.SetCurrentRecordID(id);
    cursor_.SetAtBegin(false);
    cursor_.SetAtEnd(false);
    if (table_->GetRecord(cursor_, TTesselGetRecordMode::grmCurrent) == TTesselGetRecordResult::grOK) {
      std::memcpy(old_.get(), cursor_.RecordBuffer(), static_cast<std::size_t>(cursor_.RecordBufferSize()));
    }
    Fill(row);
    table_->CheckConstraints(cursor_, 0, false, id, false, old_.get(), cursor_.RecordBuffer());
    return table_->UpdateRecord(cursor_);
  }
  bool Delete(const TTesselRecordID& id) {
    cursor_.SetCurrentRecordID(id);
    cursor_.SetAtBegin(false);
    cursor_.SetAtEnd(false);
    return table_->DeleteRecord(cursor_);
  }

  // Every row in the order of the index (-1: record order).
  std::vector<TRow> Scan(std::int32_t index_id = -1) {
    cursor_.SetIndexID(index_id);
    cursor_.SetToBegin();
    std::vector<TRow> rows;
    while (table_->GetRecord(cursor_, TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) rows.push_back(Current());
    cursor_.SetIndexID(-1);
    return rows;
  }
  std::int32_t IndexID(const std::string& name) const {
    return table_->IndexDefs().FindIndexDef(name)->ObjectID();
  }

 private:
  static std::vector<TTestField> Fields(std::int32_t count) {
    std::vector<TTestField> fields;
    for (std::int32_t i = 0; i < count; ++i) {
      fields.push_back({std::string(1, static_cast<char>('A' + i)), TTesselFieldType::aftInteger});
    }
    return fields;
  }

  TTesselMemoryDatabaseData database_;
  TTestSession session_;
  TTestCursor cursor_;
  TTesselFieldDefs field_defs_;
  TTesselIndexDefs index_defs_;
  TTesselConstraintDefs constraint_defs_;
  TTesselMemoryTableData* table_ = nullptr;
  TTesselMemoryPtr old_;
};

// A table (ID integer, DATA BLOB) whose BLOB values are written and read
// through the table's BLOB streams, as a data set does.
class TBlobTable : public TMemoryTableFixture {
 public:
  // Without `create` the table is made later (Create or Load).
  explicit TBlobTable(std::uint8_t algorithm = 0, bool create = true)
      : TMemoryTableFixture({{"ID", TTesselFieldType::aftInteger}, {"DATA", TTesselFieldType::aftBlob}}, 1000) {
    Fields().GetItem(1).SetBlobBlockSize(512);
    Fields().GetItem(1).SetBlobCompressionAlgorithm(algorithm);
    Fields().GetItem(1).SetBlobCompressionMode(algorithm == 0 ? 0 : 6);
    if (create) Create();
  }

  // Slot -> (ID, DATA) of every row.
  std::map<std::int32_t, std::pair<std::int32_t, std::optional<std::string>>> Contents() {
    std::map<std::int32_t, std::pair<std::int32_t, std::optional<std::string>>> contents;
    Cursor().SetToBegin();
    while (Table().GetRecord(Cursor(), TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      std::int32_t id = 0;
      Cursor().GetFieldData(0, &id, Cursor().RecordBuffer());
      contents[Cursor().CurrentRecordID().PageNo] = {id, ReadValue()};
    }
    return contents;
  }

  void WriteValue(const std::string& bytes) {
    auto stream = Table().OpenBlobStream(Cursor(), true, 1, 0);
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream->SetModified(true);
    Table().WriteBlob(Cursor(), 1, *stream);
  }
  std::optional<std::string> ReadValue() {
    if (GetBit(1, Cursor().RecordBuffer())) return std::nullopt;
    auto stream = Table().OpenBlobStream(Cursor(), false, 1, 1);
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->Seek(0, TSeekOrigin::soBeginning);
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
  }
  TTesselRecordID InsertWith(std::int32_t id, const std::string& bytes) {
    Cursor().InitRecord(Cursor().RecordBuffer(), false);
    const std::int32_t value = id;
    Cursor().SetFieldData(0, &value, Cursor().RecordBuffer());
    WriteValue(bytes);
    EXPECT_TRUE(Table().InsertRecord(Cursor()));
    return Cursor().CurrentRecordID();
  }
  void ReadRow(const TTesselRecordID& id) {
    Cursor().SetCurrentRecordID(id);
    Cursor().SetAtBegin(false);
    Cursor().SetAtEnd(false);
    ASSERT_EQ(Table().GetRecord(Cursor(), TTesselGetRecordMode::grmCurrent), TTesselGetRecordResult::grOK);
  }
};

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_MEMORY_TABLE_FIXTURE_H
