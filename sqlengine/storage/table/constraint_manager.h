// TTesselBaseConstraintManager: a table's constraints (primary key, unique,
// not null, check with a lowest and a highest value, foreign key, and the
// foreign-key actions other tables leave here), their resolution from
// names to object IDs, the names of unnamed ones, and the check of a new or
// changed row against all of them.
//
// CheckRecord runs the constraints in list order and raises at the first
// violation, leaving the row unstored:
//   PRIMARY KEY  a null column: 30330 "Constraint '%s' violated. Value in
//                field '%s' cannot be null"; a duplicate key: 30319
//                "Primary Key constraint '%s' violated. Duplicate found.";
//   FOREIGN KEY  unless skipped: 11420 "Constraint foreign key '%s'
//                violated in table '%s'";
//   UNIQUE       a duplicate key: 30320 "Constraint unique '%s' violated.
//                Duplicate found." (a key with a null column is never a
//                duplicate, see below);
//   NOT NULL     30026 (the not-null text);
//   CHECK        a null passes; below the lowest value 30029 "... cannot be
//                lower then '%s'", above the highest 30030 "... cannot be
//                greater then '%s'" (the bound as text);
//   ACTION       nothing.
// A column that cannot be found by its ID raises "Field #%d not found"
// (30329 primary key, 30024 not null, 30028 check).
//
// Other errors: 30037 / 30038 / 30036 "Not implemented yet" (a kind beyond
// 5; an unnamed primary key or unique constraint; an unknown kind in the
// check), 30325 / 30326 "Index '%s' not found", 30331 / 30332 / 11419 /
// 30027 "Field '%s' not found" (resolving primary key, unique, foreign key,
// not null and check).
//
// Ownership: owns its definitions; the table (not owned) must outlive it.
// Thread safety: none; the table calls it under its lock.
#ifndef MIROL_SQLENGINE_STORAGE_CONSTRAINT_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_CONSTRAINT_MANAGER_H

#include <cstdint>
#include <string_view>

#include "platform/io/stream.h"
#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/base/record_id.h"

class TTesselCursor;
class TTesselTableData;

class TTesselBaseConstraintManager {
 public:
  explicit TTesselBaseConstraintManager(TTesselTableData& table);
  TTesselBaseConstraintManager(const TTesselBaseConstraintManager&) = delete;
  TTesselBaseConstraintManager& operator=(const TTesselBaseConstraintManager&) = delete;
  virtual ~TTesselBaseConstraintManager();

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const { constraints_.SaveToStream(stream); }

  void ResolveConstraint(TTesselConstraintDef& constraint);
  // Resolves every constraint, then sets the no-constraints flag from the
  // list's count.
  void ResolveConstraints();
  void NameUnnamedConstraints();
  // A primary index adds a PRIMARY KEY constraint, a unique index a UNIQUE
  // one, named like the index, with a new object ID `object_id`; any other
  // index adds nothing.
  void AddIndexConstraint(const TTesselIndexDef& index, std::int32_t object_id);
  void RemoveIndexConstraint(std::int32_t index_id);
  // The action constraint a foreign key of `referencing_table` leaves here:
  // named after the key + "_Action" (or "_Action_" and a random number while
  // that is taken), with the key's columns, actions and match type.
  TTesselConstraintDefForeignKeyAction& AddForeignKeyAction(const TTesselConstraintDefForeignKeyAction& key,
                                                            std::string_view referencing_table,
                                                            std::int32_t referencing_table_id,
                                                            std::int32_t object_id);
  void CheckRecord(TTesselCursor& cursor, std::int32_t session, bool skip_foreign_keys,
                   const TTesselRecordID& id, bool is_insert, const std::uint8_t* old_record,
                   const std::uint8_t* new_record);

  // Every change goes through MutableConstraintDefs, which counts as a
  // definitions change (definitions_epoch.h).
  TTesselConstraintDefs& MutableConstraintDefs();
  const TTesselConstraintDefs& ConstraintDefs() const { return constraints_; }
  bool NoConstraints() const { return no_constraints_; }
  void SetNoConstraints(bool none);
  // The first constraint of that name (without regard to case), or null.
  TTesselConstraintDef* FindConstraint(std::string_view name) const {
    const std::int32_t index = constraints_.IndexOfName(name);
    return index < 0 ? nullptr : &const_cast<TTesselConstraintDefs&>(constraints_).GetItem(index);
  }

 private:
  // The field number of a column ID, or -1.
  std::int32_t FieldNoOfID(std::int32_t field_id) const;
  void CheckKeyColumns(const TTesselConstraintDefUnique& constraint, const std::uint8_t* record) const;
  void CheckBounds(const TTesselConstraintDefCheck& check, const std::uint8_t* record) const;

  TTesselTableData& table_;  // not owned
  TTesselConstraintDefs constraints_;
  bool no_constraints_ = true;
};

#endif  // MIROL_SQLENGINE_STORAGE_CONSTRAINT_MANAGER_H
