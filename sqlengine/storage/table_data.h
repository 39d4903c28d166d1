// The base of a database's table objects: what the database itself needs of
// a table, its name and the hash under which it is found. The table's
// storage (records, indexes, constraints, BLOBs, search) is built on this
// class by the table kinds of the "MEMORY" and "TEMP" databases.
//
// Invariant: NameHash() is always TableNameHash(Name()) (text_utils.h).
//
// Ownership: a table belongs to its database (TTesselDatabaseData), which
// must outlive it.
#ifndef MIROL_SQLENGINE_STORAGE_TABLE_DATA_H
#define MIROL_SQLENGINE_STORAGE_TABLE_DATA_H

#include <cstdint>
#include <string>
#include <string_view>

class TTesselDatabaseData;

class TTesselTableData {
 public:
  explicit TTesselTableData(TTesselDatabaseData* database) : database_(database) {}
  TTesselTableData(const TTesselTableData&) = delete;
  TTesselTableData& operator=(const TTesselTableData&) = delete;
  virtual ~TTesselTableData() = default;

  const std::string& Name() const { return name_; }
  std::uint32_t NameHash() const { return name_hash_; }
  // Stores the name and its hash.
  void SetName(std::string_view name);
  // Whether `name`, whose TableNameHash is `hash`, names this table: the
  // hash decides quickly, the name (without regard to case) for certain.
  bool HasName(std::string_view name, std::uint32_t hash) const;

  TTesselDatabaseData* Database() const { return database_; }

 private:
  TTesselDatabaseData* const database_;  // the owner
  std::string name_;
  std::uint32_t name_hash_ = 0;  // TableNameHash(name_)
};

#endif  // MIROL_SQLENGINE_STORAGE_TABLE_DATA_H
