// The local cursor's operations on a table as a whole and on its indexes
// (local_cursor.h): create, delete, empty and rename tables and fields,
// foreign keys and constraints, saving and loading, index definitions.
#include <memory>
#include <string>

#include "platform/text/text_case.h"
#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/table/temporary_table_data.h"

namespace {

// A table object of the database's kind that the database does not hold
// yet: a load fills it before it may replace anything.
std::unique_ptr<TTesselTableData> NewUnlistedTable(TTesselDatabaseData& database, const TTesselCursor& cursor) {
  if (dynamic_cast<TTesselTemporaryDatabaseData*>(&database) != nullptr) {
    return std::make_unique<TTesselTemporaryTableData>(&database);
  }
  return std::make_unique<TTesselMemoryTableData>(&database, cursor.MemoryTableAllocBy());
}

// Sets a cursor flag for a scope and puts the old value back.
class TKeepTableScope {
 public:
  explicit TKeepTableScope(TTesselCursor& cursor) : cursor_(cursor), previous_(cursor.KeepTableOnClose()) {
    cursor_.SetKeepTableOnClose(true);
  }
  TKeepTableScope(const TKeepTableScope&) = delete;
  TKeepTableScope& operator=(const TKeepTableScope&) = delete;
  ~TKeepTableScope() { cursor_.SetKeepTableOnClose(previous_); }

 private:
  TTesselCursor& cursor_;
  bool previous_;
};

}  // namespace

// ---- Tables ------------------------------------------------------------------------------

void TTesselLocalCursor::CreateTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes,
                                     const TTesselConstraintDefs& constraints) {
  CloseTable();
  TTesselDatabaseData& database = TakeDatabase();
  if (IsLookupOnlyDatabase(database) && database.TableExists(TableName())) DeleteTable(false);
  TTesselTableData* table = database.CreateTableData(*this);
  if (table == nullptr) throw ETesselException(kNilPointer10523);
  // Every index is built anew, whatever object it named before.
  TTesselIndexDefs new_indexes;
  new_indexes.Assign(indexes);
  for (std::int32_t index_no = 0; index_no < new_indexes.GetCount(); ++index_no) {
    new_indexes.GetIndexDef(index_no).SetIndexObjectID(-1);
  }
  // A table that could not be made does not stay under the name.
  TScopeGuard unmade([&database, table] { database.RemoveTable(table).reset(); });
  table->CreateTable(*this, fields, constraints, new_indexes);
  unmade.Dismiss();
}

void TTesselLocalCursor::CreateUnlistedTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes) {
  CloseTable();
  auto* database = dynamic_cast<TTesselTemporaryDatabaseData*>(&TakeDatabase());
  if (database == nullptr) throw ETesselException(kNilPointer10523);
  std::unique_ptr<TTesselTableData> table = database->CreateUnlistedTableData(*this);
  // Every index is built anew, whatever object it named before.
  TTesselIndexDefs new_indexes;
  new_indexes.Assign(indexes);
  for (std::int32_t index_no = 0; index_no < new_indexes.GetCount(); ++index_no) {
    new_indexes.GetIndexDef(index_no).SetIndexObjectID(-1);
  }
  table->CreateTable(*this, fields, TTesselConstraintDefs(), new_indexes);
  unlisted_table_ = std::move(table);
  TScopeGuard unopened([this] { CloseTable(); });
  OpenTableData(*unlisted_table_);
  unopened.Dismiss();
}

void TTesselLocalCursor::DeleteTable(bool ignore_references) {
  CloseTable();
  if (!IsLookupOnlyDatabase(TakeDatabase()) && SessionInTransaction()) {
    throw ETesselException(kInsideTransaction10838);
  }
  TTesselTableData& table = FindTable(kTableNotFound10027);
  // The table destroys itself: it is not touched after the call.
  table.DeleteTable(Session(), ignore_references, false);
}

void TTesselLocalCursor::EmptyTable() {
  CloseTable();
  FindTable(kTableNotFound10073).EmptyTable(this);
}

void TTesselLocalCursor::RenameTable(std::string_view new_name) {
  CloseTable();
  if (!IsLookupOnlyDatabase(TakeDatabase()) && SessionInTransaction()) {
    throw ETesselException(kInsideTransaction10839);
  }
  FindTable(kTableNotFound10151).RenameTable(this, new_name);
  SetTableName(std::string(new_name));
}

void TTesselLocalCursor::RenameField(std::string_view old_name, std::string_view new_name) {
  CloseTable();
  if (!IsLookupOnlyDatabase(TakeDatabase()) && SessionInTransaction()) {
    throw ETesselException(kInsideTransaction11165);
  }
  TTesselTableData& table = FindTable(kTableNotFound11166);
  // The cursor registers for the length of the rename only; a query result
  // must not end when it leaves again.
  TKeepTableScope keep(*this);
  table.RegisterCursor(*this);
  {
    TScopeGuard unregister([this, &table] { table.UnregisterCursor(*this); });
    table.RenameField(Session(), old_name, new_name);
    unregister.Dismiss();
  }
  table.UnregisterCursor(*this);
}

bool TTesselLocalCursor::RepairTable(std::string& /*log*/, TTesselBaseSession* /*session*/) {
  if (InMemory() || Temporary()) return true;
  if (!Exclusive()) throw ETesselException(kNotExclusive11165, {TableName()});
  // Every database of this engine keeps its tables in memory, and those
  // need no repair.
  return IsLookupOnlyDatabase(TakeDatabase());
}

void TTesselLocalCursor::AddForeignKey(const TTesselConstraintDefForeignKey& constraint) {
  if (table_data_ == nullptr) throw ETesselException(kTableNotFound11582, {TableName()});
  if (!Exclusive()) throw ETesselException(kNotExclusive11583, {TableName()});
  table_data_->AddForeignKey(*this, constraint);
  CopyTableDefs(*table_data_);
}

void TTesselLocalCursor::DropConstraint(std::string_view name, bool force, bool keep_partner) {
  if (table_data_ == nullptr) throw ETesselException(kTableNotFound11484, {TableName()});
  if (!Exclusive()) throw ETesselException(kNotExclusive11486, {TableName()});
  table_data_->DeleteConstraint(this, name, force, keep_partner);
  // Dropping a primary key drops its index too: both copies follow.
  CopyTableDefs(*table_data_);
}

void TTesselLocalCursor::LoadFromStream(TStream& stream) {
  TKeepTableScope keep(*this);
  CloseTable();
  TTesselDatabaseData& database = TakeDatabase();
  const std::string replaced_name = TableName();
  std::unique_ptr<TTesselTableData> loaded = NewUnlistedTable(database, *this);
  loaded->SetName(replaced_name);
  {
    // Loading may rename the cursor after the stream's table.
    TScopeGuard rename_back([this, &replaced_name] { SetTableName(replaced_name); });
    loaded->LoadFromStream(*this, stream);
  }
  const std::string loaded_name = loaded->Name();
  if (!AnsiSameText(loaded_name, replaced_name) && database.TableExists(loaded_name)) {
    throw ETesselException(kLoadedNameTaken20905, {loaded_name, loaded_name});
  }
  // Only now that the stream was read whole does the old table go.
  if (TTesselTableData* old_table = database.FindTableData(*this)) old_table->DeleteTable(Session(), true, false);
  database.AddTable(std::move(loaded));
  SetTableName(loaded_name);
  table_data_ = nullptr;
}

void TTesselLocalCursor::SaveToStream(TStream& stream, std::uint8_t compression_algorithm, std::int32_t reserved,
                                      std::uint8_t compression_mode) {
  TTesselTableData& table = FindTable(kTableNotFound10154);
  table.SaveToStream(stream, compression_algorithm, reserved, compression_mode);
}

// ---- Definitions and indexes ---------------------------------------------------------------

void TTesselLocalCursor::ReloadDefs() {
  if (!Opened()) return;
  CopyTableDefs(OpenedTable());
  InitFieldDefs();
}

TTesselIndexDefs& TTesselLocalCursor::GetIndexDefs() {
  if (table_data_ != nullptr) IndexDefs().Assign(table_data_->IndexDefs());
  return IndexDefs();
}

void TTesselLocalCursor::AddIndex(const TTesselIndexDef& index) {
  if (IndexDefs().FindIndexDef(index.Name()) != nullptr) {
    throw ETesselException(kIndexExists20022, {index.Name()});
  }
  TTesselTableData& table = OpenedTable();
  TTesselIndexDef definition;
  definition.Assign(index);
  table.CreateIndex(definition, *this);
  CopyTableDefs(table);
}

void TTesselLocalCursor::DeleteIndex(std::string_view name) {
  const TTesselIndexDef* index = IndexDefs().FindIndexDef(name);
  if (index == nullptr) throw ETesselException(kIndexMissing20021, {name});
  TTesselTableData& table = OpenedTable();
  table.DeleteIndex(index->ObjectID(), this);
  CopyTableDefs(table);
}

void TTesselLocalCursor::DeleteAllIndexes() {
  TTesselTableData& table = OpenedTable();
  table.DeleteAllIndexes(this);
  CopyTableDefs(table);
}

void TTesselLocalCursor::FindIndexForFields(std::span<const std::string> field_names,
                                            std::span<const std::string> orders, std::string& index_name,
                                            std::span<const std::string> cases) {
  TTesselTableData& table = OpenedTable();
  TTesselTableAccess access(table, false);
  index_name = table.FindIndexForFields(field_names, orders, cases);
}

void TTesselLocalCursor::NotSupportedIndexOperation(std::int32_t, std::int32_t) {
  throw ETesselException(kNotSupported11394);
}

void TTesselLocalCursor::NotSupportedRecordOperation(std::int32_t, std::int32_t) {
  throw ETesselException(kNotSupported11393);
}
