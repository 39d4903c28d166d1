// TTesselBaseFieldManager: a table's column definitions, and the default
// and AutoInc values a new row starts with.
//
// ApplyDefaults, for each column in column order: a column with a default
// value takes it (converted to the column's data type, cut to the column,
// a text keeping its terminator) and its null bit is cleared; then, when
// AutoInc values are asked for, an AutoInc column takes the next value of
// its sequence (its first DataSize bytes, little-endian) and its null bit is
// cleared, so an AutoInc value replaces a default of the same column.
//
// Ownership: owns its definitions; the sequence manager (not owned) must
// outlive it. Thread safety: none; the table's lock covers it.
#ifndef MIROL_SQLENGINE_STORAGE_FIELD_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_FIELD_MANAGER_H

#include <cstdint>

#include "platform/io/stream.h"
#include "sqlengine/storage/schema/def_lists.h"

class TTesselBaseSequenceManager;
class TTesselBaseSession;

class TTesselBaseFieldManager {
 public:
  explicit TTesselBaseFieldManager(TTesselBaseSequenceManager* sequences);
  TTesselBaseFieldManager(const TTesselBaseFieldManager&) = delete;
  TTesselBaseFieldManager& operator=(const TTesselBaseFieldManager&) = delete;
  virtual ~TTesselBaseFieldManager();

  // The definitions' stream form; loading recomputes the record layout.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);

  void ApplyDefaults(TTesselBaseSession* session, std::uint8_t* record, bool with_autoinc);

  // Every change goes through MutableFieldDefs, which counts as a
  // definitions change (definitions_epoch.h).
  TTesselFieldDefs& MutableFieldDefs();
  const TTesselFieldDefs& FieldDefs() const { return fields_; }
  // Bytes of a record: the null bits and every column.
  std::int32_t RecordSize() const;

 private:
  TTesselFieldDefs fields_;
  TTesselBaseSequenceManager* sequences_;  // not owned; null: no AutoInc values
};

#endif  // MIROL_SQLENGINE_STORAGE_FIELD_MANAGER_H
