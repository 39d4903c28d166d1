#include "sqlengine/storage/database/temporary_database.h"

#include <memory>

#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/temporary_table_data.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/base/typed_arrays.h"

TTesselTemporaryDatabaseData::TTesselTemporaryDatabaseData() { SetName(kName); }

std::string TTesselTemporaryDatabaseData::NewTableName() {
  std::uint32_t hash = 0;
  return NewTableName(hash);
}

std::string TTesselTemporaryDatabaseData::NewTableName(std::uint32_t& hash) {
  TTesselDatabaseAccess access(*this, false);
  std::string name;
  do {
    name = kTableNamePrefix;
    name += std::to_string(next_table_number_.fetch_add(1, std::memory_order_relaxed));
    hash = TableNameHash(name);
  } while (FindTableByName(name, hash) != nullptr);
  return name;
}

std::unique_ptr<TTesselTableData> TTesselTemporaryDatabaseData::CreateUnlistedTableData(TTesselCursor& cursor) {
  auto table = std::make_unique<TTesselTemporaryTableData>(this);
  // Unlisted, the name need not be free: it is numbered as the listed ones
  // are, without the look-up and the lock that keep theirs apart.
  std::string name = kTableNamePrefix;
  name += std::to_string(next_table_number_.fetch_add(1, std::memory_order_relaxed));
  StoreTableName(*table, name, TableNameHash(name));
  cursor.SetTableName(std::move(name));
  return table;
}

TTesselTableData* TTesselTemporaryDatabaseData::CreateTableData(TTesselCursor& cursor) {
  auto table = std::make_unique<TTesselTemporaryTableData>(this);
  // Drawing the name and adding the table form one step under the write
  // lock, so two cursors cannot take one name.
  TTesselDatabaseAccess access(*this, true);
  std::uint32_t hash = 0;
  const std::string name = NewTableName(hash);
  // The table is not listed yet: its name goes straight in, hashed once.
  StoreTableName(*table, name, hash);
  cursor.SetTableName(name);
  return AddTable(std::move(table));
}
