// TTesselMemoryDatabaseData: the "MEMORY" database, which holds every
// ordinary engine table. Its tables are TTesselMemoryTableData objects
// (memory_table_data.h), each with its own index page store; the database
// has no page manager of its own. All sessions connected to it share page
// session 0, so the index pages one session writes are every session's at
// once.
//
// Locking and ownership: those of TTesselDatabaseData (database_objects.h).
#ifndef MIROL_SQLENGINE_STORAGE_MEMORY_DATABASE_H
#define MIROL_SQLENGINE_STORAGE_MEMORY_DATABASE_H

#include "sqlengine/storage/database/database_objects.h"

class TTesselMemoryDatabaseData final : public TTesselDatabaseData {
 public:
  static constexpr char kName[] = "MEMORY";

  TTesselMemoryDatabaseData();

  // A new memory table named after the cursor's table, growing by the
  // cursor's MemoryTableAllocBy, added to the database.
  TTesselTableData* CreateTableData(TTesselCursor& cursor) override;
  // Page session 0 for every session, then the base registration.
  void RegisterSession(TTesselBaseSession* session) override;
};

#endif  // MIROL_SQLENGINE_STORAGE_MEMORY_DATABASE_H
