// The three vocabularies in which an engine data set describes its table,
// and the conversions between them:
//   - the framework's TFieldDefs and TIndexDefs (what data sets and forms
//     speak);
//   - the engine's schema definitions (TTesselFieldDefs, TTesselIndexDefs,
//     TTesselConstraintDefs), which cursors and the storage take;
//   - between them, the advanced field definitions (TTesselAdvFieldDefs:
//     auto-increment settings, defaults, range checks, BLOB compression) and
//     the foreign-key definitions (TTesselForeignKeyDefs), which keep what
//     the framework has no place for.
// Field types cross between the framework and the engine through the SQL
// type-name table (field_types.h): the first matching row answers.
//
// Each conversion clears its target first unless it says otherwise; one
// that fails leaves its target partly filled.
//
// Errors (ETesselException): 30349 "Field '%s' not found"
// (TTesselAdvFieldDefs::DeleteByName); 30289 from the type table; 30031 /
// 30032 "Field #%d not found" and 30039 "Not implemented yet"
// (EngineFieldDefsToAdvFieldDefs); 20048 "Invalid index name '%s'", 20049 /
// 20050 "Cannot find index field '%s'" (BuildEngineIndexDef); 11418
// (ForeignKeyDefToConstraint).
//
// Thread safety: none; the owning data set's thread.
#ifndef MIROL_SQLENGINE_SQL_DATASET_TABLE_DEFS_H
#define MIROL_SQLENGINE_SQL_DATASET_TABLE_DEFS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_defs.h"
#include "platform/data/index_defs.h"
#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/variant.h"

// One column as the engine knows it, with the details the framework's field
// definitions have no place for.
class TTesselAdvFieldDef {
 public:
  static constexpr std::int64_t kMaxAutoinc = 9223372036854775807LL;

  TTesselAdvFieldDef() = default;
  TTesselAdvFieldDef(const TTesselAdvFieldDef&) = delete;
  TTesselAdvFieldDef& operator=(const TTesselAdvFieldDef&) = delete;

  // Copies every field, the values by value.
  void Assign(const TTesselAdvFieldDef& source);

  std::string Name;
  TTesselFieldType FieldType = kNoFieldType;
  bool Required = false;          // NOT NULL
  std::int32_t Size = 0;          // declared size
  TTesselVariant DefaultValue;    // null: no default
  TTesselVariant MinValue;        // lower bound of the range check; null: none
  TTesselVariant MaxValue;        // upper bound of the range check; null: none
  std::int64_t AutoincIncrement = 1;
  std::int64_t AutoincInitialValue = 0;
  std::int64_t AutoincMinValue = 0;
  std::int64_t AutoincMaxValue = kMaxAutoinc;
  bool AutoincCycled = false;
  std::uint8_t BlobCompressionAlgorithm = 0;  // 0 none, 1 ZLIB, 2 BZIP, 3 PPM
  std::uint8_t BlobCompressionMode = 0;
  std::int32_t BlobBlockSize = TTesselFieldDef::kDefaultBlobBlockSize;
};

// An owning list of advanced field definitions in column order.
class TTesselAdvFieldDefs {
 public:
  TTesselAdvFieldDefs() = default;
  TTesselAdvFieldDefs(const TTesselAdvFieldDefs&) = delete;
  TTesselAdvFieldDefs& operator=(const TTesselAdvFieldDefs&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  TTesselAdvFieldDef& GetItem(std::int32_t index) { return *items_[static_cast<std::size_t>(index)]; }
  const TTesselAdvFieldDef& GetItem(std::int32_t index) const { return *items_[static_cast<std::size_t>(index)]; }
  TTesselAdvFieldDef& Add();
  void Assign(const TTesselAdvFieldDefs& source);
  // Names compared without regard to case; null when none.
  TTesselAdvFieldDef* FindByName(std::string_view name) const;
  // Raises 30349 when no definition has the name.
  void DeleteByName(std::string_view name);
  // A Varchar or WideVarchar column.
  bool HasVarcharFields() const;
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TTesselAdvFieldDef>> items_;
};

// A foreign key as a table component declares it. Intentionally copyable.
struct TTesselForeignKeyDef {
  void Assign(const TTesselForeignKeyDef& source) { *this = source; }

  std::string Name;
  std::uint8_t MatchType = 0;  // 0 none given, 1 FULL, 2 PARTIAL
  std::uint8_t OnDelete = 0;   // 0 none given, 1 CASCADE, 2 SET NULL, 3 SET DEFAULT, 4 NO ACTION
  std::uint8_t OnUpdate = 0;
  std::string ReferencedTableName;
  std::string Fields;          // the referencing columns, ";" between the names
};

class TTesselForeignKeyDefs {
 public:
  TTesselForeignKeyDefs() = default;
  TTesselForeignKeyDefs(const TTesselForeignKeyDefs&) = delete;
  TTesselForeignKeyDefs& operator=(const TTesselForeignKeyDefs&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // Null for an index outside the list.
  TTesselForeignKeyDef* GetItem(std::int32_t index);
  const TTesselForeignKeyDef* GetItem(std::int32_t index) const;
  TTesselForeignKeyDef& Add();
  void Assign(const TTesselForeignKeyDefs& source);
  // Names compared upper-cased; -1 / null when none.
  std::int32_t IndexOfName(std::string_view name) const;
  TTesselForeignKeyDef* FindByName(std::string_view name);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TTesselForeignKeyDef>> items_;
};

// ---- Conversions ------------------------------------------------------------------------------
// Name, type and size only: a table made from these alone has no NOT NULL.
void FieldDefsToEngineFieldDefs(const TFieldDefs& field_defs, TTesselFieldDefs& engine_fields);
void FieldDefsToAdvFieldDefs(const TFieldDefs& field_defs, TTesselAdvFieldDefs& adv_fields);
void AdvFieldDefsToFieldDefs(const TTesselAdvFieldDefs& adv_fields, TFieldDefs& field_defs);
// `no_constraints` (a temporary table) leaves the constraint list empty;
// otherwise required columns give NOT NULL, bounds give CHECK and the
// primary and unique indexes their constraints.
void AdvFieldDefsToEngineDefs(const TTesselAdvFieldDefs& adv_fields, TTesselFieldDefs& engine_fields,
                              const TTesselIndexDefs& engine_indexes, bool no_constraints,
                              TTesselConstraintDefs& constraints);
// One definition per field of `fields` (a cursor's list as the caller sees
// it), required where a NOT NULL constraint targets the field's ID.
void EngineFieldDefsToFieldDefs(const TTesselFieldDefs& fields, const TTesselConstraintDefs& constraints,
                                TFieldDefs& field_defs);
// `fields` as the caller sees them (TableFieldNo pointing into
// `table_fields`), with NOT NULL and CHECK taken from the constraints.
void EngineFieldDefsToAdvFieldDefs(const TTesselFieldDefs& fields, const TTesselFieldDefs& table_fields,
                                   const TTesselConstraintDefs& constraints, TTesselAdvFieldDefs& adv_fields);
void IndexDefsToEngineIndexDefs(const TIndexDefs& index_defs, const TFieldDefs& field_defs,
                                const TTesselAdvFieldDefs& adv_fields, TTesselIndexDefs& engine_indexes);
// Fills `index` (not cleared first). Names in the lists may be separated by
// ";" or ",".
void BuildEngineIndexDef(TTesselIndexDef& index, std::string_view name, std::string_view fields,
                         TIndexOptions options, std::string_view descending_fields,
                         std::string_view case_insensitive_fields, const TFieldDefs& field_defs,
                         const TTesselAdvFieldDefs& adv_fields);
void IndexDefToEngineIndexDef(const TIndexDef& source, TTesselIndexDef& index, const TFieldDefs& field_defs,
                              const TTesselAdvFieldDefs& adv_fields);
void EngineIndexDefsToIndexDefs(const TTesselIndexDefs& engine_indexes, TIndexDefs& index_defs);
// Appends a PRIMARY KEY (primary index) or UNIQUE (unique index)
// constraint named like the index; null for any other index.
TTesselConstraintDef* AddIndexConstraint(const TTesselIndexDef& index, TTesselConstraintDefs& constraints);
// Appends one FOREIGN KEY constraint per definition.
void ForeignKeyDefsToConstraints(const TTesselForeignKeyDefs& foreign_keys, TTesselConstraintDefs& constraints);
void ForeignKeyDefToConstraint(const TTesselForeignKeyDef& foreign_key, TTesselConstraintDefForeignKey& constraint);
void ConstraintsToForeignKeyDefs(const TTesselConstraintDefs& constraints, TTesselForeignKeyDefs& foreign_keys);
// Definitions referencing `old_name` (upper-cased comparison) take `new_name`.
void RenameReferencedTable(std::string_view old_name, std::string_view new_name,
                           TTesselForeignKeyDefs& foreign_keys);
// "a, b;c" -> a, b, c (commas become ";", blanks trimmed, empty names dropped).
std::vector<std::string> SplitFieldList(std::string_view text);
bool FieldDefsHaveName(const TFieldDefs& field_defs, std::string_view name);

#endif  // MIROL_SQLENGINE_SQL_DATASET_TABLE_DEFS_H
