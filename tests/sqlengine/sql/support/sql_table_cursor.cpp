/*
 * Puts a test cursor on top of real table data: reads, counts, deletes and updates are passed to
 * the table with the cursor as argument. The table is looked up again for each of these calls,
 * while `opened_` remembers the one the cursor registered with, so that closing unregisters from
 * that same table. The factory makes such cursors for the engine from its construction until its
 * destruction.
 */
#include "tests/sqlengine/sql/support/sql_table_cursor.h"

#include <stdexcept>
#include <vector>

#include "sqlengine/sql/expression/expression.h"

TSqlTableCursor::TSqlTableCursor(TTesselDatabaseData& database, TTesselBaseSession* session)
    : TTestCursor({}), database_(database) {
  SetSession(session);
}

// Closing reaches into the table, so a cursor that is still open must be destroyed before its
// table.
TSqlTableCursor::~TSqlTableCursor() {
  try {
    CloseTable();
  } catch (...) {
    // A test cursor closes quietly.
  }
}

TTesselTableData& TSqlTableCursor::Table() const {
  TTesselTableData* table = database_.FindTableData(*this);
  if (table == nullptr) throw std::logic_error("no table " + TableName());
  return *table;
}

void TSqlTableCursor::InitFieldDefs() {
  TTesselTableData& table = Table();
  FieldDefs().Assign(table.FieldDefs());
  // The layout follows the copied fields and must be ready before the record buffer is allocated
  // from it below.
  FieldDefs().UpdateRecordLayout();
  IndexDefs().Assign(table.IndexDefs());
  ConstraintDefs().Assign(table.ConstraintDefs());
  // Projects every field in table order: a table of three gives 0, 1, 2.
  std::vector<std::int32_t> all;
  for (std::int32_t i = 0; i < FieldDefs().GetCount(); ++i) all.push_back(i);
  Project(all);
  table.GetRecordLayout(*this);
  own_record_ = AllocRecordBuffer();
  InitRecord(own_record_.get(), false);
  SetRecordBuffer(own_record_.get());
}

// The definitions passed in are ignored, so the table must exist already; if not, Table throws
// before anything is registered.
void TSqlTableCursor::OpenTable(const TTesselFieldDefs&, const TTesselIndexDefs&, const TTesselConstraintDefs&) {
  TTesselTableData& table = Table();
  table.RegisterCursor(*this);
  opened_ = &table;
  SetOpened(true);
}

void TSqlTableCursor::CloseTable() {
  if (opened_ == nullptr) return;
  TTesselTableData* table = opened_;
  // Cleared before unregistering, so a second close, such as the destructor's, returns at once.
  opened_ = nullptr;
  SetOpened(false);
  table->UnregisterCursor(*this);
}

void TSqlTableCursor::SetSearchCondition(TTesselBaseExpression* condition) {
  SetSearchConditionExpression(condition);
  // Rows marked under the former condition must not count for the new one.
  if (RecordBitmap() != nullptr) RecordBitmap()->SetActive(false);
}

std::int64_t TSqlTableCursor::GetRecordCount() { return Table().GetCursorRecordCount(*this); }

TTesselGetRecordResult TSqlTableCursor::GetRecord(TTesselGetRecordMode mode) { return Table().GetRecord(*this, mode); }

void TSqlTableCursor::DeleteAllRecords() { Table().DeleteAllRecords(*this); }

void TSqlTableCursor::UpdateAllRecords(std::span<const std::string> field_names,
                                       const TTesselArrayOfTTesselVariant& values, bool skip_foreign_keys) {
  Table().UpdateAllRecords(*this, field_names, skip_foreign_keys, values);
}

// `previous_` is read before this factory registers itself; the other way round it would hold
// itself.
TSqlCursorFactory::TSqlCursorFactory(TTesselDatabaseData& database)
    : database_(database), previous_(TesselCursorFactory()) {
  SetTesselCursorFactory(this);
}

// Nested factories must end in reverse order of creation, or an older one is put back out of turn.
TSqlCursorFactory::~TSqlCursorFactory() { SetTesselCursorFactory(previous_); }

std::unique_ptr<TTesselCursor> TSqlCursorFactory::CreateLocalCursor(TTesselBaseSession* session) {
  return std::make_unique<TSqlTableCursor>(database_, session);
}

std::unique_ptr<TTesselBaseExpression> TSqlCursorFactory::CreateExpression() { return CreateTesselExpression(); }
