/*
 * Binds a cursor to the table its database finds for it, and passes row and constraint operations
 * on to that table, looking it up again for each call. InitFieldDefs copies the definitions and
 * sets up a record buffer. OpenTable registers with the table and remembers it, so that CloseTable
 * unregisters from that same table without a lookup. The factory at the end installs itself
 * globally while it lives.
 */
#include "tests/sqlengine/storage/support/table_cursor.h"

#include <stdexcept>

#include "tests/sqlengine/storage/support/fake_expression.h"

// The base starts with no fields, so the layout is empty until InitFieldDefs runs.
TTableCursor::TTableCursor(TTesselDatabaseData& database, TTesselBaseSession* session)
    : TTestCursor({}), database_(database) {
  SetSession(session);
}

TTableCursor::~TTableCursor() {
  try {
    // An exception that left a destructor would end the process.
    CloseTable();
  } catch (...) {
    // A test cursor closes quietly.
  }
}

TTesselTableData& TTableCursor::Table() const {
  TTesselTableData* table = database_.FindTableData(*this);
  if (table == nullptr) throw std::logic_error("no table " + TableName());
  return *table;
}

void TTableCursor::InitFieldDefs() {
  TTesselTableData& table = Table();
  FieldDefs().Assign(table.FieldDefs());
  FieldDefs().UpdateRecordLayout();
  IndexDefs().Assign(table.IndexDefs());
  ConstraintDefs().Assign(table.ConstraintDefs());
  std::vector<std::int32_t> all;
  for (std::int32_t i = 0; i < FieldDefs().GetCount(); ++i) all.push_back(i);
  Project(all);
  // The layout must be in place before the buffer is allocated, because the buffer's size follows
  // from it.
  table.GetRecordLayout(*this);
  own_record_ = AllocRecordBuffer();
  InitRecord(own_record_.get(), false);
  SetRecordBuffer(own_record_.get());
}

void TTableCursor::OpenTable(const TTesselFieldDefs&, const TTesselIndexDefs&, const TTesselConstraintDefs&) {
  TTesselTableData& table = Table();
  table.RegisterCursor(*this);
  opened_ = &table;
  SetOpened(true);
}

void TTableCursor::CloseTable() {
  if (opened_ == nullptr) return;
  TTesselTableData* table = opened_;
  // Cleared before unregistering, so a second call, such as the destructor's, returns at once even
  // when UnregisterCursor raises.
  opened_ = nullptr;
  SetOpened(false);
  table->UnregisterCursor(*this);
}

void TTableCursor::SetSearchCondition(TTesselBaseExpression* condition) {
  SetSearchConditionExpression(condition);
  if (RecordBitmap() != nullptr) RecordBitmap()->SetActive(false);
}

std::int64_t TTableCursor::GetRecordCount() { return Table().GetCursorRecordCount(*this); }

TTesselGetRecordResult TTableCursor::GetRecord(TTesselGetRecordMode mode) { return Table().GetRecord(*this, mode); }

void TTableCursor::DeleteAllRecords() { Table().DeleteAllRecords(*this); }

void TTableCursor::UpdateAllRecords(std::span<const std::string> field_names,
                                    const TTesselArrayOfTTesselVariant& values, bool skip_foreign_keys) {
  Table().UpdateAllRecords(*this, field_names, skip_foreign_keys, values);
}

void TTableCursor::DropConstraint(std::string_view name, bool force, bool keep_partner) {
  Table().DeleteConstraint(this, name, force, keep_partner);
}

TTestCursorFactory::TTestCursorFactory(TTesselDatabaseData& database)
    : database_(database), previous_(TesselCursorFactory()) {
  SetTesselCursorFactory(this);
}

// Factories must go in the reverse order of their creation, or an older one is put back too early.
TTestCursorFactory::~TTestCursorFactory() { SetTesselCursorFactory(previous_); }

std::unique_ptr<TTesselCursor> TTestCursorFactory::CreateLocalCursor(TTesselBaseSession* session) {
  return std::make_unique<TTableCursor>(database_, session);
}

std::unique_ptr<TTesselBaseExpression> TTestCursorFactory::CreateExpression() {
  return std::make_unique<TFakeExpression>(nullptr, nullptr);
}
