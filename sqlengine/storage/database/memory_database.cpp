/*
 * Creates the tables cursors ask for and gives each session ID 0 before the base class lists it.
 */
#include "sqlengine/storage/database/memory_database.h"

#include <memory>

#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/interface/session.h"

TTesselMemoryDatabaseData::TTesselMemoryDatabaseData() { SetName(kName); }

TTesselTableData* TTesselMemoryDatabaseData::CreateTableData(TTesselCursor& cursor) {
  auto table = std::make_unique<TTesselMemoryTableData>(this, cursor.MemoryTableAllocBy());
  // Named before AddTable, which indexes the table under the hash its name has then.
  table->SetName(cursor.TableName());
  return AddTable(std::move(table));
}

void TTesselMemoryDatabaseData::RegisterSession(TTesselBaseSession* session) {
  session->SetSessionID(0);
  TTesselDatabaseData::RegisterSession(session);
}
