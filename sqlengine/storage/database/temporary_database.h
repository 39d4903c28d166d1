// TTesselTemporaryDatabaseData: the "TEMP" database of query results. Its
// tables are TTesselTemporaryTableData objects (temporary_table_data.h)
// under generated names "TEMPORARY_TABLE_<n>", each gone with its last
// cursor. A result that only its own cursor reads may instead be an
// unlisted table (CreateUnlistedTableData): no name finds it, no other
// cursor opens it, and it goes with the owner the database hands it to.
//
// Locking and ownership: those of TTesselDatabaseData (database_objects.h).
#ifndef MIROL_SQLENGINE_STORAGE_TEMPORARY_DATABASE_H
#define MIROL_SQLENGINE_STORAGE_TEMPORARY_DATABASE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sqlengine/storage/database/database_objects.h"

class TTesselTemporaryDatabaseData final : public TTesselDatabaseData {
 public:
  static constexpr char kName[] = "TEMP";
  static constexpr char kTableNamePrefix[] = "TEMPORARY_TABLE_";

  TTesselTemporaryDatabaseData();

  // A new temporary table under a name no table of the database has; the
  // cursor takes the name too.
  TTesselTableData* CreateTableData(TTesselCursor& cursor) override;
  // A new temporary table that the database does not list, owned by the
  // caller; the cursor takes its generated name, which only tells it apart
  // in messages (no look-up ever finds it). The table holds the database
  // as its catalogue: the database must outlive it.
  std::unique_ptr<TTesselTableData> CreateUnlistedTableData(TTesselCursor& cursor);
  // A generated name that no table of the database has.
  std::string NewTableName() override;

 private:
  // NewTableName, and the name's TableNameHash in `hash`.
  std::string NewTableName(std::uint32_t& hash);

  // Names are numbered, not drawn: a statement makes one table or more, and
  // a drawn number took a lock and a generator each time. A number already
  // taken (a name given by hand) is passed over.
  std::atomic<std::uint64_t> next_table_number_{1};
};

#endif  // MIROL_SQLENGINE_STORAGE_TEMPORARY_DATABASE_H
