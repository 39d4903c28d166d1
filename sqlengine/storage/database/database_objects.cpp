// The database object of database_objects.h.
#include "sqlengine/storage/database/database_objects.h"

#include <algorithm>
#include <limits>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/definitions_epoch.h"
#include "sqlengine/storage/base/text_utils.h"

TTesselDatabaseData::TTesselDatabaseData() { lock_.SetOwner(this, "TTesselDatabaseData"); }

TTesselDatabaseData::~TTesselDatabaseData() { FreeAllTables(); }

void TTesselDatabaseData::BeginAccess(bool write) {
  if (write) {
    lock_.BeginWrite();
  } else {
    lock_.BeginRead();
  }
}

void TTesselDatabaseData::EndAccess() { lock_.EndAccess(); }

TTesselDatabaseAccess::~TTesselDatabaseAccess() {
  try {
    database_.EndAccess();
  } catch (...) {
    // The access was taken by this object's constructor: ending it cannot
    // fail, and a destructor must not throw.
  }
}

TTesselTableData* TTesselDatabaseData::AddTable(std::unique_ptr<TTesselTableData> table) {
  TTesselDatabaseAccess access(*this, true);
  NoteTableDefinitionsChanged();
  tables_.push_back(std::move(table));
  return tables_.back().get();
}

std::unique_ptr<TTesselTableData> TTesselDatabaseData::RemoveTable(TTesselTableData* table) {
  TTesselDatabaseAccess access(*this, true);
  const auto it = std::find_if(tables_.begin(), tables_.end(),
                               [&](const std::unique_ptr<TTesselTableData>& held) { return held.get() == table; });
  if (it == tables_.end()) return nullptr;
  NoteTableDefinitionsChanged();
  std::unique_ptr<TTesselTableData> removed = std::move(*it);
  tables_.erase(it);
  return removed;
}

void TTesselDatabaseData::AddSession(TTesselBaseSession* session) {
  TTesselDatabaseAccess access(*this, true);
  sessions_.push_back(session);
}

void TTesselDatabaseData::RemoveSession(TTesselBaseSession* session) {
  TTesselDatabaseAccess access(*this, true);
  const auto it = std::find(sessions_.begin(), sessions_.end(), session);
  if (it != sessions_.end()) sessions_.erase(it);
}

void TTesselDatabaseData::FreeAllTables() {
  TTesselDatabaseAccess access(*this, true);
  // One at a time from the front, so a table being destroyed still finds
  // the others in the list.
  while (!tables_.empty()) {
    std::unique_ptr<TTesselTableData> table = std::move(tables_.front());
    tables_.erase(tables_.begin());
    table.reset();
  }
}

std::int32_t TTesselDatabaseData::GetNextObjectID() {
  TTesselDatabaseAccess access(*this, true);
  const std::int64_t next = object_id_sequence_.GetNextValue();
  if (next > std::numeric_limits<std::int32_t>::max() || next < std::numeric_limits<std::int32_t>::min()) {
    throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  }
  return static_cast<std::int32_t>(next);
}

void TTesselDatabaseData::RegisterSession(TTesselBaseSession* session) { AddSession(session); }

void TTesselDatabaseData::UnregisterSession(TTesselBaseSession* session) { RemoveSession(session); }

void TTesselDatabaseData::GetTableNames(std::vector<std::string>& names) {
  TTesselDatabaseAccess access(*this, false);
  for (const std::unique_ptr<TTesselTableData>& table : tables_) names.push_back(table->Name());
}

TTesselTableData* TTesselDatabaseData::FindTableByName(std::string_view name) const {
  const std::uint32_t hash = TableNameHash(name);
  for (const std::unique_ptr<TTesselTableData>& table : tables_) {
    if (table->HasName(name, hash)) return table.get();
  }
  return nullptr;
}

TTesselTableData* TTesselDatabaseData::FindTable(std::string_view name) {
  TTesselDatabaseAccess access(*this, false);
  return FindTableByName(name);
}

bool TTesselDatabaseData::AnyTable(const std::function<bool(const TTesselTableData&)>& test) {
  TTesselDatabaseAccess access(*this, false);
  for (const std::unique_ptr<TTesselTableData>& table : tables_) {
    if (test(*table)) return true;
  }
  return false;
}

bool TTesselDatabaseData::TableExists(std::string_view name) {
  if (name.empty()) return false;
  TTesselDatabaseAccess access(*this, false);
  return FindTableByName(name) != nullptr;
}

TTesselTableData* TTesselDatabaseData::FindTableData(const TTesselCursor& cursor) {
  TTesselDatabaseAccess access(*this, false);
  return FindTableByName(cursor.TableName());
}

TTesselTableData* TTesselDatabaseData::GetTableData(TTesselCursor& cursor) {
  TTesselTableData* table = FindTableData(cursor);
  return table != nullptr ? table : CreateTableData(cursor);
}
