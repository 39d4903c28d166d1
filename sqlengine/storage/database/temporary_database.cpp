#include "sqlengine/storage/database/temporary_database.h"

#include <memory>

#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/temporary_table_data.h"
#include "sqlengine/storage/base/typed_arrays.h"

TTesselTemporaryDatabaseData::TTesselTemporaryDatabaseData() { SetName(kName); }

std::string TTesselTemporaryDatabaseData::NewTableName() {
  TTesselDatabaseAccess access(*this, false);
  std::string name;
  do {
    name = kTableNamePrefix;
    name += std::to_string(next_table_number_.fetch_add(1, std::memory_order_relaxed));
  } while (FindTableByName(name) != nullptr);
  return name;
}

TTesselTableData* TTesselTemporaryDatabaseData::CreateTableData(TTesselCursor& cursor) {
  auto table = std::make_unique<TTesselTemporaryTableData>(this);
  // Drawing the name and adding the table form one step under the write
  // lock, so two cursors cannot take one name.
  TTesselDatabaseAccess access(*this, true);
  const std::string name = NewTableName();
  table->SetName(name);
  cursor.SetTableName(name);
  return AddTable(std::move(table));
}
