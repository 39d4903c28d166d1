// Constraint definitions: NOT NULL, CHECK (bounds of a column's value),
// UNIQUE, PRIMARY KEY, FOREIGN KEY, and the foreign-key action a FOREIGN KEY
// leaves in the table it references.
//
//   KIND  CLASS                                   CONSTRAINT
//   0     TTesselConstraintDefPrimary             PRIMARY KEY
//   1     TTesselConstraintDefForeignKey          FOREIGN KEY
//   2     TTesselConstraintDefUnique              UNIQUE
//   3     TTesselConstraintDefNotNull             NOT NULL
//   4     TTesselConstraintDefCheck               CHECK
//   5     TTesselConstraintDefForeignKeyAction    foreign-key action
// Class tree: TTesselConstraintDef -> NotNull, Check, Unique (-> Primary),
// ForeignKeyAction (-> ForeignKey); a leaf differs from its parent only by
// its kind.
//
// Three name-and-ID pairs, by kind:
//   pair              NOT NULL, CHECK   UNIQUE, PRIMARY    FOREIGN KEY        ACTION
//   Table             unused (0)        unused (0)         referenced table   referencing table
//   Partner           unused            unused             its action         its foreign key
//   Target            the column        the index          (not stored)       (not stored)
// Referential actions (OnDelete, OnUpdate): 0 none given, 1 CASCADE, 2 SET
// NULL, 3 SET DEFAULT, 4 NO ACTION. MatchType: 0 none given, 1 FULL, 2
// PARTIAL.
//
// Stream forms (little-endian; every constraint starts with the base part of
// schema_defs.h; the kind byte in front is the list's). Names stored "with a
// length byte" are k bytes: the length byte, then the characters, where k =
// length + 1.
// NOT NULL:                            CODE write / read
//   4 TableID                           10240 / 10249
//   4 PartnerID                         10241 / 10250
//   4 TargetID                          10242 / 10251
//   1 k1, k1 TableName with length byte 10243, 10244 / 10252, 10253
//   1 k2, k2 PartnerName                10245, 10246 / 10254, 10255
//   1 k3, k3 TargetName                 10247, 10248 / 10256, 10257
// CHECK: the same shape with the codes TableID 10227/10230, PartnerID
//   10228/10231, TargetID 10229/10232, k1+TableName 10221,10222/10233,10234,
//   k2+PartnerName 10223,10224/10235,10236, k3+TargetName
//   10225,10226/10237,10238; then MinValue and MaxValue in the value's
//   stream form. With a one-byte k these names are written with at most 254
//   characters (a 255-character name would give k = 0 and a stream that
//   cannot be read back).
// UNIQUE and PRIMARY KEY (k in 4 bytes):
//   4 TableID 30313/30303; 4 PartnerID 30314/30304; 4 TargetID 30318/30317;
//   4 k1 30315/30305; k1 TableName 30316/30306; 4 k2 30317/30307;
//   k2 PartnerName 30318/30308; 4 k3 30400/30396; k3 TargetName 30401/30398;
//   4 c 30394/30309; per column: 4 FieldID 30395/30310, 4 k 30397/30311,
//   k FieldName with length byte 30399/30312.
// FOREIGN KEY and action (m = characters, in 4 bytes, no length byte):
//   4 m1 11408/11398; m1 TableName 11409/11399; 4 TableID 11410/11400;
//   4 m2 11436/11439; m2 PartnerName 11437/11440; 4 PartnerID 11438/11441;
//   1 OnDelete 11412/11402; 1 OnUpdate 11413/11403; 1 MatchType 11411/11401;
//   4 c 11414/11404; per column: 4 FieldID 11415/11405, 4 m 11416/11406,
//   m FieldName 11417/11407.
// A reader takes a name's length from its length byte but never more than
// k - 1 characters. A 4-byte length beyond a short string (k above 256, m
// above 255, or negative) or a column count the stream cannot hold fails as
// a short read of that field.
//
// Thread safety: none; the owning table's lock covers them.
#ifndef MIROL_SQLENGINE_STORAGE_CONSTRAINT_DEFS_H
#define MIROL_SQLENGINE_STORAGE_CONSTRAINT_DEFS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/schema/schema_defs.h"
#include "sqlengine/storage/value/variant.h"

enum class TTesselConstraintKind : std::uint8_t {
  ckPrimaryKey = 0,
  ckForeignKey = 1,
  ckUnique = 2,
  ckNotNull = 3,
  ckCheck = 4,
  ckForeignKeyAction = 5,
};

// One key column of a constraint. Intentionally copyable.
struct TTesselConstraintColumn {
  std::string FieldName;     // at most 255 characters
  std::int32_t FieldID = -1;  // the column's ObjectID; -1 until resolved by name
};

class TTesselConstraintDef : public TTesselMetaObjectDef {
 public:
  // Copies the base fields and Kind.
  void Assign(const TTesselMetaObjectDef& source) override;

  TTesselConstraintKind Kind() const { return kind_; }

  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string_view name) { table_name_ = std::string(name.substr(0, kMaxNameLength)); }
  std::int32_t TableID() const { return table_id_; }
  void SetTableID(std::int32_t id) { table_id_ = id; }
  const std::string& PartnerName() const { return partner_name_; }
  void SetPartnerName(std::string_view name) { partner_name_ = std::string(name.substr(0, kMaxNameLength)); }
  std::int32_t PartnerID() const { return partner_id_; }
  void SetPartnerID(std::int32_t id) { partner_id_ = id; }
  const std::string& TargetName() const { return target_name_; }
  void SetTargetName(std::string_view name) { target_name_ = std::string(name.substr(0, kMaxNameLength)); }
  std::int32_t TargetID() const { return target_id_; }
  void SetTargetID(std::int32_t id) { target_id_ = id; }

 protected:
  explicit TTesselConstraintDef(TTesselConstraintKind kind) : kind_(kind) {}
  void SetKind(TTesselConstraintKind kind) { kind_ = kind; }
  // Copies the three name-and-ID pairs.
  void AssignPairs(const TTesselConstraintDef& source);

 private:
  TTesselConstraintKind kind_;
  std::string table_name_;
  std::int32_t table_id_ = 0;
  std::string partner_name_;
  std::int32_t partner_id_ = 0;
  std::string target_name_;
  std::int32_t target_id_ = 0;
};

// The column named by TargetName may not be null.
class TTesselConstraintDefNotNull : public TTesselConstraintDef {
 public:
  TTesselConstraintDefNotNull() : TTesselConstraintDef(TTesselConstraintKind::ckNotNull) {}

  void Assign(const TTesselMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
};

// The column named by TargetName lies within MinValue and MaxValue; a null
// bound is no bound.
class TTesselConstraintDefCheck : public TTesselConstraintDef {
 public:
  TTesselConstraintDefCheck() : TTesselConstraintDef(TTesselConstraintKind::ckCheck) {}

  // The bounds are copied with data of their own.
  void Assign(const TTesselMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  TTesselVariant& MinValue() { return min_value_; }
  const TTesselVariant& MinValue() const { return min_value_; }
  TTesselVariant& MaxValue() { return max_value_; }
  const TTesselVariant& MaxValue() const { return max_value_; }

 private:
  TTesselVariant min_value_;
  TTesselVariant max_value_;
};

// The key columns, in index order, are unique; TargetName names the index
// that enforces it.
class TTesselConstraintDefUnique : public TTesselConstraintDef {
 public:
  TTesselConstraintDefUnique() : TTesselConstraintDef(TTesselConstraintKind::ckUnique) {}

  void Assign(const TTesselMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  std::vector<TTesselConstraintColumn>& Columns() { return columns_; }
  const std::vector<TTesselConstraintColumn>& Columns() const { return columns_; }

 private:
  std::vector<TTesselConstraintColumn> columns_;
};

class TTesselConstraintDefPrimary : public TTesselConstraintDefUnique {
 public:
  TTesselConstraintDefPrimary() { SetKind(TTesselConstraintKind::ckPrimaryKey); }
};

// The action a foreign key leaves in the table it references: it copies the
// key's columns, actions and match type and names the key as its partner.
class TTesselConstraintDefForeignKeyAction : public TTesselConstraintDef {
 public:
  TTesselConstraintDefForeignKeyAction()
      : TTesselConstraintDef(TTesselConstraintKind::ckForeignKeyAction) {}

  void Assign(const TTesselMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  std::uint8_t OnDelete() const { return on_delete_; }
  void SetOnDelete(std::uint8_t action) { on_delete_ = action; }
  std::uint8_t OnUpdate() const { return on_update_; }
  void SetOnUpdate(std::uint8_t action) { on_update_ = action; }
  std::uint8_t MatchType() const { return match_type_; }
  void SetMatchType(std::uint8_t match_type) { match_type_ = match_type; }
  std::vector<TTesselConstraintColumn>& Columns() { return columns_; }
  const std::vector<TTesselConstraintColumn>& Columns() const { return columns_; }

 private:
  std::uint8_t on_delete_ = 0;   // referential action code
  std::uint8_t on_update_ = 0;   // referential action code
  std::uint8_t match_type_ = 0;  // 0 none, 1 FULL, 2 PARTIAL
  std::vector<TTesselConstraintColumn> columns_;  // the referencing columns
};

// A foreign key: its columns refer to the referenced table's primary key.
class TTesselConstraintDefForeignKey : public TTesselConstraintDefForeignKeyAction {
 public:
  TTesselConstraintDefForeignKey() { SetKind(TTesselConstraintKind::ckForeignKey); }
};

// The referential action codes of OnDelete and OnUpdate.
inline constexpr std::uint8_t kTesselActionNone = 0;
inline constexpr std::uint8_t kTesselActionCascade = 1;
inline constexpr std::uint8_t kTesselActionSetNull = 2;
inline constexpr std::uint8_t kTesselActionSetDefault = 3;
inline constexpr std::uint8_t kTesselActionNoAction = 4;

// The match types of MatchType.
inline constexpr std::uint8_t kTesselMatchSimple = 0;
inline constexpr std::uint8_t kTesselMatchFull = 1;
inline constexpr std::uint8_t kTesselMatchPartial = 2;

#endif  // MIROL_SQLENGINE_STORAGE_CONSTRAINT_DEFS_H
