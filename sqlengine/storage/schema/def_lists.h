// The owning lists of a table's definitions: fields, indexes, constraints and
// sequences, with lookups by name (without regard to case) and by ID, copying
// of a whole list, the stream form inside a saved table, the record layout of
// the fields and the search for an index that fits a list of columns.
//
// Record layout (TTesselFieldDefs::UpdateRecordLayout): a record buffer
// starts with the null bits, one per column in column order (bit N is bit
// N mod 8 of byte N div 8, 1 = null), in ceil(count / 8) bytes; each column's
// value follows at its DataOffset, DataSize bytes. A stored row has the same
// null bytes and each column at its StoredOffset, StoredSize bytes (6 for
// BLOB and variable-length string columns, whose values are held apart).
// What follows the values in a record buffer is the caller's.
//
// Stream forms (counts 32-bit signed little-endian; code write / read):
//   any list         the count c                        10158 / 10159
//   TTesselFieldDefs then c field definitions (schema_defs.h)
//   TTesselIndexDefs then c index definitions (schema_defs.h)
//   TTesselConstraintDefs  per constraint its kind byte  10219 / 10220
//                    and the constraint (constraint_defs.h)
//   TTesselSequenceDefs    the count alone (the storage writes a table's
//                    sequences in a section of its own)
// Loading clears the list first and keeps the count read in LoadedCount; a
// count below 0 or beyond what the stream can hold fails as a short read of
// the count. A failure leaves the definitions read so far in the list.
//
// Errors: 10424 "Duplicate field name %s" (Assign); 30339 "The method '%s'
// not overrided in class '%s'" (InternalAddCreated of a list that makes no
// definitions); 30316 "Unknown Constraint Type: '%d'" (a kind byte beyond 5);
// 10276 / 10277 "Error - different lists length. L1 = %d, L2 = %d"
// (FindIndexIDForColumns).
//
// Ownership: a list owns its definitions from Add or Insert on until Delete,
// Clear, SetItem or its destruction frees them; references it hands out live
// as long as the definition stays in the list.
//
// Thread safety: none; the owner's lock covers a list.
#ifndef MIROL_SQLENGINE_STORAGE_DEF_LISTS_H
#define MIROL_SQLENGINE_STORAGE_DEF_LISTS_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/schema/constraint_defs.h"
#include "sqlengine/storage/schema/schema_defs.h"

class TTesselMetaObjectDefs {
 public:
  TTesselMetaObjectDefs() = default;
  TTesselMetaObjectDefs(const TTesselMetaObjectDefs&) = delete;
  TTesselMetaObjectDefs& operator=(const TTesselMetaObjectDefs&) = delete;
  virtual ~TTesselMetaObjectDefs() = default;

  virtual std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
  // Appends the definition; returns its index.
  virtual std::int32_t Add(std::unique_ptr<TTesselMetaObjectDef> def);
  // A new definition of the list's own kind, already added. The base raises
  // 30339.
  virtual TTesselMetaObjectDef& InternalAddCreated();
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  // Clears the list, then copies each source definition in order into a new
  // one of this list's kind; a name already in the list raises 10424.
  virtual void Assign(const TTesselMetaObjectDefs& source);
  virtual void Delete(std::int32_t index);
  virtual void Insert(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def);
  virtual void Move(std::int32_t current_index, std::int32_t new_index);
  virtual void Clear();
  // Room for `count` definitions, so that adding that many moves none.
  void Reserve(std::int32_t count) { items_.reserve(static_cast<std::size_t>(count)); }

  // REQUIRES: 0 <= index < GetCount().
  TTesselMetaObjectDef& GetItem(std::int32_t index) { return *items_[static_cast<std::size_t>(index)]; }
  const TTesselMetaObjectDef& GetItem(std::int32_t index) const {
    return *items_[static_cast<std::size_t>(index)];
  }
  // Frees the definition at the index and puts `def` in its place.
  virtual void SetItem(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def);

  // The first definition whose name is the same once both are upper-cased
  // (ANSI case rules); -1 or null when none.
  std::int32_t IndexOfName(std::string_view name) const;
  TTesselMetaObjectDef* FindByName(std::string_view name) const;
  std::int32_t IndexOfID(std::int32_t id) const;
  TTesselMetaObjectDef* FindByID(std::int32_t id) const;

  std::int32_t LoadedCount() const { return loaded_count_; }
  // The class name the list's messages give.
  virtual std::string_view ClassName() const { return "TTesselMetaObjectDefs"; }

 protected:
  // Reads one definition into `def` and appends it.
  void LoadOne(TStream& stream, std::unique_ptr<TTesselMetaObjectDef> def);

 private:
  std::vector<std::unique_ptr<TTesselMetaObjectDef>> items_;  // in insertion order
  std::int32_t loaded_count_ = 0;  // the count read by the last LoadFromStream
};

class TTesselFieldDefs : public TTesselMetaObjectDefs {
 public:
  TTesselMetaObjectDef& InternalAddCreated() override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  std::string_view ClassName() const override { return "TTesselFieldDefs"; }

  TTesselFieldDef& GetItem(std::int32_t index) {
    return static_cast<TTesselFieldDef&>(TTesselMetaObjectDefs::GetItem(index));
  }
  const TTesselFieldDef& GetItem(std::int32_t index) const {
    return static_cast<const TTesselFieldDef&>(TTesselMetaObjectDefs::GetItem(index));
  }
  TTesselFieldDef& AddFieldDef() { return static_cast<TTesselFieldDef&>(InternalAddCreated()); }
  TTesselFieldDef* FindFieldDef(std::string_view name) const {
    return static_cast<TTesselFieldDef*>(FindByName(name));
  }

  // Sets the data and stored offsets of every field and the three flags.
  void UpdateRecordLayout();
  // Bytes of the null bits: ceil(count / 8).
  std::int32_t NullBytes() const { return (GetCount() + 7) / 8; }

  bool HasVariableFields() const { return has_variable_fields_; }
  bool HasAutoincFields() const { return has_autoinc_fields_; }
  bool HasDefaults() const { return has_defaults_; }

 private:
  bool has_variable_fields_ = false;  // a BLOB or variable-length string column
  bool has_autoinc_fields_ = false;   // an auto-increment column
  bool has_defaults_ = false;         // a column with a default value
};

class TTesselIndexDefs : public TTesselMetaObjectDefs {
 public:
  TTesselMetaObjectDef& InternalAddCreated() override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  std::string_view ClassName() const override { return "TTesselIndexDefs"; }

  virtual TTesselIndexDef& GetIndexDef(std::int32_t index) {
    return static_cast<TTesselIndexDef&>(GetItem(index));
  }
  const TTesselIndexDef& GetIndexDef(std::int32_t index) const {
    return static_cast<const TTesselIndexDef&>(GetItem(index));
  }
  // Frees the definition it replaces.
  virtual void SetIndexDef(std::int32_t index, std::unique_ptr<TTesselIndexDef> def) {
    SetItem(index, std::move(def));
  }
  TTesselIndexDef& AddIndexDef() { return static_cast<TTesselIndexDef&>(InternalAddCreated()); }
  TTesselIndexDef* FindIndexDef(std::string_view name) const {
    return static_cast<TTesselIndexDef*>(FindByName(name));
  }
  // The first index definition marked primary, or null.
  TTesselIndexDef* FindPrimaryIndexDef() const;
  // The ObjectID of the first index whose leading columns are the given
  // fields (names without regard to case), descending where the direction
  // says "DESC" and ascending where it says "ASC", case-insensitive where
  // the case says "NO_CASE" and case-sensitive where it says "CASE" (other
  // words demand nothing); -1 when none fits. The three lists must have one
  // length (10276 directions, 10277 cases).
  std::int32_t FindIndexIDForColumns(std::span<const std::string> field_names,
                                     std::span<const std::string> directions,
                                     std::span<const std::string> cases) const;
};

class TTesselConstraintDefs : public TTesselMetaObjectDefs {
 public:
  std::int32_t Add(std::unique_ptr<TTesselMetaObjectDef> def) override;
  void Insert(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def) override;
  void SetItem(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def) override;
  void Delete(std::int32_t index) override;
  void Clear() override;
  // Copies each source constraint into a new one of its kind; repeated
  // names are accepted.
  void Assign(const TTesselMetaObjectDefs& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  std::string_view ClassName() const override { return "TTesselConstraintDefs"; }

  TTesselConstraintDef& GetItem(std::int32_t index) {
    return static_cast<TTesselConstraintDef&>(TTesselMetaObjectDefs::GetItem(index));
  }
  const TTesselConstraintDef& GetItem(std::int32_t index) const {
    return static_cast<const TTesselConstraintDef&>(TTesselMetaObjectDefs::GetItem(index));
  }

  TTesselConstraintDefNotNull& AddNotNull();
  TTesselConstraintDefCheck& AddCheck();
  TTesselConstraintDefPrimary& AddPrimaryKey();
  TTesselConstraintDefUnique& AddUnique();
  TTesselConstraintDefForeignKey& AddForeignKey();
  TTesselConstraintDefForeignKeyAction& AddForeignKeyAction();
  // A new constraint of the kind, added; null for a kind beyond 5.
  TTesselConstraintDef* AddOfKind(TTesselConstraintKind kind);

  // A foreign-key action whose update (delete) action is other than NO
  // ACTION; "none given" (0) counts as an action.
  bool HasUpdateActions() const;
  bool HasDeleteActions() const;

  bool HasForeignKeys() const { return has_foreign_keys_; }
  bool HasForeignKeyActions() const { return has_foreign_key_actions_; }

 private:
  void UpdateFlags();

  bool has_foreign_keys_ = false;         // a kind-1 constraint is in the list
  bool has_foreign_key_actions_ = false;  // a kind-5 constraint is in the list
};

class TTesselSequenceDefs : public TTesselMetaObjectDefs {
 public:
  TTesselMetaObjectDef& InternalAddCreated() override;
  std::string_view ClassName() const override { return "TTesselSequenceDefs"; }

  TTesselSequenceDef& GetItem(std::int32_t index) {
    return static_cast<TTesselSequenceDef&>(TTesselMetaObjectDefs::GetItem(index));
  }
  TTesselSequenceDef& AddSequenceDef() { return static_cast<TTesselSequenceDef&>(InternalAddCreated()); }
};

#endif  // MIROL_SQLENGINE_STORAGE_DEF_LISTS_H
