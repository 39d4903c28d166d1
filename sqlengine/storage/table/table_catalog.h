// TTesselTableCatalog: what a table asks of the database that owns it,
// declared here so that tables need not know the database's class. The
// database (database/database_objects.h) implements it; a table holds its
// catalogue for its whole life.
//
// A table calls on its catalogue to find a sibling table by name (foreign
// keys), to see whether a sequence name is taken by another table, for the
// next object ID and the object-ID sequence a saved table carries, to test
// whether a table exists, to take itself out of the list, and for a fresh
// name when a temporary table is loaded. A table's name changes only through
// its catalogue (NameTable), so a catalogue that finds tables through an
// index by name keeps the index in step.
//
// Locking: each call takes the catalogue's lock itself (the database's lock
// is re-entrant), except ObjectIDSequence, whose caller holds what it needs.
#ifndef MIROL_SQLENGINE_STORAGE_TABLE_CATALOG_H
#define MIROL_SQLENGINE_STORAGE_TABLE_CATALOG_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TTesselSequenceDef;
class TTesselTableData;

class TTesselTableCatalog {
 public:
  TTesselTableCatalog() = default;
  TTesselTableCatalog(const TTesselTableCatalog&) = delete;
  TTesselTableCatalog& operator=(const TTesselTableCatalog&) = delete;
  virtual ~TTesselTableCatalog() = default;

  // The first table whose name is `name` (without regard to case), or null.
  virtual TTesselTableData* FindTable(std::string_view name) = 0;
  // Whether `test` holds for a table of the catalogue, asked in list order
  // under one read access.
  virtual bool AnyTable(const std::function<bool(const TTesselTableData&)>& test) = 0;
  // False for an empty name.
  virtual bool TableExists(std::string_view name) = 0;
  // The next value of the object-ID sequence.
  virtual std::int32_t GetNextObjectID() = 0;
  virtual TTesselSequenceDef& ObjectIDSequence() = 0;
  // Takes the table out of the list and hands it to the caller; null when it
  // is not in the list.
  virtual std::unique_ptr<TTesselTableData> RemoveTable(TTesselTableData* table) = 0;
  // A generated name no table of the catalogue has, for a temporary table
  // loaded from a stream; empty when the catalogue's tables keep the name
  // they were saved under.
  virtual std::string NewTableName() { return {}; }
  // Gives `table` the name `name`, its hash with it; the catalogue's index by
  // name follows when the table is listed. TTesselTableData::SetName asks
  // this of its catalogue.
  virtual void NameTable(TTesselTableData& table, std::string_view name);

 protected:
  // Stores the name and its hash (TableNameHash(name)) in the table itself.
  static void StoreTableName(TTesselTableData& table, std::string_view name, std::uint32_t hash);
};

#endif  // MIROL_SQLENGINE_STORAGE_TABLE_CATALOG_H
