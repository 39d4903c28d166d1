// TTesselDatabaseData: the storage engine's object for one database. It owns
// the database's tables, knows the sessions connected to it, finds a table
// by name and hands out the IDs of new schema objects; its tables reach it
// through the catalogue interface it implements (table_catalog.h). The two kinds, the
// memory database "MEMORY" and the temporary database "TEMP", derive from it
// and give their own CreateTableData; the operations a disk database would
// need are present with neutral answers.
//
// Tables are found by name without regard to case: the name's hash
// (TableNameHash) picks the tables of that hash from an index, and the name
// itself decides among them, so two names with one hash stay two tables and
// a look-up costs the same with ten tables as with a thousand. The index
// holds every listed table under its NameHash, each hash's tables in list
// order; AddTable, RemoveTable, FreeAllTables and NameTable (the one way a
// table's name changes) keep it in step, under write access.
//
// Locking: Lock() is the database's re-entrant reader/writer lock. Lookups,
// TableExists and GetTableNames take read access; adding and removing tables
// and sessions and drawing object IDs take write access.
//
// Ownership: the database owns its tables (AddTable takes them; RemoveTable
// hands one back to the caller, who then destroys it); sessions are not
// owned and must unregister before they go. The engine's registry of
// databases (the SQL half) removes a database from its list before it
// destroys it.
#ifndef MIROL_SQLENGINE_STORAGE_DATABASE_OBJECTS_H
#define MIROL_SQLENGINE_STORAGE_DATABASE_OBJECTS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlengine/storage/schema/schema_defs.h"
#include "sqlengine/storage/table/table_catalog.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/base/read_write_thread_sync.h"

class TTesselBaseSession;
class TTesselCursor;
class TTesselPageManager;

class TTesselDatabaseData : public TTesselTableCatalog {
 public:
  TTesselDatabaseData();
  TTesselDatabaseData(const TTesselDatabaseData&) = delete;
  TTesselDatabaseData& operator=(const TTesselDatabaseData&) = delete;
  // Frees every table.
  virtual ~TTesselDatabaseData();

  // BeginWrite on Lock() when `write`, else BeginRead; EndAccess ends it.
  void BeginAccess(bool write);
  void EndAccess();

  // Under write access. AddTable returns the table it took.
  TTesselTableData* AddTable(std::unique_ptr<TTesselTableData> table);
  // Takes the table out of the list and hands it to the caller; null when it
  // is not in the list.
  std::unique_ptr<TTesselTableData> RemoveTable(TTesselTableData* table) override;
  void AddSession(TTesselBaseSession* session);
  void RemoveSession(TTesselBaseSession* session);
  // Destroys every table, first to last.
  void FreeAllTables();
  // The next value of the object-ID sequence: 1, 2, 3 ... for a new
  // database. A value beyond 32 bits is the run time's range error.
  std::int32_t GetNextObjectID() override;

  // ---- Virtual operations (neutral answers of a database without disk) --------
  virtual void RegisterSession(TTesselBaseSession* session);
  virtual void UnregisterSession(TTesselBaseSession* session);
  virtual void CloseDatabase() {}
  // Appends the name of every table, in list order.
  virtual void GetTableNames(std::vector<std::string>& names);
  // False for an empty name.
  bool TableExists(std::string_view name) override;
  virtual void CreateDatabase(TTesselBaseSession* /*session*/) {}
  // A new table of the database's kind for the cursor, added to the tables.
  virtual TTesselTableData* CreateTableData(TTesselCursor& cursor) = 0;
  // The table named by the cursor's TableName, or null.
  virtual TTesselTableData* FindTableData(const TTesselCursor& cursor);
  // FindTableData, else CreateTableData.
  virtual TTesselTableData* GetTableData(TTesselCursor& cursor);
  virtual void DatabaseMaintenance() {}
  virtual double GetFloatValue(TTesselBaseSession* /*session*/) { return 0; }
  virtual std::int32_t GetIntValueA(TTesselBaseSession* /*session*/) { return 0; }
  virtual std::int32_t GetIntValueB(TTesselBaseSession* /*session*/) { return 0; }
  virtual bool CheckA(TTesselBaseSession* /*session*/) { return false; }
  virtual bool CheckB(TTesselBaseSession* /*session*/) { return true; }
  virtual bool CheckC(TTesselBaseSession* /*session*/) { return true; }
  virtual void TextOperation(TTesselBaseSession* /*session*/, std::string_view /*first*/,
                             std::string_view /*second*/) {}
  virtual void Operation(TTesselBaseSession* /*session*/) {}
  virtual bool CheckD(TTesselBaseSession* /*session*/) { return false; }
  // Appends the tables whose locks the session holds; a database without
  // disk holds none.
  virtual void GetSessionTableLocks(std::int32_t /*session_id*/,
                                    std::vector<std::string>& /*table_names*/) {}
  virtual bool LockTable(std::string_view /*table_name*/, std::int32_t /*mode*/,
                         std::int32_t /*session_id*/) {
    return true;
  }
  virtual bool UnlockTable(std::string_view /*table_name*/, std::int32_t /*mode*/,
                           std::int32_t /*session_id*/) {
    return true;
  }
  virtual void ReleaseSessionData(std::int32_t /*session_id*/) {}

  // The first table whose name is `name` (without regard to case), or null.
  // REQUIRES: the caller holds access to Lock().
  TTesselTableData* FindTableByName(std::string_view name) const;
  // The same for a name whose TableNameHash is `hash`.
  TTesselTableData* FindTableByName(std::string_view name, std::uint32_t hash) const;

  // ---- The tables' catalogue (table_catalog.h) ------------------------------------
  // FindTableByName under read access.
  TTesselTableData* FindTable(std::string_view name) override;
  bool AnyTable(const std::function<bool(const TTesselTableData&)>& test) override;
  // Under write access; a listed table moves in the index by name with it.
  void NameTable(TTesselTableData& table, std::string_view name) override;

  const std::string& Name() const { return name_; }
  TTesselReadWriteThreadSyncByCriticalSections& Lock() { return lock_; }
  std::int32_t TableCount() const { return static_cast<std::int32_t>(tables_.size()); }
  TTesselTableData* Table(std::int32_t index) const { return tables_[static_cast<std::size_t>(index)].get(); }
  const std::vector<TTesselBaseSession*>& Sessions() const { return sessions_; }
  TTesselSequenceDef& ObjectIDSequence() override { return object_id_sequence_; }
  // Null unless the database kind keeps its pages in a page manager.
  TTesselPageManager* PageManager() const { return page_manager_; }

 protected:
  void SetName(std::string name) { name_ = std::move(name); }
  // The kind's page manager, which the kind owns and keeps alive as long as
  // the database.
  void SetPageManager(TTesselPageManager* page_manager) { page_manager_ = page_manager; }

 private:
  // One listed table in the index by name.
  struct TNameEntry {
    std::uint64_t added;  // AddTable's count when the table came: list order
    TTesselTableData* table;
  };

  // The entry of `table` under `hash` in the index by name, or null.
  const TNameEntry* IndexEntry(const TTesselTableData* table, std::uint32_t hash) const;
  // Takes `table` out of the index by name under `hash`; false when it is
  // not there.
  bool UnindexTable(const TTesselTableData* table, std::uint32_t hash);

  TTesselReadWriteThreadSyncByCriticalSections lock_;  // owner: this database
  // Guarded by lock_:
  std::vector<std::unique_ptr<TTesselTableData>> tables_;
  // The index by name: per NameHash, its listed tables in list order.
  std::unordered_map<std::uint32_t, std::vector<TNameEntry>> tables_by_hash_;
  std::uint64_t tables_added_ = 0;
  std::vector<TTesselBaseSession*> sessions_;  // not owned
  TTesselSequenceDef object_id_sequence_;      // source of meta-object IDs
  // Set by the kind:
  std::string name_;                            // "MEMORY" or "TEMP"
  TTesselPageManager* page_manager_ = nullptr;  // not owned
};

// Holds access to a database's lock for a scope.
class TTesselDatabaseAccess {
 public:
  TTesselDatabaseAccess(TTesselDatabaseData& database, bool write) : database_(database) {
    database_.BeginAccess(write);
  }
  TTesselDatabaseAccess(const TTesselDatabaseAccess&) = delete;
  TTesselDatabaseAccess& operator=(const TTesselDatabaseAccess&) = delete;
  ~TTesselDatabaseAccess();

 private:
  TTesselDatabaseData& database_;
};

#endif  // MIROL_SQLENGINE_STORAGE_DATABASE_OBJECTS_H
