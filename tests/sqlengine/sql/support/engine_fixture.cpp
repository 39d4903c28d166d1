/*
 * Starts and stops the engine around each test and hands out the sessions, cursors and integer
 * rows the tests work with. Cursors come from NewCursor and need OpenNew or OpenExisting before
 * Append or Read, because these work on the record buffer set there. The fixture owns the sessions
 * and buffers while the cursors only point to them, so a cursor must not be used after TearDown.
 */
#include "tests/sqlengine/sql/support/engine_fixture.h"

#include <vector>

#include "sqlengine/storage/database/memory_database.h"

void TEngineTest::SetUp() {
  TTesselEngine::Startup();
  // The factory registers itself when made and restores the previous one when destroyed. It is
  // made after Startup and dropped before Shutdown, so the engine shuts down with the factory that
  // Startup left in place.
  factory_ = std::make_unique<TTestCursorFactory>();
}

void TEngineTest::TearDown() {
  buffers_.clear();
  TTesselMemoryDatabaseData& memory = Engine().MemoryDatabaseData();
  // Takes the first table each time because the list shrinks as tables go; counting an index up
  // through three tables would skip the second.
  while (memory.TableCount() > 0) {
    // Forced, so that foreign keys between the tables do not hold them.
    memory.Table(0)->DeleteTable(nullptr, true, true);
  }
  // Sessions were made over the engine's database list, so they go before the engine does.
  sessions_.clear();
  factory_.reset();
  TTesselEngine::Shutdown();
}

// One session per database name, connected on first use. The vector holds pointers, so a reference
// returned earlier stays valid when another session is added.
TTesselLocalSession& TEngineTest::Session(const std::string& database) {
  for (const std::unique_ptr<TTesselLocalSession>& session : sessions_) {
    if (session->DatabaseName() == database) return *session;
  }
  sessions_.push_back(std::make_unique<TTesselLocalSession>(Engine().DatabaseDataList(), database));
  sessions_.back()->SetConnected(true);
  return *sessions_.back();
}

std::unique_ptr<TTesselLocalCursor> TEngineTest::NewCursor(const std::string& table, const std::string& database) {
  auto cursor = std::make_unique<TTesselLocalCursor>(&Session(database));
  cursor->SetTableName(table);
  // Names other than "MEMORY" and "TEMP" set neither flag.
  cursor->SetInMemory(database == "MEMORY");
  cursor->SetTemporary(database == "TEMP");
  return cursor;
}

std::unique_ptr<TTesselFieldDefs> TEngineTest::Fields(const std::vector<TTestColumn>& columns) {
  auto fields_owner = std::make_unique<TTesselFieldDefs>();
  TTesselFieldDefs& fields = *fields_owner;
  for (const TTestColumn& column : columns) {
    TTesselFieldDef& field = fields.AddFieldDef();
    field.SetName(column.name);
    field.SetFieldType(column.type, column.size);
    // Asks whether a default was given, not what it is, so a default of 0 is set too.
    if (column.default_value) field.DefaultValue().SetAsInteger(*column.default_value);
    if (column.type == TTesselFieldType::aftBlob || column.type == TTesselFieldType::aftMemo) {
      field.SetBlobBlockSize(512);
    }
  }
  return fields_owner;
}

void TEngineTest::OpenNew(TTesselLocalCursor& cursor, const std::vector<TTestColumn>& columns,
                          const TTesselIndexDefs& indexes, const TTesselConstraintDefs& constraints) {
  // The field definitions are a temporary that is gone after this statement.
  cursor.OpenTable(*Fields(columns), indexes, constraints);
  cursor.InitFieldDefs();
  // The fixture keeps the buffer until TearDown, even when the cursor is closed or destroyed
  // earlier.
  buffers_.push_back(cursor.AllocRecordBuffer());
  cursor.SetRecordBuffer(buffers_.back().get());
}

void TEngineTest::OpenExisting(TTesselLocalCursor& cursor) {
  // No columns are passed because the table already has its own; InitFieldDefs then gives the
  // cursor its fields.
  OpenNew(cursor, {});
}

void TEngineTest::Append(TTesselLocalCursor& cursor, const TIntRow& row) {
  std::uint8_t* record = cursor.RecordBuffer();
  cursor.InitRecord(record, true);
  for (std::size_t i = 0; i < row.size(); ++i) {
    const auto field_no = static_cast<std::int32_t>(i);
    if (row[i].has_value()) {
      const std::int32_t value = *row[i];
      // Hands over the raw four bytes with no conversion, so the column at this position must be
      // an integer one.
      cursor.SetFieldData(field_no, &value, record);
    } else {
      cursor.SetFieldData(field_no, nullptr, record);
    }
  }
  cursor.Insert();
  cursor.Post(true);
}

TIntRow TEngineTest::Read(const TTesselLocalCursor& cursor) {
  TIntRow row;
  for (std::int32_t field_no = 0; field_no < cursor.ProjectedFieldDefs().GetCount(); ++field_no) {
    // Other field types are skipped and leave no gap: for integer, varchar, integer the row has
    // two entries, the second from field 2. Append counts every field, so there the positions
    // differ.
    if (cursor.ProjectedFieldDefs().GetItem(field_no).FieldType() != TTesselFieldType::aftInteger) continue;
    std::int32_t value = 0;
    // False means null, and `value` is then not used.
    if (cursor.GetFieldData(field_no, &value, cursor.RecordBuffer())) {
      row.emplace_back(value);
    } else {
      row.emplace_back(std::nullopt);
    }
  }
  return row;
}

std::vector<TIntRow> TEngineTest::Rows(TTesselLocalCursor& cursor) {
  std::vector<TIntRow> rows;
  cursor.SetToBegin();
  while (cursor.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) rows.push_back(Read(cursor));
  return rows;
}

std::unique_ptr<TTesselIndexDefs> TEngineTest::PrimaryIndex(const std::string& name,
                                                           const std::vector<std::string>& columns) {
  auto indexes_owner = std::make_unique<TTesselIndexDefs>();
  TTesselIndexDefs& indexes = *indexes_owner;
  TTesselIndexDef& index = indexes.AddIndexDef();
  index.SetName(name);
  index.SetPrimary(true);
  index.SetUnique(true);
  // The count is set first so that the loop has columns to fill; their order in the index is that
  // of `columns`.
  index.SetColumnCount(static_cast<std::int32_t>(columns.size()));
  for (std::size_t i = 0; i < columns.size(); ++i) index.GetColumn(static_cast<std::int32_t>(i)).FieldName = columns[i];
  return indexes_owner;
}
