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
  // Both places are made ready before either takes the table, so a failed
  // allocation leaves list and index as they were (and the table freed).
  std::vector<TNameEntry>& entries = tables_by_hash_[table->NameHash()];
  entries.reserve(entries.size() + 1);
  tables_.reserve(tables_.size() + 1);
  TTesselTableData* added = table.get();
  entries.push_back({++tables_added_, added});
  tables_.push_back(std::move(table));
  return added;
}

const TTesselDatabaseData::TNameEntry* TTesselDatabaseData::IndexEntry(const TTesselTableData* table,
                                                                       std::uint32_t hash) const {
  const auto bucket = tables_by_hash_.find(hash);
  if (bucket == tables_by_hash_.end()) return nullptr;
  for (const TNameEntry& entry : bucket->second) {
    if (entry.table == table) return &entry;
  }
  return nullptr;
}

bool TTesselDatabaseData::UnindexTable(const TTesselTableData* table, std::uint32_t hash) {
  const auto bucket = tables_by_hash_.find(hash);
  if (bucket == tables_by_hash_.end()) return false;
  std::vector<TNameEntry>& entries = bucket->second;
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [table](const TNameEntry& entry) { return entry.table == table; });
  if (it == entries.end()) return false;
  entries.erase(it);
  if (entries.empty()) tables_by_hash_.erase(bucket);
  return true;
}

std::unique_ptr<TTesselTableData> TTesselDatabaseData::RemoveTable(TTesselTableData* table) {
  TTesselDatabaseAccess access(*this, true);
  // From the back: the table most often removed is a statement's result,
  // made last.
  const auto it = std::find_if(tables_.rbegin(), tables_.rend(),
                               [&](const std::unique_ptr<TTesselTableData>& held) { return held.get() == table; });
  if (it == tables_.rend()) return nullptr;
  NoteTableDefinitionsChanged();
  UnindexTable(table, table->NameHash());
  std::unique_ptr<TTesselTableData> removed = std::move(*it);
  tables_.erase(std::next(it).base());
  return removed;
}

void TTesselDatabaseData::NameTable(TTesselTableData& table, std::string_view name) {
  TTesselDatabaseAccess access(*this, true);
  const std::uint32_t old_hash = table.NameHash();
  const std::uint32_t new_hash = TableNameHash(name);
  const TNameEntry* listed = IndexEntry(&table, old_hash);
  // A table not (yet) listed, and one whose name changes only in case, stay
  // where they are in the index.
  if (listed == nullptr || old_hash == new_hash) {
    StoreTableName(table, name, new_hash);
    return;
  }
  const std::uint64_t added = listed->added;
  // The new place is made ready before the name changes, so a failed
  // allocation leaves name and index in step.
  std::vector<TNameEntry>& entries = tables_by_hash_[new_hash];
  try {
    entries.reserve(entries.size() + 1);
    StoreTableName(table, name, new_hash);
  } catch (...) {
    if (entries.empty()) tables_by_hash_.erase(new_hash);
    throw;
  }
  UnindexTable(&table, old_hash);
  // Among the tables of its new hash the table keeps its place in list order.
  const auto place = std::find_if(entries.begin(), entries.end(),
                                  [added](const TNameEntry& entry) { return entry.added > added; });
  entries.insert(place, {added, &table});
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
    UnindexTable(table.get(), table->NameHash());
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
  return FindTableByName(name, TableNameHash(name));
}

TTesselTableData* TTesselDatabaseData::FindTableByName(std::string_view name, std::uint32_t hash) const {
  const auto bucket = tables_by_hash_.find(hash);
  if (bucket == tables_by_hash_.end()) return nullptr;
  for (const TNameEntry& entry : bucket->second) {
    if (entry.table->HasName(name, hash)) return entry.table;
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
