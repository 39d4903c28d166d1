/*
 * Converts table definitions between three forms: the framework's field and index definitions, the
 * advanced field and foreign key definitions, and the engine's field, index and constraint
 * definitions. On the way to the engine, required fields, value limits, unique and primary indexes
 * and foreign keys all become constraints; on the way back, constraints are folded into field
 * properties and foreign key entries. Most list conversions clear their target and rebuild it, but
 * those that add index or foreign key constraints append, so they must run after the constraint
 * list has been cleared. Indexes have to be converted before the constraints that are derived from
 * them. Name lookups ignore case.
 */
#include "sqlengine/sql/dataset/table_defs.h"

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/text_utils.h"

namespace {

// Compression codes the engine knows; any other becomes none.
std::uint8_t KnownCompression(std::uint8_t algorithm) { return algorithm >= 1 && algorithm <= 3 ? algorithm : 0; }

bool ListHasName(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& item : names) {
    if (AnsiSameText(item, name)) return true;
  }
  return false;
}

}  // namespace

// ---- TTesselAdvFieldDef(s) ---------------------------------------------------------------------

void TTesselAdvFieldDef::Assign(const TTesselAdvFieldDef& source) {
  // TTesselAdvFieldDefs::Assign copies each entry through here, so a member added to the type but
  // not to this list would be lost without notice in every such copy.
  Name = source.Name;
  FieldType = source.FieldType;
  Required = source.Required;
  Size = source.Size;
  DefaultValue.Assign(source.DefaultValue, true);
  MinValue.Assign(source.MinValue, true);
  MaxValue.Assign(source.MaxValue, true);
  AutoincIncrement = source.AutoincIncrement;
  AutoincInitialValue = source.AutoincInitialValue;
  AutoincMinValue = source.AutoincMinValue;
  AutoincMaxValue = source.AutoincMaxValue;
  AutoincCycled = source.AutoincCycled;
  BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  BlobCompressionMode = source.BlobCompressionMode;
  BlobBlockSize = source.BlobBlockSize;
}

TTesselAdvFieldDef& TTesselAdvFieldDefs::Add() {
  // Entries are held by pointer, so a reference returned earlier stays valid when the vector
  // grows; only removing the entry or clearing the list ends it.
  items_.push_back(std::make_unique<TTesselAdvFieldDef>());
  return *items_.back();
}

void TTesselAdvFieldDefs::Assign(const TTesselAdvFieldDefs& source) {
  // Without this test Clear would empty the source before it was read.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) Add().Assign(*item);
}

// Returns null when no field has the name. The list keeps ownership, so the pointer is good only
// until the entry is deleted or the list is cleared or reassigned.
TTesselAdvFieldDef* TTesselAdvFieldDefs::FindByName(std::string_view name) const {
  for (const auto& item : items_) {
    if (AnsiSameText(item->Name, name)) return item.get();
  }
  return nullptr;
}

// Removes the first match and returns at once, since erasing invalidates the loop's iterator. A
// missing name is an error here, where FindByName just returns null.
void TTesselAdvFieldDefs::DeleteByName(std::string_view name) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (AnsiSameText((*it)->Name, name)) {
      items_.erase(it);
      return;
    }
  }
  throw ETesselException(kDropFieldNotFound30349, {std::string(name)});
}

bool TTesselAdvFieldDefs::HasVarcharFields() const {
  for (const auto& item : items_) {
    if (item->FieldType == TTesselFieldType::aftVarchar || item->FieldType == TTesselFieldType::aftWideVarchar) {
      return true;
    }
  }
  return false;
}

// ---- TTesselForeignKeyDefs -----------------------------------------------------------------------

TTesselForeignKeyDef* TTesselForeignKeyDefs::GetItem(std::int32_t index) {
  // Null for an index out of range is relied on by FindByName, which passes on the -1 that
  // IndexOfName gives for an unknown name.
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

const TTesselForeignKeyDef* TTesselForeignKeyDefs::GetItem(std::int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

TTesselForeignKeyDef& TTesselForeignKeyDefs::Add() {
  items_.push_back(std::make_unique<TTesselForeignKeyDef>());
  return *items_.back();
}

void TTesselForeignKeyDefs::Assign(const TTesselForeignKeyDefs& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) Add().Assign(*item);
}

std::int32_t TTesselForeignKeyDefs::IndexOfName(std::string_view name) const {
  const std::string wanted = AnsiUpperCase(name);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (AnsiUpperCase(items_[i]->Name) == wanted) return static_cast<std::int32_t>(i);
  }
  return -1;
}

TTesselForeignKeyDef* TTesselForeignKeyDefs::FindByName(std::string_view name) { return GetItem(IndexOfName(name)); }

// ---- Field definitions ----------------------------------------------------------------------------

void FieldDefsToEngineFieldDefs(const TFieldDefs& field_defs, TTesselFieldDefs& engine_fields) {
  // Carries only name, type and size. The required flag is not passed on, because in the engine's
  // form it is a not-null constraint and not a field property.
  engine_fields.Clear();
  for (int i = 0; i < field_defs.Count(); ++i) {
    const TFieldDef& def = field_defs[i];
    TTesselFieldDef& field = engine_fields.AddFieldDef();
    field.SetName(def.Name());
    field.SetFieldType(VCLTypeToFieldType(def.DataType()), def.Size());
  }
}

// Members that a framework definition does not supply, such as limits and autoincrement settings,
// keep the values a new entry starts with.
void FieldDefsToAdvFieldDefs(const TFieldDefs& field_defs, TTesselAdvFieldDefs& adv_fields) {
  adv_fields.Clear();
  for (int i = 0; i < field_defs.Count(); ++i) {
    const TFieldDef& def = field_defs[i];
    TTesselAdvFieldDef& field = adv_fields.Add();
    field.Name = def.Name();
    field.FieldType = VCLTypeToFieldType(def.DataType());
    field.Size = def.Size();
    field.Required = def.Required();
  }
}

// Only name, type, size and the required flag are carried over; defaults, limits, autoincrement
// and blob settings stay behind in adv_fields.
void AdvFieldDefsToFieldDefs(const TTesselAdvFieldDefs& adv_fields, TFieldDefs& field_defs) {
  field_defs.Clear();
  for (std::int32_t i = 0; i < adv_fields.Count(); ++i) {
    const TTesselAdvFieldDef& field = adv_fields.GetItem(i);
    field_defs.Add(field.Name, FieldTypeToVCLType(field.FieldType), field.Size, field.Required);
  }
}

// Fills engine_fields and constraints from scratch, while engine_indexes is only read and must
// already be converted. Foreign keys are not handled here; ForeignKeyDefsToConstraints appends
// them afterwards.
void AdvFieldDefsToEngineDefs(const TTesselAdvFieldDefs& adv_fields, TTesselFieldDefs& engine_fields,
                              const TTesselIndexDefs& engine_indexes, bool no_constraints,
                              TTesselConstraintDefs& constraints) {
  engine_fields.Clear();
  constraints.Clear();
  for (std::int32_t i = 0; i < adv_fields.Count(); ++i) {
    const TTesselAdvFieldDef& adv = adv_fields.GetItem(i);
    TTesselFieldDef& field = engine_fields.AddFieldDef();
    field.SetName(adv.Name);
    field.SetFieldType(adv.FieldType, adv.Size);
    field.SetAutoincIncrement(adv.AutoincIncrement);
    field.SetAutoincInitialValue(adv.AutoincInitialValue);
    field.SetAutoincMinValue(adv.AutoincMinValue);
    field.SetAutoincMaxValue(adv.AutoincMaxValue);
    field.SetAutoincCycled(adv.AutoincCycled);
    field.DefaultValue().Assign(adv.DefaultValue, true);
    // A code outside 1 to 3 is stored as 0: 3 stays 3, while 7 becomes 0.
    field.SetBlobCompressionAlgorithm(KnownCompression(adv.BlobCompressionAlgorithm));
    field.SetBlobCompressionMode(adv.BlobCompressionMode);
    field.SetBlobBlockSize(adv.BlobBlockSize);
    // With no_constraints, which CreateTable sets for temporary tables, the field itself is still
    // complete, but its required flag and limits are dropped.
    if (no_constraints) continue;
    if (adv.Required) constraints.AddNotNull().SetTargetName(field.Name());
    // One check constraint holds both limits, and a single limit is enough to create it. With a
    // minimum of 1 and a null maximum, the check gets 1 and null.
    if (!adv.MinValue.IsNull() || !adv.MaxValue.IsNull()) {
      TTesselConstraintDefCheck& check = constraints.AddCheck();
      check.SetTargetName(field.Name());
      check.MinValue().Assign(adv.MinValue, true);
      check.MaxValue().Assign(adv.MaxValue, true);
    }
  }
  if (no_constraints) return;
  for (std::int32_t i = 0; i < engine_indexes.GetCount(); ++i) {
    AddIndexConstraint(engine_indexes.GetIndexDef(i), constraints);
  }
}

// Works in two passes, because constraints refer to their field by ID: all definitions are added
// as not required, then each not-null constraint marks its target. A constraint whose target is
// not among the fields is ignored, whereas EngineFieldDefsToAdvFieldDefs may throw.
void EngineFieldDefsToFieldDefs(const TTesselFieldDefs& fields, const TTesselConstraintDefs& constraints,
                                TFieldDefs& field_defs) {
  field_defs.Clear();
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TTesselFieldDef& field = fields.GetItem(i);
    field_defs.Add(field.Name(), FieldTypeToVCLType(field.FieldType()), field.Size(), false);
  }
  for (std::int32_t c = 0; c < constraints.GetCount(); ++c) {
    const TTesselConstraintDef& constraint = constraints.GetItem(c);
    if (constraint.Kind() != TTesselConstraintKind::ckNotNull) continue;
    const TTesselMetaObjectDef* field = fields.FindByID(constraint.TargetID());
    if (field == nullptr) continue;
    if (TFieldDef* def = field_defs.FindDef(field->Name())) def->SetRequired(true);
  }
}

// The fields may be a projection of the table, so a constraint's target ID is looked up in
// table_fields first and the position found is then matched with TableFieldNo. Say the table has
// IDs 10, 20 and 30 and the projection shows the third and first fields: a not-null on ID 30 gives
// position 2, which is item 0 of adv_fields.
void EngineFieldDefsToAdvFieldDefs(const TTesselFieldDefs& fields, const TTesselFieldDefs& table_fields,
                                   const TTesselConstraintDefs& constraints, TTesselAdvFieldDefs& adv_fields) {
  adv_fields.Clear();
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TTesselFieldDef& field = fields.GetItem(i);
    TTesselAdvFieldDef& adv = adv_fields.Add();
    adv.Name = field.Name();
    adv.FieldType = field.FieldType();
    adv.Size = field.Size();
    adv.AutoincIncrement = field.AutoincIncrement();
    adv.AutoincInitialValue = field.AutoincInitialValue();
    adv.AutoincMinValue = field.AutoincMinValue();
    adv.AutoincMaxValue = field.AutoincMaxValue();
    adv.AutoincCycled = field.AutoincCycled();
    adv.BlobCompressionAlgorithm = KnownCompression(field.BlobCompressionAlgorithm());
    adv.BlobCompressionMode = field.BlobCompressionMode();
    adv.BlobBlockSize = field.BlobBlockSize();
    adv.DefaultValue.Assign(field.DefaultValue(), true);
  }
  for (std::int32_t c = 0; c < constraints.GetCount(); ++c) {
    const TTesselConstraintDef& constraint = constraints.GetItem(c);
    const TTesselConstraintKind kind = constraint.Kind();
    if (kind != TTesselConstraintKind::ckNotNull && kind != TTesselConstraintKind::ckCheck) {
      // Kinds up to 5 that are neither not-null nor check have no place in a field definition and
      // are skipped; a higher value is refused.
      if (static_cast<std::uint8_t>(kind) > 5) throw ETesselException(kNotImplemented30039);
      continue;
    }
    const std::int32_t position = table_fields.IndexOfID(constraint.TargetID());
    // The target must exist in the table itself, even if the projection leaves it out. The error
    // code tells which kind of constraint had the unknown ID.
    if (position < 0) {
      throw ETesselException(kind == TTesselConstraintKind::ckNotNull ? kFieldIDNotFound30032 : kFieldIDNotFound30031,
                             {std::int64_t{constraint.TargetID()}});
    }
    // Relies on adv_fields having been built above in the same order as fields, so one index
    // serves both. If the projection lacks the field, the loop ends without a match and the
    // constraint has no effect.
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
      if (fields.GetItem(i).TableFieldNo() != position) continue;
      TTesselAdvFieldDef& adv = adv_fields.GetItem(i);
      if (kind == TTesselConstraintKind::ckNotNull) {
        adv.Required = true;
      } else {
        const auto& check = static_cast<const TTesselConstraintDefCheck&>(constraint);
        adv.MinValue.Assign(check.MinValue(), true);
        adv.MaxValue.Assign(check.MaxValue(), true);
      }
      // Stops at the first match, so when a projection shows the same table field twice, only the
      // first entry receives the constraint.
      break;
    }
  }
}

// ---- Index definitions -------------------------------------------------------------------------------

void BuildEngineIndexDef(TTesselIndexDef& index, std::string_view name, std::string_view fields,
                         TIndexOptions options, std::string_view descending_fields,
                         std::string_view case_insensitive_fields, const TFieldDefs& field_defs,
                         const TTesselAdvFieldDefs& adv_fields) {
  // These two checks come before index is changed. An unknown field is found only in the loop
  // below, when the name and some columns are already set, so after an exception the index must
  // not be used.
  if (name.empty()) throw ETesselException(kInvalidIndexName20048, {std::string()});
  if (fields.empty()) throw ETesselException(kIndexFieldMissing20049, {std::string()});
  index.SetName(name);
  index.SetIndexKind(0);
  index.SetUnique(options.Contains(TIndexOption::ixUnique));
  index.SetPrimary(options.Contains(TIndexOption::ixPrimary));
  const std::vector<std::string> names = SplitFieldList(fields);
  const std::vector<std::string> descending = SplitFieldList(descending_fields);
  const std::vector<std::string> case_insensitive = SplitFieldList(case_insensitive_fields);
  // The columns must exist before GetColumn can fill them.
  index.SetColumnCount(static_cast<std::int32_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& field = names[i];
    // Either list may know the field, because a caller may have filled only one of them.
    if (!FieldDefsHaveName(field_defs, field) && adv_fields.FindByName(field) == nullptr) {
      throw ETesselException(kIndexFieldMissing20050, {field});
    }
    TTesselIndexColumn& column = index.GetColumn(static_cast<std::int32_t>(i));
    column.FieldName = field;
    // The option applies to the whole index and the list to single columns. For fields "City;Name"
    // with "Name" descending, City stays ascending; with ixDescending both descend. Case
    // insensitivity combines the same way.
    column.Descending = ListHasName(descending, field) || options.Contains(TIndexOption::ixDescending);
    column.CaseInsensitive =
        ListHasName(case_insensitive, field) || options.Contains(TIndexOption::ixCaseInsensitive);
  }
}

void IndexDefToEngineIndexDef(const TIndexDef& source, TTesselIndexDef& index, const TFieldDefs& field_defs,
                              const TTesselAdvFieldDefs& adv_fields) {
  BuildEngineIndexDef(index, source.Name(), source.Fields(), source.Options(), source.DescFields(),
                      source.CaseInsFields(), field_defs, adv_fields);
}

void IndexDefsToEngineIndexDefs(const TIndexDefs& index_defs, const TFieldDefs& field_defs,
                                const TTesselAdvFieldDefs& adv_fields, TTesselIndexDefs& engine_indexes) {
  engine_indexes.Clear();
  for (int i = 0; i < index_defs.Count(); ++i) {
    // The entry is added before it is filled, so a failure leaves engine_indexes with the indexes
    // converted so far and an incomplete last one.
    IndexDefToEngineIndexDef(index_defs[i], engine_indexes.AddIndexDef(), field_defs, adv_fields);
  }
}

// Descending and case-insensitive columns come back as field lists, never as the index-wide
// options. An index made with ixDescending over two fields returns with both in DescFields, and
// converting it again gives the same columns.
void EngineIndexDefsToIndexDefs(const TTesselIndexDefs& engine_indexes, TIndexDefs& index_defs) {
  index_defs.Clear();
  for (std::int32_t i = 0; i < engine_indexes.GetCount(); ++i) {
    const TTesselIndexDef& index = engine_indexes.GetIndexDef(i);
    std::vector<std::string> all, descending, case_insensitive;
    for (std::int32_t c = 0; c < index.GetColumnCount(); ++c) {
      const TTesselIndexColumn& column = index.GetColumn(c);
      all.push_back(column.FieldName);
      if (column.Descending) descending.push_back(column.FieldName);
      if (column.CaseInsensitive) case_insensitive.push_back(column.FieldName);
    }
    TIndexOptions options;
    if (index.Unique()) options.Include(TIndexOption::ixUnique);
    if (index.Primary()) options.Include(TIndexOption::ixPrimary);
    TIndexDef& def = index_defs.Add(index.Name(), JoinFieldNames(all), options);
    def.SetDescFields(JoinFieldNames(descending));
    def.SetCaseInsFields(JoinFieldNames(case_insensitive));
  }
}

// Appends the constraint that belongs to an index and returns it, still owned by constraints, or
// null when the index is neither primary nor unique.
TTesselConstraintDef* AddIndexConstraint(const TTesselIndexDef& index, TTesselConstraintDefs& constraints) {
  TTesselConstraintDefUnique* constraint = nullptr;
  // Tested before Unique, so an index that is both yields a primary key constraint and no second
  // one.
  if (index.Primary()) {
    constraint = &constraints.AddPrimaryKey();
  } else if (index.Unique()) {
    constraint = &constraints.AddUnique();
  } else {
    return nullptr;
  }
  constraint->SetName(index.Name());
  // The constraint is tied to its index by name and by object ID, and also bears the index's name
  // itself.
  constraint->SetTargetName(index.Name());
  constraint->SetTargetID(index.ObjectID());
  for (std::int32_t c = 0; c < index.GetColumnCount(); ++c) {
    constraint->Columns().push_back(TTesselConstraintColumn{index.GetColumn(c).FieldName, -1});
  }
  return constraint;
}

// ---- Foreign keys ------------------------------------------------------------------------------------

void ForeignKeyDefToConstraint(const TTesselForeignKeyDef& foreign_key, TTesselConstraintDefForeignKey& constraint) {
  constraint.SetName(foreign_key.Name);
  constraint.SetTableName(foreign_key.ReferencedTableName);
  constraint.SetObjectID(-1);
  constraint.SetMatchType(foreign_key.MatchType);
  constraint.SetOnDelete(foreign_key.OnDelete);
  constraint.SetOnUpdate(foreign_key.OnUpdate);
  const std::vector<std::string> names = SplitFieldList(foreign_key.Fields);
  // A list without a single field name is refused, but only after the name and other properties
  // have been written to constraint.
  if (names.empty()) {
    throw ETesselException(kNoForeignKeyColumns11418, {foreign_key.Name, foreign_key.ReferencedTableName});
  }
  for (const std::string& name : names) {
    // Names longer than the engine's limit are cut to it, and shorter ones are taken whole. The
    // length is counted in bytes, as std::string does.
    constraint.Columns().push_back(TTesselConstraintColumn{name.substr(0, TTesselMetaObjectDef::kMaxNameLength), -1});
  }
}

void ForeignKeyDefsToConstraints(const TTesselForeignKeyDefs& foreign_keys, TTesselConstraintDefs& constraints) {
  for (std::int32_t i = 0; i < foreign_keys.Count(); ++i) {
    // Appends without clearing, so the constraints already collected for fields and indexes are
    // kept. If a key is refused, its unfinished entry is already in the list.
    ForeignKeyDefToConstraint(*foreign_keys.GetItem(i), constraints.AddForeignKey());
  }
}

void ConstraintsToForeignKeyDefs(const TTesselConstraintDefs& constraints, TTesselForeignKeyDefs& foreign_keys) {
  foreign_keys.Clear();
  for (std::int32_t c = 0; c < constraints.GetCount(); ++c) {
    const TTesselConstraintDef& constraint = constraints.GetItem(c);
    // The cast below is valid only for this kind, so the test must stay in front of it.
    if (constraint.Kind() != TTesselConstraintKind::ckForeignKey) continue;
    const auto& key = static_cast<const TTesselConstraintDefForeignKey&>(constraint);
    TTesselForeignKeyDef& def = foreign_keys.Add();
    def.Name = key.Name();
    def.ReferencedTableName = key.TableName();
    def.MatchType = key.MatchType();
    def.OnDelete = key.OnDelete();
    def.OnUpdate = key.OnUpdate();
    std::vector<std::string> names;
    for (const TTesselConstraintColumn& column : key.Columns()) names.push_back(column.FieldName);
    def.Fields = JoinFieldNames(names);
  }
}

// Changes only the entries that refer to the old name, compared without regard to case, and stores
// the new name exactly as given. The names of the keys and their field lists stay as they are.
void RenameReferencedTable(std::string_view old_name, std::string_view new_name,
                           TTesselForeignKeyDefs& foreign_keys) {
  const std::string old_upper = AnsiUpperCase(old_name);
  for (std::int32_t i = 0; i < foreign_keys.Count(); ++i) {
    TTesselForeignKeyDef& def = *foreign_keys.GetItem(i);
    if (AnsiUpperCase(def.ReferencedTableName) == old_upper) def.ReferencedTableName = std::string(new_name);
  }
}

// Accepts commas as well as semicolons by turning the former into the latter before splitting:
// "A,B;C" is split as "A;B;C". A field name that contains a comma can therefore not be given in
// such a list.
std::vector<std::string> SplitFieldList(std::string_view text) {
  std::string semicolons(text);
  for (char& ch : semicolons) {
    if (ch == ',') ch = ';';
  }
  return SplitFieldNames(semicolons);
}

bool FieldDefsHaveName(const TFieldDefs& field_defs, std::string_view name) {
  // The wanted name is folded once before the loop; since both sides are folded, "id" finds "ID".
  const std::string wanted = AnsiUpperCase(name);
  for (int i = 0; i < field_defs.Count(); ++i) {
    if (AnsiUpperCase(field_defs[i].Name()) == wanted) return true;
  }
  return false;
}
